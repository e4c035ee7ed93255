// The lamp warm-up on the emulated scanner's lamps and virtual clock: the
// flatbed check from power-on to a warm lamp, the burn-in a lamp lit for
// over a minute skips, the steadiness step's ten-second bound, a dim film
// lamp's extra wait and a lamp that does not light.

#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScannerState.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/time/Ticks.h"

namespace {

class WarmUp : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    ASSERT_EQ(initial_parameters(), 1);
    unsigned char first = 0;
    ASSERT_EQ(si_check_afterPowerOn(&first), 1);  // the state marker 8
    write_ini();  // the lamps' PWM in the calibration block, as the checks leave it
  }

  // Runs warm-up steps until the machine is about to run `step`; false when
  // a step fails or it takes more than `calls`.
  bool RunUntil(int step, int calls = 2000) {
    for (int n = 0; n < calls && WarmUpNextStep() != step; ++n) {
      unsigned char ready = 0;
      if (!lamp_warmup_procedure(&ready, 0)) return false;
    }
    return WarmUpNextStep() == step;
  }
};

TEST_F(WarmUp, TheFlatbedCheckAnswersNotReadyWhileWarmingAndReadyWhenWarm) {
  unsigned char ready = 9;
  int calls = 0;
  std::vector<int> early;
  const UInt32 start = TickCount();
  do {
    ASSERT_EQ(si_check_Book_Lamp_warmup(&ready), 1) << "call " << calls;
    if (calls < 5) early.push_back(ready);
    ++calls;
  } while (!ready && calls < 1000);
  ASSERT_EQ(ready, 1);
  EXPECT_EQ(early, (std::vector<int>{0, 0, 0, 0, 0}));
  // Burn-in, brightness and steadiness take their seconds on the clock.
  EXPECT_GT(MillisecondsSince(start), 9000u);
  EXPECT_EQ(emu->ReadRegister(0x04), 0x86);
  EXPECT_EQ(Light().book_warmup_ready, 1u);
  uint8_t flags[2];
  emu->PeekMemory(0x803F00, flags, 2);
  EXPECT_EQ(flags[0], 'M');
  EXPECT_EQ(flags[1], 'B');
  EXPECT_EQ(Calibration().start_pixel, 144);  // the warm-up found the reference mark
  EXPECT_EQ(emu->WrittenRegister(0x2F) & 0x80, 0);

  // Warm and lit since: ready at the first call, without a step.
  emu->Trace(1);
  ready = 0;
  ASSERT_EQ(si_check_Book_Lamp_warmup(&ready), 1);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(WarmUpNextStep(), 0);
}

TEST_F(WarmUp, ALampLitForOverAMinuteSkipsTheBurnIn) {
  ASSERT_TRUE(RunUntil(1));
  unsigned char ready = 0;
  ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1);
  EXPECT_EQ(WarmUpNextStep(), 1);  // four seconds of burn-in to go

  lamp_warmup_procedure(&ready, 1);
  ASSERT_EQ(Book_LampOn(), 1);
  vx::AdvanceClock(61 * 60);
  EXPECT_EQ(check_lamp_on_over_1_min(0), 1);
  EXPECT_EQ(check_lamp_on_over_1_min(1), 0);
  ASSERT_TRUE(RunUntil(1));
  ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1);
  EXPECT_EQ(WarmUpNextStep(), 4);  // burn-in, first reading and second burn-in done
}

TEST_F(WarmUp, SteadinessEndsAfterThreeAgreeingReadingsOrTenSeconds) {
  for (const char* lamp : {"lamp=ok", "lamp=flicker"}) {
    emu->Configure(lamp);
    unsigned char ready = 0;
    lamp_warmup_procedure(&ready, 1);
    ASSERT_TRUE(RunUntil(6)) << lamp;
    const UInt32 start = TickCount();
    int readings = 0;
    while (WarmUpNextStep() == 6 && readings < 50) {
      ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1);
      ++readings;
    }
    const UInt64 took = MillisecondsSince(start);
    if (std::string(lamp) == "lamp=ok") {
      EXPECT_EQ(readings, 5) << "two to start with, three that agree";
    } else {
      EXPECT_GE(took, 9900u);
      EXPECT_LE(took, 11500u);
    }
  }
}

TEST_F(WarmUp, ADeadLampIsALampErrorAndADimFilmLampWaitsLonger) {
  emu->Configure("lamp=dead");
  EXPECT_FALSE(RunUntil(5));
  EXPECT_EQ(si_gErrorCode, kDevStatusLampError);
  unsigned char ready = 0;
  lamp_warmup_procedure(&ready, 1);
  si_gErrorCode = 0;

  emu->Configure("filmlamp=dim");
  Light().XPA_scan = 1;
  ASSERT_TRUE(RunUntil(41));
  EXPECT_EQ(Light().LL_condition, 1u);
  // All three maxima below 34: two more minutes.
  vx::AdvanceClock(118 * 60);
  ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1);
  EXPECT_EQ(WarmUpNextStep(), 41);
  vx::AdvanceClock(3 * 60);
  ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1);
  EXPECT_EQ(WarmUpNextStep(), 5);
}

TEST_F(WarmUp, EachTimedStepLastsItsLengthAcrossTheCountersWrap) {
  const struct {
    const char* settings;
    UInt8 film;
    int step;
    UInt64 ms;
    UInt32 wrapIn;  // ticks from the warm-up's start to the wrap, within the step
  } cases[] = {{"lamp=ok", 0, 1, 4000, 150},
               {"lamp=flicker", 0, 6, 10000, 1100},
               {"filmlamp=dim", 1, 41, 120000, 4000}};
  for (const auto& c : cases) {
    unsigned char ready = 0;
    lamp_warmup_procedure(&ready, 1);
    ASSERT_EQ(si_All_LampOff(), 1);  // not lit for the ages the clock moves on
    emu->Configure(c.settings);
    Light().XPA_scan = c.film;
    ClockBeforeWrap(c.wrapIn);
    ASSERT_TRUE(RunUntil(c.step)) << c.settings;
    const UInt32 start = TickCount();
    ASSERT_GT(start, 0x80000000u) << c.settings << ": the step began before the wrap";
    for (int n = 0; n < 5000 && WarmUpNextStep() == c.step; ++n) {
      ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1) << c.settings;
      vx::AdvanceClock(6);
    }
    EXPECT_NE(WarmUpNextStep(), c.step) << c.settings;
    EXPECT_LT(vx::PeekTickCount(), 0x80000000u) << c.settings << ": and ended after it";
    EXPECT_GE(MillisecondsSince(start), c.ms - 100) << c.settings;
  }
}

}  // namespace
