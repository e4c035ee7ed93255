// The building blocks of the version-11 curves: a line or power curve between
// two limits, the same through a base table, and hyperbolic knees that bend
// the two ends of a filled table into black and full white.
//
// Points are 16-bit levels. Byte tables use a point's high byte; word tables
// of fewer than 65,536 entries use the point scaled to their entries, so that
// every point names an entry inside the table.
#include <cmath>

#include "core/autotone/AutoToneInternal.h"

namespace {

struct Layout {
  bool bytes;
  int range;
  int size;
};

int Read(const Layout& t, const void* table, int i) {
  return t.bytes ? static_cast<const UInt8*>(table)[i] : static_cast<const UInt16*>(table)[i];
}

void Write(const Layout& t, void* table, int i, double v) {
  SInt32 e = Trunc32(v);
  if (e < 0) e = 0;
  if (e > t.range) e = t.range;
  if (t.bytes) {
    static_cast<UInt8*>(table)[i] = UInt8(e);
  } else {
    static_cast<UInt16*>(table)[i] = UInt16(e);
  }
}

// A 16-bit point as an entry of the table.
int EntryOf(const Layout& t, UInt16 p) {
  if (t.bytes) return p >> 8;
  return t.size < 65536 ? p / (65536 / t.size) : p;
}

// The level an entry of a line or power table stands for.
int Level(const Layout& t, int i) { return t.bytes ? i : (65536 / t.size) * i; }

void FillCurve(const Layout& t, const double* gamma, UInt16 upper, UInt16 lower, void* table) {
  const int u = t.bytes ? upper >> 8 : upper, l = t.bytes ? lower >> 8 : lower;
  const double r = u - l == 0 ? 1 : u - l;
  for (int i = 0; i < t.size; ++i) {
    const int level = Level(t, i);
    if (level <= l) {
      Write(t, table, i, 0);
    } else if (level >= u) {
      Write(t, table, i, t.range);
    } else {
      const double f = (level - l) / r;
      Write(t, table, i, gamma ? std::pow(f, *gamma) * t.range : double(t.range) * (level - l) / r);
    }
  }
}

struct Knees {
  int xu, xl, cu, cl, catchlight, solid;
  double slopeU, slopeL;
};

// The upper knee then the lower one, from the connect points, the cross
// points and the slopes.
void BendEnds(const Layout& t, const Knees& k, double scale, int upperConstant, int lowerConstant,
              void* table) {
  const double m = t.range;
  const int yu = Read(t, table, k.xu), yl = Read(t, table, k.xl);
  if (!std::isnan(k.slopeU) && k.catchlight > k.cu && k.cu > k.xu) {
    double c1 = upperConstant * scale;
    double ratio = double(k.catchlight - k.cu) / double(k.cu - k.xl);
    if (!(ratio >= 0.001)) ratio = 0.001;
    if (ratio < 1) c1 *= ratio;
    if (c1 < 0.001) c1 = 0.001;
    const double sx = 1.0 / (k.cu - k.xu);
    auto x = [&](int v) { return (v - k.cu) * sx; };
    const double yMin = FuncHyperbora2(c1, k.slopeU, x(k.xu));
    const double yMax = FuncHyperbora2(c1, k.slopeU, x(k.catchlight));
    const double sy = (m - yu) / (yMax - yMin);
    const double h1 = (yu - m) - sy * yMin, h2 = -sy * yMax;
    const double shift = (h1 - h2 > 0 ? h1 : h2) + m;
    for (int i = k.xu; i < k.catchlight && i < t.size; ++i) {
      Write(t, table, i, FuncHyperbora2(c1, k.slopeU, x(i)) * sy + shift + 0.5);
    }
  }
  if (!std::isnan(k.slopeL) && k.cl > k.solid && k.xl > k.solid && k.xl > k.cl) {
    double c2 = lowerConstant * scale;
    double ratio = double(k.cl - k.solid) / double(k.xl - k.solid);
    if (!(ratio >= 0.001)) ratio = 0.001;
    if (ratio < 1) c2 *= ratio;
    if (c2 < 0.001) c2 = 0.001;
    const double sx = 1.0 / (k.xl - k.cl);
    auto x = [&](int v) { return (v - k.cl) * sx; };
    const double yMin = FuncHyperbora1(c2, k.slopeL, x(k.solid));
    const double yMax = FuncHyperbora1(c2, k.slopeL, x(k.xl));
    const double sy = yl / (yMax - yMin);
    const double h1 = yl - sy * yMax, h2 = -sy * yMin;
    const double shift = h1 - h2 > 0 ? h1 : h2;
    for (int i = k.xl; i > k.solid; --i) {
      Write(t, table, i, FuncHyperbora1(c2, k.slopeL, x(i)) * sy + shift + 0.5);
    }
  }
}

Layout Of(int unitSize, int unitRange, int tableSize) {
  return {unitSize == 1, unitRange, tableSize};
}

}  // namespace

void CalculateLineFuncTable(int unitSize, int unitRange, int tableSize, UInt16 upper, UInt16 lower,
                            void* table) {
  FillCurve(Of(unitSize, unitRange, tableSize), nullptr, upper, lower, table);
}

void CalculatePowerFuncTable(double gamma, int unitSize, int unitRange, int tableSize, UInt16 upper,
                             UInt16 lower, void* table) {
  FillCurve(Of(unitSize, unitRange, tableSize), &gamma, upper, lower, table);
}

void CalculatePowerFuncTable2(double gamma, int unitSize, int unitRange, int tableSize,
                              UInt16 upper, UInt16 lower, const UInt16* base, void* table) {
  const Layout t = Of(unitSize, unitRange, tableSize);
  const int u = t.bytes ? base[upper] >> 8 : base[upper];
  const int l = t.bytes ? base[lower] >> 8 : base[lower];
  const double r = u - l == 0 ? 1 : u - l;
  const double step = t.bytes ? 257.0 : 65535.0 / (t.size - 1);
  for (int i = 0; i < t.size; ++i) {
    SInt32 level = Trunc32(step * i);
    if (level > 65535) level = 65535;
    double f = t.size < 65536 ? base[level] / step : base[level];
    f -= l;
    if (f < 0.001) f = 0;
    if (r - f < 0.001) f = r;
    Write(t, table, i, std::pow(f / r, gamma) * t.range);
  }
}

double FuncHyperbora1(double a, double b, double x) {
  const double s = std::sqrt(4 * a / b + x * x);
  return (-x - s) * (-b) / 2;
}

double FuncHyperbora2(double a, double b, double x) {
  const double s = std::sqrt(4 * a / b + x * x);
  return (s - x) * (-b) / 2;
}

// The tangents of the power curve at the connect points; a zero range
// counts as 1, as in the other forms.
void CalculateHyperboraFuncTable(double gamma, int unitSize, int unitRange, int tableSize,
                                 UInt16 catchlight, UInt16, UInt16 upperRange, UInt16 upper,
                                 UInt16 lower, UInt16 lowerRange, UInt16, UInt16 solid,
                                 double scale, int k1, int, int, int k4, int, int, void* table) {
  const Layout t = Of(unitSize, unitRange, tableSize);
  const double m = t.range;
  Knees k{};
  k.xu = EntryOf(t, upperRange), k.xl = EntryOf(t, lowerRange);
  k.catchlight = EntryOf(t, catchlight), k.solid = EntryOf(t, solid);
  const int u = EntryOf(t, upper), l = EntryOf(t, lower);
  const double r = u - l == 0 ? 1 : u - l;
  const int yu = Read(t, table, k.xu), yl = Read(t, table, k.xl);
  k.slopeU = std::pow((k.xu - l) / r, gamma - 1) * m * gamma / r;
  k.slopeL = std::pow((k.xl - l) / r, gamma - 1) * m * gamma / r;
  if (k.slopeU < 0.001) k.slopeU = 0.001;
  if (k.slopeL < 0.001) k.slopeL = 0.001;
  k.cu = Trunc32(k.xu + (m - yu) / k.slopeU + 0.99);
  k.cl = Trunc32(k.xl - yl / k.slopeL);
  if (k.cu > t.size - 1) k.cu = t.size - 1;
  if (k.cu > m) k.cu = int(m);
  if (k.cl < 0) k.cl = 0;
  BendEnds(t, k, scale, k1, k4, table);
}

// Chords from the connect points to the limits; the gamma and the base table
// are not consulted.
void CalculateHyperboraFuncTable2(double, int unitSize, int unitRange, int tableSize,
                                  UInt16 catchlight, UInt16, UInt16 upperRange, UInt16 upper,
                                  UInt16 lower, UInt16 lowerRange, UInt16, UInt16 solid,
                                  double scale, int k1, int, int, int k4, int, int, const UInt16*,
                                  void* table) {
  const Layout t = Of(unitSize, unitRange, tableSize);
  const double m = t.range;
  Knees k{};
  k.xu = EntryOf(t, upperRange), k.xl = EntryOf(t, lowerRange);
  k.catchlight = EntryOf(t, catchlight), k.solid = EntryOf(t, solid);
  k.cu = EntryOf(t, upper) + 1, k.cl = EntryOf(t, lower) - 1;
  const int yu = Read(t, table, k.xu), yl = Read(t, table, k.xl);
  k.slopeU = k.xu < k.cu ? (m - yu) / (k.cu - k.xu) : 0.0001;
  k.slopeL = k.cl < k.xl ? double(yl) / (k.xl - k.cl) : 0.0001;
  if (k.xu < k.cu && k.slopeU < 0.001) k.slopeU = 0.001;
  if (k.cl < k.xl && k.slopeL < 0.001) k.slopeL = 0.001;
  if (k.cu > t.size - 1) k.cu = t.size - 1;
  if (k.cu > m) k.cu = int(m);
  if (k.cl < 0) k.cl = 0;
  BendEnds(t, k, scale, k1, k4, table);
}
