// The text rule's kernels on 32-byte vectors (this file alone is compiled
// for AVX2; the rule picks them by the processor level).
#include "core/filters/DustScratchTextKernels.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

// The first candidates on 32-byte vectors, two to the 64 pixels; the line's last
// pixels short of 64 go to the narrower search, which reads no further.
long NextCandidatesAvx2(const SCandidates& c, long x, long end, UInt64* bits) {
  const __m256i darkLimit = _mm256_set1_epi8(char(c.dark));
  const __m256i lightLimit = _mm256_set1_epi8(char(c.light));
  const __m256i darkWidth = _mm256_set1_epi8(char(c.darkWidth));
  const __m256i lightWidth = _mm256_set1_epi8(char(c.lightWidth));
  for (; x + 64 <= end; x += 64) {
    UInt64 found = 0;
    for (long h = 0; h < 64; h += 32) {
      const long i = x + h;
      const __m256i lo = Load256(c.windowMin + i), hi = Load256(c.windowMax + i),
                    v = Load256(c.levels + i);
      const __m256i spread = _mm256_subs_epu8(hi, lo);
      const __m256i darkest =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, lo), AtLeast256(spread, darkLimit));
      const __m256i lightest =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, hi), AtLeast256(spread, lightLimit));
      // Flat and noisy lines mostly stop here, without the side columns' loads.
      if (_mm256_testz_si256(_mm256_or_si256(darkest, lightest), _mm256_set1_epi8(-1))) continue;
      const __m256i darkLow = _mm256_subs_epu8(hi, darkWidth);
      const __m256i lightHigh = _mm256_adds_epu8(lo, lightWidth);
      const __m256i dark =
          _mm256_and_si256(darkest, _mm256_and_si256(AtLeast256(Load256(c.leftMin + i), darkLow),
                                                     AtLeast256(Load256(c.rightMin + i), darkLow)));
      const __m256i light = _mm256_and_si256(
          lightest, _mm256_and_si256(AtLeast256(lightHigh, Load256(c.leftMax + i)),
                                     AtLeast256(lightHigh, Load256(c.rightMax + i))));
      found |= UInt64(UInt32(_mm256_movemask_epi8(_mm256_or_si256(dark, light)))) << h;
    }
    if (found) {
      *bits = found;
      return x;
    }
  }
  if (x < end) return NextCandidates(c, x, end, bits);
  *bits = 0;
  return end;
}

// A square window's rows outside [low, high] on 32-byte vectors. Each row reads 32 or 64 bytes from
// `start`, past the window's last column: the caller keeps that inside the plane and the room after
// it (the painted ends, four bytes a column).
bool SquareOutsideAvx2(const UInt8* levels, long width, long start, long length, int half, int low,
                       int high, UInt64* bits) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m256i lo = _mm256_set1_epi8(char(low)), range = _mm256_set1_epi8(char(high - low));
  // Bit i for each level of 32 from `q` above the range once `lo` is taken off.
#define VX_ABOVE(q) \
  ~UInt32(_mm256_movemask_epi8(AtLeast256(range, _mm256_sub_epi8(Load256(q), lo))))
  const UInt8* q = levels - half * width + start;
  UInt64 any = 0;
  for (int k = 0; k <= 2 * half; ++k, q += width) {
    UInt64 b = VX_ABOVE(q);
    if (length > 32) b |= UInt64(VX_ABOVE(q + 32)) << 32;
    b &= lanes;
    if (bits) bits[k] = b;
    any |= b;
  }
#undef VX_ABOVE
  return any != 0;
}

// The level bytes of one row on 32-byte vectors: each 16 bytes of 16 pixels' bytes give their
// level bytes by a byte shuffle, 16 pixels to a 128-bit half.
template <int Bytes, int At>
void ReadRowLevelsAvx2(const UInt8* row, UInt32 width, UInt8* out) {
  static constexpr SShufflePick<Bytes, At> kPick;
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  UInt32 x = 0;
  for (; x + 32 <= width; x += 32) {
    const UInt8* q = row + size_t(x) * Bytes;
    __m256i levels = _mm256_setzero_si256();
    for (int k = 0; k < Bytes; ++k) {
      const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(load(q + 16 * k)),
                                                load(q + 16 * (Bytes + k)), 1);
      const __m256i index = _mm256_broadcastsi128_si256(load(kPick.index[k]));
      levels = _mm256_or_si256(levels, _mm256_shuffle_epi8(v, index));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), levels);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

void PairExtremesAvx2(const UInt8* aMin, const UInt8* bMin, const UInt8* aMax, const UInt8* bMax,
                      UInt32 count, UInt8* outMin, UInt8* outMax) {
  using V = __m256i;
  UInt32 x = 0;
  for (; x + 32 <= count; x += 32) {
    const V loA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMin + x));
    const V loB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMin + x));
    const V hiA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMax + x));
    const V hiB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMax + x));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMin + x), _mm256_min_epu8(loA, loB));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMax + x), _mm256_max_epu8(hiA, hiB));
  }
  PairExtremes(aMin + x, bMin + x, aMax + x, bMax + x, count - x, outMin + x, outMax + x);
}

void TripleExtremesAvx2(const UInt8* aMin, const UInt8* bMin, const UInt8* cMin, const UInt8* aMax,
                        const UInt8* bMax, const UInt8* cMax, UInt32 count, UInt8* outMin,
                        UInt8* outMax) {
  using V = __m256i;
  UInt32 x = 0;
  for (; x + 32 <= count; x += 32) {
    const V loA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMin + x));
    const V loB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMin + x));
    const V loC = _mm256_loadu_si256(reinterpret_cast<const V*>(cMin + x));
    const V hiA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMax + x));
    const V hiB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMax + x));
    const V hiC = _mm256_loadu_si256(reinterpret_cast<const V*>(cMax + x));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMin + x),
                        _mm256_min_epu8(_mm256_min_epu8(loA, loB), loC));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMax + x),
                        _mm256_max_epu8(_mm256_max_epu8(hiA, hiB), hiC));
  }
  TripleExtremes(aMin + x, bMin + x, cMin + x, aMax + x, bMax + x, cMax + x, count - x, outMin + x,
                 outMax + x);
}

void ColumnExtremes32(const UInt8* in, UInt32 count, UInt32 width, UInt32 span, UInt8* prefix,
                      UInt8* outMin, UInt8* outMax) {
  ColumnExtremesBody<32>(in, count, width, span, prefix, outMin, outMax);
}

}  // namespace

extern const STextKernels kTextKernelsAvx2 = {
    NextCandidatesAvx2,
    RowsInBand,
    OutsideBits,
    SquareOutsideAvx2,
    // 32-byte rows read up to 31 levels past a window: lines that narrow
    // leave too little room after the plane.
    32,
    {nullptr, nullptr},
    {ReadRowLevelsAvx2<2, 1>, ReadRowLevelsAvx2<3, 1>, ReadRowLevelsAvx2<6, 3>},
    PairExtremesAvx2,
    TripleExtremesAvx2,
    ColumnExtremes32,
    32,
    nullptr,
    &kTextKernelsBase,
};

}  // namespace murl2
#endif
