// The warm-up step machine: light the lamp, let it burn in, measure its
// brightness at intervals, wait longer for a dim film lamp, set the lamp's
// PWM and wait until three readings in a row agree.
//
// Module state: the steps done, the reference time, the last readings, the
// dim lamp's wait and the measuring line's pass record (the warm-up's flags
// are the light source's, Lamps.h); one machine per process shared by both
// lamps, not reentrant.

#include "devicelibrary/Set_reg/WarmUp.h"

#include <cstdlib>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/ReferenceMark.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "platform/time/Ticks.h"

namespace {

UInt32 step0_end = 0, step1_end = 0, step2_end = 0, step3_end = 0, step4_end = 0, step41_end = 0,
       step5_end = 0, step6_end = 0, step7_end = 0;
// When the running step's time began: a tick count.
UInt32 start_time = 0;
UInt16 new_R = 0, new_G = 0, new_B = 0;
UInt16 old_R = 0, old_G = 0, old_B = 0;
UInt16 oldold_R = 0, oldold_G = 0, oldold_B = 0;
UInt16 i = 0, i1 = 0;
UInt32 LLWaitTime = 80000;
PARAMETERSETTING lampPar = {};

constexpr UInt8 kPowerOnMarker = 7;
constexpr UInt8 kInitialisedMarker = 8;
constexpr UInt8 kWarmedUpMarker = 0x86;
constexpr UInt16 kDark = 8;
constexpr UInt16 kLampPwm = 800;
constexpr UInt32 kBurnInMs = 3999;
constexpr UInt32 kBrightnessMs = 5000;
constexpr UInt32 kSteadinessMs = 10000;

struct Reading {
  unsigned short r, g, b;
  bool AllBelow(unsigned short v) const { return r < v && g < v && b < v; }
  bool AllAbove(unsigned short v) const { return r > v && g > v && b > v; }
  bool AnyAbove(unsigned short v) const { return r > v || g > v || b > v; }
};

// The brightest sample of each channel over one measuring line.
Reading Read() {
  Reading m;
  unsigned short minR, minG, minB;
  get_min_max_value(&m.r, &m.g, &m.b, &minR, &minG, &minB, 0);
  return m;
}

int LampError() {
  si_gErrorCode = kDevStatusLampError;
  set_ERR_blink_p03(1);
  return 0;
}

void ClearSteps() {
  step0_end = step1_end = step2_end = step3_end = step4_end = 0;
  step41_end = step5_end = step6_end = step7_end = 0;
  i = i1 = 0;
}

bool Within2(UInt16 a, UInt16 b) { return std::abs(int(a) - int(b)) <= 2; }

bool Steady() {
  return Within2(new_R, old_R) && Within2(new_R, oldold_R) && Within2(old_R, oldold_R) &&
         Within2(new_G, old_G) && Within2(new_G, oldold_G) && Within2(old_G, oldold_G) &&
         Within2(new_B, old_B) && Within2(new_B, oldold_B) && Within2(old_B, oldold_B);
}

int Step0(unsigned char* ready) {
  one_line_scan_end(&lampPar);
  set_ccd_power(1);
  set_default_gain();
  set_matrix_table();
  set_fetch_optical_black_p06(0);
  set_HERCS_p06(0);
  set_default_digital_gain();
  set_LED_blink_active_p2f(1);
  start_time = TickCount();
  Light().LL_condition = 0;
  Light().Lamp_PWM = Light().XPA_Lamp_PWM = kLampPwm;
  Light().Need_check_warmup = 0;
  Light().si_FirstFAUScanAfterWarmup = 0;
  if (!WaitCarriageAtHome()) return 0;
  if (Light().XPA_scan) {
    si_FAU_LampOn();
    set_PWM_xpa_book_p2b_p2d(Light().XPA_Lamp_PWM, 0);
  } else {
    Book_LampOn();
    set_PWM_xpa_book_p2b_p2d(0, Light().Lamp_PWM);
  }
  Light().Need_check_warmup = 1;
  if (Light().XPA_scan && !move_to_xpa_shading_pos()) return 0;
  if (!one_line_scan_start(0, 10600, 1, 1, int(Light().XPA_scan), &lampPar)) return 0;
  set_scan_parameter(&lampPar);
  step0_end = 1;
  *ready = 0;
  return 1;
}

// Step 6: a reading a second; three steady readings in a row, or ten
// seconds, end it.
int Steadiness() {
  DelayTime(1000);
  if (MillisecondsSince(start_time) >= kSteadinessMs) {
    start_time = TickCount();
    step6_end = 1;
    one_line_scan_end(&lampPar);
    return 1;
  }
  const Reading m = Read();
  if (m.AllBelow(kDark)) return LampError();
  if (i == 0) {
    old_R = m.r, old_G = m.g, old_B = m.b;
  } else if (i == 1) {
    oldold_R = old_R, oldold_G = old_G, oldold_B = old_B;
    old_R = m.r, old_G = m.g, old_B = m.b;
  } else {
    new_R = m.r, new_G = m.g, new_B = m.b;
    i1 = Steady() ? UInt16(i1 + 1) : 0;
    if (i1 > 2) {
      one_line_scan_end(&lampPar);
      step6_end = 1;
      return 1;
    }
    oldold_R = old_R, oldold_G = old_G, oldold_B = old_B;
    old_R = new_R, old_G = new_G, old_B = new_B;
  }
  ++i;
  return 1;
}

int Finish(unsigned char* ready) {
  if (Light().XPA_scan) {
    Light().si_FirstFAUScanAfterWarmup = 1;
    // Only the go-home bit travels with the following write.
    Shadow().Port_value[0x02] = 0;
    set_auto_gohome_p02(1);
    if (!WaitCarriageAtHome()) return 0;
    Shadow().Port_value[0x02] &= UInt8(~0x02);
  } else {
    set_auto_gohome_p02(1);
    detect_black_mark();
  }
  ClearSteps();
  set_LED_blink_active_p2f(0);
  Session().At_lock_check = 1;
  *ready = 1;
  return StatusCheck();
}

}  // namespace

int WarmUpNextStep() {
  if (!step0_end) return 0;
  if (!step1_end) return 1;
  if (!step2_end) return 2;
  if (!step3_end) return 3;
  if (!step4_end) return 4;
  if (!step41_end && Light().LL_condition) return 41;
  if (!step5_end) return 5;
  if (!step6_end) return 6;
  return 7;
}

int lamp_warmup_procedure(unsigned char* ready, int cancel) {
  if (cancel) {
    ClearSteps();
    Light().LL_condition = 0;
    Light().si_FirstFAUScanAfterWarmup = 0;
    Session().At_lock_check = 1;
    set_LED_blink_active_p2f(0);
    one_line_scan_end(&lampPar);
    *ready = 1;
    return StatusCheck();
  }
  if (!step0_end) return Step0(ready);

  const UInt8 marker = get_WD_timer_value_p04();
  if (marker != kWarmedUpMarker && marker != kPowerOnMarker && marker != kInitialisedMarker) {
    si_gErrorCode = kDevStatusUsbFailure;
    return 0;
  }
  *ready = 0;
  switch (WarmUpNextStep()) {
    case 1:
    case 3: {
      // Burn-in: four seconds, or none for a lamp lit for over a minute.
      const bool first = !step1_end;
      if (MillisecondsSince(start_time) > kBurnInMs) {
        start_time = TickCount();
        (first ? step1_end : step3_end) = 1;
      }
      if (check_lamp_on_over_1_min(int(Light().XPA_scan))) {
        if (first) step1_end = step2_end = 1;
        step3_end = 1;
      }
      return 1;
    }
    case 2: {
      const Reading m = Read();
      step2_end = 1;
      if (m.AnyAbove(119)) step3_end = 1;
      return 1;
    }
    case 4: {
      if (MillisecondsSince(start_time) >= kBrightnessMs) {
        start_time = TickCount();
        step4_end = 1;
        return 1;
      }
      const Reading m = Read();
      if (m.AllBelow(kDark)) return LampError();
      if (Light().XPA_scan && m.AllBelow(51)) {
        Light().LL_condition = 1;
        step4_end = 1;
        LLWaitTime = m.AllBelow(34) ? 120000 : m.AllBelow(41) ? 80000 : 20000;
        start_time = TickCount();
        return 1;
      }
      if (m.AllAbove(209)) step4_end = 1;
      DelayTime(300);
      return 1;
    }
    case 41:
      if (MillisecondsSince(start_time) >= LLWaitTime) step41_end = 1;
      return 1;
    case 5: {
      Lamp_PWM_adjust();
      const Reading m = Read();
      if (m.AllBelow(kDark)) return LampError();
      start_time = TickCount();
      step5_end = 1;
      return 1;
    }
    case 6:
      return Steadiness();
    default:
      return Finish(ready);
  }
}

void ResetWarmUpState() {
  step0_end = step1_end = step2_end = step3_end = step4_end = step41_end = step5_end = step6_end =
      step7_end = 0;
  start_time = 0;
  new_R = new_G = new_B = old_R = old_G = old_B = oldold_R = oldold_G = oldold_B = 0;
  i = i1 = 0;
  LLWaitTime = 80000;
  lampPar = {};
}
