// The scan register set-up: one PARAMETERSETTING record turned into the
// controller's registers and motor tables for one pass of the carriage, and
// the fixed record of a single-line measurement.
//
// Module state: none of its own; the set-up's transfer layout, depth and
// channels, step mode and fetch sizes are the scan session's (ScanRecords.h),
// written by every set-up; not reentrant.
#pragma once

#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/MacTypes.h"

// Programs the pass: registers, lamp, sensor mode, memory segments and the
// motor tables; stores the parking length in the record. 0 only when the
// wait for home fails (its status stays); a failed register write shows as
// 155 in the inner status word.
int set_scan_parameter(PARAMETERSETTING* par);

// Fills par for a single-line measurement (one colour line of 8 bits at 1200
// dpi from pixel x, width pixels) with its own start record and scan
// condition. 1; 0 with 127 when they cannot be had (par is then empty and
// the caller must stop).
int one_line_scan_start(unsigned short x, unsigned short width, int path3, int lamp, int film,
                        PARAMETERSETTING* par);
// Releases what one_line_scan_start allocated and empties the record field;
// nothing when it is empty.
void one_line_scan_end(PARAMETERSETTING* par);
