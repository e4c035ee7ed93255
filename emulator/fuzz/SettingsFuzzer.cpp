// The emulator's settings reader on any text: every pair it does not
// understand is named and leaves its setting as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> errors;
  emu::ParseSettings(std::string(reinterpret_cast<const char*>(data), size), &errors);
  return 0;
}
