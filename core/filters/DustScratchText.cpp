// The text rule of the dust and scratch removal: a speck darker or lighter
// than the background round it is painted over with the background, its
// window's extremes read from planes of levels made a band at a time.
#include <cmath>

#include "core/filters/DustScratchCounts.h"

namespace murl2 {

namespace {

// A one-channel view of a pixel format: the channel that decides.
template <class F>
struct Deciding {
  static constexpr int kBytes = F::kBytes;
  static UInt8 Level(const UInt8* pixel, int) { return F::Level(pixel, F::kDecision); }
};

// A speck candidate: the background band its window's border must lie in,
// the band of levels left alone when it is painted, and how many window
// pixels must be background.
struct SSpeck {
  int backgroundLow, backgroundHigh, keepLow, keepHigh;
  UInt32 needed;
  UInt8 spread;  // widest red or blue spread over the border (colour)
};

// Whether every border point of the window lies in the background band and,
// in colour, red and blue spread over the border no wider than the band.
template <class F, int Channels>
bool BorderOnBackground(const tagFILTER_INFO& filter, const UInt8* pixel, const SSpeck& speck) {
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (int i = 0; i < filter.count[kBoundary]; ++i) {
    const UInt8* q = pixel + filter.offset[kBoundary][i];
    const int v = F::Level(q, F::kDecision);
    if (v < speck.backgroundLow || v > speck.backgroundHigh) return false;
    if constexpr (Channels == 3)
      for (int c = 0; c < 3; c += 2) {
        low[c] = std::min(low[c], int(F::Level(q, c)));
        high[c] = std::max(high[c], int(F::Level(q, c)));
      }
  }
  if constexpr (Channels == 3)
    for (int c = 0; c < 3; c += 2)
      if (high[c] - low[c] + 1 > speck.spread) return false;
  return true;
}

// Red and blue spread over the border no wider than the band.
template <class F>
bool BorderSpreadWithin(const tagFILTER_INFO& filter, const UInt8* pixel, const SSpeck& speck) {
  int low[2] = {255, 255}, high[2] = {0, 0};
  for (int i = 0; i < filter.count[kBoundary]; ++i) {
    const UInt8* q = pixel + filter.offset[kBoundary][i];
    for (int c = 0; c < 2; ++c) {
      low[c] = std::min(low[c], int(F::Level(q, 2 * c)));
      high[c] = std::max(high[c], int(F::Level(q, 2 * c)));
    }
  }
  return high[0] - low[0] + 1 <= speck.spread && high[1] - low[1] + 1 <= speck.spread;
}

#if defined(__x86_64__)
// The same by gathers, 16 border points at a time in 24 bits (each lane the
// four bytes from the byte before the pixel: red in byte 1, blue in byte 3),
// 8 in 48 bits (the eight from two bytes before: the high bytes of red and
// blue in bytes 3 and 7). `ring` holds the border offsets, the last vector
// padded with the first one, which leaves the extremes as they are; the
// caller makes sure the bytes before the border are in the work image.
template <bool Wide>
__attribute__((target("avx512f,avx512bw"))) bool BorderSpreadWithinAvx512(const SInt32* ring,
                                                                          int count,
                                                                          const UInt8* pixel,
                                                                          int spread) {
  __m512i low = _mm512_set1_epi16(-1), high = _mm512_setzero_si512();
  for (int i = 0; i < count; i += Wide ? 8 : 16) {
    const __m512i none = _mm512_setzero_si512();
    __m512i v;
    if constexpr (Wide)
      v = _mm512_mask_i32gather_epi64(
          none, 0xFF, _mm256_load_si256(reinterpret_cast<const __m256i*>(ring + i)), pixel - 2, 1);
    else
      v = _mm512_mask_i32gather_epi32(none, 0xFFFF, _mm512_load_si512(ring + i), pixel - 1, 1);
    v = _mm512_srli_epi16(v, 8);
    low = _mm512_min_epu16(low, v);
    high = _mm512_max_epu16(high, v);
  }
  // Fold to the first 128 bits, then the lanes of a pixel's red and blue together.
  low = _mm512_min_epu16(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0xEE));
  high = _mm512_max_epu16(high, _mm512_maskz_shuffle_i64x2(0xFF, high, high, 0xEE));
  low = _mm512_min_epu16(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0x55));
  high = _mm512_max_epu16(high, _mm512_maskz_shuffle_i64x2(0xFF, high, high, 0x55));
  low = _mm512_min_epu16(low, _mm512_bsrli_epi128(low, 8));
  high = _mm512_max_epu16(high, _mm512_bsrli_epi128(high, 8));
  if constexpr (!Wide) {
    low = _mm512_min_epu16(low, _mm512_bsrli_epi128(low, 4));
    high = _mm512_max_epu16(high, _mm512_bsrli_epi128(high, 4));
  }
  alignas(64) UInt16 lo[32], hi[32];
  _mm512_store_si512(lo, low);
  _mm512_store_si512(hi, high);
  constexpr int kRed = Wide ? 1 : 0, kBlue = Wide ? 3 : 1;
  return hi[kRed] - lo[kRed] + 1 <= spread && hi[kBlue] - lo[kBlue] + 1 <= spread;
}
#endif

// Whether `length` levels from `top` and from `bottom` all lie in [low, high].
bool RowsInBand(const UInt8* top, const UInt8* bottom, long length, int low, int high) {
  const unsigned width = unsigned(high - low);
  unsigned outside = 0;
  for (long i = 0; i < length; ++i)
    outside |=
        unsigned(unsigned(top[i] - low) > width) | unsigned(unsigned(bottom[i] - low) > width);
  return !outside;
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) bool RowsInBandAvx512(const UInt8* top,
                                                                  const UInt8* bottom, long length,
                                                                  int low, int high) {
  const __m512i lo = _mm512_set1_epi8(char(low)), hi = _mm512_set1_epi8(char(high));
  for (long i = 0; i < length; i += 64) {
    const UInt64 lanes = length - i >= 64 ? ~UInt64(0) : (UInt64(1) << (length - i)) - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(lanes, top + i);
    const __m512i b = _mm512_maskz_loadu_epi8(lanes, bottom + i);
    if (_mm512_mask_cmplt_epu8_mask(lanes, a, lo) | _mm512_mask_cmpgt_epu8_mask(lanes, a, hi) |
        _mm512_mask_cmplt_epu8_mask(lanes, b, lo) | _mm512_mask_cmpgt_epu8_mask(lanes, b, hi))
      return false;
  }
  return true;
}
#endif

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

bool IsCandidate(const SCandidates& c, long x) {
  const int v = c.levels[x], lo = c.windowMin[x], hi = c.windowMax[x];
  return (v == lo && hi - lo >= c.dark && c.leftMin[x] >= hi - c.darkWidth &&
          c.rightMin[x] >= hi - c.darkWidth) ||
         (v == hi && hi - lo >= c.light && c.leftMax[x] <= lo + c.lightWidth &&
          c.rightMax[x] <= lo + c.lightWidth);
}

// The first candidate from `x` on.
long NextCandidate(const SCandidates& c, long x, long end) {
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
long NextCandidates(const SCandidates& c, long x, long end, UInt64* bits) {
  x = NextCandidate(c, x, end);
  *bits = x < end;
  for (long at = x + 1, stop = std::min(end, x + 64); at < stop; ++at) {
    at = NextCandidate(c, at, stop);
    if (at < stop) *bits |= UInt64(1) << (at - x);
  }
  return x;
}

#if defined(__x86_64__)
// The same, 64 pixels at a time, `bits` those of the first vector holding
// one; the last vector of the line is masked.
__attribute__((target("avx512f,avx512bw"))) long NextCandidatesAvx512(const SCandidates& c, long x,
                                                                      long end, UInt64* bits) {
  const __m512i darkLimit = _mm512_set1_epi8(char(c.dark));
  const __m512i lightLimit = _mm512_set1_epi8(char(c.light));
  const __m512i darkWidth = _mm512_set1_epi8(char(c.darkWidth));
  const __m512i lightWidth = _mm512_set1_epi8(char(c.lightWidth));
  for (; x < end; x += 64) {
    const UInt64 lanes = end - x >= 64 ? ~UInt64(0) : (UInt64(1) << (end - x)) - 1;
    const __m512i lo = _mm512_maskz_loadu_epi8(lanes, c.windowMin + x);
    const __m512i hi = _mm512_maskz_loadu_epi8(lanes, c.windowMax + x);
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, c.levels + x);
    const __m512i spread = _mm512_subs_epu8(hi, lo);
    UInt64 darkest =
        _mm512_mask_cmpeq_epu8_mask(lanes, v, lo) & _mm512_cmpge_epu8_mask(spread, darkLimit);
    UInt64 lightest =
        _mm512_mask_cmpeq_epu8_mask(lanes, v, hi) & _mm512_cmpge_epu8_mask(spread, lightLimit);
    // Flat and noisy lines mostly stop here, without the side columns' loads.
    if (!(darkest | lightest)) continue;
    const __m512i darkLow = _mm512_subs_epu8(hi, darkWidth);
    const __m512i lightHigh = _mm512_adds_epu8(lo, lightWidth);
    darkest &= _mm512_cmpge_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.leftMin + x), darkLow) &
               _mm512_cmpge_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.rightMin + x), darkLow);
    lightest &= _mm512_cmple_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.leftMax + x), lightHigh) &
                _mm512_cmple_epu8_mask(_mm512_maskz_loadu_epi8(lanes, c.rightMax + x), lightHigh);
    *bits = darkest | lightest;
    if (*bits) return x;
  }
  *bits = 0;
  return end;
}

// The same on 32-byte vectors, two to the 64 pixels; the line's last
// pixels short of 64 go to the narrower search, which reads no further.
__attribute__((target("avx2"))) long NextCandidatesAvx2(const SCandidates& c, long x, long end,
                                                        UInt64* bits) {
  const __m256i darkLimit = _mm256_set1_epi8(char(c.dark));
  const __m256i lightLimit = _mm256_set1_epi8(char(c.light));
  const __m256i darkWidth = _mm256_set1_epi8(char(c.darkWidth));
  const __m256i lightWidth = _mm256_set1_epi8(char(c.lightWidth));
  for (; x + 64 <= end; x += 64) {
    UInt64 found = 0;
    for (long h = 0; h < 64; h += 32) {
      const long i = x + h;
      const __m256i lo = Load256(c.windowMin + i), hi = Load256(c.windowMax + i),
                    v = Load256(c.levels + i);
      const __m256i spread = _mm256_subs_epu8(hi, lo);
      const __m256i darkest =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, lo), AtLeast256(spread, darkLimit));
      const __m256i lightest =
          _mm256_and_si256(_mm256_cmpeq_epi8(v, hi), AtLeast256(spread, lightLimit));
      // Flat and noisy lines mostly stop here, without the side columns' loads.
      if (_mm256_testz_si256(_mm256_or_si256(darkest, lightest), _mm256_set1_epi8(-1))) continue;
      const __m256i darkLow = _mm256_subs_epu8(hi, darkWidth);
      const __m256i lightHigh = _mm256_adds_epu8(lo, lightWidth);
      const __m256i dark =
          _mm256_and_si256(darkest, _mm256_and_si256(AtLeast256(Load256(c.leftMin + i), darkLow),
                                                     AtLeast256(Load256(c.rightMin + i), darkLow)));
      const __m256i light = _mm256_and_si256(
          lightest, _mm256_and_si256(AtLeast256(lightHigh, Load256(c.leftMax + i)),
                                     AtLeast256(lightHigh, Load256(c.rightMax + i))));
      found |= UInt64(UInt32(_mm256_movemask_epi8(_mm256_or_si256(dark, light)))) << h;
    }
    if (found) {
      *bits = found;
      return x;
    }
  }
  if (x < end) return NextCandidates(c, x, end, bits);
  *bits = 0;
  return end;
}
#endif

// Bit i set for each of `length` (at most 64) levels from `q` that lies
// outside [low, high].
UInt64 OutsideBits(const UInt8* q, long length, int low, int high) {
  const unsigned width = unsigned(high - low);
  UInt64 bits = 0;
  for (long i = 0; i < length; ++i) bits |= UInt64(unsigned(q[i] - low) > width) << i;
  return bits;
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) UInt64 OutsideBitsAvx512(const UInt8* q, long length,
                                                                     int low, int high) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m512i v = _mm512_maskz_loadu_epi8(lanes, q);
  return _mm512_mask_cmplt_epu8_mask(lanes, v, _mm512_set1_epi8(char(low))) |
         _mm512_mask_cmpgt_epu8_mask(lanes, v, _mm512_set1_epi8(char(high)));
}
#endif

using OutsideBitsFunction = UInt64 (*)(const UInt8*, long, int, int);

// The output's pixel (x, y): in the destination above the keep buffer's first
// line, else in the keep buffer.
inline UInt8* OutputAt(const SModuleState& s, UInt32 x, UInt32 y) {
  return y < s.keepInfo.OriginY ? CalcAdrsAt(*s.destInfo, s.dest, x, y)
                                : CalcAdrsAt(s.keepInfo, s.keep, x, y);
}

// A speck's window in the output, seen through the output's levels: which
// pixels lie outside the keep band, and painting them with the medians.
struct SPaintedWindow {
  const SModuleState& s;
  UInt8* levels;  // the output's levels of the examined line
  long width;     // of a row of levels
  OutsideBitsFunction outside;
  int squareHalf;  // of a square window tested a wide vector at a time, else -1
  // That test, for the vector width (with `squareHalf` set).
  bool (*square)(const UInt8*, long, long, long, int, int, int, UInt64*);
  // Square windows with column extremes: those of the work image at the
  // examined line, which are the output's in a column no window has painted
  // in the window's rows; else null.
  const UInt8 *columnMin, *columnMax;
  UInt32* paintedEnd;
  UInt32 top;  // the window's first line

  // Calls `visit(row, start, bits)` for each row of the window at `x` from
  // column `firstColumn` on, with the bits of its pixels from `start` outside
  // [low, high], in the window's order, until it returns true.
  template <class Visit>
  bool Rows(long x, long firstColumn, int low, int high, Visit visit) const {
    for (UInt32 k = 0; k < s.windowRows.count; ++k) {
      const SWindowRows::Row& r = s.windowRows.row[k];
      for (long start = std::max(x + r.dx, firstColumn), end = x + r.dx + r.length; start < end;
           start += 64) {
        const UInt64 bits =
            outside(levels + r.dy * width + start, std::min(end - start, 64L), low, high);
        if (bits && visit(r, start, bits)) return true;
      }
    }
    return false;
  }
};

// The output's levels start as the work image's: they are copied when a
// call's first speck is looked at, so calls without specks do not pay.
void FillOutputLevels(SModuleState& s) {
  const size_t above = size_t(s.scope.top) * s.workInfo.ImageWidth;
  std::memcpy(s.outputLevels - above, s.levels - above, s.levelsBytes);
  s.outputLevelsFilled = true;
}

#if defined(__x86_64__)
// A square window's rows, from column `start` on for `length` (1 to 64)
// levels: bit i of bits[k], when asked, for each level of row k outside
// [low, high], and whether any is. A masked load a row, with no call or
// branch between rows: the test runs for most candidates.
__attribute__((target("avx512f,avx512bw"))) bool SquareOutsideAvx512(const UInt8* levels,
                                                                     long width, long start,
                                                                     long length, int half, int low,
                                                                     int high, UInt64* bits) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m512i lo = _mm512_set1_epi8(char(low)), range = _mm512_set1_epi8(char(high - low));
  const UInt8* q = levels - half * width + start;
  UInt64 any = 0;
  for (int k = 0; k <= 2 * half; ++k, q += width) {
    const __m512i v = _mm512_maskz_loadu_epi8(lanes, q);
    const UInt64 b = _mm512_mask_cmpgt_epu8_mask(lanes, _mm512_sub_epi8(v, lo), range);
    if (bits) bits[k] = b;
    any |= b;
  }
  return any != 0;
}
// The same on 32-byte vectors. Each row reads 32 or 64 bytes from `start`,
// past the window's last column: the caller keeps that inside the plane and
// the room after it (the painted ends, four bytes a column).
__attribute__((target("avx2"))) bool SquareOutsideAvx2(const UInt8* levels, long width, long start,
                                                       long length, int half, int low, int high,
                                                       UInt64* bits) {
  const UInt64 lanes = length >= 64 ? ~UInt64(0) : (UInt64(1) << length) - 1;
  const __m256i lo = _mm256_set1_epi8(char(low)), range = _mm256_set1_epi8(char(high - low));
  // Bit i for each level of 32 from `q` above the range once `lo` is taken off.
#define VX_ABOVE(q) \
  ~UInt32(_mm256_movemask_epi8(AtLeast256(range, _mm256_sub_epi8(Load256(q), lo))))
  const UInt8* q = levels - half * width + start;
  UInt64 any = 0;
  for (int k = 0; k <= 2 * half; ++k, q += width) {
    UInt64 b = VX_ABOVE(q);
    if (length > 32) b |= UInt64(VX_ABOVE(q + 32)) << 32;
    b &= lanes;
    if (bits) bits[k] = b;
    any |= b;
  }
#undef VX_ABOVE
  return any != 0;
}
#endif

constexpr long kFewColumns = 4;

// Whether painting a speck's window from column `firstColumn` on would change
// the output: whether a pixel there, as painted so far, lies outside the keep
// band. The pixels of one speck are specks side by side, and the first of
// them painted most of the others' windows: for those, painting mostly would
// not, and neither the background count nor the medians are needed. The
// examined pixel is looked at first, since a speck not painted yet lies
// outside.
bool PaintChanges(const SPaintedWindow& w, long x, long firstColumn, const SSpeck& speck) {
  if (x >= firstColumn && (w.levels[x] < speck.keepLow || w.levels[x] > speck.keepHigh))
    return true;
  // The few columns a window adds to the clean one beside it are mostly
  // unpainted: their extremes decide at once.
  if (w.columnMin && x + w.squareHalf + 1 - firstColumn <= kFewColumns) {
    bool unpainted = true;
    for (long c = std::max(firstColumn, x - w.squareHalf); c <= x + w.squareHalf && unpainted;
         ++c) {
      unpainted = w.paintedEnd[c] <= w.top;
      if (unpainted && (w.columnMin[c] < speck.keepLow || w.columnMax[c] > speck.keepHigh))
        return true;
    }
    if (unpainted) return false;
  }
#if defined(__x86_64__)
  if (const int h = w.squareHalf; h >= 0) {
    for (long start = std::max(x - h, firstColumn), end = x + h + 1; start < end; start += 64)
      if (w.square(w.levels, w.width, start, std::min(end - start, 64L), h, speck.keepLow,
                   speck.keepHigh, nullptr))
        return true;
    return false;
  }
#endif
  return w.Rows(x, firstColumn, speck.keepLow, speck.keepHigh,
                [](const SWindowRows::Row&, long, UInt64) { return true; });
}

// Paints a speck's window into the output from column `firstColumn` on: each
// pixel outside the keep band takes the medians, row by row in the window's
// order, so a later speck sees what an earlier one painted. The pixels of a
// row do not see each other, so a row at once paints as a point at a time
// does. Only the pixels painted are written.
template <class F, int Channels>
void PaintWindow(const SPaintedWindow& w, long x, UInt32 y, long firstColumn, const SSpeck& speck,
                 const UInt8* median) {
  if (w.paintedEnd)
    std::fill_n(w.paintedEnd + x - w.squareHalf, 2 * w.squareHalf + 1, y + w.squareHalf + 1);
  const auto paint = [&](long dy, long start, UInt64 bits) {
    const UInt32 ty = UInt32(long(y) + dy);
    for (; bits; bits &= bits - 1) {
      const long tx = start + __builtin_ctzll(bits);
      UInt8* q = OutputAt(w.s, UInt32(tx), ty);
      for (int c = 0; c < Channels; ++c) F::Store(q, c, median[c]);
      w.levels[dy * w.width + tx] = median[F::kDecision];
    }
  };
#if defined(__x86_64__)
  // Each pixel is tested before it is painted, whatever the order of the
  // parts, so all rows of a part are tested first.
  if (const int h = w.squareHalf; h >= 0) {
    for (long start = std::max(x - h, firstColumn), end = x + h + 1; start < end; start += 64) {
      UInt64 bits[2 * kMaxHalf + 1];
      if (!w.square(w.levels, w.width, start, std::min(end - start, 64L), h, speck.keepLow,
                    speck.keepHigh, bits))
        continue;
      for (int k = 0; k <= 2 * h; ++k)
        if (bits[k]) paint(k - h, start, bits[k]);
    }
    return;
  }
#endif
  w.Rows(x, firstColumn, speck.keepLow, speck.keepHigh,
         [&](const SWindowRows::Row& r, long start, UInt64 bits) {
           paint(r.dy, start, bits);
           return false;
         });
}

void MakeLineWindows(const SModuleState& s, UInt32 y);

// The text rule. The window's darkest and lightest levels come from the
// extremes prepared for the call, so a pixel that is no speck costs a few
// comparisons whatever the radius.
template <int Channels, bool Wide>
UInt8 TextLine(const tagLINE_INFO* line) {
  using F = Format<Channels, Wide>;
  constexpr int g = F::kDecision;
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  const tagFILTER_INFO& filter = s.filter;
  const long rowBytes = long(s.workInfo.BytesPerLine);
  const SHeldLine inBuffer = HeldLine(s, line->y);
  const UInt8 *held = inBuffer.buffer, *row = inBuffer.row;
  const size_t heldBytes = inBuffer.bytes;
  const size_t at = size_t(line->y - s.extremesFirstLine) * s.workInfo.ImageWidth;
  if (s.windowsByLine) MakeLineWindows(s, line->y);
  const UInt8* windowMin = s.windowMin + (s.windowsByLine ? 0 : at);
  const UInt8* windowMax = s.windowMax + (s.windowsByLine ? 0 : at);
  const UInt32 points = filter.count[kAll];
  const UInt8* levels = s.levels + at;
  const long first = line->x0, end = line->x1;
  const int dark = p.DarkMinRange, light = p.LightMinRange;
  Window<F, Channels> window(filter, s.rowEdges, nullptr, row, long(s.workInfo.BytesPerLine));
  // Square windows are counted a vector at a time: the background band, and
  // the medians among a few levels round a guess; where the guess misses,
  // the histograms decide.
  const int halfSide = -filter.dx[0], side = 2 * halfSide + 1;
  const bool counted = points == UInt32(side * side);
  const SWindowCounters counters = WindowCountersFor(s.workInfo.BitsPerPixel);
  WindowCountsFunction countGuess = counters.guess;
#if defined(__x86_64__)
  if (VectorWidth() == 64 && HasBitPlanes() && PlaneCountsFit<Channels>(side))
    countGuess = GuessPlanes<Channels, Wide>;
#endif
  const long countReach = counted ? WindowCountReach(Channels, Wide, side, rowBytes) : 0;
  const bool paintWide = VectorWidth() == 64;
  // 32-byte rows read up to 31 levels past a window: lines that narrow
  // leave too little room after the plane.
  [[maybe_unused]] const bool paintAvx2 = VectorWidth() == 32 && s.workInfo.ImageWidth >= 32;
  SPaintedWindow output{s,
                        s.outputLevels + at,
                        long(s.workInfo.ImageWidth),
                        OutsideBits,
                        -1,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr,
                        0};
#if defined(__x86_64__)
  if (paintWide) {
    output.outside = OutsideBitsAvx512;
    output.square = SquareOutsideAvx512;
  }
  if (paintAvx2) output.square = SquareOutsideAvx2;
  if (counted && output.square) output.squareHalf = halfSide;
#endif
  // The last speck painted on the line: its place, band and medians.
  long paintedAt = -1;
  SSpeck painted{};
  UInt8 paintedMedian[3] = {};
  // The last pixel whose window lies wholly in its keep band as the output
  // stands: nothing has been painted since.
  long cleanAt = -1;
  SSpeck clean{};
  long foundAt = -2;  // the last pixel whose medians the counts found
  UInt8 foundMedian[Channels] = {};
  auto next = NextCandidates;
  auto rowsInBand = RowsInBand;
#if defined(__x86_64__)
  if (paintWide) {
    next = NextCandidatesAvx512;
    rowsInBand = RowsInBandAvx512;
  }
  if (paintAvx2) next = NextCandidatesAvx2;
#endif
  const bool ringPlanes = counted && halfSide == int(s.scope.top) && s.columnMin;
  const UInt8* columnMin = ringPlanes ? s.columnMin + at : nullptr;
  const UInt8* columnMax = ringPlanes ? s.columnMax + at : nullptr;
  SCandidates candidates{levels,
                         windowMin,
                         windowMax,
                         windowMax,
                         windowMin,
                         windowMax,
                         windowMin,
                         dark,
                         light,
                         p.DarkBackgroundWidth,
                         std::max(0, p.LightBackgroundWidth - (Channels == 1 ? 1 : 0))};
  if (ringPlanes && output.squareHalf >= 0) {
    output.columnMin = columnMin;
    output.columnMax = columnMax;
    output.paintedEnd = s.paintedEnd;
    output.top = line->y - UInt32(halfSide);
  }
  if (ringPlanes) {
    candidates.leftMin = columnMin - halfSide;
    candidates.leftMax = columnMax - halfSide;
    candidates.rightMin = columnMin + halfSide;
    candidates.rightMax = columnMax + halfSide;
  }
  const long ringRows = long(halfSide) * long(s.workInfo.ImageWidth);
  // In colour the border's red and blue are gathered, from a byte or two
  // before each point: from the first line on that is inside the work image.
  alignas(64) SInt32 ring[kMaxPoints + 16];
  const int ringCount = filter.count[kBoundary];
  const bool ringGathered = Channels == 3 && ringPlanes && paintWide &&
                            line->y >= s.workInfo.OriginY + UInt32(halfSide) + 1;
  if (ringGathered) {
    std::copy_n(filter.offset[kBoundary], ringCount, ring);
    std::fill_n(ring + ringCount, 16, ring[0]);
  }
  // The candidates of 64 pixels from `at` not looked at yet, and where the
  // search goes on after them.
  UInt64 bits = 0;
  for (long at = first, from = first;;) {
    if (!bits) {
      at = next(candidates, from, end, &bits);
      if (!bits) break;
      from = at + 64;
    }
    const long x = at + long(__builtin_ctzll(bits));
    bits &= bits - 1;
    const UInt8* pixel = row + x * F::kBytes;
    const UInt16 value = F::Sample(pixel, g);
    const UInt16 prev = x > first ? F::Sample(pixel - F::kBytes, g) : value;
    const int level = F::Level(pixel, g);
    SSpeck speck{};
    bool found = false;
    if (value <= prev && level <= windowMin[x]) {
      const int top = windowMax[x];
      if (top - level >= p.DarkMinRange) {
        speck = {std::max(0, top - p.DarkBackgroundWidth),
                 top,
                 std::max(0, top - p.DarkKeepWidth),
                 top,
                 points * p.DarkPercent / 100,
                 p.DarkBackgroundWidth};
        found = true;
      }
    } else if (value >= prev && level >= windowMax[x]) {
      const int bottom = windowMin[x];
      if (level - bottom >= p.LightMinRange) {
        // Grey backgrounds are one level narrower than colour ones.
        const int width = p.LightBackgroundWidth - (Channels == 1 ? 1 : 0);
        speck = {bottom,
                 std::min(255, bottom + width),
                 bottom,
                 std::min(255, bottom + p.LightKeepWidth),
                 points * p.LightPercent / 100,
                 p.LightBackgroundWidth};
        found = true;
      }
    }
    if (!found) continue;
    // The border of a square window: its left and right columns from the
    // column extremes, its top and bottom rows from the levels.
    const long left = x - halfSide, right = x + halfSide;
    const int low = speck.backgroundLow, high = speck.backgroundHigh;
    if (ringPlanes && (columnMin[left] < low || columnMax[left] > high || columnMin[right] < low ||
                       columnMax[right] > high))
      continue;
    // Of a square window that holds what the clean one held, only the columns
    // past it are looked at.
    const bool cleanLeft = counted && cleanAt >= 0 && speck.keepLow <= clean.keepLow &&
                           speck.keepHigh >= clean.keepHigh;
    if (!s.outputLevelsFilled) FillOutputLevels(s);
    if (!PaintChanges(output, x, cleanLeft ? cleanAt + halfSide + 1 : 0, speck)) {
      cleanAt = x;
      clean = speck;
      continue;
    }
    if (ringPlanes) {
      if (!rowsInBand(levels + left - ringRows, levels + left + ringRows, side, low, high))
        continue;
      if constexpr (Channels == 3) {
#if defined(__x86_64__)
        if (ringGathered) {
          if (!BorderSpreadWithinAvx512<Wide>(ring, ringCount, pixel, speck.spread)) continue;
        } else
#endif
            if (!BorderSpreadWithin<F>(filter, pixel, speck)) {
          continue;
        }
      }
    } else if (!BorderOnBackground<F, Channels>(filter, pixel, speck)) {
      continue;
    }
    UInt8 median[3] = {};
    bool decided = false;
    const UInt8* corner = pixel - halfSide * (rowBytes + F::kBytes);
    if (counted && size_t(corner - held) + countReach <= heldBytes) {
      UInt8 low[Channels] = {}, high[Channels] = {}, first[Channels];
      low[g] = UInt8(speck.backgroundLow);
      high[g] = UInt8(speck.backgroundHigh);
      // The medians guessed from the last ones found beside, or from the
      // window's left edge, which lies on the background.
      for (int c = 0; c < Channels; ++c) {
        const int guess =
            foundAt == x - 1 ? foundMedian[c] : F::Level(pixel - halfSide * F::kBytes, c);
        first[c] =
            UInt8(std::clamp(guess, kGuessSteps / 2, 255 - kGuessSteps / 2) - kGuessSteps / 2);
      }
      SWindowCounts counts;
      countGuess(corner, rowBytes, side, low, high, first, 0, &counts);
      if (counts.inRange[g] < speck.needed) continue;
      const UInt32 half = window.h[0].half;
      UInt8 halfStep[Channels];
      const auto settle = [&] {
        bool all = true;
        for (int c = 0; c < Channels; ++c) {
          int k = 0;
          while (k < kGuessSteps && counts.atMost[k][c] < half) ++k;
          halfStep[c] = UInt8(k);
          // At the first step the median may lie lower still.
          all &= k > 0 && k < kGuessSteps;
          median[c] = UInt8(first[c] + k);
        }
        return all;
      };
      decided = settle();
      // A median just past the steps is mostly a guess a few levels off:
      // one more count, the band's the same, costs far less than the
      // histograms.
      if (!decided && MoveGuesses<Channels>(halfStep, nullptr, first, low, high)) {
        countGuess(corner, rowBytes, side, low, high, first, 0, &counts);
        decided = settle();
      }
      if (decided) {
        foundAt = x;
        std::copy_n(median, Channels, foundMedian);
      }
    }
    if (!decided) {
      // The pixels of one speck are candidates side by side, so the window's
      // histograms mostly slide one step.
      window.Enter(x);
      UInt32 inBand = 0;
      for (int v = speck.backgroundLow; v <= speck.backgroundHigh; ++v)
        inBand += window.h[g].bin[v];
      if (inBand < speck.needed) {
        window.Leave();
        continue;
      }
      for (int c = 0; c < Channels; ++c) median[c] = GroupedMedian(window.h[c], speck.keepHigh);
      window.Leave();
    }
    // A speck painted just to the left with the same band and medians left
    // each pixel of its window in the band or at the medians, which painting
    // again would not change: of a square window only the columns it did not
    // cover are painted.
    const bool same = paintedAt >= 0 && speck.keepLow == painted.keepLow &&
                      speck.keepHigh == painted.keepHigh &&
                      std::equal(median, median + Channels, paintedMedian);
    const long firstColumn = counted && same ? paintedAt + halfSide + 1 : 0;
    PaintWindow<F, Channels>(output, x, line->y, firstColumn, speck, median);
    paintedAt = x;
    painted = speck;
    std::copy_n(median, Channels, paintedMedian);
    // Painted with medians in the band, the window now lies in it.
    const bool inBand = median[g] >= speck.keepLow && median[g] <= speck.keepHigh;
    cleanAt = inBand ? x : -1;
    clean = speck;
  }
  return 0;
}

#if defined(__x86_64__)
// Where the level byte (byte `At` of `Bytes`) of each of 64 pixels lies: in
// which 128 bytes of theirs, and where in those.
template <int Bytes, int At>
struct SLevelPick {
  static constexpr int kParts = (64 * Bytes + 127) / 128;
  UInt8 index[kParts][64] = {};
  UInt64 lanes[kParts] = {};
  constexpr SLevelPick() {
    for (int i = 0; i < 64; ++i) {
      const int b = Bytes * i + At;
      index[b / 128][i] = UInt8(b % 128);
      lanes[b / 128] |= UInt64(1) << i;
    }
  }
};

// The level bytes of one row, 64 pixels at a time by byte permutes.
template <int Bytes, int At>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ReadRowLevelsVbmi(const UInt8* row,
                                                                              UInt32 width,
                                                                              UInt8* out) {
  static constexpr SLevelPick<Bytes, At> kPick;
  UInt32 x = 0;
  for (; x + 64 <= width; x += 64) {
    const UInt8* q = row + size_t(x) * Bytes;
    __m512i levels = _mm512_setzero_si512();
    for (int k = 0; k < kPick.kParts; ++k) {
      const __m512i low = _mm512_loadu_si512(q + 128 * k);
      const __m512i high = 128 * k + 64 < 64 * Bytes ? _mm512_loadu_si512(q + 128 * k + 64) : low;
      const __m512i index = _mm512_loadu_si512(kPick.index[k]);
      levels = _mm512_mask_blend_epi8(kPick.lanes[k], levels,
                                      _mm512_permutex2var_epi8(low, index, high));
    }
    _mm512_storeu_si512(out + x, levels);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

// The same on 32-byte vectors: each 16 bytes of 16 pixels' bytes give their
// level bytes by a byte shuffle, 16 pixels to a 128-bit half.
template <int Bytes, int At>
__attribute__((target("avx2"))) void ReadRowLevelsAvx2(const UInt8* row, UInt32 width, UInt8* out) {
  static constexpr SShufflePick<Bytes, At> kPick;
  const auto load = [](const UInt8* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  };
  UInt32 x = 0;
  for (; x + 32 <= width; x += 32) {
    const UInt8* q = row + size_t(x) * Bytes;
    __m256i levels = _mm256_setzero_si256();
    for (int k = 0; k < Bytes; ++k) {
      const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(load(q + 16 * k)),
                                                load(q + 16 * (Bytes + k)), 1);
      const __m256i index = _mm256_broadcastsi128_si256(load(kPick.index[k]));
      levels = _mm256_or_si256(levels, _mm256_shuffle_epi8(v, index));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), levels);
  }
  for (; x < width; ++x) out[x] = row[size_t(x) * Bytes + At];
}

// The level byte of a pixel format.
template <int Channels, bool Wide>
constexpr int LevelAt() {
  using F = Format<Channels, Wide>;
  return F::kBytes / Channels * (F::kDecision + 1) - 1;
}
#endif

}  // namespace

namespace {

// The deciding channel's levels of rows [first, first + rows) of the work image.
template <int Channels, bool Wide>
void ReadLevels(const SModuleState& s, UInt32 first, UInt32 rows, UInt8* out) {
  using F = Format<Channels, Wide>;
  const UInt32 width = s.workInfo.ImageWidth;
#if defined(__x86_64__)
  if constexpr (F::kBytes > 1) {
    constexpr int kAt = LevelAt<Channels, Wide>();
    if (VectorWidth() == 64) {
      for (UInt32 r = 0; r < rows; ++r)
        ReadRowLevelsVbmi<F::kBytes, kAt>(WorkLine(s, first - s.workInfo.OriginY + r), width,
                                          out + size_t(r) * width);
      return;
    }
    if (VectorWidth() == 32) {
      for (UInt32 r = 0; r < rows; ++r)
        ReadRowLevelsAvx2<F::kBytes, kAt>(WorkLine(s, first - s.workInfo.OriginY + r), width,
                                          out + size_t(r) * width);
      return;
    }
  }
#endif
  for (UInt32 r = 0; r < rows; ++r) {
    const UInt8* row = WorkLine(s, first - s.workInfo.OriginY + r);
    for (UInt32 x = 0; x < width; ++x)
      out[size_t(r) * width + x] = F::Level(row + x * F::kBytes, F::kDecision);
  }
}

// outMin[x] = min(aMin[x], bMin[x]) and outMax[x] = max(aMax[x], bMax[x])
// for x < count, a vector at a time. An output may be its first input, lane
// for lane; it overlaps no other.
void PairExtremes(const UInt8* aMin, const UInt8* bMin, const UInt8* aMax, const UInt8* bMax,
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

#if defined(__x86_64__)
__attribute__((target("avx2"))) void PairExtremesAvx2(const UInt8* aMin, const UInt8* bMin,
                                                      const UInt8* aMax, const UInt8* bMax,
                                                      UInt32 count, UInt8* outMin, UInt8* outMax) {
  using V = __m256i;
  UInt32 x = 0;
  for (; x + 32 <= count; x += 32) {
    const V loA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMin + x));
    const V loB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMin + x));
    const V hiA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMax + x));
    const V hiB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMax + x));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMin + x), _mm256_min_epu8(loA, loB));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMax + x), _mm256_max_epu8(hiA, hiB));
  }
  PairExtremes(aMin + x, bMin + x, aMax + x, bMax + x, count - x, outMin + x, outMax + x);
}

// The last vector of a row is masked, so no scalar tail is left.
__attribute__((target("avx512f,avx512bw"))) void PairExtremesAvx512(const UInt8* aMin,
                                                                    const UInt8* bMin,
                                                                    const UInt8* aMax,
                                                                    const UInt8* bMax, UInt32 count,
                                                                    UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt64 lanes = count - x >= 64 ? ~UInt64(0) : (UInt64(1) << (count - x)) - 1;
    const __m512i loA = _mm512_maskz_loadu_epi8(lanes, aMin + x);
    const __m512i loB = _mm512_maskz_loadu_epi8(lanes, bMin + x);
    const __m512i hiA = _mm512_maskz_loadu_epi8(lanes, aMax + x);
    const __m512i hiB = _mm512_maskz_loadu_epi8(lanes, bMax + x);
    _mm512_mask_storeu_epi8(outMin + x, lanes, _mm512_min_epu8(loA, loB));
    _mm512_mask_storeu_epi8(outMax + x, lanes, _mm512_max_epu8(hiA, hiB));
  }
}
#endif

// The same over three inputs: outMin[x] = min(aMin[x], bMin[x], cMin[x]),
// and outMax likewise, so a line's last doubling and its window can share a
// pass. Here two pairs, the second in place.
void TripleExtremes(const UInt8* aMin, const UInt8* bMin, const UInt8* cMin, const UInt8* aMax,
                    const UInt8* bMax, const UInt8* cMax, UInt32 count, UInt8* outMin,
                    UInt8* outMax) {
  PairExtremes(aMin, bMin, aMax, bMax, count, outMin, outMax);
  PairExtremes(outMin, cMin, outMax, cMax, count, outMin, outMax);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void TripleExtremesAvx2(const UInt8* aMin, const UInt8* bMin,
                                                        const UInt8* cMin, const UInt8* aMax,
                                                        const UInt8* bMax, const UInt8* cMax,
                                                        UInt32 count, UInt8* outMin,
                                                        UInt8* outMax) {
  using V = __m256i;
  UInt32 x = 0;
  for (; x + 32 <= count; x += 32) {
    const V loA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMin + x));
    const V loB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMin + x));
    const V loC = _mm256_loadu_si256(reinterpret_cast<const V*>(cMin + x));
    const V hiA = _mm256_loadu_si256(reinterpret_cast<const V*>(aMax + x));
    const V hiB = _mm256_loadu_si256(reinterpret_cast<const V*>(bMax + x));
    const V hiC = _mm256_loadu_si256(reinterpret_cast<const V*>(cMax + x));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMin + x),
                        _mm256_min_epu8(_mm256_min_epu8(loA, loB), loC));
    _mm256_storeu_si256(reinterpret_cast<V*>(outMax + x),
                        _mm256_max_epu8(_mm256_max_epu8(hiA, hiB), hiC));
  }
  TripleExtremes(aMin + x, bMin + x, cMin + x, aMax + x, bMax + x, cMax + x, count - x, outMin + x,
                 outMax + x);
}

__attribute__((target("avx512f,avx512bw"))) void TripleExtremesAvx512(
    const UInt8* aMin, const UInt8* bMin, const UInt8* cMin, const UInt8* aMax, const UInt8* bMax,
    const UInt8* cMax, UInt32 count, UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt64 lanes = count - x >= 64 ? ~UInt64(0) : (UInt64(1) << (count - x)) - 1;
    const __m512i loA = _mm512_maskz_loadu_epi8(lanes, aMin + x);
    const __m512i loB = _mm512_maskz_loadu_epi8(lanes, bMin + x);
    const __m512i loC = _mm512_maskz_loadu_epi8(lanes, cMin + x);
    const __m512i hiA = _mm512_maskz_loadu_epi8(lanes, aMax + x);
    const __m512i hiB = _mm512_maskz_loadu_epi8(lanes, bMax + x);
    const __m512i hiC = _mm512_maskz_loadu_epi8(lanes, cMax + x);
    _mm512_mask_storeu_epi8(outMin + x, lanes, _mm512_min_epu8(_mm512_min_epu8(loA, loB), loC));
    _mm512_mask_storeu_epi8(outMax + x, lanes, _mm512_max_epu8(_mm512_max_epu8(hiA, hiB), hiC));
  }
}
#endif

using PairExtremesFn = void (*)(const UInt8*, const UInt8*, const UInt8*, const UInt8*, UInt32,
                                UInt8*, UInt8*);
using TripleExtremesFn = void (*)(const UInt8*, const UInt8*, const UInt8*, const UInt8*,
                                  const UInt8*, const UInt8*, UInt32, UInt8*, UInt8*);

struct ExtremesFns {
  PairExtremesFn pair;
  TripleExtremesFn triple;
};

ExtremesFns ExtremesFor(int width) {
#if defined(__x86_64__)
  if (width == 64) return {PairExtremesAvx512, TripleExtremesAvx512};
  if (width == 32) return {PairExtremesAvx2, TripleExtremesAvx2};
#endif
  (void)width;
  return {PairExtremes, TripleExtremes};
}

// Running minimum and maximum of `count` rows of `width` levels over
// windows of `span` rows, row i of the result covering rows i to
// i + span - 1: per block of `span` rows a running extreme from its top
// (prefix) and from its bottom (suffix), so each window is the suffix of one
// block and the prefix of the next (van Herk, Gil and Werman). Rows are
// handled in strips of kExtremesStrip columns, a row of a strip at a time, so
// the loops run along memory and a strip's prefixes and suffixes stay in the
// cache between their writing and their reading.
constexpr UInt32 kExtremesStrip = 1024;

void RunningExtremes(PairExtremesFn pair, const UInt8* in, UInt32 count, UInt32 width, UInt32 span,
                     UInt8* prefixMin, UInt8* prefixMax, UInt8* suffixMin, UInt8* suffixMax,
                     UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0; x < width; x += kExtremesStrip) {
    const UInt32 w = std::min(kExtremesStrip, width - x);  // the strip's bytes a row
    for (UInt32 r = 0; r < count; ++r) {
      const UInt8* v = in + size_t(r) * width + x;
      UInt8* lo = prefixMin + size_t(r) * w;
      UInt8* hi = prefixMax + size_t(r) * w;
      if (r % span == 0) {
        std::memcpy(lo, v, w);
        std::memcpy(hi, v, w);
      } else {
        pair(lo - w, v, hi - w, v, w, lo, hi);
      }
    }
    for (UInt32 r = count; r-- > 0;) {
      const UInt8* v = in + size_t(r) * width + x;
      UInt8* lo = suffixMin + size_t(r) * w;
      UInt8* hi = suffixMax + size_t(r) * w;
      if (r % span == span - 1 || r == count - 1) {
        std::memcpy(lo, v, w);
        std::memcpy(hi, v, w);
      } else {
        pair(lo + w, v, hi + w, v, w, lo, hi);
      }
    }
    for (UInt32 r = 0; r + span <= count; ++r) {
      const size_t a = size_t(r) * w, b = size_t(r + span - 1) * w, o = size_t(r) * width + x;
      pair(suffixMin + a, prefixMin + b, suffixMax + a, prefixMax + b, w, outMin + o, outMax + o);
    }
  }
}

// How many rows ahead a strip's levels are fetched, and its outputs made
// ready for writing: a strip's rows lie a line apart, a stride the hardware
// does not foresee.
constexpr UInt32 kColumnAhead = 8;

// The same a strip of W columns at a time, the strips' last one flush with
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

using ColumnExtremesFn = void (*)(const UInt8*, UInt32, UInt32, UInt32, UInt8*, UInt8*, UInt8*);

void ColumnExtremes16(const UInt8* in, UInt32 count, UInt32 width, UInt32 span, UInt8* prefix,
                      UInt8* outMin, UInt8* outMax) {
  ColumnExtremesBody<16>(in, count, width, span, prefix, outMin, outMax);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void ColumnExtremes32(const UInt8* in, UInt32 count, UInt32 width,
                                                      UInt32 span, UInt8* prefix, UInt8* outMin,
                                                      UInt8* outMax) {
  ColumnExtremesBody<32>(in, count, width, span, prefix, outMin, outMax);
}

__attribute__((target("avx512f,avx512bw"))) void ColumnExtremes64(const UInt8* in, UInt32 count,
                                                                  UInt32 width, UInt32 span,
                                                                  UInt8* prefix, UInt8* outMin,
                                                                  UInt8* outMax) {
  ColumnExtremesBody<64>(in, count, width, span, prefix, outMin, outMax);
}
#endif

// The widest strip routine at most `vector` bytes wide that fits `width`
// columns; none below 16.
ColumnExtremesFn ColumnExtremesFor(int vector, UInt32 width) {
#if defined(__x86_64__)
  if (vector >= 64 && width >= 64) return ColumnExtremes64;
  if (vector >= 32 && width >= 32) return ColumnExtremes32;
#endif
  (void)vector;
  return width >= 16 ? ColumnExtremes16 : nullptr;
}

// The same along one line: window x covers levels x - n to x + n. Each
// pass doubles the levels an entry covers, and a window is two overlapping
// entries, or three once entries reach a third of it (span 17: three
// doublings and a three-way pass, not four and a pair); every pass runs
// straight along memory.
void LineExtremes(const ExtremesFns& fns, const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n,
                  UInt8* work, UInt8* outMin, UInt8* outMax) {
  const PairExtremesFn pair = fns.pair;
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  UInt8* nextMin = work;
  UInt8* nextMax = nextMin + width;
  UInt8* spareMin = nextMax + width;
  UInt8* spareMax = spareMin + width;
  const UInt8* curMin = lo;
  const UInt8* curMax = hi;
  UInt32 k = 1;  // entry x covers levels x to x + k - 1
  for (; 3 * k < span; k *= 2) {
    pair(curMin, curMin + k, curMax, curMax + k, width + 1 - 2 * k, nextMin, nextMax);
    curMin = nextMin;
    curMax = nextMax;
    std::swap(nextMin, spareMin);
    std::swap(nextMax, spareMax);
  }
  const UInt32 shift = span - k;
  if (2 * k >= span) {  // two entries cover the window
    pair(curMin, curMin + shift, curMax, curMax + shift, width + 1 - span, outMin + n, outMax + n);
    return;
  }
  fns.triple(curMin, curMin + k, curMin + shift, curMax, curMax + k, curMax + shift,
             width + 1 - span, outMin + n, outMax + n);
}

#if defined(__x86_64__)
// The same 64 windows at a time in registers: the 64 + 2n levels they cover
// lie in two vectors, and each pass shifts the pair by byte permutes, so
// nothing goes back to memory between the passes (n at most 32). The second
// vector's shift takes its own lanes round again: those lanes are past what
// the windows read. Past the line's end the loads give 0, which only
// windows past the last reach.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void LineExtremesVbmi(
    const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n, UInt8* outMin, UInt8* outMax) {
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  const UInt32 count = width + 1 - span;
  const __m512i iota = _mm512_loadu_si512(kLaneIndex);
  __m512i doubling[6];
  int passes = 0;
  UInt32 k = 1;
  for (; 3 * k < span; k *= 2)
    doubling[passes++] = _mm512_add_epi8(iota, _mm512_set1_epi8(char(k)));
  const __m512i byK = _mm512_add_epi8(iota, _mm512_set1_epi8(char(k)));
  const __m512i byShift = _mm512_add_epi8(iota, _mm512_set1_epi8(char(span - k)));
  const bool pair = 2 * k >= span;
  const auto mask = [](UInt32 bytes) {
    return bytes >= 64 ? ~UInt64(0) : (UInt64(1) << bytes) - 1;
  };
  for (UInt32 x = 0; x < count; x += 64) {
    const UInt32 left = width - x;
    const UInt64 first = mask(left), second = left > 64 ? mask(left - 64) : 0;
    __m512i a0 = _mm512_maskz_loadu_epi8(first, lo + x);
    __m512i a1 = _mm512_maskz_loadu_epi8(second, lo + x + 64);
    __m512i b0 = _mm512_maskz_loadu_epi8(first, hi + x);
    __m512i b1 = _mm512_maskz_loadu_epi8(second, hi + x + 64);
    for (int i = 0; i < passes; ++i) {
      const __m512i by = doubling[i];
      a0 = _mm512_min_epu8(a0, _mm512_permutex2var_epi8(a0, by, a1));
      b0 = _mm512_max_epu8(b0, _mm512_permutex2var_epi8(b0, by, b1));
      // The masked form: GCC's plain one passes an undefined source.
      a1 = _mm512_min_epu8(a1, _mm512_maskz_permutexvar_epi8(~UInt64(0), by, a1));
      b1 = _mm512_max_epu8(b1, _mm512_maskz_permutexvar_epi8(~UInt64(0), by, b1));
    }
    __m512i wMin = _mm512_min_epu8(a0, _mm512_permutex2var_epi8(a0, byShift, a1));
    __m512i wMax = _mm512_max_epu8(b0, _mm512_permutex2var_epi8(b0, byShift, b1));
    if (!pair) {
      wMin = _mm512_min_epu8(wMin, _mm512_permutex2var_epi8(a0, byK, a1));
      wMax = _mm512_max_epu8(wMax, _mm512_permutex2var_epi8(b0, byK, b1));
    }
    const UInt64 lanes = mask(count - x);
    _mm512_mask_storeu_epi8(outMin + n + x, lanes, wMin);
    _mm512_mask_storeu_epi8(outMax + n + x, lanes, wMax);
  }
}
#endif

// A whole line's extremes a strip of kExtremesStrip windows at a time, each
// strip's passes kept in the cache; strips overlap by the window's reach.
void LineExtremesInStrips(const ExtremesFns& fns, const UInt8* lo, const UInt8* hi, UInt32 width,
                          UInt32 n, UInt8* work, UInt8* outMin, UInt8* outMax) {
  for (UInt32 x = 0;; x += kExtremesStrip) {
    const UInt32 w = std::min(kExtremesStrip + 2 * n, width - x);
    LineExtremes(fns, lo + x, hi + x, w, n, work, outMin + x, outMax + x);
    if (x + w >= width) return;
  }
}

// The window extremes of line `y` from its column extremes.
void MakeLineWindows(const SModuleState& s, UInt32 y) {
  const UInt32 width = s.workInfo.ImageWidth;
  const size_t at = size_t(y - s.extremesFirstLine) * width;
#if defined(__x86_64__)
  if (VectorWidth() == 64 && s.scope.top <= 32) {
    LineExtremesVbmi(s.columnMin + at, s.columnMax + at, width, s.scope.top, s.windowMin,
                     s.windowMax);
    return;
  }
#endif
  LineExtremesInStrips(ExtremesFor(VectorWidth()), s.columnMin + at, s.columnMax + at, width,
                       s.scope.top, s.lineWork, s.windowMin, s.windowMax);
}

}  // namespace

UInt8 StartTextLevels(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  UInt32 keptRows = s.keptLevelsRows;
  s.keptLevelsRows = 0;
  if (end <= firstLine) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, rows = lines + 2 * n;
  const UInt64 plane = UInt64(width) * lines, rowPlane = UInt64(width) * rows;
  const UInt64 blockPlane = UInt64(std::min(width, kExtremesStrip)) * rows;
  // The cross's window extremes are made for every line at once.
  const bool cross = s.filter.count[kAll] == 5;
  const UInt64 windowPlane = cross ? plane : width;
  const UInt64 bytes = 2 * windowPlane + 2 * plane + 2 * rowPlane + 4 * blockPlane +
                       4 * UInt64(width) + 4 * UInt64(width) + 4;
  if (bytes > 0xFFFFFFF0u) return kMurl2NoMemory;
  // Each plane is written before it is read, over the pixels the line routines examine.
  if (s.extremesRoom < bytes) {
    FreeKeptLevels();
    keptRows = 0;
    s.extremes = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
    if (!s.extremes) return kMurl2NoMemory;
    s.extremesRoom = UInt32(bytes);
  }
  s.windowMin = s.extremes;
  s.windowMax = s.windowMin + windowPlane;
  s.extremesFirstLine = firstLine;
  UInt8* columnMin = s.windowMax + windowPlane;
  UInt8* columnMax = columnMin + plane;
  s.columnMin = s.columnMax = nullptr;
  UInt8* levels = columnMax + plane;
  UInt8* lineWork = levels + rowPlane + 4 * blockPlane;
  s.lineWork = lineWork;
  s.levels = levels + size_t(n) * width;
  s.outputLevels = lineWork + 4 * size_t(width) + size_t(n) * width;
  s.outputLevelsFilled = false;
  s.levelsBytes = rowPlane;
  // The first rows are the lines the last call kept, whose levels it left
  // in the same block.
  const UInt32 kept = s.keptLevelsFirst == firstLine - n ? std::min(keptRows, rows) : 0;
  if (kept) std::memmove(levels, s.keptLevels, size_t(kept) * width);
  s.paintedEnd = reinterpret_cast<UInt32*>(s.extremes + (bytes - 4 * UInt64(width)) / 4 * 4);
  std::fill_n(s.paintedEnd, width, 0u);
  s.levelPlane = levels;
  s.levelsFirstLine = firstLine - n;
  s.levelRows = rows;
  s.levelsNext = kept;
  s.levelsStarted = true;
  return kMurl2OK;
}

UInt8 PrepareTextExtremes(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  if (!s.levelsStarted)
    if (UInt8 status = StartTextLevels(firstLine, end)) return status;
  if (!s.levelsStarted) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, span = 2 * n + 1, rows = lines + 2 * n;
  const bool cross = s.filter.count[kAll] == 5;
  UInt8* levels = s.levelPlane;
  UInt8* columnMin = s.windowMax + (cross ? UInt64(width) * lines : width);
  UInt8* columnMax = columnMin + UInt64(width) * lines;
  // The four blocks of the running extremes follow the levels.
  const UInt64 blockPlane = UInt64(std::min(width, kExtremesStrip)) * rows;
  UInt8* block0 = levels + UInt64(width) * rows;
  // The rows the fill has not read.
  const UInt32 next = s.levelsNext;
  const UInt32 from = s.levelsFirstLine + next;
  UInt8* out = levels + size_t(next) * width;
  switch (s.workInfo.BitsPerPixel) {
    case 8:
      ReadLevels<1, false>(s, from, rows - next, out);
      break;
    case 16:
      ReadLevels<1, true>(s, from, rows - next, out);
      break;
    case 24:
      ReadLevels<3, false>(s, from, rows - next, out);
      break;
    default:
      ReadLevels<3, true>(s, from, rows - next, out);
      break;
  }
  s.levelsNext = rows;
  s.extremesEnd = end;
  if (cross) {  // five points, counted directly
    for (UInt32 i = 0; i < lines; ++i) {
      const UInt8* above = levels + size_t(i) * width;
      const UInt8* r = above + width;
      const UInt8* below = r + width;
      for (UInt32 x = 1; x + 1 < width; ++x) {
        const UInt8 v[] = {r[x], r[x - 1], r[x + 1], above[x], below[x]};
        s.windowMin[size_t(i) * width + x] = *std::min_element(v, v + 5);
        s.windowMax[size_t(i) * width + x] = *std::max_element(v, v + 5);
      }
    }
    return kMurl2OK;
  }
  // Down the columns here, along each line as it is examined.
  const ExtremesFns fns = ExtremesFor(VectorWidth());
  if (const ColumnExtremesFn columns = ColumnExtremesFor(VectorWidth(), width))
    columns(levels, rows, width, span, block0, columnMin, columnMax);
  else
    RunningExtremes(fns.pair, levels, rows, width, span, block0, block0 + blockPlane,
                    block0 + 2 * blockPlane, block0 + 3 * blockPlane, columnMin, columnMax);
  s.columnMin = columnMin;
  s.columnMax = columnMax;
  s.windowsByLine = true;
  return kMurl2OK;
}

// Keeps the output's levels of the lines kept for the next call: those from
// the keep start to the last line with levels.
bool KeepLevels(SModuleState& s) {
  const UInt32 width = s.workInfo.ImageWidth, n = s.scope.top;
  const UInt32 from = s.keepInfo.OriginY, to = s.extremesEnd + n;
  if (s.keepInfo.ImageLength == 0 || to <= from || from + n < s.extremesFirstLine) return false;
  const UInt8* plane = s.outputLevelsFilled ? s.outputLevels : s.levels;
  s.keptLevels = plane + (long(from) - long(s.extremesFirstLine)) * long(width);
  s.keptLevelsFirst = from;
  s.keptLevelsRows = to - from;
  return true;
}

void FreeKeptLevels() {
  SModuleState& s = State();
  kDisposePtr(s.extremes);
  s.extremes = nullptr;
  s.extremesRoom = 0;
  s.keptLevels = nullptr;
  s.keptLevelsRows = 0;
}

void FreeTextExtremes() {
  SModuleState& s = State();
  // The block is held for the next call of the image, which takes up the
  // levels of the lines kept; after the last, it goes.
  if (!(s.extremes && s.columnMin && KeepLevels(s))) FreeKeptLevels();
  s.windowMin = s.windowMax = s.levels = s.columnMin = s.columnMax = nullptr;
  s.windowsByLine = false;
  s.lineWork = nullptr;
  s.outputLevels = nullptr;
  s.outputLevelsFilled = false;
  s.paintedEnd = nullptr;
  s.levelsStarted = false;
  s.levelPlane = nullptr;
}

UInt8 TextLine8(const tagLINE_INFO* line) { return TextLine<1, false>(line); }
UInt8 TextLine16(const tagLINE_INFO* line) { return TextLine<1, true>(line); }
UInt8 TextLine24(const tagLINE_INFO* line) { return TextLine<3, false>(line); }
UInt8 TextLine48(const tagLINE_INFO* line) { return TextLine<3, true>(line); }

}  // namespace murl2
