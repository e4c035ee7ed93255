/*
 * Clamps a window's content rectangle to the main screen's usable area, then moves the window,
 * reports the position, or both.
 */
#include "core/base/WindowPlacement.h"

#include "platform/windowmgr/Ports.h"

void MoveWindowInsertInScreen(WindowRef window, SInt16* h, SInt16* v, Boolean move) {
  if (!window) return;
  Rect usable;
  GetAvailableWindowPositioningBounds(GetMainDevice(), &usable);
  Rect content;
  Rect structure;
  GetWindowBounds(window, kWindowContentRgn, &content);
  GetWindowBounds(window, kWindowStructureRgn, &structure);
  SInt32 top = usable.top + (content.top - structure.top);  // room for the title bar

  SInt32 left = content.left;
  SInt32 y = content.top;
  // Both must be nonzero: (0, 40) falls back to the window's own position.
  if (h && v && *h != 0 && *v != 0) {
    left = *h;
    y = *v;
  }
  SInt32 width = content.right - content.left;
  SInt32 height = content.bottom - content.top;
  // The left and top limits come last, so an oversized window runs over at the right or bottom.
  if (left + width > usable.right) left = usable.right - width;
  if (left < usable.left) left = usable.left;
  if (y + height > usable.bottom) y = usable.bottom - height;
  if (y < top) y = top;

  if (move) MoveWindow(window, static_cast<SInt16>(left), static_cast<SInt16>(y), false);
  if (h && v) {
    *h = static_cast<SInt16>(left);
    *v = static_cast<SInt16>(y);
  }
}
