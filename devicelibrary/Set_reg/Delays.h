// Waits and counters of the library. Waits count the platform's ticks, one
// tick counted as 16.66 ms, and sleep in the platform's Delay (which advances
// the virtual clock by its length).
#pragma once

#include "platform/MacTypes.h"

// The library's milliseconds per tick.
constexpr double kMillisecondsPerTick = 16.66;

// Milliseconds (ticks x 16.66) since start, a reading of TickCount. The
// ticks are their 32-bit difference, so a time-out that spans the counter's
// wrap neither ends at once nor never.
UInt64 MillisecondsSince(UInt32 start);

// Wait at least ms milliseconds. DelayTime compares the elapsed ticks x 16.66
// with ms; delay_mini_second compares whole milliseconds of the counter.
void DelayTime(UInt32 ms);
void delay_mini_second(UInt32 ms);

// Raise a counter by one; lower it by one unless it is 0.
void incmac(UInt32* counter);
void decmac(UInt32* counter);
