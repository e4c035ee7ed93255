// The scan register set-up of a pass and the single-line record.

#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"
#include "platform/time/Ticks.h"

namespace {

using ScanSetup = OnEmulator;

// A single-line record changed as a test needs it; released at the end.
struct Pass {
  // The record is allocated here and the destructor releases it, so a test may change it freely
  // but must not keep a pointer to it beyond the Pass. A failed start is reported, yet the test
  // body still runs, because a constructor cannot use the ASSERT macros.
  Pass() { EXPECT_EQ(one_line_scan_start(100, 2000, 0, 1, 0, &par), 1); }
  ~Pass() { one_line_scan_end(&par); }
  PARAMETERSETTING par{};
};

TEST_F(ScanSetup, SingleLineRecordIsOneColourLineAtTwelveHundredDpi) {
  Pass p;
  const _StartScan_& r = *p.par.record;
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.xResolution, 1200);
  EXPECT_EQ(r.yResolution, 1200);
  EXPECT_EQ(r.xStart, 100);
  EXPECT_EQ(r.width, 2000);
  EXPECT_EQ(r.lines, 1);
  EXPECT_EQ(r.bits, 8);
  EXPECT_EQ(r.threshold, 128);
  EXPECT_EQ(r.outputFormat, 1);
  ASSERT_NE(r.condition, nullptr);
  EXPECT_EQ(r.condition->Word(19), 61000);  // init_gain
  EXPECT_EQ(p.par.stepMode, 0);
  EXPECT_EQ(p.par.fbfx2, 1u);
  EXPECT_EQ(p.par.ccdReduction, 1u);
  EXPECT_EQ(Session().channel_no, 3u);

  // Releasing clears the pointer, which is what makes a repeated release harmless; the destructor
  // of p relies on that here.
  one_line_scan_end(&p.par);
  EXPECT_EQ(p.par.record, nullptr);
  one_line_scan_end(&p.par);  // a second release does nothing

  // The failed start leaves the record null, so there is nothing to release for it.
  vx::FailNextAllocations(1);
  PARAMETERSETTING none{};
  EXPECT_EQ(one_line_scan_start(0, 10, 0, 1, 0, &none), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemoryForTable);
  EXPECT_EQ(none.record, nullptr);
}

TEST_F(ScanSetup, APassWithTheLampOffWaitsASecond) {
  uint32_t elapsed[2];
  // The lit pass runs first and serves as the measure: what both passes spend on requests and
  // tables drops out of the difference, leaving the wait.
  for (int lamp : {1, 0}) {
    Pass p;
    p.par.lampOn = UInt32(lamp);
    // The line time must be in the session before the set-up, since the motor tables derive their
    // step times from it.
    Session().scan_time = calc_img_line_info(&p.par);
    const uint32_t before = vx::PeekTickCount();
    ASSERT_EQ(set_scan_parameter(&p.par), 1);
    elapsed[lamp] = vx::PeekTickCount() - before;
    EXPECT_EQ(emu->WrittenRegister(0x29) & 0x10, lamp ? 0x10 : 0);
  }
  // A tick is taken as 16.66 ms, so 60 ticks (999.6 ms) would not do and at least 61 are needed.
  EXPECT_GE((elapsed[0] - elapsed[1]) * 16.66, 1000.0);
}

// Below 1200 dpi the analog reduction and the averaging together make up 1200 / x: 600 dpi is 2 x
// 1 with the reduction and 1 x 2 without it, 75 dpi is 2 x 8. At 1200 and 2400 dpi a requested
// reduction has no effect. A parking length of -1 means that it is not compared.
TEST_F(ScanSetup, ResolutionsChooseStepsSensorModeAndAveraging) {
  const struct {
    UInt16 x, y;
    UInt32 reduction;
    int moveExtra, stepField, sensorMode, analogReduce, averaging, parking;
  } cases[] = {
      {2400, 4800, 1, 8, 0x88, 1, 0, 1, 20}, {2400, 2400, 1, 4, 0x88, 1, 0, 1, 20},
      {1200, 1200, 1, 0, 0x90, 0, 0, 1, 8},  {600, 600, 1, 0, 0x60, 0, 1, 1, 112},
      {600, 600, 0, 0, 0x60, 0, 0, 2, 112},  {300, 300, 1, 0, 0x90, 0, 1, 2, 308},
      {150, 150, 0, 0, 0xC0, 0, 0, 8, -1},   {75, 75, 1, 0, 0xC0, 0, 1, 8, -1},
  };
  for (const auto& c : cases) {
    Pass p;
    p.par.record->xResolution = c.x;
    p.par.record->yResolution = c.y;
    p.par.record->lines = 100;
    // An odd start shows the rounding: at 2400 dpi it is cut to the even 100, at the other
    // resolutions 101 stays.
    p.par.record->xStart = 101;
    p.par.ccdReduction = c.reduction;
    Session().scan_time = calc_img_line_info(&p.par);
    ASSERT_EQ(set_scan_parameter(&p.par), 1);
    // The line count is split over two registers, low byte in 0x1B. 100 lines at 2400 x 4800 dpi
    // give 108, the 8 being the extra steps of that resolution.
    const int moveSteps = emu->WrittenRegister(0x1B) | emu->WrittenRegister(0x1C) << 8;
    EXPECT_EQ(moveSteps, 100 + c.moveExtra) << c.x << "x" << c.y;
    EXPECT_EQ(emu->WrittenRegister(0x1E), c.stepField) << c.y;
    EXPECT_EQ(emu->WrittenRegister(0x1F), c.stepField) << c.y;
    EXPECT_EQ((emu->WrittenRegister(0x05) >> 3) & 3, c.sensorMode) << c.x;
    EXPECT_EQ((emu->WrittenRegister(0x05) >> 2) & 1, c.analogReduce) << c.x << " " << c.reduction;
    EXPECT_EQ(emu->WrittenRegister(0x07) & 0x0F, c.averaging) << c.x << " " << c.reduction;
    EXPECT_EQ(emu->WrittenRegister(0x10), c.x == 2400 ? 100 : 101) << c.x;  // even at 2400
    EXPECT_EQ(emu->WrittenRegister(0x48) >> 5, c.y < 150 ? 0 : 4) << c.y;
    EXPECT_EQ(Session().Quarter_step, 1u);
    if (c.parking >= 0) {
      EXPECT_EQ(p.par.parkingLength, c.parking) << c.y;
    }
  }
}

TEST_F(ScanSetup, ARecordSetsTheControllersModesAndKeepsItsLayout) {
  Pass p;
  p.par.record->mode = 1;  // grey
  p.par.record->bits = 16;
  p.par.record->invert = 1;
  // These settings are the opposite of the single-line record's, so each expectation below shows a
  // value that the set-up took from the record or the parameters and not one left by default.
  p.par.readByLine = 0;
  p.par.fbfx2 = 0;
  p.par.stepMode = 1;
  p.par.secondGamma = 1;
  p.par.autoGoHome = 1;
  Session().scan_time = calc_img_line_info(&p.par);
  ASSERT_EQ(set_scan_parameter(&p.par), 1);
  EXPECT_EQ(emu->WrittenRegister(0x05) & 0xC3, 0x42);  // grey through green
  EXPECT_EQ(emu->WrittenRegister(0x06) & 0x39, 0x39);  // 16 bits uncompressed, format 1, invert
  EXPECT_EQ(emu->WrittenRegister(0x01) & 0xA0, 0xA0);  // second gamma, by pixel
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0xB0, 0x80);  // auto go-home, FB_FX 0
  EXPECT_EQ(emu->WrittenRegister(0x20) & 0x30, 0x10);  // half steps
  EXPECT_EQ(emu->WrittenRegister(0x2E), 255);
  EXPECT_EQ(Session().Scan_by_line, 0u);
  EXPECT_EQ(Session().channel_no, 1u);
  EXPECT_EQ(Session().bits_per_pixel, 16u);
  EXPECT_EQ(Session().Quarter_step, 0u);
  EXPECT_EQ(Session().fetchsize, 65536u);
  EXPECT_EQ(p.par.parkingLength, 0);   // built and sent, but not counted
  EXPECT_EQ(BulkWrites().size(), 2u);  // the scan and parking tables

  // The same pass succeeded just above; now the set-up has to wait for a carriage that never
  // arrives, and it gives up with the time-out status instead of hanging.
  p.par.waitForHome = 1;
  emu->Configure("carriage=stuck");
  EXPECT_EQ(set_scan_parameter(&p.par), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusCarriageTimeout);
}

}  // namespace
