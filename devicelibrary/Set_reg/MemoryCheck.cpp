#include "devicelibrary/Set_reg/MemoryCheck.h"

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Conversions.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kBlock = 262144;

void Fill(UInt8* buffer, UInt16 pattern) {
  for (UInt32 i = 0; i < kBlock; i += 2) std::memcpy(buffer + i, &pattern, 2);
}

bool Matches(const UInt8* buffer, UInt16 pattern) {
  for (UInt32 i = 0; i < kBlock; i += 2) {
    UInt16 word;
    std::memcpy(&word, buffer + i, 2);
    if (word != pattern) return false;
  }
  return true;
}

}  // namespace

int si_RAM_Test(UInt16 pattern, UInt32* failedAddress) {
  auto* buffer = reinterpret_cast<UInt8*>(NewPtr(kBlock));
  if (!buffer) {
    si_gErrorCode = kDevStatusNoMemory;
    return 0;
  }
  const UInt32 size = getRamSize(1);
  int passed = 1;
  for (UInt32 address = 0; address < size; address += kBlock) {
    Fill(buffer, pattern);
    UInt32 failure = 0;
    if (!USB_WriteBlockData(buffer, kBlock, 1, address)) {
      failure = kDevStatusUsbFailure;
    } else {
      std::memset(buffer, 0, kBlock);
      if (!USB_ReadBlockData(buffer, kBlock, 1, address))
        failure = kDevStatusUsbFailure;
      else if (!Matches(buffer, pattern))
        failure = kDevStatusMemoryTest;
    }
    if (failure) {
      si_gErrorCode = failure;
      *failedAddress = address;
      set_ERR_blink_p03(1);
      passed = 0;
      break;
    }
  }
  DisposePtr(reinterpret_cast<Ptr>(buffer));
  return passed;
}

int RAM_test() {
  UInt32 failed = 0;
  return si_RAM_Test(0x5555, &failed) && si_RAM_Test(0xAAAA, &failed);
}
