/*
 * Paints the tabs and their shadows and turns a press into a selection. While the mouse is down
 * HotSpotAction pushes or releases the tab, and DoneTracking selects it if it is still pushed.
 * Painting depends on order: strip background and shadow, then ends, face, icon and title, each
 * over what came before. CalcTabButtonRegion serves both hit testing and the shadow's mask, so the
 * two agree on a tab's outline. The tab and its strip call each other while drawing, which moves
 * the focus between them.
 */
#include "core/uikit/CVXTabsButton.h"

#include <algorithm>
#include <optional>

#include "core/uikit/UVXDrawingUtils.h"
#include "platform/appearance/Appearance.h"
#include "platform/bundles/CFBase.h"
#include "platform/bundles/CFString.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/Ports.h"
#include "platform/quickdraw/Text.h"

namespace {

// Tab end parts of the parts picture.
enum : ETabsParts {
  kNorthLeftEnd = 0,
  kNorthRightEnd = 1,
  kNorthEndShadow = 2,
  kEastTopEnd = 3,
  kEastBottomEnd = 4,
  kEastTopShadow = 5,
  kEastBottomShadow = 6,
};
constexpr SInt16 kEndLength = 12;
constexpr RGBColor kBlack{0, 0, 0};

// Stops at 0 where the unsigned subtraction would wrap to a bright value: 0x1000 less 0x1111 gives
// 0.
UInt16 LessClamped(UInt16 channel, UInt16 by) { return channel > by ? UInt16(channel - by) : 0; }

SInt16 PartWidth(ETabsParts part) { return UVXDrawingUtils::sPartsPlace[part].size.width; }
SInt16 PartHeight(ETabsParts part) { return UVXDrawingUtils::sPartsPlace[part].size.height; }

}  // namespace

CVXTabsButton::CVXTabsButton(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo,
                             ConstStringPtr inTitle, Boolean inHiliteTitle, ResIDT inTextTraitsID,
                             SInt16 inIconSuiteID, Boolean inLarge, Boolean inEast,
                             UInt32 inTitleMargin)
    : LControl(inPaneInfo, inControlInfo),
      mEast(inEast),
      mTitleMargin(inTitleMargin),
      mLarge(inLarge) {
  SetTitle(inTitle);
  SetHiliteTitle(inHiliteTitle);
  SetTitleTextTraitsID(inTextTraitsID);
  // Both 0 and kNoIconID stand for a tab without an icon.
  if (inIconSuiteID != 0 && inIconSuiteID != kNoIconID) {
    SetIconResourceID(inIconSuiteID);
    CalcIconSuiteSize();
  }
}

void CVXTabsButton::SetTabsColor(const RGBColor& inSelected, const RGBColor& inUnselected) {
  mSelectedColor = inSelected;
  mUnselectedColor = inUnselected;
}

RGBColor CVXTabsButton::CalcFaceColor() const {
  RGBColor c = IsSelected() ? mSelectedColor : mUnselectedColor;
  // A pressed face derives from the unselected colour, since only unselected tabs are pushed:
  // 0xFFFF becomes 0xEEEE.
  if (mPushed) {
    // Darker when pressed, stopping at black.
    c = {LessClamped(mUnselectedColor.red, 0x1111), LessClamped(mUnselectedColor.green, 0x1111),
         LessClamped(mUnselectedColor.blue, 0x1111)};
  }
  if (!IsEnabled() || !IsActive()) {
    // Averages the channel with 0xEEEE, so 0xFFFF becomes 0xF776. The sum needs 32 bits, as it can
    // exceed 0xFFFF. Dimming comes last and so also applies to a pressed face.
    auto dim = [](UInt16 v) { return UInt16((UInt32{v} + 0xEEEE) / 2); };
    c = {dim(c.red), dim(c.green), dim(c.blue)};
  }
  return c;
}

void CVXTabsButton::SetValue(SInt32 inValue) {
  LControl::SetValue(inValue);
  // Draws at once instead of waiting for an update, even when the value stays the same.
  Draw(nullptr);
}

StringPtr CVXTabsButton::GetDescriptor(Str255 outDescriptor) const {
  return GetTitle(outDescriptor);
}

void CVXTabsButton::SetDescriptor(ConstStringPtr inDescriptor) {
  SetTitle(inDescriptor);
  Refresh();
}

Boolean CVXTabsButton::PointIsInFrame(SInt32 inHoriz, SInt32 inVert) const {
  RgnHandle shape = CalcTabButtonRegion();
  // A null region means a small tab, for which the whole frame counts.
  if (!shape) return LControl::PointIsInFrame(inHoriz, inVert);
  Point p{SInt16(inVert), SInt16(inHoriz)};
  // The point arrives in port coordinates while the region is in local ones.
  PortToLocalPoint(p);
  Boolean inside = PtInRgn(p, shape);
  DisposeRgn(shape);
  return inside;
}

Boolean CVXTabsButton::PointInHotSpot(Point inLocal, SInt16) const {
  // PointIsInFrame expects port coordinates, so the local point is converted first.
  LocalToPortPoint(inLocal);
  return PointIsInFrame(inLocal.h, inLocal.v);
}

void CVXTabsButton::CalcIconSuiteSize() {
  if (HasIconSuite()) SetIconSize(mLarge ? kSmallIconSize : kMiniIconSize);
}

void CVXTabsButton::CalcIconLocation(Point& outLocation) {
  Rect frame;
  CalcLocalFrameRect(frame);
  outLocation = {SInt16(frame.top + 3), SInt16(frame.left + 11)};
}

void CVXTabsButton::CalcLocalIconRect(Rect& outRect) {
  if (!HasIconSuite()) return;
  Point at;
  CalcIconLocation(at);
  // The icon is 16 wide in both sizes; only the height drops to 12 on small tabs.
  outRect = {at.v, at.h, SInt16(at.v + (mLarge ? 16 : 12)), SInt16(at.h + 16)};
}

void CVXTabsButton::CalcTabButtonRect(Rect& ioRect) const {
  // Small tabs keep what the caller passed in, so ioRect must be set beforehand. A large north tab
  // 100 wide from 0 gets a face from 12 to 88; an east tab is shortened the same way at top and
  // bottom.
  if (!mLarge) return;
  Rect f;
  CalcLocalFrameRect(f);
  if (mEast) {
    ioRect = {SInt16(f.top + kEndLength), f.left, SInt16(f.bottom - kEndLength), f.right};
  } else {
    ioRect = {f.top, SInt16(f.left + kEndLength), f.bottom, SInt16(f.right - kEndLength)};
  }
}

RgnHandle CVXTabsButton::CalcTabButtonRegion() const {
  return mLarge ? CalcLargeTabButtonRegion() : CalcSmallTabButtonRegion();
}

RgnHandle CVXTabsButton::CalcLargeTabButtonRegion() const {
  Rect f, face;
  CalcLocalFrameRect(f);
  CalcTabButtonRect(face);
  RgnHandle shape = NewRgn();
  RectRgn(shape, &face);
  // The ends' solid pixels, the first at the frame's top left and the
  // second at its bottom right.
  for (ETabsParts part :
       {mEast ? kEastTopEnd : kNorthLeftEnd, mEast ? kEastBottomEnd : kNorthRightEnd}) {
    RgnHandle end = UVXDrawingUtils::BuildPartsMask(part);
    Rect b;
    GetRegionBounds(end, &b);
    bool first = part == kEastTopEnd || part == kNorthLeftEnd;
    if (first) {
      // The mask's bounds need not start at 0,0, so the shift is the distance from its own corner
      // to the frame's.
      OffsetRgn(end, SInt16(f.left - b.left), SInt16(f.top - b.top));
    } else {
      OffsetRgn(end, SInt16(f.right - b.right), SInt16(f.bottom - b.bottom));
    }
    UnionRgn(shape, end, shape);
    DisposeRgn(end);
  }
  return shape;
}

void CVXTabsButton::SetPushedState(Boolean inPushed) {
  // An unchanged state returns early, which avoids a needless redraw during tracking.
  if (inPushed == mPushed) return;
  mPushed = inPushed;
  if (HasIconSuite()) {
    SetIconTransform(!IsEnabled() ? kTransformDisabled
                     : inPushed   ? kTransformSelected
                                  : kTransformNone);
  }
  Draw(nullptr);
}

void CVXTabsButton::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
  // Acts only when the mouse crosses the tab's edge. Dragging out releases the tab and dragging
  // back in pushes it again, while a selected tab is never pushed.
  if (inCurrInside != inPrevInside) SetPushedState(inCurrInside && !IsSelected());
}

void CVXTabsButton::DoneTracking(SInt16, Boolean) {
  Boolean wasPushed = mPushed;
  // Cleared before SetValue, which draws at once: CalcFaceColor would otherwise still give the
  // pressed colour. The saved wasPushed also tells that the mouse was inside at the end, because
  // leaving the tab releases it.
  mPushed = false;
  if (HasIconSuite()) SetIconTransform(kTransformNone);
  if (wasPushed && !IsSelected()) SetValue(1);
}

void CVXTabsButton::EnableSelf() {
  // An inactive tab already looks dimmed, so enabling or disabling it changes nothing visible.
  // ActivateSelf and DeactivateSelf skip disabled tabs for the same reason.
  if (!IsActive()) return;
  SetIconTransform(kTransformNone);
  Draw(nullptr);
}

void CVXTabsButton::DisableSelf() {
  if (!IsActive()) return;
  SetIconTransform(kTransformDisabled);
  Draw(nullptr);
}

void CVXTabsButton::ActivateSelf() {
  if (!IsEnabled()) return;
  SetIconTransform(kTransformNone);
  Refresh();
}

void CVXTabsButton::DeactivateSelf() {
  if (!IsEnabled()) return;
  SetIconTransform(kTransformDisabled);
  Refresh();
}

LView* CVXTabsButton::GetTabsPanelSuperView() const {
  LView* strip = GetSuperView();
  LView* control = strip ? strip->GetSuperView() : nullptr;
  return control ? control->GetSuperView() : nullptr;
}

void CVXTabsButton::DrawSelf() {
  StColorPenState savedPen;
  StColorPenState::Normalize();
  Rect frame;
  CalcLocalFrameRect(frame);
  if (auto* strip = dynamic_cast<CVXTabsButtonView*>(GetSuperView())) {
    strip->ApplyForeAndBackColors();
    EraseRect(&frame);
    strip->DrawShadow(this);
    // DrawShadow left the strip focused; the tab needs its own focus back before it paints.
    FocusDraw();
  }
  RGBColor face = CalcFaceColor();
  if (mLarge) {
    DrawLargeTabTLSlope(face, srcCopy);
    DrawLargeTabBRSlope(face, srcCopy);
  } else {
    DrawSmallTabLeftSlope(face, srcCopy);
    DrawSmallTabRightSlope(face, srcCopy);
  }
  Rect faceRect = frame;
  CalcTabButtonRect(faceRect);
  // The face colour stays in the foreground for DrawTabButtonTitle, which reads it back;
  // DrawIconSuite in between restores what it changes.
  RGBForeColor(&face);
  PaintRect(&faceRect);
  if (HasIconSuite()) DrawIconSuite();
  if (HasTitle()) DrawTabButtonTitle();
}

void CVXTabsButton::DrawLargeTabTLSlope(const RGBColor& inColor, SInt16 inMode) {
  ETabsParts part = mEast ? kEastTopEnd : kNorthLeftEnd;
  Rect f;
  CalcLocalFrameRect(f);
  SInt16 w = PartWidth(part), h = PartHeight(part);
  // The top end of an east tab sits against the right edge of the frame, the left end of a north
  // tab against the left edge.
  Rect dest = mEast ? Rect{f.top, SInt16(f.right - w), SInt16(f.top + h), f.right}
                    : Rect{f.top, f.left, SInt16(f.top + h), SInt16(f.left + w)};
  UVXDrawingUtils::DrawParts(part, inColor, UVXDrawingUtils::CurrentPortBits(), dest, inMode,
                             nullptr);
}

void CVXTabsButton::DrawLargeTabBRSlope(const RGBColor& inColor, SInt16 inMode) {
  ETabsParts part = mEast ? kEastBottomEnd : kNorthRightEnd;
  Rect f;
  CalcLocalFrameRect(f);
  Rect dest{SInt16(f.bottom - PartHeight(part)), SInt16(f.right - PartWidth(part)), f.bottom,
            f.right};
  UVXDrawingUtils::DrawParts(part, inColor, UVXDrawingUtils::CurrentPortBits(), dest, inMode,
                             nullptr);
}

void CVXTabsButton::DrawIconSuite() {
  StColorPenState savedPen;
  StColorPenState::Normalize();
  Rect r{};
  CalcLocalIconRect(r);
  PlotIconSuiteIn(r);
}

void CVXTabsButton::CalcTitleRect(Rect& outRect) {
  StTextState savedText;
  // The font has to be set before GetFontInfo, since the baseline below depends on its ascent and
  // descent.
  UTextTraits::SetPortTextTraits(mTitleTraitsID);
  FontInfo info;
  GetFontInfo(&info);
  Rect f;
  CalcLocalFrameRect(f);
  Rect r = f;
  if (mEast) {
    // The frame turned about its top left: laid out as a north tab.
    r = {f.top, f.left, SInt16(f.top + (f.right - f.left)), SInt16(f.left + (f.bottom - f.top))};
  }
  // For a large north tab with frame 0,0 to 20,100, no title margin, no icon, ascent 10 and
  // descent 3, the result is top 7, left 11, bottom 21, right 89. An icon moves the left side on
  // by 20, to 31. An east tab 20 wide and 100 high gives the same rectangle, to be turned later.
  auto margin = static_cast<SInt16>(mTitleMargin + 11);
  r.bottom = SInt16(r.bottom - (mLarge ? 2 : 6) + info.descent);
  r.left = SInt16(r.left + margin + (HasIconSuite() ? 20 : 0));
  r.right = SInt16(r.right - margin);
  r.top = SInt16(r.bottom - (info.ascent + info.descent) - 1);
  outRect = r;
}

void CVXTabsButton::DrawTabButtonTitle() {
  RGBColor face;
  // Taken before the text traits are applied, as these may change the foreground; an east tab
  // fills its offscreen world with it.
  GetForeColor(&face);
  StTextState savedText;
  StColorState savedColors;
  UTextTraits::SetPortTextTraits(mTitleTraitsID);
  Rect r;
  CalcTitleRect(r);

  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  std::optional<LGWorld> flat;
  if (mEast) {
    // Drawn level first, then turned onto the tab.
    GetGWorld(&savedPort, &savedDevice);
    // The world's bounds are the title rectangle itself, so the same coordinates work on screen
    // and off.
    flat.emplace(r, 32);
    SetGWorld(flat->GetMacGWorld(), nullptr);
    RGBForeColor(&face);
    PaintRect(&r);
    // The offscreen port has its own text settings, so the traits are applied a second time.
    UTextTraits::SetPortTextTraits(mTitleTraitsID);
  }
  if (!IsSelected()) {
    RGBColor text;
    GetForeColor(&text);
    // Darkens the text of an unselected tab: a red of 0x8000 becomes 0x44C5.
    text = {LessClamped(text.red, 0x3B3B), LessClamped(text.green, 0x3B3B),
            LessClamped(text.blue, 0x3333)};
    RGBForeColor(&text);
  }
  CFStringRef title = CFStringCreateWithPascalString(nullptr, mTitle, GetApplicationTextEncoding());
  DrawThemeTextBox(title, kThemeSystemFont, kThemeStateActive, false, &r,
                   HasIconSuite() ? teFlushLeft : teCenter, nullptr);
  CFRelease(title);
  if (!mEast) return;

  // Back to the window's port before the frame is computed and before either world is disposed, so
  // the current port is never a disposed one.
  SetGWorld(savedPort, savedDevice);
  Rect f;
  CalcLocalFrameRect(f);
  // The title's width becomes the height of the turned copy. The rectangle 7,11,21,89 from a frame
  // at 0,0 has length 78 and across 14, and lands at top 11, left 0, bottom 89, right 14.
  SInt16 length = SInt16(r.right - r.left), across = SInt16(r.bottom - r.top);
  SInt16 start = SInt16(f.top + (r.left - f.left));
  Rect dest{start, f.left, SInt16(start + length), SInt16(f.left + across)};
  Rect turnedBounds{0, 0, length, across};
  LGWorld turned(turnedBounds, 32);
  UVXDrawingUtils::RotateBits(flat->GetPixMap(), turned.GetPixMap(), r, turnedBounds);
  flat.reset();
  // CopyBits tints its pixels with the port's colours; black on white leaves them as they are.
  RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  CopyBits(GetPortBitMapForCopyBits(turned.GetMacGWorld()), UVXDrawingUtils::CurrentPortBits(),
           &turnedBounds, &dest, srcCopy, nullptr);
}

CVXTabsButtonView::CVXTabsButtonView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo) {}

void CVXTabsButtonView::ApplyForeAndBackColors() const {
  // The strip lies in the tab control, so the colours come from two views up. If either view is
  // missing, the port's colours stay unchanged.
  LView* control = GetSuperView();
  LView* outer = control ? control->GetSuperView() : nullptr;
  if (outer) outer->ApplyForeAndBackColors();
}

void CVXTabsButtonView::DrawSelf() {
  StColorPenState savedPen;
  StColorPenState::Normalize();
  Rect frame;
  CalcLocalFrameRect(frame);
  ApplyForeAndBackColors();
  EraseRect(&frame);
  CVXTabsButton* last = nullptr;
  for (ArrayIndexT i = 1; i <= mSubPanes.GetCount(); ++i) {
    // Subpanes that are not tabs are passed over, so last is the last tab in the list, or null for
    // a strip without tabs.
    if (auto* tab = dynamic_cast<CVXTabsButton*>(mSubPanes[i])) {
      DrawShadow(tab);
      last = tab;
    }
  }
  if (!last || !last->IsEast() || !IsEnabled() || !IsActive()) return;
  // The panel's right shadow goes on down the strip below the last tab.
  Rect b;
  last->CalcLocalFrameRect(b);
  UGraphicUtils::BlendGraphic(Rect{b.bottom, b.left, SInt16(b.bottom + 1), SInt16(b.left + 2)},
                              UVXDrawingUtils::kShadowStrong, kBlack);
  UVXDrawingUtils::DrawShadowPair(
      Rect{SInt16(b.bottom + 1), frame.left, frame.bottom, SInt16(frame.left + 1)}, 1, 0);
}

void CVXTabsButtonView::DrawShadow(CVXTabsButton* inTab) {
  // A dimmed tab casts no shadow.
  if (!inTab->IsActive() || !inTab->IsEnabled()) return;
  StColorPenState savedPen;
  StColorPenState::Normalize();
  FocusDraw();
  ApplyForeAndBackColors();
  Rect b;
  inTab->CalcLocalFrameRect(b);

  // Never over the tab itself or the tab after it.
  StRegion mask;
  GetClip(mask);
  // The list counts from 1. A tab that is last, or not in the list, has no neighbour to spare.
  ArrayIndexT at = mSubPanes.FetchIndexOf(inTab);
  if (at != index_Bad && at < mSubPanes.GetCount()) {
    Rect next;
    mSubPanes[at + 1]->CalcLocalFrameRect(next);
    StRegion nextRgn(next);
    mask -= nextRgn;
  }
  if (RgnHandle shape = inTab->CalcTabButtonRegion()) {
    mask -= shape;
    DisposeRgn(shape);
  } else {
    StRegion own(b);
    mask -= own;
  }

  const BitMap* port = UVXDrawingUtils::CurrentPortBits();
  if (!inTab->IsEast()) {
    // The shadow picture is placed to reach two pixels past the tab's right edge.
    Rect dest{b.top, SInt16(b.right + 2 - PartWidth(kNorthEndShadow)),
              SInt16(b.top + PartHeight(kNorthEndShadow)), SInt16(b.right + 2)};
    UVXDrawingUtils::DrawParts(kNorthEndShadow, kBlack, port, dest, srcCopy, mask);
    return;
  }
  {
    // Here the mask becomes the clip, because EraseRect has to respect it as well as DrawParts. It
    // ends with this block, so the side shadow below is drawn without it.
    StClipRgnState clip(mask.Get());
    SInt16 w = PartWidth(kEastTopShadow), h = PartHeight(kEastTopShadow);
    Rect top{b.top, SInt16(b.right + 2 - w), SInt16(b.top + h), SInt16(b.right + 2)};
    // Cleared first because both the strip and the tab itself draw this shadow; blending over an
    // earlier one would darken it each time.
    EraseRect(&top);
    UVXDrawingUtils::DrawParts(kEastTopShadow, kBlack, port, top, srcCopy, nullptr);
    Rect bottom{SInt16(b.bottom + 2 - h), SInt16(b.right + 2 - w), SInt16(b.bottom + 2),
                SInt16(b.right + 2)};
    EraseRect(&bottom);
    UVXDrawingUtils::DrawParts(kEastBottomShadow, kBlack, port, bottom, srcCopy, nullptr);
  }
  // Fills the stretch between the two corner pictures with a strong column and a faint one beside
  // it. For a tab with top 0, bottom 100 and right 20 these are columns 20 and 21, from 14 down to
  // 88.
  Rect side{SInt16(b.top + 14), b.right, SInt16(b.bottom - 12), SInt16(b.right + 1)};
  EraseRect(&side);
  UGraphicUtils::BlendGraphic(side, UVXDrawingUtils::kShadowStrong, kBlack);
  OffsetRect(&side, 1, 0);
  EraseRect(&side);
  UGraphicUtils::BlendGraphic(side, UVXDrawingUtils::kShadowFaint, kBlack);
}
