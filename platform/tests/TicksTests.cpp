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
