// A calibration run: the light and resolution chosen, white and black
// measured, the controller's shading table computed and sent, and at the
// sensor's full 2400 dpi the measurement kept in the shading file.
//
// Module state: the calibration record (see Shading.h); one per process, not
// reentrant.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/ReferenceMark.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

namespace {
CalibrationState sState;
}  // namespace

CalibrationState& Calibration() { return sState; }

namespace {

constexpr Size kShadingBuffer = 128000;
constexpr Size kReducedBuffer = 80000;
constexpr Size kTableBuffer = 280000;
constexpr UInt32 kInfraredFilm = 3;

// What a measurement must show before it is used or kept. The offset
// calibration brings the black level to 2048 of the converter's 65535 and the
// gain calibration the brightest white to 210/255 of it (about 54000): black
// four times its aim, or white less than an eighth of the range above black,
// means the sensor or the light did not do its part.
constexpr UInt16 kMaxBlack = 8192;
constexpr UInt32 kMinWhiteAboveBlack = 8192;

// 0 when every sensor position of each channel has black below its limit and
// white that margin above it, and no channel's white is flat; else the status
// the measurement fails with (178).
UInt32 CheckMeasurement(const UInt16* white, const UInt16* black, UInt32 n) {
  for (UInt32 c = 0; c < 3; ++c) {
    const UInt16* w = white + c * n;
    const UInt16* b = black + c * n;
    UInt16 lowest = 0xFFFF, highest = 0;
    for (UInt32 p = 0; p < n; ++p) {
      if (b[p] > kMaxBlack || UInt32(w[p]) < UInt32(b[p]) + kMinWhiteAboveBlack)
        return kDevStatusLampError;
      lowest = w[p] < lowest ? w[p] : lowest;
      highest = w[p] > highest ? w[p] : highest;
    }
    if (lowest == highest) return kDevStatusLampError;
  }
  return 0;
}

UInt32 ValuesPerChannel(bool optical) {
  return optical ? 21200 : Session().analog_reduce ? 5300 : 10600;
}

template <typename T>
void Dispose(T*& p) {
  DisposePtr(reinterpret_cast<Ptr>(p));
  p = nullptr;
}

}  // namespace

int AllocateShadingMemory() {
  UInt16** const buffers[] = {&Calibration().SWhiteData, &Calibration().SBlackData,
                              &Calibration().IRWhiteData, &Calibration().IRBlackData};
  bool all = true;
  for (UInt16** b : buffers) {
    if (!*b) *b = reinterpret_cast<UInt16*>(NewPtrClear(kShadingBuffer));
    all = all && *b;
  }
  if (all) return 1;
  FreeShadingMemory();
  si_gErrorCode = kDevStatusNoMemory;
  return 0;
}

int FreeShadingMemory() {
  Dispose(Calibration().SWhiteData);
  Dispose(Calibration().SBlackData);
  Dispose(Calibration().IRWhiteData);
  Dispose(Calibration().IRBlackData);
  return 1;
}

int si_GetOpticalResShadingEx(unsigned char kind, unsigned short resolution, unsigned char silent) {
  Session()._gSilentMode = silent;
  return si_GetOpticalResShading(kind, resolution);
}

int si_GetWhiteShadingData(unsigned short* out) {
  const unsigned short kind = Calibration().MURL_Shading ? 3 : Light().XPA_scan ? 1 : 0;
  return get_white_shading(kind,
                           Calibration().DPI_2400_Shading ? 2400
                           : Session().analog_reduce      ? 600
                                                          : 1200,
                           out);
}

int si_GetBlackShadingData(unsigned short* out) {
  const unsigned short kind = Calibration().MURL_Shading ? 3 : Light().XPA_scan ? 1 : 0;
  return get_black_shading(kind,
                           Calibration().DPI_2400_Shading ? 2400
                           : Session().analog_reduce      ? 600
                                                          : 1200,
                           out);
}

int si_GetOpticalResShading(unsigned char kind, unsigned short resolution) {
  if (Session().continue_count) return 1;
  set_ccd_power(1);
  if (!WaitCarriageAtHome()) return 0;
  Session().At_lock_check = 1;
  Calibration().MURL_Scanning = 0;

  const bool optical = resolution == 2400;
  UInt16* white = nullptr;
  UInt16* black = nullptr;
  if (!optical) {
    white = reinterpret_cast<UInt16*>(NewPtrClear(kReducedBuffer));
    black = reinterpret_cast<UInt16*>(NewPtrClear(kReducedBuffer));
    if (!white || !black) {
      Dispose(white);
      Dispose(black);
      si_gErrorCode = kDevStatusNoMemory;
      return 0;
    }
  } else if (!AllocateShadingMemory()) {
    return 0;
  }
  const auto release = [&] {
    if (optical) {
      FreeShadingMemory();
    } else {
      Dispose(white);
      Dispose(black);
    }
  };
  auto* table = reinterpret_cast<UInt8*>(NewPtrClear(kTableBuffer));
  if (!table) {
    release();
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }

  Calibration().DPI_2400_Shading = Calibration().Optical_res_shading = optical ? 1 : 0;
  if (resolution < 1200) {
    Session().analog_reduce = 1;
    Session().analog_reduce_2time = 0;
  } else {
    Session().analog_reduce = 0;
  }
  Calibration().Skip_calibration = 0;
  Calibration().MURL_Shading = 0;
  if (kind == 0) {
    Light().XPA_scan = 0;
  } else if (kind == 1) {
    Light().XPA_scan = 1;
    Light().Film_type = 0;
  } else {
    si_LEDOn();
    Light().XPA_scan = 1;
    Calibration().MURL_Shading = 1;
    Light().Film_type = kInfraredFilm;
    get_ref_position();
  }
  Calibration().In_calibration = 1;
  // A request lost or a controller dropped while measuring makes the
  // measurement worthless, whatever the steps made of it.
  const UInt32 faults = DeviceFaultCount();

  const bool infrared = Calibration().MURL_Shading != 0;
  if (optical) {
    white = infrared ? Calibration().IRWhiteData : Calibration().SWhiteData;
    black = infrared ? Calibration().IRBlackData : Calibration().SBlackData;
    if (kind == 1) Calibration().FAU_calibrated = 1;
  }
  if (!si_GetWhiteShadingData(white) || !si_GetBlackShadingData(black)) {
    Dispose(table);
    release();
    return 0;
  }
  UInt32 refused = DeviceFaultCount() != faults ? UInt32(kDevStatusUsbFailure) : 0;
  if (!refused) refused = CheckMeasurement(white, black, ValuesPerChannel(optical));
  if (refused) {
    si_gErrorCode = refused;
    set_ERR_blink_p03(1);
    Dispose(table);
    release();
    return 0;
  }
  si_CalculateShadingData(white, black, table);
  if (!si_DownloadShadingData(table, Calibration().shading_table_length)) {
    Dispose(table);
    release();
    return 0;
  }
  if (optical && !write_shading_file(infrared ? "TKQ5316I.shd" : "TKQ5316.shd", white, black)) {
    Dispose(table);
    release();
    return 0;
  }
  Calibration().MURL_Shading = 0;
  Dispose(table);
  release();
  return StatusCheck();
}
