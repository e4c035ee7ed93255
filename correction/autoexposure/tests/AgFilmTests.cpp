// Whole calls on synthetic film: an orange-masked colour negative of a known
// scene and a slide of the same scene, at exposure ratios 50, 100 and 200.
#include <gtest/gtest.h>

#include "correction/autoexposure/AutoExposureInternal.h"
#include "correction/autoexposure/tests/FilmFrames.h"

using namespace agtest;

namespace {

// The grey patches as the display tables show them, as the mean of the
// three channels.
std::vector<double> ShownPatches(const Frame& f, const Result& r) {
  std::vector<double> shown;
  for (std::size_t pixel : f.patchPixel) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) sum += Channel(r.display[f.Sample(pixel, c)], c);
    shown.push_back(sum / 3 / 65535);
  }
  return shown;
}

bool AtOrAbove(const std::vector<tagRGBSET>& a, const std::vector<tagRGBSET>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (Channel(a[i], c) < Channel(b[i], c)) return false;
  return true;
}

void ExpectGainsWithinLimits(const tagsAgParameter& record) {
  const auto& w = record.words;
  for (int k : {8, 9, 10}) EXPECT_TRUE(w[k] >= w[6] && w[k] <= w[7]) << k;
  for (int k : {18, 19, 20}) EXPECT_TRUE(w[k] >= w[16] && w[k] <= w[17]) << k;
  EXPECT_TRUE(w[2] >= w[0] && w[2] <= w[1]);
}

}  // namespace

// The middle patch (16 % of the scene's white) is shown within a stop of its
// own luminance, 8 % to 33 % of full scale: the negative is inverted and
// exposed into the middle, whatever its orange base.
TEST(AgFilm, OrangeMaskedNegativeShowsTheGreyScaleInOrder) {
  const Frame f = Negative(330, 220);
  for (std::uint8_t ratio : {50, 100, 200}) {
    const Result r = Call(f, ratio);
    ASSERT_EQ(r.status, kAgOK) << +ratio;
    EXPECT_TRUE(Monotone(r.scan, true)) << +ratio;
    EXPECT_TRUE(Monotone(r.display, true)) << +ratio;
    const std::vector<double> shown = ShownPatches(f, r);
    for (int k = 1; k < kPatches; ++k) EXPECT_GE(shown[k], shown[k - 1]) << +ratio << " " << k;
    EXPECT_GT(shown[8], shown[2]) << +ratio;
    if (ratio == 100) {
      const double own = GreyLuminance(5);
      EXPECT_GT(shown[5], own / 2);
      EXPECT_LT(shown[5], own * 2);
    }
    ExpectGainsWithinLimits(r.record);
  }
}

TEST(AgFilm, SlideTablesFollowTheExposureRatio) {
  const Frame f = Slide(330, 220);
  std::vector<Result> byRatio;
  for (std::uint8_t ratio : {50, 100, 200}) {
    byRatio.push_back(Call(f, ratio));
    const Result& r = byRatio.back();
    ASSERT_EQ(r.status, kAgOK) << +ratio;
    EXPECT_TRUE(Monotone(r.scan, false)) << +ratio;
    EXPECT_TRUE(Monotone(r.display, false)) << +ratio;
    const std::vector<double> shown = ShownPatches(f, r);
    for (int k = 1; k < kPatches; ++k) EXPECT_GE(shown[k], shown[k - 1]) << +ratio << " " << k;
    ExpectGainsWithinLimits(r.record);
  }
  EXPECT_TRUE(AtOrAbove(byRatio[2].display, byRatio[1].display));
  EXPECT_TRUE(AtOrAbove(byRatio[1].display, byRatio[0].display));

  // One stop under: the display lifts it at least as much.
  const Result dark = Call(Slide(330, 220, 0.5));
  ASSERT_EQ(dark.status, kAgOK);
  EXPECT_TRUE(AtOrAbove(dark.display, byRatio[1].display));
}
