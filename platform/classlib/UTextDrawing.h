// Text drawn into a box of the current port in its font, size, style and
// colours.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/Text.h"

class UTextDrawing {
 public:
  // One line in inRect: cut at its end with an ellipsis when wider than the
  // box (TruncString), then placed by inJustification (teCenter,
  // teFlushRight, else at the left), its baseline the font's ascent below
  // the box's top. Nothing is drawn for a null string, a box without width
  // or a box too narrow for the ellipsis alone. The pen is put back.
  static void DrawTruncatedWithJust(ConstStringPtr inString, const Rect& inRect,
                                    SInt16 inJustification);
};
