// Module state: none of its own; the kept masking table and its waiting flag
// are the calibration record's (Shading.h).

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Shading.h"

namespace {

constexpr UInt16 kOne = 8192;  // 1.0 in the coefficient registers
constexpr UInt16 kSignBit = 0x0200;

}  // namespace

int si_DownLoadMaskingTable(unsigned char* table) {
  std::memcpy(Calibration().MaskTable, table, sizeof Calibration().MaskTable);
  Calibration().Download_masking = 1;
  return 1;
}

UInt32 DownLoadMaskingTable(unsigned char* table) {
  return si_DownLoadMaskingTable(table) == 1 ? kDevStatusOK : kDevStatusTableTransfer;
}

int SendMaskingTable(unsigned char* table) {
  UInt16 c[9];
  for (int i = 0; i < 9; ++i) {
    c[i] = UInt16(table[2 * i] << 8 | table[2 * i + 1]);
    // Sign and magnitude to a 10-bit two's complement.
    if (c[i] & kSignBit) c[i] = UInt16(1024 - c[i] % 512);
  }
  // The controller takes the matrix column by column.
  static const int kOrder[] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  for (int i : kOrder) set_color_matrix_p37_p38(UInt16(c[i] << 6));
  return 1;
}

int set_matrix_table() {
  static const UInt16 kIdentity[] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
  int result = 0;
  for (UInt16 v : kIdentity) result = set_color_matrix_p37_p38(v);
  return result;
}
