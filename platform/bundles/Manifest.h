// The bundle manifest, Contents/Info: "key = value" lines, '#' comments.
// Shared by bundles and plug-ins (private to platform/bundles).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vx::bundles {

std::string Trim(const std::string& s);

// The keys of a manifest's text. False when a line has no '=' or a key comes
// twice.
bool ParseManifest(const std::string& text, std::map<std::string, std::string>* keys);

// A list value "a:b, c:d" (a plug-in's factories and types) as pairs; false
// when an entry is not two non-empty parts.
bool SplitManifestPairs(const std::string& value,
                        std::vector<std::pair<std::string, std::string>>* out);

// The keys of a bundle's manifest. False when the file is missing, larger
// than 64 KB, or holds a line without '=' or a key twice.
bool ReadManifestKeys(const std::string& bundlePath, std::map<std::string, std::string>* keys);

}  // namespace vx::bundles
