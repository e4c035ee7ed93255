// Fuzz target of the line entry over a work area of any bytes, as a damaged
// flattened image would hand it on. The input fills the work area, repeated
// where it is shorter; what lies beyond it is the line's samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "correction/colorrestore/ColorRestore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> work(kGerccWorkAreaSize);
  for (std::size_t k = 0; k < work.size(); ++k) work[k] = data[k % size];
  std::vector<std::uint8_t> samples;
  if (size > kGerccWorkAreaSize)
    samples.assign(data + kGerccWorkAreaSize, data + size);
  else
    for (std::size_t k = 0; k < 37 * 6; ++k) samples.push_back(std::uint8_t(k * 29));
  // Every step, and colour tone and shine alone: short lines take the
  // channel steps sample by sample, and only without them the four-pixel pass.
  for (const bool every : {true, false}) {
    GERCCConfig(1, every, every, every, every, 1);
    for (std::uint8_t bits : {8, 16}) {
      const std::uint32_t pixel = bits == 16 ? 6 : 3;
      const tagGERCC_LINE_INFO line{std::uint32_t(samples.size() / pixel),
                                    std::uint32_t(samples.size() / pixel * pixel), 3, bits};
      std::vector<std::uint8_t> row = samples;
      GERCCExecute(work.data(), &line, row.data(), row.data());
    }
  }
  GERCCConfig(1, 1, 1, 1, 1, 1);
  return 0;
}
