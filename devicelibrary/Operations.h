// The 29 scanner operations of the device interface (slots 3 to 31). Each
// returns non-zero for success; a failure leaves the status byte that
// GetScannerStatus returns and clears.
//
// Module state: the interface record (below, defined in Operations.cpp), one
// per process for every interface object. The scanner's own state is in the
// records of Set_reg/: the light source (Lamps.h), the calibration
// (Shading.h, FrontEnd.h), the scan session (ScanRecords.h) and the register
// shadow (Registers.h). Not reentrant: the library has no threads; gSysUsed
// only makes a second operation entered while one runs answer 150.
#pragma once

#include "devicelibrary/DeviceLibrary.h"
#include "platform/MacTypes.h"

// What the operations share: the status byte, the records last given, the
// counters and flags of operations and scans in progress, the buttons.
struct InterfaceState {
  // The status byte of the interface (its low byte), kept until
  // GetScannerStatus reads it or another failure replaces it.
  UInt32 gErrorCode = 0;
  // The scan parameters last accepted or reset, the film adapter record and
  // the auto-gain record last given.
  SCANPARAMETER scanParameter_backup = {};
  tagsAgParameter gAGParam = {};
  // Operations in progress; raised on entry by most operations.
  UInt32 gSysUsed = 0;
  // 1 while a scan is set up (SetScanParameter to StopScan).
  UInt32 gScanFlag = 0;
  // Set with gScanFlag; while set StartScan and ReadScan skip the busy test.
  UInt32 gGetScanThread = 0;
  // Raised while calibration, gamma or masking data are sent: no button reads.
  UInt32 gMaskButton = 0;
  // Set by ReadPushButton when it finds a scan set up; while clear StartScan
  // first waits 500 ms.
  UInt32 gButtonMaskFlag = 0;
  // A scan ended and the carriage is on its way home.
  UInt32 gAfterScanFlag = 0;
  // A successful InitializeScanner: the next lamp switch answers 164 once.
  UInt32 gAfterInitFlag = 0;
  // Successful first-time initialisations.
  UInt32 gInitCount = 0;
  // The state bit of the button last reported (1, 4, 8 or 16), 0 when none
  // was down at the last poll.
  UInt8 gPreviousButtonStatus = 0;
};
InterfaceState& Interface();

// Clears the shared state a first initialisation starts from: the reference
// detection, the scan's stream position and line count, the after-scan
// flag, the previous button, the button mask and the film adapter light.
void InitSharedValue();
// The button state (bit 0 the panel button, bits 2 to 4 the bridge's lines 2
// to 4; set = pressed). 1 when read; else 0 and *state := 0.
int si_GetPushButton(unsigned char* state);

UInt32 FindScannerEx(const char* transportPath);
UInt32 InitializeDriver();
UInt32 TerminateDriver();
UInt32 InitializeScanner();
UInt32 GetADFMode(uint8_t* mode);
UInt32 GetScannerAbilityEx(SCANNERABILITYEX* ability);
UInt32 GetTPUMode(tagTPUParameter* tpu);
UInt32 SetTPUMode(tagTPUParameter* tpu);
UInt32 ResetScannerParameter(SCANPARAMETER* parameters);
UInt32 SetScanParameter(SCANPARAMETER* parameters);
UInt32 GetScanParameter(SCANPARAMETER* parameters);
UInt32 DoCalibration(uint8_t kind, uint8_t unused1, uint16_t unused2);
UInt32 StartScan();
UInt32 ReadScan(uint8_t* unused, uint8_t* buffer, uint32_t count);
UInt32 StopScan();
UInt32 GetDataStatus(tagDataStatus* status);
UInt32 GetScannerStatus(uint8_t* status);
UInt32 GetCalibrationStatus(uint8_t* status);
UInt32 GetShadingData(void* data, uint8_t a, uint8_t b, uint16_t c, uint16_t d, uint8_t e);
UInt32 SetShadingData(void* data, uint8_t a, uint8_t b, uint16_t c, uint16_t d, uint8_t e);
UInt32 SetAGData(tagsAgParameter* gain);
UInt32 GetAGData(tagsAgParameter* gain);
UInt32 TestScanner(uint8_t op, uint8_t a, uint8_t b, uint8_t c);
UInt32 SelfCheck();
UInt32 InitialButton(BUTTONINFO* info);
UInt32 ReadPushButton(READBUTTONINDEX* index);
UInt32 SetFirstGamma(uint8_t* table, uint8_t channel, uint32_t bytes);
UInt32 SetSecondGamma(uint8_t* table, uint8_t channel, uint32_t bytes);
UInt32 SetMaskingTable(uint8_t* table);
