// The disc-and-ring unsharp filter: the local mean over a disc, the contrast
// as the summed differences to eight ring taps. At the border a tap outside
// the image takes the nearest pixel inside.
//
// The disc is summed row by row of the disc from running totals along each
// kept row (its prefix sums), so a pixel costs two reads per row of the
// disc whatever its radius, and whole runs of pixels are summed at once.
#include <algorithm>
#include <cstring>

#include "core/filters/AusmPixels.h"

namespace ausm {

namespace {

constexpr UInt32 kChunk = 128;  // pixels summed at once

// The correction of a run of pixels from their disc sums and ring
// contrasts, both per sample.
template <class T, int C>
inline void Finish(const Stage& s, const UInt8* p, const UInt32* discSum, const UInt32* contrast,
                   UInt32 pixels, UInt8* out) {
  const UInt64 magic = s.discMagic;
  for (UInt32 i = 0; i < pixels; ++i) {
    UInt32 index = 0;
    for (int ch = 0; ch < C; ++ch) index += contrast[i * C + ch];
    if (C == 1) index *= 3;
    for (int ch = 0; ch < C; ++ch) {
      const UInt32 j = i * C + ch;
      const UInt32 mean = UInt32((discSum[j] * magic) >> kDiscShift);
      const SInt32 dose = DosageTable<C>(*s.ausm, ch)[index];
      Store<T>(out + j * sizeof(T), Correct<T>(Load<T>(p + j * sizeof(T)), mean, dose));
    }
  }
}

using Lanes = UInt32 __attribute__((vector_size(16)));

inline Lanes LoadLanes(const UInt32* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The disc sums of `n` samples from the first of `xa`: each row of the disc
// adds its totals at the run's right end less those before its left end.
// Sixteen samples are summed over every row at once, in registers.
template <int C>
void DiscSums(const Stage& s, UInt32 xa, UInt32 n, UInt32* sum) {
  const UInt32* right[kMaskSpan];
  const UInt32* left[kMaskSpan];
  int rows = 0;
  for (int dy = -s.top; dy <= s.bottom; ++dy, ++rows) {
    const SInt32 w = s.discHalfWidth[dy + kMaskHalf];
    const UInt32* totals = s.prefixRow[dy + kMaskHalf];
    right[rows] = totals + (xa + w + 1) * C;
    left[rows] = totals + (xa - w) * C;
  }
  UInt32 j = 0;
  for (; j + 16 <= n; j += 16) {
    Lanes a = {}, b = {}, c = {}, d = {};
    for (int r = 0; r < rows; ++r) {
      const UInt32* hi = right[r] + j;
      const UInt32* lo = left[r] + j;
      a += LoadLanes(hi) - LoadLanes(lo);
      b += LoadLanes(hi + 4) - LoadLanes(lo + 4);
      c += LoadLanes(hi + 8) - LoadLanes(lo + 8);
      d += LoadLanes(hi + 12) - LoadLanes(lo + 12);
    }
    std::memcpy(sum + j, &a, sizeof a);
    std::memcpy(sum + j + 4, &b, sizeof b);
    std::memcpy(sum + j + 8, &c, sizeof c);
    std::memcpy(sum + j + 12, &d, sizeof d);
  }
  for (; j < n; ++j) {
    UInt32 t = 0;
    for (int r = 0; r < rows; ++r) t += right[r][j] - left[r][j];
    sum[j] = t;
  }
}

template <class T>
inline void AddContrast(UInt32* __restrict contrast, const AliasedSample<T>* __restrict c,
                        const AliasedSample<T>* __restrict tap, UInt32 n) {
  for (UInt32 j = 0; j < n; ++j) contrast[j] += AbsDiff(High<T>(c[j]), High<T>(tap[j]));
}

template <class T, int C>
void DiscRingCenter(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const SInt32* ringOffset = s.maskB->list[kAllTaps].rowOffset;
  for (UInt32 xa = x0; xa < x1; xa += kChunk) {
    const UInt32 pixels = std::min(kChunk, x1 - xa), n = pixels * C;
    UInt32 sum[kChunk * C], contrast[kChunk * C] = {};
    DiscSums<C>(s, xa, n, sum);
    const UInt8* p = s.row[kMaskHalf] + size_t(xa) * pb;
    const AliasedSample<T>* c = reinterpret_cast<const AliasedSample<T>*>(p);
    for (int k = 0; k < 8; ++k) {
      const AliasedSample<T>* tap = reinterpret_cast<const AliasedSample<T>*>(p + ringOffset[k]);
      AddContrast<T>(contrast, c, tap, n);
    }
    Finish<T, C>(s, p, sum, contrast, pixels, s.out + size_t(xa) * pb);
  }
}

template <class T, int C>
void DiscRingBorder(const Stage& s, UInt32 x0, UInt32 x1) {
  constexpr UInt32 pb = kPixelBytes<T, C>;
  const tagTAP* ringTaps = s.maskB->list[kAllTaps].tap;
  const SInt64 width = s.all->width;
  for (UInt32 x = x0; x < x1; ++x) {
    UInt32 sum[C] = {}, contrast[C] = {};
    // Each row of the disc with its columns clamped: the pixels beyond
    // either end of the row count as often as the end pixel.
    for (int dy = -s.top; dy <= s.bottom; ++dy) {
      const SInt64 w = s.discHalfWidth[dy + kMaskHalf];
      const UInt32* prefix = s.clampedPrefixRow[dy + kMaskHalf];
      const UInt8* row = s.clampedRow[dy + kMaskHalf];
      const SInt64 from = SInt64(x) - w, to = SInt64(x) + w;
      const SInt64 lo = std::max<SInt64>(from, 0), hi = std::min<SInt64>(to, width - 1);
      for (int ch = 0; ch < C; ++ch) {
        sum[ch] += prefix[(hi + 1) * C + ch] - prefix[lo * C + ch];
        if (from < 0) sum[ch] += UInt32(-from) * Load<T>(row + ch * sizeof(T));
        if (to >= width)
          sum[ch] +=
              UInt32(to - width + 1) * Load<T>(row + size_t(width - 1) * pb + ch * sizeof(T));
      }
    }
    const UInt8* p = s.row[kMaskHalf] + size_t(x) * pb;
    for (int k = 0; k < 8; ++k) {
      const UInt8* tap = ClampedTapAt(s, x, ringTaps[k]);
      for (int ch = 0; ch < C; ++ch)
        contrast[ch] +=
            AbsDiff(High<T>(Load<T>(p + ch * sizeof(T))), High<T>(Load<T>(tap + ch * sizeof(T))));
    }
    Finish<T, C>(s, p, sum, contrast, 1, s.out + size_t(x) * pb);
  }
}

}  // namespace

const ZoneFunction Ausm6BlockBorder8 = DiscRingBorder<UInt8, 1>;
const ZoneFunction Ausm6BlockCenter8 = DiscRingCenter<UInt8, 1>;
const ZoneFunction Ausm6BlockBorder16 = DiscRingBorder<UInt16, 1>;
const ZoneFunction Ausm6BlockCenter16 = DiscRingCenter<UInt16, 1>;
const ZoneFunction Ausm6BlockBorder24 = DiscRingBorder<UInt8, 3>;
const ZoneFunction Ausm6BlockCenter24 = DiscRingCenter<UInt8, 3>;
const ZoneFunction Ausm6BlockBorder48 = DiscRingBorder<UInt16, 3>;
const ZoneFunction Ausm6BlockCenter48 = DiscRingCenter<UInt16, 3>;

ZoneFunctions DiscRingFunctions(UInt32 format) {
  switch (format) {
    case 8:
      return {Ausm6BlockBorder8, Ausm6BlockCenter8};
    case 16:
      return {Ausm6BlockBorder16, Ausm6BlockCenter16};
    case 48:
      return {Ausm6BlockBorder48, Ausm6BlockCenter48};
    default:
      return {Ausm6BlockBorder24, Ausm6BlockCenter24};
  }
}

// Running totals of each sample along a kept row, from 0 before the first
// pixel; differences of two give any run's sum (modulo 2^32, exact since no
// run reaches it).
void PrefixRow(const Stage& s, const UInt8* row, UInt32* prefix) {
  const UInt32 width = s.all->width, channels = s.all->channels;
  for (UInt32 ch = 0; ch < channels; ++ch) prefix[ch] = 0;
  if (s.all->bits == 8) {
    for (UInt32 j = 0; j < width * channels; ++j) prefix[j + channels] = prefix[j] + row[j];
  } else {
    const AliasedSample<UInt16>* v = reinterpret_cast<const AliasedSample<UInt16>*>(row);
    for (UInt32 j = 0; j < width * channels; ++j) prefix[j + channels] = prefix[j] + v[j];
  }
}

}  // namespace ausm
