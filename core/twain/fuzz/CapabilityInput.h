// The input of the capability container fuzz target: which row of the
// descriptor table, the container type the host names, then the container's
// bytes as the host lays them out (a block of exactly that size).
#pragma once

#include <cstddef>
#include <cstdint>

struct CapabilityInput {
  static constexpr size_t kHeaderSize = 4;
  uint16_t row;  // taken modulo the table's rows
  uint16_t conType;
};
