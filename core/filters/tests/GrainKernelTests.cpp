// The grain filter's kernels, weight table and line routines, against a slow
// reference that recounts every window.
#include <gtest/gtest.h>

#include <memory>

#include "core/filters/GrainInternal.h"
#include "core/filters/tests/GrainFixture.h"
#include "platform/testsupport/ProcessorLevelScope.h"

using namespace graintest;

namespace {

TEST(GrainKernels, CirclesHaveTheirPointsAndExtents) {
  struct Case {
    double radius;
    int seep, histogram, extent;
  };
  const Case cases[] = {{1.5, 8, 9, 1}, {8.0, 196, 197, 8}, {16.0, 796, 797, 16}};
  auto kernel = std::make_unique<gercg::tagFILTER_INFO>();
  for (const Case& k : cases) {
    gercg::FilterSetCircleSeep(kernel.get(), k.radius);
    gercg::FilterScope(kernel.get());
    EXPECT_EQ(kernel->count, k.seep) << k.radius;
    EXPECT_EQ(kernel->mask[16][16], 0);
    gercg::FilterSetCircle(kernel.get(), k.radius);
    gercg::FilterScope(kernel.get());
    EXPECT_EQ(kernel->count, k.histogram) << k.radius;
    for (UInt8 e : {kernel->top, kernel->bottom, kernel->left, kernel->right})
      EXPECT_EQ(e, k.extent) << k.radius;
  }
}

// Offsets for every ring slot lead to the same image row whatever the slot,
// so no row has to move in the ring.
TEST(GrainKernels, OffsetsFollowTheRingRotation) {
  auto kernel = std::make_unique<gercg::tagFILTER_INFO>();
  gercg::FilterSetCircle(kernel.get(), 2.0);
  gercg::FilterScope(kernel.get());
  gercg::tagRASTER_INFO ring{};
  ring.RingRows = 5;
  ring.SamplesPerPixel = 3;
  ring.BitsPerSample = 16;
  ring.RowBytes = 60;
  gercg::FilterCalcOffset(kernel.get(), ring);
  const auto& all = kernel->list[gercg::kAllPoints];
  ASSERT_EQ(all.size(), size_t(kernel->count) + 1);
  for (size_t i = 0; i + 1 < all.size(); ++i)
    for (SInt32 j = 0; j < 33; ++j) {
      if (j >= 5) {
        EXPECT_EQ(all[i].offset[j], gercg::kNoOffset);
        continue;
      }
      const SInt32 row = ((j + all[i].dy) % 5 + 5) % 5;
      EXPECT_EQ(all[i].offset[j], (row - j) * 60 + all[i].dx * 6);
    }
  for (SInt32 off : all.back().offset) EXPECT_EQ(off, gercg::kNoOffset);
  // Each row of the circle has one left and one right edge point.
  EXPECT_EQ(kernel->list[gercg::kRightEdge].size(), 6u);
  EXPECT_EQ(kernel->list[gercg::kLeftEdge].size(), 6u);
  EXPECT_EQ(kernel->list[gercg::kInteriorPoints].size(), size_t(kernel->count) - 5 + 1);
}

TEST(GrainKernels, CurveWithoutWeightBeyondX1CutsEveryLargerDifference) {
  tagGERCG_PARAM p{};
  p.SeepCurve[0] = {0, 1};
  p.SeepCurve[1] = {0.1, 0};
  p.SeepCurve[2] = {0.2, 0};
  p.SeepCurve[3] = {0.5, 0};
  p.SeepCurve[4] = {1, 0};
  gercg::InitWeightTable(&p);
  EXPECT_EQ(p.Weight[0], 100);
  EXPECT_EQ(p.Weight[38], 50);  // halfway to x1 = 76.5
  for (int d = 77; d < kGercGWeightEntries; ++d) ASSERT_EQ(p.Weight[d], 0) << d;
  for (int d = 0; d < 76; ++d) ASSERT_GT(p.Weight[d], 0) << d;
}

TEST(GrainOutput, RatioZeroKeepsEveryPixelAndRatioOneTakesEveryMean) {
  const Image im = Noise(23, 19, 3, 8, 7);
  EXPECT_EQ(RunImage(Container(BlockOf(WithRatio(0, 1))), im).v, im.v);
  const Image all = RunImage(Container(BlockOf(WithRatio(1, 1))), im);
  tagGERCG_PARAM p = gercg::S().param;
  // Every pixel is its weighted mean: the reference with every pixel an extreme.
  EXPECT_EQ(all.v, Reference(im, p).v);
  EXPECT_NE(all.v, im.v);
}

TEST(GrainOutput, FlatImageStaysFlat) {
  Image im = Noise(20, 20, 1, 16, 8);
  std::fill(im.v.begin(), im.v.end(), 40000u);
  EXPECT_EQ(RunImage(Container(BlockOf(WithRatio(1, 1))), im).v, im.v);
  EXPECT_EQ(RunImage(Container(BlockOf(WithRatio(1, 3))), im).v, im.v);
}

// The whole output, borders and centre alike, equals the reference at every
// format, for windows wider than the image as well as narrow ones; with the
// planes and on the ring rows alone, as when there is no memory for planes.
TEST(GrainOutput, MatchesTheReferenceAtEveryFormat) {
  struct Size {
    UInt32 width, height;
  };
  struct Kernel {
    UInt16 seep, histogram;
    UInt8 numerator, denominator;
  };
  const Size sizes[] = {{41, 37}, {3, 5}, {1, 1}, {12, 2}};
  const Kernel kernels[] = {{15, 15, 1, 5}, {25, 40, 3, 10}, {80, 55, 2, 5}, {40, 160, 1, 10}};
  const std::pair<UInt16, UInt16> formats[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
  unsigned seed = 10;
  for (const bool ringRowsOnly : {false, true})
    for (const auto& [channels, bits] : formats)
      for (const Size& size : sizes)
        for (const Kernel& k : kernels) {
          const Image im = Noise(size.width, size.height, channels, bits, ++seed);
          const auto c =
              Container(BlockOf(WithRatio(k.numerator, k.denominator, k.seep, k.histogram)));
          UInt8 status = 0;
          gercg::S().ringRowsOnly = ringRowsOnly;
          const Image out = RunImage(c, im, {0, 0, 0x3000}, 0, &status);
          gercg::S().ringRowsOnly = false;
          ASSERT_EQ(status, 0);
          const Image want = Reference(im, gercg::S().param);
          if (size.width > 40) {  // some pixels are extremes, some are not
            tagGERCG_PARAM all = gercg::S().param;
            all.ExtremeRatio = 1.0;
            EXPECT_NE(out.v, im.v);
            EXPECT_NE(out.v, Reference(im, all).v);
          }
          EXPECT_EQ(out.v, want.v)
              << (ringRowsOnly ? "ring rows " : "") << channels << "x" << bits << " " << size.width
              << "x" << size.height << " seep " << k.seep << " hist " << k.histogram;
        }
}

// Rows wide enough for whole blocks and a ragged tail, through each build of
// the block routines: the shipped modes' windows, windows counted in one run
// of byte counters and in several (149 and 797 points), and every pixel an
// extreme under the widest windows.
class GrainBlocks : public testing::TestWithParam<vx::ProcessorLevel> {};

// Whole blocks of each build and a ragged tail.
UInt32 RowWidthFor(vx::ProcessorLevel level) {
  return level == vx::ProcessorLevel::kAvx512 ? 205 : level == vx::ProcessorLevel::kAvx2 ? 141 : 93;
}

TEST_P(GrainBlocks, MatchTheReference) {
  VX_REQUIRE_PROCESSOR_LEVEL(GetParam());
  vx::ScopedProcessorLevel level(GetParam());
  struct Kernel {
    UInt16 seep, histogram;
    UInt8 numerator, denominator;
  };
  const Kernel kernels[] = {{15, 15, 1, 4}, {25, 25, 1, 3},   {40, 30, 9, 20}, {80, 63, 1, 2},
                            {25, 70, 2, 5}, {40, 160, 1, 10}, {80, 160, 1, 1}, {15, 15, 1, 1}};
  const std::pair<UInt16, UInt16> formats[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
  unsigned seed = 70;
  for (const auto& [channels, bits] : formats)
    for (const Kernel& k : kernels) {
      // Rows enough for a centre row under the tallest window.
      const Image im =
          Noise(RowWidthFor(GetParam()), k.histogram > 100 ? 35 : 21, channels, bits, ++seed);
      const auto c = Container(BlockOf(WithRatio(k.numerator, k.denominator, k.seep, k.histogram)));
      UInt8 status = 0;
      const Image out = RunImage(c, im, {0, 0, 0x3000}, 0, &status);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(out.v, Reference(im, gercg::S().param).v)
          << channels << "x" << bits << " seep " << k.seep << " hist " << k.histogram << " ratio "
          << int(k.numerator) << "/" << int(k.denominator);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, GrainBlocks, testing::ValuesIn(vx::kEveryProcessorLevel),
                         vx::ProcessorLevelTestName());

// Weight curves whose weights end early or never: the widest build holds the
// table in registers up to the last weight, in pieces of 128 differences
// (the shipped curve needs one; the last weight just before and just after the
// end of the first piece and of the second; weights over the whole range,
// falling or flat); it weighs each pair of pixels once and keeps the weights
// per row, or, without memory for them, weighs every pair as it goes.
TEST(GrainOutput, EveryWeightCurveMatchesTheReference) {
  const Curve curves[] = {{1000, 800, 300, 0, 0, 0, 30, 60, 100, 1000},
                          {1000, 1000, 1000, 0, 0, 0, 50, 100, 166, 1000},
                          {1000, 1000, 1000, 0, 0, 0, 50, 100, 169, 1000},
                          {1000, 1000, 1000, 0, 0, 0, 50, 100, 335, 1000},
                          {1000, 1000, 1000, 0, 0, 0, 50, 100, 336, 1000},
                          DefaultCurve(),
                          {1000, 1000, 1000, 1000, 1000, 0, 250, 500, 750, 1000}};
  const std::pair<UInt16, UInt16> formats[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
  unsigned seed = 170;
  for (const bool everyPair : {false, true})
    for (const Curve& curve : curves)
      for (const auto& [channels, bits] : formats)
        for (const Entry& e : {WithRatio(1, 3, 25, 25), WithRatio(1, 1, 80, 15)}) {
          Block b = BlockOf(e);
          b.curves = {curve};
          // Patches far apart: summed differences reach several pieces.
          const Image im =
              Noise(RowWidthFor(vx::ProcessorLevel::kAvx512), 21, channels, bits, ++seed);
          UInt8 status = 0;
          gercg::S().weighEveryPair = everyPair;
          const Image out = RunImage(Container(b), im, {0, 0, 0x3000}, 0, &status);
          gercg::S().weighEveryPair = false;
          ASSERT_EQ(status, 0);
          EXPECT_EQ(out.v, Reference(im, gercg::S().param).v)
              << (everyPair ? "every pair " : "") << channels << "x" << bits << " curve x3 "
              << curve[8] << " seep " << e.seep;
        }
}

}  // namespace
