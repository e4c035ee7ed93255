// The block routines for processors with AVX-512 and its byte permutes (this
// file alone is compiled for them; the caller asks the processor first).
// Sixty-four pixels are counted at once; weights come from the weight table
// held in registers, looked up by byte permutes instead of gathers, or taken
// from the weights kept per row; two seep points are multiplied and added by
// one instruction. Ring rows are split into planes here too.

// The compiler's own AVX-512 conversions start from an undefined vector,
// which it then reports as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "core/filters/GrainBlocks.h"

namespace gercg {
namespace {

constexpr UInt32 kW = 64;     // pixels counted at once
constexpr UInt32 kHalf = 32;  // pixels averaged at once, 16 bits each

// Byte counters hold up to this many points; wider windows add them into
// 16-bit counters after each run.
constexpr UInt32 kByteRun = 127;

// Keeps a vector in the register an instruction adds into: without this the
// compiler copies accumulators on every step of some loops.
inline __attribute__((always_inline)) void InPlace(__m512i& v) { __asm__("" : "+v"(v)); }

// Counts one point's levels below and above the pixels' levels.
inline __attribute__((always_inline)) void CountPoint(const SInt8* q, __m512i p, __m512i& below,
                                                      __m512i& above) {
  const __m512i minus = _mm512_set1_epi8(-1);
  const __m512i v = _mm512_loadu_si512(q);
  below = _mm512_mask_sub_epi8(below, _mm512_cmplt_epi8_mask(v, p), below, minus);
  above = _mm512_mask_sub_epi8(above, _mm512_cmpgt_epi8_mask(v, p), above, minus);
  InPlace(below);
  InPlace(above);
}

// The byte counts of a run of points below and above the pixels' levels, in
// every channel: one pointer a point, the other channels' planes a stride on.
template <int C>
inline __attribute__((always_inline)) void CountRun(const SInt8* const* points, UInt32 i0,
                                                    UInt32 i1, UInt32 x, size_t stride,
                                                    const __m512i (&p)[C], __m512i (&below)[C],
                                                    __m512i (&above)[C]) {
  __m512i b0 = _mm512_setzero_si512(), a0 = b0, b1 = b0, a1 = b0, b2 = b0, a2 = b0;
  for (UInt32 i = i0; i < i1; ++i) {
    const SInt8* q = points[i] + x;
    CountPoint(q, p[0], b0, a0);
    if constexpr (C == 3) {
      CountPoint(q + stride, p[1], b1, a1);
      CountPoint(q + 2 * stride, p[2], b2, a2);
    }
  }
  below[0] = b0;
  above[0] = a0;
  if constexpr (C == 3) {
    below[1] = b1;
    above[1] = a1;
    below[2] = b2;
    above[2] = a2;
  }
}

// Adds 64 byte counts to two vectors of 16-bit counts.
inline __attribute__((always_inline)) void Accumulate(__m512i counts, __m512i (&sum)[2]) {
  sum[0] = _mm512_add_epi16(sum[0], _mm512_cvtepu8_epi16(_mm512_castsi512_si256(counts)));
  sum[1] = _mm512_add_epi16(sum[1], _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(counts, 1)));
}

// The extremes among kW pixels from x on, a mask per channel; true when
// there is one in any channel.
template <int C>
inline __attribute__((always_inline)) bool Extremes(const BlockRow& r, UInt32 x,
                                                    __mmask64 (&extreme)[C]) {
  if (r.all) {
    for (int c = 0; c < C; ++c) extreme[c] = ~__mmask64(0);
    return true;
  }
  const UInt32 n = r.histPoints;
  const size_t stride = r.planeStride;
  __m512i p[C], below[C], above[C];
  for (int c = 0; c < C; ++c) p[c] = _mm512_loadu_si512(r.level[c] + x);
  if (n <= kByteRun) {
    CountRun<C>(r.histLevel, 0, n, x, stride, p, below, above);
    const __m512i limit = _mm512_set1_epi8(SInt8(r.limit));
    for (int c = 0; c < C; ++c)
      extreme[c] =
          _mm512_cmplt_epi8_mask(below[c], limit) | _mm512_cmplt_epi8_mask(above[c], limit);
  } else {
    __m512i below16[C][2], above16[C][2];
    for (int c = 0; c < C; ++c)
      below16[c][0] = below16[c][1] = above16[c][0] = above16[c][1] = _mm512_setzero_si512();
    for (UInt32 i0 = 0; i0 < n; i0 += kByteRun) {
      CountRun<C>(r.histLevel, i0, n - i0 < kByteRun ? n : i0 + kByteRun, x, stride, p, below,
                  above);
      for (int c = 0; c < C; ++c) {
        Accumulate(below[c], below16[c]);
        Accumulate(above[c], above16[c]);
      }
    }
    const __m512i limit = _mm512_set1_epi16(SInt16(r.limit));
    for (int c = 0; c < C; ++c) {
      __mmask64 e = 0;
      for (int h = 0; h < 2; ++h)
        e |= __mmask64(_mm512_cmplt_epi16_mask(below16[c][h], limit) |
                       _mm512_cmplt_epi16_mask(above16[c][h], limit))
             << (32 * h);
      extreme[c] = e;
    }
  }
  __mmask64 any = 0;
  for (int c = 0; c < C; ++c) any |= extreme[c];
  return any != 0;
}

// This build's planes hold 16-bit samples moved down by 32768, so they
// multiply as signed numbers. Moving them either way flips the top bit.
inline __attribute__((always_inline)) __m512i Move16(__m512i samples) {
  return _mm512_xor_si512(samples, _mm512_set1_epi16(-32768));
}

// kHalf samples as 16-bit lanes; 16-bit ones as the planes hold them.
template <class Sample>
inline __attribute__((always_inline)) __m512i SignedSamples(const void* plane, UInt32 x) {
  const Sample* p = static_cast<const Sample*>(plane) + x;
  if constexpr (sizeof(Sample) == 1)
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  else
    return _mm512_loadu_si512(p);
}

inline __attribute__((always_inline)) __m512i LevelWords(const SInt8* p) {
  return _mm512_cvtepi8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// The weight table, up to six pieces of 128 entries in registers; a summed
// difference is first limited to the first entry from which every weight is
// zero (or to the largest difference there is).
template <int P>
struct Table {
  __m512i piece[2 * P];
  __m512i cap;

  explicit Table(const BlockRow& r) : Table(r.weightBytes, r.weightCap) {}
  Table(const UInt8* bytes, UInt32 last) {
    for (int k = 0; k < 2 * P; ++k) piece[k] = _mm512_loadu_si512(bytes + 64 * k);
    cap = _mm512_set1_epi16(SInt16(last));
  }
  // Weights of 16-bit differences: each byte indexes the piece by its low
  // seven bits; the high byte's answer is dropped.
  inline __attribute__((always_inline)) __m512i Of(__m512i d) const {
    d = _mm512_min_epu16(d, cap);
    __m512i w = _mm512_permutex2var_epi8(piece[0], d, piece[1]);
    for (int j = 1; j < P; ++j)
      w = _mm512_mask_mov_epi16(w, _mm512_cmpge_epu16_mask(d, _mm512_set1_epi16(SInt16(128 * j))),
                                _mm512_permutex2var_epi8(piece[2 * j], d, piece[2 * j + 1]));
    return _mm512_and_si512(w, _mm512_set1_epi16(0xFF));
  }
};

// 1 / b in every lane, for 0 < b < 2^16, to about 22 bits and never above
// it: the processor's 14-bit estimate (relative error below 2^-14) and one
// Newton step, cheaper than a division. The step alone never overshoots; it
// is lowered by 2^-21 so that its own roundings, and the quotient's, cannot
// push a quotient above the true one.
inline __attribute__((always_inline)) __m512 Inverse(__m512i b) {
  const __m512 f = _mm512_cvtepi32_ps(b);
  const __m512 r = _mm512_rcp14_ps(f);
  return _mm512_mul_ps(r, _mm512_fnmadd_ps(f, r, _mm512_set1_ps(2.0f - 0x1p-21f)));
}

// a / b in every lane, for 0 <= a < 2^31, 0 < b < 2^16 and a quotient below
// 2^16 (a mean of samples), given 1 / b from Inverse: the single-precision
// quotient is the true one or one below it (2^16 times the lowering is far
// below 1), and the remainder says which.
inline __attribute__((always_inline)) __m512i Quotient(__m512i a, __m512i b, __m512 inverse) {
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i q = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(a), inverse));
  const __m512i rest = _mm512_sub_epi32(a, _mm512_mullo_epi32(q, b));
  return _mm512_mask_add_epi32(q, _mm512_cmpge_epi32_mask(rest, b), q, one);
}

// The similarity-weighted means of kHalf pixels from x on, in every channel,
// as 16-bit lanes. The pixel itself counts with weight 100. Points go in
// pairs: the pixel with the first, an odd last one with a weight of 0. The
// 32-bit sums hold the pixels of each 128-bit lane's low four words in
// `low`, of the high four in `high`, which packing puts back in order.
// With P == 0 the weights come from the row's cached weights instead.
template <int P>
using TableOf = Table<(P > 0 ? P : 1)>;

// The summed level difference of kHalf pixels and one point, whose levels
// start at `point`, the other channels' a stride on.
template <int C>
inline __attribute__((always_inline)) __m512i Difference(const SInt8* point, size_t stride,
                                                         const __m512i (&level)[C]) {
  __m512i d = _mm512_setzero_si512();
  for (int c = 0; c < C; ++c)
    d = _mm512_add_epi16(
        d, _mm512_abs_epi16(_mm512_sub_epi16(LevelWords(point + c * stride), level[c])));
  return d;
}

template <class Sample, int C, int P>
inline __attribute__((always_inline)) void Means(const BlockRow& r, const TableOf<P>& table,
                                                 UInt32 x, __m512i (&mean)[C]) {
  const UInt32 n = r.seepPoints;
  const size_t stride = r.planeStride;
  __m512i level[C];
  for (int c = 0; c < C; ++c) level[c] = LevelWords(r.level[c] + x);
  auto weight = [&](UInt32 i) {
    if constexpr (P == 0)
      return _mm512_cvtepu8_epi16(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.seepWeight[i] + x)));
    else
      return table.Of(Difference<C>(r.seepLevel[i] + x, stride, level));
  };
  // Named sums, each kept in the register its multiply-adds add into.
  __m512i l0 = _mm512_setzero_si512(), h0 = l0, l1 = l0, h1 = l0, l2 = l0, h2 = l0;
  __m512i total = l0;
  auto add = [&](__m512i wa, __m512i wb, const __m512i* sa, const __m512i* sb) {
    const __m512i wl = _mm512_unpacklo_epi16(wa, wb), wh = _mm512_unpackhi_epi16(wa, wb);
    l0 = _mm512_dpwssd_epi32(l0, _mm512_unpacklo_epi16(sa[0], sb[0]), wl);
    h0 = _mm512_dpwssd_epi32(h0, _mm512_unpackhi_epi16(sa[0], sb[0]), wh);
    InPlace(l0);
    InPlace(h0);
    if constexpr (C == 3) {
      l1 = _mm512_dpwssd_epi32(l1, _mm512_unpacklo_epi16(sa[1], sb[1]), wl);
      h1 = _mm512_dpwssd_epi32(h1, _mm512_unpackhi_epi16(sa[1], sb[1]), wh);
      l2 = _mm512_dpwssd_epi32(l2, _mm512_unpacklo_epi16(sa[2], sb[2]), wl);
      h2 = _mm512_dpwssd_epi32(h2, _mm512_unpackhi_epi16(sa[2], sb[2]), wh);
      InPlace(l1);
      InPlace(h1);
      InPlace(l2);
      InPlace(h2);
    }
    total = _mm512_add_epi16(total, _mm512_add_epi16(wa, wb));
  };
  // Each vector of samples is loaded once, into a register: left to itself
  // the compiler loads it again for each of its two unpacks.
  auto samples = [&](UInt32 i, __m512i* s) {
    const Sample* point = static_cast<const Sample*>(r.seepSample[i]) + x;
    for (int c = 0; c < C; ++c) {
      s[c] = SignedSamples<Sample>(point + c * stride, 0);
      InPlace(s[c]);
    }
  };
  __m512i sa[C], sb[C];
  for (int c = 0; c < C; ++c) {
    sa[c] = SignedSamples<Sample>(r.sample[c], x);
    InPlace(sa[c]);
  }
  UInt32 i = 0;
  if (n == 0) {
    add(_mm512_set1_epi16(100), _mm512_setzero_si512(), sa, sa);
  } else {
    samples(0, sb);
    add(_mm512_set1_epi16(100), weight(0), sa, sb);
    i = 1;
  }
  for (; i + 1 < n; i += 2) {
    samples(i, sa);
    samples(i + 1, sb);
    add(weight(i), weight(i + 1), sa, sb);
  }
  if (i < n) {
    samples(i, sa);
    add(weight(i), _mm512_setzero_si512(), sa, sa);
  }
  const __m512i zero = _mm512_setzero_si512();
  const __m512i tl = _mm512_unpacklo_epi16(total, zero), th = _mm512_unpackhi_epi16(total, zero);
  const __m512 il = Inverse(tl), ih = Inverse(th);
  const __m512i low[3] = {l0, l1, l2}, high[3] = {h0, h1, h2};
  for (int c = 0; c < C; ++c) {
    __m512i a = low[c], b = high[c];
    if constexpr (sizeof(Sample) == 2) {  // undo the move by 32768 of every weighted sample
      a = _mm512_add_epi32(a, _mm512_slli_epi32(tl, 15));
      b = _mm512_add_epi32(b, _mm512_slli_epi32(th, 15));
    }
    mean[c] = _mm512_packus_epi32(Quotient(a, tl, il), Quotient(b, th, ih));
  }
}

// Four vectors' bytes interleaved: each 32-bit lane of q[k] holds one pixel's
// byte of a, b, c and d; q[0] the pixels 0-3 of every 16, q[1] 4-7, q[2]
// 8-11, q[3] 12-15.
inline __attribute__((always_inline)) void Quads(__m512i a, __m512i b, __m512i c, __m512i d,
                                                 __m512i (&q)[4]) {
  const __m512i ab0 = _mm512_unpacklo_epi8(a, b), ab1 = _mm512_unpackhi_epi8(a, b);
  const __m512i cd0 = _mm512_unpacklo_epi8(c, d), cd1 = _mm512_unpackhi_epi8(c, d);
  q[0] = _mm512_unpacklo_epi16(ab0, cd0);
  q[1] = _mm512_unpackhi_epi16(ab0, cd0);
  q[2] = _mm512_unpacklo_epi16(ab1, cd1);
  q[3] = _mm512_unpackhi_epi16(ab1, cd1);
}

// Four sums, each of one quad of four points' samples times their weights,
// named so each stays in the register it adds into.
inline __attribute__((always_inline)) void AddQuads(__m512i& s0, __m512i& s1, __m512i& s2,
                                                    __m512i& s3, const __m512i (&q)[4],
                                                    const __m512i (&w)[4]) {
  s0 = _mm512_dpbusd_epi32(s0, q[0], w[0]);
  s1 = _mm512_dpbusd_epi32(s1, q[1], w[1]);
  s2 = _mm512_dpbusd_epi32(s2, q[2], w[2]);
  s3 = _mm512_dpbusd_epi32(s3, q[3], w[3]);
  InPlace(s0);
  InPlace(s1);
  InPlace(s2);
  InPlace(s3);
}

// The similarity-weighted means of kW pixels of 8-bit samples from x on, in
// every channel, as bytes: weights and samples stay bytes, four points
// multiplied and added by one instruction. The pixel itself, with weight
// 100, is added on its own; the last group is filled with weights of 0.
template <int C, int P>
inline __attribute__((always_inline)) void Means8(const BlockRow& r, const TableOf<P>& table,
                                                  UInt32 x, __m512i (&mean)[C]) {
  const UInt32 n = r.seepPoints;
  const size_t stride = r.planeStride;
  __m512i level[2][C];
  if constexpr (P > 0)
    for (int h = 0; h < 2; ++h)
      for (int c = 0; c < C; ++c) level[h][c] = LevelWords(r.level[c] + x + h * kHalf);
  // Point k: the seep points, then weights of 0 up to a whole group. Only
  // the last group needs the check.
  auto weight = [&](UInt32 k, bool edge) {
    if (edge && k >= n) return _mm512_setzero_si512();
    if constexpr (P == 0) {
      return _mm512_loadu_si512(r.seepWeight[k] + x);
    } else {
      const SInt8* point = r.seepLevel[k] + x;
      const __m256i lo = _mm512_cvtepi16_epi8(table.Of(Difference<C>(point, stride, level[0])));
      const __m256i hi =
          _mm512_cvtepi16_epi8(table.Of(Difference<C>(point + kHalf, stride, level[1])));
      return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
    }
  };
  auto plane = [&](UInt32 k, bool edge) {
    const void* p = edge && k >= n ? r.sample[0] : r.seepSample[k];
    return static_cast<const UInt8*>(p) + x;
  };
  __m512i sum[C][4], total[4];
  const __m512i zero = _mm512_setzero_si512(), hundred = _mm512_set1_epi32(100);
  for (int c = 0; c < C; ++c) {
    __m512i q[4];
    Quads(_mm512_loadu_si512(static_cast<const UInt8*>(r.sample[c]) + x), zero, zero, zero, q);
    for (int j = 0; j < 4; ++j) sum[c][j] = _mm512_madd_epi16(q[j], hundred);
  }
  for (int j = 0; j < 4; ++j) total[j] = hundred;
  // A pass over the points adds into two sets of four sums: the totals and
  // channel 0, then channels 1 and 2. Named and held in place, eight sums
  // stay in registers where sixteen were copied and spilled on every group;
  // the weights are made again for the second pass.
  auto pass = [&](__m512i(&a)[4], int ca, __m512i(&b)[4], int cb) __attribute__((always_inline)) {
    __m512i a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    __m512i b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    auto group = [&](UInt32 k, bool edge) __attribute__((always_inline)) {
      __m512i w[4];
      Quads(weight(k, edge), weight(k + 1, edge), weight(k + 2, edge), weight(k + 3, edge), w);
      const UInt8* p[4] = {plane(k, edge), plane(k + 1, edge), plane(k + 2, edge),
                           plane(k + 3, edge)};
      // A channel's samples as quads (each vector loaded once, see Means);
      // channel -1 is the weights' own count, all ones.
      auto quads = [&](int c, __m512i(&q)[4]) __attribute__((always_inline)) {
        if (c < 0) {
          q[0] = q[1] = q[2] = q[3] = _mm512_set1_epi8(1);
          return;
        }
        __m512i v[4];
        for (int j = 0; j < 4; ++j) {
          v[j] = _mm512_loadu_si512(p[j] + c * stride);
          InPlace(v[j]);
        }
        Quads(v[0], v[1], v[2], v[3], q);
      };
      __m512i q[4];
      quads(ca, q);
      AddQuads(a0, a1, a2, a3, q, w);
      quads(cb, q);
      AddQuads(b0, b1, b2, b3, q, w);
    };
    UInt32 k = 0;
    for (; k + 4 <= n; k += 4) group(k, false);
    if (k < n) group(k, true);
    a[0] = a0, a[1] = a1, a[2] = a2, a[3] = a3;
    b[0] = b0, b[1] = b1, b[2] = b2, b[3] = b3;
  };
  pass(total, -1, sum[0], 0);
  if constexpr (C == 3) pass(sum[1], 1, sum[2], 2);
  __m512 inverse[4];
  for (int j = 0; j < 4; ++j) inverse[j] = Inverse(total[j]);
  for (int c = 0; c < C; ++c) {
    __m512i q[4];
    for (int j = 0; j < 4; ++j) q[j] = Quotient(sum[c][j], total[j], inverse[j]);
    mean[c] = _mm512_packus_epi16(_mm512_packus_epi32(q[0], q[1]), _mm512_packus_epi32(q[2], q[3]));
  }
}

// kHalf result samples from x on: the mean where `keep` marks an extreme.
template <class Sample>
inline __attribute__((always_inline)) void Put(const Sample* own, __m512i mean, __mmask32 keep,
                                               Sample* result) {
  if constexpr (sizeof(Sample) == 1) {
    const __m512i o =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(own)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(result),
                        _mm512_cvtepi16_epi8(_mm512_mask_mov_epi16(o, keep, mean)));
  } else {
    _mm512_storeu_si512(result, _mm512_mask_mov_epi16(Move16(_mm512_loadu_si512(own)), keep, mean));
  }
}

// Byte (or word) permutes between three channel vectors and three vectors of
// interleaved samples: for each of the three vectors made, where each element
// comes from (an index into the first two vectors, or the third's where
// `third` is set).
template <class Sample>
struct Weave {
  static constexpr int kN = 64 / sizeof(Sample);  // elements a vector
  Sample index[3][kN];
  UInt64 third[3];
};

// Interleaving: output vector k from the channels.
template <class Sample>
constexpr Weave<Sample> MakeWeave() {
  Weave<Sample> w{};
  constexpr int n = Weave<Sample>::kN;
  for (int k = 0; k < 3; ++k) {
    w.third[k] = 0;
    for (int i = 0; i < n; ++i) {
      const int m = k * n + i, pixel = m / 3, channel = m % 3;
      w.index[k][i] = Sample(channel == 2 ? pixel : pixel + channel * n);
      if (channel == 2) w.third[k] |= UInt64(1) << i;
    }
  }
  return w;
}
constexpr Weave<UInt8> kWeave8 = MakeWeave<UInt8>();
constexpr Weave<UInt16> kWeave16 = MakeWeave<UInt16>();

template <class Sample>
constexpr const Weave<Sample>& WeaveOf() {
  if constexpr (sizeof(Sample) == 1)
    return kWeave8;
  else
    return kWeave16;
}

// The result planes into the interleaved output row, a vector of pixels at a
// time, the last part pixel by pixel so the row is never overrun.
template <class Sample, int C>
void InterleaveWide(const BlockRow& r) {
  if constexpr (C == 1) {
    Interleave<Sample, C>(r);
  } else {
    constexpr UInt32 n = Weave<Sample>::kN;
    const Weave<Sample>& w = WeaveOf<Sample>();
    const Sample* a = static_cast<const Sample*>(r.result[0]);
    const Sample* b = static_cast<const Sample*>(r.result[1]);
    const Sample* d = static_cast<const Sample*>(r.result[2]);
    Sample* out = static_cast<Sample*>(r.out);
    __m512i index[3];
    for (int k = 0; k < 3; ++k) index[k] = _mm512_loadu_si512(w.index[k]);
    UInt32 x = r.x0;
    for (; x + n <= r.x1; x += n) {
      const __m512i va = _mm512_loadu_si512(a + x), vb = _mm512_loadu_si512(b + x);
      const __m512i vd = _mm512_loadu_si512(d + x);
      for (int k = 0; k < 3; ++k) {
        __m512i v;
        if constexpr (sizeof(Sample) == 1)
          v = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(va, index[k], vb), w.third[k],
                                           index[k], vd);
        else
          v = _mm512_mask_permutexvar_epi16(_mm512_permutex2var_epi16(va, index[k], vb),
                                            __mmask32(w.third[k]), index[k], vd);
        _mm512_storeu_si512(out + 3 * size_t(x) + k * n, v);
      }
    }
    BlockRow tail = r;
    tail.x0 = x;
    Interleave<Sample, C>(tail);
  }
}

template <class Sample, int C, int P>
void Row(const BlockRow& r) {
  const TableOf<P> table(r);
  const Sample* own[C];
  Sample* result[C];
  for (int c = 0; c < C; ++c) {
    own[c] = static_cast<const Sample*>(r.sample[c]);
    result[c] = static_cast<Sample*>(r.result[c]);
  }
  for (UInt32 x = r.x0; x < r.x1; x += kW) {
    __mmask64 extreme[C];
    const bool anyExtreme = Extremes<C>(r, x, extreme);
    if constexpr (sizeof(Sample) == 1) {
      if (!anyExtreme) {
        for (int c = 0; c < C; ++c) __builtin_memcpy(result[c] + x, own[c] + x, kW);
        continue;
      }
      __m512i mean[C];
      Means8<C, P>(r, table, x, mean);
      for (int c = 0; c < C; ++c)
        _mm512_storeu_si512(result[c] + x, _mm512_mask_mov_epi8(_mm512_loadu_si512(own[c] + x),
                                                                extreme[c], mean[c]));
      continue;
    }
    for (UInt32 h = 0; h < kW && x + h < r.x1; h += kHalf) {
      __mmask32 keep[C];
      __mmask32 any = 0;
      for (int c = 0; c < C; ++c) {
        keep[c] = __mmask32(anyExtreme ? extreme[c] >> h : 0);
        any |= keep[c];
      }
      if (!any) {
        for (int c = 0; c < C; ++c)
          _mm512_storeu_si512(result[c] + x + h, Move16(_mm512_loadu_si512(own[c] + x + h)));
        continue;
      }
      __m512i mean[C];
      Means<Sample, C, P>(r, table, x + h, mean);
      for (int c = 0; c < C; ++c) Put(own[c] + x + h, mean[c], keep[c], result[c] + x + h);
    }
  }
  InterleaveWide<Sample, C>(r);
}

// The weights of kW pixels from x on to one point, as bytes. The summed
// difference is kept as its low byte and the carries out of it: the byte
// indexes a piece of the table, the carries and its top bit say which piece.
// A difference past the pieces held has weight 0, as every difference from
// the table's cap on has.
template <int C, int P>
inline __attribute__((always_inline)) __m512i WeightBytes(const Table<P>& table, const SInt8* point,
                                                          size_t stride,
                                                          const __m512i (&level)[C]) {
  if constexpr (P <= 2) {
    // With at most two pieces every colour weight from 255 on is zero, so a
    // sum held at 255 weighs as the whole sum would (a grey one never passes
    // 255).
    __m512i sum = _mm512_setzero_si512();
    for (int c = 0; c < C; ++c) {
      const __m512i q = _mm512_loadu_si512(point + c * stride);
      sum = _mm512_adds_epu8(
          sum, _mm512_sub_epi8(_mm512_max_epi8(q, level[c]), _mm512_min_epi8(q, level[c])));
    }
    const __mmask64 top = _mm512_movepi8_mask(sum);
    if constexpr (P == 1)
      return _mm512_maskz_permutex2var_epi8(~top, table.piece[0], sum, table.piece[1]);
    else
      return _mm512_mask_mov_epi8(_mm512_permutex2var_epi8(table.piece[0], sum, table.piece[1]),
                                  top,
                                  _mm512_permutex2var_epi8(table.piece[2], sum, table.piece[3]));
  }
  __m512i sum = _mm512_setzero_si512();
  __mmask64 one = 0, two = 0;  // carries out of the byte: exactly one, or two
  for (int c = 0; c < C; ++c) {
    const __m512i q = _mm512_loadu_si512(point + c * stride);
    const __m512i d = _mm512_sub_epi8(_mm512_max_epi8(q, level[c]), _mm512_min_epi8(q, level[c]));
    if (c == 0) {
      sum = d;
      continue;
    }
    const __m512i next = _mm512_add_epi8(sum, d);
    const __mmask64 carry = _mm512_cmplt_epu8_mask(next, sum);
    two |= one & carry;
    one ^= carry;
    sum = next;
  }
  const __mmask64 top = _mm512_movepi8_mask(sum);
  const __mmask64 carries[3] = {__mmask64(~(one | two)), one, two};
  __m512i w = _mm512_setzero_si512();
  for (int j = 0; j < P && j < 2 * C; ++j) {
    const __mmask64 in = carries[j / 2] & (j % 2 ? top : ~top);
    w = _mm512_or_si512(
        w, _mm512_maskz_permutex2var_epi8(in, table.piece[2 * j], sum, table.piece[2 * j + 1]));
  }
  return w;
}

// The weights between the pixels of a row and its forward points, as bytes.
template <int C, int P>
void Weights(const WeightRow& job) {
  const Table<P> table(job.weightBytes, job.weightCap);
  const UInt32 n = job.points;
  for (UInt32 x = job.x0; x < job.x1; x += kW) {
    __m512i level[C];
    for (int c = 0; c < C; ++c) level[c] = _mm512_loadu_si512(job.level[c] + x);
    for (UInt32 k = 0; k < n; ++k)
      _mm512_storeu_si512(job.out[k] + x,
                          WeightBytes<C, P>(table, job.pointLevel[k] + x, job.planeStride, level));
  }
}

template <int C>
void WeightsOf(const WeightRow& job) {
  switch (job.weightCap / 128) {
    case 0:
      return Weights<C, 1>(job);
    case 1:
      return Weights<C, 2>(job);
    case 2:
      return Weights<C, 3>(job);
    case 3:
      return Weights<C, 4>(job);
    case 4:
      return Weights<C, 5>(job);
    default:
      return Weights<C, 6>(job);
  }
}

template <class Sample, int C>
void RowOf(const BlockRow& r) {
  if (r.seepWeight) return Row<Sample, C, 0>(r);
  switch (r.weightCap / 128) {
    case 0:
      return Row<Sample, C, 1>(r);
    case 1:
      return Row<Sample, C, 2>(r);
    case 2:
      return Row<Sample, C, 3>(r);
    case 3:
      return Row<Sample, C, 4>(r);
    case 4:
      return Row<Sample, C, 5>(r);
    default:
      return Row<Sample, C, 6>(r);
  }
}

// Splitting: channel ch from the interleaved samples, element i from sample
// 3 i + ch.
template <class Sample>
constexpr Weave<Sample> MakeUnweave() {
  Weave<Sample> u{};
  constexpr int n = Weave<Sample>::kN;
  for (int ch = 0; ch < 3; ++ch) {
    u.third[ch] = 0;
    for (int i = 0; i < n; ++i) {
      const int from = 3 * i + ch;
      u.index[ch][i] = Sample(from % (2 * n));
      if (from >= 2 * n) u.third[ch] |= UInt64(1) << i;
    }
  }
  return u;
}
constexpr Weave<UInt8> kUnweave8 = MakeUnweave<UInt8>();
constexpr Weave<UInt16> kUnweave16 = MakeUnweave<UInt16>();

// The high bytes of two vectors of 16-bit samples.
struct HighBytes {
  UInt8 index[64];
};
constexpr HighBytes MakeHighBytes() {
  HighBytes h{};
  for (int i = 0; i < 64; ++i) h.index[i] = UInt8(2 * i + 1);
  return h;
}
constexpr HighBytes kHighBytes = MakeHighBytes();

// The levels of 64 pixels, biased to compare as signed bytes: 8-bit samples
// moved by 128, or the high bytes of 16-bit ones moved by 32768.
inline __attribute__((always_inline)) __m512i LevelsOf(__m512i samples) {
  return _mm512_xor_si512(samples, _mm512_set1_epi8(-128));
}
inline __attribute__((always_inline)) __m512i LevelsOf(__m512i movedLow, __m512i movedHigh) {
  return _mm512_permutex2var_epi8(movedLow, _mm512_loadu_si512(kHighBytes.index), movedHigh);
}

template <class Sample>
constexpr const Weave<Sample>& UnweaveOf() {
  if constexpr (sizeof(Sample) == 1)
    return kUnweave8;
  else
    return kUnweave16;
}

// One channel of a vector's worth of colour pixels from three vectors.
template <class Sample>
inline __attribute__((always_inline)) __m512i Channel(const __m512i (&in)[3], int ch) {
  const Weave<Sample>& u = UnweaveOf<Sample>();
  const __m512i index = _mm512_loadu_si512(u.index[ch]);
  if constexpr (sizeof(Sample) == 1)
    return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(in[0], index, in[1]), u.third[ch],
                                        index, in[2]);
  else
    return _mm512_mask_permutexvar_epi16(_mm512_permutex2var_epi16(in[0], index, in[1]),
                                         __mmask32(u.third[ch]), index, in[2]);
}

// A ring row into its planes, 64 pixels at a time, the rest pixel by pixel;
// 16-bit samples moved by 32768.
template <class Sample, int C>
void Split(const void* row, UInt32 width, SInt8* const* level, void* const* sample) {
  const Sample* in = static_cast<const Sample*>(row);
  constexpr UInt32 kN = Weave<Sample>::kN;
  constexpr UInt32 kParts = kW / kN;  // vectors of one channel's samples for kW pixels
  UInt32 x = 0;
  for (; x + kW <= width; x += kW) {
    __m512i part[C][kParts];
    for (UInt32 h = 0; h < kParts; ++h) {
      const Sample* p = in + C * size_t(x + h * kN);
      if constexpr (C == 1) {
        part[0][h] = _mm512_loadu_si512(p);
      } else {
        const __m512i v[3] = {_mm512_loadu_si512(p), _mm512_loadu_si512(p + kN),
                              _mm512_loadu_si512(p + 2 * kN)};
        for (int ch = 0; ch < C; ++ch) part[ch][h] = Channel<Sample>(v, ch);
      }
    }
    for (int ch = 0; ch < C; ++ch) {
      for (UInt32 h = 0; h < kParts; ++h) {
        if constexpr (sizeof(Sample) == 2) part[ch][h] = Move16(part[ch][h]);
        _mm512_storeu_si512(static_cast<Sample*>(sample[ch]) + x + h * kN, part[ch][h]);
      }
      if constexpr (sizeof(Sample) == 1)
        _mm512_storeu_si512(level[ch] + x, LevelsOf(part[ch][0]));
      else
        _mm512_storeu_si512(level[ch] + x, LevelsOf(part[ch][0], part[ch][1]));
    }
  }
  for (; x < width; ++x)
    for (int ch = 0; ch < C; ++ch) {
      const Sample v = in[C * size_t(x) + ch];
      static_cast<Sample*>(sample[ch])[x] = sizeof(Sample) == 1 ? v : Sample(v ^ 0x8000);
      level[ch][x] = SInt8((sizeof(Sample) == 1 ? v : v >> 8) ^ 0x80);
    }
}

}  // namespace

void SplitRowAvx512(const void* row, UInt32 width, UInt32 channels, UInt32 bits,
                    SInt8* const* level, void* const* sample) {
  if (channels == 1)
    bits == 8 ? Split<UInt8, 1>(row, width, level, sample)
              : Split<UInt16, 1>(row, width, level, sample);
  else
    bits == 8 ? Split<UInt8, 3>(row, width, level, sample)
              : Split<UInt16, 3>(row, width, level, sample);
}

void WeightRowAvx512(const WeightRow& job, UInt32 channels) {
  channels == 1 ? WeightsOf<1>(job) : WeightsOf<3>(job);
}

void BlockRowAvx512(const BlockRow& row, UInt32 channels, UInt32 bits) {
  if (channels == 1)
    bits == 8 ? RowOf<UInt8, 1>(row) : RowOf<UInt16, 1>(row);
  else
    bits == 8 ? RowOf<UInt8, 3>(row) : RowOf<UInt16, 3>(row);
}

}  // namespace gercg
