// Descreen: its patterns and table, the band driver against a slow reference
// that filters the whole image at once, its statuses, and what it keeps
// between bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "core/filters/DescreenInternal.h"

namespace {

const UInt8* Id() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

// An image of samples held as 32-bit values whatever the format.
struct Image {
  UInt32 width = 0, height = 0;
  UInt16 channels = 1, bits = 8;
  std::vector<UInt32> v;
  UInt32 at(UInt32 x, UInt32 y, int c) const { return v[(size_t(y) * width + x) * channels + c]; }
  UInt32 pixelBytes() const { return UInt32(channels) * bits / 8; }
};

Image Random(UInt32 width, UInt32 height, UInt16 channels, UInt16 bits, unsigned seed) {
  Image im{width, height, channels, bits, std::vector<UInt32>(size_t(width) * height * channels)};
  std::mt19937 rng(seed);
  for (UInt32& s : im.v) s = rng() % (bits == 8 ? 256 : 65536);
  return im;
}

// Rows [y0, y0 + n) packed at `rowBytes` (a little more than needed, so a
// driver that assumes packed rows shows).
std::vector<UInt8> Pack(const Image& im, UInt32 y0, UInt32 n, UInt32 rowBytes) {
  std::vector<UInt8> out(size_t(rowBytes) * n, 0xEE);
  for (UInt32 y = 0; y < n; ++y)
    for (UInt32 i = 0; i < im.width * im.channels; ++i) {
      const UInt32 s = im.v[size_t(y0 + y) * im.width * im.channels + i];
      UInt8* row = out.data() + size_t(y) * rowBytes;
      if (im.bits == 8)
        row[i] = UInt8(s);
      else
        reinterpret_cast<UInt16*>(row)[i] = UInt16(s);
    }
  return out;
}

tagMOIRE_IMAGE_INFO Info(const Image& im, UInt32 rows, UInt32 resolution = 600) {
  const UInt32 rowBytes = (im.width * im.pixelBytes() + 3) / 4 * 4 + 4;
  return {im.channels, im.bits, im.width, rowBytes, rows, resolution, resolution, 4};
}

// Runs the image through the driver in bands of the given heights (the last
// band takes what is left) and collects the output.
Image Descreen(const Image& im, UInt32 xr, UInt32 yr, const std::vector<UInt32>& heights,
               UInt32 resolution = 600) {
  Image out{im.width / xr, 0, im.channels, im.bits, {}};
  UInt32 y = 0;
  for (size_t b = 0; y < im.height; ++b) {
    const UInt32 n = std::min(b < heights.size() ? heights[b] : im.height, im.height - y);
    const bool last = y + n == im.height;
    const tagMOIRE_IMAGE_INFO band = Info(im, n, resolution);
    const std::vector<UInt8> bytes = Pack(im, y, n, band.rowBytes);
    tagMOIRE_IMAGE_INFO dst = band;
    dst.alignment = 1;
    std::vector<UInt8> buffer(size_t(band.rowBytes) * (n + 20));
    const UInt8 status =
        MoireExecute(&dst, buffer.data(), &band, bytes.data(), xr, yr, b == 0, last, Id());
    EXPECT_EQ(status, 0) << "band " << b;
    if (status) return out;
    EXPECT_EQ(dst.width, out.width);
    for (UInt32 r = 0; r < dst.rows; ++r)
      for (UInt32 i = 0; i < dst.width * im.channels; ++i) {
        const UInt8* row = buffer.data() + size_t(r) * dst.rowBytes;
        out.v.push_back(im.bits == 8 ? row[i] : reinterpret_cast<const UInt16*>(row)[i]);
      }
    out.height += dst.rows;
    y += n;
  }
  return out;
}

// Each output pixel the weighted mean over the taps inside the image cut to
// whole reduction groups, sampled every xr columns and yr rows.
Image Reference(const Image& im, const UInt8* pattern, UInt32 xr, UInt32 yr) {
  const UInt32 width = im.width - im.width % xr, height = im.height - im.height % yr;
  Image out{width / xr, height / yr, im.channels, im.bits, {}};
  for (UInt32 y = 0; y < height; y += yr)
    for (UInt32 x = 0; x < width; x += xr)
      for (int c = 0; c < im.channels; ++c) {
        UInt64 sum = 0, weight = 0;
        for (int r = 0; r < 13; ++r)
          for (int k = 0; k < 13; ++k) {
            const UInt32 w = pattern[r * 13 + k];
            const long yy = long(y) + r - 6, xx = long(x) + k - 6;
            if (!w || yy < 0 || yy >= long(height) || xx < 0 || xx >= long(width)) continue;
            sum += UInt64(w) * im.at(UInt32(xx), UInt32(yy), c);
            weight += w;
          }
        out.v.push_back(weight ? UInt32(sum / weight) : im.at(x, y, c));
      }
  return out;
}

// Sets a pattern into the 600-dpi row of a reduction for the test's life.
struct StRow {
  UInt32 xr, yr;
  SInt32 saved;
  StRow(UInt32 x, UInt32 y, UInt8 pattern)
      : xr(x), yr(y), saved(MoireGetTable(600, 600, x, y, Id())) {
    EXPECT_GE(saved, 0);
    MoireSetTable(600, 600, xr, yr, pattern, Id());
  }
  ~StRow() { MoireSetTable(600, 600, xr, yr, UInt8(saved), Id()); }
};

struct DescreenTest : testing::Test {
  void TearDown() override { MoireCancel(); }
};

TEST_F(DescreenTest, PatternsHaveTheirTapsAndSums) {
  const int taps[16] = {13, 24, 37, 52, 5, 12, 21, 32, 25, 40, 57, 76, 40, 41, 1, 1};
  const int sums[16] = {13, 52, 117, 208, 5, 20, 45, 80, 25, 100, 225, 400, 200, 41, 1, 1};
  auto info = std::make_unique<moire::tagFILTER_INFO>();
  for (int i = 0; i < 16; ++i) {
    UInt8 pattern[kMoirePatternBytes];
    EXPECT_EQ(MoireGetFilterPattern(i, pattern), sums[i]) << i;
    EXPECT_EQ(moire::CalcScale(i), sums[i]);
    moire::SetFilterPattern(info.get(), i);
    moire::SetFilterInfo(info.get());
    EXPECT_EQ(info->count[moire::kAllTaps], taps[i]) << i;
    EXPECT_EQ(SInt32(info->total), sums[i]) << i;
    EXPECT_NE(pattern[6 * 13 + 6], 0) << "every pattern has its centre";
    const bool running = i == 0 || i == 8 || i == 13;
    EXPECT_EQ(moire::UsesRunningSum(*info, 1, 1), running) << i;
    EXPECT_FALSE(moire::UsesRunningSum(*info, 2, 2));
  }
  // Even sizes reach one further below and right of the centre.
  moire::SetFilterPattern(info.get(), 3);
  moire::SetFilterInfo(info.get());
  EXPECT_EQ(info->top, 3);
  EXPECT_EQ(info->bottom, 4);
  EXPECT_EQ(info->left, 3);
  EXPECT_EQ(info->right, 4);
  moire::SetFilterPattern(info.get(), 12);
  moire::SetFilterInfo(info.get());
  EXPECT_EQ(info->top, 1);
  EXPECT_EQ(info->bottom, 2);
  EXPECT_EQ(info->left, 5);
  EXPECT_EQ(info->right, 6);
}

TEST_F(DescreenTest, RunningSumAgreesWithTheDirectSum) {
  const Image im = Random(37, 29, 3, 16, 1);
  for (UInt8 pattern : {0, 8, 13}) {
    StRow row(1, 1, pattern);
    const Image running = Descreen(im, 1, 1, {7, 5, 11});
    EXPECT_TRUE(moire::Look().runningSum);
    moire::ForceDirect(true);
    const Image direct = Descreen(im, 1, 1, {7, 5, 11});
    moire::ForceDirect(false);
    EXPECT_EQ(running.v, direct.v) << int(pattern);
  }
}

// Every pattern at every reduction and format, in one band and in bands of
// random heights, equals the reference.
TEST_F(DescreenTest, MatchesTheReferenceInOneBandAndInBands) {
  const std::pair<UInt32, UInt32> reductions[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {4, 2}};
  const std::pair<UInt16, UInt16> formats[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
  std::mt19937 rng(7);
  unsigned seed = 20;
  for (UInt8 pattern = 0; pattern < 16; ++pattern) {
    UInt8 weights[kMoirePatternBytes];
    MoireGetFilterPattern(pattern, weights);
    for (const auto& [xr, yr] : reductions) {
      StRow row(xr, yr, pattern);
      for (const auto& [channels, bits] : formats) {
        // Drawn one after the other: the order of a call's arguments is left
        // to the compiler, and the images must not change with it.
        const UInt32 width = 23 + rng() % 9;
        const UInt32 height = 20 + rng() % 13;
        const Image im = Random(width, height, channels, bits, ++seed);
        const Image want = Reference(im, weights, xr, yr);
        std::vector<UInt32> heights;
        for (int i = 0; i < 40; ++i) heights.push_back(1 + rng() % 9);
        const Image whole = Descreen(im, xr, yr, {});
        const Image banded = Descreen(im, xr, yr, heights);
        ASSERT_EQ(whole.height, want.height);
        EXPECT_EQ(whole.v, want.v) << "pattern " << int(pattern) << " " << xr << "x" << yr << " "
                                   << channels * bits << " bits";
        EXPECT_EQ(banded.v, want.v) << "pattern " << int(pattern) << " " << xr << "x" << yr << " "
                                    << channels * bits << " bits, in bands";
      }
    }
  }
}

// The last band drops the image's open group of rows, so no earlier band
// may let a tap read them: each band here ends inside that group.
TEST_F(DescreenTest, RowsTheLastBandDropsReachNoEarlierOutput) {
  struct Case {
    UInt8 pattern;
    UInt32 xr, yr, height;
    std::vector<UInt32> bands;
  };
  const Case cases[] = {
      {2, 3, 3, 23, {22, 1}},            // the first band ends on a dropped row
      {9, 4, 4, 23, {21, 1, 1}},         // the last band drops kept rows too
      {11, 4, 4, 27, {9, 14, 2, 1, 1}},  // a tap five rows down, read two bands later
  };
  unsigned seed = 40;
  for (const Case& k : cases) {
    StRow row(k.xr, k.yr, k.pattern);
    UInt8 weights[kMoirePatternBytes];
    MoireGetFilterPattern(k.pattern, weights);
    for (const auto& [channels, bits] : {std::pair<UInt16, UInt16>{1, 8}, {3, 16}}) {
      const Image im = Random(26, k.height, channels, bits, ++seed);
      EXPECT_EQ(Descreen(im, k.xr, k.yr, k.bands).v, Reference(im, weights, k.xr, k.yr).v)
          << "pattern " << int(k.pattern) << " " << k.xr << "x" << k.yr << " "
          << channels * bits << " bits";
    }
  }
}

// Rows wider than the stretches the centre works in, of black and full-scale
// samples only (the largest sums and changes there are), and a heavy
// pattern of weight 32 everywhere, equal the reference in every format.
TEST_F(DescreenTest, WideRowsOfExtremeLevelsMatchTheReference) {
  const std::pair<UInt16, UInt16> formats[] = {{1, 8}, {1, 16}, {3, 8}, {3, 16}};
  UInt8 heavy[kMoirePatternBytes];
  std::fill_n(heavy, kMoirePatternBytes, 32);
  UInt8 saved[kMoirePatternBytes];
  MoireGetFilterPattern(15, saved);
  ASSERT_GE(MoireSetFilterPattern(15, heavy), 0);
  struct Case {
    UInt8 pattern;
    UInt32 xr, yr;
  };
  const Case cases[] = {{0, 1, 1}, {13, 1, 1}, {8, 1, 1},  {11, 1, 1},
                        {3, 4, 4}, {12, 4, 2}, {15, 1, 1}, {15, 2, 2}};
  unsigned seed = 50;
  for (const auto& [channels, bits] : formats) {
    Image im = Random(1290, 16, channels, bits, ++seed);
    const UInt32 top = bits == 8 ? 255 : 65535;
    for (UInt32& s : im.v) s = s % 3 ? top : 0;
    for (const Case& k : cases) {
      StRow row(k.xr, k.yr, k.pattern);
      UInt8 weights[kMoirePatternBytes];
      MoireGetFilterPattern(k.pattern, weights);
      EXPECT_EQ(Descreen(im, k.xr, k.yr, {5, 7}).v, Reference(im, weights, k.xr, k.yr).v)
          << "pattern " << int(k.pattern) << " " << k.xr << "x" << k.yr << " " << channels * bits
          << " bits";
    }
  }
  MoireSetFilterPattern(15, saved);
}

TEST_F(DescreenTest, FlatImageStaysFlatAndTheCentreAlonePassesRowsThrough) {
  Image flat = Random(30, 26, 3, 8, 3);
  std::fill(flat.v.begin(), flat.v.end(), 77u);
  for (const auto& [xr, yr] : {std::pair{1u, 1u}, {2u, 2u}, {3u, 3u}, {4u, 4u}}) {
    const Image out = Descreen(flat, xr, yr, {5, 9, 4});
    EXPECT_EQ(out.height, 26 / yr);
    EXPECT_TRUE(std::all_of(out.v.begin(), out.v.end(), [](UInt32 s) { return s == 77; }));
  }
  StRow row(1, 1, 14);
  const Image im = Random(19, 17, 1, 16, 4);
  EXPECT_EQ(Descreen(im, 1, 1, {3, 3, 3, 3}).v, im.v);
}

TEST_F(DescreenTest, ReductionsCutToWholeGroups) {
  const Image im = Random(3 * 7 + 2, 3 * 5 + 2, 1, 8, 5);  // 3k + 2 both ways
  const Image out = Descreen(im, 3, 3, {4, 6});
  EXPECT_EQ(out.width, 7u);
  EXPECT_EQ(out.height, 5u);
  tagMOIRE_IMAGE_INFO src = Info(im, im.height), dst = src;
  const UInt32 size = MoireCalcDestImage(&dst, &src, 3, 3);
  EXPECT_EQ(size, dst.rowBytes * 5);
  EXPECT_EQ(dst.width, 7u);
  EXPECT_EQ(dst.rows, 5u);
  EXPECT_EQ(dst.xResolution, 200u);
}

TEST_F(DescreenTest, OneBandKeepsNothingAndAFirstBandStartsAnew) {
  const Image im = Random(24, 30, 3, 8, 6);
  const UInt32 before = moire::Look().allocations;
  Descreen(im, 2, 2, {});
  EXPECT_EQ(moire::Look().allocations, before);
  EXPECT_FALSE(moire::Look().keptBuffer);

  // An image left half done, then another from its first band.
  const Image other = Random(24, 30, 3, 8, 7);
  const tagMOIRE_IMAGE_INFO band = Info(other, 13);
  const auto bytes = Pack(other, 0, 13, band.rowBytes);
  tagMOIRE_IMAGE_INFO dst = band;
  std::vector<UInt8> buffer(size_t(band.rowBytes) * 40);
  ASSERT_EQ(MoireExecute(&dst, buffer.data(), &band, bytes.data(), 2, 2, 1, 0, Id()), 0);
  EXPECT_TRUE(moire::Look().keptBuffer);
  EXPECT_EQ(Descreen(im, 2, 2, {9, 9}).v, Descreen(im, 2, 2, {}).v);

  // A band that continues no image.
  MoireCancel();
  EXPECT_FALSE(moire::Look().keptBuffer);
  EXPECT_EQ(MoireExecute(&dst, buffer.data(), &band, bytes.data(), 2, 2, 0, 0, Id()),
            kMoireBadState);
}

// Each row breaks one more argument of a valid call; the earlier checks
// answer first.
TEST_F(DescreenTest, ChecksAnswerInOrder) {
  std::vector<UInt8> in(4096), out(4096);
  tagMOIRE_IMAGE_INFO src{2, 9, 0, 0, 0, 0, 0, 0}, dst{};
  const UInt8* id = nullptr;
  const void* inBuffer = nullptr;
  UInt32 xr = 0, yr = 5;
  UInt8 first = 2, last = 2;
  std::vector<UInt8> unknown(17, 'X');
  unknown[16] = 0;
  id = unknown.data();
  auto run = [&] {
    return MoireExecute(&dst, out.data(), &src, inBuffer, xr, yr, first, last, id);
  };
  const std::vector<std::pair<std::function<void()>, UInt8>> steps = {
      {[] {}, kMoireBadState},
      {[&] { dst.alignment = 1; }, kMoireBadChannels},
      {[&] { src.channels = 3; }, kMoireBadBits},
      {[&] { src.bits = 8; }, kMoireBadWidth},
      {[&] { src.width = 3; }, kMoireBadRowBytes},
      {[&] { src.rowBytes = 12; }, kMoireBadHeight},
      {[&] { src.rows = 40; }, kMoireBadXResolution},
      {[&] { src.xResolution = 300; }, kMoireBadYResolution},
      {[&] { src.yResolution = 600; }, kMoireBadState},
      {[&] {
         src.alignment = 4;
         inBuffer = in.data();
       },
       kMoireBadReduction},
      {[&] {
         xr = 4;
         yr = 4;
       },
       kMoireBadFirst},
      {[&] { first = 1; }, kMoireBadLast},
      {[&] { last = 1; }, kMoireUnknownModel},
      {[&] { id = Id(); }, kMoireNarrowBand},
      {[&] { src.width = 4; }, kMoireNoTableRow},  // no 300 x 600 row
      {[&] { src.xResolution = 600; }, kMoireOK},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].first();
    EXPECT_EQ(run(), steps[i].second) << "step " << i;
  }
  src.alignment = 5;  // does not divide the row bytes
  EXPECT_EQ(run(), kMoireBadState);
}

TEST_F(DescreenTest, TablesAndPatternsRefuseWhatTheyDoNotHave) {
  UInt8 pattern[kMoirePatternBytes] = {};
  EXPECT_EQ(MoireGetFilterPattern(16, pattern), -1);
  EXPECT_EQ(MoireGetFilterPattern(-1, pattern), -1);
  pattern[84] = 33;
  EXPECT_EQ(MoireSetFilterPattern(15, pattern), -1);
  pattern[84] = 32;
  EXPECT_EQ(MoireSetFilterPattern(16, pattern), -1);
  EXPECT_EQ(MoireSetFilterPattern(15, pattern), 32);
  pattern[84] = 1;
  EXPECT_EQ(MoireSetFilterPattern(15, pattern), 1);

  const UInt8* other = reinterpret_cast<const UInt8*>("QLS-7100R");
  EXPECT_EQ(MoireGetTable(600, 600, 1, 1, other), -1);
  EXPECT_EQ(MoireGetTable(600, 600, 1, 1, Id()), 0);
  EXPECT_EQ(MoireGetTable(600, 600, 1, 4, Id()), -1);
  EXPECT_EQ(MoireGetTable(800, 800, 1, 1, Id()), -1);
  EXPECT_EQ(MoireSetTable(600, 600, 1, 1, 3, other), -1);
  EXPECT_EQ(MoireSetTable(600, 600, 1, 4, 3, Id()), 0);  // no such row: nothing changes

  tagMOIRE_IMAGE_INFO src{2, 8, 10, 30, 10, 600, 600, 1}, dst{};
  dst.alignment = 1;
  EXPECT_EQ(MoireCalcDestImage(&dst, &src, 2, 2), 16u);
  src.channels = 1;
  src.bits = 12;
  EXPECT_EQ(MoireCalcDestImage(&dst, &src, 2, 2), 17u);
  src.bits = 8;
  EXPECT_EQ(MoireCalcDestImage(&dst, &src, 5, 2), 0u);
  dst.alignment = 4;
  EXPECT_EQ(MoireCalcDestImage(&dst, &src, 3, 2), 4u * 5);
}

// A pattern with no weight at all keeps every pixel rather than dividing by
// nothing.
TEST_F(DescreenTest, PatternWithoutWeightKeepsThePixels) {
  UInt8 saved[kMoirePatternBytes], none[kMoirePatternBytes] = {};
  MoireGetFilterPattern(15, saved);
  ASSERT_EQ(MoireSetFilterPattern(15, none), 0);
  {
    StRow row(1, 1, 15);
    const Image im = Random(12, 10, 3, 8, 9);
    EXPECT_EQ(Descreen(im, 1, 1, {4}).v, im.v);
  }
  MoireSetFilterPattern(15, saved);
}

}  // namespace
