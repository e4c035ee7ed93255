// The text rule's kernels: the plain ones, shared by every body and
// compiled again in each (they are file-local), and the table of one
// processor level's bodies, which the rule picks once by the level.
#pragma once

#include "core/filters/DustScratchCounts.h"

namespace murl2 {

// What makes a pixel a speck candidate on a line: its level is the darkest
// of a window spanning at least `dark` levels, or the lightest of one
// spanning at least `light`, and the window's side columns lie in the
// background band such a speck would have: a dark speck's reaches
// `darkWidth` below the window's lightest level, a light speck's
// `lightWidth` above its darkest. Most pixels that are the darkest or
// lightest of their window beside a speck fail on the side columns, so they
// are passed over a vector at a time. Without column extremes the side
// columns point at the window's own extremes, which always pass.
struct SCandidates {
  const UInt8 *levels, *windowMin, *windowMax;
  const UInt8 *leftMin, *leftMax, *rightMin, *rightMax;  // indexed by the pixel's x
  int dark, light, darkWidth, lightWidth;
};

using PairExtremesFn = void (*)(const UInt8*, const UInt8*, const UInt8*, const UInt8*, UInt32,
                                UInt8*, UInt8*);
using TripleExtremesFn = void (*)(const UInt8*, const UInt8*, const UInt8*, const UInt8*,
                                  const UInt8*, const UInt8*, UInt32, UInt8*, UInt8*);
using ColumnExtremesFn = void (*)(const UInt8*, UInt32, UInt32, UInt32, UInt8*, UInt8*, UInt8*);

// Where the level byte of 16-, 24- and 48-bit pixels is read by a row kernel.
constexpr int RowLevelsIndex(int bytes) { return bytes == 2 ? 0 : bytes == 3 ? 1 : 2; }

// One processor level's kernels of the text rule.
struct STextKernels {
  // The candidate search; null for the narrower level's.
  long (*nextCandidates)(const SCandidates&, long, long, UInt64*);
  bool (*rowsInBand)(const UInt8*, const UInt8*, long, int, int);
  UInt64 (*outsideBits)(const UInt8*, long, int, int);
  // A square window's rows tested a vector of levels at a time; null for none.
  bool (*squareOutside)(const UInt8*, long, long, long, int, int, int, UInt64*);
  // Lines narrower than this search and paint with the narrower kernels.
  UInt32 paintWidth;
  // The border's red and blue by gathers, 24 and 48 bits; null for none.
  bool (*borderSpread[2])(const SInt32*, int, const UInt8*, int);
  // The level bytes of a row (by RowLevelsIndex); null for none.
  void (*rowLevels[3])(const UInt8*, UInt32, UInt8*);
  PairExtremesFn pair;
  TripleExtremesFn triple;
  // Column extremes in strips `columnsWidth` wide, for lines at least as wide.
  ColumnExtremesFn columns;
  UInt32 columnsWidth;
  // A line's window extremes from its column extremes in one pass, for
  // windows up to 65 wide; null for none.
  void (*lineWindows)(const UInt8*, const UInt8*, UInt32, UInt32, UInt8*, UInt8*);
  const STextKernels* narrower;  // the next level down, null at the plainest
};

// The kernels of the processor level in force.
const STextKernels& TextKernels();

extern const STextKernels kTextKernelsBase;
#if defined(__x86_64__)
extern const STextKernels kTextKernelsAvx2;
extern const STextKernels kTextKernelsAvx512;
#endif

namespace {

// Whether `length` levels from `top` and from `bottom` all lie in [low, high].
inline bool RowsInBand(const UInt8* top, const UInt8* bottom, long length, int low, int high) {
  const unsigned width = unsigned(high - low);
  unsigned outside = 0;
  for (long i = 0; i < length; ++i)
    outside |=
        unsigned(unsigned(top[i] - low) > width) | unsigned(unsigned(bottom[i] - low) > width);
  return !outside;
}

// Bit i set for each of `length` (at most 64) levels from `q` that lies
// outside [low, high].
inline UInt64 OutsideBits(const UInt8* q, long length, int low, int high) {
  const unsigned width = unsigned(high - low);
  UInt64 bits = 0;
  for (long i = 0; i < length; ++i) bits |= UInt64(unsigned(q[i] - low) > width) << i;
  return bits;
}

inline bool IsCandidate(const SCandidates& c, long x) {
  const int v = c.levels[x], lo = c.windowMin[x], hi = c.windowMax[x];
  return (v == lo && hi - lo >= c.dark && c.leftMin[x] >= hi - c.darkWidth &&
          c.rightMin[x] >= hi - c.darkWidth) ||
         (v == hi && hi - lo >= c.light && c.leftMax[x] <= lo + c.lightWidth &&
          c.rightMax[x] <= lo + c.lightWidth);
}

// The first candidate from `x` on.
inline long NextCandidate(const SCandidates& c, long x, long end) {
#if defined(__SSE2__)
  const __m128i darkLimit = _mm_set1_epi8(char(c.dark));
  const __m128i lightLimit = _mm_set1_epi8(char(c.light));
  const __m128i darkWidth = _mm_set1_epi8(char(c.darkWidth));
  const __m128i lightWidth = _mm_set1_epi8(char(c.lightWidth));
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  const auto atLeast = [](__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a); };
  for (; x + 16 <= end; x += 16) {
    const __m128i lo = load(c.windowMin + x), hi = load(c.windowMax + x), v = load(c.levels + x);
    const __m128i spread = _mm_subs_epu8(hi, lo);
    const __m128i darkLow = _mm_subs_epu8(hi, darkWidth), lightHigh = _mm_adds_epu8(lo, lightWidth);
    const __m128i darkest =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, lo), atLeast(spread, darkLimit)),
                      _mm_and_si128(atLeast(load(c.leftMin + x), darkLow),
                                    atLeast(load(c.rightMin + x), darkLow)));
    const __m128i lightest =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, hi), atLeast(spread, lightLimit)),
                      _mm_and_si128(atLeast(lightHigh, load(c.leftMax + x)),
                                    atLeast(lightHigh, load(c.rightMax + x))));
    const int hit = _mm_movemask_epi8(_mm_or_si128(darkest, lightest));
    if (hit) return x + __builtin_ctz(unsigned(hit));
  }
#endif
  while (x < end && !IsCandidate(c, x)) ++x;
  return x;
}

// The first candidate from `x` on, and in `bits` those of the 64 pixels
// from it (bit i for pixel x + i); `end` and no bits when there is none. A
// speck's pixels are candidates side by side, so they come from one search.
inline long NextCandidates(const SCandidates& c, long x, long end, UInt64* bits) {
  x = NextCandidate(c, x, end);
  *bits = x < end;
  for (long at = x + 1, stop = std::min(end, x + 64); at < stop; ++at) {
    at = NextCandidate(c, at, stop);
    if (at < stop) *bits |= UInt64(1) << (at - x);
  }
  return x;
}

// outMin[x] = min(aMin[x], bMin[x]) and outMax[x] = max(aMax[x], bMax[x])
// for x < count, a vector at a time. An output may be its first input, lane
// for lane; it overlaps no other.
inline void PairExtremes(const UInt8* aMin, const UInt8* bMin, const UInt8* aMax, const UInt8* bMax,
                         UInt32 count, UInt8* outMin, UInt8* outMax) {
  UInt32 x = 0;
#if defined(__SSE2__)
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  for (; x + 16 <= count; x += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outMin + x),
                     _mm_min_epu8(load(aMin + x), load(bMin + x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outMax + x),
                     _mm_max_epu8(load(aMax + x), load(bMax + x)));
  }
#endif
  for (; x < count; ++x) {
    outMin[x] = std::min(aMin[x], bMin[x]);
    outMax[x] = std::max(aMax[x], bMax[x]);
  }
}

// The same over three inputs: outMin[x] = min(aMin[x], bMin[x], cMin[x]),
// and outMax likewise, so a line's last doubling and its window can share a
// pass. Here two pairs, the second in place.
inline void TripleExtremes(const UInt8* aMin, const UInt8* bMin, const UInt8* cMin,
                           const UInt8* aMax, const UInt8* bMax, const UInt8* cMax, UInt32 count,
                           UInt8* outMin, UInt8* outMax) {
  PairExtremes(aMin, bMin, aMax, bMax, count, outMin, outMax);
  PairExtremes(outMin, cMin, outMax, cMax, count, outMin, outMax);
}

// How many rows ahead a strip's levels are fetched, and its outputs made
// ready for writing: a strip's rows lie a line apart, a stride the hardware
// does not foresee.
constexpr UInt32 kColumnAhead = 8;

// Running extremes down the columns (as RunningExtremes) a strip of W
// columns at a time, the strips' last one flush with
// the right edge (so strips may overlap, and the width must be at least W).
// Per strip, the prefixes go down the rows into `prefix` (2 x W bytes a
// row, which stays in the first-level cache), and the suffixes come back up
// in registers, each meeting its prefix at once: the suffixes are never
// stored, and none is made for rows below the last window's block.
template <int W>
__attribute__((always_inline)) inline void ColumnExtremesBody(const UInt8* in, UInt32 count,
                                                              UInt32 width, UInt32 span,
                                                              UInt8* prefix, UInt8* outMin,
                                                              UInt8* outMax) {
  using V = typename NearLanes<W>::V;
  const UInt32 windows = count - span + 1;
  const UInt32 last = std::min(count - 1, (windows - 1) / span * span + span - 1);
  for (UInt32 x = 0;; x += W) {
    const UInt32 at = std::min(x, width - W);
    const UInt8* column = in + at;
    V lo{}, hi{};
    for (UInt32 r = 0, k = 0; r < count; ++r, k = k + 1 == span ? 0 : k + 1) {
      V v;
      if (r + kColumnAhead < count) {
        const UInt8* ahead = column + size_t(r + kColumnAhead) * width;
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + W - 1);
      }
      LoadLanes<W>(v, column + size_t(r) * width);
      if (k == 0) {
        lo = hi = v;
      } else {
        lo = lo < v ? lo : v;
        hi = hi > v ? hi : v;
      }
      std::memcpy(prefix + size_t(2 * r) * W, &lo, W);
      std::memcpy(prefix + size_t(2 * r + 1) * W, &hi, W);
    }
    // k: the row's place in its block.
    for (UInt32 r = last + 1, k = last % span; r-- > 0; k = k == 0 ? span - 1 : k - 1) {
      V v;
      LoadLanes<W>(v, column + size_t(r) * width);
      if (r == last || k == span - 1) {
        lo = hi = v;
      } else {
        lo = lo < v ? lo : v;
        hi = hi > v ? hi : v;
      }
      if (r < windows) {
        if (r >= kColumnAhead) {
          const size_t ahead = size_t(r - kColumnAhead) * width + at;
          __builtin_prefetch(outMin + ahead, 1);
          __builtin_prefetch(outMin + ahead + W - 1, 1);
          __builtin_prefetch(outMax + ahead, 1);
          __builtin_prefetch(outMax + ahead + W - 1, 1);
        }
        V a, b;
        LoadLanes<W>(a, prefix + size_t(2 * (r + span - 1)) * W);
        LoadLanes<W>(b, prefix + size_t(2 * (r + span - 1) + 1) * W);
        a = a < lo ? a : lo;
        b = b > hi ? b : hi;
        std::memcpy(outMin + size_t(r) * width + at, &a, W);
        std::memcpy(outMax + size_t(r) * width + at, &b, W);
      }
    }
    if (at + W >= width) return;
  }
}

}  // namespace

}  // namespace murl2
