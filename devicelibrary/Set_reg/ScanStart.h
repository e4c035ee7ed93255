// The scan engine's start of a scan: shading for the light and resolution,
// the lamp, the feed and the first pixel, integration and exposure times,
// the front end for the light and film type, the pass record written, the
// controller started; and the carriage bookkeeping of continuous series.
//
// Module state (ScanStart.cpp): the scan's feed, exposure times, infrared
// light timer and the data path's marks, one copy per process; not
// reentrant. The start record itself is ScanPar (ScanRecords.h).
#pragma once

#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/MacTypes.h"

// The feed of the scan: home to its first line, in 2400-dpi lines.
extern SInt32 y_feedlines;
// The channels' exposure factors of the scan.
extern float Time_of_Shut_R, Time_of_Shut_G, Time_of_Shut_B;
// When the infrared light was set up, in ms of the tick counter.
extern UInt32 MURL_timer;
// A silent 75-dpi flatbed scan runs at half the motor speed, reading every
// second line.
extern UInt32 slow_scan;
// The scan's transfer is compressed.
extern UInt32 data_compress;
// Mode, horizontal resolution and bits of the last scan started.
extern UInt16 pre_scanmode, pre_resolution, pre_bit;

// A resolution a scan may have: 75 to 2400 dpi, each twice the one before,
// and 4800 along the travel only.
bool IsScanResolution(UInt16 dpi, bool alongTravel);

// Starts the scan the record describes (copied into ScanPar). 1 when the
// scan runs and the status word is 0; else 0 with the status set: 151 for
// 2400 dpi across with less than 2400 along (no line delay to align by), 152
// without memory, 252 for a shading file that is missing, not whole or of
// the other lamp, the carriage's, front end's or transfers' statuses.
int si_StartScan(_StartScan_* record);
