// Synthetic film previews for the automatic exposure tests: a known scene (a
// grey scale of 11 patches over colour patches) turned into a 16-bit colour
// negative with an orange base or into a slide, through film-like density
// curves, and the call's records around them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "correction/autoexposure/AutoExposure.h"

namespace agtest {

constexpr int kPatches = 11;

// Scene luminance of grey patch k: 3 % to 90 %, even steps of log exposure.
inline double GreyLuminance(int k) { return 0.03 * std::pow(30.0, k / 10.0); }

struct Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint16_t> samples;  // interleaved RGB
  bool negative = false;
  // The middle pixel of each grey patch.
  std::vector<std::size_t> patchPixel;

  std::uint16_t Sample(std::size_t pixel, int c) const { return samples[pixel * 3 + c]; }
  tagIMAGE_INFO Info() const {
    return tagIMAGE_INFO{
        0, 0, width, height, 3, 16, 300, 300, 1, std::uint16_t(negative ? 1 : 0), width * 6};
  }
};

// Scene colour of pixel (x, y): the grey scale across the upper half, six
// colour patches and a mid-grey surround below.
inline void SceneAt(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                    double rgb[3]) {
  if (y < h / 2) {
    const int k = std::min<int>(kPatches - 1, int(x * kPatches / w));
    rgb[0] = rgb[1] = rgb[2] = GreyLuminance(k);
    return;
  }
  static const double colours[6][3] = {{0.55, 0.12, 0.10}, {0.12, 0.45, 0.15}, {0.10, 0.15, 0.50},
                                       {0.60, 0.55, 0.12}, {0.45, 0.30, 0.22}, {0.18, 0.18, 0.18}};
  const int k = std::min<int>(5, int(x * 6 / w));
  for (int c = 0; c < 3; ++c) rgb[c] = colours[k][c];
}

// A colour negative: density = base + 0.6 x log10(exposure) over a range of
// about 2.1, with the orange base (0.25, 0.60, 0.85) of ordinary film, read
// by a scanner whose gains put the clear base of red near the top.
inline Frame Negative(std::uint32_t w, std::uint32_t h, double exposure = 1.0) {
  Frame f;
  f.width = w, f.height = h, f.negative = true;
  f.samples.resize(std::size_t(w) * h * 3);
  const double base[3] = {0.25, 0.60, 0.85};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      double rgb[3];
      SceneAt(x, y, w, h, rgb);
      for (int c = 0; c < 3; ++c) {
        const double logE = std::log10(std::max(rgb[c] * exposure, 1e-4)) + 2.5;
        const double d = base[c] + 0.6 * std::clamp(logE, 0.0, 3.5);
        const double t = std::pow(10.0, -(d - base[0]));
        f.samples[(std::size_t(y) * w + x) * 3 + c] =
            std::uint16_t(std::clamp(62000.0 * t, 0.0, 65535.0));
      }
    }
  for (int k = 0; k < kPatches; ++k)
    f.patchPixel.push_back(std::size_t(h / 4) * w + std::size_t((2 * k + 1) * w / (2 * kPatches)));
  return f;
}

// A slide: transmission = luminance^1.5 at full exposure, times level.
inline Frame Slide(std::uint32_t w, std::uint32_t h, double level = 1.0) {
  Frame f;
  f.width = w, f.height = h, f.negative = false;
  f.samples.resize(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      double rgb[3];
      SceneAt(x, y, w, h, rgb);
      for (int c = 0; c < 3; ++c)
        f.samples[(std::size_t(y) * w + x) * 3 + c] =
            std::uint16_t(std::clamp(64000.0 * level * std::pow(rgb[c], 1.5), 0.0, 65535.0));
    }
  for (int k = 0; k < kPatches; ++k)
    f.patchPixel.push_back(std::size_t(h / 4) * w + std::size_t((2 * k + 1) * w / (2 * kPatches)));
  return f;
}

// The auto-gain record of a preview: unit gains, analog gain 1 to 4.
inline tagsAgParameter PreviewRecord() {
  tagsAgParameter r{};
  for (auto& v : r.words) v = kAgUnity;
  r.words[1] = 65535;
  r.words[7] = 4 * kAgUnity;
  r.words[17] = 61000;
  r.words[21] = 0x1234;
  return r;
}

struct Result {
  std::uint8_t status = 0;
  tagsAgParameter record{};
  std::vector<tagRGBSET> scan, display;
};

inline Result Call(const Frame& f, std::uint8_t ratio = 100, std::uint8_t hq = 1,
                   std::uint32_t scanDpi = 2400, long rescan = 0, long base = 0,
                   tagsAgParameter record = PreviewRecord()) {
  Result r;
  r.record = record;
  r.scan.assign(kAgTableSize, tagRGBSET{0xABCD, 0xABCD, 0xABCD});
  r.display.assign(kAgTableSize, tagRGBSET{0xABCD, 0xABCD, 0xABCD});
  tagIMAGE_INFO info = f.Info();
  tagAGSCANINFO scan{scanDpi, scanDpi, 48, f.width * scanDpi / 300, f.height * scanDpi / 300};
  r.status = DoAgFunc(f.samples.data(), &info, &r.record, r.scan.data(), r.display.data(), &scan,
                      rescan, &hq, ratio, base, base, base);
  return r;
}

inline std::uint16_t Channel(const tagRGBSET& e, int c) {
  return c == 0 ? e.red : c == 1 ? e.green : e.blue;
}

// Each channel never rises (falling = true) or never falls with the input.
inline bool Monotone(const std::vector<tagRGBSET>& t, bool falling, int channels = 3) {
  for (int c = 0; c < 3; ++c) {
    if (channels == 1 && c != 1) continue;
    for (std::size_t i = 1; i < t.size(); ++i) {
      const int a = Channel(t[i - 1], c), b = Channel(t[i], c);
      if (falling ? b > a : b < a) return false;
    }
  }
  return true;
}

}  // namespace agtest
