// The operations that open, close and initialise the scanner, take and give
// the records, and send the gamma and masking tables; the status byte and
// the busy test the operations share.
//
// Module state: the interface record of Operations.h (defined here) and the
// last ability record produced, one copy each per process, shared by every
// interface object. Not reentrant: the library serves one operation at a
// time.

#include "devicelibrary/Operations.h"

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Records.h"
#include "devicelibrary/ScanDataPath.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/ScannerState.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/ScannerDescription.h"
#include "devicelibrary/USBCHIP/TransportBinding.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {
InterfaceState sState;
}  // namespace

InterfaceState& Interface() { return sState; }

namespace {

SCANNERABILITYEX gAbility = {};
bool gAbilityValid = false;

constexpr UInt32 kBusyWaitMs = 30;
constexpr UInt32 kLockPollMs = 30;
constexpr int kInitLockPolls = 1000;
constexpr int kTerminateLockPolls = 6000;
constexpr UInt32 kMotorSettleMs = 100;
constexpr UInt32 kModeChangeMs = 300;
constexpr UInt16 kFallback = 0x1000;

// Asks the carriage-lock sensor every 30 ms until it reports the carriage
// free. 0, or the status: the read's, 176 after the last poll, 155 for a
// connection found dropped between polls (when asked to look).
UInt32 WaitLockReleased(int polls, bool watchConnection) {
  for (int i = 0; i < polls; ++i) {
    unsigned char locked = 0;
    if (!get_ALOCK_p64(&locked))
      return si_gErrorCode ? si_gErrorCode : UInt32(kDevStatusUsbFailure);
    if (!locked) return kDevStatusOK;
    if (watchConnection && !si_check_disconnect()) return kDevStatusUsbFailure;
    delay_mini_second(kLockPollMs);
  }
  return kDevStatusCarriageTimeout;
}

// The wait a table download makes after a light-source change.
void AfterModeChange() {
  if (!Light().wait_ChgMode_flag) return;
  DelayTime(kModeChangeMs);
  Light().wait_ChgMode_flag = 0;
}

UInt32 TableResult(UInt32 status) {
  if (status == kDevStatusOK) return 1;
  set_ERR_blink_p03(1);
  return Fail(status);
}

}  // namespace

UInt32 Fail(UInt32 status) {
  Interface().gErrorCode = status;
  return 0;
}

UInt32 FailInner(UInt32 fallback) {
  Interface().gErrorCode = si_gErrorCode ? si_gErrorCode : fallback;
  set_ERR_blink_p03(1);
  return 0;
}

UInt32 TransportVerdict(UInt32 faultsBefore, UInt32 result) {
  if (DeviceFaultCount() == faultsBefore) return result;
  Interface().gErrorCode = FirstDeviceFault();
  return 0;
}

bool PassBusyTest() {
  if (Interface().gSysUsed == 0 && Interface().gScanFlag == 0) return true;
  if (Interface().gSysUsed == 1 && Interface().gScanFlag == 0) {
    // Up to 30 ms for the operation in progress to end, a tick at a time.
    for (int tick = 0; tick * kMillisecondsPerTick < kBusyWaitMs; ++tick) {
      if (Interface().gSysUsed == 0) return true;
      DelayTime(1);
    }
    if (Interface().gSysUsed == 0) return true;
  }
  Interface().gErrorCode = kDevStatusBusy;
  return false;
}

Raised::Raised(UInt32& counter) : counter_(counter) { incmac(&counter_); }
Raised::~Raised() { decmac(&counter_); }

void EnsureScannerAbility() {
  if (gAbilityValid) return;
  FillScannerAbility(&gAbility, Shadow().USB_type == 1);
  gAbilityValid = true;
}

void InitSharedValue() {
  Calibration().gBlackMarkDetectFlag = 0;
  Session().fetchsize = 0;
  Session().scanned_line = 0;
  Interface().gAfterScanFlag = 0;
  Interface().gPreviousButtonStatus = 0;
  Interface().gMaskButton = 0;
  Light().XPA_scan = 0;
}

UInt32 FindScannerEx(const char* transportPath) {
  // A context still open from an earlier find would hold the scanner claimed
  // against this process's own new open.
  if (gScannerHandle) {
    usbchip::CloseUSBScannerDriver(gScannerHandle);
    gScannerHandle = nullptr;
  }
  if (!load_driver(transportPath)) return Fail(kDevStatusNoScanner);
  USB_Init(nullptr);
  const SScannerUSBDesc desc = ScannerDescription();
  gScannerHandle = usbchip::OpenUSBScannerDriver(&desc, 0);
  if (!gScannerHandle) return Fail(kDevStatusNoScanner);
  USB_ClearStaleSetUp();
  return 1;
}

UInt32 InitializeDriver() { return 1; }

UInt32 TerminateDriver() {
  Raised used(Interface().gSysUsed);
  UInt32 status = kDevStatusOK;
  if (Interface().gAfterScanFlag) {
    status = WaitLockReleased(kTerminateLockPolls, true);
    if (status != kDevStatusOK) set_ERR_blink_p03(1);
    Interface().gAfterScanFlag = 0;
  }
  // The scanner is let go whatever the carriage did, so that it is not left
  // claimed.
  usbchip::CloseUSBScannerDriver(gScannerHandle);
  gScannerHandle = nullptr;
  return status == kDevStatusOK ? 1 : Fail(status);
}

UInt32 InitializeScanner() {
  if (!(Interface().gScanFlag && Interface().gSysUsed) && !PassBusyTest()) return 0;
  Raised used(Interface().gSysUsed);

  set_MTST_p02(0);
  DelayTime(kMotorSettleMs);
  if (!si_WaitforHPsensor()) return FailInner(kDevStatusCarriageTimeout);
  set_MTST_p02(0);

  if (Interface().gAfterScanFlag) {
    const UInt32 status = WaitLockReleased(kInitLockPolls, false);
    if (status != kDevStatusOK) return Fail(status);
    Interface().gAfterScanFlag = 0;
  }

  unsigned char name[32];
  if (!si_GetModelName(name)) return FailInner(kDevStatusUsbFailure);
  if (si_InitializeAllRegister() != 1) return FailInner(kDevStatusUsbFailure);
  unsigned char poweredOn = 0;
  if (!si_check_afterPowerOn(&poweredOn) || si_gErrorCode) return FailInner(kDevStatusUsbFailure);

  if (poweredOn || Interface().gInitCount == 0) {
    InitSharedValue();
    // The lamps went out with the power: a warm-up begun before starts over.
    ResetWarmUpState();
    ResetWarmUpChecksState();
    // A carriage that never left home is locked (179); one that never came
    // back timed out (176).
    if (!detect_carriage_unlock()) return FailInner(kDevStatusCarriageTimeout);
    incmac(&Interface().gInitCount);
  }
  Interface().gAfterInitFlag = 1;
  return 1;
}

UInt32 GetADFMode(uint8_t* mode) {
  *mode = 0;
  return 1;
}

UInt32 GetScannerAbilityEx(SCANNERABILITYEX* ability) {
  FillScannerAbility(&gAbility, Shadow().USB_type == 1);
  gAbilityValid = true;
  *ability = gAbility;
  return 1;
}

UInt32 ResetScannerParameter(SCANPARAMETER* parameters) {
  FillDefaultScanParameters(parameters);
  Interface().scanParameter_backup = *parameters;
  if (Interface().gScanFlag) decmac(&Interface().gScanFlag);
  Interface().gGetScanThread = 0;
  return 1;
}

UInt32 SetScanParameter(SCANPARAMETER* parameters) {
  if (!PassBusyTest()) return 0;
  Raised used(Interface().gSysUsed);
  if (Interface().gGetScanThread) return Fail(kDevStatusBusy);

  Interface().gButtonMaskFlag = 0;
  incmac(&Interface().gScanFlag);
  Interface().gGetScanThread = 1;
  const auto undo = [] {
    decmac(&Interface().gScanFlag);
    Interface().gGetScanThread = 0;
  };
  if (!CheckScanParameter(parameters)) {
    undo();
    return Fail(kDevStatusInvalid);
  }
  const UInt32 status = SetParameter(parameters);
  if (status != kDevStatusOK) {
    undo();
    return Fail(status);
  }
  Interface().scanParameter_backup = *parameters;
  Interface().scanParameter_backup.pixels = UInt16(gScanGeometry.pixels);
  Interface().scanParameter_backup.lines = UInt16(gScanGeometry.lines);
  return 1;
}

UInt32 GetScanParameter(SCANPARAMETER* parameters) {
  *parameters = Interface().scanParameter_backup;
  return 1;
}

UInt32 GetScannerStatus(uint8_t* status) {
  *status = static_cast<uint8_t>(Interface().gErrorCode);
  Interface().gErrorCode = 0;
  si_gErrorCode = 0;
  return 1;
}

UInt32 GetShadingData(void*, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t) { return 1; }
UInt32 SetShadingData(void*, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t) { return 1; }

UInt32 SetAGData(tagsAgParameter* gain) {
  if (!IsValidGainRecord(*gain)) return Fail(kDevStatusInvalid);
  Interface().gAGParam = *gain;
  return 1;
}

UInt32 GetAGData(tagsAgParameter* gain) {
  _ScanCondition_ condition;
  si_GetAGData(&condition);
  for (int w = 0; w <= 20; ++w) Interface().gAGParam.words[w] = condition.Word(w + 2);

  // The values each light falls back to; the film lamp's negative film and
  // the infrared light have their own integration and shutter factors.
  UInt16 fallback[21];
  for (UInt16& f : fallback) f = kFallback;
  UInt16 factors = kFallback;
  if (Light().gFAUFlag && Light().gFAUModeFlag == 0) factors = 0x5000;
  if (Light().gFAUFlag && Light().gFAUModeFlag == 3) factors = 0x6000;
  for (int w : {2, 18, 19, 20}) fallback[w] = factors;

  const struct {
    int min, max, first, last;
  } groups[] = {{0, 1, 2, 2}, {3, 4, 5, 5}, {6, 7, 8, 10}, {11, 12, 13, 15}, {16, 17, 18, 20}};
  for (const auto& g : groups) {
    for (int w = g.first; w <= g.last; ++w) {
      const UInt16 v = Interface().gAGParam.words[w];
      if (v < Interface().gAGParam.words[g.min] || v > Interface().gAGParam.words[g.max])
        Interface().gAGParam.words[w] = fallback[w];
    }
  }
  *gain = Interface().gAGParam;
  return 1;
}

UInt32 SelfCheck() { return 1; }

UInt32 SetFirstGamma(uint8_t* table, uint8_t channel, uint32_t bytes) {
  Raised mask(Interface().gMaskButton);
  Raised used(Interface().gSysUsed);
  AfterModeChange();
  return TableResult(DownloadFirstGamma(table, channel, bytes));
}

UInt32 SetSecondGamma(uint8_t* table, uint8_t channel, uint32_t bytes) {
  Raised mask(Interface().gMaskButton);
  Raised used(Interface().gSysUsed);
  AfterModeChange();
  return TableResult(DownloadSecondGamma(table, channel, bytes));
}

UInt32 SetMaskingTable(uint8_t* table) {
  Raised mask(Interface().gMaskButton);
  Raised used(Interface().gSysUsed);
  AfterModeChange();
  // The controller takes the coefficients six bits down.
  UInt8 copy[18];
  std::memcpy(copy, table, sizeof copy);
  for (int i = 0; i < 9; ++i) {
    const UInt16 c = UInt16((copy[2 * i] << 8 | copy[2 * i + 1]) >> 6);
    copy[2 * i] = UInt8(c >> 8);
    copy[2 * i + 1] = UInt8(c);
  }
  return TableResult(DownLoadMaskingTable(copy));
}

void ResetOperationsState() {
  Interface() = InterfaceState{};
  gAbility = {};
  gAbilityValid = false;
}
