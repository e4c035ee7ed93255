// The settings file reader's swap of a whole stored output-size record from
// big-endian to host order, for the tests and the fuzz target that read a
// flattened size back.
#pragma once

#include <cstring>

#include "core/advanced/AdvItems.h"

inline SAdvItemDesc StoredSizeToHost(SAdvItemDesc r) {
  auto swapSlot = [](UDataType& slot) {
    UInt64 bits;
    std::memcpy(&bits, &slot, 8);
    bits = __builtin_bswap64(bits);
    std::memcpy(&slot, &bits, 8);
  };
  r.itemID = __builtin_bswap32(r.itemID);
  swapSlot(r.value1);
  swapSlot(r.value2);
  r.value3 = UInt32(__builtin_bswap32(r.value3.GetULong()));
  r.pourType = __builtin_bswap32(r.pourType);
  return r;
}
