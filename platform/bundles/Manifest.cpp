#include "platform/bundles/Manifest.h"

#include <vector>

#include "platform/MacTypes.h"
#include "platform/files/FilesInternal.h"

namespace vx::bundles {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool ReadManifestKeys(const std::string& bundlePath, std::map<std::string, std::string>* keys) {
  std::vector<UInt8> bytes;
  if (vx::files::ReadWholeFile(bundlePath + "/Contents/Info", &bytes, 64 * 1024) != noErr) {
    return false;
  }
  return ParseManifest(std::string(bytes.begin(), bytes.end()), keys);
}

bool ParseManifest(const std::string& text, std::map<std::string, std::string>* keys) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string key = Trim(line.substr(0, eq));
    if (key.empty() || !keys->emplace(key, Trim(line.substr(eq + 1))).second) return false;
  }
  return true;
}

bool SplitManifestPairs(const std::string& value,
                        std::vector<std::pair<std::string, std::string>>* out) {
  size_t start = 0;
  while (start <= value.size() && !value.empty()) {
    size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    std::string entry = Trim(value.substr(start, end - start));
    size_t colon = entry.find(':');
    if (colon == std::string::npos) return false;
    std::string a = Trim(entry.substr(0, colon)), b = Trim(entry.substr(colon + 1));
    if (a.empty() || b.empty()) return false;
    out->emplace_back(a, b);
    start = end + 1;
  }
  return true;
}

}  // namespace vx::bundles
