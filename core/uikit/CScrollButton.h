// A compact pair of arrow buttons that stands in for a scroll bar too short
// to use: up and down stacked, or left and right side by side, each half of
// the pane. Holding an arrow steps the bar by one on every pass of the
// tracking loop, as the bar's own arrows do, so the bar's listeners (the
// scroller) hear message 205 exactly as from the bar.
#pragma once

#include "platform/classlib/LPane.h"
#include "platform/classlib/LScrollerView.h"

class CScrollButton : public LPane {
 public:
  // The pair over the bar, hidden, in the bar's superview with its bound
  // sides; null without a bar.
  static CScrollButton* CreateScrollButton(Boolean inVertical, LScrollBar* inScrollBar);

  CScrollButton(const SPaneInfo& inPaneInfo, Boolean inVertical, LScrollBar* inScrollBar);

  // The two halves of a frame: top and bottom (vertical) or left and right.
  void CalcButtonRect(const Rect& inFrame, Rect& outFirst, Rect& outSecond) const;
  // The 7 x 7 arrow of a button, centred, one pixel below the middle.
  void CalcArrowRect(const Rect& inButton, Rect& outArrow) const;

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;

 private:
  // Which arrow a local point is on: 1 the first, 2 the second, 0 neither.
  SInt32 PartAt(Point inLocal) const;

  LScrollBar* mScrollBar;  // not owned
  Boolean mVertical;
  SInt32 mPressedPart = 0;  // 0 none, 1 up or left, 2 down or right
};
