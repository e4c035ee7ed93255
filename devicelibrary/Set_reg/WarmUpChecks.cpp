// The warm-up checks of the flatbed and the film lamp: each call runs one
// step of the warm-up measurement, unless the lamp is still lit and warm
// since the scanner was switched on (the warm-up flags in the scanner
// memory say so).
//
// Module state: each check's count of calls in the current warm-up, 0 at the
// start of one; one per process, not reentrant.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/ReferenceMark.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"

namespace {

UInt32 gBookCalls = 0;
UInt32 entry_cnt = 0;

constexpr int kHomePolls = 1000;
constexpr UInt32 kHomePollMs = 20;
constexpr UInt8 kPowerOnMarker = 7;
constexpr UInt8 kInitialisedMarker = 8;
constexpr UInt8 kWarmedUpMarker = 0x86;

// The state marker still shows the scanner as switched on since the last
// settled warm-up.
bool FreshScanner() {
  const UInt8 marker = get_WD_timer_value_p04();
  return marker == kPowerOnMarker || marker == kInitialisedMarker;
}

}  // namespace

int si_check_Book_Lamp_warmup(unsigned char* ready) {
  if (Light().Cancel_WMUP) {
    Light().Cancel_WMUP = 0;
    gBookCalls = 0;
  }
  if (gBookCalls == 0) {
    // Switching to the flatbed invalidates the film lamp's warm-up.
    Light().XPA_scan = 0;
    read_warmup();
    Light().xpa_warmup_ready = 0;
    write_warmup();
    set_ERR_blink_p03(0);
    const bool fresh = FreshScanner();
    if (fresh) {
      // Positions from before the power cycle are not trusted.
      Calibration().start_pixel = Calibration().home_to_lock_lineno =
          Calibration().home_to_glass_edge = Calibration().xpa_x0 = Calibration().xpa_y0 = 0;
      write_ini();
    }
    read_warmup();
    unsigned char on = 0;
    si_check_Book_Lamp_On(&on);
    if (on && Light().book_warmup_ready && !fresh) {
      Session().At_lock_check = 1;
      *ready = 1;
      write_warmup();
      return 1;
    }
    if (!detect_carriage_unlock()) {
      // The unlock test sets no status of its own; the check reports it.
      if (si_gErrorCode == 0) si_gErrorCode = kDevStatusCarriageLocked;
      set_ERR_blink_p03(1);
      return 0;
    }
  }
  ++gBookCalls;
  if (!lamp_warmup_procedure(ready, 0)) {
    si_Cancel_warmup();
    return 0;
  }
  if (*ready == 1) {
    set_WD_timer_value_p04(kWarmedUpMarker);
    Light().book_warmup_ready = 1;
    gBookCalls = 0;
    write_warmup();
  }
  return StatusCheck();
}

int si_check_FAU_Lamp_warmup(unsigned char* ready) {
  if (Light().Cancel_WMUP) {
    Light().Cancel_WMUP = 0;
    entry_cnt = 0;
  }
  if (entry_cnt == 0) {
    set_ERR_blink_p03(0);
    Light().XPA_scan = 1;
    read_warmup();
    Light().book_warmup_ready = 0;
    write_warmup();
    if (FreshScanner()) {
      get_ref_position();
      write_ini();
      set_WD_timer_value_p04(kWarmedUpMarker);
    }
    unsigned char on = 0;
    si_check_FAU_Lamp_On(&on);
    read_warmup();
    if (on && Light().xpa_warmup_ready) {
      // Switched on is not alight: a lamp that died since its warm-up would
      // give scans of nothing.
      unsigned char lit = 0;
      if (!si_check_FAU_lamp_value(&lit)) return 0;
      if (!lit) {
        Light().xpa_warmup_ready = 0;
        write_warmup();
        si_gErrorCode = kDevStatusLampError;
        set_ERR_blink_p03(1);
        return 0;
      }
      *ready = 1;
      write_warmup();
      return 1;
    }
  }
  ++entry_cnt;
  if (!lamp_warmup_procedure(ready, 0)) {
    si_Cancel_warmup();
    return 0;
  }
  if (*ready == 1) {
    Light().xpa_warmup_ready = 1;
    entry_cnt = 0;
    write_warmup();
  }
  return StatusCheck();
}

int si_Cancel_warmup() {
  set_LED_blink_active_p2f(0);
  Light().Cancel_WMUP = 1;
  unsigned char ready = 0;
  lamp_warmup_procedure(&ready, 1);
  Light().book_warmup_ready = 0;
  Light().xpa_warmup_ready = 0;
  write_warmup();
  if (si_gErrorCode != 0) {
    // A lamp that failed its warm-up leaves the carriage where it measured
    // (under the film adapter): sent home all the same, or the next
    // initialisation waits for it in vain.
    set_FB_FX_p02(0);
    set_auto_gohome_p02(1);
    set_ERR_blink_p03(1);
    return 0;
  }

  set_FB_FX_p02(0);
  set_auto_gohome_p02(1);
  // A carriage still out comes back first; no failure when it does not.
  for (int i = 0; i < kHomePolls && !get_at_home_p03(); ++i) delay_mini_second(kHomePollMs);
  if (!Light().XPA_scan && !detect_carriage_unlock()) return 0;

  read_ini();
  const int parked = Calibration().home_to_lock_lineno
                         ? motor_move(Calibration().home_to_lock_lineno, 1)
                         : si_Move_To_LP_From_HP();
  if (!parked) return 0;
  Light().book_warmup_ready = 0;
  Light().xpa_warmup_ready = 0;
  write_warmup();
  return StatusCheck();
}

void ResetWarmUpChecksState() { gBookCalls = entry_cnt = 0; }
