// The one answer to "which instruction set may this code use": a level that
// every processor-specific path is chosen by. The level is what the processor
// (and the system's saving of its registers) supports, lowered for people by
// the environment variable VX_CPU ("baseline", "avx2" or "avx512") and for
// tests and benchmarks by LimitProcessorLevel.
#pragma once

namespace vx {

enum class ProcessorLevel : int {
  kBaseline = 0,  // x86-64 as every processor has it (SSE2)
  kAvx2 = 1,      // AVX2 with FMA and BMI2
  // AVX-512 as Ice Lake and Zen 4 have it: the x86-64-v4 set (F, BW, CD, DQ,
  // VL) with VBMI, VBMI2, VNNI, BITALG, VPOPCNTDQ and GFNI.
  kAvx512 = 2,
};

// What the processor supports, whatever the limits.
ProcessorLevel DetectedProcessorLevel();

// The level the code runs at: the detected one, lowered by VX_CPU and by
// LimitProcessorLevel. Cheap enough to ask once a line.
ProcessorLevel CurrentProcessorLevel();

// Lowers the level for the whole process (never above the detected one);
// kAvx512 lifts the limit. Returns the level in force before.
ProcessorLevel LimitProcessorLevel(ProcessorLevel level);

// "baseline", "avx2" or "avx512".
const char* ProcessorLevelName(ProcessorLevel level);

// Reads a name back; false for any other text.
bool ParseProcessorLevel(const char* text, ProcessorLevel* level);

}  // namespace vx
