// Anti-aliased shapes of the theme: rounded rectangles, ovals, rings and
// strokes blended into the current port by their coverage of each pixel.
//
// Coverage is counted on a 4 x 4 grid of sample points per pixel in integer
// arithmetic only, so the same call gives the same pixels on every machine
// and compiler. Shapes are in local coordinates, drawn through the port's
// clip like every other drawing; the port's pen and transfer mode play no
// part (a shape is always blended over what is there).
#pragma once

#include "platform/quickdraw/QuickDraw.h"

namespace kit {

// A point in eighths of a pixel: pixel h's left edge is 8 * h, its centre
// 8 * h + 4.
struct SubPoint {
  SInt32 h, v;
};

// Colour of a row: a vertical gradient from top to bottom over the shape's
// rows; equal colours give a plain fill.
struct ShapeFill {
  RGBColor top, bottom;
};

inline ShapeFill Plain(const RGBColor& c) { return {c, c}; }

// A rectangle with quarter-circle corners of the radius (pixels; clamped
// to half the shorter side).
void FillRoundRectAA(const Rect& r, SInt16 radius, const ShapeFill& fill);
// The ring of the given width just inside the rounded rectangle.
void FrameRoundRectAA(const Rect& r, SInt16 radius, SInt16 width, const ShapeFill& fill);
// The oval inscribed in r, and the ring of the given width inside it.
void FillOvalAA(const Rect& r, const ShapeFill& fill);
void FrameOvalAA(const Rect& r, SInt16 width, const ShapeFill& fill);
// A polyline of the width (eighths of a pixel) with round joins and ends.
void StrokeAA(const SubPoint* points, int count, SInt32 width, const RGBColor& colour);

}  // namespace kit
