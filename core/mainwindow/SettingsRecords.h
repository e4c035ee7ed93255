// The checked readers of the window's records in the settings file, apart
// from the window so that any bytes can be tried on them.
#pragma once

#include <cstddef>
#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/mainwindow/MainWindowRecords.h"
#include "platform/MacTypes.h"

namespace ui {

// "uInf" 0: true when the bytes are one whole record of this version; out
// then holds it in host order (the light path and film type as stored).
bool ReadUiInfoRecord(const UInt8* inBytes, size_t inSize, SUiInfo* outInfo);

// "uInf" 1 shorter than this holds none of the simple page's fields.
constexpr size_t kMinSimpleRecordSize = 20;

// A custom-size resource: the filled slots of the whole records it holds, at
// most ten, in slot order and host order (name index and mask as stored).
std::vector<SAdvItemDesc> ReadCustomSizes(const UInt8* inBytes, size_t inSize);

}  // namespace ui
