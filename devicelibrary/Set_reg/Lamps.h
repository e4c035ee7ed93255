// The scanner's lights: the flatbed lamp, the film adapter lamp and the
// infrared light of the film adapter; the lamp-off time and its file.
//
// Module state: the light source record (below, defined in Lamps.cpp), one
// per process; not reentrant. The lamps' PWM values and warm-up flags are
// also stored in the scanner's calibration block (MemoryTables.h).
#pragma once

#include "devicelibrary/DeviceLibrary.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/MacTypes.h"

// The light source: which light the scans use, the lamps' PWM values and
// warm-up flags, and the warm-up's own flags.
struct LightSourceState {
  tagTPUParameter gTPUParam = {};
  // A successful SetTPUMode: the next table download first waits 300 ms.
  UInt32 wait_ChgMode_flag = 0;
  // A lamp warm-up is being waited for.
  UInt32 WaitForLampWarmupFlag = 0;
  // The film adapter's light is the current light source, and which film
  // light: 0 negative film, 2 the film lamp's other mode, 3 infrared.
  UInt32 gFAUFlag = 0;
  UInt8 gFAUModeFlag = 0;
  // The film lamp started dim: the warm-up waited longer for it.
  UInt32 LL_condition = 0;
  // Set by a film lamp warm-up until the first film scan after it.
  UInt32 si_FirstFAUScanAfterWarmup = 0;
  UInt16 Lamp_PWM = 800;      // flatbed lamp PWM (10 bits), 800 at load
  UInt16 XPA_Lamp_PWM = 800;  // film lamp PWM, 800 at load
  // The lamps have finished warming up ("M" in the scanner memory, else "B").
  UInt32 book_warmup_ready = 0;
  UInt32 xpa_warmup_ready = 0;
  // While set, lighting a lamp that is off clears its warm-up flag. 1 at load;
  // cleared during calibration measurements and set again after them.
  UInt32 Need_check_warmup = 1;
  // A warm-up was cancelled; the next warm-up check starts afresh.
  UInt32 Cancel_WMUP = 0;
  // PWM of the infrared light's VAROS channel: 666 at load and after a scan.
  UInt16 MURL_PWM = 666;
  // The film adapter is the light source, and which film light (3 infrared).
  UInt32 XPA_scan = 0;
  UInt32 Film_type = 0;
};
LightSourceState& Light();

// Every light off: infrared, flatbed lamp, film lamp. 1, or 0 after a failed
// write (error indication on).
int si_All_LampOff();
// Film lamp on (the flatbed lamp goes off first), infrared off.
int si_FAU_LampOn();
// Flatbed lamp on (the film lamp goes off first).
int Book_LampOn();
// Infrared light on, every lamp off.
int si_LEDOn();
// *on := 1 when the lamp is on. 1 when read.
int si_check_Book_Lamp_On(unsigned char* on);
int si_check_FAU_Lamp_On(unsigned char* on);
// The service forms: 0, or 155.
UInt32 M_LampOff();
UInt32 FAU_LampOn();

// Stores the lamp-off time (its low byte) in "TKQ5316C.shd" and a quarter of
// it in both lamps' time-out fields. 252 when the file cannot be written;
// the fields are written all the same.
int si_SetLampOffCount(unsigned short time);
bool SetLampOffCount(unsigned char time);
// The lamp-off time stored in the file, 12 when the folder or the file is
// missing, cannot be opened or holds no byte. False when the file would not
// close.
bool ReadLampOffCount(unsigned short* count);
