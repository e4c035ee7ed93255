// The restoration benchmarks' pictures and work areas: a 35 mm frame at
// 4800 dpi (6600 x 4500, 48-bit), a 600-dpi A4 page at 24 and 48 bits and
// the 75-dpi A4 preview whose analysis gives the work area, shared by the
// benchmark and the paired comparison of two builds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "correction/colorrestore/tests/RestoreFixture.h"

namespace colorrestore_bench {

using gercc_test::Image;

struct Page {
  const char* name;
  std::uint32_t width, height;
  std::uint8_t bits;
};
constexpr Page kPages[] = {{"35mm 4800dpi 48-bit", 6600, 4500, 16},
                           {"A4 600dpi 24-bit", 4961, 7016, 8},
                           {"A4 600dpi 48-bit", 4961, 7016, 16},
                           {"A4 75dpi preview 24-bit", 620, 877, 8}};

// A faded scan-like picture: smooth shading, hard edges, noise, a warm cast
// and lifted blacks.
inline const Image& PageImage(int page) {
  static std::map<int, std::unique_ptr<Image>> cache;
  auto& slot = cache[page];
  if (slot) return *slot;
  const Page& p = kPages[page];
  slot = std::make_unique<Image>(p.width, p.height, p.bits);
  Image& im = *slot;
  const double top = p.bits == 16 ? 65535 : 255;
  std::uint32_t r = 1;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const bool block = ((x / 300) + (y / 200)) % 2;
      for (int c = 0; c < 3; ++c) {
        r = r * 1103515245u + 12345;
        const double shade = 0.2 + 0.6 * (x + y * (c + 1)) / (p.width + 3.0 * p.height);
        double v = (block ? shade : 1 - shade) * 0.7 + 0.12 + (2 - c) * 0.03;
        v = v * top + ((r >> 16) % 64 - 32) * (top / 255.0);
        im.Set(x, y, c, std::uint32_t(std::clamp(v, 0.0, top)));
      }
    }
  return im;
}

// The strongest reflective record of the shipped block.
inline gercc_test::Record Strongest() {
  gercc_test::Record r;
  r.level = 2;
  r.marginX[0] = r.marginY[0] = 1, r.marginX[1] = r.marginY[1] = 50;
  r.neutralU = r.neutralV = 16, r.toneDivisor = 10;
  r.hueLevel1 = 10, r.hueLevel2 = 10, r.hueLevel3 = 100, r.grayLevel1 = 0, r.grayLevel2 = 0;
  r.blend[0] = 2;
  r.blackLevel = 60, r.blackMinPercent = 3, r.blackPercent = 2;
  r.blackRedDiff = r.blackBlueDiff = 40;
  r.whiteLevel = 235, r.whiteMinPercent = 3, r.whitePercent = 2;
  r.whiteRedDiff = r.whiteBlueDiff = 40;
  r.highShadowPerChannel = 1;
  for (auto& q : r.highPercent) q[0] = 1, q[1] = 1;
  for (auto& q : r.shadowPercent) q[0] = 1, q[1] = 1;
  for (auto& q : r.shine) q[0] = 115, q[1] = 100;
  return r;
}

struct Analysed {
  std::vector<std::uint8_t> container;
  gercc_test::WorkArea work;
};

// The analysis entry of a build of the library.
using InciryEntry = std::uint8_t (*)(const void*, std::uint32_t, const char*,
                                     const tagGERCC_DOCUMENT_INFO*, void*, std::uint16_t,
                                     const tagGERCC_IMAGE_INFO*, void*);

// The work area of the preview of a page, analysed at the page's depth by
// the given entry (that of the first call is kept).
inline const Analysed& WorkFor(std::uint8_t bits, InciryEntry inciry) {
  static std::map<int, std::unique_ptr<Analysed>> cache;
  auto& slot = cache[bits];
  if (slot) return *slot;
  slot = std::make_unique<Analysed>();
  gercc_test::Container c;
  c.records = {Strongest()};
  slot->container = c.Bytes();
  Image preview = PageImage(3);
  if (bits == 16) {
    Image wide(preview.width, preview.height, 16);
    for (std::uint32_t y = 0; y < preview.height; ++y)
      for (std::uint32_t x = 0; x < preview.width; ++x)
        for (int k = 0; k < 3; ++k) wide.Set(x, y, k, preview.Get(x, y, k) * 257);
    preview = wide;
  }
  const tagGERCC_DOCUMENT_INFO document{0, 0, 0x1080};
  const tagGERCC_IMAGE_INFO info = preview.Info();
  inciry(slot->container.data(), std::uint32_t(slot->container.size()), gercc_test::kProduct,
         &document, &slot->work, 2, &info, preview.data.data());
  return *slot;
}

}  // namespace colorrestore_bench
