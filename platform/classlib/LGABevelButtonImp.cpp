/*
 * Draws a bevel button for its control pane and keeps the button's content, layout and pushed
 * state. Tracking changes mPushed and redraws; DrawSelf then paints the face, the graphic, the
 * title and the popup arrow, in that order, as later parts lie on earlier ones. The layout runs
 * from the frame to the face inside the bevel, then to the graphic, then to the title in the space
 * the graphic leaves. Data tags set the content and layout from outside, and most of them end in a
 * refresh. Content loaded from resources is owned here; handles passed in are only borrowed.
 */
#include "platform/classlib/LGABevelButtonImp.h"

#include <cstring>
#include <string>

#include "platform/appearance/ThemeButtons.h"
#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/Pictures.h"
#include "platform/quickdraw/Text.h"
#include "platform/resources/Resources.h"

namespace {

constexpr RGBColor Grey(UInt16 g) { return RGBColor{g, g, g}; }

const RGBColor kBlack = Grey(0x0000);
const RGBColor kWhite = Grey(0xFFFF);
const RGBColor kNormalFace = Grey(0xDDDD);
const RGBColor kPushedFace = Grey(0x8888);
const RGBColor kDimmedFace = Grey(0xEEEE);
const RGBColor kDimmedSelectedFace = Grey(0xCCCC);

void Paint(const Rect& r, const RGBColor& colour) {
  RGBForeColor(&colour);
  PaintRect(&r);
}

// Copies a fixed-size tag value out, or throws when the buffer cannot hold it.
void Answer(const void* value, Size size, Size bufferSize, void* buffer, Size* outSize) {
  // A null buffer asks for the size alone, so it passes this test.
  if (buffer && bufferSize < size) throw LException(errDataSizeMismatch);
  if (buffer) std::memcpy(buffer, value, size_t(size));
  if (outSize) *outSize = size;
}

template <class T>
T TagValue(Size size, const void* data) {
  // The size must match exactly; a larger buffer is refused too. Copying the bytes lets the
  // caller's data have any alignment.
  if (size != Size(sizeof(T)) || !data) throw LException(errDataSizeMismatch);
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

}  // namespace

LGABevelButtonImp::LGABevelButtonImp(LStream* inStream) : LControlImp(inStream) {}

LGABevelButtonImp::~LGABevelButtonImp() { ReleaseContent(); }

void LGABevelButtonImp::Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title,
                             ResIDT textTraitsID, SInt32 refCon) {
  LControlImp::Init(pane, controlKind, title, textTraitsID, refCon);
  // The bevel is 3, 2 or 1 pixels wide by the control kind, and a kind not named here gets 1.
  // DrawFace and CalcFaceRect both use the width, so the face always begins just inside the drawn
  // bevel.
  mBevelWidth = controlKind == kControlBevelButtonLargeBevelProc    ? 3
                : controlKind == kControlBevelButtonNormalBevelProc ? 2
                                                                    : 1;
}

// A plain push button never stays down whatever its value is, and a pane that is no LBevelButton
// counts as not selected.
Boolean LGABevelButtonImp::IsSelected() const {
  auto* button = dynamic_cast<const LBevelButton*>(mControlPane);
  return button && button->GetBehavior() != kControlBehaviorPushbutton && button->GetValue() != 0;
}

Boolean LGABevelButtonImp::HasTitle() const {
  Str255 title;
  mControlPane->GetDescriptor(title);
  return title[0] > 0;
}

// A button held by the mouse and one that is switched on look the same, and the colour and
// transform choices below follow the same rule.
Boolean LGABevelButtonImp::DrawsPushedFace() const { return mPushed || IsSelected(); }

Boolean LGABevelButtonImp::IsEnabledAndActive() const {
  return mControlPane->IsEnabled() && mControlPane->IsActive();
}

// A kit port with pixels of its own is buffered and drawn at 32 bits; one
// without (a bare port) keeps nothing, so it gets the plainest looks.
SInt16 LGABevelButtonImp::DrawingDepth() const {
  GrafPtr port = nullptr;
  GetPort(&port);
  return UDrawingUtils::IsPortBuffered(port) ? 32 : 1;
}

void LGABevelButtonImp::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
  // Nothing to do while the mouse stays on the same side and the drawn state already agrees. The
  // test of mPushed catches a first call with both flags true while the button is still drawn as
  // up.
  if (inCurrInside == inPrevInside && inCurrInside == mPushed) return;
  mPushed = inCurrInside;
  AdjustTransform(inCurrInside, false);
  // Drawn at once and not by a refresh, so the button follows the mouse while it is still held.
  mControlPane->Draw(nullptr);
}

// The button comes up wherever the mouse was released. A button that is switched on keeps its
// pushed look through IsSelected.
void LGABevelButtonImp::DoneTracking(SInt16, Boolean) {
  mPushed = false;
  AdjustTransform(false, false);
  mControlPane->Refresh();
}

void LGABevelButtonImp::DrawSelf() {
  StColorPenState saved;
  StColorPenState::Normalize();
  // The enabled, active or selected state may have changed since the last drawing, so the icon
  // transform is brought up to date first. No separate redraw is asked for, as the graphic is
  // drawn below anyway.
  AdjustTransform(mPushed, false);
  if (IsEnabledAndActive()) {
    if (DrawsPushedFace())
      DrawBevelButtonPushed();
    else
      DrawBevelButtonNormal();
  } else {
    DrawBevelButtonDimmed();
  }
  SInt16 depth = DrawingDepth();
  if (GetContentType() != kControlContentTextOnly) DrawGraphic(depth);
  // The title follows the graphic because its rectangle depends on where the graphic lies.
  if (HasTitle()) DrawButtonTitle(depth);
  if (HasPopup()) DrawPopupGlyph();
}

void LGABevelButtonImp::DrawBevelButtonNormal() {
  // DrawingDepth answers 1 or 32, so this picks the black and white look for a port that is not
  // buffered.
  if (DrawingDepth() < 4)
    DrawBevelButtonNormalBW();
  else
    DrawBevelButtonNormalColor();
}

void LGABevelButtonImp::DrawBevelButtonPushed() {
  if (DrawingDepth() < 4)
    DrawBevelButtonPushedBW();
  else
    DrawBevelButtonPushedColor();
}

void LGABevelButtonImp::DrawBevelButtonDimmed() {
  if (DrawingDepth() < 4)
    DrawBevelButtonDimmedBW();
  else
    DrawBevelButtonDimmedColor();
}

// Paints a one-pixel frame, the face, and then the bevel as nested rings from the outside in. Null
// edge colours give a flat face; topLeft and bottomRight must be given together.
void LGABevelButtonImp::DrawFace(const RGBColor& frame, const RGBColor& face,
                                 const RGBColor* topLeft, const RGBColor* bottomRight) {
  Rect r;
  mControlPane->CalcLocalFrameRect(r);
  if (EmptyRect(&r)) return;
  RGBForeColor(&frame);
  FrameRect(&r);
  InsetRect(&r, 1, 1);
  if (EmptyRect(&r)) return;
  Paint(r, face);
  if (!topLeft) return;
  // In a ring, the light and dark strips stop short of the two corners where they would meet, top
  // right and bottom left, and those pixels keep the face colour. A button too small for its full
  // bevel width ends the loop early.
  for (SInt16 k = 0; k < mBevelWidth && !EmptyRect(&r); ++k) {
    Paint({r.top, r.left, SInt16(r.top + 1), SInt16(r.right - 1)}, *topLeft);
    Paint({r.top, r.left, SInt16(r.bottom - 1), SInt16(r.left + 1)}, *topLeft);
    Paint({SInt16(r.bottom - 1), SInt16(r.left + 1), r.bottom, r.right}, *bottomRight);
    Paint({SInt16(r.top + 1), SInt16(r.right - 1), r.bottom, r.right}, *bottomRight);
    InsetRect(&r, 1, 1);
  }
}

void LGABevelButtonImp::DrawBevelButtonNormalColor() {
  RGBColor light = kWhite, dark = Grey(0x9999);
  DrawFace(Grey(0x4444), kNormalFace, &light, &dark);
}

// The same bevel as the normal look with the dark edge at the top left, which makes the face seem
// sunken.
void LGABevelButtonImp::DrawBevelButtonPushedColor() {
  RGBColor dark = Grey(0x5555), light = Grey(0xAAAA);
  DrawFace(Grey(0x4444), kPushedFace, &dark, &light);
}

void LGABevelButtonImp::DrawBevelButtonDimmedColor() {
  // A dimmed button is flat, but CalcFaceRect still leaves room for the bevel, so the content does
  // not shift when the button is enabled again.
  DrawFace(Grey(0x9999), mPushed || IsSelected() ? kDimmedSelectedFace : kDimmedFace, nullptr,
           nullptr);
}

void LGABevelButtonImp::DrawBevelButtonNormalBW() { DrawFace(kBlack, kWhite, nullptr, nullptr); }

// The face is solid black here, which the white title of a pushed button stands out against.
void LGABevelButtonImp::DrawBevelButtonPushedBW() { DrawFace(kBlack, kBlack, nullptr, nullptr); }

void LGABevelButtonImp::DrawBevelButtonDimmedBW() { DrawFace(kBlack, kWhite, nullptr, nullptr); }

// Takes off the frame pixel and the bevel on all sides. A box 40 pixels wide with a bevel of 3 has
// a face from 4 to 36, 32 wide.
void LGABevelButtonImp::CalcFaceRect(Rect& outRect) const {
  mControlPane->CalcLocalFrameRect(outRect);
  InsetRect(&outRect, SInt16(1 + mBevelWidth), SInt16(1 + mBevelWidth));
}

// Follows the same choice of face as the colour drawing. The two must be changed together, or
// wiping a graphic or title would leave a patch of another shade.
RGBColor LGABevelButtonImp::FaceColor() const {
  if (!IsEnabledAndActive()) return mPushed || IsSelected() ? kDimmedSelectedFace : kDimmedFace;
  return mPushed || IsSelected() ? kPushedFace : kNormalFace;
}

// Narrows the current clip and does not replace it, so drawing stays inside whatever was exposed.
// The clip is not restored here; callers hold a StClipRgnState for that.
void LGABevelButtonImp::ClipToBevelButtonFace() {
  Rect face;
  CalcFaceRect(face);
  StRegion clip;
  GetClip(clip);
  StRegion faceRgn(face);
  clip &= faceRgn;
  SetClip(clip);
}

// Finds where the graphic goes, in local coordinates. An empty rectangle means there is none, and
// the callers skip their work on it.
void LGABevelButtonImp::CalcLocalGraphicRect(Rect& outRect) {
  outRect = {0, 0, 0, 0};
  Rect face;
  CalcFaceRect(face);
  SInt16 faceWidth = SInt16(face.right - face.left), faceHeight = SInt16(face.bottom - face.top);
  SInt16 width = 0, height = 0;
  switch (mContentInfo.contentType) {
    case kControlContentIconSuiteRes:
    case kControlContentIconSuiteHandle:
    case kControlContentIconRef:
      // The large icon is used only when the face has room for it both ways: a face of 32 by 32
      // gets 32, one of 40 by 31 gets 16.
      width = height = faceWidth >= 32 && faceHeight >= 32 ? 32 : 16;
      break;
    case kControlContentCIconRes:
    case kControlContentCIconHandle: {
      CIconHandle icon =
          mContentInfo.contentType == kControlContentCIconRes ? mCIcon : mContentInfo.u.cIconHandle;
      Rect bounds{0, 0, 0, 0};
      kit::GetCIconBounds(icon, &bounds);
      width = SInt16(bounds.right - bounds.left);
      height = SInt16(bounds.bottom - bounds.top);
      break;
    }
    case kControlContentPictRes:
    case kControlContentPictHandle: {
      Picture** picture =
          mContentInfo.contentType == kControlContentPictRes ? mPicture : mContentInfo.u.picture;
      Rect bounds{0, 0, 0, 0};
      // A missing picture leaves the bounds at zero, so the result is empty.
      if (picture) QDGetPictureBounds(picture, &bounds);
      width = SInt16(bounds.right - bounds.left);
      height = SInt16(bounds.bottom - bounds.top);
      break;
    }
    default:
      return;
  }
  // Centred in both directions unless the alignment below says otherwise. In a face from 4 to 36,
  // a 16-pixel icon starts at 4 + (32 - 16) / 2 = 12. An alignment that names one side changes
  // that direction and leaves the other centred.
  SInt16 left = SInt16(face.left + (faceWidth - width) / 2);
  SInt16 top = SInt16(face.top + (faceHeight - height) / 2);
  switch (mGraphicAlignment) {
    case kControlBevelButtonAlignLeft:
    case kControlBevelButtonAlignSysDirection:
      left = face.left;
      break;
    case kControlBevelButtonAlignRight:
      left = SInt16(face.right - width);
      break;
    case kControlBevelButtonAlignTop:
      top = face.top;
      break;
    case kControlBevelButtonAlignBottom:
      top = SInt16(face.bottom - height);
      break;
    case kControlBevelButtonAlignTopLeft:
      top = face.top;
      left = face.left;
      break;
    case kControlBevelButtonAlignBottomLeft:
      top = SInt16(face.bottom - height);
      left = face.left;
      break;
    case kControlBevelButtonAlignTopRight:
      top = face.top;
      left = SInt16(face.right - width);
      break;
    case kControlBevelButtonAlignBottomRight:
      top = SInt16(face.bottom - height);
      left = SInt16(face.right - width);
      break;
    default:
      break;
  }
  // The offset is added after aligning, so a positive h moves the graphic to the right even when
  // it is aligned to the right edge.
  left = SInt16(left + mGraphicOffset.h);
  top = SInt16(top + mGraphicOffset.v);
  outRect = {top, left, SInt16(top + height), SInt16(left + width)};
}

// Gives the title the part of the face on its side of the graphic, with a gap of 2 pixels. A
// graphic from 4 to 20 with the title to its right lets the title start at 22. Without a graphic
// the title has the whole face.
void LGABevelButtonImp::CalcTitleRect(Rect& outRect) {
  CalcFaceRect(outRect);
  Rect graphic;
  CalcLocalGraphicRect(graphic);
  if (EmptyRect(&graphic)) return;
  switch (mTextPlacement) {
    case kControlBevelButtonPlaceBelowGraphic:
      outRect.top = SInt16(graphic.bottom + 2);
      break;
    case kControlBevelButtonPlaceToLeftOfGraphic:
      outRect.right = SInt16(graphic.left - 2);
      break;
    case kControlBevelButtonPlaceAboveGraphic:
      outRect.bottom = SInt16(graphic.top - 2);
      break;
    default:  // to the right of it
      outRect.left = SInt16(graphic.right + 2);
      break;
  }
  // When the graphic leaves no room, the rectangle would turn inside out. It is made empty
  // instead, and drawing and wiping the title then do nothing.
  if (outRect.right < outRect.left) outRect.right = outRect.left;
  if (outRect.bottom < outRect.top) outRect.bottom = outRect.top;
}

// Works the transform out from the pane's state and mPushed, not from the first argument, so
// mPushed must be set before the call, as the tracking methods do.
void LGABevelButtonImp::AdjustTransform(Boolean, Boolean inRedrawIcon) {
  IconTransformType transform = kTransformDisabled;
  if (IsEnabledAndActive())
    transform = mPushed || IsSelected() ? kTransformSelected : kTransformNone;
  // An unchanged transform ends here, which also saves the redraw when one was asked for.
  if (transform == mTransform) return;
  mTransform = transform;
  if (inRedrawIcon) RedrawGraphic();
}

void LGABevelButtonImp::RedrawGraphic() {
  if (!mControlPane->IsVisible() || !mControlPane->FocusDraw()) return;
  StColorPenState saved;
  // The old image is wiped first, because an icon with a mask would leave pixels of it showing.
  WipeGraphic();
  DrawGraphic(DrawingDepth());
}

// The depth is not used. The clip keeps a graphic that is larger than the face, or moved by its
// offset, from painting over the bevel.
void LGABevelButtonImp::DrawGraphic(SInt16) {
  Rect r;
  CalcLocalGraphicRect(r);
  if (EmptyRect(&r)) return;
  StClipRgnState savedClip;
  ClipToBevelButtonFace();
  switch (mContentInfo.contentType) {
    case kControlContentIconSuiteRes:
    case kControlContentIconSuiteHandle:
      DrawIconSuiteGraphic(r);
      break;
    case kControlContentCIconRes:
    case kControlContentCIconHandle:
      DrawCIconGraphic(r);
      break;
    case kControlContentPictRes:
    case kControlContentPictHandle:
      DrawPictureGraphic(r);
      break;
    case kControlContentIconRef:
      DrawIconRefGraphic(r);
      break;
    default:
      break;
  }
}

void LGABevelButtonImp::DrawIconSuiteGraphic(const Rect& inRect) {
  Handle suite = mContentInfo.contentType == kControlContentIconSuiteRes ? mIconSuite
                                                                         : mContentInfo.u.iconSuite;
  PlotIconSuite(&inRect, 0, mTransform, suite);
}

// This drawing call takes no transform, so a colour icon looks the same on a pushed or dimmed
// button; the same holds for pictures. Only the face around them changes.
void LGABevelButtonImp::DrawCIconGraphic(const Rect& inRect) {
  CIconHandle icon =
      mContentInfo.contentType == kControlContentCIconRes ? mCIcon : mContentInfo.u.cIconHandle;
  if (icon) PlotCIcon(&inRect, icon);
}

void LGABevelButtonImp::DrawPictureGraphic(const Rect& inRect) {
  Picture** picture =
      mContentInfo.contentType == kControlContentPictRes ? mPicture : mContentInfo.u.picture;
  if (picture) DrawPicture(picture, &inRect);
}

void LGABevelButtonImp::DrawIconRefGraphic(const Rect& inRect) {
  PlotIconRef(&inRect, 0, mTransform, 0, mContentInfo.u.iconRef);
}

void LGABevelButtonImp::WipeGraphic() {
  Rect r;
  CalcLocalGraphicRect(r);
  if (EmptyRect(&r) || !mControlPane->IsVisible() || !mControlPane->FocusDraw()) return;
  // One pixel more on each side is wiped, and the clip to the face keeps that margin off the
  // bevel.
  InsetRect(&r, -1, -1);
  StColorPenState saved;
  StColorPenState::Normalize();
  StClipRgnState savedClip;
  ClipToBevelButtonFace();
  Paint(r, FaceColor());
}

// Wipes the whole area set aside for the title, not just the text, so a longer old title goes
// completely.
void LGABevelButtonImp::WipeTitle() {
  Rect r;
  CalcTitleRect(r);
  if (EmptyRect(&r) || !mControlPane->IsVisible() || !mControlPane->FocusDraw()) return;
  InsetRect(&r, -1, -1);
  StColorPenState saved;
  StColorPenState::Normalize();
  StClipRgnState savedClip;
  ClipToBevelButtonFace();
  Paint(r, FaceColor());
}

void LGABevelButtonImp::DrawButtonTitle(SInt16) {
  Str255 title;
  mControlPane->GetDescriptor(title);
  Rect r;
  CalcTitleRect(r);
  if (title[0] == 0 || EmptyRect(&r)) return;
  StColorPenState saved;
  StClipRgnState savedClip;
  StTextState savedText;
  // The font must be set before the title is cut and measured, since both depend on it;
  // StTextState puts the port's old text settings back.
  UTextTraits::SetPortTextTraits(mControlPane->GetTextTraitsID());
  ClipToBevelButtonFace();
  // A title too wide for its area loses characters at the end. This works on the local copy, so
  // the pane's descriptor stays whole.
  TruncString(SInt16(r.right - r.left), title, truncEnd);
  SInt16 width = StringWidth(title);
  // Centred by default: a title 60 wide in an area of 100 starts 20 in. The text offset counts
  // inwards from the side the title is flush with, and a centred title ignores it.
  SInt16 h = SInt16(r.left + (r.right - r.left - width) / 2);
  if (mTextAlignment == kControlBevelButtonAlignTextFlushLeft ||
      mTextAlignment == kControlBevelButtonAlignTextSysDirection)
    h = SInt16(r.left + mTextOffset);
  else if (mTextAlignment == kControlBevelButtonAlignTextFlushRight)
    h = SInt16(r.right - width - mTextOffset);
  FontInfo info;
  GetFontInfo(&info);
  // Centres the height of the line and then goes down by the ascent to the baseline. In an area 20
  // high with ascent 9 and descent 3, the baseline is at 4 + 9 = 13.
  SInt16 v = SInt16(r.top + (r.bottom - r.top - info.ascent - info.descent) / 2 + info.ascent);
  // Dimming comes before the pushed state, so a selected button in an inactive window has a grey
  // title and not a white one.
  RGBColor colour = !IsEnabledAndActive()     ? Grey(0x8888)
                    : mPushed || IsSelected() ? kWhite
                                              : kBlack;
  RGBForeColor(&colour);
  MoveTo(h, v);
  DrawString(title);
}

void LGABevelButtonImp::DrawPopupGlyph() {
  Rect face;
  CalcFaceRect(face);
  // A 5-point arrow pointing down, 9 pixels square, at the face's right end.
  Rect arrow{SInt16(face.top + (face.bottom - face.top - 9) / 2), SInt16(face.right - 9),
             SInt16(face.top + (face.bottom - face.top - 9) / 2 + 9), face.right};
  // The arrow follows the same order of states as the title.
  ThemeDrawState state = !IsEnabledAndActive()     ? kThemeStateInactive
                         : mPushed || IsSelected() ? kThemeStatePressed
                                                   : kThemeStateActive;
  DrawThemePopupArrow(&arrow, kThemeArrowDown, kThemeArrow5pt, state, nullptr, 0);
}

// Answers the colours of the normal look whatever state the button is in. Either pointer may be
// null when the caller wants only one.
Boolean LGABevelButtonImp::GetForeAndBackColors(RGBColor* outForeColor,
                                                RGBColor* outBackColor) const {
  if (outForeColor) *outForeColor = kBlack;
  if (outBackColor) *outBackColor = kNormalFace;
  return true;
}

// Frees only what LoadContent fetched from resources. Handles given by a caller live in
// mContentInfo and are left to that caller. The members are cleared, so calling this again frees
// nothing twice.
void LGABevelButtonImp::ReleaseContent() {
  DisposeIconSuite(mIconSuite, true);
  mIconSuite = nullptr;
  if (mCIcon) DisposeCIcon(mCIcon);
  mCIcon = nullptr;
  // The picture is a resource, so it is released to the Resource Manager and not disposed of as
  // the icons are.
  if (mPicture) ReleaseResource(reinterpret_cast<Handle>(mPicture));
  mPicture = nullptr;
}

// Takes over new content. For a resource kind the new item is loaded before the old is released,
// so a load that fails throws with the button's content unchanged.
void LGABevelButtonImp::LoadContent(const ControlButtonContentInfo& inContent) {
  switch (inContent.contentType) {
    case kControlContentTextOnly:
    case kControlContentIconSuiteHandle:
    case kControlContentCIconHandle:
    case kControlContentPictHandle:
    case kControlContentIconRef:
      // These kinds own nothing here, so only what was loaded earlier has to go.
      ReleaseContent();
      break;
    case kControlContentIconSuiteRes: {
      Handle suite = nullptr;
      OSErr err = GetIconSuite(&suite, inContent.u.resID, kSelectorAllAvailableData);
      if (err != noErr) throw LException(err);
      ReleaseContent();
      mIconSuite = suite;
      break;
    }
    case kControlContentCIconRes: {
      CIconHandle icon = GetCIcon(inContent.u.resID);
      // A missing resource can leave no error set; resNotFound then stands in, so the exception
      // carries a real code.
      if (!icon) throw LException(ResError() != noErr ? ResError() : OSErr(resNotFound));
      ReleaseContent();
      mCIcon = icon;
      break;
    }
    case kControlContentPictRes: {
      PicHandle picture = GetPicture(inContent.u.resID);
      if (!picture) throw LException(ResError() != noErr ? ResError() : OSErr(resNotFound));
      ReleaseContent();
      mPicture = picture;
      break;
    }
    default:
      throw LException(
          paramErr, ("bevel button content kind " + std::to_string(inContent.contentType)).c_str());
  }
  // Set last, after all the throws, so the recorded kind agrees with the handles held.
  mContentInfo = inContent;
}

// A wrong size or an unknown tag throws before anything is stored. The part code is not used.
void LGABevelButtonImp::SetDataTag(SInt16, FourCharCode inTag, Size inDataSize, void* inDataPtr) {
  switch (inTag) {
    case kControlBevelButtonContentTag:
      LoadContent(TagValue<ControlButtonContentInfo>(inDataSize, inDataPtr));
      break;
    case kControlBevelButtonTransformTag:
      mTransform = TagValue<SInt16>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonGraphicAlignTag:
      mGraphicAlignment = TagValue<SInt16>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonGraphicOffsetTag:
      mGraphicOffset = TagValue<Point>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonTextAlignTag:
      mTextAlignment = TagValue<SInt16>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonTextOffsetTag:
      mTextOffset = TagValue<SInt16>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonTextPlaceTag:
      mTextPlacement = TagValue<SInt16>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonMenuHandleTag:
      // Only the handle is stored; ReleaseContent does not touch the menu, so it must outlive its
      // use here.
      mMenu = TagValue<MenuHandle>(inDataSize, inDataPtr);
      break;
    case kControlBevelButtonMenuValueTag:
      if (auto* button = dynamic_cast<LBevelButton*>(mControlPane))
        button->SetCurrentMenuItem(TagValue<SInt16>(inDataSize, inDataPtr));
      // The current menu item is kept by the pane, so this case hands it on and leaves without the
      // refresh below.
      return;
    default:
      throw LException(errDataNotSupported,
                       ("bevel button data tag " + vx::FccText(inTag)).c_str());
  }
  mControlPane->Refresh();
}

// The counterpart of SetDataTag for the same tags. Called with a null buffer it reports the size a
// tag needs; a buffer that is too small throws and is not partly filled.
void LGABevelButtonImp::GetDataTag(SInt16, FourCharCode inTag, Size inBufferSize, void* inBuffer,
                                   Size* outDataSize) const {
  switch (inTag) {
    case kControlBevelButtonContentTag:
      return Answer(&mContentInfo, sizeof mContentInfo, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonTransformTag:
      return Answer(&mTransform, sizeof mTransform, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonGraphicAlignTag:
      return Answer(&mGraphicAlignment, sizeof mGraphicAlignment, inBufferSize, inBuffer,
                    outDataSize);
    case kControlBevelButtonGraphicOffsetTag:
      return Answer(&mGraphicOffset, sizeof mGraphicOffset, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonTextAlignTag:
      return Answer(&mTextAlignment, sizeof mTextAlignment, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonTextOffsetTag:
      return Answer(&mTextOffset, sizeof mTextOffset, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonTextPlaceTag:
      return Answer(&mTextPlacement, sizeof mTextPlacement, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonMenuHandleTag:
      return Answer(&mMenu, sizeof mMenu, inBufferSize, inBuffer, outDataSize);
    case kControlBevelButtonMenuValueTag: {
      auto* button = dynamic_cast<const LBevelButton*>(mControlPane);
      // The item comes from the pane, and a pane that is no LBevelButton answers 0.
      SInt16 item = button ? button->GetCurrentMenuItem() : 0;
      return Answer(&item, sizeof item, inBufferSize, inBuffer, outDataSize);
    }
    default:
      throw LException(errDataNotSupported,
                       ("bevel button data tag " + vx::FccText(inTag)).c_str());
  }
}
