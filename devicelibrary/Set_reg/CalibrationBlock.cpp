// Module state: the seven calibration values and the two warm-up flags (see
// MemoryTables.h); one copy per process, not reentrant.

#include <cstring>
#include <iterator>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

UInt16 start_pixel = 0;
UInt16 home_to_lock_lineno = 0;
UInt16 home_to_glass_edge = 0;
UInt16 xpa_x0 = 0;
UInt16 xpa_y0 = 0;
UInt16 Lamp_PWM = 800;
UInt16 XPA_Lamp_PWM = 800;

UInt32 book_warmup_ready = 0;
UInt32 xpa_warmup_ready = 0;

namespace {

constexpr Size kWorkBuffer = 100;
constexpr UInt32 kBlockBytes = 14;
constexpr UInt32 kFlagBytes = 10;
constexpr UInt8 kPowerOnMarker = 7;

UInt16* const kBlock[] = {&start_pixel, &home_to_lock_lineno, &home_to_glass_edge, &xpa_x0, &xpa_y0,
                          &Lamp_PWM,    &XPA_Lamp_PWM};

UInt8* WorkBuffer() {
  auto* buffer = reinterpret_cast<UInt8*>(NewPtrClear(kWorkBuffer));
  if (!buffer) si_gErrorCode = kDevStatusNoMemoryForTable;
  return buffer;
}

}  // namespace

void write_ini() {
  UInt8* buffer = WorkBuffer();
  if (!buffer) return;
  for (size_t i = 0; i < std::size(kBlock); ++i) {
    buffer[2 * i] = UInt8(*kBlock[i] >> 8);
    buffer[2 * i + 1] = UInt8(*kBlock[i]);
  }
  USB_WriteTableData(buffer, kBlockBytes, 0, kCalibrationBlockAddress);
  DisposePtr(reinterpret_cast<Ptr>(buffer));
}

void read_ini() {
  UInt8* buffer = WorkBuffer();
  if (!buffer) return;
  // A failed read leaves the zeros of the buffer.
  if (!USB_ReadBlockData(buffer, kBlockBytes, 0, kCalibrationBlockAddress))
    std::memset(buffer, 0, kBlockBytes);
  for (size_t i = 0; i < std::size(kBlock); ++i)
    *kBlock[i] = UInt16(buffer[2 * i] << 8 | buffer[2 * i + 1]);
  DisposePtr(reinterpret_cast<Ptr>(buffer));
}

void write_warmup() {
  UInt8* buffer = WorkBuffer();
  if (!buffer) return;
  buffer[0] = book_warmup_ready ? 'M' : 'B';
  buffer[1] = xpa_warmup_ready ? 'M' : 'B';
  USB_WriteTableData(buffer, kFlagBytes, 0, kWarmUpFlagsAddress);
  DisposePtr(reinterpret_cast<Ptr>(buffer));
}

void read_warmup() {
  book_warmup_ready = 0;
  xpa_warmup_ready = 0;
  // Just switched on: the memory holds nothing of the library's.
  if (get_WD_timer_value_p04() == kPowerOnMarker) return;
  UInt8 flags[kBlockBytes] = {};
  if (!USB_ReadBlockData(flags, sizeof flags, 0, kWarmUpFlagsAddress)) return;
  book_warmup_ready = flags[0] == 'M';
  xpa_warmup_ready = flags[1] == 'M';
}
