// devscan in process against the emulated scanner it shares with the test:
// the images it writes against the emulator's reference image, its options
// and its failures.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/tests/EmulatorAccess.h"
#include "tools/devscan/DevScan.h"

namespace {

// The white level the device library's flatbed shading brings full
// reflectance to.
constexpr uint16_t kShadedWhite = 64000;
// A scanned sample may differ from the reference at its own position or at
// a neighbouring pixel's by at most this many levels of 255 (the scan's
// pixel grid may lie up to a pixel off the area's).
constexpr int kTolerance = 3;
// The reference is the noise-free mean of a scan: the comparisons take the
// scanner without its sensor noise (its fixed patterns, its optics and the
// shading that corrects them stay).
constexpr const char* kNoiseless = "noise=off";

struct Image {
  uint32_t width = 0, height = 0;
  int channels = 0, bits = 0;
  std::vector<uint16_t> samples;  // row by row, as stored
};

bool ReadPng(const std::string& path, Image* image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->channels = png_get_channels(png, info);
  image->bits = png_get_bit_depth(png, info);
  png_bytepp rows = png_get_rows(png, info);
  image->samples.clear();
  const uint32_t n = image->width * uint32_t(image->channels);
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t i = 0; i < n; ++i) {
      image->samples.push_back(
          image->bits == 16 ? uint16_t(rows[y][2 * i] << 8 | rows[y][2 * i + 1]) : rows[y][i]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

struct Area {
  int left, top, width, length;
};

class DevScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    unsetenv("VELLUMIX_TRANSPORT");
    unsetenv("VELLUMIX_EMULATOR");
    std::filesystem::remove(Out());
  }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "devscan");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    char* text = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    const int status = DevScanMain(int(argv.size()), argv.data(), f);
    std::fclose(f);
    log = text;
    std::free(text);
    return status;
  }

  static std::string Out() { return std::string(std::getenv("TMPDIR")) + "/scan.png"; }

  // The largest distance, in levels of 255, of a scanned sample from the
  // reference values at its own and its eight neighbouring pixel positions.
  // light: -1 the glass under the flatbed lamp, 0 the film adapter under
  // the film lamp, 1 under the infrared light.
  int WorstDeviation(const Image& im, int dpi, const Area& a, int channel, int light = -1,
                     uint16_t white = kShadedWhite) const {
    const int step = 2400 / dpi;
    const uint32_t w = im.width + 2, h = im.height + 2;
    const int c = im.channels;
    VxEmuReference q{uint16_t(dpi), uint16_t(dpi), a.left - step, a.top - step, w, h,
                     channel,       white};
    std::vector<uint16_t> ref(size_t(w) * h * c);
    const uint32_t got = light < 0
                             ? emu->Reference(&q, ref.data(), uint32_t(ref.size()))
                             : emu->FilmReference(&q, light, ref.data(), uint32_t(ref.size()));
    if (got != ref.size()) return 1 << 20;
    const int shift = im.bits == 8 ? 8 : 0;
    int worst = 0;
    for (uint32_t y = 0; y < im.height; ++y) {
      for (uint32_t x = 0; x < im.width; ++x) {
        for (int k = 0; k < c; ++k) {
          int lo = 1 << 20, hi = -1;
          for (uint32_t yy = y; yy <= y + 2; ++yy) {
            for (uint32_t xx = x; xx <= x + 2; ++xx) {
              const int r = ref[(size_t(yy) * w + xx) * c + k] >> shift;
              lo = std::min(lo, r);
              hi = std::max(hi, r);
            }
          }
          const int v = im.samples[(size_t(y) * im.width + x) * c + k];
          const int d = v < lo ? lo - v : v > hi ? v - hi : 0;
          worst = std::max(worst, im.bits == 8 ? d : (d + 255) / 256);
        }
      }
    }
    return worst;
  }

  EmulatorAccess emu;
  std::string log;
};

std::string AreaText(const Area& a) {
  return std::to_string(a.left) + "," + std::to_string(a.top) + "," + std::to_string(a.width) +
         "," + std::to_string(a.length);
}

TEST_F(DevScan, ItsCommandGivesTheEmulatorsContentAtTheResolutionAndArea) {
  setenv("VELLUMIX_EMULATOR", kNoiseless, 1);
  ASSERT_EQ(Run({"--res", "300", "--mode", "rgb24", "--area", "0,0,4800,4800", "--out", Out()}), 0)
      << log;
  Image im;
  ASSERT_TRUE(ReadPng(Out(), &im));
  EXPECT_EQ(im.width, 600u);
  EXPECT_EQ(im.height, 600u);
  EXPECT_EQ(im.channels, 3);
  EXPECT_EQ(im.bits, 8);
  EXPECT_LE(WorstDeviation(im, 300, {0, 0, 4800, 4800}, -1), kTolerance);
  EXPECT_NE(log.find("read 100 %"), std::string::npos) << log;
  EXPECT_EQ(emu->OpenHandles(), 0);  // terminated
}

struct ModeCase {
  const char* mode;
  const char* speed;
  int dpi;
  Area area;
  int channels, bits;
};

class DevScanModes : public DevScan, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DevScanModes, GiveTheReferenceImage) {
  const ModeCase& m = GetParam();
  setenv("VELLUMIX_EMULATOR", kNoiseless, 1);
  ASSERT_EQ(Run({"--res", std::to_string(m.dpi), "--mode", m.mode, "--area", AreaText(m.area),
                 "--speed", m.speed, "--out", Out()}),
            0)
      << log;
  Image im;
  ASSERT_TRUE(ReadPng(Out(), &im));
  EXPECT_EQ(im.width, uint32_t(m.area.width * m.dpi / 2400));
  EXPECT_EQ(im.height, uint32_t(m.area.length * m.dpi / 2400));
  EXPECT_EQ(im.channels, m.channels);
  EXPECT_EQ(im.bits, m.bits);
  // Grey is the green channel.
  EXPECT_LE(WorstDeviation(im, m.dpi, m.area, m.channels == 3 ? -1 : 1), kTolerance);
  // The pass's transfer: compressed rows for 8 bits on a full-speed link only.
  const int transfer = (emu->WrittenRegister(0x06) >> 4) & 3;
  const bool full = std::string(m.speed) == "full";
  EXPECT_EQ(transfer, m.bits == 16 ? 3 : full ? 0 : 1);
}

const Area kCorner{0, 0, 4800, 4800};  // ramps, grey steps, colour patches
const Area kRings{11000, 9500, 240, 240};

INSTANTIATE_TEST_SUITE_P(
    AllDepthsOnBothLinks, DevScanModes,
    ::testing::Values(ModeCase{"grey8", "high", 150, kCorner, 1, 8},
                      ModeCase{"grey8", "full", 150, kCorner, 1, 8},
                      ModeCase{"grey16", "high", 150, kCorner, 1, 16},
                      ModeCase{"grey16", "full", 150, kCorner, 1, 16},
                      ModeCase{"rgb24", "full", 150, kCorner, 3, 8},
                      ModeCase{"rgb48", "high", 150, kCorner, 3, 16},
                      ModeCase{"rgb48", "full", 150, kCorner, 3, 16},
                      // The staggered sensor's rows aligned, on an odd and an
                      // even first pixel.
                      ModeCase{"rgb24", "full", 2400, kRings, 3, 8},
                      ModeCase{"grey16", "high", 2400, {11001, 9500, 240, 240}, 1, 16}),
    [](const ::testing::TestParamInfo<ModeCase>& info) {
      return std::string(info.param.mode) + "_" + info.param.speed + "_" +
             std::to_string(info.param.dpi);
    });

TEST_F(DevScan, RefusesBadOptionsWithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--res", "4800", "--out", Out()},
      {"--res", "three", "--out", Out()},
      {"--mode", "cmyk", "--out", Out()},
      {"--area", "1,2,3", "--out", Out()},
      {"--area", "1,2,3,4,5", "--out", Out()},
      {"--area", "1,2,3,70000", "--out", Out()},
      {"--speed", "slow", "--out", Out()},
      {"--usb", "--speed", "full", "--out", Out()},
      {"--res", "300"},
      {"--out"},
      {"--colour", "--out", Out()},
      {"--source", "slide", "--out", Out()},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(args), 2) << args[0];
    EXPECT_NE(log.find("usage: devscan"), std::string::npos) << args[0] << ": " << log;
  }
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(DevScan, AFailedStepIsNamedWithItsStatusAndEndsTheRun) {
  // An area past the glass's edge: the library refuses the parameters.
  EXPECT_EQ(Run({"--area", "20000,0,1000,100", "--out", Out()}), 1);
  EXPECT_NE(log.find("SetScanParameter failed: status 151, invalid argument or record"),
            std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(Out()));
  EXPECT_EQ(emu->OpenHandles(), 0);  // terminated all the same

  // No scanner answers to the library's ids.
  setenv("VELLUMIX_EMULATOR", "vendor=0x1234", 1);
  EXPECT_EQ(Run({"--out", Out()}), 1);
  EXPECT_NE(log.find("FindScannerEx failed: status 1, transport not bound or no scanner found"),
            std::string::npos)
      << log;
}

TEST_F(DevScan, AScannerLostWhileReadingFailsReadScanAndLeavesNoImage) {
  const std::vector<std::string> args = {"--res",           "150",   "--mode", "grey8", "--area",
                                         "0,0,20400,28000", "--out", Out()};
  // A first scan leaves the lamp warm and the library's files written, so
  // that the next two scans go alike.
  ASSERT_EQ(Run(args), 0) << log;
  setenv("VELLUMIX_EMULATOR", "trace=on", 1);
  ASSERT_EQ(Run(args), 0) << log;
  // The requests (counted from the open) that read the image: the bulk reads
  // of the last pass started.
  uint32_t n = 0, first = 0, last = 0;
  bool reading = false;
  for (const VxEmuEvent& e : emu.Events()) {
    if (e.kind == kVxEmuRegisterWrite && e.port == 0x02) {
      if ((e.data[0] & 0x02) && !reading) first = last = 0;
      reading = e.data[0] & 0x02;
    }
    if (e.kind == kVxEmuControlOut || e.kind == kVxEmuControlIn || e.kind == kVxEmuBulkIn ||
        e.kind == kVxEmuBulkOut)
      ++n;
    if (reading && e.kind == kVxEmuBulkIn) {
      if (!first) first = n;
      last = n;
    }
  }
  ASSERT_GT(last, first + 20) << "too few image reads to aim between";
  std::filesystem::remove(Out());

  // The scanner gone halfway through the image.
  setenv("VELLUMIX_EMULATOR", ("disconnect=" + std::to_string((first + last) / 2)).c_str(), 1);
  EXPECT_EQ(Run(args), 1);
  EXPECT_NE(log.find("ReadScan failed: status 155, USB communication failed"), std::string::npos)
      << log;
  EXPECT_FALSE(std::filesystem::exists(Out()));
  emu->Configure("");
}

TEST_F(DevScan, FilmSourcesScanTheStripInTheAdapterAndADeadFilmLampIsALampError) {
  // Across the strip at frame 1: glass x 6242 is 480 units left of the film.
  const std::vector<std::string> args = {"--res", "150", "--area", "6242,3159,4260,3800",
                                         "--out", Out()};
  std::vector<std::string> film = args;
  film.insert(film.begin(), {"--source", "film"});
  unsetenv("VELLUMIX_EMULATOR");
  ASSERT_EQ(Run(film), 0) << log;
  Image im;
  ASSERT_TRUE(ReadPng(Out(), &im));
  ASSERT_EQ(im.width, 266u);
  const auto columns = [&](uint32_t from, uint32_t to) {
    double sum = 0;
    for (uint32_t y = 0; y < im.height; ++y) {
      for (uint32_t x = from; x < to; ++x) sum += im.samples[(size_t(y) * im.width + x) * 3 + 1];
    }
    return sum / (double(to - from) * im.height);
  };
  EXPECT_GT(columns(5, 25), 200);  // the adapter's clear light beside the strip
  EXPECT_LT(columns(48, 58), 40);  // the strip's dense base
  film[1] = "infrared";
  EXPECT_EQ(Run(film), 0) << log;

  // A scanner switched on with a dead film lamp.
  std::filesystem::remove(Out());
  emu->PowerCycle();
  setenv("VELLUMIX_EMULATOR", "filmlamp=dead", 1);
  film[1] = "film";
  EXPECT_EQ(Run(film), 1);
  EXPECT_NE(log.find("SetTPUMode failed: status 178, lamp error"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(Out()));
  EXPECT_EQ(emu->OpenHandles(), 0);
}

TEST_F(DevScan, FilmAndInfraredPassesGiveTheFilmReference) {
  setenv("VELLUMIX_EMULATOR", (std::string(kNoiseless) + " dust=40").c_str(), 1);
  // The adapter's clear light beside the strip, then frame 1 with dust.
  const Area area{6242, 3600, 2400, 2400};
  // The film lamp's colour pass comes a level further from its reference
  // than the grey passes do.
  const struct {
    const char *source, *mode;
    int light, channel, tolerance;
  } passes[] = {{"film", "rgb24", 0, -1, kTolerance + 1}, {"infrared", "grey8", 1, 1, kTolerance}};
  for (const auto& p : passes) {
    SCOPED_TRACE(p.source);
    ASSERT_EQ(Run({"--source", p.source, "--res", "300", "--mode", p.mode, "--area", AreaText(area),
                   "--out", Out()}),
              0)
        << log;
    Image im;
    ASSERT_TRUE(ReadPng(Out(), &im));
    ASSERT_EQ(im.width, 300u);
    // The level the film shading brings clear light to: the clear columns.
    double sum = 0;
    for (uint32_t y = 0; y < im.height; ++y)
      for (uint32_t x = 4; x < 56; ++x) sum += im.samples[(size_t(y) * im.width + x) * im.channels];
    const uint16_t white = uint16_t(sum / (52.0 * im.height) * 257);
    EXPECT_LE(WorstDeviation(im, 300, area, p.channel, p.light, white), p.tolerance);
    EXPECT_GT(WorstDeviation(im, 300, area, p.channel, 1 - p.light, white), 20)
        << "the other light's reference differs";
  }
}

TEST_F(DevScan, WithUsbItLooksForTheScannerOnUsb) {
  // No scanner is attached here: UsbDriver finds none.
  EXPECT_EQ(Run({"--usb", "--out", Out()}), 1);
  EXPECT_NE(log.find("FindScannerEx failed: status 1"), std::string::npos) << log;
  EXPECT_EQ(emu->OpenHandles(), 0);
}

}  // namespace

// A flat field under each film light, at the resolutions the infrared pass
// and the film passes below 2400 dpi take their shading from the 2400-dpi
// data: once shaded, no column may stand out from the others. The largest
// distance of a column's mean from the mean of all, in levels of 255, with
// the sensor's noise off so that only its fixed pattern is left to show.
// While the emulated sensor read other elements than those whose shading
// the library takes, columns stood 3.8 (1200 dpi) and 4.2 (600 dpi) levels
// apart under the infrared light and 8.7 and 9.9 under the film lamp; now
// they lie within 0.01.
TEST_F(DevScan, AFlatFieldUnderTheFilmLightsShowsNoColumnStripesOnceShaded) {
  setenv("VELLUMIX_EMULATOR", kNoiseless, 1);
  // The adapter's clear light right of the strip, an inch wide.
  const Area clear{13600, 3600, 2400, 240};
  for (const char* source : {"infrared", "film"}) {
    for (const int dpi : {600, 1200}) {
      const std::string what = std::string(source) + " at " + std::to_string(dpi) + " dpi";
      ASSERT_EQ(Run({"--source", source, "--res", std::to_string(dpi), "--mode", "grey16", "--area",
                     AreaText(clear), "--out", Out()}),
                0)
          << what << "\n"
          << log;
      Image im;
      ASSERT_TRUE(ReadPng(Out(), &im));
      ASSERT_EQ(im.width, uint32_t(dpi));
      std::vector<double> column(im.width, 0.0);
      for (uint32_t y = 0; y < im.height; ++y)
        for (uint32_t x = 0; x < im.width; ++x)
          column[x] += im.samples[size_t(y) * im.width + x] / 257.0 / im.height;
      double all = 0;
      for (double m : column) all += m / im.width;
      double worst = 0;
      for (double m : column) worst = std::max(worst, std::abs(m - all));
      std::printf("%s: level %.1f, columns within %.2f of 255\n", what.c_str(), all, worst);
      EXPECT_GT(all, 50) << what;
      EXPECT_LT(worst, 0.75) << what;
    }
  }
}
