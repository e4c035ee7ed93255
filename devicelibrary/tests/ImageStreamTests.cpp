// The image data stream: lines cut out of blocks in every layout, compressed
// rows decoded (against the emulated scanner's own coder), a line that
// straddles two blocks, and the same glass read plain and compressed.

#include <cstring>
#include <random>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/ImageStream.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

using Stream = OnEmulator;

// A block that holds the whole stream: nothing is read from the device.
struct Block {
  explicit Block(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  UInt32 Size() const { return UInt32(bytes.size()); }
  std::vector<uint8_t> bytes;
  UInt32 position = 0;
};

TEST_F(Stream, TheCompressedRowExampleDecodes) {
  // 0x64, then 00 01 1 01 0 (differences 0, +1, -1), then the marker.
  Block b({0x64, 0x1A, 0xFF, 0x42});
  UInt16 samples[4] = {};
  ASSERT_EQ(getrow(samples, 4, b.Size(), &b.position, b.bytes.data(), 0), 1);
  EXPECT_EQ(std::vector<UInt16>(samples, samples + 4), (std::vector<UInt16>{100, 100, 101, 100}));
  UInt16 next = 0;
  ASSERT_EQ(getbyte(b.Size(), &b.position, b.bytes.data(), &next), 1);
  EXPECT_EQ(next, 0x42);  // the row took its marker and nothing after it
}

TEST_F(Stream, RandomRowsRoundTripThroughTheScannersCoder) {
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> stream;
  for (int r = 0; r < 300; ++r) {
    const uint32_t n = 1 + random() % 700;
    std::vector<uint8_t> row(n);
    for (uint32_t i = 0; i < n; ++i) {
      // Smooth stretches, noise and jumps of every size.
      const int kind = int(random() % 4);
      const int previous = i ? row[i - 1] : 128;
      row[i] = uint8_t(kind == 0   ? previous
                       : kind == 1 ? previous + int(random() % 7) - 3
                                   : int(random() % 256));
    }
    if (r == 0) row = {0, 128, 0, 127, 255, 128, 1, 0, 255, 0};  // category 8: 127 and 128
    rows.push_back(row);
    std::vector<uint8_t> coded(4 * row.size() + 16);
    const uint32_t bytes =
        emu->EncodeRow(row.data(), uint32_t(row.size()), coded.data(), uint32_t(coded.size()));
    ASSERT_GT(bytes, 0u);
    stream.insert(stream.end(), coded.begin(), coded.begin() + bytes);
    // Some rows carry padding between their last code and the marker.
    if (r % 5 == 1) stream.insert(stream.end() - 1, {0x00, 0x5A, 0x3C});
  }
  Block b(stream);
  for (const std::vector<uint8_t>& row : rows) {
    std::vector<UInt16> samples(row.size());
    ASSERT_EQ(getrow(samples.data(), UInt16(row.size()), b.Size(), &b.position, b.bytes.data(), 0),
              1);
    ASSERT_EQ(std::vector<UInt16>(row.begin(), row.end()), samples);
  }
  EXPECT_EQ(b.position, b.Size());
}

TEST_F(Stream, LinesInEveryLayout) {
  const struct {
    const char* what;
    int colour, format, byLine;
    UInt16 pixels;
    std::vector<uint8_t> bytes;
    std::vector<UInt16> red, green, blue;
  } cases[] = {
      {"colour 8-bit by pixel",
       kColourColour,
       kFormatPlain8,
       0,
       2,
       {10, 20, 30, 11, 21, 31},
       {10, 11},
       {20, 21},
       {30, 31}},
      {"colour 8-bit by line",
       kColourColour,
       kFormatPlain8,
       1,
       2,
       {10, 11, 20, 21, 30, 31},
       {10, 11},
       {20, 21},
       {30, 31}},
      {"colour 16-bit by line",
       kColourColour,
       kFormat16,
       1,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {0x0102, 0x0304, 0x0506},
       {0x0708, 0x090A, 0x0B0C},
       {0x0D0E, 0x0F10, 0x1112}},
      {"colour 16-bit by pixel",
       kColourColour,
       kFormat16,
       0,
       3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
       {0x0102, 0x0708, 0x0D0E},
       {0x0304, 0x090A, 0x0F10},
       {0x0506, 0x0B0C, 0x1112}},
      {"grey 16-bit",
       kColourGrey,
       kFormat16,
       0,
       2,
       {0xAB, 0xCD, 0x01, 0x02},
       {0xABCD, 0x0102},
       {},
       {}},
      {"line art of 10 pixels",
       kColourLineArt,
       kFormatPlain8,
       0,
       10,
       {0xF0, 0x0F},
       {0xF0, 0x0F},
       {},
       {}},
  };
  for (const auto& c : cases) {
    Session().Scan_by_line = UInt32(c.byLine);
    std::vector<uint8_t> bytes = c.bytes;
    bytes.push_back(0x99);
    Block b(bytes);
    UInt16 red[8] = {}, green[8] = {}, blue[8] = {};
    ASSERT_EQ(get_one_line(c.colour, red, green, blue, c.pixels, b.Size(), &b.position,
                           b.bytes.data(), 0, c.format),
              1)
        << c.what;
    EXPECT_EQ(b.position, c.bytes.size()) << c.what;
    EXPECT_EQ(std::vector<UInt16>(red, red + c.red.size()), c.red) << c.what;
    EXPECT_EQ(std::vector<UInt16>(green, green + c.green.size()), c.green) << c.what;
    EXPECT_EQ(std::vector<UInt16>(blue, blue + c.blue.size()), c.blue) << c.what;
  }
  // Line art of 100 pixels takes 13 bytes.
  std::vector<uint8_t> art(14, 0x55);
  Block b(art);
  UInt16 red[16];
  ASSERT_EQ(get_one_line(kColourLineArt, red, red, red, 100, b.Size(), &b.position, b.bytes.data(),
                         0, kFormatPlain8),
            1);
  EXPECT_EQ(b.position, 13u);
}

// A grey pass over the glass, as the scan set-up programs it, ready to read.
class GlassPass : public Stream {
 protected:
  void SetUp() override {
    Stream::SetUp();
    ASSERT_EQ(initial_parameters(), 1);
    ASSERT_EQ(set_ccd_power(1), 1);
  }
  void Start(bool colour, bool compressed, UInt16 pixels, UInt16 lines) {
    ASSERT_EQ(one_line_scan_start(2000, pixels, 0, 1, 0, &par), 1);
    par.record->mode = colour ? 2 : 1;
    par.record->xResolution = 300;
    par.record->yResolution = 300;
    par.record->lines = lines;
    par.record->compress = compressed;
    par.record->outputFormat = 0;
    par.readByLine = 1;
    par.stepMode = 1;
    par.feed = 6000;  // into the photos
    Session().scan_time = calc_img_line_info(&par);
    ASSERT_EQ(set_scan_parameter(&par), 1);
    set_scan_p02(1);
    set_RAM_buffer_p24();
  }
  void TearDown() override {
    set_scan_p02(0);
    one_line_scan_end(&par);
    Stream::TearDown();
  }
  PARAMETERSETTING par{};
  std::vector<uint8_t> block = std::vector<uint8_t>(65536);
};

TEST_F(GlassPass, CompressedAndPlainPassesOfTheSameGlassGiveTheSameLines) {
  const UInt16 pixels = 1000, lines = 60;  // 180,000 bytes plain: lines straddle blocks
  std::vector<std::vector<UInt16>> plain;
  for (int compressed = 0; compressed < 2; ++compressed) {
    Start(true, compressed, pixels, lines);
    UInt32 position = Session().fetchsize;
    std::vector<UInt16> r(pixels), g(pixels), b(pixels);
    for (UInt16 l = 0; l < lines; ++l) {
      ASSERT_EQ(get_one_line(kColourColour, r.data(), g.data(), b.data(), pixels,
                             Session().fetchsize, &position, block.data(), compressed,
                             compressed ? kFormatCompressed8 : kFormatPlain8),
                1);
      std::vector<UInt16> line(r);
      line.insert(line.end(), g.begin(), g.end());
      line.insert(line.end(), b.begin(), b.end());
      if (!compressed)
        plain.push_back(line);
      else
        ASSERT_EQ(line, plain[l]) << "line " << l;
    }
    set_scan_p02(0);
    one_line_scan_end(&par);
  }
  // The photos are not one flat colour.
  EXPECT_NE(plain.front(), plain.back());
  EXPECT_EQ(si_gErrorCode, 0u);
}

TEST_F(GlassPass, AGreyLineStartingNearABlocksEndTakesItsRestFromTheNextBlock) {
  Start(false, false, 1000, 2);
  std::vector<uint8_t> reference(1000);
  ASSERT_EQ(USB_ReadImageData(reference.data(), 1000), 1);
  set_scan_p02(0);
  one_line_scan_end(&par);

  // The same pass again: its first 200 bytes are the last of the block in
  // hand, the device sends the rest.
  Start(false, false, 1000, 2);
  std::vector<uint8_t> first(200);
  ASSERT_EQ(USB_ReadImageData(first.data(), 200), 1);
  std::memcpy(block.data() + 65536 - 200, first.data(), 200);
  UInt32 position = 65536 - 200;
  std::vector<UInt16> line(1000), dummy(1000);
  ASSERT_EQ(get_one_line(kColourGrey, line.data(), dummy.data(), dummy.data(), 1000,
                         Session().fetchsize, &position, block.data(), 0, kFormatPlain8),
            1);
  EXPECT_EQ(position, 800u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(line[size_t(i)], reference[size_t(i)]) << i;
}

TEST_F(Stream, AFailedBlockReadEndsTheLineWith155) {
  emu->Configure("disconnect=1");
  std::vector<uint8_t> block(65536);
  UInt32 position = 65536;
  UInt16 samples[10];
  EXPECT_EQ(get_one_line(kColourGrey, samples, samples, samples, 10, 65536, &position, block.data(),
                         0, kFormatPlain8),
            0);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  si_gErrorCode = 0;
  EXPECT_EQ(getrow(samples, 10, 65536, &position, block.data(), 0), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
}

}  // namespace
