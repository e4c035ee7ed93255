// The carriage: counted moves, the home and lock sensors, the unlock test,
// the motor test, and the end or cancel of a scan.
//
// Module state: none of its own; the carriage's bookkeeping (CarriageAtFAU,
// continue_count, carriage_position, At_lock_check) is the scan session's
// (ScanRecords.h); not reentrant.
#pragma once

#include "platform/MacTypes.h"

// A counted move of steps, towards home when direction is non-zero. 1; 0
// with 155 when the connection drops or 176 when the move does not end.
int motor_move(unsigned short steps, int direction);
// Waits (at most 1000 polls 20 ms apart) for the home sensor. 1; 0 with 176
// on time-out, 155 when the connection drops or the status already set.
int WaitCarriageAtHome();
// 1 at once within a continuous series, else WaitCarriageAtHome.
int si_WaitforHPsensor();
// Waits for the lock sensor to report the carriage free. 1; 0 when the read
// fails, 155 when the connection drops, 176 on time-out.
int CheckCarriageAtLock();
// Waits for home; the error indication on failure.
int si_Move_To_LP_From_HP();
// The unlock test: the motor test runs for a second, then the carriage must
// take at least 500 ms to come home. 1 when the carriage moves freely; 0
// with 179 (and the error indication) when it never left home, or with the
// home wait's status when it did not start from home.
int detect_carriage_unlock();
// To the film adapter's calibration area; the counted move's result.
int move_to_xpa_shading_pos();
// The motor test run on or off. 1 when the status word is 0.
int si_Heat_Run(int on);
// Ends (cancelled 0) or cancels a scan: the carriage home (or left in place
// within a continuous series), sensor off, scan state reset. 1 when the
// status word is 0.
int si_CancelScan(int cancelled);
