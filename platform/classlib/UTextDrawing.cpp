/*
 * Fits a Pascal string to a box by cutting a local copy, then measures that copy to place it and
 * draws it with the port's present text settings.
 */
#include "platform/classlib/UTextDrawing.h"

#include <cstring>

#include "platform/quickdraw/QuickDraw.h"

void UTextDrawing::DrawTruncatedWithJust(ConstStringPtr inString, const Rect& inRect,
                                         SInt16 inJustification) {
  const SInt16 width = SInt16(inRect.right - inRect.left);
  if (!inString || width <= 0) return;
  Str255 text;
  // TruncString shortens in place, so the copy, length byte included, spares the caller's string.
  std::memcpy(text, inString, size_t(inString[0]) + 1);
  if (TruncString(width, text, truncEnd) == smTruncErr) return;

  SInt16 left = inRect.left;
  // Measured after the cut: in a box from 10 to 110, text 60 wide starts at 30 centred and at 50
  // flush right.
  if (inJustification == teCenter)
    left = SInt16(left + (width - StringWidth(text)) / 2);
  else if (inJustification == teFlushRight)
    left = SInt16(inRect.right - StringWidth(text));
  FontInfo info;
  GetFontInfo(&info);
  PenState pen;
  GetPenState(&pen);
  MoveTo(left, SInt16(inRect.top + info.ascent));
  DrawString(text);
  SetPenState(&pen);
}
