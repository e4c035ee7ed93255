/*
 * Draws the pieces that plot panes have in common, looks up icons and gives the usable width of a
 * track. DrawGrid and the two curve functions use the pen and fore colour the port already holds.
 * DrawRing sets colours of its own and returns the border's colour, leaving the border to its
 * caller.
 */
#include "core/tone/TonePaneDrawing.h"

#include <algorithm>
#include <cstdlib>

#include "core/uikit/CIconDB.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LPane.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Regions.h"

namespace tonepane {

RGBColor DrawRing(const LPane& pane, const Rect& frame) {
  if (pane.IsActive() && pane.IsEnabled()) {
    const RGBColor dark = UGAColorRamp::GetColor(7);
    const RGBColor white = UGAColorRamp::GetWhiteColor();
    RGBForeColor(&dark);
    UGraphicUtils::TopLeftSide(frame, 0, 0, 1, 1);
    RGBForeColor(&white);
    UGraphicUtils::BottomRightSide(frame, 1, 1, 0, 0);
    const RGBColor corner = UGAColorRamp::GetColor(4);
    UGraphicUtils::PaintColorPixel(SInt16(frame.right - 1), frame.top, corner);
    UGraphicUtils::PaintColorPixel(frame.left, SInt16(frame.bottom - 1), corner);
    return UGAColorRamp::GetBlackColor();
  }
  if (LView* super = pane.GetSuperView()) super->ApplyForeAndBackColors();
  // Only the outer ring: everything inside is painted over at once.
  Rect inner = frame;
  InsetRect(&inner, 1, 1);
  RgnHandle ring = NewRgn(), hole = NewRgn();
  RectRgn(ring, &frame);
  RectRgn(hole, &inner);
  // DiffRgn may write its result into one of its sources, so no third region is needed.
  DiffRgn(ring, hole, ring);
  EraseRgn(ring);
  DisposeRgn(ring);
  DisposeRgn(hole);
  return UGAColorRamp::GetColor(10);
}

void DrawGrid(const Rect& area) {
  // The steps quarter a plot of 148 pixels; they are not scaled to other sizes.
  for (SInt16 step : {37, 74, 111}) {
    MoveTo(area.left, SInt16(area.top + step));
    // LineTo paints its end pixel too, so the line stops one short of the right edge.
    LineTo(SInt16(area.right - 1), SInt16(area.top + step));
    MoveTo(SInt16(area.left + step), area.top);
    LineTo(SInt16(area.left + step), SInt16(area.bottom - 1));
  }
}

void PaintCurvePixels(const Point* points, int count) {
  if (count <= 0) return;
  Point last = points[0];
  bool paintedLast = false;
  auto paint = [](SInt16 h, SInt16 v) {
    MoveTo(h, v);
    LineTo(h, v);
  };
  for (int i = 1; i < count; ++i) {
    const Point p = points[i];
    if (p.h == last.h) continue;
    if (p.v == last.v) {
      paint(last.h, last.v);
      paintedLast = true;
    } else {
      // From (10, 50) to (11, 46) there are 4 rows and half is 2: rows 50 and 49 go in column 10,
      // rows 48 and 47 in column 11. Row 46 is left to the next step.
      const int rows = std::abs(p.v - last.v);
      const int step = p.v > last.v ? 1 : -1;
      const int half = rows / 2;
      for (int k = paintedLast ? 1 : 0; k < rows; ++k)
        paint(SInt16(last.h + (k >= half ? 1 : 0)), SInt16(last.v + k * step));
      paintedLast = false;
    }
    last = p;
  }
}

void PaintCurveLines(const Point* points, int count) {
  if (count <= 0) return;
  MoveTo(points[0].h, points[0].v);
  for (int i = 1; i < count; ++i) LineTo(points[i].h, points[i].v);
}

IconRef RequireIcon(long id) {
  CIconDB* registry = CIconDB::GetIconDB();
  IconRef icon = registry ? registry->GetIcon(id) : nullptr;
  if (!icon) {
    // An id that is merely unknown can leave MemError at noErr, and the exception must still carry
    // an error.
    const OSErr err = MemError();
    throw LException(err != noErr ? err : OSErr(memFullErr), "tone pane icon missing");
  }
  return icon;
}

// CVXSlider::DPtoLP divides by this width, so it must not reach 0 in a frame of 14 pixels or less.
long TrackWidth(const Rect& frame) { return std::max(1L, long(frame.right - frame.left) - 14); }

}  // namespace tonepane
