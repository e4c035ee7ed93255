// The emulated scanner's image stream through the bundle's exports: the
// layouts a pass's registers select, the controller's shading and gamma, the
// staggered sensor, the scene along the travel, the content from a PNG file,
// and the lamps over time.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/tests/EmulatorAccess.h"
#include "emulator/tests/PassFixture.h"
#include "platform/time/Ticks.h"
#include "usbdriver/ScannerIds.h"

namespace {

using ImageStreamTest = pass_fixture::PassTest;
using pass_fixture::Code;
using pass_fixture::kExact;
using pass_fixture::PassSetUp;
using pass_fixture::PokeFeed;

TEST_F(ImageStreamTest, APassSendsItsLinesInTheLayoutItsRegistersSelect) {
  // The strip at home under the lamp: each channel's lit signal.
  PassSetUp p;
  p.transfer = 3;
  Start(p);
  const std::vector<uint8_t> wide = Read(24);
  const double expected[3] = {10000, 20000, 40000};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) {
      const int v = wide[size_t(8 * c + 2 * i)] << 8 | wide[size_t(8 * c + 2 * i + 1)];
      EXPECT_NEAR(v, expected[c], 2) << c << " " << i;  // high byte first
    }
  }
  // Past the last line: zeros, as many as asked for.
  EXPECT_EQ(Read(65536), std::vector<uint8_t>(65536, 0));

  p.byPixel = true;
  Start(p);
  const std::vector<uint8_t> interleaved = Read(24);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(interleaved[size_t(6 * i + 2 * c)], wide[size_t(8 * c + 2 * i)]);
      EXPECT_EQ(interleaved[size_t(6 * i + 2 * c + 1)], wide[size_t(8 * c + 2 * i + 1)]);
    }
  }
  p.transfer = 1;
  Start(p);
  const std::vector<uint8_t> narrow = Read(12);
  for (size_t k = 0; k < 12; ++k) EXPECT_EQ(narrow[k], interleaved[2 * k]);  // the high bytes

  // Grey: the channel 0x05 bits 6-7 select.
  p.colour = false;
  p.greyChannel = 2;
  Start(p);
  EXPECT_EQ(Read(4), std::vector<uint8_t>(4, narrow[2]));

  // Compressed: each channel's 8-bit row coded.
  p.colour = true;
  p.byPixel = false;
  p.transfer = 0;
  p.pixels = 300;
  p.begin = 5000;
  std::vector<uint8_t> plainRows[3];
  {
    PassSetUp plain = p;
    plain.transfer = 1;
    Start(plain);
    const std::vector<uint8_t> line = Read(900);
    for (int c = 0; c < 3; ++c)
      plainRows[c].assign(line.begin() + 300 * c, line.begin() + 300 * (c + 1));
  }
  Start(p);
  std::vector<uint8_t> coded;
  for (int c = 0; c < 3; ++c) {
    uint8_t row[1024];
    const uint32_t n = emu->EncodeRow(plainRows[c].data(), 300, row, sizeof row);
    ASSERT_GT(n, 1u);
    EXPECT_EQ(row[n - 1], 0xFF);
    coded.insert(coded.end(), row, row + n);
  }
  EXPECT_EQ(Read(uint32_t(coded.size())), coded);
}

TEST_F(ImageStreamTest, ShadingAndGammaComeFromTheScannerMemory) {
  // Pixel 5300's record: gains 0x8000, 0x4000, 0xFFFF and blacks 1000.
  const uint32_t record = (5300 / 42) * 512 + (5300 % 42) * 12;
  const uint8_t shading[12] = {0x80, 0x00, 0x40, 0x00, 0xFF, 0xFF,
                               0x03, 0xE8, 0x03, 0xE8, 0x03, 0xE8};
  emu->PokeMemory(record, shading, 12);
  emu->Configure((kExact + "black=1000,1000,1000 white=20000,20000,20000").c_str());
  PassSetUp p;
  p.transfer = 3;
  p.pixels = 1;
  Start(p);
  std::vector<uint8_t> line = Read(6);
  const auto value = [&](int c) { return line[size_t(2 * c)] << 8 | line[size_t(2 * c + 1)]; };
  EXPECT_NEAR(value(0), 21000, 2);  // the raw sample: black and the lit signal

  p.shadingAndGamma = 0x18;  // black and white shading
  Start(p);
  line = Read(6);
  EXPECT_NEAR(value(0), 40000, 2);  // 20000 x 2
  EXPECT_NEAR(value(1), 20000, 2);  // 20000 x 1
  EXPECT_EQ(value(2), 65535);       // 20000 x 4, cut
  const int shaded = value(1);

  // Green's gammas: the first inverts, the second (at a quarter of its
  // input) inverts again.
  std::vector<uint8_t> first(131072), second(32768);
  for (uint32_t v = 0; v < 65536; ++v) {
    first[2 * v] = uint8_t((65535 - v) >> 8);
    first[2 * v + 1] = uint8_t(65535 - v);
  }
  for (uint32_t k = 0; k < 16384; ++k) {
    second[2 * k] = uint8_t((65535 - 4 * k) >> 8);
    second[2 * k + 1] = uint8_t(65535 - 4 * k);
  }
  emu->PokeMemory(0x840000, first.data(), 131072);
  emu->PokeMemory(0x810000, second.data(), 32768);
  p.shadingAndGamma = 0x18 | 0x40;
  Start(p);
  line = Read(6);
  EXPECT_EQ(value(1), 65535 - shaded);
  p.shadingAndGamma = 0x18 | 0x40 | 0x80;
  Start(p);
  line = Read(6);
  EXPECT_EQ(value(1), 65535 - 4 * ((65535 - shaded) >> 2));
}

TEST_F(ImageStreamTest, TheStaggeredSensorsOddPixelsTrailByItsLineDelay) {
  // 2400 dpi along in quarter steps: 4 steps a line time, 2 travel units a line.
  ScanTable(16 * 1344 * 24 / 4, 1344);
  // The reference mark (W = 10, L = 20) ends at travel 136 for sensor
  // positions u < 60: at 2400 dpi across, pixels below 127.
  PassSetUp p;
  p.colour = false;
  p.sensor2400 = true;
  p.quarterSteps = true;
  p.begin = 100;
  p.pixels = 4;  // pixels 100 to 103
  p.lines = 80;
  Start(p);
  const std::vector<uint8_t> image = Read(4 * 80);
  for (int k = 0; k < 80; ++k) {
    const bool evenDark = k < 68, oddDark = k < 72;
    for (int i = 0; i < 4; ++i) {
      const bool dark = i % 2 ? oddDark : evenDark;
      EXPECT_EQ(image[size_t(4 * k + i)] < 10, dark) << "line " << k << " pixel " << i;
    }
  }
}

// The 8-bit output of a linear light share under a lit signal of 60000.
int Output(double share) { return int(60000.0 * share) >> 8; }

double Linear(int srgb) {
  const double c = srgb / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TEST_F(ImageStreamTest, LinesAlongTheTravelFollowTheScanTablesFeed) {
  // A feed of 100 2400-dpi lines (200 travel units) after one step; 600 dpi
  // in half steps, 8 units a line: line k at travel 201 + 8k.
  PokeFeed(emu, 100, 16 * 1344 * 24 / 8);
  WriteRegister(0x09, uint8_t(1344 & 0xFF));
  WriteRegister(0x0A, uint8_t(1344 >> 8));
  emu->Configure((kExact + "black=0,0,0 white=60000,60000,60000").c_str());
  PassSetUp p;
  p.colour = false;
  p.pixels = 1;
  p.begin = 5300;  // glass x 10601 - 288
  p.lines = 400;
  Start(p);
  const std::vector<uint8_t> column = Read(400);
  // The strip up to the glass edge (travel 2230), paper, then the chart's
  // grey ramp from glass y 240 (travel 2710), 255 x (x - 240) / 19935.
  const int ramp = Output(Linear(int((10313 - 240) * 255 / 19935)));
  for (int k = 0; k < 400; ++k) {
    const int travel = 201 + 8 * k;
    const int expected = travel < 2230 ? Output(1.0) : travel < 2710 ? Output(Linear(235)) : ramp;
    EXPECT_NEAR(column[size_t(k)], expected, 1) << "line " << k;
  }
}

// A small RGBA PNG: red, green, blue and grey pixels with alphas 255, 128,
// 0 and 255.
std::string WritePng() {
  const std::string path =
      (std::filesystem::temp_directory_path() / "vx-emulator-content.png").string();
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 128, 128, 128, 255};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr), 0);
  return path;
}

TEST_F(ImageStreamTest, ContentComesFromAPngFileAndItsAlphaIsTheFilmsInfrared) {
  const std::string png = WritePng();
  // One pixel an inch: each PNG pixel an inch wide and tall.
  emu->Configure((kExact +
                  "black=0,0,0 white=60000,60000,60000 irwhite=60000 glassdpi=1 filmdpi=1 glass=" +
                  png + " film=" + png)
                     .c_str());
  WriteRegister(0x09, uint8_t(1344 & 0xFF));
  WriteRegister(0x0A, uint8_t(1344 >> 8));
  // The glass's first inch: travel 2401, glass y 85. Pixel j at u = 2j + 1,
  // glass x u - 288.
  PokeFeed(emu, 1200, 16 * 1344 * 24 / 8);
  PassSetUp p;
  p.begin = 0;
  p.pixels = 5000;
  p.byPixel = true;
  Start(p);
  std::vector<uint8_t> line = Read(3 * 5000);
  const auto glass = [&](int x, int c) { return int(line[size_t(3 * ((x + 288) / 2) + c)]); };
  // 60000 x share x fall-off / 256, the fall-off 1 - 0.08 d^2 with d =
  // (u - 10600) / 10600 at the pixel's u = (x + 288) / 2 x 2 + 1:
  //   x 1200: u 1489, d -0.8595, 1 - 0.08 x 0.7388 = 0.9409, 56454 / 256 = 220
  //   x 3600: u 3889, d -0.6331, 1 - 0.08 x 0.4008 = 0.9679, 58076 / 256 = 226
  //   x 6000: u 6289, d -0.4067, 1 - 0.08 x 0.1654 = 0.9868, 59206 / 256 = 231
  //   x 8400: u 8689, d -0.1803, 1 - 0.08 x 0.0325 = 0.9974, with the
  //           share 0.2159 of sRGB 128: 12918 / 256 = 50
  EXPECT_NEAR(glass(1200, 0), 220, 1);  // red
  EXPECT_EQ(glass(1200, 1), 0);
  EXPECT_NEAR(glass(3600, 1), 226, 1);  // green
  EXPECT_NEAR(glass(6000, 2), 231, 1);  // blue
  EXPECT_NEAR(glass(8400, 0), 50, 1);

  // Under the infrared light the film's alpha: the film at glass x + 46 -
  // 6768 and glass y - 3159; travel 8601 is film y 26.
  PokeFeed(emu, 4300, 16 * 1344 * 24 / 8);
  WriteRegister(0x29, 0x00);
  WriteRegister(0x60, 0x02);
  WriteRegister(0x61, uint8_t(666 & 0xFF));
  WriteRegister(0x63, uint8_t(666 >> 8));
  p.pixels = 9000;
  p.colour = false;
  Out(0x83, 0x02);  // Start lights the flatbed lamp: program the pass by hand
  WriteRegister(0x02, 0x00);
  WriteRegister(0x05, 2 | 1 << 6);
  WriteRegister(0x12, uint8_t(9000 & 0xFF));
  WriteRegister(0x13, uint8_t(9000 >> 8));
  WriteRegister(0x02, 0x02);
  Out(0x83, 0x24);
  line = Read(9000);
  const auto film = [&](int x) { return int(line[size_t((x - 46 + 6768 + 288) / 2)]); };
  // As above at u = (x - 46 + 6768 + 288) / 2 x 2 + 1:
  //   x 1200: u 8211, d -0.2254, 1 - 0.08 x 0.0508 = 0.9959, 59756 / 256 = 233
  //   x 3600: u 10611, d 0.001, fall-off 1.0, alpha 128 / 255:
  //           30118 / 256 = 117
  EXPECT_NEAR(film(1200), 233, 1);
  EXPECT_NEAR(film(3600), 117, 1);
  EXPECT_EQ(film(6000), 0);
  std::filesystem::remove(png);
}

TEST_F(ImageStreamTest, TheReferenceIsTheGlassAtTheAreaAfterShadingAndGamma) {
  const std::string png = WritePng();
  emu->Configure((kExact + "glassdpi=1 glass=" + png).c_str());
  // 1 dpi is no resolution of the scanner: 75 dpi over the first four
  // inches, a pixel's centre 16 units in.
  VxEmuReference q{75, 75, 0, 0, 300, 2, -1, 64000};
  std::vector<uint16_t> out(300 * 2 * 3);
  ASSERT_EQ(emu->Reference(&q, out.data(), uint32_t(out.size())), out.size());
  const auto at = [&](int inch, int c) { return int(out[size_t(3 * (75 * inch + 10) + c)]); };
  const auto level = [](double share) { return int(std::lround(64000 * share)); };
  EXPECT_EQ(at(0, 0), level(1.0));  // red
  EXPECT_EQ(at(0, 1), 0);
  EXPECT_EQ(at(1, 1), level(Linear(255)));  // green
  EXPECT_EQ(at(2, 2), level(1.0));          // blue
  EXPECT_NEAR(at(3, 0), level(Linear(128)), 1);
  EXPECT_EQ(out[size_t(3 * (300 + 75) + 1)], at(1, 1));  // the next line alike
  // Left of the glass the picture's surround (245).
  VxEmuReference before{75, 75, -32, 0, 1, 1, 1, 64000};
  uint16_t grey = 0;
  ASSERT_EQ(emu->Reference(&before, &grey, 1), 1u);
  EXPECT_NEAR(grey, level(Linear(245)), 1);

  // Through the gamma tables the last pass was set to use: green's first
  // stage inverts.
  std::vector<uint8_t> first(131072);
  for (uint32_t v = 0; v < 65536; ++v) {
    first[2 * v] = uint8_t((65535 - v) >> 8);
    first[2 * v + 1] = uint8_t(65535 - v);
  }
  emu->PokeMemory(0x840000, first.data(), 131072);
  WriteRegister(0x01, 0x40);
  q.channel = 1;
  q.pixels = 1;
  q.lines = 1;
  q.left = 2400 + 10 * 32;
  ASSERT_EQ(emu->Reference(&q, out.data(), 1), 1u);
  EXPECT_EQ(out[0], 65535 - level(Linear(255)));

  EXPECT_EQ(emu->Reference(&q, out.data(), 0), 0u);  // no room
  q.xResolution = 0;
  EXPECT_EQ(emu->Reference(&q, out.data(), 1), 0u);
  std::filesystem::remove(png);
}

TEST_F(ImageStreamTest, LampsWarmUpAndCountTheirMinutes) {
  vx::SetVirtualClock(true);
  emu->Configure((kExact + "black=0,0,0 white=40000,40000,40000 warmup=4000").c_str());
  WriteRegister(0x29, 0x00);
  WriteRegister(0x29, 0x10);
  WriteRegister(0x2C, 0x20);
  WriteRegister(0x2D, 0x03);
  WriteRegister(0x12, 4);
  WriteRegister(0x1B, 1);
  WriteRegister(0x1C, 0);
  const auto brightest = [&] {
    WriteRegister(0x02, 0x00);
    WriteRegister(0x02, 0x02);
    vx::AdvanceClock(1);
    WriteRegister(0x30, 0);
    return emu->ReadRegister(0x34) | emu->ReadRegister(0x35) << 8;
  };
  const int cold = brightest();
  EXPECT_NEAR(cold, 28000, 400);  // 70 % just after it was lit
  EXPECT_EQ(emu->ReadRegister(0x2B), 0);
  vx::AdvanceClock(61 * 60);
  EXPECT_NEAR(brightest(), 40000, 10);
  EXPECT_EQ(emu->ReadRegister(0x2B), 1);  // lit for a minute
  EXPECT_EQ(emu->ReadRegister(0x2C), 0);  // the film lamp is off

  // A dim film lamp starts at a fifth of its light.
  emu->Configure((kExact + "black=0,0,0 filmwhite=40000,40000,40000 filmlamp=dim").c_str());
  WriteRegister(0x29, 0x00);
  WriteRegister(0x2A, 0x10);
  WriteRegister(0x2B, 0x20);
  WriteRegister(0x2D, 0x30);
  EXPECT_NEAR(brightest(), 8000, 200);
}

}  // namespace
