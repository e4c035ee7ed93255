// The constant tables of the analysis and the tone stages. Each is known by a
// few telling rows and the shape between them; the entries between the rows
// come from a monotone cubic (Fritsch-Carlson) through the rows, taken in
// the space where the curve is smooth: exptbl on log(factor) (it doubles
// about every 32 levels), the negative base curve and the contrast
// correction on log-log (power-law shapes), logtbl as the density curve
// 102.3 x log10(254 / level) plus the rows' offset from it, interpolated.
// The functions are constexpr so the rows are checked when the library is
// compiled; the tables are filled from them on the first call, so loading
// the library costs nothing.
#include <array>
#include <cstdint>

#include "correction/autoexposure/AutoExposureInternal.h"

namespace autoexposure {
namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn10 = 2.30258509299404568402;

constexpr double Ln(double x) {
  if (x <= 0) return -1e300;
  int e = 0;
  while (x >= 2) x /= 2, ++e;
  while (x < 1) x *= 2, --e;
  const double z = (x - 1) / (x + 1), z2 = z * z;
  double term = z, sum = 0;
  for (int k = 1; k < 60; k += 2) sum += term / k, term *= z2;
  return 2 * sum + e * kLn2;
}

constexpr double Exp(double y) {
  const double kd = y / kLn2;
  const int k = int(kd < 0 ? kd - 0.5 : kd + 0.5);
  const double r = y - k * kLn2;
  double term = 1, sum = 1;
  for (int i = 1; i < 30; ++i) term *= r / i, sum += term;
  for (int i = 0; i < k; ++i) sum *= 2;
  for (int i = 0; i > k; --i) sum /= 2;
  return sum;
}

constexpr std::uint32_t Round(double v) { return v <= 0 ? 0 : std::uint32_t(v + 0.5); }

// Monotone cubic through n knots (x ascending), evaluated at x.
template <std::size_t N>
constexpr double Pchip(const std::array<double, N>& xs, const std::array<double, N>& ys, double x) {
  if (x <= xs[0]) return ys[0];
  if (x >= xs[N - 1]) return ys[N - 1];
  std::size_t k = 0;
  while (x > xs[k + 1]) ++k;
  auto delta = [&](std::size_t i) { return (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]); };
  auto slope = [&](std::size_t i) {
    if (i == 0) return delta(0);
    if (i == N - 1) return delta(N - 2);
    const double d0 = delta(i - 1), d1 = delta(i);
    if (d0 * d1 <= 0) return 0.0;
    const double h0 = xs[i] - xs[i - 1], h1 = xs[i + 1] - xs[i];
    const double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
    return (w1 + w2) / (w1 / d0 + w2 / d1);
  };
  const double h = xs[k + 1] - xs[k], t = (x - xs[k]) / h;
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * slope(k) +
         (-2 * t3 + 3 * t2) * ys[k + 1] + (t3 - t2) * h * slope(k + 1);
}

template <std::size_t N>
constexpr std::array<double, N> Column(const Row (&rows)[N], bool out, bool logOf) {
  std::array<double, N> c{};
  for (std::size_t i = 0; i < N; ++i) {
    const double v = out ? rows[i].out : rows[i].in;
    c[i] = logOf ? Ln(v) : v;
  }
  return c;
}

constexpr Row kExp[] = {{0, 25},    {32, 51},   {64, 102},   {78, 138},   {89, 175},  {96, 204},
                        {128, 408}, {160, 817}, {192, 1635}, {224, 3271}, {255, 6405}};
constexpr Row kLog[] = {{0, 255}, {1, 205}, {2, 191},  {4, 173},  {8, 149}, {16, 122},
                        {32, 92}, {64, 62}, {128, 31}, {192, 12}, {247, 1}, {248, 0}};
constexpr Row kNeg[] = {{233, 65535},  {234, 65534},  {512, 65522},   {1024, 65302}, {2048, 61855},
                        {4096, 41777}, {8192, 20158}, {12288, 12793}, {16384, 9251}, {24576, 5855},
                        {32768, 4232}, {49152, 2678}, {65535, 1936}};
constexpr Row kCor[] = {{8, 0},         {9, 1},         {100, 13},      {1000, 262},
                        {2048, 676},    {4096, 1687},   {8192, 4211},   {16384, 10514},
                        {24576, 17955}, {32768, 26249}, {40960, 35240}, {49152, 44828},
                        {57344, 54940}, {61440, 60081}, {65535, 64186}};

constexpr double LogCurveC(double level) { return 102.3 * Ln(254.0 / level) / kLn10; }

constexpr std::uint16_t ExpAt(std::uint32_t c) {
  constexpr auto xs = Column(kExp, false, false);
  constexpr auto ys = Column(kExp, true, true);
  return std::uint16_t(Round(Exp(Pchip(xs, ys, c))));
}

// Rows 1 to 247 of the density table: the curve plus the rows' offset from it,
// interpolated linearly; from 16 held within 1.2 of the curve, below 16 at or
// under it.
constexpr std::uint8_t LogAt(std::uint32_t level) {
  if (level == 0) return 255;
  if (level >= 248) return 0;
  std::size_t k = 1;
  while (kLog[k + 1].in <= level && kLog[k + 1].in <= 247) ++k;
  const double c = LogCurveC(level);
  double offset = kLog[k].out - LogCurveC(kLog[k].in);
  if (level > kLog[k].in && k + 1 < 11) {
    const double next = kLog[k + 1].out - LogCurveC(kLog[k + 1].in);
    offset += (next - offset) * (level - kLog[k].in) / double(kLog[k + 1].in - kLog[k].in);
  }
  double v = double(Round(c + offset));
  if (level >= 16) {
    const double lo = double(Round(c - 1.2 + 0.4999999)), hi = double(std::uint32_t(c + 1.2));
    v = v < lo ? lo : v > hi ? hi : v;
  } else if (v > c) {
    v = double(std::uint32_t(c));
  }
  return std::uint8_t(v);
}

constexpr std::uint16_t GamOrgNAt(std::uint32_t i) {
  if (i <= 233) return 65535;
  constexpr auto xs = Column(kNeg, false, true);
  constexpr auto ys = Column(kNeg, true, true);
  return std::uint16_t(Round(Exp(Pchip(xs, ys, Ln(i)))));
}

// Never above input - 1 from 1 on: the correction only ever darkens.
constexpr std::uint16_t CortblAt(std::uint32_t i) {
  if (i <= 8) return 0;
  constexpr auto xs = Column(kCor, false, true);
  constexpr auto ys = Column(kCor, true, true);
  // Knot 0 (8 -> 0) has no logarithm; the curve starts at knot 1.
  std::array<double, 14> x{}, y{};
  for (std::size_t k = 0; k < 14; ++k) x[k] = xs[k + 1], y[k] = ys[k + 1];
  const std::uint32_t v = Round(Exp(Pchip(x, y, Ln(i))));
  return std::uint16_t(v < i - 1 ? v : i - 1);
}

static_assert(ExpAt(78) == 138 && ExpAt(255) == 6405 && ExpAt(0) == 25);
static_assert(LogAt(16) == 122 && LogAt(64) == 62 && LogAt(247) == 1 && LogAt(1) == 205);
static_assert(GamOrgNAt(234) == 65534 && GamOrgNAt(4096) == 41777 && GamOrgNAt(65535) == 1936);
static_assert(CortblAt(9) == 1 && CortblAt(100) == 13 && CortblAt(65535) == 64186);

struct Tables {
  std::uint16_t exp[256];
  std::uint8_t log[256];
  std::uint16_t posBase[kAgTableSize];
  std::uint16_t negBase[kAgTableSize];
  std::uint16_t cor[kAgTableSize];
};

Tables gTables;

}  // namespace

void EnsureTables() {
  static const bool made = [] {
    for (std::uint32_t i = 0; i < 256; ++i) gTables.exp[i] = ExpAt(i), gTables.log[i] = LogAt(i);
    for (std::uint32_t i = 0; i < kAgTableSize; ++i) {
      gTables.posBase[i] = std::uint16_t(i ? i : 1);
      gTables.negBase[i] = GamOrgNAt(i);
      gTables.cor[i] = CortblAt(i);
    }
    return true;
  }();
  (void)made;
}

const std::uint16_t* const exptbl = gTables.exp;
const std::uint8_t* const logtbl = gTables.log;
const std::uint16_t* const GamOrgP = gTables.posBase;
const std::uint16_t* const GamOrgNR = gTables.negBase;
const std::uint16_t* const GamOrgNG = gTables.negBase;
const std::uint16_t* const GamOrgNB = gTables.negBase;
const std::uint16_t* const cortbl2 = gTables.cor;

const Row kExpRows[11] = {kExp[0], kExp[1], kExp[2], kExp[3], kExp[4], kExp[5],
                          kExp[6], kExp[7], kExp[8], kExp[9], kExp[10]};
const Row kLogRows[12] = {kLog[0], kLog[1], kLog[2], kLog[3], kLog[4],  kLog[5],
                          kLog[6], kLog[7], kLog[8], kLog[9], kLog[10], kLog[11]};
const Row kGamOrgNRows[13] = {kNeg[0], kNeg[1], kNeg[2], kNeg[3],  kNeg[4],  kNeg[5], kNeg[6],
                              kNeg[7], kNeg[8], kNeg[9], kNeg[10], kNeg[11], kNeg[12]};
const Row kCortblRows[15] = {kCor[0],  kCor[1],  kCor[2],  kCor[3],  kCor[4],
                             kCor[5],  kCor[6],  kCor[7],  kCor[8],  kCor[9],
                             kCor[10], kCor[11], kCor[12], kCor[13], kCor[14]};

double LogCurve(double level) { return LogCurveC(level); }

}  // namespace autoexposure
