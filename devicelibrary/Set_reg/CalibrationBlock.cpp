// Module state: none of its own; the calibration values are the calibration
// record's (Shading.h), the warm-up flags the light source's (Lamps.h).

#include <cstring>
#include <iterator>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

namespace {

constexpr Size kWorkBuffer = 100;
constexpr UInt32 kBlockBytes = 14;
constexpr UInt32 kFlagBytes = 10;
constexpr UInt8 kPowerOnMarker = 7;

UInt16* const kBlock[] = {&Calibration().start_pixel,
                          &Calibration().home_to_lock_lineno,
                          &Calibration().home_to_glass_edge,
                          &Calibration().xpa_x0,
                          &Calibration().xpa_y0,
                          &Light().Lamp_PWM,
                          &Light().XPA_Lamp_PWM};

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
  buffer[0] = Light().book_warmup_ready ? 'M' : 'B';
  buffer[1] = Light().xpa_warmup_ready ? 'M' : 'B';
  USB_WriteTableData(buffer, kFlagBytes, 0, kWarmUpFlagsAddress);
  DisposePtr(reinterpret_cast<Ptr>(buffer));
}

void read_warmup() {
  Light().book_warmup_ready = 0;
  Light().xpa_warmup_ready = 0;
  // Just switched on: the memory holds nothing of the library's.
  if (get_WD_timer_value_p04() == kPowerOnMarker) return;
  UInt8 flags[kBlockBytes] = {};
  if (!USB_ReadBlockData(flags, sizeof flags, 0, kWarmUpFlagsAddress)) return;
  Light().book_warmup_ready = flags[0] == 'M';
  Light().xpa_warmup_ready = flags[1] == 'M';
}
