// The scroller around the preview pane. While the preview shows whole it
// hides its scroll bars and gives their room to the pane; when the pane
// zooms in it shows them again. A bar too short to use (under 54 pixels)
// gives way to a compact pair of arrows (CScrollButton) that steps it; one
// over 54 pixels comes back, and at exactly 54 whichever shows stays.
#pragma once

#include "core/uikit/CScrollButton.h"
#include "platform/classlib/LScrollerView.h"

class CImageScroller : public LScrollerView {
 public:
  static constexpr ClassIDT class_ID = Fcc("ImgS");

  // The scroller's own fields; starts with the bars shown and an arrow pair
  // (hidden) over each bar.
  explicit CImageScroller(LStream* inStream);
  ~CImageScroller() override;

  // Hides both bars and both arrow pairs and grows the scrolling view by
  // their width; nothing when they are hidden already.
  void HideScrollBars();
  // Shows the bars and shrinks the scrolling view back, then lets a short
  // bar give way to its arrows; nothing when they are shown already.
  void ShowScrollBars();
  // Swaps each bar and its arrow pair by the bar's length.
  void CheckScrollBars();

  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

 protected:
  void DrawSelf() override;

 private:
  Boolean mBarsShown = true;
  CScrollButton* mVerticalArrows = nullptr;    // owned by the view hierarchy
  CScrollButton* mHorizontalArrows = nullptr;  // owned by the view hierarchy
};
