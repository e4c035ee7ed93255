#include <gtest/gtest.h>

#include "platform/time/Ticks.h"

TEST(Ticks, VirtualClockAdvancesOneTickPerRead) {
  vx::SetVirtualClock(true);
  UInt32 a = TickCount();
  UInt32 b = TickCount();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(vx::PeekTickCount(), b);
  EXPECT_EQ(vx::PeekTickCount(), b);
}

TEST(Ticks, VirtualDelayAdvancesByItsLength) {
  vx::SetVirtualClock(true);
  UInt32 start = vx::PeekTickCount();
  UInt32 final = 0;
  Delay(600, &final);
  EXPECT_EQ(final, start + 600);
}

TEST(Ticks, PollingLoopOnVirtualClockEnds) {
  vx::SetVirtualClock(true);
  UInt32 start = TickCount();
  int reads = 0;
  while (TickCount() - start < 3600) ++reads;  // a one-minute wait
  EXPECT_EQ(reads, 3599);
}

TEST(Ticks, RealClockCountsSixtiethsOfASecond) {
  vx::SetVirtualClock(false);
  UInt32 start = TickCount();
  UInt32 final = 0;
  Delay(3, &final);
  // No upper bound: a loaded machine can stall the process for a second.
  EXPECT_GE(final - start, 3u);
}

TEST(Ticks, HeldClockMovesOnlyByDelayAndAdvance) {
  vx::SetVirtualClock(true);
  vx::HoldClock(true);
  UInt32 start = TickCount();
  EXPECT_EQ(TickCount(), start) << "reads do not advance a held clock";
  UInt32 final = 0;
  Delay(30, &final);
  EXPECT_EQ(final, start + 30);
  vx::AdvanceClock(2);
  EXPECT_EQ(TickCount(), start + 32);
  vx::HoldClock(false);
  EXPECT_EQ(TickCount(), start + 33);
  vx::HoldClock(true);
  vx::SetVirtualClock(true);
  EXPECT_FALSE(vx::IsClockHeld()) << "switching the clock releases the hold";
  vx::SetVirtualClock(false);
  vx::HoldClock(true);
  EXPECT_FALSE(vx::IsClockHeld()) << "the real clock cannot be held";
}
