// The light source operations: which light the next scan uses (the flatbed
// lamp, the film adapter's lamp or its infrared light), switched and warmed
// up over repeated SetTPUMode calls that answer 164 until it is ready, and
// the film adapter's presence.
//
// Module state: how often the first switch has answered 164 since the
// library was loaded and the light source it last saw; one per process,
// not reentrant.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LibraryFiles.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScannerState.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "platform/time/Ticks.h"

namespace {

constexpr UInt8 kFlatbed = 0, kFilmAdapter = 1;
constexpr UInt8 kNegativeFilm = 0, kOtherFilm = 2, kInfrared = 3;
constexpr UInt32 kAfterScanMs = 1000;
constexpr UInt32 kHomePollMs = 1000;
constexpr UInt64 kHomeWaitMs = 30000;
constexpr UInt32 kHomeSettleMs = 500;
constexpr UInt32 kAdapterRecheckMs = 100;

UInt32 gFirstAnswers = 0;
UInt8 gRememberedSource = 0;

// The wait for a carriage that is coming home after a scan. 0, or the
// status of a failed read (176 when it never came). Only after a scan: a film
// lamp's warm-up keeps the carriage at the adapter's calibration area from
// one call to the next.
UInt32 AfterScanWait() {
  if (!Interface().gAfterScanFlag) return kDevStatusOK;
  DelayTime(kAfterScanMs);
  Interface().gAfterScanFlag = 0;
  if (Interface().scanParameter_backup.continuous) return kDevStatusOK;
  bool waited = false;
  const UInt32 start = TickCount();
  for (;;) {
    const int home = get_at_home_p03();
    if (si_gErrorCode) return si_gErrorCode;
    if (home) break;
    if (MillisecondsSince(start) >= kHomeWaitMs) return kDevStatusCarriageTimeout;
    DelayTime(kHomePollMs);
    waited = true;
  }
  if (waited) DelayTime(kHomeSettleMs);
  return kDevStatusOK;
}

// The film adapter counts as attached when either of two readings 100 ms
// apart reports it. 0, or 155 for a failed reading.
UInt32 CheckFAU(bool* attached) {
  unsigned char present = 0;
  if (!si_CheckFAUExist(&present)) return kDevStatusUsbFailure;
  if (!present) {
    DelayTime(kAdapterRecheckMs);
    if (!si_CheckFAUExist(&present)) return kDevStatusUsbFailure;
  }
  *attached = present != 0;
  return kDevStatusOK;
}

bool ReferencePositionsOnFile() {
  FSSpec file;
  if (DriverFile(false, "TKQ5316w.shd", &file) != noErr) return false;
  SInt16 refNum;
  if (FSpOpenDF(&file, fsRdPerm, &refNum) != noErr) return false;
  FSClose(refNum);
  return true;
}

// An inner step failed: its status with the error indication, and no
// warm-up waited for any more.
UInt32 StepFailed(UInt32 fallback) {
  Light().WaitForLampWarmupFlag = 0;
  return FailInner(fallback);
}

UInt32 NotReady() { return Fail(kDevStatusLampNotReady); }

// The flatbed lamp on when it is off; its shading no longer holds then.
bool FlatbedLampOn() {
  unsigned char on = 0;
  if (!si_check_Book_Lamp_On(&on)) return false;
  if (on) return true;
  Calibration().gBookShadingDataExist = 0;
  return Book_LampOn() != 0;
}

}  // namespace

UInt32 GetTPUMode(tagTPUParameter* tpu) {
  Raised used(Interface().gSysUsed);
  UInt32 status = AfterScanWait();
  if (status != kDevStatusOK) Light().WaitForLampWarmupFlag = 0;
  bool attached = false;
  if (status == kDevStatusOK) status = CheckFAU(&attached);
  if (status == kDevStatusOK) Light().gTPUParam.attached = attached ? 1 : 0;
  *tpu = Light().gTPUParam;
  if (status == kDevStatusOK) return 1;
  set_ERR_blink_p03(1);
  return Fail(status);
}

UInt32 SetTPUMode(tagTPUParameter* tpu) {
  Raised used(Interface().gSysUsed);
  Light().gTPUParam = *tpu;
  const UInt8 source = tpu->lightSource;
  if (const UInt32 status = AfterScanWait(); status != kDevStatusOK) {
    si_gErrorCode = status;
    return StepFailed(status);
  }

  if (source == kFilmAdapter && !Calibration().gBlackMarkDetectFlag && ReferencePositionsOnFile())
    Calibration().gBlackMarkDetectFlag = 1;

  unsigned char ready = 0;
  if (!Calibration().gBlackMarkDetectFlag) {
    // The first switch since initialisation warms the flatbed lamp first.
    if (!FlatbedLampOn()) return StepFailed(kDevStatusUsbFailure);
    if (Interface().gAfterInitFlag || gFirstAnswers < 2) {
      Interface().gAfterInitFlag = 0;
      ++gFirstAnswers;
      gRememberedSource = source;
      return NotReady();
    }
    if (source != gRememberedSource) {
      gRememberedSource = source;
      return NotReady();
    }
    Light().WaitForLampWarmupFlag = 1;
    if (!si_check_Book_Lamp_warmup(&ready)) return StepFailed(kDevStatusUsbFailure);
    if (!ready) return NotReady();
    Light().gFAUFlag = 0;
    Calibration().gBlackMarkDetectFlag = 1;
    if (source == kFlatbed) {
      Light().WaitForLampWarmupFlag = 0;
      return 1;
    }
  }

  if (source == kFlatbed) {
    if (Light().WaitForLampWarmupFlag && Light().gFAUFlag && !si_Cancel_warmup())
      return StepFailed(kDevStatusUsbFailure);
    if (Light().gFAUFlag) {
      Light().gFAUFlag = 0;
      if (!FlatbedLampOn()) return StepFailed(kDevStatusUsbFailure);
      return NotReady();
    }
    unsigned char on = 0;
    if (!si_check_Book_Lamp_On(&on)) return StepFailed(kDevStatusUsbFailure);
    if (!on && !Book_LampOn()) return StepFailed(kDevStatusUsbFailure);
    if (Interface().gAfterInitFlag) {
      Interface().gAfterInitFlag = 0;
      return NotReady();
    }
    Light().WaitForLampWarmupFlag = 1;
    if (!si_check_Book_Lamp_warmup(&ready)) return StepFailed(kDevStatusUsbFailure);
    if (!ready) return NotReady();
  } else if (source == kFilmAdapter) {
    if (Light().WaitForLampWarmupFlag && !Light().gFAUFlag && !si_Cancel_warmup())
      return StepFailed(kDevStatusUsbFailure);
    bool attached = false;
    if (const UInt32 status = CheckFAU(&attached); status != kDevStatusOK) {
      si_gErrorCode = status;
      return StepFailed(status);
    }
    if (!attached) return Fail(kDevStatusNoFilmAdapter);
    const bool infrared = tpu->infrared != 0;
    if (infrared) {
      Light().gFAUModeFlag = kInfrared;
      if (!si_LEDOn()) return StepFailed(kDevStatusUsbFailure);
    } else {
      Light().gFAUModeFlag =
          tpu->filmSelector == 0 || tpu->filmSelector == 4 ? kOtherFilm : kNegativeFilm;
      unsigned char on = 0;
      if (!si_check_FAU_Lamp_On(&on)) return StepFailed(kDevStatusUsbFailure);
      if (!on) {
        Calibration().gFAUShadingDataExist = 0;
        if (!si_FAU_LampOn()) return StepFailed(kDevStatusUsbFailure);
      }
    }
    if (!Light().gFAUFlag) {
      Light().gFAUFlag = 1;
      return NotReady();
    }
    if (!infrared) {
      if (Interface().gAfterInitFlag) {
        Interface().gAfterInitFlag = 0;
        return NotReady();
      }
      Light().WaitForLampWarmupFlag = 1;
      if (!si_check_FAU_Lamp_warmup(&ready)) return StepFailed(kDevStatusUsbFailure);
      if (!ready) return NotReady();
    }
  } else {
    return Fail(kDevStatusInvalid);
  }
  Light().WaitForLampWarmupFlag = 0;
  Light().wait_ChgMode_flag = 1;
  return 1;
}

void ResetLightSourceState() {
  gFirstAnswers = 0;
  gRememberedSource = 0;
}
