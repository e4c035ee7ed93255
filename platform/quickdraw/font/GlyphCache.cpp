// FreeType faces, strikes and glyphs of the kit's typeface.
//
// FreeType is opened with dlopen on the first text, like the display
// module: a process that never measures text (a source loaded only to scan)
// maps neither it nor its compression libraries.
//
// Module state: one cache record for the process (the FreeType calls, the
// loaded faces, the strikes and the glyphs outside ASCII), guarded by one
// mutex. FreeType objects are only touched under it.

#include "platform/quickdraw/font/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace kit::font {

namespace {

constexpr UInt8 kBold = 1, kItalic = 2, kCondense = 0x20, kExtend = 0x40;
// Extend has no face of its own: the plain outlines are widened.
constexpr FT_Fixed kExtendScale = 0x13333;  // 1.2

struct FaceFile {
  const char* name;
  const char* package;
};

// Condense and the slanted faces come from fonts-dejavu-extra.
FaceFile FileFor(UInt8 face) {
  static const FaceFile kFiles[2][4] = {
      {{"DejaVuSans.ttf", "fonts-dejavu-core"},
       {"DejaVuSans-Bold.ttf", "fonts-dejavu-core"},
       {"DejaVuSans-Oblique.ttf", "fonts-dejavu-extra"},
       {"DejaVuSans-BoldOblique.ttf", "fonts-dejavu-extra"}},
      {{"DejaVuSansCondensed.ttf", "fonts-dejavu-extra"},
       {"DejaVuSansCondensed-Bold.ttf", "fonts-dejavu-extra"},
       {"DejaVuSansCondensed-Oblique.ttf", "fonts-dejavu-extra"},
       {"DejaVuSansCondensed-BoldOblique.ttf", "fonts-dejavu-extra"}}};
  int variant = ((face & kBold) ? 1 : 0) + ((face & kItalic) ? 2 : 0);
  return kFiles[(face & kCondense) ? 1 : 0][variant];
}

int Round(double v) { return int(std::lround(v)); }

// The FreeType calls the cache makes.
struct FreeType {
  decltype(&FT_Init_FreeType) Init = nullptr;
  decltype(&FT_Done_FreeType) Done = nullptr;
  decltype(&FT_New_Face) NewFace = nullptr;
  decltype(&FT_Done_Face) DoneFace = nullptr;
  decltype(&FT_Set_Pixel_Sizes) SetPixelSizes = nullptr;
  decltype(&FT_Set_Transform) SetTransform = nullptr;
  decltype(&FT_Get_Char_Index) GetCharIndex = nullptr;
  decltype(&FT_Load_Glyph) LoadGlyph = nullptr;
  decltype(&FT_Render_Glyph) RenderGlyph = nullptr;

  // False, with why, when the library or a call is missing.
  bool Open(std::string& why) {
    constexpr const char* kName = "libfreetype.so.6";
    void* lib = dlopen(kName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
      why = std::string(kName) + " cannot be loaded: install the Debian package libfreetype6 (" +
            dlerror() + ")";
      return false;
    }
    bool all = true;
    auto find = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(lib, name));
      if (!call) {
        all = false;
        why = std::string(kName) + " lacks " + name;
      }
    };
    find(Init, "FT_Init_FreeType");
    find(Done, "FT_Done_FreeType");
    find(NewFace, "FT_New_Face");
    find(DoneFace, "FT_Done_Face");
    find(SetPixelSizes, "FT_Set_Pixel_Sizes");
    find(SetTransform, "FT_Set_Transform");
    find(GetCharIndex, "FT_Get_Char_Index");
    find(LoadGlyph, "FT_Load_Glyph");
    find(RenderGlyph, "FT_Render_Glyph");
    return all;
  }
};

}  // namespace

class Cache {
 public:
  ~Cache() {
    for (auto& [path, face] : faces_) ft_.DoneFace(face);
    if (library_) ft_.Done(library_);
  }

  const Strike& StrikeOf(int size, UInt8 face) {
    // Outline and shadow draw plain; underline is a line the caller draws.
    face &= kBold | kItalic | kCondense | kExtend;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = strikes_[{size, face}];
    if (!slot) slot = MakeStrike(size, face);
    return *slot;
  }

  const Glyph& Other(const Strike& strike, char32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = others_[{&strike, code}];
    if (!slot) slot = std::make_unique<Glyph>(Render(strike, code));
    return *slot;
  }

  void SetFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    others_.clear();
    strikes_.clear();
    for (auto& [path, face] : faces_) ft_.DoneFace(face);
    faces_.clear();
    folder_ = folder;
  }

  std::string Folder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return folder_;
  }

 private:
  FT_Face Load(UInt8 face) {
    FaceFile file = FileFor(face);
    std::string path = folder_ + "/" + file.name;
    if (auto it = faces_.find(path); it != faces_.end()) return it->second;
    if (!library_) {
      std::string why;
      if (!ft_.Open(why)) throw FontMissing(why);
      if (ft_.Init(&library_) != 0) {
        library_ = nullptr;
        throw FontMissing("FreeType could not be started to read " + path);
      }
    }
    FT_Face loaded = nullptr;
    if (ft_.NewFace(library_, path.c_str(), 0, &loaded) != 0)
      throw FontMissing("the kit's font " + path + " cannot be read: install the Debian package " +
                        file.package + " (scripts/deps.sh)");
    faces_[path] = loaded;
    return loaded;
  }

  std::unique_ptr<Strike> MakeStrike(int size, UInt8 style) {
    auto strike = std::make_unique<Strike>();
    FT_Face face = Load(style);
    strike->face_ = face;
    strike->size_ = size;
    strike->extend_ = (style & kExtend) && !(style & kCondense);
    // The design's ascent and descent rounded, not FreeType's outward
    // rounding, so a line is as tall as the size suggests.
    double scale = double(size) / face->units_per_EM;
    Metrics& m = strike->metrics_;
    m.ascent = Round(face->ascender * scale);
    m.descent = Round(-face->descender * scale);
    m.leading = std::max(0, Round(face->height * scale) - m.ascent - m.descent);
    m.underlineOffset = std::max(1, Round(-face->underline_position * scale));
    m.underlineThickness = std::max(1, Round(face->underline_thickness * scale));
    m.widMax = 0;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
      Glyph& g = strike->ascii_[c - 0x20];
      g = Render(*strike, c);
      m.widMax = std::max(m.widMax, g.advance);
    }
    return strike;
  }

  // A missing character renders the face's own .notdef (glyph 0).
  Glyph Render(const Strike& strike, char32_t code) {
    auto face = static_cast<FT_Face>(strike.face_);
    ft_.SetPixelSizes(face, 0, FT_UInt(strike.size_));
    FT_Matrix widen{kExtendScale, 0, 0, 0x10000};
    ft_.SetTransform(face, strike.extend_ ? &widen : nullptr, nullptr);
    Glyph g{};
    FT_UInt index = ft_.GetCharIndex(face, FT_ULong(code));
    if (ft_.LoadGlyph(face, index, FT_LOAD_TARGET_LIGHT) != 0 ||
        ft_.RenderGlyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return g;
    FT_GlyphSlot slot = face->glyph;
    g.advance = int((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(slot->bitmap.width);
    g.rows = int(slot->bitmap.rows);
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int r = 0; r < g.rows; ++r) {
      const unsigned char* src = slot->bitmap.buffer + long(r) * slot->bitmap.pitch;
      std::copy(src, src + g.width, g.coverage.begin() + long(r) * g.width);
    }
    return g;
  }

  std::mutex mutex_;
  FreeType ft_;
  std::string folder_ = "/usr/share/fonts/truetype/dejavu";
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
  std::map<std::pair<int, UInt8>, std::unique_ptr<Strike>> strikes_;
  std::map<std::pair<const Strike*, char32_t>, std::unique_ptr<Glyph>> others_;
};

namespace {

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

const Glyph& Strike::Get(char32_t code) const {
  if (code >= 0x20 && code < 0x7F) return ascii_[code - 0x20];
  return TheCache().Other(*this, code);
}

// Larger sizes draw at 255: a glyph's coverage grows with the square of the
// size, and no window shows text a quarter of the screen tall.
const Strike& StrikeOf(int size, UInt8 face) {
  return TheCache().StrikeOf(std::clamp(size, 1, 255), face);
}

std::string FontFolder() { return TheCache().Folder(); }

void SetFontFolder(const std::string& folder) { TheCache().SetFolder(folder); }

char32_t DecodeCharacter(const UInt8* text, long at, long end) {
  constexpr char32_t kReplacement = 0xFFFD;
  UInt8 lead = text[at];
  long length = end - at;
  if (lead < 0x80) return length == 1 ? lead : kReplacement;
  int expected = lead >= 0xC2 && lead <= 0xDF   ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
  if (expected == 0 || length != expected) return kReplacement;
  char32_t code = lead & (0x7F >> expected);
  for (long k = at + 1; k < end; ++k) {
    if ((text[k] & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (text[k] & 0x3F);
  }
  bool overlong = (expected == 3 && code < 0x800) || (expected == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return kReplacement;
  return code;
}

}  // namespace kit::font
