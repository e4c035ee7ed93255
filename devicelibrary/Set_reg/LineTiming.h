// The sensor's line timing: from a pass's line period and channel exposure
// times to the controller's line-time, process-time and dummy-time
// registers.
//
// Module state: none of its own; the integration time of the last
// computation is the scan session's Time_of_Integ (ScanRecords.h).
#pragma once

#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/MacTypes.h"

// Computes the line timing of the pass (its record's horizontal resolution,
// integration time T and exposure times), stores the line time and the
// no-dummy flag (normalShift) in it, and programs base time 1, line time,
// process time and the three dummy times. Returns the line time in clock
// counts.
UInt32 calc_img_line_info(PARAMETERSETTING* settings);
