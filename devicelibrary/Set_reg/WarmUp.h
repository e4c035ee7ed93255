// The lamp warm-up: a step machine run one step per call until the lamp is
// steady, the warm-up checks of the two lamps that drive it, and the small
// lamp checks around it.
//
// Module state (WarmUp.cpp, WarmUpChecks.cpp): the step machine's steps,
// times and readings and its measuring line's pass record, shared by both
// lamps; the call counts of the two checks. The warm-up's flags
// (LL_condition, si_FirstFAUScanAfterWarmup, Cancel_WMUP) are the light
// source's (Lamps.h). One warm-up at a time per process; not reentrant.
#pragma once

#include "platform/MacTypes.h"

// One step of the warm-up measurement of the current lamp (the film lamp
// while XPA_scan is set); with cancel non-zero, its reset. 1, or 0 with the
// status set (178 a lamp that does not light, 155 a dropped connection);
// *ready := 1 once the lamp is steady (and after a reset).
int lamp_warmup_procedure(unsigned char* ready, int cancel);
// The step the next call runs: 0 to 7, or 41 for the dim lamp's extra wait.
int WarmUpNextStep();

// One step of the flatbed lamp's warm-up, or ready at once when the lamp is
// lit and its warm-up flag set since the scanner was switched on. 1 when no
// error; *ready := 1 once warm. A carriage that fails the unlock test gives
// 179.
int si_check_Book_Lamp_warmup(unsigned char* ready);
// The same for the film lamp; just after power-on it first loads the
// reference positions. A lamp warm by its flags is measured once: one that
// gives no light is a lamp error (178) and is no longer taken as warm.
int si_check_FAU_Lamp_warmup(unsigned char* ready);

// 1 when the controller reports the lamp (the film lamp when film is
// non-zero) lit for more than a minute.
int check_lamp_on_over_1_min(int film);
// Lights the flatbed lamp and measures it up to ten times a second apart:
// *lit := 1 once any channel exceeds 99. 1, or 0 with the status set.
int si_check_book_lamp_value(unsigned char* lit);
// One measuring line under the flatbed lamp: *out := its green maximum (8
// bits). 1, or 0 with the status set.
int Lamp_check(unsigned short* out);
// One measuring line under the film lamp at the adapter's shading position,
// the carriage home before and after: *lit := 1 when any channel reaches 8.
// 1, or 0 with the status set.
int si_check_FAU_lamp_value(unsigned char* lit);

// Cancels a warm-up: the measurement stopped, both warm-up flags cleared and
// the carriage parked at the lock position. 1, or 0 with the status left by
// the step that failed.
int si_Cancel_warmup();
