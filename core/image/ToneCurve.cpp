/*
 * Builds three tone curves as double arrays that start as identity ramps, sends them through a
 * chain of in-place steps, and truncates the scaled values into the caller's result. A step reads
 * the value the earlier steps left at each level, so points and thresholds apply to already
 * changed values and the order cannot be swapped freely. The gamma step can replace its dark end
 * with a table interpolated through winding points, and the black/middle/white step reuses the
 * gamma step for its midpoint. Steps with neutral settings are mostly skipped, which keeps those
 * curves exact.
 */
#include "core/image/ToneCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// Static work areas (see the header: not reentrant).
double sRed[kMaxToneLevels];
double sGreen[kMaxToneLevels];
double sBlue[kMaxToneLevels];
UInt32 sShadowTable[kMaxToneLevels];
// A point count is a UInt8, so 256 entries hold the longest spline.
double sSplineH[256];
double sSplineD[256];

// Winding points are stored on the 16-bit scale.
constexpr double kWindingScale = 65536.0;

// trunc toward zero, clamped to 0 .. 2^32 - 1.
UInt32 Trunc32(double v) {
  // Written as a negated test so that NaN also gives 0; converting NaN or an out-of-range double
  // to an integer is undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return UInt32(v);
}

// For 256 levels the neutral points are 0, 128 and 255. They need this test because 128/255 is not
// exactly one half: the stretch would apply a gamma of about 0.994 instead of leaving the curve
// alone.
bool IsIdentityPoints(UInt32 black, UInt32 middle, UInt32 white, UInt32 n) {
  return black == 0 && white == n - 1 && middle == (white + black + 1) / 2;
}

// Reduced contrast runs before brightness, raised contrast after it. At contrast 0 every value
// becomes N/2, and brightness can still move that level (brightness 64 takes 128 to 64 for 256
// levels); the other order would wipe the brightness out.
void BrightnessAndContrast(double* curve, UInt8 brightness, UInt8 contrast, UInt32 n) {
  if (brightness == 128 && contrast == 128) return;
  if (brightness == 128) {
    MakeContrastCurve(curve, contrast, n);
  } else if (contrast == 128) {
    MakeBrightnessCurve(curve, brightness, n);
  } else if (contrast < 128) {
    MakeContrastCurve(curve, contrast, n);
    MakeBrightnessCurve(curve, brightness, n);
  } else {
    MakeBrightnessCurve(curve, brightness, n);
    MakeContrastCurve(curve, contrast, n);
  }
}

}  // namespace

void MakeGammaCurve(double* curve, double gamma, UInt32 n, const KunekuneData& winding) {
  const double s = n - 1;
  const double e = 1.0 / gamma;
  auto power = [&](double x) { return s * std::pow(x / s, e); };
  double threshold = 0;  // values below it follow the shadow table
  if (gamma > 1.0 && winding.count >= 2 && winding.count <= 15) {
    // The points in this table's units, so 8-bit and 16-bit curves agree.
    const UInt32 count = winding.count;
    // 1/256 for 256 levels, 1 for 65,536.
    const double unit = double(n) / kWindingScale;
    UInt32 points[30];
    for (UInt32 k = 0; k < count; ++k) {
      double y = kWindingScale * std::pow(double(winding.y[k]) / kWindingScale, 2.2222 / gamma);
      // The second-to-last point is put on the power curve itself, so the shadow table meets it at
      // the threshold. With gamma 1.8, x = 16384 gives y of about 30,340; for 256 levels that is
      // the point 64, 118, where the power curve is also about 118.
      if (k == count - 2) y = kWindingScale * std::pow(double(winding.x[k]) / kWindingScale, e);
      points[2 * k] = Trunc32(Trunc32(winding.x[k]) * unit);
      points[2 * k + 1] = Trunc32(Trunc32(y) * unit);
    }
    // A failed table leaves the curve a pure power curve: the shadow table
    // of an earlier computation belongs to other points.
    if (Calc_Tone_Table_Gamma(n, UInt8(count), points, n, sShadowTable) == kToneTableOk)
      threshold = points[2 * (count - 2)];
  }
  for (UInt32 i = 0; i < n; ++i) {
    double x = curve[i];
    // Each value is looked up, not its index i, because earlier steps may have moved it. With
    // threshold 0 every value takes the power branch.
    curve[i] = x >= threshold ? power(x) : sShadowTable[std::min(Trunc32(x), n - 1)];
  }
}

// Scales the curve so that the channel's grey value lands on the average: channel 120 with average
// 100 takes 240 to 200. A ratio above 1 is capped at N - 1. A zero channel has no ratio, so 0
// becomes the average and everything else the maximum.
void AdjustGBToneCurve(double* curve, UInt32 channel, UInt32 average, UInt32 n) {
  const double s = n - 1;
  if (channel == 0 && average == 0) return;
  for (UInt32 i = 0; i < n; ++i) {
    double x = curve[i];
    if (channel == 0)
      curve[i] = x == 0 ? average : s;
    else
      curve[i] = std::min(x * average / channel, s);
  }
}

void MakeBlackMidWhiteCurve(double* curve, UInt32 black, UInt32 middle, UInt32 white, UInt32 n,
                            const KunekuneData& winding) {
  // Without black < middle < white there is no span to stretch nor a middle
  // to place.
  if (!(black < middle && middle < white)) return;
  const double s = n - 1, b = black, w = white;
  for (UInt32 i = 0; i < n; ++i) {
    double x = curve[i];
    curve[i] = x <= b ? 0 : x >= w ? s : (x - b) * s / (w - b);
  }
  // Solves f^(1/gamma) = 1/2, where f is the middle's fraction of the black to white span, so the
  // middle lands halfway. For 0, 64, 255 f is 0.251 and gamma about 1.99. The guard above keeps f
  // strictly between 0 and 1, hence gamma positive and finite.
  double gamma = std::log(((double(middle) - b) * n / (w - b)) / n) / std::log(0.5);
  MakeGammaCurve(curve, gamma, n, winding);
}

void MakeBrightnessCurve(double* curve, UInt8 brightness, UInt32 n) {
  const double s = n - 1, N = n, half = n >> 1;
  if (brightness < 128) {
    const double b = brightness;
    for (UInt32 i = 0; i < n; ++i) {
      double x = curve[i];
      // Both branches give b * N / 256 at N/2, so the curve has no jump there. The strict
      // comparison matters at brightness 0, where the denominator would reach 0 at x = N/2.
      curve[i] = x < half ? b * b * N * x / (16384 * N - 32768 * x + 256 * b * x)
                          : (256 * x + b * N - 128 * N) / 256;
    }
  } else {
    // Brightening is the darkening formula measured down from white, with u running from 128
    // (neutral) to 1.
    const double u = 256 - brightness;
    for (UInt32 i = 0; i < n; ++i) {
      double y = s - curve[i];
      curve[i] = y < half ? s - u * u * N * y / (16384 * N - 32768 * y + 256 * u * y)
                          : s - (256 * y + u * N - 128 * N) / 256;
    }
  }
}

void MakeContrastCurve(double* curve, UInt8 contrast, UInt32 n) {
  const double s = n - 1, N = n, half = n >> 1, c = contrast;
  if (contrast < 128) {
    // Compresses the range around N/2: with contrast 64 and 256 levels, 0 becomes 64 and 255
    // becomes 191.5.
    for (UInt32 i = 0; i < n; ++i) curve[i] = (2 * c * curve[i] + 128 * N - c * N) / 256;
    return;
  }
  // Equals -N * (256 - c)^2, which is also d(N/2), so the centre keeps its value. Between 0 and
  // N/2 d stays negative, so the divisions are never by zero.
  const double a = N * (512 * c - c * c - 65536);
  auto d = [&](double v) { return (1024 * c - 131072) * v - c * c * N; };
  for (UInt32 i = 0; i < n; ++i) {
    double x = curve[i];
    if (x < half) {
      curve[i] = a * x / d(x);
    } else {
      double y = s - x;
      curve[i] = s - a * y / d(y);
    }
  }
}

void MakeBalanceCurve(double* curve, UInt8 balance, UInt32 n) {
  const double s = n - 1, v = balance;
  for (UInt32 i = 0; i < n; ++i) {
    double x = curve[i];
    // Equal distances from 128 give reciprocal factors: 192 multiplies by 4/3, 64 by 3/4. Only the
    // raising side can pass N - 1 and needs the cap.
    curve[i] = balance >= 128 ? std::min(x * 256 / (384 - v), s) : x * (128 + v) / 256;
  }
}

// Solves the tridiagonal system by elimination and back substitution. The x values must be
// strictly increasing, since their differences are divisors. The end values of z stay 0, which
// with two points leaves a straight line.
void maketable_Gamma(UInt8 count, const double* x, const double* y, double* z) {
  const int n = count;
  z[0] = 0;
  z[n - 1] = 0;
  if (n < 3) return;
  double* h = sSplineH;  // the eliminated diagonal
  double* d = sSplineD;  // the eliminated right-hand side
  // Forward: h[i-1] z[i-1] + 2 (h[i-1] + h[i]) z[i] + h[i] z[i+1] = slope change.
  double prevSlope = (y[1] - y[0]) / (x[1] - x[0]);
  h[0] = 0;
  d[0] = 0;
  for (int i = 1; i < n - 1; ++i) {
    double left = x[i] - x[i - 1], right = x[i + 1] - x[i];
    double slope = (y[i + 1] - y[i]) / right;
    // Row 1 has no elimination term: z[0] is 0, and h[0] is 0 and must not be a divisor.
    double diag = 2 * (left + right) - (i > 1 ? left * left / h[i - 1] : 0);
    double rhs = (slope - prevSlope) - (i > 1 ? left * d[i - 1] / h[i - 1] : 0);
    h[i] = diag;
    d[i] = rhs;
    prevSlope = slope;
  }
  // Backward.
  for (int i = n - 2; i >= 1; --i) {
    double right = x[i + 1] - x[i];
    z[i] = (d[i] - right * z[i + 1]) / h[i];
  }
}

double spline_Gamma(UInt8 count, double t, const double* x, const double* y, const double* z) {
  const int n = count;
  // The first point whose x is at or after t ends the interval used.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (x[mid] >= t)
      hi = mid;
    else
      lo = mid + 1;
  }
  // A t at or before the first point uses the first interval, and one beyond the last point
  // extends the last interval's cubic.
  int j = std::clamp(lo - 1, 0, n - 2);
  if (x[n - 1] < t) j = n - 2;
  const double width = x[j + 1] - x[j], dt = t - x[j];
  return y[j] + dt * ((y[j + 1] - y[j]) / width - (2 * z[j] + z[j + 1]) * width +
                      dt * (3 * z[j] + (z[j + 1] - z[j]) * dt / width));
}

UInt32 Calc_Tone_Table_Gamma(UInt32 inputLevels, UInt8 count, const UInt32* points,
                             UInt32 outputEntries, UInt32* table) {
  const UInt32 N = inputLevels, M = outputEntries;
  if (N < 2) return kToneTableFewLevels;
  if (count < 2) return kToneTableFewPoints;
  if (M < 2) return kToneTableFewEntries;
  if (count == 2) {
    const UInt32 x0 = points[0], y0 = points[1], x1 = points[2], y1 = points[3];
    if (x0 >= x1) return kToneTableNotIncreasing;
    if (x1 >= N) return kToneTableInputRange;
    if (y0 >= N || y1 >= N) return kToneTableOutputRange;
    // Maps N - 1 exactly to M - 1; the product is 64-bit because neither count has an upper limit
    // here.
    auto scale = [&](UInt32 v) { return UInt32(UInt64(v) * (M - 1) / (N - 1)); };
    const UInt32 X0 = scale(x0), X1 = scale(x1), Y0 = scale(y0), Y1 = scale(y1);
    // When M is smaller than N, X0 and X1 can coincide. The sloping branch is then never reached,
    // so X1 - X0 is not a zero divisor.
    for (UInt32 i = 0; i < M; ++i) {
      if (i < X0)
        table[i] = Y0;
      else if (i < X1)
        table[i] = Trunc32(Y0 + (double(Y1) - double(Y0)) * (i - X0) / double(X1 - X0));
      else
        table[i] = Y1;
    }
    return kToneTableOk;
  }
  for (int k = 0; k < count; ++k) {
    if (points[2 * k] >= N) return kToneTableInputRange;
    if (points[2 * k + 1] >= N) return kToneTableOutputRange;
    // Equal inputs are refused too, as they would give the spline an interval of zero width.
    if (k > 0 && points[2 * k] <= points[2 * (k - 1)]) return kToneTableNotIncreasing;
  }
  double xs[256], ys[256], z[256];
  for (int k = 0; k < count; ++k) {
    xs[k] = double(points[2 * k]) * M / N;
    ys[k] = double(points[2 * k + 1]) * M / N;
  }
  maketable_Gamma(count, xs, ys, z);
  const UInt32 A = UInt32(xs[0]);
  // The spline runs on for one input step past the last point. From 256 levels to 65,536 entries,
  // input 255 sits at 65280, and adding 256 reaches the table's end.
  const UInt32 E = UInt32(xs[count - 1]) + M / N;
  const UInt32 top = M - 1;
  for (UInt32 i = 0; i <= A; ++i) table[i] = UInt32(ys[0]);
  for (UInt32 i = A + 1; i < E && i < M; ++i) {
    double v = spline_Gamma(count, i, xs, ys, z);
    // A spline can overshoot its points, so values are clamped before the conversion.
    table[i] = v <= 0 ? 0 : v >= top ? top : UInt32(v);
  }
  // The flat end repeats the last spline value (never an entry before 0).
  const UInt32 from = std::max(E, A + 1);
  for (UInt32 i = from; i < M; ++i) table[i] = table[from - 1];
  return kToneTableOk;
}

void MakeToneCurve(const UInt8*, const tagMAKETONEPARAM* p, const tagMRGBSETD* levels,
                   tagMRGBSETD* result, const KunekuneData& winding) {
  const UInt32 n = p->levels;
  if (n < 2 || n > kMaxToneLevels) return;
  double* ch[3] = {sRed, sGreen, sBlue};
  for (UInt32 i = 0; i < n; ++i) sRed[i] = sGreen[i] = sBlue[i] = i;

  bool same = true;  // the three curves are still equal
  for (int c = 0; c < 3; ++c) {
    if (p->gamma[c + 1] == 1.0) continue;
    MakeGammaCurve(ch[c], p->gamma[c + 1], n, winding);
    same = false;
  }
  if (p->gamma[0] != 1.0) {
    // The master gamma of three equal curves is one curve's, copied: a
    // 16-bit curve costs a power per level.
    if (same) {
      MakeGammaCurve(sRed, p->gamma[0], n, winding);
      std::copy_n(sRed, n, sGreen);
      std::copy_n(sRed, n, sBlue);
    } else {
      for (double* curve : ch) MakeGammaCurve(curve, p->gamma[0], n, winding);
    }
  }

  const UInt32 average = (p->grayBalance[1] + p->grayBalance[2] + p->grayBalance[3]) / 3;
  for (int c = 0; c < 3; ++c) AdjustGBToneCurve(ch[c], p->grayBalance[c + 1], average, n);

  for (int c = 0; c < 3; ++c)
    if (!IsIdentityPoints(p->black[c + 1], p->middle[c + 1], p->white[c + 1], n))
      MakeBlackMidWhiteCurve(ch[c], p->black[c + 1], p->middle[c + 1], p->white[c + 1], n, winding);
  if (!IsIdentityPoints(p->black[0], p->middle[0], p->white[0], n))
    for (double* curve : ch)
      MakeBlackMidWhiteCurve(curve, p->black[0], p->middle[0], p->white[0], n, winding);

  // The user's level tables, channel first and then master; a value is
  // never an index past the table.
  auto at = [&](double v) -> const tagMRGBSETD& { return levels[std::min(Trunc32(v), n - 1)]; };
  for (UInt32 i = 0; i < n; ++i) {
    // Lookups drop the fraction: 100.7 reads entry 100, so even an identity table truncates the
    // curve here. The master lookups below take these results as their index.
    sRed[i] = at(sRed[i]).red;
    sGreen[i] = at(sGreen[i]).green;
    sBlue[i] = at(sBlue[i]).blue;
    sRed[i] = at(sRed[i]).master;
    sGreen[i] = at(sGreen[i]).master;
    sBlue[i] = at(sBlue[i]).master;
  }

  for (int c = 0; c < 3; ++c)
    BrightnessAndContrast(ch[c], p->brightness[c + 1], p->contrast[c + 1], n);
  for (double* curve : ch) BrightnessAndContrast(curve, p->brightness[0], p->contrast[0], n);

  for (int c = 0; c < 3; ++c)
    if (p->balance[c + 1] != 128) MakeBalanceCurve(ch[c], p->balance[c + 1], n);

  const double scale = double(p->outputLevels) / n;
  for (UInt32 i = 0; i < n; ++i) {
    // Reversal changes where an entry is stored, not its value.
    tagMRGBSETD& out = result[p->reverse == 1 ? n - 1 - i : i];
    out.red = Trunc32(sRed[i] * scale);
    out.green = Trunc32(sGreen[i] * scale);
    out.blue = Trunc32(sBlue[i] * scale);
  }
}
