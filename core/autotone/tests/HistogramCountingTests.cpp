// Counting the analysed area into density and edge histograms.
#include <gtest/gtest.h>

#include <numeric>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

namespace {

tagSTAD_IMAGE_INFO Info(UInt16 colors, UInt16 bits, UInt32 width, UInt32 length, UInt32 spare = 0) {
  tagSTAD_IMAGE_INFO i{};
  i.Colors = colors;
  i.BitsPerSample = bits;
  i.ByteOrder = 1;
  i.ColorOrder = 1;
  i.ImageWidth = i.AreaWidth = width;
  i.ImageLength = i.AreaLength = length;
  i.BytesPerLine = width * colors * bits / 8 + spare;
  return i;
}

UInt32 Total(const UInt32* h, size_t n) { return std::accumulate(h, h + n, 0u); }

}  // namespace

// A uniform area: its value's bin holds every pixel, and each edge histogram
// only bin 0, holding every neighbour pair twice.
TEST(StadCounting, UniformAreaInEveryCounter) {
  struct Case {
    UInt16 colors, bits, order;
    void (*count)(tagSTAD_CONTEXT*, const tagSTAD_IMAGE_INFO*, const void*);
  };
  const Case cases[] = {{1, 8, 1, &AdaptiveGammaCountHeap_MONO_8bit},
                        {1, 16, 1, &AdaptiveGammaCountHeap_MONO_Upper16bit},
                        {1, 16, 2, &AdaptiveGammaCountHeap_MONO_Lower16bit},
                        {3, 8, 1, &AdaptiveGammaCountHeap_RGB_24bit},
                        {3, 16, 1, &AdaptiveGammaCountHeap_RGB_Upper48bit},
                        {3, 16, 2, &AdaptiveGammaCountHeap_RGB_Lower48bit}};
  const UInt32 w = 53, l = 61;
  for (const Case& k : cases) {
    tagSTAD_IMAGE_INFO info = Info(k.colors, k.bits, w, l, 3);
    std::vector<UInt8> pixels(size_t(info.BytesPerLine) * l, 0x77);
    Context ctx;
    // Leftovers of an earlier count are cleared first.
    ctx->HeapDensityM[3] = ctx->HeapDensityR[3] = ctx->HeapEdgeGy[5] = 9;
    k.count(ctx.get(), &info, pixels.data());
    const bool grey = k.colors == 1;
    EXPECT_EQ(grey ? ctx->SampleOfDensityMONO : ctx->SampleOfDensityRGB, w * l);
    UInt32* densities[3] = {ctx->HeapDensityR, ctx->HeapDensityG, ctx->HeapDensityB};
    UInt32* fine[3] = {ctx->HeapDensityR2, ctx->HeapDensityG2, ctx->HeapDensityB2};
    UInt32* ex[3] = {ctx->HeapEdgeRx, ctx->HeapEdgeGx, ctx->HeapEdgeBx};
    UInt32* ey[3] = {ctx->HeapEdgeRy, ctx->HeapEdgeGy, ctx->HeapEdgeBy};
    UInt32 sx[3] = {ctx->SampleOfEdgeRx, ctx->SampleOfEdgeGx, ctx->SampleOfEdgeBx};
    UInt32 sy[3] = {ctx->SampleOfEdgeRy, ctx->SampleOfEdgeGy, ctx->SampleOfEdgeBy};
    if (grey) {
      densities[0] = ctx->HeapDensityM, fine[0] = ctx->HeapDensityM2;
      ex[0] = ctx->HeapEdgeMx, ey[0] = ctx->HeapEdgeMy;
      sx[0] = ctx->SampleOfEdgeMx, sy[0] = ctx->SampleOfEdgeMy;
    }
    for (int c = 0; c < k.colors; ++c) {
      SCOPED_TRACE(testing::Message()
                   << k.colors << " x " << k.bits << " order " << k.order << " channel " << c);
      EXPECT_EQ(densities[c][0x77], w * l);
      EXPECT_EQ(Total(densities[c], 256), w * l);
      if (k.bits == 16) {
        EXPECT_EQ(fine[c][0x7777], w * l);
        EXPECT_EQ(Total(fine[c], 65536), w * l);
      }
      EXPECT_EQ(ex[c][0], 2 * (w - 1) * l);
      EXPECT_EQ(ey[c][0], 2 * w * (l - 1));
      EXPECT_EQ(Total(ex[c], 256), ex[c][0]);
      EXPECT_EQ(Total(ey[c], 256), ey[c][0]);
      EXPECT_EQ(sx[c], 2 * (w - 1) * l);
      EXPECT_EQ(sy[c], 2 * w * (l - 1));
    }
  }
}

TEST(StadCounting, SixteenBitByteOrders) {
  tagSTAD_IMAGE_INFO info = Info(1, 16, 50, 50);
  std::vector<UInt8> pixels(size_t(info.BytesPerLine) * 50);
  for (size_t i = 0; i < pixels.size(); i += 2) pixels[i] = 0x12, pixels[i + 1] = 0x34;
  Context low;
  AdaptiveGammaCountHeap_MONO_Upper16bit(low.get(), &info, pixels.data());
  EXPECT_EQ(low->HeapDensityM2[0x3412], 2500u);
  EXPECT_EQ(low->HeapDensityM[0x34], 2500u);
  Context high;
  info.ByteOrder = 2;
  AdaptiveGammaCountHeap_MONO_Lower16bit(high.get(), &info, pixels.data());
  EXPECT_EQ(high->HeapDensityM2[0x1234], 2500u);
  EXPECT_EQ(high->HeapDensityM[0x12], 2500u);
}

// Pixels differ only along the first column and the first row: the first
// pixel of a row has no left neighbour and the first row no row above, so
// neither adds an edge there.
TEST(StadCounting, EdgesStartAtTheSecondPixelAndRow) {
  tagSTAD_IMAGE_INFO info = Info(1, 8, 50, 50);
  std::vector<UInt8> pixels(50 * 50, 100);
  for (int y = 0; y < 50; ++y) pixels[size_t(y) * 50] = UInt8(100 + y % 2 * 40);  // column 0
  Context ctx;
  AdaptiveGammaCountHeap_MONO_8bit(ctx.get(), &info, pixels.data());
  // Horizontally: every odd row's step from column 0 to 1 is 40.
  EXPECT_EQ(ctx->HeapEdgeMx[40], 25u);
  // Vertically: column 0 alternates, 49 steps of 40.
  EXPECT_EQ(ctx->HeapEdgeMy[40], 49u);
  // Nothing compared with a pixel that is not there (it would read as 0).
  EXPECT_EQ(ctx->HeapEdgeMx[100] + ctx->HeapEdgeMx[140], 0u);
  EXPECT_EQ(ctx->HeapEdgeMy[100] + ctx->HeapEdgeMy[140], 0u);
  EXPECT_EQ(ctx->SampleOfEdgeMx, 49u * 50 + (49u * 50 - 25));
  EXPECT_EQ(ctx->SampleOfEdgeMy, 50u * 49 + (50u * 49 - 49));
}

// Only the area is read: the rest of a padded image holds other values.
TEST(StadCounting, OnlyTheAreaIsCounted) {
  tagSTAD_IMAGE_INFO info = Info(3, 8, 120, 90, 3);
  info.AreaLeft = 17, info.AreaTop = 11, info.AreaWidth = 60, info.AreaLength = 55;
  std::vector<UInt8> pixels(size_t(info.BytesPerLine) * 90, 250);
  for (UInt32 y = 11; y < 66; ++y) {
    for (UInt32 x = 17; x < 77; ++x) {
      UInt8* p = pixels.data() + size_t(y) * info.BytesPerLine + 3 * x;
      p[0] = 10, p[1] = 20, p[2] = UInt8(30 + (x - 17) % 2);
    }
  }
  Context ctx;
  AdaptiveGammaCountHeap_RGB_24bit(ctx.get(), &info, pixels.data());
  EXPECT_EQ(ctx->HeapDensityR[10], 60u * 55);
  EXPECT_EQ(ctx->HeapDensityG[20], 60u * 55);
  EXPECT_EQ(ctx->HeapDensityB[30] + ctx->HeapDensityB[31], 60u * 55);
  EXPECT_EQ(ctx->HeapDensityR[250], 0u);
  EXPECT_EQ(ctx->HeapEdgeBx[1], 59u * 55);
  EXPECT_EQ(ctx->HeapEdgeBx[0], 0u);
}

TEST(StadCounting, WideningSpreadsFromTheCentre) {
  struct Case {
    UInt32 count;
    std::vector<std::pair<UInt32, UInt32>> runs;  // [first, last] fine bins holding one more
    UInt32 base;
  };
  const Case cases[] = {{1, {{127, 127}}, 0},   {2, {{127, 128}}, 0}, {3, {{126, 128}}, 0},
                        {300, {{106, 149}}, 1}, {255, {{0, 254}}, 0}, {512, {}, 2}};
  for (const Case& k : cases) {
    std::vector<UInt32> coarse(256, 0), fine(65536, 7);
    coarse[5] = k.count;
    ExpandHeap256_to_65536(coarse.data(), fine.data());
    for (UInt32 j = 0; j < 256; ++j) {
      UInt32 expected = k.base;
      for (auto [a, b] : k.runs) expected += j >= a && j <= b ? 1 : 0;
      ASSERT_EQ(fine[256 * 5 + j], expected) << "count " << k.count << " bin " << j;
    }
    EXPECT_EQ(Total(fine.data(), 65536), k.count);
  }
}
