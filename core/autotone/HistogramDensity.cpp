// The combined histogram the curve makers read: the channels added up, or,
// under switch 0x11, each channel first carried through the inverse of its
// second base curve, so that the histogram is seen as the base curve will
// show it.
#include <algorithm>
#include <vector>

#include "core/autotone/AutoToneInternal.h"

namespace {

constexpr UInt32 kCurve = 65536;

void Accumulate(const double* position, const UInt32* h, UInt32 bins, UInt32* w) {
  const UInt32 last = bins - 1;
  for (UInt32 i = 0; i < bins; ++i) {
    const double x = position[bins == 256 ? i * 257 : i];
    if (x < 0) continue;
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
  std::vector<double> position(baseSwitch == 0x11 ? kCurve : 0);
  for (int c = 0; c < channels; ++c) {
    if (baseSwitch == 0x11) {
      BaseCurvePositions(curves[c], position.data());
      Accumulate(position.data(), coarse[c], 256, ctx->HeapDensityW);
      Accumulate(position.data(), fine[c], kCurve, ctx->HeapDensityW2);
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

// Walking the curve from its start for each level finds, for a level the
// running maximum takes, the entries equal to it before the curve first
// rises above it, and for a level the curve jumps over, the jump itself (the
// entry before the jump is the last one below the level). Both come out of
// one sweep, level by level in rising order.
void BaseCurvePositions(const UInt16* curve, double* x) {
  UInt32 top = curve[0];
  for (UInt32 level = 0; level < top; ++level) x[level] = -1;
  UInt32 j2 = 0, j3 = 0;  // the first and the last entry holding `top`
  for (UInt32 j = 1; j < kCurve; ++j) {
    const UInt32 v = curve[j];
    if (v == top) {
      j3 = j;
    } else if (v > top) {
      x[top] = j2 == j3 ? double(j2) : (double(j2) + double(j3)) / 2;
      const UInt32 j1 = j - 1;
      for (UInt32 level = top + 1; level < v; ++level) {
        x[level] = j1 + double(j - j1) * (double(level) - curve[j1]) / (double(v) - curve[j1]);
      }
      top = v;
      j2 = j3 = j;
    }
  }
  x[top] = j2 == j3 ? double(j2) : (double(j2) + double(j3)) / 2;
  for (UInt32 level = top + 1; level < kCurve; ++level) x[level] = -1;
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
