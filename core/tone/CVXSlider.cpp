/*
 * Keeps one value and shows it as an icon thumb on a track set in 7 pixels from each end of the
 * frame. LPtoDP turns a value into a column and DPtoLP turns a column back; drawing, hit tests and
 * dragging rest on them. ClickSelf follows a whole mouse press itself, through StartTrack and then
 * ContinueTrack, and a changed value is stored and drawn before listeners are told.
 */
#include "core/tone/CVXSlider.h"

#include <algorithm>

#include "core/tone/TonePaneDrawing.h"
#include "core/uikit/StOffscreen.h"
#include "platform/classlib/LStream.h"
#include "platform/events/Events.h"

CVXSlider::CVXSlider(LStream* inStream) : LView(inStream) {
  // The locals fix each read at 32 bits, since the long members are wider on some platforms.
  SInt32 minimum = 0, maximum = 0, value = 0;
  *inStream >> minimum >> maximum >> value;
  mMinimum = minimum;
  mMaximum = maximum;
  mValue = value;
}

CVXSlider::~CVXSlider() = default;

void CVXSlider::FinishCreateSelf() {
  mThumbIcon = tonepane::RequireIcon(kThumbIconID);
  LView::FinishCreateSelf();
}

void CVXSlider::SetValue(SInt32 inValue) {
  mValue = inValue;
  Draw(nullptr);
}

long CVXSlider::LPtoDP(long value) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  const long span = mMaximum - mMinimum + 1;
  const long track = tonepane::TrackWidth(frame);
  // With a frame 270 wide and a range of 0 to 255, track and span are both 256, so value 128 lands
  // at left + 128 + 7.
  return frame.left + (span != 0 ? track * value / span : 0) + 7;
}

long CVXSlider::DPtoLP(long x) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  const long span = mMaximum - mMinimum + 1;
  const long value = (x - frame.left - 7) * span / tonepane::TrackWidth(frame);
  // std::clamp needs its lower bound first, so the limits are ordered even when the layout gives a
  // minimum above the maximum.
  return std::clamp(value, std::min(mMinimum, mMaximum), std::max(mMinimum, mMaximum));
}

void CVXSlider::GetHandleRect(Rect& outRect, long value) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  const long x = LPtoDP(value);
  outRect = Rect{frame.top, SInt16(x - 8), frame.bottom, SInt16(x + 7)};
}

Rect CVXSlider::ThumbRect(bool forDrawing) const {
  Rect frame, r;
  CalcLocalFrameRect(frame);
  GetHandleRect(r, mValue);
  r.bottom = SInt16(r.top + 16);
  if (forDrawing && r.right + 1 > frame.right)
    --r.left;
  else
    ++r.right;
  return r;
}

void CVXSlider::StartTrack(const Point& inPoint) {
  const Rect thumb = ThumbRect(false);
  mTracking = PtInIconRef(&inPoint, &thumb, kAlignTop, 0, mThumbIcon);
  // A press on the thumb itself leaves the value alone and sends nothing.
  if (mTracking) return;
  // A click on the track moves the thumb there; the drag goes on from it.
  SetValue(SInt32(DPtoLP(inPoint.h)));
  BroadcastMessage(mPaneID, &mValue);
  mTracking = true;
}

void CVXSlider::ContinueTrack(const Point& inPoint) {
  if (mTracking) {
    SetValue(SInt32(DPtoLP(inPoint.h)));
    BroadcastMessage(mPaneID, &mValue);
  }
}

void CVXSlider::EndTrack(const Point&) { BroadcastMessage(mPaneID, nullptr); }

void CVXSlider::ClickSelf(const SMouseDownEvent& inMouseDown) {
  const Point start = inMouseDown.whereLocal;
  StartTrack(start);
  Point last = start;
  while (StillDown()) {
    // GetMouse answers in the current port's coordinates, so the pane is focused before each
    // reading.
    FocusDraw();
    Point now;
    GetMouse(&now);
    if (now.h != last.h || now.v != last.v) {
      ContinueTrack(now);
      last = now;
    }
  }
  if (last.h != start.h) EndTrack(last);
  mTracking = false;
}

void CVXSlider::DrawSelf() {
  if (LView* super = GetSuperView()) super->ApplyForeAndBackColors();
  Rect frame;
  CalcLocalFrameRect(frame);
  {
    StOffscreen offscreen(frame);
    const Rect thumb = ThumbRect(true);
    PlotIconRef(&thumb, kAlignTop, mTransform, 0, mThumbIcon);
  }
  DontRefresh();
}

void CVXSlider::SetTransform(IconTransformType transform) {
  mTransform = transform;
  Refresh();
}

void CVXSlider::EnableSelf() {
  // Each of these four hooks checks the other state, so the thumb turns normal only once the pane
  // is both enabled and active.
  if (IsActive()) SetTransform(kTransformNone);
}

void CVXSlider::ActivateSelf() {
  if (IsEnabled()) SetTransform(kTransformNone);
}

void CVXSlider::DisableSelf() {
  if (IsActive()) SetTransform(kTransformDisabled);
}

void CVXSlider::DeactivateSelf() {
  if (IsEnabled()) SetTransform(kTransformDisabled);
}
