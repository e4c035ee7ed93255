// The files the scanning window keeps of its own in the user's driver folder,
// and the byte order they are stored in.
#pragma once

#include <cstring>
#include <utility>

#include "platform/MacTypes.h"
#include "platform/files/Files.h"

namespace ui {

// Items of the driver's file-name list.
enum : SInt16 {
  kSettingsFileName = 2,
  kPreviewFile0Name = 3,
  kPreviewFile1Name = 4,
  kExposureFileName = 8,
};

// The file record of a file of the user's driver folder: noErr, fnfErr when
// the file is missing (the record is filled all the same), or the folder's
// error.
OSErr UserFileLocation(SInt16 inNameIndex, FSSpec* outLocation);

// Converts a value in place between host order and big-endian; the same
// swap serves both ways.
template <class T>
void SwapBigInPlace(void* ioValue) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, ioValue, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  std::memcpy(ioValue, bytes, sizeof(T));
#else
  (void)ioValue;
#endif
}

// Reads a big-endian value at the given place.
template <class T>
T GetBigAt(const void* inAt) {
  T value;
  std::memcpy(&value, inAt, sizeof(T));
  SwapBigInPlace<T>(&value);
  return value;
}

}  // namespace ui
