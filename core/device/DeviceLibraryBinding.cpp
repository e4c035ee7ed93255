#include "core/device/DeviceLibraryBinding.h"

#include <cstdint>
#include <string>

#include "devicelibrary/DeviceLibraryLoader.h"
#include "platform/time/Ticks.h"

CRefCount StDisableCommandRetry::sDisableCommandRetry;

namespace {

// The binding: the interface, its plug-in, and copies of the operation
// slots 3 to 31. Kept inside this file so that no operation name can be
// taken for the library's own symbols.
struct SOperations {
  decltype(DeviceLibraryVTbl::FindScannerEx) FindScannerEx;
  decltype(DeviceLibraryVTbl::InitializeDriver) InitializeDriver;
  decltype(DeviceLibraryVTbl::TerminateDriver) TerminateDriver;
  decltype(DeviceLibraryVTbl::InitializeScanner) InitializeScanner;
  decltype(DeviceLibraryVTbl::GetADFMode) GetADFMode;
  decltype(DeviceLibraryVTbl::GetScannerAbilityEx) GetScannerAbilityEx;
  decltype(DeviceLibraryVTbl::GetTPUMode) GetTPUMode;
  decltype(DeviceLibraryVTbl::SetTPUMode) SetTPUMode;
  decltype(DeviceLibraryVTbl::ResetScannerParameter) ResetScannerParameter;
  decltype(DeviceLibraryVTbl::SetScanParameter) SetScanParameter;
  decltype(DeviceLibraryVTbl::GetScanParameter) GetScanParameter;
  decltype(DeviceLibraryVTbl::DoCalibration) DoCalibration;
  decltype(DeviceLibraryVTbl::StartScan) StartScan;
  decltype(DeviceLibraryVTbl::ReadScan) ReadScan;
  decltype(DeviceLibraryVTbl::StopScan) StopScan;
  decltype(DeviceLibraryVTbl::GetDataStatus) GetDataStatus;
  decltype(DeviceLibraryVTbl::GetScannerStatus) GetScannerStatus;
  decltype(DeviceLibraryVTbl::GetCalibrationStatus) GetCalibrationStatus;
  decltype(DeviceLibraryVTbl::GetShadingData) GetShadingData;
  decltype(DeviceLibraryVTbl::SetShadingData) SetShadingData;
  decltype(DeviceLibraryVTbl::SetAGData) SetAGData;
  decltype(DeviceLibraryVTbl::GetAGData) GetAGData;
  decltype(DeviceLibraryVTbl::TestScanner) TestScanner;
  decltype(DeviceLibraryVTbl::SelfCheck) SelfCheck;
  decltype(DeviceLibraryVTbl::InitialButton) InitialButton;
  decltype(DeviceLibraryVTbl::ReadPushButton) ReadPushButton;
  decltype(DeviceLibraryVTbl::SetFirstGamma) SetFirstGamma;
  decltype(DeviceLibraryVTbl::SetSecondGamma) SetSecondGamma;
  decltype(DeviceLibraryVTbl::SetMaskingTable) SetMaskingTable;
};
static_assert(sizeof(SOperations) == 29 * sizeof(void*), "29 operations");

struct SBinding {
  DeviceLibraryRef gLLDAPI = nullptr;
  CFPlugInRef gPluginRef = nullptr;
  Boolean gLibraryLoaded = false;
  SOperations ops{};
};
SBinding sBinding;

// Whether an operation may be sent again whole after a transport fault (a
// USB request lost on the way, status 155): the queries, and the settings
// and tables that a second sending replaces whole. Scans, reads, moves and
// set-ups are never repeated: their second half is not their whole.
enum class ERepeat { kBusyOnly, kTransportFaultsToo };

// Runs an operation as every wrapper does: the status byte after a failed
// call, a busy answer tried again every 30 ticks without yielding (the
// library serves one caller at a time), but given up after 60 s so a library
// that stays busy cannot hang the host. A repeatable operation that meets a
// transport fault is sent again at once, up to kTransportRetries times, so a
// single lost request costs the user no alert; a fault that persists comes
// back as it is.
template <typename Call>
UInt8 Exec(Call call, ERepeat repeat = ERepeat::kBusyOnly) {
  UInt8 status = kDevStatusUsbFailure;
  if (!sBinding.gLibraryLoaded) return status;
  status = kDevStatusOK;
  UInt32 next = 0;
  UInt32 faults = 0;
  const UInt32 start = TickCount();
  for (;;) {
    const UInt32 now = TickCount();
    if (now - start > kCommandRetryLimitTicks) break;
    bool again = false;
    if (now > next) {
      status = kDevStatusOK;
      if (!call()) sBinding.ops.GetScannerStatus(&status);
      next = TickCount() + kCommandRetryTicks;
      if (status == kDevStatusUsbFailure && repeat == ERepeat::kTransportFaultsToo &&
          faults < kTransportRetries) {
        ++faults;
        next = 0;
        again = true;
      }
    }
    if (StDisableCommandRetry::sDisableCommandRetry.Get() != 0) break;
    if (status != kDevStatusBusy && !again) break;
  }
  // A second sending that fails anew only shows what the lost request left
  // behind (a dropped controller reads as a locked carriage): the transport
  // fault is what the user must hear of. A lamp still warming is no failure.
  if (faults > 0 && status != kDevStatusOK && status != kDevStatusLampNotReady)
    status = kDevStatusUsbFailure;
  return status;
}

}  // namespace

SInt16 load_library(unsigned char*) {
  if (sBinding.gLibraryLoaded) return noErr;
  const std::string path = vx::DeviceLibraryPlugInPath();
  CFPlugInRef plugIn = nullptr;
  DeviceLibraryRef device = vx::LoadDeviceLibrary(path.c_str(), &plugIn);
  if (!device) {
    // A plug-in that yielded no interface is of no use: let it go.
    if (plugIn) CFRelease(plugIn);
    return fnfErr;
  }
  BindDeviceLibraryInterface(device, plugIn);
  return noErr;
}

void BindDeviceLibraryInterface(DeviceLibraryRef device, CFPlugInRef plugIn) {
  sBinding.gLLDAPI = device;
  sBinding.gPluginRef = plugIn;
  sBinding.gLibraryLoaded = device != nullptr;
  dispatch_function();
}

DeviceLibraryRef GetDeviceLibraryInterface() { return sBinding.gLLDAPI; }

void dispatch_function() {
  if (!sBinding.gLLDAPI) {
    sBinding.ops = SOperations{};
    return;
  }
  const DeviceLibraryVTbl& t = **sBinding.gLLDAPI;
  sBinding.ops = SOperations{
      t.FindScannerEx,    t.InitializeDriver, t.TerminateDriver,  t.InitializeScanner,
      t.GetADFMode,       t.GetScannerAbilityEx, t.GetTPUMode,    t.SetTPUMode,
      t.ResetScannerParameter, t.SetScanParameter, t.GetScanParameter, t.DoCalibration,
      t.StartScan,        t.ReadScan,         t.StopScan,         t.GetDataStatus,
      t.GetScannerStatus, t.GetCalibrationStatus, t.GetShadingData, t.SetShadingData,
      t.SetAGData,        t.GetAGData,        t.TestScanner,      t.SelfCheck,
      t.InitialButton,    t.ReadPushButton,   t.SetFirstGamma,    t.SetSecondGamma,
      t.SetMaskingTable};
}

Boolean unload_library() {
  if (sBinding.gLLDAPI) {
    // The library clears the reference and frees the object at count 0.
    DeviceLibraryRef device = sBinding.gLLDAPI;
    (*device)->Release(reinterpret_cast<void**>(&sBinding.gLLDAPI));
    sBinding.gLLDAPI = nullptr;
  }
  if (sBinding.gPluginRef) {
    CFRelease(sBinding.gPluginRef);
    sBinding.gPluginRef = nullptr;
  }
  sBinding.gLibraryLoaded = false;
  sBinding.ops = SOperations{};
  return true;
}

UInt8 exec_FindScannerEx(char* transportPath) {
  return Exec([&] { return sBinding.ops.FindScannerEx(transportPath); });
}
UInt8 exec_InitializeDriver() {
  return Exec([] { return sBinding.ops.InitializeDriver(); });
}
UInt8 exec_InitializeScanner() {
  return Exec([] { return sBinding.ops.InitializeScanner(); });
}
UInt8 exec_TerminateDriver() {
  return Exec([] { return sBinding.ops.TerminateDriver(); });
}
UInt8 exec_StartScan() {
  return Exec([] { return sBinding.ops.StartScan(); });
}
UInt8 exec_StopScan() {
  return Exec([] { return sBinding.ops.StopScan(); });
}
UInt8 exec_SetScanParameter(SCANPARAMETER* parameters) {
  return Exec([&] { return sBinding.ops.SetScanParameter(parameters); });
}
UInt8 exec_ReadScan(unsigned char* scratch, unsigned char* buffer, unsigned long count) {
  if (sBinding.gLibraryLoaded && count > UINT32_MAX) return kDevStatusInvalid;
  return Exec([&] { return sBinding.ops.ReadScan(scratch, buffer, uint32_t(count)); });
}
UInt8 exec_GetDataStatus(tagDataStatus* status) {
  return Exec([&] { return sBinding.ops.GetDataStatus(status); });
}
UInt8 exec_SetTPUMode(tagTPUParameter* tpu) {
  return Exec([&] { return sBinding.ops.SetTPUMode(tpu); }, ERepeat::kTransportFaultsToo);
}
UInt8 exec_GetTPUMode(tagTPUParameter* tpu) {
  return Exec([&] { return sBinding.ops.GetTPUMode(tpu); }, ERepeat::kTransportFaultsToo);
}
UInt8 exec_SetFirstGamma(unsigned char* table, unsigned char channel, unsigned long bytes) {
  if (sBinding.gLibraryLoaded && bytes > UINT32_MAX) return kDevStatusInvalid;
  return Exec([&] { return sBinding.ops.SetFirstGamma(table, channel, uint32_t(bytes)); },
              ERepeat::kTransportFaultsToo);
}
UInt8 exec_SetSecondGamma(unsigned char* table, unsigned char channel, unsigned long bytes) {
  if (sBinding.gLibraryLoaded && bytes > UINT32_MAX) return kDevStatusInvalid;
  return Exec([&] { return sBinding.ops.SetSecondGamma(table, channel, uint32_t(bytes)); },
              ERepeat::kTransportFaultsToo);
}
UInt8 exec_GetScannerStatus(unsigned char* status) {
  return Exec([&] { return sBinding.ops.GetScannerStatus(status); }, ERepeat::kTransportFaultsToo);
}
UInt8 exec_GetCalibrationStatus(unsigned char* status) {
  return Exec([&] { return sBinding.ops.GetCalibrationStatus(status); },
              ERepeat::kTransportFaultsToo);
}
UInt8 exec_GetScannerAbilityEx(SCANNERABILITYEX* ability) {
  return Exec([&] { return sBinding.ops.GetScannerAbilityEx(ability); },
              ERepeat::kTransportFaultsToo);
}
UInt8 exec_DoCalibration(unsigned char lightSource, unsigned char unused1, unsigned short unused2) {
  return Exec([&] { return sBinding.ops.DoCalibration(lightSource, unused1, unused2); });
}
UInt8 exec_TestScanner(unsigned char op, unsigned char a, unsigned char b, unsigned char c) {
  // Of the test operations only the lamp-off time is a setting sent whole;
  // the heat run, the lamps by hand and the self test move or light the
  // scanner, and a second sending would do it twice.
  constexpr unsigned char kLampOffTime = 32;
  return Exec([&] { return sBinding.ops.TestScanner(op, a, b, c); },
              op == kLampOffTime ? ERepeat::kTransportFaultsToo : ERepeat::kBusyOnly);
}
UInt8 exec_SetMaskingTable(unsigned char* table) {
  return Exec([&] { return sBinding.ops.SetMaskingTable(table); }, ERepeat::kTransportFaultsToo);
}
UInt8 exec_SetAGData(tagsAgParameter* gain) {
  return Exec([&] { return sBinding.ops.SetAGData(gain); }, ERepeat::kTransportFaultsToo);
}
UInt8 exec_GetAGData(tagsAgParameter* gain) {
  return Exec([&] { return sBinding.ops.GetAGData(gain); }, ERepeat::kTransportFaultsToo);
}
