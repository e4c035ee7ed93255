// Black point, white point and gamma of a photograph's brightness histogram:
// points cut a small volume of pixels off each end, are moved by exposure
// class, and the gamma comes from a power law fitted to the cumulative
// histogram between them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/autotone/AutoToneInternal.h"

namespace {

// The first levels whose cumulative counts reach the black and white
// thresholds, and the median pair. Counts compare as signed 32-bit values.
struct Median {
  SInt32 low = 0, high = 0;
};

// Takes the first level whose cumulative count reaches half. On an exact hit, or at level 0, low
// and high are that level; otherwise low is the level below. Counts 2, 5, 9 give the pair 1, 1 for
// a half of 5 and 1, 2 for a half of 6. If half is never reached, both are the last level, so
// levels must be at least 1.
Median FindMedian(const UInt32* sum, UInt32 levels, SInt32 half) {
  Median m;
  for (UInt32 i = 0; i < levels; ++i) {
    if (SInt32(sum[i]) >= half) {
      m.high = SInt32(i);
      m.low = (SInt32(sum[i]) == half || i == 0) ? SInt32(i) : SInt32(i) - 1;
      return m;
    }
  }
  m.low = m.high = SInt32(levels - 1);
  return m;
}

// Blends the pair, each level weighted by the other's cumulative count: levels 1 and 2 with counts
// 5 and 9 give (5 * 2 + 1 * 9) / 14, about 1.36. The limits keep the result off both ends of the
// scale, because the version-10 analysis divides by it and by 255 minus it.
double MedianLevel(const UInt32* sum, Median m, double top) {
  const double den = double(sum[m.high]) + double(sum[m.low]);
  double p =
      den > 0 ? (double(sum[m.low]) * m.high + double(m.low) * sum[m.high]) / den : double(m.high);
  if (p < 0.001) p = 0.001;
  if (p > top) p = top;
  return p;
}

// The fit's points between the black and white points: level samples and
// samples at even steps of the cumulative count.
int SamplePoints(const UInt32* sum, SInt32 lo, SInt32 hi, double* xs, double* ys) {
  // Each of the two passes adds at most 11 points, so the callers' arrays of 24 hold the 22
  // possible.
  int n = 0;
  SInt32 sx = hi - lo + 1 < 11 ? hi - lo + 1 : 11;
  // One level leaves no spacing, and sx - 1 would be a zero divisor below.
  if (sx <= 1) {
    xs[n] = lo, ys[n++] = sum[lo];
  } else {
    for (SInt32 j = 0; j < sx; ++j) {
      // Integer division with half the divisor added rounds to the nearest level: from 10 to 25, j
      // = 1 gives 10 + (15 + 5) / 10 = 12.
      const SInt32 level = lo + ((hi - lo) * j + (sx - 1) / 2) / (sx - 1);
      xs[n] = level, ys[n++] = sum[level];
    }
  }
  const double sumMin = sum[lo], sumMax = sum[hi];
  // The targets do not fall as j grows, so k carries on from the last one instead of starting
  // again at lo.
  SInt32 k = lo;
  for (int j = 0; j < 11; ++j) {
    const double t = sumMin + double(UInt32(((sumMax - sumMin) * j + 5) / 10));
    while (k <= hi) {
      if (double(sum[k]) == t) {
        xs[n] = k, ys[n++] = t;
        break;
      }
      // The target lies strictly between two neighbouring counts, so the level is interpolated:
      // counts 40 and 60 with a target of 45 give k + 0.25.
      if (t > sum[k] && k<hi&& double(sum[k + 1])> t) {
        xs[n] = k + (t - sum[k]) / (double(sum[k + 1]) - sum[k]), ys[n++] = t;
        break;
      }
      ++k;
    }
    if (k >= hi) break;
  }
  return n;
}

// Fits ln Y = A ln X + B over the points (X measured from the black point)
// and turns A into the curve's gamma; 1.0 when there is no finite fit.
double FitGamma(const double* xs, const double* ys, int n, SInt32 lo, UInt32 count,
                UInt32 weightBelow, UInt32 weightAbove, UInt32 limit, bool* fitted) {
  // Values below one part in count, such as X = 0 at the black point itself, get a logarithm of 0
  // instead of minus infinity.
  const double zero = 1.0 / count;
  double lx[24], ly[24];
  for (int i = 0; i < n; ++i) {
    const double x = xs[i] - lo, y = ys[i];
    lx[i] = x >= zero ? std::log(x) : 0;
    ly[i] = y >= zero ? std::log(y) : 0;
  }
  double a = 0, b = 0;
  *fitted = LinearMatching(lx, ly, n, &a, &b) != 0;
  if (!*fitted) return 1.0;
  // A flat or falling fit has no usable gamma and gives 1.0, yet fitted stays true, so the
  // version-10 caller still keeps its points.
  const double resultGamma = 1 / a;
  if (!std::isfinite(resultGamma) || !(a > 0)) return 1.0;
  // The weights are percentages used as an exponent on the slope: 0 gives 1.0, 100 the full slope,
  // and a slope of 2 at weight 50 gives about 1.41. A limit of 280 then holds the result between 1
  // / 2.8 and 2.8.
  const double effect = (resultGamma < 1 ? weightBelow : weightAbove) / 100.0;
  double select = std::pow(1 / resultGamma, effect);
  const double gammaLimit = limit / 100.0;
  if (select > gammaLimit) {
    select = gammaLimit;
  } else if (select < 1 / gammaLimit) {
    select = 1 / gammaLimit;
  }
  return std::isfinite(select) ? select : 1.0;
}

}  // namespace

// Least squares line through n points. The points (0, 1) and (1, 3) give d = 1, slope 2 and
// intercept 1. With no points, or with d at zero because the points share one x, it returns 0 and
// leaves both outputs untouched.
SInt32 LinearMatching(const double* x, const double* y, SInt32 n, double* slope,
                      double* intercept) {
  if (n < 1) return 0;
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (SInt32 i = 0; i < n; ++i) {
    sx += x[i], sy += y[i], sxy += x[i] * y[i], sxx += x[i] * x[i];
  }
  const double d = n * sxx - sx * sx;
  if (d == 0) return 0;
  *slope = (n * sxy - sx * sy) / d;
  *intercept = (sy * sxx - sx * sxy) / d;
  return 1;
}

// Lets the two points cut off at most 128 levels together and returns true when it had to step in.
// The smaller cut stays and the larger gives way: lo 20 and hi 100 cut 175, so hi becomes 255 -
// (128 - 20) = 147. Crossed points fall back to the full range.
bool ClampClipLevels(SInt32& lo, SInt32& hi) {
  if (lo < 0) lo = 0;
  if (hi > 255) hi = 255;
  if (lo > hi) lo = 0, hi = 255;
  if ((255 - hi) + lo <= 128) return false;
  if (255 - hi > lo) {
    hi = 255 - (128 - lo);
  } else {
    lo = 128 - (255 - hi);
  }
  return true;
}

UInt32 AnalyzeGammaPhoto_ver10(const UInt32* histogram, UInt32 count, UInt16 p01, UInt16 p02,
                               UInt16 p03, UInt16 p04, UInt16 p05, UInt16 p06, float f1,
                               double* resultGamma, UInt16* resultHighlight, UInt16* resultShadow) {
  SInt32 clipLight = Trunc32(double(f1) * (double(count) * p05));
  SInt32 clipShadow = Trunc32(double(f1) * (double(count) * p06));
  // A threshold of zero would be met at level 0 even when that level is empty, so at least one
  // pixel counts.
  if (clipLight < 1) clipLight = 1;
  if (clipShadow < 1) clipShadow = 1;

  UInt32 sum[256];
  UInt32 running = 0;
  SInt32 lo = -1, hi = -1;
  for (int i = 0; i < 256; ++i) {
    running += histogram[i];
    sum[i] = running;
    if (lo < 0 && SInt32(running) >= clipShadow) lo = i;
    if (hi < 0 && SInt32(running) >= SInt32(count) - clipLight) hi = i;
  }
  if (lo < 0) lo = 0;
  if (hi < 0) hi = 255;
  const Median m = FindMedian(sum, 256, SInt32(count >> 1));

  // Touching or adjacent points are spread, so that the stretch has a width: 100 and 100 become 99
  // and 101. At the ends of the scale fixed pairs take over.
  if (lo + 1 >= hi) {
    ++hi, --lo;
    if (hi > 255) lo = 253, hi = 255;
    if (lo < 0) lo = 0, hi = 2;
  }
  const double half = MedianLevel(sum, m, 254.999);

  const double ww = hi - lo, ll = half - lo, hh = hi - half;
  // kd exceeds 1 when the median lies in about the lowest quarter of the stretch, kl when it lies
  // in the highest. For lo 0, hi 100 and median 20, kd is the root of 40 / 21, about 1.38. Testing
  // against 1 first keeps negative values out of the root.
  double kd = (ww - 3.0 * ll) / (1 + ll);
  kd = kd < 1.0 ? 1.0 : std::sqrt(kd);
  double kl = (ww - 3.0 * hh) / (1 + hh);
  kl = kl < 1.0 ? 1.0 : std::sqrt(kl);
  // The share of each side of the median that its point cuts off. Both are taken here, before any
  // point moves, and shorten relies on that.
  const double ratioH = (255 - hi) / (255 - half), ratioL = lo / half;

  SInt32 hiEnh = hi;
  // hiEnh caps the white point in the dark classes. With lo 0, hi 100 and median 20, e is 130 and
  // hiEnh is 191. When e reaches 255, hiEnh stays at hi and the white point cannot rise.
  const SInt32 e = Trunc32(half + (hi - half) * kd);
  if (e < 255 && e - half != 0) {
    hiEnh = Trunc32(half + ((hi - half) * (255 - half) + 0.5 * (e - half)) / (e - half));
    if (hiEnh > 255) hiEnh = 255;
  }

  UInt16 code;
  // A class of 1 to 7 is imposed by the caller; with other values the picture decides. Entry 0 is
  // a filler for the index.
  static const UInt16 kForced[8] = {0, 0x3010, 0x3020, 0x3030, 0x3040, 0x3050, 0x3080, 0x3090};
  if (p04 >= 1 && p04 <= 7) {
    code = kForced[p04];
  } else if (kd > 1) {
    // These three codes share one case below, so the choice changes the returned code but not the
    // points.
    code = lo > 8 ? 0x3040 : hi > 223 ? 0x3060 : 0x3020;
  } else if (kl > 1) {
    code = hi <= 246 ? 0x3050 : lo < 32 ? 0x3070 : 0x3030;
  } else {
    code = 0x3000;
  }
  // The side that cut off the larger share is brought back to the other's.
  auto shorten = [&] {
    // With median 100, lo 50 and hi 224 the shares are 0.5 and 0.2, so lo drops to 20 and hi
    // stays.
    if (ratioL > ratioH) {
      const SInt32 c = Trunc32(half * ratioH);
      if (c < lo) lo = c;
    } else {
      const SInt32 c = Trunc32(255 - (255 - half) * ratioL);
      if (c > hi) hi = c;
    }
  };
  switch (code) {
    case 0x3020:
    case 0x3040:
    case 0x3060: {
      // Here only the white point may move: a black point lowered by shorten is put back.
      const SInt32 kept = lo;
      shorten();
      if (hiEnh < hi) hi = hiEnh;
      if (lo < kept) lo = kept;
      break;
    }
    case 0x3050: {
      const SInt32 kept = hi;
      shorten();
      // The rise of the white point is divided by kl: from 200 to 240 with kl 2 it ends at 220.
      if (hi > kept) hi = kept + Trunc32(0.5 + (hi - kept) / kl);
      break;
    }
    case 0x3080:
      break;
    case 0x3090:
      lo = 0, hi = 255;
      break;
    default:
      shorten();
      break;
  }

  // The class codes leave bit 3 clear, so it can report that the points were limited. This comes
  // before the sampling, so the fit sees the final points.
  if (ClampClipLevels(lo, hi)) code |= 8;

  double xs[24], ys[24];
  const int n = SamplePoints(sum, lo, hi, xs, ys);
  bool fitted = false;
  // Without a fit the gamma is 1.0 and the points go back to 0 and 255, whatever the class chose.
  const double gamma = FitGamma(xs, ys, n, lo, count, p01, p02, p03, &fitted);
  *resultGamma = gamma;
  *resultHighlight = fitted ? UInt16(hi) : 255;
  *resultShadow = fitted ? UInt16(lo) : 0;
  return code;
}

UInt32 AnalyzeGammaPhoto_ver11(const UInt32* histogram, UInt32 count, double d1,
                               const tagPHOTO_VER11_PARAMETERS& p, tagPHOTO_VER11_RESULT* out) {
  // Two points cut off at most 2 x 65535 and never less than nothing; a
  // tuning value past either end means the same and keeps the sums in range.
  const SInt32 limit = std::clamp<SInt32>(p.iPhotoParameter007, 0, 2 * 65535);
  auto volume = [&](SInt32 factor) {
    const SInt32 v = Trunc32(0.5 + (double(factor) * count) * d1);
    return v < 1 ? 1 : v;
  };
  // Light-end points count from the top, dark-end points from the bottom.
  enum { kHMax, kHMin, kMMax, kHTh1, kHTh2, kHTh3, kMMin, kSMax, kSMin, kSTh1, kSTh2, kSTh3, kN };
  // The order must match the enum, and entries before kMMin are the ones counted from the top.
  const SInt32 factors[kN] = {p.iPhotoParameter012, p.iPhotoParameter013, p.iPhotoParameter014,
                              p.iPhotoParameter021, p.iPhotoParameter022, p.iPhotoParameter023,
                              p.iPhotoParameter015, p.iPhotoParameter016, p.iPhotoParameter017,
                              p.iPhotoParameter031, p.iPhotoParameter032, p.iPhotoParameter033};
  SInt32 threshold[kN], level[kN];
  for (int k = 0; k < kN; ++k) {
    threshold[k] = k < kMMin ? SInt32(count) - volume(factors[k]) : volume(factors[k]);
    level[k] = -1;
  }
  SInt32 half = Trunc32(0.5 + count * 0.5);
  if (half < 1) half = 1;

  std::vector<UInt32> sum(65536);
  UInt32 running = 0;
  for (UInt32 i = 0; i < 65536; ++i) {
    running += histogram[i];
    sum[i] = running;
    for (int k = 0; k < kN; ++k) {
      if (level[k] < 0 && SInt32(running) >= threshold[k]) level[k] = SInt32(i);
    }
  }
  for (SInt32& l : level) {
    if (l < 0) l = 0;
  }
  const Median m = FindMedian(sum.data(), 65536, half);
  const double pHalf = MedianLevel(sum.data(), m, 65534.999);
  UInt32 code = 0x3080;

  // Pulls two points back so that together they cut off at most `limit`.
  auto changeLimit = [&](SInt32& hi, SInt32& lo, SInt32* rose, SInt32* fell) {
    const SInt32 maxDif = 65535 - hi, minDif = lo;
    if (maxDif + minDif <= limit) return;
    const SInt32 oldHi = hi, oldLo = lo;
    // Both cuts shrink in proportion. With limit 30000, hi 45535 and lo 40000 cut off 60000, so hi
    // rises by 10000 and lo falls to 20000. Taking lo from the rounded hi makes the sum exact, and
    // the test above rules out a zero divisor.
    hi += Trunc32(0.5 + double(maxDif + minDif - limit) * maxDif / (maxDif + minDif));
    if (hi > 65535) hi = 65535;
    lo = limit + hi - 65535;
    if (lo < 0) lo = 0;
    if (rose) *rose = hi - oldHi;
    if (fell) *fell = oldLo - lo;
    code |= 8;
  };
  SInt32 rose = 0, fell = 0;
  // The midtone pair goes first, because its shifts carry the threshold points along. The outer
  // pair is limited separately and may end up inside the midtone pair, which the two tests after
  // it undo.
  changeLimit(level[kMMax], level[kMMin], &rose, &fell);
  for (int k : {kHTh1, kHTh2, kHTh3}) level[k] = std::min<SInt32>(65535, level[k] + rose);
  for (int k : {kSTh1, kSTh2, kSTh3}) level[k] = std::max<SInt32>(0, level[k] - fell);
  changeLimit(level[kHMax], level[kSMin], nullptr, nullptr);
  if (level[kHMax] < level[kMMax]) level[kHMax] = level[kMMax];
  if (level[kSMin] > level[kMMin]) level[kSMin] = level[kMMin];

  const SInt32 hMax = level[kHMax], sMin = level[kSMin], range = hMax - sMin;
  SInt32 hMin2 = hMax, mMax2 = hMax, mMin2 = sMin, sMax2 = sMin;
  if (range > 1) {
    // Held well inside the 32-bit range: extreme tuning values only push the
    // level to the median's side, wherever it lands past 16 bits.
    auto reach = [&](SInt32 factor) {
      return std::clamp<SInt32>(Trunc32(0.9 + double(factor) * range * d1), -(1 << 24), 1 << 24);
    };
    // Each zone gets a least width as a part of the range, stopped at the median. With range
    // 60000, factor 10 and d1 0.01 the highlight zone starts no higher than hMax - 6000, unless
    // the median is above that.
    hMin2 = std::max(hMax - reach(p.iPhotoParameter063), Trunc32(0.99 + pHalf));
    mMax2 = std::max(hMax - reach(p.iPhotoParameter064), Trunc32(0.5 + pHalf));
    mMin2 = std::min(sMin + reach(p.iPhotoParameter065), Trunc32(0.5 + pHalf));
    sMax2 = std::min(sMin + reach(p.iPhotoParameter066), Trunc32(0.01 + pHalf));
  }
  auto u16 = [](SInt32 v) { return UInt16(v < 0 ? 0 : v > 65535 ? 65535 : v); };
  out->ResultHighlightMax = u16(hMax);
  out->ResultShadowMin = u16(sMin);
  out->ResultHighlightMin = u16(std::min(level[kHMin], hMin2));
  out->ResultMidtoneMax = u16(std::min(level[kMMax], mMax2));
  out->ResultMidtoneMin = u16(std::max(level[kMMin], mMin2));
  out->ResultShadowMax = u16(std::max(level[kSMax], sMax2));

  double xs[24], ys[24];
  // Large volumes can make the midtone points cross, while the sampling needs lo at or below hi.
  const SInt32 lo = std::min(level[kMMin], level[kMMax]), hi = std::max(level[kMMin], level[kMMax]);
  const int n = SamplePoints(sum.data(), lo, hi, xs, ys);
  bool fitted = false;
  // A negative setting would turn into a huge unsigned one, and a limit of zero would force the
  // gamma to zero.
  out->ResultGamma = FitGamma(xs, ys, n, lo, count, UInt32(std::max(0, p.iPhotoParameter001)),
                              UInt32(std::max(0, p.iPhotoParameter002)),
                              UInt32(std::max(1, p.iPhotoParameter003)), &fitted);

  // The geometric mean of two gaps, scaled by the factor: gaps of 4 and 9 levels give 6. Crossed
  // levels count as a gap of 1.
  auto width = [&](SInt32 factor, SInt32 a, SInt32 b, SInt32 c) {
    const double w1 = std::max(1, a - b + 1), w2 = std::max(1, b - c + 1);
    return std::clamp<SInt32>(Trunc32(double(factor) * Trunc32(std::sqrt(w1 * w2)) * d1),
                              -(1 << 24), 1 << 24);
  };
  out->ResultCatchlight =
      u16(level[kHTh1] + width(p.iPhotoParameter024, level[kHTh1], level[kHTh2], level[kHTh3]));
  // The levels are passed in mirrored order, so the gaps come out positive at the dark end too,
  // and the width is taken downwards.
  out->ResultSolid =
      u16(level[kSTh1] - width(p.iPhotoParameter034, level[kSTh3], level[kSTh2], level[kSTh1]));
  return code;
}
