// Scripts on any bytes: the parser refuses what it cannot read, naming a
// line, and what it accepts stays inside its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/classlib/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<kit::ScriptLine> lines;
  std::string error;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!kit::Script::Parse(text, lines, &error)) {
    if (!lines.empty() || error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  for (const kit::ScriptLine& s : lines)
    if (s.count < 0 || s.count > 100000 || s.line < 1 || s.layout < 0) std::abort();
  return 0;
}
