// One width of the packing routines of PackBits.h. The file that includes
// this sets PACKBITS_BYTES (16, 32 or 64) and is compiled for processors
// of that width; all but the entry points stay in an unnamed namespace, so
// the builds never share a symbol.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/twain/PackBits.h"

#define PACKBITS_JOIN2(name, bytes) name##bytes
#define PACKBITS_JOIN(name, bytes) PACKBITS_JOIN2(name, bytes)
#define PACKBITS_ENTRY(name) PACKBITS_JOIN(name, PACKBITS_BYTES)

namespace {

constexpr UInt32 kLaneCount = PACKBITS_BYTES;
using Mask = UInt64;  // one bit a lane, lane 0 lowest
constexpr Mask kAllLanes = kLaneCount == 64 ? ~Mask(0) : (Mask(1) << kLaneCount) - 1;

#if PACKBITS_BYTES == 64
using Vector = __m512i;
inline Vector Load(const UInt8* p) { return _mm512_loadu_si512(p); }
inline Vector Spread(UInt8 value) { return _mm512_set1_epi8(static_cast<char>(value)); }
inline Mask Equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
#elif PACKBITS_BYTES == 32
using Vector = __m256i;
inline Vector Load(const UInt8* p) {
  return _mm256_loadu_si256(reinterpret_cast<const Vector*>(p));
}
inline Vector Spread(UInt8 value) { return _mm256_set1_epi8(static_cast<char>(value)); }
inline Mask Equal(Vector a, Vector b) {
  return static_cast<UInt32>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
}
#else
using Vector = __m128i;
inline Vector Load(const UInt8* p) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(p)); }
inline Vector Spread(UInt8 value) { return _mm_set1_epi8(static_cast<char>(value)); }
inline Mask Equal(Vector a, Vector b) {
  return static_cast<UInt32>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}
#endif

inline UInt32 FirstLane(Mask m) { return static_cast<UInt32>(__builtin_ctzll(m)); }

// From src[i + 1] on, the first byte unlike src[i] before end, or end.
inline UInt32 RunEnd(const UInt8* src, UInt32 i, UInt32 end, UInt32 count) {
  const Vector value = Spread(src[i]);
  UInt32 j = i + 1;
  while (j < end && j + kLaneCount <= count) {
    const Mask differ = ~Equal(Load(src + j), value) & kAllLanes;
    if (differ) return std::min(j + FirstLane(differ), end);
    j += kLaneCount;
  }
  while (j < end && src[j] == src[i]) ++j;
  return std::min(j, end);
}

// From src[i + 1] on, the first place before end where three equal bytes
// start, or end.
inline UInt32 LiteralEnd(const UInt8* src, UInt32 i, UInt32 end, UInt32 count) {
  UInt32 j = i + 1;
  while (j < end && j + kLaneCount + 2 <= count) {
    const Vector here = Load(src + j);
    const Mask triple = Equal(here, Load(src + j + 1)) & Equal(here, Load(src + j + 2));
    if (triple) return std::min(j + FirstLane(triple), end);
    j += kLaneCount;
  }
  while (j < end && !(j + 2 < count && src[j] == src[j + 1] && src[j] == src[j + 2])) ++j;
  return std::min(j, end);
}

#if PACKBITS_BYTES >= 32
// For each of three 16-byte pieces of 16 pixels and each component: where
// the component's samples lie in the piece (0x80 for none), twice, for the
// two halves of a 32-byte register.
struct SplitTable {
  alignas(32) UInt8 lanes[3][3][32];
};
constexpr SplitTable MakeSplitTable() {
  SplitTable t{};
  for (UInt32 piece = 0; piece < 3; ++piece)
    for (UInt32 component = 0; component < 3; ++component)
      for (UInt32 lane = 0; lane < 32; ++lane) {
        const UInt32 at = 3 * (lane % 16) + component;
        t.lanes[piece][component][lane] = static_cast<UInt8>(at / 16 == piece ? at % 16 : 0x80);
      }
  return t;
}
constexpr SplitTable kSplit = MakeSplitTable();

// 32 pixels: pixels 0-15 in the low halves, 16-31 in the high halves.
inline __m256i Halves(const UInt8* low) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48)), 1);
}
#endif

}  // namespace

UInt32 PACKBITS_ENTRY(PackBitsRow)(const UInt8* src, UInt32 count, UInt8* out) {
  UInt8* o = out;
  UInt32 i = 0;
  while (i < count) {
    const UInt32 end = std::min(i + 128, count);
    const UInt32 run = RunEnd(src, i, end, count) - i;
    if (run >= 3) {
      o[0] = static_cast<UInt8>(257 - run);
      o[1] = src[i];
      o += 2;
      i += run;
      continue;
    }
    const UInt32 literal = LiteralEnd(src, i, end, count) - i;
    o[0] = static_cast<UInt8>(literal - 1);
    // A whole 128 is copied where the row has it: the room past the packed
    // bytes takes the rest.
    if (i + 128 <= count) {
      std::memcpy(o + 1, src + i, 128);
    } else {
      std::memcpy(o + 1, src + i, literal);
    }
    o += literal + 1;
    i += literal;
  }
  return static_cast<UInt32>(o - out);
}

void PACKBITS_ENTRY(SplitRgbRow)(const UInt8* pixels, UInt32 width, UInt8* out) {
  UInt32 x = 0;
#if PACKBITS_BYTES >= 32
  for (; x + 32 <= width; x += 32) {
    const UInt8* p = pixels + 3 * x;
    const __m256i pieces[3] = {Halves(p), Halves(p + 16), Halves(p + 32)};
    for (UInt32 component = 0; component < 3; ++component) {
      __m256i samples = _mm256_setzero_si256();
      for (UInt32 piece = 0; piece < 3; ++piece) {
        const __m256i lanes =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kSplit.lanes[piece][component]));
        samples = _mm256_or_si256(samples, _mm256_shuffle_epi8(pieces[piece], lanes));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + component * width + x), samples);
    }
  }
#endif
  for (; x < width; ++x) {
    const UInt8* pixel = pixels + 3 * x;
    out[x] = pixel[0];
    out[width + x] = pixel[1];
    out[2 * width + x] = pixel[2];
  }
}

#undef PACKBITS_ENTRY
#undef PACKBITS_JOIN
#undef PACKBITS_JOIN2
