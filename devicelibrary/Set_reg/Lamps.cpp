// Module state: the light source record (see Lamps.h); one per process, not
// reentrant.

#include "devicelibrary/Set_reg/Lamps.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Shading.h"

namespace {
LightSourceState sState;
}  // namespace

LightSourceState& Light() { return sState; }

namespace {

constexpr UInt16 kInfraredSecondPwm = 666;

UInt32 ServiceStatus(int result) { return result ? kDevStatusOK : kDevStatusUsbFailure; }

}  // namespace

int si_All_LampOff() {
  set_IR_p60(0);
  set_book_lamp_on_p29(0);
  set_xpa_lamp_on_p2a(0);
  return StatusCheck();
}

int si_FAU_LampOn() {
  // A lamp found off has to warm up again.
  if (Light().Need_check_warmup && !get_xpa_lamp_status_p2a()) {
    Light().xpa_warmup_ready = 0;
    write_warmup();
  }
  set_PWM_xpa_book_p2b_p2d(Light().XPA_Lamp_PWM, Light().Lamp_PWM);
  set_xpa_lamp_on_p2a(1);
  set_IR_p60(0);
  return StatusCheck();
}

int Book_LampOn() {
  if (Light().Need_check_warmup && !get_lamp_status_p29()) {
    Light().book_warmup_ready = 0;
    write_warmup();
  }
  set_PWM_xpa_book_p2b_p2d(Light().XPA_Lamp_PWM, Light().Lamp_PWM);
  set_book_lamp_on_p29(1);
  return StatusCheck();
}

int si_LEDOn() {
  si_All_LampOff();
  set_PWM_VAROS_IR_p61_p63(Light().MURL_PWM, kInfraredSecondPwm);
  set_VAROS_p60(1);
  set_IR_p60(1);
  return StatusCheck();
}

int si_check_Book_Lamp_On(unsigned char* on) {
  *on = get_lamp_status_p29() ? 1 : 0;
  return StatusCheck();
}

int si_check_FAU_Lamp_On(unsigned char* on) {
  *on = get_xpa_lamp_status_p2a() ? 1 : 0;
  return StatusCheck();
}

UInt32 M_LampOff() { return ServiceStatus(si_All_LampOff()); }

UInt32 FAU_LampOn() { return ServiceStatus(si_FAU_LampOn()); }
