// Event scripts on any bytes: the parser refuses what it cannot read, and
// what it accepts stays inside its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/vxlayout/EventScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vxlayout::EventStep> steps;
  std::string error;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!vxlayout::ParseEventScript(text, steps, &error)) {
    if (!steps.empty() || error.empty()) std::abort();
    return 0;
  }
  for (const vxlayout::EventStep& s : steps)
    if (s.count < 0 || s.count > 100000 || s.line < 1) std::abort();
  return 0;
}
