// Placement of window bounds.
#pragma once

#include "platform/MacTypes.h"

class UWindows {
 public:
  // Moves ioBounds, keeping its size, so that it is centred on inRect: its
  // left is inRect.left + (width(inRect) - width(ioBounds)) / 2, its top
  // likewise, the halves truncated toward zero. Bounds larger than inRect
  // overhang it equally on both sides.
  static void CenterBoundsOnRect(const Rect& inRect, Rect& ioBounds);
  // Moves ioBounds, keeping its size, the least distance that brings it
  // inside inScreen; bounds larger than the screen keep their top-left on
  // the screen's.
  static void PositionBoundsOnScreen(const Rect& inScreen, Rect& ioBounds);
};
