/*
 * Puts a pair of arrow buttons over a scroll bar's frame and steps the bar while one is held down.
 * The frame is halved by one calculation used for both drawing and hit testing, so what is seen
 * and what is clicked agree. A press is tracked in a loop inside ClickSelf, which keeps the
 * pressed half in mPressedPart for DrawSelf to show.
 */
#include "core/uikit/CScrollButton.h"

#include "platform/appearance/ThemeButtons.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/Events.h"
#include "platform/windowmgr/Controls.h"

namespace {

constexpr SInt16 kArrowSize = 7;

}  // namespace

CScrollButton* CScrollButton::CreateScrollButton(Boolean inVertical, LScrollBar* inScrollBar) {
  if (!inScrollBar) return nullptr;
  SPaneInfo info;
  SDimension16 size;
  inScrollBar->GetFrameSize(size);
  info.paneID = 0;
  info.width = size.width;
  info.height = size.height;
  // The pane takes over the bar's frame, bindings and superview but starts hidden, so the caller
  // has to show it.
  info.visible = false;
  info.enabled = true;
  inScrollBar->GetFrameBinding(info.bindings);
  Rect frame;  // in the bar's superview's local coordinates
  inScrollBar->CalcLocalFrameRect(frame);
  info.left = frame.left;
  info.top = frame.top;
  info.userCon = 0;
  info.superView = inScrollBar->GetSuperView();
  return new CScrollButton(info, inVertical, inScrollBar);
}

CScrollButton::CScrollButton(const SPaneInfo& inPaneInfo, Boolean inVertical,
                             LScrollBar* inScrollBar)
    : LPane(inPaneInfo), mScrollBar(inScrollBar), mVertical(inVertical) {}

void CScrollButton::CalcButtonRect(const Rect& inFrame, Rect& outFirst, Rect& outSecond) const {
  outFirst = inFrame;
  outSecond = inFrame;
  if (mVertical) {
    // PtInRect leaves out the bottom and right edges, so the shared middle belongs to the second
    // button alone. A height of 15 from 0 splits at 7, into 7 and 8 pixels.
    auto middle = static_cast<SInt16>(inFrame.top + (inFrame.bottom - inFrame.top) / 2);
    outFirst.bottom = middle;
    outSecond.top = middle;
  } else {
    auto middle = static_cast<SInt16>(inFrame.left + (inFrame.right - inFrame.left) / 2);
    outFirst.right = middle;
    outSecond.left = middle;
  }
}

void CScrollButton::CalcArrowRect(const Rect& inButton, Rect& outArrow) const {
  auto left =
      static_cast<SInt16>(inButton.left + (inButton.right - inButton.left - kArrowSize) / 2);
  // The arrow sits one pixel below centre: in a button 16 by 16 at 0, 0 its left is 4 and its top
  // 5.
  auto top =
      static_cast<SInt16>(inButton.top + (inButton.bottom - inButton.top - kArrowSize) / 2 + 1);
  outArrow = {top, left, static_cast<SInt16>(top + kArrowSize),
              static_cast<SInt16>(left + kArrowSize)};
}

SInt32 CScrollButton::PartAt(Point inLocal) const {
  Rect frame, first, second;
  CalcLocalFrameRect(frame);
  CalcButtonRect(frame, first, second);
  // The results 1, 2 and 0 for neither are the values mPressedPart holds.
  if (PtInRect(inLocal, &first)) return 1;
  if (PtInRect(inLocal, &second)) return 2;
  return 0;
}

void CScrollButton::DrawSelf() {
  Rect frame, first, second;
  CalcLocalFrameRect(frame);
  CalcButtonRect(frame, first, second);
  ThemeDrawState state = IsEnabled() && IsActive() ? kThemeStateActive : kThemeStateInactive;
  auto drawButton = [&](const Rect& button, bool pressed, ThemeArrowOrientation arrow) {
    ThemeButtonDrawInfo info{pressed ? kThemeStatePressed : state, kThemeButtonOff,
                             kThemeAdornmentDefault};
    DrawThemeButton(&button, kThemeSmallBevelButton, &info, nullptr, nullptr, nullptr, 0);
    Rect arrowRect;
    CalcArrowRect(button, arrowRect);
    DrawThemePopupArrow(&arrowRect, arrow, kThemeArrow7pt, state, nullptr, 0);
  };
  drawButton(first, mPressedPart == 1, mVertical ? kThemeArrowUp : kThemeArrowLeft);
  drawButton(second, mPressedPart == 2, mVertical ? kThemeArrowDown : kThemeArrowRight);
}

void CScrollButton::ClickSelf(const SMouseDownEvent& inMouseDown) {
  if (PartAt(inMouseDown.whereLocal) == 0) return;
  bool first = true;
  Point last{0, 0};
  while (StillDown()) {
    // Stepping may scroll and refocus the window: focus again every pass.
    FocusDraw();
    Point mouse;
    GetMouse(&mouse);
    // The first flag forces a pass even when the press is at 0, 0, the starting value of last.
    // After that the buttons are redrawn only when the mouse has moved.
    if (first || mouse.h != last.h || mouse.v != last.v) {
      // Dragging off the pane gives 0 and pauses the stepping without ending the loop; sliding
      // onto the other half reverses it.
      mPressedPart = PartAt(mouse);
      // The loop does not return until the mouse is released, so the pressed look is drawn at once
      // rather than left to an update.
      Draw(nullptr);
      FocusDraw();
      last = mouse;
      first = false;
    }
    if (!mScrollBar) continue;
    // The step is taken on every pass, not only after a move, so holding still keeps the bar
    // moving by one each time.
    if (mPressedPart == 1) {
      mScrollBar->IncrementValue(-1, kControlUpButtonPart);
    } else if (mPressedPart == 2) {
      mScrollBar->IncrementValue(1, kControlDownButtonPart);
    }
  }
  // Cleared before the refresh, so that the next drawing shows both buttons released.
  mPressedPart = 0;
  Refresh();
}
