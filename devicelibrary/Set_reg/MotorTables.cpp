// The go-home tables and the downloads of the scan and parking tables.

#include "devicelibrary/Set_reg/MotorTables.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorProfiles.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/memory/Memory.h"

namespace {

void Put(UInt8* out, UInt32 value) {
  out[0] = UInt8(value >> 24);
  out[1] = UInt8(value >> 16);
  out[2] = UInt8(value >> 8);
  out[3] = UInt8(value);
}

UInt32 Get(const UInt8* in) { return vx::LoadBe32(in); }

int Write(unsigned char* entries, unsigned short count, UInt32 address) {
  if (USB_WriteTableData(entries, UInt32(count) * 4, 0, address)) return 1;
  if (si_gErrorCode == 0) si_gErrorCode = kDevStatusUsbFailure;
  return 0;
}

}  // namespace

int build_gohome_motor_table(const UInt32* profile, int count) {
  if (count <= 0) return 0;
  auto* table = reinterpret_cast<UInt8*>(NewPtr(Size(count) * 4));
  if (!table) {
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }
  for (int i = 0; i < count; ++i)
    Put(table + 4 * i, static_cast<UInt32>(static_cast<float>(profile[i]) / kClockUnitNs));
  Put(table, Get(table) | kSegmentEnd);
  UInt8* last = table + 4 * (count - 1);
  Put(last, Get(last) | kSegmentEnd);
  set_gohome_step_p36(UInt8(count / 8 - 10));
  const int written = USB_WriteTableData(table, UInt32(count) * 4, 0, kGoHomeTableAddress);
  DisposePtr(reinterpret_cast<Ptr>(table));
  if (written) return 1;
  if (si_gErrorCode == 0) si_gErrorCode = kDevStatusUsbFailure;
  return 0;
}

int build_gohome_motor() {
  set_gohome_motor_step_p20(1);
  return build_gohome_motor_table(Tamsu_75_new + 1, 1184);
}

int build_silent_motor() {
  set_gohome_motor_step_p20(2);
  return build_gohome_motor_table(Tamsu_75_new + 1, 296);
}

int build_short_gohome_motor() { return build_gohome_motor_table(MAU_300, 216); }

int update_gohome_table(int silent) { return silent ? build_silent_motor() : build_gohome_motor(); }

int build_scan_motor_table(unsigned char* entries, unsigned short count) {
  return Write(entries, count, kScanTableAddress);
}

int build_parking_motor_table(unsigned char* entries, unsigned short count) {
  return Write(entries, count, kParkingTableAddress);
}
