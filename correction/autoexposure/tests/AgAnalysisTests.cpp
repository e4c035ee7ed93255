// The analysis: correction levels, display gains and scanner gains.
#include <gtest/gtest.h>

#include <algorithm>

#include "correction/autoexposure/AutoExposureInternal.h"
#include "correction/autoexposure/tests/FilmFrames.h"

using namespace autoexposure;
using namespace agtest;

namespace {

void SetScene(bool negative, bool colour, std::uint16_t pR, std::uint16_t pG, std::uint16_t pB) {
  gAg.E_NP = negative, gAg.E_Color = colour;
  gAg.st_hip[0] = pR, gAg.st_hip[1] = pG, gAg.st_hip[2] = pB;
  gAg.SpecialFlag = 0;
}

}  // namespace

TEST(AgAnalysis, PositiveCorrectionLevelFromMeanAndHighlight) {
  SetScene(false, true, 200, 200, 200);
  const std::uint16_t m[3] = {100, 100, 100}, h[3] = {40, 40, 40};
  std::uint16_t c[3];
  calcrct(m, h, c);
  EXPECT_EQ(c[0], 119);
  EXPECT_EQ(c[1], 119);
  EXPECT_EQ(c[2], 119);
}

TEST(AgAnalysis, NegativeRulesPickTheirClass) {
  struct Case {
    const char* what;
    std::uint16_t m[3], h[3], P[3];
    std::uint8_t cls;
    std::uint16_t out[3];
  } cases[] = {
      // Highlights 20 above even means: the blend with weights 100 and 156.
      {"rule 1", {60, 62, 64}, {114, 116, 118}, {200, 150, 120}, 1, {78, 80, 82}},
      // Highlights near the means with a low blue: the means.
      {"rule 2", {90, 90, 80}, {124, 124, 94}, {200, 90, 60}, 1, {90, 90, 80}},
      // Even highlights a little above the means: the highlights.
      {"rule 5", {80, 85, 90}, {114, 119, 124}, {200, 90, 60}, 1, {90, 95, 100}},
      // Bright highlights over uneven means: the highlights.
      {"rule 6", {95, 118, 100}, {164, 164, 154}, {200, 90, 60}, 1, {140, 140, 130}},
      // None of them: the blend.
      {"rule 7", {100, 100, 100}, {84, 84, 84}, {200, 90, 60}, 2, {75, 75, 75}},
      // A red highlight far above the rest: the blend with weights 64 and 192.
      {"rule 4", {40, 90, 60}, {200, 100, 60}, {200, 150, 120}, 2, {142, 79, 42}},
      // Spread highlights, a channel without high point: 0.7 of the means.
      {"rule 3", {50, 60, 70}, {30, 100, 150}, {200, 150, 3}, 3, {35, 42, 49}},
      {"a zero mean", {0, 60, 70}, {100, 100, 100}, {200, 150, 120}, 2, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SetScene(true, true, c.P[0], c.P[1], c.P[2]);
    std::uint16_t out[3];
    calcrct(c.m, c.h, out);
    EXPECT_EQ(gAg.SpecialFlag, c.cls) << c.what;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.out[k]) << c.what << " channel " << k;
  }
}

TEST(AgAnalysis, DisplayGains) {
  std::uint32_t g[3];
  // Slides whose high points are all at most 80 get 800.
  SetScene(false, true, 80, 60, 20);
  const std::uint16_t level[3] = {120, 120, 120};
  calgain(level, g);
  EXPECT_EQ(g[0], 800u);
  EXPECT_EQ(g[1], 800u);
  EXPECT_EQ(g[2], 800u);

  // A negative whose high points are near 255: the predicted high point is
  // scaled to at most 239.
  SetScene(true, true, 254, 253, 255);
  const std::uint16_t bright[3] = {150, 150, 150};
  calgain(bright, g);
  for (int c = 0; c < 3; ++c) EXPECT_LE(gAg.st_hip[c] * g[c] / 255, 239u) << c;
  EXPECT_GE(gAg.st_hip[2] * g[2] / 255, 230u);

  // Class 3 takes 0.8 of the gains.
  SetScene(true, true, 200, 120, 90);
  const std::uint16_t mid[3] = {90, 100, 110};
  std::uint32_t plain[3];
  calgain(mid, plain);
  gAg.SpecialFlag = 3;
  calgain(mid, g);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(g[c], std::uint32_t(plain[c] * 0.8)) << c;
}

TEST(AgAnalysis, AnalogGainIsQuantisedToTheDeviceSteps) {
  EXPECT_DOUBLE_EQ(QuantiseAnalogGain(1.5), 208.0 / 139.0);
  EXPECT_NEAR(QuantiseAnalogGain(1.5), 1.4964, 1e-4);
  EXPECT_DOUBLE_EQ(QuantiseAnalogGain(1.0), 1.0);
  EXPECT_DOUBLE_EQ(QuantiseAnalogGain(2.0), 2.0);
  // Far outside the steps it stays finite and positive.
  EXPECT_GT(QuantiseAnalogGain(0.0), 0.0);
  EXPECT_LE(QuantiseAnalogGain(1e9), 208.0);
}

// The display pass of a negative samples the base curve at ⌊g × 100 / 101⌋
// for an exposure ratio of 100; grey film shows that first stage.
TEST(AgAnalysis, RatioHundredSamplesTheNegativeBaseJustBelowTheGain) {
  const Frame f = Negative(60, 40);
  std::vector<std::uint16_t> grey(f.width * f.height);
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = f.samples[i * 3 + 1];
  std::vector<tagRGBSET> scan(kAgTableSize), display(kAgTableSize);
  tagsAgParameter record = PreviewRecord();
  tagIMAGE_INFO info = f.Info();
  info.channels = 1, info.rowBytes = f.width * 2;
  tagAGSCANINFO si{2400, 2400, 16, 480, 320};
  const std::uint8_t hq = 1;
  ASSERT_EQ(
      DoAgFunc(grey.data(), &info, &record, scan.data(), display.data(), &si, 0, &hq, 100, 0, 0, 0),
      kAgOK);
  const std::uint64_t gA = std::uint64_t(gAg.dispGain[1]) * 100 / 101;
  ASSERT_GT(gA, 0u);
  for (std::uint32_t i = 0; i < kAgTableSize; i += 97) {
    const std::uint64_t at = std::min<std::uint64_t>(i * gA / 255, 65535);
    ASSERT_EQ(display[i].green, std::max<std::uint16_t>(1, GamOrgNG[at])) << i;
  }
}

TEST(AgAnalysis, ZeroScanGainLeavesTheDisplayTablesOnly) {
  gAgScanGainHook = [](std::uint32_t g[3]) { g[0] = 0; };
  const Result r = Call(Negative(48, 32));
  gAgScanGainHook = nullptr;
  EXPECT_EQ(r.status, kAgZeroGain);
  EXPECT_NE(r.display[5000].red, 0xABCD);
  for (const auto& e : r.scan) ASSERT_EQ(e.red, 0xABCD);
  // The record holds the gains as computed.
  EXPECT_EQ(r.record.words[0], 4096);
}

TEST(AgAnalysis, ScannerGainsStayInTheRecordsLimits) {
  struct Case {
    bool negative;
    double level;
    std::uint8_t hq;
    std::uint32_t dpi;
  } cases[] = {{true, 1, 1, 2400},    {true, 0.25, 0, 300}, {false, 1, 1, 4800},
               {false, 0.2, 1, 2400}, {false, 1.1, 0, 100}, {false, 1.1, 1, 2400}};
  for (const Case& c : cases) {
    const Frame f = c.negative ? Negative(64, 48, c.level) : Slide(64, 48, c.level);
    for (std::uint8_t ratio : {50, 100, 200}) {
      const Result r = Call(f, ratio, c.hq, c.dpi);
      ASSERT_EQ(r.status, kAgOK);
      const auto& w = r.record.words;
      EXPECT_GE(w[2], w[0]);
      for (int k : {8, 9, 10}) EXPECT_TRUE(w[k] >= w[6] && w[k] <= w[7]) << k;
      for (int k : {18, 19, 20}) EXPECT_TRUE(w[k] >= w[16] && w[k] <= w[17]) << k;
    }
  }
}
