// The combined histogram the curve makers read: the channels added up, or,
// under switch 0x11, each channel first carried through the inverse of its
// second base curve, so that the histogram is seen as the base curve will
// show it.
#include <algorithm>
#include <vector>

#include "core/autotone/AutoToneInternal.h"

namespace {

constexpr UInt32 kCurve = 65536;

// The position where a curve reaches level L is found from a prefix maximum
// (the first entry above L) and the sorted positions of each value, instead
// of walking the curve from its start for every level.
struct CurveIndex {
  std::vector<UInt16> prefixMax;
  std::vector<UInt32> first;  // per value: where its positions start in `positions`
  std::vector<UInt32> positions;

  explicit CurveIndex(const UInt16* c)
      : prefixMax(kCurve), first(kCurve + 1, 0), positions(kCurve) {
    UInt16 m = 0;
    for (UInt32 j = 0; j < kCurve; ++j) {
      m = std::max(m, c[j]);
      prefixMax[j] = m;
      ++first[c[j] + 1u];
    }
    for (UInt32 v = 0; v < kCurve; ++v) first[v + 1] += first[v];
    std::vector<UInt32> fill(first.begin(), first.end() - 1);
    for (UInt32 j = 0; j < kCurve; ++j) positions[fill[c[j]]++] = j;
  }
};

void Accumulate(const UInt16* curve, const CurveIndex& index, const UInt32* h, UInt32 bins,
                UInt32* w) {
  const UInt32 last = bins - 1;
  for (UInt32 i = 0; i < bins; ++i) {
    const UInt32 level = bins == 256 ? i * 257 : i;
    double x = 0;
    if (!BaseCurvePosition(curve, index.prefixMax.data(), index.first.data(),
                           index.positions.data(), level, &x)) {
      continue;
    }
    const double p = bins == 256 ? (x + 128.5) / 257.0 : x + 0.499;
    const UInt32 n = UInt32(p);
    const double f = p - n;
    UInt32 add;
    if (n > last) {
      add = h[last];
    } else if (f == 0) {
      add = h[n];
    } else if (n < last) {
      const double v = f * h[n + 1] + (1 - f) * h[n];
      add = UInt32(std::clamp(v, 0.0, 4294967295.0));
    } else {
      add = h[last];
    }
    w[i] += add;
  }
}

void Combine(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch, int channels, const UInt32* const* coarse,
             const UInt32* const* fine, const UInt16* const* curves) {
  std::fill(ctx->HeapDensityW, ctx->HeapDensityW + 256, 0u);
  std::fill(ctx->HeapDensityW2, ctx->HeapDensityW2 + kCurve, 0u);
  for (int c = 0; c < channels; ++c) {
    if (baseSwitch == 0x11) {
      const CurveIndex index(curves[c]);
      Accumulate(curves[c], index, coarse[c], 256, ctx->HeapDensityW);
      Accumulate(curves[c], index, fine[c], kCurve, ctx->HeapDensityW2);
    } else {
      for (UInt32 i = 0; i < 256; ++i) ctx->HeapDensityW[i] += coarse[c][i];
      for (UInt32 i = 0; i < kCurve; ++i) ctx->HeapDensityW2[i] += fine[c][i];
    }
  }
  UInt32 total = 0, total2 = 0;
  for (UInt32 i = 0; i < 256; ++i) total += ctx->HeapDensityW[i];
  for (UInt32 i = 0; i < kCurve; ++i) total2 += ctx->HeapDensityW2[i];
  ctx->SampleOfDensityW = total;
  ctx->SampleOfDensityW2 = total2;
}

}  // namespace

bool BaseCurvePosition(const UInt16* curve, const UInt16* prefixMax, const UInt32* first,
                       const UInt32* positions, UInt32 level, double* x) {
  if (curve[0] > level) return false;
  // j4: the first entry above the level; everything before it is at most
  // the level.
  const UInt32 j4 = UInt32(std::upper_bound(prefixMax, prefixMax + kCurve, level) - prefixMax);
  const UInt32* from = positions + first[level];
  const UInt32* to = std::lower_bound(from, positions + first[level + 1], j4);
  if (to != from) {
    const UInt32 j2 = *from, j3 = *(to - 1);
    *x = j2 == j3 ? double(j2) : (double(j2) + double(j3)) / 2;
    return true;
  }
  if (j4 == kCurve) return false;
  const UInt32 j1 = j4 - 1;  // below the level, as nothing before j4 equals it
  *x = j1 + double(j4 - j1) * (double(level) - curve[j1]) / (double(curve[j4]) - curve[j1]);
  return true;
}

void UpdateHeapDensity_With2ndBase_MONO(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch) {
  const UInt32* coarse[1] = {ctx->HeapDensityM};
  const UInt32* fine[1] = {ctx->HeapDensityM2};
  const UInt16* curves[1] = {ctx->pBaseGammaM};
  Combine(ctx, baseSwitch, 1, coarse, fine, curves);
}

void UpdateHeapDensity_With2ndBase_RGB(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch) {
  const UInt32* coarse[3] = {ctx->HeapDensityR, ctx->HeapDensityG, ctx->HeapDensityB};
  const UInt32* fine[3] = {ctx->HeapDensityR2, ctx->HeapDensityG2, ctx->HeapDensityB2};
  const UInt16* curves[3] = {ctx->pBaseGammaR, ctx->pBaseGammaG, ctx->pBaseGammaB};
  Combine(ctx, baseSwitch, 3, coarse, fine, curves);
}
