/*
 * Turns a handful of control points into a full lookup table. CalculateGraph and CalculateGraph16
 * store the table and points in the object, since the later steps read them there, then sort,
 * choose a method by the number of usable points and fill the table. Each Calc method computes its
 * coefficients before FillTable evaluates the curve entry by entry. The strictly ascending inputs
 * that SortXYTable delivers are what keep the divisions by input differences away from zero.
 */
#include "core/tone/CSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Double to integer toward zero; values no table can hold are held at a
// bound first so the conversion is always defined.
long Truncate(double value) {
  constexpr double kBound = 1e9;
  // The negated test also catches a value that is not a number, which becomes 0.
  if (!(value > -kBound)) return value != value ? 0 : -long(kBound);
  if (value > kBound) return long(kBound);
  return long(value);
}

// Evaluates the nested form from the last coefficient inward; two points give a[0] + (t - x[0]) *
// a[1], one point just a[0].
double NewtonValue(long n, double t, const double x[], const double a[]) {
  double p = a[n - 1];
  for (long i = n - 2; i >= 0; --i) p = a[i] + (t - x[i]) * p;
  return p;
}

// Entries below the first input take the first output, those from the last
// input on the last output; in between the interpolated value, clamped.
template <typename Entry, typename Interpolate>
void FillTable(Entry* table, long size, long top, long n, const double x[], const double y[],
               Interpolate value) {
  if (n <= 0) {
    // No usable point: the identity.
    for (long i = 0; i < size; ++i) table[i] = Entry(i);
    return;
  }
  const long first = std::clamp(Truncate(x[0]), 0L, size);
  // The lower bound of first keeps the range from running backwards. A single point makes first
  // and last equal, so nothing is interpolated and its output fills the whole table.
  const long last = std::clamp(Truncate(x[n - 1]), first, size);
  const Entry low = Entry(std::clamp(Truncate(y[0]), 0L, top));
  const Entry high = Entry(std::clamp(Truncate(y[n - 1]), 0L, top));
  for (long i = 0; i < first; ++i) table[i] = low;
  for (long i = first; i < last; ++i) table[i] = Entry(std::clamp(value(double(i)), 0L, top));
  for (long i = last; i < size; ++i) table[i] = high;
}

void ScaleTo16(long n, double x[], double y[]) {
  for (long k = 0; k < n; ++k) {
    x[k] = 256 * x[k] + x[k];
    y[k] = 256 * y[k] + y[k];
  }
}

}  // namespace

long CSpline::SortXYTable(double x[], double y[]) {
  const long count = std::clamp(long(mCount), 0L, kMaxPoints);
  if (!mPoints) return 0;
  bool taken[kMaxPoints] = {};
  long usable = count, k = 0;
  // Selection sort over at most 15 points. The strict comparison picks the lowest index among
  // equal inputs: inputs 40, 10, 40 are visited as 10, first 40, second 40, and the last is
  // dropped, giving 2. An absent point is skipped without blocking a later one at the same input.
  for (long pass = 0; pass < count; ++pass) {
    long pick = -1;
    long bound = 9999;
    for (long i = 0; i < count; ++i) {
      const long h = std::clamp(long(mPoints[i].h), 0L, 255L);
      if (!taken[i] && h < bound) {
        bound = h;
        pick = i;
      }
    }
    taken[pick] = true;
    const Point& p = mPoints[pick];
    // Of equal inputs the first in sort order counts.
    if (p.v < 0 || (k > 0 && x[k - 1] == double(bound))) {
      --usable;
      continue;
    }
    x[k] = double(bound);
    y[k] = double(std::min(long(p.v), 255L));
    ++k;
  }
  return usable;
}

// Solves for z, a sixth of the second derivative at each point, with both ends held at 0. It needs
// n of at least 3, as it reads x[2] and d[2].
void CSpline::MakeSplineTable(long n, double x[], double y[], double z[]) {
  double h[kMaxPoints], d[kMaxPoints];
  z[0] = 0;
  z[n - 1] = 0;
  for (long i = 0; i <= n - 2; ++i) {
    h[i] = x[i + 1] - x[i];
    d[i + 1] = (y[i + 1] - y[i]) / h[i];
  }
  z[1] = d[2] - d[1] - h[0] * z[0];
  d[1] = 2 * (x[2] - x[0]);
  // d starts out holding slopes and is overwritten with the pivots of the elimination. Each z[i +
  // 1] must therefore be computed before d[i + 1] is replaced.
  for (long i = 1; i <= n - 3; ++i) {
    const double t = h[i] / d[i];
    z[i + 1] = d[i + 2] - d[i + 1] - z[i] * t;
    d[i + 1] = 2 * (x[i + 2] - x[i]) - h[i] * t;
  }
  z[n - 2] -= h[n - 2] * z[n - 1];
  for (long i = n - 2; i >= 1; --i) z[i] = (z[i] - h[i] * z[i + 1]) / d[i];
}

long CSpline::GetSpline(long n, double t, double x[], double y[], double z[]) {
  long lo = 0, hi = n - 1;
  // Finds the first input not below t; the segment used starts one point earlier, or at point 0
  // when t is the first input.
  while (lo < hi) {
    const long mid = (lo + hi) / 2;
    if (x[mid] < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  const long i = lo > 0 ? lo - 1 : 0;
  const double h = x[i + 1] - x[i];
  const double d = t - x[i];
  // For points (0, 0), (100, 200), (200, 200) z[1] is -0.005, so t = 50 gives (-0.125 + 2.5) * 50
  // = 118.75, returned as 118.
  return Truncate((((z[i + 1] - z[i]) * d / h + 3 * z[i]) * d +
                   ((y[i + 1] - y[i]) / h - (2 * z[i] + z[i + 1]) * h)) *
                      d +
                  y[i]);
}

void CSpline::CalcSplineGraph(long n, double x[], double y[], double z[]) {
  MakeSplineTable(n, x, y, z);
  FillTable(mGraph, 256, 255, n, x, y, [&](double t) { return GetSpline(n, t, x, y, z); });
}

void CSpline::CalcSplineGraph16(long n, double x[], double y[], double z[]) {
  MakeSplineTable(n, x, y, z);
  FillTable(mGraph16, 0x10000, 0xFFFF, n, x, y, [&](double t) { return GetSpline(n, t, x, y, z); });
}

void CSpline::MakeNewtonTable(long n, double x[], double y[], double a[]) {
  double w[kMaxPoints];
  for (long i = 0; i < n; ++i) {
    w[i] = y[i];
    // Runs downward so that w[j + 1] already includes point i while w[j] does not yet. For (0, 0)
    // and (255, 255) the coefficients come out as 0 and 1.
    for (long j = i - 1; j >= 0; --j) w[j] = (w[j + 1] - w[j]) / (x[i] - x[j]);
    a[i] = w[0];
  }
}

void CSpline::CalcNewtonGraph(long n, double x[], double y[], double a[]) {
  MakeNewtonTable(n, x, y, a);
  FillTable(mGraph, 256, 255, n, x, y, [&](double t) { return Truncate(NewtonValue(n, t, x, a)); });
}

void CSpline::CalcNewtonGraph16(long n, double x[], double y[], double a[]) {
  MakeNewtonTable(n, x, y, a);
  FillTable(mGraph16, 0x10000, 0xFFFF, n, x, y,
            [&](double t) { return Truncate(NewtonValue(n, t, x, a)); });
}

void CSpline::CalculateGraph(UInt8* table, const Point* points, int count) {
  mGraph = table;
  mPoints = points;
  mCount = count;
  if (!table) return;
  double x[kMaxPoints], y[kMaxPoints], z[kMaxPoints];
  const long n = SortXYTable(x, y);
  if (n > 2)
    CalcSplineGraph(n, x, y, z);
  else
    CalcNewtonGraph(n, x, y, z);
}

void CSpline::CalculateGraph16(UInt16* table, const Point* points, int count) {
  mGraph16 = table;
  mPoints = points;
  mCount = count;
  if (!table) return;
  double x[kMaxPoints], y[kMaxPoints], z[kMaxPoints];
  const long n = SortXYTable(x, y);
  // Scaling follows the sort, which clamps to 255 and would flatten values already scaled. Input
  // 128 becomes table index 32896.
  ScaleTo16(n, x, y);
  if (n > 2)
    CalcSplineGraph16(n, x, y, z);
  else
    CalcNewtonGraph16(n, x, y, z);
}
