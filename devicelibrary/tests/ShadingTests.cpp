// Shading calibration against the emulated scanner's calibration strip: the
// 2400-dpi run with its file and table, the table's gains and pages, the
// resampling for a scan's resolution, the black smoothing, and the shading
// file's lamp.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

std::string DriverFolder() {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillect 7100R";
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The byte offset of a sensor position's record: 42 records to a page.
uint32_t RecordAt(uint32_t p) { return (p / 42) * 512 + (p % 42) * 12; }

uint16_t ExpectedGain(uint32_t white, uint32_t black, uint32_t k = 0x7D000000u) {
  const uint32_t d = white > black ? white - black : 1;
  return uint16_t((std::min(k / d, 0x1FFFEu) + 1) / 2);
}

class Shading : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    ASSERT_EQ(initial_parameters(), 1);
    ASSERT_EQ(set_ccd_power(1), 1);
    write_ini();
    Light().XPA_scan = 0;
    Light().Film_type = 0;
    Calibration().RE_dark_shading = 0;
    for (const char* name : {"/TKQ5316.shd", "/TKQ5316.shd.lamp", "/TKQ5316I.shd"})
      std::filesystem::remove(DriverFolder() + name);
  }
  void TearDown() override {
    FreeShadingMemory();
    OnEmulator::TearDown();
  }
};

TEST_F(Shading, AFlatbedCalibrationAt2400DpiKeepsItsFileAndSendsItsTable) {
  ASSERT_EQ(si_GetOpticalResShading(0, 2400), 1);
  EXPECT_EQ(si_gErrorCode, 0u);
  const std::vector<uint8_t> file = FileBytes(DriverFolder() + "/TKQ5316.shd");
  ASSERT_EQ(file.size(), 254400u);
  EXPECT_EQ(StoredShadingLamp(), kShadingLampFlatbed);
  EXPECT_EQ(Calibration().shading_table_length, 258432u);
  EXPECT_EQ(Calibration().SWhiteData, nullptr);  // released after the run

  // White then black, channel by channel, least significant byte first;
  // the table's records from them.
  const auto value = [&](bool black, int c, uint32_t p) {
    const size_t at = (black ? 127200 : 0) + 2 * (size_t(c) * 21200 + p);
    return uint32_t(file[at] | file[at + 1] << 8);
  };
  for (uint32_t p : {0u, 41u, 42u, 84u, 10600u, 21199u}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(Memory16(RecordAt(p) + 2 * c), ExpectedGain(value(false, c, p), value(true, c, p)))
          << p << " " << c;
      EXPECT_EQ(Memory16(RecordAt(p) + 6 + 2 * c), value(true, c, p)) << p << " " << c;
    }
  }
  // The strip lit and dark: white near the front end's target, black at
  // the offset's, less the smoothing's 256.
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(value(false, c, 10600), 45000u) << c;
    EXPECT_LE(value(true, c, 10600), 2048u) << c;
    EXPECT_GT(value(true, c, 10600), 1500u) << c;
  }
}

// The column-to-column spread of a white pass over the calibration strip at
// 1200 dpi, with the controller's shading on or off: the spread of the
// differences between neighbouring columns' means (green, 50 lines), as a
// share of the level, over the square root of 2.
double ColumnSpread(bool shading) {
  constexpr UInt16 kBegin = 1000, kPixels = 2000, kLines = 50;
  const auto put = [](unsigned char reg, unsigned v) { set_value(reg, 0, 8, UInt8(v), 1); };
  put(0x02, 0x00);
  put(0x05, 0x01);  // colour, 1200 dpi
  put(0x07, 1);
  put(0x01, 0x20 | (shading ? 0x18 : 0));
  put(0x06, 0x30);  // 16 bits
  put(0x10, kBegin & 0xFF);
  put(0x11, kBegin >> 8);
  put(0x12, kPixels & 0xFF);
  put(0x13, kPixels >> 8);
  put(0x1B, kLines);
  put(0x1C, 0);
  put(0x20, 0x10);
  put(0x29, 0x10);  // the flatbed lamp
  put(0x02, 0x02);
  set_RAM_buffer_p24();
  std::vector<UInt8> bytes(size_t(kPixels) * 6 * kLines);
  EXPECT_EQ(USB_ReadImageData(bytes.data(), UInt32(bytes.size())), 1);
  put(0x02, 0x00);
  std::vector<double> mean(kPixels, 0.0);
  for (UInt32 l = 0; l < kLines; ++l) {
    for (UInt32 i = 0; i < kPixels; ++i) {
      const UInt8* g = &bytes[(size_t(l) * kPixels + i) * 6 + 2];
      mean[i] += (g[0] << 8 | g[1]) / double(kLines);
    }
  }
  double level = 0, squares = 0;
  for (UInt32 i = 0; i + 1 < kPixels; ++i) {
    level += mean[i] / (kPixels - 1);
    squares += (mean[i + 1] - mean[i]) * (mean[i + 1] - mean[i]) / (kPixels - 1);
  }
  return std::sqrt(squares / 2) / level;
}

TEST_F(Shading, CalibrationRemovesTheSensorsNonUniformity) {
  // Each element's gain is off by 1.5 % (the default), and a 1200-dpi
  // pixel shows one element's: 1.5 % from column to column without shading.
  ASSERT_EQ(si_GetOpticalResShading(0, 1200), 1);
  const double raw = ColumnSpread(false), shaded = ColumnSpread(true);
  EXPECT_NEAR(raw, 0.015, 0.2 * 0.015);
  EXPECT_LT(shaded, raw / 5) << "raw " << raw;
}

TEST_F(Shading, AFilmCalibrationTakesTheSharedFileForTheFilmLamp) {
  ASSERT_EQ(si_GetOpticalResShading(0, 2400), 1);
  ASSERT_EQ(StoredShadingLamp(), kShadingLampFlatbed);
  ASSERT_EQ(si_GetOpticalResShadingEx(1, 2400, 0), 1) << si_gErrorCode;
  EXPECT_EQ(StoredShadingLamp(), kShadingLampFilm);
  EXPECT_EQ(Calibration().FAU_calibrated, 1u);
  EXPECT_EQ(Light().XPA_scan, 1u);
  EXPECT_EQ(emu->CarriagePosition(), 0u);  // home again after the measurements
  // Through the adapter's clear window under the film lamp: the gains bring
  // white 30720 above black to 1.0.
  const std::vector<uint8_t> file = FileBytes(DriverFolder() + "/TKQ5316.shd");
  ASSERT_EQ(file.size(), 254400u);
  const uint32_t p = 10600;
  const uint32_t white = file[2 * p] | file[2 * p + 1] << 8;
  const uint32_t black = file[127200 + 2 * p] | file[127200 + 2 * p + 1] << 8;
  EXPECT_EQ(Memory16(RecordAt(p)), ExpectedGain(white, black, 0x78000000u));
  EXPECT_GT(white, black + 20000);

  // The infrared light keeps its own file; the shared one stays the film lamp's.
  ASSERT_EQ(si_GetOpticalResShadingEx(2, 2400, 0), 1) << si_gErrorCode;
  EXPECT_EQ(FileBytes(DriverFolder() + "/TKQ5316I.shd").size(), 254400u);
  EXPECT_EQ(StoredShadingLamp(), kShadingLampFilm);
  EXPECT_EQ(Calibration().MURL_Shading, 0u);
  EXPECT_EQ(Light().Film_type, 3u);
}

TEST_F(Shading, TheTableTakesFortyTwoRecordsAPageAndTheHighestGainForNoSignal) {
  Calibration().DPI_2400_Shading = 1;
  std::vector<unsigned short> white(3 * 21200, 34000), black(3 * 21200, 2000);
  white[7] = 1500;                      // below its black
  white[21200 + 8] = black[21200 + 8];  // equal
  std::vector<unsigned char> table(280000, 0xEE);
  ASSERT_EQ(si_CalculateShadingData(white.data(), black.data(), table.data()), 1);
  EXPECT_EQ(Calibration().shading_table_length, 504u * 512 + 32 * 12);
  const auto word = [&](uint32_t at) { return uint16_t(table[at] << 8 | table[at + 1]); };
  EXPECT_EQ(word(RecordAt(7)), 0xFFFF);
  EXPECT_EQ(word(RecordAt(8) + 2), 0xFFFF);
  EXPECT_EQ(word(RecordAt(0)), 0x8000);  // 32000 above black: 1.0
  EXPECT_EQ(RecordAt(42), 512u);
  EXPECT_EQ(RecordAt(84), 1024u);
  EXPECT_EQ(word(512), 0x8000);
  EXPECT_EQ(table[504], 0xEE);  // the page's last 8 bytes are skipped

  // The film lamp and the infrared light reach 1.0 at 30720 and 24320.
  Light().XPA_scan = 1;
  std::vector<unsigned short> film(3 * 21200, 30720 + 2000);
  ASSERT_EQ(si_CalculateShadingData(film.data(), black.data(), table.data()), 1);
  EXPECT_EQ(word(0), 0x8000);
  Light().Film_type = 3;
  std::vector<unsigned short> infrared(3 * 21200, 24320 + 2000);
  ASSERT_EQ(si_CalculateShadingData(infrared.data(), black.data(), table.data()), 1);
  EXPECT_EQ(word(0), 0x8000);
}

TEST_F(Shading, AScansTableIsResampledFromTheStoredData) {
  ASSERT_EQ(AllocateShadingMemory(), 1);
  for (uint32_t i = 0; i < 3 * 21200; ++i) {
    Calibration().SWhiteData[i] = uint16_t(30000 + i % 1000);
    Calibration().SBlackData[i] = 2000;
  }
  // 1200 dpi: every second value from the 68th; the last 34 have no data.
  Session().analog_reduce = 0;
  ASSERT_EQ(CalculateShadingData(1200), 1);
  EXPECT_EQ(Calibration().DPI_2400_Shading, 0u);
  EXPECT_EQ(Calibration().shading_table_length, RecordAt(10599) + 12);
  for (uint32_t j : {0u, 5000u, 10565u}) {
    const uint32_t source = 21200 + 68 + 2 * j;  // green
    EXPECT_EQ(Memory16(RecordAt(j) + 2), ExpectedGain(Calibration().SWhiteData[source], 2000)) << j;
  }
  for (uint32_t j : {10566u, 10599u}) {
    EXPECT_EQ(Memory16(RecordAt(j)), 0xFFFF) << j;
    EXPECT_EQ(Memory16(RecordAt(j) + 6), 0) << j;
  }
  // The reduced 600 dpi: the mean of two values four apart from the 60th;
  // the last 15 have no data.
  Session().analog_reduce = 1;
  ASSERT_EQ(CalculateShadingData(600), 1);
  EXPECT_EQ(Calibration().shading_table_length, RecordAt(5299) + 12);
  const uint32_t i = 2 * 21200 + 60 + 4 * 100;  // blue, value 100
  EXPECT_EQ(
      Memory16(RecordAt(100) + 4),
      ExpectedGain(Calibration().SWhiteData[i] / 2 + Calibration().SWhiteData[i + 2] / 2, 2000));
  EXPECT_EQ(Memory16(RecordAt(5284)),
            ExpectedGain(Calibration().SWhiteData[60 + 4 * 5284] / 2 +
                             Calibration().SWhiteData[60 + 4 * 5284 + 2] / 2,
                         2000));
  EXPECT_EQ(Memory16(RecordAt(5285)), 0xFFFF);
  EXPECT_EQ(Memory16(RecordAt(5299)), 0xFFFF);
}

TEST_F(Shading, BlackSmoothingKeepsStepsAndStopsAtZero) {
  int thresholds[3] = {}, adds[3] = {}, offsets[3] = {}, smooth = 0;
  ASSERT_EQ(GetBKSmooth(thresholds, adds, offsets, &smooth, 0, 1), 1);
  EXPECT_EQ(thresholds[0], 60);
  EXPECT_EQ(offsets[2], -256);
  EXPECT_EQ(smooth, 1);
  ASSERT_EQ(GetBKSmooth(thresholds, adds, offsets, &smooth, 2, 0), 1);
  EXPECT_EQ(thresholds[1], 28);
  EXPECT_EQ(adds[0], -5);
  ASSERT_EQ(GetBKSmooth(thresholds, adds, offsets, &smooth, 3, 1), 1);
  EXPECT_EQ(smooth, 0);
  EXPECT_EQ(thresholds[1], 28);  // unchanged

  // Red low, green with one step far beyond the threshold, blue level.
  const uint32_t n = 300;
  std::vector<unsigned short> black(3 * n);
  for (uint32_t p = 0; p < n; ++p) {
    black[p] = 100;
    black[n + p] = p == 150 ? 2500 : 2000;
    black[2 * n + p] = 1000;
  }
  GetBKSmooth(thresholds, adds, offsets, &smooth, 0, 1);
  SmoothBlack(black.data(), n, false, thresholds, adds, offsets);
  EXPECT_EQ(black[10], 0);                // 100 - 256 stops at 0
  EXPECT_EQ(black[n + 150], 2500 - 256);  // the step is kept
  EXPECT_EQ(black[n + 10], 2000 - 256);
  EXPECT_EQ(black[2 * n + 299], 1000 - 256);

  // A varying level at 2400 dpi: each phase is smoothed on its own, every
  // value by the mean of the measured values from it forward (100 of them, or
  // as many as remain), and a value far from its mean is kept.
  const uint32_t wide = 2 * 257;
  std::vector<unsigned short> measured(3 * wide);
  for (uint32_t i = 0; i < measured.size(); ++i) {
    measured[i] = static_cast<unsigned short>(3000 + (i * 7919) % 61 + (i % 2) * 500);
  }
  measured[wide + 2 * 40 + 1] = 9000;
  const int keep[3] = {1000, 1000, 60}, add[3] = {3, 0, -2}, shift[3] = {0, -256, 0};
  std::vector<unsigned short> smoothed = measured;
  SmoothBlack(smoothed.data(), wide, true, keep, add, shift);
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t f = 0; f < 2; ++f) {
      const uint32_t m = wide / 2;
      for (uint32_t k = 0; k < m; ++k) {
        const uint32_t w = std::min<uint32_t>(100, m - k);
        uint32_t sum = 0;
        for (uint32_t j = k; j < k + w; ++j) sum += measured[c * wide + f + 2 * j];
        const int v = measured[c * wide + f + 2 * k];
        int a = int(sum / w) + add[c];
        if (std::abs(a - v) > keep[c]) a = v;
        ASSERT_EQ(smoothed[c * wide + f + 2 * k], std::max(0, a + shift[c]))
            << "channel " << c << " phase " << f << " value " << k;
      }
    }
  }
  EXPECT_EQ(smoothed[wide + 2 * 40 + 1], 9000 - 256);
}

TEST_F(Shading, TheSharedFileNamesTheLampThatMadeIt) {
  std::vector<unsigned short> white(3 * 21200, 40000), black(3 * 21200, 2000);
  EXPECT_EQ(StoredShadingLamp(), kShadingLampUnknown);
  Light().XPA_scan = 1;
  ASSERT_EQ(write_shading_file("TKQ5316.shd", white.data(), black.data()), 1);
  EXPECT_EQ(StoredShadingLamp(), kShadingLampFilm);
  ASSERT_EQ(AllocateShadingMemory(), 1);
  EXPECT_EQ(ReadVisibleShading(kShadingLampFlatbed), 0);  // not the flatbed's
  EXPECT_EQ(si_gErrorCode, kDevStatusFileError);
  si_gErrorCode = 0;
  ASSERT_EQ(ReadVisibleShading(kShadingLampFilm), 1);
  EXPECT_EQ(Calibration().SWhiteData[63599], 40000);
  EXPECT_EQ(Calibration().SBlackData[0], 2000);

  // A file cut short passes for no lamp's.
  std::filesystem::resize_file(DriverFolder() + "/TKQ5316.shd", 1000);
  EXPECT_EQ(StoredShadingLamp(), kShadingLampUnknown);
  EXPECT_EQ(ReadVisibleShading(kShadingLampFilm), 0);

  // The infrared light keeps its own file, without a lamp to name.
  Light().Film_type = 3;
  ASSERT_EQ(write_shading_file("TKQ5316I.shd", white.data(), black.data()), 1);
  si_gErrorCode = 0;
  EXPECT_EQ(read_shading_data(), 1);
  EXPECT_EQ(Calibration().IRWhiteData[5], 40000);
}

}  // namespace
