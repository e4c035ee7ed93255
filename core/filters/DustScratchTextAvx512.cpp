// The text rule's kernels on 64-byte vectors with the byte permutes (this
// file alone is compiled for AVX-512; the rule picks them by the processor
// level).
#include "core/filters/DustScratchTextKernels.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

// Red and blue spread over the border no wider than the band, by gathers: 16 border points at a
// time in 24 bits (each lane the four bytes from the byte before the pixel: red in byte 1, blue in
// byte 3), 8 in 48 bits (the eight from two bytes before: the high bytes of red and blue in bytes 3
// and 7). `ring` holds the border offsets, the last vector padded with the first one, which leaves
// the extremes as they are; the caller makes sure the bytes before the border are in the work
// image.
template <bool Wide>
bool BorderSpreadWithinAvx512(const SInt32* ring, int count, const UInt8* pixel, int spread) {
  __m512i low = _mm512_set1_epi16(-1), high = _mm512_setzero_si512();
  for (int i = 0; i < count; i += Wide ? 8 : 16) {
    const __m512i none = _mm512_setzero_si512();
    __m512i v;
    if constexpr (Wide)
      v = _mm512_mask_i32gather_epi64(
          none, 0xFF, _mm256_load_si256(reinterpret_cast<const __m256i*>(ring + i)), pixel - 2, 1);
    else
      v = _mm512_mask_i32gather_epi32(none, 0xFFFF, _mm512_load_si512(ring + i), pixel - 1, 1);
    v = _mm512_srli_epi16(v, 8);
    low = _mm512_min_epu16(low, v);
    high = _mm512_max_epu16(high, v);
  }
  // Fold to the first 128 bits, then the lanes of a pixel's red and blue together.
  low = _mm512_min_epu16(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0xEE));
  high = _mm512_max_epu16(high, _mm512_maskz_shuffle_i64x2(0xFF, high, high, 0xEE));
  low = _mm512_min_epu16(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0x55));
  high = _mm512_max_epu16(high, _mm512_maskz_shuffle_i64x2(0xFF, high, high, 0x55));
  low = _mm512_min_epu16(low, _mm512_bsrli_epi128(low, 8));
  high = _mm512_max_epu16(high, _mm512_bsrli_epi128(high, 8));
  if constexpr (!Wide) {
    low = _mm512_min_epu16(low, _mm512_bsrli_epi128(low, 4));
    high = _mm512_max_epu16(high, _mm512_bsrli_epi128(high, 4));
  }
  alignas(64) UInt16 lo[32], hi[32];
  _mm512_store_si512(lo, low);
  _mm512_store_si512(hi, high);
  constexpr int kRed = Wide ? 1 : 0, kBlue = Wide ? 3 : 1;
  return hi[kRed] - lo[kRed] + 1 <= spread && hi[kBlue] - lo[kBlue] + 1 <= spread;
}

bool RowsInBandAvx512(const UInt8* top, const UInt8* bottom, long length, int low, int high) {
  const __m512i lo = _mm512_set1_epi8(char(low)), hi = _mm512_set1_epi8(char(high));
  for (long i = 0; i < length; i += 64) {
    const UInt64 lanes = length - i >= 64 ? ~UInt64(0) : (UInt64(1) << (length - i)) - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(lanes, top + i);
    const __m512i b = _mm512_maskz_loadu_epi8(lanes, bottom + i);
    if (_mm512_mask_cmplt_epu8_mask(lanes, a, lo) | _mm512_mask_cmpgt_epu8_mask(lanes, a, hi) |
        _mm512_mask_cmplt_epu8_mask(lanes, b, lo) | _mm512_mask_cmpgt_epu8_mask(lanes, b, hi))
      return false;
  }
  return true;
}

UInt64 OutsideBitsAvx512(const UInt8* q, long length, int low, int high) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m512i v = _mm512_maskz_loadu_epi8(lanes, q);
  return _mm512_mask_cmplt_epu8_mask(lanes, v, _mm512_set1_epi8(char(low))) |
         _mm512_mask_cmpgt_epu8_mask(lanes, v, _mm512_set1_epi8(char(high)));
}

// A square window's rows, from column `start` on for `length` (1 to 64)
// levels: bit i of bits[k], when asked, for each level of row k outside
// [low, high], and whether any is. A masked load a row, with no call or
// branch between rows: the test runs for most candidates.
bool SquareOutsideAvx512(const UInt8* levels, long width, long start, long length, int half,
                         int low, int high, UInt64* bits) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m512i lo = _mm512_set1_epi8(char(low)), range = _mm512_set1_epi8(char(high - low));
  const UInt8* q = levels - half * width + start;
  UInt64 any = 0;
  for (int k = 0; k <= 2 * half; ++k, q += width) {
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, q);
    const UInt64 b = _mm512_mask_cmpgt_epu8_mask(lanes, _mm512_sub_epi8(v, lo), range);
    if (bits) bits[k] = b;
    any |= b;
  }
  return any != 0;
}

// Where the level byte (byte `At` of `Bytes`) of each of 64 pixels lies: in
// which 128 bytes of theirs, and where in those.
template <int Bytes, int At>
struct SLevelPick {
  static constexpr int kParts = (64 * Bytes + 127) / 128;
  UInt8 index[kParts][64] = {};
  UInt64 lanes[kParts] = {};
  constexpr SLevelPick() {
    for (int i = 0; i < 64; ++i) {
      const int b = Bytes * i + At;
      index[b / 128][i] = UInt8(b % 128);
      lanes[b / 128] |= UInt64(1) << i;
    }
  }
};

// The level bytes of one row, 64 pixels at a time by byte permutes.
template <int Bytes, int At>
void ReadRowLevelsVbmi(const UInt8* row, UInt32 width, UInt8* out) {
  static constexpr SLevelPick<Bytes, At> kPick;
  UInt32 x = 0;
  for (; x + 64 <= width; x += 64) {
    const UInt8* q = row + size_t(x) * Bytes;
    __m512i levels = _mm512_setzero_si512();
    for (int k = 0; k < kPick.kParts; ++k) {
      const __m512i low = _mm512_loadu_si512(q + 128 * k);
      const __m512i high = 128 * k + 64 < 64 * Bytes ? _mm512_loadu_si512(q + 128 * k + 64) : low;
      const __m512i index = _mm512_loadu_si512(kPick.index[k]);
      levels = _mm512_mask_blend_epi8(kPick.lanes[k], levels,
                                      _mm512_permutex2var_epi8(low, index, high));
    }
    _mm512_storeu_si512(out + x, levels);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

// Pair extremes; the last vector of a row is masked, so no scalar tail is left.
void PairExtremesAvx512(const UInt8* aMin, const UInt8* bMin, const UInt8* aMax, const UInt8* bMax,
                        UInt32 count, UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt64 lanes = count - x >= 64 ? ~UInt64(0) : (UInt64(1) << (count - x)) - 1;
    const __m512i loA = _mm512_maskz_loadu_epi8(lanes, aMin + x);
    const __m512i loB = _mm512_maskz_loadu_epi8(lanes, bMin + x);
    const __m512i hiA = _mm512_maskz_loadu_epi8(lanes, aMax + x);
    const __m512i hiB = _mm512_maskz_loadu_epi8(lanes, bMax + x);
    _mm512_mask_storeu_epi8(outMin + x, lanes, _mm512_min_epu8(loA, loB));
    _mm512_mask_storeu_epi8(outMax + x, lanes, _mm512_max_epu8(hiA, hiB));
  }
}

void TripleExtremesAvx512(const UInt8* aMin, const UInt8* bMin, const UInt8* cMin,
                          const UInt8* aMax, const UInt8* bMax, const UInt8* cMax, UInt32 count,
                          UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt64 lanes = count - x >= 64 ? ~UInt64(0) : (UInt64(1) << (count - x)) - 1;
    const __m512i loA = _mm512_maskz_loadu_epi8(lanes, aMin + x);
    const __m512i loB = _mm512_maskz_loadu_epi8(lanes, bMin + x);
    const __m512i loC = _mm512_maskz_loadu_epi8(lanes, cMin + x);
    const __m512i hiA = _mm512_maskz_loadu_epi8(lanes, aMax + x);
    const __m512i hiB = _mm512_maskz_loadu_epi8(lanes, bMax + x);
    const __m512i hiC = _mm512_maskz_loadu_epi8(lanes, cMax + x);
    _mm512_mask_storeu_epi8(outMin + x, lanes, _mm512_min_epu8(_mm512_min_epu8(loA, loB), loC));
    _mm512_mask_storeu_epi8(outMax + x, lanes, _mm512_max_epu8(_mm512_max_epu8(hiA, hiB), hiC));
  }
}

void ColumnExtremes64(const UInt8* in, UInt32 count, UInt32 width, UInt32 span, UInt8* prefix,
                      UInt8* outMin, UInt8* outMax) {
  ColumnExtremesBody<64>(in, count, width, span, prefix, outMin, outMax);
}

// A line's window extremes from its column extremes, 64 windows at a time
// in registers: the 64 + 2n levels they cover
// lie in two vectors, and each pass shifts the pair by byte permutes, so
// nothing goes back to memory between the passes (n at most 32). The second
// vector's shift takes its own lanes round again: those lanes are past what
// the windows read. Past the line's end the loads give 0, which only
// windows past the last reach.
void LineExtremesVbmi(const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n, UInt8* outMin,
                      UInt8* outMax) {
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  const UInt32 count = width + 1 - span;
  const __m512i iota = _mm512_loadu_si512(kLaneIndex);
  __m512i doubling[6];
  int passes = 0;
  UInt32 k = 1;
  for (; 3 * k < span; k *= 2)
    doubling[passes++] = _mm512_add_epi8(iota, _mm512_set1_epi8(char(k)));
  const __m512i byK = _mm512_add_epi8(iota, _mm512_set1_epi8(char(k)));
  const __m512i byShift = _mm512_add_epi8(iota, _mm512_set1_epi8(char(span - k)));
  const bool pair = 2 * k >= span;
  const auto mask = [](UInt32 bytes) {
    return bytes >= 64 ? ~UInt64(0) : (UInt64(1) << bytes) - 1;
  };
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt32 left = width - x;
    const UInt64 first = mask(left), second = left > 64 ? mask(left - 64) : 0;
    __m512i a0 = _mm512_maskz_loadu_epi8(first, lo + x);
    __m512i a1 = _mm512_maskz_loadu_epi8(second, lo + x + 64);
    __m512i b0 = _mm512_maskz_loadu_epi8(first, hi + x);
    __m512i b1 = _mm512_maskz_loadu_epi8(second, hi + x + 64);
    for (int i = 0; i < passes; ++i) {
      const __m512i by = doubling[i];
      a0 = _mm512_min_epu8(a0, _mm512_permutex2var_epi8(a0, by, a1));
      b0 = _mm512_max_epu8(b0, _mm512_permutex2var_epi8(b0, by, b1));
      // The masked form: GCC's plain one passes an undefined source.
      a1 = _mm512_min_epu8(a1, _mm512_maskz_permutexvar_epi8(~UInt64(0), by, a1));
      b1 = _mm512_max_epu8(b1, _mm512_maskz_permutexvar_epi8(~UInt64(0), by, b1));
    }
    __m512i wMin = _mm512_min_epu8(a0, _mm512_permutex2var_epi8(a0, byShift, a1));
    __m512i wMax = _mm512_max_epu8(b0, _mm512_permutex2var_epi8(b0, byShift, b1));
    if (!pair) {
      wMin = _mm512_min_epu8(wMin, _mm512_permutex2var_epi8(a0, byK, a1));
      wMax = _mm512_max_epu8(wMax, _mm512_permutex2var_epi8(b0, byK, b1));
    }
    const UInt64 lanes = mask(count - x);
    _mm512_mask_storeu_epi8(outMin + n + x, lanes, wMin);
    _mm512_mask_storeu_epi8(outMax + n + x, lanes, wMax);
  }
}

}  // namespace

// The candidate search stays at 32 bytes: on the A4 page the 64-byte one
// gained too little over it to keep.
extern const STextKernels kTextKernelsAvx512 = {
    nullptr,
    RowsInBandAvx512,
    OutsideBitsAvx512,
    SquareOutsideAvx512,
    0,
    {BorderSpreadWithinAvx512<false>, BorderSpreadWithinAvx512<true>},
    {ReadRowLevelsVbmi<2, 1>, ReadRowLevelsVbmi<3, 1>, ReadRowLevelsVbmi<6, 3>},
    PairExtremesAvx512,
    TripleExtremesAvx512,
    ColumnExtremes64,
    64,
    LineExtremesVbmi,
    &kTextKernelsAvx2,
};

}  // namespace murl2
#endif
