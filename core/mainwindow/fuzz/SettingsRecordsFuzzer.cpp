// The window record and the custom-size resources of the settings file from
// any bytes: a window record is taken only when it is exactly one record of
// its version, and a custom-size resource gives at most its whole records,
// each a filled slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/mainwindow/SettingsRecords.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SUiInfo info;
  std::memset(&info, 0, sizeof info);
  if (ui::ReadUiInfoRecord(data, size, &info)) {
    Check(size == sizeof(SUiInfo));
    Check(info.version == SUiInfo::kVersion);
  }
  // The record as the file would hold it, whatever the input's length.
  uint8_t record[sizeof(SUiInfo)] = {};
  std::memcpy(record, data, size < sizeof record ? size : sizeof record);
  ui::ReadUiInfoRecord(record, sizeof record, &info);

  const auto sizes = ui::ReadCustomSizes(data, size);
  Check(sizes.size() <= 10 && sizes.size() <= size / sizeof(SAdvItemDesc));
  for (const SAdvItemDesc& desc : sizes) Check(desc.itemID != 0);
  return 0;
}
