// The controller's shading table: per sensor position three gains and three
// black levels, computed from white and black data, resampled from the
// stored 2400-dpi data for a scan's resolution, and sent to address 0 of the
// scanner memory.

#include <algorithm>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kRecordBytes = 12;
constexpr UInt32 kPageBytes = 512;
constexpr UInt32 kPageUsed = 504;  // 42 records, then 8 empty bytes
constexpr UInt32 kInfraredFilm = 3;

// The white level each light's gain brings to 0x8000 (1.0), times 2^16.
UInt32 GainScale() {
  if (!Light().XPA_scan) return 0x7D000000u;
  return Light().Film_type == kInfraredFilm ? 0x5F000000u : 0x78000000u;
}

void Put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}

template <typename T>
void Dispose(T*& p) {
  DisposePtr(reinterpret_cast<Ptr>(p));
  p = nullptr;
}

}  // namespace

int si_CalculateShadingData(unsigned short* white, unsigned short* black, unsigned char* out) {
  const UInt32 n = Calibration().DPI_2400_Shading ? 21200 : Session().analog_reduce ? 5300 : 10600;
  const UInt32 k = GainScale();
  UInt32 offset = 0;
  for (UInt32 p = 0; p < n; ++p) {
    UInt8* record = out + offset;
    for (UInt32 c = 0; c < 3; ++c) {
      const UInt32 w = white[c * n + p];
      const UInt32 b = black[c * n + p];
      UInt32 d;
      if (Calibration().RE_dark_shading)
        d = w ? w : 1;  // the white data have been reduced by the black already
      else
        d = w > b ? w - b : 1;
      const UInt32 gain = (std::min(k / d, 0x1FFFEu) + 1) / 2;
      Put16(record + 2 * c, UInt16(gain));
      Put16(record + 6 + 2 * c, UInt16(b));
    }
    offset += kRecordBytes;
    if (offset % kPageBytes == kPageUsed) offset += kPageBytes - kPageUsed;
  }
  Calibration().shading_table_length = offset;
  return 1;
}

int si_DownloadShadingData(unsigned char* table, unsigned long bytes) {
  if (USB_WriteTableData(table, UInt32(bytes), 1, 0)) return 1;
  if (si_gErrorCode == 0) si_gErrorCode = kDevStatusUsbFailure;
  return 0;
}

int CalculateShadingData(unsigned short resolution) {
  const UInt32 n = resolution > 1200 ? 21200 : Session().analog_reduce ? 5300 : 10600;
  auto* white = reinterpret_cast<UInt16*>(NewPtrClear(Size(n) * 6 + 10000));
  auto* black = reinterpret_cast<UInt16*>(NewPtrClear(Size(n) * 6 + 10000));
  auto* table = reinterpret_cast<UInt8*>(NewPtrClear(Size(n) * 12 + 10000));
  const bool infrared = Light().XPA_scan && Light().Film_type == kInfraredFilm;
  const UInt16* sourceWhite = infrared ? Calibration().IRWhiteData : Calibration().SWhiteData;
  const UInt16* sourceBlack = infrared ? Calibration().IRBlackData : Calibration().SBlackData;
  if (!white || !black || !table || !sourceWhite || !sourceBlack) {
    Dispose(white);
    Dispose(black);
    Dispose(table);
    si_gErrorCode = kDevStatusNoMemory;
    return 0;
  }

  const UInt32 stored = kShadingValues;  // 2400-dpi values per channel
  if (resolution > 1200) {
    Calibration().DPI_2400_Shading = 1;
    std::copy(sourceWhite, sourceWhite + 3 * n, white);
    std::copy(sourceBlack, sourceBlack + 3 * n, black);
  } else if ((resolution == 1200 && !Session().analog_reduce) ||
             (resolution < 1200 && Session().analog_reduce)) {
    Calibration().DPI_2400_Shading = 0;
    // Every second value from the 68th (1200 dpi), or the mean of two values
    // four apart from the 60th (the reduced 600 dpi); the tail stays 0.
    const bool full = resolution == 1200;
    for (UInt32 c = 0; c < 3; ++c) {
      for (UInt32 j = 0; full ? 68 + 2 * j < stored : 60 + 4 * j < stored; ++j) {
        if (full) {
          const UInt32 i = c * stored + 68 + 2 * j;
          white[c * n + j] = sourceWhite[i];
          if (!Calibration().RE_dark_shading) black[c * n + j] = sourceBlack[i];
        } else {
          const UInt32 i = c * stored + 60 + 4 * j;
          white[c * n + j] = UInt16(sourceWhite[i] / 2 + sourceWhite[i + 2] / 2);
          if (!Calibration().RE_dark_shading)
            black[c * n + j] = UInt16(sourceBlack[i] / 2 + sourceBlack[i + 2] / 2);
        }
      }
    }
    // Dark data re-measured at the scan's resolution are not resampled.
    if (Calibration().RE_dark_shading) std::copy(sourceBlack, sourceBlack + 3 * n, black);
  } else {
    Calibration().DPI_2400_Shading = 0;
    std::copy(sourceWhite, sourceWhite + 3 * n, white);
    std::copy(sourceBlack, sourceBlack + 3 * n, black);
  }

  si_CalculateShadingData(white, black, table);
  si_DownloadShadingData(table, Calibration().shading_table_length);
  Dispose(white);
  Dispose(black);
  Dispose(table);
  return StatusCheck();
}
