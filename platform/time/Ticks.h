// The one clock of a process: ticks of 1/60 s.
//
// Every part of the system (framework, device library, emulator, tools)
// reads time through these calls, so a test can switch the whole process to
// the virtual clock: each read of TickCount advances it by one tick and Delay
// advances it by its length, so every polling loop ends and long device waits
// finish at once.
#pragma once

#include "platform/MacTypes.h"

// Ticks since an arbitrary start; wraps after 2^32 ticks.
UInt32 TickCount();

// Waits numTicks ticks, sleeping on the real clock (the virtual one moves on
// by numTicks at once); finalTicks (optional) receives TickCount after it.
void Delay(UInt32 numTicks, UInt32* finalTicks);

namespace vx {

// Real clock (monotonic) or virtual clock. The virtual clock starts where the
// real one stands when it is switched on, and keeps counting from there.
void SetVirtualClock(bool on);
bool IsVirtualClock();

// The current tick count without advancing the virtual clock: for observers
// such as the emulator, whose timing must not change what a caller sees.
UInt32 PeekTickCount();

// Moves the virtual clock forward; ignored on the real clock.
void AdvanceClock(UInt32 ticks);

// Holds the virtual clock: reads of TickCount no longer advance it, only
// Delay, timed waits and AdvanceClock do, so a test can step time by exact
// ticks. Switching the virtual clock off (or on again) releases the hold.
void HoldClock(bool held);
bool IsClockHeld();

}  // namespace vx
