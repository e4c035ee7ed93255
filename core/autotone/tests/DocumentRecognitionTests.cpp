// The log characterisation of a histogram, the range search, the slope and
// the decision list.
#include <gtest/gtest.h>

#include <cmath>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

namespace {

UInt8 Characterize(const std::vector<UInt32>& h, float clip, tagHEAP_LOG_INFO* info) {
  tagSTAD_CONTEXT ctx{};
  ctx.IPPforSTAD.LogBaseClip = clip;
  UInt32 total = 0;
  for (UInt32 v : h) total += v;
  return CharacterizeHeapOnLog(&ctx, h.data(), total, info);
}

}  // namespace

TEST(StadRecognition, ClippingKeepsLogBaseClipDecades) {
  // N = 10,000: with a clip base of 3 the clip is 1, so a bin of 10 adds
  // nothing and a bin of 100 adds 1; bins 0 and 2 are the first and last.
  std::vector<UInt32> h(256, 0);
  h[0] = 10, h[1] = 100, h[2] = 9890;
  tagHEAP_LOG_INFO info{};
  ASSERT_EQ(Characterize(h, 3, &info), 0);
  const double logN = 4, s = 0 + 1 + (std::log10(9890.0) - 1);
  // 10 % of the mass lies in bin 1 (its mass 1), so the point is 1 + 0.1 s.
  EXPECT_NEAR(info.Segment000_009.End, (1 + 0.1 * s) * 255 / 256, 1e-9);
  EXPECT_EQ(info.Segment000_009.Start, 0);
  EXPECT_EQ(info.Segment090_100.End, 2);
  EXPECT_EQ(info.NonEmptyBins, 3u);
  EXPECT_NEAR(info.LogMean, (1 + 2 + std::log10(9890.0)) / 3, 1e-12);
  EXPECT_NEAR(info.Segment000_009.Density, 0.1 * s / info.Segment000_009.Width - logN, 1e-9);

  // A clip base of 5: nothing is clipped, the bin of 10 weighs 1.
  ASSERT_EQ(Characterize(h, 5, &info), 0);
  const double all = 1 + 2 + std::log10(9890.0);
  EXPECT_NEAR(info.Segment000_009.End, (0 + 0.1 * all / 1) * 255 / 256, 1e-9);
}

TEST(StadRecognition, BorderReachedAtTheEndOfABinLiesAtItsEnd) {
  // Ten equal bins of 100 (clip 0): each holds a tenth of the mass, so the
  // 10 % point is exactly the end of the first, 1 before the scaling.
  std::vector<UInt32> h(256, 0);
  for (int i = 20; i < 30; ++i) h[size_t(i)] = 100;
  tagHEAP_LOG_INFO info{};
  ASSERT_EQ(Characterize(h, 10, &info), 0);
  EXPECT_DOUBLE_EQ(info.Segment000_009.End, 21.0 * 255 / 256);
  EXPECT_DOUBLE_EQ(info.Median, 25.0 * 255 / 256);
  // Equal counts: the middle segments have equal densities, so no slope.
  EXPECT_NEAR(EstimeteLine_K(&info, 3), 0.0, 1e-9);

  // Counts falling with the bin: a negative slope.
  for (int i = 20; i < 30; ++i) h[size_t(i)] = UInt32(std::pow(10.0, 4 - (i - 20) * 0.3));
  ASSERT_EQ(Characterize(h, 10, &info), 0);
  EXPECT_LT(EstimeteLine_K(&info, 3), 0.0);
}

TEST(StadRecognition, HistogramsThatCannotBeCharacterised) {
  tagHEAP_LOG_INFO info{};
  std::vector<UInt32> one(256, 0);
  one[40] = 5000;
  EXPECT_EQ(Characterize(one, 3, &info), 1);
  std::vector<UInt32> none(256, 0);
  EXPECT_EQ(Characterize(none, 3, &info), 1);
  EXPECT_EQ(info.Segment000_009.Start, 255);
  // Every bin clipped to nothing (possible with a clip base up to about
  // 2.41): no fraction point can be placed.
  std::vector<UInt32> flat(256, 1);
  EXPECT_EQ(Characterize(flat, 2.0f, &info), 129);
}

TEST(StadRecognition, RangeSearchThreshold) {
  std::vector<UInt32> h(256, 0);
  h[10] = 315, h[20] = 316, h[30] = 400, h[40] = 316, h[50] = 315;
  tagHEAP_LOG_INFO info{};
  SeekRangeOverHeap(h.data(), 2.5, &info);
  EXPECT_EQ(info.SeekThreshold, 316u);
  EXPECT_EQ(info.SeekStart, 20);
  EXPECT_EQ(info.SeekEnd, 40);
  EXPECT_EQ(info.LogMean, 2.5);
  SeekRangeOverHeap(h.data(), 3, &info);
  EXPECT_EQ(info.SeekStart, -1);
  EXPECT_EQ(info.SeekEnd, -1);
}

TEST(StadRecognition, DecisionList) {
  struct Case {
    std::vector<double> x, y;  // one entry per channel
    UInt16 code;
  };
  const Case cases[] = {
      {{3.5}, {3.2}, 0x1001},
      {{2.5}, {2.1}, 0x1000},
      {{2.5}, {1.8}, 0x1000},
      {{2.5}, {1.4}, 0x2000},
      {{2.0}, {2.0}, 0x2000},
      {{0.1}, {0.2}, 0x3001},
      {{0.8}, {1.5}, 0x3000},
      {{0.3}, {2.5}, 0x2000},
      {{2.5, 2.5, 1.5}, {2.5, 2.5, 2.5}, 0x1000},
      {{2.5, 0.8, 2.5}, {2.5, 2.5, 2.5}, 0x2000},
  };
  for (const Case& k : cases) {
    tagSTAD_CONTEXT ctx{};
    tagSTAD_PARAMS& p = ctx.IPPforSTAD;
    p.paraSTAD_PureText_ALL = 3, p.paraSTAD_Text_ALL = 2, p.paraSTAD_Photo_ALL = 1;
    p.paraSTAD_Photo_ONE = 0.5f, p.paraSTAD_PurePhoto_ALL = 0.25f;
    const size_t n = k.x.size();
    double sx = 0, sy = 0;
    for (size_t c = 0; c < n; ++c) sx += k.x[c], sy += k.y[c];
    ctx.Kx = sx / double(n), ctx.Ky = sy / double(n);
    UInt16 code;
    if (n == 1) {
      ctx.KxM = k.x[0], ctx.KyM = k.y[0];
      code = ConclusionOfCriteria_MONO(&ctx);
    } else {
      ctx.KxR = k.x[0], ctx.KxG = k.x[1], ctx.KxB = k.x[2];
      ctx.KyR = k.y[0], ctx.KyG = k.y[1], ctx.KyB = k.y[2];
      code = ConclusionOfCriteria_RGB(&ctx);
    }
    EXPECT_EQ(code, k.code) << k.x[0] << ", " << k.y[0];
  }
}

// One colour channel that cannot be characterised makes the whole area not
// recognised, however well the others do.
TEST(StadRecognition, OneFailingChannelIsNotRecognised) {
  tagSTAD_IMAGE_INFO info{};
  info.Colors = 3, info.BitsPerSample = 8, info.ByteOrder = 1, info.ColorOrder = 1;
  info.ImageWidth = info.AreaWidth = 64, info.ImageLength = info.AreaLength = 64;
  info.BytesPerLine = 64 * 3;
  std::vector<UInt8> pixels(64 * 64 * 3);
  for (size_t i = 0; i < 64 * 64; ++i) {
    pixels[3 * i] = UInt8(i * 37 % 251);
    pixels[3 * i + 1] = UInt8(i * 11 % 241);
    pixels[3 * i + 2] = 90;  // uniform blue
  }
  Context ctx;
  ctx->IPPforSTAD.LogBaseClip = 4;
  AdaptiveGammaCountHeap_RGB_24bit(ctx.get(), &info, pixels.data());
  UInt16 type = 0;
  EXPECT_EQ(AdaptiveGammaDocumentRecognize_RGB(ctx.get(), &info, &type), kStadOK);
  EXPECT_EQ(type, kStadDocUnknown);
  EXPECT_EQ(CharacterizeHeapOnLog(ctx.get(), ctx->HeapDensityR, 64 * 64, &ctx->HeapInfoDensityR),
            0);
}
