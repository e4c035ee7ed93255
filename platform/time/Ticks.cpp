// Module state: whether the clock is virtual (and held) and the virtual tick
// count, one clock per process; atomics, so any thread may read them.

#include "platform/time/Ticks.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The real clock unless a test or the emulator (asked by its settings) says
// otherwise: nothing in the environment of an arbitrary process can skip a
// real scanner's warm-up and settle times.
std::atomic<bool> gVirtual{false};
std::atomic<UInt32> gVirtualTicks{0};
std::atomic<bool> gHeld{false};

UInt32 RealTicks() {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<UInt32>(static_cast<UInt64>(ns) * 60 / 1000000000ULL);
}

}  // namespace

UInt32 TickCount() {
  if (gVirtual.load()) return gHeld.load() ? gVirtualTicks.load() : gVirtualTicks.fetch_add(1) + 1;
  return RealTicks();
}

void Delay(UInt32 numTicks, UInt32* finalTicks) {
  if (gVirtual.load()) {
    UInt32 now = gVirtualTicks.fetch_add(numTicks) + numTicks;
    if (finalTicks) *finalTicks = now;
    return;
  }
  // Sleeps for what is left, so a long wait costs a few wake-ups, not a core.
  const UInt32 start = RealTicks();
  for (UInt32 elapsed; (elapsed = UInt32(RealTicks() - start)) < numTicks;) {
    const UInt64 left = numTicks - elapsed;
    std::this_thread::sleep_for(std::chrono::microseconds(left * 1000000 / 60 + 1));
  }
  if (finalTicks) *finalTicks = RealTicks();
}

namespace vx {

void SetVirtualClock(bool on) {
  if (on && !gVirtual.load()) gVirtualTicks.store(RealTicks());
  gVirtual.store(on);
  gHeld.store(false);
}

bool IsVirtualClock() { return gVirtual.load(); }

UInt32 PeekTickCount() { return gVirtual.load() ? gVirtualTicks.load() : RealTicks(); }

void AdvanceClock(UInt32 ticks) {
  if (gVirtual.load()) gVirtualTicks.fetch_add(ticks);
}

void HoldClock(bool held) { gHeld.store(held && gVirtual.load()); }

bool IsClockHeld() { return gHeld.load() && gVirtual.load(); }

}  // namespace vx
