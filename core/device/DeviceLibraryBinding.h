// The framework's binding of the device library plug-in: loading it from the
// data source bundle, the operation pointers copied from its interface, and
// one wrapper per operation the scanner objects use.
//
// Module state: one binding per process, kept in statics of
// DeviceLibraryBinding.cpp. The wrappers run on the main thread and the
// cooperative worker threads, which never run at once; the library itself
// answers 150 (busy) to a second operation while one runs.
#pragma once

#include "core/base/Values.h"
#include "devicelibrary/DeviceLibrary.h"
#include "devicelibrary/DeviceStatus.h"
#include "platform/MacTypes.h"
#include "platform/bundles/PlugIns.h"

// A busy operation is tried again every 30 ticks, and given up after 60 s.
constexpr UInt32 kCommandRetryTicks = 30;
constexpr UInt32 kCommandRetryLimitTicks = 60 * 60;
// Times a repeatable operation (a query, or a setting or table sent whole)
// is sent again after a transport fault before the fault is answered.
constexpr UInt32 kTransportRetries = 2;

// Binds the plug-in from the data source bundle in the local domain (the
// name, the library's string-list name, is not used): 0, also when already
// bound; -43 when a step fails.
SInt16 load_library(unsigned char* name);
// Releases the interface and the plug-in; always true.
Boolean unload_library();
// Copies the interface's operation slots into the operation pointers.
void dispatch_function();

// The bound interface (null while unloaded). Binding an interface directly
// is how load_library ends; tests bind a library of their own with it.
DeviceLibraryRef GetDeviceLibraryInterface();
void BindDeviceLibraryInterface(DeviceLibraryRef device, CFPlugInRef plugIn);

// Each wrapper answers the library's status byte: 0 when the operation
// succeeded, the status it left when it failed, 155 while unbound. The
// queries and the wrappers that send a setting or table whole are sent again
// after a transport fault (kTransportRetries); the others never are.
UInt8 exec_FindScannerEx(char* transportPath);
UInt8 exec_InitializeDriver();
UInt8 exec_InitializeScanner();
UInt8 exec_TerminateDriver();
UInt8 exec_StartScan();
UInt8 exec_StopScan();
UInt8 exec_SetScanParameter(SCANPARAMETER* parameters);
// A count beyond what one call carries (32 bits) is refused with 151.
UInt8 exec_ReadScan(unsigned char* scratch, unsigned char* buffer, unsigned long count);
UInt8 exec_GetDataStatus(tagDataStatus* status);
UInt8 exec_SetTPUMode(tagTPUParameter* tpu);
UInt8 exec_GetTPUMode(tagTPUParameter* tpu);
UInt8 exec_SetFirstGamma(unsigned char* table, unsigned char channel, unsigned long bytes);
UInt8 exec_SetSecondGamma(unsigned char* table, unsigned char channel, unsigned long bytes);
UInt8 exec_GetScannerStatus(unsigned char* status);
UInt8 exec_GetCalibrationStatus(unsigned char* status);
UInt8 exec_GetScannerAbilityEx(SCANNERABILITYEX* ability);
UInt8 exec_DoCalibration(unsigned char lightSource, unsigned char unused1, unsigned short unused2);
UInt8 exec_TestScanner(unsigned char op, unsigned char a, unsigned char b, unsigned char c);
UInt8 exec_SetMaskingTable(unsigned char* table);
UInt8 exec_SetAGData(tagsAgParameter* gain);
UInt8 exec_GetAGData(tagsAgParameter* gain);

// While one lives, a busy answer comes back at once instead of being retried.
class StDisableCommandRetry : public StDisableOpr {
 public:
  StDisableCommandRetry() : StDisableOpr(&sDisableCommandRetry) {}
  static CRefCount sDisableCommandRetry;
};
