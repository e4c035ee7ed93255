// The one-pass line kernel's body, compiled once for each instruction set by
// the file that includes it (GERCC_LANES: pixels at once, 4 for AVX2, 8 for
// AVX-512; GERCC_LANES_ENTRY(name): the names of its entry points). Colour
// tone, the channel tables and shine run on GERCC_LANES pixels at a time, each
// sample read and written once; the lanes do the same operations in the same
// order as the step routines, so the samples are the same. Everything but
// the entry stays in an unnamed namespace, and nothing inline from a shared
// header is called here, so the builds never share a symbol.
//
// Module state: none.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "correction/colorrestore/ColorRestoreInternal.h"

namespace gercc {
namespace {

constexpr int kN = GERCC_LANES;
constexpr int kRound = 4;  // blocks a round (see Blocks)
// Bytes of the source asked for ahead of the round that reads them.
constexpr std::uint32_t kAhead = 2048;

typedef double D __attribute__((vector_size(kN * 8)));
typedef std::int64_t M __attribute__((vector_size(kN * 8)));  // comparisons' results
typedef std::int32_t I __attribute__((vector_size(kN * 4)));  // samples

#define GERCC_LANE inline __attribute__((always_inline))

#if GERCC_LANES == 8
typedef __m512d Native;
GERCC_LANE D Splat(double v) { return D(_mm512_set1_pd(v)); }

// GCC's unmasked 512-bit intrinsics merge into a register left undefined and
// then warn that it may be read unset: the operations here take a zeroed
// source under a full mask, the same instruction; the low half is taken by a
// shuffle of the vector itself.
constexpr __mmask8 kAll4 = 0xF;
constexpr __mmask8 kAll8 = 0xFF;
constexpr __mmask16 kAll16 = 0xFFFF;
constexpr __mmask32 kAll32 = 0xFFFFFFFF;
typedef std::int64_t Q8 __attribute__((vector_size(64)));
GERCC_LANE __m256i Low(__m512i v) {
  return __m256i(__builtin_shufflevector(Q8(v), Q8(v), 0, 1, 2, 3));
}
GERCC_LANE __m256i High(__m512i v) { return _mm512_maskz_extracti64x4_epi64(kAll4, v, 1); }
GERCC_LANE __m512i Join(__m256i lo, __m256i hi) {
  return _mm512_maskz_inserti64x4(kAll8, _mm512_castsi256_si512(lo), hi, 1);
}
GERCC_LANE __m512d Join(__m256d lo, __m256d hi) {
  return _mm512_maskz_insertf64x4(kAll8, _mm512_castpd256_pd512(lo), hi, 1);
}
#else
typedef __m256d Native;
GERCC_LANE D Splat(double v) { return D(_mm256_set1_pd(v)); }
#endif

GERCC_LANE D Abs(D x) { return D(M(x) & ~M(Splat(-0.0))); }

#if GERCC_LANES == 8
GERCC_LANE D Max(D a, D b) { return D(_mm512_maskz_max_pd(kAll8, Native(a), Native(b))); }
GERCC_LANE D Min(D a, D b) { return D(_mm512_maskz_min_pd(kAll8, Native(a), Native(b))); }
GERCC_LANE D Trunc(D x) {
  return D(_mm512_maskz_roundscale_pd(kAll8, Native(x), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
#else
GERCC_LANE D Max(D a, D b) { return D(_mm256_max_pd(Native(a), Native(b))); }
GERCC_LANE D Min(D a, D b) { return D(_mm256_min_pd(Native(a), Native(b))); }
GERCC_LANE D Trunc(D x) {
  return D(_mm256_round_pd(Native(x), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
#endif

// The lanes a comparison holds for: with AVX-512 a mask register as the
// comparison leaves it (a vector of them costs two instructions more at each
// test), with AVX2 the vector. Neither holds for a NaN, as the step
// routines compare.
#if GERCC_LANES == 8
typedef __mmask8 On;
GERCC_LANE On Lt(D a, D b) { return _mm512_cmp_pd_mask(Native(a), Native(b), _CMP_LT_OQ); }
GERCC_LANE On Ge(D a, D b) { return _mm512_cmp_pd_mask(Native(a), Native(b), _CMP_GE_OQ); }
GERCC_LANE D Pick(On on, D a, D b) { return D(_mm512_mask_blend_pd(on, Native(b), Native(a))); }
GERCC_LANE bool Any(On on) { return on != 0; }
GERCC_LANE bool All(On on) { return on == 0xFF; }
#else
typedef M On;
GERCC_LANE On Lt(D a, D b) { return a < b; }
GERCC_LANE On Ge(D a, D b) { return a >= b; }
GERCC_LANE D Pick(On on, D a, D b) { return on ? a : b; }
GERCC_LANE bool Any(On on) { return _mm256_movemask_pd(__m256d(on)) != 0; }
GERCC_LANE bool All(On on) { return _mm256_movemask_pd(__m256d(on)) == 0xF; }
#endif

// One conversion instruction: the compiler splits the generic conversion
// into halves, three instructions more each time.
#if GERCC_LANES == 8
GERCC_LANE D ToD(I i) { return D(_mm512_maskz_cvtepi32_pd(kAll8, __m256i(i))); }
#else
GERCC_LANE D ToD(I i) { return D(_mm256_cvtepi32_pd(__m128i(i))); }
#endif

// Within 0 and max, truncated: a NaN gives 0.
GERCC_LANE I ToSamples(D x, D max) {
  return __builtin_convertvector(Min(Max(x, Splat(0.0)), max), I);
}

// The same for a stage whose samples go through the stores' (or the byte
// tables') unsigned saturating packs: at most max, truncated, and any value
// below 0 left negative (a NaN, or beyond the integers, as the integer the
// conversion gives for it, -2^31), which the packs make 0. The minimum keeps
// a NaN in x.
#if GERCC_LANES == 8
GERCC_LANE I ToPacked(D x, D max) {
  return I(_mm512_maskz_cvttpd_epi32(kAll8, _mm512_maskz_min_pd(kAll8, Native(max), Native(x))));
}
#else
GERCC_LANE I ToPacked(D x, D max) {
  return I(_mm256_cvttpd_epi32(_mm256_min_pd(Native(max), Native(x))));
}
#endif

// Truncated to 32-bit integers (beyond them, or not a number: -2^31); the
// smaller of two lanes.
#if GERCC_LANES == 8
GERCC_LANE I ToI(D x) { return I(_mm512_maskz_cvttpd_epi32(kAll8, Native(x))); }
GERCC_LANE I MinI(I a, I b) { return I(_mm256_min_epi32(__m256i(a), __m256i(b))); }
#else
GERCC_LANE I ToI(D x) { return I(_mm256_cvttpd_epi32(Native(x))); }
GERCC_LANE I MinI(I a, I b) { return I(_mm_min_epi32(__m128i(a), __m128i(b))); }
#endif

template <bool packed>
GERCC_LANE I ToSamplesFor(D x, D max) {
  return packed ? ToPacked(x, max) : ToSamples(x, max);
}

#if GERCC_LANES == 8

// Word (16-bit) or byte (8-bit) k of each pixel to 32-bit lanes, and back.
struct Shuffles {
  __m512i load16[3], store16;
  // 16-bit samples, and their top bytes, to the low bits of 64-bit lanes.
  __m512i wide16[3], top16[3];
  // 8-bit pixels of one block, and of two at once.
  __m256i load8[3];
  __m512i loadTwo8[3];
  __m256i store8;
  // The byte tables' samples back to 32-bit lanes from the packed bytes, of
  // one block and of two.
  __m256i unpack8[3];
  __m512i unpackTwo8[3];
  // The same to the low bytes of 64-bit lanes, a block at a time.
  __m512i unpackWide8[3][2];
};

// Where the saturating packs of red and green (to words) and blue with
// itself, then of those (to bytes), leave sample k of channel ch: the packs
// work within 128-bit halves, four pixels each.
constexpr int PackedAt(int ch, int k) { return (k / 4) * 16 + ch * 4 + k % 4; }
// The same for the words of the first pack (red 0, green 1; blue, packed
// with itself, as red).
constexpr int WordAt(int ch, int k) { return (k / 4) * 8 + ch * 4 + k % 4; }

const Shuffles& ShufflesOnce() {
  static const Shuffles s = [] {
    Shuffles m;
    alignas(64) std::int16_t w[32];
    alignas(64) std::int8_t b[64];
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 32; ++k) w[k] = std::int16_t(k % 2 == 0 && k < 16 ? 3 * (k / 2) + c : 0);
      m.load16[c] = _mm512_load_si512(w);
      for (int k = 0; k < 32; ++k) w[k] = std::int16_t(k % 4 == 0 ? 3 * (k / 4) + c : 0);
      m.wide16[c] = _mm512_load_si512(w);
      for (int k = 0; k < 64; ++k) b[k] = std::int8_t(k % 8 == 0 ? 2 * (3 * (k / 8) + c) + 1 : 0);
      m.top16[c] = _mm512_load_si512(b);
      for (int k = 0; k < 64; ++k) b[k] = std::int8_t(k % 4 == 0 ? 3 * (k / 4) + c : 0);
      m.load8[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
      m.loadTwo8[c] = _mm512_load_si512(b);
    }
    // Storing 16-bit samples: from the words of red and green packed (the
    // first operand) and of blue (the second, from word 32).
    for (int k = 0; k < 32; ++k) {
      const int ch = k % 3, x = k / 3;
      w[k] = std::int16_t(k >= 24 ? 0 : ch < 2 ? WordAt(ch, x) : 32 + WordAt(0, x));
    }
    m.store16 = _mm512_load_si512(w);
    for (int k = 0; k < 32; ++k) b[k] = std::int8_t(k < 24 ? PackedAt(k % 3, k / 3) : 0);
    m.store8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 64; ++k) b[k] = std::int8_t(k % 4 == 0 ? PackedAt(c, k / 4) : 0);
      m.unpack8[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
      m.unpackTwo8[c] = _mm512_load_si512(b);
      for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 64; ++k)
          b[k] = std::int8_t(k % 8 == 0 ? PackedAt(c, 8 * h + k / 8) : 0);
        m.unpackWide8[c][h] = _mm512_load_si512(b);
      }
    }
    return m;
  }();
  return s;
}

constexpr std::uint32_t kTwentyFour = 0xFFFFFF;

template <bool k16>
GERCC_LANE void Load(const Shuffles& m, const std::uint8_t* p, I c[3]) {
  if (k16) {
    const __m512i v = _mm512_maskz_loadu_epi16(kTwentyFour, p);
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = I(Low(_mm512_maskz_permutexvar_epi16(0x5555, m.load16[ch], v)));
  } else {
    const __m256i v = _mm256_maskz_loadu_epi8(kTwentyFour, p);
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = I(_mm256_maskz_permutexvar_epi8(0x11111111, m.load8[ch], v));
  }
}

// 16-bit pixels as doubles, by one conversion from 64-bit lanes (where 32-bit
// ones would cross the register's halves), and their top bytes put into the
// low bits of 2^52, as the doubles 2^52 + t that TimesWide takes.
GERCC_LANE void LoadWide(const Shuffles& m, const std::uint8_t* p, D s[3], D top[3]) {
  const __m512i v = _mm512_maskz_loadu_epi16(kTwentyFour, p);
  const __m512i bits = _mm512_set1_epi64(0x4330000000000000);
  for (int ch = 0; ch < 3; ++ch) {
    const __m512i w = _mm512_maskz_permutexvar_epi16(0x11111111, m.wide16[ch], v);
    const __m512i t = _mm512_mask_permutexvar_epi8(bits, 0x0101010101010101, m.top16[ch], v);
    s[ch] = D(_mm512_maskz_cvtepi64_pd(kAll8, w));
    top[ch] = D(_mm512_castsi512_pd(t));
  }
}
// k times t, of x = 2^52 + t: k·2^52 is a double, so the fused k·x - k·2^52,
// rounded once, is k·t rounded, the product itself, one instruction where the
// subtraction of 2^52 and the product were two on the rows' chain.
GERCC_LANE D TimesWide(double k, D x) {
  return D(_mm512_fmsub_pd(Splat(k), Native(x), Splat(k * 0x1p52)));
}

// Red and green as words, and blue, by the unsigned saturating packs: a
// sample below 0 becomes 0, one above the top the top.
GERCC_LANE void PackWords(const I c[3], __m256i* rg, __m256i* bb) {
  *rg = _mm256_packus_epi32(__m256i(c[0]), __m256i(c[1]));
  *bb = _mm256_packus_epi32(__m256i(c[2]), __m256i(c[2]));
}

// The three channels' samples as bytes (at PackedAt), saturated.
GERCC_LANE __m256i PackBytes(const I c[3]) {
  __m256i rg, bb;
  PackWords(c, &rg, &bb);
  return _mm256_packus_epi16(rg, bb);
}

template <bool k16>
GERCC_LANE void Store(const Shuffles& m, const I c[3], std::uint8_t* p) {
  if (k16) {
    __m256i rg, bb;
    PackWords(c, &rg, &bb);
    _mm512_mask_storeu_epi16(p, kTwentyFour,
                             _mm512_permutex2var_epi16(_mm512_castsi256_si512(rg), m.store16,
                                                       _mm512_castsi256_si512(bb)));
  } else {
    _mm256_mask_storeu_epi8(p, kTwentyFour,
                            _mm256_maskz_permutexvar_epi8(kAll32, m.store8, PackBytes(c)));
  }
}

// Each row's two differences by one load: rows of even pixels in one
// register, odd in the other, so that unpacking gives them in pixel order.
// The rows' byte offsets are taken out two at a time (four vector
// instructions, where one a row cost about nine) and split in general
// registers.
GERCC_LANE void Rows(const double (*uv)[2], I n, D* tu, D* tv) {
  const __m256i at = _mm256_slli_epi32(__m256i(n), 4);
  const __m128i lo = _mm256_castsi256_si128(at), hi = _mm256_extracti128_si256(at, 1);
  const std::uint64_t two[4] = {
      std::uint64_t(_mm_cvtsi128_si64(lo)), std::uint64_t(_mm_extract_epi64(lo, 1)),
      std::uint64_t(_mm_cvtsi128_si64(hi)), std::uint64_t(_mm_extract_epi64(hi, 1))};
  const auto* base = reinterpret_cast<const char*>(uv);
  const auto row = [&](int k) {
    const std::uint64_t q = two[k / 2];
    return reinterpret_cast<const double*>(base + std::uint32_t(k % 2 ? q >> 32 : q));
  };
  const auto pair = [&](int a, int b) {
    return _mm256_set_m128d(_mm_load_pd(row(b)), _mm_load_pd(row(a)));
  };
  const __m512d even = Join(pair(0, 2), pair(4, 6));
  const __m512d odd = Join(pair(1, 3), pair(5, 7));
  *tu = D(_mm512_maskz_unpacklo_pd(kAll8, even, odd));
  *tv = D(_mm512_maskz_unpackhi_pd(kAll8, even, odd));
}

// The channel tables as the lanes read them: at 8 bits each channel's 256
// entries as bytes in four registers, looked up by byte permutes; at 16 bits
// the tables themselves, one load a sample (faster here than the gathers).
struct TableSet {
  const std::uint16_t (*words)[65536];
  __m512i bytes[3][4];
};

// Entries v of a 16-bit table in 32-bit lanes: each entry inserted from
// memory at the low word of its lane in a register of zeros, so the upper
// halves need no clearing, and no load reads past the entry.
GERCC_LANE I EntriesOf(const std::uint16_t* e, const std::uint32_t v[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_insert_epi16(zero, e[v[0]], 0), hi = _mm_insert_epi16(zero, e[v[4]], 0);
  lo = _mm_insert_epi16(lo, e[v[1]], 2), hi = _mm_insert_epi16(hi, e[v[5]], 2);
  lo = _mm_insert_epi16(lo, e[v[2]], 4), hi = _mm_insert_epi16(hi, e[v[6]], 4);
  lo = _mm_insert_epi16(lo, e[v[3]], 6), hi = _mm_insert_epi16(hi, e[v[7]], 6);
  return I(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
}

// A value as ToSamples makes it a sample, but left in a 64-bit lane's low 32
// bits: held within 0 and max (a NaN gives 0), then added to 2^52 toward
// zero, where the doubles lie 1 apart, so that the sum is 2^52 plus the
// truncated value. One addition, where the conversion cost more, and the
// tables read each lane's index by one 32-bit load.
GERCC_LANE D Indices(D x, D max) {
  return D(_mm512_maskz_add_round_pd(kAll8, Native(Min(Max(x, Splat(0.0)), max)),
                                     _mm512_set1_pd(0x1p52),
                                     _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// Entries v of a 16-bit table as doubles, for shine: each inserted at the low
// word of a 64-bit lane of zeros, two a register (four chains of two where
// EntriesOf has two of four), and converted within the lanes, where 32-bit
// lanes' conversion crosses the halves. Two operations more than EntriesOf
// and its conversion, on a shorter chain.
GERCC_LANE D EntriesAsDoubles(const std::uint16_t* e, const std::uint32_t v[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i two[4];
  for (int k = 0; k < 4; ++k)
    two[k] = _mm_insert_epi16(_mm_insert_epi16(zero, e[v[2 * k]], 0), e[v[2 * k + 1]], 4);
  const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(two[0]), two[1], 1);
  const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(two[2]), two[3], 1);
  return D(_mm512_maskz_cvtepi64_pd(kAll8, Join(lo, hi)));
}

// The tables' entries, as doubles, at samples that Indices gave.
GERCC_LANE void TablesAt(const TableSet& t, const D at[3], D s[3]) {
  for (int ch = 0; ch < 3; ++ch) {
    alignas(64) std::uint64_t w[8];
    __builtin_memcpy(w, &at[ch], sizeof w);
    std::uint32_t v[8];
    for (int k = 0; k < 8; ++k) v[k] = std::uint32_t(w[k]);
    s[ch] = EntriesAsDoubles(t.words[ch], v);
  }
}

template <bool k16>
GERCC_LANE void Prepare(const std::uint16_t (*tables)[65536], TableSet* t) {
  t->words = tables;
  if (k16) return;
  for (int ch = 0; ch < 3; ++ch)
    for (int k = 0; k < 4; ++k) {
      const std::uint16_t* e = tables[ch] + 64 * k;
      const __m256i lo = _mm512_maskz_cvtepi16_epi8(kAll32, _mm512_loadu_si512(e));
      const __m256i hi = _mm512_maskz_cvtepi16_epi8(kAll32, _mm512_loadu_si512(e + 32));
      t->bytes[ch][k] = Join(lo, hi);
    }
}

// At 8 bits the samples may be below 0 (ToPacked): the packs make them 0.
template <bool k16>
GERCC_LANE void Tables(const Shuffles& m, const TableSet& t, I c[3]) {
  if (k16) {
    for (int ch = 0; ch < 3; ++ch) {
      alignas(32) std::uint32_t v[8];
      __builtin_memcpy(v, &c[ch], sizeof v);
      c[ch] = EntriesOf(t.words[ch], v);
    }
    return;
  }
  // The three channels' samples as bytes in one register: each channel's
  // entries looked up for all of them, the low half by the seven low bits,
  // the high half where bit 7 is set, and the channel's own taken back.
  const __m256i bytes = PackBytes(c);
  const __m512i at = _mm512_castsi256_si512(bytes);
  const __mmask32 top = _mm256_movepi8_mask(bytes);
  for (int ch = 0; ch < 3; ++ch) {
    const __m512i low = _mm512_permutex2var_epi8(t.bytes[ch][0], at, t.bytes[ch][1]);
    const __m512i high = _mm512_permutex2var_epi8(t.bytes[ch][2], at, t.bytes[ch][3]);
    const __m256i v = _mm256_mask_mov_epi8(Low(low), top, Low(high));
    c[ch] = I(_mm256_maskz_permutexvar_epi8(0x11111111, m.unpack8[ch], v));
  }
}

// The same on two blocks a register (16 pixels, the packs' halves of 4
// pixels as for one block), each channel's entries left as bytes at PackedAt.
GERCC_LANE void TwoTableBytes(const TableSet& t, const __m512i c[3], __m512i v[3]) {
  const __m512i rg = _mm512_packus_epi32(c[0], c[1]), bb = _mm512_packus_epi32(c[2], c[2]);
  const __m512i at = _mm512_packus_epi16(rg, bb);
  const __mmask64 top = _mm512_movepi8_mask(at);
  for (int ch = 0; ch < 3; ++ch) {
    const __m512i low = _mm512_permutex2var_epi8(t.bytes[ch][0], at, t.bytes[ch][1]);
    const __m512i high = _mm512_permutex2var_epi8(t.bytes[ch][2], at, t.bytes[ch][3]);
    v[ch] = _mm512_mask_mov_epi8(low, top, high);
  }
}

// Those bytes back to 32-bit lanes.
GERCC_LANE void TwoTables(const Shuffles& m, const TableSet& t, __m512i c[3]) {
  __m512i v[3];
  TwoTableBytes(t, c, v);
  for (int ch = 0; ch < 3; ++ch)
    c[ch] = _mm512_maskz_permutexvar_epi8(0x1111111111111111, m.unpackTwo8[ch], v[ch]);
}

// Or as doubles, a block each: a byte put into the low bits of 2^52 makes
// 2^52 plus the sample, which less 2^52 is exact (and cheaper here than a
// conversion).
GERCC_LANE void TwoTablesAsDoubles(const Shuffles& m, const TableSet& t, const __m512i c[3],
                                   D s[2][3]) {
  __m512i v[3];
  TwoTableBytes(t, c, v);
  const __m512i bits = _mm512_set1_epi64(0x4330000000000000);
  for (int ch = 0; ch < 3; ++ch)
    for (int h = 0; h < 2; ++h) {
      const __m512i at =
          _mm512_mask_permutexvar_epi8(bits, 0x0101010101010101, m.unpackWide8[ch][h], v[ch]);
      s[h][ch] = D(_mm512_sub_pd(_mm512_castsi512_pd(at), _mm512_castsi512_pd(bits)));
    }
}

// Entry n of a 256-entry float table for each of 16 rows: 32 entries a
// two-source permute, then bits 5 to 7 of the row pick among the eight.
GERCC_LANE __m512 RowOf(const float* table, __m512i n, const __mmask16 bit[3]) {
  __m512 p[8];
  for (int s = 0; s < 8; ++s)
    p[s] = _mm512_permutex2var_ps(_mm512_load_ps(table + 32 * s), n,
                                  _mm512_load_ps(table + 32 * s + 16));
  for (int s = 0; s < 4; ++s) p[s] = _mm512_mask_blend_ps(bit[0], p[2 * s], p[2 * s + 1]);
  for (int s = 0; s < 2; ++s) p[s] = _mm512_mask_blend_ps(bit[1], p[2 * s], p[2 * s + 1]);
  return _mm512_mask_blend_ps(bit[2], p[0], p[1]);
}

// Each value less the nearest integer; of two such, the smaller in size, as
// a size.
GERCC_LANE __m512 OffInteger(__m512 x) {
  return _mm512_reduce_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
GERCC_LANE __m512 NearerOf(__m512 a, __m512 b) { return _mm512_range_ps(a, b, 0x0A); }

// Plain colour tone at 8 bits of a round's blocks two at a time, in floats:
// 16 pixels a register, the pairs side by side (each is a long chain). Gives
// the pairs (bit p: blocks 2p and 2p + 1) left as they were for the doubles,
// where a value lies too near an integer to be sure the doubles truncate it
// alike (the record's bound); a luma below a half picks row 0 either way
// (black's is exactly 0).
template <bool packed>
GERCC_LANE unsigned ToneInFloats(const ToneSingle& t, __m512 max, const __m512i in[kRound / 2][3],
                                 __m512i c[kRound / 2][3]) {
  constexpr int kPairs = kRound / 2;
  const auto k = [](float v) { return _mm512_set1_ps(v); };
  __m512 out[kPairs][3];
  __mmask16 white[kPairs];
  unsigned left = 0;
#pragma GCC unroll 2
  for (int p = 0; p < kPairs; ++p) {
    __m512 x[3];
    for (int ch = 0; ch < 3; ++ch) x[ch] = _mm512_maskz_cvtepi32_ps(kAll16, in[p][ch]);
    // In thousandths the sums are integers below 2^24, so exact; scaled down,
    // each is one rounding (and the constant's) from the doubles'.
    const auto of = [&](float r, float g, float b) {
      return _mm512_fmadd_ps(k(b), x[2], _mm512_fmadd_ps(k(g), x[1], k(r) * x[0])) * k(0.001f);
    };
    const __m512 y = of(299, 587, 114), u = of(511, -428, -83), v = of(-172, -339, 511);
    const __m512i n = _mm512_maskz_cvttps_epi32(kAll16, y);
    const __mmask16 bit[3] = {_mm512_test_epi32_mask(n, _mm512_set1_epi32(32)),
                              _mm512_test_epi32_mask(n, _mm512_set1_epi32(64)),
                              _mm512_test_epi32_mask(n, _mm512_set1_epi32(128))};
    const __m512 lo = k(t.lo), hi = k(t.hi);
    const __m512 cu =
        _mm512_maskz_min_ps(kAll16, _mm512_maskz_max_ps(kAll16, u - RowOf(t.u, n, bit), lo), hi);
    const __m512 cv =
        _mm512_maskz_min_ps(kAll16, _mm512_maskz_max_ps(kAll16, v - RowOf(t.v, n, bit), lo), hi);
    out[p][0] = _mm512_fmadd_ps(k(1.371f), cu, y);
    out[p][1] = _mm512_fnmadd_ps(k(0.336f), cv, _mm512_fnmadd_ps(k(0.698f), cu, y));
    out[p][2] = _mm512_fmadd_ps(k(1.732f), cv, y);
    const __m512 off = NearerOf(
        NearerOf(OffInteger(_mm512_maskz_max_ps(kAll16, y, k(0.5f))), OffInteger(out[p][0])),
        NearerOf(OffInteger(out[p][1]), OffInteger(out[p][2])));
    white[p] = _mm512_mask_cmpeq_epi32_mask(
        _mm512_mask_cmpeq_epi32_mask(_mm512_cmpeq_epi32_mask(in[p][0], in[p][1]), in[p][1],
                                     in[p][2]),
        in[p][0], _mm512_set1_epi32(255));
    if (_mm512_mask_cmp_ps_mask(__mmask16(~white[p]), off, k(t.near), _CMP_LE_OQ)) left |= 1u << p;
  }
#pragma GCC unroll 2
  for (int p = 0; p < kPairs; ++p) {
    if (left >> p & 1) continue;
    for (int ch = 0; ch < 3; ++ch) {
      __m512 o = _mm512_maskz_min_ps(kAll16, max, out[p][ch]);
      if (!packed) o = _mm512_maskz_max_ps(kAll16, o, _mm512_setzero_ps());
      __m512i s = _mm512_maskz_cvttps_epi32(kAll16, o);
      c[p][ch] = _mm512_mask_mov_epi32(s, white[p], _mm512_set1_epi32(t.white[ch]));
    }
  }
  return left;
}

#else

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
GERCC_LANE void Load(const Shuffles& m, const std::uint8_t* p, I c[3]) {
  if (k16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    for (int ch = 0; ch < 3; ++ch)
      c[ch] =
          I(_mm_or_si128(_mm_shuffle_epi8(lo, m.low16[ch]), _mm_shuffle_epi8(hi, m.high16[ch])));
  } else {
    std::int32_t last;
    __builtin_memcpy(&last, p + 8, 4);
    const __m128i b =
        _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), last, 2);
    for (int ch = 0; ch < 3; ++ch) c[ch] = I(_mm_shuffle_epi8(b, m.load8[ch]));
  }
}

// 16-bit pixels as doubles, and their top bytes (here the values
// themselves, which TimesWide multiplies as they are).
GERCC_LANE void LoadWide(const Shuffles& m, const std::uint8_t* p, D s[3], D top[3]) {
  I c[3];
  Load<true>(m, p, c);
  for (int ch = 0; ch < 3; ++ch) s[ch] = ToD(c[ch]), top[ch] = ToD(c[ch] >> 8);
}
GERCC_LANE D TimesWide(double k, D x) { return k * x; }

template <bool k16>
GERCC_LANE void Store(const Shuffles& m, const I c[3], std::uint8_t* p) {
  const __m128i rg = _mm_packus_epi32(__m128i(c[0]), __m128i(c[1]));
  const __m128i bb = _mm_packus_epi32(__m128i(c[2]), __m128i(c[2]));
  if (k16) {
    const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(rg, m.lowRG), _mm_shuffle_epi8(bb, m.lowB));
    const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(rg, m.highRG), _mm_shuffle_epi8(bb, m.highB));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), hi);
  } else {
    const __m128i b = _mm_shuffle_epi8(_mm_packus_epi16(rg, bb), m.store8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), b);
    const std::int32_t last = _mm_extract_epi32(b, 2);
    __builtin_memcpy(p + 8, &last, 4);
  }
}

// Each row's two differences by one load: rows 0 and 2 in one register, 1
// and 3 in the other, so that unpacking gives them in pixel order.
GERCC_LANE void Rows(const double (*uv)[2], I n, D* tu, D* tv) {
  alignas(16) std::uint32_t row[4];
  __builtin_memcpy(row, &n, sizeof row);
  const __m256d even = _mm256_set_m128d(_mm_load_pd(uv[row[2]]), _mm_load_pd(uv[row[0]]));
  const __m256d odd = _mm256_set_m128d(_mm_load_pd(uv[row[3]]), _mm_load_pd(uv[row[1]]));
  *tu = D(_mm256_unpacklo_pd(even, odd));
  *tv = D(_mm256_unpackhi_pd(even, odd));
}

// Each sample through its channel's table, one load a sample: faster here
// than the lanes' gathers.
struct TableSet {
  const std::uint16_t (*words)[65536];
};

template <bool k16>
GERCC_LANE void Prepare(const std::uint16_t (*tables)[65536], TableSet* t) {
  t->words = tables;
}

template <bool k16>
GERCC_LANE void Tables(const Shuffles&, const TableSet& t, I c[3]) {
  for (int ch = 0; ch < 3; ++ch) {
    alignas(16) std::uint32_t v[kN];
    __builtin_memcpy(v, &c[ch], sizeof v);
    c[ch] = I(
        _mm_setr_epi32(t.words[ch][v[0]], t.words[ch][v[1]], t.words[ch][v[2]], t.words[ch][v[3]]));
  }
}

#endif

// The colour tone of the pixels, as the step's pixel pairs do it. plain: no
// damping on, and the rows times the scale (at 16 bits u and v stay at the
// samples' scale, the same values scaled).
// packed: the samples may be left below 0 (ToPacked) for the next stage.
// The table row of 16-bit samples, from their top bytes as the analysis
// counted it. The luma of bytes lies within 0 and a hair above 255:
// truncation alone gives the row. WideRowsOf takes the top bytes as
// LoadWide leaves them, WideRows the samples in 32-bit lanes.
GERCC_LANE void WideRowsOf(const double (*uv)[2], const D top[3], D* tu, D* tv) {
  const D luma = TimesWide(0.299, top[0]) + TimesWide(0.587, top[1]) + TimesWide(0.114, top[2]);
  Rows(uv, __builtin_convertvector(luma, I), tu, tv);
}
GERCC_LANE void WideRows(const double (*uv)[2], const I c[3], D* tu, D* tv) {
  const D luma = 0.299 * ToD(c[0] >> 8) + 0.587 * ToD(c[1] >> 8) + 0.114 * ToD(c[2] >> 8);
  Rows(uv, __builtin_convertvector(luma, I), tu, tv);
}

// rows: at 16 bits the pixels' rows, found beforehand (see Blocks); s: the
// samples as doubles, if they are already; at: where to leave the samples as
// Indices gives them (AVX-512), or as doubles (truncated), in place of c.
template <bool k16, bool plain, bool packed, bool truncated = false>
GERCC_LANE void Tone(const ToneLanes& t, const double (*uv)[2], I c[3], const D* rows = nullptr,
                     const D* s = nullptr, [[maybe_unused]] D* at = nullptr) {
  const D R0 = s ? s[0] : ToD(c[0]), G0 = s ? s[1] : ToD(c[1]), B0 = s ? s[2] : ToD(c[2]);
  D y = 0.299 * R0 + 0.587 * G0 + 0.114 * B0;
  D u = 0.511 * R0 - 0.428 * G0 - 0.083 * B0;
  D v = -0.172 * R0 - 0.339 * G0 + 0.511 * B0;
  const D zero = Splat(0.0);
  // y is not scaled down: scaled back up, it would be the same value.
  if (k16 && !plain) u = u * (1.0 / 256), v = v * (1.0 / 256);
  D tu, tv;
  if (rows)
    tu = rows[0], tv = rows[1];
  else if (k16)
    WideRows(uv, c, &tu, &tv);
  else
    Rows(uv, __builtin_convertvector(y, I), &tu, &tv);
  const D au = Abs(u), av = Abs(v);
  // Each damping's division only where a pixel takes it.
  if (!plain && t.blend) {
    const D reach = (Abs(tu) + Abs(tv)) * t.blendFactor;
    const D sum = au + av;
    // The step also asks for a row difference other than 0, which this
    // holds to: with both 0 the reach is 0 or not a number, and the sum, of
    // magnitudes of finite values, is never below 0 nor NaN.
    const On on = Lt(sum, reach);
    if (Any(on)) {
      const D g = sum / reach, rest = 1.0 - g;
      tu = Pick(on, rest * u + g * tu, tu);
      tv = Pick(on, rest * v + g * tv, tv);
    }
  }
  if (!plain && t.nearGrey) {
    const On nearU = Lt(au, Splat(t.limitU)), nearV = Lt(av, Splat(t.limitV));
    if (Any(nearU)) tu = Pick(nearU, tu * au / t.limitU, tu);
    if (Any(nearV)) tv = Pick(nearV, tv * av / t.limitV, tv);
  }
  if (!plain && t.towardMean) {
    const D s = au + av;
    const On all = Ge(s, Splat(t.meanChroma));
    if (All(all)) {
      tu = zero, tv = zero;
    } else {
      const D keep = 1.0 - s / t.meanChroma;
      tu = Pick(all, zero, tu * keep);
      tv = Pick(all, zero, tv * keep);
    }
  }
  if (!plain && t.halve) tu = tu * 0.5, tv = tv * 0.5;
  const D lo = Splat(t.chromaMin), hi = Splat(t.chromaMax), max = Splat(t.max);
  // The scale is 256 at 16 bits and 1 at 8, where it changes nothing; plain
  // rows have it already.
  if (k16 && !plain) {
    u = Min(Max((u - tu) * t.scale, lo), hi);
    v = Min(Max((v - tv) * t.scale, lo), hi);
  } else {
    u = Min(Max(u - tu, lo), hi);
    v = Min(Max(v - tv, lo), hi);
  }
#if GERCC_LANES == 8
  if (at) {
    const auto out = [&](D x) {
      return truncated ? Trunc(Min(Max(x, zero), max)) : Indices(x, max);
    };
    at[0] = out(y + 1.371 * u);
    at[1] = out(y - 0.698 * u - 0.336 * v);
    at[2] = out(y + 1.732 * v);
    return;
  }
#endif
  c[0] = ToSamplesFor<packed>(y + 1.371 * u, max);
  c[1] = ToSamplesFor<packed>(y - 0.698 * u - 0.336 * v, max);
  c[2] = ToSamplesFor<packed>(y + 1.732 * v, max);
}

// Shine: the truncated luma plus each channel's difference from it times the
// channel's factor, truncated, held within the samples (below 0 left to the
// stores' packs: shine is the last stage). narrow: no factor beyond 2^14 in
// size, so that each product is within +-2^30 and the sums are made in
// integers (a factor that is not a number gives -2^31, hence 0, as the step
// routine's hold does). held: the stores' packs hold the sums at the top
// alone (see Blocks).
template <bool narrow, bool held = false>
GERCC_LANE void ShineOf(const double f[3], D max, I top, const D s[3], I c[3]) {
  // Truncated in place: the same value as through a 32-bit integer, the
  // luma being within its range.
  const D luma = 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
  const D y = Trunc(luma);
  if (narrow) {
    const I yi = ToI(luma);
    for (int ch = 0; ch < 3; ++ch) {
      const I sum = yi + ToI((s[ch] - y) * f[ch]);
      c[ch] = held ? sum : MinI(sum, top);
    }
    return;
  }
  for (int ch = 0; ch < 3; ++ch) {
    // Not held within +-2^31 as the step routine holds it: beyond that, or
    // not a number, the sample ends at 0 or the top either way.
    const D shift = Trunc((s[ch] - y) * f[ch]);
    c[ch] = ToPacked(y + shift, max);
  }
}

template <bool narrow, bool held = false>
GERCC_LANE void Shine(const double f[3], D max, I top, I c[3]) {
  D s[3];
  for (int ch = 0; ch < 3; ++ch) s[ch] = ToD(c[ch]);
  ShineOf<narrow, held>(f, max, top, s, c);
}

#if GERCC_LANES == 8
// The channel steps as CurveSteps does them (see there), on samples v of
// channel ch.
GERCC_LANE D CurveOf(const CurveSteps& c, int ch, D v, D max) {
  const D zero = Splat(0.0);
  if (ch != 1) v = Trunc(Min(Max((v + c.shift[ch]) * c.gain[ch], zero), Splat(c.reach[ch])));
  const D sum =
      D(_mm512_fmadd_pd(Native(v), Native(Splat(c.slope[ch])), Native(Splat(c.offset[ch]))));
  return Trunc(Min(Max(sum, zero), max));
}

// A 16-bit round with the channel tables and narrow shine, its blocks read
// and their rows found (see Blocks): colour tone on every block, then each
// block's tables, shine and store in turn, on entries of its own so that
// nothing is stored back. curved: the channel steps as arithmetic (colour
// tone leaves the samples truncated), else the tables (at Indices). held:
// the stores' pack holds the sums at the top alone (see Blocks).
template <bool plain, bool curved, bool held>
GERCC_LANE void WideRound(const Shuffles& m, const ToneLanes& tone, const double (*uv)[2],
                          const TableSet& set, const CurveSteps* curves, const D (*rows)[2],
                          const D (*samples)[3], const double shine[3], D max, I top,
                          std::uint8_t* to) {
  D at[kRound][3];
#pragma GCC unroll 4
  for (int k = 0; k < kRound; ++k) {
    I unused[3];
    Tone<true, plain, false, curved>(tone, uv, unused, rows[k], samples[k], at[k]);
  }
  for (int k = 0; k < kRound; ++k) {
    D s[3];
    I c[3];
    if (curved)
      for (int ch = 0; ch < 3; ++ch) s[ch] = CurveOf(*curves, ch, at[k][ch], max);
    else
      TablesAt(set, at[k], s);
    ShineOf<true, held>(shine, max, top, s, c);
    Store<true>(m, c, to + k * kN * 6);
  }
}

// The pairs of blocks the floats left, in doubles: rare, so kept apart from
// the round's code, whose registers it would otherwise crowd.
template <bool packed>
__attribute__((noinline, cold)) void ToneLeft(const ToneLanes& t, const double (*uv)[2],
                                              unsigned left, const __m512i in[kRound / 2][3],
                                              __m512i c[kRound / 2][3]) {
  for (int p = 0; p < kRound / 2; ++p) {
    if (!(left >> p & 1)) continue;
    I lo[3], hi[3];
    for (int ch = 0; ch < 3; ++ch) {
      lo[ch] = I(Low(in[p][ch]));
      hi[ch] = I(High(in[p][ch]));
    }
    Tone<false, true, packed>(t, uv, lo);
    Tone<false, true, packed>(t, uv, hi);
    for (int ch = 0; ch < 3; ++ch) c[p][ch] = Join(__m256i(lo[ch]), __m256i(hi[ch]));
  }
}
#endif

// packed: colour tone's samples go to the byte tables as ToPacked leaves them.
// single: colour tone in floats two blocks at a time where that is exact
// (AVX-512, 8 bits, no damping), else in doubles.
template <bool k16, bool plain, bool packed, bool single = false>
GERCC_LANE void Blocks(const AtOnce& a, std::uint32_t blocks, const std::uint8_t* from,
                       std::uint8_t* to) {
  constexpr std::uint32_t kBlock = kN * (k16 ? 6 : 3);
  const Shuffles& m = ShufflesOnce();
  const D max = Splat(a.max);
  // Copies the stores cannot reach, so that nothing is loaded again a block.
  const ToneLanes tone = a.tone ? *a.tone : ToneLanes{};
  const double shine[3] = {a.shine ? a.shine[0] : 0, a.shine ? a.shine[1] : 0,
                           a.shine ? a.shine[2] : 0};
  const auto* const uv = a.uv;
  const auto* const tables = a.tables;
  TableSet set;
  set.words = nullptr;  // read only when there are tables, which the optimiser cannot see
  if (tables) Prepare<k16>(tables, &set);
  const bool toned = a.tone, shone = a.shine;
  const bool narrow = shone && __builtin_fabs(shine[0]) <= 16384 &&
                      __builtin_fabs(shine[1]) <= 16384 && __builtin_fabs(shine[2]) <= 16384;
  const I top = ToI(max);
#if GERCC_LANES == 8
  const __m512 singleMax = _mm512_set1_ps(float(a.max));
  // At 8 bits with a top of 255 and no factor beyond 127 in size, the luma
  // plus a shift stays within 2^15, which the stores' packs (to words, then
  // bytes) hold within 0 and 255 by themselves.
  const bool held = narrow && !k16 && a.max == 255 && __builtin_fabs(shine[0]) <= 127 &&
                    __builtin_fabs(shine[1]) <= 127 && __builtin_fabs(shine[2]) <= 127;
  // At 16 bits with a top of 65535 a narrow sum (the luma, at most 65535,
  // plus a shift within +-2^30) is a 32-bit integer, which the stores' pack
  // to words holds within 0 and 65535 by itself.
  const bool held16 = narrow && k16 && a.max == 65535;
#endif
  // Several blocks a round, each stage on all of them before the next: the
  // stages are long chains, and the processor overlaps independent ones.
  std::uint32_t b = 0;
  for (; b + kRound <= blocks; b += kRound, from += kRound * kBlock, to += kRound * kBlock) {
    I c[kRound][3];
    // A round's work fills the processor's window before the next round's
    // loads can start, so the source is asked for ahead (a hint: past the
    // line's end it reads nothing).
    for (std::uint32_t at = 0; at < kRound * kBlock; at += 64) __builtin_prefetch(from + kAhead + at);
#if GERCC_LANES == 8
    // Two blocks a register: read at once.
    __m512i two[kRound / 2][3];
    if (single)
      for (int p = 0; p < kRound / 2; ++p) {
        const __m512i v = _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFF, from + 2 * p * kBlock);
        for (int ch = 0; ch < 3; ++ch)
          two[p][ch] = _mm512_maskz_permutexvar_epi8(0x1111111111111111, m.loadTwo8[ch], v);
      }
    else
#endif
      // (A 16-bit round with colour tone reads its blocks as doubles, below.)
      if (!(k16 && toned))
        for (int k = 0; k < kRound; ++k) Load<k16>(m, from + k * kBlock, c[k]);
    // Colour tone's blocks side by side in the code: left a loop, its
    // chains ran one after the other. (The later stages are faster as loops.)
    if (single) {
#if GERCC_LANES == 8
      // The byte tables on the floats' 16 pixels a register as they come;
      // shine and the stores by blocks.
      __m512i wide[kRound / 2][3];
      if (const unsigned left = ToneInFloats<packed>(*a.single, singleMax, two, wide))
        ToneLeft<packed>(tone, uv, left, two, wide);
      if (tables && shone) {
        D s[kRound][3];
        for (int p = 0; p < kRound / 2; ++p) TwoTablesAsDoubles(m, set, wide[p], &s[2 * p]);
        if (held)
          for (int k = 0; k < kRound; ++k) ShineOf<true, true>(shine, max, top, s[k], c[k]);
        else if (narrow)
          for (int k = 0; k < kRound; ++k) ShineOf<true>(shine, max, top, s[k], c[k]);
        else
          for (int k = 0; k < kRound; ++k) ShineOf<false>(shine, max, top, s[k], c[k]);
        for (int k = 0; k < kRound; ++k) Store<k16>(m, c[k], to + k * kBlock);
        continue;
      }
      for (int p = 0; p < kRound / 2; ++p) {
        if (tables) TwoTables(m, set, wide[p]);
        for (int ch = 0; ch < 3; ++ch) {
          c[2 * p][ch] = I(Low(wide[p][ch]));
          c[2 * p + 1][ch] = I(High(wide[p][ch]));
        }
      }
#endif
    } else if (k16 && toned) {
      // Every block read and its rows found first: theirs is the longest chain
      // (top bytes, luma, the rows' loads), and the rest of each block's tone
      // waits on it.
      D rows[kRound][2], s[kRound][3];
#pragma GCC unroll 4
      for (int k = 0; k < kRound; ++k) {
        D top[3];
        LoadWide(m, from + k * kBlock, s[k], top);
        WideRowsOf(uv, top, &rows[k][0], &rows[k][1]);
      }
#if GERCC_LANES == 8
      if (tables && narrow) {
        if (a.curves && held16)
          WideRound<plain, true, true>(m, tone, uv, set, a.curves, rows, s, shine, max, top, to);
        else if (a.curves)
          WideRound<plain, true, false>(m, tone, uv, set, a.curves, rows, s, shine, max, top, to);
        else if (held16)
          WideRound<plain, false, true>(m, tone, uv, set, a.curves, rows, s, shine, max, top, to);
        else
          WideRound<plain, false, false>(m, tone, uv, set, a.curves, rows, s, shine, max, top, to);
        continue;
      }
#endif
#pragma GCC unroll 4
      for (int k = 0; k < kRound; ++k) Tone<k16, plain, packed>(tone, uv, c[k], rows[k], s[k]);
    } else if (toned) {
#pragma GCC unroll 4
      for (int k = 0; k < kRound; ++k) Tone<k16, plain, packed>(tone, uv, c[k]);
    }
    // At 16 bits each block's tables, shine and store in turn, in a loop:
    // unrolled, or as one stage after another, the tables' indices and
    // entries crowd the registers and the round runs slower.
    if (k16 && tables && narrow) {
      for (int k = 0; k < kRound; ++k) {
        Tables<k16>(m, set, c[k]);
        Shine<true>(shine, max, top, c[k]);
        Store<k16>(m, c[k], to + k * kBlock);
      }
      continue;
    }
    if (tables && !single)
      for (int k = 0; k < kRound; ++k) Tables<k16>(m, set, c[k]);
    if (narrow)
      for (int k = 0; k < kRound; ++k) Shine<true>(shine, max, top, c[k]);
    else if (shone)
      for (int k = 0; k < kRound; ++k) Shine<false>(shine, max, top, c[k]);
    for (int k = 0; k < kRound; ++k) Store<k16>(m, c[k], to + k * kBlock);
  }
  for (; b < blocks; ++b, from += kBlock, to += kBlock) {
    I c[3];
    Load<k16>(m, from, c);
    if (toned) Tone<k16, plain, packed>(tone, uv, c);
    if (tables) Tables<k16>(m, set, c);
    if (narrow)
      Shine<true>(shine, max, top, c);
    else if (shone)
      Shine<false>(shine, max, top, c);
    Store<k16>(m, c, to);
  }
}

}  // namespace

void GERCC_LANES_ENTRY(AtOnceLine)(const AtOnce& a, bool wide, std::uint32_t blocks,
                                   const std::uint8_t* from, std::uint8_t* to) {
  const bool plain = a.tone && a.tone->plain;
  // The byte tables pack the samples they are given (AVX-512 only).
  const bool packed = GERCC_LANES == 8 && a.tables;
  if (wide && plain)
    Blocks<true, true, false>(a, blocks, from, to);
  else if (wide)
    Blocks<true, false, false>(a, blocks, from, to);
#if GERCC_LANES == 8
  else if (plain && packed && a.single)
    Blocks<false, true, true, true>(a, blocks, from, to);
  else if (plain && a.single)
    Blocks<false, true, false, true>(a, blocks, from, to);
#endif
  else if (plain && packed)
    Blocks<false, true, GERCC_LANES == 8>(a, blocks, from, to);
  else if (plain)
    Blocks<false, true, false>(a, blocks, from, to);
  else if (packed)
    Blocks<false, false, GERCC_LANES == 8>(a, blocks, from, to);
  else
    Blocks<false, false, false>(a, blocks, from, to);
}

}  // namespace gercc
