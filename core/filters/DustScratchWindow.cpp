// The window of the dust and scratch removal, its local histograms, and the
// line routines of the photo and text rules for the four pixel formats.
// The histograms slide along a line by the window's edge lists; the photo
// rule needs them only inside a run of corrections, so there they are
// brought up to date on demand (by sliding when that is cheaper than a
// recount) and a flat line costs one jump test per pixel.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/filters/DustScratchInternal.h"
#include "core/twain/MemoryBlocks.h"

namespace murl2 {

namespace {

constexpr int kCentre = kMaxHalf + 1;  // grid index of displacement 0

void ClearShape(tagFILTER_INFO* filter) {
  std::memset(filter->attribute, 0, sizeof filter->attribute);
}

}  // namespace

void FilterMakeCircle(tagFILTER_INFO* filter, double radius) {
  ClearShape(filter);
  const double r2 = radius * radius;
  for (int dy = -kMaxHalf; dy <= kMaxHalf; ++dy)
    for (int dx = -kMaxHalf; dx <= kMaxHalf; ++dx)
      if (r2 >= double(dx * dx + dy * dy))
        filter->attribute[dy + kCentre][dx + kCentre] = kInWindow;
}

void FilterMakeSquare(tagFILTER_INFO* filter, double radius) {
  ClearShape(filter);
  const int n = std::min(kMaxHalf, int(std::trunc(radius)));
  for (int dy = -n; dy <= n; ++dy)
    for (int dx = -n; dx <= n; ++dx) filter->attribute[dy + kCentre][dx + kCentre] = kInWindow;
}

void FilterSetAttribute(tagFILTER_INFO* filter) {
  auto& a = filter->attribute;
  for (int y = 1; y < kGridSide - 1; ++y)
    for (int x = 1; x < kGridSide - 1; ++x) {
      if (!(a[y][x] & kInWindow)) continue;
      if (!(a[y][x + 1] & kInWindow)) a[y][x] |= kRightOut;
      if (!(a[y][x - 1] & kInWindow)) a[y][x] |= kLeftOut;
      if (!(a[y - 1][x] & kInWindow)) a[y][x] |= kAboveOut;
      if (!(a[y + 1][x] & kInWindow)) a[y][x] |= kBelowOut;
    }
}

void FilterCalcOffset(tagFILTER_INFO* filter, const tagMURL2_IMAGE_INFO* image) {
  const SInt32 rowBytes = SInt32(image->BytesPerLine), pixelBytes = image->BitsPerPixel / 8;
  UInt16 n[kListCount] = {};
  for (int dy = -kMaxHalf; dy <= kMaxHalf; ++dy)
    for (int dx = -kMaxHalf; dx <= kMaxHalf; ++dx) {
      const UInt8 f = filter->attribute[dy + kCentre][dx + kCentre];
      if (!(f & kInWindow)) continue;
      const SInt32 offset = dy * rowBytes + dx * pixelBytes;
      filter->dx[n[kAll]] = dx;
      filter->dy[n[kAll]] = dy;
      filter->offset[kAll][n[kAll]++] = offset;
      if (!(f & kRightOut)) filter->offset[kInterior][n[kInterior]++] = offset;
      if (f & kRightOut) filter->offset[kRightEdge][n[kRightEdge]++] = offset;
      if (f & kLeftOut) filter->offset[kLeftEdge][n[kLeftEdge]++] = offset;
      if (f & (kRightOut | kLeftOut | kAboveOut | kBelowOut))
        filter->offset[kBoundary][n[kBoundary]++] = offset;
    }
  for (int k = 0; k < kListCount; ++k) {
    filter->count[k] = n[k];
    filter->offset[k][n[k]] = kListEnd;
  }
}

void ResetLocalHistogram(tagLOCAL_HISTOGRAM* h) {
  std::memset(h->bin, 0, sizeof h->bin);
  h->lowHint = 255;
  h->highHint = 0;
}

// The walk starts at the hint on its side: the bins beyond it are empty.
UInt8 CalcMedianLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  UInt32 sum = 0;
  int v;
  if (level < 128) {
    for (v = h->lowHint; v < 255; ++v)
      if ((sum += h->bin[v]) >= h->half) break;
  } else {
    for (v = h->highHint; v > 0; --v)
      if ((sum += h->bin[v]) >= h->half) break;
  }
  return h->median = UInt8(v);
}

namespace {

// The lowest and highest occupied levels, walking in from the hints.
UInt8 LowestLevel(tagLOCAL_HISTOGRAM* h) {
  int v = h->lowHint;
  while (v < 255 && h->bin[v] == 0) ++v;
  return h->lowHint = UInt8(v);
}

UInt8 HighestLevel(tagLOCAL_HISTOGRAM* h) {
  int v = h->highHint;
  while (v > 0 && h->bin[v] == 0) --v;
  return h->highHint = UInt8(v);
}

}  // namespace

bool IsMinLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  if (LowestLevel(h) < level) return false;
  h->minimum = level;
  return true;
}

bool IsMaxLevel(tagLOCAL_HISTOGRAM* h, UInt8 level) {
  if (HighestLevel(h) > level) return false;
  h->maximum = level;
  return true;
}

UInt8 CalcMaxLevel(tagLOCAL_HISTOGRAM* h) {
  UInt32 sum = 0;
  int v = h->minimum;
  for (; v < 255; ++v)
    if ((sum += h->bin[v]) >= h->count) break;
  return h->maximum = UInt8(v);
}

UInt8 CalcMinLevel(tagLOCAL_HISTOGRAM* h) {
  UInt32 sum = 0;
  int v = h->maximum;
  for (; v > 0; --v)
    if ((sum += h->bin[v]) >= h->count) break;
  return h->minimum = UInt8(v);
}

void MakeToneWindows(SToneWindow* table, UInt8 width, double gamma) {
  const auto encode = [gamma](int level) {
    const double v = std::clamp(level, 0, 255) / 255.0;
    return UInt32(std::trunc(255.0 * std::pow(v, 1.0 / gamma)));
  };
  int n = 0;
  for (int i = 0; i + int(width) - 1 <= 255; ++i) {
    const int last = i + width - 1;
    table[n++] = {UInt32(i), UInt32(last), encode(i), encode(last)};
  }
  table[n] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
}

namespace {

// The pixel formats: samples per pixel and whether a sample is 16 bits, of
// which the high byte is the level.
template <int Channels, bool Wide>
struct Format {
  static constexpr int kBytes = Channels * (Wide ? 2 : 1);
  static constexpr int kDecision = Channels == 3 ? 1 : 0;  // green decides in colour

  static UInt16 Sample(const UInt8* pixel, int c) {
    if constexpr (Wide) {
      UInt16 v;
      std::memcpy(&v, pixel + 2 * c, 2);
      return v;
    } else {
      return pixel[c];
    }
  }
  static UInt8 Level(const UInt8* pixel, int c) {
    if constexpr (Wide)
      return UInt8(Sample(pixel, c) >> 8);
    else
      return pixel[c];
  }
  static void Store(UInt8* pixel, int c, UInt8 level) {
    if constexpr (Wide) {
      const UInt16 v = UInt16(level * 257);
      std::memcpy(pixel + 2 * c, &v, 2);
    } else {
      pixel[c] = level;
    }
  }
};

// The window's histograms, one per channel, kept for the window at `x`
// without its right edge (so the edge at `x` is still to be added).
template <class F, int Channels>
struct Window {
  const tagFILTER_INFO& filter;
  tagLOCAL_HISTOGRAM h[Channels];
  long x = -1;

  explicit Window(const tagFILTER_INFO& f) : filter(f) {
    for (auto& one : h) {
      one.count = f.count[kAll];
      one.half = (one.count + 1) / 2;
    }
  }

  void Apply(const UInt8* pixel, ListKind list, int step) {
    const SInt32* o = filter.offset[list];
    for (int i = 0, n = filter.count[list]; i < n; ++i) {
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

  // Brings the histograms to the whole window at `at` (pixel address `p`).
  void Enter(const UInt8* row, long at) {
    const long slide = filter.count[kRightEdge] + filter.count[kLeftEdge];
    if (x < 0 || x > at || (at - x) * slide > long(filter.count[kInterior])) {
      for (auto& one : h) ResetLocalHistogram(&one);
      Apply(row + at * F::kBytes, kInterior, 1);
    } else {
      for (; x < at; ++x) {
        Apply(row + x * F::kBytes, kRightEdge, 1);
        Apply(row + x * F::kBytes, kLeftEdge, -1);
      }
    }
    x = at;
    Apply(row + at * F::kBytes, kRightEdge, 1);
  }

  // Moves past `x`: drops its left edge.
  void Leave(const UInt8* row) {
    Apply(row + x * F::kBytes, kLeftEdge, -1);
    ++x;
  }
};

// Whether at least `needed` window levels fall into one tone window. Only
// the windows that meet the occupied levels are looked at.
bool Clustered(tagLOCAL_HISTOGRAM& h, const SToneWindow* windows, UInt32 needed) {
  const UInt32 low = LowestLevel(&h), high = HighestLevel(&h);
  UInt32 below[257];
  below[low] = 0;
  for (UInt32 v = low; v <= high; ++v) below[v + 1] = below[v] + h.bin[v];
  for (const SToneWindow* w = windows; w->firstLinear != 0xFFFFFFFF; ++w) {
    if (w->lastEncoded < low) continue;
    if (w->firstEncoded > high) break;
    const UInt32 first = std::max(w->firstEncoded, low), last = std::min(w->lastEncoded, high);
    if (first <= last && below[last + 1] - below[first] >= needed) return true;
  }
  return needed == 0;
}

template <int Channels, bool Wide>
UInt8 PhotoLine(const tagLINE_INFO* line) {
  using F = Format<Channels, Wide>;
  SModuleState& s = State();
  const tagMURL2_PARAM& p = s.param;
  const UInt32* diff = s.difference;
  const UInt8* row = CalcAdrsAt(s.workInfo, s.work, 0, line->y);
  const long near = long(p.NearDistance) * F::kBytes, far = long(p.FarDistance) * F::kBytes;
  const long nearUp = long(p.NearDistance) * s.workInfo.BytesPerLine;
  const long farUp = long(p.FarDistance) * s.workInfo.BytesPerLine;
  const int runLength = int(std::trunc(p.PhotoRadius)) + 1;
  const int factor = Channels == 1 ? 3 : 1;
  const SToneWindow* tables[3] = {s.toneWindows[0], s.toneWindows[1], s.toneWindows[2]};
  if (Channels == 1) tables[0] = s.toneWindows[1];

  Window<F, Channels> window(s.filter);
  const UInt32 needed = window.h[0].count * p.ClusterPercent / 100;
  int counter = 0;
  for (long x = line->x0; x < long(line->x1); ++x) {
    const UInt8* pixel = row + x * F::kBytes;
    if (counter == 0) {
      UInt32 left = 0, up = 0;
      for (int c = 0; c < Channels; ++c) {
        const UInt32 v = F::Level(pixel, c) << 8;
        left += diff[v | F::Level(pixel - near, c)] + diff[v | F::Level(pixel - far, c)];
        up += diff[v | F::Level(pixel - nearUp, c)] + diff[v | F::Level(pixel - farUp, c)];
      }
      if (factor * left >= p.EdgeThreshold || factor * up >= p.EdgeThreshold) counter = runLength;
    }
    if (counter == 0) continue;

    window.Enter(row, x);
    bool uniform = true;
    for (int c = 0; c < Channels && uniform; ++c)
      uniform = Clustered(window.h[c], tables[c], needed);
    if (!uniform) {
      counter = 0;
    } else {
      UInt8 median[Channels];
      bool far_enough = false;
      for (int c = 0; c < Channels; ++c) {
        const UInt8 v = F::Level(pixel, c);
        median[c] = CalcMedianLevel(&window.h[c], v);
        far_enough |= diff[UInt32(v) << 8 | median[c]] >= p.MedianDifference;
      }
      if (far_enough) {
        UInt8* out = CalcAdrsAt(*s.destInfo, s.dest, UInt32(x), line->y);
        for (int c = 0; c < Channels; ++c) F::Store(out, c, median[c]);
        --counter;
      } else {
        counter = 0;
      }
    }
    window.Leave(row);
  }
  return 0;
}

// The median of one channel over the whole window, counted afresh.
template <class F>
UInt8 WindowMedian(const tagFILTER_INFO& filter, const UInt8* pixel, int c, UInt8 level) {
  tagLOCAL_HISTOGRAM h;
  ResetLocalHistogram(&h);
  h.count = filter.count[kAll];
  h.half = (h.count + 1) / 2;
  for (int i = 0; i < filter.count[kAll]; ++i) {
    const UInt8 v = F::Level(pixel + filter.offset[kAll][i], c);
    ++h.bin[v];
    h.lowHint = std::min(h.lowHint, v);
    h.highHint = std::max(h.highHint, v);
  }
  return CalcMedianLevel(&h, level);
}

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

// The window's levels of the deciding channel, counted afresh: wanted only
// for a speck whose border already sits on the background.
template <class F>
void CountWindow(const tagFILTER_INFO& filter, const UInt8* pixel, tagLOCAL_HISTOGRAM* h) {
  ResetLocalHistogram(h);
  h->count = filter.count[kAll];
  h->half = (h->count + 1) / 2;
  for (int i = 0; i < filter.count[kAll]; ++i) {
    const UInt8 v = F::Level(pixel + filter.offset[kAll][i], F::kDecision);
    ++h->bin[v];
    h->lowHint = std::min(h->lowHint, v);
    h->highHint = std::max(h->highHint, v);
  }
}

// The first pixel from `x` on whose window spans at least `range` levels:
// only there can a speck stand out from its background.
long NextWideWindow(const UInt8* windowMin, const UInt8* windowMax, long x, long end, int range) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(char(range));
  for (; x + 16 <= end; x += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(windowMin + x));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(windowMax + x));
    const __m128i spread = _mm_subs_epu8(hi, lo);
    const int wide = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(spread, limit), spread));
    if (wide) return x + __builtin_ctz(unsigned(wide));
  }
#endif
  while (x < end && windowMax[x] - windowMin[x] < range) ++x;
  return x;
}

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
  const UInt8* row = CalcAdrsAt(s.workInfo, s.work, 0, line->y);
  const size_t at = size_t(line->y - s.extremesFirstLine) * s.workInfo.ImageWidth;
  const UInt8* windowMin = s.windowMin + at;
  const UInt8* windowMax = s.windowMax + at;
  const UInt32 points = filter.count[kAll];
  const int range = std::min(p.DarkMinRange, p.LightMinRange);
  const long first = line->x0, end = line->x1;
  for (long x = NextWideWindow(windowMin, windowMax, first, end, range); x < end;
       x = NextWideWindow(windowMin, windowMax, x + 1, end, range)) {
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
    if (!found || !BorderOnBackground<F, Channels>(filter, pixel, speck)) continue;
    tagLOCAL_HISTOGRAM h;
    CountWindow<F>(filter, pixel, &h);
    UInt32 inBand = 0;
    for (int v = speck.backgroundLow; v <= speck.backgroundHigh; ++v) inBand += h.bin[v];
    if (inBand < speck.needed) continue;

    UInt8 median[3] = {};
    median[g] = CalcMedianLevel(&h, UInt8(level));
    if constexpr (Channels == 3)
      for (int c = 0; c < 3; c += 2)
        median[c] = WindowMedian<F>(filter, pixel, c, F::Level(pixel, c));
    for (UInt32 i = 0; i < points; ++i) {
      const UInt32 tx = UInt32(x + filter.dx[i]), ty = UInt32(long(line->y) + filter.dy[i]);
      UInt8* q = ty < s.keepInfo.OriginY ? CalcAdrsAt(*s.destInfo, s.dest, tx, ty)
                                         : CalcAdrsAt(s.keepInfo, s.keep, tx, ty);
      const int v = F::Level(q, g);
      if (v >= speck.keepLow && v <= speck.keepHigh) continue;
      for (int c = 0; c < Channels; ++c) F::Store(q, c, median[c]);
    }
  }
  return 0;
}

// The deciding channel's levels of rows [first, first + rows) of the work image.
template <int Channels, bool Wide>
void ReadLevels(const SModuleState& s, UInt32 first, UInt32 rows, UInt8* out) {
  using F = Format<Channels, Wide>;
  const UInt32 width = s.workInfo.ImageWidth;
  for (UInt32 r = 0; r < rows; ++r) {
    const UInt8* row = CalcAdrsAt(s.workInfo, s.work, 0, first + r);
    for (UInt32 x = 0; x < width; ++x)
      out[size_t(r) * width + x] = F::Level(row + x * F::kBytes, F::kDecision);
  }
}

// Running minimum and maximum of `count` rows of `width` levels over
// windows of `span` rows, row i of the result covering rows i to
// i + span - 1: per block of `span` rows a running extreme from its top
// (prefix) and from its bottom (suffix), so each window is the suffix of one
// block and the prefix of the next (van Herk, Gil and Werman). Rows are
// handled whole so the loops run along memory.
void RunningExtremes(const UInt8* in, UInt32 count, UInt32 width, UInt32 span, UInt8* prefixMin,
                     UInt8* prefixMax, UInt8* suffixMin, UInt8* suffixMax, UInt8* outMin,
                     UInt8* outMax) {
  for (UInt32 r = 0; r < count; ++r) {
    const UInt8* v = in + size_t(r) * width;
    UInt8* lo = prefixMin + size_t(r) * width;
    UInt8* hi = prefixMax + size_t(r) * width;
    if (r % span == 0) {
      std::memcpy(lo, v, width);
      std::memcpy(hi, v, width);
    } else {
      const UInt8* lastLo = lo - width;
      const UInt8* lastHi = hi - width;
      for (UInt32 x = 0; x < width; ++x) {
        lo[x] = std::min(lastLo[x], v[x]);
        hi[x] = std::max(lastHi[x], v[x]);
      }
    }
  }
  for (UInt32 r = count; r-- > 0;) {
    const UInt8* v = in + size_t(r) * width;
    UInt8* lo = suffixMin + size_t(r) * width;
    UInt8* hi = suffixMax + size_t(r) * width;
    if (r % span == span - 1 || r == count - 1) {
      std::memcpy(lo, v, width);
      std::memcpy(hi, v, width);
    } else {
      const UInt8* nextLo = lo + width;
      const UInt8* nextHi = hi + width;
      for (UInt32 x = 0; x < width; ++x) {
        lo[x] = std::min(nextLo[x], v[x]);
        hi[x] = std::max(nextHi[x], v[x]);
      }
    }
  }
  for (UInt32 r = 0; r + span <= count; ++r) {
    const size_t a = size_t(r) * width, b = size_t(r + span - 1) * width;
    for (UInt32 x = 0; x < width; ++x) {
      outMin[a + x] = std::min(suffixMin[a + x], prefixMin[b + x]);
      outMax[a + x] = std::max(suffixMax[a + x], prefixMax[b + x]);
    }
  }
}

// The same along one line: window x covers levels x - n to x + n. Each
// pass doubles the levels an entry covers, and a window is two overlapping
// entries; every pass runs straight along memory.
void LineExtremes(const UInt8* lo, const UInt8* hi, UInt32 width, UInt32 n, UInt8* work,
                  UInt8* outMin, UInt8* outMax) {
  const UInt32 span = 2 * n + 1;
  if (span > width) return;
  UInt8* nextMin = work;
  UInt8* nextMax = nextMin + width;
  UInt8* spareMin = nextMax + width;
  UInt8* spareMax = spareMin + width;
  const UInt8* curMin = lo;
  const UInt8* curMax = hi;
  UInt32 k = 1;  // entry x covers levels x to x + k - 1
  for (; 2 * k <= span; k *= 2) {
    const UInt32 count = width + 1 - 2 * k;
    for (UInt32 x = 0; x < count; ++x) {
      nextMin[x] = std::min(curMin[x], curMin[x + k]);
      nextMax[x] = std::max(curMax[x], curMax[x + k]);
    }
    curMin = nextMin;
    curMax = nextMax;
    std::swap(nextMin, spareMin);
    std::swap(nextMax, spareMax);
  }
  const UInt32 shift = span - k;
  for (UInt32 x = 0; x + span <= width; ++x) {
    outMin[x + n] = std::min(curMin[x], curMin[x + shift]);
    outMax[x + n] = std::max(curMax[x], curMax[x + shift]);
  }
}

}  // namespace

UInt8 PrepareTextExtremes(UInt32 firstLine, UInt32 end) {
  SModuleState& s = State();
  FreeTextExtremes();
  if (end <= firstLine) return kMurl2OK;
  const UInt32 width = s.workInfo.ImageWidth, lines = end - firstLine;
  const UInt32 n = s.scope.top, span = 2 * n + 1, rows = lines + 2 * n;
  const UInt64 plane = UInt64(width) * lines, rowPlane = UInt64(width) * rows;
  const UInt64 bytes = 4 * plane + 5 * rowPlane + 4 * UInt64(width);
  if (bytes > 0xFFFFFFF0u) return kMurl2NoMemory;
  s.extremes = reinterpret_cast<UInt8*>(kNewPtr(UInt32(bytes)));
  if (!s.extremes) return kMurl2NoMemory;
  s.windowMin = s.extremes;
  s.windowMax = s.windowMin + plane;
  s.extremesFirstLine = firstLine;
  UInt8* columnMin = s.windowMax + plane;
  UInt8* columnMax = columnMin + plane;
  UInt8* levels = columnMax + plane;
  UInt8* block[4];
  for (int k = 0; k < 4; ++k) block[k] = levels + size_t(k + 1) * rowPlane;
  UInt8* lineWork = levels + 5 * rowPlane;
  switch (s.workInfo.BitsPerPixel) {
    case 8:
      ReadLevels<1, false>(s, firstLine - n, rows, levels);
      break;
    case 16:
      ReadLevels<1, true>(s, firstLine - n, rows, levels);
      break;
    case 24:
      ReadLevels<3, false>(s, firstLine - n, rows, levels);
      break;
    default:
      ReadLevels<3, true>(s, firstLine - n, rows, levels);
      break;
  }
  if (s.filter.count[kAll] == 5) {  // the cross: five points, counted directly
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
  // Down the columns, then along each line.
  RunningExtremes(levels, rows, width, span, block[0], block[1], block[2], block[3], columnMin,
                  columnMax);
  for (UInt32 i = 0; i < lines; ++i)
    LineExtremes(columnMin + size_t(i) * width, columnMax + size_t(i) * width, width, n, lineWork,
                 s.windowMin + size_t(i) * width, s.windowMax + size_t(i) * width);
  return kMurl2OK;
}

void FreeTextExtremes() {
  SModuleState& s = State();
  kDisposePtr(s.extremes);
  s.extremes = s.windowMin = s.windowMax = nullptr;
}

namespace {}  // namespace

UInt8 PhotoLine8(const tagLINE_INFO* line) { return PhotoLine<1, false>(line); }
UInt8 PhotoLine16(const tagLINE_INFO* line) { return PhotoLine<1, true>(line); }
UInt8 PhotoLine24(const tagLINE_INFO* line) { return PhotoLine<3, false>(line); }
UInt8 PhotoLine48(const tagLINE_INFO* line) { return PhotoLine<3, true>(line); }
UInt8 TextLine8(const tagLINE_INFO* line) { return TextLine<1, false>(line); }
UInt8 TextLine16(const tagLINE_INFO* line) { return TextLine<1, true>(line); }
UInt8 TextLine24(const tagLINE_INFO* line) { return TextLine<3, false>(line); }
UInt8 TextLine48(const tagLINE_INFO* line) { return TextLine<3, true>(line); }

}  // namespace murl2
