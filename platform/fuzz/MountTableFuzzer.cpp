// The mount table on any bytes (a path on the first line, the table after
// it): the file system found holds the path, or is the root's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/files/Volumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t end = text.find('\n');
  const std::string path = "/" + text.substr(0, end);
  std::istringstream table(end == std::string::npos ? std::string() : text.substr(end + 1));
  const std::string mountPoint = vx::files::MountHolding(table, path).mountPoint;
  const bool holds =
      mountPoint == "/" || (path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                            (path.size() == mountPoint.size() || path[mountPoint.size()] == '/'));
  if (!holds) std::abort();
  return 0;
}
