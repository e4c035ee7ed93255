// vxcpu: says the processor level the processor-specific code runs at here,
// and the processor's own where VX_CPU lowers it. CI prints it with the
// tests' summary.
#include <cstdio>

#include "platform/cpu/ProcessorLevel.h"

int main() {
  const vx::ProcessorLevel level = vx::CurrentProcessorLevel();
  const vx::ProcessorLevel detected = vx::DetectedProcessorLevel();
  if (level == detected)
    std::printf("%s\n", vx::ProcessorLevelName(level));
  else
    std::printf("%s (the processor reaches %s; VX_CPU lowers it)\n", vx::ProcessorLevelName(level),
                vx::ProcessorLevelName(detected));
  return 0;
}
