/*
 * Draws a bevel button that lies flat on its background and gets an edge only while the mouse is
 * over it or it is pushed. CFlatButton holds the state, which is the hover flag, the icons and the
 * bevel colours; CFlatButtonImp reads that state through Button() and does the drawing. SpendTime
 * polls the mouse as a repeater, flips the flag and redraws, and DoneTracking clears the flag
 * after a click. Both classes have to be registered before a layout with such a button is read.
 */
#include "core/uikit/CFlatButton.h"

#include <cstring>

#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/StOffscreen.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/KitErrors.h"
#include "platform/windowmgr/Windows.h"

namespace {

// An ID of 0 means no icon, and it gives null just as a missing icon database does.
IconRef LookUpIcon(SInt16 id) {
  CIconDB* db = CIconDB::GetIconDB();
  return db && id != 0 ? db->GetIcon(id) : nullptr;
}

// A sunken face is black over the background at this weight.
RGBColor SunkenWeight() { return UGAColorRamp::GetColor(9); }

// The registrar receives a void pointer for a class of kind Pane, so the object is converted to
// LPane first; with several base classes the two addresses can differ.
void* CreateFlatButton(LStream* inStream) {
  return static_cast<LPane*>(new CFlatButton(inStream, CFlatButtonImp::class_ID));
}

}  // namespace

CFlatButton::CFlatButton(LStream* inStream, ClassIDT inImpID)
    : LBevelButton(inStream, inImpID),
      mHoverLight(UGAColorRamp::GetColor(0)),
      mHoverCorner(UGAColorRamp::GetColor(4)),
      mHoverDark(UGAColorRamp::GetColor(7)),
      mPushedLight(UGAColorRamp::GetColor(6)),
      mPushedCorner(UGAColorRamp::GetColor(8)),
      mPushedDark(UGAColorRamp::GetColor(10)) {
  // The read order is the layout's data format: these five fields follow what LBevelButton has
  // already taken from the stream. Changing the order would misread the existing layouts.
  SInt16 normal = 0, hover = 0, alternate = 0;
  *inStream >> mOptions >> normal >> hover >> mIconSize >> alternate;
  mNormalIcon = LookUpIcon(normal);
  mHoverIcon = LookUpIcon(hover);
  mAltHoverIcon = LookUpIcon(alternate);
}

CFlatButton::~CFlatButton() = default;

// Without this SpendTime gets no calls and the button never shows its hover look.
void CFlatButton::FinishCreateSelf() { StartRepeating(); }

// Hovering is worked out afresh from the event's mouse position. The port is saved and restored
// because the coordinate conversion and Draw may leave another one current.
void CFlatButton::SpendTime(const EventRecord& inMacEvent) {
  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);
  WindowRef under = nullptr;
  FindWindow(inMacEvent.where, &under);
  Point where = inMacEvent.where;
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow()))
    window->GlobalToPortPoint(where);
  Rect frame;
  CalcPortFrameRect(frame);
  const bool inside = PtInRect(where, &frame);
  // A disabled or inactive button keeps its flag until it can be used again.
  if (IsEnabled() && IsActive()) {
    // The window test keeps a button covered by another window from lighting up. PtInRect leaves
    // out the right and bottom edges, so with a frame from 10 to 30 a mouse at 30 is outside.
    bool hover = under == GetMacWindow() && inside;
    // Redraws on a change only, since repeaters run on every turn of the event loop.
    if (hover != bool(mHover)) {
      mHover = hover;
      Draw(nullptr);
    }
  }
  SetPort(savedPort);
}

CFlatButtonImp::CFlatButtonImp(LStream* inStream) : LGABevelButtonImp(inStream) {}

CFlatButtonImp::~CFlatButtonImp() = default;

// Null when the pane is not a CFlatButton; the callers test for that and fall back to plain
// drawing or do nothing.
CFlatButton* CFlatButtonImp::Button() const { return dynamic_cast<CFlatButton*>(mControlPane); }

void CFlatButtonImp::DoneTracking(SInt16 inHotSpot, Boolean inGoodTrack) {
  LGABevelButtonImp::DoneTracking(inHotSpot, inGoodTrack);
  // The next repeater call sets it again if the mouse stayed.
  if (CFlatButton* button = Button()) button->mHover = false;
  mControlPane->Refresh();
}

// A selected button keeps its flat face; only its graphic is darkened.
Boolean CFlatButtonImp::DrawsPushedFace() const { return mPushed; }

// The colours come from the view around the button, which is what makes it look flat. They stay
// set in the port, so callers hold a StColorPenState to put the old ones back.
void CFlatButtonImp::EraseToBackground(const Rect& inRect) const {
  if (LView* super = mControlPane->GetSuperView()) super->ApplyForeAndBackColors();
  EraseRect(&inRect);
}

// Draws a frame one pixel wide and shrinks ioRect to the area inside it, so the caller's fill does
// not paint over the edge: 0 to 20 becomes 1 to 19. The top right and bottom left pixels, where
// the two sides meet, get the corner colour.
void CFlatButtonImp::DrawBevel(Rect& ioRect, const RGBColor& topLeft, const RGBColor& corner,
                               const RGBColor& bottomRight) const {
  RGBForeColor(&topLeft);
  UGraphicUtils::TopLeftSide(ioRect, 0, 0, 1, 1);
  RGBForeColor(&bottomRight);
  UGraphicUtils::BottomRightSide(ioRect, 1, 1, 0, 0);
  UGraphicUtils::PaintColorPixel(SInt16(ioRect.right - 1), ioRect.top, corner);
  UGraphicUtils::PaintColorPixel(ioRect.left, SInt16(ioRect.bottom - 1), corner);
  InsetRect(&ioRect, 1, 1);
}

void CFlatButtonImp::DrawBevelButtonNormalColor() {
  Rect r;
  mControlPane->CalcLocalFrameRect(r);
  StColorPenState saved;
  StColorPenState::Normalize();
  CFlatButton* button = Button();
  if (button && button->mHover)
    DrawBevel(r, button->mHoverLight, button->mHoverCorner, button->mHoverDark);
  // Without hover the rectangle has not been shrunk, so this erase also removes the bevel of an
  // earlier hover.
  EraseToBackground(r);
}

void CFlatButtonImp::DrawBevelButtonPushedColor() {
  Rect r;
  mControlPane->CalcLocalFrameRect(r);
  StColorPenState saved;
  StColorPenState::Normalize();
  // Dark goes to the top left and light to the bottom right, the reverse of the hover bevel, so
  // the face looks sunken.
  if (CFlatButton* button = Button())
    DrawBevel(r, button->mPushedDark, button->mPushedCorner, button->mPushedLight);
  // The bevel takes two pixels from each dimension, so a button 2 pixels wide has no face left to
  // fill.
  if (EmptyRect(&r)) return;
  StOffscreen offscreen(r, 32);
  // The erase has to come first, because the blend darkens the pixels already there.
  EraseToBackground(r);
  UGraphicUtils::BlendGraphic(r, SunkenWeight(), UGAColorRamp::GetBlackColor());
}

void CFlatButtonImp::DrawBevelButtonDimmedColor() {
  Rect r;
  mControlPane->CalcLocalFrameRect(r);
  StColorPenState saved;
  StColorPenState::Normalize();
  // A disabled button that is not pushed is bare background without a bevel, even if its hover
  // flag is still set.
  if (!mPushed || EmptyRect(&r)) {
    EraseToBackground(r);
    return;
  }
  StOffscreen offscreen(r, 32);
  EraseToBackground(r);
  // Blends with ramp colour 7 where the enabled face uses black.
  UGraphicUtils::BlendGraphic(r, SunkenWeight(), UGAColorRamp::GetColor(7));
}

void CFlatButtonImp::CalcLocalGraphicRect(Rect& outRect) {
  LGABevelButtonImp::CalcLocalGraphicRect(outRect);
  if (GetContentType() != kControlContentIconRef) return;
  CFlatButton* button = Button();
  const SInt16 size = button && button->mIconSize == 1 ? 32 : 16;
  Rect frame;
  mControlPane->CalcLocalFrameRect(frame);
  // Centres the icon with whole-number halves. A 16-pixel icon in a frame 40 high and 30 wide at
  // 0, 0 gets top 20 - 8 = 12 and left 15 - 8 = 7. With a height of 21 the top is 10 - 8 = 2, so
  // the odd pixel falls below the icon.
  const SInt16 top = SInt16(frame.top + (frame.bottom - frame.top) / 2 - size / 2);
  const SInt16 left = SInt16(frame.left + (frame.right - frame.left) / 2 - size / 2);
  outRect = {top, left, SInt16(top + size), SInt16(left + size)};
}

// Picks how the graphic is shaded: disabled first, then for a selected button by whether the mouse
// is inside, otherwise by the pushed state. It redraws only when the shading changes.
void CFlatButtonImp::AdjustTransform(Boolean inMouseInButton, Boolean inRedrawIcon) {
  IconTransformType transform = kTransformDisabled;
  if (IsEnabledAndActive()) {
    if (IsSelected())
      transform = inMouseInButton ? kTransformSelected : kTransformNone;
    else
      transform = mPushed ? kTransformSelected : kTransformNone;
  }
  if (transform == mTransform) return;
  // Stored before the visibility test, so a hidden button is drawn with the right shading once it
  // appears.
  mTransform = transform;
  if (!inRedrawIcon || !mControlPane->IsVisible() || !mControlPane->FocusDraw()) return;
  Rect frame;
  mControlPane->CalcLocalFrameRect(frame);
  StColorDrawLoop loop(frame);
  SInt16 depth = 0;
  while (loop.Next(depth)) {
    // The old graphic is erased first; otherwise its pixels would show through the transparent
    // parts of the new one.
    WipeGraphic();
    Rect r;
    // Calls the base version on purpose: this rectangle serves the other content types, while
    // DrawIconRef works out the centred one itself.
    LGABevelButtonImp::CalcLocalGraphicRect(r);
    if (mIconSuite) DrawIconSuiteGraphic(r);
    if (GetContentType() == kControlContentCIconRes && mCIcon) DrawCIconGraphic(r);
    if (GetContentType() == kControlContentPictRes || GetContentType() == kControlContentPictHandle)
      DrawPictureGraphic(r);
    CFlatButton* button = Button();
    if (button && button->mNormalIcon) DrawIconRef(depth);
  }
}

void CFlatButtonImp::DrawGraphic(SInt16 inDepth) {
  if (GetContentType() == kControlContentIconRef)
    DrawIconRef(inDepth);
  else
    LGABevelButtonImp::DrawGraphic(inDepth);
}

void CFlatButtonImp::DrawIconRef(SInt16) {
  Rect r;
  CalcLocalGraphicRect(r);
  StClipRgnState savedClip;
  ClipToBevelButtonFace();
  CFlatButton* button = Button();
  if (!button) return;
  // Later choices win: the normal icon gives way to the hover icon, and that to the alternate one.
  // A null hover or alternate icon leaves the earlier choice standing.
  IconRef icon = button->mNormalIcon;
  if (button->mHover && button->mHoverIcon) icon = button->mHoverIcon;
  // Without frames the alternate hover icon stands for the hover one.
  if (button->mHover && button->mAltHoverIcon && CCapMgr::GetCapValue(kCapThumbnail, -1) == 0)
    icon = button->mAltHoverIcon;
  PlotIconRef(&r, 0, mTransform, 0, icon);
}

void CFlatButtonImp::Wipe(Rect inRect) {
  // Grows the area by a pixel on each side, so 12 to 28 becomes 11 to 29; the clip to the button
  // face below keeps the wipe off the bevel.
  InsetRect(&inRect, -1, -1);
  StColorPenState saved;
  StColorPenState::Normalize();
  mControlPane->ApplyForeAndBackColors();
  StClipRgnState savedClip;
  ClipToBevelButtonFace();
  if (EmptyRect(&inRect)) return;
  StOffscreen offscreen(inRect, 32);
  EraseToBackground(inRect);
  // For a selected button the cleared patch is darkened again, so the graphic or title drawn next
  // sits on a sunken ground.
  if (IsSelected())
    UGraphicUtils::BlendGraphic(inRect, SunkenWeight(), UGAColorRamp::GetBlackColor());
}

void CFlatButtonImp::WipeGraphic() {
  if (!mControlPane->IsVisible() || !mControlPane->FocusDraw()) return;
  Rect r;
  CalcLocalGraphicRect(r);
  Wipe(r);
}

void CFlatButtonImp::WipeTitle() {
  if (!mControlPane->IsVisible() || !mControlPane->FocusDraw()) return;
  Rect r;
  CalcTitleRect(r);
  Wipe(r);
}

// The answer is black on white whatever the button's state, and either pointer may be null.
Boolean CFlatButtonImp::GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const {
  if (outForeColor) *outForeColor = UGAColorRamp::GetBlackColor();
  if (outBackColor) *outBackColor = UGAColorRamp::GetWhiteColor();
  return true;
}

void CFlatButtonImp::SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize,
                                void* inDataPtr) {
  // Only icon content of exactly the expected size is handled here; other content goes on to the
  // base class.
  if (inTag == kControlBevelButtonContentTag && inDataPtr &&
      inDataSize == Size(sizeof(ControlButtonContentInfo))) {
    ControlButtonContentInfo content;
    std::memcpy(&content, inDataPtr, sizeof content);
    if (content.contentType == kControlContentIconRef) {
      mContentInfo.contentType = kControlContentIconRef;
      mContentInfo.u.iconRef = content.u.iconRef;
      // DrawIconRef reads the button's field and not mContentInfo, so both have to be set. The
      // hover icons stay as they were and still replace the new icon under the mouse.
      if (CFlatButton* button = Button()) button->mNormalIcon = content.u.iconRef;
      mControlPane->Draw(nullptr);
      return;
    }
  }
  LGABevelButtonImp::SetDataTag(inPartCode, inTag, inDataSize, inDataPtr);
}

void CFlatButtonImp::GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize,
                                void* inBuffer, Size* outDataSize) const {
  // Reports a menu handle of size 0 and leaves the buffer untouched.
  if (inTag == kControlBevelButtonMenuHandleTag) {
    if (outDataSize) *outDataSize = 0;
    return;
  }
  if (inTag == kControlBevelButtonMenuValueTag) {
    auto* button = dynamic_cast<const LBevelButton*>(mControlPane);
    SInt16 item = button ? button->GetCurrentMenuItem() : 0;
    // A null buffer asks for the size alone and gets 2, the size of an SInt16; a buffer shorter
    // than that throws.
    if (inBuffer && inBufferSize < Size(sizeof item)) throw LException(errDataSizeMismatch);
    if (inBuffer) std::memcpy(inBuffer, &item, sizeof item);
    if (outDataSize) *outDataSize = sizeof item;
    return;
  }
  LGABevelButtonImp::GetDataTag(inPartCode, inTag, inBufferSize, inBuffer, outDataSize);
}

void RegisterFlatButton() {
  // Both registrations are needed, because the button names its implementation by class ID when it
  // is built from a stream.
  URegistrar::RegisterClass(CFlatButton::class_ID, &CreateFlatButton, kit::ClassKind::Pane);
  RegisterClass_(CFlatButtonImp);
}
