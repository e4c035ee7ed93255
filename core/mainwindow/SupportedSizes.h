// The main window's tables of supported paper sizes: the TWAIN size ids it
// offers and, at the same position, each size's width and height in
// 1200-dpi units. The Japanese pair is used when the interface language is
// Japanese, the standard pair otherwise.
#pragma once

#include "platform/MacTypes.h"

struct SPaperSize {
  UInt32 width;
  UInt32 height;
};

extern const UInt32 sSupportedSizeTable[];
extern const UInt32 sSupportedSizeTableCount;
extern const SPaperSize sPaperSizeTable[];
extern const UInt32 sPaperSizeTableCount;

extern const UInt32 sSupportedSizeTableJap[];
extern const UInt32 sSupportedSizeTableJapCount;
extern const SPaperSize sPaperSizeTableJap[];
extern const UInt32 sPaperSizeTableJapCount;
