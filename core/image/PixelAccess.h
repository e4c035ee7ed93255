// Sample access for the pixel operations: rows may start at any byte, so
// 16-bit samples are read and written without alignment assumptions.
#pragma once

#include <cstring>

#include "core/image/UImage.h"

namespace vx::pixels {

inline UInt16 Load16(const UInt8* p) {
  UInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void Store16(UInt8* p, UInt16 v) { std::memcpy(p, &v, 2); }

inline UInt8* Row(const SImageParam* image, UInt32 y) {
  return reinterpret_cast<UInt8*>(image->data) + size_t(y) * image->rowBytes;
}

// A kNewPtr block of rows + 4 rows of rowBytes bytes, or null when it would
// not fit a block's 32-bit size or memory is short.
Ptr NewRows(UInt32 rows, UInt64 rowBytes);

}  // namespace vx::pixels
