// Fuzz target of the second base gamma loader. The input is one selector
// byte (condition, document, colours and order, 8- or 16-bit tables) and
// then a parameter container.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/autotone/SecondBaseGamma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const UInt16 kConditions[4] = {0, 8, 9, 8};
  const UInt8 s = data[0];
  const bool three = s & 0x10;
  const UInt16 bits = (s & 0x20) ? 8 : 16;
  const tagL2BG_GAMMA_REQUEST request{kConditions[s & 3],
                                      0x1080,
                                      UInt16((s >> 2) & 3),
                                      UInt16(three ? 3 : 1),
                                      UInt16(1 + (s >> 6) % 6),
                                      bits,
                                      bits};
  std::vector<UInt8> container(data + 1, data + size);
  std::vector<UInt8> buffer(3 * 65536 * 2);
  tagL2BG_GAMMA_INFO result{};
  UInt32 bytes = 0;
  LoadSecondBaseGamma(reinterpret_cast<const UInt8*>("QLS-7100R       "), &request, &result, &bytes,
                      buffer.data(), UInt32(container.size()),
                      container.empty() ? nullptr : container.data());
  return 0;
}
