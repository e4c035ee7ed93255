// Module state: the register shadow, the inner status word, the model and
// link flags (see Registers.h and InnerStatus.h).

#include "devicelibrary/Set_reg/Registers.h"

#include <cassert>
#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {
RegisterShadow sState;
}  // namespace

RegisterShadow& Shadow() { return sState; }

UInt32 si_gErrorCode = 0;

int set_flag(unsigned short reg, unsigned short bit, int on) {
  assert(reg < sizeof Shadow().Port_value && bit < 8);
  if (on) {
    Shadow().Port_value[reg] = UInt8(Shadow().Port_value[reg] | (1u << bit));
  } else {
    Shadow().Port_value[reg] = UInt8(Shadow().Port_value[reg] & ~(1u << bit));
  }
  const UInt32 saved = si_gErrorCode;
  const int written = USB_WriteRegisterData(UInt8(reg), Shadow().Port_value[reg]);
  si_gErrorCode = saved;  // callers learn of a failed flag write by the result alone
  return written;
}

int get_flag(unsigned short reg, unsigned short bit) {
  const unsigned char value = get_value(reg);
  return value & (1u << bit);
}

int set_value(unsigned char reg, unsigned char first, unsigned char width, unsigned char value,
              int whole) {
  assert(reg < sizeof Shadow().Port_value);
  if (whole) {
    Shadow().Port_value[reg] = value;
  } else {
    const unsigned mask = ((1u << width) - 1u) << first;
    Shadow().Port_value[reg] =
        UInt8((Shadow().Port_value[reg] & ~mask) | (unsigned(value) << first));
  }
  if (USB_WriteRegisterData(reg, Shadow().Port_value[reg])) return 1;
  si_gErrorCode = kDevStatusUsbFailure;
  return 0;
}

unsigned char get_value(unsigned short reg) {
  UInt8 value = 0;
  if (USB_ReadRegisterData(UInt8(reg), &value)) return value;
  si_gErrorCode = kDevStatusUsbFailure;
  return 0;
}

void avmemcpy(unsigned char* dst, unsigned char* src, unsigned long n) {
  if (n) std::memcpy(dst, src, n);
}

void AVSetZero(unsigned char* p, short n) {
  if (n > 0) std::memset(p, 0, size_t(n));
}
