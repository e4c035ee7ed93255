// The files this process has mapped, as /proc/self/maps names them: what a
// test reads to see which libraries a road loaded.
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>

namespace vx {

inline std::set<std::string> MappedFiles() {
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos) files.insert(line.substr(slash));
  }
  return files;
}

// The mapped files whose name (not folder) holds any of the words, in any
// case.
inline std::set<std::string> MappedFilesNaming(std::initializer_list<const char*> words) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  std::set<std::string> found;
  for (const std::string& file : MappedFiles()) {
    const std::string name = lower(file.substr(file.rfind('/') + 1));
    for (const char* word : words)
      if (name.find(lower(word)) != std::string::npos) found.insert(file);
  }
  return found;
}

}  // namespace vx
