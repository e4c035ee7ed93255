// Test fixtures of the grain filter: a parameter container built in memory
// with one grain block, images, a driver that runs a whole image through the
// line protocol, and a slow reference that recounts every window over the
// image extended by repeating its border rows and columns.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/filters/GrainFilter.h"

namespace graintest {

// Padded with spaces to 16 characters, because Container copies exactly 16 bytes from here into
// the product entry.
inline const UInt8* Product() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

struct Entry {
  UInt8 film = 0, filmKind = 0;
  UInt16 paramClass = 0;
  UInt32 maxResolution = 0xFFFFFFFF;
  UInt8 mode = 0;
  UInt8 filterOn = 1;
  UInt16 seep = 25;  // tenths
  UInt32 curve = 0;
  UInt16 histogram = 30;  // tenths
  // The share is kept as a fraction of two bytes; the defaults give 3/10 = 0.3.
  UInt8 numerator = 3, denominator = 10;
};

// Film, mode and curve keep their defaults, so the result describes a single setting; BlockOf
// spreads it over the others.
inline Entry WithRatio(UInt8 numerator, UInt8 denominator, UInt16 seep = 25,
                       UInt16 histogram = 30) {
  Entry e;
  e.numerator = numerator;
  e.denominator = denominator;
  e.seep = seep;
  e.histogram = histogram;
  return e;
}

// y0..y4 then x0..x4, thousandths.
using Curve = std::array<UInt16, 10>;
// Read as points, x first, the curve falls from (0, 1000) through (50, 700), (150, 300) and (400,
// 50) to (1000, 0).
inline Curve DefaultCurve() { return {1000, 700, 300, 50, 0, 0, 50, 150, 400, 1000}; }

// A default block has no entries at all, so a test must add its own or start from BlockOf.
struct Block {
  std::vector<std::pair<UInt16, UInt16>> resolutions{{1, 65535}};
  // All five document codes lead to class 0, the class an Entry has by default, so a default entry
  // fits whichever of them is asked for.
  std::vector<std::pair<UInt16, UInt16>> documents{
      {0, 0}, {0x1000, 0}, {0x2000, 0}, {0x3000, 0}, {0xF000, 0}};
  std::vector<Curve> curves{DefaultCurve()};
  std::vector<Entry> entries;
  UInt32 version = 0x00020000;
};

// Entries for every film setting and mode, all alike.
inline Block BlockOf(const Entry& e) {
  Block b;
  for (UInt8 film = 0; film < 2; ++film)
    for (UInt8 kind = 0; kind < (film ? 2 : 1); ++kind)
      for (UInt8 mode = 0; mode < 3; ++mode) {
        Entry one = e;
        one.film = film;
        one.filmKind = kind;
        one.mode = mode;
        b.entries.push_back(one);
      }
  return b;
}

// Writes the low byte first whatever the host's byte order. The vector must already reach past the
// value, as nothing here makes it longer.
inline void Put16(std::vector<UInt8>& b, size_t at, UInt16 v) {
  b[at] = UInt8(v);
  b[at + 1] = UInt8(v >> 8);
}
// Low byte first as well: 0x10a00 is stored as 00 0A 01 00.
inline void Put32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = UInt8(v >> (8 * i));
}

// Lays down a 32-byte head, the four tables in fixed order and a 16-byte trailer. A block from
// BlockOf comes to 32 + 32 + 96 + 48 + 304 + 16 = 528 bytes. Bytes not written stay 0.
inline std::vector<UInt8> SubBlock(const Block& k) {
  std::vector<UInt8> s(32);
  std::memcpy(s.data(), "GGPPSB  ", 8);
  Put32(s, 8, k.version);
  // Appends a 16-byte table head holding the count, then zeroed room for the entries, and returns
  // where the first entry starts. It is an offset and not a pointer because the next resize may
  // move the data.
  auto table = [&](size_t count, size_t entrySize) {
    const size_t at = s.size();
    s.resize(at + 16 + count * entrySize);
    Put32(s, at, UInt32(count));
    return at + 16;
  };
  size_t at = table(k.resolutions.size(), 16);
  for (auto [lo, hi] : k.resolutions) {
    Put16(s, at, lo);
    Put16(s, at + 4, hi);
    at += 16;
  }
  at = table(k.documents.size(), 16);
  for (auto [code, cls] : k.documents) {
    Put16(s, at, code);
    Put16(s, at + 2, cls);
    at += 16;
  }
  at = table(k.curves.size(), 32);
  for (const Curve& c : k.curves) {
    for (int i = 0; i < 5; ++i) {
      Put16(s, at + 2 * i, c[i]);
      // The x values start 16 bytes into the entry, leaving a gap of 6 zero bytes after the five y
      // values.
      Put16(s, at + 16 + 2 * i, c[5 + i]);
    }
    at += 32;
  }
  at = table(k.entries.size(), 32);
  for (const Entry& e : k.entries) {
    s[at] = e.film;
    s[at + 1] = e.filmKind;
    Put16(s, at + 2, e.paramClass);
    Put32(s, at + 4, e.maxResolution);
    s[at + 8] = e.mode;
    s[at + 16] = e.filterOn;
    Put16(s, at + 18, e.seep);
    Put32(s, at + 20, e.curve);
    Put16(s, at + 24, e.histogram);
    s[at + 26] = e.numerator;
    s[at + 27] = e.denominator;
    at += 32;
  }
  const size_t trailer = s.size();
  s.resize(trailer + 16);
  std::memcpy(s.data() + trailer, "GGPPSB  ", 8);
  Put32(s, trailer + 8, 0xFFFFFFFF);
  std::memcpy(s.data() + trailer + 12, "/end", 4);
  // Written last, when the tables and the trailer are in place, since the size covers them all.
  Put32(s, 12, UInt32(s.size()));
  return s;
}

// Offsets of the container's parts, for tests that damage them.
constexpr size_t kDirectory = 32, kModuleBlock = 48, kProductEntry = 48 + 32, kSub = 48 + 64;

// The module id goes into both the directory and the block's own head, so passing another one
// yields a consistent container for a different module.
inline std::vector<UInt8> Container(const Block& k, UInt32 moduleId = 0x10a00) {
  const std::vector<UInt8> sub = SubBlock(k);
  std::vector<UInt8> c(kSub + sub.size());
  std::memcpy(c.data(), "VXIPPDEF", 8);
  Put32(c, 8, 0x10000);
  Put32(c, 12, UInt32(c.size()));
  Put32(c, 16, 1);
  Put32(c, kDirectory, moduleId);
  Put32(c, kDirectory + 8, UInt32(c.size() - kModuleBlock));
  // This offset counts from the container's start, whereas the sub-block's offset below counts
  // from the module's block: 112 - 48 = 64.
  Put32(c, kDirectory + 12, UInt32(kModuleBlock));
  std::memcpy(c.data() + kModuleBlock, "IPPB    ", 8);
  Put32(c, kModuleBlock + 8, moduleId);
  Put32(c, kModuleBlock + 12, UInt32(c.size() - kModuleBlock));
  Put32(c, kModuleBlock + 16, 1);
  std::memcpy(c.data() + kProductEntry, Product(), 16);
  Put32(c, kProductEntry + 24, UInt32(sub.size()));
  Put32(c, kProductEntry + 28, UInt32(kSub - kModuleBlock));
  std::memcpy(c.data() + kSub, sub.data(), sub.size());
  return c;
}

// An image of samples held as 32-bit values whatever the format.
struct Image {
  UInt32 width = 0, height = 0;
  UInt16 channels = 1, bits = 8;
  std::vector<UInt32> v;  // row by row, channels side by side
  // Samples of one pixel lie together: in a three-channel image 10 wide, channel 1 of pixel (2, 1)
  // is at (10 + 2) x 3 + 1 = 37. There is no range check, so callers clamp first.
  UInt32& at(UInt32 x, UInt32 y, int c) { return v[(size_t(y) * width + x) * channels + c]; }
  UInt32 at(UInt32 x, UInt32 y, int c) const { return v[(size_t(y) * width + x) * channels + c]; }
  size_t RowBytes() const { return size_t(width) * channels * bits / 8; }
  // The buffer must hold RowBytes() bytes and, for 16 bits, be aligned for them; samples are
  // written in the host's byte order.
  void PackRow(UInt32 y, void* out) const {
    for (UInt32 i = 0; i < width * channels; ++i) {
      const UInt32 s = v[size_t(y) * width * channels + i];
      if (bits == 8) static_cast<UInt8*>(out)[i] = UInt8(s);
      else static_cast<UInt16*>(out)[i] = UInt16(s);
    }
  }
  void UnpackRow(UInt32 y, const void* in) {
    for (UInt32 i = 0; i < width * channels; ++i)
      v[size_t(y) * width * channels + i] = bits == 8 ? static_cast<const UInt8*>(in)[i]
                                                      : static_cast<const UInt16*>(in)[i];
  }
};

inline Image Noise(UInt32 width, UInt32 height, UInt16 channels, UInt16 bits, unsigned seed) {
  Image im{width, height, channels, bits, std::vector<UInt32>(size_t(width) * height * channels)};
  std::mt19937 rng(seed);
  const UInt32 top = bits == 8 ? 255 : 65535;
  // Patches of levels with grain on them, so some pixels are extremes and
  // some are not, and neighbours differ both a little and a lot.
  for (UInt32 y = 0; y < height; ++y)
    for (UInt32 x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        // Patches 7 pixels wide and 5 high take the levels 0.15, 0.45 and 0.75 in turn, shifted by
        // one step per channel so that the channels differ at the same pixel.
        const double base = ((x / 7 + y / 5 + c) % 3) * 0.3 + 0.15;
        const double grain = std::normal_distribution<double>(0, 0.04)(rng);
        // Clamping comes before scaling, so a grain value past either end cannot leave the sample
        // range.
        im.at(x, y, c) = UInt32(std::clamp(base + grain, 0.0, 1.0) * top);
      }
  return im;
}

inline tagGERCG_IMAGE_INFO InfoOf(const Image& im, UInt32 resolution = 1200) {
  return {im.width, im.height, resolution, resolution, im.channels, im.bits};
}

// Runs a whole image through the protocol: every row, then calls without
// input until every row is out. Fails the test on any status.
inline Image RunImage(const std::vector<UInt8>& container, const Image& in,
                 tagGERCG_DOCUMENT_INFO doc = {0, 0, 0x3000}, UInt16 mode = 0,
                 UInt8* status = nullptr) {
  // The copy brings size and format along. Its samples are then cleared, so rows that never come
  // out after an error read as 0.
  Image out = in;
  std::fill(out.v.begin(), out.v.end(), 0);
  tagGERCG_LINE_INFO line{};
  const tagGERCG_IMAGE_INFO info = InfoOf(in);
  UInt8 st = GercGInit(container.data(), UInt32(container.size()), Product(), &doc, &info, mode,
                       &line);
  std::vector<UInt8> row(in.RowBytes());
  UInt32 y = 0, emitted = 0;
  while (st == 0 && emitted < in.height) {
    // A null InputLine means the filter wants no row on this call, as when it is only handing out
    // its last rows. Rows in and rows out are counted apart because output lags behind input.
    if (line.InputLine) in.PackRow(y++, line.InputLine);
    line.OutputLine = row.data();
    st = GercGLine(&line);
    if (st == 0 && line.LineReady) out.UnpackRow(emitted++, row.data());
  }
  // Called after a failure too, so the next run does not start with this one's state.
  GercGEnd();
  if (status) *status = st;
  return out;
}

// The slow reference: for every pixel, count the histogram circle and weigh
// the seep circle over the image extended by repeating its border.
inline Image Reference(const Image& in, const tagGERCG_PARAM& p) {
  // Pixels that are no extremes keep this copied value. All reading is done from in, so a pixel
  // already replaced never affects its neighbours.
  Image out = in;
  if (p.FilterOn != 1) return out;
  auto clampX = [&](long x) { return UInt32(std::clamp<long>(x, 0, long(in.width) - 1)); };
  auto clampY = [&](long y) { return UInt32(std::clamp<long>(y, 0, long(in.height) - 1)); };
  // Comparisons use 8-bit levels, so 16-bit samples with the same high byte count as equal; the
  // weighted sums still use the full samples.
  auto level = [&](UInt32 s) { return in.bits == 8 ? s : s >> 8; };
  std::vector<std::pair<int, int>> hist, seep;
  // The square reaches 16 pixels each way, so the reference holds for radii up to 16.
  for (int dy = -16; dy <= 16; ++dy)
    for (int dx = -16; dx <= 16; ++dx) {
      const double d = std::sqrt(double(dx * dx + dy * dy));
      if (d <= p.HistogramRadius) hist.push_back({dx, dy});
      if (d <= p.SeepRadius && (dx || dy)) seep.push_back({dx, dy});
    }
  // A radius of 3.0 covers 29 pixels, so a ratio of 0.3 gives trunc(8.7) = 8.
  const UInt32 limit = UInt32(std::trunc(p.ExtremeRatio * hist.size()));
  for (UInt32 y = 0; y < in.height; ++y)
    for (UInt32 x = 0; x < in.width; ++x) {
      // The pixel itself weighs 100 and is left out of seep, so it is counted once and total can
      // never be 0.
      UInt64 sum[3] = {}, total = 100;
      for (int c = 0; c < in.channels; ++c) sum[c] = 100ull * in.at(x, y, c);
      for (auto [dx, dy] : seep) {
        const UInt32 qx = clampX(long(x) + dx), qy = clampY(long(y) + dy);
        UInt32 d = 0;
        for (int c = 0; c < in.channels; ++c) {
          const long a = level(in.at(x, y, c)), b = level(in.at(qx, qy, c));
          d += UInt32(std::labs(a - b));
        }
        // The weights are indexed by the difference summed over three channels. A grey difference
        // is tripled to match: 10 levels of grey look up 30, like 10 in each colour.
        const UInt32 w = p.Weight[in.channels == 1 ? 3 * d : d];
        for (int c = 0; c < in.channels; ++c) sum[c] += UInt64(w) * in.at(qx, qy, c);
        total += w;
      }
      for (int c = 0; c < in.channels; ++c) {
        const UInt32 lp = level(in.at(x, y, c));
        UInt32 below = 0, above = 0;
        for (auto [dx, dy] : hist) {
          const UInt32 l = level(in.at(clampX(long(x) + dx), clampY(long(y) + dy), c));
          below += l < lp;
          above += l > lp;
        }
        // With a limit of 8, a sample with 7 darker neighbours is an extreme and one with 8 on
        // both sides is kept. Equal levels count for neither side. Each channel decides for
        // itself, though the weights come from all of them; a limit of 0 changes nothing.
        if (below < limit || above < limit) out.at(x, y, c) = UInt32(sum[c] / total);
      }
    }
  return out;
}

}  // namespace graintest
