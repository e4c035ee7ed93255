// The line entry's steps on a final-scan line. Where the processor has AVX2,
// colour tone, the channel tables and shine run together on four pixels at a
// time, each sample read and written once; the lanes do the same operations
// in the same order as the step routines, so the samples are the same. The
// last pixels of a line (fewer than four), and lines whose colour tone needs
// the opposite-colour damping, go through the step routines one after the
// other.
//
// Module state: none of its own (the step routines keep their tables per
// thread).
#include <immintrin.h>

#include <cstring>

#include "correction/colorrestore/ColorRestoreInternal.h"

namespace gercc {

namespace {

#define GERCC_AVX2 __attribute__((target("avx2")))
#define GERCC_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

using Tables = const std::uint16_t (*)[65536];

// What the pass holds fixed for a line; a null member is a step switched off.
struct AtOnce {
  const ToneLanes* tone;
  const double (*uv)[2];
  Tables tables;
  const double* shine;
  double max;
};

// A shuffle that puts 16-bit words w[k] (-1: zero) at word k.
inline __m128i Words(int w0, int w1, int w2, int w3, int w4, int w5, int w6, int w7) {
  const int w[8] = {w0, w1, w2, w3, w4, w5, w6, w7};
  alignas(16) std::int8_t b[16];
  for (int k = 0; k < 8; ++k) {
    b[2 * k] = std::int8_t(w[k] < 0 ? -1 : 2 * w[k]);
    b[2 * k + 1] = std::int8_t(w[k] < 0 ? -1 : 2 * w[k] + 1);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

// A shuffle that puts 16-bit word w[k] zero-extended at 32-bit lane k.
inline __m128i WordsToLanes(int w0, int w1, int w2, int w3) {
  return Words(w0, -1, w1, -1, w2, -1, w3, -1);
}

// A shuffle that puts byte b[k] zero-extended at 32-bit lane k.
inline __m128i BytesToLanes(int b0, int b1, int b2, int b3) {
  return _mm_setr_epi8(std::int8_t(b0), -1, -1, -1, std::int8_t(b1), -1, -1, -1, std::int8_t(b2),
                       -1, -1, -1, std::int8_t(b3), -1, -1, -1);
}

// The shuffles of a pass, made once.
struct Shuffles {
  // Loading: 16-bit pixels from their first 8 words and their last 4, and
  // 8-bit pixels, one channel to a lane each.
  __m128i low16[3], high16[3], load8[3];
  // Storing 16-bit pixels: the first 8 words and the last 4 from the red and
  // green words and from the blue words; 8-bit pixels from planar bytes.
  __m128i lowRG, lowB, highRG, highB, store8;
};

const Shuffles& ShufflesOnce() {
  static const Shuffles s = [] {
    Shuffles m;
    m.low16[0] = WordsToLanes(0, 3, 6, -1), m.high16[0] = WordsToLanes(-1, -1, -1, 1);
    m.low16[1] = WordsToLanes(1, 4, 7, -1), m.high16[1] = WordsToLanes(-1, -1, -1, 2);
    m.low16[2] = WordsToLanes(2, 5, -1, -1), m.high16[2] = WordsToLanes(-1, -1, 0, 3);
    for (int c = 0; c < 3; ++c) m.load8[c] = BytesToLanes(c, 3 + c, 6 + c, 9 + c);
    m.lowRG = Words(0, 4, -1, 1, 5, -1, 2, 6), m.lowB = Words(-1, -1, 0, -1, -1, 1, -1, -1);
    m.highRG = Words(-1, 3, 7, -1, -1, -1, -1, -1), m.highB = Words(2, -1, -1, 3, -1, -1, -1, -1);
    m.store8 = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    return m;
  }();
  return s;
}

template <bool k16>
GERCC_AVX2_INLINE void Load4(const Shuffles& m, const std::uint8_t* p, __m128i c[3]) {
  if (k16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = _mm_or_si128(_mm_shuffle_epi8(lo, m.low16[ch]), _mm_shuffle_epi8(hi, m.high16[ch]));
  } else {
    std::int32_t last;
    std::memcpy(&last, p + 8, 4);
    const __m128i b =
        _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), last, 2);
    for (int ch = 0; ch < 3; ++ch) c[ch] = _mm_shuffle_epi8(b, m.load8[ch]);
  }
}

template <bool k16>
GERCC_AVX2_INLINE void Store4(const Shuffles& m, const __m128i c[3], std::uint8_t* p) {
  const __m128i rg = _mm_packus_epi32(c[0], c[1]);
  const __m128i bb = _mm_packus_epi32(c[2], c[2]);
  if (k16) {
    const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(rg, m.lowRG), _mm_shuffle_epi8(bb, m.lowB));
    const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(rg, m.highRG), _mm_shuffle_epi8(bb, m.highB));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), hi);
  } else {
    const __m128i b = _mm_shuffle_epi8(_mm_packus_epi16(rg, bb), m.store8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), b);
    const std::int32_t last = _mm_extract_epi32(b, 2);
    std::memcpy(p + 8, &last, 4);
  }
}

GERCC_AVX2_INLINE __m256d Splat(double v) { return _mm256_set1_pd(v); }

GERCC_AVX2_INLINE __m256d Pick(__m256d on, __m256d a, __m256d b) {
  return _mm256_or_pd(_mm256_and_pd(on, a), _mm256_andnot_pd(on, b));
}

// Within 0 and max, truncated: a NaN gives 0.
GERCC_AVX2_INLINE __m128i ToSamples(__m256d x, __m256d max) {
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), max));
}

// The colour tone of four pixels, as the step's pixel pairs do it.
template <bool k16>
GERCC_AVX2_INLINE void Tone4(const ToneLanes& t, const double (*uv)[2], __m128i c[3]) {
  const __m256d R0 = _mm256_cvtepi32_pd(c[0]), G0 = _mm256_cvtepi32_pd(c[1]),
                B0 = _mm256_cvtepi32_pd(c[2]);
  __m256d y =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(Splat(0.299), R0), _mm256_mul_pd(Splat(0.587), G0)),
                    _mm256_mul_pd(Splat(0.114), B0));
  __m256d u =
      _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(Splat(0.511), R0), _mm256_mul_pd(Splat(0.428), G0)),
                    _mm256_mul_pd(Splat(0.083), B0));
  __m256d v = _mm256_add_pd(
      _mm256_sub_pd(_mm256_mul_pd(Splat(-0.172), R0), _mm256_mul_pd(Splat(0.339), G0)),
      _mm256_mul_pd(Splat(0.511), B0));
  const __m256d zero = _mm256_setzero_pd(), one = Splat(1.0);
  __m256d luma = y;
  if (k16) {
    y = _mm256_mul_pd(y, Splat(1.0 / 256));
    u = _mm256_mul_pd(u, Splat(1.0 / 256));
    v = _mm256_mul_pd(v, Splat(1.0 / 256));
    // The table row from the samples' top bytes, as the analysis counted it.
    const __m256d r = _mm256_cvtepi32_pd(_mm_srli_epi32(c[0], 8));
    const __m256d g = _mm256_cvtepi32_pd(_mm_srli_epi32(c[1], 8));
    const __m256d b = _mm256_cvtepi32_pd(_mm_srli_epi32(c[2], 8));
    luma =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(Splat(0.299), r), _mm256_mul_pd(Splat(0.587), g)),
                      _mm256_mul_pd(Splat(0.114), b));
  }
  const __m128i n = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(luma, zero), Splat(255.0)));
  // Each row's two differences by one load: rows 0 and 2 in one register,
  // 1 and 3 in the other, so that unpacking gives them in pixel order.
  alignas(16) std::uint32_t row[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(row), n);
  const __m256d even = _mm256_set_m128d(_mm_load_pd(uv[row[2]]), _mm_load_pd(uv[row[0]]));
  const __m256d odd = _mm256_set_m128d(_mm_load_pd(uv[row[3]]), _mm_load_pd(uv[row[1]]));
  __m256d tu = _mm256_unpacklo_pd(even, odd), tv = _mm256_unpackhi_pd(even, odd);
  const __m256d sign = Splat(-0.0);
  const __m256d au = _mm256_andnot_pd(sign, u), av = _mm256_andnot_pd(sign, v);
  if (t.blend) {
    const __m256d reach =
        _mm256_mul_pd(_mm256_add_pd(_mm256_andnot_pd(sign, tu), _mm256_andnot_pd(sign, tv)),
                      Splat(t.blendFactor));
    const __m256d sum = _mm256_add_pd(au, av);
    const __m256d g = _mm256_div_pd(sum, reach), rest = _mm256_sub_pd(one, g);
    const __m256d on = _mm256_and_pd(
        _mm256_or_pd(_mm256_cmp_pd(tu, zero, _CMP_NEQ_UQ), _mm256_cmp_pd(tv, zero, _CMP_NEQ_UQ)),
        _mm256_cmp_pd(sum, reach, _CMP_LT_OS));
    const __m256d bu = _mm256_add_pd(_mm256_mul_pd(rest, u), _mm256_mul_pd(g, tu));
    const __m256d bv = _mm256_add_pd(_mm256_mul_pd(rest, v), _mm256_mul_pd(g, tv));
    tu = Pick(on, bu, tu);
    tv = Pick(on, bv, tv);
  }
  if (t.nearGrey) {
    const __m256d lu = Splat(t.limitU), lv = Splat(t.limitV);
    tu = Pick(_mm256_cmp_pd(lu, au, _CMP_GT_OS), _mm256_div_pd(_mm256_mul_pd(tu, au), lu), tu);
    tv = Pick(_mm256_cmp_pd(lv, av, _CMP_GT_OS), _mm256_div_pd(_mm256_mul_pd(tv, av), lv), tv);
  }
  if (t.towardMean) {
    const __m256d s = _mm256_add_pd(au, av), mean = Splat(t.meanChroma);
    const __m256d all = _mm256_cmp_pd(s, mean, _CMP_GE_OS);
    const __m256d keep = _mm256_sub_pd(one, _mm256_div_pd(s, mean));
    tu = Pick(all, zero, _mm256_mul_pd(tu, keep));
    tv = Pick(all, zero, _mm256_mul_pd(tv, keep));
  }
  if (t.halve) {
    tu = _mm256_mul_pd(tu, Splat(0.5));
    tv = _mm256_mul_pd(tv, Splat(0.5));
  }
  const __m256d scale = Splat(t.scale), lo = Splat(t.chromaMin), hi = Splat(t.chromaMax);
  u = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(u, tu), scale), lo), hi);
  v = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(v, tv), scale), lo), hi);
  const __m256d ys = _mm256_mul_pd(y, scale), max = Splat(t.max);
  c[0] = ToSamples(_mm256_add_pd(ys, _mm256_mul_pd(Splat(1.371), u)), max);
  c[1] = ToSamples(_mm256_sub_pd(_mm256_sub_pd(ys, _mm256_mul_pd(Splat(0.698), u)),
                                 _mm256_mul_pd(Splat(0.336), v)),
                   max);
  c[2] = ToSamples(_mm256_add_pd(ys, _mm256_mul_pd(Splat(1.732), v)), max);
}

// Each sample through its channel's table, one load a sample: faster here
// than the lanes' gathers.
GERCC_AVX2_INLINE void Tables4(Tables tables, __m128i c[3]) {
  alignas(16) std::uint32_t v[3][4];
  for (int ch = 0; ch < 3; ++ch) _mm_store_si128(reinterpret_cast<__m128i*>(v[ch]), c[ch]);
  for (int ch = 0; ch < 3; ++ch)
    c[ch] = _mm_setr_epi32(tables[ch][v[ch][0]], tables[ch][v[ch][1]], tables[ch][v[ch][2]],
                           tables[ch][v[ch][3]]);
}

// Shine of four pixels: the truncated luma plus each channel's difference
// from it times the channel's factor, truncated, held within the samples.
GERCC_AVX2_INLINE void Shine4(const double f[3], __m256d max, __m128i c[3]) {
  __m256d s[3];
  for (int ch = 0; ch < 3; ++ch) s[ch] = _mm256_cvtepi32_pd(c[ch]);
  const __m256d luma = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(Splat(0.299), s[0]), _mm256_mul_pd(Splat(0.587), s[1])),
      _mm256_mul_pd(Splat(0.114), s[2]));
  // Truncated in place: the same value as through a 32-bit integer, the
  // luma being within its range.
  const __m256d y = _mm256_round_pd(luma, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  for (int ch = 0; ch < 3; ++ch) {
    // Not held within +-2^31 as the step routine holds it: beyond that, or
    // not a number, the sample ends at 0 or the top either way.
    __m256d shift = _mm256_mul_pd(_mm256_sub_pd(s[ch], y), Splat(f[ch]));
    shift = _mm256_round_pd(shift, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    c[ch] = ToSamples(_mm256_add_pd(y, shift), max);
  }
}

template <bool k16>
GERCC_AVX2 void AtOnceLine(const AtOnce& a, std::uint32_t blocks, const std::uint8_t* from,
                           std::uint8_t* to) {
  constexpr std::uint32_t kBlock = k16 ? 24 : 12;
  const Shuffles& m = ShufflesOnce();
  const __m256d max = _mm256_set1_pd(a.max);
  for (std::uint32_t b = 0; b < blocks; ++b, from += kBlock, to += kBlock) {
    __m128i c[3];
    Load4<k16>(m, from, c);
    if (a.tone) Tone4<k16>(*a.tone, a.uv, c);
    if (a.tables) Tables4(a.tables, c);
    if (a.shine) Shine4(a.shine, max, c);
    Store4<k16>(m, c, to);
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The tone terms of the record, kept per thread: a scan's lines share those
// of its first line.
const ToneTerms& TermsOf(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint8_t bits) {
  struct Kept {
    bool valid = false;
    std::uint8_t bits;
    tagGERCC_RC_BIT_INFO_DAT record;
    ToneTerms terms;
  };
  thread_local Kept kept;
  if (!kept.valid || kept.bits != bits || std::memcmp(&kept.record, &r, sizeof r) != 0) {
    ToneTermsOf(r, bits, &kept.terms);
    std::memcpy(&kept.record, &r, sizeof r);
    kept.bits = bits;
    kept.valid = true;
  }
  return kept.terms;
}

}  // namespace

void ExecuteLine(const tagGERCC_RC_BIT_INFO_DAT& r, const tagGERCC_LINE_INFO& line,
                 const std::uint32_t flags[6], const void* source, void* destination) {
  const std::uint8_t bits = line.bits;
  const std::uint32_t width = line.width, pixel = bits == 16 ? 6 : 3;
  const bool tone = flags[0] != 0, shine = flags[5] != 0;
  unsigned mask = 0;
  for (int k = 1; k <= 4; ++k)
    if (flags[k]) mask |= 1u << (k - 1);
  const ToneTerms& terms = TermsOf(r, bits);
  const Tables tables = mask ? ChannelTables(r, width, bits, mask) : nullptr;
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  std::uint32_t done = 0;
  if (HasAvx2() && !(tone && terms.opposite) && (!mask || tables) && width >= 4) {
    // Read and written pixel by pixel: a source that overlaps the
    // destination elsewhere than in place is moved first.
    if (from != to && from < to + line.bytesPerLine && to < from + line.bytesPerLine) {
      std::memmove(to, from, line.bytesPerLine);
      from = to;
    }
    const double f[3] = {r.dShineR, r.dShineG, r.dShineB};
    const AtOnce a{tone ? &terms.lanes : nullptr, terms.uv, tables, shine ? f : nullptr,
                   double(MaxSample(r, bits))};
    done = width / 4 * 4;
    if (bits == 16)
      AtOnceLine<true>(a, width / 4, from, to);
    else
      AtOnceLine<false>(a, width / 4, from, to);
    const std::size_t head = std::size_t(done) * pixel;
    if (from != to) std::memcpy(to + head, from + head, line.bytesPerLine - head);
  } else {
    std::memmove(to, from, line.bytesPerLine);
  }
  if (done == width) return;
  std::uint8_t* rest = to + std::size_t(done) * pixel;
  const std::uint32_t left = width - done;
  if (tone) ToneLineWith(terms, left, bits, rest);
  if (mask) ChannelLineWith(tables, r, left, bits, mask, rest);
  if (shine) ShineLine(r, left, bits, rest);
}

}  // namespace gercc
