#include "platform/classlib/LScrollerView.h"

#include <algorithm>

#include "platform/appearance/ThemeLook.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/windowmgr/Controls.h"

namespace {

SInt32 CeilDiv(SInt32 a, SInt32 b) { return a <= 0 ? 0 : (a + b - 1) / b; }

}  // namespace

LScrollBar::LScrollBar(LStream* inStream) : LControlPane(inStream) {}

LScrollBar* LScrollBar::Make(LView* super, SInt32 left, SInt32 top, SInt16 width, SInt16 height,
                             const SBooleanRect& binding) {
  // The same fields a layout would give, so the bar is made as any control.
  LHandleStream s;
  UInt8 bind = static_cast<UInt8>((binding.left ? 1 : 0) | (binding.top ? 2 : 0) |
                                  (binding.right ? 4 : 0) | (binding.bottom ? 8 : 0));
  s << SInt32{0} << left << top << width << height << bind << true << true << SInt32{0}
    << SInt16{0};                                                   // pane
  s << SInt32{0} << SInt32{0} << SInt32{0} << SInt32{msg_Nothing};  // value, min, max, message
  s << UInt32{LControlImp::class_ID} << SInt16{kControlScrollBarLiveProc} << UInt8{0};  // no title
  s.SetMarker(0, streamFrom_Start);
  LView* saved = GetDefaultView();
  SetDefaultView(super);
  LScrollBar* bar = nullptr;
  try {
    bar = new LScrollBar(&s);
  } catch (...) {
    SetDefaultView(saved);
    throw;
  }
  SetDefaultView(saved);
  return bar;
}

void LScrollBar::IncrementValue(SInt32 delta, SInt16 part) {
  LControl::IncrementValue(delta);
  if (part == kControlNoPart) return;
  SScrollMessage message{this, part, mValue};
  BroadcastMessage(msg_ScrollAction, &message);
}

void LScrollBar::DoScrollAction(SInt16 part) {
  switch (part) {
    case kControlUpButtonPart:
      IncrementValue(-1, part);
      break;
    case kControlDownButtonPart:
      IncrementValue(1, part);
      break;
    case kControlPageUpPart:
      IncrementValue(-mPageSize, part);
      break;
    case kControlPageDownPart:
      IncrementValue(mPageSize, part);
      break;
    default:
      break;
  }
}

void LScrollBar::CalcPartRect(SInt16 part, Rect& r) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  bool vertical = IsVertical();
  SInt16 start = vertical ? frame.top : frame.left;
  SInt16 end = vertical ? frame.bottom : frame.right;
  SInt16 trackStart = static_cast<SInt16>(start + kWidth);
  SInt16 trackEnd = static_cast<SInt16>(end - kWidth);
  SInt16 a = 0, b = 0;  // the part's extent along the bar
  // The thumb is a square that travels the track with the value.
  bool hasThumb = HasRange() && trackEnd - trackStart >= kWidth;
  SInt16 thumb = trackStart;
  if (hasThumb) {
    SInt64 travel = trackEnd - trackStart - kWidth;
    thumb = static_cast<SInt16>(trackStart +
                                travel * (mValue - mMinValue) / (SInt64{mMaxValue} - mMinValue));
  }
  switch (part) {
    case kControlUpButtonPart:
      a = start, b = std::min(trackStart, end);
      break;
    case kControlDownButtonPart:
      a = std::max(trackEnd, start), b = end;
      break;
    case kControlPageUpPart:
      if (hasThumb) a = trackStart, b = thumb;
      break;
    case kControlPageDownPart:
      if (hasThumb) a = static_cast<SInt16>(thumb + kWidth), b = trackEnd;
      break;
    case kControlIndicatorPart:
      if (hasThumb) a = thumb, b = static_cast<SInt16>(thumb + kWidth);
      break;
    default:
      break;
  }
  if (b <= a) {
    r = {0, 0, 0, 0};
  } else if (vertical) {
    r = {a, frame.left, b, frame.right};
  } else {
    r = {frame.top, a, frame.bottom, b};
  }
}

SInt16 LScrollBar::FindHotSpot(Point local) const {
  if (!HasRange()) return kControlNoPart;
  for (SInt16 part : {kControlUpButtonPart, kControlDownButtonPart, kControlIndicatorPart,
                      kControlPageUpPart, kControlPageDownPart}) {
    if (PointInHotSpot(local, part)) return part;
  }
  return kControlNoPart;
}

Boolean LScrollBar::PointInHotSpot(Point local, SInt16 hotSpot) const {
  Rect r;
  CalcPartRect(hotSpot, r);
  return PtInRect(local, &r);
}

void LScrollBar::ClickSelf(const SMouseDownEvent& mouseDown) {
  SInt16 part = FindHotSpot(mouseDown.whereLocal);
  if (part == kControlNoPart) return;
  if (part == kControlIndicatorPart) {
    TrackThumb(mouseDown.whereLocal);
    return;
  }
  // One step on every pass the mouse stays down over the part; paging stops
  // when the thumb reaches the mouse.
  while (StillDown()) {
    FocusDraw();
    Point p;
    GetMouse(&p);
    if (PointInHotSpot(p, part)) DoScrollAction(part);
  }
}

void LScrollBar::TrackThumb(Point start) {
  Rect thumb, up, down;
  CalcPartRect(kControlIndicatorPart, thumb);
  CalcPartRect(kControlUpButtonPart, up);
  CalcPartRect(kControlDownButtonPart, down);
  bool vertical = IsVertical();
  SInt32 grab = vertical ? start.v - thumb.top : start.h - thumb.left;
  SInt32 trackStart = vertical ? up.bottom : up.right;
  SInt32 travel = (vertical ? down.top : down.left) - trackStart - kWidth;
  if (travel <= 0) return;
  while (StillDown()) {
    FocusDraw();
    Point p;
    GetMouse(&p);
    SInt64 at = std::clamp<SInt64>((vertical ? p.v : p.h) - grab - trackStart, 0, travel);
    SInt32 value = mMinValue + static_cast<SInt32>(
                                   (at * (SInt64{mMaxValue} - mMinValue) + travel / 2) / travel);
    if (value != mValue) IncrementValue(value - mValue, kControlIndicatorPart);
  }
}

void LScrollBar::DrawSelf() {
  StColorPenState saved;
  StColorPenState::Normalize();
  Rect frame;
  CalcLocalFrameRect(frame);
  bool on = IsEnabled() && IsActive() && HasRange();
  bool vertical = IsVertical();
  kit::look::DrawScrollTrack(frame, vertical);
  for (SInt16 part : {kControlUpButtonPart, kControlDownButtonPart}) {
    Rect r;
    CalcPartRect(part, r);
    if (!EmptyRect(&r)) kit::look::DrawScrollArrow(r, vertical, part == kControlUpButtonPart, on);
  }
  Rect thumb;
  CalcPartRect(kControlIndicatorPart, thumb);
  if (on && !EmptyRect(&thumb)) kit::look::DrawScrollThumb(thumb, vertical);
}

LScrollerView::LScrollerView(LStream* inStream) : LView(inStream) {
  SInt16 hLeft = 0, hRight = 0, vTop = 0, vBottom = 0;
  *inStream >> hLeft >> hRight >> vTop >> vBottom >> mScrollingViewID;
  SInt16 w = mFrameSize.width, h = mFrameSize.height;
  const SInt16 bw = LScrollBar::kWidth;
  if (hLeft >= 0) {
    SInt16 len = static_cast<SInt16>(std::max(0, w - hLeft - std::max<SInt16>(hRight, 0)));
    mHorizontalBar = LScrollBar::Make(this, hLeft, h - bw, len, bw, {true, false, true, true});
    mHorizontalBar->AddListener(this);
  }
  if (vTop >= 0) {
    SInt16 len = static_cast<SInt16>(std::max(0, h - vTop - std::max<SInt16>(vBottom, 0)));
    mVerticalBar = LScrollBar::Make(this, w - bw, vTop, bw, len, {false, true, true, true});
    mVerticalBar->AddListener(this);
  }
}

LScrollerView::~LScrollerView() { mScrollingView = nullptr; }

void LScrollerView::FinishCreateSelf() {
  LView::FinishCreateSelf();
  if (mScrollingViewID != 0) InstallView(dynamic_cast<LView*>(FindPaneByID(mScrollingViewID)));
}

void LScrollerView::InstallView(LView* scrollingView) {
  mScrollingView = scrollingView == this ? nullptr : scrollingView;
  AdjustScrollBars();
}

void LScrollerView::AdjustScrollBars() {
  if (mAdjusting) return;
  mAdjusting = true;
  SDimension32 image{0, 0};
  SPoint32 pos{0, 0}, unit{1, 1};
  SDimension16 frame{0, 0};
  if (mScrollingView) {
    mScrollingView->GetImageSize(image);
    mScrollingView->GetScrollPosition(pos);
    mScrollingView->GetScrollUnit(unit);
    mScrollingView->GetFrameSize(frame);
  }
  auto adjust = [](LScrollBar* bar, SInt32 imageLen, SInt16 frameLen, SInt32 at, SInt32 u) {
    if (!bar) return;
    // No broadcasting: the bars only follow the view here.
    bool was = bar->IsBroadcasting();
    bar->StopBroadcasting();
    bar->SetMinValue(0);
    bar->SetMaxValue(CeilDiv(imageLen - frameLen, u));
    bar->SetValue(CeilDiv(at, u));
    bar->SetPageSize(std::max<SInt32>(1, frameLen / u));
    if (was) bar->StartBroadcasting();
  };
  adjust(mHorizontalBar, image.width, frame.width, pos.h, unit.h);
  adjust(mVerticalBar, image.height, frame.height, pos.v, unit.v);
  mAdjusting = false;
}

void LScrollerView::ListenToMessage(MessageT message, void* ioParam) {
  if (message != msg_ScrollAction || !ioParam || !mScrollingView) return;
  const auto* m = static_cast<const SScrollMessage*>(ioParam);
  SPoint32 pos, unit;
  mScrollingView->GetScrollPosition(pos);
  mScrollingView->GetScrollUnit(unit);
  SInt64 dh = 0, dv = 0;
  if (m->scrollBar == mHorizontalBar) dh = SInt64{m->value} * unit.h - pos.h;
  if (m->scrollBar == mVerticalBar) dv = SInt64{m->value} * unit.v - pos.v;
  dh = std::clamp<SInt64>(dh, INT32_MIN, INT32_MAX);
  dv = std::clamp<SInt64>(dv, INT32_MIN, INT32_MAX);
  mScrollingView->ScrollPinnedImageBy(static_cast<SInt32>(dh), static_cast<SInt32>(dv), true);
  AdjustScrollBars();
}

void LScrollerView::SubImageChanged(LView* subView) {
  if (subView == mScrollingView) AdjustScrollBars();
}

void LScrollerView::ResizeFrameBy(SInt16 dw, SInt16 dh, Boolean refresh) {
  LView::ResizeFrameBy(dw, dh, refresh);
  AdjustScrollBars();
}
