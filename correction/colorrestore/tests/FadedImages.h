// A known image and faded copies of it, made by a known transform, and the
// measures of how far a restoration brought a faded copy back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "correction/colorrestore/tests/RestoreFixture.h"

namespace gercc_test {

// 11 neutral patches from black to white across the top, 12 colour patches
// around the hue circle below them, and a photo-like lower half: a sky
// gradient, a skin-toned face with shading, and green foliage.
constexpr std::uint32_t kPatch = 20;
constexpr std::uint32_t kKnownWidth = 12 * kPatch, kKnownHeight = 8 * kPatch;

inline void PutPixel(Image& image, std::uint32_t x, std::uint32_t y, double r, double g, double b) {
  const double scale = image.bits == 16 ? 257.0 : 1.0;
  const double v[3] = {r, g, b};
  for (int c = 0; c < 3; ++c)
    image.Set(x, y, c, std::uint32_t(std::lround(std::clamp(v[c], 0.0, 255.0) * scale)));
}

inline Image KnownImage(std::uint8_t bits) {
  Image image(kKnownWidth, kKnownHeight, bits);
  for (std::uint32_t y = 0; y < kKnownHeight; ++y) {
    for (std::uint32_t x = 0; x < kKnownWidth; ++x) {
      const std::uint32_t px = x / kPatch, py = y / kPatch;
      double r, g, b;
      if (py < 2) {  // the grey scale, two patches high
        const double v = px < 11 ? 25.5 * px : 128;
        r = g = b = v;
      } else if (py < 4) {  // colour patches at two lightnesses
        const double hue = px * 30.0 * M_PI / 180;
        const double base = py == 2 ? 110 : 160, chroma = py == 2 ? 70 : 50;
        r = base + chroma * std::cos(hue);
        g = base + chroma * std::cos(hue - 2 * M_PI / 3);
        b = base + chroma * std::cos(hue + 2 * M_PI / 3);
      } else {  // the photo-like region
        const double fx = double(x) / kKnownWidth, fy = double(y - 4 * kPatch) / (4 * kPatch);
        if (fy < 0.4) {
          r = 120 + 80 * fy, g = 160 + 60 * fy, b = 230 - 20 * fy;  // sky
        } else if (fx < 0.5) {
          const double shade = 0.6 + 0.4 * std::sin(fx * M_PI * 2);
          r = 225 * shade, g = 170 * shade, b = 140 * shade;  // face
        } else {
          const double shade = 0.3 + 0.5 * fy * (1 - fx);
          r = 60 * shade + 10, g = 140 * shade + 10, b = 50 * shade + 10;  // foliage
        }
      }
      PutPixel(image, x, y, r, g, b);
    }
  }
  return image;
}

// The fading at a strength (1 full): contrast scaled by 1 - 0.3 s about
// mid-grey, black lifted by 30 s levels (white kept), and a cast of s times
// (+20, +10, -10), or its opposite for film; in 8-bit levels.
inline Image Faded(const Image& known, double s, bool film = false) {
  Image out(known.width, known.height, known.bits);
  const double scale = known.bits == 16 ? 257.0 : 1.0;
  const double cast[3] = {film ? -20.0 : 20.0, film ? -10.0 : 10.0, film ? 10.0 : -10.0};
  for (std::uint32_t y = 0; y < known.height; ++y)
    for (std::uint32_t x = 0; x < known.width; ++x) {
      double v[3];
      for (int c = 0; c < 3; ++c) {
        double x0 = known.Get(x, y, c) / scale;
        x0 = 128 + (x0 - 128) * (1 - 0.3 * s);
        x0 = x0 + 30 * s * (1 - x0 / 255);
        v[c] = x0 + s * cast[c];
      }
      PutPixel(out, x, y, v[0], v[1], v[2]);
    }
  return out;
}

struct Measures {
  double neutralChroma;  // mean |U| + |V| of the grey patches (8-bit levels)
  double darkest;        // luma of the black patch
  double spread;         // luma of the white patch less that of the black one
  double difference;     // mean absolute difference from the known image per sample
};

inline Measures Measure(const Image& image, const Image& known) {
  const double scale = image.bits == 16 ? 257.0 : 1.0;
  auto patchMean = [&](std::uint32_t px, int c) {
    double sum = 0;
    // The patch's inner part, away from its edges.
    for (std::uint32_t y = 5; y < 2 * kPatch - 5; ++y)
      for (std::uint32_t x = px * kPatch + 5; x < px * kPatch + kPatch - 5; ++x)
        sum += image.Get(x, y, c) / scale;
    return sum / ((2 * kPatch - 10) * (kPatch - 10));
  };
  Measures m{};
  double lumas[11];
  for (std::uint32_t px = 0; px < 11; ++px) {
    const double r = patchMean(px, 0), g = patchMean(px, 1), b = patchMean(px, 2);
    double y, u, v;
    RGBtoYUV(r, g, b, &y, &u, &v);
    m.neutralChroma += (std::fabs(u) + std::fabs(v)) / 11;
    lumas[px] = y;
  }
  m.darkest = lumas[0];
  m.spread = lumas[10] - lumas[0];
  double diff = 0;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c)
        diff += std::fabs(double(image.Get(x, y, c)) - known.Get(x, y, c)) / scale;
  m.difference = diff / (3.0 * image.width * image.height);
  return m;
}

}  // namespace gercc_test
