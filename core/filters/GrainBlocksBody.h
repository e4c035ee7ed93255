// The block routines' body, compiled once for each instruction set by the file
// that includes it (GRAIN_BLOCK_BYTES: the vector width in bytes;
// GRAIN_BLOCK_ENTRY: the names of its entry points). Everything else stays in
// an unnamed namespace, so the two builds never share a symbol.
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
  return Lanes(
      _mm_srai_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(b, b), _mm_unpacklo_epi8(b, b)), 24));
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
  const __m128i lo =
      _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(ai)),
                                        _mm256_cvtepi32_pd(_mm256_castsi256_si128(bi))));
  const __m128i hi =
      _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(ai, 1)),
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

inline __attribute__((always_inline)) Lanes Distance(Lanes a, Lanes b) {
#ifdef __AVX2__
  return Lanes(_mm256_abs_epi32(__m256i(a - b)));
#else
  const Lanes t = a - b, sign = t >> 31;
  return (t ^ sign) - sign;
#endif
}

// Stores kV lanes, each within the sample's range, as samples.
template <class Sample>
inline __attribute__((always_inline)) void Store(Lanes v, Sample* p) {
#ifdef __AVX2__
  const __m256i x = __m256i(v);
  const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
  if constexpr (sizeof(Sample) == 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), w);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
#else
  const __m128i x = __m128i(v);
  if constexpr (sizeof(Sample) == 2) {
    // No unsigned 32-to-16 pack here: move the range down and back up.
    const __m128i w = _mm_packs_epi32(_mm_sub_epi32(x, _mm_set1_epi32(32768)), x);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_xor_si128(w, _mm_set1_epi16(-32768)));
  } else {
    const __m128i w = _mm_packs_epi32(x, x);
    const SInt32 four = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
    __builtin_memcpy(p, &four, 4);
  }
#endif
}

// The similarity-weighted mean of kM pixels from x on, in every channel. The
// pixel itself counts with weight 100; the sums stay below 2^31.
#ifdef __AVX2__
// The levels' differences of 16 pixels fit 16-bit lanes: one instruction
// each for two groups of kV.
constexpr int kH = 2;
template <class Sample, int C>
inline __attribute__((always_inline)) void Means(const BlockRow& r, UInt32 x,
                                                 Lanes (&mean)[C][kH]) {
  __m256i level[C];
  Lanes sum[C][kH];
  for (int c = 0; c < C; ++c) {
    level[c] =
        _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.level[c] + x)));
    for (int h = 0; h < kH; ++h) sum[c][h] = Samples<Sample>(r.sample[c], x + h * kV) * 100;
  }
  Lanes total[kH] = {Splat<Lanes>(100), Splat<Lanes>(100)};
  const UInt32 n = r.seepPoints;
  for (UInt32 i = 0; i < n; ++i) {
    __m256i d = _mm256_setzero_si256();
    for (int c = 0; c < C; ++c) {
      const __m256i q = _mm256_cvtepi8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.seepLevel[c * n + i] + x)));
      d = _mm256_add_epi16(d, _mm256_abs_epi16(_mm256_sub_epi16(q, level[c])));
    }
    const Lanes w[kH] = {
        Weights(r.weight, Lanes(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(d)))),
        Weights(r.weight, Lanes(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(d, 1))))};
    for (int c = 0; c < C; ++c)
      for (int h = 0; h < kH; ++h)
        sum[c][h] += w[h] * Samples<Sample>(r.seepSample[c * n + i], x + h * kV);
    for (int h = 0; h < kH; ++h) total[h] += w[h];
  }
  for (int c = 0; c < C; ++c)
    for (int h = 0; h < kH; ++h) mean[c][h] = Divide(sum[c][h], total[h]);
}
#else
constexpr int kH = 1;
template <class Sample, int C>
inline __attribute__((always_inline)) void Means(const BlockRow& r, UInt32 x,
                                                 Lanes (&mean)[C][kH]) {
  Lanes level[C], sum[C];
  for (int c = 0; c < C; ++c) {
    level[c] = Levels(r.level[c] + x);
    sum[c] = Samples<Sample>(r.sample[c], x) * 100;
  }
  Lanes total = Splat<Lanes>(100);
  const UInt32 n = r.seepPoints;
  for (UInt32 i = 0; i < n; ++i) {
    Lanes d = Splat<Lanes>(0);
    for (int c = 0; c < C; ++c) d += Distance(Levels(r.seepLevel[c * n + i] + x), level[c]);
    const Lanes w = Weights(r.weight, d);
    for (int c = 0; c < C; ++c) sum[c] += w * Samples<Sample>(r.seepSample[c * n + i], x);
    total += w;
  }
  for (int c = 0; c < C; ++c) mean[c][0] = Divide(sum[c], total);
}
#endif
constexpr int kM = kH * kV;  // pixels a call of Means averages

// Byte counters hold up to this many points; wider windows add them into
// 16-bit counters after each run of this many.
constexpr UInt32 kByteRun = 127;

// The kW 16-bit lanes of two vectors' worth of bytes, and back.
inline __attribute__((always_inline)) void Widen(Bytes b, Bytes* low, Bytes* high) {
#ifdef __AVX2__
  *low = Bytes(_mm256_cvtepi8_epi16(_mm256_castsi256_si128(__m256i(b))));
  *high = Bytes(_mm256_cvtepi8_epi16(_mm256_extracti128_si256(__m256i(b), 1)));
#else
  *low = Bytes(_mm_srai_epi16(_mm_unpacklo_epi8(__m128i(b), __m128i(b)), 8));
  *high = Bytes(_mm_srai_epi16(_mm_unpackhi_epi8(__m128i(b), __m128i(b)), 8));
#endif
}
inline __attribute__((always_inline)) Bytes Narrow(Bytes low, Bytes high) {
#ifdef __AVX2__
  return Bytes(_mm256_permute4x64_epi64(_mm256_packs_epi16(__m256i(low), __m256i(high)), 0xD8));
#else
  return Bytes(_mm_packs_epi16(__m128i(low), __m128i(high)));
#endif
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
  typedef SInt16 Words __attribute__((vector_size(kW)));
  const UInt32 n = r.histPoints;
  Bytes any = Splat<Bytes>(0);
  for (int c = 0; c < C; ++c) {
    const Bytes p = Load<Bytes>(r.level[c] + x);
    const SInt8* const* points = r.histLevel + c * n;
    Bytes e;
    if (n <= kByteRun) {
      Bytes below = Splat<Bytes>(0), above = Splat<Bytes>(0);
      for (UInt32 i = 0; i < n; ++i) {
        const Bytes q = Load<Bytes>(points[i] + x);
        below -= q < p;
        above -= q > p;
      }
      const Bytes limit = Splat<Bytes>(SInt8(r.limit));
      e = (below < limit) | (above < limit);
    } else {
      Words below16[2] = {Splat<Words>(0), Splat<Words>(0)};
      Words above16[2] = {Splat<Words>(0), Splat<Words>(0)};
      for (UInt32 i0 = 0; i0 < n; i0 += kByteRun) {
        const UInt32 i1 = n - i0 < kByteRun ? n : i0 + kByteRun;
        Bytes below = Splat<Bytes>(0), above = Splat<Bytes>(0);
        for (UInt32 i = i0; i < i1; ++i) {
          const Bytes q = Load<Bytes>(points[i] + x);
          below -= q < p;
          above -= q > p;
        }
        Bytes part[2];
        Widen(below, &part[0], &part[1]);
        below16[0] += Words(part[0]);
        below16[1] += Words(part[1]);
        Widen(above, &part[0], &part[1]);
        above16[0] += Words(part[0]);
        above16[1] += Words(part[1]);
      }
      const Words limit = Splat<Words>(SInt16(r.limit));
      e = Narrow(Bytes((below16[0] < limit) | (above16[0] < limit)),
                 Bytes((below16[1] < limit) | (above16[1] < limit)));
    }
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
  const Sample* own[C];
  Sample* result[C];
  for (int c = 0; c < C; ++c) {
    own[c] = static_cast<const Sample*>(r.sample[c]);
    result[c] = static_cast<Sample*>(r.result[c]);
  }
  SInt8 extreme[C][kW];
  for (UInt32 x = r.x0; x < r.x1; x += kW) {
    if (!Extremes<C>(r, x, extreme)) {
      for (int c = 0; c < C; ++c) __builtin_memcpy(result[c] + x, own[c] + x, kW * sizeof(Sample));
      continue;
    }
    for (UInt32 s = 0; s < UInt32(kW) && x + s < r.x1; s += kM) {
      bool hit = false;
      for (int c = 0; c < C; ++c)
        for (int k = 0; k < kM; k += 4) {
          SInt32 part;
          __builtin_memcpy(&part, extreme[c] + s + k, 4);
          hit = hit || part != 0;
        }
      if (!hit) {
        for (int c = 0; c < C; ++c)
          __builtin_memcpy(result[c] + x + s, own[c] + x + s, kM * sizeof(Sample));
        continue;
      }
      Lanes mean[C][kH];
      Means<Sample, C>(r, x + s, mean);
      for (int c = 0; c < C; ++c)
        for (int h = 0; h < kH; ++h) {
          const UInt32 at = s + h * kV;
          const Lanes keep = Levels(extreme[c] + at);  // -1 where the mean replaces the pixel
          Store((mean[c][h] & keep) | (Samples<Sample>(own[c], x + at) & ~keep),
                result[c] + x + at);
        }
    }
  }
  Interleave<Sample, C>(r);
}

// One ring row into its planes; all channels in one pass, so the compiler
// can turn it into shuffles.
template <class Sample>
inline __attribute__((always_inline)) SInt8 Biased(Sample v) {
  return SInt8((sizeof(Sample) == 1 ? v : v >> 8) ^ 0x80);
}

#ifdef __AVX2__
// Byte shuffles that gather one channel of 48 bytes of colour pixels from
// each of their three 16-byte parts.
struct Shuffles {
  UInt8 m[3][3][16];  // [channel][part]
};
constexpr Shuffles MakeShuffles(int sampleBytes) {
  Shuffles r{};
  for (int ch = 0; ch < 3; ++ch)
    for (int part = 0; part < 3; ++part)
      for (int k = 0; k < 16; ++k) {
        const int sample = 3 * (k / sampleBytes) + ch;
        const int byte = sample * sampleBytes + k % sampleBytes;
        r.m[ch][part][k] = UInt8(byte / 16 == part ? byte % 16 : 0x80);
      }
  return r;
}
constexpr Shuffles kShuffles8 = MakeShuffles(1), kShuffles16 = MakeShuffles(2);

// Splits whole groups of 48 bytes; returns the pixels done.
template <class Sample>
UInt32 SplitColour(const Sample* in, UInt32 width, SInt8* const* level, void* const* sample) {
  constexpr UInt32 kPixels = 16 / sizeof(Sample);
  const Shuffles& sh = sizeof(Sample) == 1 ? kShuffles8 : kShuffles16;
  __m128i mask[3][3];
  for (int ch = 0; ch < 3; ++ch)
    for (int part = 0; part < 3; ++part)
      mask[ch][part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sh.m[ch][part]));
  const __m128i bias = _mm_set1_epi8(-128);
  UInt32 x = 0;
  for (; x + kPixels <= width; x += kPixels) {
    const __m128i* p = reinterpret_cast<const __m128i*>(in + 3 * size_t(x));
    const __m128i part[3] = {_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2)};
    for (int ch = 0; ch < 3; ++ch) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(part[0], mask[ch][0]),
                                                  _mm_shuffle_epi8(part[1], mask[ch][1])),
                                     _mm_shuffle_epi8(part[2], mask[ch][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<Sample*>(sample[ch]) + x), v);
      if constexpr (sizeof(Sample) == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(level[ch] + x), _mm_xor_si128(v, bias));
      } else {
        const __m128i high = _mm_packus_epi16(_mm_srli_epi16(v, 8), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(level[ch] + x), _mm_xor_si128(high, bias));
      }
    }
  }
  return x;
}
#endif

template <class Sample, int C>
void Split(const void* row, UInt32 width, SInt8* const* level, void* const* sample) {
  const Sample* __restrict in = static_cast<const Sample*>(row);
  SInt8* __restrict l0 = level[0];
  Sample* __restrict s0 = static_cast<Sample*>(sample[0]);
  if constexpr (C == 1) {
    for (UInt32 x = 0; x < width; ++x) {
      s0[x] = in[x];
      l0[x] = Biased(in[x]);
    }
  } else {
    SInt8* __restrict l1 = level[1];
    SInt8* __restrict l2 = level[2];
    Sample* __restrict s1 = static_cast<Sample*>(sample[1]);
    Sample* __restrict s2 = static_cast<Sample*>(sample[2]);
    UInt32 x = 0;
#ifdef __AVX2__
    x = SplitColour(in, width, level, sample);
#endif
    for (; x < width; ++x) {
      const Sample a = in[3 * size_t(x)], b = in[3 * size_t(x) + 1], c = in[3 * size_t(x) + 2];
      s0[x] = a;
      s1[x] = b;
      s2[x] = c;
      l0[x] = Biased(a);
      l1[x] = Biased(b);
      l2[x] = Biased(c);
    }
  }
}

}  // namespace

// The entry points of this build, named by GRAIN_BLOCK_ENTRY.
void GRAIN_BLOCK_ENTRY(BlockRow)(const BlockRow& row, UInt32 channels, UInt32 bits) {
  if (channels == 1)
    bits == 8 ? Row<UInt8, 1>(row) : Row<UInt16, 1>(row);
  else
    bits == 8 ? Row<UInt8, 3>(row) : Row<UInt16, 3>(row);
}

void GRAIN_BLOCK_ENTRY(SplitRow)(const void* row, UInt32 width, UInt32 channels, UInt32 bits,
                                 SInt8* const* level, void* const* sample) {
  if (channels == 1)
    bits == 8 ? Split<UInt8, 1>(row, width, level, sample)
              : Split<UInt16, 1>(row, width, level, sample);
  else
    bits == 8 ? Split<UInt8, 3>(row, width, level, sample)
              : Split<UInt16, 3>(row, width, level, sample);
}

}  // namespace gercg
