// The tab list reader on any bytes: every tab it keeps lies whole inside
// the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/classlib/LTabsControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t used = 4;
  for (const STabListEntry& tab : ReadTabList(data, size)) used += 9 + tab.title.size();
  if (size > 3 && used > size) std::abort();
  return 0;
}
