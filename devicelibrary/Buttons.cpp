// The four front-panel buttons: three on the bridge's general-purpose lines 2
// to 4, one on the controller's status register 0x2E, all active low. The
// button manager polls them; each press is reported once.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {

constexpr UInt16 kButtonInterface = 0x301;
constexpr UInt8 kActiveLowLines = 0x1F;
constexpr UInt8 kPanelButton = 0x01;
constexpr UInt8 kInvalidReading = 0xC0;
constexpr UInt8 kNewPress = 0x80;

// The state bits in the order they count, and the number each is reported as.
constexpr struct { UInt8 bit, number; } kButtons[] = {{0x01, 1}, {0x04, 2}, {0x08, 4}, {0x10, 8}};

}  // namespace

int si_GetPushButton(unsigned char* state) {
  *state = 0;
  USB_SetVersion(kButtonInterface);
  set_EPP_width_p01(1);
  const int levels = USB_GpioRead();
  if (levels < 0) {
    if (si_gErrorCode == 0) si_gErrorCode = kDevStatusUsbFailure;
    return 0;
  }
  UInt8 byte = UInt8(levels) ^ kActiveLowLines;
  if (get_button_status_p2e() & kPanelButton)
    byte = UInt8(byte & ~kPanelButton);
  else
    byte = UInt8(byte | kPanelButton);
  if (si_gErrorCode != 0) return 0;
  *state = byte;
  return 1;
}

UInt32 InitialButton(BUTTONINFO* info) {
  if (Interface().gSysUsed || Interface().gScanFlag) return Fail(kDevStatusBusy);
  // Its failure stays in the status byte; the buttons are there all the same.
  InitializeScanner();
  *info = BUTTONINFO{3, 4, 4};
  return 1;
}

UInt32 ReadPushButton(READBUTTONINDEX* index) {
  if (Interface().gScanFlag) Interface().gButtonMaskFlag = 1;
  if (Interface().gSysUsed || Interface().gScanFlag || Interface().gMaskButton ||
      Interface().gAfterScanFlag)
    return Fail(kDevStatusBusy);
  Raised used(Interface().gSysUsed);
  unsigned char state = 0;
  if (!si_GetPushButton(&state)) return Fail(si_gErrorCode);
  if (state & kInvalidReading) return Fail(kDevStatusUsbFailure);

  *index = READBUTTONINDEX{0, 0};
  for (const auto& button : kButtons) {
    if (!(state & button.bit)) continue;
    if (button.bit != Interface().gPreviousButtonStatus) {
      *index = READBUTTONINDEX{kNewPress, button.number};
      Interface().gPreviousButtonStatus = button.bit;
    }
    return 1;
  }
  Interface().gPreviousButtonStatus = 0;
  return 1;
}
