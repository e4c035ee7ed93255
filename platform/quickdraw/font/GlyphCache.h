// The kit's typeface: DejaVu Sans through FreeType, its metrics by size and
// style, and its glyphs rendered once as grey coverage and kept.
//
// The faces come from a fixed folder that scripts/deps.sh guarantees
// (fonts-dejavu-core and fonts-dejavu-extra), not from fontconfig: the kit
// stays free of desktop configuration and every machine with Debian 12's
// packages draws the same pixels.
//
// Faces and glyphs are loaded on first use and kept for the process; one
// mutex guards the cache, so text may be measured from any thread. A glyph
// once cached is never moved or freed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace kit::font {

// A face file that cannot be loaded; the text names the file and the
// Debian package that installs it. An error code, so that callers that end
// on LException report it and go on.
class FontMissing : public LException {
 public:
  explicit FontMissing(const std::string& text) : LException(fnfErr, text.c_str()) {}
};

// The folder the faces are read from.
std::string FontFolder();
// Points the kit at another folder (tests of a missing font). Faces already
// loaded are dropped.
void SetFontFolder(const std::string& folder);

struct Metrics {
  int ascent, descent, leading;
  int widMax;                               // the widest advance of printable ASCII
  int underlineOffset, underlineThickness;  // below the baseline
};

struct Glyph {
  int advance;    // whole pixels
  int left, top;  // the bitmap's origin from the pen: right and up
  int width, rows;
  std::vector<UInt8> coverage;  // rows * width, 0 clear .. 255 covered
};

// One size and style of the face. Printable ASCII is rendered when the
// strike is made, so the common text reads its glyphs without the lock.
class Strike {
 public:
  const Metrics& GetMetrics() const { return metrics_; }
  const Glyph& Get(char32_t code) const;

 private:
  friend class Cache;
  Metrics metrics_{};
  std::array<Glyph, 95> ascii_;
  void* face_ = nullptr;  // the loaded face, used under the cache's lock
  int size_ = 0;
  bool extend_ = false;
};

// The strike of a size in pixels (1 to 255) and a QuickDraw style. Throws
// FontMissing when its face file cannot be loaded.
const Strike& StrikeOf(int size, UInt8 face);

// The code point of the UTF-8 character text[at, end), as the kit splits
// characters: U+FFFD for a malformed or overlong sequence.
char32_t DecodeCharacter(const UInt8* text, long at, long end);

}  // namespace kit::font
