// The six restoration steps: colour tone, black balance, white balance,
// contrast, highlight and shadow, shine. Each analysis measures the analysis
// area as the earlier steps left it and writes its part of the work-area
// record; each line routine reads only the record.
//
// Module state: dwRGB_Hist, the highlight and shadow histograms (one
// analysis at a time), and per thread the cached channel tables of the line
// routines.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "correction/colorrestore/ColorRestoreInternal.h"

using namespace gercc;

namespace {

std::uint32_t dwRGB_Hist[65536][3];

// Samples of 8 or 16 bits, little-endian, read and written in place.
struct Sample8 {
  static std::uint32_t Get(const std::uint8_t* p, int c) { return p[c]; }
  static void Set(std::uint8_t* p, int c, std::uint32_t v) { p[c] = std::uint8_t(v); }
  static constexpr std::uint32_t kPixel = 3;
};
struct Sample16 {
  static std::uint32_t Get(const std::uint8_t* p, int c) {
    return std::uint32_t(p[2 * c] | p[2 * c + 1] << 8);
  }
  static void Set(std::uint8_t* p, int c, std::uint32_t v) {
    p[2 * c] = std::uint8_t(v);
    p[2 * c + 1] = std::uint8_t(v >> 8);
  }
  static constexpr std::uint32_t kPixel = 6;
};

// Calls f(r, g, b) for every pixel of the area.
template <class S, class F>
void ForEachPixel(const tagGERCC_IMAGE_INFO& area, const void* first, F&& f) {
  const auto* row = static_cast<const std::uint8_t*>(first) + area.firstPixelOffset;
  for (std::uint32_t y = 0; y < area.height; ++y, row += area.bytesPerRow) {
    const std::uint8_t* p = row;
    for (std::uint32_t x = 0; x < area.width; ++x, p += S::kPixel)
      f(S::Get(p, 0), S::Get(p, 1), S::Get(p, 2));
  }
}

template <class F>
void ForEach(const tagGERCC_IMAGE_INFO& area, const void* first, F&& f) {
  if (area.bits == 16)
    ForEachPixel<Sample16>(area, first, f);
  else
    ForEachPixel<Sample8>(area, first, f);
}

// Within lo and hi, whatever the limits a damaged work area holds.
double Limit(double v, double lo, double hi) {
  return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(lo)), _mm_set_sd(hi)));
}

double Luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

std::uint32_t LumaIndex(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t max) {
  return ToSample(Luma(r, g, b), max);
}

double Pixels(const tagGERCC_IMAGE_INFO& area) { return double(area.width) * area.height; }

std::uint32_t MaxOf(const tagGERCC_IMAGE_INFO& area) { return area.bits == 16 ? 65535 : 255; }

// The luma histogram of black and white balance; null when there is no memory.
std::unique_ptr<std::uint32_t[]> LumaHistogram(std::uint32_t levels) {
  return std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[levels]());
}

// Keeps the red and blue means within their differences of green.
void HoldToGreen(std::uint64_t& r, std::uint64_t g, std::uint64_t& b, std::uint64_t redDiff,
                 std::uint64_t blueDiff) {
  r = std::min(r, g + redDiff);
  b = std::min(b, g + blueDiff);
  if (g >= redDiff) r = std::max(r, g - redDiff);
  if (g >= blueDiff) b = std::max(b, g - blueDiff);
}

}  // namespace

extern "C" {

std::uint8_t ViewColorToneBalance(const tagGERCC_PARAM* p, tagGERCC_RC_BIT_INFO_DAT* r,
                                  const tagGERCC_IMAGE_INFO* area, const void* first) {
  struct Level {
    std::uint64_t neutral[3], neutralCount, colour[3], colourCount;
  };
  auto levels = std::unique_ptr<Level[]>(new (std::nothrow) Level[256]());
  if (!levels) return kGerccBadArgument;
  std::uint32_t sectors[6] = {};
  std::uint64_t neutralTotal = 0;
  const unsigned shift = area->bits == 16 ? 8 : 0;
  const double nu = p->dwNeutralU, nv = p->dwNeutralV;
  ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    R >>= shift, G >>= shift, B >>= shift;
    double y, u, v;
    RGBtoYUV(R, G, B, &y, &u, &v);
    Level& l = levels[ToSample(y, 255)];
    if (-nu < u && u < nu && -nv < v && v < nv) {
      l.neutral[0] += R, l.neutral[1] += G, l.neutral[2] += B;
      ++l.neutralCount;
      ++neutralTotal;
    } else {
      l.colour[0] += R, l.colour[1] += G, l.colour[2] += B;
      ++l.colourCount;
    }
    std::int32_t h, light, sat;
    RGBtoHLS(std::int32_t(R), std::int32_t(G), std::int32_t(B), &h, &light, &sat);
    const int sector = h >= 31 && h <= 330 ? (h - 31) / 60 : 5;
    ++sectors[sector];
  });

  const double pixels = Pixels(*area);
  const double grayShare = 100.0 * double(neutralTotal) / pixels;
  std::qsort(sectors, 6, sizeof sectors[0], Minus_DW);
  const double hueShare = 100.0 * (double(sectors[0]) + sectors[1] + sectors[2]) / pixels;
  double divisor = 1;
  if (!(p->dwHueLevel2 > hueShare || p->dwGrayLevel1 > grayShare))
    divisor = hueShare / p->dwToneDivisor;
  // A divisor of 0 (no pixel in the rarer hues, or none to divide by) would
  // make the correction unbounded: the table is then taken as it is.
  if (!(divisor > 0) || !std::isfinite(divisor)) divisor = 1;

  if (p->dwGrayLevel2 <= grayShare || p->dwGrayLevel1 > grayShare) {
    for (int n = 0; n < 256; ++n) {
      Level& l = levels[n];
      for (int c = 0; c < 3; ++c) l.colour[c] += l.neutral[c];
      l.colourCount += l.neutralCount;
    }
  }
  std::uint32_t table[256][3] = {};
  std::uint64_t total[3] = {}, count = 0;
  for (int n = 0; n < 256; ++n) {
    const Level& l = levels[n];
    for (int c = 0; c < 3; ++c) {
      total[c] += l.colour[c];
      if (l.colourCount) table[n][c] = std::uint32_t(l.colour[c] / l.colourCount);
    }
    count += l.colourCount;
  }
  if (count == 0) return kGerccBadArgument;
  if (p->dwSmooth != 0) {
    std::uint32_t smooth[256][3];
    for (int n = 0; n < 256; ++n) {
      const int lo = std::max(0, n - 10), hi = std::min(255, n + 10);
      for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (int k = lo; k <= hi; ++k) sum += table[k][c];
        smooth[n][c] = std::uint32_t(sum / std::uint64_t(hi - lo + 1));
      }
    }
    std::memcpy(table, smooth, sizeof table);
  }
  r->dGrayShare = grayShare;
  r->dHueShare = hueShare;
  r->dToneDivisor = divisor;
  r->dwMeanR = std::uint32_t(total[0] / count);
  r->dwMeanG = std::uint32_t(total[1] / count);
  r->dwMeanB = std::uint32_t(total[2] / count);
  std::memcpy(r->dwToneTable, table, sizeof table);
  return kGerccOK;
}

std::uint8_t ViewBlackBalance(const tagGERCC_PARAM* p, tagGERCC_RC_BIT_INFO_DAT* r,
                              const tagGERCC_IMAGE_INFO* area, const void* first) {
  const std::uint32_t max = MaxOf(*area);
  auto hist = LumaHistogram(max + 1);
  if (!hist) return kGerccBadArgument;
  std::uint64_t sum[3] = {}, dark = 0;
  const std::uint32_t level = p->dwBlackLevel;
  ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    ++hist[LumaIndex(R, G, B, max)];
    if (R <= level && G <= level && B <= level) {
      sum[0] += R, sum[1] += G, sum[2] += B;
      ++dark;
    }
  });
  const double pixels = Pixels(*area);
  if (!(100.0 * double(dark) / pixels >= p->dwBlackMinPercent)) {
    // Too few dark pixels: the darkest share of the image stands for black.
    std::uint64_t counted = 0;
    std::uint32_t j = max;
    for (std::uint32_t n = 0; n <= max; ++n) {
      counted += hist[n];
      if (100.0 * double(counted) / pixels > p->dwBlackPercent) {
        j = n;
        break;
      }
    }
    sum[0] = sum[1] = sum[2] = dark = 0;
    ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
      if (LumaIndex(R, G, B, max) <= j) {
        sum[0] += R, sum[1] += G, sum[2] += B;
        ++dark;
      }
    });
  }
  std::uint64_t mr = dark ? sum[0] / dark : 0, mg = dark ? sum[1] / dark : 0,
                mb = dark ? sum[2] / dark : 0;
  HoldToGreen(mr, mg, mb, p->dwBlackRedDiff, p->dwBlackBlueDiff);
  r->dwBlackR = std::uint32_t(std::min<std::uint64_t>(max, mr));
  r->dwBlackRef = std::uint32_t(mg);
  r->dwBlackB = std::uint32_t(std::min<std::uint64_t>(max, mb));
  return kGerccOK;
}

std::uint8_t ViewWhiteBalance(const tagGERCC_PARAM* p, tagGERCC_RC_BIT_INFO_DAT* r,
                              const tagGERCC_IMAGE_INFO* area, const void* first) {
  const std::uint32_t max = MaxOf(*area);
  auto hist = LumaHistogram(max + 1);
  if (!hist) return kGerccBadArgument;
  std::uint64_t sum[3] = {}, bright = 0;
  double ratioR = 0, ratioB = 0;
  const std::uint32_t level = p->dwWhiteLevel;
  auto add = [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    sum[0] += R, sum[1] += G, sum[2] += B;
    ++bright;
    const double y = Luma(R, G, B);
    if (y != 0) ratioR += R / y, ratioB += B / y;
  };
  ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    ++hist[LumaIndex(R, G, B, max)];
    if (R >= level && G >= level && B >= level) add(R, G, B);
  });
  const double pixels = Pixels(*area);
  if (!(100.0 * double(bright) / pixels >= p->dwWhiteMinPercent)) {
    // Too few bright pixels: the brightest share of the image stands for white.
    std::uint64_t counted = 0;
    std::uint32_t k = 0;
    for (std::uint32_t n = max + 1; n-- > 0;) {
      counted += hist[n];
      if (100.0 * double(counted) / pixels > p->dwWhitePercent) {
        k = n;
        break;
      }
    }
    sum[0] = sum[1] = sum[2] = bright = 0;
    ratioR = ratioB = 0;
    ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
      if (LumaIndex(R, G, B, max) >= k) add(R, G, B);
    });
  }
  std::uint64_t mr = bright ? sum[0] / bright : 0, mg = bright ? sum[1] / bright : 0,
                mb = bright ? sum[2] / bright : 0;
  HoldToGreen(mr, mg, mb, p->dwWhiteRedDiff, p->dwWhiteBlueDiff);
  mr = std::min<std::uint64_t>(mr, max);
  mb = std::min<std::uint64_t>(mb, max);
  const double yw = std::trunc(Luma(double(mr), double(mg), double(mb)));
  double gainR = 1, gainB = 1;
  if (ratioR != 0 && ratioB != 0) {
    // A channel whose mean is 0 cannot be scaled toward white: it keeps its gain of 1.
    if (mr != 0) gainR = (2.0 * mg + (p->dWhiteU + p->dWhiteV) * yw) / (2.0 * mr);
    if (mb != 0) gainB = (2.0 * mg + (p->dWhiteU - p->dWhiteV) * yw) / (2.0 * mb);
    gainR = std::clamp(gainR, 0.0, 10.0);
    gainB = std::clamp(gainB, 0.0, 10.0);
  }
  r->dWhiteGainR = gainR;
  r->dWhiteGainB = gainB;
  return kGerccOK;
}

std::uint8_t ViewContrastBalance(const tagGERCC_PARAM* p, tagGERCC_RC_BIT_INFO_DAT* r,
                                 const tagGERCC_IMAGE_INFO* area, const void* first) {
  const std::uint32_t upper = p->dwContrastUpper, lower = p->dwContrastLower;
  if (upper == 0 || upper < lower) {
    r->dPowerR = r->dPowerG = r->dPowerB = r->dContrastMean = -1;
    return kGerccOK;
  }
  std::uint64_t sum[3] = {}, count = 0;
  ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    if (R > lower && R < upper && G > lower && G < upper && B > lower && B < upper) {
      sum[0] += R, sum[1] += G, sum[2] += B;
      ++count;
    }
  });
  const double m[3] = {double(count ? sum[0] / count : p->dwContrastTargetR),
                       double(count ? sum[1] / count : p->dwContrastTargetG),
                       double(count ? sum[2] / count : p->dwContrastTargetB)};
  const double v = (m[0] + m[1] + m[2]) / 3;
  double t[3] = {double(p->dwContrastTargetR), double(p->dwContrastTargetG),
                 double(p->dwContrastTargetB)};
  if (v > t[0] && v > t[1] && v > t[2]) {
    // A light image keeps some of its lightness: the targets move up with it.
    const double half = double((MaxOf(*area) + 1) / 2);
    for (double& target : t) {
      const double moved = std::trunc(target + p->dwContrastOffset + v - half);
      target = moved > 0 ? moved : 0;
    }
  }
  const double u = upper;
  // A target or mean of 0 has no exponent: that channel keeps its samples.
  auto power = [u](double target, double mean) {
    if (mean == u || !(target > 0) || !(mean > 0)) return 1.0;
    return std::log(target / u) / std::log(mean / u);
  };
  double powers[3];
  for (int c = 0; c < 3; ++c)
    powers[c] = p->dwContrastPerChannel != 0 ? power(t[c], m[c]) : power(t[c], v);
  r->dPowerR = powers[0];
  r->dPowerG = powers[1];
  r->dPowerB = powers[2];
  r->dContrastMean = v;
  return kGerccOK;
}

std::uint8_t ViewHighShadowBalance(const tagGERCC_PARAM* p, tagGERCC_RC_BIT_INFO_DAT* r,
                                   const tagGERCC_IMAGE_INFO* area, const void* first) {
  const std::uint32_t max = MaxOf(*area);
  std::memset(dwRGB_Hist, 0, sizeof(dwRGB_Hist[0]) * (max + 1));
  ForEach(*area, first, [&](std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    ++dwRGB_Hist[R][0];
    ++dwRGB_Hist[G][1];
    ++dwRGB_Hist[B][2];
  });
  const std::uint32_t top = std::min(p->dwHighShadowUpper, max);
  const std::uint32_t bottom = std::min(p->dwHighShadowLower, max);
  // Highlight and shadow points of one histogram (a channel, or all three
  // summed when channels is 3).
  auto points = [&](int channel, int channels, double highPercent, double shadowPercent,
                    std::uint32_t* high, std::uint32_t* shadow) {
    auto count = [&](std::uint32_t level) {
      std::uint64_t c = 0;
      for (int k = channel; k < channel + channels; ++k) c += dwRGB_Hist[level][k];
      return c;
    };
    std::uint64_t n = 0;
    for (std::uint32_t level = bottom; level <= top; ++level) n += count(level);
    std::uint32_t h = top, s = bottom;
    if (top >= bottom) {
      const double highWanted = std::trunc(double(n) * highPercent / 100);
      const double shadowWanted = std::trunc(double(n) * shadowPercent / 100);
      std::uint64_t run = 0;
      h = bottom;
      for (std::uint32_t level = top + 1; level-- > bottom;) {
        run += count(level);
        if (double(run) >= highWanted) {
          h = level;
          break;
        }
      }
      run = 0;
      s = top;
      for (std::uint32_t level = bottom; level <= top; ++level) {
        run += count(level);
        if (double(run) >= shadowWanted) {
          s = level;
          break;
        }
      }
    }
    if (s >= h) {
      if (h < max) {
        s = h;
        ++h;
      } else {
        s = max - 1;
      }
    }
    *high = h;
    *shadow = s;
  };
  std::uint32_t* highs[3] = {&r->dwHighR, &r->dwHighG, &r->dwHighB};
  std::uint32_t* shadows[3] = {&r->dwShadowR, &r->dwShadowG, &r->dwShadowB};
  if (p->dwHighShadowPerChannel != 0) {
    const double hp[3] = {p->dHighPercentR, p->dHighPercentG, p->dHighPercentB};
    const double sp[3] = {p->dShadowPercentR, p->dShadowPercentG, p->dShadowPercentB};
    for (int c = 0; c < 3; ++c) {
      std::uint32_t h, s;
      points(c, 1, hp[c], sp[c], &h, &s);
      *highs[c] = h;
      *shadows[c] = s;
    }
  } else {
    std::uint32_t h, s;
    points(0, 3, p->dHighPercentR, p->dShadowPercentR, &h, &s);
    for (int c = 0; c < 3; ++c) {
      *highs[c] = h;
      *shadows[c] = s;
    }
  }
  return kGerccOK;
}

}  // extern "C"

namespace gercc {

namespace {

// The colour tone of the pixels at p and p + one pixel.
template <class S>
void TonePair(const ToneLanes& t, std::uint8_t* p) {
  constexpr bool k16 = S::kPixel == 6;
  std::uint8_t* q = p + S::kPixel;
  const auto k = [](double v) { return _mm_set1_pd(v); };
  const __m128d R0 = _mm_set_pd(S::Get(q, 0), S::Get(p, 0));
  const __m128d G0 = _mm_set_pd(S::Get(q, 1), S::Get(p, 1));
  const __m128d B0 = _mm_set_pd(S::Get(q, 2), S::Get(p, 2));
  __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(k(0.299), R0), _mm_mul_pd(k(0.587), G0)),
                         _mm_mul_pd(k(0.114), B0));
  __m128d u = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(k(0.511), R0), _mm_mul_pd(k(0.428), G0)),
                         _mm_mul_pd(k(0.083), B0));
  __m128d v = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(k(-0.172), R0), _mm_mul_pd(k(0.339), G0)),
                         _mm_mul_pd(k(0.511), B0));
  const __m128d zero = _mm_setzero_pd(), one = k(1.0);
  std::uint32_t n0, n1;
  // The row's luma: at 16 bits from the samples' top bytes.
  __m128d luma = y;
  if (k16) {
    // Exact: a power of two.
    y = _mm_mul_pd(y, k(1.0 / 256));
    u = _mm_mul_pd(u, k(1.0 / 256));
    v = _mm_mul_pd(v, k(1.0 / 256));
    const auto top = [&](int c) { return _mm_set_pd(S::Get(q, c) >> 8, S::Get(p, c) >> 8); };
    luma = _mm_add_pd(_mm_add_pd(_mm_mul_pd(k(0.299), top(0)), _mm_mul_pd(k(0.587), top(1))),
                      _mm_mul_pd(k(0.114), top(2)));
  }
  const __m128i n = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(luma, zero), k(255.0)));
  n0 = std::uint32_t(_mm_cvtsi128_si32(n));
  n1 = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(n, 4)));
  __m128d tu = _mm_set_pd(t.ut[n1], t.ut[n0]), tv = _mm_set_pd(t.vt[n1], t.vt[n0]);
  const __m128d sign = k(-0.0);
  const __m128d au = _mm_andnot_pd(sign, u), av = _mm_andnot_pd(sign, v);
  const auto pick = [](__m128d on, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(on, a), _mm_andnot_pd(on, b));
  };
  if (t.blend) {
    const __m128d reach =
        _mm_mul_pd(_mm_add_pd(_mm_andnot_pd(sign, tu), _mm_andnot_pd(sign, tv)), k(t.blendFactor));
    const __m128d sum = _mm_add_pd(au, av);
    const __m128d g = _mm_div_pd(sum, reach), rest = _mm_sub_pd(one, g);
    const __m128d on = _mm_and_pd(_mm_or_pd(_mm_cmpneq_pd(tu, zero), _mm_cmpneq_pd(tv, zero)),
                                  _mm_cmplt_pd(sum, reach));
    const __m128d bu = _mm_add_pd(_mm_mul_pd(rest, u), _mm_mul_pd(g, tu));
    const __m128d bv = _mm_add_pd(_mm_mul_pd(rest, v), _mm_mul_pd(g, tv));
    tu = pick(on, bu, tu);
    tv = pick(on, bv, tv);
  }
  if (t.nearGrey) {
    tu = pick(_mm_cmpgt_pd(k(t.limitU), au), _mm_div_pd(_mm_mul_pd(tu, au), k(t.limitU)), tu);
    tv = pick(_mm_cmpgt_pd(k(t.limitV), av), _mm_div_pd(_mm_mul_pd(tv, av), k(t.limitV)), tv);
  }
  if (t.towardMean) {
    const __m128d s = _mm_add_pd(au, av);
    const __m128d all = _mm_cmpge_pd(s, k(t.meanChroma));
    const __m128d keep = _mm_sub_pd(one, _mm_div_pd(s, k(t.meanChroma)));
    tu = pick(all, zero, _mm_mul_pd(tu, keep));
    tv = pick(all, zero, _mm_mul_pd(tv, keep));
  }
  if (t.halve) {
    tu = _mm_mul_pd(tu, k(0.5));
    tv = _mm_mul_pd(tv, k(0.5));
  }
  const __m128d scale = k(t.scale), lo = k(t.chromaMin), hi = k(t.chromaMax);
  u = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_sub_pd(u, tu), scale), lo), hi);
  v = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_sub_pd(v, tv), scale), lo), hi);
  const __m128d ys = _mm_mul_pd(y, scale);
  const auto sample = [&](__m128d x) {
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, zero), k(t.max)));
  };
  const __m128i c[3] = {
      sample(_mm_add_pd(ys, _mm_mul_pd(k(1.371), u))),
      sample(_mm_sub_pd(_mm_sub_pd(ys, _mm_mul_pd(k(0.698), u)), _mm_mul_pd(k(0.336), v))),
      sample(_mm_add_pd(ys, _mm_mul_pd(k(1.732), v)))};
  for (int ch = 0; ch < 3; ++ch) {
    S::Set(p, ch, std::uint32_t(_mm_cvtsi128_si32(c[ch])));
    S::Set(q, ch, std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(c[ch], 4))));
  }
}

// Line samples as doubles for the tone and shine passes.
template <class S>
void ToneLineOf(const ToneTerms& terms, std::uint32_t width, std::uint8_t* line) {
  constexpr bool k16 = S::kPixel == 6;
  const ToneLanes& t = terms.lanes;
  const double* ut = terms.ut;
  const double* vt = terms.vt;
  const bool blend = t.blend, nearGrey = t.nearGrey, towardMean = t.towardMean, halve = t.halve;
  const bool opposite = terms.opposite;
  const double limitU = t.limitU, limitV = t.limitV, meanChroma = t.meanChroma, scale = t.scale;
  const std::uint32_t max = std::uint32_t(t.max);
  std::uint8_t* p = line;
  std::uint32_t x = 0;
  // Two pixels at a time, one in each lane, through the same operations in
  // the same order as the loop below, so the same samples; not with the
  // opposite-colour damping, which takes an exponential a pixel.
  if (!opposite)
    for (; x + 1 < width; x += 2, p += 2 * S::kPixel) TonePair<S>(t, p);
  for (; x < width; ++x, p += S::kPixel) {
    const double R0 = S::Get(p, 0), G0 = S::Get(p, 1), B0 = S::Get(p, 2);
    double y = 0.299 * R0 + 0.587 * G0 + 0.114 * B0;
    double u = 0.511 * R0 - 0.428 * G0 - 0.083 * B0;
    double v = -0.172 * R0 - 0.339 * G0 + 0.511 * B0;
    if (k16) y /= 256, u /= 256, v /= 256;
    // The row is found as the analysis counted the pixel: from its samples'
    // top bytes. y / 256 runs up to a level higher (65535 is 255 x 257) and
    // would miss the row of a flat area.
    const std::uint32_t n =
        k16 ? ToSample(Luma(S::Get(p, 0) >> 8, S::Get(p, 1) >> 8, S::Get(p, 2) >> 8), 255)
            : ToSample(y, 255);
    double tu = ut[n], tv = vt[n];
    const double au = std::fabs(u), av = std::fabs(v);
    if (blend && (tu != 0 || tv != 0)) {
      const double reach = (std::fabs(tu) + std::fabs(tv)) * t.blendFactor;
      if (au + av < reach) {
        const double g = (au + av) / reach;
        tu = (1 - g) * u + g * tu;
        tv = (1 - g) * v + g * tv;
      }
    }
    if (nearGrey) {
      if (limitU > au) tu = tu * au / limitU;
      if (limitV > av) tv = tv * av / limitV;
    }
    if (towardMean) {
      const double s = au + av;
      if (s >= meanChroma) {
        tu = tv = 0;
      } else {
        tu *= 1 - s / meanChroma;
        tv *= 1 - s / meanChroma;
      }
    }
    if (opposite) {
      if (u * tu < 0) tu *= std::exp(-au / std::fabs(tu));
      if (v * tv < 0) tv *= std::exp(-av / std::fabs(tv));
    }
    if (halve) tu /= 2, tv /= 2;
    u = Limit((u - tu) * scale, t.chromaMin, t.chromaMax);
    v = Limit((v - tv) * scale, t.chromaMin, t.chromaMax);
    const double ys = y * scale;
    S::Set(p, 0, ToSample(ys + 1.371 * u, max));
    S::Set(p, 1, ToSample(ys - 0.698 * u - 0.336 * v, max));
    S::Set(p, 2, ToSample(ys + 1.732 * v, max));
  }
}

// v truncated toward zero; beyond +-2^31 (a damaged factor) it is held
// there, which still puts the sample at 0 or the top.
inline double Truncated(double v) {
  __m128d x = _mm_max_sd(_mm_set_sd(v), _mm_set_sd(-2147483648.0));
  x = _mm_min_sd(x, _mm_set_sd(2147483647.0));
  return double(_mm_cvttsd_si32(x));
}

template <class S>
void ShineLineOf(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t width, std::uint8_t* line) {
  const std::uint32_t max = MaxSample(r, S::kPixel == 6 ? 16 : 8);
  const double f[3] = {r.dShineR, r.dShineG, r.dShineB};
  std::uint8_t* p = line;
  std::uint32_t x = 0;
  // Two pixels at a time, one in each lane, as the loop below does them.
  for (; x + 1 < width; x += 2, p += 2 * S::kPixel) {
    std::uint8_t* q = p + S::kPixel;
    const auto k = [](double v) { return _mm_set1_pd(v); };
    __m128d c[3];
    for (int ch = 0; ch < 3; ++ch) c[ch] = _mm_set_pd(S::Get(q, ch), S::Get(p, ch));
    const __m128d luma =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(k(0.299), c[0]), _mm_mul_pd(k(0.587), c[1])),
                   _mm_mul_pd(k(0.114), c[2]));
    const __m128d y = _mm_cvtepi32_pd(_mm_cvttpd_epi32(luma));
    for (int ch = 0; ch < 3; ++ch) {
      __m128d shift = _mm_mul_pd(_mm_sub_pd(c[ch], y), k(f[ch]));
      shift = _mm_min_pd(_mm_max_pd(shift, k(-2147483648.0)), k(2147483647.0));
      shift = _mm_cvtepi32_pd(_mm_cvttpd_epi32(shift));
      const __m128i v = _mm_cvttpd_epi32(
          _mm_min_pd(_mm_max_pd(_mm_add_pd(y, shift), _mm_setzero_pd()), k(double(max))));
      S::Set(p, ch, std::uint32_t(_mm_cvtsi128_si32(v)));
      S::Set(q, ch, std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 4))));
    }
  }
  for (; x < width; ++x, p += S::kPixel) {
    const std::uint32_t c[3] = {S::Get(p, 0), S::Get(p, 1), S::Get(p, 2)};
    const double y = double(std::int32_t(Luma(c[0], c[1], c[2])));
    for (int k = 0; k < 3; ++k) S::Set(p, k, ToSample(y + Truncated((c[k] - y) * f[k]), max));
  }
}

// At 8 bits a pixel's shine takes its luma's three products and, per channel,
// the shifted difference from the luma, -255 to 255: tables of both, per
// thread, made again when the factors change. The same sums in the same
// order, so the same samples as above.
struct ShineTables {
  double f[3] = {};
  bool valid = false;
  double luma[3][256];
  double shift[3][511];
};

template <>
void ShineLineOf<Sample8>(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t width,
                          std::uint8_t* line) {
  const std::uint32_t max = MaxSample(r, 8);
  const double f[3] = {r.dShineR, r.dShineG, r.dShineB};
  thread_local ShineTables t;
  if (!t.valid || std::memcmp(t.f, f, sizeof f) != 0) {
    constexpr double kWeights[3] = {0.299, 0.587, 0.114};
    for (int k = 0; k < 3; ++k) {
      for (int v = 0; v < 256; ++v) t.luma[k][v] = kWeights[k] * v;
      for (int d = -255; d <= 255; ++d) t.shift[k][d + 255] = Truncated(d * f[k]);
    }
    std::memcpy(t.f, f, sizeof f);
    t.valid = true;
  }
  std::uint8_t* p = line;
  for (std::uint32_t x = 0; x < width; ++x, p += 3) {
    const std::int32_t c0 = p[0], c1 = p[1], c2 = p[2];
    const std::int32_t y = std::int32_t(t.luma[0][c0] + t.luma[1][c1] + t.luma[2][c2]);
    const double yd = y;
    p[0] = std::uint8_t(ToSample(yd + t.shift[0][c0 - y + 255], max));
    p[1] = std::uint8_t(ToSample(yd + t.shift[1][c1 - y + 255], max));
    p[2] = std::uint8_t(ToSample(yd + t.shift[2][c2 - y + 255], max));
  }
}

template <class S>
void CurvesLineOf(const std::uint16_t (*table)[65536], std::uint32_t width, std::uint8_t* line) {
  std::uint8_t* p = line;
  for (std::uint32_t x = 0; x < width; ++x, p += S::kPixel) {
    S::Set(p, 0, table[0][S::Get(p, 0)]);
    S::Set(p, 1, table[1][S::Get(p, 1)]);
    S::Set(p, 2, table[2][S::Get(p, 2)]);
  }
}

// Whether the contrast step runs at all (its powers may still leave a
// channel as it is).
bool ContrastOn(const tagGERCC_RC_BIT_INFO_DAT& r, unsigned mask) {
  return mask & kCurveContrast && r.dwContrastUpper != 0 && r.dwContrastUpper >= r.dwContrastLower;
}

// Channel c's highlight and shadow points and their targets (the targets
// signed), as the step reads them.
struct HighShadowPoints {
  double s, h, t0, t1;
};
HighShadowPoints PointsOf(const tagGERCC_RC_BIT_INFO_DAT& r, int c) {
  const int k = r.dwHighShadowPerChannel != 0 ? c : 0;
  const std::uint32_t highs[3] = {r.dwHighR, r.dwHighG, r.dwHighB};
  const std::uint32_t shadows[3] = {r.dwShadowR, r.dwShadowG, r.dwShadowB};
  const std::uint32_t t1s[3] = {r.dwHighTargetR, r.dwHighTargetG, r.dwHighTargetB};
  const std::uint32_t t0s[3] = {r.dwShadowTargetR, r.dwShadowTargetG, r.dwShadowTargetB};
  return {double(shadows[k]), double(highs[k]), double(std::int32_t(t0s[k])),
          double(std::int32_t(t1s[k]))};
}

// What the switched-on channel steps make of sample v of channel c.
std::uint32_t CurveValue(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t max, unsigned mask, int c,
                         std::uint32_t v) {
  if (mask & kCurveBlack && c != 1) {
    const std::int64_t shifted =
        std::int64_t(v) + r.dwBlackRef - (c == 0 ? r.dwBlackR : r.dwBlackB);
    v = std::uint32_t(std::clamp<std::int64_t>(shifted, 0, max));
  }
  if (mask & kCurveWhite && c != 1) v = ToSample(v * (c == 0 ? r.dWhiteGainR : r.dWhiteGainB), max);
  if (ContrastOn(r, mask)) {
    const double u = r.dwContrastUpper;
    const double power = c == 0 ? r.dPowerR : c == 1 ? r.dPowerG : r.dPowerB;
    // An exponent of 1 keeps the channel exactly: u * (v / u) may round below v.
    if (power != 1.0) v = ToSample(u * std::pow(v / u, power), max);
  }
  if (mask & kCurveHighShadow) {
    const HighShadowPoints q = PointsOf(r, c);
    v = ToSample(q.t0 + (v - q.s) * (q.t1 - q.t0) / (q.h - q.s), max);
  }
  return v;
}

// The record's fields the channel steps read, as the cache's key.
struct CurveKey {
  std::uint32_t bits, mask, max;
  std::uint32_t black[3];
  double white[2];
  std::uint32_t upper, lower;
  double powers[3];
  std::uint32_t points[6];
  std::uint32_t targets[6];
  std::uint32_t perChannel;
};

struct CurveCache {
  bool valid = false;
  CurveKey key;
  // The tables' steps as arithmetic, on where they give every entry.
  bool stepsOn = false;
  CurveSteps steps;
  // Samples met under a key the tables do not hold yet: the tables are made
  // once that many samples would have paid for them.
  CurveKey pending;
  std::uint64_t pendingSamples = 0;
  std::uint16_t table[3][65536];
};

// The switched-on channel steps as CurveSteps, unless contrast changes a
// channel (its power is not among those operations).
bool StepsOf(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t max, unsigned mask,
             CurveSteps* steps) {
  if (ContrastOn(r, mask) && (r.dPowerR != 1.0 || r.dPowerG != 1.0 || r.dPowerB != 1.0))
    return false;
  for (int c = 0; c < 3; ++c) {
    steps->shift[c] = 0, steps->gain[c] = 1, steps->slope[c] = 1, steps->offset[c] = 0;
    if (mask & kCurveBlack && c != 1)
      steps->shift[c] =
          double(std::int64_t(r.dwBlackRef) - std::int64_t(c == 0 ? r.dwBlackR : r.dwBlackB));
    if (mask & kCurveWhite && c != 1) steps->gain[c] = c == 0 ? r.dWhiteGainR : r.dWhiteGainB;
    steps->reach[c] = std::min(max * steps->gain[c], double(max));
    if (mask & kCurveHighShadow) {
      // The step's t0 + (v - s) * (t1 - t0) / (h - s), of integers, lies at
      // least 1 / |h - s| from an integer unless it is one: half that added
      // keeps the fused sum's rounding from crossing one.
      const HighShadowPoints q = PointsOf(r, c);
      const double over = q.h - q.s;
      steps->slope[c] = (q.t1 - q.t0) / over;
      steps->offset[c] = q.t0 - q.s * steps->slope[c] + 0.5 / std::fabs(over);
    }
  }
  return true;
}

CurveKey KeyOf(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint8_t bits, unsigned mask) {
  CurveKey k;
  std::memset(&k, 0, sizeof k);
  k.bits = bits;
  k.mask = mask;
  k.max = MaxSample(r, bits);
  if (mask & kCurveBlack)
    k.black[0] = r.dwBlackR, k.black[1] = r.dwBlackRef, k.black[2] = r.dwBlackB;
  if (mask & kCurveWhite) k.white[0] = r.dWhiteGainR, k.white[1] = r.dWhiteGainB;
  if (mask & kCurveContrast) {
    k.upper = r.dwContrastUpper;
    k.lower = r.dwContrastLower;
    k.powers[0] = r.dPowerR, k.powers[1] = r.dPowerG, k.powers[2] = r.dPowerB;
  }
  if (mask & kCurveHighShadow) {
    const std::uint32_t points[6] = {r.dwHighR,   r.dwHighG,   r.dwHighB,
                                     r.dwShadowR, r.dwShadowG, r.dwShadowB};
    const std::uint32_t targets[6] = {r.dwHighTargetR,   r.dwHighTargetG,   r.dwHighTargetB,
                                      r.dwShadowTargetR, r.dwShadowTargetG, r.dwShadowTargetB};
    std::memcpy(k.points, points, sizeof points);
    std::memcpy(k.targets, targets, sizeof targets);
    k.perChannel = r.dwHighShadowPerChannel != 0;
  }
  return k;
}

}  // namespace

double CurveStepsAt(const CurveSteps& steps, int c, double v, double max) {
  const auto lower = [](double a, double b) {
    return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b)));
  };
  const auto upper = [](double a, double b) {
    return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b)));
  };
  if (c != 1) v = std::trunc(lower(upper((v + steps.shift[c]) * steps.gain[c], 0), steps.reach[c]));
  return std::trunc(lower(upper(std::fma(v, steps.slope[c], steps.offset[c]), 0), max));
}

const std::uint16_t (*ChannelTables(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t width,
                                    std::uint8_t bits, unsigned mask,
                                    const CurveSteps** steps))[65536] {
  if (steps) *steps = nullptr;
  // One table set per thread, made again only when the record's values
  // change, so that a scan's lines share the tables of its first lines.
  thread_local std::unique_ptr<CurveCache> cache;
  if (!cache) cache.reset(new (std::nothrow) CurveCache());
  if (!cache) return nullptr;
  const CurveKey key = KeyOf(r, bits, mask);
  const std::uint32_t levels = bits == 16 ? 65536 : 256;
  if (!cache->valid || std::memcmp(&cache->key, &key, sizeof key) != 0) {
    if (std::memcmp(&cache->pending, &key, sizeof key) != 0) {
      std::memcpy(&cache->pending, &key, sizeof key);
      cache->pendingSamples = 0;
    }
    cache->pendingSamples += 3ull * width;
    if (cache->pendingSamples < 3ull * levels) return nullptr;
    for (int c = 0; c < 3; ++c)
      for (std::uint32_t v = 0; v < levels; ++v)
        cache->table[c][v] = std::uint16_t(CurveValue(r, key.max, mask, c, v));
    // The arithmetic serves only where it gives every entry a sample can reach.
    cache->stepsOn = bits == 16 && StepsOf(r, key.max, mask, &cache->steps);
    for (int c = 0; c < 3 && cache->stepsOn; ++c)
      for (std::uint32_t v = 0; v <= key.max && cache->stepsOn; ++v)
        cache->stepsOn = CurveStepsAt(cache->steps, c, v, key.max) == cache->table[c][v];
    std::memcpy(&cache->key, &key, sizeof key);
    cache->valid = true;
  }
  if (steps && cache->stepsOn) *steps = &cache->steps;
  return cache->table;
}

void ChannelLineWith(const std::uint16_t (*tables)[65536], const tagGERCC_RC_BIT_INFO_DAT& r,
                     std::uint32_t width, std::uint8_t bits, unsigned mask, std::uint8_t* line) {
  if (tables) {
    if (bits == 16)
      CurvesLineOf<Sample16>(tables, width, line);
    else
      CurvesLineOf<Sample8>(tables, width, line);
    return;
  }
  // Few samples so far (or no memory for the tables): the same values, sample by sample.
  const std::uint32_t max = MaxSample(r, bits);
  const std::uint32_t pixel = bits == 16 ? 6 : 3;
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint8_t* p = line + std::size_t(x) * pixel;
    for (int c = 0; c < 3; ++c) {
      if (bits == 16)
        Sample16::Set(p, c, CurveValue(r, max, mask, c, Sample16::Get(p, c)));
      else
        Sample8::Set(p, c, CurveValue(r, max, mask, c, Sample8::Get(p, c)));
    }
  }
}

void ChannelLine(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t width, std::uint8_t bits,
                 unsigned mask, std::uint8_t* line) {
  ChannelLineWith(ChannelTables(r, width, bits, mask), r, width, bits, mask, line);
}

namespace {

// Whether plain 8-bit colour tone in floats truncates as it does in doubles,
// and how near an integer a float value may lie before it might not. In
// thousandths the luma and the two differences of 8-bit samples are integers
// below 2^24, so exact in floats; the doubles' are within 2^-40 of them.
// With u = 2^-24 each float operation (a fused one included) is off by at
// most u times its result, and each constant made a float u times its size:
// - the luma (below 256) is within 512u of the doubles', the differences
//   (below 131 in size) within 264u;
// - a difference less its row (|d| <= 131 + T, T the largest row) within
//   264u, plus the row's own rounding, plus u(131 + T), and held within the
//   bounds (those that can hold, C the larger of them and 131 + T) their
//   rounding more: A in all;
// - a sample y + a*cu + b*cv (fused: y + a*cu, then that + b*cv) within
//   512u + (|a| + |b|)(A + uC), plus u times the size of each sum.
// The doubles' own rounding of the same steps is 2^-29 of the floats'. So a
// float value farther than twice that bound from every integer truncates,
// picks its row and is held at 0 or the top as the double does; the kernel
// gives nearer ones to the doubles, and white pixels their samples made here
// by the doubles. A luma that is not an integer in thousandths is at least
// 0.001 from one, so with a bound below 0.0009 only those that are integers
// are left to the doubles.
void SingleOf(const ToneTerms& terms, std::uint8_t bits, ToneSingle* s) {
  const ToneLanes& t = terms.lanes;
  const double(*uv)[2] = terms.uv;
  s->on = false;
  if (bits != 8 || !t.plain) return;
  std::uint8_t white[3] = {255, 255, 255};
  ToneLineWith(terms, 1, 8, white);
  for (int ch = 0; ch < 3; ++ch) s->white[ch] = white[ch];
  constexpr double kRowMax = 4096, kBound = 8192, u = 0x1p-24;
  double rows = 0, rowOff = 0;
  for (int n = 0; n < 256; ++n) {
    for (int k = 0; k < 2; ++k) {
      if (!(std::fabs(uv[n][k]) <= kRowMax)) return;
      const float f = float(uv[n][k]);
      (k ? s->v : s->u)[n] = f;
      rows = std::max(rows, std::fabs(uv[n][k]));
      rowOff = std::max(rowOff, std::fabs(f - uv[n][k]));
    }
  }
  // A bound beyond every difference on its own side never holds one; one
  // beyond them on the other side (or not a number) is left to the doubles.
  if (!(t.chromaMin <= kBound && t.chromaMax >= -kBound)) return;
  const double reach = 131 + rows;
  double held = 0, boundOff = 0;
  s->lo = -HUGE_VALF, s->hi = HUGE_VALF;
  if (t.chromaMin >= -kBound) {
    s->lo = float(t.chromaMin);
    held = std::fabs(t.chromaMin), boundOff = std::fabs(s->lo - t.chromaMin);
  }
  if (t.chromaMax <= kBound) {
    s->hi = float(t.chromaMax);
    held = std::max(held, std::fabs(t.chromaMax));
    boundOff = std::max(boundOff, std::fabs(s->hi - t.chromaMax));
  }
  const double most = std::max(reach, held);
  const double apart = 264 * u + rowOff + u * reach + boundOff;
  const auto sample = [&](double a, double b) {
    const double first = 256 + a * most, both = 256 + (a + b) * most;
    return 512 * u + (a + b) * (apart + u * most) + u * (b ? first + both : first);
  };
  const double worst = std::max({sample(1.371, 0), sample(0.698, 0.336), sample(1.732, 0)});
  const double near = (2 * worst + 0x1p-40) * 1.001;
  s->near = float(near);
  s->on = near < 0.0009;
}

}  // namespace

void ToneTermsOf(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint8_t bits, ToneTerms* terms) {
  for (int n = 0; n < 256; ++n) {
    double y;
    RGBtoYUV(r.dwToneTable[n][0], r.dwToneTable[n][1], r.dwToneTable[n][2], &y, &terms->ut[n],
             &terms->vt[n]);
    terms->ut[n] /= r.dToneDivisor;
    terms->vt[n] /= r.dToneDivisor;
    terms->uv[n][0] = terms->ut[n];
    terms->uv[n][1] = terms->vt[n];
  }
  double ym, um, vm;
  RGBtoYUV(r.dwMeanR, r.dwMeanG, r.dwMeanB, &ym, &um, &vm);
  const double hue = r.dHueShare, gray = r.dGrayShare;
  ToneLanes& t = terms->lanes;
  t.ut = terms->ut;
  t.vt = terms->vt;
  t.blend = r.dwHueLevel1 > hue;
  t.nearGrey = r.dwGrayLevel2 > gray;
  t.towardMean = r.dwHueLevel3 <= hue && r.dwGrayLevel1 > gray;
  terms->opposite = r.dwHueLevel2 <= hue && r.dwGrayLevel1 > gray;
  t.halve = r.dwGrayLevel1 <= gray && r.dwGrayLevel2 > gray;
  t.limitU = r.dwNeutralU * r.dChromaScale;
  t.limitV = r.dwNeutralV * r.dChromaScale;
  t.meanChroma = (std::fabs(um) + std::fabs(vm)) * r.dMeanFactor;
  t.blendFactor = r.dBlendFactor;
  t.scale = bits == 16 ? 256.0 : 1.0;
  t.chromaMin = r.dChromaMin;
  t.chromaMax = r.dChromaMax;
  t.max = MaxSample(r, bits);
  // With no damping the lanes take the rows times the scale s. s is a power
  // of two and u (a sum of sample products) is 0 or far from the smallest
  // doubles, so the double (u / s - tu) * s is the double u - s * tu; s * tu
  // overflows only where that difference times s would.
  t.plain = !t.blend && !t.nearGrey && !t.towardMean && !t.halve;
  if (t.plain)
    for (auto& row : terms->uv) row[0] *= t.scale, row[1] *= t.scale;
  SingleOf(*terms, bits, &terms->single);
}

void ToneLineWith(const ToneTerms& terms, std::uint32_t width, std::uint8_t bits,
                  std::uint8_t* line) {
  if (bits == 16)
    ToneLineOf<Sample16>(terms, width, line);
  else
    ToneLineOf<Sample8>(terms, width, line);
}

void ToneLine(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t width, std::uint8_t bits,
              std::uint8_t* line) {
  ToneTerms terms;
  ToneTermsOf(r, bits, &terms);
  ToneLineWith(terms, width, bits, line);
}

void ShineLine(const tagGERCC_RC_BIT_INFO_DAT& r, std::uint32_t width, std::uint8_t bits,
               std::uint8_t* line) {
  if (bits == 16)
    ShineLineOf<Sample16>(r, width, line);
  else
    ShineLineOf<Sample8>(r, width, line);
}

}  // namespace gercc

extern "C" {

std::uint8_t ExecColorToneBalance(const tagGERCC_RC_BIT_INFO_DAT* r, const tagGERCC_LINE_INFO* line,
                                  void* buffer) {
  ToneLine(*r, line->width, line->bits, static_cast<std::uint8_t*>(buffer));
  return kGerccOK;
}

std::uint8_t ExecBlackBalance(const tagGERCC_RC_BIT_INFO_DAT* r, const tagGERCC_LINE_INFO* line,
                              void* buffer) {
  ChannelLine(*r, line->width, line->bits, kCurveBlack, static_cast<std::uint8_t*>(buffer));
  return kGerccOK;
}

std::uint8_t ExecWhiteBalance(const tagGERCC_RC_BIT_INFO_DAT* r, const tagGERCC_LINE_INFO* line,
                              void* buffer) {
  ChannelLine(*r, line->width, line->bits, kCurveWhite, static_cast<std::uint8_t*>(buffer));
  return kGerccOK;
}

std::uint8_t ExecContrastBalance(const tagGERCC_RC_BIT_INFO_DAT* r, const tagGERCC_LINE_INFO* line,
                                 void* buffer) {
  ChannelLine(*r, line->width, line->bits, kCurveContrast, static_cast<std::uint8_t*>(buffer));
  return kGerccOK;
}

std::uint8_t ExecHighShadowBalance(const tagGERCC_RC_BIT_INFO_DAT* r,
                                   const tagGERCC_LINE_INFO* line, void* buffer) {
  ChannelLine(*r, line->width, line->bits, kCurveHighShadow, static_cast<std::uint8_t*>(buffer));
  return kGerccOK;
}

std::uint8_t ExecShineHigher(const tagGERCC_RC_BIT_INFO_DAT* r, const tagGERCC_LINE_INFO* line,
                             void* buffer) {
  ShineLine(*r, line->width, line->bits, static_cast<std::uint8_t*>(buffer));
  return kGerccOK;
}

}  // extern "C"
