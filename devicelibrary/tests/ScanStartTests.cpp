// The scan start sequence against the emulated scanner: the order of its
// register writes for a flatbed and a film scan, the silent 75-dpi scan,
// the infrared light's two seconds, and the shading files it refuses.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/ScanStart.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

// XDG_CONFIG_HOME must be set before this is called, because a std::string cannot be made from a
// null pointer.
std::string DriverFolder() {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillect 7100R";
}

// A register write the sequence must make, found after the previous one.
struct Landmark {
  // Missing() returns this text, so it is what a failed test prints.
  const char* what;
  std::function<bool(int reg, int value)> matches;
};

// Matches the whole byte, so it suits registers whose other bits are known. The lambda copies its
// arguments because it outlives this call.
Landmark Write(const char* what, int reg, int value) {
  return {what, [reg, value](int r, int v) { return r == reg && v == value; }};
}
// Looks at the masked bits alone and ignores the rest of the register. With a mask of several
// bits, one of them is enough to count as set.
Landmark Bit(const char* what, int reg, int mask, bool set) {
  return {what, [=](int r, int v) { return r == reg && ((v & mask) != 0) == set; }};
}

// Gives each test an initialised scanner and a valid 300 dpi colour flatbed record, in which the
// test changes only what it is about. The record points at the fixture's own condition, so both
// live until the test ends.
class ScanStart : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    ASSERT_EQ(initial_parameters(), 1);
    write_ini();
    init_gain(&condition);
    record = _StartScan_{};
    record.mode = 2;
    record.xResolution = record.yResolution = 300;
    // In 1/2400 inch: the tests below expect it back as 1200 pixels at 1200 dpi, then divided by 4
    // for 300 dpi.
    record.xStart = 2400;
    record.yStart = 2400;
    record.width = 300;
    record.lines = 20;
    record.bits = 8;
    record.threshold = 128;
    record.condition = &condition;
  }
  void TearDown() override {
    // Runs while the emulator is still there, and also after tests whose start was refused.
    si_CancelScan(1);
    OnEmulator::TearDown();
  }

  // The first landmark not met in order, or empty when all were.
  std::string Missing(const std::vector<Landmark>& landmarks) const {
    // The landmarks need only be a subsequence: other writes may lie between them, but none may
    // come in the wrong order.
    const auto writes = emu.RegisterWrites();
    size_t at = 0;
    for (const Landmark& l : landmarks) {
      while (at < writes.size() && !l.matches(writes[at].first, writes[at].second)) ++at;
      if (at == writes.size()) return l.what;
      // Steps past the matched write, so that one write cannot serve two landmarks. The three
      // digital gains, all sent to 0x33, depend on this.
      ++at;
    }
    return {};
  }

  // A shading file the film lamp (or the flatbed) made.
  void ShadingFile(const char* name, bool film) {
    // Three colours one after the other, each with a flat white of 40000 and a flat black of 2000.
    std::vector<unsigned short> white(3 * kShadingValues, 40000), black(3 * kShadingValues, 2000);
    // The file is marked with the lamp that XPA_scan names while it is written, so the flag is
    // switched for the write and then put back for the scan under test.
    const UInt32 xpa = Light().XPA_scan;
    Light().XPA_scan = film ? 1 : 0;
    ASSERT_EQ(write_shading_file(name, white.data(), black.data()), 1);
    Light().XPA_scan = xpa;
  }

  _ScanCondition_ condition{};
  _StartScan_ record{};
};

TEST_F(ScanStart, AFlatbedScanRunsInItsOrder) {
  emu->Trace(1);
  ASSERT_EQ(si_StartScan(&record), 1) << si_gErrorCode;
  // The list is built after the scan has started, so start_pixel is the one the scan used. With
  // 144 the first pixel is (1200 + 144 + 10) / 4 = 338, low byte 82. The gains are compared by low
  // byte too: 1134 - 1024 = 110, 1129 gives 105 and 1095 gives 71.
  EXPECT_EQ(
      Missing({
          Bit("flatbed lamp on", 0x29, 0x10, true),
          Write("flatbed digital gain red, 1134", 0x33, 1134 & 0xFF),
          Write("digital gain green, 1129", 0x33, 1129 & 0xFF),
          Write("digital gain blue, 1095", 0x33, 1095 & 0xFF),
          Write("identity matrix", 0x38, 0x20),
          Bit("status light blinking", 0x2F, 0x80, true),
          Write("the go-home table's length", 0x36, 138),
          Bit("P4A4 off", 0x07, 0x10, false),
          Bit("HERCS off", 0x06, 0x80, false),
          {"shading and the second gamma",
           [](int r, int v) { return r == 0x01 && (v & 0x98) == 0x98; }},
          Write("line offset at 300 dpi", 0x14, 4),
          Write("begin pixel low", 0x10, uint8_t((1200 + Calibration().start_pixel + 10) / 4)),
          Write("300 pixels", 0x12, 44),
          Write("20 lines", 0x1B, 20),
          Bit("reading", 0x02, 0x02, true),
      }),
      "");
  EXPECT_EQ(emu->WrittenRegister(0x01) & 0x40, 0);  // no first gamma for the flatbed
  // The home distances are halved while yStart is added in full: with 0 and 2230 the feed is 1115
  // + 2400 = 3515.
  EXPECT_EQ(
      Session()._par.feed,
      UInt16((Calibration().home_to_lock_lineno + Calibration().home_to_glass_edge) / 2 + 2400));
  EXPECT_EQ(Session()._par.integration, 1.0f);
  EXPECT_EQ(Session().Quarter_step, 1u);
  EXPECT_NE(Session().temp_buf, nullptr);
  EXPECT_EQ(Calibration().SWhiteData, nullptr);  // the shading memory released
  EXPECT_EQ(Calibration().In_calibration, 0u);
  EXPECT_EQ(Session().ScanPar.xStart, UInt16((1200 + Calibration().start_pixel + 10) / 4));
}

TEST_F(ScanStart, AFilmScanRunsInItsOrder) {
  // Written before the start and marked as the film lamp's, since a file made by the other lamp is
  // refused.
  ShadingFile("TKQ5316.shd", true);
  record.filmAdapter = 1;
  record.filmType = 2;
  emu->Trace(1);
  ASSERT_EQ(si_StartScan(&record), 1) << si_gErrorCode;
  EXPECT_EQ(Missing({
                Bit("film lamp on", 0x2A, 0x10, true),
                Write("the film gains for film type 2", 0x25, 0x28),
                Bit("optical black for the offset", 0x06, 0x40, true),
                Bit("optical black off", 0x06, 0x40, false),
                Write("default digital gain", 0x33, 0x00),
                Write("identity matrix", 0x38, 0x20),
                Bit("status light blinking", 0x2F, 0x80, true),
                Bit("first gamma for film", 0x01, 0x40, true),
                Bit("reading", 0x02, 0x02, true),
            }),
            "");
  EXPECT_EQ(Light().XPA_scan, 1u);
  EXPECT_EQ(Light().Film_type, 2u);
  EXPECT_EQ(Session()._par.lightSource, 2);
  // Film is offset by -13 where the flatbed has +10: with a start_pixel of 144 this is 1331 / 4 =
  // 332 instead of 338.
  EXPECT_EQ(Session().ScanPar.xStart, UInt16((1200 + Calibration().start_pixel - 13) / 4));
  EXPECT_EQ(Session().ScanCond.Word(4), 4096);  // the integration factor 1.0
}

TEST_F(ScanStart, ASilentFlatbedScanAt75DpiReadsEverySecondLineAtHalfSpeed) {
  // The silent request travels as bit 0x100 of the mode. The start moves it to _gSilentMode and
  // keeps the plain mode 2 in ScanPar.
  record.mode = 2 | 0x100;
  record.xResolution = record.yResolution = 75;
  ASSERT_EQ(si_StartScan(&record), 1) << si_gErrorCode;
  EXPECT_EQ(Session()._gSilentMode, 1u);
  EXPECT_EQ(Session().ScanPar.mode, 2);
  EXPECT_EQ(Session()._par.skipLine, 1);
  EXPECT_EQ(emu->WrittenRegister(0x20) & 0x0F, 1);
  EXPECT_EQ(Session().slow_scan, 1u);
  EXPECT_EQ(Session()._par.integration, 2.0f);
  // Integrating twice doubles the time of a line, which is what slows the motor to half speed.
  EXPECT_EQ(Session().scan_time, 2 * Session()._par.lineTime);
  EXPECT_EQ(emu->WrittenRegister(0x36), 27);  // the silent go-home table

  // Not silent: no skipping, and integration 1.0 on a high-speed link.
  si_CancelScan(1);
  record.mode = 2;
  ASSERT_EQ(si_StartScan(&record), 1);
  EXPECT_EQ(Session()._par.skipLine, 0);
  EXPECT_EQ(Session().slow_scan, 0u);
  EXPECT_EQ(Session()._par.integration, 1.0f);
}

TEST_F(ScanStart, AFlatbedScanAt600DpiOnAFullSpeedLinkIntegratesTwice) {
  emu->Configure("speed=full");
  // Run again because SetUp ran it before the link was switched to full speed.
  ASSERT_EQ(initial_parameters(), 1);
  record.xResolution = record.yResolution = 600;
  ASSERT_EQ(si_StartScan(&record), 1);
  EXPECT_EQ(Session()._par.integration, 2.0f);
  EXPECT_EQ(Session()._par.readByLine, 1u);
  EXPECT_EQ(Session().ScanPar.compress, 1u);  // compressed on a full-speed link
  EXPECT_EQ(emu->WrittenRegister(0x06) & 0x30, 0);
}

TEST_F(ScanStart, TheInfraredLightBurnsTwoSecondsBeforeThePass) {
  UInt32 litAfter = 0;  // ticks from the start to the light's set-up
  // The order matters: the first round measures how long after the start the light is set up, and
  // the second uses that to place the wrap of the counter inside the wait.
  for (bool wrap : {false, true}) {
    if (wrap) {
      // The same start from a scanner just switched on, with the tick counter
      // wrapping a second after the light is set up.
      TearDown();
      emu->PowerCycle();
      SetUp();
      // 60 ticks are one second, so the counter wraps about halfway through the two seconds.
      ClockBeforeWrap(litAfter + 60);
    }
    ShadingFile("TKQ5316I.shd", true);
    // The reference positions from their file: no mark scan.
    std::filesystem::create_directories(DriverFolder());
    // Five 16-bit values, high byte first: 0x08B6 is 2230 for the glass edge and 0x0090 is 144 for
    // the start pixel. The length is given because the data contains zero bytes.
    std::ofstream(DriverFolder() + "/TKQ5316w.shd", std::ios::binary)
        .write("\x00\x00\x08\xB6\x0D\xC8\x00\x90\x1D\xA4", 10);
    record.filmAdapter = 1;
    record.filmType = 3;
    Calibration().Skip_calibration = 1;
    emu->Trace(1);
    const UInt32 before = vx::PeekTickCount();
    ASSERT_EQ(si_StartScan(&record), 1) << si_gErrorCode;
    uint32_t lit = 0, pwm = 0;
    bool seenLit = false;
    for (const VxEmuEvent& e : emu.Events(kVxEmuRegisterWrite)) {
      // Only the first write that lights it counts. A separate flag is needed because tick 0 is a
      // valid time when the counter wraps.
      if (e.port == 0x60 && (e.data[0] & 0x02) && !seenLit) {
        lit = e.tick;
        seenLit = true;
      }
      // The low byte of 350 is 94; the last such write marks the end of the wait.
      if (e.port == 0x61 && e.data[0] == (350 & 0xFF)) pwm = e.tick;
    }
    ASSERT_TRUE(seenLit) << wrap;
    ASSERT_NE(pwm, 0u) << wrap;
    // The unsigned 32-bit difference holds across the wrap: lit at 2^32 - 60 and set at 60 gives
    // 120 ticks, 2000 ms.
    EXPECT_GE(UInt32(pwm - lit) * 1000.0 / 60.0, 2000.0) << wrap;
    // Makes sure that the wrap really fell between the two events, without which this round would
    // repeat the first.
    if (wrap) {
      EXPECT_GT(lit, pwm);  // lit before the wrap, the pass after it
    } else {
      litAfter = lit - before;
    }
    EXPECT_EQ(Light().MURL_PWM, 350) << wrap;
    EXPECT_EQ(Calibration().MURL_Scanning, 1u) << wrap;
    EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x10, 0)
        << wrap;  // the infrared light, not the film lamp
    EXPECT_EQ(Session()._par.integration, 2.5f) << wrap;
  }
}

TEST_F(ScanStart, TwentyFourHundredAcrossNeedsTwentyFourHundredAlong) {
  record.xResolution = 2400;
  record.yResolution = 1200;
  EXPECT_EQ(si_StartScan(&record), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusInvalid);
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0x02, 0);  // nothing started

  // Cleared by hand, so that the refusal's status is not taken for one of the next start.
  si_gErrorCode = 0;
  record.yResolution = 2400;
  ASSERT_EQ(si_StartScan(&record), 1);
  EXPECT_EQ(Session().FirstBlock_2400, 1u);
  EXPECT_EQ(Session().DPI_2400_scan, 1u);
}

TEST_F(ScanStart, AShadingFileThatIsMissingShortUnreadableOrTheOtherLampsGives252) {
  const std::string file = DriverFolder() + "/TKQ5316.shd";
  // Each prepare step runs just before its start and builds on what the case before left behind,
  // so the order of the cases matters.
  const struct {
    const char* what;
    bool film;  // the scan
    std::function<void()> prepare;
  } cases[] = {
      {"no folder", false, [] { std::filesystem::remove_all(DriverFolder()); }},
      {"no file", false, [&] { std::filesystem::remove(file); }},
      {"short", false,
       [&] {
         ShadingFile("TKQ5316.shd", false);
         std::filesystem::resize_file(file, 254399);
       }},
      {"a folder in its place", false,
       [&] {
         // The file has to go first, since a folder cannot be created over it.
         std::filesystem::remove(file);
         std::filesystem::create_directories(file);
       }},
      {"the film lamp's, for the flatbed", false,
       [&] {
         // The case before left a folder under this name, and the shading file could not be
         // written in its place.
         std::filesystem::remove_all(file);
         ShadingFile("TKQ5316.shd", true);
       }},
      {"the flatbed's, for film", true, [&] { ShadingFile("TKQ5316.shd", false); }},
  };
  for (const auto& c : cases) {
    c.prepare();
    // Asks for a scan without calibration, which makes the start depend on the stored file.
    record.calibrationLess = 1;
    record.filmAdapter = c.film;
    si_gErrorCode = 0;
    EXPECT_EQ(si_StartScan(&record), 0) << c.what;
    EXPECT_EQ(si_gErrorCode, kDevStatusFileError) << c.what;
    // The shading memory must be given back on the failure path as well as after a successful
    // start.
    EXPECT_EQ(Calibration().SWhiteData, nullptr) << c.what;  // released
  }
  // The flatbed's own file: the scan starts, its dark data measured anew.
  std::filesystem::remove(file);
  ShadingFile("TKQ5316.shd", false);
  // The last case left the record set for film, which would make the flatbed's file the wrong one.
  record.filmAdapter = 0;
  si_gErrorCode = 0;
  ASSERT_EQ(si_StartScan(&record), 1) << si_gErrorCode;
  EXPECT_EQ(Calibration().RE_dark_shading, 1u);
}

}  // namespace
