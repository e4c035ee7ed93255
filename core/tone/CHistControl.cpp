/*
 * Draws three handles on one track and lets the mouse drag them, converting between pixel
 * positions and levels. ClickSelf picks a handle through StartTrack, feeds mouse moves to
 * ContinueTrack and finishes with EndTrack. The setters store a level and ask for a redraw; those
 * of the outer handles can call KeepMidtone, which places the midtone again from mRatio, and
 * SetMidtone can renew that ratio. Level broadcasts carry a pointer to the member itself, so
 * listeners read the live value.
 */
#include "core/tone/CHistControl.h"

#include <algorithm>
#include <cmath>

#include "core/tone/TonePaneDrawing.h"
#include "core/uikit/StOffscreen.h"
#include "platform/classlib/LStream.h"
#include "platform/events/Events.h"

namespace {

// Levels reach the setters from loaded records: clamp before narrowing.
UInt8 Level(long value) { return UInt8(std::clamp(value, 0L, 255L)); }

}  // namespace

CHistControl::CHistControl(LStream* inStream) : LView(inStream) {}

CHistControl::~CHistControl() = default;

void CHistControl::FinishCreateSelf() {
  mShadowIcon = tonepane::RequireIcon(kShadowIconID);
  mMidtoneIcon = tonepane::RequireIcon(kMidtoneIconID);
  mHighlightIcon = tonepane::RequireIcon(kHighlightIconID);
  LView::FinishCreateSelf();
}

void CHistControl::SetMidtone(UInt8 level, UInt8 recompute) {
  mMidtone = level;
  if (recompute) {
    // The levels widen to int, so the differences may be negative. A midtone equal to the shadow
    // under a higher highlight gives an infinite ratio, which is kept; KeepMidtone then adds 0 to
    // the shadow and its lower limit decides.
    const double ratio = double(mHighlight - mShadow) / double(mMidtone - mShadow);
    // The ratio is a divisor later: 0 or not a number keeps the last one.
    if (ratio != 0 && !std::isnan(ratio)) mRatio = ratio;
  }
  Refresh();
}

void CHistControl::KeepMidtone() {
  double midtone = mHighlight;
  // Undoes the ratio and rounds: with the initial 255/128 and the shadow moved to 51, 51 + 204 /
  // 1.992 + 0.5 is 153.9, so the midtone becomes 153.
  if (mHighlight != mShadow) midtone = std::trunc(mShadow + (mHighlight - mShadow) / mRatio + 0.5);
  const double low = mShadow + 5, high = mHighlight - 5;
  // The negated test also sends a value that is not a number to the lower limit.
  if (!(midtone >= low))
    midtone = low;
  else if (midtone > high)
    midtone = high;
  mMidtone = Level(long(std::clamp(midtone, 0.0, 255.0)));
  BroadcastMessage(msg_MidtoneChanged, &mMidtone);
}

void CHistControl::SetShadow(UInt8 level, UInt8 keep) {
  mShadow = level;
  if (keep) KeepMidtone();
  Refresh();
}

void CHistControl::SetHighlight(UInt8 level, UInt8 keep) {
  mHighlight = level;
  if (keep) KeepMidtone();
  Refresh();
}

SInt16 CHistControl::DPtoLP(UInt8 level) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  // The 7 puts the position at the handle's centre: at level 0 GetHandleRect starts exactly at the
  // left edge.
  return SInt16(frame.left + tonepane::TrackWidth(frame) * level / 256 + 7);
}

UInt8 CHistControl::DPtoLP(SInt16 x) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  // Both directions cut fractions, so a round trip can lose a level: on a track 200 wide, level
  // 100 lies 78 pixels along, which reads back as 99.
  return Level((long(x) - frame.left - 7) * 256 / tonepane::TrackWidth(frame));
}

void CHistControl::GetHandleRect(Rect& outRect, UInt8 level) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  const SInt16 x = DPtoLP(level);
  outRect = Rect{frame.top, SInt16(x - 7), frame.bottom, SInt16(x + 8)};
}

Rect CHistControl::HandleSquare(UInt8 level) const {
  Rect r;
  GetHandleRect(r, level);
  return Rect{r.top, r.left, SInt16(r.top + 16), SInt16(r.left + 16)};
}

// Tests the handles in the reverse of the order DrawSelf paints them, so where they overlap the
// one on top is taken. A miss leaves drag_None, which makes ClickSelf return at once.
void CHistControl::StartTrack(const Point& inPoint) {
  const struct {
    UInt8 level;
    IconRef icon;
    UInt32 mode;
  } handles[] = {{mHighlight, mHighlightIcon, drag_Highlight},
                 {mMidtone, mMidtoneIcon, drag_Midtone},
                 {mShadow, mShadowIcon, drag_Shadow}};
  mDragMode = drag_None;
  for (const auto& handle : handles) {
    const Rect square = HandleSquare(handle.level);
    if (PtInIconRef(&inPoint, &square, kAlignTop, 0, handle.icon)) {
      mDragMode = handle.mode;
      return;
    }
  }
}

void CHistControl::ContinueTrack(const Point& inPoint) {
  const long level = DPtoLP(SInt16(inPoint.h));
  switch (mDragMode) {
    case drag_Midtone: {
      long midtone = level;
      if (midtone < mShadow + 5)
        midtone = mShadow + 5;
      else if (midtone > mHighlight - 5)
        midtone = mHighlight - 5;
      SetMidtone(Level(midtone), 1);
      BroadcastMessage(msg_MidtoneChanged, &mMidtone);
      break;
    }
    case drag_Highlight:
      // The gap of 10 leaves the midtone its 5 on either side: with the shadow at 100 the
      // highlight stops at 110 and the midtone at 105. The setter broadcasts the midtone before
      // the highlight's own message goes out.
      SetHighlight(Level(level < mShadow + 10 ? mShadow + 10 : level), 1);
      BroadcastMessage(msg_HighlightChanged, &mHighlight);
      break;
    case drag_Shadow:
      SetShadow(Level(level > mHighlight - 10 ? mHighlight - 10 : level), 1);
      BroadcastMessage(msg_ShadowChanged, &mShadow);
      break;
    default:
      return;
  }
  // Draws at once, because ClickSelf keeps control until the button is released.
  Draw(nullptr);
}

void CHistControl::EndTrack(const Point&) { BroadcastMessage(msg_DragEnded, nullptr); }

void CHistControl::ClickSelf(const SMouseDownEvent& inMouseDown) {
  const Point start = inMouseDown.whereLocal;
  StartTrack(start);
  if (mDragMode == drag_None) return;
  Point last = start;
  while (StillDown()) {
    // GetMouse answers in the coordinates of the current port, so the focus is set again on each
    // pass, after listeners have run.
    FocusDraw();
    Point now;
    GetMouse(&now);
    // Only the horizontal position moves a handle.
    if (now.h != last.h) ContinueTrack(now);
    last = now;
  }
  if (last.h != start.h) EndTrack(last);
  mDragMode = drag_None;
}

void CHistControl::DrawSelf() {
  if (LView* super = GetSuperView()) super->ApplyForeAndBackColors();
  Rect frame;
  CalcLocalFrameRect(frame);
  {
    StOffscreen offscreen(frame);
    const auto transform = IconTransformType(mTransform);
    Rect square = HandleSquare(mShadow);
    PlotIconRef(&square, kAlignTop, transform, 0, mShadowIcon);
    square = HandleSquare(mMidtone);
    PlotIconRef(&square, kAlignTop, transform, 0, mMidtoneIcon);
    square = HandleSquare(mHighlight);
    PlotIconRef(&square, kAlignTop, transform, 0, mHighlightIcon);
  }
  DontRefresh();
}

void CHistControl::SetTransform(IconTransformType transform) {
  mTransform = UInt32(transform);
  Refresh();
}

// Enabling and activating each check the other state, so the icons look normal only when both
// hold; losing either one dims them.
void CHistControl::EnableSelf() {
  if (IsActive()) SetTransform(kTransformNone);
}

void CHistControl::ActivateSelf() {
  if (IsEnabled()) SetTransform(kTransformNone);
}

void CHistControl::DisableSelf() {
  if (IsActive()) SetTransform(kTransformDisabled);
}

void CHistControl::DeactivateSelf() {
  if (IsEnabled()) SetTransform(kTransformDisabled);
}
