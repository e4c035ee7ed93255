// Synthetic originals for tuning and checking the document-type recognition:
// text pages, flat-colour illustrations and photos, described in inches so
// that one page renders alike at any resolution. Each pixel averages a grid
// of sub-samples, as a scanner's optics blur a sharp edge.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/autotone/AutoTone.h"

namespace stadtest {

// Order matters here: Render treats everything from kPhoto to kHighKeyPhoto as a photo when it
// picks the grain, so a new photo kind belongs between those two.
enum class Kind {
  kText,
  kTintedText,
  kIllustration,
  kPhoto,
  kDarkPhoto,
  kLightPhoto,
  kFlatPhoto,     // low contrast
  kHighKeyPhoto,  // mostly light tones
  kDarkText,      // ink on dark grey paper
};

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::kText:
      return "text";
    case Kind::kTintedText:
      return "tinted text";
    case Kind::kIllustration:
      return "illustration";
    case Kind::kPhoto:
      return "photo";
    case Kind::kDarkPhoto:
      return "dark photo";
    case Kind::kLightPhoto:
      return "light photo";
    case Kind::kFlatPhoto:
      return "flat photo";
    case Kind::kHighKeyPhoto:
      return "high-key photo";
    case Kind::kDarkText:
      return "text on dark paper";
  }
  // Reached only by a value that is not one of the enumerators, as the switch has no default.
  return "?";
}

struct Image {
  tagSTAD_IMAGE_INFO info{};
  // Rows are info.BytesPerLine apart, which can be more than the samples need.
  std::vector<UInt8> pixels;
};

// Unsigned arithmetic wraps by definition, so the same arguments give the same value on any
// platform and a page can be reproduced exactly. The offsets added to b and c keep zero arguments
// from dropping out of the mix.
inline std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
  std::uint32_t h =
      a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// The low 24 bits over 2^24 give a value from 0 up to, but not including, 1.
inline double Unit(std::uint32_t h) { return (h & 0xFFFFFF) / double(0x1000000); }

// Glyph strokes on a line grid: 0.2 in lines, 0.08 in characters.
inline bool Ink(double x, double y) {
  const double pitchY = 0.2, pitchX = 0.08, stroke = 0.013;
  const int line = int(std::floor(y / pitchY)), column = int(std::floor(x / pitchX));
  // Position inside the cell, after a margin of 0.05 in above and 0.01 in to the left. The glyph
  // box is 0.055 by 0.1 in; everything outside it is paper.
  const double ly = y - line * pitchY - 0.05, lx = x - column * pitchX - 0.01;
  if (ly < 0 || ly > 0.1 || lx < 0 || lx > 0.055) return false;
  // The hash depends on the cell alone, so all samples within one cell agree on the glyph, at
  // whatever resolution they are taken.
  const std::uint32_t h = Hash(std::uint32_t(line), std::uint32_t(column), 7);
  if (h % 7 == 0) return false;  // a space
  // Each stem or bar has an even chance from one bit of the hash; the diagonal needs two zero bits
  // and appears in about one glyph of four.
  const bool stems[6] = {(h >> 3 & 1) != 0, (h >> 4 & 1) != 0, (h >> 5 & 1) != 0,
                         (h >> 6 & 1) != 0, (h >> 7 & 1) != 0, (h >> 8 & 3) == 0};
  if (stems[0] && lx < stroke) return true;                                    // left stem
  if (stems[1] && lx > 0.055 - stroke) return true;                            // right stem
  if (stems[2] && ly < stroke) return true;                                    // top bar
  if (stems[3] && std::fabs(ly - 0.05) < stroke / 2) return true;              // middle bar
  if (stems[4] && ly > 0.1 - stroke) return true;                              // bottom bar
  if (stems[5] && std::fabs(ly - lx * 0.1 / 0.055) < stroke / 2) return true;  // diagonal
  // A glyph without either stem gets the left one, so even a cell that drew no stroke at all still
  // shows ink.
  return !stems[0] && !stems[1] && lx < stroke;  // never an empty glyph
}

// Flat areas: overlapping rectangles and discs of a small palette.
inline void Flat(double x, double y, double rgb[3]) {
  static const double palette[6][3] = {{0.85, 0.15, 0.12}, {0.12, 0.35, 0.8},  {0.95, 0.8, 0.1},
                                       {0.1, 0.6, 0.25},   {0.95, 0.95, 0.92}, {0.2, 0.2, 0.25}};
  int colour = 4;
  // Shapes are drawn in order and a later one covers an earlier one, since the last hit sets the
  // colour. Their hashes take no seed, so the layout is the same on every page.
  for (std::uint32_t s = 0; s < 14; ++s) {
    const double cx = Unit(Hash(s, 1)) * 3, cy = Unit(Hash(s, 2)) * 3;
    const double size = 0.3 + 0.9 * Unit(Hash(s, 3));
    const bool disc = Hash(s, 4) & 1;
    // For a disc, size is the diameter; for a rectangle it is the width, with a height of 0.7
    // times that.
    const bool inside = disc ? (x - cx) * (x - cx) + (y - cy) * (y - cy) < size * size / 4
                             : std::fabs(x - cx) < size / 2 && std::fabs(y - cy) < size * 0.35;
    // The draw can also pick entry 4, the background colour, and so cut a pale hole into the
    // shapes below.
    if (inside) colour = int(Hash(s, 5) % 6);
  }
  for (int c = 0; c < 3; ++c) rgb[c] = palette[colour][c];
}

// Smooth light over the scene, texture and grain.
inline void Scene(double x, double y, double rgb[3]) {
  // The waves keep base within 0.16 to 0.84. Texture adds at most 0.06 and tint at most 0.05
  // either way, so the scene stays between 0.05 and 0.95 and is not clipped before the grain and
  // tone changes in Render.
  const double base = 0.5 + 0.22 * std::sin(x * 1.7 + 0.4) * std::cos(y * 1.3 - 0.2) +
                      0.12 * std::sin((x + y) * 2.9);
  const double texture = 0.06 * std::sin(x * 41.0 + 3 * std::sin(y * 13.0)) *
                         std::sin(y * 37.0 + 2 * std::cos(x * 11.0));
  const double tint[3] = {0.04 * std::sin(y * 2.1), 0.0, 0.05 * std::cos(x * 1.9)};
  for (int c = 0; c < 3; ++c) rgb[c] = base + texture + tint[c];
}

// Renders `kind` over 3 x 3 inches at `dpi`, with 1 or 3 colours and 8 or 16
// bits (16-bit samples low byte first).
inline Image Render(Kind kind, UInt32 dpi, UInt16 colors, UInt16 bits, std::uint32_t seed = 1) {
  const UInt32 side = UInt32(3.0 * dpi);
  // Sampling stays near 600 per inch: 300 dpi takes 2 x 2 samples per pixel, 150 dpi takes 4 x 4,
  // and 600 dpi or more takes one. A dpi of zero would divide by zero.
  const int sub = std::max(1, int(600 / dpi));
  Image im;
  tagSTAD_IMAGE_INFO& i = im.info;
  i.DevTypeOption = kStadSourceReflective;
  i.Colors = colors;
  i.BitsPerSample = bits;
  i.ByteOrder = 1;
  i.ColorOrder = 1;
  i.ImageWidth = i.AreaWidth = side;
  i.ImageLength = i.AreaLength = side;
  // Rows are rounded up to a multiple of four bytes: 225 grey 8-bit pixels take 228, and 225
  // colour ones take 676 instead of 675.
  i.BytesPerLine = (side * colors * bits / 8 + 3) & ~3u;
  i.XResolution = i.YResolution = dpi;
  i.GammaInputBits = i.GammaOutputBits = 16;
  im.pixels.assign(size_t(i.BytesPerLine) * side, 0);

  const double paper[3] = {0.93, 0.93, 0.92}, tinted[3] = {0.86, 0.8, 0.62},
               darkPaper[3] = {0.55, 0.55, 0.53}, ink[3] = {0.1, 0.1, 0.13};
  for (UInt32 py = 0; py < side; ++py) {
    for (UInt32 px = 0; px < side; ++px) {
      double acc[3] = {0, 0, 0};
      for (int sy = 0; sy < sub; ++sy) {
        for (int sx = 0; sx < sub; ++sx) {
          // Samples sit at the centres of their sub-cells; with two per side, the first pixel is
          // read at 0.25 and 0.75 of its width.
          const double x = (px + (sx + 0.5) / sub) / dpi, y = (py + (sy + 0.5) / sub) / dpi;
          double v[3];
          switch (kind) {
            case Kind::kText:
            case Kind::kTintedText:
            case Kind::kDarkText: {
              const double* ground = kind == Kind::kText         ? paper
                                     : kind == Kind::kTintedText ? tinted
                                                                 : darkPaper;
              const bool on = Ink(x, y);
              for (int c = 0; c < 3; ++c) v[c] = on ? ink[c] : ground[c];
              break;
            }
            case Kind::kIllustration:
              Flat(x, y, v);
              break;
            // All photo kinds share one scene and differ only in the tone change applied after
            // averaging.
            default:
              Scene(x, y, v);
              break;
          }
          for (int c = 0; c < 3; ++c) acc[c] += v[c];
        }
      }
      const bool photo = kind >= Kind::kPhoto && kind <= Kind::kHighKeyPhoto;
      const double grain = photo ? 0.025 : 0.006;
      // Grain comes from the pixel position and the seed, so another seed changes the noise but
      // not the page content.
      const std::uint32_t h = Hash(px, py, seed);
      double rgb[3];
      for (int c = 0; c < 3; ++c) {
        // Two uniform draws minus one give noise centred on zero, within plus or minus the grain.
        // The hashes c and c + 3 keep the channels independent of each other.
        double v = acc[c] / (sub * sub) + grain * (Unit(Hash(h, c)) + Unit(Hash(h, c + 3)) - 1);
        // The tone changes work on the averaged, grained value, so they reshape the grain too. A
        // middle value of 0.5 becomes 0.1875 when dark, 0.8125 when light and 0.5 when flat, where
        // the full range shrinks to 0.35 to 0.65.
        if (kind == Kind::kDarkPhoto) v = 0.75 * v * v;
        if (kind == Kind::kLightPhoto) v = 1 - 0.75 * (1 - v) * (1 - v);
        if (kind == Kind::kFlatPhoto) v = 0.35 + 0.3 * v;
        // The maximum keeps a negative value out of the square root, which would give NaN.
        if (kind == Kind::kHighKeyPhoto) v = 0.55 + 0.45 * std::sqrt(std::max(v, 0.0));
        rgb[c] = std::clamp(v, 0.0, 1.0);
      }
      // The weights add up to 1, so grey stays within 0 to 1 like the clamped channels.
      const double grey = 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
      UInt8* p = im.pixels.data() + size_t(py) * i.BytesPerLine + size_t(px) * colors * bits / 8;
      for (int c = 0; c < colors; ++c) {
        const double v = colors == 1 ? grey : rgb[c];
        if (bits == 8) {
          p[c] = UInt8(std::lround(v * 255));
        } else {
          const UInt32 w = UInt32(std::lround(v * 65535));
          p[2 * c] = UInt8(w & 0xFF);
          p[2 * c + 1] = UInt8(w >> 8);
        }
      }
    }
  }
  return im;
}

// The same page with fewer colours (grey as 0.3 R + 0.59 G + 0.11 B) or
// bits (the high byte), from a 16-bit colour rendering.
inline Image Convert(const Image& from, UInt16 colors, UInt16 bits) {
  Image im;
  im.info = from.info;
  tagSTAD_IMAGE_INFO& i = im.info;
  i.Colors = colors;
  i.BitsPerSample = bits;
  // The copied info still carries the source's row length, so it has to be worked out again for
  // the new format.
  i.BytesPerLine = (i.ImageWidth * colors * bits / 8 + 3) & ~3u;
  im.pixels.assign(size_t(i.BytesPerLine) * i.ImageLength, 0);
  for (UInt32 y = 0; y < i.ImageLength; ++y) {
    for (UInt32 x = 0; x < i.ImageWidth; ++x) {
      // Six bytes per pixel are assumed without a check, so the source must have three colours of
      // 16 bits.
      const UInt8* s = from.pixels.data() + size_t(y) * from.info.BytesPerLine + size_t(x) * 6;
      UInt32 v[3];
      for (int c = 0; c < 3; ++c) v[c] = UInt32(s[2 * c]) | UInt32(s[2 * c + 1]) << 8;
      // Grey is mixed at 16 bits before the low byte is dropped, so only one loss of precision
      // reaches an 8-bit result.
      if (colors == 1) v[0] = UInt32(std::lround(0.3 * v[0] + 0.59 * v[1] + 0.11 * v[2]));
      UInt8* d = im.pixels.data() + size_t(y) * i.BytesPerLine + size_t(x) * colors * bits / 8;
      for (int c = 0; c < colors; ++c) {
        if (bits == 8) {
          // This cuts where Render rounds, so the two can differ by a level: 0.01 is 3 when
          // rendered at 8 bits, but 655 at 16 bits and 2 after the shift.
          d[c] = UInt8(v[c] >> 8);
        } else {
          d[2 * c] = UInt8(v[c] & 0xFF);
          d[2 * c + 1] = UInt8(v[c] >> 8);
        }
      }
    }
  }
  return im;
}

}  // namespace stadtest
