// The tone stages: the base curve at a gain, the stretch between the
// positions, the positions' separation and the near-neutral levels.
#include <gtest/gtest.h>

#include <vector>

#include "correction/autoexposure/AutoExposureInternal.h"
#include "correction/autoexposure/tests/FilmFrames.h"

using namespace autoexposure;
using namespace agtest;

TEST(AgToneCurves, UnitGainOnThePositiveBaseIsTheIdentity) {
  std::vector<std::uint16_t> out(kAgTableSize);
  calAgamma_pt(255, GamOrgP, out.data(), kLast);
  EXPECT_EQ(out[0], 1);
  for (std::uint32_t i = 1; i < kAgTableSize; ++i) ASSERT_EQ(out[i], i);
  // Double gain clips at the top.
  calAgamma_pt(510, GamOrgP, out.data(), kLast);
  EXPECT_EQ(out[1000], 2000);
  EXPECT_EQ(out[40000], 65535);
}

TEST(AgToneCurves, StretchMapsTheWhiteLevelTo128AndTheBlackLevelTo56540) {
  const std::uint32_t highlight = 200, shadow = 30;
  const std::uint32_t K = highlight * 256, W = shadow * 180;
  std::vector<std::uint16_t> out(kAgTableSize);
  // A flat first stage at one level: the smoothing keeps the level's value.
  for (std::uint32_t level : {W, K}) {
    std::vector<std::uint16_t> base(kAgTableSize, std::uint16_t(level));
    calBgamma(255, base.data(), K, W, out.data(), kLast);
    EXPECT_EQ(out[12345], level == W ? 128 : 56540) << level;
  }
  // Never rising on the negative base; the smoothing keeps it at 5 or above.
  calBgamma(300, GamOrgNG, K, W, out.data(), kLast);
  for (std::uint32_t i = 1; i < kAgTableSize; ++i) {
    ASSERT_LE(out[i], out[i - 1]) << i;
    if (i < kAgTableSize - 30) {
      ASSERT_GE(out[i], 5) << i;
    }
  }
}

TEST(AgToneCurves, CloseShadowAndHighlightAreSeparated) {
  struct Case {
    int highlight, shadow, wantHighlight, wantShadow;
  } cases[] = {
      {40, 30, 45, 27},      // both inside: around their middle
      {100, 30, 100, 30},    // far enough apart: unchanged
      {15, 10, 30, 10},      // highlight at most 20
      {250, 240, 250, 230},  // shadow 235 or more
  };
  for (const Case& c : cases) {
    int h = c.highlight, s = c.shadow;
    SeparateShadowHighlight(h, s);
    EXPECT_EQ(h, c.wantHighlight) << c.highlight << "/" << c.shadow;
    EXPECT_EQ(s, c.wantShadow) << c.highlight << "/" << c.shadow;
  }
}

// A small negative has fewer than 1,000 near-neutral pixels: the contrast
// curve takes dark 8, light 128 and mean 128.
TEST(AgToneCurves, FewNeutralPixelsUseTheDefaultLevels) {
  const Result small = Call(Negative(30, 30));
  ASSERT_EQ(small.status, kAgOK);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(gAg.I_Mdark[c], 8);
    EXPECT_EQ(gAg.I_Mlight[c], 128);
    EXPECT_EQ(gAg.I_mean[c], 128);
  }
  EXPECT_EQ(gAg.I_meanRGB, 128);
  // A frame with room for them measures its own.
  const Result large = Call(Negative(200, 150));
  ASSERT_EQ(large.status, kAgOK);
  EXPECT_GT(gAg.I_Mdark[1] + gAg.I_Mlight[1] + gAg.I_mean[1], 0);
  EXPECT_FALSE(gAg.I_Mdark[1] == 8 && gAg.I_Mlight[1] == 128 && gAg.I_mean[1] == 128);
}
