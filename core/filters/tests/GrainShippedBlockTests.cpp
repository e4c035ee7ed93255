// The grain filter's block of the container the build generates: every key a
// final scan makes finds its entry, and on synthetic grain the three modes
// leave less noise, in order, while keeping the edges.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/base/BundleResources.h"
#include "core/base/OrvelParam.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/filters/GrainInternal.h"
#include "core/filters/tests/GrainFixture.h"

using namespace graintest;

namespace {

struct Shipped {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  ScannerIop iop;
  StReadParamFile param;
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};

  Shipped() { CIop::GetIop()->GetScanner()->GetDeviceName(name); }
  std::vector<UInt8> Bytes() const {
    return std::vector<UInt8>(param.GetData(), param.GetData() + param.GetDataSize());
  }
};

TEST(GrainShippedBlock, EveryFinalScanKeyFindsAFilteringEntry) {
  Shipped shipped;
  ASSERT_NE(shipped.param.GetData(), nullptr) << shipped.param.GetError();
  ASSERT_EQ(std::memcmp(shipped.name, Product(), 16), 0);
  const std::vector<UInt8> c = shipped.Bytes();
  const tagGERCG_DOCUMENT_INFO docs[] = {{0, 0, 0}, {0, 0, 0x1001}, {0, 0, 0x2000},
                                         {0, 0, 0x3001}, {0, 0, 0xF000}, {1, 0, 0x3000},
                                         {1, 1, 0xF000}, {1, 1, 0}};
  for (const tagGERCG_DOCUMENT_INFO& doc : docs)
    for (UInt32 resolution : {25u, 300u, 1200u, 4800u, 9600u, 65535u})
      for (UInt16 mode = 0; mode < 3; ++mode) {
        const tagGERCG_IMAGE_INFO image{10, 10, resolution, resolution, 3, 16};
        tagGERCG_PARAM p{};
        ASSERT_EQ(GercGAccess(c.data(), UInt32(c.size()), shipped.name, &doc, &image, mode, &p, 0),
                  0);
        EXPECT_EQ(p.FilterOn, 1u) << doc.Film << "/" << doc.FilmKind << " " << doc.DocumentType
                                  << " at " << resolution << " mode " << mode;
      }
}

// A known smooth picture: four flat patches meeting at sharp edges.
constexpr UInt32 kW = 128, kH = 96;
double Clean(UInt32 x, UInt32 y) {
  const double levels[2][2] = {{60, 130}, {185, 90}};
  return levels[y >= kH / 2][x >= kW / 2];
}

// Grain: white noise, blurred over a square of `size` pixels for the clumps
// of film grain, scaled to `deviation` levels of 255.
Image Grainy(UInt16 channels, UInt16 bits, int size, double deviation, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 1);
  std::vector<double> white(size_t(kW + size) * (kH + size) * channels);
  for (double& v : white) v = noise(rng);
  Image im{kW, kH, channels, bits, std::vector<UInt32>(size_t(kW) * kH * channels)};
  const double scale = bits == 8 ? 1.0 : 257.0;
  const double gain = deviation * size;  // a mean of size^2 draws has deviation 1/size
  for (UInt32 y = 0; y < kH; ++y)
    for (UInt32 x = 0; x < kW; ++x)
      for (int c = 0; c < channels; ++c) {
        double g = 0;
        for (int dy = 0; dy < size; ++dy)
          for (int dx = 0; dx < size; ++dx)
            g += white[((size_t(y) + dy) * (kW + size) + x + dx) * channels + c];
        g = g / (size * size) * gain;
        im.at(x, y, c) = UInt32(std::clamp((Clean(x, y) + g) * scale, 0.0, 255.0 * scale));
      }
  return im;
}

struct Figures {
  double deviation;  // in the flat patches, levels of 255
  double contrast;   // share of the clean step across the vertical edge's two columns
  double rise;       // pixels from 10 % to 90 % of the step
};

Figures Measure(const Image& im) {
  const double scale = im.bits == 8 ? 1.0 : 257.0;
  double sum = 0, squares = 0;
  size_t n = 0;
  for (UInt32 y = 0; y < kH; ++y)
    for (UInt32 x = 0; x < kW; ++x) {
      const bool inside = (x % (kW / 2)) >= 10 && (x % (kW / 2)) < kW / 2 - 10 &&
                          (y % (kH / 2)) >= 10 && (y % (kH / 2)) < kH / 2 - 10;
      if (!inside) continue;
      for (int c = 0; c < im.channels; ++c) {
        const double d = im.at(x, y, c) / scale - Clean(x, y);
        sum += d;
        squares += d * d;
        ++n;
      }
    }
  const double mean = sum / double(n);
  Figures f{std::sqrt(squares / double(n) - mean * mean), 0, 0};
  // The row-averaged profile across the vertical edge in the top half.
  std::vector<double> profile(kW, 0.0);
  for (UInt32 y = 10; y < kH / 2 - 10; ++y)
    for (UInt32 x = 0; x < kW; ++x)
      for (int c = 0; c < im.channels; ++c) profile[x] += im.at(x, y, c) / scale;
  for (double& v : profile) v /= double((kH / 2 - 20) * im.channels);
  const double lo = Clean(0, 0), hi = Clean(kW - 1, 0);
  f.contrast = (profile[kW / 2] - profile[kW / 2 - 1]) / (hi - lo);
  auto cross = [&](double share) {
    const double level = lo + share * (hi - lo);
    for (UInt32 x = kW / 2 - 12; x < kW / 2 + 12; ++x)
      if (profile[x + 1] >= level && profile[x] < level)
        return x + (level - profile[x]) / (profile[x + 1] - profile[x]);
    return 0.0;
  };
  f.rise = cross(0.9) - cross(0.1);
  return f;
}

// Film grain as seen at 1200 to 4800 dpi and the finer noise of reflective
// photographs: the three modes leave strictly less noise, in that order, and
// keep at least 90 % of the edge contrast.
TEST(GrainShippedBlock, ModesReduceGrainInOrderAndKeepEdges) {
  Shipped shipped;
  ASSERT_NE(shipped.param.GetData(), nullptr);
  const std::vector<UInt8> c = shipped.Bytes();
  struct Case {
    const char* what;
    tagGERCG_DOCUMENT_INFO doc;
    UInt16 channels, bits;
    int size;
    double deviation;
  };
  const Case cases[] = {
      {"negative film, 1200 dpi grain", {1, 1, 0x3000}, 3, 16, 2, 8.0},
      {"negative film, 4800 dpi grain", {1, 1, 0x3000}, 3, 16, 4, 8.0},
      {"positive film, 2400 dpi grain", {1, 0, 0x3000}, 1, 16, 3, 6.0},
      {"reflective photo noise", {0, 0, 0x3000}, 3, 8, 1, 4.0},
      {"reflective grey noise", {0, 0, 0xF000}, 1, 8, 1, 4.0},
  };
  unsigned seed = 100;
  for (const Case& k : cases) {
    const Image in = Grainy(k.channels, k.bits, k.size, k.deviation, ++seed);
    const Figures none = Measure(in);
    std::printf("%-32s unfiltered: deviation %.2f, edge contrast %.3f, rise %.2f px\n", k.what,
                none.deviation, none.contrast, none.rise);
    double last = none.deviation;
    for (UInt16 mode = 0; mode < 3; ++mode) {
      UInt8 status = 0;
      const Image out = RunImage(c, in, k.doc, mode, &status);
      ASSERT_EQ(status, 0);
      const Figures f = Measure(out);
      std::printf("%-32s mode %d:     deviation %.2f, edge contrast %.3f (%.0f %% kept), rise %.2f px\n",
                  k.what, mode, f.deviation, f.contrast, 100 * f.contrast / none.contrast, f.rise);
      EXPECT_LT(f.deviation, last) << k.what << " mode " << mode;
      EXPECT_GE(f.contrast, 0.9 * none.contrast) << k.what << " mode " << mode;
      last = f.deviation;
    }
  }
}

}  // namespace
