/*
 * Checks the names of processor levels and the scoped limit on the level in use. A limit lasts as
 * long as its ScopedProcessorLevel object, and ending it brings back the level that held before.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cpu/ProcessorLevel.h"
#include "platform/testsupport/ProcessorLevelScope.h"

using vx::ProcessorLevel;

TEST(ProcessorLevel, NamesReadBack) {
  for (ProcessorLevel l :
       {ProcessorLevel::kBaseline, ProcessorLevel::kAvx2, ProcessorLevel::kAvx512}) {
    ProcessorLevel back = ProcessorLevel::kBaseline;
    ASSERT_TRUE(vx::ParseProcessorLevel(vx::ProcessorLevelName(l), &back));
    EXPECT_EQ(back, l);
  }
  // Not the lowest level, so a failed parse that reset the result would show.
  ProcessorLevel unchanged = ProcessorLevel::kAvx2;
  for (const char* bad : {"", "AVX2", "sse4", "avx512 ", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(vx::ParseProcessorLevel(bad, &unchanged)) << (bad ? bad : "(null)");
  EXPECT_EQ(unchanged, ProcessorLevel::kAvx2);
}

TEST(ProcessorLevel, LimitLowersNeverRaisesAndComesBack) {
  const ProcessorLevel start = vx::CurrentProcessorLevel();
  EXPECT_LE(start, vx::DetectedProcessorLevel());
  {
    vx::ScopedProcessorLevel baseline(ProcessorLevel::kBaseline);
    EXPECT_EQ(vx::CurrentProcessorLevel(), ProcessorLevel::kBaseline);
    {
      // Asking above the processor gives the processor's level at most.
      vx::ScopedProcessorLevel widest(ProcessorLevel::kAvx512);
      // The inner limit replaces the outer one instead of combining with it; otherwise this would
      // still be baseline.
      EXPECT_EQ(vx::CurrentProcessorLevel(), vx::DetectedProcessorLevel());
    }
    EXPECT_EQ(vx::CurrentProcessorLevel(), ProcessorLevel::kBaseline);
  }
  EXPECT_EQ(vx::CurrentProcessorLevel(), start);
}

TEST(ProcessorLevel, RequireSkipsAboveTheLevel) {
  vx::ScopedProcessorLevel baseline(ProcessorLevel::kBaseline);
  // The answer follows the limited level, so AVX2 is out of reach here even on a processor that
  // has it.
  EXPECT_FALSE(vx::ProcessorReaches(ProcessorLevel::kAvx2));
  EXPECT_TRUE(vx::ProcessorReaches(ProcessorLevel::kBaseline));
}
