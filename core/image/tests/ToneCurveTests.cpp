/*
 * Checks the tone-curve computation from its single steps up to the UImage front ends. The step
 * functions reshape a curve of doubles in place, so the tests start them from an identity ramp and
 * build expected results by chaining them in the order the full computation should use.
 * MakeToneCurve takes its settings as arrays of four, master first and then red, green and blue,
 * and its whole-number results match the doubles cut off, not rounded. A winding record can
 * replace the shadow part of a gamma curve with a table through given points; when that table
 * cannot be made, the plain power curve has to come out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/image/ToneCurve.h"
#include "core/image/UImage.h"
#include "platform/classlib/LException.h"

namespace {

// The identity curve as doubles, so that chained steps lose nothing to rounding before the final
// cut.
std::vector<double> Ramp(UInt32 n) {
  std::vector<double> v(n);
  for (UInt32 i = 0; i < n; ++i) v[i] = i;
  return v;
}

// Two points both at 0 cannot form a table, because their inputs do not increase, so gamma curves
// made with this record are pure power curves.
const KunekuneData kNoWinding{2, {0, 0}, {0, 0}};

TEST(ToneCurve, DefaultSettingsAreThePowerCurveAtSixteenBits) {
  std::vector<UInt16> r(65536), g(65536), b(65536);
  // The tables are input as well as output: they hold the levels to convert and are overwritten
  // with the result.
  for (int i = 0; i < 65536; ++i) r[i] = g[i] = b[i] = UInt16(i);
  UImage::GetDefaultToneCurve(r.data(), g.data(), b.data(), nullptr);
  int off = 0;
  for (int i = 0; i < 65536; ++i) {
    UInt16 expected = UInt16(65535.0 * std::pow(i / 65535.0, 1 / 1.8));
    if (g[i] != expected) ++off;
    // Stops at the first entry more than one level out and names it; the count then demands that
    // not even a difference of one remains.
    ASSERT_LE(std::abs(int(g[i]) - int(expected)), 1) << i;
    ASSERT_EQ(r[i], g[i]);
    ASSERT_EQ(b[i], g[i]);
  }
  EXPECT_EQ(off, 0);
}

TEST(ToneCurve, DefaultPointsAreTheIdentityAtEightBits) {
  SToneParam p;
  UImage::GetDefaultParam(&p);
  // With the master gamma at 1.0 too, nothing in the defaults may bend the curve.
  p.gamma[kToneMaster] = 1.0;
  std::vector<UInt8> id(256);
  for (int i = 0; i < 256; ++i) id[i] = UInt8(i);
  // The parameter block only points at the table, so the table has to outlive the call.
  for (auto& t : p.levelTable) t = id.data();
  UInt8 r[256], g[256], b[256];
  UImage::MakeToneCurve(p, r, g, b, nullptr);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(r[i], i);
    ASSERT_EQ(b[i], i);
  }
}

TEST(ToneCurve, ContrastAndBrightnessSteps) {
  auto c = Ramp(256);
  MakeContrastCurve(c.data(), 0, 256);
  // Contrast 0 flattens the curve onto the middle level, N/2.
  for (double v : c) ASSERT_EQ(v, 128);

  auto b = Ramp(256);
  MakeBrightnessCurve(b.data(), 0, 256);
  // Brightness 0 moves the curve down by half the range and clamps at 0: level 200 becomes 72 and
  // level 100 becomes 0.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(b[i], i < 128 ? 0 : i - 128) << i;

  // 128 is neutral for both; steeper contrast keeps 0, N/2 and the top.
  auto same = Ramp(256);
  MakeContrastCurve(same.data(), 128, 256);
  MakeBrightnessCurve(same.data(), 128, 256);
  for (int i = 0; i < 256; ++i) ASSERT_NEAR(same[i], i, 1e-9);
  // Steeper contrast: the ends stay, the halves mirror each other.
  auto steep = Ramp(256);
  MakeContrastCurve(steep.data(), 200, 256);
  EXPECT_NEAR(steep[0], 0, 1e-9);
  EXPECT_NEAR(steep[255], 255, 1e-9);
  // The pairs mirror about 127.5, so levels 127 and 128 move apart by equal amounts.
  for (int i = 0; i < 128; ++i) ASSERT_NEAR(steep[255 - i], 255 - steep[i], 1e-9) << i;
  EXPECT_LT(steep[64], 64);
  EXPECT_LT(steep[127], 127);
  EXPECT_GT(steep[128], 128);
}

TEST(ToneCurve, BrightnessAndContrastTogetherInTheirOrder) {
  // On one channel: contrast above 128 lets brightness go first, below 128
  // goes first itself.
  struct Case {
    UInt8 brightness, contrast;
    bool contrastFirst;
  };
  // The two steps do not commute: a shift made before a steeper contrast is stretched along with
  // the curve, and clamped levels cannot be recovered. Each case therefore fails if the order is
  // swapped.
  for (const Case& c : {Case{100, 200, false}, Case{200, 100, true}}) {
    tagMAKETONEPARAM p{};
    p.levels = p.outputLevels = 256;
    // Everything starts neutral, the master included, so only the red settings below can change
    // the result.
    for (int k = 0; k < 4; ++k) {
      p.white[k] = 255;
      p.middle[k] = 128;
      p.grayBalance[k] = 128;
      p.brightness[k] = p.contrast[k] = p.balance[k] = 128;
      p.gamma[k] = 1.0;
    }
    p.brightness[kToneRed] = c.brightness;
    p.contrast[kToneRed] = c.contrast;
    std::vector<tagMRGBSETD> levels(256), out(256);
    for (UInt32 i = 0; i < 256; ++i) levels[i] = {i, i, i, i};
    MakeToneCurve(nullptr, &p, levels.data(), out.data(), kNoWinding);
    auto expected = Ramp(256);
    if (c.contrastFirst) {
      MakeContrastCurve(expected.data(), c.contrast, 256);
      MakeBrightnessCurve(expected.data(), c.brightness, 256);
    } else {
      MakeBrightnessCurve(expected.data(), c.brightness, 256);
      MakeContrastCurve(expected.data(), c.contrast, 256);
    }
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(out[i].red, UInt32(expected[i])) << i;
      // Green must stay the identity: one channel's settings may not leak into another.
      ASSERT_EQ(out[i].green, UInt32(i));
    }
  }
}

TEST(ToneCurve, BlackMiddleWhitePoints) {
  auto v = Ramp(256);
  MakeBlackMidWhiteCurve(v.data(), 10, 128, 245, 256, kNoWinding);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(v[i], 0);
  for (int i = 245; i < 256; ++i) EXPECT_EQ(v[i], 255);
  // The middle point goes to half of the top level, 255 / 2 = 127.5, which is cut to 127 as a
  // whole number.
  EXPECT_NEAR(v[128], 127.5, 0.05);
  EXPECT_EQ(UInt32(v[128]), 127u);
  // Without black < middle < white the curve stays as it is, and nothing
  // divides by zero.
  const UInt32 bad[][3] = {{10, 10, 245}, {10, 245, 245}, {200, 100, 50}, {0, 0, 0}};
  for (const auto& points : bad) {
    auto same = Ramp(256);
    MakeBlackMidWhiteCurve(same.data(), points[0], points[1], points[2], 256, kNoWinding);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(same[i], i);
  }
}

TEST(ToneCurve, GreyBalanceAndItsFrontEnd) {
  // Balance scales a channel by 128 / value. Red at 100 turns 100 into 128 and is clamped from
  // level 200 on; blue at 156 turns 255 into 209. The 0 in the master slot must have no effect,
  // since green stays the identity.
  const UInt32 balance[4] = {0, 100, 128, 156};
  UInt8 r[256], g[256], b[256];
  UImage::CurveFromBlackMiddleWhite(r, g, b, 0, 128, 255, balance, nullptr);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(r[i], UInt8(std::min(i * 128.0 / 100, 255.0))) << i;
    ASSERT_EQ(g[i], i);
    ASSERT_EQ(b[i], UInt8(i * 128.0 / 156)) << i;
  }
  auto zero = Ramp(16);
  // At balance 0 the factor 128 / value does not exist: entry 0 takes the third argument, 5, and
  // entry 1 goes to the top level, 15.
  AdjustGBToneCurve(zero.data(), 0, 5, 16);
  EXPECT_EQ(zero[0], 5);
  EXPECT_EQ(zero[1], 15);
}

TEST(ToneCurve, ReverseGivesTheSameValuesBackwards) {
  tagMAKETONEPARAM p{};
  p.levels = p.outputLevels = 256;
  for (int k = 0; k < 4; ++k) {
    p.white[k] = 255;
    p.middle[k] = 128;
    p.grayBalance[k] = 128;
    p.brightness[k] = p.contrast[k] = p.balance[k] = 128;
    p.gamma[k] = 1.0;
  }
  // A bent curve is needed here. On the identity, reversing the order and inverting the values
  // give the same table, so a mix-up of the two would go unnoticed.
  p.gamma[0] = 2.2;
  std::vector<tagMRGBSETD> levels(256), forward(256), backward(256);
  for (UInt32 i = 0; i < 256; ++i) levels[i] = {i, i, i, i};
  MakeToneCurve(nullptr, &p, levels.data(), forward.data(), kNoWinding);
  p.reverse = 1;
  MakeToneCurve(nullptr, &p, levels.data(), backward.data(), kNoWinding);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(backward[255 - i].blue, forward[i].blue);
}

TEST(ToneCurve, TableThroughPoints) {
  // The 7s show that a refused call leaves the table as it was.
  std::vector<UInt32> table(256, 7);
  const UInt32 same[] = {0, 0, 0, 0};
  EXPECT_EQ(Calc_Tone_Table_Gamma(256, 2, same, 256, table.data()), 34u);
  EXPECT_EQ(table, std::vector<UInt32>(256, 7));
  struct Refused {
    UInt32 levels;
    UInt8 count;
    std::vector<UInt32> points;
    UInt32 entries, status;
  };
  // Points are input and output pairs. Status 16 means fewer than two levels, 48 fewer than two
  // points, 64 fewer than two entries, 32 an input out of range, 33 an output out of range and 34
  // inputs that do not increase.
  const Refused refused[] = {
      {1, 2, {0, 0, 1, 1}, 256, 16},           {256, 1, {0, 0}, 256, 48},
      {256, 2, {0, 0, 1, 1}, 1, 64},           {256, 2, {0, 0, 256, 1}, 256, 32},
      {256, 2, {0, 0, 10, 256}, 256, 33},      {256, 3, {0, 0, 5, 5, 5, 9}, 256, 34},
      {256, 3, {0, 0, 5, 300, 9, 9}, 256, 33},
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(Calc_Tone_Table_Gamma(c.levels, c.count, c.points.data(), c.entries, table.data()),
              c.status);
    EXPECT_EQ(table, std::vector<UInt32>(256, 7));
  }
  // Two points: flat, straight, flat.
  const UInt32 two[] = {10, 20, 20, 40};
  ASSERT_EQ(Calc_Tone_Table_Gamma(256, 2, two, 256, table.data()), 0u);
  EXPECT_EQ(table[0], 20u);
  // Halfway between the points: 20 + 5 * (40 - 20) / (20 - 10) = 30. Outside them the nearest
  // point's output is held.
  EXPECT_EQ(table[15], 30u);
  EXPECT_EQ(table[255], 40u);
  // Points on a straight line give that line; the ends are flat.
  const UInt32 line[] = {16, 16, 64, 64, 128, 128, 200, 200};
  ASSERT_EQ(Calc_Tone_Table_Gamma(256, 4, line, 256, table.data()), 0u);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(table[i], 16u);
  // One level of tolerance covers the conversion to whole numbers.
  for (int i = 17; i < 200; ++i) ASSERT_NEAR(double(table[i]), i, 1.0) << i;
  for (int i = 201; i < 256; ++i) EXPECT_EQ(table[i], table[200]);
}

TEST(ToneCurve, SplineIsNaturalAndPassesThroughItsPoints) {
  // The uneven spacing of 1, 2 and 1 brings the interval widths into play.
  const double x[] = {0, 1, 3, 4}, y[] = {0, 2, 1, 3};
  double z[4];
  // Fills z, which every spline_Gamma call below needs together with the same points.
  maketable_Gamma(4, x, y, z);
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[3], 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(spline_Gamma(4, x[k], x, y, z), y[k], 1e-12);
  // Continuous first derivative at an inner point.
  const double e = 1e-6;
  // One-sided slopes just left and right of x = 1; they agree only if the two cubic pieces join
  // without a kink.
  double left = (spline_Gamma(4, 1, x, y, z) - spline_Gamma(4, 1 - e, x, y, z)) / e;
  double right = (spline_Gamma(4, 1 + e, x, y, z) - spline_Gamma(4, 1, x, y, z)) / e;
  EXPECT_NEAR(left, right, 1e-4);
}

// A winding record as the parameter database stores it.
std::vector<UInt32> Winding(std::vector<UInt32> pairs) {
  // The first word counts points, not values: eight values give a count of 4, and the pairs begin
  // at the third word.
  std::vector<UInt32> r{UInt32(pairs.size() / 2), 0};
  r.insert(r.end(), pairs.begin(), pairs.end());
  return r;
}

TEST(ToneCurve, WindingPointsShapeTheShadowsAtEitherDepth) {
  // A shadow segment that lifts the darkest tones, meeting the power curve
  // at input 8192 of 65,536.
  auto record = Winding({0, 0, 2048, 3000, 8192, 0, 65535, 65535});
  std::vector<UInt16> wide(65536);
  for (int i = 0; i < 65536; ++i) wide[i] = UInt16(i);
  // One buffer can stand for all three channels because the default settings give them equal
  // curves.
  UImage::GetDefaultToneCurve(wide.data(), wide.data(), wide.data(), record.data());
  // Above the meeting point: the power curve.
  EXPECT_EQ(wide[40000], UInt16(65535.0 * std::pow(40000 / 65535.0, 1 / 1.8)));
  // Below it: the shadow table, not the power curve.
  EXPECT_NE(wide[2048], UInt16(65535.0 * std::pow(2048 / 65535.0, 1 / 1.8)));

  // The same record at 256 levels gives the same curve at 8-bit precision.
  SToneParam p;
  UImage::GetDefaultParam(&p);
  std::vector<UInt8> id(256);
  for (int i = 0; i < 256; ++i) id[i] = UInt8(i);
  for (auto& t : p.levelTable) t = id.data();
  UInt8 narrow[256];
  // Null outputs are allowed for channels that are not wanted.
  UImage::MakeToneCurve(p, narrow, nullptr, nullptr, record.data());
  // Level i of 256 corresponds to i * 257 of 65536, since 255 * 257 = 65535. The tolerance allows
  // for the coarser steps at 8 bits.
  for (int i = 0; i < 256; ++i) ASSERT_NEAR(narrow[i], wide[i * 257] / 257.0, 2.5) << i;
}

TEST(ToneCurve, MasterGammaGivesEachChannelItsOwnCurveExactly) {
  // Each channel's gamma, then the master gamma, on its own ramp: the whole
  // computation must give exactly these values whether the channels share
  // one master curve or not, with and without a shadow segment, and again
  // at 256 levels after a 16-bit curve.
  auto record = Winding({0, 0, 2048, 3000, 8192, 0, 65535, 65535});
  struct Case {
    UInt32 levels;
    double master, red, green, blue;
    bool winding;
  };
  // In the third case green has a gamma of its own while red and blue do not, so a master curve
  // worked out for one channel cannot serve all three.
  const Case cases[] = {{65536, 1.8, 1.0, 1.0, 1.0, false}, {65536, 1.8, 1.0, 1.0, 1.0, true},
                        {65536, 2.2, 1.0, 1.4, 1.0, true},  {65536, 1.0, 1.3, 1.0, 0.8, false},
                        {256, 1.8, 1.0, 1.0, 1.0, true},    {256, 1.8, 2.0, 1.0, 1.0, false}};
  for (const Case& c : cases) {
    const KunekuneData wd = c.winding ? *UImage::TranslateWDParam(record.data()) : kNoWinding;
    tagMAKETONEPARAM p{};
    p.levels = p.outputLevels = c.levels;
    const double gammas[4] = {c.master, c.red, c.green, c.blue};
    for (int k = 0; k < 4; ++k) {
      // White and middle follow the level count, 65535 and 32768 or 255 and 128, while the other
      // settings keep 128 as neutral at either depth.
      p.white[k] = c.levels - 1;
      p.middle[k] = c.levels / 2;
      p.grayBalance[k] = 128;
      p.brightness[k] = p.contrast[k] = p.balance[k] = 128;
      p.gamma[k] = gammas[k];
    }
    std::vector<tagMRGBSETD> levels(c.levels), out(c.levels);
    for (UInt32 i = 0; i < c.levels; ++i) levels[i] = {i, i, i, i};
    MakeToneCurve(nullptr, &p, levels.data(), out.data(), wd);
    for (int k = 1; k < 4; ++k) {
      std::vector<double> curve = Ramp(c.levels);
      // A gamma of 1.0 leaves its step out altogether, so the winding record shapes the shadows
      // only in steps that run. The channel's gamma comes before the master, and the curve stays
      // in doubles between the two.
      if (gammas[k] != 1.0) MakeGammaCurve(curve.data(), gammas[k], c.levels, wd);
      if (c.master != 1.0) MakeGammaCurve(curve.data(), c.master, c.levels, wd);
      for (UInt32 i = 0; i < c.levels; ++i) {
        const UInt32 got = k == 1 ? out[i].red : k == 2 ? out[i].green : out[i].blue;
        ASSERT_EQ(got, UInt32(curve[i])) << c.levels << " levels, channel " << k << ", " << i;
      }
    }
  }
}

TEST(ToneCurve, AFailedShadowTableFallsBackOnThePowerCurve) {
  // First a computation whose shadow table succeeds, then one whose points
  // cannot make a table: it must not reuse the first one's table.
  auto good = Winding({0, 0, 2048, 3000, 8192, 0, 65535, 65535});
  auto broken = Winding({0, 0, 9000, 3000, 8192, 0, 65535, 65535});  // not increasing
  std::vector<double> curve = Ramp(65536);
  KunekuneData* wd = UImage::TranslateWDParam(good.data());
  MakeGammaCurve(curve.data(), 1.8, 65536, *wd);
  // The first call reshaped the curve in place, so it has to be a ramp again.
  curve = Ramp(65536);
  wd = UImage::TranslateWDParam(broken.data());
  MakeGammaCurve(curve.data(), 1.8, 65536, *wd);
  // The step of 97 samples the whole range, including the shadows below 8192 where a left-over
  // table would show.
  for (int i = 0; i < 65536; i += 97)
    ASSERT_DOUBLE_EQ(curve[i], 65535.0 * std::pow(i / 65535.0, 1 / 1.8)) << i;
}

TEST(ToneCurve, WindingRecordsOutsideTwoToFifteenPointsAreNotRead) {
  for (UInt32 count : {0u, 1u, 16u, 0xFFFFFFFFu}) {
    // The record has just four words, so trusting any of these counts would read beyond what they
    // describe or beyond the vector.
    std::vector<UInt32> record{count, 0, 5, 5};  // room for one point only
    KunekuneData* wd = UImage::TranslateWDParam(record.data());
    // A refused count yields the neutral record of two points at 0, and so does a null record
    // further down.
    EXPECT_EQ(wd->count, 2u);
    EXPECT_EQ(wd->x[1], 0);
  }
  // Fifteen is the largest count accepted. The points are all equal, yet the record is still taken
  // over: unusable points are left for the table step to reject.
  auto fifteen = Winding(std::vector<UInt32>(30, 1));
  EXPECT_EQ(UImage::TranslateWDParam(fifteen.data())->count, 15u);
  EXPECT_EQ(UImage::TranslateWDParam(nullptr)->count, 2u);
}

TEST(ToneCurve, BcgFrontEndAndLevelLimits) {
  UInt8 table[256];
  // Contrast 0 gives the flat middle level, as in the single step; with all three settings neutral
  // the table is the identity.
  UImage::CurveFromBCG(table, 128, 0, 1.0, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 128);
  UImage::CurveFromBCG(table, 128, 128, 1.0, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
  SToneParam p;
  UImage::GetDefaultParam(&p);
  UInt16 out[4];
  // Level counts run from 1 or more up to 65536. The refusal has to come before any output is
  // written, as the buffer holds only four entries.
  EXPECT_THROW(UImage::MakeToneCurve(p, out, out, out, 65537, nullptr), LException);
  EXPECT_THROW(UImage::MakeToneCurve(p, out, out, out, 0, nullptr), LException);
}

}  // namespace
