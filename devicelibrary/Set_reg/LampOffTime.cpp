// The lamp-off time: one byte in "TKQ5316C.shd", a quarter of it in the
// lamps' 4-bit time-out fields (the accessors hold a larger value at 15).

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LibraryFiles.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "platform/folders/Folders.h"

namespace {

constexpr const char* kLampOffFile = "TKQ5316C.shd";
constexpr unsigned short kDefaultLampOffCount = 12;

}  // namespace

int si_SetLampOffCount(unsigned short time) {
  // The whole file is the byte; it replaces the old one whole or not at all.
  const UInt8 byte = UInt8(time);
  WriteDriverFile(kLampOffFile, &byte, 1);
  set_book_timeout_value_p29(UInt8(time / 4 > 255 ? 255 : time / 4));
  set_xpa_timeout_value_p2a(UInt8(time / 4 > 255 ? 255 : time / 4));
  return StatusCheck();
}

bool SetLampOffCount(unsigned char time) { return si_SetLampOffCount(time) == 1; }

bool ReadLampOffCount(unsigned short* count) {
  *count = kDefaultLampOffCount;
  FSSpec file;
  SInt16 refNum;
  if (DriverFile(kDontCreateFolder, kLampOffFile, &file) != noErr ||
      FSpOpenDF(&file, fsRdPerm, &refNum) != noErr)
    return true;
  UInt8 byte = 0;
  long n = 1;
  if (FSRead(refNum, &n, &byte) == noErr && n == 1) *count = byte;
  return FSClose(refNum) == noErr;
}
