// Fuzz target of the line entry over a work area of any bytes, as a damaged
// flattened image would hand it on: the input is the work area, then the
// line's samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "correction/colorrestore/ColorRestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kGerccWorkAreaSize) return 0;
  const std::vector<std::uint8_t> work(data, data + kGerccWorkAreaSize);
  std::vector<std::uint8_t> samples(data + kGerccWorkAreaSize, data + size);
  for (std::uint8_t bits : {8, 16}) {
    const std::uint32_t pixel = bits == 16 ? 6 : 3;
    const tagGERCC_LINE_INFO line{std::uint32_t(samples.size() / pixel),
                                  std::uint32_t(samples.size() / pixel * pixel), 3, bits};
    std::vector<std::uint8_t> row = samples;
    GERCCExecute(work.data(), &line, row.data(), row.data());
  }
  return 0;
}
