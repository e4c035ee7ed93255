// The dust and scratch removal's window, its photo and text rules, and its
// band handling, on small painted images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <string>

#include "core/filters/tests/DustScratchFixture.h"
#include "platform/memory/Memory.h"
#include "platform/testsupport/ProcessorLevelScope.h"

using namespace murl2test;

namespace {

// Every processor level the rules have a path for, widest first, that this
// processor reaches: a path it lacks is left out, the next one down running
// there in its place.
std::vector<vx::ProcessorLevel> ReachedLevels() {
  std::vector<vx::ProcessorLevel> levels;
  for (vx::ProcessorLevel level :
       {vx::ProcessorLevel::kAvx512, vx::ProcessorLevel::kAvx2, vx::ProcessorLevel::kBaseline})
    if (vx::ProcessorReaches(level)) levels.push_back(level);
  return levels;
}

// The width in bytes of a level's vectors, which seeds the band cuts of
// some tests so that each level meets other cuts.
int VectorBytes(vx::ProcessorLevel level) {
  return level == vx::ProcessorLevel::kAvx512 ? 64 : level == vx::ProcessorLevel::kAvx2 ? 32 : 16;
}

// A photo-like image: flat patches with a little noise, a few hard edges,
// a band of fine texture and scattered specks of 1 to 3 pixels.
Image Scene(UInt32 w, UInt32 h, UInt32 bits, unsigned seed) {
  Image im(w, h, bits, bits == 8 ? 3 : 0);
  std::mt19937 rng(seed);
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x) {
      const int patch = 60 + 50 * int((x / 13 + y / 11) % 3);
      for (int c = 0; c < im.Channels(); ++c) {
        int v = patch + c * 7 + int(rng() % 5) - 2;
        if (y > h / 2 && y < h / 2 + 6) v = int(rng() % 256);  // texture
        im.Set(x, y, c,
               im.Wide() ? UInt16(std::min(65535, v * 257 + int(rng() % 200))) : UInt16(v));
      }
    }
  for (int i = 0; i < int(w * h / 40); ++i) {
    const UInt32 x = rng() % w, y = rng() % h, size = 1 + rng() % 3;
    const UInt8 level = rng() % 2 ? 10 : 245;
    for (UInt32 dy = 0; dy < size && y + dy < h; ++dy)
      for (UInt32 dx = 0; dx < size && x + dx < w; ++dx) im.Paint(x + dx, y + dy, level);
  }
  return im;
}

Block PhotoBlock(UInt16 radius10, UInt8 nearD = 1, UInt8 farD = 3) {
  Block k;
  k.gammaNumerator = 9;
  k.gammaDenominator = 5;
  k.photo[0].radius10 = radius10;
  k.photo[0].nearDistance = nearD;
  k.photo[0].farDistance = farD;
  k.photo[0].edgeThreshold = 60;
  k.photo[0].cluster = 55;
  k.photo[0].medianDifference = 20;
  return k;
}

// The photo rule written plainly: every window counted afresh, medians by
// selection, clusters by counting each tone window in the window's
// cumulative histogram.
Image PhotoReference(const Image& in, const tagMURL2_PARAM& p) {
  Image out = in;
  const bool cross = p.PhotoRadius < 1.0;
  const int n = cross ? 1 : int(p.PhotoRadius);
  const int top = std::max<int>(n, p.FarDistance), left = top, bottom = n, right = n;
  std::vector<std::pair<int, int>> points;
  for (int dy = -n; dy <= n; ++dy)
    for (int dx = -n; dx <= n; ++dx)
      if (!cross || dx * dx + dy * dy <= 1) points.push_back({dx, dy});
  const int nPoints = int(points.size());
  int encode[256];
  for (int v = 0; v < 256; ++v) encode[v] = int(255.0 * std::pow(v / 255.0, 1.0 / p.Gamma));
  const UInt8 widths[3] = {p.WindowWidthR, p.WindowWidthG, p.WindowWidthB};
  const int channels = in.Channels();
  for (int y = top; y < int(in.height) - bottom; ++y) {
    int counter = 0;
    for (int x = left; x < int(in.width) - right; ++x) {
      if (counter == 0) {
        int dl = 0, du = 0;
        for (int c = 0; c < channels; ++c) {
          const int v = in.Level(x, y, c);
          dl += std::abs(v - in.Level(x - p.NearDistance, y, c)) +
                std::abs(v - in.Level(x - p.FarDistance, y, c));
          du += std::abs(v - in.Level(x, y - p.NearDistance, c)) +
                std::abs(v - in.Level(x, y - p.FarDistance, c));
        }
        const int f = channels == 1 ? 3 : 1;
        if (f * dl >= p.EdgeThreshold || f * du >= p.EdgeThreshold)
          counter = int(p.PhotoRadius) + 1;
      }
      if (counter == 0) continue;
      bool uniform = true, far = false;
      int median[3];
      for (int c = 0; c < channels; ++c) {
        std::vector<int> v;
        int below[257] = {};  // below[l]: levels of the window under l
        for (auto [dx, dy] : points) {
          v.push_back(in.Level(x + dx, y + dy, c));
          ++below[v.back() + 1];
        }
        for (int l = 1; l <= 256; ++l) below[l] += below[l - 1];
        const int width = widths[channels == 1 ? 1 : c];
        int cluster = 0;
        for (int i = 0; i + width - 1 <= 255; ++i) {
          const int a = encode[i], b = encode[i + width - 1];
          if (a <= b) cluster = std::max(cluster, below[b + 1] - below[a]);
        }
        uniform &= cluster >= nPoints * p.ClusterPercent / 100;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        median[c] = v[v.size() / 2];
        far |= std::abs(in.Level(x, y, c) - median[c]) >= p.MedianDifference;
      }
      if (uniform && far) {
        for (int c = 0; c < channels; ++c)
          out.Set(x, y, c, in.Wide() ? UInt16(median[c] * 257) : UInt16(median[c]));
        --counter;
      } else {
        counter = 0;
      }
    }
  }
  return out;
}

std::vector<UInt32> RandomHeights(unsigned seed, UInt32 most) {
  std::mt19937 rng(seed);
  std::vector<UInt32> h(200);
  for (auto& v : h) v = 1 + rng() % most;
  return h;
}

tagMURL2_PARAM ParamOf(const std::vector<UInt8>& c, UInt16 type) {
  tagMURL2_PARAM p{};
  EXPECT_EQ(Murl2Param(&p, 300, 0, type, Product(), c.data(), UInt32(c.size()), 1), kMurl2OK);
  return p;
}

bool SameImage(const Image& a, const Image& b) {
  return a.height == b.height && a.pixels == b.pixels;
}

}  // namespace

TEST(DustScratchWindow, ShapesByRadius) {
  struct Case {
    UInt16 radius10;
    int points, boundary, rightEdge;
  };
  const Case cases[] = {{7, 5, 4, 3}, {10, 9, 8, 3}, {29, 25, 16, 5}, {320, 65 * 65, 256, 65}};
  for (const Case& c : cases) {
    const auto container = Container(PhotoBlock(c.radius10, 1, 1));
    Image im(70, 70, 8);
    im.Fill(100);
    ASSERT_EQ(Filter(im, container, {}).status, kMurl2OK);
    const murl2::tagFILTER_INFO& f = murl2::State().filter;
    EXPECT_EQ(f.count[murl2::kAll], c.points) << c.radius10;
    EXPECT_EQ(f.count[murl2::kBoundary], c.boundary) << c.radius10;
    EXPECT_EQ(f.count[murl2::kRightEdge], c.rightEdge) << c.radius10;
    EXPECT_EQ(f.count[murl2::kLeftEdge], c.rightEdge) << c.radius10;
    EXPECT_EQ(f.count[murl2::kInterior], c.points - c.rightEdge) << c.radius10;
    EXPECT_EQ(f.offset[murl2::kAll][c.points], murl2::kListEnd);
  }
  // Offsets are dy rows of the image's row length plus dx pixels, dy outer.
  const auto container = Container(PhotoBlock(7, 1, 1));
  Image im(9, 9, 24, 5);
  im.Fill(100);
  ASSERT_EQ(Filter(im, container, {}).status, kMurl2OK);
  const murl2::tagFILTER_INFO& f = murl2::State().filter;
  const SInt32 row = SInt32(im.rowBytes);
  const SInt32 cross[] = {-row, -3, 0, 3, row};
  EXPECT_TRUE(std::equal(cross, cross + 5, f.offset[murl2::kAll]));
}

TEST(DustScratchWindow, MedianOfAnOddWindowFromEitherEnd) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    murl2::tagLOCAL_HISTOGRAM h;
    murl2::ResetLocalHistogram(&h);
    h.count = 2 * (rng() % 40) + 1;
    h.half = (h.count + 1) / 2;
    const int spread = 1 + int(rng() % 255);
    for (UInt32 i = 0; i < h.count; ++i) ++h.bin[rng() % spread];
    h.lowHint = 0;
    h.highHint = 255;
    const UInt8 up = murl2::CalcMedianLevel(&h, 0);
    EXPECT_EQ(murl2::CalcMedianLevel(&h, 255), up);
  }
}

TEST(DustScratchFilter, FlatImagesAreNeverChanged) {
  for (UInt32 bits : {8u, 16u, 24u, 48u})
    for (UInt16 type : {0x3000, 0x1000})
      for (UInt16 radius10 : {7, 20, 80}) {
        Block k = PhotoBlock(radius10);
        k.text[0].radius10 = radius10;
        k.text[0].darkMin = k.text[0].lightMin = 0;
        k.text[0].darkBackground = k.text[0].lightBackground = 0;
        k.text[0].darkKeep = k.text[0].lightKeep = 0;
        k.photo[0].edgeThreshold = 0;
        k.photo[0].medianDifference = 0;
        Image im(40, 37, bits);
        im.Fill(137);
        const RunResult r = Filter(im, Container(k), RandomHeights(bits + radius10, 9), 0, type);
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, im)) << bits << " " << type << " " << radius10;
      }
}

TEST(DustScratchPhoto, SpeckReplacedRampKept) {
  for (UInt32 bits : {8u, 16u, 24u, 48u}) {
    const auto container = Container(PhotoBlock(20, 1, 2));
    Image speck(30, 30, bits);
    speck.Fill(150);
    speck.Paint(15, 15, 110);  // a jump of 3 x 80 and a difference of 40
    const RunResult r = Filter(speck, container, {});
    ASSERT_EQ(r.status, kMurl2OK);
    Image clean(30, 30, bits);
    clean.Fill(150);
    EXPECT_TRUE(SameImage(r.out, clean)) << bits;

    // The same depth reached in steps of 5 levels: no step is a jump.
    Image ramp(60, 30, bits);
    for (UInt32 y = 0; y < 30; ++y)
      for (UInt32 x = 0; x < 60; ++x) ramp.Paint(x, y, UInt8(150 - 5 * std::min<UInt32>(x / 3, 8)));
    const RunResult k = Filter(ramp, container, {});
    EXPECT_TRUE(SameImage(k.out, ramp)) << bits;
  }
  // Below the median difference the speck stays.
  Block k = PhotoBlock(20, 1, 2);
  k.photo[0].medianDifference = 41;
  Image speck(30, 30, 8);
  speck.Fill(150);
  speck.Paint(15, 15, 110);
  EXPECT_TRUE(SameImage(Filter(speck, Container(k), {}).out, speck));
}

TEST(DustScratchPhoto, BandsAndReferenceAgree) {
  for (UInt32 bits : {8u, 16u, 24u, 48u})
    for (UInt16 radius10 : {7, 10, 25}) {
      const auto container = Container(PhotoBlock(radius10));
      const Image in = Scene(47, 61, bits, bits + radius10);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_FALSE(SameImage(expected, in));
      for (unsigned split = 0; split < 3; ++split) {
        const RunResult r = split == 0   ? Filter(in, container, {})
                            : split == 1 ? Filter(in, container, std::vector<UInt32>(61, 1))
                                         : Filter(in, container, RandomHeights(split + bits, 12));
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected)) << bits << " r" << radius10 << " split " << split;
      }
    }
}

// Levels `shade(x, y, c)` with a little noise, and `specks` square specks
// of 1 to `largest` pixels, `dark` or `light`.
template <class Shade>
Image Specks(UInt32 w, UInt32 h, UInt32 bits, unsigned seed, Shade shade, UInt32 specks,
             UInt32 largest, UInt8 dark, UInt8 light) {
  Image im(w, h, bits);
  std::mt19937 rng(seed);
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x)
      for (int c = 0; c < im.Channels(); ++c) {
        const int v = std::clamp(shade(x, y, c) + int(rng() % 5) - 2, 0, 255);
        im.Set(x, y, c, im.Wide() ? UInt16(v * 257 + int(rng() % 200)) : UInt16(v));
      }
  for (UInt32 i = 0; i < specks; ++i) {
    const UInt32 x = rng() % w, y = rng() % h, size = 1 + rng() % largest;
    const UInt8 level = rng() % 2 ? dark : light;
    for (UInt32 dy = 0; dy < size && y + dy < h; ++dy)
      for (UInt32 dx = 0; dx < size && x + dx < w; ++dx) im.Paint(x + dx, y + dy, level);
  }
  return im;
}

// A smooth scan with a little noise and specks of 1 to 3 pixels on about
// one pixel in 16.
Image Speckled(UInt32 w, UInt32 h, UInt32 bits, unsigned seed) {
  const auto shade = [](UInt32 x, UInt32 y, int c) {
    return 100 + int((x + 2 * y) / 40 % 12) + 9 * c;
  };
  return Specks(w, h, bits, seed, shade, w * h / 64, 3, 30, 220);
}

// Runs close below each other share their windows, lines with more runs
// than can be shared included, over bands cut anywhere: still the reference.
// Large windows are counted a vector at a time (background beside specks,
// and specks whose median lies near the guess), small ones sorted for
// several pixels at once, and lines scanned for edges, at each width the
// processor has (a width it lacks runs the next one down), up to the
// window's last vector at the image's bottom right.
TEST(DustScratchPhoto, SpeckledLinesEqualReference) {
  struct Case {
    UInt32 width, height, bits;
    UInt16 radius10;
  };
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (const Case& c :
         {Case{3001, 23, 24, 25}, Case{3001, 23, 48, 25}, Case{3001, 23, 8, 25},
          Case{150, 50, 8, 80}, Case{150, 50, 16, 80}, Case{150, 50, 24, 80}, Case{150, 50, 48, 80},
          Case{97, 40, 24, 30}, Case{97, 40, 16, 30}, Case{140, 90, 8, 320}, Case{140, 90, 48, 320},
          Case{110, 60, 24, 210}, Case{121, 40, 8, 7}, Case{121, 40, 16, 10}, Case{121, 40, 24, 10},
          Case{121, 40, 48, 10}}) {
      const auto container = Container(PhotoBlock(c.radius10));
      const Image in = Speckled(c.width, c.height, c.bits, c.bits + c.radius10);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_FALSE(SameImage(expected, in)) << c.width << " " << c.bits << " r" << c.radius10;
      const RunResult r = Filter(in, container, RandomHeights(c.bits, 9));
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected))
          << vx::ProcessorLevelName(level) << " " << c.width << " " << c.bits << " r" << c.radius10;
    }
  }
}

// Specks on one pixel in six of wide lines: a line finds the medians of
// more guess counts than it keeps for the line below, whose guesses past
// those fall back to the ground beside, over bands cut anywhere (each band
// starts with none kept).
TEST(DustScratchPhoto, MoreMediansFoundThanALineKeepsEqualReferenceAtEachWidth) {
  const auto container = Container(PhotoBlock(30));
  const auto shade = [](UInt32 x, UInt32, int c) { return 90 + int(x / 50 % 9) + 9 * c; };
  for (UInt32 bits : {24u, 48u, 8u}) {
    const Image in = Specks(6000, 10, bits, bits, shade, 10000, 2, 30, 220);
    const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
    ASSERT_FALSE(SameImage(expected, in)) << bits;
    for (vx::ProcessorLevel level : ReachedLevels()) {
      const vx::ScopedProcessorLevel forced(level);
      const RunResult r = Filter(in, container, RandomHeights(bits, 5));
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level) << " " << bits;
    }
  }
}

// A guess count's window sums for the pixels it serves are taken at once
// for every shift, the window's columns added in blocks of 8, 4, 2 and 1
// (with the bit planes and up to 17 columns, the steps' counts as planes):
// sides made of each mix of blocks, colour and grey, up to the widest
// window whose rows still take one vector, equal the reference.
TEST(DustScratchPhoto, WindowsOfEachSideEqualReferenceAtEachWidth) {
  struct Case {
    UInt32 width, height, bits;
    UInt16 radius10;  // side 2 x trunc(radius) + 1
  };
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (const Case& c :
         {Case{90, 40, 24, 40}, Case{90, 40, 48, 50}, Case{90, 40, 24, 60}, Case{90, 40, 24, 70},
          Case{90, 50, 48, 100}, Case{100, 60, 8, 70}, Case{100, 60, 16, 110},
          Case{110, 70, 8, 120}, Case{110, 70, 8, 150}, Case{110, 70, 16, 160}}) {
      const auto container = Container(PhotoBlock(c.radius10));
      const Image in = Speckled(c.width, c.height, c.bits, c.bits + c.radius10);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_FALSE(SameImage(expected, in)) << c.bits << " r" << c.radius10;
      const RunResult r = Filter(in, container, RandomHeights(c.bits + c.radius10, 20));
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected))
          << vx::ProcessorLevelName(level) << " " << c.bits << " r" << c.radius10;
    }
  }
}

// Dark and light specks of 1 to 4 pixels on a ramp through every level.
// A 4 x 4 speck fills a third of a 7 x 7 window, so most of its pixels
// have no cluster; on a dark or light ramp the speck's own level shares a
// wide tone window with the surround, which only the lowest or highest of
// the windows round the median holds.
Image Toned(UInt32 w, UInt32 h, UInt32 bits, unsigned seed) {
  const auto shade = [w](UInt32 x, UInt32 y, int c) {
    return int((x * 255 + y * 40) / (w - 1)) - 6 * c;
  };
  return Specks(w, h, bits, seed, shade, w * h / 40, 4, 15, 240);
}

// Windows short of a cluster round the guessed median are told by the
// tone windows round the found one: none of them, the lowest, the highest
// or the centred one holds it, or the histograms decide. Tone windows as
// shipped, a cluster of 80 % and one under half the window (where a tone
// window away from the median may hold it), 7 x 7 and 9 x 9 windows.
TEST(DustScratchPhoto, SpecksOnEveryToneEqualReferenceAtEachWidth) {
  for (UInt8 cluster : {80, 45})
    for (UInt16 radius10 : {30, 40})
      for (UInt32 bits : {24u, 48u, 8u, 16u}) {
        SCOPED_TRACE(testing::Message() << "cluster " << int(cluster) << ", r" << radius10 << ", "
                                        << bits << " bits");
        Block k = PhotoBlock(radius10);
        k.gammaNumerator = 11;
        k.gammaDenominator = 5;
        k.photo[0].widthR = k.photo[0].widthG = k.photo[0].widthB = 32;
        k.photo[0].cluster = cluster;
        const auto container = Container(k);
        const Image in = Toned(260, 36, bits, bits + radius10 + cluster);
        const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
        ASSERT_FALSE(SameImage(expected, in));
        for (vx::ProcessorLevel level : ReachedLevels()) {
          const vx::ScopedProcessorLevel forced(level);
          const RunResult r = Filter(in, container, RandomHeights(bits + radius10, 12));
          ASSERT_EQ(r.status, kMurl2OK);
          EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level);
        }
      }
}

// A speck on grey 90 whose green levels make a cluster only in a tone
// window strictly between the lowest and the highest holding the median,
// and whose red levels make one only with a level that just the lowest or
// the highest holds. With width 8 at gamma 2.2 the windows holding 90 run
// from 78..90 to 90..100; 80..91 is next to the lowest, 88..99 next to the
// highest, and the centred one is 85..96. Red's few levels between do not
// undo its cluster, and green's between reach the top of 88..99: the speck
// takes the median.
TEST(DustScratchPhoto, ClusterOnlyBetweenTheEndWindowsEqualsReferenceAtEachWidth) {
  Block k = PhotoBlock(30);  // 7 x 7: a cluster needs 39 of 49, 48 besides the speck
  k.gammaNumerator = 11;
  k.gammaDenominator = 5;
  k.photo[0].widthR = k.photo[0].widthG = k.photo[0].widthB = 8;
  k.photo[0].cluster = 80;
  const auto container = Container(k);
  struct Case {
    const char* name;
    UInt8 redEdge;              // 12 red levels only the lowest or the highest holds
    UInt8 greenLow, greenHigh;  // 12 green levels each, one window between holds both
    UInt8 speck;
  };
  const Case cases[] = {
      {"red at the lowest's foot, green next to the highest", 78, 88, 99, 200},
      {"red at the highest's top, green next to the lowest", 100, 80, 91, 20},
  };
  const UInt32 px = 24, py = 12;
  for (const Case& t : cases)
    for (UInt32 bits : {24u, 48u}) {
      SCOPED_TRACE(testing::Message() << t.name << ", " << bits << " bits");
      Image in(48, 24, bits);
      in.Fill(90);
      const auto set = [&in](UInt32 x, UInt32 y, int c, UInt8 level) {
        in.Set(x, y, c, in.Wide() ? UInt16(level * 257) : level);
      };
      // The top 12 of the window low in green, the bottom 12 high; red's
      // edge level on the top 12.
      for (UInt32 i = 0; i < 12; ++i) {
        const UInt32 x = px - 3 + i % 7, dy = i / 7;
        set(x, py - 3 + dy, 1, t.greenLow);
        set(x, py - 3 + dy, 0, t.redEdge);
        set(x, py + 3 - dy, 1, t.greenHigh);
      }
      in.Paint(px, py, t.speck);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_EQ(expected.Get(px, py, 1) >> (in.Wide() ? 8 : 0), 90);
      for (vx::ProcessorLevel level : ReachedLevels()) {
        const vx::ScopedProcessorLevel forced(level);
        const RunResult r = Filter(in, container, {});
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level);
      }
    }
}

// 7 x 7 windows (a cluster needs 39 of 49, half is 25), tone windows of
// width 8 at gamma 2.2 and a cluster of 80 %; only specks start a run.
Block NarrowTonesBlock() {
  Block k = PhotoBlock(30);
  k.gammaNumerator = 11;
  k.gammaDenominator = 5;
  k.photo[0].widthR = k.photo[0].widthG = k.photo[0].widthB = 8;
  k.photo[0].cluster = 80;
  k.photo[0].edgeThreshold = 200;
  return k;
}

// A guess count also counts the levels in the span of the tone windows
// round every median its steps can find, and a window with fewer than a
// cluster in it has none. Specks whose median is the first or the last step
// (the guess 3 off it, from the pixel a far step left) and whose cluster
// lies in the lowest or the highest window round it, reaching the span's
// foot or top: with width 8 at gamma 2.2 the windows holding 90 run from
// 78..90 to 90..100, and those holding 91 from 80..91, holding 88 up to
// 99. The speck takes the median.
TEST(DustScratchPhoto, ClusterAtTheEndOfTheStepsSpanEqualsReferenceAtEachWidth) {
  const auto container = Container(NarrowTonesBlock());
  struct Case {
    const char* name;
    UInt8 ground;     // the guess, and 8 points of the window
    UInt8 clustered;  // 24 points: with the median's 16, the cluster
    UInt8 speck;
  };
  const Case cases[] = {
      {"median at the first step, cluster down to the foot", 93, 78, 200},
      {"median at the last step, cluster up to the top", 87, 100, 20},
  };
  const UInt32 px = 24, py = 12;
  for (const Case& t : cases)
    for (UInt32 bits : {24u, 48u, 8u, 16u}) {
      SCOPED_TRACE(testing::Message() << t.name << ", " << bits << " bits");
      Image in(48, 24, bits);
      in.Fill(t.ground);
      // The window's points but the speck and the guess's, row by row: 24
      // at the cluster's end, 16 at the median, the rest left as ground.
      int n = 0;
      for (UInt32 y = py - 3; y <= py + 3; ++y)
        for (UInt32 x = px - 3; x <= px + 3; ++x) {
          if (y == py && (x == px || x == px - 3)) continue;
          if (n < 40) in.Paint(x, y, n < 24 ? t.clustered : 90);
          ++n;
        }
      in.Paint(px, py, t.speck);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_EQ(expected.Level(px, py, 0), 90);
      for (vx::ProcessorLevel level : ReachedLevels()) {
        const vx::ScopedProcessorLevel forced(level);
        const RunResult r = Filter(in, container, {});
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level);
      }
    }
}

// A guess count counts the levels in the tone window round its guess from
// its foot to its top, both held: a speck on grey 90 whose 7 x 7 window
// holds just a cluster in the centred window (85..96) with 6 levels at each
// end takes the median; one level past either end, no window holds a
// cluster and the speck stays.
TEST(DustScratchPhoto, ClusterAtBothEndsOfTheToneWindowAtEachWidth) {
  const auto container = Container(NarrowTonesBlock());
  struct Case {
    UInt8 foot, top;
    bool corrected;
  };
  const Case cases[] = {{85, 96, true}, {84, 96, false}, {85, 97, false}};
  const UInt32 px = 24, py = 12;
  for (const Case& t : cases)
    for (UInt32 bits : {48u, 16u, 24u, 8u}) {
      SCOPED_TRACE(testing::Message() << int(t.foot) << ".." << int(t.top) << ", " << bits
                                      << " bits");
      Image in(48, 24, bits);
      in.Fill(90);
      // Past the speck and the pixels left of it that make the guess: 9 far
      // levels, 6 at the foot, 6 at the top, the rest ground.
      int n = 0;
      for (UInt32 y = py - 3; y <= py + 3; ++y)
        for (UInt32 x = px - 3; x <= px + 3; ++x) {
          if (y == py && x <= px) continue;
          if (n < 21) in.Paint(x, y, n < 9 ? 200 : n < 15 ? t.foot : t.top);
          ++n;
        }
      in.Paint(px, py, 200);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_EQ(expected.Level(px, py, 0), t.corrected ? 90 : 200);
      for (vx::ProcessorLevel level : ReachedLevels()) {
        const vx::ScopedProcessorLevel forced(level);
        const RunResult r = Filter(in, container, {});
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level);
      }
    }
}

// The first two cluster tests of a speck's pixels along a line are counted
// once for the windows a vector of samples holds, and taken by the pixels
// right of the counted one while they lie within it. Two specks on grey 90,
// the second just past those windows, each short of a cluster in the
// centred tone window (85..96) but with one in the lowest round 90
// (78..90): the first by two columns of 79 on its right, the second just
// so, with 4 far levels in its window besides. Taken from lanes past the
// counted ones, the second speck's last column would go missing, and with
// 79s only the lowest holds, no other test finds its cluster.
TEST(DustScratchPhoto, SpeckPastTheCountedClusterTestsEqualsReferenceAtEachWidth) {
  const auto container = Container(NarrowTonesBlock());
  const UInt32 py = 12, first = 10;
  for (UInt32 bits : {24u, 48u, 8u, 16u}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    // Whole windows: 21 pixels a vector in colour, 64 in grey.
    const UInt32 second = first + (bits == 24 || bits == 48 ? 21 : 64) - 7 + 1;
    Image in(second + 12, 24, bits);
    in.Fill(90);
    for (UInt32 y = py - 3; y <= py + 3; ++y)
      for (UInt32 x : {first + 2, first + 3, second + 2, second + 3}) in.Paint(x, y, 79);
    for (UInt32 y : {py - 3, py - 2, py + 2, py + 3}) in.Paint(second, y, 30);
    in.Paint(first, py, 200);
    in.Paint(second, py, 200);
    const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
    ASSERT_EQ(expected.Level(first, py, 0), 90);
    ASSERT_EQ(expected.Level(second, py, 0), 90);
    for (vx::ProcessorLevel level : ReachedLevels()) {
      const vx::ScopedProcessorLevel forced(level);
      const RunResult r = Filter(in, container, {});
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level);
    }
  }
}

// A w x h image of flat grey 120 with `paint` on it, at every forced vector
// width and at 24, 48 and 8 bits: the photo output equals the reference,
// once `check` has seen that the reference shows the case's verdict.
template <class Paint, class Check>
void ExpectPhotoReferenceAtEachWidth(const std::vector<UInt8>& container, UInt32 w, UInt32 h,
                                     Paint paint, Check check) {
  for (vx::ProcessorLevel level : ReachedLevels())
    for (UInt32 bits : {24u, 48u, 8u}) {
      SCOPED_TRACE(testing::Message()
                   << "level " << vx::ProcessorLevelName(level) << ", " << bits << " bits");
      const vx::ScopedProcessorLevel forced(level);
      Image in(w, h, bits);
      in.Fill(120);
      paint(in);
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      const auto level = [&](UInt32 x, UInt32 y) {
        return expected.Get(x, y, 0) >> (in.Wide() ? 8 : 0);
      };
      check(level);
      const RunResult r = Filter(in, container, {});
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected));
    }
}

// A pixel on the edge of a patch whose window holds one level fewer than
// half its size near the pixel: the median is the surround's and the pixel
// takes it, wherever the count of near levels stops.
TEST(DustScratchPhoto, NearLevelsOneShortOfHalfAtEachWidth) {
  const UInt32 px = 24, py = 20;
  ExpectPhotoReferenceAtEachWidth(
      Container(PhotoBlock(80)), 60, 42,
      [](Image& in) {
        // 9 x 17 near levels right of the pixel's column, less the window's
        // bottom row there: 144 of 289.
        for (UInt32 y = py - 8; y < py + 8; ++y)
          for (UInt32 x = px; x < in.width; ++x) in.Paint(x, y, 100);
      },
      [](auto level) { ASSERT_EQ(level(px, py), 120); });
}

// A speck whose window holds one level fewer than the cluster needs in the
// background's tone window: light levels fill its left column and its top
// rows, and the column just past its right edge is background. The speck
// stays, whether its counts are its own or those of the speck pixel to its
// left shifted by a column.
TEST(DustScratchPhoto, ClusterOneShortAtTheWindowEdgeAtEachWidth) {
  const auto container = Container(PhotoBlock(80));  // 17 x 17: a cluster needs 158
  const UInt32 px = 30, py = 20;
  for (UInt32 speck : {1u, 2u}) {
    SCOPED_TRACE(speck);
    ExpectPhotoReferenceAtEachWidth(
        container, 70, 42,
        [speck](Image& in) {
          // 131 light levels and the speck: 157 in the background's window.
          for (UInt32 y = py - 8; y <= py + 8; ++y) in.Paint(px - 8, y, 250);
          for (UInt32 y = py - 8; y < py - 1; ++y)
            for (UInt32 x = px - 7; x <= px + 8; ++x) in.Paint(x, y, 250);
          in.Paint(px - 7, py - 1, 250);
          in.Paint(px - 6, py - 1, 250);
          for (UInt32 x = px + 1 - speck; x <= px; ++x) in.Paint(x, py, 20);
        },
        [](auto level) { ASSERT_EQ(level(px, py), 20); });
  }
}

// A background pixel two lines below one whose near count passed with
// room to spare, under a rise that takes its own median 20 levels up: the
// two rows the windows do not share decide, so the count below must not
// stand for its own.
TEST(DustScratchPhoto, NearCountOfTheLineAboveNotTakenPastItsRowsAtEachWidth) {
  const UInt32 sx = 30, sy = 14;  // 17 x 17, half 145
  ExpectPhotoReferenceAtEachWidth(
      Container(PhotoBlock(80)), 60, 40,
      [](Image& in) {
        in.Paint(sx, sy, 20);  // the speck the pixels below jump from
        // 111 risen levels in the rows both windows hold, 34 in the two only
        // the lower one holds: 143 near levels of 289 below, 177 above.
        for (UInt32 y = sy - 5; y <= sy + 9; ++y)
          for (UInt32 x = sx + 2; x <= sx + 8; ++x) in.Paint(x, y, 140);
        for (UInt32 y = sy + 4; y <= sy + 9; ++y) in.Paint(sx + 1, y, 140);
        for (UInt32 y = sy + 10; y <= sy + 11; ++y)
          for (UInt32 x = sx - 8; x <= sx + 8; ++x) in.Paint(x, y, 140);
      },
      [](auto level) {
        ASSERT_EQ(level(sx, sy + 3), 140);
        ASSERT_EQ(level(sx, sy + 1), 120);
      });
}

// Background pixels beside a speck are told near their median a block of 64
// pixels at a time, from the levels of the rows of all their windows in one
// range round the block's level (120: 111 to 129). At each bound one short
// the pixel is far from its median and taken: far levels one more than its
// window can lose (at 200, a cluster at half), above it, above it in the
// line's last block (fewer than 64 pixels, with a speck in the first) or, at
// the line's end, right of it, past the rows' last block; its own level one
// past the range's reach above (131 on a ground of 111) or below (109 on
// 129). In one channel alone, the others at 120: the far levels above, or
// the pixel itself at 200. At each radius the blocks are told at, in one
// band, in bands of a line, whose counts are kept from call to call, and
// with the band in its destination buffer.
TEST(DustScratchPhoto, BackgroundBlocksOneShortOfNearAtEachWidth) {
  enum Far { kNone, kAbove, kRight };
  struct Case {
    UInt32 px;  // 0: the line's last examined pixel
    UInt8 ground, pixel, median;
    Far far;
    int channel;  // the one channel the case sets (-1: all)
  };
  const UInt32 py = 20;
  for (const UInt32 h : {3u, 5u, 8u}) {
    Block k = PhotoBlock(UInt16(10 * h));
    k.photo[0].cluster = 50;
    const auto container = Container(k);
    for (const Case& c :
         {Case{30, 120, 120, 200, kAbove, -1}, Case{30, 120, 120, 200, kAbove, 0},
          Case{30, 120, 120, 200, kAbove, 1}, Case{30, 120, 120, 200, kAbove, 2},
          Case{80, 120, 120, 200, kAbove, -1}, Case{0, 120, 120, 200, kRight, -1},
          Case{30, 111, 131, 111, kNone, -1}, Case{30, 129, 109, 129, kNone, -1},
          Case{30, 120, 200, 120, kNone, 2}})
      for (UInt32 bits : {48u, 24u}) {
        Image in(100, 42, bits);  // pixels h to 99 - h examined
        const UInt32 px = c.px ? c.px : in.width - 1 - h;
        SCOPED_TRACE(testing::Message()
                     << "radius " << h << ", " << px << ": " << int(c.pixel) << " on "
                     << int(c.ground) << ", channel " << c.channel << ", " << bits << " bits");
        const auto paint = [&](UInt32 x, UInt32 y, UInt8 v) {
          if (c.channel < 0)
            in.Paint(x, y, v);
          else
            in.Set(x, y, c.channel, in.Wide() ? UInt16(v * 257) : UInt16(v));
        };
        in.Fill(120);
        for (UInt32 y = 0; y < in.height; ++y)
          for (UInt32 x = 0; x < in.width; ++x) paint(x, y, c.ground);
        for (UInt32 x = 0; x < in.width; ++x) in.Paint(x, py, 120);
        paint(px, py, c.pixel);
        // The line's first block then has bits too, and is told first.
        if (px >= 64 + h) in.Paint(h + 2, py, 20);
        // h (2h + 1) + h + 1 far levels: the window's half, one more than it can lose.
        const auto far = [&](UInt32 x0, UInt32 x1, UInt32 y0, UInt32 y1) {
          for (UInt32 y = y0; y <= y1; ++y)
            for (UInt32 x = x0; x <= x1; ++x) paint(x, y, 200);
        };
        if (c.far == kAbove) {
          far(px - h, px + h, py - h, py - 1);
          far(px - h / 2, px - h / 2 + h, py + 1, py + 1);
        } else if (c.far == kRight) {
          far(px + 1, px + h, py - h, py + h);
          far(px, px, py - h, py - 1);
          far(px, px, py + 1, py + 1);
        }
        const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
        ASSERT_EQ(expected.Level(px, py, std::max(c.channel, 0)), c.median);
        for (vx::ProcessorLevel level : ReachedLevels()) {
          const vx::ScopedProcessorLevel forced(level);
          for (const bool inPlace : {false, true})
            for (const auto& heights : {std::vector<UInt32>{}, std::vector<UInt32>(42, 1)}) {
              const RunResult r = Filter(in, container, heights, 0, 0x3000, 300, inPlace);
              ASSERT_EQ(r.status, kMurl2OK);
              EXPECT_TRUE(SameImage(r.out, expected))
                  << vx::ProcessorLevelName(level) << (inPlace ? " in place" : "") << " bands "
                  << heights.size();
            }
        }
      }
  }
}

// Two speck pixels side by side in 120 and 119: the window of the first
// holds 144 levels up to 119, one short of half, and its median is 120; the
// window of the second loses a column of 120 and gains a 119, so its median
// is 119, one below the median found beside it.
TEST(DustScratchPhoto, MedianOneBelowTheOneFoundBesideAtEachWidth) {
  const UInt32 px = 24, py = 20;  // 17 x 17, half 145
  ExpectPhotoReferenceAtEachWidth(
      Container(PhotoBlock(80)), 60, 42,
      [](Image& in) {
        in.Paint(px, py, 20);
        in.Paint(px + 1, py, 20);
        // 142 more: rows below the specks and most of the row above, all
        // right of the first window's left column.
        for (UInt32 y = py + 1; y <= py + 8; ++y)
          for (UInt32 x = px - 7; x <= px + 8; ++x) in.Paint(x, y, 119);
        for (UInt32 x = px - 7; x <= px + 6; ++x) in.Paint(x, py - 1, 119);
        in.Paint(px + 9, py + 8, 119);
      },
      [](auto level) {
        ASSERT_EQ(level(px, py), 120);
        ASSERT_EQ(level(px + 1, py), 119);
      });
}

// A lone speck whose guessed median lies 8 levels above or below the flat
// grey in its first channel and the other way in its second: each of those
// medians falls just past the levels first counted round the guess, on its
// own side, and the speck still takes the grey. The guess is the mean of the
// four pixels left when they agree, else the pixel a far step left: the
// first case moves all four, the second only that one, with one of the four
// 21 levels under the grey in the first channel.
TEST(DustScratchPhoto, GuessOffTheMedianEitherWayAtEachWidth) {
  const UInt32 px = 24, py = 20;  // far step 3
  for (const bool four : {true, false})
    for (int off : {8, -8}) {
      SCOPED_TRACE(testing::Message() << "four " << four << ", off " << off);
      ExpectPhotoReferenceAtEachWidth(
          Container(PhotoBlock(80)), 60, 42,
          [four, off](Image& in) {
            in.Paint(px, py, 20);
            const int levels[3] = {120 + off, 120 - off, 120};
            const auto set = [&](UInt32 x, int c, int v) {
              in.Set(x, py, c, in.Wide() ? UInt16(v * 257) : UInt16(v));
            };
            for (UInt32 x = four ? px - 4 : px - 3; x <= (four ? px - 1 : px - 3); ++x)
              for (int c = 0; c < in.Channels(); ++c) set(x, c, levels[c]);
            if (!four) set(px - 2, 0, 99);
          },
          [off](auto level) {
            ASSERT_EQ(level(px, py), 120);
            ASSERT_EQ(level(px - 3, py), 120 + off);
          });
    }
}

// A colour pixel 18 and 9 levels above the flat grey in red and green jumps
// by 54, short of 60: it stays, though its low bytes and the next pixel's
// red, which the jump does not weigh, stand far from its neighbours'.
TEST(DustScratchPhoto, JumpWeighsTheLevelsAlone) {
  Block k = PhotoBlock(10);
  k.photo[0].medianDifference = 5;
  const auto container = Container(k);
  const UInt32 px = 20, py = 12;
  for (UInt32 bits : {24u, 48u}) {
    Image in(40, 25, bits);
    in.Fill(120);
    const UInt16 levels[3] = {138, 129, 120};
    for (int c = 0; c < 3; ++c) in.Set(px, py, c, in.Wide() ? UInt16(levels[c] << 8) : levels[c]);
    in.Set(px + 1, py, 0, in.Wide() ? UInt16(250 * 257) : UInt16(250));
    const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
    ASSERT_EQ(expected.Get(px, py, 0), in.Get(px, py, 0)) << bits;
    ASSERT_NE(expected.Get(px + 1, py, 0), in.Get(px + 1, py, 0)) << bits;
    const RunResult r = Filter(in, container, {});
    ASSERT_EQ(r.status, kMurl2OK);
    EXPECT_TRUE(SameImage(r.out, expected)) << bits;
  }
}

// Jumps that reach the edge threshold exactly or fall just short of it: in
// each channel alone and spread evenly (where no one difference reaches a
// sixth of the threshold by more than rounding), to the left and above, and
// whole rows that jump only from the row above, along lines thousands of
// pixels long from the first pixel to the last. At each width and pixel
// size the output is the reference's.
TEST(DustScratchPhoto, JumpsAtTheThresholdAlongLongLinesAtEachWidth) {
  Block k = PhotoBlock(10);
  k.photo[0].edgeThreshold = 66;  // grey jumps count three times: 3 x 22 reach it, 3 x 20 not
  k.photo[0].medianDifference = 5;
  const auto container = Container(k);
  const UInt32 w = 4139, h = 21, last = w - 2;
  struct Mark {
    UInt32 x, y;
    int colour[3], grey;
    bool jumps;
  };
  std::vector<Mark> marks;
  // Rows alike from end to end: the left sums are 0, the ones above twice the levels'.
  for (UInt32 x = 0; x < w; ++x) {
    marks.push_back({x, 4, {0, 0, 33}, 11, true});
    marks.push_back({x, 9, {16, 16, 0}, 10, false});
  }
  const int reach[][3] = {{33, 0, 0}, {0, 33, 0}, {17, 16, 0}, {0, 0, 33}, {11, 11, 11}};
  const int shortOf[][3] = {{32, 0, 0}, {16, 16, 0}, {0, 0, 32}, {0, 32, 0}, {11, 11, 10}};
  const UInt32 columns[] = {3, 2047, 2051, 2055, 4095, 4099, 4103, last};
  for (size_t i = 0; i < std::size(columns); ++i) {
    const auto& a = reach[i % std::size(reach)];
    const auto& b = shortOf[i % std::size(shortOf)];
    marks.push_back({columns[i], 12, {a[0], a[1], a[2]}, 11, true});
    marks.push_back({columns[i], 19, {b[0], b[1], b[2]}, 10, false});
  }
  // Columns of four: below their top the sums above fall short, the left ones reach it.
  const UInt32 upright[] = {7, 1500, 3000, last - 1};
  for (size_t i = 0; i < std::size(upright); ++i)
    for (UInt32 y = 14; y < 18; ++y) {
      const auto& a = reach[i % std::size(reach)];
      marks.push_back({upright[i], y, {a[0], a[1], a[2]}, 11, true});
    }
  for (UInt32 bits : {24u, 48u, 8u, 16u}) {
    Image in(w, h, bits);
    // Low bytes of 16-bit samples that differ from pixel to pixel, which
    // no jump may weigh.
    const auto set = [&in](UInt32 x, UInt32 y, int c, int level) {
      in.Set(x, y, c,
             in.Wide() ? UInt16(level << 8 | ((x * 7 + y * 13 + UInt32(c) * 5) & 255))
                       : UInt16(level));
    };
    for (UInt32 y = 0; y < h; ++y)
      for (UInt32 x = 0; x < w; ++x)
        for (int c = 0; c < in.Channels(); ++c) set(x, y, c, 120);
    for (const Mark& m : marks)
      for (int c = 0; c < in.Channels(); ++c)
        set(m.x, m.y, c, 120 + (in.Channels() == 1 ? m.grey : m.colour[c]));
    const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
    for (const Mark& m : marks) {
      if (m.x < 3 || m.x > last) continue;
      bool changed = false;
      for (int c = 0; c < in.Channels(); ++c)
        changed |= expected.Get(m.x, m.y, c) != in.Get(m.x, m.y, c);
      ASSERT_EQ(changed, m.jumps) << bits << " bits, " << m.x << ", " << m.y;
    }
    for (vx::ProcessorLevel level : ReachedLevels()) {
      const vx::ScopedProcessorLevel forced(level);
      const RunResult r = Filter(in, container, {});
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected))
          << "level " << vx::ProcessorLevelName(level) << ", " << bits << " bits";
    }
  }
}

// Jumps of differences too large for a byte: one colour channel whose
// differences add past 255, three channels whose sums do, and grey ones
// whose third of the threshold is 255, against thresholds that take them
// and just miss (a sum that wrapped would fall short), both sides of the
// largest threshold whose colour sums are added in bytes. Rows of a mark
// from the first examined pixel or the next on jump from above alone (runs
// test every other pixel), and columns of four below their top from the
// left alone, at the first and last examined pixels and either side of the
// 64th; on lines of 64 examined pixels and one more and one less, and
// (columns only) on the longest line whose jumps are worked out before its
// walk and one pixel longer, and on one whose walk passes over more than 64
// words of the map with no jump. 48-bit lines also in bands of a few lines
// (of one height too, so that a band's rows lie where the last one's lay)
// and with other distances (none up, both the same, the far one past four),
// as their rows are picked apart once and held for the lines below within
// a call; and with the band in the destination buffer, whose lines' maps are
// made as each is walked, not as its row comes in. At each width and pixel
// size the output is the reference's.
TEST(DustScratchPhoto, LargeJumpsAtTheLineEndsAtEachWidth) {
  struct Mark {
    int colour[3], grey;
  };
  // On a black ground, left and up sums are twice the levels'.
  const Mark large[] = {
      {{255, 0, 0}, 255}, {{120, 120, 120}, 128}, {{64, 64, 0}, 127}, {{127, 0, 0}, 126}};
  struct Case {
    UInt32 examined;
    UInt16 colourThreshold, greyThreshold;
    std::vector<UInt32> bits;
    size_t marks;  // the first of `large`
    bool rows;     // or only columns, which the reference examines much faster
    UInt8 nearD = 1, farD = 3;
    std::vector<UInt32> heights = {};
  };
  const std::vector<UInt32> every = {8, 16, 24, 48};
  const std::vector<UInt32> bands = {5, 1, 3, 9, 2, 7, 4, 6, 8}, even(20, 4);
  for (const Case& c :
       {Case{127, 255, 765, every, 4, true}, Case{128, 256, 762, every, 4, true},
        Case{129, 254, 763, every, 4, true}, Case{32768, 255, 765, {8, 48}, 2, false},
        Case{32769, 255, 765, {24}, 2, false}, Case{8191, 255, 765, {16, 24}, 2, false},
        Case{129, 255, 765, {48}, 4, true, 1, 3, even},
        Case{127, 254, 765, {48}, 4, true, 0, 2, bands}, Case{128, 255, 765, {48}, 4, true, 2, 2},
        Case{129, 255, 765, {48}, 4, true, 3, 7, even}}) {
    Block k = PhotoBlock(10, c.nearD, c.farD);  // examined from x = the far distance on
    k.photo[0].medianDifference = 5;
    const UInt32 first = c.farD, last = first + c.examined - 1;
    const UInt32 columns[] = {first, first + 63, first + 64, last};
    for (UInt32 bits : c.bits) {
      const bool grey = bits == 8 || bits == 16;
      k.photo[0].edgeThreshold = grey ? c.greyThreshold : c.colourThreshold;
      const auto container = Container(k);
      Image in(c.examined + first + 1, 16 * UInt32(c.marks) + first + 1, bits);
      const auto set = [&](UInt32 x, UInt32 y, int ch, int level) {
        in.Set(x, y, ch,
               in.Wide() ? UInt16(level << 8 | ((x * 7 + y * 13 + UInt32(ch) * 5) & 255))
                         : UInt16(level));
      };
      for (UInt32 y = 0; y < in.height; ++y)
        for (UInt32 x = 0; x < in.width; ++x)
          for (int ch = 0; ch < in.Channels(); ++ch) set(x, y, ch, 0);
      for (size_t i = 0; i < c.marks; ++i) {
        const UInt32 top = first + 1 + 16 * UInt32(i);
        const auto paint = [&](UInt32 x, UInt32 y) {
          for (int ch = 0; ch < in.Channels(); ++ch)
            set(x, y, ch, grey ? large[i].grey : large[i].colour[ch]);
        };
        for (UInt32 x = first; x <= last && c.rows; ++x) {
          paint(x, top);
          if (x > first) paint(x, top + 4);
        }
        for (UInt32 x : columns)
          for (UInt32 y = top + 8; y < top + 12; ++y) paint(x, y);
      }
      const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
      ASSERT_FALSE(SameImage(expected, in)) << bits;
      for (vx::ProcessorLevel level : ReachedLevels())
        for (const bool inPlace : {false, true}) {
          if (inPlace && bits != 48) continue;
          const vx::ScopedProcessorLevel forced(level);
          const RunResult r = Filter(in, container, c.heights, 0, 0x3000, 300, inPlace);
          ASSERT_EQ(r.status, kMurl2OK);
          EXPECT_TRUE(SameImage(r.out, expected))
              << "level " << vx::ProcessorLevelName(level) << ", " << bits << " bits, "
              << c.examined << " pixels, "
              << "distances " << int(c.nearD) << " " << int(c.farD)
              << (inPlace ? ", in place" : "");
        }
    }
  }
}

TEST(DustScratchPhoto, LinesHeldAndReturned) {
  const auto container = Container(PhotoBlock(25, 1, 4));  // bottom margin 2, top 4
  Image im = Scene(20, 40, 8, 3);
  RunResult r = Filter(im, container, {10, 1, 15});
  ASSERT_EQ(r.status, kMurl2OK);
  EXPECT_EQ(r.linesOut, (std::vector<UInt32>{8, 1, 15, 16}));
  EXPECT_EQ(r.originY, (std::vector<UInt32>{0, 10, 11, 26}));
  r = Filter(im, container, {1, 1, 1});
  EXPECT_EQ(r.linesOut, (std::vector<UInt32>{0, 0, 1, 39}));
}

TEST(DustScratchPhoto, NarrowImagesPassUnchanged) {
  const auto container = Container(PhotoBlock(20, 1, 3));  // left 3 + right 2 + 1 = 6
  Image narrow(5, 30, 24);
  narrow.Fill(150);
  narrow.Paint(2, 15, 90);
  narrow.Paint(3, 15, 90);
  EXPECT_TRUE(SameImage(Filter(narrow, container, {7, 7}).out, narrow));
  Image wide(6, 30, 24);
  wide.Fill(150);
  wide.Paint(3, 15, 90);
  EXPECT_EQ(Filter(wide, container, {7, 7}).out.Level(3, 15, 1), 150);
}

namespace {

Block TextBlock(UInt16 radius10) {
  Block k;
  k.text[0] = {300, 0, radius10, 15, 12, 6, 50, 40, 12, 6, 50};
  return k;
}

void Dot(Image& im, UInt32 x, UInt32 y, UInt32 size, UInt8 level) {
  for (UInt32 dy = 0; dy < size; ++dy)
    for (UInt32 dx = 0; dx < size; ++dx) im.Paint(x + dx, y + dy, level);
}

}  // namespace

TEST(DustScratchText, DotsOnBackgroundRemovedNearStrokesKept) {
  for (UInt32 bits : {8u, 16u, 24u, 48u}) {
    const auto container = Container(TextBlock(30));
    Image page(60, 40, bits);
    page.Fill(230);
    Image clean = page;
    for (UInt32 y = 5; y < 35; ++y)
      for (UInt32 x = 40; x < 43; ++x) {
        page.Paint(x, y, 30);  // a stroke
        clean.Paint(x, y, 30);
      }
    Dot(page, 12, 12, 2, 40);  // alone: removed
    Dot(page, 37, 20, 1, 60);  // two pixels from the stroke: kept
    clean.Paint(37, 20, 60);
    Dot(page, 20, 28, 1, 250);  // brighter than the page, alone: removed
    const RunResult r = Filter(page, container, RandomHeights(bits, 9), 0, 0x1000);
    ASSERT_EQ(r.status, kMurl2OK);
    EXPECT_TRUE(SameImage(r.out, clean)) << bits;
  }
}

namespace {

// The text rule written plainly for an image in one band: every window
// counted afresh, painting into the output as it goes.
Image TextReference(const Image& in, const tagMURL2_PARAM& p,
                    const std::vector<UInt32>& heights = {}) {
  Image out = in;
  const bool cross = p.TextRadius < 1.0;
  const int n = cross ? 1 : int(p.TextRadius);
  const int channels = in.Channels(), g = channels == 3 ? 1 : 0;
  std::vector<std::pair<int, int>> points, border;
  for (int dy = -n; dy <= n; ++dy)
    for (int dx = -n; dx <= n; ++dx)
      if (!cross || dx * dx + dy * dy <= 1) points.push_back({dx, dy});
  const auto inWindow = [&](int dx, int dy) {
    return std::find(points.begin(), points.end(), std::make_pair(dx, dy)) != points.end();
  };
  for (auto [dx, dy] : points)
    if (!inWindow(dx + 1, dy) || !inWindow(dx - 1, dy) || !inWindow(dx, dy + 1) ||
        !inWindow(dx, dy - 1))
      border.push_back({dx, dy});
  const int count = int(points.size());
  const auto lines = [&](const Image& src, int from, int to) {
    for (int y = from; y < to; ++y) {
      UInt16 prev = src.Get(n, y, g);
      for (int x = n; x < int(src.width) - n; ++x) {
        const UInt16 value = src.Get(x, y, g);
        const int level = src.Level(x, y, g);
        std::vector<int> v;
        for (auto [dx, dy] : points) v.push_back(src.Level(x + dx, y + dy, g));
        const int lo = *std::min_element(v.begin(), v.end()),
                  hi = *std::max_element(v.begin(), v.end());
        int bgLow = 0, bgHigh = -1, keepLow = 0, keepHigh = 255, needed = 0, spread = 0;
        bool found = false;
        if (value <= prev && level == lo) {
          if (hi - lo >= p.DarkMinRange) {
            bgLow = std::max(0, hi - p.DarkBackgroundWidth), bgHigh = hi;
            keepLow = std::max(0, hi - p.DarkKeepWidth), keepHigh = hi;
            needed = count * p.DarkPercent / 100, spread = p.DarkBackgroundWidth, found = true;
          }
        } else if (value >= prev && level == hi) {
          if (hi - lo >= p.LightMinRange) {
            bgLow = lo, bgHigh = std::min(255, lo + p.LightBackgroundWidth - (channels == 1));
            keepLow = lo, keepHigh = std::min(255, lo + p.LightKeepWidth);
            needed = count * p.LightPercent / 100, spread = p.LightBackgroundWidth, found = true;
          }
        }
        prev = value;
        if (!found) continue;
        if (std::count_if(v.begin(), v.end(), [&](int l) { return l >= bgLow && l <= bgHigh; }) <
            needed)
          continue;
        bool ok = true;
        for (int c = 0; c < channels; ++c) {
          int cl = 255, ch = 0;
          for (auto [dx, dy] : border) {
            const int l = src.Level(x + dx, y + dy, c);
            cl = std::min(cl, l), ch = std::max(ch, l);
            if (c == g) ok &= l >= bgLow && l <= bgHigh;
          }
          if (c != g) ok &= ch - cl + 1 <= spread;
        }
        if (!ok) continue;
        int median[3];
        for (int c = 0; c < channels; ++c) {
          std::vector<int> w;
          for (auto [dx, dy] : points) w.push_back(src.Level(x + dx, y + dy, c));
          std::sort(w.begin(), w.end());
          median[c] = w[w.size() / 2];
        }
        for (auto [dx, dy] : points) {
          const int l = out.Level(x + dx, y + dy, g);
          if (l >= keepLow && l <= keepHigh) continue;
          for (int c = 0; c < channels; ++c)
            out.Set(x + dx, y + dy, c, src.Wide() ? UInt16(median[c] * 257) : UInt16(median[c]));
        }
      }
    }
  };
  // Each call processes its lines from its work image: the lines kept from
  // the call before, as that call painted them, then the band.
  if (heights.empty()) {
    lines(in, n, int(in.height) - n);
    return out;
  }
  int bandEnd = 0, keepOrigin = 0;
  for (size_t i = 0; bandEnd < int(in.height); ++i) {
    int h = i < heights.size() ? int(heights[i]) : int(in.height) - bandEnd;
    h = std::min(std::max(h, 1), int(in.height) - bandEnd);
    const int origin = i == 0 ? 0 : keepOrigin;
    bandEnd += h;
    const int end = bandEnd - std::min(n, bandEnd - origin);
    const int from = origin + std::min(n, end - origin);
    keepOrigin = std::max(origin, end - n);
    const Image work = out;
    lines(work, from, end);
  }
  return out;
}

// A page: paper with noise, strokes, dots and light specks.
Image Page(UInt32 w, UInt32 h, UInt32 bits, unsigned seed, UInt32 strokeEvery = 17,
           UInt32 dotEvery = 60) {
  Image im(w, h, bits, bits == 24 ? 1 : 0);
  std::mt19937 rng(seed);
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x)
      for (int c = 0; c < im.Channels(); ++c) {
        const int v = (x % strokeEvery < 3 && y % 23 < 15 ? 30 : 226) + int(rng() % 5) - 2;
        im.Set(x, y, c, im.Wide() ? UInt16(v * 257 + int(rng() % 256)) : UInt16(v));
      }
  for (int i = 0; i < int(w * h / dotEvery); ++i) {
    const UInt32 x = rng() % (w - 4), y = rng() % (h - 4), size = 1 + rng() % 3;
    Dot(im, x, y, size, rng() % 3 ? UInt8(40 + rng() % 60) : 255);
  }
  return im;
}

}  // namespace

TEST(DustScratchText, OneBandEqualsReference) {
  for (UInt32 bits : {8u, 16u, 24u, 48u})
    for (UInt16 radius10 : {5, 10, 20, 30, 45}) {
      Block k = TextBlock(radius10);
      const auto container = Container(k);
      const Image in = Page(53, 47, bits, bits + radius10);
      const Image expected = TextReference(in, ParamOf(container, 0x1000));
      ASSERT_FALSE(SameImage(expected, in));
      const RunResult r = Filter(in, container, {}, 0, 0x1000);
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected)) << bits << " r" << radius10;
    }
  // Wide windows on a page with sparse strokes: many candidates a line, whole
  // windows painted, and lines long enough for the vector passes.
  for (UInt32 bits : {8u, 24u, 48u}) {
    const auto container = Container(TextBlock(80));
    const Image in = Page(181, 60, bits, bits, 90, 500);
    const Image expected = TextReference(in, ParamOf(container, 0x1000));
    ASSERT_FALSE(SameImage(expected, in));
    const RunResult r = Filter(in, container, {}, 0, 0x1000);
    ASSERT_EQ(r.status, kMurl2OK);
    EXPECT_TRUE(SameImage(r.out, expected)) << bits << " wide";
  }
}

// Paper with noise and dark and light specks of 1 to 4 pixels, one per
// `area` pixels, on a slope of `slope` levels per 8 pixels (every 40 levels it
// falls back, an edge; a falling slope rises back).
Image SpeckledPaper(UInt32 w, UInt32 h, UInt32 bits, unsigned seed, int slope, UInt32 area) {
  Image im(w, h, bits, bits == 24 ? 2 : 0);
  std::mt19937 rng(seed);
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x)
      for (int c = 0; c < im.Channels(); ++c) {
        const int v = 170 + int(x) * slope / 8 % 40 + 4 * c + int(rng() % 5) - 2;
        im.Set(x, y, c, im.Wide() ? UInt16(v * 257 + int(rng() % 256)) : UInt16(v));
      }
  for (UInt32 i = 0; i < w * h / area; ++i) {
    const UInt32 x = rng() % (w - 4), y = rng() % (h - 4), size = 1 + rng() % 4;
    Dot(im, x, y, size, rng() % 2 ? 20 : 250);
  }
  return im;
}

// Square windows are counted a vector at a time, with the medians among a few
// levels round a guess (on a slope the guess often misses and the histograms
// decide), and specks are painted a row at a time: at each width the
// processor has, still the reference, windows of one to three vectors a row.
// The window extremes are found in strips of 1024 columns: the wide pages
// put specks on both sides of a strip's edge, and one a single column wide.
TEST(DustScratchText, SpeckledPagesEqualReferenceAtEachWidth) {
  struct Case {
    UInt32 width, height, bits;
    UInt16 radius10;
    int slope;
    UInt8 keep = 6;  // keep widths: narrow ones leave the medians outside the band
  };
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (const Case& c :
         {Case{150, 60, 8, 80, 0}, Case{150, 60, 16, 80, 3}, Case{150, 60, 24, 80, 3},
          Case{150, 60, 24, 80, -3}, Case{150, 60, 48, 80, 0}, Case{150, 60, 48, 80, 3},
          Case{90, 40, 24, 30, 2}, Case{90, 40, 48, 10, 0}, Case{160, 90, 24, 200, 0},
          Case{160, 90, 48, 200, 0}, Case{150, 60, 24, 80, 3, 1}, Case{150, 60, 24, 80, -3, 1},
          Case{1100, 30, 24, 80, 2}, Case{2049, 24, 48, 80, 0}}) {
      Block k = TextBlock(c.radius10);
      k.text[0].darkKeep = k.text[0].lightKeep = c.keep;
      const auto container = Container(k);
      const Image in = SpeckledPaper(c.width, c.height, c.bits, c.bits + c.radius10, c.slope,
                                     c.radius10 > 100 ? 800 : 100);
      const Image expected = TextReference(in, ParamOf(container, 0x1000));
      ASSERT_FALSE(SameImage(expected, in)) << c.bits << " r" << c.radius10;
      const RunResult r = Filter(in, container, {}, 0, 0x1000);
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level) << " " << c.bits
                                              << " r" << c.radius10 << " slope " << c.slope;
    }
  }
}

// Green decides: specks in red or blue alone are no specks, and the levels
// read as the lines are copied in are green's. In one band the output is the
// reference's; in bands (whose kept lines are painted before the next band
// reads them) it is the same at every width.
TEST(DustScratchText, SpecksOfOneChannelAtEachWidth) {
  const auto container = Container(TextBlock(50));
  for (UInt32 bits : {24u, 48u}) {
    Image in = SpeckledPaper(150, 70, bits, bits + 7, 2, 400);
    std::mt19937 rng(bits);
    for (int i = 0; i < 60; ++i) {
      const UInt32 x = rng() % 148, y = rng() % 68, c = i % 2 ? 0 : 2;
      for (UInt32 d = 0; d < 4; ++d)
        in.Set(x + d % 2, y + d / 2, int(c), UInt16(in.Wide() ? 20 * 257 : 20));
    }
    const Image expected = TextReference(in, ParamOf(container, 0x1000));
    ASSERT_FALSE(SameImage(expected, in)) << bits;
    const std::vector<UInt32> heights = RandomHeights(bits + 7, 9);
    RunResult banded;
    for (vx::ProcessorLevel level :
         {vx::ProcessorLevel::kBaseline, vx::ProcessorLevel::kAvx2, vx::ProcessorLevel::kAvx512}) {
      if (!vx::ProcessorReaches(level)) continue;
      const vx::ScopedProcessorLevel forced(level);
      const RunResult whole = Filter(in, container, {}, 0, 0x1000);
      const RunResult r = Filter(in, container, heights, 0, 0x1000);
      ASSERT_EQ(whole.status, kMurl2OK);
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(whole.out, expected)) << vx::ProcessorLevelName(level) << " " << bits;
      if (level == vx::ProcessorLevel::kBaseline)
        banded = r;
      else
        EXPECT_TRUE(SameImage(r.out, banded.out))
            << vx::ProcessorLevelName(level) << " " << bits << " in bands";
    }
  }
}

// The extremes down the columns go a strip of a vector at a time, the last
// strip flush with the right edge, and end at the block of rows holding the
// last window: pages a column either side of one, two and four vectors
// wide, with as many rows as a block of seven holds, one more and one less.
TEST(DustScratchText, ColumnStripsAndRowBlocksEqualReferenceAtEachWidth) {
  const auto container = Container(TextBlock(30));
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 w : {15u, 17u, 31u, 33u, 63u, 65u, 255u, 257u})
      for (UInt32 h : {27u, 28u, 29u}) {
        const Image in = SpeckledPaper(w, h, 24, w + h, 2, 40);
        const Image expected = TextReference(in, ParamOf(container, 0x1000));
        const RunResult r = Filter(in, container, {}, 0, 0x1000);
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected))
            << vx::ProcessorLevelName(level) << " " << w << " x " << h;
      }
  }
}

// A line whose window lies inside its band is read in the band where the
// caller holds it, the others in the work buffer; a band handed in its
// destination buffer is all copied into the work buffer first. Bands of one
// line, of a few, and long ones, at each width: the same output either way
// (corrections of the lines kept carry into the next band, so bands are not
// the one-band reference).
TEST(DustScratchText, BandsReadInPlaceAsCopiedAtEachWidth) {
  struct Case {
    UInt32 width, height, bits;
    UInt16 radius10;
    UInt32 area = 100;  // pixels a speck
  };
  // Dense specks put counted windows at a band's last rows, near the right
  // end, where the counts read up to the band's last byte.
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (const Case& c :
         {Case{150, 90, 8, 80}, Case{150, 90, 24, 80}, Case{150, 90, 48, 80}, Case{70, 40, 24, 10},
          Case{70, 40, 48, 5}, Case{40, 90, 24, 20, 14}, Case{40, 90, 48, 20, 14}}) {
      const auto container = Container(TextBlock(c.radius10));
      const Image in = SpeckledPaper(c.width, c.height, c.bits, c.bits + c.radius10, 2, c.area);
      for (unsigned split = 0; split < 3; ++split) {
        const std::vector<UInt32> heights = split == 0 ? std::vector<UInt32>{}
                                            : split == 1
                                                ? RandomHeights(c.bits + VectorBytes(level), 6)
                                                : RandomHeights(c.bits + c.radius10, 45);
        const RunResult copied = Filter(in, container, heights, 0, 0x1000, 300, true);
        const RunResult r = Filter(in, container, heights, 0, 0x1000);
        ASSERT_EQ(copied.status, kMurl2OK);
        ASSERT_EQ(r.status, kMurl2OK);
        ASSERT_FALSE(SameImage(copied.out, in)) << c.bits << " r" << c.radius10;
        EXPECT_TRUE(SameImage(r.out, copied.out)) << vx::ProcessorLevelName(level) << " " << c.bits
                                                  << " r" << c.radius10 << " split " << split;
      }
    }
  }
}

// A speck's border read from the levels, the column extremes and gathered
// red and blue: one border point at the edge of the background band or of
// the red and blue spread, or just past it, on each side of the window. The
// speck lies where the candidates are sought a wide vector at a time, and
// where one pixel at a time.
TEST(DustScratchText, BorderPointsAtTheBandEdgesAtEachWidth) {
  struct Case {
    int dx, dy, channel, level;
    bool corrected;
  };
  // Dark specks on 200: band 188..200, red and blue spread at most 12.
  const Case dark[] = {{-8, -8, 0, 189, true}, {-8, -8, 0, 188, false}, {-8, 3, 2, 189, true},
                       {-8, 3, 2, 188, false}, {5, 8, 0, 211, true},    {5, 8, 0, 212, false},
                       {8, -2, 2, 212, false}, {2, -8, 1, 188, true},   {2, -8, 1, 187, false},
                       {8, 4, 1, 187, false},  {8, 8, 1, 187, false},   {-8, 8, 1, 188, true},
                       {8, -3, 1, 188, true},  {-8, 5, 1, 187, false}};
  // Light specks on 100: band 100..112.
  const Case light[] = {{0, 8, 1, 112, true},  {0, 8, 1, 113, false},   {-8, 0, 1, 113, false},
                        {8, -8, 1, 112, true}, {-5, -8, 1, 113, false}, {3, -8, 2, 89, true},
                        {3, -8, 2, 88, false}, {8, 2, 1, 112, true},    {8, 6, 1, 113, false},
                        {-8, -4, 1, 112, true}};
  const auto container = Container(TextBlock(80));
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : {24u, 48u})
      for (bool isLight : {false, true})
        for (const Case& c : isLight ? std::vector<Case>(std::begin(light), std::end(light))
                                     : std::vector<Case>(std::begin(dark), std::end(dark)))
          for (UInt32 x : {20u, 75u}) {
            const UInt8 paper = isLight ? 100 : 200, speck = isLight ? 250 : 40;
            Image page(90, 36, bits);
            page.Fill(paper);
            page.Paint(x, 18, speck);
            page.Set(UInt32(int(x) + c.dx), UInt32(18 + c.dy), c.channel,
                     bits == 48 ? UInt16(c.level * 257) : UInt16(c.level));
            const RunResult r = Filter(page, container, {}, 0, 0x1000);
            ASSERT_EQ(r.status, kMurl2OK);
            const std::string where = std::string(vx::ProcessorLevelName(level)) + " " +
                                      std::to_string(bits) + " " + std::to_string(x) + " (" +
                                      std::to_string(c.dx) + ", " + std::to_string(c.dy) + ") " +
                                      std::to_string(c.channel) + " " + std::to_string(c.level);
            EXPECT_EQ(r.out.Level(x, 18, 1) != speck, c.corrected) << where;
            EXPECT_TRUE(SameImage(r.out, TextReference(page, ParamOf(container, 0x1000)))) << where;
          }
  }
}

// Pixels of one speck are specks side by side. The first one's median can
// lie outside its keep band: what it painted must still be painted again by
// the next, though the column the next window adds needs nothing. Here the
// 5 x 5 window at (10, 5) has median 196 and the one at (11, 5) 200, and
// the band kept is 200 alone.
TEST(DustScratchText, MedianOutsideTheKeepBandPaintedAgain) {
  Block k = TextBlock(20);
  k.text[0].darkBackground = 8;
  k.text[0].darkKeep = 0;
  const auto container = Container(k);
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : {8u, 24u, 48u}) {
      Image page(24, 11, bits);
      page.Fill(200);
      for (UInt32 y = 3; y <= 7; ++y) page.Paint(8, y, 196);
      for (UInt32 x = 9; x <= 12; ++x) {
        page.Paint(x, 3, 196);
        page.Paint(x, 7, 196);
      }
      Dot(page, 10, 5, 1, 40);
      Dot(page, 11, 5, 1, 40);
      Image expected(24, 11, bits);
      expected.Fill(200);
      for (UInt32 y = 3; y <= 7; ++y) expected.Paint(8, y, 196);
      const RunResult r = Filter(page, container, {}, 0, 0x1000);
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level) << " " << bits;
      EXPECT_TRUE(SameImage(r.out, TextReference(page, ParamOf(container, 0x1000))));
    }
  }
}

// Of a window beside a clean one only its new columns are looked at, and
// a column another window has painted is read as painted. Here the dark
// speck at (8, 6) and (9, 6), on 92 with one 100 beside, keeps 88 to 100;
// the speck at (13, 2), on 110 from column 12 on, paints 110 over column 11
// down to row 4, the first row of the speck's windows, which its second
// pixel must paint 92 again.
TEST(DustScratchText, ColumnPaintedBesideIsLookedAtAgain) {
  Block k = TextBlock(20);
  k.text[0].darkBackground = 24;
  k.text[0].darkKeep = 12;
  k.text[0].lightMin = 100;
  const auto container = Container(k);
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : {8u, 16u, 24u, 48u}) {
      Image page(18, 10, bits);
      page.Fill(92);
      for (UInt32 y = 0; y < 10; ++y)
        for (UInt32 x = 12; x < 18; ++x) page.Paint(x, y, 110);
      page.Paint(7, 7, 100);
      page.Paint(8, 6, 20);
      page.Paint(9, 6, 20);
      page.Paint(13, 2, 20);
      const RunResult r = Filter(page, container, {}, 0, 0x1000);
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_EQ(r.out.Level(11, 3, 0), 110) << vx::ProcessorLevelName(level) << " " << bits;
      EXPECT_EQ(r.out.Level(11, 4, 0), 92) << vx::ProcessorLevelName(level) << " " << bits;
      EXPECT_TRUE(SameImage(r.out, TextReference(page, ParamOf(container, 0x1000))))
          << vx::ProcessorLevelName(level) << " " << bits;
    }
  }
}

// The medians are counted among a few levels round a guess, the window's
// left edge: a dark speck on flat grey 120 whose left edge lies `off` above
// 120 in red and half as far below in blue. Each median lies just past the
// levels first counted, on its own side, and a second count finds it, but
// for red at 20 either way, which lies past the second count too: the
// histograms find it.
TEST(DustScratchText, GuessOffTheMedianEitherWayAtEachWidth) {
  Block k = TextBlock(20);
  k.text[0].darkBackground = 24;
  const auto container = Container(k);
  const UInt32 px = 6, py = 5;
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : {24u, 48u})
      for (int off : {8, -8, 20, -20}) {
        SCOPED_TRACE(testing::Message()
                     << vx::ProcessorLevelName(level) << " " << bits << " bits, off " << off);
        Image page(14, 11, bits);
        page.Fill(120);
        page.Paint(px, py, 20);
        const int edge[3] = {120 + off, 120, 120 - off / 2};
        for (int c = 0; c < 3; ++c)
          page.Set(px - 2, py, c, page.Wide() ? UInt16(edge[c] * 257) : UInt16(edge[c]));
        const RunResult r = Filter(page, container, {}, 0, 0x1000);
        ASSERT_EQ(r.status, kMurl2OK);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(r.out.Level(px, py, c), 120) << c;
        EXPECT_EQ(r.out.Level(px - 2, py, 0), 120 + off);
        EXPECT_TRUE(SameImage(r.out, TextReference(page, ParamOf(container, 0x1000))));
      }
  }
}

// Dark specks on a background of ten levels in a pattern, so that the
// medians fall on each of a guess count's steps, below and above them, and
// the counts of a column's samples at or below a step run from none to the
// whole side. Windows of each side up to a row of one vector of samples and
// one past it, in grey and colour, at each width: the output is the
// reference's.
TEST(DustScratchText, GuessCountsOfEachSideAndStepEqualReference) {
  Block k = TextBlock(10);
  k.text[0].darkBackground = 24;
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : {8u, 16u, 24u, 48u}) {
      const UInt32 largest = bits == 8 || bits == 16 ? 16 : 11;
      for (UInt32 n = 1; n <= largest; ++n) {
        SCOPED_TRACE(testing::Message()
                     << vx::ProcessorLevelName(level) << " " << bits << " bits, reach " << n);
        k.text[0].radius10 = UInt16(10 * n);
        const auto container = Container(k);
        Image page(12 * n + 12, 2 * n + 3, bits);
        for (UInt32 y = 0; y < page.height; ++y)
          for (UInt32 x = 0; x < page.width; ++x)
            for (int c = 0; c < page.Channels(); ++c) {
              const int level = 120 + int((x * 5 + y * (3 + c) + x * y) % 10);
              page.Set(x, y, c, page.Wide() ? UInt16(level * 257) : UInt16(level));
            }
        for (UInt32 x = n + 1; x + n + 1 < page.width; x += n + 2) page.Paint(x, n + 1, 20);
        const Image expected = TextReference(page, ParamOf(container, 0x1000));
        ASSERT_FALSE(SameImage(expected, page));
        const RunResult r = Filter(page, container, {}, 0, 0x1000);
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected));
      }
    }
  }
}

// In 16 bits a pixel is set against the one to its left by the whole
// sample: a pixel one step lighter than a dark one on its left, in the same
// level, is not a dark speck. Here the dark pixel at (5, 4) has a stroke in
// its window and is left alone; the one at (6, 4), 10 lighter, is left too.
TEST(DustScratchText, SixteenBitPixelLighterInTheSameLevelIsNoDarkSpeck) {
  const auto container = Container(TextBlock(20));
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : {16u, 48u}) {
      Image page(16, 9, bits);
      page.Fill(200);
      for (UInt32 y = 0; y < 9; ++y) page.Paint(3, y, 100);
      page.Paint(5, 4, 20);
      for (int c = 0; c < page.Channels(); ++c) page.Set(6, 4, c, 20 * 257 + 10);
      const RunResult r = Filter(page, container, {}, 0, 0x1000);
      ASSERT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, page)) << vx::ProcessorLevelName(level) << " " << bits;
      EXPECT_TRUE(SameImage(r.out, TextReference(page, ParamOf(container, 0x1000))))
          << vx::ProcessorLevelName(level) << " " << bits;
    }
  }
}

// Runs the text rule at each vector width on paper of level 200 marked by
// `mark`, and expects plain paper back.
template <class Mark>
void ExpectPlainPaperAtEachWidth(UInt16 radius10, UInt32 w, UInt32 h,
                                 std::initializer_list<UInt32> formats, Mark mark) {
  const auto container = Container(TextBlock(radius10));
  for (vx::ProcessorLevel level : ReachedLevels()) {
    const vx::ScopedProcessorLevel forced(level);
    for (UInt32 bits : formats) {
      Image page(w, h, bits), expected(w, h, bits);
      page.Fill(200);
      mark(page);
      expected.Fill(200);
      const RunResult r = Filter(page, container, {}, 0, 0x1000);
      EXPECT_EQ(r.status, kMurl2OK);
      EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level) << " " << bits;
    }
  }
}

// The window extremes are found in strips of 1024 columns and along each
// line in strips of 1024 windows: a dot at every column round the edges,
// each alone in its window, is removed.
TEST(DustScratchText, DotsRoundTheExtremesStripEdgesRemoved) {
  ExpectPlainPaperAtEachWidth(80, 1100, 156, {24u, 48u}, [](Image& page) {
    for (UInt32 k = 0; k < 40; ++k) Dot(page, 1008 + k, 9 + k % 9 * 17, 1, 40);
  });
}

// The candidates of a line are sought a vector at a time, the last vector
// cut short: dots at the first and last column examined are removed, on
// lines of one vector less a pixel, one, one and a pixel, and two less and
// more a pixel.
TEST(DustScratchText, DotsAtTheLinesEndsRemoved) {
  for (UInt32 examined : {63u, 64u, 65u, 127u, 129u})
    ExpectPlainPaperAtEachWidth(20, examined + 4, 12, {8u, 24u, 48u}, [examined](Image& page) {
      Dot(page, 2, 3, 1, 40);
      Dot(page, examined + 1, 8, 1, 40);
    });
}

// A line's window extremes are made 64 windows at a time from two vectors
// of levels, doubling the levels an entry covers pass by pass. For windows
// of each reach (no doubling up to five, then two or three entries a
// window; the widest window's levels fill both vectors), dark and light
// dots are removed at the first and last window of a vector and where a
// window first reaches into the next vector, on lines of one vector of
// windows and a window either side of two.
TEST(DustScratchText, DotsOfEachReachAtTheVectorsEdgesRemoved) {
  for (UInt32 n : {1u, 2u, 3u, 6u, 12u, 16u, 25u, 32u})
    for (UInt32 examined : {64u, 127u, 129u}) {
      std::vector<UInt32> at;  // the dots' windows along the line
      for (UInt32 i : {0u, 63u - n, 63u, 64u, 127u - n, 128u})
        if (i < examined) at.push_back(i);
      SCOPED_TRACE("r" + std::to_string(n) + ", " + std::to_string(examined) + " windows");
      const UInt32 apart = 2 * n + 2;  // each dot alone in its window
      const UInt32 h = UInt32(at.size()) * apart + 2 * n;
      ExpectPlainPaperAtEachWidth(UInt16(10 * n), examined + 2 * n, h, {8u, 48u}, [&](Image& page) {
        for (UInt32 k = 0; k < at.size(); ++k)
          Dot(page, n + at[k], n + k * apart, 1, k % 2 ? 250 : 40);
      });
    }
}

// The largest window's rows are 65 levels, more than a vector: a speck's
// painting reaches its corners and its last column. The level 190 lies
// outside the band kept (194..200) but is no speck itself. The speck's
// second pixel, already painted, finds 190 in its window's new last row,
// at the last level of the row's first vector.
TEST(DustScratchText, LargestWindowPaintedToItsCorners) {
  ExpectPlainPaperAtEachWidth(320, 96, 80, {8u, 24u, 48u}, [](Image& page) {
    Dot(page, 40, 40, 1, 40);
    Dot(page, 40, 41, 1, 40);
    for (const auto& [x, y] :
         {std::pair{8u, 8u}, {72u, 8u}, {8u, 72u}, {72u, 72u}, {72u, 41u}, {71u, 73u}})
      page.Paint(x, y, 190);
  });
}

TEST(DustScratchText, ExactBackgroundWithZeroWidth) {
  Block k = TextBlock(20);
  k.text[0].darkBackground = k.text[0].darkKeep = 0;
  Image page(50, 20, 8);
  page.Fill(230);
  for (UInt32 y = 0; y < 20; ++y)
    for (UInt32 x = 25; x < 50; ++x) page.Set(x, y, 0, UInt8(229 + (x + y) % 2));
  Dot(page, 10, 10, 1, 40);  // on a background of exactly the maximum
  Dot(page, 37, 10, 1, 40);  // on one that wavers by a level
  const RunResult r = Filter(page, Container(k), {}, 0, 0x1000);
  ASSERT_EQ(r.status, kMurl2OK);
  EXPECT_EQ(r.out.Level(10, 10, 0), 230);
  EXPECT_EQ(r.out.Level(37, 10, 0), 40);
}

TEST(DustScratchText, LinesHeldAndSpecksAcrossBands) {
  const auto container = Container(TextBlock(30));  // margins 3
  Image page(30, 40, 8);
  page.Fill(220);
  Dot(page, 10, 19, 3, 20);  // straddles the first band's end
  const RunResult r = Filter(page, container, {20, 5}, 0, 0x1000);
  ASSERT_EQ(r.status, kMurl2OK);
  EXPECT_EQ(r.linesOut, (std::vector<UInt32>{14, 5, 21}));  // 20 - 3 held - 3 above them
  Image clean(30, 40, 8);
  clean.Fill(220);
  EXPECT_TRUE(SameImage(r.out, clean));
}

// The lines a band keeps for the next carry the corrections already painted
// into them, and the next call's windows read them so: on paper crowded with
// specks the output depends on where the bands are cut, and equals a
// reference that processes each call's lines from that call's work image.
TEST(DustScratchText, KeptLinesAsPaintedAreTheNextBandsWorkImage) {
  const std::vector<std::vector<UInt32>> cuts = {{9, 12, 10, 11},       {16, 16, 16},
                                                 {8, 8, 8, 8, 8, 8, 8}, {40},
                                                 {3, 3, 3, 3, 3, 3},    {5, 2, 6, 1, 4, 9}};
  for (UInt32 bits : {8u, 24u, 48u})
    for (UInt16 radius10 : {20, 30}) {
      const auto container = Container(TextBlock(radius10));
      const Image in = SpeckledPaper(70, 64, bits, bits + radius10, 0, 25);
      for (const auto& bands : cuts) {
        const RunResult r = Filter(in, container, bands, 0, 0x1000);
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, TextReference(in, ParamOf(container, 0x1000), bands)))
            << bits << " bits, r" << radius10 << ", first band " << bands[0];
      }
    }
}

// Bands tall enough that most lines read them where the caller holds them,
// the kept lines and the band's first lines taken into the keep buffer the
// last call filled: still the reference, with counted windows at a band's
// first and last rows and at the right end. Rough rows round the second
// band's first line read in place send its runs to windows kept from the
// line above, whose top row lies just inside the band.
TEST(DustScratchPhoto, BandsReadInPlaceEqualReferenceAtEachWidth) {
  struct Case {
    UInt32 width, height, bits;
    UInt16 radius10;
  };
  for (const Case& c : {Case{150, 120, 8, 80}, Case{150, 120, 24, 80}, Case{150, 120, 48, 80},
                        Case{97, 70, 16, 25}, Case{97, 70, 24, 25}}) {
    const auto container = Container(PhotoBlock(c.radius10));
    Image in = Speckled(c.width, c.height, c.bits, c.bits + c.radius10 + 1);
    // Bands of 40: the second call keeps 16 lines from line 24, and reads
    // the band in place from line 49 at radius 8.
    std::mt19937 rng(c.bits);
    for (UInt32 y = 44; y < 53; ++y)
      for (UInt32 x = 0; x < c.width; ++x) in.Paint(x, y, UInt8(rng()));
    const Image expected = PhotoReference(in, ParamOf(container, 0x3000));
    for (vx::ProcessorLevel level : ReachedLevels()) {
      const vx::ScopedProcessorLevel forced(level);
      for (unsigned split = 0; split < 2; ++split) {
        const std::vector<UInt32> heights = split == 0
                                                ? RandomHeights(c.bits + VectorBytes(level), 45)
                                                : std::vector<UInt32>{40, 40, 40};
        const RunResult r = Filter(in, container, heights);
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_TRUE(SameImage(r.out, expected)) << vx::ProcessorLevelName(level) << " " << c.bits
                                                << " r" << c.radius10 << " split " << split;
      }
    }
  }
}

// A caller may hand the band in its own destination buffer: the output is
// the same as from a separate one, in every mode and over any band split.
TEST(DustScratchFilter, BandInItsDestinationBuffer) {
  for (UInt32 bits : {8u, 24u, 48u})
    for (const bool text : {false, true}) {
      const auto container = Container(text ? TextBlock(30) : PhotoBlock(25));
      const SInt16 type = text ? 0x1000 : 0x3000;
      const Image in = text ? Page(41, 57, bits, bits) : Speckled(41, 57, bits, bits);
      const std::vector<UInt32> heights = RandomHeights(bits + text, 9);
      const RunResult apart = Filter(in, container, heights, 0, type);
      const RunResult inPlace = Filter(in, container, heights, 0, type, 300, true);
      ASSERT_EQ(apart.status, kMurl2OK);
      ASSERT_EQ(inPlace.status, kMurl2OK);
      ASSERT_FALSE(SameImage(apart.out, in)) << bits << (text ? " text" : " photo");
      EXPECT_TRUE(SameImage(inPlace.out, apart.out)) << bits << (text ? " text" : " photo");
    }
}

TEST(DustScratchFilter, CopyModePassesAndCounts) {
  Block k = PhotoBlock(20);
  k.types = {{0x3000, 0}};
  const Image in = Scene(23, 50, 24, 1);
  const RunResult r = Filter(in, Container(k), {7, 13, 1}, 2, 0x3001);
  ASSERT_EQ(r.status, kMurl2OK);
  EXPECT_TRUE(SameImage(r.out, in));
  EXPECT_EQ(r.linesOut, (std::vector<UInt32>{7, 13, 1, 29}));
  EXPECT_EQ(r.originY, (std::vector<UInt32>{0, 7, 20, 21}));
}

TEST(DustScratchFilter, LineTotalsAddUpInEveryMode) {
  for (UInt16 type : {0x3000, 0x1000, 0xF000})
    for (UInt16 radius10 : {5, 10, 31, 320})
      for (UInt32 height : {1u, 2u, 7u, 70u}) {
        Block k = PhotoBlock(radius10, 2, std::min<UInt16>(32, radius10 / 10 + 2));
        k.text[0].radius10 = radius10;
        const Image in = Scene(9, height, 16, height);
        const RunResult r = Filter(in, Container(k), RandomHeights(height + radius10, 5), 0, type);
        ASSERT_EQ(r.status, kMurl2OK);
        EXPECT_EQ(r.out.height, height) << type << " " << radius10;
      }
}

TEST(DustScratchFilter, MemoryShortage) {
  const auto container = Container(PhotoBlock(20));
  const Image in = Scene(20, 30, 8, 2);
  // One band: only the work buffer is needed, never a keep buffer.
  vx::FailAllocationsAfter(1, 100);
  EXPECT_EQ(Filter(in, container, {}).status, kMurl2OK);
  vx::FailNextAllocations(0);
  // A block is tried in temporary memory and then in the heap.
  vx::FailAllocationsAfter(1, 2);  // the first band's keep buffer
  EXPECT_EQ(Filter(in, container, {10}).status, kMurl2NoMemory);
  vx::FailNextAllocations(2);
  EXPECT_EQ(Filter(in, container, {10}).status, kMurl2NoMemory);
  vx::FailNextAllocations(0);
  // The failed image is closed; a later band of it is refused and a new one runs.
  tagMURL2_IMAGE_INFO src{20, 23, 5, 0, 0xFFFFFFFF, 300, 300, 8, 0}, dst{};
  std::vector<UInt8> out(23 * 10);
  EXPECT_EQ(Murl2Execute(&dst, out.data(), &src, in.pixels.data(), 0, 0x3000, Product(),
                         container.data(), UInt32(container.size())),
            kMurl2BadState);
  EXPECT_EQ(Filter(in, container, {10}).status, kMurl2OK);
  // A band laid out unlike the first is refused.
  src = {20, 23, 5, 0, 0xFFFFFFFF, 300, 300, 8, kMurl2FirstBand};
  ASSERT_EQ(Murl2Execute(&dst, out.data(), &src, in.pixels.data(), 0, 0x3000, Product(),
                         container.data(), UInt32(container.size())),
            kMurl2OK);
  src = {20, 24, 5, 0, 0xFFFFFFFF, 300, 300, 8, 0};
  EXPECT_EQ(Murl2Execute(&dst, out.data(), &src, in.pixels.data(), 0, 0x3000, Product(),
                         container.data(), UInt32(container.size())),
            kMurl2BadState);
  EXPECT_EQ(Murl2Cancel(), kMurl2OK);
  // The text rule's second keep buffer, made at the second band (after the
  // first band's work buffer, keep buffer and extremes): the image ends and
  // nothing it held is left.
  const auto text = Container(TextBlock(10));
  const size_t live = vx::LiveAllocations();
  vx::FailAllocationsAfter(3, 2);
  EXPECT_EQ(Filter(in, text, {10, 10}, 0, 0x1000).status, kMurl2NoMemory);
  vx::FailNextAllocations(0);
  EXPECT_EQ(vx::LiveAllocations(), live);
  EXPECT_EQ(Filter(in, text, {10, 10}, 0, 0x1000).status, kMurl2OK);
}
