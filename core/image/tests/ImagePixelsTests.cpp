// Reading many pixels in one pass answers each exactly as reading it alone:
// every software step of the read-outs (degamma, masking, curves, colour to
// grey, black and white) works pixel by pixel, whatever the area's shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/device/CScanFlow.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"

using imagetest::R;

namespace {

class PixelsTest : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
  }
};

TEST_F(PixelsTest, AnAreaReadsAsItsPixelsOneByOneWhateverTheProcessing) {
  // Software steps of a scan-flow row: degamma, masking, soft gamma, colour
  // to grey, grey to black and white.
  struct Case {
    long bits, samples;
    EColorMode mode;
    UInt32 degamma, masking, softGamma, toGray, toBW;
  };
  const Case cases[] = {
      {8, 3, kColorModeColor8, 1, 1, 1, 0, 0},     {8, 3, kColorModeColor8, 3, 0, 0, 0, 0},
      {8, 3, kColorModeGray8, 0, 0, 0, 1, 0},      {8, 3, kColorModeGray8, 0, 0, 0, 2, 0},
      {8, 3, kColorModeBlackWhite, 0, 0, 0, 1, 1}, {8, 1, kColorModeBlackWhite, 0, 0, 0, 0, 2},
      {8, 1, kColorModeBlackWhite, 0, 0, 0, 0, 3}, {16, 3, kColorModeColor16, 0, 1, 1, 0, 0},
      {16, 3, kColorModeGray16, 0, 0, 0, 1, 0},    {16, 1, kColorModeGray16, 0, 0, 1, 0, 0},
  };
  const SInt16 height = 7, width = 9;
  for (const Case& c : cases) {
    const std::string row = std::to_string(&c - cases);
    CImage image(R(0, 0, height, width), 75, c.bits, c.samples, 0, kImageReflective, 0);
    image.ConvertColor(c.mode, false);
    const SScanFlow flow{0, 0, 0, 0, 0, 0, c.degamma, c.masking, c.softGamma, c.toGray, c.toBW};
    image.SetScanFlow(&flow);
    std::vector<UInt8> raw(size_t(image.GetRowBytes()) * height);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = UInt8(i * 37 + i / 5);
    ASSERT_EQ(image.SetRawData(0, height, raw.data()), noErr) << row;

    // The whole image, a column, a row and an inner block.
    const Rect areas[] = {R(0, 0, height, width), R(0, 4, height, 5), R(3, 0, 4, width),
                          R(2, 1, 6, 8)};
    for (const Rect& a : areas) {
      const long w = a.right - a.left, h = a.bottom - a.top;
      std::vector<UInt32> many(size_t(w * h), 0xDEADBEEF);
      ASSERT_TRUE(image.GetPixels(a.left, a.top, w, h, many.data())) << row;
      for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
          ASSERT_EQ(many[size_t(y * w + x)], image.GetPixel(a.left + x, a.top + y, 1, 1))
              << "case " << row << " at " << a.left + x << ", " << a.top + y;
    }
    // The processing took part: grey answers grey, black and white two levels.
    for (long x = 0; x < width; ++x) {
      const UInt32 seen = image.GetPixel(x, 2, 1, 1);
      const UInt8 red = UInt8(seen >> 8), green = UInt8(seen >> 16), blue = UInt8(seen >> 24);
      if (c.toGray || c.samples == 1) EXPECT_TRUE(red == green && green == blue) << row;
      if (c.toBW) EXPECT_TRUE(red == 0 || red == 255) << row << ": " << int(red);
    }
  }
}

TEST_F(PixelsTest, AnAreaLeavingTheImageOrWithoutPixelsReadsNothing) {
  CImage image(R(0, 0, 4, 5), 75, 8, 3, 0, kImageReflective, 0);
  UInt32 out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(image.GetPixels(0, 0, 1, 1, out)) << "no rows yet";
  std::vector<UInt8> raw(size_t(image.GetRowBytes()) * 4, 9);
  image.SetRawData(0, 4, raw.data());
  EXPECT_FALSE(image.GetPixels(4, 0, 2, 1, out));
  EXPECT_FALSE(image.GetPixels(0, 3, 1, 2, out));
  EXPECT_FALSE(image.GetPixels(5, 0, 1, 1, out));
  EXPECT_FALSE(image.GetPixels(0, 0, 0, 1, out));
  EXPECT_EQ(out[0], 1u);
  EXPECT_TRUE(image.GetPixels(4, 3, 1, 1, out));
}

}  // namespace
