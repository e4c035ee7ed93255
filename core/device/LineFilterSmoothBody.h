// The body of the 3 × 3 kernel of LineFilterSmooth.h. The file that includes
// it defines SMOOTH_ENTRY(name), the names' suffix for its processor level,
// and is compiled for that level alone.
#include "core/device/LineFilterSmooth.h"

namespace {

// Local to each file, so that each level's build stays its own.
template <typename T, typename Product>
inline __attribute__((always_inline)) void Smooth3x3(const T* __restrict s0, const T* __restrict s1,
                                                     const T* __restrict s2, T* __restrict dst,
                                                     long first, long last, long ch,
                                                     const std::int32_t* k, std::uint32_t magic,
                                                     int shift) {
  constexpr Product kTop = sizeof(T) == 1 ? 255 : 65535;
  const long c2 = 2 * ch;
  for (long s = first; s < last; ++s) {
    std::int32_t sum = k[0] * s0[s] + k[1] * s0[s + ch] + k[2] * s0[s + c2] + k[3] * s1[s] +
                       k[4] * s1[s + ch] + k[5] * s1[s + c2] + k[6] * s2[s] + k[7] * s2[s + ch] +
                       k[8] * s2[s + c2];
    sum = sum < 0 ? 0 : sum;
    const Product q = (Product(std::uint32_t(sum)) * magic) >> shift;
    dst[s] = T(q > kTop ? kTop : q);
  }
}

}  // namespace

void SMOOTH_ENTRY(Smooth3x3Bytes)(const std::uint8_t* __restrict s0,
                                  const std::uint8_t* __restrict s1,
                                  const std::uint8_t* __restrict s2, std::uint8_t* __restrict dst,
                                  long first, long last, long ch, const std::int32_t* k,
                                  std::uint32_t magic, int shift) {
  Smooth3x3<std::uint8_t, std::uint32_t>(s0, s1, s2, dst, first, last, ch, k, magic, shift);
}

void SMOOTH_ENTRY(Smooth3x3Words)(const std::uint16_t* __restrict s0,
                                  const std::uint16_t* __restrict s1,
                                  const std::uint16_t* __restrict s2, std::uint16_t* __restrict dst,
                                  long first, long last, long ch, const std::int32_t* k,
                                  std::uint32_t magic, int shift) {
  Smooth3x3<std::uint16_t, std::uint64_t>(s0, s1, s2, dst, first, last, ch, k, magic, shift);
}

#undef SMOOTH_ENTRY
