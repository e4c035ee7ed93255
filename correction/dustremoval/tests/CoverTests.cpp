// Detection and cover, stage by stage on small images built for each case.
#include <gtest/gtest.h>

#include <functional>

#include "correction/dustremoval/DustCoverInternal.h"
#include "correction/dustremoval/tests/DustFixture.h"

using namespace dusttest;

namespace {

// A band: visible pixels (grey or colour, 8 or 16 bits) and a map of its
// size, all clean unless a case marks it.
struct Band {
  // vi describes the visible pixels and mi the map, which holds one byte for a pixel whatever the
  // depth of the visible image.
  tagDUST_IMAGE_INFO vi{}, mi{};
  std::vector<UInt8> visible, map;
  tagDUST_CORRECT_PARAM param;
  // Holds pointers to the members above, so a band has to stay where it was built: a copy's
  // context would still point into the first band, and resizing visible or map can leave the
  // pointers stale.
  DustCoverContext c{};

  // The parameters come from Params, which writes the record into a container and reads it back,
  // so a case sets record fields and the stages get what the reader makes of them.
  Band(UInt32 w, UInt32 h, UInt8 channels = 1, UInt8 bits = 8, const Record& r = Record{})
      : param(Params(r)) {
    // A line has no padding: 64 colour pixels of 16 bits take 64 * 3 * 16 / 8 = 384 bytes.
    vi = {w, h, 1200, 1200, w * channels * bits / 8, 4000, 0, channels, bits, 1, 0};
    mi = {w, h, 1200, 1200, w, 4000, 0, 1, 8, 1, 0};
    visible.assign(size_t(vi.bytesPerLine) * h, 0);
    map.assign(size_t(w) * h, kDustMarkClean);
    // The initialisers follow the order of the context's fields. The range of map lines includes
    // both ends, hence h - 1, and the map starts with no offset against the visible lines. Then
    // come the largest sample value and the factor that brings an 8-bit level to the pixel depth.
    c = {visible.data(),
         &vi,
         map.data(),
         &mi,
         &param,
         0,
         0,
         long(h) - 1,
         bits == 16 ? 65535u : 255u,
         bits == 16 ? 256u : 1u,
         10,
         nullptr};
  }
  void Set(UInt32 x, UInt32 y, UInt32 a, UInt32 b = 0, UInt32 cc = 0) {
    const UInt32 s[3] = {a, b, cc};
    WriteDustPixel(visible.data(), &vi, x, y, s);
  }
  UInt32 Get(UInt32 x, UInt32 y, int ch = 0) const {
    UInt32 s[3] = {0, 0, 0};
    ReadDustPixel(visible.data(), &vi, x, y, s);
    return s[ch];
  }
  UInt8& Map(UInt32 x, UInt32 y) { return map[size_t(y) * mi.width + x]; }
};

}  // namespace

TEST(DustCover, SearchPatternsAreDiscs) {
  // The index is the distance in lines from the centre and the value is how far the disc reaches
  // sideways there. {2, 2, 1} reaches 2 pixels on the centre line and the next, and 1 on the
  // outermost.
  const std::vector<std::vector<int>> expected = {{1, 0}, {2, 2, 1}, {4, 4, 3, 2, 1}};
  for (const auto& e : expected) {
    int w[11];
    MakeSearchPattern(int(e.size()) - 1, w);
    EXPECT_EQ(std::vector<int>(w, w + e.size()), e);
  }
  for (int R = 1; R <= 10; ++R) {
    int w[11];
    MakeSearchPattern(R, w);
    EXPECT_EQ(w[0], R);
    for (int k = 0; k <= R; ++k)
      for (int j = 0; j <= R; ++j) EXPECT_EQ(j <= w[k], k <= w[j]) << R << ": " << k << "," << j;
  }
}

TEST(DustCover, ExpansionStaysInsideTheImage) {
  Record r;
  r.expandRadius = 1;
  Band b(8, 5, 1, 8, r);
  b.Map(7, 2) = kDustMarkDefect;
  ASSERT_EQ(ExpandDefect(b.c), kDustOK);
  for (UInt32 y = 0; y < 5; ++y)
    for (UInt32 x = 0; x < 8; ++x) {
      // Radius 1 is the pattern {1, 0}, a cross, so the diagonal neighbours stay clean.
      const UInt8 want = (x == 7 && y == 2) ? kDustMarkDefect
                         : ((x == 6 && y == 2) || (x == 7 && (y == 1 || y == 3)))
                             ? kDustMarkExpanded
                             : kDustMarkClean;
      EXPECT_EQ(b.Map(x, y), want) << x << "," << y;
    }
}

TEST(DustCover, DetectionWithNothingBelowTheThresholds) {
  Band b(64, 48, 3, 16);
  for (UInt32 y = 0; y < 48; ++y)
    for (UInt32 x = 0; x < 64; ++x)
      b.Set(x, y, 1000 * x, 500 * y, 7), b.Map(x, y) = UInt8(150 + (x + y) % 50);
  const auto before = b.visible;
  // The map holds 150 to 199, all above this threshold.
  const UInt16 T = 140;
  const double kB = 3;
  EXPECT_EQ(Extract_Expand_Resample_Average(b.visible.data(), &b.vi, b.map.data(), &b.mi, &T, 0,
                                            &kB, 170, &b.param, 10, nullptr),
            kDustNoDefect);
  EXPECT_EQ(b.visible, before);
}

// A block darker than the frame lowers its threshold; a dark factor above 1
// would take it below 0, and it stays at 0.
TEST(DustCover, DarkBlocksKeepTheirThresholdInRange) {
  for (UInt16 darkNum : {1, 8}) {
    Record r;
    r.blockDarkNum = darkNum;
    r.blockDarkDen = 2;
    Band b(32, 32, 1, 8, r);
    for (UInt8& v : b.map) v = 70;  // a dark block: mean 70 against a frame mean of 200
    b.Map(5, 5) = 10;
    // With 67 the pixel of 10 falls below the threshold and the 70s around it do not. With the
    // threshold held at 0 no map value can be below it, so the stage reports no defect.
    ASSERT_EQ(BlockingDetectDefect(b.c, 100, 3, 200), darkNum == 1 ? kDustOK : kDustNoDefect);
    // G = 100 - (1 - 70/200) * 100 * factor: 67 for a half, below 0 for four.
    EXPECT_EQ(b.Map(5, 5), darkNum == 1 ? kDustMarkDefect : kDustMarkClean);
    EXPECT_EQ(b.Map(6, 6), kDustMarkClean);
  }
}

TEST(DustCover, OctagonMeanOfTheEightNeighbours) {
  // A lone defect has eight neighbours to find, so a minimum of 8 hits is just met and one of 9
  // cannot be; the pixel then keeps both its mark and its value.
  for (UInt16 minHits : {8, 9}) {
    Record r;
    r.octagonMinHits = minHits;
    Band b(5, 5, 3, 8, r);
    for (UInt32 y = 0; y < 5; ++y)
      for (UInt32 x = 0; x < 5; ++x) b.Set(x, y, 10 * x + 50 * y, 200 - 7 * x, 100);
    // Zero is far from the neighbours' values, so a mean that wrongly took in the pixel itself
    // would show.
    b.Set(2, 2, 0, 0, 0);
    b.Map(2, 2) = kDustMarkDefect;
    ASSERT_EQ(OctagonCoverDefect(b.c), kDustOK);
    if (minHits == 9) {
      EXPECT_EQ(b.Map(2, 2), kDustMarkDefect);
      EXPECT_EQ(b.Get(2, 2), 0u);
      continue;
    }
    // The expected value is worked out after the run, which relies on the clean neighbours still
    // holding what was set. Diagonal neighbours weigh 1.414 and straight ones 1, together 9.656,
    // and the quotient is cut to a whole number, not rounded.
    double sum[3] = {}, weights = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (!dx && !dy) continue;
        const double w = (dx && dy) ? 1.414 : 1.0;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += w * b.Get(2 + dx, 2 + dy, ch);
        weights += w;
      }
    EXPECT_EQ(b.Map(2, 2), kDustMarkOctagon);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(b.Get(2, 2, ch), UInt32(sum[ch] / weights)) << ch;
  }
}

TEST(DustCover, CeilingKeepsBrightPixels) {
  Record r;
  r.correctCeiling = 200;
  for (UInt8 bits : {8, 16}) {
    Band b(4, 1, 1, bits, r);
    // The ceiling is given on the 8-bit scale, so at 16 bits the limit of 200 stands for 200 * 256
    // = 51200.
    const UInt32 f = bits == 16 ? 256 : 1;
    b.Set(0, 0, 200 * f);
    // The highest value still under the ceiling: 199 at 8 bits, 51199 at 16. A comparison of the
    // high byte rounded up would refuse it.
    b.Set(1, 0, 199 * f + f - 1);
    const UInt32 v[3] = {5, 0, 0};
    CorrectPixel(b.c, 0, 0, v, kDustMarkOctagon);
    CorrectPixel(b.c, 1, 0, v, kDustMarkOctagon);
    EXPECT_EQ(b.Get(0, 0), 200 * f);
    // A refused pixel gets no mark either, so the map tells which pixels were really replaced.
    EXPECT_EQ(b.Map(0, 0), kDustMarkClean);
    EXPECT_EQ(b.Get(1, 0), 5u);
    EXPECT_EQ(b.Map(1, 0), kDustMarkOctagon);
  }
}

// Colour pixels: with a floor, a pixel at or below it in any channel is
// replaced only by a darker value.
TEST(DustCover, FloorOfColourPixels) {
  Record r;
  r.correctFloor = 20;
  Band b(3, 1, 3, 8, r);
  b.Set(0, 0, 100, 100, 100);
  b.Set(1, 0, 100, 15, 100);
  b.Set(2, 0, 100, 15, 100);
  // The second and third pixels have 15 in one channel, under the floor of 20, and that channel
  // decides for the whole pixel: 120 in its place is refused, 10 is accepted. The first pixel is
  // above the floor throughout and takes the brighter value.
  const UInt32 brighter[3] = {120, 120, 120}, darker[3] = {90, 10, 90};
  CorrectPixel(b.c, 0, 0, brighter, kDustMarkLine);
  CorrectPixel(b.c, 1, 0, brighter, kDustMarkLine);
  CorrectPixel(b.c, 2, 0, darker, kDustMarkLine);
  EXPECT_EQ(b.Get(0, 0), 120u);
  EXPECT_EQ(b.Map(1, 0), kDustMarkClean);
  EXPECT_EQ(b.Get(1, 0, 1), 15u);
  EXPECT_EQ(b.Get(2, 0, 1), 10u);
}

// Runs as long as the pattern limit are left; one shorter is covered when its
// ends are alike, and not when they differ.
TEST(DustCover, PatternRunLength) {
  Record r;
  r.patternMaxRun = 8;
  for (UInt32 run : {7u, 8u}) {
    for (bool alike : {true, false}) {
      // One line: no vertical run can take over.
      Band b(40, 1, 1, 8, r);
      // The texture repeats every 4 pixels: 100, 103, 106, 109. For a run of 7 the pixels beside
      // it, at 9 and 17, are both 103, and a covered run must carry the texture on, giving back
      // the values it had before it was zeroed.
      for (UInt32 x = 0; x < 40; ++x) b.Set(x, 0, 100 + (x % 4) * 3);
      // The pixel just past the run jumps to 200, much further from its counterpart than the
      // record's patternTolerance of 24.
      if (!alike) b.Set(10 + run, 0, 200);
      for (UInt32 x = 10; x < 10 + run; ++x) b.Map(x, 0) = kDustMarkDefect, b.Set(x, 0, 0);
      ASSERT_EQ(PatternCoverDefect(b.c), kDustOK);
      const bool covered = run < 8 && alike;
      for (UInt32 x = 10; x < 10 + run; ++x) {
        EXPECT_EQ(b.Map(x, 0), covered ? kDustMarkPattern : kDustMarkDefect) << run << " " << x;
        if (covered) {
          EXPECT_EQ(b.Get(x, 0), 100 + (x % 4) * 3) << x;
        }
      }
    }
  }
}

// Equal counts on both sides take the left pattern unless the right one's
// range is smaller.
TEST(DustCover, PatternSideChoice) {
  for (UInt32 rightRange : {6u, 5u, 4u}) {
    Band b(16, 1, 1, 8);
    for (UInt32 x = 0; x < 16; ++x) b.Set(x, 0, 100);
    // Left: 4 pixels 100, 105, 100, 105 (range 5) ending at column 5; right:
    // 4 pixels starting at column 10 with the range given.
    for (UInt32 x = 2; x < 6; ++x) b.Set(x, 0, 100 + (x % 2) * 5);
    for (UInt32 x = 10; x < 14; ++x) b.Set(x, 0, 100 + (x % 2) * rightRange);
    b.Set(1, 0, 180), b.Set(14, 0, 180);  // not alike: each pattern stops at 4
    for (UInt32 x = 6; x < 10; ++x) b.Map(x, 0) = kDustMarkDefect, b.Set(x, 0, 0);
    ASSERT_EQ(PatternCoverDefect(b.c), kDustOK);
    // A right range of 5 equals the left one and still takes the left pattern, so the comparison
    // is strict.
    const bool right = rightRange < 5;
    // The chosen pattern is laid from its own first pixel, column 2 or column 10, onto column 6.
    // From the left this gives 100, 105, 100, 105.
    for (UInt32 x = 6; x < 10; ++x)
      EXPECT_EQ(b.Get(x, 0),
                right ? 100 + ((x - 6 + 10) % 2) * rightRange : 100 + ((x - 6 + 2) % 2) * 5)
          << rightRange << " " << x;
  }
}

TEST(DustCover, SmoothingLeavesTheEdgesOfThePairedRange) {
  Band b(6, 6);
  // Uneven values, so that averaging neighbours is bound to change something inside.
  for (UInt32 y = 0; y < 6; ++y)
    for (UInt32 x = 0; x < 6; ++x)
      b.Set(x, y, (x * x * 7 + y * y * 13) % 256), b.Map(x, y) = kDustMarkPattern;
  b.c.d = 1;  // map line y over visible line y + 1: visible lines 1 to 5 paired
  b.c.first = 0;
  b.c.last = 4;
  const auto before = b.visible;
  ASSERT_EQ(AverageDefect(b.c), kDustOK);
  for (UInt32 y = 0; y < 6; ++y)
    for (UInt32 x = 0; x < 6; ++x) {
      const bool edge = y <= 1 || y == 5 || x == 0 || x == 5;
      if (edge) {
        EXPECT_EQ(b.Get(x, y), before[y * 6 + x]) << x << "," << y;
      }
    }
  // Without this the test would also pass if the stage smoothed nothing.
  EXPECT_NE(b.visible, before);
}

TEST(DustCover, LineInterpolationAlongTheBestLine) {
  Band b(9, 9);
  // Gentle across, steep down: the horizontal line has the closest ends.
  for (UInt32 y = 0; y < 9; ++y)
    for (UInt32 x = 0; x < 9; ++x) b.Set(x, y, 20 + 2 * x + 25 * y);
  // Two defects side by side put the ends of the horizontal line at unequal distances from (4, 4):
  // column 3 is 1 away and column 6 is 2 away. Those ends differ by 6, while the pixels above and
  // below, 103 and 153, differ by 50.
  b.Map(4, 4) = b.Map(5, 4) = kDustMarkDefect;
  b.Set(4, 4, 0), b.Set(5, 4, 0);
  ASSERT_EQ(OctagonDiagonalDefect(b.c), kDustOK);
  // The ends are 126 at distance 1 and 132 at distance 2: the nearer counts twice.
  EXPECT_EQ(b.Map(4, 4), kDustMarkLine);
  // (252 + 132) / 3 = 128, which is also what the gradient had at this pixel: 20 + 8 + 100.
  EXPECT_EQ(b.Get(4, 4), (126 * 2 + 132 * 1) / 3u);
}

// The stage's own checks, in their order.
TEST(DustCover, StageChecks) {
  // A case alters a fresh band or the call's arguments through references; nullT stands in for a
  // threshold pointer of null, which a reference to the threshold could not express.
  struct Case {
    const char* what;
    std::function<void(Band&, UInt16&, SInt8&, UInt16&, bool&)> change;
    UInt8 status;
  };
  const std::vector<Case> cases = {
      {"null threshold", [](Band&, UInt16&, SInt8&, UInt16&, bool& nullT) { nullT = true; },
       kDustNullArgument},
      {"dy 16", [](Band&, UInt16&, SInt8& dy, UInt16&, bool&) { dy = 16; }, kDustBadArgument},
      {"interval 0", [](Band&, UInt16&, SInt8&, UInt16& i, bool&) { i = 0; }, kDustBadArgument},
      {"two channels", [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { b.vi.channels = 2; },
       kDustBadChannels},
      {"map of 16 bits", [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { b.mi.bits = 16; },
       kDustBadBits},
      {"resolution",
       [](Band& b, UInt16&, SInt8&, UInt16&, bool&) {
         // All four values change together, so the two images still agree and it is the resolution
         // itself that is refused.
         b.vi.xResolution = b.vi.yResolution = b.mi.xResolution = b.mi.yResolution = 1000;
       },
       kDustBadResolution},
      {"sizes differ", [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { --b.mi.lines; },
       kDustTooSmall},
      {"block method 3",
       [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { b.param.wBlockThresholdMethod = 3; },
       kDustBadParameter},
      {"block size 15", [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { b.param.wBlockSize = 15; },
       kDustBadParameter},
      {"margin over block",
       [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { b.param.wBlockMargin = 33; },
       kDustBadParameter},
      {"radius 11", [](Band& b, UInt16&, SInt8&, UInt16&, bool&) { b.param.wExpandRadius = 11; },
       kDustBadParameter},
      {"T 256", [](Band&, UInt16& T, SInt8&, UInt16&, bool&) { T = 256; }, kDustBadArgument},
      {"offset of the whole band",
       [](Band& b, UInt16&, SInt8& dy, UInt16&, bool&) {
         // 4 lines a step times -5 steps is -20, the full height of the band, so no map line is
         // left over a visible one.
         b.param.wSlideStepY = 4;
         dy = -5;
       },
       kDustTooSmall},
      {"offset beyond a byte",
       [](Band& b, UInt16&, SInt8& dy, UInt16&, bool&) {
         // 10 * 13 = 130 is past 127, the largest signed byte, although 13 steps alone is an
         // accepted dy.
         b.param.wSlideStepY = 10;
         dy = 13;
       },
       kDustBadParameter},
  };
  for (const Case& k : cases) {
    Band b(40, 20);
    b.vi.lines = b.mi.lines = 20;
    UInt16 T = 100, interval = 10;
    SInt8 dy = 0;
    bool nullT = false;
    const double kB = 3;
    // A shift of 130 lines needs a band taller than that, or the case would end in kDustTooSmall
    // as the one before it does. The resizing may move the vectors, so the call below takes their
    // data afresh and does not use b.c.
    if (std::string(k.what) == "offset beyond a byte") {
      b.vi.lines = b.mi.lines = 200;
      b.visible.resize(200 * 40);
      b.map.resize(200 * 40, kDustMarkClean);
    }
    k.change(b, T, dy, interval, nullT);
    EXPECT_EQ(Extract_Expand_Resample_Average(b.visible.data(), &b.vi, b.map.data(), &b.mi,
                                              nullT ? nullptr : &T, dy, &kB, 150, &b.param,
                                              interval, nullptr),
              k.status)
        << k.what;
  }
  // Method 0 needs a block factor strictly between 0 and 1.
  Band b(40, 20);
  b.param.wBlockThresholdMethod = 0;
  const UInt16 T = 100;
  // The excluded upper end of the range. Under method 1 a factor of 3 is accepted, as the
  // detection test above shows.
  const double one = 1.0;
  EXPECT_EQ(Extract_Expand_Resample_Average(b.visible.data(), &b.vi, b.map.data(), &b.mi, &T, 0,
                                            &one, 150, &b.param, 10, nullptr),
            kDustBadParameter);
}
