// Tests of processor-specific paths: run a block at one level and put the
// level back, and skip, with the reason, where the processor lacks the level.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/cpu/ProcessorLevel.h"

namespace vx {

class ScopedProcessorLevel {
 public:
  explicit ScopedProcessorLevel(ProcessorLevel level) : before_(LimitProcessorLevel(level)) {}
  ~ScopedProcessorLevel() { LimitProcessorLevel(before_); }
  ScopedProcessorLevel(const ScopedProcessorLevel&) = delete;
  ScopedProcessorLevel& operator=(const ScopedProcessorLevel&) = delete;

 private:
  ProcessorLevel before_;
};

// Whether the code can run at level here; a test that asks for it and finds
// false skips, so a narrower path never passes under a wider name.
inline bool ProcessorReaches(ProcessorLevel level) { return CurrentProcessorLevel() >= level; }

// Every level, for tests that run one case per path:
//   INSTANTIATE_TEST_SUITE_P(Levels, T, testing::ValuesIn(vx::kEveryProcessorLevel),
//                            vx::ProcessorLevelTestName());
inline constexpr ProcessorLevel kEveryProcessorLevel[] = {
    ProcessorLevel::kBaseline, ProcessorLevel::kAvx2, ProcessorLevel::kAvx512};

// Test listings show a level by its name.
inline void PrintTo(ProcessorLevel level, std::ostream* os) { *os << ProcessorLevelName(level); }

struct ProcessorLevelTestName {
  std::string operator()(const testing::TestParamInfo<ProcessorLevel>& info) const {
    return ProcessorLevelName(info.param);
  }
};

}  // namespace vx

// Skips the running test where the processor (or VX_CPU) stops below level.
#define VX_REQUIRE_PROCESSOR_LEVEL(level)                                                   \
  do {                                                                                      \
    if (!::vx::ProcessorReaches(level))                                                     \
      GTEST_SKIP() << "this processor runs at "                                             \
                   << ::vx::ProcessorLevelName(::vx::CurrentProcessorLevel()) << ", below " \
                   << ::vx::ProcessorLevelName(level);                                      \
  } while (0)
