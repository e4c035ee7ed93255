// Small queries of the controller's state and of the library's records: the
// power-on check, the connection check, the film adapter's presence, the
// link, the model name and the scan condition.

#include "devicelibrary/Set_reg/ScannerState.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {

constexpr UInt8 kPowerOnMarker = 7;
constexpr UInt8 kInitialisedMarker = 8;
constexpr UInt8 kNoAdapter = 0x02;

}  // namespace

int si_check_afterPowerOn(unsigned char* first) {
  *first = 0;
  if (get_WD_timer_value_p04() == kPowerOnMarker) {
    set_WD_timer_value_p04(kInitialisedMarker);
    *first = 1;
  }
  return 1;
}

int si_check_disconnect() {
  if (!ControllerDropped()) return 1;
  Interface().gErrorCode = kDevStatusUsbFailure;
  return 0;
}

int si_CheckFAUExist(unsigned char* present) {
  *present = (get_button_status_p2e() & kNoAdapter) ? 0 : 1;
  return StatusCheck();
}

int si_GetUSBType(unsigned char* type) {
  *type = Shadow().USB_type == 0 ? 1 : 2;
  return 1;
}

int si_GetModelName(unsigned char* name) {
  name[0] = 0;
  return 1;
}

int si_GetAGData(_ScanCondition_* condition) {
  *condition = Session().ScanCond;
  return 1;
}
