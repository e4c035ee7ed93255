/*
 * Settles the processor level in two steps: the processor is probed once and the result kept, then
 * an atomic limit starts at that level, lowered by VX_CPU. Readers load the limit and
 * LimitProcessorLevel exchanges it. Both values are made on first use, so a change of VX_CPU after
 * that has no effect.
 */
#include "platform/cpu/ProcessorLevel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vx {

namespace {

ProcessorLevel Probe() {
#if defined(__x86_64__) || defined(__i386__)
  // Fills the data __builtin_cpu_supports reads, which matters if the first call comes from a
  // static initializer.
  __builtin_cpu_init();
  // __builtin_cpu_supports also asks whether the system saves the wider
  // registers (XCR0), so a level here is one the code may use.
  if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
        __builtin_cpu_supports("bmi2")))
    return ProcessorLevel::kBaseline;
  // All or nothing: a processor with avx512f but no avx512vbmi2 stays at kAvx2.
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                      __builtin_cpu_supports("avx512vbmi2") &&
                      __builtin_cpu_supports("avx512vnni") &&
                      __builtin_cpu_supports("avx512bitalg") &&
                      __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("gfni");
  return avx512 ? ProcessorLevel::kAvx512 : ProcessorLevel::kAvx2;
#else
  return ProcessorLevel::kBaseline;
#endif
}

// Relies on the enum's values rising with capability.
ProcessorLevel Lower(ProcessorLevel a, ProcessorLevel b) { return a < b ? a : b; }

// The detected level lowered by VX_CPU; a value it does not know is said on
// the standard error once and ignored.
ProcessorLevel FromEnvironment() {
  const ProcessorLevel detected = DetectedProcessorLevel();
  const char* text = std::getenv("VX_CPU");
  if (!text || !*text) return detected;
  ProcessorLevel asked;
  if (!ParseProcessorLevel(text, &asked)) {
    std::fprintf(stderr, "VX_CPU is baseline, avx2 or avx512, not '%s': using %s\n", text,
                 ProcessorLevelName(detected));
    return detected;
  }
  // Asking for avx512 where only AVX2 is detected gives kAvx2.
  return Lower(asked, detected);
}

std::atomic<int>& Limit() {
  static std::atomic<int> limit{static_cast<int>(FromEnvironment())};
  return limit;
}

}  // namespace

ProcessorLevel DetectedProcessorLevel() {
  static const ProcessorLevel detected = Probe();
  return detected;
}

ProcessorLevel CurrentProcessorLevel() {
  // Relaxed order is enough: the level is a lone number and publishes no other data.
  return static_cast<ProcessorLevel>(Limit().load(std::memory_order_relaxed));
}

ProcessorLevel LimitProcessorLevel(ProcessorLevel level) {
  // Held against the detected level, not the one VX_CPU chose, so kAvx512 also lifts a limit set
  // by VX_CPU. Passing the returned level back restores the former limit.
  const ProcessorLevel allowed = Lower(level, DetectedProcessorLevel());
  return static_cast<ProcessorLevel>(
      Limit().exchange(static_cast<int>(allowed), std::memory_order_relaxed));
}

const char* ProcessorLevelName(ProcessorLevel level) {
  switch (level) {
    case ProcessorLevel::kBaseline:
      return "baseline";
    case ProcessorLevel::kAvx2:
      return "avx2";
    case ProcessorLevel::kAvx512:
      return "avx512";
  }
  return "baseline";
}

// Compares with ProcessorLevelName, so the names are spelled in one place. The match is exact
// ("AVX2" fails), and on failure *level is left unwritten.
bool ParseProcessorLevel(const char* text, ProcessorLevel* level) {
  for (ProcessorLevel l :
       {ProcessorLevel::kBaseline, ProcessorLevel::kAvx2, ProcessorLevel::kAvx512}) {
    if (text && std::strcmp(text, ProcessorLevelName(l)) == 0) {
      *level = l;
      return true;
    }
  }
  return false;
}

}  // namespace vx
