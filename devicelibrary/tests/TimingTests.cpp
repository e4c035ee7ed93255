// Line timing, delays, sensor power and the small code tables.

#include <cmath>
#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Conversions.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/time/Ticks.h"

namespace {

using Timing = OnEmulator;

int Register16(const EmulatorAccess& emu, int low) {
  return emu->WrittenRegister(UInt8(low)) | emu->WrittenRegister(UInt8(low + 1)) << 8;
}

TEST_F(Timing, LineTimeFromExposureTimes) {
  const struct {
    const char* what;
    UInt16 x;
    float t, r, g, b;
    UInt32 halfShift;
    UInt32 lineTime;
    int processTime, dummyR;
    float integration;
  } cases[] = {
      {"all equal to T", 600, 1.0f, 1.0f, 1.0f, 1.0f, 0, 21504, 1344, 0, 1.0f},
      {"rounded down to 32 counts", 600, 1.01f, 1.01f, 1.01f, 1.01f, 0, 21696, 1356, 0, 1.01f},
      {"2400 dpi: 2.25 becomes 3", 2400, 3.0f, 0.75f, 3.0f, 3.0f, 0, 80640, 1344, 4032, 3.75f},
      {"600 dpi: 0.25 becomes 1", 600, 1.0f, 0.75f, 1.0f, 1.0f, 0, 37632, 1344, 1344, 1.75f},
      {"600 dpi: 2.25 stays", 600, 3.0f, 0.75f, 3.0f, 3.0f, 0, 64512, 1344, 3024, 3.0f},
      {"half shift below 1200 dpi", 300, 1.0f, 1.0f, 1.0f, 1.0f, 1, 10752, 672, 0, 1.0f},
      {"no half shift at 1200 dpi", 1200, 1.0f, 1.0f, 1.0f, 1.0f, 1, 21504, 1344, 0, 1.0f},
  };
  for (const auto& c : cases) {
    _StartScan_ record{};
    record.xResolution = c.x;
    PARAMETERSETTING p{};
    p.record = &record;
    p.integration = c.t;
    p.shutterRed = c.r;
    p.shutterGreen = c.g;
    p.shutterBlue = c.b;
    p.ccdReduction = c.halfShift;
    EXPECT_EQ(calc_img_line_info(&p), c.lineTime) << c.what;
    EXPECT_EQ(p.lineTime, c.lineTime) << c.what;
    EXPECT_FLOAT_EQ(Session().Time_of_Integ, c.integration) << c.what;
    EXPECT_EQ(emu->WrittenRegister(0x08), 1) << c.what;
    EXPECT_EQ(Register16(emu, 0x09), int(c.lineTime / 16)) << c.what;
    EXPECT_EQ(Register16(emu, 0x0B), c.processTime) << c.what;
    EXPECT_EQ(Register16(emu, 0x70), c.dummyR) << c.what;
    EXPECT_EQ(Register16(emu, 0x72), 0) << c.what;
    EXPECT_EQ(p.normalShift, 1u) << c.what;  // flatbed light
  }
}

TEST_F(Timing, LinesWithDummyTimeUnderTheFilmLightAreNotNormalShift) {
  _StartScan_ record{};
  record.xResolution = 600;
  PARAMETERSETTING p{};
  p.record = &record;
  p.integration = p.shutterGreen = p.shutterBlue = 2.0f;
  p.shutterRed = 1.0f;
  Session()._par.lightSource = 1;
  calc_img_line_info(&p);
  EXPECT_EQ(p.normalShift, 0u);
  p.shutterRed = 2.0f;
  calc_img_line_info(&p);
  EXPECT_EQ(p.normalShift, 1u);
}

TEST_F(Timing, DelaysWaitWholeTicksOfTheClock) {
  const struct { UInt32 ms, ticks; } cases[] = {{0, 0}, {16, 1}, {17, 2}, {30, 2}, {500, 31}};
  for (const auto& c : cases) {
    const UInt32 before = vx::PeekTickCount();
    DelayTime(c.ms);
    // One read starts the wait; each further read is one tick later.
    const UInt32 spent = vx::PeekTickCount() - before;
    EXPECT_EQ(c.ms ? spent - 1 : spent, c.ticks) << c.ms;

    const UInt32 start = vx::PeekTickCount();
    delay_mini_second(c.ms);
    const UInt32 waited = vx::PeekTickCount() - start;
    EXPECT_GE((waited ? waited - 1 : 0) * kMillisecondsPerTick, c.ms - (c.ms ? 1.0 : 0.0)) << c.ms;
    EXPECT_LE(waited, c.ticks + 1) << c.ms;
  }
  UInt32 counter = 0;
  incmac(&counter);
  decmac(&counter);
  decmac(&counter);
  EXPECT_EQ(counter, 0u);
}

TEST_F(Timing, SensorPowerDrivesLineZeroLowAndWaitsHalfASecond) {
  const UInt32 before = vx::PeekTickCount();
  ASSERT_TRUE(set_ccd_power(1));
  EXPECT_EQ(emu->GpioOutputs() & 1, 0);
  EXPECT_GE(vx::PeekTickCount() - before, 31u);
  ASSERT_TRUE(set_ccd_power(0));
  EXPECT_EQ(emu->GpioOutputs() & 1, 1);
  emu->FailRequest(1);
  EXPECT_FALSE(set_ccd_power(1));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
}

TEST(DeviceCodes, MemorySizesPixelClocksAndWordOrder) {
  const UInt32 sizes[] = {1048576, 4194304, 8388608, 16777216, 4194304};
  for (int code = 0; code <= 4; ++code) EXPECT_EQ(getRamSize(code), sizes[code]) << code;
  EXPECT_EQ(getRamSize(-1), 4194304u);
  EXPECT_EQ(GetPixelClock(0), 30);
  EXPECT_EQ(GetPixelClock(1), 15);
  EXPECT_EQ(GetPixelClock(2), 24);

  UInt8 words[5] = {0x34, 0x12, 0xCD, 0xAB, 0x77};
  SwapWordBufferBigToHost(words, 5);
  UInt16 host[2];
  std::memcpy(host, words, 4);
  EXPECT_EQ(host[0], 0x1234);
  EXPECT_EQ(host[1], 0xABCD);
  EXPECT_EQ(words[4], 0x77);  // an odd byte is left alone
}

TEST(DeviceCodes, EveryStatusHasItsOwnText) {
  const unsigned named[] = {0, 1, 4, 107, 127, 150, 151, 152, 155, 164, 175, 176, 178, 179, 252};
  for (unsigned a : named) {
    EXPECT_STRNE(DeviceStatusText(a), "unknown status") << a;
    for (unsigned b : named) {
      if (a != b) {
        EXPECT_STRNE(DeviceStatusText(a), DeviceStatusText(b)) << a << " " << b;
      }
    }
  }
  EXPECT_STREQ(DeviceStatusText(162), "unknown status");
}

}  // namespace

TEST_F(Timing, WaitsAcrossTheCountersWrapLastTheirWholeLength) {
  for (void (*wait)(UInt32) : {DelayTime, delay_mini_second}) {
    ClockBeforeWrap(5);
    const UInt32 before = vx::PeekTickCount();
    wait(500);
    EXPECT_GE(UInt32(vx::PeekTickCount() - before), 31u);
    EXPECT_LE(UInt32(vx::PeekTickCount() - before), 33u);
  }
}
