/*
 * Moves window bounds by working out a new top-left in int and rebuilding the rectangle from the
 * old width and height, narrowing to SInt16 only at the end.
 */
#include "platform/classlib/UWindows.h"

void UWindows::CenterBoundsOnRect(const Rect& inRect, Rect& ioBounds) {
  int width = ioBounds.right - ioBounds.left;
  int height = ioBounds.bottom - ioBounds.top;
  // Bounds 200 wide on a rectangle from 0 to 100 get left 0 + (100 - 200) / 2 = -50.
  int left = inRect.left + ((inRect.right - inRect.left) - width) / 2;
  int top = inRect.top + ((inRect.bottom - inRect.top) - height) / 2;
  ioBounds = {static_cast<SInt16>(top), static_cast<SInt16>(left),
              static_cast<SInt16>(top + height), static_cast<SInt16>(left + width)};
}

void UWindows::PositionBoundsOnScreen(const Rect& inScreen, Rect& ioBounds) {
  const int width = ioBounds.right - ioBounds.left;
  const int height = ioBounds.bottom - ioBounds.top;
  int left = ioBounds.left;
  int top = ioBounds.top;
  if (left + width > inScreen.right) left = inScreen.right - width;
  // Tested after the right edge, so the left edge wins when both cannot fit.
  if (left < inScreen.left) left = inScreen.left;
  if (top + height > inScreen.bottom) top = inScreen.bottom - height;
  if (top < inScreen.top) top = inScreen.top;
  ioBounds = {static_cast<SInt16>(top), static_cast<SInt16>(left),
              static_cast<SInt16>(top + height), static_cast<SInt16>(left + width)};
}
