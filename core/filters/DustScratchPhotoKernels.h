// The photo rule's kernels: the bodies of the guess counts kept by columns
// and of the jump map, shared by every level and compiled again in each
// (they are file-local), and the table of one processor level's bodies,
// which the rule picks once by the level.
#pragma once

#include "core/filters/DustScratchCounts.h"

namespace murl2 {

// The guess count kept per column: lane i of vector k counts the levels of
// column (k x lanes + i) / channels over the window's rows, for the columns
// a row's vectors read, which reach past the window on the right. A pixel a
// few to the right of the counted one has the same rows shifted, so its
// counts with the same levels are sums over other lanes: the pixels of a
// speck and the background after it take one count between them.
constexpr int kLaneBytes = 256;  // the vectors of a row of 65 colour pixels

struct SLaneCounts {
  alignas(64) UInt8 lane[kGuessSteps + 1][kLaneBytes];  // in range, then at most first + k
  // When the window sums are taken at the count: for every shift the lanes
  // hold, entry dx x channels + c for channel c of the window dx pixels
  // right of the counted one, its levels in range (held at 255 when a
  // cluster needs no more) and its first step with half the window
  // (kGuessSteps: none). The counts rise with the step, so the number of
  // steps short of half is that step.
  alignas(64) UInt16 inRange[64];
  alignas(64) UInt8 halfStep[64];
  // With `spanCounted`, each lane's levels in the span of the tone windows
  // round every median the steps can find: a window with fewer than a
  // cluster needs in it has no cluster whichever of them is its median.
  // Once `spanSummed`, bit entry of `fewInSpan` says which windows do.
  alignas(64) UInt8 inSpan[64];
  bool spanCounted, spanSummed;
  UInt64 fewInSpan;
};

using LaneCountsFunction = void (*)(const UInt8*, long, int, const UInt8*, const UInt8*,
                                    const UInt8*, SLaneCounts*);
using LaneSumsFunction = void (*)(const SLaneCounts*, int, const UInt8*, UInt32, SWindowCounts*);
using LaneStepPairFunction = void (*)(const SLaneCounts*, int, const UInt8*, const UInt8*, UInt32*,
                                      UInt32*, UInt32*);
struct SLaneCounters {
  LaneCountsFunction count;
  LaneSumsFunction sums;
  LaneStepPairFunction pair;
  int lanes;  // used a vector (whole pixels in colour)
  // A count from the planes of the guess count, for windows whose rows fit
  // one vector; null where the level has no bit planes.
  LaneCountsFunction planes;
  // The window sums taken at the count on 32-byte vectors; null elsewhere.
  void (*windowSums)(SLaneCounts*, int, UInt32);
};

// The jump map of a line of 48-bit colour on the level's vectors.
using ColourJumpMapFunction = void (*)(const UInt8* row, long x0, long x1, const long neighbours[4],
                                       int threshold, UInt64* map, UInt64* filled);

// The window sums of a count taken from its column planes; see SlicedSums.
using SlicedSumsFunction = void (*)(const __m512i*, __m512i, int, UInt32, UInt32, SLaneCounts*);
using FewInSpanFunction = UInt64 (*)(const SLaneCounts&, UInt32);

// The first two cluster tests of the windows a row's 64 samples hold, kept
// for a speck's next pixels along the line while their windows stay the
// same: bit entry of `fewInSpan` set where a channel has fewer than the
// points a cluster needs in the span of the tone windows round its median,
// of `fewInLowest` where it has fewer in the lowest of them.
struct SClusterLanes {
  long x;         // the pixel whose window starts the lanes
  long reach;     // how far right of it they hold whole windows
  UInt8 ends[9];  // per channel: the span's foot, its top, the lowest window's top
  UInt64 fewInSpan, fewInLowest;
};

using FirstClusterTestsFunction = UInt32 (*)(SClusterLanes&, const UInt8*, long, long, const UInt8*,
                                             UInt32);

// A pixel format's bodies on 64-byte vectors with the byte permutes, bit
// gathers and byte popcounts.
struct SWideFormat {
  // The jump map of a line, every pixel tested as the walk tests one.
  void (*jumpMap)(const UInt8* row, long x0, long x1, const long neighbours[4], int threshold,
                  UInt64* map, UInt64* filled, long next);
  // A guess count in planes and its window sums.
  void (*slicedCounts)(const UInt8* corner, long rowBytes, int side, const UInt8* low,
                       const UInt8* high, const UInt8* first, const UInt8 (*const* spans)[2],
                       int entries, UInt32 half, UInt32 needed, SlicedSumsFunction sums,
                       SLaneCounts* counts);
  // The window sums of a count kept by columns.
  void (*laneWindowSums)(SLaneCounts* counts, int side, int entries, UInt32 half, UInt32 needed,
                         bool steps);
  // By the window's side; null past the sides the planes serve.
  SlicedSumsFunction (*slicedSums)(int side);
  FewInSpanFunction (*fewInSpan)(int side);
  FirstClusterTestsFunction (*firstClusterTests)(int side);
};

// The bodies of the widest level alone.
struct SWideKernels {
  SWideFormat formats[4];  // by pixel format
  // The jump maps of colour lines from the held rows' planes, the blocks
  // of pixels near their median taken off them (24 and 48 bits), and the
  // pixels after one told near passed over together (48 bits).
  void (*tellNearBlocks[2])(SJumpRows& r, SNearBlocks& blocks, const UInt8* row, long line,
                            long rowBytes, int distance, UInt32 half, UInt64* map, UInt64* filled);
  void (*planesJumpMap)(SJumpRows& r, const UInt8* row, long line, long near, long far,
                        long rowBytes, int threshold, UInt64* map, UInt64* filled, long next);
  void (*copyPlanesJumpMap)(SJumpRows& r, const UInt8* from, UInt8* to, UInt8* also, size_t bytes,
                            const UInt8* row, long line, long near, long far, long rowBytes,
                            int threshold, UInt64* map, UInt64* filled);
  void (*copyColourJumpMap)(const UInt8* from, UInt8* to, UInt8* also, size_t bytes,
                            const UInt8* row, long x0, long x1, const long neighbours[4],
                            int threshold, UInt64* map, UInt64* filled);
  UInt32 (*sumsMissNear)(const UInt8* pixel, int count, const long neighbours[4], int threshold,
                         const SLaneCounts& counts, long dx, UInt32 firsts, int distance,
                         UInt32* jumps);
};

// One processor level's bodies of the photo rule.
struct SPhotoKernels {
  SLaneCounters lanes[4];               // by pixel format: 8, 16, 24, 48 bits
  ColourJumpMapFunction colourJumpMap;  // on 32-byte vectors alone; null elsewhere
  SWideKernels wide;                    // on 64-byte vectors alone; null elsewhere
};

const SPhotoKernels& PhotoKernels();
// The lane counts of a pixel format (bits per pixel) at the processor level
// in force.
const SLaneCounters& LaneCountersFor(UInt32 bits);

extern const SPhotoKernels kPhotoKernelsBase;
#if defined(__x86_64__)
extern const SPhotoKernels kPhotoKernelsAvx2;
extern const SPhotoKernels kPhotoKernelsAvx512;
#endif

namespace {

// Bit j of `filled` tells whether word j of a jump map has a bit set, so a
// walk finds the next such word without a loop whose end it mispredicts.
// Words are marked in order from 0 on.
inline void MarkFilled(UInt64* filled, long j, UInt64 bits) {
  const UInt64 mark = UInt64(bits != 0) << (j & 63);
  filled[j >> 6] = (j & 63) ? filled[j >> 6] | mark : mark;
}

// The first word from `j` on that `filled` marks; a map's word after its
// last always has a bit.
inline long NextMarked(const UInt64* filled, long j) {
  UInt64 f = filled[j >> 6] >> (j & 63);
  while (!f) {
    j = (j | 63) + 1;
    f = filled[j >> 6];
  }
  return j + __builtin_ctzll(f);
}

// A pixel's level distances from its near and far neighbours to the left
// and above, at the byte offsets `back` (left near, left far, up near, up
// far), summed over its channels: what the photo rule's jump test compares
// with the edge threshold.
template <int Channels, bool Wide>
__attribute__((always_inline)) inline void JumpSums(const UInt8* pixel, const long back[4],
                                                    UInt32* left, UInt32* up) {
  using F = Format<Channels, Wide>;
#if defined(__SSE2__)
  if constexpr (Channels == 3) {
    // The levels of a pixel in one word, summed against each neighbour in
    // one sum of absolute differences. The word reads into the next pixel,
    // which an examined one always has.
    const auto levels = [](const UInt8* q) -> SInt64 {
      if constexpr (Wide) {
        UInt64 w;
        std::memcpy(&w, q, sizeof w);
        return SInt64(w & 0x0000FF00FF00FF00ull);
      } else {
        UInt32 w;
        std::memcpy(&w, q, sizeof w);
        return SInt64(w & 0x00FFFFFFu);
      }
    };
    const __m128i own = _mm_set1_epi64x(levels(pixel));
    const __m128i l =
        _mm_sad_epu8(own, _mm_set_epi64x(levels(pixel - back[1]), levels(pixel - back[0])));
    const __m128i u =
        _mm_sad_epu8(own, _mm_set_epi64x(levels(pixel - back[3]), levels(pixel - back[2])));
    *left = UInt32(_mm_cvtsi128_si32(_mm_add_epi64(l, _mm_unpackhi_epi64(l, l))));
    *up = UInt32(_mm_cvtsi128_si32(_mm_add_epi64(u, _mm_unpackhi_epi64(u, u))));
  } else
#endif
  {
    const auto apart = [](int a, int b) { return UInt32(std::abs(a - b)); };
    UInt32 l = 0, u = 0;
    for (int c = 0; c < Channels; ++c) {
      const int v = F::Level(pixel, c);
      l += apart(v, F::Level(pixel - back[0], c)) + apart(v, F::Level(pixel - back[1], c));
      u += apart(v, F::Level(pixel - back[2], c)) + apart(v, F::Level(pixel - back[3], c));
    }
    *left = l;
    *up = u;
  }
}

template <int W, int Channels, bool Wide>
__attribute__((always_inline)) inline void LaneCountsBody(const UInt8* corner, long rowBytes,
                                                          int side, const UInt8* low,
                                                          const UInt8* high, const UInt8* first,
                                                          SLaneCounts* counts) {
  using V = typename NearLanes<W>::V;
  constexpr int kLanes = Channels == 3 ? W - W % 3 : W;
  constexpr int kSampleBytes = Wide ? 2 : 1;
  const int vectors = (side * Channels + kLanes - 1) / kLanes;
  const auto spread = [&](V& lanes, const UInt8* perChannel) {
    if constexpr (Channels == 3)
      SpreadChannels<W>(lanes, perChannel, std::make_index_sequence<W>());
    else
      lanes = V{} + perChannel[0];
  };
  V lo, hi, step[kGuessSteps];
  spread(lo, low);
  spread(hi, high);
  spread(step[0], first);
  for (int k = 1; k < kGuessSteps; ++k) step[k] = step[k - 1] + 1;
  // Lanes past the window are summed under a mask later.
  const V all = V{} + 255;
#if defined(__x86_64__)
  // Rows of 16-bit samples lie far apart and mostly miss the cache: asked
  // for all at once, not a few rows at a time as the loop reaches them.
  if constexpr (W >= 32 && Wide) {
    const long bytes = vectors * W * kSampleBytes;
    for (int r = 0; r < side; ++r) {
      const char* q = reinterpret_cast<const char*>(corner + r * rowBytes);
      for (long b = 0; b < bytes; b += 64) _mm_prefetch(q + b, _MM_HINT_T0);
      _mm_prefetch(q + bytes - 1, _MM_HINT_T0);
    }
  }
#endif
  for (int k = 0; k < vectors; ++k) {
    V inRange{}, atMost[kGuessSteps] = {};
    const UInt8* q = corner + k * kLanes * kSampleBytes;
    for (int r = 0; r < side; ++r, q += rowBytes) {
      V v;
      if constexpr (Wide)
        HighBytes<W>(v, q, std::make_index_sequence<W>());
      else
        LoadLanes<W>(v, q);
      CountInRange<W>(inRange, v, lo, hi, all);
      for (int i = 0; i < kGuessSteps; ++i) CountAtMost<W>(atMost[i], v, step[i], all);
    }
    std::memcpy(counts->lane[0] + k * W, &inRange, W);
    for (int i = 0; i < kGuessSteps; ++i) std::memcpy(counts->lane[1 + i] + k * W, &atMost[i], W);
  }
}

// The lanes of the kept counts: the vectors a row takes, the lanes each uses,
// and the lanes of each channel.
template <int W, int Channels>
struct SKeptLanes {
  using V = typename NearLanes<W>::V;
  static constexpr int kLanes = Channels == 3 ? W - W % 3 : W;
  int vectors;
  V channelMasks[3], whole;

  __attribute__((always_inline)) explicit SKeptLanes(int side)
      : vectors((side * Channels + kLanes - 1) / kLanes) {
    V index, channel;
    LoadLanes<W>(index, kLaneIndex);
    LoadLanes<W>(channel, kLaneChannel);
    for (int c = 0; c < 3; ++c) channelMasks[c] = V(channel == UInt8(c));
    whole = V(index < kLanes);
  }
  // The sums of a vector's lanes per channel, each in 16 bits.
  __attribute__((always_inline)) UInt64 Sum(const V& v) const {
    if constexpr (Channels == 3)
      return ChannelLaneSums<W>(v, channelMasks);
    else
      return LaneSum<W>(v);
  }
};

// The window's counts from the kept lanes; `window` gives 255 for the lanes
// of the window's samples when indexed by a row's sample number. The levels
// in range, then the steps up to the first where every channel has `half`,
// past which no median is looked for.
template <int W, int Channels>
__attribute__((always_inline)) inline void LaneSumsBody(const SLaneCounts* lanes, int side,
                                                        const UInt8* window, UInt32 half,
                                                        SWindowCounts* counts) {
  using V = typename NearLanes<W>::V;
  const SKeptLanes<W, Channels> kept(side);
  for (int i = -1; i < kGuessSteps; ++i) {
    UInt64 sums = 0;
    for (int k = 0; k < kept.vectors; ++k) {
      V v, m;
      LoadLanes<W>(v, lanes->lane[1 + i] + k * W);
      LoadLanes<W>(m, window + k * kept.kLanes);
      v &= m & kept.whole;
      sums += kept.Sum(v);
    }
    UInt32* perChannel = i < 0 ? counts->inRange : counts->atMost[i];
    bool all = i >= 0;
    for (int c = 0; c < Channels; ++c) {
      perChannel[c] = UInt32(sums >> (16 * c)) & 0xFFFF;
      all &= perChannel[c] >= half;
    }
    if (all) return;
  }
}

// The window's counts from the kept lanes at two neighbouring steps, each
// channel at its own: `below` at most first + k - 1, `at` at most first + k,
// with k per channel in `step` (1 to kGuessSteps - 1), and the levels in
// range. One sum a step serves all channels, each lane taken from its
// channel's step.
template <int W, int Channels>
__attribute__((always_inline)) inline void LaneStepPairBody(const SLaneCounts* lanes, int side,
                                                            const UInt8* window, const UInt8* step,
                                                            UInt32* below, UInt32* at,
                                                            UInt32* inRange) {
  using V = typename NearLanes<W>::V;
  const SKeptLanes<W, Channels> kept(side);
  const V* channelMasks = kept.channelMasks;
  UInt64 sums[3] = {};
  for (int k = 0; k < kept.vectors; ++k) {
    V m, range;
    LoadLanes<W>(m, window + k * kept.kLanes);
    m &= kept.whole;
    LoadLanes<W>(range, lanes->lane[0] + k * W);
    sums[2] += kept.Sum(range & m);
    for (int j = 0; j < 2; ++j) {
      // Lane 1 + i holds step i: step k - 1 + j is lane k + j.
      V v;
      if constexpr (Channels == 3) {
        V a, b, c;
        LoadLanes<W>(a, lanes->lane[step[0] + j] + k * W);
        LoadLanes<W>(b, lanes->lane[step[1] + j] + k * W);
        LoadLanes<W>(c, lanes->lane[step[2] + j] + k * W);
        v = (a & channelMasks[0]) | (b & channelMasks[1]) | (c & channelMasks[2]);
      } else {
        LoadLanes<W>(v, lanes->lane[step[0] + j] + k * W);
      }
      v &= m;
      sums[j] += kept.Sum(v);
    }
  }
  for (int c = 0; c < Channels; ++c) {
    below[c] = UInt32(sums[0] >> (16 * c)) & 0xFFFF;
    at[c] = UInt32(sums[1] >> (16 * c)) & 0xFFFF;
    inRange[c] = UInt32(sums[2] >> (16 * c)) & 0xFFFF;
  }
}

#if defined(__AVX2__)
// The window sums of a count kept by columns on 32-byte vectors (at most
// four of them), taken at the count for the first `entries` (at most 32)
// of every window it serves, as the 64-byte counts take them: each step's
// lanes laid end to end, then a window's columns added as words, one
// column of every entry at a time.
template <int Channels>
void LaneWindowSums32(SLaneCounts* counts, int side, UInt32 half) {
  constexpr int kLanes = Channels == 3 ? 30 : 32;
  const int vectors = (side * Channels + kLanes - 1) / kLanes;
  // Read up to 32 bytes past the last column of the last entry.
  alignas(32) UInt8 row[4 * 32 + 32] = {};
  const __m256i halfWords = _mm256_set1_epi16(short(half));
  __m256i below[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int t = 0; t <= kGuessSteps; ++t) {
    for (int k = 0; k < vectors; ++k) std::memcpy(row + k * kLanes, counts->lane[t] + k * 32, 32);
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int j = 0; j < side; ++j)
      for (int h = 0; h < 2; ++h)
        sum[h] = _mm256_add_epi16(
            sum[h], _mm256_cvtepu8_epi16(_mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(row + Channels * j + 16 * h))));
    for (int h = 0; h < 2; ++h) {
      if (t == 0)
        _mm256_store_si256(reinterpret_cast<__m256i*>(counts->inRange + 16 * h), sum[h]);
      else  // a step short of half counts one more towards the first with half
        below[h] = _mm256_sub_epi16(below[h], _mm256_cmpgt_epi16(halfWords, sum[h]));
    }
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts->halfStep),
                     _mm256_permute4x64_epi64(_mm256_packus_epi16(below[0], below[1]), 0xD8));
}
#endif

}  // namespace

// The lane counts of each pixel format on vectors of `W` bytes, named by
// `suffix`, for the files that build a level's bodies; and their table.
#define VX_LANE_COUNTS(name, W, Channels, Wide)                                             \
  void LaneCounts##name(const UInt8* corner, long rowBytes, int side, const UInt8* low,     \
                        const UInt8* high, const UInt8* first, SLaneCounts* counts) {       \
    LaneCountsBody<W, Channels, Wide>(corner, rowBytes, side, low, high, first, counts);    \
  }                                                                                         \
  void LaneSums##name(const SLaneCounts* lanes, int side, const UInt8* window, UInt32 half, \
                      SWindowCounts* counts) {                                              \
    LaneSumsBody<W, Channels>(lanes, side, window, half, counts);                           \
  }                                                                                         \
  void LaneStepPair##name(const SLaneCounts* lanes, int side, const UInt8* window,          \
                          const UInt8* step, UInt32* below, UInt32* at, UInt32* inRange) {  \
    LaneStepPairBody<W, Channels>(lanes, side, window, step, below, at, inRange);           \
  }
#define VX_LANE_COUNTS_FORMATS(suffix, W) \
  VX_LANE_COUNTS(8##suffix, W, 1, false)  \
  VX_LANE_COUNTS(16##suffix, W, 1, true)  \
  VX_LANE_COUNTS(24##suffix, W, 3, false) \
  VX_LANE_COUNTS(48##suffix, W, 3, true)
// The table's entries in format order, with the level's plane counts and
// window sums (per format, or null).
#define VX_LANE_COUNTERS(suffix, W, planes8, planes16, planes24, planes48, sums1, sums3)        \
  {                                                                                             \
    {LaneCounts8##suffix, LaneSums8##suffix, LaneStepPair8##suffix, W, planes8, sums1},         \
        {LaneCounts16##suffix, LaneSums16##suffix, LaneStepPair16##suffix, W, planes16, sums1}, \
        {LaneCounts24##suffix,                                                                  \
         LaneSums24##suffix,                                                                    \
         LaneStepPair24##suffix,                                                                \
         W - W % 3,                                                                             \
         planes24,                                                                              \
         sums3},                                                                                \
        {LaneCounts48##suffix,                                                                  \
         LaneSums48##suffix,                                                                    \
         LaneStepPair48##suffix,                                                                \
         W - W % 3,                                                                             \
         planes48,                                                                              \
         sums3},                                                                                \
  }

}  // namespace murl2
