// The scan engine's start of a scan: shading for the light and resolution,
// the lamp, the feed and the first pixel, integration and exposure times,
// the front end for the light and film type, the pass record written, the
// controller started; and the carriage bookkeeping of continuous series.
//
// Module state: none of its own; the scan's feed, exposure times, infrared
// light timer and the data path's marks are the scan session's, beside the
// start record ScanPar (ScanRecords.h).
#pragma once

#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/MacTypes.h"

// A resolution a scan may have: 75 to 2400 dpi, each twice the one before,
// and 4800 along the travel only.
bool IsScanResolution(UInt16 dpi, bool alongTravel);

// Starts the scan the record describes (copied into ScanPar). 1 when the
// scan runs and the status word is 0; else 0 with the status set: 151 for
// 2400 dpi across with less than 2400 along (no line delay to align by), 152
// without memory, 252 for a shading file that is missing, not whole or of
// the other lamp, the carriage's, front end's or transfers' statuses.
int si_StartScan(_StartScan_* record);
