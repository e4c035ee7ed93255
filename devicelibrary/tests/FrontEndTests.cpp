// The analogue front end against the emulated scanner's light model: offset
// and gain calibrations, the lamp brightness search, the gain-code rule, the
// line statistics' bounded wait and the sensor timing.

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"
#include "platform/time/Ticks.h"

namespace {

class FrontEnd : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    ASSERT_EQ(set_ccd_power(1), 1);
    emu->Trace(1);
  }

  // The front-end writes traced, as (front-end register, value) pairs.
  std::vector<std::pair<int, int>> FrontEndWrites() const {
    std::vector<std::pair<int, int>> out;
    int address = 0;
    for (auto [reg, value] : emu.RegisterWrites()) {
      if (reg == 0x25) address = value;
      if (reg == 0x26) out.emplace_back(address, value);
    }
    return out;
  }
  std::vector<int> FrontEndWritesTo(int afe) const {
    std::vector<int> out;
    for (auto [a, v] : FrontEndWrites()) {
      if (a == afe) out.push_back(v);
    }
    return out;
  }
};

TEST_F(FrontEnd, OffsetCalibrationBringsEveryBlackLevelNearTheTarget) {
  // Red starts 300 above the target, green within it, blue far below.
  emu->Configure("black=2348,2000,1400");
  ASSERT_EQ(AFEOffset(1200), 1);
  EXPECT_EQ(si_gErrorCode, 0u);
  for (uint8_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(emu->BlackLevel(c), 2048, 256) << int(c);
  }
  EXPECT_EQ(FrontEndValues().offset_R, emu->FrontEndRegister(0x20));
  EXPECT_EQ(FrontEndValues().offset_G, emu->FrontEndRegister(0x21));
  EXPECT_EQ(FrontEndValues().offset_B, emu->FrontEndRegister(0x22));
  // 300 above: 192, back to 128 with the step halved, on to 160, then 144.
  EXPECT_EQ(FrontEndWritesTo(0x20), (std::vector<int>{128, 192, 160, 144, 144}));
  // Within the target at once: kept at 128 and written only at the end again.
  EXPECT_EQ(FrontEndWritesTo(0x21), (std::vector<int>{128, 128}));

  // The pass ran over optical black with every lamp off; the lamp is lit again.
  EXPECT_EQ(emu->WrittenRegister(0x06) & 0x40, 0);
  EXPECT_EQ(emu->WrittenRegister(0x29) & 0x10, 0x10);
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0x32, 0);  // not reading, FB_FX 0
  EXPECT_EQ(Light().Need_check_warmup, 0u);

  // The offsets kept for the optical resolution and the infrared light.
  Calibration().Optical_res_shading = 1;
  Calibration().MURL_Shading = 1;
  ASSERT_EQ(AFEOffset(600), 1);
  EXPECT_EQ(FrontEndValues().Opt_offset_R, FrontEndValues().offset_R);
  EXPECT_EQ(FrontEndValues().MURL_offset_B, FrontEndValues().offset_B);
  EXPECT_EQ(emu->WrittenRegister(0x60) & 0x03, 0x03);  // the infrared light lit again
}

TEST_F(FrontEnd, GainCodesFollowTheBrightestPixelOfAWhiteLine) {
  // 8-bit maxima of 105, 210 and 28 at gain 1.0.
  emu->Configure("black=128,128,128 white=26880,53760,7168");
  Shadow().scanner_model = 1;
  Calibration().Optical_res_shading = 1;
  ASSERT_EQ(AFEGain(0, 1200), 1);
  EXPECT_EQ(emu->FrontEndRegister(0x28), 179);
  EXPECT_EQ(emu->FrontEndRegister(0x29), 75);
  EXPECT_EQ(emu->FrontEndRegister(0x2A), 255);
  EXPECT_FLOAT_EQ(FrontEndValues()._Gain_R, 2.0f);
  EXPECT_FLOAT_EQ(FrontEndValues()._Gain_G, 1.0f);
  EXPECT_FLOAT_EQ(FrontEndValues()._Gain_B, 7.5f);
  EXPECT_EQ(FrontEndValues().Opt_gain_R, 179);
  EXPECT_EQ(FrontEndValues().Opt_gain_B, 255);
  EXPECT_EQ(Light().Lamp_PWM, 800);                    // not saturated: no lamp search
  EXPECT_EQ(emu->WrittenRegister(0x02) & 0x80, 0x80);  // sent home
}

TEST_F(FrontEnd, ADarkLineIsALampErrorAndANoughtGainTakesTheHighestCode) {
  emu->Configure("lamp=dead");  // maxima of the black levels alone, below 8
  EXPECT_EQ(AFEGain(0, 1200), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusLampError);
  EXPECT_EQ(emu->WrittenRegister(0x03) & 0x01, 1);
  for (uint8_t r = 0x28; r <= 0x2A; ++r) EXPECT_EQ(emu->FrontEndRegister(r), 255);

  // With the sensor unpowered every maximum is 0: gains infinite, their
  // quotients no number, every code the highest.
  si_gErrorCode = 0;
  set_ccd_power(0);
  Light().XPA_scan = 1;
  EXPECT_EQ(AFEGain(1, 1200), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusLampError);
  EXPECT_TRUE(std::isinf(FrontEndValues().scale_pos_R));
  EXPECT_EQ(FrontEndValues().Gain_R_Neg, 255);
  EXPECT_EQ(FrontEndValues().Gain_B_Neg, 255);
  EXPECT_EQ(Session().CarriageAtFAU, 1u);
}

TEST_F(FrontEnd, GainCodeRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float gain;
    int code;
  } cases[] = {{0.5f, 75},  {1.0f, 75}, {2.0f, 179}, {7.39f, 254},
               {7.4f, 255}, {inf, 255}, {nan, 255}};
  for (const auto& c : cases) EXPECT_EQ(GainCode(c.gain), c.code) << c.gain;

  Session().ScanCond.Word(10) = 8192;  // 2.0
  Session().ScanCond.Word(11) = 4096;
  Session().ScanCond.Word(12) = 40000;
  download_gain();
  EXPECT_EQ(FrontEndWrites(),
            (std::vector<std::pair<int, int>>{{0x28, 179}, {0x29, 75}, {0x2A, 255}}));
}

TEST_F(FrontEnd, ASaturatedLineLowersTheLampUntilItsBrightestPixelsStayAtTwoHundred) {
  emu->Configure("white=65535,65535,65535");
  ASSERT_EQ(AFEGain(0, 1200), 1);
  // Green is brightest: 2000 + 65535 x 603 / 800 is the last below 201 x 256.
  EXPECT_EQ(Light().Lamp_PWM, 603);
  EXPECT_EQ(Memory16(kCalibrationBlockAddress + 10), 603);  // the calibration block
  EXPECT_EQ(emu->FrontEndRegister(0x29), 84);               // 210 / 200

  // A lamp that never reaches 200 ends at 1023, cut to 800.
  emu->Configure("white=1000,1000,1000");
  emu->Trace(1);
  Lamp_PWM_adjust();
  EXPECT_EQ(Light().Lamp_PWM, 800);
  EXPECT_EQ(WritesTo(0x2C).back(), 800 & 0xFF);
  EXPECT_EQ(WritesTo(0x2D).back(), 800 >> 8);
  EXPECT_EQ(WritesTo(0x2C)[9], 1023 & 0xFF);
}

// A request lost while the gain calibration sets up or while the lamp is
// searched must not leave the lamp dimmed: its brightness is kept in the
// calibration block for every later scan.
TEST_F(FrontEnd, ALostRequestLeavesTheLampsBrightnessAsItWas) {
  Shadow().scanner_model = 1;
  ASSERT_EQ(AFEGain(0, 1200), 1);
  // The request that sets green's default gain, counted from the call.
  uint32_t request = 0, greenDefault = 0;
  int address = 0;
  for (const VxEmuEvent& e : emu.Events()) {
    if (e.kind == kVxEmuRegisterWrite && e.port == 0x25) address = e.data[0];
    if (e.kind == kVxEmuRegisterWrite && e.port == 0x26 && address == 0x29 && !greenDefault)
      greenDefault = request + 1;
    if (e.kind >= kVxEmuControlOut && e.kind <= kVxEmuBulkIn) ++request;
  }
  ASSERT_GT(greenDefault, 0u);
  ASSERT_EQ(Light().Lamp_PWM, 800);
  write_ini();

  // Green left at the highest gain would saturate the white line.
  set_AFE_addr_data_p25_p26(0x29, 255);
  emu->Trace(1);
  emu->FailRequest(greenDefault);
  EXPECT_EQ(AFEGain(0, 1200), 0);
  EXPECT_EQ(emu->FrontEndRegister(0x29), 255);  // the write that was lost
  EXPECT_EQ(Light().Lamp_PWM, 800);
  EXPECT_EQ(Memory16(kCalibrationBlockAddress + 10), 800);
  for (int v : WritesTo(0x2C)) EXPECT_EQ(v, 800 & 0xFF) << "the lamp was searched";

  // A search that loses one of its own lamp writes keeps the brightness.
  emu->Configure("white=65535,65535,65535");
  si_gErrorCode = 0;
  emu->FailRequest(2);  // the first brightness written
  Lamp_PWM_adjust();
  EXPECT_EQ(Light().Lamp_PWM, 800);
  EXPECT_EQ(Memory16(kCalibrationBlockAddress + 10), 800);
}

TEST_F(FrontEnd, LineWaitsEndWith176OnAStalledPassAnd155OnADroppedController) {
  emu->Configure("stall=on");
  unsigned short v[6] = {9, 9, 9, 9, 9, 9};
  // The same wait when the tick counter wraps five seconds into it.
  for (UInt32 wrapIn : {0u, 300u}) {
    if (wrapIn) ClockBeforeWrap(wrapIn);
    si_gErrorCode = 0;
    const uint32_t before = vx::PeekTickCount();
    get_min_max_value(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], 1);
    EXPECT_EQ(si_gErrorCode, kDevStatusCarriageTimeout) << wrapIn;
    EXPECT_EQ(std::vector<unsigned short>(v, v + 6), std::vector<unsigned short>(6, 0)) << wrapIn;
    EXPECT_GE(vx::PeekTickCount() - before, uint32_t(kLineWaitMs / 16.67)) << wrapIn;
    EXPECT_EQ(emu->WrittenRegister(0x02) & 0x02, 0) << wrapIn;  // reading stopped
  }

  si_gErrorCode = 0;
  EXPECT_EQ(AFEOffset(1200), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusCarriageTimeout);
  EXPECT_EQ(emu->WrittenRegister(0x06) & 0x40, 0);  // optical black off again

  emu->Configure("drop=1");
  si_gErrorCode = 0;
  get_min_max_value(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], 1);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  emu->Configure("");
}

TEST_F(FrontEnd, CalibrationsStopWhenTheirPassCannotBeSetUp) {
  vx::FailNextAllocations(1);
  EXPECT_EQ(AFEOffset(1200), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemoryForTable);
  vx::FailNextAllocations(1);
  EXPECT_EQ(AFEGain(0, 1200), 0);
  EXPECT_TRUE(emu.RegisterWrites().empty());  // nothing programmed
}

TEST_F(FrontEnd, SensorModeSetsTheFrontEndAndTheClamp) {
  const struct {
    unsigned char mode;
    int afe3, resetEnd;
  } cases[] = {{0, 31, 14}, {1, 47, 20}};
  for (const auto& c : cases) {
    emu->Trace(1);
    Tamsu_CCD_setting(c.mode);
    EXPECT_EQ(FrontEndWrites(), (std::vector<std::pair<int, int>>{{3, c.afe3}}));
    EXPECT_EQ(emu->WrittenRegister(0x52), 12);
    EXPECT_EQ(emu->WrittenRegister(0x53), c.resetEnd);
    EXPECT_EQ(emu->WrittenRegister(0x54), 0);
    EXPECT_EQ(emu->WrittenRegister(0x55), 25);
    EXPECT_EQ(emu->WrittenRegister(0x50) & 0x80, 0x80);
  }
}

}  // namespace
