/*
 * Draws a ruler's ticks and labels at the preview's scale and keeps a mouse line on top of them. A
 * redraw goes from DrawSelf through the virtual method for the unit and axis into one of three
 * tick loops, which turn positions into pixels and leave the axis to Tick and Label. Idle time
 * takes another path: SpendTime converts the mouse point, and DrawMousePosition flips the line on
 * screen without a redraw. The label step is static, so one ruler's drawing can change the spacing
 * of the others, and AdjustRuler clears it.
 */
#include "core/uikit/CRuler.h"

#include <cmath>
#include <cstdio>

#include "core/device/CScanner.h"
#include "core/uikit/CImageView.h"
#include "platform/appearance/Appearance.h"
#include "platform/bundles/CFBase.h"
#include "platform/bundles/CFString.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/Text.h"

namespace {

constexpr RGBColor kBackground{0xDDDD, 0xDDDD, 0xDDDD};
constexpr RGBColor kBlack{0, 0, 0};
// Each row is shifted one pixel against the next, so a one pixel line comes out dotted whether it
// runs across or down.
constexpr Pattern kHalfGrey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// A step the tick loops can walk to the end: a positive finite number of
// pixels, with a bounded count of positions. A document spans a few
// thousand at most; a step finer than the bound (a zoom or view dpi far out
// of reach of the preview) leaves nothing to show.
constexpr double kMostPositions = 1 << 20;
// A zero step would never reach the end, and a NaN or infinite one fails isfinite. With an end of
// 832, a step of 0.0005 means 1,664,000 positions, over the limit of 1,048,576, so nothing is
// drawn.
bool Walkable(double step, double end) {
  return std::isfinite(step) && step > 0.0 && end / step < kMostPositions;
}

}  // namespace

TArray<CRuler*> CRuler::sSiblings;
SInt32 CRuler::sLabelAdjust = 0;

CRuler::CRuler(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LView* inFollowedView,
               ERulerType inType)
    : LView(inPaneInfo, inViewInfo), mFollowedView(inFollowedView), mType(inType) {
  sSiblings.AddItem(this);
  AdjustRuler(false);
}

// The ruler leaves the list here because RefreshSiblingRuler calls through every pointer in it.
CRuler::~CRuler() {
  sSiblings.Remove(this);
  StopIdling();
}

void CRuler::FinishCreateSelf() {
  LView::FinishCreateSelf();
  StartIdling();
}

SInt32 CRuler::Length() const {
  return mType == rulerType_Vertical ? mImageSize.height : mImageSize.width;
}

SInt16 CRuler::Thickness() const {
  return static_cast<SInt16>(mType == rulerType_Vertical ? mImageSize.width : mImageSize.height);
}

void CRuler::AdjustRuler(Boolean inRefresh) {
  // RaiseLabelAdjust never lowers the step, so without this reset the labels would stay sparse
  // after zooming back in.
  sLabelAdjust = 0;
  if (!mFollowedView) return;
  SDimension32 image;
  SDimension16 frame, own;
  SPoint32 scroll, ownScroll;
  mFollowedView->GetImageSize(image);
  mFollowedView->GetFrameSize(frame);
  mFollowedView->GetScrollPosition(scroll);
  GetFrameSize(own);
  GetScrollPosition(ownScroll);
  if (mType == rulerType_Vertical) {
    // The extra frame difference gives both views the same scroll range. With a followed image of
    // 1000 in a frame of 400 and a ruler frame of 430, the image becomes 1030 and both can scroll
    // by 600. The resize comes before the scroll, which is pinned to the image's size.
    ResizeImageTo(own.width, image.height + own.height - frame.height, false);
    ScrollPinnedImageBy(-ownScroll.h, scroll.v - ownScroll.v, false);
  } else {
    ResizeImageTo(image.width + own.width - frame.width, own.height, false);
    ScrollPinnedImageBy(scroll.h - ownScroll.h, -ownScroll.v, false);
  }
  if (inRefresh) Refresh();
}

void CRuler::RefreshSiblingRuler() {
  for (ArrayIndexT i = 1; i <= sSiblings.GetCount(); ++i)
    if (sSiblings[i] != this) sSiblings[i]->Refresh();
}

void CRuler::RaiseLabelAdjust(SInt32 a) {
  // Only a strictly larger step redraws the others; otherwise two rulers needing the same step
  // would keep invalidating each other.
  if (a <= sLabelAdjust) return;
  sLabelAdjust = a;
  RefreshSiblingRuler();
}

void CRuler::SpendTime(const EventRecord& inEvent) {
  Point where = inEvent.where;
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow()))
    window->GlobalToPortPoint(where);
  SetMousePosition(where);
}

void CRuler::SetMousePosition(const Point& inPortPoint) {
  Rect followed{};
  if (mFollowedView) mFollowedView->CalcPortFrameRect(followed);
  if (IsActive() && mFollowedView && PtInRect(inPortPoint, &followed)) {
    Point local = inPortPoint;
    mFollowedView->PortToLocalPoint(local);
    SInt16 mark = mType == rulerType_Vertical ? local.v : local.h;
    // An unchanged mark must not be drawn again: the old and the new line would fall on the same
    // pixels and cancel out, leaving no line while mMouseMark still names one.
    if (mark != mMouseMark) DrawMousePosition(mark);
  } else {
    DrawMousePosition(-1);
  }
}

void CRuler::DrawMousePosition(SInt16 inMark) {
  auto* preview = dynamic_cast<CImageView*>(mFollowedView);
  if (!preview || preview->GetViewState() != viewState_Crop) {
    mMouseMark = -1;
    return;
  }
  FocusDraw();
  StColorPenState savedPen;
  StColorPenState::Normalize();
  // In xor mode the same call both shows and removes a line. Moving from 40 to 45 flips the pixels
  // at 40 back and then those at 45 on; -1 stands for no line on either side.
  PenMode(patXor);
  PenPat(&kHalfGrey);
  Rect f;
  CalcLocalFrameRect(f);
  // Drawing a line again takes it away.
  for (SInt16 mark : {mMouseMark, inMark}) {
    if (mark == -1) continue;
    if (mType == rulerType_Vertical) {
      MoveTo(f.left, mark);
      LineTo(f.right, mark);
    } else {
      MoveTo(mark, f.top);
      LineTo(mark, f.bottom);
    }
  }
  mMouseMark = inMark;
}

void CRuler::DrawSelf() {
  StColorPenState::Normalize();
  Rect f;
  CalcLocalFrameRect(f);
  RGBForeColor(&kBackground);
  PaintRect(&f);
  RGBForeColor(&kBlack);
  bool vertical = mType == rulerType_Vertical;
  if (mType == rulerType_Horizontal || vertical) {
    switch (mUnit) {
      case rulerUnit_Pixels:
        vertical ? DrawVerticalPixelRuler() : DrawHorizontalPixelRuler();
        break;
      case rulerUnit_Inches:
        vertical ? DrawVerticalInchRuler() : DrawHorizontalInchRuler();
        break;
      case rulerUnit_Centimeters:
        vertical ? DrawVerticalCentimeterRuler() : DrawHorizontalCentimeterRuler();
        break;
    }
  }
  SInt16 mark = mMouseMark;
  // The background has just painted over the line, so the old mark is forgotten first. Otherwise
  // DrawMousePosition would take away a line that is no longer there and then leave none.
  mMouseMark = -1;
  if (IsActive()) DrawMousePosition(mark);
}

// Both axes share one loop per unit, as Tick and Label look at mType themselves. The separate
// virtual methods let a subclass replace a single combination.
void CRuler::DrawHorizontalPixelRuler() { DrawPixelTicks(); }
void CRuler::DrawHorizontalInchRuler() { DrawInchTicks(); }
void CRuler::DrawHorizontalCentimeterRuler() { DrawCentimeterTicks(); }
void CRuler::DrawVerticalPixelRuler() { DrawPixelTicks(); }
void CRuler::DrawVerticalInchRuler() { DrawInchTicks(); }
void CRuler::DrawVerticalCentimeterRuler() { DrawCentimeterTicks(); }

void CRuler::Tick(double p, SInt32 n) {
  auto at = static_cast<SInt16>(p);
  SInt16 k = Thickness();
  // The length is n eighths of the thickness, with the eighth cut to whole pixels. At a thickness
  // of 18 an eighth is 2, so n = 8 draws from 18 to 2 and n = 5 from 18 to 8.
  auto inner = static_cast<SInt16>(k - n * (k / 8));
  RGBForeColor(&kBlack);
  if (mType == rulerType_Vertical) {
    MoveTo(k, at);
    LineTo(inner, at);
  } else {
    MoveTo(at, k);
    LineTo(at, inner);
  }
}

void CRuler::Label(double p, SInt32 number) {
  Str255 text;
  // The count snprintf returns becomes the length byte of the Pascal string, whose characters
  // start at text + 1.
  text[0] = static_cast<UInt8>(
      std::snprintf(reinterpret_cast<char*>(text + 1), 254, "%d", static_cast<int>(number)));
  // Across, the label ends just before its tick with its baseline at 7; down, its baseline lies
  // one pixel above the tick.
  auto at = static_cast<SInt16>(p - 1);
  if (mType == rulerType_Vertical) {
    DrawLabel(text, 1, at, teFlushLeft);
  } else {
    DrawLabel(text, at, 7, teFlushRight);
  }
}

void CRuler::DrawInchTicks() {
  double s = mViewDPI * mZoom / 16;  // pixels per sixteenth of an inch
  // Walking 32 pixels past the end still draws the part of a label that reaches back from a tick
  // just outside the image.
  double end = Length() + 32;
  if (!Walkable(s, end)) return;
  for (SInt32 i = 0;; ++i) {
    // Multiplying anew for each position keeps rounding errors from adding up along the ruler.
    double p = i * s;
    if (!(p < end)) break;
    SInt32 r = i % 16;
    if (r == 0) {
      // At 8 pixels an inch or fewer, odd inches are dropped. A view dpi of 72 at zoom 0.1 gives s
      // = 0.45, so only 2, 4, 6 and so on are labelled.
      if (s <= 0.5 && (i / 16) % 2 == 1) continue;
      Tick(p, 8);
      if (i != 0) Label(p, i / 16);
    } else if (r == 8) {
      if (s > 1.0) Tick(p, 5);
    } else if (r == 4 || r == 12) {
      if (s > 2.0) Tick(p, 4);
    } else if (r % 2 == 0) {
      if (s > 3.0) Tick(p, 3);
    } else if (s > 5.0) {
      Tick(p, 2);
    }
  }
}

void CRuler::DrawCentimeterTicks() {
  double s = mViewDPI * mZoom / 10 / 2.54;  // pixels per millimetre
  double end = Length() + 32;
  if (!Walkable(s, end)) return;
  double c = (Length() / s) / 10;
  if (sLabelAdjust != 0 || c > 10) {
    // The step is forced even so that a half and a quarter of major stay whole millimetres. A
    // length of 34 cm gives 3.9, cut to 3 and then 2: labels every 20 mm, with lesser ticks at 5,
    // 10 and 15. A result of 0 is ignored by RaiseLabelAdjust.
    RaiseLabelAdjust(static_cast<SInt32>(0.5 + c / 10) & ~1);
  } else {
    sLabelAdjust = 0;
  }
  // A step set through SetLabel replaces the computed one and stays in the shared value for the
  // other rulers to find.
  if (mType == rulerType_Vertical && mLabelStep != 0) sLabelAdjust = mLabelStep;
  SInt32 major = 10 * (sLabelAdjust != 0 ? sLabelAdjust : 1);
  for (SInt32 i = 0;; ++i) {
    double p = i * s;
    if (!(p < end)) break;
    SInt32 r = i % major;
    if (r == 0) {
      Tick(p, 8);
      if (i != 0) Label(p, i / 10);
    } else if (r == major / 2) {
      if (s > 2.0 || sLabelAdjust != 0) Tick(p, 5);
    } else if (r == major / 4 || r == (3 * major) / 4) {
      Tick(p, 3);
    } else if (s > 3.0) {
      Tick(p, 3);
    }
  }
}

void CRuler::DrawPixelTicks() {
  if (mResolution <= 0) return;
  SInt16 given = mResolution;
  SInt32 reference = CScanner::GetDPI(kResRulerLimit, 0);
  SInt32 factor = 1;
  if (reference > 0 && given > reference) {
    // Above the reference the ruler is laid out at the reference resolution and its numbers are
    // scaled up. For 2400 against 1200 the factor is 2, so position 10 is labelled 200.
    factor = static_cast<SInt32>(static_cast<double>(given) / reference);
    mResolution = static_cast<SInt16>(reference);
  }
  double s = mZoom * 10 * mViewDPI / mResolution;  // pixels per ten image pixels
  double end = Length() + 32;
  // This is a condition and not an early return because mResolution may hold the reference value
  // by now and has to be restored at the end.
  if (Walkable(s, end)) {
    // Positions count tens of image pixels. A resolution of 300 gives a major of 30, a label every
    // 900 / 3 = 300 pixels; below 200 it is 10, a label every 100. Since major is a multiple of
    // minor, each major position also passes the minor test.
    SInt32 major = std::max<SInt32>(10, (mResolution / 100) * 10), minor = 10;
    double n = (Length() / s) / major;
    if (sLabelAdjust != 0 || n > 10) {
      RaiseLabelAdjust(static_cast<SInt32>(0.6 + n / 10));
    } else {
      sLabelAdjust = 0;
    }
    if (sLabelAdjust != 0) {
      major *= sLabelAdjust;
      minor *= sLabelAdjust;
    }
    for (SInt32 i = 0;; ++i) {
      double p = i * s;
      if (!(p < end)) break;
      if (i % minor == 0 && i % major == 0) {
        Tick(p, 8);
        if (i != 0) Label(p, i * 10 * factor);
      } else if (i % minor == 0) {
        Tick(p, 5);
      } else if (i % minor == minor / 2) {
        if (s > 1.0) Tick(p, 4);
      } else if (s > 3.0) {
        Tick(p, 3);
      }
    }
  }
  mResolution = given;
}

void CRuler::DrawLabel(StringPtr inText, SInt16 inH, SInt16 inV, SInt16 inJust) {
  StColorPenState savedPen;
  StTextState savedText;
  StColorPenState::Normalize();
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(kLabelTraitsID, traits);
  // The length byte is tested here, so numbers of five digits or more are set condensed.
  if (inText[0] > 4) traits.style |= condense;
  UTextTraits::SetPortTextTraits(&traits);
  FontInfo info;
  // Both measurements depend on the port's font, so they have to follow SetPortTextTraits. The box
  // is then built around the baseline inV, ending at inH for flush right and starting there
  // otherwise.
  GetFontInfo(&info);
  SInt16 w = StringWidth(inText);
  Rect box =
      inJust == teFlushRight
          ? Rect{SInt16(inV - info.ascent), SInt16(inH - w - 1), SInt16(inV + info.descent), inH}
          : Rect{SInt16(inV - info.ascent), inH, SInt16(inV + info.descent), SInt16(inH + w + 1)};
  // The label covers the ticks behind it.
  Rect ground = box;
  InsetRect(&ground, 1, 1);
  RGBForeColor(&kBackground);
  PaintRect(&ground);
  RGBForeColor(&kBlack);
  CFStringRef text = CFStringCreateWithPascalString(nullptr, inText, GetApplicationTextEncoding());
  DrawThemeTextBox(text, kThemeCurrentPortFont, kThemeStateActive, true, &box, inJust, nullptr);
  CFRelease(text);
}
