// The bundle manifest reader on any text, with the plug-in lists and the
// UUIDs they name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/bundles/Manifest.h"
#include "platform/bundles/PlugIns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<std::string, std::string> keys;
  if (!vx::bundles::ParseManifest(std::string(reinterpret_cast<const char*>(data), size), &keys))
    return 0;
  for (const char* list : {"factories", "types"}) {
    auto it = keys.find(list);
    if (it == keys.end()) continue;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!vx::bundles::SplitManifestPairs(it->second, &pairs)) continue;
    for (auto& [a, b] : pairs) {
      CFUUIDBytes uuid;
      vx::ParseUUID(a.c_str(), &uuid);
      vx::ParseUUID(b.c_str(), &uuid);
    }
  }
  return 0;
}
