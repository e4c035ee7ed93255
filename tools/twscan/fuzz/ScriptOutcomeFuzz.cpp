// The script outcome file on any bytes: always one of its three states, a
// failure always with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/twscan/WindowRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const twscan::ScriptOutcome o = twscan::ParseScriptOutcome(text);
  if (o.state == twscan::ScriptOutcome::Failed && o.reason.empty()) std::abort();
  if (o.state == twscan::ScriptOutcome::Running && !text.empty()) std::abort();
  return 0;
}
