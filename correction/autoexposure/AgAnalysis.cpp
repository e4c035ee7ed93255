// The analysis behind DoAgFunc: histograms of the central part of the area,
// high points, mean and highlight densities, the scene rules, the display
// gains, the scanner gains of the final scan, and the two passes that turn
// gains into tables.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "correction/autoexposure/AutoExposureInternal.h"

namespace autoexposure {

namespace {

// Turns the pixels of an area into one gain per channel, and those gains into a display and a scan
// set of tables. AgMain runs the chain: histograms give high points, then mean and highlight
// densities, which calcrct blends into one density per channel and calgain turns into gains.
// RunPass then builds the display tables, and cal_total_gain splits the same gains between
// exposure, analog and digital parts before RunPass builds the scan tables. Nearly all results
// pass through the global gAg, so the steps depend on their order. Gains are integers in which 255
// stands for 1.0.
constexpr int R = 0, G = 1, B = 2;

std::uint32_t* Hist(int c) { return c == R ? gAg.HistR : c == G ? gAg.HistG : gAg.HistB; }

int Abs(int v) { return v < 0 ? -v : v; }

// Pairwise differences of three values all at most limit.
bool Close3(const int v[3], int limit) {
  return Abs(v[0] - v[1]) <= limit && Abs(v[1] - v[2]) <= limit && Abs(v[0] - v[2]) <= limit;
}

// Callers multiply in 64 bits and saturate here, so a large product ends at 65535 instead of
// wrapping to a small gain.
std::uint32_t ClampGain(std::uint64_t g) {
  return std::uint32_t(std::min<std::uint64_t>(g, 65535));
}

// NaN fails both comparisons and would otherwise pass through into the integer conversions, so it
// is mapped to hi.
double Clamp(double v, double lo, double hi) {
  if (std::isnan(v)) return hi;
  return v < lo ? lo : v > hi ? hi : v;
}

double RoundD(double v) { return std::floor(v + 0.5); }

// A grey area writes only the green field; red and blue of each entry keep whatever the caller had
// there.
void WriteTables(tagRGBSET* tables, const std::uint16_t* r, const std::uint16_t* g,
                 const std::uint16_t* b) {
  if (!gAg.E_Color) {
    for (std::uint32_t i = 0; i < kAgTableSize; ++i) tables[i].green = g[i];
    return;
  }
  for (std::uint32_t i = 0; i < kAgTableSize; ++i) tables[i] = tagRGBSET{r[i], g[i], b[i]};
}

}  // namespace

// The division rounds down and an odd remainder goes to the right and bottom: width 101 at 80
// percent gives w = 80 and x0 = 10, leaving 11 columns on the right. percent must not exceed 100,
// or width - s.w wraps.
Span CentralArea(std::uint32_t width, std::uint32_t height, std::uint32_t percent) {
  Span s;
  s.w = std::uint32_t(std::uint64_t(width) * percent / 100);
  s.h = std::uint32_t(std::uint64_t(height) * percent / 100);
  // A sliver of an area still analyses its middle pixel.
  if (s.w == 0 && width) s.w = 1;
  if (s.h == 0 && height) s.h = 1;
  s.x0 = (width - s.w) / 2;
  s.y0 = (height - s.h) / 2;
  return s;
}

void make_histogram() {
  std::memset(gAg.HistR, 0, sizeof gAg.HistR);
  std::memset(gAg.HistG, 0, sizeof gAg.HistG);
  std::memset(gAg.HistB, 0, sizeof gAg.HistB);
  const Span s = CentralArea(gAg.E_Width, gAg.E_Length, gAg.E_Area);
  for (std::uint32_t y = 0; y < s.h; ++y) {
    const std::uint16_t* p = AreaRow(s.y0 + y) + std::size_t(s.x0) * 3;
    for (std::uint32_t x = 0; x < s.w; ++x, p += 3) {
      ++gAg.HistR[p[0] >> 8];
      ++gAg.HistG[p[1] >> 8];
      ++gAg.HistB[p[2] >> 8];
    }
  }
  gAg.n = s.w * s.h;
}

// Rebuilds the histograms with each channel stretched so that its own high point lands near level
// 128. st_hip must already be set and is left in the original levels, because calgain needs it to
// undo the stretch.
void make_histogram2() {
  const std::uint32_t H[3] = {gAg.st_hip[R], gAg.st_hip[G], gAg.st_hip[B]};
  gAg.c_type = H[R] > H[G] && H[R] > H[B] ? 1 : 0;
  // Reddish film: pixels whose red is far below the red high point are base
  // or rebate, not picture.
  const bool dropDark = gAg.c_type == 1 && H[R] >= 32 && H[B] >= 16;
  // The floor is 31.25 sample units per level of the red high point, at most 5000: a high point of
  // 100 gives 3125, and from 160 up it stays at 5000.
  const std::uint32_t redFloor =
      std::min<std::uint32_t>(std::uint16_t(std::uint32_t(H[R] * 1000 * 0.03125)), 5000);
  // One lookup per 16-bit sample value replaces a division per pixel. With H = 199, sample 51143
  // (level 199) gives 128 * 51143 / 200 / 257 = 127. The + 1 keeps a zero high point from dividing
  // by zero. The array is static, so calls must not overlap.
  static std::uint8_t bin[3][kAgTableSize];
  for (int c = 0; c < 3; ++c)
    for (std::uint32_t s = 0; s < kAgTableSize; ++s)
      bin[c][s] = std::uint8_t(std::min<std::uint32_t>(255, (128 * s / (H[c] + 1)) / 257));
  std::memset(gAg.HistR, 0, sizeof gAg.HistR);
  std::memset(gAg.HistG, 0, sizeof gAg.HistG);
  std::memset(gAg.HistB, 0, sizeof gAg.HistB);
  const Span s = CentralArea(gAg.E_Width, gAg.E_Length, gAg.E_Area);
  std::uint32_t n = 0;
  for (std::uint32_t y = 0; y < s.h; ++y) {
    const std::uint16_t* p = AreaRow(s.y0 + y) + std::size_t(s.x0) * 3;
    for (std::uint32_t x = 0; x < s.w; ++x, p += 3) {
      // The pixel is left out of all three histograms, so their totals stay equal to each other
      // and to n.
      if (dropDark && p[0] < redFloor) continue;
      ++gAg.HistR[bin[R][p[0]]];
      ++gAg.HistG[bin[G][p[1]]];
      ++gAg.HistB[bin[B][p[2]]];
      ++n;
    }
  }
  gAg.n = n;
}

// Finds the high point by adding counts from level 255 down until they pass a small share of the
// pixels, so a few stray bright ones are ignored. An empty histogram gives 0. With answer set, it
// also judges the shape of the histogram.
std::uint16_t flashrec(const std::uint32_t* hist, std::uint32_t n, bool negative,
                       std::uint8_t* answer) {
  // For 100000 pixels a negative skips up to 500 and a slide up to 10. Below 10000 pixels the
  // slide limit is 0, so the brightest occupied level wins.
  const std::uint64_t limit = negative ? n / 200 : n / 10000;
  std::uint64_t cum = 0;
  int high = 0;
  for (int i = 255; i >= 0; --i) {
    cum += hist[i];
    if (cum > limit) {
      high = i;
      break;
    }
  }
  if (answer) {
    const std::uint64_t lowLimit = n / 200;
    int low = 0;
    cum = 0;
    for (int i = 0; i < 256; ++i) {
      cum += hist[i];
      if (cum > lowLimit) {
        low = i;
        break;
      }
    }
    std::uint64_t sum = 0;
    std::uint32_t fullest = 0;
    int fullestLevel = 0;
    for (int i = 0; i < 256; ++i) {
      sum += std::uint64_t(i) * hist[i];
      if (hist[i] > fullest) fullest = hist[i], fullestLevel = i;
    }
    const std::uint64_t mean = n ? sum / n : 0;
    // The answer is 1 when the mean reaches the fullest level, when the range is 85 levels or
    // less, or when a level between low and the mean holds over half the peak count. The loop runs
    // only with the mean below the fullest level, so it never meets the peak itself.
    bool flat = mean >= std::uint64_t(fullestLevel) || high - low <= 85;
    for (int i = low; !flat && std::uint64_t(i) < mean; ++i)
      if (hist[i] > fullest / 2) flat = true;
    *answer = flat ? 1 : 0;
  }
  return std::uint16_t(high);
}

// Averages density, not level, by weighting logtbl with the counts. The result is rounded down,
// and 0 when nothing was counted. count receives the number of pixels that took part, which
// calhlit needs for its threshold.
std::uint16_t calmean(const std::uint32_t* hist, bool negative, std::uint32_t* count) {
  std::uint64_t total = 0, n = 0;
  if (!negative) {
    for (int i = 0; i < 256; ++i) total += std::uint64_t(hist[i]) * logtbl[i], n += hist[i];
  } else {
    // A run of levels with one density is spread over the densities up to
    // the next level's, so coarse levels do not bias the mean.
    std::uint64_t a = 0;
    // Level 0 has no next level to spread towards, so its pixels enter neither the total nor n.
    for (int L = 255; L >= 1; --L) {
      a += hist[L];
      if (logtbl[L - 1] == logtbl[L]) continue;
      const std::uint64_t span = logtbl[L - 1] - logtbl[L];
      // Pixels at level 2 (density 191) are shared evenly over 191 to 204, because level 1 has
      // density 205.
      for (std::uint64_t d = logtbl[L]; d < logtbl[L - 1]; ++d) total += a * d / span;
      n += a;
      a = 0;
    }
  }
  if (count) *count = std::uint32_t(std::min<std::uint64_t>(n, UINT32_MAX));
  return std::uint16_t(n ? total / n : 0);
}

// Finds the density passed by a thousandth of count. Slides are searched from the brightest level
// down, negatives from the darkest level up, since the scene's highlights are the dense parts of a
// negative.
std::uint16_t calhlit(const std::uint32_t* hist, std::uint32_t count, bool negative) {
  const std::uint64_t x = count / 1000;
  std::uint64_t run = 0;
  if (!negative) {
    for (int i = 255; i >= 0; --i) {
      run += hist[i];
      if (run > x) return logtbl[i];
    }
    // Reached only with an empty histogram, as any other total exceeds its own thousandth.
    return 255;
  }
  std::uint64_t s = 0;
  for (int i = 0; i < 255; ++i) {
    s += hist[i];
    if (logtbl[i] == logtbl[i + 1]) continue;
    const std::uint64_t span = logtbl[i] - logtbl[i + 1];
    for (int d = logtbl[i]; d > logtbl[i + 1]; --d) {
      // The integer share drops small runs: 10 pixels at level 1 spread over the 14 densities from
      // 205 down to 192 add nothing.
      run += s / span;
      if (run > x) return std::uint16_t(d);
    }
    s = 0;
  }
  return 0;
}

// Blends mean and highlight density into the one density per channel that calgain looks up. Slides
// and grey use fixed weights; colour negatives go through a chain of scene rules that picks the
// blend, the means or the highlights, and records the class in SpecialFlag.
void calcrct(const std::uint16_t m16[3], const std::uint16_t h16[3], std::uint16_t out[3]) {
  const bool negative = gAg.E_NP != 0;
  if (!gAg.E_Color) {
    const int m = m16[G], h = h16[G];
    if (!negative) {
      // The weights add up to 256 over 255. For h = 30 and m = 120 this is (112 * 224 + 120 * 32)
      // / 255 = 113.
      out[G] = std::uint16_t(((h + 82) * 224 + m * 32) / 255);
    } else {
      const int hp = h > 24 ? h - 24 : 0;
      out[G] = std::uint16_t(gAg.flashAnswer ? (m * 64 + hp * 192) / 255 : hp * 256 / 255);
    }
    out[R] = out[B] = out[G];
    return;
  }
  if (!negative) {
    for (int c = 0; c < 3; ++c) out[c] = std::uint16_t(((h16[c] + 82) * 224 + m16[c] * 32) / 255);
    return;
  }
  const int m[3] = {m16[R], m16[G], m16[B]};
  int h[3];
  // A highlight of 24 or less stays as it is instead of dropping to 0 as in the grey case, because
  // a zero here forces all three outputs to 1 at the end.
  for (int c = 0; c < 3; ++c) h[c] = h16[c] > 24 ? h16[c] - 24 : h16[c];
  auto spread = [](const int v[3]) {
    const int lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
    return lo == 0 || hi == 0 ? 0 : (hi - lo) * 50 / lo;
  };
  const int sm = spread(m), sh = spread(h);
  // Highlights within a narrow spread give the mean more weight. Values 100 and 124 yield 24 * 50
  // / 100 = 12, which already selects 64 and 192.
  const int w = sh < 12 ? 100 : 64, b = sh < 12 ? 156 : 192;
  int D[3];
  for (int c = 0; c < 3; ++c) D[c] = (m[c] * w + h[c] * b) / 255;
  const int PR = gAg.st_hip[R], PG = gAg.st_hip[G], PB = gAg.st_hip[B];
  const bool pCond = PR > 79 && PG > 29 && PB > 24 && PR >= 2 * PG;

  const int* result = D;
  std::uint8_t cls = 2;
  // The first matching rule wins, so moving a rule changes which scenes the later ones see.
  if (Close3(h, 20) && h[R] >= m[R] + 20 && h[G] >= m[G] + 20 && h[B] >= m[B] + 20 &&
      Close3(m, 20)) {
    result = D, cls = 1;
  } else if (h[R] <= 130 && h[B] <= 100 && h[G] <= 130 && pCond && h[R] > 79 && h[G] > 79 &&
             h[R] + 10 >= h[G] && h[B] + 20 < h[G] && m[R] <= 130 && m[G] <= 130 && m[B] <= 130 &&
             Close3(m, 30) && h[R] + 20 >= m[R] && h[G] + 20 >= m[G] && m[B] + 40 >= h[B] &&
             h[B] < h[G] + 20 && h[R] < h[G] + 20 && h[B] < h[R] + 20) {
    result = m, cls = 1;
  } else if (sm < sh && (PR < 6 || PG < 6 || PB < 6) && std::min({m[R], m[G], m[B]}) >= 20 &&
             std::max({m[R], m[G], m[B]}) <= 120 && Close3(m, 40)) {
    // Flag 3 leaves early with 0.7 of the means, 45 becoming 31, and calgain later cuts the
    // resulting gains by a further 0.8.
    gAg.SpecialFlag = 3;
    if (m[B] == 0 || h[R] == 0 || h[G] == 0 || h[B] == 0) {
      out[R] = out[G] = out[B] = 1;
    } else {
      for (int c = 0; c < 3; ++c) out[c] = std::uint16_t(0.7 * m[c]);
    }
    return;
  } else if (h[R] > 150) {
    // Same outcome as the default, but the branch ends the chain: the last rule does not test h[R]
    // against 150 itself and relies on this one.
    result = D, cls = 2;
  } else if (h[R] <= 130 && h[B] <= 130 && h[G] <= 130 && pCond && h[R] > 69 && h[G] > 69 &&
             h[B] > 69 && m[R] <= 130 && m[G] <= 130 && m[B] <= 130 && m[R] + 50 >= m[G] &&
             m[R] + 50 >= m[B] && m[B] + 50 >= m[G] && Close3(h, 30) && h[R] < m[R] + 70 &&
             h[G] < m[G] + 70 && h[B] < m[B] + 70) {
    result = h, cls = 1;
  } else if (h[B] <= 150 && h[G] <= 150 && pCond && h[R] > 69 && h[G] > 69 && h[B] > 69 &&
             h[R] >= m[R] + 20 && h[G] >= m[G] + 20 && h[B] >= m[B] + 20 && m[R] + 80 >= h[R] &&
             m[G] + 80 >= h[G] && m[B] + 80 >= h[B] && Close3(h, 50) && Close3(m, 30)) {
    result = h, cls = 1;
  }
  gAg.SpecialFlag = cls;
  for (int c = 0; c < 3; ++c) out[c] = std::uint16_t(std::max(0, result[c]));
  for (int c = 0; c < 3; ++c)
    if (m[c] == 0 || h[c] == 0) out[R] = out[G] = out[B] = 1;
}

// Converts densities to gains through exptbl, relative to density 78 for negatives and 89 for
// slides, where the factor is 255. EnsureTables must have run first: the entries are zero until
// then, and two of them are divisors here.
void calgain(const std::uint16_t c16[3], std::uint32_t gains[3]) {
  const bool negative = gAg.E_NP != 0;
  std::uint32_t c[3];
  for (int k = 0; k < 3; ++k) c[k] = std::min<std::uint32_t>(c16[k], 255);
  const std::uint16_t* P = gAg.st_hip;
  if (!gAg.E_Color) {
    const std::uint32_t ref = exptbl[negative ? 78 : 89];
    gains[G] = ClampGain(std::uint64_t(exptbl[c[G]]) * 255 / ref);
    gains[R] = gains[B] = gains[G];
  } else if (negative) {
    std::uint64_t g[3], predicted = 0;
    for (int k = 0; k < 3; ++k) {
      // The factor 128 / (P + 1) puts back the stretch of make_histogram2, as the densities were
      // measured after it. At density 78 with P = 199 the gain is 128 * 255 / 200 = 163, which
      // takes the high point to 127.
      g[k] = 128 * (std::uint64_t(exptbl[c[k]]) * 255 / exptbl[78]) / (P[k] + 1);
      predicted = std::max<std::uint64_t>(predicted, P[k] * g[k] / 255);
    }
    // Keep the brightest channel's high point below clipping.
    if (predicted > 239)
      for (auto& v : g) v = v * 240 / (predicted + 1);
    if (gAg.SpecialFlag == 3)
      for (auto& v : g) v = std::uint64_t(double(v) * 0.8);
    for (int k = 0; k < 3; ++k) gains[k] = ClampGain(g[k]);
  } else {
    std::uint64_t f = 0;
    // Slides share the average of the three factors, so the gain does not alter the balance
    // between channels.
    for (int k = 0; k < 3; ++k) f += std::uint64_t(exptbl[c[k]]) * 255 / exptbl[89];
    std::uint64_t k = f / 3, predicted = 0;
    for (int i = 0; i < 3; ++i) predicted = std::max<std::uint64_t>(predicted, k * P[i] / 255);
    if (predicted > 239) k = k * 240 / (predicted + 1);
    // Replaces the capped value for dark slides, empty histograms included. At the limit, 80 * 800
    // / 255 = 250 still fits in 8 bits.
    if (P[R] <= 80 && P[G] <= 80 && P[B] <= 80) k = 800;
    gains[R] = gains[G] = gains[B] = ClampGain(k);
  }
  // A zero gain would divide the sample scale of the positions.
  for (int k = 0; k < 3; ++k) gains[k] = std::max<std::uint32_t>(gains[k], 1);
}

// Returns the nearest gain of the form 208 / (283 - step) for a whole step from 0 to 282, so the
// divisor never falls below 1. A need of 2 gives step 179 and exactly 2; a need of 3 gives step
// 214 and about 3.01.
double QuantiseAnalogGain(double need) {
  const double step = RoundD(Clamp(283.0 - 208.0 / need, 0, 282));
  return 208.0 / (283.0 - step);
}

// Splits each channel's gain into exposure sc, analog gain ac and digital gain dc, so that before
// limits apply their product equals shutter * analog * gain. The record w holds values in 1/4096
// units and is both input and output; the digital part goes to out with 255 as 1.0.
void cal_total_gain(const std::uint32_t g[3], const std::uint16_t P16[3], std::uint16_t* w,
                    std::uint32_t out[3]) {
  const bool negative = gAg.E_NP != 0;
  // Grey works on green alone: the other channels mirror it.
  const int ch[3] = {gAg.E_Color ? R : G, G, gAg.E_Color ? B : G};
  double P[3], analog[3], shutter[3];
  for (int c = 0; c < 3; ++c) {
    P[c] = P16[ch[c]];
    analog[c] = w[8 + ch[c]] / 4096.0;
    shutter[c] = w[18 + ch[c]] / 4096.0;
  }
  const double E = w[16] / 4096.0;
  double A;
  if (negative)
    A = P[B] < P[R] && 0.95 * P[G] > P[B] ? 6 : 4;
  else
    A = std::floor(w[17] / 4096.0);
  if (A < E) A = E;
  if (gAg.E_ScanXReso <= 300) gAg.deviceType = 0;
  const bool hq = gAg.deviceType != 0;
  for (int c = 0; c < 3; ++c) gAg.fAGain[c] = g[ch[c]] / 255.0;

  const double T = negative ? (hq ? 150 : 90) : (hq ? 200 : 150);
  double sc[3];
  for (int c = 0; c < 3; ++c) {
    // Picks the exposure that takes the high point to T: with analog 1, shutter 2, P = 100 and T =
    // 150 it is 3. A zero high point takes the upper limit instead of dividing.
    sc[c] = P[c] > 0 ? Clamp(analog[c] * shutter[c] * T / P[c], E, A) : A;
    if (hq) sc[c] = RoundD(sc[c]);
    sc[c] = std::max(sc[c], 1.0);
  }
  // With one exposure for all channels, the smallest keeps the brightest channel from passing its
  // target.
  if (!hq) sc[0] = sc[1] = sc[2] = std::min({sc[0], sc[1], sc[2]});

  const double aMin = w[6] / 4096.0, aMax = w[7] / 4096.0;
  double ac[3], dc[3];
  for (int c = 0; c < 3; ++c) {
    const double need = shutter[c] * gAg.fAGain[c] * analog[c] / sc[c];
    // The floor of one record unit keeps ac above zero for the division that follows.
    ac[c] = std::max(Clamp(QuantiseAnalogGain(need), aMin, aMax), 1.0 / 4096);
    dc[c] = Clamp(need / ac[c], 0.05, 20);
  }

  if (!negative && std::min({dc[0], dc[1], dc[2]}) < 1) {
    // Slides never need digital gain below 1: take it out of the exposure.
    double s[3];
    for (int c = 0; c < 3; ++c) s[c] = dc[c] * sc[c];
    const double k = std::min({s[0], s[1], s[2]});
    if (!hq) {
      const double common = std::max(k, E);
      // ac takes over what the shared exposure cannot give per channel, so ac * sc keeps its
      // former product with dc.
      for (int c = 0; c < 3; ++c) ac[c] = ac[c] * s[c] / common, sc[c] = common;
    } else {
      // One factor raises all three, so the smallest reaches E without changing their ratios.
      const double lift = E > k ? E / k : 1;
      for (int c = 0; c < 3; ++c) sc[c] = s[c] * lift;
    }
    bool over = false;
    for (int c = 0; c < 3; ++c) over = over || ac[c] > aMax || sc[c] > A;
    if (over) {
      const double largest = std::max({ac[0] * sc[0], ac[1] * sc[1], ac[2] * sc[2]});
      // Analog gain is folded into exposure and the largest product is set to A: products 4, 6 and
      // 8 with A = 6 become 3, 4.5 and 6. sc must be computed before ac is reset.
      for (int c = 0; c < 3; ++c) sc[c] = ac[c] * sc[c] * A / largest, ac[c] = 1;
    }
    dc[0] = dc[1] = dc[2] = 1;
  }

  double digital[3];
  for (int c = 0; c < 3; ++c) {
    const double x = sc[c] * gAg.MeRatio / 100.0;
    const double r = hq ? RoundD(x) : x;
    const double clamped = Clamp(r, E, A);
    const double factor = clamped > 0 ? r / clamped : 1;
    // The digital gain makes up for rounding and limiting the exposure. With hq, x = 2.5 and dc =
    // 1, the exposure becomes 3 and the gain 2.5 / 3 * 255, stored as 212.
    const double d = r > 0 ? x * dc[c] / r * factor * 255 : 255;
    digital[c] = Clamp(std::floor(d), 10, 65535);
    sc[c] = clamped;
  }

  double integration;
  if (hq) {
    integration = std::max({sc[0], sc[1], sc[2]});
  } else {
    integration = std::min({sc[0], sc[1], sc[2]});
    sc[0] = sc[1] = sc[2] = integration;
  }

  if (!negative && std::max({P[0], P[1], P[2]}) > 254) {
    // Clipped highlights: the preview's exposure is the reference.
    const double m = gAg.MeRatio;
    const double pShutter[3] = {shutter[0], shutter[1], shutter[2]};
    if (m < 134) {
      for (int c = 0; c < 3; ++c) sc[c] = pShutter[c], ac[c] = analog[c];
      if (!hq) integration = w[2] / 4096.0;
      // Below 134 the exposure stays at the preview's and only the digital gain drops: a ratio of
      // 100 gives 190. From 134 on the digital gain stays at 255 and the exposure grows instead.
      for (auto& d : digital) d = std::floor(m * 255 / 134);
    } else {
      for (int c = 0; c < 3; ++c) {
        sc[c] = pShutter[c] * m / 134;
        ac[c] = analog[c];
        if (hq) {
          const double rounded = std::max(RoundD(sc[c]), 1.0);
          ac[c] = analog[c] * sc[c] / rounded;
          sc[c] = rounded;
        }
      }
      integration = hq ? std::max({sc[0], sc[1], sc[2]}) : w[2] / 4096.0 * m / 134;
      for (auto& d : digital) d = 255;
    }
  }

  if (gAg.E_ScanXReso <= 100 && gAg.E_ScanYReso <= 100 && integration <= 2) {
    for (int c = 0; c < 3; ++c) {
      const double rounded = std::max(RoundD(sc[c]), 1.0);
      // Analog gain absorbs the rounding, so the product is kept: an exposure of 1.5 becomes 2 and
      // ac is scaled by 0.75.
      ac[c] = ac[c] * sc[c] / rounded;
      sc[c] = rounded;
    }
    integration = std::max({sc[0], sc[1], sc[2]});
  }

  // Converts back to record units, 1.5 becoming 6144, and holds the result within the limits
  // stored in the record itself.
  auto store = [](double v, std::uint16_t lo, std::uint16_t hi) {
    const double x = Clamp(RoundD(v * 4096), lo, hi);
    return std::uint16_t(x);
  };
  w[2] = store(integration, w[0], w[1]);
  w[9] = store(ac[G], w[6], w[7]);
  w[19] = store(sc[G], w[16], w[17]);
  if (gAg.E_Color) {
    w[8] = store(ac[R], w[6], w[7]);
    w[10] = store(ac[B], w[6], w[7]);
    w[18] = store(sc[R], w[16], w[17]);
    w[20] = store(sc[B], w[16], w[17]);
  }
  for (int c = 0; c < 3; ++c) out[c] = std::uint32_t(digital[c]);
  if (!gAg.E_Color) out[R] = out[B] = out[G];
}

namespace {

// One pass: gains into the pass's table array.
void RunPass(std::uint32_t g[3], tagRGBSET* tables) {
  const bool display = gAg.E_Disp != 0;
  const std::uint32_t ratio = gAg.MeRatio;
  // Only the display pass applies MeRatio here; for the scan pass cal_total_gain has already
  // worked it into the exposure.
  if (display)
    for (int c = 0; c < 3; ++c) g[c] = ClampGain(std::uint64_t(g[c]) * ratio / 100);
  auto& A = gAg.AGamma;
  if (!gAg.E_NP) {
    for (int c = 0; c < 3; ++c)
      if (gAg.E_Color || c == G) calAgamma_pt(g[c], GamOrgP, A[c], kLast);
    WriteTables(tables, A[R], A[G], A[B]);
    return;
  }
  const std::uint16_t* base[3] = {GamOrgNR, GamOrgNG, GamOrgNB};
  std::uint32_t gA[3];
  // Takes the ratio out again for the first tables. The + 1 leaves the gain slightly low: 300 at
  // ratio 100 gives 297.
  for (int c = 0; c < 3; ++c)
    gA[c] = display ? ClampGain(std::uint64_t(g[c]) * 100 / (ratio + 1)) : g[c];
  for (int c = 0; c < 3; ++c)
    if (gAg.E_Color || c == G) calAgamma_nt(gA[c], base[c], A[c], kLast);
  if (!gAg.E_Color) {
    WriteTables(tables, A[R], A[G], A[B]);
    return;
  }
  std::uint32_t gB[3];
  if (display) {
    cutbrightcolor(255.0, 255.0, 255.0);
    for (int c = 0; c < 3; ++c) gB[c] = ClampGain(std::uint64_t(gA[c]) * ratio / 100);
  } else {
    for (int c = 0; c < 3; ++c) gB[c] = gA[c];
  }
  // The second stage starts again from the base curve, and the third builds on the second. The
  // scan pass makes neither cut call and uses the positions and means as they stand in gAg after
  // the display pass.
  for (int c = 0; c < 3; ++c)
    calBgamma(gB[c], base[c], std::uint32_t(gAg.m_wBPos[c]) * 256,
              std::uint32_t(gAg.m_wWPos[c]) * 180, gAg.BGamma[c], kLast);
  if (display) cutbrightcolor2(255.0, 255.0, 255.0);
  for (int c = 0; c < 3; ++c)
    calCgamma(gB[c], gAg.BGamma[c], gAg.CGamma[c], gAg.I_mean[c], gAg.I_meanRGB, gAg.I_Mdark[c],
              gAg.I_MdarkRGB, gAg.I_Mlight[c], gAg.I_MlightRGB, c);
  WriteTables(tables, gAg.CGamma[R], gAg.CGamma[G], gAg.CGamma[B]);
}

}  // namespace

// Runs the whole analysis and both passes. On kAgZeroGain the display tables and the record have
// already been written, while scanTables is untouched.
std::uint8_t AgMain(std::uint16_t* record, tagRGBSET* displayTables, tagRGBSET* scanTables) {
  // gAg outlives the call, and some paths never set these fields, so values from an earlier area
  // must be cleared.
  gAg.SpecialFlag = 0;
  gAg.NegaBaseFlag = 0;
  gAg.c_type = 0;
  gAg.flashAnswer = 0;
  gAg.targetHIP = 128;
  if (gAg.MeRatio < 50 || gAg.MeRatio > 200) gAg.MeRatio = 100;
  const bool negative = gAg.E_NP != 0;

  make_histogram();
  if (gAg.E_Color) {
    for (int c = 0; c < 3; ++c) gAg.st_hip[c] = flashrec(Hist(c), gAg.n, negative, nullptr);
    const std::uint16_t hipCalc = std::max({gAg.st_hip[R], gAg.st_hip[G], gAg.st_hip[B]});
    if (negative && hipCalc != 0) make_histogram2();
  } else {
    gAg.st_hip[G] = flashrec(gAg.HistG, gAg.n, negative, &gAg.flashAnswer);
    gAg.st_hip[R] = gAg.st_hip[B] = gAg.st_hip[G];
  }
  for (int c = 0; c < 3; ++c) {
    if (!gAg.E_Color && c != G) continue;
    std::uint32_t count = 0;
    gAg.st_dmean[c] = calmean(Hist(c), negative, &count);
    // Needs the count that calmean has just produced from the same histogram.
    gAg.st_hlit[c] = calhlit(Hist(c), count, negative);
  }
  if (!gAg.E_Color) {
    gAg.st_dmean[R] = gAg.st_dmean[B] = gAg.st_dmean[G];
    gAg.st_hlit[R] = gAg.st_hlit[B] = gAg.st_hlit[G];
  }
  std::uint16_t level[3];
  calcrct(gAg.st_dmean, gAg.st_hlit, level);
  calgain(level, gAg.dispGain);

  gAg.E_Disp = 1;
  // RunPass scales g in place. The copy keeps dispGain free of MeRatio, which cal_total_gain would
  // otherwise apply a second time.
  std::uint32_t g[3] = {gAg.dispGain[R], gAg.dispGain[G], gAg.dispGain[B]};
  RunPass(g, displayTables);

  gAg.E_Disp = 0;
  cal_total_gain(gAg.dispGain, gAg.st_hip, record, g);
  if (gAgScanGainHook) gAgScanGainHook(g);
  // cal_total_gain never returns less than 10, so a zero can only come from the hook.
  if (g[G] == 0 || (gAg.E_Color && (g[R] == 0 || g[B] == 0))) return kAgZeroGain;
  RunPass(g, scanTables);
  return kAgOK;
}

}  // namespace autoexposure
