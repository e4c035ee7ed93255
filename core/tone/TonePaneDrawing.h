// Drawing shared by the tone tools' plot panes (the curve editor and the
// curve and histogram view): the sunken frame, the grid and a curve set
// pixel by pixel. Everything draws into the current port.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/QuickDraw.h"

class LPane;

namespace tonepane {

// The ring of frame: a bevel when the pane is active and enabled (top and
// left ramp entry 7, bottom and right white, the top-right and bottom-left
// corners entry 4), else erased in the enclosing view's colours. Returns
// the border colour: black, or ramp entry 10 for the plain ring.
RGBColor DrawRing(const LPane& pane, const Rect& frame);

// Three lines each way, 37, 74 and 111 pixels in from the area's top left,
// across the whole area, in the current pen.
void DrawGrid(const Rect& area);

// The curve through points (one per input level, in order), set pixel by
// pixel in the fore colour for areas under 256 pixels both ways: a point
// in the last point's column is skipped, one at its height paints the
// last point, and otherwise the rows toward the new point are painted in
// the last column, moving one column right after half of them.
void PaintCurvePixels(const Point* points, int count);

// The polyline through the points, in the fore colour.
void PaintCurveLines(const Point* points, int count);

// The icon registered under the id in the current registry; without one
// the memory error is thrown (-108 when none is reported).
IconRef RequireIcon(long id);

// The width a slider or handle strip spreads its levels over: the frame's
// width less the 7-pixel margins (at least 1; layouts make it wider).
long TrackWidth(const Rect& frame);

}  // namespace tonepane
