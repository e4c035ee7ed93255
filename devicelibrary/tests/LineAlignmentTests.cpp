// The line reader: 2400-dpi lines aligned from the staggered sensor's two
// rows, lines below 2400 dpi passed through, and the alignment buffers'
// life.

#include <gtest/gtest.h>

#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/ImageStream.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/ScanRecords.h"

namespace {

// Grey raw lines whose pixel p of line k reads 10 k + p, in one block.
struct RawLines {
  RawLines(int lines, int pixels) : pixels(pixels) {
    for (int k = 0; k < lines; ++k) {
      for (int p = 0; p < pixels; ++p) bytes.push_back(uint8_t(10 * k + p));
    }
  }
  // The next delivered line, or empty when readline fails.
  std::vector<UInt16> Read() {
    std::vector<UInt16> line(static_cast<size_t>(pixels)), other(static_cast<size_t>(pixels));
    if (!readline(kColourGrey, line.data(), other.data(), other.data(), UInt16(pixels),
                  UInt32(bytes.size()), &position, bytes.data(), 0, kFormatPlain8))
      return {};
    return line;
  }
  int pixels;
  std::vector<uint8_t> bytes;
  UInt32 position = 0;
};

class LineReader : public ::testing::Test {
 protected:
  void SetUp() override {
    si_gErrorCode = 0;
    Session().scanned_line = 0;
    Session().ScanPar = _StartScan_{};
    Session().ScanPar.xResolution = 2400;
    Session().ScanPar.yResolution = 2400;
    Session().ScanPar.lines = 3;
    Session().FirstBlock_2400 = 1;
  }
  void TearDown() override { FreeAlignmentBuffers(); }
};

TEST_F(LineReader, At2400DpiEvenPixelsPairWithOddPixelsReadTheLineDelayLater) {
  // Along 2400 dpi: the odd pixels of raw line 5 (k = 4) with the even ones
  // of raw line 1; along 4800 dpi, of raw line 9.
  for (UInt16 along : {2400, 4800}) {
    SetUp();
    Session().ScanPar.yResolution = along;
    const int delay = along / 2400 * 4;
    RawLines raw(12, 6);
    for (int out = 0; out < 3; ++out) {
      const std::vector<UInt16> line = raw.Read();
      const int even = 10 * out, odd = 10 * (out + delay);
      EXPECT_EQ(line, (std::vector<UInt16>{UInt16(even), UInt16(odd + 1), UInt16(even + 2),
                                           UInt16(odd + 3), UInt16(even + 4), UInt16(odd + 5)}))
          << along << " line " << out;
    }
    // The scan's three lines delivered: the buffers are gone.
    EXPECT_EQ(Session().scanned_line, 3);
    EXPECT_EQ(Session().IMG_R, nullptr);
    EXPECT_EQ(raw.position, UInt32(6 * (3 + delay)));
  }
}

TEST_F(LineReader, AnOddPixelCountEndsOnAnEvenPixel) {
  RawLines raw(8, 5);
  EXPECT_EQ(raw.Read(), (std::vector<UInt16>{0, 41, 2, 43, 4}));
  EXPECT_NE(Session().IMG_R, nullptr);  // more lines to come
}

TEST_F(LineReader, LineArtPixelsSplitAndInterleaveAgain) {
  unsigned char even = 0, odd = 0;
  Lineart_calculate(0xF0, 0x0F, &even, &odd);
  EXPECT_EQ(even, 0xC3);
  EXPECT_EQ(odd, 0xC3);
  // Lines of 16 pixels, all 0xF0 0x0F: the delivered line is the same.
  std::vector<uint8_t> bytes(12, 0xF0);
  for (size_t k = 1; k < bytes.size(); k += 2) bytes[k] = 0x0F;
  UInt32 position = 0;
  UInt16 red[16] = {}, other[16];
  ASSERT_EQ(readline(kColourLineArt, red, other, other, 16, UInt32(bytes.size()), &position,
                     bytes.data(), 0, kFormatPlain8),
            1);
  EXPECT_EQ(red[0], 0xF0);
  EXPECT_EQ(red[1], 0x0F);
}

TEST_F(LineReader, BelowTheSensorsResolutionLinesPassThroughWithoutBuffers) {
  Session().ScanPar.xResolution = 1200;
  Session().ScanPar.yResolution = 1200;
  RawLines raw(2, 4);
  EXPECT_EQ(raw.Read(), (std::vector<UInt16>{0, 1, 2, 3}));
  EXPECT_EQ(raw.Read(), (std::vector<UInt16>{10, 11, 12, 13}));
  EXPECT_EQ(Session().IMG_R, nullptr);
  EXPECT_EQ(Session().scanned_line, 2);
}

TEST_F(LineReader, TwentyFourHundredAcrossNeedsTwentyFourHundredAlong) {
  // Below 2400 dpi along there is no whole line delay to align by.
  Session().ScanPar.yResolution = 1200;
  RawLines raw(8, 4);
  EXPECT_TRUE(raw.Read().empty());
  EXPECT_EQ(si_gErrorCode, kDevStatusInvalid);
  EXPECT_EQ(Session().IMG_R, nullptr);
  EXPECT_EQ(raw.position, 0u);  // nothing read
}

}  // namespace
