// The photo rule's lane counts and colour jump map on 32-byte vectors (this
// file alone is compiled for AVX2; the rule picks them by the processor
// level).
#include "core/filters/DustScratchPhotoKernels.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

VX_LANE_COUNTS_FORMATS(Avx2, 32)

// Channel `C` of the 16 colour pixels in each lane of `block`.
template <int C>
__attribute__((always_inline)) inline __m256i ChannelPlane256(const __m256i* block) {
  static constexpr SShufflePick<3, C> kPick;
  __m256i plane = _mm256_setzero_si256();
  for (int k = 0; k < 3; ++k) {
    const __m128i* at = reinterpret_cast<const __m128i*>(kPick.index[k]);
    const __m256i index = _mm256_broadcastsi128_si256(_mm_loadu_si128(at));
    plane = _mm256_or_si256(plane, _mm256_shuffle_epi8(block[k], index));
  }
  return plane;
}

// The channels of 32 colour pixels added, held at 255: byte p of the result
// adds bytes 3p, 3p + 1 and 3p + 2 of the 96 in `v`.
__attribute__((always_inline)) inline __m256i ChannelSums256(const __m256i* v) {
  // Byte shuffles stay within a lane, so each lane gets the 48 bytes of 16
  // pixels: pixels 0-15 in the low lanes, 16-31 in the high ones.
  const __m256i block[3] = {_mm256_permute2x128_si256(v[0], v[1], 0x30),
                            _mm256_permute2x128_si256(v[0], v[2], 0x21),
                            _mm256_permute2x128_si256(v[1], v[2], 0x30)};
  return _mm256_adds_epu8(_mm256_adds_epu8(ChannelPlane256<0>(block), ChannelPlane256<1>(block)),
                          ChannelPlane256<2>(block));
}

// The levels of 32 pixels of 48-bit colour from `q` (their high bytes), 3
// bytes a pixel in three vectors, packed with their 8-byte quarters in the
// order 0, 2, 1, 3: distances taken byte by byte keep that order, so it is
// put right once on the sums of distances.
__attribute__((always_inline)) inline void ColourLevels256(const UInt8* q, __m256i* levels) {
  for (int j = 0; j < 3; ++j)
    levels[j] = _mm256_packus_epi16(_mm256_srli_epi16(Load256(q + 64 * j), 8),
                                    _mm256_srli_epi16(Load256(q + 64 * j + 32), 8));
}

// JumpMap on 32-byte vectors, for 48-bit colour only: at 3 bytes a pixel
// the scan for possible jumps costs no more than the map and passes over a
// plain background faster. The same map, with the same limits (a threshold
// of at most 255). The line's last pixels short of 32 are tested one by
// one, as the walk tests them, so the reads stop within the line.
void ColourJumpMapAvx2(const UInt8* row, long x0, long x1, const long neighbours[4], int threshold,
                       UInt64* map, UInt64* filled) {
  using F = Format<3, true>;
  const __m256i lowest = _mm256_set1_epi8(char(threshold));
  const long back[4] = {neighbours[0], neighbours[1], neighbours[2], neighbours[3]};
  long j = 0;
  for (long x = x0; x < x1; x += 64, ++j) {
    UInt64 bits = 0;
    for (int h = 0; h < 2; ++h) {
      const long at = x + 32 * h;
      if (at + 32 > x1) {
        for (long i = at; i < x1; ++i) {
          UInt32 left, up;
          JumpSums<3, true>(row + i * F::kBytes, back, &left, &up);
          if (int(left) >= threshold || int(up) >= threshold) bits |= UInt64(1) << (i - x);
        }
        break;
      }
      const UInt8* q = row + at * F::kBytes;
      __m256i own[3], n[3], d[2][3];
      ColourLevels256(q, own);
      for (int k = 0; k < 4; ++k) {
        ColourLevels256(q - back[k], n);
        for (int v = 0; v < 3; ++v)
          d[k / 2][v] = k % 2 ? _mm256_adds_epu8(d[k / 2][v], Apart256(own[v], n[v]))
                              : Apart256(own[v], n[v]);
      }
      for (int v = 0; v < 6; ++v) d[v / 3][v % 3] = _mm256_permute4x64_epi64(d[v / 3][v % 3], 0xD8);
      const __m256i most = _mm256_max_epu8(ChannelSums256(d[0]), ChannelSums256(d[1]));
      bits |= UInt64(UInt32(_mm256_movemask_epi8(AtLeast256(most, lowest)))) << (32 * h);
    }
    map[j] = bits;
    MarkFilled(filled, j, bits);
  }
  map[j] = 1;
  MarkFilled(filled, j, 1);
}

}  // namespace

extern const SPhotoKernels kPhotoKernelsAvx2 = {
    VX_LANE_COUNTERS(Avx2, 32, nullptr, nullptr, nullptr, nullptr, LaneWindowSums32<1>,
                     LaneWindowSums32<3>),
    ColourJumpMapAvx2,
    {},
};

}  // namespace murl2
#endif
