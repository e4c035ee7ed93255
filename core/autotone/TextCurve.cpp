// The text curve: black up to the ink, white from the paper on, and between
// them two power arcs meeting at the median of the log-weighted histogram.
// Weighing each level by the logarithm of its count lets a page of much paper
// and little ink still place the ink.
#include <cmath>

#include "core/autotone/AutoToneInternal.h"

UInt32 AnalyzeGammaText(tagSTAD_CONTEXT* ctx, const UInt32* histogram, UInt32 count,
                        double* resultGamma, UInt16* white, UInt16* middle, UInt16* black) {
  const tagSTAD_PARAMS& p = ctx->IPPforSTAD;
  const UInt16 weight = UInt16(p.Ver10Parameter[7] & 0xFFFF);
  const UInt16 light = UInt16(p.Ver10Parameter[9] & 0xFFFF);
  const UInt16 shadow = UInt16(p.Ver10Parameter[10] & 0xFFFF);
  const double f1 = p.fTextParameterF1;
  SInt32 clipLight = Trunc32(f1 * (double(count) * light));
  SInt32 clipShadow = Trunc32(f1 * (double(count) * shadow));
  // At least one pixel is clipped, otherwise an empty level 0 would already meet the shadow
  // threshold.
  if (clipLight < 1) clipLight = 1;
  if (clipShadow < 1) clipShadow = 1;

  UInt32 running = 0;
  SInt32 first = -1, last = -1;
  for (int i = 0; i < 256; ++i) {
    running += histogram[i];
    if (first < 0 && SInt32(running) >= clipShadow) first = i;
    if (last < 0 && SInt32(running) >= SInt32(count) - clipLight) last = i;
  }
  if (first < 0) first = 0;
  if (last < 0) last = 255;
  auto widen = [](SInt32& lo, SInt32& hi) {
    if (lo + 1 >= hi) {
      ++hi, --lo;
      if (hi > 255) lo = 253, hi = 255;
      if (lo < 0) lo = 0, hi = 2;
    }
  };
  widen(first, last);

  // The context's own scratch array, overwritten for 256 levels on each call.
  double* logHeap = ctx->LogHeap;
  double total = 0;
  for (int i = 0; i < 256; ++i) {
    // 100000 paper pixels weigh 5 and 100 ink pixels weigh 2, so the ink keeps its say. Empty
    // levels and those outside the clipped span weigh 0, which also avoids the logarithm of zero.
    logHeap[i] = histogram[i] && i >= first && i <= last ? std::log10(double(histogram[i])) : 0;
    total += logHeap[i];
  }
  const double half = total / 2, logMin = std::log10(2.0) / 2;

  // A single pixel weighs nothing: the points lie at levels of two or more.
  SInt32 lo = 0, hi = 255, halfLow = 0, halfHigh = 0;
  bool halfFound = false;
  double sum = 0;
  for (int i = 0; i < 256; ++i) {
    sum += logHeap[i];
    // Black ends on the last level before any weight has gathered, one below the first level of
    // two or more pixels; white ends on the last such level.
    if (sum < logMin) lo = i;
    if (logHeap[i] > logMin) hi = i;
    if (!halfFound && sum >= half) {
      halfFound = true;
      halfHigh = i;
      halfLow = (sum == half || i == 0) ? i : i - 1;
    }
  }
  widen(lo, hi);
  const double den = logHeap[halfHigh] + logHeap[halfLow];
  const double pHalf =
      den > 0 ? (logHeap[halfLow] * halfHigh + halfLow * logHeap[halfHigh]) / den : halfHigh;

  UInt32 code = 0x1000;
  if (ClampClipLevels(lo, hi)) code |= 8;

  // The median and the midpoints on either side of it split the span into four zones.
  const SInt32 b23 = Trunc32(0.5 + pHalf), b12 = (lo + b23) / 2, b34 = (hi + b23) / 2;
  double zone[4] = {0, 0, 0, 0};
  for (SInt32 i = lo; i <= hi; ++i) {
    zone[i <= b12 ? 0 : i <= b23 ? 1 : i <= b34 ? 2 : 3] += logHeap[i];
  }
  const double all = zone[0] + zone[1] + zone[2] + zone[3];
  // The less weight in the two outer zones, the higher the gamma: a share of 0.5 at weight 100
  // gives 2. An outer share of zero makes 1 / ends infinite, which the limit brings down to 2.80
  // unless the weight is 0. A histogram without any weight gives 1.
  const double ends = all > 0 ? (zone[0] + zone[3]) / all : 1.0;
  double gamma = std::pow(1 / ends, weight / 100.0);
  const double limit = 2.80;
  if (gamma > limit) {
    gamma = limit;
  } else if (gamma < 1 / limit) {
    gamma = 1 / limit;
  }
  *resultGamma = std::isfinite(gamma) ? gamma : 1.0;
  *white = UInt16(hi);
  *middle = UInt16(b23 < 0 ? 0 : b23 > 255 ? 255 : b23);
  *black = UInt16(lo);
  return code;
}

UInt32 AdaptiveGammaText(tagSTAD_CONTEXT* ctx, const UInt32* histogram, UInt32 count,
                         const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* table) {
  double gamma = 1;
  UInt16 white = 255, middle = 128, black = 0;
  const UInt32 code = AnalyzeGammaText(ctx, histogram, count, &gamma, &white, &middle, &black);
  const SInt32 contrast = 200 - SInt32(ctx->IPPforSTAD.Ver10Parameter[8]);
  // A setting of 100 is neutral: 50 gives an exponent of 1.5, 125 gives 100 / 125 = 0.8.
  const double gamma2 = contrast > 100 ? contrast / 100.0 : 100.0 / (200 - contrast);

  const bool wide = ctx->GenerateGammaUnitSize == 2;
  const SInt32 s = wide ? black << 8 : black, m = wide ? middle << 8 : middle,
               h = wide ? white << 8 : white;
  const double u = ctx->GenerateGammaUnitRange;
  const double range1 = m - s, range2 = h - m, range = h - s;
  // The height at which the arcs meet is that of a straight line at the median: for points 50, 100
  // and 250 with a top of 255 it is 63, which leaves 192 for the upper arc.
  const double height1 = Trunc32(u * (m - s) / (h - s)), height2 = u - height1;
  for (UInt32 i = 0; i < ctx->GenerateGammaTableSize; ++i) {
    // Entries of a two-byte table stand for 16-bit levels: with 4096 entries each step is 16.
    const SInt32 l = wide ? SInt32(i * (65536 / ctx->GenerateGammaTableSize)) : SInt32(i);
    SInt32 v;
    if (l <= s) {
      v = 0;
    } else if (l >= h) {
      v = SInt32(u);
    } else {
      const double work = l < m ? std::pow((l - s) / range1, gamma) * height1
                                : u - std::pow((h - l) / range2, gamma) * height2;
      // l is above s in this branch, so the division is defined. The limits are tested before
      // truncation, so a value beyond the top never reaches the conversion.
      const double scaled = u * work * std::pow((l - s) / range, gamma2) / (l - s);
      v = scaled >= u ? SInt32(u) : scaled <= 0 ? 0 : Trunc32(scaled);
    }
    if (wide) {
      static_cast<UInt16*>(table)[i] = UInt16(v);
    } else {
      static_cast<UInt8*>(table)[i] = UInt8(v);
    }
  }
  return code;
}
