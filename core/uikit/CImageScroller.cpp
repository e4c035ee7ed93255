#include "core/uikit/CImageScroller.h"

#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"

namespace {

constexpr SInt16 kBarWidth = 15;
// Shorter than this a bar is too short to use; at exactly this length
// neither the bar nor its arrows take over from the other.
constexpr SInt16 kShortestBar = 54;

// Shown, or waiting only for its window to show.
bool WantsToShow(const LPane* pane) { return pane && pane->GetVisibleState() != triState_Off; }

void HidePane(LPane* pane) {
  if (pane) pane->Hide();
}

void ShowPane(LPane* pane) {
  if (pane) pane->Show();
}

// One bar and its arrows: the arrows stand in below the shortest length,
// the bar returns above it.
void Check(LScrollBar* bar, CScrollButton* arrows, bool vertical) {
  if (!bar || !arrows) return;
  SDimension16 size;
  bar->GetFrameSize(size);
  SInt16 length = vertical ? size.height : size.width;
  if (WantsToShow(bar) && length < kShortestBar) {
    bar->Hide();
    arrows->Show();
  } else if (WantsToShow(arrows) && length > kShortestBar) {
    arrows->Hide();
    bar->Show();
  }
}

}  // namespace

CImageScroller::CImageScroller(LStream* inStream) : LScrollerView(inStream) {
  mVerticalArrows = CScrollButton::CreateScrollButton(true, mVerticalBar);
  mHorizontalArrows = CScrollButton::CreateScrollButton(false, mHorizontalBar);
}

// The arrows go with the other subpanes.
CImageScroller::~CImageScroller() = default;

void CImageScroller::HideScrollBars() {
  if (!mBarsShown) return;
  HidePane(mVerticalBar);
  HidePane(mHorizontalBar);
  HidePane(mVerticalArrows);
  HidePane(mHorizontalArrows);
  if (LPane* view = FindPaneByID(mScrollingViewID); view && view != this)
    view->ResizeFrameBy(kBarWidth, kBarWidth, true);
  mBarsShown = false;
}

void CImageScroller::ShowScrollBars() {
  if (mBarsShown) return;
  ShowPane(mVerticalBar);
  ShowPane(mHorizontalBar);
  if (LPane* view = FindPaneByID(mScrollingViewID); view && view != this)
    view->ResizeFrameBy(-kBarWidth, -kBarWidth, true);
  mBarsShown = true;
  CheckScrollBars();
}

void CImageScroller::CheckScrollBars() {
  Check(mVerticalBar, mVerticalArrows, true);
  Check(mHorizontalBar, mHorizontalArrows, false);
}

void CImageScroller::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LScrollerView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  CheckScrollBars();
}

void CImageScroller::DrawSelf() {
  StColorPenState saved;
  StColorPenState::Normalize();
  Rect frame;
  CalcLocalFrameRect(frame);
  FrameRect(&frame);
  if (!mBarsShown) return;
  // Where the two bars meet, inside the frame line.
  Rect corner{static_cast<SInt16>(frame.bottom - 1 - kBarWidth),
              static_cast<SInt16>(frame.right - 1 - kBarWidth),
              static_cast<SInt16>(frame.bottom - 1), static_cast<SInt16>(frame.right - 1)};
  RGBColor grey = UGAColorRamp::GetColor(2);
  RGBBackColor(&grey);
  EraseRect(&corner);
}
