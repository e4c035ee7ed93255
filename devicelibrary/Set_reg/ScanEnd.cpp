// The end or cancel of a scan: the carriage and the controller brought back
// to rest and the scan state reset.

#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kInfraredFilm = 3;
constexpr UInt16 kInfraredPwm = 666;

}  // namespace

int si_CancelScan(int cancelled) {
  if (Calibration().In_calibration) return Light().XPA_scan ? 1 : detect_carriage_unlock();

  set_LED_blink_active_p2f(0);
  if (Session().DPI_2400_scan && Session().scanned_line > 0) FreeAlignmentBuffers();
  set_scan_p02(0);

  const bool allRead =
      Session().ScanPar.lines > 0 && Session().scanned_line >= Session().ScanPar.lines;
  if (Session().ScanPar.continuous && allRead && !cancelled) {
    // The next scan of the series starts from here.
    Session().CarriageAtFAU = 1;
  } else {
    set_auto_gohome_p02(1);
    Session().CarriageAtFAU = 0;
    Session().continue_count = 0;
    Session().carriage_position = 0;
  }
  set_ccd_power(0);

  Session().scanned_line = 0;
  Session().DPI_2400_scan = 0;
  set_P4A4_p07(0);
  Calibration().Skip_calibration = 1;
  Calibration().RE_dark_shading = 0;
  set_VAROS_p60(0);
  set_IR_p60(0);
  set_VF_p48(0);
  set_VS_p48(0);
  set_VSS_p49(0);
  set_VH_p49(0);
  Session().At_lock_check = 0;
  Calibration().Download_masking = 0;
  Light().MURL_PWM = kInfraredPwm;
  Light().Need_check_warmup = 0;

  if (Light().XPA_scan && Light().Film_type == kInfraredFilm) si_FAU_LampOn();
  if (Session().temp_buf) {
    DisposePtr(reinterpret_cast<Ptr>(Session().temp_buf));
    Session().temp_buf = nullptr;
  }
  if (si_gErrorCode == 0) {
    Light().Need_check_warmup = 1;
    return 1;
  }
  set_ERR_blink_p03(1);
  return 0;
}
