// What each way of handing an image to the host can hold: a memory transfer
// any depth the scanner gives, a native transfer a picture (8 bits a sample
// at most), a file transfer what its file format holds.
#pragma once

#include "core/twain/Twain.h"
#include "platform/MacTypes.h"

inline bool FileFormatHolds(UInt32 format, UInt32 bitsPerSample) {
  switch (format) {
    case TWFF_PICT:
      return bitsPerSample <= 8;
    case TWFF_TIFF:
      return bitsPerSample <= 16;
    default:
      return false;
  }
}

inline bool XferMechHolds(UInt32 mech, UInt32 fileFormat, UInt32 bitsPerSample) {
  switch (mech) {
    case TWSX_MEMORY:
      return true;
    case TWSX_NATIVE:
      return FileFormatHolds(TWFF_PICT, bitsPerSample);
    case TWSX_FILE:
      return FileFormatHolds(fileFormat, bitsPerSample);
    default:
      return false;
  }
}
