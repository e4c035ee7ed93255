// The carriage against the emulated scanner: the unlock test, the home and
// lock waits, counted moves, the go-home tables, the power-on and connection
// checks, and the end or cancel of a scan.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScannerState.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"
#include "platform/time/Ticks.h"

namespace {

using Carriage = OnEmulator;

TEST_F(Carriage, UnlockTestPassesOnlyWhenTheCarriageTakesHalfASecondToComeHome) {
  const struct {
    const char* settings;
    int result;
  } cases[] = {{"return=800", 1}, {"return=300", 0}, {"carriage=locked", 0}};
  for (const auto& c : cases) {
    emu->Configure(c.settings);
    si_gErrorCode = 0;
    Session().At_lock_check = 1;
    const uint32_t before = vx::PeekTickCount();
    EXPECT_EQ(detect_carriage_unlock(), c.result) << c.settings;
    // A carriage back at once never left home: it is locked.
    EXPECT_EQ(si_gErrorCode, c.result ? 0u : UInt32(kDevStatusCarriageLocked)) << c.settings;
    EXPECT_LT(vx::PeekTickCount() - before, 240u) << c.settings;  // within four seconds
    EXPECT_EQ(Session().At_lock_check, c.result ? 0u : 1u) << c.settings;
    EXPECT_EQ(emu->WrittenRegister(0x2E), c.result ? 255 : 40) << c.settings;
    EXPECT_EQ(emu->WrittenRegister(0x02) & 0x01, 0) << c.settings;  // motor test off
  }
}

TEST_F(Carriage, AQuickReturnIsALockedCarriageAlsoWhenTheCounterWrapsWhileTimingIt) {
  // The return is timed from the tick read after the motor test ends.
  const auto motorTestOff = [this] {
    uint32_t tick = 0;
    bool on = false;
    for (const VxEmuEvent& e : emu.Events(kVxEmuRegisterWrite)) {
      if (e.port != 0x02) continue;
      if (on && !(e.data[0] & 0x01)) tick = e.tick;
      on = e.data[0] & 0x01;
    }
    return tick;
  };
  UInt32 timedAfter = 0;
  for (bool wrap : {false, true}) {
    emu->Configure("return=300");
    si_gErrorCode = 0;
    Session().At_lock_check = 1;
    if (wrap) ClockBeforeWrap(timedAfter + 6);  // five ticks into the 18 of the return
    emu->Trace(1);
    const uint32_t before = vx::PeekTickCount();
    EXPECT_EQ(detect_carriage_unlock(), 0) << wrap;
    EXPECT_EQ(si_gErrorCode, UInt32(kDevStatusCarriageLocked)) << wrap;
    if (wrap) {
      EXPECT_EQ(motorTestOff(), UInt32(0) - 6);  // the wrap fell inside the timing
    } else {
      timedAfter = motorTestOff() - before;
    }
  }
}

TEST_F(Carriage, WaitingForHomeEndsAtHomeOnTimeOutOrWhenTheConnectionDrops) {
  const struct {
    const char* settings;
    int result;
    UInt32 status;
  } cases[] = {{"", 1, 0},
               {"carriage=stuck", 0, kDevStatusCarriageTimeout},
               {"carriage=stuck drop=3", 0, kDevStatusUsbFailure},
               {"carriage=stuck disconnect=3", 0, kDevStatusUsbFailure}};
  for (const auto& c : cases) {
    emu->Configure(c.settings);
    si_gErrorCode = 0;
    const uint32_t before = vx::PeekTickCount();
    EXPECT_EQ(WaitCarriageAtHome(), c.result) << c.settings;
    EXPECT_EQ(si_gErrorCode, c.status) << c.settings;
    // A thousand polls 20 ms apart end on the virtual clock.
    EXPECT_LT(vx::PeekTickCount() - before, 5000u) << c.settings;
  }
  emu->Configure("");
  EXPECT_EQ(emu->WrittenRegister(0x03) & 0x01, 1);  // the error indication
}

TEST_F(Carriage, TheLockSensorIsAskedOnlyUntilTheFirstInitialisation) {
  Shadow().scanner_model = 0;
  const struct {
    const char* settings;
    int result;
    UInt32 status;
  } cases[] = {{"", 1, 0},
               {"carriage=locked", 0, kDevStatusCarriageTimeout},
               {"carriage=locked drop=3", 0, kDevStatusUsbFailure}};
  for (const auto& c : cases) {
    emu->Configure(c.settings);
    si_gErrorCode = 0;
    EXPECT_EQ(CheckCarriageAtLock(), c.result) << c.settings;
    EXPECT_EQ(si_gErrorCode, c.status) << c.settings;
  }
  emu->Configure("carriage=locked");
  Shadow().scanner_model = 1;
  emu->Trace(1);
  EXPECT_EQ(CheckCarriageAtLock(), 1);
  EXPECT_TRUE(emu.Events(kVxEmuControlIn).empty());
}

TEST_F(Carriage, CountedMovesSetMMVTAboveSixHundredStepsAndReportAMoveThatNeverEnds) {
  set_auto_gohome_p02(0);
  emu->Trace(1);
  ASSERT_EQ(motor_move(601, 0), 1);
  EXPECT_EQ(emu->CarriagePosition(), 601u);
  int mmvt = -1;
  for (auto [reg, value] : emu.RegisterWrites()) {
    if (reg == 0x02 && (value & 0x04)) mmvt = value & 0x08;  // the write that starts it
  }
  EXPECT_EQ(mmvt, 0x08);
  EXPECT_EQ(emu->WrittenRegister(0x1D), 16);
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0x44, 0);  // MMV and the direction cleared

  emu->Trace(1);
  ASSERT_EQ(motor_move(600, 1), 1);
  for (auto [reg, value] : emu.RegisterWrites()) {
    if (reg == 0x02 && (value & 0x04)) {
      EXPECT_EQ(value & 0x48, 0x40);  // no MMVT, towards home
    }
  }
  EXPECT_EQ(emu->CarriagePosition(), 1u);

  // A status left from an earlier step does not stop the move early.
  si_gErrorCode = kDevStatusCarriageTimeout;
  EXPECT_EQ(motor_move(50, 0), 1);
  EXPECT_EQ(emu->CarriagePosition(), 51u);
  si_gErrorCode = 0;

  emu->Configure("carriage=stuck");
  EXPECT_EQ(motor_move(100, 0), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusCarriageTimeout);
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0x04, 0);

  si_gErrorCode = 0;
  emu->Configure("carriage=stuck drop=1");
  EXPECT_EQ(motor_move(100, 0), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
}

// The first and last steps in 20.8 ns units: Tamsu_75_new's entry 1,
// 5418400 / 20.8 = 260500, its entry 1184, 83200 / 20.8 = 4000, and the
// silent cut-off at 296, 167730 / 20.8 = 8063.94; MAU_300's first,
// 5415228 / 20.8 = 260347.5, and its last (215, 210221 ns past the ramp's
// fixed point 213) 10106.78.
TEST_F(Carriage, GoHomeTablesCarryTheirLengthCodes) {
  const struct {
    int (*build)();
    int code, entries, stepMode;
    UInt32 first, last;
  } cases[] = {{build_gohome_motor, 138, 1184, 1, 260500, 4000},
               {build_silent_motor, 27, 296, 2, 260500, 8063},
               {build_short_gohome_motor, 17, 216, 2, 260347, 10106}};  // step mode unchanged
  for (const auto& c : cases) {
    emu->Trace(1);
    ASSERT_EQ(c.build(), 1);
    EXPECT_EQ(emu->WrittenRegister(0x36), c.code);
    EXPECT_EQ(emu->WrittenRegister(0x20) >> 6, c.stepMode);
    EXPECT_EQ(BulkWrites(), std::vector<uint32_t>{uint32_t(c.entries) * 4});
    EXPECT_EQ(Memory32(kGoHomeTableAddress), c.first | 0x80000000u);
    EXPECT_EQ(Memory32(kGoHomeTableAddress + 4 * (c.entries - 1)), c.last | 0x80000000u);
    EXPECT_EQ(Memory32(kGoHomeTableAddress + 4 * (c.entries - 2)) >> 31, 0u);
  }
  vx::FailNextAllocations(1);
  EXPECT_EQ(build_gohome_motor(), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemoryForTable);
}

TEST_F(Carriage, FilmCalibrationPositionIsTheAdapterOriginPastTheLock) {
  Calibration().xpa_y0 = 300;
  Calibration().home_to_lock_lineno = 200;
  write_ini();
  Calibration().xpa_y0 = Calibration().home_to_lock_lineno = 0;
  ASSERT_EQ(move_to_xpa_shading_pos(), 1);
  EXPECT_EQ(Calibration().xpa_y0, 300);  // read back from the calibration block
  EXPECT_EQ(emu->CarriagePosition(), 500u);
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0x80, 0);  // no automatic return
  EXPECT_EQ(emu->WrittenRegister(0x36), 17);        // the short go-home table
}

TEST_F(Carriage, PowerOnIsReportedOncePerPowerCycle) {
  unsigned char first = 9;
  for (int expected : {1, 0, 0}) {
    ASSERT_EQ(si_check_afterPowerOn(&first), 1);
    EXPECT_EQ(first, expected);
  }
  EXPECT_EQ(emu->ReadRegister(0x04), 8);
  emu->PowerCycle();
  ASSERT_EQ(si_check_afterPowerOn(&first), 1);
  EXPECT_EQ(first, 1);
}

TEST_F(Carriage, ConnectionAndAdapterChecksReadTheController) {
  EXPECT_EQ(si_check_disconnect(), 1);
  unsigned char present = 9;
  ASSERT_EQ(si_CheckFAUExist(&present), 1);
  EXPECT_EQ(present, 1);
  emu->Configure("adapter=off drop=1");
  ASSERT_EQ(si_CheckFAUExist(&present), 1);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(si_check_disconnect(), 0);
  EXPECT_EQ(Interface().gErrorCode, kDevStatusUsbFailure);
}

TEST_F(Carriage, ScanEndSendsTheCarriageHomeUnlessAContinuousSeriesGoesOn) {
  Session().ScanPar.continuous = 1;
  Session().ScanPar.lines = 10;
  const struct {
    int cancelled;
    UInt16 read;
    bool staysOut;
  } cases[] = {{0, 10, true}, {1, 10, false}, {0, 9, false}};
  for (const auto& c : cases) {
    set_auto_gohome_p02(0);
    ASSERT_EQ(motor_move(400, 0), 1);
    Session().continue_count = 2;
    Session().carriage_position = 777;
    Session().scanned_line = c.read;
    Calibration().Download_masking = 1;
    Light().MURL_PWM = 350;
    ASSERT_EQ(si_CancelScan(c.cancelled), 1);
    EXPECT_EQ(Session().CarriageAtFAU, c.staysOut ? 1u : 0u) << c.cancelled << " " << c.read;
    EXPECT_EQ(Session().continue_count, c.staysOut ? 2u : 0u);
    EXPECT_EQ(Session().carriage_position, c.staysOut ? 777 : 0);
    EXPECT_EQ(Session().scanned_line, 0);
    EXPECT_EQ(Calibration().Download_masking, 0u);
    EXPECT_EQ(Light().MURL_PWM, 666);
    EXPECT_EQ(Light().Need_check_warmup, 1u);
    EXPECT_EQ(Calibration().Skip_calibration, 1u);
    EXPECT_EQ(emu->GpioOutputs() & 0x01, 0x01);       // sensor off
    EXPECT_EQ(emu->WrittenRegister(0x02) & 0x02, 0);  // reading stopped
    EXPECT_TRUE(WaitCarriageAtHome() == (c.staysOut ? 0 : 1));
    si_gErrorCode = 0;
    set_auto_gohome_p02(1);
    ASSERT_EQ(WaitCarriageAtHome(), 1);
  }
}

TEST_F(Carriage, ScanEndAfterACalibrationOnlyReleasesTheCarriage) {
  Calibration().In_calibration = 1;
  emu->Configure("return=300");  // too quick: the unlock test fails
  EXPECT_EQ(si_CancelScan(1), 0);
  Light().XPA_scan = 1;
  EXPECT_EQ(si_CancelScan(1), 1);
  EXPECT_EQ(WritesTo(0x2F).size(), 0u);  // nothing else was done
}

TEST_F(Carriage, ScanEndReleasesTheScanBuffersOnce) {
  Session().DPI_2400_scan = 1;
  Session().scanned_line = 5;
  Session().temp_buf = reinterpret_cast<UInt8*>(NewPtr(1 << 20));
  Session().IMG_R = reinterpret_cast<UInt16*>(NewPtr(6 * 21200));
  Session().IMG_G = reinterpret_cast<UInt16*>(NewPtr(6 * 21200));
  Session().IMG_B = reinterpret_cast<UInt16*>(NewPtr(6 * 21200));
  ASSERT_EQ(si_CancelScan(0), 1);
  EXPECT_EQ(Session().temp_buf, nullptr);
  EXPECT_EQ(Session().IMG_R, nullptr);
  EXPECT_EQ(Session().IMG_B, nullptr);
  EXPECT_EQ(Session().DPI_2400_scan, 0u);
  ASSERT_EQ(si_CancelScan(0), 1);  // nothing left to release
}

}  // namespace
