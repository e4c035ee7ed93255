#include "devicelibrary/Set_reg/Delays.h"

#include <cmath>

#include "platform/time/Ticks.h"

namespace {

// Whole milliseconds of a tick count.
UInt64 Milliseconds(UInt64 ticks) {
  return static_cast<UInt64>(static_cast<double>(ticks) * kMillisecondsPerTick);
}

// The ticks that make up at least ms milliseconds.
UInt32 TicksFor(UInt64 ms) {
  return static_cast<UInt32>(std::ceil(static_cast<double>(ms) / kMillisecondsPerTick));
}

}  // namespace

UInt64 MillisecondsSince(UInt32 start) { return Milliseconds(UInt32(TickCount() - start)); }

// Both waits sleep in the platform's Delay rather than reading the clock in a
// loop, and count the ticks elapsed as a difference of 32-bit counts, so a
// wrap of the counter neither ends them early nor makes them endless.
void DelayTime(UInt32 ms) {
  if (ms == 0) return;
  const UInt32 start = TickCount();
  UInt32 elapsed = 0;
  while (static_cast<double>(elapsed) * kMillisecondsPerTick < ms) {
    UInt32 now = start;
    Delay(TicksFor(ms) - elapsed, &now);
    elapsed = UInt32(now - start);
  }
}

void delay_mini_second(UInt32 ms) {
  if (ms == 0) return;
  const UInt32 start = TickCount();
  const UInt64 startMs = Milliseconds(start);
  UInt64 waited = 0;
  while (waited < ms) {
    UInt32 now = start;
    Delay(TicksFor(ms - waited), &now);
    // The start's tick count carried on without wrapping, in milliseconds.
    waited = Milliseconds(UInt64(start) + UInt32(now - start)) - startMs;
  }
}

void incmac(UInt32* counter) { ++*counter; }

void decmac(UInt32* counter) {
  if (*counter > 0) --*counter;
}
