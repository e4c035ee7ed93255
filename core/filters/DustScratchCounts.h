// The window the rules slide along a line, its copies parked between runs,
// and the vector counts of its levels round a guess: what the photo and the
// text rule share. Included by the rules' files alone.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/base/MemoryBlocks.h"
#include "core/filters/DustScratchInternal.h"

namespace murl2 {
// Copies of the windows where runs started, kept for the runs of the next
// line, which mostly start where a speck started on the line before: moving
// a window down a line costs its top and bottom edges, not a recount. Slots
// are either spare, kept for the previous or the current line, or in use.
// A line keeps at most a quarter of its width, and never more than 128.
constexpr int kMostParked = 128;
constexpr UInt16 kTaken = 0xFFFF;

struct SParking {
  struct Slot {
    tagLOCAL_HISTOGRAM h[3];
    long x;  // the window at x, without its right edge
  };
  int parked;   // places per line
  Slot* slot;   // 2 x parked + 1 of them
  bool* known;  // the hints bound the occupied bins
  UInt16* spare;
  int spareCount;
  UInt16* previous;  // by position; kTaken once in use again
  int previousCount, previousNext;
  UInt16* current;
  int currentCount;
  UInt32 line;  // the line `current` belongs to
  bool started;
  // Near counts kept by where they were taken, one a few columns: levels in
  // a range narrower than the pixel's own, over its whole window. A pixel
  // whose own range holds that range has at least the count less the points
  // of that window outside its own, so a neighbour of a speck mostly learns
  // it is near its median without a count of its own.
  struct Near {
    UInt32 line;  // kNoLine: none
    UInt32 x;
    UInt16 count[3];
    UInt8 low[3], high[3];
  };
  Near* near;
  long nearSlots;
  // The medians guess counts found on the line above (`above`) and on this
  // one (`found`), by pixel, left to right. A speck's next row mostly
  // starts below where its row above did, and its window there loses and
  // gains a row: that median is a closer guess than the ground beside, which
  // the speck pulls the median away from in a small window. Short lists in
  // the walk's order: a line finds a few, and they stay in the first cache,
  // where a word for every pixel cost more than the counts it saved.
  struct Found {
    UInt32 x;
    UInt32 levels;  // channel c's level at bits 8 c
  };
  static constexpr int kMostFound = 256;  // more on a line are not kept
  Found* above;
  Found* found;
  int aboveCount, foundCount;
  int aboveNext;  // the first of `above` the walk has not passed
};
constexpr UInt32 kNoLine = 0xFFFFFFFF;
// Columns a kept near count stands for. At 16 a pixel weighs two kept
// counts where 8 made it weigh three, and a count overwritten sooner
// costs fewer new counts than the third slot cost.
constexpr int kNearColumns = 16;

// Words of a line's jump map: lines up to 32768 pixels, and the word
// that ends a walk.
constexpr int kMapWords = 513;

// The rows of a call's last lines as channel planes of their levels, so
// that a row of 48-bit colour is picked apart once and serves the jump maps
// of its own line and of the lines NearDistance and FarDistance below it.
// A row's planes are known by its line: a line holds the same levels in
// every call of an image, in the work buffer and in the band alike. So the
// lines round the band's first read in place, and a call's first lines,
// whose rows above are the last call's last, pick no row apart again.
struct SJumpRows {
  // Bytes a plane holds left of pixel x0: room for FarDistance pixels, and
  // pixel x0 on a vector's start.
  static constexpr long kLead = 64;
  static constexpr int kMostSlots = 33;  // distances up to 32
  static constexpr long kNoRow = LONG_MIN;
  struct Row {
    long line;  // kNoRow: none
    long lead;  // pixels held left of x0
  };
  long x0, x1;
  long stride;  // bytes a plane
  int slots;    // rows held, by line number: FarDistance + 1, or a window's and more
                // (24-bit colour: 0)
  long lead;    // pixels a row's planes hold left of x0
  Row row[kMostSlots];
  UInt8* planes;  // slot i, channel c: from planes + (3 i + c) stride
  // Maps of lines [first, end) made as their rows come in, while the rows
  // are still in the cache: a ring of `maps` (none: 0), each `mapWords`
  // words of map and then its marks; `made[k]` is 1 + the line entry k holds.
  static constexpr int kMostMaps = kMaxHalf + 2;
  int maps;
  long mapWords, markWords;
  UInt32 first, end;
  UInt32 made[kMostMaps];
  UInt64* map;
  // The ring entry of line y: its map, then its marks.
  UInt64* MapOf(UInt32 y) const { return map + (y % UInt32(maps)) * (mapWords + markWords); }
};

// Blocks of a jump map word's 64 pixels, for telling their background near
// its median: the levels of their windows' rows counted in one range round
// the block's level, a row at a time as the window moves down (see
// TellNearBlocks). Kept from call to call of an image, as the rows above a
// call's lines are the last call's.
struct SNearBlocks {
  struct Block {
    UInt32 line;  // the window's rows are counted for this line (kNoLine: none)
    UInt32 sum;   // points of those rows in the range
    UInt8 low[3], high[3];
    UInt8 most[3], least[3];  // the levels a pixel's own range holds the range within
  };
  // Past this half a window's rows would leave the caches.
  static constexpr int kMostHalf = 15;
  long words;
  int side;
  Block* block;
  UInt8* rowCounts;  // row y of block j's window: rowCounts[(y % side) * words + j]
};

// The hits of the last wide vector the scan below found any in: bit i
// stands for byte from + (i << shift). Pixels tested after a hit mostly lie
// in the same vector, so their scan resumes from these bits.
struct SJumpHits {
  long from = 0, to = 0;
  UInt64 bits = 0;
  int shift = 0;
};

// The jump scan below a wide vector at a time, from byte `b` on: the first
// byte of a hit (kept in `hits`), or where less than a vector is left.
using JumpScanFunction = long (*)(const UInt8* row, long b, long endByte, const long neighbours[4],
                                  int least, bool wide, SJumpHits* hits);

// A group sort of 5, 9 or 25 points; null where groups take 16 levels.
using SortGroupFunction = void (*)(const UInt8*, const SInt32*, UInt8 (*)[32]);

constexpr int kGuessSteps = 8;  // levels tried round a guessed median

struct SWindowCounts {
  UInt32 inRange[3];              // levels from low to high
  UInt32 atMost[kGuessSteps][3];  // levels at most first + k
};

using WindowCountsFunction = void (*)(const UInt8*, long, int, const UInt8*, const UInt8*,
                                      const UInt8*, UInt32, SWindowCounts*);
struct SWindowCounters {
  WindowCountsFunction inRange, guess;
};

// One processor level's bodies of the window counts, the group sorts and
// the jump scan, picked once by the level; the wider ones live in files
// built with their level's flags.
struct SCountKernels {
  SWindowCounters counters[4];          // by pixel format: 8, 16, 24, 48 bits
  WindowCountsFunction guessPlanes[4];  // guess counts in bit planes; null where none
  SortGroupFunction sortGroup[2][3];    // [wide][5, 9, 25 points]; null for 16 levels a point
  JumpScanFunction jumpScan;            // null for 16 bytes at a time
};

const SCountKernels& CountKernels();

extern const SCountKernels kCountKernelsBase;
#if defined(__x86_64__)
extern const SCountKernels kCountKernelsAvx2;
extern const SCountKernels kCountKernelsAvx512;
#endif

namespace {

// Starts line `y`: the windows parked on line y - 1 become the previous
// line's; older ones go back to the spares.
[[maybe_unused]] void StartParkingLine(SParking& p, UInt32 y) {
  for (int i = 0; i < p.previousCount; ++i)
    if (p.previous[i] != kTaken) p.spare[p.spareCount++] = p.previous[i];
  p.previousCount = 0;
  if (p.started && p.line + 1 == y) {
    std::copy(p.current, p.current + p.currentCount, p.previous);
    p.previousCount = p.currentCount;
    std::swap(p.above, p.found);
    p.aboveCount = p.foundCount;
  } else {
    for (int i = 0; i < p.currentCount; ++i) p.spare[p.spareCount++] = p.current[i];
    p.aboveCount = 0;
  }
  p.foundCount = p.aboveNext = 0;
  p.currentCount = 0;
  p.previousNext = 0;
  p.line = y;
  p.started = true;
}

// The median found on the line above at `x`, if any; the walk asks left
// to right.
inline const SParking::Found* AboveAt(SParking& p, long x) {
  while (p.aboveNext < p.aboveCount && long(p.above[p.aboveNext].x) < x) ++p.aboveNext;
  return p.aboveNext < p.aboveCount && long(p.above[p.aboveNext].x) == x ? p.above + p.aboveNext
                                                                         : nullptr;
}

// Whether a near count kept within reach shows that the pixel at `x` on
// `line`, whose own range is [low, high] per channel, has at least `half`
// points of its square window in that range. Counts further than `reach`
// columns off share fewer than half the points. Inlined: it is called for
// most pixels beside a speck, and the call cost as much as the test.
template <int Channels>
__attribute__((always_inline)) inline bool NearFromKept(const SParking& p, long x, UInt32 line,
                                                        long side, long reach, const UInt8* low,
                                                        const UInt8* high, UInt32 half) {
  const long first = std::max(0L, x - reach) / kNearColumns;
  const long last = std::min(p.nearSlots - 1, (x + reach) / kNearColumns);
  for (long i = first; i <= last; ++i) {
    const SParking::Near& n = p.near[i];
    const long dx = std::labs(x - long(n.x)), dy = long(line) - long(n.line);
    if (n.line == kNoLine || dy < 0 || dy >= side || dx >= side) continue;
    const UInt32 lost = UInt32(side * side - (side - dx) * (side - dy));
    bool near = true;
    for (int c = 0; c < Channels && near; ++c)
      near = n.low[c] >= low[c] && n.high[c] <= high[c] && n.count[c] >= half + lost;
    if (near) return true;
  }
  return false;
}

template <int Channels>
void KeepNear(SParking& p, long x, UInt32 line, const UInt8* low, const UInt8* high,
              const UInt32* count) {
  SParking::Near& n = p.near[x / kNearColumns];
  n.line = line;
  n.x = UInt32(x);
  std::copy_n(low, Channels, n.low);
  std::copy_n(high, Channels, n.high);
  for (int c = 0; c < Channels; ++c) n.count[c] = UInt16(count[c]);
}

// The window's histograms, one per channel, kept for the window at `x`
// without its right edge (so the edge at `x` is still to be added).
template <class F, int Channels>
struct Window {
  const tagFILTER_INFO& filter;
  const SRowEdges& edges;
  SParking* park;
  const UInt8* row;
  long rowBytes;
  tagLOCAL_HISTOGRAM own[Channels];  // without parking
  tagLOCAL_HISTOGRAM* h = own;
  int slot = -1;
  bool known = false;
  long x = -1;

  Window(const tagFILTER_INFO& f, const SRowEdges& e, SParking* p, const UInt8* r, long bytes)
      : filter(f), edges(e), park(p), row(r), rowBytes(bytes) {
    for (auto& one : own) {
      one.count = f.count[kAll];
      one.half = (one.count + 1) / 2;
    }
    if (park) {
      slot = TakeSpare();
      h = park->slot[slot].h;
      known = park->known[slot];
    }
  }

  int TakeSpare() {
    const int k = park->spare[--park->spareCount];
    for (auto& one : park->slot[k].h) {
      one.count = filter.count[kAll];
      one.half = (one.count + 1) / 2;
    }
    return k;
  }

  void Release() {
    if (!park) return;
    park->known[slot] = known;
    park->spare[park->spareCount++] = UInt16(slot);
  }

  // Keeps a copy of the window at `x` for the next line.
  void Keep() {
    if (!park || park->currentCount == park->parked) return;
    const int k = TakeSpare();
    SParking::Slot& copy = park->slot[k];
    for (int c = 0; c < Channels; ++c) copy.h[c] = h[c];
    copy.x = x;
    park->known[k] = true;
    park->current[park->currentCount++] = UInt16(k);
  }

  void Apply(const UInt8* pixel, const SInt32* o, int n, int step) {
    for (int i = 0; i < n; ++i) {
      const UInt8* q = pixel + o[i];
      for (int c = 0; c < Channels; ++c) {
        const UInt8 v = F::Level(q, c);
        h[c].bin[v] += UInt32(step);
        if (step > 0) {
          if (v < h[c].lowHint) h[c].lowHint = v;
          if (v > h[c].highHint) h[c].highHint = v;
        }
      }
    }
  }
  void Apply(const UInt8* pixel, ListKind list, int step) {
    Apply(pixel, filter.offset[list], filter.count[list], step);
  }

  // The kept window of the previous line nearest to `at`, if any.
  int Nearest(long at) {
    if (!park) return -1;
    SParking& p = *park;
    const auto position = [&p](int i) { return p.slot[p.previous[i]].x; };
    while (p.previousNext < p.previousCount &&
           (p.previous[p.previousNext] == kTaken || position(p.previousNext) <= at))
      ++p.previousNext;
    int before = p.previousNext - 1, after = p.previousNext;
    while (before >= 0 && p.previous[before] == kTaken) --before;
    while (after < p.previousCount && p.previous[after] == kTaken) ++after;
    if (after == p.previousCount) return before;
    if (before < 0) return after;
    return at - position(before) <= position(after) - at ? before : after;
  }

  // Brings the histograms to the whole window at `at`: by sliding the
  // window along, by moving a kept window of the previous line down, or by a
  // recount, whichever touches the fewest points.
  void Enter(long at) {
    const long slide = filter.count[kRightEdge] + filter.count[kLeftEdge];
    const long recount = filter.count[kInterior];
    const long here = x >= 0 && x <= at ? (at - x) * slide : recount + 1;
    if (here <= recount) {
      SlideTo(at);
    } else {
      const int kept = Nearest(at);
      long from = 0;
      if (kept >= 0) from = park->slot[park->previous[kept]].x;
      if (kept >= 0 &&
          long(edges.aboveCount) + edges.belowCount + std::abs(at - from) * slide < recount) {
        Release();
        slot = park->previous[kept];
        park->previous[kept] = kTaken;
        h = park->slot[slot].h;
        known = true;
        x = from;
        Apply(row - rowBytes + x * F::kBytes, edges.above, edges.aboveCount, -1);
        Apply(row + x * F::kBytes, edges.below, edges.belowCount, 1);
        SlideTo(at);
      } else {
        for (int c = 0; c < Channels; ++c) {
          tagLOCAL_HISTOGRAM& one = h[c];
          // Bins beyond the hints are empty already.
          if (!known)
            ResetLocalHistogram(&one);
          else if (one.lowHint <= one.highHint)
            std::memset(one.bin + one.lowHint, 0,
                        (one.highHint - one.lowHint + 1) * sizeof *one.bin);
          one.lowHint = 255;
          one.highHint = 0;
        }
        known = true;
        Apply(row + at * F::kBytes, kInterior, 1);
        x = at;
      }
      Keep();
    }
    Apply(row + at * F::kBytes, kRightEdge, 1);
  }

  // Along the line either way, adding before removing.
  void SlideTo(long at) {
    for (; x < at; ++x) {
      Apply(row + x * F::kBytes, kRightEdge, 1);
      Apply(row + x * F::kBytes, kLeftEdge, -1);
    }
    for (; x > at; --x) {
      Apply(row + (x - 1) * F::kBytes, kLeftEdge, 1);
      Apply(row + (x - 1) * F::kBytes, kRightEdge, -1);
    }
  }

  // Moves past `x`: drops its left edge.
  void Leave() {
    Apply(row + x * F::kBytes, kLeftEdge, -1);
    ++x;
  }
};

// The median of an odd window, walked in groups of 16 bins from the end
// nearer to `guess` (an odd count has one median from either end).
[[maybe_unused]] UInt8 GroupedMedian(tagLOCAL_HISTOGRAM& h, int guess) {
  constexpr int kGroup = 16;
  UInt32 sum = 0;
  int v;
  if (guess - h.lowHint <= h.highHint - guess) {
    for (v = h.lowHint & ~(kGroup - 1); v + kGroup <= 256; v += kGroup) {
      UInt32 group = 0;
      for (int i = 0; i < kGroup; ++i) group += h.bin[v + i];
      if (sum + group >= h.half) break;
      sum += group;
    }
    while ((sum += h.bin[v]) < h.half) ++v;
  } else {
    for (v = h.highHint | (kGroup - 1); v >= kGroup - 1; v -= kGroup) {
      UInt32 group = 0;
      for (int i = 0; i < kGroup; ++i) group += h.bin[v - i];
      if (sum + group >= h.half) break;
      sum += group;
    }
    while ((sum += h.bin[v]) < h.half) --v;
  }
  return h.median = UInt8(v);
}

// The lowest and highest occupied levels, walking in from the hints.
[[maybe_unused]] UInt8 LowestLevel(tagLOCAL_HISTOGRAM* h) {
  int v = h->lowHint;
  while (v < 255 && h->bin[v] == 0) ++v;
  return h->lowHint = UInt8(v);
}

[[maybe_unused]] UInt8 HighestLevel(tagLOCAL_HISTOGRAM* h) {
  int v = h->highHint;
  while (v > 0 && h->bin[v] == 0) --v;
  return h->highHint = UInt8(v);
}

// Whether at least `needed` window levels fall into one tone window. Only
// the windows that meet the occupied levels are looked at; when more than
// half the window is needed, only those that hold its median (which
// `median` must hold already).
[[maybe_unused]] bool Clustered(tagLOCAL_HISTOGRAM& h, const SToneWindow* windows,
                                const UInt16* start, UInt32 needed) {
  UInt32 low = LowestLevel(&h), high = HighestLevel(&h);
  if (needed >= h.half) {
    const UInt32 m = h.median;
    const SToneWindow* w = windows + start[m];
    if (w->firstLinear == 0xFFFFFFFF || w->firstEncoded > m) return needed == 0;
    low = std::max(low, w->firstEncoded);
    for (; w[1].firstLinear != 0xFFFFFFFF && w[1].firstEncoded <= m; ++w) {
    }
    high = std::min(high, w->lastEncoded);
  }
  UInt32 below[257];
  below[low] = 0;
  for (UInt32 v = low; v <= high; ++v) below[v + 1] = below[v] + h.bin[v];
  for (const SToneWindow* w = windows + start[low]; w->firstLinear != 0xFFFFFFFF; ++w) {
    if (w->firstEncoded > high) break;
    const UInt32 first = std::max(w->firstEncoded, low), last = std::min(w->lastEncoded, high);
    if (first <= last && below[last + 1] - below[first] >= needed) return true;
  }
  return needed == 0;
}

// Batcher's odd-even merge sort of `N` values over the next power of two,
// without the steps that touch the padding: padding above the values stays
// highest, so those steps change nothing.
struct SSortSteps {
  UInt8 pair[256][2];
  int count;
};

template <int N>
constexpr SSortSteps SortSteps() {
  SSortSteps steps{};
  int size = 1;
  while (size < N) size *= 2;
  for (int p = 1; p < size; p *= 2)
    for (int k = p; k >= 1; k /= 2)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < std::min(k, size - j - k); ++i) {
          const int a = i + j, b = i + j + k;
          if (a / (2 * p) == b / (2 * p) && b < N) {
            steps.pair[steps.count][0] = UInt8(a);
            steps.pair[steps.count][1] = UInt8(b);
            ++steps.count;
          }
        }
  return steps;
}

#if defined(__AVX2__)
// A group load of 32 levels a point: the windows of 32 / Channels pixels
// sorted side by side, held in registers from the loads to the stores.
// Wide levels are packed to their high bytes in pixel order. Built only
// where the file's own flags reach AVX2; with AVX-512's 32 registers the
// 25 points and the exchange stay out of memory.
template <bool Wide, int N, size_t... K>
void SortGroup32(const UInt8* pixel, const SInt32* offset, UInt8 (*ranks)[32],
                 std::index_sequence<K...>) {
  constexpr SSortSteps kSteps = SortSteps<N>();
  __m256i v[N];
#pragma GCC unroll 32
  for (int i = 0; i < N; ++i) {
    const UInt8* q = pixel + offset[i];
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if constexpr (Wide) {
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
      v[i] = _mm256_permute4x64_epi64(
          _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xD8);
    } else {
      v[i] = a;
    }
  }
  __m256i low;
  ((low = _mm256_min_epu8(v[kSteps.pair[K][0]], v[kSteps.pair[K][1]]),
    v[kSteps.pair[K][1]] = _mm256_max_epu8(v[kSteps.pair[K][0]], v[kSteps.pair[K][1]]),
    v[kSteps.pair[K][0]] = low),
   ...);
#pragma GCC unroll 32
  for (int i = 0; i < N; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(ranks[i]), v[i]);
}

template <bool Wide, int N>
void SortGroup(const UInt8* pixel, const SInt32* offset, UInt8 (*ranks)[32]) {
  SortGroup32<Wide, N>(pixel, offset, ranks, std::make_index_sequence<SortSteps<N>().count>());
}
#endif

// A small window's levels, sorted: for a few points a sorting network is
// cheaper than keeping histograms. Lane c of rank i holds the i-th lowest
// level of channel c. The median of the odd count is the middle rank, and
// the levels fall into one tone window when some `needed` of them in a row
// do. Windows of 5, 9 and 25 points (the cross and the 3 x 3 and 5 x 5
// squares) are sorted this way.
template <class F, int Channels>
struct SortedWindow {
  // Rank i of the examined pixel's channel c is ranks[i][lane + c].
  alignas(32) UInt8 ranks[25][32];
  int lane = 0;

#if defined(__SSE2__)
  using Lanes = __m128i;
  static Lanes Pack(UInt32 v) { return _mm_cvtsi32_si128(int(v)); }
  static UInt32 Unpack(Lanes v) { return UInt32(_mm_cvtsi128_si32(v)); }
  static Lanes Low(Lanes a, Lanes b) { return _mm_min_epu8(a, b); }
  static Lanes High(Lanes a, Lanes b) { return _mm_max_epu8(a, b); }
#else
  // Four byte lanes in a word, compared a lane at a time.
  using Lanes = UInt32;
  static Lanes Pack(UInt32 v) { return v; }
  static UInt32 Unpack(Lanes v) { return v; }
  template <class Pick>
  static Lanes Each(Lanes a, Lanes b, Pick pick) {
    Lanes r = 0;
    for (int c = 0; c < Channels; ++c)
      r |= UInt32(pick(UInt8(a >> (8 * c)), UInt8(b >> (8 * c)))) << (8 * c);
    return r;
  }
  static Lanes Low(Lanes a, Lanes b) {
    return Each(a, b, [](UInt8 x, UInt8 y) { return std::min(x, y); });
  }
  static Lanes High(Lanes a, Lanes b) {
    return Each(a, b, [](UInt8 x, UInt8 y) { return std::max(x, y); });
  }
#endif

  template <int N, size_t... K>
  static void Sort(Lanes* v, std::index_sequence<K...>) {
    constexpr SSortSteps kSteps = SortSteps<N>();
    const auto exchange = [v](int a, int b) {
      const Lanes low = Low(v[a], v[b]);
      v[b] = High(v[a], v[b]);
      v[a] = low;
    };
    (exchange(kSteps.pair[K][0], kSteps.pair[K][1]), ...);
  }

  template <int N>
  void Load(const UInt8* pixel, const SInt32* offset) {
    Lanes v[N];
    for (int i = 0; i < N; ++i) {
      const UInt8* q = pixel + offset[i];
      UInt32 packed = 0;
      for (int c = 0; c < Channels; ++c) packed |= UInt32(F::Level(q, c)) << (8 * c);
      v[i] = Pack(packed);
    }
    Sort<N>(v, std::make_index_sequence<SortSteps<N>().count>());
    for (int i = 0; i < N; ++i) {
      const UInt32 rank = Unpack(v[i]);
      std::memcpy(ranks[i], &rank, 4);
    }
    lane = 0;
    first = kNoGroup;
  }

  // The windows of consecutive pixels sorted side by side, a pixel's
  // channels in consecutive lanes: one load a point serves groupPixels pixels,
  // and the examined pixels beside a speck mostly follow one another.
  // With 32-byte vectors a group is twice as wide: the examined pixels
  // round a speck's row mostly take one load in place of two.
  static constexpr long kNoGroup = -(1l << 40);
  long first = kNoGroup;  // the group's first pixel
  int groupBytes = 16;    // levels a point a group load sorts
  int groupPixels = 16 / Channels;
  const SortGroupFunction* groupSorts = nullptr;  // of 32 levels a point: 5, 9 and 25 points

  // With the level's group sorts, narrow and wide ([wide][points]): none
  // keeps the groups at 16 levels a point.
  void SetGroupSorts(const SortGroupFunction (&sorts)[2][3]) {
    constexpr bool kWide = F::kBytes != Channels;
    groupSorts = sorts[kWide][0] ? sorts[kWide] : nullptr;
    groupBytes = groupSorts ? 32 : 16;
    groupPixels = groupBytes / Channels;
  }
  // The bytes a group load reads from the window's last point on.
  long GroupReach() const { return F::kBytes == Channels ? groupBytes : 2 * groupBytes; }

#if defined(__SSE2__)
  template <int N>
  void LoadGroup(const UInt8* pixel, const SInt32* offset) {
    if (groupSorts) {
      groupSorts[N == 5 ? 0 : N == 9 ? 1 : 2](pixel, offset, ranks);
      return;
    }
    Lanes v[N];
    for (int i = 0; i < N; ++i) {
      const UInt8* q = pixel + offset[i];
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      if constexpr (F::kBytes == Channels) {
        v[i] = a;
      } else {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        v[i] = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
      }
    }
    Sort<N>(v, std::make_index_sequence<SortSteps<N>().count>());
    for (int i = 0; i < N; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(ranks[i]), v[i]);
  }
#endif

  // The sorted window of pixel `x` at `pixel`; `group` when the reads of a
  // group load from there stay inside the work image.
  void Load(const UInt8* pixel, long x, const tagFILTER_INFO& filter, bool group) {
#if defined(__SSE2__)
    if (group) {
      if (x < first || x >= first + groupPixels) {
        first = x;
        switch (filter.count[kAll]) {
          case 5:
            LoadGroup<5>(pixel, filter.offset[kAll]);
            break;
          case 9:
            LoadGroup<9>(pixel, filter.offset[kAll]);
            break;
          default:
            LoadGroup<25>(pixel, filter.offset[kAll]);
        }
      }
      lane = int(x - first) * Channels;
      return;
    }
#else
    (void)x, (void)group;
#endif
    switch (filter.count[kAll]) {
      case 5:
        return Load<5>(pixel, filter.offset[kAll]);
      case 9:
        return Load<9>(pixel, filter.offset[kAll]);
      default:
        return Load<25>(pixel, filter.offset[kAll]);
    }
  }

  UInt8 Level(int i, int c) const { return ranks[i][lane + c]; }

  bool Clustered(int c, int n, const SInt16* reach, UInt32 needed) const {
    if (needed == 0) return true;
    for (int i = 0; i + int(needed) <= n; ++i)
      if (reach[Level(i, c)] >= Level(i + int(needed) - 1, c)) return true;
    return false;
  }
};

#if defined(__x86_64__)
// The jump scan's body for one vector type, built in the files of its level.
#define VX_JUMP_SCAN(name, attributes, Vec, W, loadVec, setBytes, setWords, subsBytes, maxBytes, \
                     subsWords, maxWords, shiftWords, byteHits, wordHits, wordShift)             \
  attributes long name(const UInt8* row, long b, long endByte, const long neighbours[4],         \
                       int least, bool wide, SJumpHits* hits) {                                  \
    if (!wide) {                                                                                 \
      const Vec limit = setBytes(char(std::min(least, 255)));                                    \
      for (; b + W <= endByte; b += W) {                                                         \
        const Vec v = loadVec(row + b);                                                          \
        Vec most = setBytes(0);                                                                  \
        for (int k = 0; k < 4; ++k) {                                                            \
          const Vec n = loadVec(row + b - neighbours[k]);                                        \
          most = maxBytes(most, maxBytes(subsBytes(v, n), subsBytes(n, v)));                     \
        }                                                                                        \
        if (const UInt64 bits = byteHits(most, limit)) {                                         \
          *hits = SJumpHits{b, b + W, bits, 0};                                                  \
          return b + __builtin_ctzll(bits);                                                      \
        }                                                                                        \
      }                                                                                          \
    } else {                                                                                     \
      const Vec limit = setWords(short(std::min(least, 256)));                                   \
      for (; b + W <= endByte; b += W) {                                                         \
        const Vec v = shiftWords(loadVec(row + b), 8);                                           \
        Vec most = setWords(0);                                                                  \
        for (int k = 0; k < 4; ++k) {                                                            \
          const Vec n = shiftWords(loadVec(row + b - neighbours[k]), 8);                         \
          most = maxWords(most, maxWords(subsWords(v, n), subsWords(n, v)));                     \
        }                                                                                        \
        if (const UInt64 bits = wordHits(most, limit)) {                                         \
          *hits = SJumpHits{b, b + W, bits, wordShift};                                          \
          return b + (long(__builtin_ctzll(bits)) << wordShift);                                 \
        }                                                                                        \
      }                                                                                          \
    }                                                                                            \
    return b;                                                                                    \
  }

#endif

// The first pixel from `x` on that may jump. A jump sums two differences
// per sample to the left or above (grey ones three times), so it needs one
// difference of at least `least` (the edge threshold over 6); whole runs of
// bytes with none are passed over, a vector of the level's `scan` at a
// time (16 bytes without one) while the line has that many left.
template <class F>
long NextPossibleJump(const UInt8* row, long x, long end, const long neighbours[4], int least,
                      JumpScanFunction scan, SJumpHits* hits) {
#if defined(__SSE2__)
  if (least <= 0) return x;
  const long endByte = end * F::kBytes;
  long b = x * F::kBytes;
  if (scan) {
    if (b >= hits->from && b < hits->to) {
      // A shift, not a division: the walk waits on it for every pixel.
      if (const UInt64 rest = hits->bits >> ((b - hits->from) >> hits->shift))
        return (b + (long(__builtin_ctzll(rest)) << hits->shift)) / F::kBytes;
      b = hits->to;
    }
    constexpr bool kWide = F::kBytes == 2 || F::kBytes == 6;
    *hits = SJumpHits{};
    b = scan(row, b, endByte, neighbours, least, kWide, hits);
    if (hits->to > 0) return b / F::kBytes;
  }
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  if constexpr (F::kBytes == 1 || F::kBytes == 3) {
    const __m128i limit = _mm_set1_epi8(char(std::min(least, 255)));
    for (; b + 16 <= endByte; b += 16) {
      const __m128i v = load(row + b);
      __m128i most = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        const __m128i n = load(row + b - neighbours[k]);
        most = _mm_max_epu8(most, _mm_or_si128(_mm_subs_epu8(v, n), _mm_subs_epu8(n, v)));
      }
      const int hit = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(most, limit), most));
      if (hit) return (b + __builtin_ctz(unsigned(hit))) / F::kBytes;
    }
  } else {
    // Samples of two bytes, the level in the high one.
    const __m128i limit = _mm_set1_epi16(short(std::min(least, 256)));
    for (; b + 16 <= endByte; b += 16) {
      const __m128i v = _mm_srli_epi16(load(row + b), 8);
      __m128i most = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        const __m128i n = _mm_srli_epi16(load(row + b - neighbours[k]), 8);
        most = _mm_max_epi16(most, _mm_or_si128(_mm_subs_epu16(v, n), _mm_subs_epu16(n, v)));
      }
      const int hit =
          _mm_movemask_epi8(_mm_cmpgt_epi16(most, _mm_sub_epi16(limit, _mm_set1_epi16(1))));
      if (hit) return (b + __builtin_ctz(unsigned(hit))) / F::kBytes;
    }
  }
  return b / F::kBytes;
#else
  (void)row, (void)end, (void)neighbours, (void)least, (void)scan, (void)hits;
  return x;
#endif
}

// Counts of a large square window's levels per channel, a vector of window
// levels at a time along its rows, without histograms. Most pixels examined
// beside a speck are background: when at least half the window's levels lie
// nearer than `MedianDifference` to the pixel in every channel, the median
// does too (it has half the window at or below and half at or above levels
// that near), and the pixel is not corrected. The others, the specks, find
// their medians among a few levels round a guess and their cluster in one
// tone window round it; where either misses, the histograms decide.
//
// A vector of W byte lanes holds W levels (in colour, W rounded down to
// whole pixels, so every vector of a row has the same channel in the same
// lane); each lane counts its matches over the rows up to 255, then the
// counts are added per channel.
template <int W>
struct NearLanes;
template <>
struct NearLanes<16> {
  typedef UInt8 V __attribute__((vector_size(16)));
  typedef UInt64 Q __attribute__((vector_size(16)));
};
template <>
struct NearLanes<32> {
  typedef UInt8 V __attribute__((vector_size(32)));
  typedef UInt64 Q __attribute__((vector_size(32)));
};
template <>
struct NearLanes<64> {
  typedef UInt8 V __attribute__((vector_size(64)));
  typedef UInt64 Q __attribute__((vector_size(64)));
};

constexpr UInt8 kLaneIndex[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                  32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                  48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr UInt8 kLaneChannel[64] = {
    0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
    2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};

// Vectors go by reference: passed by value they would change the calling
// convention between the widths.
template <int W>
__attribute__((always_inline)) inline void LoadLanes(typename NearLanes<W>::V& v, const UInt8* q) {
  std::memcpy(&v, q, W);
}

// The high bytes of W 16-bit samples.
template <int W, size_t... I>
__attribute__((always_inline)) inline void HighBytes(typename NearLanes<W>::V& v, const UInt8* q,
                                                     std::index_sequence<I...>) {
  typename NearLanes<W>::V a, b;
  LoadLanes<W>(a, q);
  LoadLanes<W>(b, q + W);
  v = __builtin_shufflevector(a, b, (2 * I + 1)...);
}

// Three per-channel levels along the lanes, lane i taking channel i % 3 as
// a row's vectors hold them: the three bytes in every 32-bit part, then
// picked within each 16 bytes.
template <int W, size_t... I>
__attribute__((always_inline)) inline void SpreadChannels(typename NearLanes<W>::V& lanes,
                                                          const UInt8* perChannel,
                                                          std::index_sequence<I...>) {
  typedef UInt32 Words __attribute__((vector_size(W)));
  const Words words =
      Words{} + (UInt32(perChannel[0]) | UInt32(perChannel[1]) << 8 | UInt32(perChannel[2]) << 16);
  typename NearLanes<W>::V bytes;
  std::memcpy(&bytes, &words, W);
  lanes = __builtin_shufflevector(bytes, bytes, (I / 16 * 16 + I % 3)...);
}

// A lane's count goes up by one where its level is at most `limit`, or
// lies in [low, high], and the lane is `valid` (0 or 255). Not forced
// inline, like the sums below: 64 lanes compare into a mask register under
// the valid lanes and add under it.
template <int W>
inline void CountAtMost(typename NearLanes<W>::V& count, const typename NearLanes<W>::V& v,
                        const typename NearLanes<W>::V& limit,
                        const typename NearLanes<W>::V& valid) {
  using V = typename NearLanes<W>::V;
  count -= V(v <= limit) & valid;
}
template <int W>
inline void CountInRange(typename NearLanes<W>::V& count, const typename NearLanes<W>::V& v,
                         const typename NearLanes<W>::V& low, const typename NearLanes<W>::V& high,
                         const typename NearLanes<W>::V& valid) {
  using V = typename NearLanes<W>::V;
  count -= V(v >= low) & V(v <= high) & valid;
}
#if defined(__AVX512BW__)
template <>
inline void CountAtMost<64>(NearLanes<64>::V& count, const NearLanes<64>::V& v,
                            const NearLanes<64>::V& limit, const NearLanes<64>::V& valid) {
  __m512i c, a, l, m;
  std::memcpy(&c, &count, 64);
  std::memcpy(&a, &v, 64);
  std::memcpy(&l, &limit, 64);
  std::memcpy(&m, &valid, 64);
  const __mmask64 k = _mm512_mask_cmple_epu8_mask(_mm512_movepi8_mask(m), a, l);
  c = _mm512_mask_sub_epi8(c, k, c, _mm512_set1_epi8(-1));
  std::memcpy(&count, &c, 64);
}
template <>
inline void CountInRange<64>(NearLanes<64>::V& count, const NearLanes<64>::V& v,
                             const NearLanes<64>::V& low, const NearLanes<64>::V& high,
                             const NearLanes<64>::V& valid) {
  __m512i c, a, lo, hi, m;
  std::memcpy(&c, &count, 64);
  std::memcpy(&a, &v, 64);
  std::memcpy(&lo, &low, 64);
  std::memcpy(&hi, &high, 64);
  std::memcpy(&m, &valid, 64);
  const __mmask64 k = _mm512_mask_cmple_epu8_mask(
      _mm512_mask_cmpge_epu8_mask(_mm512_movepi8_mask(m), a, lo), a, hi);
  c = _mm512_mask_sub_epi8(c, k, c, _mm512_set1_epi8(-1));
  std::memcpy(&count, &c, 64);
}
#endif

// The sums of each eight byte lanes of a vector, in its 64-bit lanes, and
// the sum of those. Not forced inline: each width takes its own instruction
// set, which the caller's must include to inline it. Results go by
// reference, like the vectors.
template <int W>
inline void EightLaneSums(typename NearLanes<W>::Q& sums, const typename NearLanes<W>::V& v);
template <int W>
inline UInt64 QuadSum(const typename NearLanes<W>::Q& q);
#if defined(__x86_64__)
#if defined(__AVX512BW__)
template <>
inline void EightLaneSums<64>(NearLanes<64>::Q& sums, const NearLanes<64>::V& v) {
  __m512i q;
  std::memcpy(&q, &v, 64);
  q = _mm512_sad_epu8(q, _mm512_setzero_si512());
  std::memcpy(&sums, &q, 64);
}
template <>
inline UInt64 QuadSum<64>(const NearLanes<64>::Q& sums) {
  __m512i q;
  std::memcpy(&q, &sums, 64);
  // The masked forms: GCC's plain ones pass an undefined source.
  const __m256i h = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xFF, q, 0),
                                     _mm512_maskz_extracti64x4_epi64(0xFF, q, 1));
  const __m128i x = _mm_add_epi64(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  return UInt64(_mm_cvtsi128_si64(_mm_add_epi64(x, _mm_unpackhi_epi64(x, x))));
}
#endif
#if defined(__AVX2__)
template <>
inline void EightLaneSums<32>(NearLanes<32>::Q& sums, const NearLanes<32>::V& v) {
  __m256i q;
  std::memcpy(&q, &v, 32);
  q = _mm256_sad_epu8(q, _mm256_setzero_si256());
  std::memcpy(&sums, &q, 32);
}
template <>
inline UInt64 QuadSum<32>(const NearLanes<32>::Q& sums) {
  __m256i q;
  std::memcpy(&q, &sums, 32);
  const __m128i x = _mm_add_epi64(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
  return UInt64(_mm_cvtsi128_si64(_mm_add_epi64(x, _mm_unpackhi_epi64(x, x))));
}
#endif
template <>
__attribute__((always_inline)) inline void EightLaneSums<16>(NearLanes<16>::Q& sums,
                                                             const NearLanes<16>::V& v) {
  __m128i q;
  std::memcpy(&q, &v, 16);
  q = _mm_sad_epu8(q, _mm_setzero_si128());
  std::memcpy(&sums, &q, 16);
}
template <>
__attribute__((always_inline)) inline UInt64 QuadSum<16>(const NearLanes<16>::Q& sums) {
  return sums[0] + sums[1];
}
#else
template <int W>
__attribute__((always_inline)) inline void EightLaneSums(typename NearLanes<W>::Q& sums,
                                                         const typename NearLanes<W>::V& v) {
  std::memcpy(&sums, &v, W);
  sums = (sums & 0x00FF00FF00FF00FFull) + ((sums >> 8) & 0x00FF00FF00FF00FFull);
  sums += sums >> 16;
  sums = (sums + (sums >> 32)) & 0xFFFF;
}
template <int W>
__attribute__((always_inline)) inline UInt64 QuadSum(const typename NearLanes<W>::Q& sums) {
  UInt64 sum = 0;
  for (int i = 0; i < W / 8; ++i) sum += sums[i];
  return sum;
}
#endif

// The sum of a vector's byte lanes.
template <int W>
__attribute__((always_inline)) inline UInt32 LaneSum(const typename NearLanes<W>::V& v) {
  typename NearLanes<W>::Q sums;
  EightLaneSums<W>(sums, v);
  return UInt32(QuadSum<W>(sums));
}

// The sums of a vector's byte lanes per channel (lane masks `m`), each in 16
// bits of the result, so that one sum over the vector serves all three: a
// channel has at most 21 lanes of at most 255.
template <int W>
__attribute__((always_inline)) inline UInt64 ChannelLaneSums(const typename NearLanes<W>::V& v,
                                                             const typename NearLanes<W>::V* m) {
  typename NearLanes<W>::Q sums[3];
  for (int c = 0; c < 3; ++c) EightLaneSums<W>(sums[c], v & m[c]);
  return QuadSum<W>(sums[0] + (sums[1] << 16) + (sums[2] << 32));
}

// `corner` is the window's top left pixel; per channel, `low` and `high`
// bound the levels counted in range and `first` is the first level whose
// count at most is taken, for Steps levels.
template <int W, int Channels, bool Wide, int Steps>
__attribute__((always_inline)) inline void WindowCountsBody(const UInt8* corner, long rowBytes,
                                                            int side, const UInt8* low,
                                                            const UInt8* high, const UInt8* first,
                                                            UInt32 half, SWindowCounts* counts) {
  using V = typename NearLanes<W>::V;
  constexpr int kLanes = Channels == 3 ? W - W % 3 : W;
  constexpr int kSampleBytes = Wide ? 2 : 1;
  const int samples = side * Channels, vectors = (samples + kLanes - 1) / kLanes;
  V index, channel;
  LoadLanes<W>(index, kLaneIndex);
  LoadLanes<W>(channel, kLaneChannel);
  const auto spread = [&](V& lanes, const UInt8* perChannel) {
    if constexpr (Channels == 3)
      SpreadChannels<W>(lanes, perChannel, std::make_index_sequence<W>());
    else
      lanes = V{} + perChannel[0];
  };
  V lo, hi;
  spread(lo, low);
  spread(hi, high);
  V step[Steps > 0 ? Steps : 1];
  if constexpr (Steps > 0) {
    spread(step[0], first);
    for (int k = 1; k < Steps; ++k) step[k] = step[k - 1] + 1;
  }
  const V channelMasks[3] = {V(channel == 0), V(channel == 1), V(channel == 2)};
  const V whole = V(index < kLanes);
  const V last = V(index < UInt8(samples - (vectors - 1) * kLanes));
  // Lanes count to 255 at most before they are added up.
  const int rowsPerSum = std::max(1, 255 / vectors);
  // With `half`, the range counts serve only to tell whether every channel
  // has at least half the window in range: that is known once each has, or
  // once one cannot reach it with the rows left. The first row where each
  // could have ends a block, then every second row.
  const int decideRow =
      Steps == 0 && half ? std::min(side, int((half + UInt32(side) - 1) / UInt32(side))) : side;
  *counts = SWindowCounts{};
  for (int r0 = 0, rEnd; r0 < side; r0 = rEnd) {
    rEnd = std::min(side, r0 + rowsPerSum);
    if (r0 < decideRow)
      rEnd = std::min(rEnd, decideRow);
    else if (decideRow < side)
      rEnd = std::min(rEnd, r0 + 2);
    // Local to the block of rows, so the counts stay in registers.
    V inRange{}, atMost[Steps > 0 ? Steps : 1] = {};
    for (int r = r0; r < rEnd; ++r) {
      const UInt8* q = corner + r * rowBytes;
      for (int k = 0; k < vectors; ++k) {
        V v;
        if constexpr (Wide)
          HighBytes<W>(v, q + k * kLanes * kSampleBytes, std::make_index_sequence<W>());
        else
          LoadLanes<W>(v, q + k * kLanes);
        const V valid = k + 1 < vectors ? whole : last;
        CountInRange<W>(inRange, v, lo, hi, valid);
        for (int i = 0; i < Steps; ++i) CountAtMost<W>(atMost[i], v, step[i], valid);
      }
    }
    // Not a lambda: the lane sums take this function's instruction set.
    for (int i = -1; i < Steps; ++i) {
      const V& lanes = i < 0 ? inRange : atMost[i];
      UInt32* perChannel = i < 0 ? counts->inRange : counts->atMost[i];
      if constexpr (Channels == 3) {
        const UInt64 sums = ChannelLaneSums<W>(lanes, channelMasks);
        for (int c = 0; c < 3; ++c) perChannel[c] += UInt32(sums >> (16 * c)) & 0xFFFF;
      } else {
        perChannel[0] += LaneSum<W>(lanes);
      }
    }
    if (decideRow < side) {
      const UInt32 left = UInt32(side - rEnd) * UInt32(side);
      bool all = true, cannot = false;
      for (int c = 0; c < Channels; ++c) {
        all &= counts->inRange[c] >= half;
        cannot |= counts->inRange[c] + left < half;
      }
      if (all || cannot) return;
    }
  }
}

// At most the bytes the test reads from the window's corner on, at any
// width, so the caller can keep it inside the work image: the last vector of
// a row starts before the row's end.
[[maybe_unused]] long WindowCountReach(int channels, bool wide, int side, long rowBytes) {
  return (side - 1) * rowBytes + (side * channels + 64) * (wide ? 2 : 1);
}

// The window counts of each pixel format on vectors of `W` bytes, named by
// `suffix`, for the files that build a level's bodies; and their table.
#define VX_WINDOW_COUNTS(name, W, Channels, Wide, Steps)                                       \
  void name(const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high, \
            const UInt8* first, UInt32 half, SWindowCounts* counts) {                          \
    WindowCountsBody<W, Channels, Wide, Steps>(corner, rowBytes, side, low, high, first, half, \
                                               counts);                                        \
  }
#define VX_WINDOW_COUNTS_FORMATS(suffix, W)                   \
  VX_WINDOW_COUNTS(InRange8##suffix, W, 1, false, 0)          \
  VX_WINDOW_COUNTS(InRange16##suffix, W, 1, true, 0)          \
  VX_WINDOW_COUNTS(InRange24##suffix, W, 3, false, 0)         \
  VX_WINDOW_COUNTS(InRange48##suffix, W, 3, true, 0)          \
  VX_WINDOW_COUNTS(Guess8##suffix, W, 1, false, kGuessSteps)  \
  VX_WINDOW_COUNTS(Guess16##suffix, W, 1, true, kGuessSteps)  \
  VX_WINDOW_COUNTS(Guess24##suffix, W, 3, false, kGuessSteps) \
  VX_WINDOW_COUNTS(Guess48##suffix, W, 3, true, kGuessSteps)
#define VX_WINDOW_COUNTERS(suffix)                                            \
  {                                                                           \
    {InRange8##suffix, Guess8##suffix}, {InRange16##suffix, Guess16##suffix}, \
        {InRange24##suffix, Guess24##suffix}, {                               \
      InRange48##suffix, Guess48##suffix                                      \
    }                                                                         \
  }

#if defined(__x86_64__)
// A guess count whose row of samples fits one vector, with the steps taken
// as one byte a sample: bit k set when the level is at most first + k. The
// bytes are added down the rows bit by bit, into five planes of counters
// (plane p holds bit p of each lane's count of each step), four rows at a
// time by carry-save adders. At the end each plane's bits are counted per
// channel: the lanes' bits transposed within each 8 lanes, so that a byte
// holds one step of 8 lanes, and popcounted. Counts reach 31 a lane at
// most; a channel's 8 lanes of a step, 3 x 21 or 8 x 31, fit a byte. The
// guesses keep first + 7 below 256, so the steps never wrap.
constexpr int kPlaneSideColour = 21, kPlaneSideGrey = 31;

template <int Channels>
bool PlaneCountsFit(int side) {
  return side <= (Channels == 3 ? kPlaneSideColour : kPlaneSideGrey);
}

#if defined(__AVX512VBMI__) && defined(__GFNI__) && defined(__AVX512BITALG__)
// The planes are built only in the widest level's files, whose flags have
// the byte permutes, bit gathers and byte popcounts.

// Byte 8k + j picks byte 8j + k: the step of each 8 lanes, gathered by step.
struct SStepsTogether {
  UInt8 index[64] = {};
  constexpr SStepsTogether() {
    for (int i = 0; i < 64; ++i) index[i] = UInt8(i % 8 * 8 + i / 8);
  }
};
constexpr SStepsTogether kStepsTogether;

// Counts the lanes in `valid` whose level `x` lies in [lo, hi].
__attribute__((always_inline)) inline void CountLanesIn(__m512i x, UInt64 valid, __m512i lo,
                                                        __m512i hi, __m512i& count) {
  const __mmask64 in =
      _mm512_mask_cmple_epu8_mask(_mm512_mask_cmpge_epu8_mask(valid, x, lo), x, hi);
  count = _mm512_mask_sub_epi8(count, in, count, _mm512_set1_epi8(-1));
}

// The levels of a row's 64 samples from `q` on.
template <bool Wide>
__attribute__((always_inline)) inline __m512i RowLevels(const UInt8* q) {
  NearLanes<64>::V v;
  if constexpr (Wide)
    HighBytes<64>(v, q, std::make_index_sequence<64>());
  else
    LoadLanes<64>(v, q);
  __m512i x;
  std::memcpy(&x, &v, 64);
  return x;
}

// Steps past each level `x`, 0 to 8, to the bits of the steps it is at most.
__attribute__((always_inline)) inline __m512i StepBits(__m512i x, __m512i step) {
  // The zero-masked forms here and in `GuessPlanes` select every lane: the
  // plain ones start from an undefined vector, which GCC 12 can report as
  // used uninitialised in the sanitizer build (it does for this broadcast).
  const __m512i thermometer = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_setr_epi8(char(0xFF), char(0xFE), char(0xFC), char(0xF8), char(0xF0), char(0xE0),
                            char(0xC0), char(0x80), 0, 0, 0, 0, 0, 0, 0, 0));
  return _mm512_shuffle_epi8(thermometer,
                             _mm512_min_epu8(_mm512_subs_epu8(x, step), _mm512_set1_epi8(8)));
}

// One row's step bytes, and its levels in [lo, hi] counted in `inRange`;
// with `Span`, those in [span[0], span[1]] in `inSpan` as well.
template <bool Wide, bool Span>
__attribute__((always_inline)) inline __m512i PlaneRow(const UInt8* q, UInt64 valid, __m512i lo,
                                                       __m512i hi, __m512i step, __m512i& inRange,
                                                       const __m512i* span, __m512i& inSpan) {
  const __m512i x = RowLevels<Wide>(q);
  CountLanesIn(x, valid, lo, hi, inRange);
  if constexpr (Span) CountLanesIn(x, valid, span[0], span[1], inSpan);
  return StepBits(x, step);
}

// Adds `c`, of weight 2^from, to the planes.
__attribute__((always_inline)) inline void CarryInto(__m512i* plane, int from, __m512i c) {
  for (int p = from; p < 5; ++p) {
    const __m512i next = _mm512_and_si512(plane[p], c);
    plane[p] = _mm512_xor_si512(plane[p], c);
    c = next;
  }
}

// Per-channel levels along a row's lanes.
template <int Channels>
__attribute__((always_inline)) inline __m512i Spread(const UInt8* perChannel) {
  using V = NearLanes<64>::V;
  V lanes;
  if constexpr (Channels == 3)
    SpreadChannels<64>(lanes, perChannel, std::make_index_sequence<64>());
  else
    lanes = V{} + perChannel[0];
  __m512i v;
  std::memcpy(&v, &lanes, 64);
  return v;
}

// The step bytes of a count's `side` rows, `row(r)`, added into the planes
// by carry-save adders: 0x96 the sum of three, 0xE8 their majority.
template <typename Row>
__attribute__((always_inline)) inline void SumRowPlanes(int side, __m512i* plane, Row row) {
  for (int p = 0; p < 5; ++p) plane[p] = _mm512_setzero_si512();
  int r = 0;
  for (; r + 4 <= side; r += 4) {
    const __m512i a = row(r), b = row(r + 1), c = row(r + 2), d = row(r + 3);
    const __m512i twosA = _mm512_ternarylogic_epi64(plane[0], a, b, 0xE8);
    plane[0] = _mm512_ternarylogic_epi64(plane[0], a, b, 0x96);
    const __m512i twosB = _mm512_ternarylogic_epi64(plane[0], c, d, 0xE8);
    plane[0] = _mm512_ternarylogic_epi64(plane[0], c, d, 0x96);
    const __m512i fours = _mm512_ternarylogic_epi64(plane[1], twosA, twosB, 0xE8);
    plane[1] = _mm512_ternarylogic_epi64(plane[1], twosA, twosB, 0x96);
    CarryInto(plane, 2, fours);
  }
  for (; r < side; ++r) CarryInto(plane, 0, row(r));
}

// The steps from `first` of a count's rows added into the planes, and the
// levels in [low, high] of the lanes in `valid` counted in `inRange`; with
// `Span`, those in [spanLow, spanHigh] in `inSpan`.
template <int Channels, bool Wide, bool Span = false>
__attribute__((always_inline)) inline void AddPlanes(
    const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high,
    const UInt8* first, UInt64 valid, __m512i* plane, __m512i& inRange,
    const UInt8* spanLow = nullptr, const UInt8* spanHigh = nullptr, __m512i* inSpan = nullptr) {
  const __m512i vLo = Spread<Channels>(low), vHi = Spread<Channels>(high),
                vStep = Spread<Channels>(first);
  __m512i span[2] = {}, spanCount = _mm512_setzero_si512();
  if constexpr (Span) {
    span[0] = Spread<Channels>(spanLow);
    span[1] = Spread<Channels>(spanHigh);
  }
  inRange = _mm512_setzero_si512();
  SumRowPlanes(
      side, plane, [&](int r) __attribute__((always_inline)) {
        return PlaneRow<Wide, Span>(corner + r * rowBytes, valid, vLo, vHi, vStep, inRange, span,
                                    spanCount);
      });
  if constexpr (Span) *inSpan = spanCount;
}

template <int Channels, bool Wide>
void GuessPlanes(const UInt8* corner, long rowBytes, int side, const UInt8* low, const UInt8* high,
                 const UInt8* first, UInt32, SWindowCounts* counts) {
  using V = NearLanes<64>::V;
  const int samples = side * Channels;
  const UInt64 valid = samples >= 64 ? ~UInt64(0) : (UInt64(1) << samples) - 1;
  __m512i inRange, plane[5];
  AddPlanes<Channels, Wide>(corner, rowBytes, side, low, high, first, valid, plane, inRange);
  // Per channel: each plane's bits a step of 8 lanes (byte i of a transposed
  // 8-lane group holds bit i of its lanes), popcounted, weighed by the plane.
  const __m512i identity = _mm512_set1_epi64(0x8040201008040201ll);
  const __m512i together = _mm512_loadu_si512(kStepsTogether.index);
  const __m512i channel = _mm512_loadu_si512(kLaneChannel);
  alignas(64) UInt64 sums[3][8];
  for (int c = 0; c < Channels; ++c) {
    const __mmask64 lanes =
        valid &
        (Channels == 3 ? _mm512_cmpeq_epi8_mask(channel, _mm512_set1_epi8(char(c))) : ~UInt64(0));
    __m512i weighed = _mm512_setzero_si512();
    for (int p = 4; p >= 0; --p) {
      const __m512i bits = _mm512_maskz_mov_epi8(lanes, plane[p]);
      const __m512i count = _mm512_popcnt_epi8(_mm512_gf2p8affine_epi64_epi8(identity, bits, 0));
      weighed = _mm512_add_epi8(_mm512_add_epi8(weighed, weighed), count);
    }
    _mm512_store_si512(sums[c],
                       _mm512_sad_epu8(_mm512_maskz_permutexvar_epi8(~UInt64(0), together, weighed),
                                       _mm512_setzero_si512()));
  }
  V rangeLanes;
  std::memcpy(&rangeLanes, &inRange, 64);
  *counts = SWindowCounts{};
  if constexpr (Channels == 3) {
    V lane;
    LoadLanes<64>(lane, kLaneChannel);
    const V masks[3] = {V(lane == 0), V(lane == 1), V(lane == 2)};
    const UInt64 range = ChannelLaneSums<64>(rangeLanes, masks);
    for (int c = 0; c < 3; ++c) counts->inRange[c] = UInt32(range >> (16 * c)) & 0xFFFF;
  } else {
    counts->inRange[0] = LaneSum<64>(rangeLanes);
  }
  for (int k = 0; k < kGuessSteps; ++k)
    for (int c = 0; c < Channels; ++c) counts->atMost[k][c] = UInt32(sums[c][k]);
}
#endif
#endif

// A pixel format's place in the per-width tables: 8, 16, 24, 48 bits.
int FormatIndex(UInt32 bits) { return bits == 8 ? 0 : bits == 16 ? 1 : bits == 24 ? 2 : 3; }

// The counts for a pixel format (bits per pixel), as wide as the processor
// level in force allows.
[[maybe_unused]] SWindowCounters WindowCountersFor(UInt32 bits) {
  return CountKernels().counters[FormatIndex(bits)];
}

// After a guess count whose steps missed the median: each channel whose
// median lies below the steps (half the window at the first) or above them
// (not half at the last) gets its guess moved by a step span less one, so
// the steps start next to the ones tried, with the tone window round the new
// guess when `around` is given. False when no guess can move.
template <int Channels>
bool MoveGuesses(const UInt8* halfStep, const UInt8 (*const* around)[2], UInt8* first, UInt8* low,
                 UInt8* high) {
  constexpr int kCentreStep = kGuessSteps / 2, kSpan = kGuessSteps - 1;
  bool moved = false;
  for (int c = 0; c < Channels; ++c) {
    const int k = halfStep[c];
    const int guess = first[c] + kCentreStep;
    int to = guess;
    if (k == 0) to = std::max(guess - kSpan, kCentreStep);
    if (k == kGuessSteps) to = std::min(guess + kSpan, 255 - kCentreStep);
    if (to == guess) continue;
    moved = true;
    first[c] = UInt8(to - kCentreStep);
    if (!around) continue;
    low[c] = around[c][to][0];
    high[c] = around[c][to][1];
  }
  return moved;
}

#if defined(__AVX2__)
// 32 bytes from `q`, and where a >= b lane by lane (unsigned).
__attribute__((always_inline)) inline __m256i Load256(const UInt8* q) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}
__attribute__((always_inline)) inline __m256i AtLeast256(__m256i a, __m256i b) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
}

// The distance of two vectors' levels, byte by byte.
__attribute__((always_inline)) inline __m256i Apart256(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// Byte i of index[k] takes byte `At` of pixel i of 16 pixels of `Bytes`
// bytes, if their block k of 16 bytes holds it; else zero (a shuffle's 0x80).
template <int Bytes, int At>
struct SShufflePick {
  UInt8 index[Bytes][16] = {};
  constexpr SShufflePick() {
    for (int k = 0; k < Bytes; ++k)
      for (int i = 0; i < 16; ++i) {
        const int b = Bytes * i + At;
        index[k][i] = b / 16 == k ? UInt8(b % 16) : UInt8(0x80);
      }
  }
};
#endif

}  // namespace

}  // namespace murl2
