// The photograph analysis and the version-10 and text curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

namespace {

struct Analysis {
  UInt32 code;
  double gamma;
  UInt16 highlight, shadow;
};

// Runs the version-10 analysis with one fixed set of parameters, so that only the histogram and
// the exposure class vary between tests. The pixel count is summed here and cannot disagree with
// the histogram.
Analysis Analyze(const std::vector<UInt32>& h, UInt16 exposure = 0) {
  UInt32 n = 0;
  for (UInt32 v : h) n += v;
  Analysis a{};
  a.code = AnalyzeGammaPhoto_ver10(h.data(), n, 100, 100, 280, exposure, 5, 5, 0.001f, &a.gamma,
                                   &a.highlight, &a.shadow);
  return a;
}

std::vector<UInt32> Single(int level, UInt32 n = 10000) {
  std::vector<UInt32> h(256, 0);
  h[size_t(level)] = n;
  return h;
}

// A context with its geometry set for `tables` tables of `size` entries.
void Geometry(tagSTAD_CONTEXT* c, UInt32 tables, UInt32 size, UInt32 unit) {
  c->GenerateNumberOfGammaTable = tables;
  c->GenerateGammaTableSize = size;
  c->GenerateGammaUnitSize = unit;
  // The largest output value follows from the entry size: 255 for one byte, 65535 for two.
  c->GenerateGammaUnitRange = unit == 1 ? 255 : 65535;
}

}  // namespace

TEST(StadPhotoAnalysis, ExposureClassesOfSimplePictures) {
  struct Case {
    std::vector<UInt32> h;
    UInt16 exposure;
    UInt32 code;
    UInt16 shadow, highlight;
  };
  // Level 100 alone gives points 99 and 226, which are 127 apart, the least distance the random
  // test below accepts. Levels 0 and 255 alone, and exposure 7, give the whole range.
  const Case cases[] = {
      {Single(100), 0, 0x3048, 99, 226}, {Single(0), 0, 0x3020, 0, 255},
      {Single(255), 0, 0x3000, 0, 255},  {Single(100), 7, 0x3090, 0, 255},
      {Single(100), 8, 0x3048, 99, 226},  // as automatic
  };
  for (const Case& k : cases) {
    const Analysis a = Analyze(k.h, k.exposure);
    // The expected code is printed in hex to tell which case failed, since the loop has no index
    // to show.
    EXPECT_EQ(a.code, k.code) << std::hex << k.code;
    EXPECT_EQ(a.shadow, k.shadow) << std::hex << k.code;
    EXPECT_EQ(a.highlight, k.highlight) << std::hex << k.code;
    EXPECT_TRUE(std::isfinite(a.gamma));
  }
  // Class 6 moves the clipped points by no rule; the change limit still
  // applies.
  std::vector<UInt32> wide(256, 0);
  for (int i = 10; i < 250; ++i) wide[size_t(i)] = 100;
  // The two codes differ only in bit 0x08: the wide picture leaves it clear, the single level sets
  // it.
  EXPECT_EQ(Analyze(wide, 6).code, 0x3080u);
  EXPECT_EQ(Analyze(Single(100), 6).code, 0x3088u);
}

TEST(StadPhotoAnalysis, RandomHistogramsKeepAWideRange) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failure comes
  // back at the same n.
  std::mt19937 random(11);
  for (int n = 0; n < 300; ++n) {
    std::vector<UInt32> h(256, 0);
    const int from = int(random() % 256), to = std::min(255, from + int(random() % 80));
    for (int i = from; i <= to; ++i) h[size_t(i)] = random() % 5000;
    // The random counts may all be zero; the extra pixel rules out an empty histogram.
    h[size_t(from)] += 1;
    const Analysis a = Analyze(h, UInt16(random() % 9));
    ASSERT_GE(int(a.highlight) - int(a.shadow), 127) << n;
    ASSERT_TRUE(std::isfinite(a.gamma) && a.gamma > 0) << n;
  }
}

TEST(StadPhotoAnalysis, LinearMatching) {
  // The points lie exactly on y = 2x + 1, so the fit must return slope 2 and offset 1.
  const double x[3] = {1, 2, 3}, y[3] = {3, 5, 7};
  double a = 0, b = 0;
  ASSERT_EQ(LinearMatching(x, y, 3, &a, &b), 1);
  EXPECT_DOUBLE_EQ(a, 2);
  EXPECT_DOUBLE_EQ(b, 1);
  const double same[2] = {4, 4};
  // The 9 is a marker: a failed fit must leave the caller's value alone.
  a = 9;
  EXPECT_EQ(LinearMatching(same, y, 2, &a, &b), 0) << "all points on one x";
  EXPECT_EQ(a, 9);
  EXPECT_EQ(LinearMatching(x, y, 0, &a, &b), 0);
}

TEST(StadCurves10, StraightThrough) {
  Context ctx;
  std::vector<UInt8> bytes(256);
  Geometry(ctx.get(), 1, 256, 1);
  // With switch 0x33 the histogram and base gamma may be null, and with one table only the first
  // output is given.
  AdaptiveGammaThru_ver10(ctx.get(), nullptr, 0, 0x33, nullptr, nullptr, bytes.data(), nullptr,
                          nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[size_t(i)], i);

  std::vector<UInt16> words(65536);
  Geometry(ctx.get(), 1, 65536, 2);
  EXPECT_EQ(AdaptiveGammaThru_ver10(ctx.get(), nullptr, 0, 0x33, nullptr, nullptr, words.data(),
                                    nullptr, nullptr),
            0x80u);
  // White is reached at 65280, which is 255 * 256, rather than at 65535. Level 40000 therefore
  // maps to 40156, and everything from 65280 on is full white.
  for (UInt32 l : {0u, 1u, 300u, 40000u, 65279u}) EXPECT_EQ(words[l], UInt16(65535ull * l / 65280));
  EXPECT_EQ(words[65280], 65535);
  EXPECT_EQ(words[65535], 65535);

  // Switch 0x11: the base gamma stretched so that its value at 0 becomes 0
  // and its value at 65407 full white.
  std::vector<UInt16> base(65536);
  for (UInt32 j = 0; j < 65536; ++j) base[j] = UInt16(1000 + j / 2);
  // The context only borrows this table: its destructor releases the buffers it allocated, and
  // pBaseGammaR is not among them.
  ctx->pBaseGammaR = base.data();
  AdaptiveGammaThru_ver10(ctx.get(), nullptr, 0, 0x11, nullptr, nullptr, words.data(), nullptr,
                          nullptr);
  // Base runs from 1000 to 33703 at entry 65407, a span of 32703. Entry 30000 reads 16000, so it
  // becomes 15000 / 32703 * 65535, cut to 30059.
  const double span = base[65407] - base[0];
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[30000], UInt16((base[30000] - base[0]) / span * 65535));
  EXPECT_EQ(words[65407], 65535);
  EXPECT_EQ(words[65535], 65535);
}

TEST(StadCurves10, PhotoCalculators) {
  Context ctx;
  std::vector<UInt8> bytes(256);
  Geometry(ctx.get(), 1, 256, 1);
  // The points are passed highlight first, then shadow.
  AdaptiveGammaPhotoCalulateType1(ctx.get(), 1.0, 226, 99, bytes.data());
  for (int i = 0; i <= 99; ++i) ASSERT_EQ(bytes[size_t(i)], 0) << i;
  // With a gamma of 1 the curve is a straight line cut to whole numbers: entry 162 is 63 / 127 *
  // 255 = 126.5, stored as 126.
  for (int i = 100; i < 226; ++i) ASSERT_EQ(bytes[size_t(i)], UInt8((i - 99) / 127.0 * 255)) << i;
  for (int i = 226; i < 256; ++i) ASSERT_EQ(bytes[size_t(i)], 255) << i;

  // A base gamma with one output at both points: a step.
  std::vector<UInt16> base(65536);
  for (UInt32 j = 0; j < 65536; ++j) base[j] = UInt16(j < 30000 ? 500 : 900);
  std::vector<UInt16> words(65536);
  Geometry(ctx.get(), 1, 65536, 2);
  // Both points are 500, so there is no span to stretch. Entries that read 500 become 0 and those
  // that read 900 become white. The argument after the points equals their distance plus one in
  // both calls of this test, 1 here and 65536 below.
  AdaptiveGammaPhotoCalulateType2(ctx.get(), 1.0, 500, 500, 1, base.data(), words.data());
  EXPECT_EQ(words[29999], 0);
  EXPECT_EQ(words[30000], 65535);

  // More than 256 one-byte entries: Type1 is white from W on, Type2 reads
  // the base gamma at 65535 from entry 256 on.
  std::vector<UInt8> long8(4096);
  Geometry(ctx.get(), 1, 4096, 1);
  AdaptiveGammaPhotoCalulateType1(ctx.get(), 1.0, 200, 10, long8.data());
  EXPECT_EQ(long8[200], 255);
  EXPECT_EQ(long8[4095], 255);
  for (UInt32 j = 0; j < 65536; ++j) base[j] = UInt16(j);
  // The marker 7 shows which base entry is read. Without it the last entry would give white; with
  // it every entry that reads position 65535 gives 0.
  base[65535] = 7;
  AdaptiveGammaPhotoCalulateType2(ctx.get(), 1.0, 65535, 0, 65536, base.data(), long8.data());
  EXPECT_EQ(long8[254], 254);
  EXPECT_EQ(long8[256], 0);
  EXPECT_EQ(long8[4095], 0);
}

// The three colour curves on the base-gamma path share one stretch taken
// across the channels.
TEST(StadCurves10, ChannelsShareOneStretch) {
  Context ctx;
  Geometry(ctx.get(), 3, 65536, 2);
  // These are the same numbers that Analyze passes directly: 100, 100, 5, 5 and 0.001.
  ctx->IPPforSTAD.Ver10Parameter[3] = ctx->IPPforSTAD.Ver10Parameter[4] = 100;
  ctx->IPPforSTAD.Ver10Parameter[5] = ctx->IPPforSTAD.Ver10Parameter[6] = 5;
  ctx->IPPforSTAD.fPhotoParameterF1 = 0.001f;
  std::vector<UInt16> r(65536), g(65536), b(65536);
  // Red spans 0 to 65535, green 0 to 32767 and blue 1000 to 33767, so a stretch taken per channel
  // would look clearly different from a shared one.
  for (UInt32 j = 0; j < 65536; ++j) {
    r[j] = UInt16(j);
    g[j] = UInt16(j / 2);
    b[j] = UInt16(1000 + j / 2);
  }
  ctx->pBaseGammaR = r.data(), ctx->pBaseGammaG = g.data(), ctx->pBaseGammaB = b.data();
  std::vector<UInt32> h(256, 0);
  for (int i = 0; i < 256; ++i) h[size_t(i)] = 100;
  std::vector<UInt16> out(3 * 65536);
  // The count 25600 is 256 levels of 100 pixels. The three tables lie one after the other in out,
  // 65536 entries each.
  AdaptiveGammaPhoto_ver10(ctx.get(), h.data(), 25600, 0x22, nullptr, nullptr, out.data(),
                           out.data() + 65536, out.data() + 2 * 65536);
  // Green's own range alone would reach white; sharing the widest stretch
  // (red's maximum, green's minimum) it stays below.
  EXPECT_LT(out[65536 + 65535], 65000);
  EXPECT_EQ(out[65535], 65535);
  for (int c = 0; c < 3; ++c) {
    // Each table is checked on its own, because the values may drop where one ends and the next
    // begins.
    for (UInt32 j = 1; j < 65536; ++j) ASSERT_GE(out[c * 65536 + j], out[c * 65536 + j - 1]);
  }
}

TEST(StadTextCurve, PaperAndInk) {
  Context ctx;
  Geometry(ctx.get(), 1, 65536, 2);
  tagSTAD_PARAMS& p = ctx->IPPforSTAD;
  p.Ver10Parameter[7] = 100, p.Ver10Parameter[8] = 100;
  p.Ver10Parameter[9] = p.Ver10Parameter[10] = 5;
  p.fTextParameterF1 = 0.001f;
  std::vector<UInt32> h(256, 0);
  // Ink at level 30 and paper at level 225. Black and middle are expected one level below these
  // peaks, at 29 and 224, and white on the paper level itself.
  h[30] = 20000, h[225] = 80000;
  h[5] = 1, h[250] = 1;  // single pixels weigh nothing
  double gamma = 0;
  UInt16 white = 0, middle = 0, black = 0;
  // The count includes the two stray pixels: 20000 + 80000 + 2.
  EXPECT_EQ(AnalyzeGammaText(ctx.get(), h.data(), 100002, &gamma, &white, &middle, &black),
            0x1000u);
  EXPECT_EQ(middle, 224);
  EXPECT_EQ(black, 29);
  EXPECT_EQ(white, 225);
  EXPECT_DOUBLE_EQ(gamma, 1.0);

  std::vector<UInt16> table(65536);
  AdaptiveGammaText(ctx.get(), h.data(), 100002, nullptr, nullptr, table.data());
  // The analysis works in 256 levels and the table has 65536 entries, so the points are scaled by
  // 256: s is 7424, top is 57600 and range is 50176.
  const double s = 29 * 256, top = 225 * 256, range = top - s;
  // The expected line is steeper than a plain stretch because the factor 65535 / range enters
  // twice. Level 20000 gives about 21453, and from roughly 45840 on the line is above white and is
  // clipped.
  for (UInt32 l : {7500u, 20000u, 40000u, 57000u}) {
    const double line = std::min(65535.0, 65535.0 * (l - s) / range * 65535.0 / range);
    EXPECT_NEAR(table[l], line, 2.0) << l;
  }
  EXPECT_EQ(table[29 * 256], 0);
  EXPECT_EQ(table[225 * 256], 65535);
  // The paper near white, the ink near black.
  EXPECT_GE(table[225 * 256], 0.95 * 65535);
  // Entry 7808 is the middle of ink level 30, just above the black point, where the line has risen
  // to only about 655.
  EXPECT_LE(table[30 * 256 + 128], 0.10 * 65535);
}

TEST(StadTextCurve, ContrastExponent) {
  struct Case {
    UInt32 field;
    double exponent;
  };
  // The expected exponents fit 2 - field / 100 below 100 and 100 / field above it. A field of 100
  // leaves the line unbent, a lower one darkens the middle and a higher one lightens it.
  const Case cases[] = {{100, 1.0}, {50, 1.5}, {150, 100.0 / 150}};
  for (const Case& k : cases) {
    Context ctx;
    Geometry(ctx.get(), 1, 256, 1);
    tagSTAD_PARAMS& p = ctx->IPPforSTAD;
    p.Ver10Parameter[7] = 100, p.Ver10Parameter[8] = k.field;
    p.Ver10Parameter[9] = p.Ver10Parameter[10] = 5;
    p.fTextParameterF1 = 0.001f;
    std::vector<UInt32> h(256, 0);
    h[0] = 100, h[255] = 300;  // black 0, middle 254, white 255: one arc
    std::vector<UInt8> table(256);
    AdaptiveGammaText(ctx.get(), h.data(), 400, nullptr, nullptr, table.data());
    // value = U * work * ((L - S) / range)^g2 / (L - S), work the line.
    const double l = 100, work = l / 254 * std::trunc(255.0 * 254 / 255);
    // Here work comes to 100, so the value is 255 * (100 / 255)^exponent: about 100, 62 and 136
    // for the three cases. The tolerance of one covers a product that lands just below a whole
    // number before it is cut.
    EXPECT_NEAR(table[100], std::trunc(255 * work * std::pow(l / 255, k.exponent) / l), 1.0)
        << k.field;
  }
}

TEST(StadTextCurve, PointsStayApartAndTheCurveSpansTheRange) {
  std::mt19937 random(5);
  for (int n = 0; n < 100; ++n) {
    Context ctx;
    Geometry(ctx.get(), 1, 256, 1);
    tagSTAD_PARAMS& p = ctx->IPPforSTAD;
    p.Ver10Parameter[7] = random() % 300, p.Ver10Parameter[8] = random() % 201;
    p.Ver10Parameter[9] = p.Ver10Parameter[10] = random() % 50;
    p.fTextParameterF1 = 0.001f;
    std::vector<UInt32> h(256, 0);
    UInt32 total = 0;
    const int from = int(random() % 256), to = std::min(255, from + int(random() % 60));
    // The total is built in the same step as the counts because both functions take it as a
    // separate argument.
    for (int i = from; i <= to; ++i) total += h[size_t(i)] = random() % 3000;
    // At least two pixels are always present, and the total is raised with them.
    h[size_t(from)] += 2, total += 2;
    double gamma;
    UInt16 white, middle, black;
    AnalyzeGammaText(ctx.get(), h.data(), total, &gamma, &white, &middle, &black);
    ASSERT_GE(int(white) - int(black), 127) << n;
    std::vector<UInt8> table(256);
    AdaptiveGammaText(ctx.get(), h.data(), total, nullptr, nullptr, table.data());
    // The table is indexed with the points from the direct analysis call, so this also checks that
    // AdaptiveGammaText arrives at the same points from the same histogram.
    ASSERT_EQ(table[black], 0) << n;
    ASSERT_EQ(table[white], 255) << n;
  }
}

namespace {

tagPHOTO_VER11_PARAMETERS Ver11(SInt32 limit) {
  // Fields not set below stay zero, among them 063 to 066, which the extreme reach test fills in
  // itself.
  tagPHOTO_VER11_PARAMETERS p{};
  p.iPhotoParameter001 = p.iPhotoParameter002 = 100;
  p.iPhotoParameter003 = 280;
  p.iPhotoParameter007 = limit;
  p.iPhotoParameter012 = 1, p.iPhotoParameter013 = 4, p.iPhotoParameter014 = 40;
  p.iPhotoParameter015 = 40, p.iPhotoParameter016 = 4, p.iPhotoParameter017 = 1;
  p.iPhotoParameter021 = 1, p.iPhotoParameter022 = 2, p.iPhotoParameter023 = 4;
  p.iPhotoParameter031 = 1, p.iPhotoParameter032 = 2, p.iPhotoParameter033 = 4;
  return p;
}

}  // namespace

TEST(StadPhotoAnalysis, Version11ChangeLimits) {
  std::vector<UInt32> h(65536, 0);
  // 20000 levels with 3 pixels each make the 60000 passed as the count.
  for (UInt32 i = 20000; i < 40000; ++i) h[i] = 3;
  tagPHOTO_VER11_RESULT r{};
  // A limit of 0 or below: whatever is cut, both pairs of points span the
  // whole range.
  for (SInt32 limit : {0, -10, INT32_MIN}) {
    // INT32_MIN is in the list because its negation does not fit in 32 bits, so a careless sign
    // change would overflow.
    EXPECT_EQ(AnalyzeGammaPhoto_ver11(h.data(), 60000, 0.001, Ver11(limit), &r), 0x3088u) << limit;
    EXPECT_EQ(r.ResultHighlightMax, 65535) << limit;
    EXPECT_EQ(r.ResultShadowMin, 0) << limit;
    EXPECT_TRUE(std::isfinite(r.ResultGamma)) << limit;
  }
  // A wide limit moves nothing.
  EXPECT_EQ(AnalyzeGammaPhoto_ver11(h.data(), 60000, 0.001, Ver11(65535), &r), 0x3080u);
  // The points must nest: shadow at or below the midtone minimum, that below the midtone maximum,
  // and highlight at or above it.
  EXPECT_GE(r.ResultHighlightMax, r.ResultMidtoneMax);
  EXPECT_LE(r.ResultShadowMin, r.ResultMidtoneMin);
  EXPECT_LT(r.ResultMidtoneMin, r.ResultMidtoneMax);
}

// Extreme reach factors: the levels land on the median's side instead of
// wrapping around the 32-bit range.
TEST(StadPhotoAnalysis, Version11ExtremeReach) {
  std::vector<UInt32> h(65536, 0);
  for (UInt32 i = 20000; i < 40000; ++i) h[i] = 3;
  for (SInt32 factor : {INT32_MAX, INT32_MIN}) {
    tagPHOTO_VER11_PARAMETERS p = Ver11(65535);
    p.iPhotoParameter063 = p.iPhotoParameter064 = factor;
    p.iPhotoParameter065 = p.iPhotoParameter066 = factor;
    tagPHOTO_VER11_RESULT r{};
    AnalyzeGammaPhoto_ver11(h.data(), 60000, 1e6, p, &r);
    // A wrapped level would land on the wrong side and turn one of these pairs around.
    EXPECT_GE(r.ResultHighlightMax, r.ResultHighlightMin) << factor;
    EXPECT_LE(r.ResultShadowMin, r.ResultShadowMax) << factor;
  }
}

// One level: the two midtone levels meet, the fit has no spread and the
// gamma stays neutral instead of dividing by zero.
TEST(StadPhotoAnalysis, Version11OnOneLevel) {
  std::vector<UInt32> h(65536, 0);
  h[30000] = 5000;
  tagPHOTO_VER11_RESULT r{};
  AnalyzeGammaPhoto_ver11(h.data(), 5000, 0.001, Ver11(70000), &r);
  EXPECT_EQ(r.ResultMidtoneMax, 30000);
  EXPECT_EQ(r.ResultMidtoneMin, 30000);
  // Compared exactly, because the neutral gamma is a fixed value and not the result of a fit.
  EXPECT_EQ(r.ResultGamma, 1.0);
  // Five midtone levels: one sample each, a finite fit.
  for (UInt32 i = 30000; i < 30005; ++i) h[i] = 1000;
  AnalyzeGammaPhoto_ver11(h.data(), 5000, 0.001, Ver11(70000), &r);
  EXPECT_TRUE(std::isfinite(r.ResultGamma));
  EXPECT_GT(r.ResultGamma, 0);
}
