// Scroller views: a view that holds a scrolling view and scroll bars along
// its bottom and right edges, and keeps the two in step.
//
// A bar's value is the scrolling view's scroll position in scroll units
// (LView::GetScrollUnit), rounded up; its maximum is how many units the
// image reaches past the frame. A click on an arrow steps the value by one
// unit, one in the track by a frame's worth, dragging the thumb follows
// the mouse; with every step the bar broadcasts msg_ScrollAction (205) with
// an SScrollMessage, and the scroller scrolls its view to value * unit
// (held within the image). Scrolling the view by code moves the bars.
#pragma once

#include "platform/classlib/LControl.h"
#include "platform/classlib/LView.h"

class LScrollBar;

enum : MessageT { msg_ScrollAction = 205 };

struct SScrollMessage {
  LScrollBar* scrollBar;
  SInt16 hotSpot;  // the part: 20 up, 21 down, 22 page up, 23 page down, 129 thumb
  SInt32 value;    // the bar's value after the step
};

class LScrollBar : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("sbar");
  static constexpr SInt16 kWidth = 15;  // and the length of each arrow

  explicit LScrollBar(LStream* inStream);
  // A bar made in code inside `super`, framed in its image coordinates.
  static LScrollBar* Make(LView* super, SInt32 left, SInt32 top, SInt16 width, SInt16 height,
                          const SBooleanRect& binding);

  Boolean IsVertical() const { return mFrameSize.height > mFrameSize.width; }
  using LControl::IncrementValue;
  // Steps the value by delta; with a part code the bar then broadcasts
  // msg_ScrollAction with the value after the step (even when it was held
  // at an end).
  void IncrementValue(SInt32 delta, SInt16 part);
  // One step of an arrow (one unit) or the track (a page) for that part.
  void DoScrollAction(SInt16 part);
  SInt32 GetPageSize() const { return mPageSize; }
  void SetPageSize(SInt32 units) { mPageSize = units < 1 ? 1 : units; }
  // The part's rectangle in local coordinates (empty when it has none).
  void CalcPartRect(SInt16 part, Rect& outRect) const;

 protected:
  SInt16 FindHotSpot(Point local) const override;
  Boolean PointInHotSpot(Point local, SInt16 hotSpot) const override;
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  void DrawSelf() override;

 private:
  void TrackThumb(Point start);
  Boolean HasRange() const { return mMaxValue > mMinValue; }

  SInt32 mPageSize = 1;
};

class LScrollerView : public LView, public LListener {
 public:
  static constexpr ClassIDT class_ID = Fcc("sclv");

  // The view fields, then the bars' indents (i16 horizontal left and right,
  // vertical top and bottom; a negative left or top indent: no such bar)
  // and the scrolling view's pane id (i32).
  explicit LScrollerView(LStream* inStream);
  ~LScrollerView() override;

  LView* GetScrollingView() const { return mScrollingView; }
  // Makes the view the one scrolled (null for none); the bars follow it.
  virtual void InstallView(LView* scrollingView);
  LScrollBar* GetVScrollbar() const { return mVerticalBar; }
  LScrollBar* GetHScrollbar() const { return mHorizontalBar; }

  // Sets each bar's range, page and value from the scrolling view.
  virtual void AdjustScrollBars();
  void ListenToMessage(MessageT message, void* ioParam) override;
  void SubImageChanged(LView* subView) override;
  void ResizeFrameBy(SInt16 widthDelta, SInt16 heightDelta, Boolean refresh) override;

 protected:
  void FinishCreateSelf() override;

  LScrollBar* mVerticalBar = nullptr;
  LScrollBar* mHorizontalBar = nullptr;
  LView* mScrollingView = nullptr;
  PaneIDT mScrollingViewID = 0;
  bool mAdjusting = false;
};
