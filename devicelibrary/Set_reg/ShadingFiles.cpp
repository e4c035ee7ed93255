// The shading files in the user's "Quillect 7100R" folder: "TKQ5316.shd"
// (the flatbed or the film lamp, whichever was calibrated last at 2400 dpi)
// and "TKQ5316I.shd" (the infrared light), each a white table of 127,200
// bytes then a black one, 16-bit values least significant byte first.
//
// The flatbed and the film lamp share "TKQ5316.shd", so its one-byte
// sidecar "TKQ5316.shd.lamp" says which lamp wrote it (0 flatbed, 1 film
// lamp); a scan never takes one lamp's shading for the other's.

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LibraryFiles.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "platform/folders/Folders.h"
#include "platform/memory/Memory.h"

namespace {

constexpr const char* kVisibleFile = "TKQ5316.shd";
constexpr const char* kInfraredFile = "TKQ5316I.shd";
constexpr const char* kLampSidecar = "TKQ5316.shd.lamp";
constexpr UInt32 kTableValues = 3 * kShadingValues;
constexpr UInt32 kChunkValues = 2048;
static_assert(kShadingFileBytes == 4 * kTableValues, "a white and a black table of 16 bits");
constexpr UInt32 kInfraredFilm = 3;

// A table's values, least significant byte first, into out.
void PutTable(const unsigned short* values, UInt8* out) {
  for (UInt32 k = 0; k < kTableValues; ++k) {
    out[2 * k] = UInt8(values[k]);
    out[2 * k + 1] = UInt8(values[k] >> 8);
  }
}

bool ReadTable(SInt16 refNum, unsigned short* values) {
  UInt8 bytes[2 * kChunkValues];
  for (UInt32 done = 0; done < kTableValues;) {
    const UInt32 n = kTableValues - done < kChunkValues ? kTableValues - done : kChunkValues;
    long count = long(2 * n);
    if (FSRead(refNum, &count, bytes) != noErr || count != long(2 * n)) return false;
    for (UInt32 k = 0; k < n; ++k) values[done + k] = UInt16(bytes[2 * k] | bytes[2 * k + 1] << 8);
    done += n;
  }
  return true;
}

// The file's length, or -1 when it cannot be opened.
long FileLength(const FSSpec& file) {
  SInt16 refNum;
  if (FSpOpenDF(&file, fsRdPerm, &refNum) != noErr) return -1;
  long length = -1;
  if (GetEOF(refNum, &length) != noErr) length = -1;
  FSClose(refNum);
  return length;
}

void DeleteSidecar() {
  FSSpec file;
  if (DriverFile(kDontCreateFolder, kLampSidecar, &file) == noErr) FSpDelete(&file);
}

// A whole shading file into white and black; 252 when it is missing, not
// 254,400 bytes or cannot be read.
int ReadShadingFile(const char* name, unsigned short* white, unsigned short* black) {
  if (!white || !black) {
    si_gErrorCode = kDevStatusNoMemory;
    return 0;
  }
  FSSpec file;
  if (DriverFile(kDontCreateFolder, name, &file) != noErr)
    return ReportFileError(name, "missing: the scanner needs calibrating");
  if (FileLength(file) != kShadingFileBytes) return ReportFileError(name, "not 254,400 bytes long");
  SInt16 refNum;
  if (FSpOpenDF(&file, fsRdPerm, &refNum) != noErr) return ReportFileError(name);
  const bool read = ReadTable(refNum, white) && ReadTable(refNum, black);
  FSClose(refNum);
  return read ? 1 : ReportFileError(name);
}

}  // namespace

int write_shading_file(const char* name, unsigned short* white, unsigned short* black) {
  const bool shared = std::strcmp(name, kVisibleFile) == 0;
  auto* bytes = reinterpret_cast<UInt8*>(NewPtr(kShadingFileBytes));
  if (!bytes) {
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }
  PutTable(white, bytes);
  PutTable(black, bytes + kShadingFileBytes / 2);
  // Until the sidecar names a lamp again the data pass for no lamp's; the
  // data replace the old file whole or not at all, and the sidecar comes last.
  if (shared) DeleteSidecar();
  bool written = WriteDriverFile(name, bytes, size_t(kShadingFileBytes));
  DisposePtr(reinterpret_cast<Ptr>(bytes));
  if (written && shared) {
    const UInt8 lamp = UInt8(Light().XPA_scan ? kShadingLampFilm : kShadingLampFlatbed);
    written = WriteDriverFile(kLampSidecar, &lamp, 1);
  }
  return written ? 1 : 0;
}

ShadingLamp StoredShadingLamp() {
  FSSpec data, sidecar;
  if (DriverFile(kDontCreateFolder, kVisibleFile, &data) != noErr ||
      DriverFile(kDontCreateFolder, kLampSidecar, &sidecar) != noErr)
    return kShadingLampUnknown;
  if (FileLength(data) != kShadingFileBytes) return kShadingLampUnknown;
  SInt16 refNum;
  if (FSpOpenDF(&sidecar, fsRdPerm, &refNum) != noErr) return kShadingLampUnknown;
  UInt8 byte = 0xFF;
  long count = 1;
  const bool read = FSRead(refNum, &count, &byte) == noErr && count == 1;
  FSClose(refNum);
  if (!read) return kShadingLampUnknown;
  if (byte == kShadingLampFlatbed) return kShadingLampFlatbed;
  if (byte == kShadingLampFilm) return kShadingLampFilm;
  return kShadingLampUnknown;
}

bool InfraredShadingOnFile() {
  FSSpec data;
  return DriverFile(kDontCreateFolder, kInfraredFile, &data) == noErr &&
         FileLength(data) == kShadingFileBytes;
}

int ReadVisibleShading(ShadingLamp lamp) {
  if (StoredShadingLamp() != lamp)
    return ReportFileError(kVisibleFile,
                           "not this light's calibration: the scanner needs calibrating");
  return ReadShadingFile(kVisibleFile, Calibration().SWhiteData, Calibration().SBlackData);
}

int read_shading_data() {
  if (Light().XPA_scan && Light().Film_type == kInfraredFilm)
    return ReadShadingFile(kInfraredFile, Calibration().IRWhiteData, Calibration().IRBlackData);
  return ReadVisibleShading(Light().XPA_scan ? kShadingLampFilm : kShadingLampFlatbed);
}
