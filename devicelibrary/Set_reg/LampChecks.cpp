// Small checks of the lamps: how long the controller has seen one lit, and
// a lamp's brightness on one measuring line.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/WarmUp.h"

namespace {

constexpr unsigned short kDark = 8;

// The measuring line under the flatbed lamp (the film lamp when film is
// non-zero) at the sensor's own resolution, programmed. False when it cannot
// be (its record released).
bool MeasuringLine(PARAMETERSETTING* par, int film = 0) {
  if (!one_line_scan_start(0, 10600, 1, 1, film, par)) return false;
  par->ccdReduction = 0;
  Session().scan_time = calc_img_line_info(par);
  if (set_scan_parameter(par)) return true;
  one_line_scan_end(par);
  return false;
}

}  // namespace

int check_lamp_on_over_1_min(int film) {
  const unsigned char minutes = film ? get_xpa_lamponoff_time_p2c() : get_book_lamponoff_time_p2b();
  return minutes != 0 ? 1 : 0;
}

int si_check_book_lamp_value(unsigned char* lit) {
  set_ccd_power(1);
  Book_LampOn();
  *lit = 0;
  PARAMETERSETTING par;
  if (!MeasuringLine(&par)) return 0;
  for (int n = 0; n < 10; ++n) {
    unsigned short r, g, b, minR, minG, minB;
    get_min_max_value(&r, &g, &b, &minR, &minG, &minB, 0);
    if (r > 99 || g > 99 || b > 99) {
      *lit = 1;
      break;
    }
    DelayTime(1000);
  }
  one_line_scan_end(&par);
  return StatusCheck();
}

int Lamp_check(unsigned short* out) {
  PARAMETERSETTING par;
  if (!MeasuringLine(&par)) return 0;
  unsigned short r, g, b, minR, minG, minB;
  get_min_max_value(&r, &g, &b, &minR, &minG, &minB, 0);
  *out = g;
  one_line_scan_end(&par);
  return StatusCheck();
}

int si_check_FAU_lamp_value(unsigned char* lit) {
  *lit = 0;
  if (!WaitCarriageAtHome()) return 0;
  set_ccd_power(1);
  set_default_gain();
  set_matrix_table();
  set_fetch_optical_black_p06(0);
  set_default_digital_gain();
  PARAMETERSETTING par;
  const bool measured = move_to_xpa_shading_pos() && MeasuringLine(&par, 1);
  if (measured) {
    unsigned short r, g, b, minR, minG, minB;
    get_min_max_value(&r, &g, &b, &minR, &minG, &minB, 0);
    *lit = r >= kDark || g >= kDark || b >= kDark;
    one_line_scan_end(&par);
  } else if (si_gErrorCode == 0) {
    si_gErrorCode = kDevStatusUsbFailure;  // no reading is no verdict on the lamp
  }
  // Home again, as a finished film warm-up leaves the carriage: only the
  // go-home bit travels with the write.
  Shadow().Port_value[0x02] = 0;
  set_auto_gohome_p02(1);
  if (!WaitCarriageAtHome()) return 0;
  Shadow().Port_value[0x02] &= UInt8(~0x02);
  return StatusCheck();
}
