// The reference mark against the emulated scanner's mark picture, and the
// reference file.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/ReferenceMark.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

std::string ReferenceFile() {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillect 7100R/TKQ5316w.shd";
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ReferenceMark : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    ASSERT_EQ(initial_parameters(), 1);
    ASSERT_EQ(set_ccd_power(1), 1);
    write_ini();  // the lamps' PWM in the calibration block, as a warm-up leaves it
  }
  // The number of requests from the last trace start up to and including
  // the first bulk read of a whole block's chunk (the mark's image).
  uint32_t RequestsToImageRead() const {
    uint32_t n = 0;
    for (const VxEmuEvent& e : emu.Events()) {
      if (e.kind >= kVxEmuControlOut && e.kind <= kVxEmuBulkIn) ++n;
      if (e.kind == kVxEmuBulkIn && e.length == 65280) return n;
    }
    return 0;
  }
};

TEST_F(ReferenceMark, TheMarksBorderAndTurnGiveThePositions) {
  const struct {
    const char* mark;
    UInt16 startPixel, glassEdge;
  } cases[] = {{"mark=10,20", 144, 2230}, {"mark=12,30", 152, 2310}};
  for (const auto& c : cases) {
    emu->Configure(c.mark);
    detect_black_mark();
    EXPECT_EQ(si_gErrorCode, 0u) << c.mark;
    EXPECT_EQ(Calibration().start_pixel, c.startPixel) << c.mark;
    EXPECT_EQ(Calibration().home_to_glass_edge, c.glassEdge) << c.mark;
    EXPECT_EQ(Calibration().xpa_x0, c.startPixel + 3384) << c.mark;
    EXPECT_EQ(Calibration().xpa_y0, c.glassEdge + 5358) << c.mark;
    EXPECT_EQ(Calibration().home_to_lock_lineno, 0) << c.mark;
    EXPECT_EQ(Memory16(0x803E00), c.startPixel);  // the calibration block
    EXPECT_EQ(Memory16(0x803E04), c.glassEdge);
    EXPECT_EQ(Session().scanned_line, 0);
  }
  emu->Configure("mark=10,20");
  detect_black_mark();
  EXPECT_EQ(FileBytes(ReferenceFile()),
            (std::vector<uint8_t>{0x00, 0x00, 0x08, 0xB6, 0x0D, 0xC8, 0x00, 0x90, 0x1D, 0xA4}));
}

TEST_F(ReferenceMark, ADarkStripGivesTheFixedPositions) {
  emu->Configure("lamp=dead");  // line 0 darker than 40
  detect_black_mark();
  EXPECT_EQ(Calibration().start_pixel, 256);
  EXPECT_EQ(Calibration().home_to_glass_edge, 0x966);
  EXPECT_EQ(Calibration().xpa_x0, 3640);
  EXPECT_EQ(Calibration().xpa_y0, 7764);
  EXPECT_EQ(FileBytes(ReferenceFile()),
            (std::vector<uint8_t>{0x00, 0x00, 0x09, 0x66, 0x0E, 0x38, 0x01, 0x00, 0x1E, 0x54}));
}

TEST_F(ReferenceMark, AStripThatCouldNotBeReadLeavesNoFile) {
  emu->Trace(1);
  detect_black_mark();
  const uint32_t n = RequestsToImageRead();
  ASSERT_GT(n, 0u);
  std::filesystem::remove(ReferenceFile());
  si_gErrorCode = 0;
  emu->FailRequest(n);
  detect_black_mark();
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  EXPECT_FALSE(std::filesystem::exists(ReferenceFile()));
}

TEST_F(ReferenceMark, PositionsComeFromTheFileOrFromTheMarkWhenItIsMissingOrShort) {
  // A whole file: its positions, no mark scan.
  std::filesystem::create_directories(std::filesystem::path(ReferenceFile()).parent_path());
  {
    std::ofstream out(ReferenceFile(), std::ios::binary);
    const unsigned char bytes[] = {0, 5, 0x08, 0x00, 0x0D, 0x00, 0x00, 0x80, 0x1D, 0x00};
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  emu->Trace(1);
  get_ref_position();
  EXPECT_EQ(RequestsToImageRead(), 0u);
  EXPECT_EQ(Calibration().home_to_lock_lineno, 5);
  EXPECT_EQ(Calibration().home_to_glass_edge, 0x800);
  EXPECT_EQ(Calibration().xpa_x0, 0xD00);
  EXPECT_EQ(Calibration().start_pixel, 0x80);
  EXPECT_EQ(Calibration().xpa_y0, 0x1D00);
  EXPECT_EQ(Memory16(0x803E00), 0x80);  // written to the calibration block

  // Short: never read past its end; the mark once more, the file rewritten.
  {
    std::ofstream out(ReferenceFile(), std::ios::binary | std::ios::trunc);
    out.write("\x00\x05\x08", 3);
  }
  get_ref_position();
  EXPECT_EQ(Calibration().start_pixel, 144);
  EXPECT_EQ(Calibration().home_to_glass_edge, 2230);
  EXPECT_EQ(FileBytes(ReferenceFile()).size(), 10u);

  // Missing: the mark, which leaves the file for the next time.
  std::filesystem::remove(ReferenceFile());
  Calibration().start_pixel = 0;
  get_ref_position();
  EXPECT_EQ(Calibration().start_pixel, 144);
  EXPECT_TRUE(std::filesystem::exists(ReferenceFile()));
}

}  // namespace
