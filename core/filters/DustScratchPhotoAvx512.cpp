// The photo rule's bodies on 64-byte vectors: the lane counts, the ones from
// the bit planes and their window sums, the first cluster tests, the jump
// maps of a line and of the held rows' planes, and the near blocks (this
// file alone is compiled for AVX-512, with the byte permutes, bit gathers
// and byte popcounts; the rule picks them by the processor level).
#include "core/filters/DustScratchPhotoKernels.h"

#if defined(__x86_64__)
namespace murl2 {
namespace {

// Where lane i of 8 bytes takes its three levels from, at its foot: from
// pixel i of a line of 6 bytes a pixel (the high bytes), and from entry i of
// a list of three a pixel.
alignas(64) constexpr UInt8 kLevelFeet[2][64] = {
    {
        1, 3, 5,  0,  0,  0,  0,  0, 7, 9, 11, 0,  0,  0,  0,  0, 13, 15, 17, 0,  0,  0,
        0, 0, 19, 21, 23, 0,  0,  0, 0, 0, 25, 27, 29, 0,  0,  0, 0,  0,  31, 33, 35, 0,
        0, 0, 0,  0,  37, 39, 41, 0, 0, 0, 0,  0,  43, 45, 47, 0, 0,  0,  0,  0,
    },
    {
        0, 1, 2, 0,  0,  0,  0,  0, 3, 4, 5,  0,  0,  0,  0,  0, 6, 7, 8,  0,  0,  0,
        0, 0, 9, 10, 11, 0,  0,  0, 0, 0, 12, 13, 14, 0,  0,  0, 0, 0, 15, 16, 17, 0,
        0, 0, 0, 0,  18, 19, 20, 0, 0, 0, 0,  0,  21, 22, 23, 0, 0, 0, 0,  0,
    }};

constexpr long kFetchAhead = 6144, kWordsBehind = 4;

// Byte b of vector v of a line of 3 bytes a pixel holds channel (v + b) % 3,
// so the channels' bytes repeat every three vectors.
struct SColourPhases {
  alignas(64) UInt8 channel[3][64];
  UInt64 first[3];  // the bits of vector v % 3's bytes that start a pixel
};
constexpr SColourPhases ColourPhases() {
  SColourPhases t = {};
  for (int v = 0; v < 3; ++v)
    for (int b = 0; b < 64; ++b) {
      t.channel[v][b] = UInt8((v + b) % 3);
      if ((v + b) % 3 == 0) t.first[v] |= UInt64(1) << b;
    }
  return t;
}
constexpr SColourPhases kColourPhases = ColourPhases();

// Byte i of the result: byte index[i] % 64 of `v` where `in` has bit i,
// else zero.
__attribute__((always_inline)) inline __m512i PickBytesZ(__mmask64 in, __m512i index, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(in, index, v);
}

// A move of a vector's lanes down by a count: lane i takes lane i + count,
// zero past the last.
struct SLanesDown {
  __m512i index;
  __mmask64 in;
};

__attribute__((always_inline)) inline SLanesDown LanesDown(int by) {
  SLanesDown d;
  d.index = _mm512_add_epi8(_mm512_loadu_si512(kLaneIndex), _mm512_set1_epi8(char(by)));
  d.in = _mm512_cmplt_epu8_mask(d.index, _mm512_set1_epi8(64));
  return d;
}

__attribute__((always_inline)) inline __m512i Down(const SLanesDown& d, __m512i v) {
  return _mm512_maskz_permutexvar_epi8(d.in, d.index, v);
}

// Adds a block's column counts as words: the first 32 in `low`, the next
// in `high` when `wide`.
__attribute__((always_inline)) inline void AddColumns(__m512i& low, __m512i& high, __m512i part,
                                                      bool wide) {
  // The masked forms, as in the sums above.
  low = _mm512_add_epi16(low, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, part, 0)));
  if (wide)
    high = _mm512_add_epi16(high,
                            _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, part, 1)));
}

// The window sums of a count whose rows take one vector, for the first
// `entries` lanes: every window's columns are blocks of 8, 4, 2 and 1
// (stride `Channels` lanes), each block's count at most 8 x 31 so still a
// byte, added as words at their places in the window. The pixels a speck's
// count serves then look their verdicts' counts up instead of summing lanes.
// `steps` false: the range sums alone, the first steps taken elsewhere.
template <int Channels>
void LaneWindowSums(SLaneCounts* counts, int side, int entries, UInt32 half, UInt32 needed,
                    bool steps = true) {
  constexpr int s = Channels;
  const SLanesDown by1 = LanesDown(s), by2 = LanesDown(2 * s), by4 = LanesDown(4 * s);
  // Where the window's blocks lie: up to three of 8 columns, then one of
  // each size its remaining width holds.
  const int eights = side / 8, rest = side % 8;
  SLanesDown at8[3], at4 = {}, at2 = {}, at1 = {};
  for (int k = 0; k < eights; ++k) at8[k] = LanesDown(8 * k * s);
  if (rest & 4) at4 = LanesDown((side - rest) * s);
  if (rest & 2) at2 = LanesDown((side - rest % 4) * s);
  if (rest & 1) at1 = LanesDown((side - 1) * s);
  const bool wide = entries > 32;
  const __m512i halfWords = _mm512_set1_epi16(short(half)), ones = _mm512_set1_epi16(1);
  __m512i stepLow = _mm512_setzero_si512(), stepHigh = stepLow;
  // The sums are only weighed against half the window (the steps) and the
  // points a cluster needs (the range): with those at most 255 they add up
  // in bytes held at 255, all 64 entries a vector.
  const bool inBytes = half <= 255, rangeInBytes = inBytes && needed <= 255;
  const __m512i halfBytes = _mm512_set1_epi8(char(std::min<UInt32>(half, 255))),
                oneBytes = _mm512_set1_epi8(1);
  __m512i stepBytes = _mm512_setzero_si512();
  for (int t = 0; t <= (steps ? kGuessSteps : 0); ++t) {
    // Lane i of sumN: the N columns from lane i's on.
    const __m512i sum1 = _mm512_load_si512(counts->lane[t]);
    const __m512i sum2 = _mm512_add_epi8(sum1, Down(by1, sum1));
    const __m512i sum4 = _mm512_add_epi8(sum2, Down(by2, sum2));
    const __m512i sum8 = _mm512_add_epi8(sum4, Down(by4, sum4));
    if (t > 0 ? inBytes : rangeInBytes) {
      // The first block of 8 lies at the entry itself.
      __m512i sum = eights ? sum8 : _mm512_setzero_si512();
      for (int k = 1; k < eights; ++k) sum = _mm512_adds_epu8(sum, Down(at8[k], sum8));
      if (rest & 4) sum = _mm512_adds_epu8(sum, Down(at4, sum4));
      if (rest & 2) sum = _mm512_adds_epu8(sum, Down(at2, sum2));
      if (rest & 1) sum = _mm512_adds_epu8(sum, Down(at1, sum1));
      if (t > 0) {
        stepBytes = _mm512_mask_add_epi8(stepBytes, _mm512_cmplt_epu8_mask(sum, halfBytes),
                                         stepBytes, oneBytes);
        continue;
      }
      __m512i low = _mm512_setzero_si512(), high = low;
      AddColumns(low, high, sum, wide);
      _mm512_store_si512(counts->inRange, low);
      if (wide) _mm512_store_si512(counts->inRange + 32, high);
      continue;
    }
    __m512i low = _mm512_setzero_si512(), high = low;
    for (int k = 0; k < eights; ++k) AddColumns(low, high, Down(at8[k], sum8), wide);
    if (rest & 4) AddColumns(low, high, Down(at4, sum4), wide);
    if (rest & 2) AddColumns(low, high, Down(at2, sum2), wide);
    if (rest & 1) AddColumns(low, high, Down(at1, sum1), wide);
    if (t == 0) {
      _mm512_store_si512(counts->inRange, low);
      if (wide) _mm512_store_si512(counts->inRange + 32, high);
    } else {
      stepLow =
          _mm512_mask_add_epi16(stepLow, _mm512_cmplt_epu16_mask(low, halfWords), stepLow, ones);
      stepHigh =
          _mm512_mask_add_epi16(stepHigh, _mm512_cmplt_epu16_mask(high, halfWords), stepHigh, ones);
    }
  }
  if (!steps) return;
  if (inBytes) {
    _mm512_store_si512(counts->halfStep, stepBytes);
    return;
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts->halfStep),
                     _mm512_maskz_cvtepi16_epi8(~__mmask32(0), stepLow));
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts->halfStep + 32),
                     _mm512_maskz_cvtepi16_epi8(~__mmask32(0), stepHigh));
}

// The distance of two vectors' levels, byte by byte.
__attribute__((always_inline)) inline __m512i Apart(__m512i a, __m512i b) {
  return _mm512_sub_epi8(_mm512_max_epu8(a, b), _mm512_min_epu8(a, b));
}

// The 48-bit colour pixels from `pixel` on, `count` of them (at most 8), each
// tested as the line tests it when no run is open: bit i of the result is
// set when pixel i jumps and the window sums `dx` + i entries on do not tell
// it near its median (`firsts`: the sums' first steps, a byte each). Bit i
// of `*jumps` is set when pixel i jumps. A run of background pixels beside a
// speck is thus told in one pass, not one examination a pixel.
UInt32 SumsMissNear(const UInt8* pixel, int count, const long neighbours[4], int threshold,
                    const SLaneCounts& counts, long dx, UInt32 firsts, int distance,
                    UInt32* jumps) {
  constexpr int kBytes = 6;
  constexpr __mmask64 kLevels = 0x0707070707070707ull;
  const __m512i fromLine = _mm512_load_si512(kLevelFeet[0]);
  const __m512i fromList = _mm512_load_si512(kLevelFeet[1]);
  // Eight pixels at most, 48 bytes: plain shifts make the masks, so the pass
  // needs no instructions past the vector sets it checks for.
  const __mmask64 lineBytes = (1ull << (count * kBytes)) - 1;
#define VX_LEVELS(q) PickBytesZ(kLevels, fromLine, _mm512_maskz_loadu_epi8(lineBytes, q))
  const __m512i own = VX_LEVELS(pixel);
  const __m512i left = _mm512_add_epi64(_mm512_sad_epu8(own, VX_LEVELS(pixel - neighbours[0])),
                                        _mm512_sad_epu8(own, VX_LEVELS(pixel - neighbours[1])));
  const __m512i up = _mm512_add_epi64(_mm512_sad_epu8(own, VX_LEVELS(pixel - neighbours[2])),
                                      _mm512_sad_epu8(own, VX_LEVELS(pixel - neighbours[3])));
#undef VX_LEVELS
  const __m512i edge = _mm512_set1_epi64(threshold);
  const __mmask8 all = __mmask8((1u << count) - 1);
  const __mmask8 jumped = __mmask8(_mm512_mask_cmpge_epu64_mask(all, left, edge) |
                                   _mm512_mask_cmpge_epu64_mask(all, up, edge));
  *jumps = jumped;
  // A step at the first or past the last misses (steps run 0 to 8, so a
  // step with no bit but the 8 is one); a median at the distance or further
  // is not near.
  static_assert(kGuessSteps == 8, "the missing steps told by one bit test");
  const __m512i steps =
      PickBytesZ(kLevels, fromList,
                 _mm512_maskz_loadu_epi8((1ull << (count * 3)) - 1, counts.halfStep + dx * 3));
  const __m512i median = _mm512_add_epi8(steps, _mm512_set1_epi64(SInt64(firsts)));
  const __m512i apart = Apart(own, median);
  const __mmask64 bad =
      (kLevels & ~_mm512_test_epi8_mask(steps, _mm512_set1_epi8(char(~kGuessSteps)))) |
      _mm512_mask_cmpge_epu8_mask(kLevels, apart, _mm512_set1_epi8(char(distance)));
  const __mmask8 missed = _mm512_test_epi64_mask(_mm512_movm_epi8(bad), _mm512_movm_epi8(bad));
  return UInt32(jumped & missed);
}

// The first `n` bytes of a vector (none for n <= 0).
__attribute__((always_inline)) inline __mmask64 FirstBytes(long n) {
  return n >= 64 ? ~__mmask64(0) : n <= 0 ? 0 : (__mmask64(1) << n) - 1;
}

// Byte p of the result: times x p + plus.
__attribute__((always_inline)) inline __m512i Strided(int times, int plus) {
  const __m512i p = _mm512_loadu_si512(kLaneIndex);
  __m512i v = _mm512_set1_epi8(char(plus));
  for (int i = 0; i < times; ++i) v = _mm512_add_epi8(v, p);
  return v;
}

// The levels of 64 pixels of 48-bit colour, from the six vectors their
// words fill, as a line of 3 bytes a pixel lays them out (the high bytes).
__attribute__((always_inline)) inline void HighBytes(const __m512i* words, __m512i* levels) {
  const __m512i high = Strided(2, 1);
  for (int j = 0; j < 3; ++j)
    levels[j] = _mm512_permutex2var_epi8(words[2 * j], high, words[2 * j + 1]);
}

// The levels of 64 colour pixels from `q`, as a line of 3 bytes a pixel
// lays them out, in three vectors; `in`: the bytes of each vector of the
// line to read.
template <bool Wide>
__attribute__((always_inline)) inline void ColourLevels(const UInt8* q, const __mmask64* in,
                                                        __m512i* levels) {
  if constexpr (Wide) {
    __m512i words[6];
    for (int v = 0; v < 6; ++v) words[v] = _mm512_maskz_loadu_epi8(in[v], q + 64 * v);
    HighBytes(words, levels);
  } else {
    for (int j = 0; j < 3; ++j) levels[j] = _mm512_maskz_loadu_epi8(in[j], q + 64 * j);
  }
}

// Channel c of 64 colour pixels: byte p of the result is byte 3p + c of the
// three vectors.
__attribute__((always_inline)) inline __m512i ChannelPlane(const __m512i* v, int c) {
  // Index 3p + c: its low 7 bits pick from the first two vectors, its low 6
  // from the third, which the bytes from 128 on take.
  const __m512i at = Strided(3, c);
  const __mmask64 third = _mm512_cmpge_epu8_mask(at, _mm512_set1_epi8(char(128)));
  return _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(v[0], at, v[1]), third, at, v[2]);
}

// The channels of 64 colour pixels added, held at 255: byte p of the result
// adds bytes 3p, 3p + 1 and 3p + 2 of the three vectors.
__attribute__((always_inline)) inline __m512i ChannelSums(const __m512i* v) {
  __m512i sum = _mm512_setzero_si512();
  for (int c = 0; c < 3; ++c) sum = _mm512_adds_epu8(sum, ChannelPlane(v, c));
  return sum;
}

// Bit i set when colour pixel i of 64, levels `own`, jumps against the
// pixels at `at` (left near and far, up near and far), as JumpMap tests it.
template <bool Wide>
__attribute__((always_inline)) inline UInt64 ColourJumps(const __m512i* own,
                                                         const UInt8* const at[4],
                                                         const __mmask64* in, __m512i lowest) {
  __m512i left[3], up[3], n[3];
  ColourLevels<Wide>(at[0], in, n);
  for (int i = 0; i < 3; ++i) left[i] = Apart(own[i], n[i]);
  ColourLevels<Wide>(at[1], in, n);
  for (int i = 0; i < 3; ++i) left[i] = _mm512_adds_epu8(left[i], Apart(own[i], n[i]));
  ColourLevels<Wide>(at[2], in, n);
  for (int i = 0; i < 3; ++i) up[i] = Apart(own[i], n[i]);
  ColourLevels<Wide>(at[3], in, n);
  for (int i = 0; i < 3; ++i) up[i] = _mm512_adds_epu8(up[i], Apart(own[i], n[i]));
  return _mm512_cmpge_epu8_mask(_mm512_max_epu8(ChannelSums(left), ChannelSums(up)), lowest);
}

// Every pixel of a line tested as the line tests one when no run is open,
// 64 pixels at a time: bit i of map[j] is set when pixel x0 + 64 j + i jumps.
// The word after the last has its first bit set, so a walk of the bits
// stops at x1 at the latest. The reads stop at the line's last byte. Sums
// are added in bytes held at 255, so a colour `threshold` is at most 255 (a
// grey one at most 765, as grey differences count three times).
template <int Channels, bool Wide>
void JumpMap(const UInt8* row, long x0, long x1, const long neighbours[4], int threshold,
             UInt64* map, UInt64* filled, long next) {
  constexpr int kBytes = Channels * (Wide ? 2 : 1);  // vectors of 64 pixels
  const int least = Channels == 1 ? (threshold + 2) / 3 : threshold;
  // A 16-bit grey sample's low byte cannot lift its word to the next
  // multiple of 256.
  const __m512i lowest =
      Channels == 1 && Wide ? _mm512_set1_epi16(short(least << 8)) : _mm512_set1_epi8(char(least));
  // Held apart from `neighbours`, which the map's stores could overwrite as
  // far as the compiler knows.
  const long back[4] = {neighbours[0], neighbours[1], neighbours[2], neighbours[3]};
  long j = 0;
  for (long x = x0; x < x1; x += 64, ++j) {
    const long count = std::min<long>(64, x1 - x);
    __mmask64 in[kBytes];
    for (int v = 0; v < kBytes; ++v) in[v] = FirstBytes(count * kBytes - 64 * v);
    const UInt8* q = row + x * kBytes;
    for (int v = 0; v < kBytes; ++v)
      _mm_prefetch(reinterpret_cast<const char*>(q + next + 64 * v), _MM_HINT_T0);
    UInt64 bits = 0;
    if constexpr (Channels == 1) {
      for (int v = 0; v < kBytes; ++v) {
        const UInt8* at = q + 64 * v;
        const __m512i own = _mm512_maskz_loadu_epi8(in[v], at);
        __m512i d[4];
        for (int k = 0; k < 4; ++k) d[k] = Apart(own, _mm512_maskz_loadu_epi8(in[v], at - back[k]));
        const __m512i most =
            _mm512_max_epu8(_mm512_adds_epu8(d[0], d[1]), _mm512_adds_epu8(d[2], d[3]));
        bits |= Wide ? UInt64(_mm512_cmpge_epu16_mask(most, lowest)) << (32 * v)
                     : UInt64(_mm512_cmpge_epu8_mask(most, lowest));
      }
    } else {
      __m512i own[3];
      ColourLevels<Wide>(q, in, own);
      const UInt8* const at[4] = {q - back[0], q - back[1], q - back[2], q - back[3]};
      bits = ColourJumps<Wide>(own, at, in, lowest);
    }
    map[j] = bits;
    MarkFilled(filled, j, bits);
  }
  map[j] = 1;
  MarkFilled(filled, j, 1);
}

// The three channel planes of 64 pixels of 48-bit colour from `q`, `stride`
// bytes apart from `to` on; the bytes `next` on are fetched for later.
__attribute__((always_inline)) inline void PackPlanes(const UInt8* q, const __mmask64* in,
                                                      UInt8* to, long stride, long next) {
  __m512i levels[3];
  ColourLevels<true>(q, in, levels);
  if (next)
    for (int v = 0; v < 6; ++v)
      _mm_prefetch(reinterpret_cast<const char*>(q + next + 64 * v), _MM_HINT_T0);
  for (int c = 0; c < 3; ++c) _mm512_store_si512(to + c * stride, ChannelPlane(levels, c));
}

// Word i / 64 of a jump map (see PlanesJumpMap): pixels x0 + i on.
__attribute__((always_inline)) inline UInt64 PlanesJumpWord(const SJumpRows& r, const UInt8* own,
                                                            const UInt8* nearUp, const UInt8* farUp,
                                                            long i, long near, long far,
                                                            __m512i lowest) {
  __m512i left = _mm512_setzero_si512(), up = left;
  for (int c = 0; c < 3; ++c) {
    const long at = c * r.stride + i;
    const __m512i v = _mm512_load_si512(own + at);
    left = _mm512_adds_epu8(left, _mm512_adds_epu8(Apart(v, _mm512_loadu_si512(own + at - near)),
                                                   Apart(v, _mm512_loadu_si512(own + at - far))));
    up = _mm512_adds_epu8(up, _mm512_adds_epu8(Apart(v, _mm512_load_si512(nearUp + at)),
                                               Apart(v, _mm512_load_si512(farUp + at))));
  }
  return _mm512_mask_cmpge_epu8_mask(FirstBytes(r.x1 - r.x0 - i), _mm512_max_epu8(left, up),
                                     lowest);
}

// The planes of the last `lead` pixels left of pixel x0 at `at`, stored
// left of `to`, pixel x0's place in the planes.
void PackLead(const UInt8* at, long lead, UInt8* to, long stride, long next) {
  constexpr int kBytes = 6;
  __mmask64 in[kBytes];
  for (int v = 0; v < kBytes; ++v) in[v] = ~FirstBytes((64 - lead) * kBytes - 64 * v);
  PackPlanes(at - 64 * kBytes, in, to - 64, stride, next);
}

// The planes of a row's pixels from x0 + i to its end, fewer than 64, whose
// reads stop at the row's last pixel.
void PackTail(const SJumpRows& r, const UInt8* at, long i, UInt8* to, long next) {
  constexpr int kBytes = 6;
  __mmask64 in[kBytes];
  for (int v = 0; v < kBytes; ++v) in[v] = FirstBytes((r.x1 - r.x0 - i) * kBytes - 64 * v);
  PackPlanes(at + i * kBytes, in, to + i, r.stride, next);
}

// The planes of a row of 48-bit colour whose pixel x0 lies at `at`, held
// from `lead` pixels left of x0 on; picked apart unless its slot, that of
// `line`, holds them already.
const UInt8* RowPlanes(SJumpRows& r, long line, const UInt8* at, long lead, long next = 0) {
  constexpr int kBytes = 6;
  const long slot = (line % r.slots + r.slots) % r.slots;
  SJumpRows::Row& held = r.row[slot];
  UInt8* planes = r.planes + slot * 3 * r.stride;
  if (held.line == line && held.lead >= lead) return planes;
  held = {line, lead};
  // The block left of x0 reads only its last `lead` pixels.
  const long pixels = r.x1 - r.x0;
  UInt8* to = planes + SJumpRows::kLead;
  // Blocks of the row's first and last pixels read only those; whole
  // blocks between take plain loads, with no masks to work out.
  if (lead) PackLead(at, lead, to, r.stride, next);
  static constexpr __mmask64 kWhole[kBytes] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
  long i = 0;
  for (; i + 64 <= pixels; i += 64) PackPlanes(at + i * kBytes, kWhole, to + i, r.stride, next);
  if (i < pixels) PackTail(r, at, i, to, next);
  return planes;
}

// The jump map of a line of 48-bit colour (see JumpMap) from the planes of
// its row and of the rows `near` and `far` lines above, in pixels and lines.
void PlanesJumpMap(SJumpRows& r, const UInt8* row, long line, long near, long far, long rowBytes,
                   int threshold, UInt64* map, UInt64* filled, long next) {
  constexpr int kBytes = 6;
  const UInt8* first = row + r.x0 * kBytes;
  // Its own row first, from `far` pixels left: with no distance up it is
  // also the row above.
  const UInt8* own = RowPlanes(r, line, first, r.lead, next) + SJumpRows::kLead;
  const UInt8* nearUp = RowPlanes(r, line - near, first - near * rowBytes, 0) + SJumpRows::kLead;
  const UInt8* farUp = RowPlanes(r, line - far, first - far * rowBytes, 0) + SJumpRows::kLead;
  const __m512i lowest = _mm512_set1_epi8(char(threshold));
  const long pixels = r.x1 - r.x0;
  long j = 0;
  for (long i = 0; i < pixels; i += 64, ++j) {
    map[j] = PlanesJumpWord(r, own, nearUp, farUp, i, near, far, lowest);
    MarkFilled(filled, j, map[j]);
  }
  map[j] = 1;
  MarkFilled(filled, j, 1);
}

// `Vectors` vectors of a row from byte `at` on, loaded into `words` from
// `from` and stored to `to` and `also` (either null). The loads find the
// row in memory: fetched well ahead, into the next row at the end, which
// the next fill reads.
template <int Vectors>
__attribute__((always_inline)) inline void CopyVectors(const UInt8* from, UInt8* to, UInt8* also,
                                                       size_t at, __m512i* words) {
  for (int v = 0; v < Vectors; ++v)
    _mm_prefetch(reinterpret_cast<const char*>(from + at + kFetchAhead + 64 * v), _MM_HINT_T0);
  for (int v = 0; v < Vectors; ++v) words[v] = _mm512_loadu_si512(from + at + 64 * v);
  if (to)
    for (int v = 0; v < Vectors; ++v) _mm512_storeu_si512(to + at + 64 * v, words[v]);
  if (also)
    for (int v = 0; v < Vectors; ++v) _mm512_storeu_si512(also + at + 64 * v, words[v]);
}

// PlanesJumpMap of a row as it is copied from `from` to `to` and `also`
// (either null), `bytes` bytes: the copy's reads of the row also feed its
// planes, and the map's work runs while the copy waits for memory. The
// planes are held under the row's address `row`, which holds the same
// levels. Needs `near` >= 1, so the rows above lie in other slots.
void CopyPlanesJumpMap(SJumpRows& r, const UInt8* from, UInt8* to, UInt8* also, size_t bytes,
                       const UInt8* row, long line, long near, long far, long rowBytes,
                       int threshold, UInt64* map, UInt64* filled) {
  constexpr int kBytes = 6;
  const UInt8* first = row + r.x0 * kBytes;
  const UInt8* nearUp = RowPlanes(r, line - near, first - near * rowBytes, 0) + SJumpRows::kLead;
  const UInt8* farUp = RowPlanes(r, line - far, first - far * rowBytes, 0) + SJumpRows::kLead;
  const long slot = line % r.slots;
  r.row[slot] = {line, r.lead};
  UInt8* own = r.planes + slot * 3 * r.stride + SJumpRows::kLead;
  const long pixels = r.x1 - r.x0, whole = pixels / 64;
  const size_t head = size_t(r.x0) * kBytes, body = head + size_t(whole) * 64 * kBytes;
  if (to) std::memcpy(to, from, head);
  if (also) std::memcpy(also, from, head);
  PackLead(from + head, r.lead, own, r.stride, 0);
  const __m512i lowest = _mm512_set1_epi8(char(threshold));
  long j = 0;
  for (long b = 0; b < whole; ++b) {
    __m512i words[kBytes];
    CopyVectors<kBytes>(from, to, also, head + size_t(b) * 64 * kBytes, words);
    __m512i levels[3];
    HighBytes(words, levels);
    for (int c = 0; c < 3; ++c)
      _mm512_store_si512(own + b * 64 + c * r.stride, ChannelPlane(levels, c));
    // Words a few blocks behind, so their reads left of a block find its
    // planes stored, not still on their way.
    for (; j + kWordsBehind <= b; ++j) {
      map[j] = PlanesJumpWord(r, own, nearUp, farUp, j * 64, near, far, lowest);
      MarkFilled(filled, j, map[j]);
    }
  }
  if (to) std::memcpy(to + body, from + body, bytes - body);
  if (also) std::memcpy(also + body, from + body, bytes - body);
  if (whole * 64 < pixels) PackTail(r, from + head, whole * 64, own, 0);
  for (; j * 64 < pixels; ++j) {
    map[j] = PlanesJumpWord(r, own, nearUp, farUp, j * 64, near, far, lowest);
    MarkFilled(filled, j, map[j]);
  }
  map[j] = 1;
  MarkFilled(filled, j, 1);
}

// JumpMap of a line of 24-bit colour as its row is copied from `from` to
// `to` and `also` (either null), `bytes` bytes, held at `row`: the copy's
// loads are the map's own levels, and the map's work runs while the copy
// waits for memory. Its rows above are read where the line holds them.
void CopyColourJumpMap(const UInt8* from, UInt8* to, UInt8* also, size_t bytes, const UInt8* row,
                       long x0, long x1, const long neighbours[4], int threshold, UInt64* map,
                       UInt64* filled) {
  constexpr int kBytes = 3;
  const long pixels = x1 - x0, whole = pixels / 64;
  const size_t head = size_t(x0) * kBytes, body = head + size_t(whole) * 64 * kBytes;
  if (to) std::memcpy(to, from, head);
  if (also) std::memcpy(also, from, head);
  const long back[4] = {neighbours[0], neighbours[1], neighbours[2], neighbours[3]};
  const __m512i lowest = _mm512_set1_epi8(char(threshold));
  static constexpr __mmask64 kWhole[kBytes] = {~0ull, ~0ull, ~0ull};
  long j = 0;
  for (; j < whole; ++j) {
    const size_t at = head + size_t(j) * 64 * kBytes;
    __m512i own[kBytes];
    CopyVectors<kBytes>(from, to, also, at, own);
    const UInt8* const near[4] = {from + at - back[0], from + at - back[1], row + at - back[2],
                                  row + at - back[3]};
    map[j] = ColourJumps<false>(own, near, kWhole, lowest);
    MarkFilled(filled, j, map[j]);
  }
  if (to) std::memcpy(to + body, from + body, bytes - body);
  if (also) std::memcpy(also + body, from + body, bytes - body);
  if (whole < (pixels + 63) / 64) {
    __mmask64 in[kBytes];
    for (int v = 0; v < kBytes; ++v) in[v] = FirstBytes((pixels - whole * 64) * kBytes - 64 * v);
    __m512i own[kBytes];
    ColourLevels<false>(from + body, in, own);
    const UInt8* const near[4] = {from + body - back[0], from + body - back[1],
                                  row + body - back[2], row + body - back[3]};
    map[j] = ColourJumps<false>(own, near, in, lowest);
    MarkFilled(filled, j, map[j]);
    ++j;
  }
  map[j] = 1;
  MarkFilled(filled, j, 1);
}

// The points of a row's planes from pixel x0 + `i` on, `n` of them, whose
// levels lie in [low, high] in every channel.
__attribute__((always_inline)) inline UInt32 RowInRange(const UInt8* planes, long stride, long i,
                                                        long n, const __m512i* low,
                                                        const __m512i* width) {
  // Each channel's loads under the row's own masks, not the last channel's
  // result: the six loads and compares then run side by side.
  const __mmask64 row[2] = {FirstBytes(n), FirstBytes(n - 64)};
  __mmask64 in[3][2];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 2; ++v) {
      const __m512i levels = _mm512_maskz_loadu_epi8(row[v], planes + c * stride + i + 64 * v);
      in[c][v] = _mm512_mask_cmple_epu8_mask(row[v], _mm512_sub_epi8(levels, low[c]), width[c]);
    }
  return UInt32(__builtin_popcountll(in[0][0] & in[1][0] & in[2][0]) +
                __builtin_popcountll(in[0][1] & in[1][1] & in[2][1]));
}

// The points of a row of 24-bit colour from `q` on whose levels lie in
// [low, high] in every channel, `bytes`: the bytes of each vector to read
// (whole points): read in place, a byte a level, with the channels' bounds
// in the phases of the vectors' bytes (see SColourPhases).
template <int Vectors>
__attribute__((always_inline)) inline UInt32 ColourRowInRange(const UInt8* q,
                                                              const __mmask64* bytes,
                                                              const __m512i* low,
                                                              const __m512i* width) {
  UInt64 in[Vectors + 1];
  for (int v = 0; v < Vectors; ++v) {
    const __m512i levels = _mm512_maskz_loadu_epi8(bytes[v], q + 64 * v);
    in[v] =
        _mm512_mask_cmple_epu8_mask(bytes[v], _mm512_sub_epi8(levels, low[v % 3]), width[v % 3]);
  }
  in[Vectors] = 0;
  // A point is in when its first byte and the two after it are.
  UInt32 count = 0;
  for (int v = 0; v < Vectors; ++v) {
    const UInt64 all = in[v] & (in[v] >> 1 | in[v + 1] << 63) & (in[v] >> 2 | in[v + 1] << 62);
    count += UInt32(__builtin_popcountll(all & kColourPhases.first[v % 3]));
  }
  return count;
}

// Clears the bits of line `line`'s jump map (see JumpMap) whose pixels are
// near their median, told a block of a word's 64 pixels at a time: where
// the rows of all the block's windows hold enough points in a range round
// the block's level, every pixel whose own range holds that range has at
// least half its window in its own range, whatever the window's points
// outside its own. A background pixel beside a speck is then never walked.
// `row`: the line's row; `distance`: the median difference; `half`: the
// points a median's side holds. 48-bit colour reads its rows' planes,
// 24-bit colour its rows in place.
template <bool Wide>
void TellNearBlocks(SJumpRows& r, SNearBlocks& blocks, const UInt8* row, long line, long rowBytes,
                    int distance, UInt32 half, UInt64* map, UInt64* filled) {
  constexpr int kBytes = Wide ? 6 : 3;
  const long side = blocks.side, reach = side / 2, pixels = r.x1 - r.x0;
  const UInt8* first = row + r.x0 * kBytes;
  const UInt8* own = nullptr;  // the line's planes or row, once a block has a bit
  // Level of channel c of pixel x0 + p of the line.
  const auto level = [&](int c, long p) { return Wide ? own[c * r.stride + p] : own[3 * p + c]; };
  // Half the distance for the range: the rest for the pixels' own levels
  // about the block's.
  const int spread = (distance - 1) / 2;
  // Row k of the window from the top: its planes once needed, and its
  // counts.
  const UInt8* rows[2 * SNearBlocks::kMostHalf + 1] = {};
  UInt8* kept[2 * SNearBlocks::kMostHalf + 1] = {};
  // 24-bit colour: the bytes of a block's pixels and of a row of its
  // windows, in vectors, worked out again only for a short last block.
  constexpr int kRowVectors = (3 * (64 + 2 * SNearBlocks::kMostHalf) + 63) / 64;
  __mmask64 ownBytes[3] = {}, rowBytesIn[kRowVectors] = {};
  long bytesFor = -1;
  const bool fourVectors = 3 * (64 + 2 * reach) <= 4 * 64;
  // Only the words the marks show with a bit: on most lines few have one.
  for (long j = NextMarked(filled, 0); j * 64 < pixels; j = NextMarked(filled, j + 1)) {
    const long i = j * 64;
    // Pixels whose windows' right edges lie inside the row's planes.
    const long n = std::min(64L, pixels - reach - i);
    if (n <= 0) break;
    if (!own) {
      own = Wide ? RowPlanes(r, line, first, r.lead) + SJumpRows::kLead : first;
      for (long k = 0, at = (line - reach) % side; k < side; ++k, at = at + 1 < side ? at + 1 : 0)
        kept[k] = blocks.rowCounts + at * blocks.words;
    }
    SNearBlocks::Block& b = blocks.block[j];
    // A block is counted afresh when its rows were not counted for one of
    // the lines just above.
    if (b.line == kNoLine || long(b.line) >= line || line - long(b.line) >= side) {
      // The block's level: the median of five of its pixels, in each
      // channel, by a network of minima and maxima that does not branch.
      for (int c = 0; c < 3; ++c) {
        int v[5];
        for (int k = 0; k < 5; ++k) v[k] = level(c, i + k * (n - 1) / 4);
        const auto order = [&v](int a, int z) {
          const int low = std::min(v[a], v[z]);
          v[z] = std::max(v[a], v[z]);
          v[a] = low;
        };
        order(0, 1), order(3, 4), order(0, 3), order(1, 4), order(1, 2), order(2, 3), order(1, 2);
        b.low[c] = UInt8(std::max(0, v[2] - spread));
        b.high[c] = UInt8(std::min(255, v[2] + spread));
        b.most[c] = UInt8(std::min(255, b.low[c] + distance - 1));
        b.least[c] = UInt8(std::max(0, b.high[c] - distance + 1));
      }
      b.line = kNoLine;
    }
    // The pixels whose own range holds the block's range.
    __mmask64 holds = FirstBytes(n) & map[j];
    __m512i levels[3] = {};
    if (!Wide) {
      if (n != bytesFor) {
        bytesFor = n;
        for (int v = 0; v < 3; ++v) ownBytes[v] = FirstBytes(3 * n - 64 * v);
        for (int v = 0; v < kRowVectors; ++v)
          rowBytesIn[v] = FirstBytes(3 * (n + 2 * reach) - 64 * v);
      }
      ColourLevels<false>(own + 3 * i, ownBytes, levels);
    }
    for (int c = 0; c < 3 && holds; ++c) {
      const __m512i v = Wide ? _mm512_load_si512(own + c * r.stride + i) : ChannelPlane(levels, c);
      holds = _mm512_mask_cmple_epu8_mask(holds, v, _mm512_set1_epi8(char(b.most[c])));
      holds = _mm512_mask_cmpge_epu8_mask(holds, v, _mm512_set1_epi8(char(b.least[c])));
    }
    if (!holds) continue;
    // By channel, or for 24-bit rows by the phase of a vector's bytes.
    __m512i low[3], width[3];
    for (int c = 0; c < 3; ++c) {
      if constexpr (Wide) {
        low[c] = _mm512_set1_epi8(char(b.low[c]));
        width[c] = _mm512_set1_epi8(char(b.high[c] - b.low[c]));
      } else {
        const __m512i phase = _mm512_load_si512(kColourPhases.channel[c]);
        const __mmask64 all = ~__mmask64(0);
        low[c] = PickBytesZ(all, phase, _mm512_maskz_loadu_epi8(7, b.low));
        width[c] =
            _mm512_sub_epi8(PickBytesZ(all, phase, _mm512_maskz_loadu_epi8(7, b.high)), low[c]);
      }
    }
    // Rows entering the window since the block's last line, or all of them.
    long from = line - reach;
    if (b.line != kNoLine)
      from = long(b.line) + reach + 1;
    else
      b.sum = 0;
    for (long k = from - (line - reach); k < side; ++k) {
      UInt32 count;
      if constexpr (Wide) {
        const UInt8*& planes = rows[k];
        if (!planes)
          planes = RowPlanes(r, line - reach + k, first + (k - reach) * rowBytes, r.lead) +
                   SJumpRows::kLead;
        count = RowInRange(planes, r.stride, i - reach, n + 2 * reach, low, width);
      } else {
        const UInt8* q = first + (k - reach) * rowBytes + (i - reach) * 3;
        count = fourVectors ? ColourRowInRange<4>(q, rowBytesIn, low, width)
                            : ColourRowInRange<kRowVectors>(q, rowBytesIn, low, width);
      }
      if (b.line != kNoLine) b.sum -= kept[k][j];
      kept[k][j] = UInt8(count);
      b.sum += count;
    }
    b.line = UInt32(line);
    // Every window of the block loses the union's points outside it.
    const UInt32 outside = UInt32((n + 2 * reach) * side - side * side);
    if (b.sum < half + outside) continue;
    map[j] &= ~holds;
    if (!map[j]) filled[j >> 6] &= ~(UInt64(1) << (j & 63));
  }
}

// Counts of every lane at all 8 steps at once, as bit planes: bit k of byte
// i of plane p is bit p of lane i's count at step k.
struct SSliced {
  __m512i p[10];
};

// The bits a count up to `n` takes.
constexpr int BitsFor(int n) { return n ? 1 + BitsFor(n / 2) : 0; }

// The sides the planes' sums serve.
using PlaneSides = std::integer_sequence<int, 3, 5, 7, 9, 11, 13, 15, 17>;

// `pick` of the side as a constant; null past the sides given.
template <class Function, class Pick, int... Sides>
Function ForSide(int side, Pick pick, std::integer_sequence<int, Sides...>) {
  Function chosen = nullptr;
  ((chosen = side == Sides ? pick(std::integral_constant<int, Sides>()) : chosen), ...);
  return chosen;
}

// The set bits of each byte.
__attribute__((always_inline)) inline __m512i BytePopcount(__m512i v) {
  return _mm512_popcnt_epi8(v);
}

// `a` (N planes) plus `b` (M planes), in R planes: one adder per plane adds
// a bit of every lane and step.
template <int R, int N, int M>
__attribute__((always_inline)) inline SSliced SlicedAdd(const SSliced& a, const SSliced& b) {
  SSliced sum = {};
  __m512i carry = _mm512_setzero_si512();
#pragma GCC unroll 10
  for (int i = 0; i < R; ++i) {
    const bool x = i < N, y = i<M, c = i> 0;
    if (x && y && c) {
      sum.p[i] = _mm512_ternarylogic_epi64(a.p[i], b.p[i], carry, 0x96);
      carry = _mm512_ternarylogic_epi64(a.p[i], b.p[i], carry, 0xE8);
    } else if (x && y) {
      sum.p[i] = _mm512_xor_si512(a.p[i], b.p[i]);
      carry = _mm512_and_si512(a.p[i], b.p[i]);
    } else if (x || y) {
      const __m512i v = x ? a.p[i] : b.p[i];
      sum.p[i] = _mm512_xor_si512(v, carry);
      carry = _mm512_and_si512(v, carry);
    } else {
      sum.p[i] = carry;
    }
  }
  return sum;
}

// The counts of the lanes `by` lanes on (zero past the last).
template <int N>
__attribute__((always_inline)) inline SSliced SlicedDown(int by, const SSliced& a) {
  const SLanesDown d = LanesDown(by);
  SSliced moved = {};
#pragma GCC unroll 10
  for (int i = 0; i < N; ++i) moved.p[i] = Down(d, a.p[i]);
  return moved;
}

// Blocks of 2^J columns and up to 2^Top, each two of the one below.
template <int Side, int J, int Top>
__attribute__((always_inline)) inline void SlicedDoublings(SSliced* blocks, int stride) {
  if constexpr (J <= Top) {
    constexpr int kHalf = 1 << (J - 1), kBits = BitsFor(kHalf * Side);
    blocks[J] = SlicedAdd<BitsFor(2 * kHalf * Side), kBits, kBits>(
        blocks[J - 1], SlicedDown<kBits>(kHalf * stride, blocks[J - 1]));
    SlicedDoublings<Side, J + 1, Top>(blocks, stride);
  }
}

// Adds to `sum`, the window's first `Done` columns, its blocks of 2^J
// columns and below that its width holds (`blocks[j]`: 2^j columns).
template <int Side, int J, int Done>
__attribute__((always_inline)) inline SSliced SlicedBlocks(const SSliced* blocks,
                                                           const SSliced& sum, int stride) {
  if constexpr (J < 0) {
    return sum;
  } else if constexpr ((Side >> J & 1) == 0) {
    return SlicedBlocks<Side, J - 1, Done>(blocks, sum, stride);
  } else {
    constexpr int kBlock = 1 << J, kBlockBits = BitsFor(kBlock * Side);
    const SSliced more =
        SlicedAdd<BitsFor((Done + kBlock) * Side), BitsFor(Done * Side), kBlockBits>(
            sum, SlicedDown<kBlockBits>(Done * stride, blocks[J]));
    return SlicedBlocks<Side, J - 1, Done + kBlock>(blocks, more, stride);
  }
}

// The window sums in bytes held at 255 of a count a lane, for every lane:
// the window's columns added in blocks of 2^j, as the planes' blocks.
template <int Side, int Channels>
__attribute__((always_inline)) inline __m512i ByteWindowSums(__m512i lanes) {
  constexpr int stride = Channels, kTop = BitsFor(Side) - 1;
  __m512i blocks[kTop + 1];
  blocks[0] = lanes;
  for (int j = 1; j <= kTop; ++j)
    blocks[j] =
        _mm512_adds_epu8(blocks[j - 1], Down(LanesDown((1 << (j - 1)) * stride), blocks[j - 1]));
  __m512i total = blocks[kTop];
  for (int j = kTop - 1, done = 1 << kTop; j >= 0; --j) {
    if ((Side >> j & 1) == 0) continue;
    total = _mm512_adds_epu8(total, Down(LanesDown(done * stride), blocks[j]));
    done += 1 << j;
  }
  return total;
}

// The window sums of a count whose rows fit one vector, for every lane,
// from its column planes: the window's columns added as planes, so one pass
// adds all 8 steps, and the steps short of half counted by bits; then the
// levels in range, in bytes where the window's sums fit them. Equal to the
// sums `LaneWindowSums` gives, for sides up to 17.
template <int Side, int Channels>
void SlicedSums(const __m512i* plane, __m512i inRange, int entries, UInt32 half, UInt32 needed,
                SLaneCounts* counts) {
  constexpr int stride = Channels;
  constexpr int kTop = BitsFor(Side) - 1, kBits = BitsFor(Side * Side);
  SSliced blocks[kTop + 1] = {};
  for (int i = 0; i < BitsFor(Side); ++i) blocks[0].p[i] = plane[i];
  static_assert(kTop <= 4 && Side <= 17, "blocks of at most 16 columns, sums of 10 bits");
  SlicedDoublings<Side, 1, kTop>(blocks, stride);
  const SSliced sum = SlicedBlocks<Side, kTop - 1, (1 << kTop)>(blocks, blocks[kTop], stride);
  // Below half: lower at the highest bit where they differ.
  __m512i below = _mm512_set1_epi8(char(half >> kBits ? 0xFF : 0));
  __m512i same = _mm512_set1_epi8(char(half >> kBits ? 0 : 0xFF));
#pragma GCC unroll 10
  for (int i = kBits - 1; i >= 0; --i) {
    if (half >> i & 1) {
      below = _mm512_ternarylogic_epi64(below, same, sum.p[i], 0xF4);  // below | (same & ~bit)
      same = _mm512_and_si512(same, sum.p[i]);
    } else {
      same = _mm512_ternarylogic_epi64(same, sum.p[i], same, 0x30);  // same & ~bit
    }
  }
  // The sums rise with the step, so the steps below half are the first
  // step with half.
  _mm512_store_si512(counts->halfStep, BytePopcount(below));
  if constexpr (Side * Side > 255) {
    _mm512_store_si512(counts->lane[0], inRange);
    LaneWindowSums<Channels>(counts, Side, entries, half, needed, false);
  } else {
    __m512i low = _mm512_setzero_si512(), high = low;
    AddColumns(low, high, ByteWindowSums<Side, Channels>(inRange), true);
    _mm512_store_si512(counts->inRange, low);
    _mm512_store_si512(counts->inRange + 32, high);
  }
}

template <int Channels>
SlicedSumsFunction SlicedSumsFor(int side) {
  return ForSide<SlicedSumsFunction>(
      side, [](auto n) -> SlicedSumsFunction { return SlicedSums<decltype(n)::value, Channels>; },
      PlaneSides());
}

// A guess count and its window sums for the pixels it serves, the steps
// summed as planes: the range as `LanePlanes` keeps it, then its sums. With
// `spans` (per channel, `MakeToneSteps`), each lane's levels in the span of
// the tone windows round every median the steps can find are counted in the
// same pass over the rows.
template <int Channels, bool Wide>
void SlicedCounts(const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high,
                  const UInt8* first, const UInt8 (*const* spans)[2], int entries, UInt32 half,
                  UInt32 needed, SlicedSumsFunction sums, SLaneCounts* counts) {
  __m512i inRange, plane[5];
  counts->spanCounted = spans;
  counts->spanSummed = false;
  if (spans) {
    UInt8 spanLow[Channels], spanHigh[Channels];
    for (int c = 0; c < Channels; ++c) {
      spanLow[c] = spans[c][first[c]][0];
      spanHigh[c] = spans[c][first[c]][1];
    }
    __m512i inSpan;
    AddPlanes<Channels, Wide, true>(corner, rowBytes, side, low, high, first, ~UInt64(0), plane,
                                    inRange, spanLow, spanHigh, &inSpan);
    _mm512_store_si512(counts->inSpan, inSpan);
  } else {
    AddPlanes<Channels, Wide>(corner, rowBytes, side, low, high, first, ~UInt64(0), plane, inRange);
  }
  sums(plane, inRange, entries, half, needed, counts);
}

// Bit entry set where a channel of the window has fewer than `needed`
// levels in the span the lanes counted, for every window the lanes hold
// (sums held at 255 are exact below `needed`, at most 255).
template <int Side, int Channels>
UInt64 FewInSpan(const SLaneCounts& counts, UInt32 needed) {
  const __m512i sums = ByteWindowSums<Side, Channels>(_mm512_load_si512(counts.inSpan));
  return _mm512_cmplt_epu8_mask(sums, _mm512_set1_epi8(char(needed)));
}

template <int Channels>
FewInSpanFunction FewInSpanFor(int side) {
  return ForSide<FewInSpanFunction>(
      side, [](auto n) -> FewInSpanFunction { return FewInSpan<decltype(n)::value, Channels>; },
      PlaneSides());
}

// The first two cluster tests of pixel `x`, counted in one pass over the
// rows where the kept lanes do not hold them: bit c set where channel c has
// too few in the span, bit Channels + c where it has too few in the lowest
// window.
template <int Side, int Channels, bool Wide>
UInt32 FirstClusterTests(SClusterLanes& kept, const UInt8* corner, long rowBytes, long x,
                         const UInt8* ends, UInt32 needed) {
  if (x - kept.x > kept.reach || std::memcmp(ends, kept.ends, 3 * Channels) != 0) {
    const __m512i lo = Spread<Channels>(ends), hi = Spread<Channels>(ends + Channels),
                  top = Spread<Channels>(ends + 2 * Channels);
    __m512i inSpan = _mm512_setzero_si512(), inLowest = inSpan;
    const __m512i one = _mm512_set1_epi8(1);
    for (int r = 0; r < Side; ++r) {
      const __m512i v = RowLevels<Wide>(corner + r * rowBytes);
      const __mmask64 above = _mm512_cmpge_epu8_mask(v, lo);
      inSpan = _mm512_mask_add_epi8(inSpan, _mm512_mask_cmple_epu8_mask(above, v, hi), inSpan, one);
      inLowest =
          _mm512_mask_add_epi8(inLowest, _mm512_mask_cmple_epu8_mask(above, v, top), inLowest, one);
    }
    const __m512i least = _mm512_set1_epi8(char(needed));
    const __m512i spanSums = ByteWindowSums<Side, Channels>(inSpan);
    const __m512i lowestSums = ByteWindowSums<Side, Channels>(inLowest);
    kept.fewInSpan = _mm512_cmplt_epu8_mask(spanSums, least);
    kept.fewInLowest = _mm512_cmplt_epu8_mask(lowestSums, least);
    kept.x = x;
    std::memcpy(kept.ends, ends, 3 * Channels);
  }
  const long entry = (x - kept.x) * Channels;
  constexpr UInt32 kChannels = (1u << Channels) - 1;
  return (UInt32(kept.fewInSpan >> entry) & kChannels) |
         (UInt32(kept.fewInLowest >> entry) & kChannels) << Channels;
}

template <int Channels, bool Wide>
FirstClusterTestsFunction FirstClusterTestsFor(int side) {
  return ForSide<FirstClusterTestsFunction>(
      side,
      [](auto n) -> FirstClusterTestsFunction {
        return FirstClusterTests<decltype(n)::value, Channels, Wide>;
      },
      PlaneSides());
}

// A guess count kept by columns, from the planes of a count whose row of
// samples fits one vector: step k's count of a lane gathers bit k of the
// lane from each plane, put at the plane's bit. Every lane is counted, as
// the window sums read past the window.
template <int Channels, bool Wide>
void LanePlanes(const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high,
                const UInt8* first, SLaneCounts* counts) {
  __m512i inRange, plane[5];
  AddPlanes<Channels, Wide>(corner, rowBytes, side, low, high, first, ~UInt64(0), plane, inRange);
  _mm512_store_si512(counts->lane[0], inRange);
  // Planes past the highest bit of `side` hold nothing.
  const int planes = 32 - __builtin_clz(unsigned(side));
  for (int k = 0; k < kGuessSteps; ++k) {
    __m512i count = _mm512_setzero_si512();
    for (int p = 0; p < planes; ++p) {
      // Result bit p is the parity of the source byte under matrix byte 7 - p.
      const __m512i pick = _mm512_set1_epi64(SInt64(UInt64(1) << k << (8 * (7 - p))));
      count = _mm512_or_si512(count, _mm512_gf2p8affine_epi64_epi8(plane[p], pick, 0));
    }
    _mm512_store_si512(counts->lane[1 + k], count);
  }
}

VX_LANE_COUNTS_FORMATS(Avx512, 64)

template <int Channels, bool Wide>
constexpr SWideFormat WideFormat() {
  return {JumpMap<Channels, Wide>,  SlicedCounts<Channels, Wide>,
          LaneWindowSums<Channels>, SlicedSumsFor<Channels>,
          FewInSpanFor<Channels>,   FirstClusterTestsFor<Channels, Wide>};
}

}  // namespace

extern const SPhotoKernels kPhotoKernelsAvx512 = {
    VX_LANE_COUNTERS(Avx512, 64, (LanePlanes<1, false>), (LanePlanes<1, true>),
                     (LanePlanes<3, false>), (LanePlanes<3, true>), nullptr, nullptr),
    nullptr,
    {
        {WideFormat<1, false>(), WideFormat<1, true>(), WideFormat<3, false>(),
         WideFormat<3, true>()},
        {TellNearBlocks<false>, TellNearBlocks<true>},
        PlanesJumpMap,
        CopyPlanesJumpMap,
        CopyColourJumpMap,
        SumsMissNear,
    },
};

}  // namespace murl2
#endif
