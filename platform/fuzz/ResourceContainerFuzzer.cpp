// The resource container reader on any bytes: it must refuse a damaged file
// without reading outside it, and what it accepts must write back to a file
// that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/resources/ResourceContainer.h"

namespace {

bool SameEntries(const std::vector<vx::ResourceEntry>& a, const std::vector<vx::ResourceEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].id != b[i].id || a[i].attributes != b[i].attributes ||
        a[i].name != b[i].name || a[i].data != b[i].data)
      return false;
  }
  return true;
}

void ParseAndRoundTrip(const UInt8* bytes, size_t size) {
  std::vector<vx::ResourceEntry> entries;
  if (vx::ParseResourceContainer(bytes, size, &entries) != noErr) return;
  std::vector<UInt8> written;
  if (vx::SerializeResourceContainer(entries, &written) != noErr) std::abort();
  std::vector<vx::ResourceEntry> again;
  if (vx::ParseResourceContainer(written.data(), written.size(), &again) != noErr) std::abort();
  if (!SameEntries(entries, again)) std::abort();
}

void Put32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as they come, in a buffer of their own size so that a read
  // past the end is caught.
  std::vector<UInt8> copy(data, data + size);
  ParseAndRoundTrip(copy.data(), copy.size());
  // The same bytes with the header's body length and checksum made right,
  // so that changes inside the body reach the entry reader.
  constexpr size_t kHeader = 20;
  if (size >= kHeader) {
    Put32(copy.data() + 12, UInt32(size - kHeader));
    Put32(copy.data() + 16, vx::Crc32(copy.data() + kHeader, size - kHeader));
    ParseAndRoundTrip(copy.data(), copy.size());
  }
  return 0;
}
