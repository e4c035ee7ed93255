// Predicates on the colour mode and the film type, and byte-order swaps.
#pragma once

#include "platform/MacTypes.h"

// The driver's colour mode setting (0x8001).
enum EColorMode : SInt32 {
  kColorModeBlackWhite = 0,
  kColorModeGray8 = 1,
  kColorModeGray16 = 2,
  kColorModeColor8 = 3,
  kColorModeColor8Alt = 4,  // colour, 8 bits per channel, as the colour settings name it
  kColorModeColor16 = 5,
};

inline bool IsColorMode(SInt32 mode) { return mode >= 3 && mode <= 5; }
inline bool IsGrayMode(SInt32 mode) { return mode == 1 || mode == 2; }
inline bool IsBackWhiteMode(SInt32 mode) { return mode == 0; }
inline bool Is16bitMode(SInt32 mode) { return mode == 2 || mode == 5; }

// Film types 0 and 2 are negatives, 1 and 3 positives.
inline bool IsNegativeFilm(UInt32 filmType) { return filmType == 0 || filmType == 2; }

inline UInt32 swap32(UInt32 x) {
  return (x >> 24) | ((x >> 8) & 0x0000FF00) | ((x << 8) & 0x00FF0000) | (x << 24);
}
inline UInt16 swap16(UInt16 x) { return static_cast<UInt16>((x >> 8) | (x << 8)); }
