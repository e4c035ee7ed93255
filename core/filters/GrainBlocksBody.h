// The block routines' body, compiled once for each instruction set by the file
// that includes it (GRAIN_BLOCK_BYTES: the vector width in bytes). Everything
// stays in an unnamed namespace, so the two builds never share a symbol.
#pragma once

#include <immintrin.h>

#include "core/filters/GrainBlocks.h"

namespace gercg {
namespace {

constexpr int kW = GRAIN_BLOCK_BYTES;  // pixels counted at once, one byte each
constexpr int kV = kW / 4;             // pixels averaged at once, 32 bits each

typedef SInt8 Bytes __attribute__((vector_size(kW)));
typedef SInt32 Lanes __attribute__((vector_size(kW)));

template <class V, class T>
inline __attribute__((always_inline)) V Load(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
inline __attribute__((always_inline)) V Splat(T t) {
  V v;
  for (unsigned i = 0; i < sizeof v / sizeof v[0]; ++i) v[i] = t;
  return v;
}

// Widening loads of kV levels (signed bytes) or samples; the compilers'
// generic conversions go through scalars here.
inline __attribute__((always_inline)) Lanes Levels(const SInt8* p) {
#ifdef __AVX2__
  return Lanes(_mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
#else
  SInt32 four;
  __builtin_memcpy(&four, p, 4);
  const __m128i b = _mm_cvtsi32_si128(four);
  return Lanes(_mm_srai_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(b, b), _mm_unpacklo_epi8(b, b)), 24));
#endif
}

template <class Sample>
inline __attribute__((always_inline)) Lanes Samples(const void* plane, UInt32 x) {
  const Sample* p = static_cast<const Sample*>(plane) + x;
#ifdef __AVX2__
  if constexpr (sizeof(Sample) == 1)
    return Lanes(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  else
    return Lanes(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
#else
  const __m128i zero = _mm_setzero_si128();
  if constexpr (sizeof(Sample) == 1) {
    SInt32 four;
    __builtin_memcpy(&four, p, 4);
    return Lanes(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero));
  } else {
    return Lanes(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero));
  }
#endif
}

// a / b in every lane, for 0 <= a < 2^31 and 0 < b: a double quotient
// truncates to the exact one there.
inline __attribute__((always_inline)) Lanes Divide(Lanes a, Lanes b) {
#ifdef __AVX2__
  const __m256i ai = __m256i(a), bi = __m256i(b);
  const __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(ai)),
                                                       _mm256_cvtepi32_pd(_mm256_castsi256_si128(bi))));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(ai, 1)),
                                                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(bi, 1))));
  return Lanes(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
#else
  const __m128i ai = __m128i(a), bi = __m128i(b);
  const __m128i lo = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(ai), _mm_cvtepi32_pd(bi)));
  const __m128i hi = _mm_cvttpd_epi32(
      _mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(ai, 8)), _mm_cvtepi32_pd(_mm_srli_si128(bi, 8))));
  return Lanes(_mm_unpacklo_epi64(lo, hi));
#endif
}

inline __attribute__((always_inline)) Lanes Weights(const SInt32* table, Lanes d) {
#ifdef __AVX2__
  static_assert(kV == 8);
  return Lanes(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), __m256i(d), 4));
#else
  Lanes w;
  for (int k = 0; k < kV; ++k) w[k] = table[d[k]];
  return w;
#endif
}

// The similarity-weighted mean of kV pixels from x on, in every channel. The
// pixel itself counts with weight 100; the sums stay below 2^31.
template <class Sample, int C>
inline __attribute__((always_inline)) void Means(const BlockRow& r, UInt32 x, Lanes* mean) {
  Lanes level[C], sum[C];
  for (int c = 0; c < C; ++c) {
    level[c] = Levels(r.level[c] + x);
    sum[c] = Samples<Sample>(r.sample[c], x) * 100;
  }
  Lanes total = Splat<Lanes>(100);
  const UInt32 n = r.seepPoints;
  for (UInt32 i = 0; i < n; ++i) {
    Lanes d = Splat<Lanes>(0);
    for (int c = 0; c < C; ++c) {
      const Lanes t = Levels(r.seepLevel[c * n + i] + x) - level[c];
      const Lanes sign = t >> 31;
      d += (t ^ sign) - sign;
    }
    const Lanes w = Weights(r.weight, d);
    for (int c = 0; c < C; ++c) sum[c] += w * Samples<Sample>(r.seepSample[c * n + i], x);
    total += w;
  }
  for (int c = 0; c < C; ++c) mean[c] = Divide(sum[c], total);
}

// Marks the extremes among kW pixels from x on, per channel (-1 or 0); true
// when there is one in any channel.
template <int C>
inline __attribute__((always_inline)) bool Extremes(const BlockRow& r, UInt32 x,
                                                    SInt8 (*extreme)[kW]) {
  if (r.all) {
    for (int c = 0; c < C; ++c) __builtin_memset(extreme[c], -1, kW);
    return true;
  }
  const Bytes limit = Splat<Bytes>(SInt8(r.limit));
  const UInt32 n = r.histPoints;
  Bytes any = Splat<Bytes>(0);
  for (int c = 0; c < C; ++c) {
    const Bytes p = Load<Bytes>(r.level[c] + x);
    Bytes below = Splat<Bytes>(0), above = Splat<Bytes>(0);
    const SInt8* const* points = r.histLevel + c * n;
    for (UInt32 i = 0; i < n; ++i) {
      const Bytes q = Load<Bytes>(points[i] + x);
      below -= q < p;
      above -= q > p;
    }
    const Bytes e = (below < limit) | (above < limit);
    __builtin_memcpy(extreme[c], &e, kW);
    any |= e;
  }
  SInt64 folded = 0;
  for (int k = 0; k < kW; k += 8) {
    SInt64 part;
    __builtin_memcpy(&part, reinterpret_cast<const SInt8*>(&any) + k, 8);
    folded |= part;
  }
  return folded != 0;
}

template <class Sample, int C>
void Row(const BlockRow& r) {
  Sample* out = static_cast<Sample*>(r.out);
  const Sample* own[C];
  for (int c = 0; c < C; ++c) own[c] = static_cast<const Sample*>(r.sample[c]);
  SInt8 extreme[C][kW];
  for (UInt32 x = r.x0; x < r.x1; x += kW) {
    const UInt32 n = r.x1 - x < UInt32(kW) ? r.x1 - x : UInt32(kW);
    const bool any = Extremes<C>(r, x, extreme);
    for (UInt32 s = 0; s < n; s += kV) {
      const UInt32 m = n - s < UInt32(kV) ? n - s : UInt32(kV);
      Sample* o = out + size_t(x + s) * C;
      bool hit = false;
      for (int c = 0; c < C && any; ++c) {
        SInt64 part = 0;
        __builtin_memcpy(&part, extreme[c] + s, kV);
        hit = hit || part != 0;
      }
      if (!hit) {
        for (UInt32 k = 0; k < m; ++k)
          for (int c = 0; c < C; ++c) o[k * C + c] = own[c][x + s + k];
        continue;
      }
      Lanes mean[C];
      Means<Sample, C>(r, x + s, mean);
      for (UInt32 k = 0; k < m; ++k)
        for (int c = 0; c < C; ++c)
          o[k * C + c] = extreme[c][s + k] ? Sample(mean[c][k]) : own[c][x + s + k];
    }
  }
}

inline void Dispatch(const BlockRow& row, UInt32 channels, UInt32 bits) {
  if (channels == 1)
    bits == 8 ? Row<UInt8, 1>(row) : Row<UInt16, 1>(row);
  else
    bits == 8 ? Row<UInt8, 3>(row) : Row<UInt16, 3>(row);
}

}  // namespace
}  // namespace gercg
