/*
 * Checks what CImage measures from its pixels: histograms, averaged pixel read-outs, and the image
 * description and curves of automatic tone. The tests feed in rows of known values and compare
 * exact counts, averages and sizes. For automatic tone a fake that counts its calls is put into
 * the table returned by ImageModules, and the count shows when the image reuses its curves,
 * recomputes them or puts the work off. The steps of that test must keep their order, since later
 * ones start from the state earlier ones left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "core/base/MemoryBlocks.h"
#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"

using imagetest::ImageCacheTest;
using imagetest::Pixel;
using imagetest::R;

namespace {

struct Histogram {
  UInt32 m[256], r[256], g[256], b[256];
  Histogram() { Fill(0xAB); }
  void Fill(UInt8 v) {
    // sizeof m is the whole array, 256 x 4 = 1024 bytes, where sizeof a would be that of a
    // pointer. The constructor's fill makes an untouched entry read 0xABABABAB.
    for (auto* a : {m, r, g, b}) std::memset(a, v, sizeof m);
  }
  static UInt64 Total(const UInt32* a) { return std::accumulate(a, a + 256, UInt64(0)); }
};

class MeasureTest : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
  }
  // An image without a scan-flow row: read-outs see its rows as they are.
  std::unique_ptr<CImage> Plain(SInt16 h, SInt16 w, long samples) {
    auto image = std::make_unique<CImage>(R(0, 0, h, w), 75, 8, samples, 0, kImageFilm, 0);
    image->ConvertColor(kColorModeBlackWhite, false);
    return image;
  }
};

}  // namespace

TEST_F(MeasureTest, HistogramsCountAResampledCopyOf512To1024PixelsASide) {
  auto image = Plain(1, 1, 1);
  Histogram h;
  h.Fill(0);
  std::vector<UInt8> small(100 * 100, 7);
  // The fields are bits per pixel, width, height and bytes per row. A side of 100 is enlarged to
  // 512 and one of 4000 reduced to 1024, so the totals are 262144 and 1048576, not the source's
  // pixel counts.
  SImageParam d{8, 100, 100, 100, reinterpret_cast<Ptr>(small.data())};
  image->MakeHistogram(d, h.m, h.r, h.g, h.b);
  EXPECT_EQ(Histogram::Total(h.m), 512u * 512u);
  EXPECT_EQ(h.m[7], 512u * 512u);

  h.Fill(0);
  std::vector<UInt8> large(4000 * 3000, 200);
  SImageParam big{8, 4000, 3000, 4000, reinterpret_cast<Ptr>(large.data())};
  image->MakeHistogram(big, h.m, h.r, h.g, h.b);
  EXPECT_EQ(h.b[200], 1024u * 1024u);

  h.Fill(0);
  std::vector<UInt8> rgb;
  for (int i = 0; i < 4; ++i) rgb.insert(rgb.end(), {10, 20, 30});
  SImageParam colour{24, 2, 2, 6, reinterpret_cast<Ptr>(rgb.data())};
  image->MakeHistogram(colour, h.m, h.r, h.g, h.b);
  EXPECT_EQ(h.m[20], 512u * 512u);
  EXPECT_EQ(h.r[10], 512u * 512u);
  EXPECT_EQ(h.g[20], 512u * 512u);
  EXPECT_EQ(h.b[30], 512u * 512u);
}

TEST_F(MeasureTest, AreaAndOffscreenHistograms) {
  auto image = Plain(100, 120, 1);
  std::vector<UInt8> rows(100 * 120, 90);
  image->SetRawData(0, 100, rows.data());
  Histogram h;
  image->GetOffscreenHist(R(0, 0, 100, 100), h.m, h.r, h.g, h.b);
  EXPECT_EQ(h.m[0], 0xABABABABu) << "no offscreen: the arrays stay as they were";

  // Every byte of h is still 0xAB here, so the zero expected in m[0] means that GetHistogram
  // replaces what the arrays held.
  image->GetHistogram(R(0, 0, 100, 100), h.m, h.r, h.g, h.b);
  EXPECT_EQ(h.m[90], 512u * 512u);
  EXPECT_EQ(h.m[0], 0u);

  image->RotateImage(1, true);
  image->GetOffscreenHist(R(0, 0, 100, 100), h.m, h.r, h.g, h.b);
  EXPECT_EQ(h.g[90], 512u * 512u);
}

TEST_F(MeasureTest, PixelReadOutsAverageProcessedSamples) {
  auto image = Plain(2, 3, 3);
  const UInt8 rows[] = {10, 20, 30, 20, 40, 61, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  image->SetRawData(0, 2, rows);
  // The area is two pixels wide and one high. Averages drop the fraction: blue is (30 + 61) / 2 =
  // 45.5, given as 45.
  EXPECT_EQ(image->GetPixel(0, 0, 2, 1), Pixel(15, 30, 45));
  EXPECT_EQ(image->GetPixel(1, 0, 1, 1), Pixel(20, 40, 61));
  // NextPixel moves right from the last GetPixel, here to column 2 and then off the row, so these
  // calls depend on their order.
  EXPECT_EQ(image->NextPixel(), Pixel(0, 0, 0));
  EXPECT_EQ(image->NextPixel(), 0u) << "past the right edge";
  EXPECT_EQ(image->GetPixel(0, 1, 1, 1), Pixel(1, 2, 3));

  auto grey = Plain(1, 1, 1);
  const UInt8 v = 200;
  grey->SetRawData(0, 1, &v);
  EXPECT_EQ(grey->GetPixel(0, 0, 1, 1), Pixel(200, 200, 200));
  grey->Purge();
  EXPECT_EQ(grey->GetPixel(0, 0, 1, 1), Pixel(200, 200, 200));

  CImage none(R(0, 0, 4, 4), 75, 8, 3, 0, kImageReflective, 0);
  EXPECT_EQ(none.GetPixel(0, 0, 1, 1), 0u);
}

TEST_F(MeasureTest, SmallAreasAreEnlargedAndRowsAligned) {
  auto image = Plain(40, 51, 3);
  std::vector<UInt8> rows(40 * 51 * 3, 50);
  image->SetRawData(0, 40, rows.data());
  TRect<double> area(0, 0, 51, 40);
  tagSTAD_IMAGE_INFO info;
  // Each side under 50 pixels is raised to 50 by itself: 40 rows become 50 while the width stays
  // 51. The caller owns the returned buffer and frees it with kDisposePtr.
  Ptr pixels = image->MakeStadImageInfo(75, &area, info, false, nullptr);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(info.ImageWidth, 51u);
  EXPECT_EQ(info.ImageLength, 50u);
  EXPECT_EQ(info.BytesPerLine, 156u);  // 153 bytes padded to a multiple of 4
  EXPECT_EQ(info.Colors, 3);
  EXPECT_EQ(info.BitsPerSample, 8);
  EXPECT_EQ(info.DevTypeOption, 0x3100);
  EXPECT_EQ(UInt8(pixels[155 * 49 + 7]), 50);
  kDisposePtr(pixels);

  TRect<double> small(0, 0, 30, 40);
  pixels = image->MakeStadImageInfo(0, &small, info, false, nullptr);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(info.ImageWidth, 50u);
  EXPECT_EQ(info.ImageLength, 50u);
  EXPECT_EQ(info.BytesPerLine, 152u);
  EXPECT_EQ(info.XResolution, 67u);
  kDisposePtr(pixels);
}

namespace {

int gStadCalls = 0;
UInt8 gStadStatus = 0;

// Returns gStadStatus before writing anything if it is not zero. Otherwise it fills just the first
// curve with 0xFFFF - i and reports one table, so the image must copy it for green and blue: entry
// 1 of the blue curve then reads 0xFFFE.
UInt8 FakeAutoTone(UInt8*, const char*, tagSTAD_IMAGE_INFO* info, Ptr, tagSTAD_GAMMA_INFO* gamma,
                   UInt16* curves, UInt32, Ptr) {
  ++gStadCalls;
  EXPECT_EQ(info->GammaInputBits, 16);
  EXPECT_EQ(info->BytesPerLine % 4, 0u);
  if (gStadStatus) return gStadStatus;
  for (UInt32 i = 0; i < kGammaCurveEntries; ++i) curves[i] = UInt16(0xFFFF - i);
  gamma->NumberOfGammaTable = 1;  // the red curve serves all three
  return 0;
}

}  // namespace

TEST_F(MeasureTest, AutomaticToneIsComputedOnceOverAnUnchangedArea) {
  SImageModules saved = ImageModules();
  ImageModules().adaptiveGammaGenerate = &FakeAutoTone;
  gStadCalls = 0;
  gStadStatus = 0;
  CImage image(R(0, 0, 60, 60), 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> rows(60 * 60 * 3, 128);
  image.SetRawData(0, 60, rows.data());
  TRect<double> area(0, 0, 60, 60);
  EXPECT_TRUE(image.AdaptiveGammaGenerate(&area, false, false));
  EXPECT_TRUE(image.AdaptiveGammaGenerate(&area, false, false));
  EXPECT_EQ(gStadCalls, 1);
  EXPECT_EQ(CImage::GetSharedSTADGamma()[2 * kGammaCurveEntries + 1], 0xFFFE);
  TRect<double> other(0, 0, 55, 60);
  image.AdaptiveGammaGenerate(&other, false, false);
  EXPECT_EQ(gStadCalls, 2);
  image.ConvertColor(kColorModeColor8, false);  // out of date
  image.AdaptiveGammaGenerate(&other, false, false);
  EXPECT_EQ(gStadCalls, 3);

  // A crop polygon is computed every time.
  SPoly polygon(TRect<double>(0, 0, 60, 60));
  image.AdaptiveGammaGenerate(&polygon.bounds, false, true);
  image.AdaptiveGammaGenerate(&polygon.bounds, false, true);
  EXPECT_EQ(gStadCalls, 5);
  // The counter is set back by hand, so the next check looks only for one more call.
  gStadCalls = 3;
  image.AdaptiveGammaGenerate(&area, false, false);  // out of date after a polygon
  EXPECT_EQ(gStadCalls, 4);
  gStadCalls = 3;
  image.ConvertColor(kColorModeColor8, false);

  // Hidden: the area is kept until the image is shown.
  image.SetVisible(false);
  // The value 2 in the pending flags marks the waiting area; it is cleared once the curves are
  // computed, by SetVisible(true) here and by Realize further down.
  image.AdaptiveGammaGenerate(&area, false, false);
  EXPECT_EQ(gStadCalls, 3);
  EXPECT_EQ(image.GetPending() & 2, 2u);
  image.SetVisible(true);
  EXPECT_EQ(gStadCalls, 4);
  EXPECT_EQ(image.GetPending() & 2, 0u);

  // Realize computes a pending area even while the image stays hidden; in
  // automatic-tone mode the image hands out the computed curves.
  image.ConvertColor(kColorModeColor8, false);
  image.SetVisible(false);
  image.AdaptiveGammaGenerate(&area, false, false);
  image.Realize();
  EXPECT_EQ(gStadCalls, 5);
  EXPECT_EQ(image.GetPending() & 2, 0u);
  image.SetVisible(true);
  image.ApplySTADGamma(true, false);
  UInt16 *r, *g, *b;
  image.GetSTADGamma(&r, &g, &b);
  EXPECT_EQ(b[3], 0xFFFC);
  image.ApplySTADGamma(false, false);
  gStadCalls = 4;

  // A failure leaves the neutral base curves and the module's status.
  gStadStatus = 42;
  image.ConvertColor(kColorModeColor8, false);
  EXPECT_FALSE(image.AdaptiveGammaGenerate(&area, false, false));
  EXPECT_EQ(image.GetStadError(), 42);
  EXPECT_EQ(CImage::GetSharedSTADGamma()[1234], 1234) << "identity without a database record";

  // The module itself: the test container has no automatic tone block.
  ImageModules() = saved;
  image.ConvertColor(kColorModeColor8, false);
  EXPECT_FALSE(image.AdaptiveGammaGenerate(&area, false, false));
  EXPECT_EQ(image.GetStadError(), kStadErrNoModule);
  EXPECT_EQ(image.GetDocumentType(75, R(0, 0, 0, 0), nullptr), kDocumentTypeUnknown);
}
