// The scan operations: calibration, start, reading and stop of a scan, what
// the scan delivers, and whether the light source needs calibrating.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/ScanDataPath.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"

namespace {

constexpr UInt8 kFlatbedKind = 0, kFilmKind = 1, kInfraredKind = 2;
constexpr UInt32 kButtonSettleMs = 500;
constexpr UInt8 kCalibrated = 0, kNeedsCalibration = 2;

// The set-up scan is dropped.
void DropScan() {
  decmac(&Interface().gScanFlag);
  Interface().gGetScanThread = 0;
}

}  // namespace

UInt32 DoCalibration(uint8_t kind, uint8_t, uint16_t) {
  Raised mask(Interface().gMaskButton);
  Calibration().WaitForDoCaliFlag = 1;
  const SCANPARAMETER& p = Interface().scanParameter_backup;
  const unsigned char silent = p.transfer & 0x01;
  int calibrated = 0;
  switch (kind) {
    case kFlatbedKind: {
      // A scan at the optical resolution, or one that will read its shading
      // from the file, needs the full 2400-dpi measurement.
      const bool optical = p.xResolution == 2400 || p.noCalibration;
      const unsigned short resolution = optical ? 2400 : p.xResolution == 1200 ? 1200 : 600;
      calibrated = si_GetOpticalResShading(kFlatbedKind, resolution);
      if (calibrated && optical) Calibration().gBookShadingDataExist = 1;
      break;
    }
    case kFilmKind:
      calibrated = si_GetOpticalResShadingEx(kFilmKind, 2400, silent);
      if (calibrated) Calibration().gFAUShadingDataExist = 1;
      break;
    case kInfraredKind:
      calibrated = si_GetOpticalResShadingEx(kInfraredKind, 2400, silent);
      if (calibrated) Calibration().gIRShadingDataExist = 1;
      break;
    default:
      decmac(&Interface().gScanFlag);
      Calibration().WaitForDoCaliFlag = 0;
      return Fail(kDevStatusInvalid);
  }
  if (calibrated) return 1;
  decmac(&Interface().gScanFlag);
  Calibration().WaitForDoCaliFlag = 0;
  return FailInner(kDevStatusUsbFailure);
}

UInt32 StartScan() {
  if (!Interface().gButtonMaskFlag) DelayTime(kButtonSettleMs);
  if (!Interface().gGetScanThread && !PassBusyTest()) return 0;
  Raised used(Interface().gSysUsed);
  Calibration().WaitForDoCaliFlag = 0;
  const UInt32 faults = BeginFaultWatch();
  const auto fail = [](UInt32 status) {
    ReleaseScanBuffer();
    FreeImageBlock();
    if (Interface().gGetScanThread) DropScan();
    return Fail(status);
  };
  // No parameters were ever accepted: there is nothing to scan.
  if (gScanGeometry.pixels == 0) return fail(kDevStatusInvalid);
  if (AllocateImageBlock() != kDevStatusOK) return fail(kDevStatusNoMemory);
  SetRefFreeMemory();
  if (AllocateScanBuffer() != kDevStatusOK) return fail(kDevStatusNoMemory);
  SetScanCondition(Interface().gAGParam, Light().gFAUFlag, Light().gFAUModeFlag);
  if (const UInt32 status = start_scanning(); status != kDevStatusOK) {
    set_ERR_blink_p03(1);
    return fail(status);
  }
  // A request lost on the way fails the start as a failed step does, set-up
  // and all, or the next scan would be refused as busy until a stop.
  if (DeviceFaultCount() != faults) return fail(FirstDeviceFault());
  ResetScanStream();
  return 1;
}

UInt32 ReadScan(uint8_t*, uint8_t* buffer, uint32_t count) {
  if (!Interface().gGetScanThread && !PassBusyTest()) return 0;
  Raised used(Interface().gSysUsed);
  if (Interface().gErrorCode != kDevStatusOK && Interface().gErrorCode != kDevStatusBusy) return 0;
  // Never past the scan's end: the scanner has nothing more to give.
  if (count > ScanBytesLeft()) return Fail(kDevStatusInvalid);
  const UInt32 status = DeliverScanData(buffer, count, &Interface().gErrorCode);
  if (status == kDevStatusOK) return 1;
  set_ERR_blink_p03(1);
  return Fail(status);
}

UInt32 StopScan() {
  if (!Interface().gGetScanThread) {
    if (Light().WaitForLampWarmupFlag) {
      if (!si_Cancel_warmup()) return FailInner(kDevStatusUsbFailure);
      Light().WaitForLampWarmupFlag = 0;
    } else {
      decmac(&Interface().gScanFlag);
      si_CancelScan(1);
    }
    return 1;
  }
  if (Calibration().WaitForDoCaliFlag) {
    Calibration().WaitForDoCaliFlag = 0;
    Interface().gGetScanThread = 0;
    const int cancelled = si_CancelScan(0);
    decmac(&Interface().gScanFlag);
    return cancelled ? 1 : FailInner(kDevStatusUsbFailure);
  }
  UInt32 result = 1;
  {
    Raised used(Interface().gSysUsed);
    ReleaseScanBuffer();
    if (EndScan() == kDevStatusOK) {
      Interface().gAfterScanFlag = 1;  // the carriage is on its way home
    } else {
      result = Fail(kDevStatusUsbFailure);
    }
    MarkAllScanDataRead();
    FreeImageBlock();
  }
  Interface().gGetScanThread = 0;
  decmac(&Interface().gScanFlag);
  return result;
}

UInt32 GetDataStatus(tagDataStatus* status) {
  status->bytesPerLine = gScanGeometry.outputLineBytes;
  status->lines = gScanGeometry.lines;
  status->totalBytes = gScanGeometry.outputLineBytes * gScanGeometry.lines;
  return 1;
}

UInt32 GetCalibrationStatus(uint8_t* status) {
  // The flatbed and the film lamp share one shading file: a lamp's shading
  // holds only while the file is still that lamp's. Any shading holds only
  // while its file is there for the scan to read.
  const ShadingLamp stored = StoredShadingLamp();
  if (Light().gTPUParam.lightSource == 0) {
    *status = Calibration().gBookShadingDataExist && stored == kShadingLampFlatbed
                  ? kCalibrated
                  : kNeedsCalibration;
  } else if (Light().gTPUParam.lightSource == 1) {
    const bool calibrated = Light().gTPUParam.infrared
                                ? Calibration().gIRShadingDataExist && InfraredShadingOnFile()
                                : Calibration().gFAUShadingDataExist && stored == kShadingLampFilm;
    *status = calibrated ? kCalibrated : kNeedsCalibration;
  }
  return 1;
}
