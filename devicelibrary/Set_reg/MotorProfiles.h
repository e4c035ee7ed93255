// The carriage motor's stored step profiles: step durations in nanoseconds,
// each table non-increasing (read forwards it accelerates, read backwards it
// decelerates). Tuning data of the motor; see MotorProfiles.cpp.
#pragma once

#include "platform/MacTypes.h"

// The main feed ramp; its reverse end decelerates to the scan speed and parks
// the low resolutions. Entries 0 to 295 lie above the silent cut-off.
constexpr UInt32 kTamsu75Entries = 1185;
extern const UInt32* const Tamsu_75_new;
// Searched (first 463 entries) to size the short-feed ramp.
extern const UInt32* const MAU_150;  // 516 entries
// The short-feed ramp (at most its first 462 entries).
extern const UInt32* const MAU_break;  // 568 entries
// The very-short-feed ramp (first 214 entries) and the short go-home table.
extern const UInt32* const MAU_300;  // 216 entries
// Parking ramps at 600, 300 and 1200 dpi, read backwards.
extern const UInt32* const Tamsu_600;   // 112 entries
extern const UInt32* const Tamsu_300;   // 308 entries
extern const UInt32* const Tamsu_1200;  // 7 entries

// The silent feed ramp ends with the first value at or below this.
constexpr UInt32 kSilentRampLimit = 167730;
