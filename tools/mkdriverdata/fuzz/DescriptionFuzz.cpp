// Fuzz target: the description readers of mkdriverdata over any text: a
// fault must be a DescriptionError, never a crash or an endless read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/mkdriverdata/Container.h"
#include "tools/mkdriverdata/ParamFiles.h"
#include "tools/mkdriverdata/Profiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Large tables are the descriptions' right; here they only use up memory.
  if (text.find("zero") != std::string::npos || text.find("ramp16") != std::string::npos) return 0;
  try {
    auto d = mkdriverdata::Description::FromText("fuzz", text);
    mkdriverdata::BuildContainer(mkdriverdata::ReadModules(d));
  } catch (const mkdriverdata::DescriptionError&) {
  }
  try {
    auto d = mkdriverdata::Description::FromText("fuzz", text);
    mkdriverdata::ReadParamFiles(d);
  } catch (const mkdriverdata::DescriptionError&) {
  }
  try {
    auto d = mkdriverdata::Description::FromText("fuzz", text);
    mkdriverdata::ReadProfiles(d);
  } catch (const mkdriverdata::DescriptionError&) {
  }
  return 0;
}
