// The kit's bitmap font as a table (kit internals only). mkres --font
// generates the definition from platform/quickdraw/font/kitfont.txt.
#pragma once

#include "platform/MacTypes.h"

namespace kit {

// Glyphs in table order: ASCII 0x20-0x7E, then the ellipsis.
constexpr int kFontGlyphCount = 96;
constexpr int kFontEllipsisGlyph = kFontGlyphCount - 1;

struct FontStrike {
  int cellWidth;
  int ascent;
  int descent;
  int leading;
  // ascent + descent rows per glyph, glyph after glyph; column x of a row is
  // the bit 0x80 >> x.
  const UInt8* rows;
};

// [0] sizes up to 10, [1] larger sizes.
extern const FontStrike kFontStrikes[2];

}  // namespace kit
