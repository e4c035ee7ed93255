// The resource compiler on any text, read both as resource text and as a
// layout class definition. A text it accepts must give a container that
// writes and reads back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/ResourceContainer.h"
#include "tools/mkres/Compiler.h"

namespace {

// The layout classes of the build, read once: layouts in the input need them.
const std::vector<std::pair<std::string, std::string>>& FieldTexts() {
  static const auto texts = [] {
    std::vector<std::pair<std::string, std::string>> all;
    std::stringstream list(VX_LAYOUT_FIELDS);
    for (std::string path; std::getline(list, path, '|');) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      all.emplace_back(path, s.str());
    }
    return all;
  }();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  mkres::Compiler fields;
  fields.LoadFieldsText(text, "input.def");

  mkres::Compiler compiler;
  for (const auto& [path, fieldsText] : FieldTexts()) {
    if (!compiler.LoadFieldsText(fieldsText, path)) std::abort();
  }
  const bool compiled = compiler.CompileText(text, "input.rtxt");
  if (!compiler.Finish() || !compiled) return 0;

  const std::vector<vx::ResourceEntry> entries = compiler.Resources();
  mkres::DumpResources(entries);
  std::vector<UInt8> bytes;
  std::vector<vx::ResourceEntry> again;
  if (vx::SerializeResourceContainer(entries, &bytes) != noErr ||
      vx::ParseResourceContainer(bytes.data(), bytes.size(), &again) != noErr ||
      again.size() != entries.size())
    std::abort();
  return 0;
}
