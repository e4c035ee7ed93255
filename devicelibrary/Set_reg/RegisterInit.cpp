#include "devicelibrary/Set_reg/RegisterInit.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {

// The lamp of the current light source on; its warm-up flags cleared when it
// had to be switched on.
void LightCurrentLamp() {
  unsigned char on = 0;
  if (Light().XPA_scan) {
    si_check_FAU_Lamp_On(&on);
    si_FAU_LampOn();
  } else {
    si_check_Book_Lamp_On(&on);
    Book_LampOn();
  }
  if (!on) {
    Light().book_warmup_ready = 0;
    Light().xpa_warmup_ready = 0;
    write_warmup();
  }
}

void RegisterDefaults() {
  set_gohome_motor_step_p20(1);
  set_normal_shift_p01(1);
  set_scan_motor_step_p20(1);
  set_analog_reduce_p05(0);
  Session().analog_reduce = 0;
  set_output_format_p06(1);
  set_enable_wtshading_p01(0);
  set_enable_bkshading_p01(0);
  set_second_gamma_p01(0);
  set_first_gamma_p01(0);
  set_basetime_p08(168);
  set_linetime_p09_p0a(8);
  set_processtime_p0b_p0c(8);
  set_dummy_R_p70_p71(0);
  set_dummy_G_p72_p73(0);
  set_dummy_B_p74_p75(0);
  set_PKAS_p64(0);
  set_clbplr_p50(0);
  set_rbplr_p50(0);
  set_ph3plr_p50(0);
  set_ph2plr_p50(0);
  set_ph1plr_p50(0);
  set_tgplr_p50(0);
  build_gohome_motor();
  set_LED_blink_p2f(1, 2);
  set_WPC_p03(1);
}

}  // namespace

int si_InitializeAllRegister() { return initial_parameters(); }

int initial_parameters() {
  set_AFE_Clmp_p60(1);
  set_CCD_timming(15, 17, 19, 21);
  set_EPP_width_p01(1);
  set_clock_p60(2);

  UInt8 link = 0;
  if (!USB_GetConnectionType(&link)) {
    si_gErrorCode = kDevStatusUsbFailure;
    return 0;
  }
  Shadow().USB_type = link == 1 ? 0 : 1;
  USB_WriteRegister(0x10, 4);
  USB_WriteRegister(0x01, 15);

  Shadow().scanner_model = 1;
  set_D1M_p05(0);
  set_VF_p48(0);
  set_VS_p48(0);
  set_VSS_p49(0);
  set_VH_p49(0);

  LightCurrentLamp();

  unsigned short count;
  if (!ReadLampOffCount(&count)) {
    si_gErrorCode = kDevStatusFileError;
    return 0;
  }
  si_SetLampOffCount(count);
  init_gain(&Session().ScanCond);
  if (!si_InitializeFirstGamma() || !si_InitializeSecondGamma()) return 0;

  RegisterDefaults();
  if (si_gErrorCode != 0) {
    set_ERR_blink_p03(1);
    return 0;
  }
  Session()._par.record = &Session().ScanPar;
  return 1;
}
