#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "core/filters/tests/AusmReference.h"
#include "platform/testsupport/ProcessorLevelScope.h"

using namespace ausmtest;

namespace {

struct Format {
  UInt8 channels, bits;
};
constexpr Format kFormats[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};

struct Case {
  UInt16 radius;  // tenths
  UInt8 shape;
  bool seep;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (UInt16 radius : {15, 160})
    for (UInt8 shape : {0, 1})
      for (bool seep : {false, true}) cases.push_back({radius, shape, seep});
  return cases;
}

std::string Name(const Case& c, const Format& f) {
  return "radius " + std::to_string(c.radius) + " shape " + std::to_string(c.shape) +
         (c.seep ? " with pre-filter" : "") + ", " + std::to_string(f.channels * f.bits) + "-bit";
}

tagAUSM_SETTINGS Loaded(const std::vector<UInt8>& container, const Image& im) {
  auto s = std::make_unique<tagAUSM_SETTINGS>();
  std::vector<UInt8> copy = container;
  tagAUSM_IMAGE_INFO info = im.Info();
  tagAUSM_PARAM p = Reflective();
  EXPECT_EQ(
      AusmParamAccess(s.get(), &info, &p, Product(), copy.data(), UInt32(copy.size()), kAusmLoad),
      kAusmOK);
  return *s;
}

}  // namespace

// Band heights never change a pixel: the whole image at once, one row at a
// time and random heights (some empty) all agree, and
// agree with the per-pixel reference and its border rules.
TEST(AusmFilters, BandSplitInvarianceAndReference) {
  std::mt19937 random(7);
  for (const Case& c : Cases()) {
    Block block;
    block.entries = {Settings(c.radius, c.shape, c.seep)};
    const std::vector<UInt8> container = Container(block);
    for (const Format& f : kFormats) {
      SCOPED_TRACE(Name(c, f));
      // Wider and taller than both extents of the radius, so every zone has
      // pixels; the odd sizes keep rows from lining up with anything.
      const UInt32 w = c.radius > 100 ? 41 : 13, h = c.radius > 100 ? 45 : 11;
      const Image in = TestImage(w, h, f.channels, f.bits, c.radius + f.bits);
      Image whole, rows, random1;
      ASSERT_EQ(RunImage(container, Reflective(), in, &whole, WholeImage), kAusmOK);
      ASSERT_EQ(RunImage(container, Reflective(), in, &rows, OneRow), kAusmOK);
      ASSERT_EQ(RunImage(container, Reflective(), in, &random1,
                         [&](UInt32) { return UInt32(random() % 9); }),
                kAusmOK);
      EXPECT_TRUE(whole.SamePixels(rows));
      EXPECT_TRUE(whole.SamePixels(random1));
      const Image expected = Reference(in, Loaded(container, in));
      EXPECT_TRUE(whole.SamePixels(expected));
      EXPECT_FALSE(whole.SamePixels(in));  // the filter did something
    }
  }
}

// The axis-and-diagonal filter's centre zone through each processor level's
// body: rows of several whole chunks and a ragged one, against the per-pixel
// reference, at both radii and every sample format.
class AusmLevels : public testing::TestWithParam<vx::ProcessorLevel> {};

TEST_P(AusmLevels, AxisDiagonalCentreMatchesTheReference) {
  VX_REQUIRE_PROCESSOR_LEVEL(GetParam());
  vx::ScopedProcessorLevel level(GetParam());
  for (const UInt16 radius : {15, 160}) {
    Block block;
    block.entries = {Settings(radius, 1, false)};
    const std::vector<UInt8> container = Container(block);
    for (const Format& f : kFormats) {
      SCOPED_TRACE(Name({radius, 1, false}, f));
      const Image in = TestImage(301, radius > 100 ? 37 : 9, f.channels, f.bits, radius + f.bits);
      Image out;
      ASSERT_EQ(RunImage(container, Reflective(), in, &out, WholeImage), kAusmOK);
      EXPECT_TRUE(out.SamePixels(Reference(in, Loaded(container, in))));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, AusmLevels, testing::ValuesIn(vx::kEveryProcessorLevel),
                         vx::ProcessorLevelTestName());

// Images smaller than the masks: every pixel is a border pixel, and the
// zones still cover the image exactly once.
TEST(AusmFilters, ImagesSmallerThanTheMask) {
  const UInt32 sizes[][2] = {{1, 1}, {3, 40}, {40, 2}, {20, 20}};
  for (const Case& c : Cases()) {
    Block block;
    block.entries = {Settings(c.radius, c.shape, c.seep)};
    const std::vector<UInt8> container = Container(block);
    for (const Format& f : {kFormats[0], kFormats[3]})
      for (const auto& size : sizes) {
        SCOPED_TRACE(Name(c, f) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
        const Image in = TestImage(size[0], size[1], f.channels, f.bits);
        Image whole, rows;
        ASSERT_EQ(RunImage(container, Reflective(), in, &whole, WholeImage), kAusmOK);
        ASSERT_EQ(RunImage(container, Reflective(), in, &rows, OneRow, 1), kAusmOK);
        EXPECT_TRUE(whole.SamePixels(rows));
        EXPECT_TRUE(whole.SamePixels(Reference(in, Loaded(container, in))));
      }
  }
}

TEST(AusmFilters, UniformImageUnchanged) {
  for (const Case& c : Cases()) {
    Block block;
    block.entries = {Settings(c.radius, c.shape, c.seep)};
    const std::vector<UInt8> container = Container(block);
    for (const Format& f : kFormats) {
      SCOPED_TRACE(Name(c, f));
      Image in(37, 35, f.channels, f.bits);
      for (UInt32 y = 0; y < in.height; ++y)
        for (UInt32 x = 0; x < in.width; ++x)
          for (int ch = 0; ch < f.channels; ++ch) in.Set(x, y, ch, in.Max() / 3 + 7 * ch);
      Image out;
      ASSERT_EQ(RunImage(container, Reflective(), in, &out, OneRow), kAusmOK);
      EXPECT_TRUE(out.SamePixels(in));
    }
  }
}

// A bright dot on black, disc and ring: the dot rises by (c - m) x dosage /
// 100, clamped; its neighbours stay black.
TEST(AusmFilters, BrightDotFollowsTheDosage) {
  for (UInt8 bits : {8, 16}) {
    for (UInt32 level : {40u, 200u}) {
      Block block;
      Entry e = Settings(30, 0, false);
      e.channel[1] = {0, 0, 300, 0, 0, 0};  // full sharpening at any contrast
      block.entries = {e};
      const std::vector<UInt8> container = Container(block);
      Image in(21, 21, 1, bits);
      const UInt32 c = bits == 16 ? level * 257 : level;
      in.Set(10, 10, 0, c);
      Image out;
      ASSERT_EQ(RunImage(container, Reflective(), in, &out, OneRow), kAusmOK);
      const UInt32 discTaps = 29;  // dx^2 + dy^2 <= 9
      const long expected =
          std::min<long>(in.Max(), long(c) + (long(c) - c / discTaps) * 300 / 100);
      EXPECT_EQ(out.Get(10, 10, 0), UInt32(expected)) << bits << " " << level;
      EXPECT_EQ(out.Get(9, 10, 0), 0u);
      EXPECT_EQ(out.Get(10, 7, 0), 0u);
    }
  }
}

// Thresholds of 0 sharpen every pixel by the whole amount; no sharpening
// and full smoothing below a high threshold replace each pixel by its mean.
TEST(AusmFilters, DosageExtremes) {
  Image in = TestImage(30, 30, 1, 8);
  Block block;
  Entry e = Settings(15, 1, false);
  e.channel[1] = {100, 0, 0, 2550, 2550, 2550};
  block.entries = {e};
  Image out;
  ASSERT_EQ(RunImage(Container(block), Reflective(), in, &out, OneRow), kAusmOK);
  for (UInt32 y = 1; y < 29; ++y)
    for (UInt32 x = 1; x < 29; ++x) {
      UInt32 sum = 0;
      for (auto t : {Tap{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}})
        sum += in.Get(x + t.dx, y + t.dy, 0);
      ASSERT_EQ(out.Get(x, y, 0), sum / 8) << x << "," << y;
    }
}
