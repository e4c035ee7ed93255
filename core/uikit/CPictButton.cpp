/*
 * Draws and tracks a push button whose live area is a region made once, in the constructor, from a
 * mask picture. The region stays in picture coordinates, so hit testing and drawing both shift it
 * by the frame's corner before use. mLook holds the state: enabling and activation set it and ask
 * for a refresh, while mouse tracking sets it and draws at once. DrawGraphic then paints the
 * picture, the title and the blend for that look in one pass.
 */
#include "core/uikit/CPictButton.h"

#include "platform/appearance/Appearance.h"
#include "platform/bundles/CFBase.h"
#include "platform/bundles/CFString.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/Pictures.h"
#include "platform/quickdraw/Ports.h"
#include "platform/resources/Resources.h"

namespace {

// The black pixels of the mask picture, in the picture's coordinates; null
// when the picture is missing.
RgnHandle MaskRegion(SInt16 maskID) {
  PicHandle mask = GetPicture(maskID);
  if (!mask) return nullptr;
  Rect bounds{};
  QDGetPictureBounds(mask, &bounds);
  RgnHandle rgn = NewRgn();
  {
    // BitMapToRegion collects the set pixels of a one-bit map, so the mask is first drawn into an
    // off-screen world of depth 1.
    LGWorld bits(bounds, 1);
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(bits.GetMacGWorld(), nullptr);
    DrawPicture(mask, &bounds);
    // The old port must be current again before bits goes out of scope and takes its world with
    // it.
    SetGWorld(savedPort, savedDevice);
    ReleaseResource(reinterpret_cast<Handle>(mask));
    LockPixels(bits.GetPixMap());
    BitMapToRegion(rgn, reinterpret_cast<const BitMap*>(*bits.GetPixMap()));
  }
  return rgn;
}

}  // namespace

CPictButton::CPictButton(LStream* inStream) : LControl(inStream) {
  SInt16 maskID = 0;
  *inStream >> mPictID >> maskID >> mTextTraitsID;
  inStream->ReadPString(mTitle);
  mHotRgn = MaskRegion(maskID);
}

// The button owns the region; GetHotRegion lends out the same handle, so a caller must not dispose
// of it.
CPictButton::~CPictButton() {
  if (mHotRgn) DisposeRgn(mHotRgn);
}

Boolean CPictButton::PointIsInFrame(SInt32 inHoriz, SInt32 inVert) const {
  if (!LControl::PointIsInFrame(inHoriz, inVert)) return false;
  if (!mHotRgn) return true;
  // The hot part's bounding rectangle, not its shape, takes the click.
  Rect frame{}, hot{};
  CalcPortFrameRect(frame);
  GetRegionBounds(mHotRgn, &hot);
  // From picture to port coordinates: a hot part from 10 to 30 across in a frame starting at 100
  // takes clicks from 110 up to 130.
  OffsetRect(&hot, frame.left, frame.top);
  Point p{SInt16(inVert), SInt16(inHoriz)};
  return PtInRect(p, &hot);
}

Boolean CPictButton::PointInHotSpot(Point inLocal, SInt16) const {
  // PointIsInFrame works in port coordinates, while tracking hands in local ones.
  LocalToPortPoint(inLocal);
  return PointIsInFrame(inLocal.h, inLocal.v);
}

void CPictButton::DrawSelf() { DrawGraphic(); }

void CPictButton::DrawGraphic() {
  Rect frame{};
  CalcLocalFrameRect(frame);
  StColorPenState savedPen;
  StColorPenState::Normalize();
  PicHandle picture = GetPicture(mPictID);
  if (!picture) return;
  Rect pictRect{};
  QDGetPictureBounds(picture, &pictRect);
  OffsetRect(&pictRect, frame.left, frame.top);

  StClipRgnState savedClip;
  StRegion paneClip;
  GetClip(paneClip);
  // Without a mask the whole picture is the hot part.
  StRegion hot(pictRect);
  if (mHotRgn) {
    CopyRgn(mHotRgn, hot);
    OffsetRgn(hot, frame.left, frame.top);
  }
  // Outside the hot part the picture is drawn plain. Without a mask there is no outside, and a
  // dimmed button leaves this part undrawn.
  if (mLook != kLookDimmed && mHotRgn) {
    StRegion outside(pictRect);
    outside -= hot;
    outside &= paneClip;
    SetClip(outside);
    DrawPicture(picture, &pictRect);
  }
  hot &= paneClip;
  // This clip stays set to the end, which confines the title and the blend to the hot part
  // although both are given the whole picture's rectangle.
  SetClip(hot);
  DrawPicture(picture, &pictRect);
  DrawTitle(pictRect);
  if (mLook == kLookPressed)
    UGraphicUtils::BlendGraphic(pictRect, UGAColorRamp::GetColor(9), UGAColorRamp::GetBlackColor());
  else if (mLook == kLookDimmed)
    UGraphicUtils::BlendGraphic(pictRect, UGAColorRamp::GetColor(7), UGAColorRamp::GetColor(1));
  ReleaseResource(reinterpret_cast<Handle>(picture));
}

void CPictButton::DrawTitle(const Rect& inRect) {
  if (mTitle[0] == 0) return;
  StTextState savedText;
  SInt16 justification = UTextTraits::SetPortTextTraits(mTextTraitsID);
  CFStringRef text = CFStringCreateWithPascalString(nullptr, mTitle, GetApplicationTextEncoding());
  if (!text) return;
  Point size{0, 0};
  SInt16 baseline = 0;
  GetThemeTextDimensions(text, kThemeCurrentPortFont, kThemeStateActive, false, &size, &baseline);
  Rect box = inRect;
  // Centres the text, then lifts it by one pixel: 12 high in a picture 20 high, it starts at 4 - 1
  // = 3 below the top.
  box.top = SInt16(inRect.top + (inRect.bottom - inRect.top - size.v) / 2 - 1);
  box.bottom = SInt16(box.top + size.v);
  DrawThemeTextBox(text, kThemeCurrentPortFont, kThemeStateActive, false, &box, justification,
                   nullptr);
  CFRelease(text);
}

void CPictButton::SetLook(UInt16 inLook) {
  mLook = inLook;
  Refresh();
}

void CPictButton::EnableSelf() {
  // The normal look needs the button both enabled and active, so each of these four methods checks
  // the other condition before it changes the look.
  if (IsActive()) SetLook(kLookNormal);
}

void CPictButton::DisableSelf() {
  if (IsActive()) SetLook(kLookDimmed);
}

void CPictButton::ActivateSelf() {
  if (IsEnabled()) SetLook(kLookNormal);
}

void CPictButton::DeactivateSelf() {
  if (IsEnabled()) SetLook(kLookDimmed);
}

void CPictButton::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
  // Tracking reports again and again; only crossing the edge changes the look.
  if (inCurrInside == inPrevInside) return;
  mLook = inCurrInside ? kLookPressed : kLookNormal;
  FocusDraw();
  DrawGraphic();
}

// The value stays as it is: the button only says it was pressed.
void CPictButton::HotSpotResult(SInt16) { BroadcastValueMessage(); }
