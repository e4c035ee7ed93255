// The tone stages: the base curve at a gain, the stretch between the shadow
// and highlight positions of a negative, and its contrast curve shaped by
// the near-neutral pixels. The positions and levels are measured in the
// display pass and reused by the scan pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "correction/autoexposure/AutoExposureInternal.h"

namespace autoexposure {

namespace {

// Builds and measures lookup tables of kAgTableSize entries, each stage working on the result of
// the one before. A base curve is resampled at a gain; cutbrightcolor then reads the picture
// through gAg.AGamma and leaves a highlight and a shadow position per channel in gAg. calBgamma
// stretches a curve between two such positions, cutbrightcolor2 reads the picture through
// gAg.BGamma for dark, light and mean levels, and calCgamma bends a stretched table around levels
// of that kind. The measuring functions return results only through gAg, so the table each one
// reads must be filled before it runs.
constexpr int R = 0, G = 1, B = 2;

// The cast drops the fraction, so callers pass the value through RoundD first.
std::uint16_t Clamp16(double v, double lo, double hi) {
  return std::uint16_t(v < lo ? lo : v > hi ? hi : v);
}

double RoundD(double v) { return std::floor(v + 0.5); }

// The forward smoothing leaves its last 30 entries as they were and the
// averaging of the toe pulls in the final line; either can leave a small
// step up near the end of a falling stage. Each entry is held at or below
// the one before, so a denser negative never comes out brighter.
void HoldFalling(std::uint16_t* t) {
  for (std::uint32_t i = 1; i < kAgTableSize; ++i) t[i] = std::min(t[i], t[i - 1]);
}

int Abs(int v) { return v < 0 ? -v : v; }

// Adds ⌊(h[i] + h[i-1] + ... ) / div⌋ from the top until the total exceeds
// limit; the level reached, or stop.
int SearchDown(const std::uint32_t* h, int taps, std::uint32_t div, std::uint64_t limit, int stop) {
  std::uint64_t total = 0;
  for (int i = 255; i > stop; --i) {
    std::uint64_t sum = 0;
    for (int t = 0; t < taps; ++t) sum += h[i - t];
    // The division rounds down in each window, so thin noise adds nothing: three neighbouring bins
    // with 8 pixels in all give 0 when div is 9.
    total += sum / div;
    if (total > limit) return i;
  }
  return stop;
}

// Each pixel falls into two windows and is divided by four, so the total grows at about half the
// pixel count. An empty histogram never exceeds the limit and gives 253.
int SearchUp(const std::uint32_t* h, std::uint64_t limit) {
  std::uint64_t total = 0;
  for (int i = 0; i < 253; ++i) {
    total += (std::uint64_t(h[i]) + h[i + 1]) / 4;
    if (total > limit) return i;
  }
  return 253;
}

std::uint64_t RoundShare(double share, std::uint32_t n) {
  return std::uint64_t(std::floor(share * n + 0.5));
}

}  // namespace

// Entry i reads the base curve at i * g / 255, so g = 255 leaves the curve as it is and g = 510
// runs through it twice as fast, with entries from 32768 on all reading base[65535]. The product
// is taken in 64 bits because it can pass 32. last is inclusive, and no output is ever 0.
void calAgamma_nt(std::uint32_t g, const std::uint16_t* base, std::uint16_t* out,
                  std::uint32_t last) {
  for (std::uint32_t i = 0; i <= last; ++i) {
    const std::uint64_t at = std::min<std::uint64_t>(std::uint64_t(i) * g / 255, 65535);
    out[i] = std::max<std::uint16_t>(1, base[at]);
  }
}

void calAgamma_pt(std::uint32_t g, const std::uint16_t* base, std::uint16_t* out,
                  std::uint32_t last) {
  calAgamma_nt(g, base, out, last);
}

// Leaves a pair more than 20 apart alone and otherwise pushes it apart. The new shadow is computed
// from the already moved highlight: 100 and 90 give a highlight of 95 + 10 = 105 and a shadow of
// (90 + 105) / 2 - 10 = 87. At the ends of the range only one side moves, which can lift the
// highlight above 255, so the caller caps it afterwards.
void SeparateShadowHighlight(int& highlight, int& shadow) {
  if (shadow + 20 < highlight) return;
  if (shadow < 235 && highlight > 20) {
    const int s = (highlight + shadow) / 2 + 10;
    highlight = s;
    shadow = (shadow + s) / 2 - 10;
  } else if (highlight <= 20) {
    highlight = shadow + 20;
  } else if (shadow >= 235) {
    shadow = highlight - 20;
  }
}

void cutbrightcolor(double divR, double divG, double divB) {
  const std::uint32_t W = gAg.E_Width, H = gAg.E_Length;
  const Span s = CentralArea(W, H, gAg.E_Area);
  const double div[3] = {divR, divG, divB};
  double scale[3];
  bool scaled = false;
  for (int c = 0; c < 3; ++c) {
    const std::uint64_t d = std::max<std::uint32_t>(gAg.dispGain[c], 1);
    // For any gain but zero the integer quotient is exactly 255, so the scale is 255 / div; a zero
    // gain gives 0 and every sample then reads entry 0.
    scale[c] = double(std::uint64_t(gAg.dispGain[c]) * 255 / d) / div[c];
    scaled = scaled || scale[c] != 1.0;
  }
  // The 8-bit value of every sample, once per call.
  static std::uint8_t high[3][kAgTableSize];
  for (int c = 0; c < 3; ++c)
    for (std::uint32_t i = 0; i < kAgTableSize; ++i) {
      const std::uint32_t at = scaled ? std::uint32_t(std::min(65535.0, i * scale[c])) : i;
      high[c][i] = std::uint8_t(gAg.AGamma[c][at] >> 8);
    }

  static std::uint32_t full[3][kHist], sel[3][kHist];
  std::memset(full, 0, sizeof full);
  std::memset(sel, 0, sizeof sel);
  std::uint32_t nFull = 0, n = 0;

  // Three rows of values, columns x0 - 1 to x0 + w clamped into the area
  // (the 3 x 3 neighbourhood of an edge pixel repeats the edge), and their
  // column sums.
  const std::uint32_t cols = s.w + 2;
  std::uint8_t* ring = gAg.rowScratch;
  // The sums follow the three byte rows in the same scratch block, at an offset rounded up to even
  // for 16-bit access. They need 16 bits because three bytes add up to as much as 765.
  std::uint16_t* colSum =
      reinterpret_cast<std::uint16_t*>(ring + (std::size_t(cols) * 9 + 1) / 2 * 2);
  auto fill = [&](std::uint8_t* dst, std::uint32_t y) {
    const std::uint16_t* row = AreaRow(y);
    for (std::uint32_t k = 0; k < cols; ++k) {
      const std::int64_t x = std::clamp<std::int64_t>(std::int64_t(s.x0) + k - 1, 0, W - 1);
      const std::uint16_t* px = row + x * 3;
      dst[k * 3] = high[R][px[0]];
      dst[k * 3 + 1] = high[G][px[1]];
      dst[k * 3 + 2] = high[B][px[2]];
    }
  };
  auto rowOf = [&](std::int64_t y) { return std::uint32_t(std::clamp<std::int64_t>(y, 0, H - 1)); };
  std::uint8_t* rows[3] = {ring, ring + cols * 3, ring + cols * 6};
  fill(rows[0], rowOf(std::int64_t(s.y0) - 1));
  fill(rows[1], rowOf(s.y0));
  for (std::uint32_t y = 0; y < s.h; ++y) {
    fill(rows[2], rowOf(std::int64_t(s.y0) + y + 1));
    for (std::uint32_t k = 0; k < cols * 3; ++k)
      colSum[k] = std::uint16_t(rows[0][k] + rows[1][k] + rows[2][k]);
    // Skips the padding column on the left, so centre[k] is the middle of the three column sums
    // used below.
    const std::uint8_t* centre = rows[1] + 3;
    for (std::uint32_t x = 0; x < s.w; ++x) {
      int v[3];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t k = x * 3 + c;
        const std::uint32_t sum = colSum[k] + colSum[k + 3] + colSum[k + 6];
        // The pixel itself weighs 24/32 and each of its eight neighbours 1/32. A 200 among 100s
        // gives (1000 + 23 * 200) / 32 = 175.
        v[c] = int((sum + 23 * centre[k]) / 32);
        ++full[c][v[c]];
      }
      ++nFull;
      // Dim pixels count whatever their colour; brighter ones count only if no two channels differ
      // by more than 100, so (200, 90, 95) is left out.
      if ((v[0] <= 150 && v[1] <= 150 && v[2] <= 150) ||
          (Abs(v[0] - v[1]) <= 100 && Abs(v[1] - v[2]) <= 100 && Abs(v[0] - v[2]) <= 100)) {
        for (int c = 0; c < 3; ++c) ++sel[c][v[c]];
        ++n;
      }
    }
    // Rotating the pointers keeps two rows for the next line, so only one new row is filled per
    // step.
    std::uint8_t* t = rows[0];
    rows[0] = rows[1], rows[1] = rows[2], rows[2] = t;
  }

  int e[3], mu[3], p[3];
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t* h = sel[c];
    // Three windows see each pixel and the sum is divided by nine, so passing 3% of n takes
    // roughly the brightest 9% of the selected pixels.
    e[c] = SearchDown(h, 3, 9, RoundShare(0.03, n), 3);
    std::uint64_t sum = 0;
    for (int i = 0; i < kHist; ++i) sum += std::uint64_t(i) * h[i];
    // The added 1 keeps the division valid when no pixel was selected.
    mu[c] = int(sum / (std::uint64_t(n) + 1));
    const int lo = std::min(mu[c], e[c]);
    int peak = lo;
    for (int i = lo; i <= e[c]; ++i)
      if (h[i] > h[peak]) peak = i;
    // The peak is moved to the middle of its half-height width, first against the upper edge and
    // then against the lower. With a peak at 160 and an upper edge at 180 it becomes 170; a peak
    // at 120 is below 75% of 180, so it stays and the flag is raised instead. The flag is only set
    // here, never cleared, and one channel is enough to close the special route below.
    const std::uint32_t half = h[peak] / 2;
    int upper = e[c];
    for (int i = e[c]; i >= peak; --i)
      if (h[i] > half) {
        upper = i;
        break;
      }
    if (peak * 100 < upper * 75)
      gAg.NegaBaseFlag = 1;
    else
      peak = (peak + upper) / 2;
    int lower = 1;
    for (int i = lo; i <= peak; ++i)
      if (h[i] > half) {
        lower = i;
        break;
      }
    if (lower * 100 < peak * 60)
      gAg.NegaBaseFlag = 1;
    else
      peak = (peak + lower) / 2;
    p[c] = peak;
  }

  int shadow[3], highlight[3];
  bool final = false;
  const std::uint64_t tail = RoundShare(0.002, n);
  for (int c = 0; c < 3; ++c) shadow[c] = SearchUp(sel[c], tail);
  const bool open =
      e[R] * 0.35 < mu[R] && e[G] * 0.35 < mu[G] && e[B] * 0.35 < mu[B] && n > 0.8 * nFull;
  if (open && gAg.NegaBaseFlag == 0 && gAg.SpecialFlag == 2) {
    bool shaped =
        p[R] * 10 < mu[R] * 11 && mu[G] * 11 < p[G] * 10 && e[B] - shadow[B] < e[G] - shadow[G];
    for (int c = 0; c < 3 && shaped; ++c) {
      // At least 18% of the selected pixels must lie within 9% of the peak; for a peak at 100 that
      // is levels 91 to 109.
      const int lo = p[c] - p[c] * 9 / 100, hi = std::min(255, p[c] + p[c] * 9 / 100);
      std::uint64_t around = 0;
      for (int i = std::max(lo, 0); i <= hi; ++i) around += sel[c][i];
      shaped = around >= 0.18 * n && (e[c] - p[c]) * 10 < (p[c] - shadow[c]) * 13 &&
               shadow[c] < p[c] && Abs(e[c] - p[c]) <= 49 && e[c] * 100 / (p[c] + 1) <= 139;
    }
    if (shaped) {
      const int maxP = std::max({p[R], p[G], p[B]});
      // One factor, set by the highest peak, serves all channels and so keeps their proportions.
      // With maxP = 99, a peak at 99 and a shadow at 39 give 39 + 60 * 150 / 100 = 129.
      for (int c = 0; c < 3; ++c) highlight[c] = shadow[c] + (p[c] - shadow[c]) * 150 / (maxP + 1);
      final = true;
    }
  }
  if (!final) {
    for (int c = 0; c < 3; ++c) highlight[c] = SearchDown(sel[c], 2, 4, tail, 2);
    const int top = std::max({highlight[R], highlight[G], highlight[B]});
    // All channels share one highlight, 20% above the brightest; 220 gives 264, which is capped
    // further down.
    for (int c = 0; c < 3; ++c) highlight[c] = int(1.2 * top);
  }
  // A short range well above black, in all three channels, has its shadow lowered to widen the
  // stretch: 120 and 60 become 120 and 90 - 38 = 52.
  bool narrow = true;
  for (int c = 0; c < 3; ++c) narrow = narrow && highlight[c] - shadow[c] <= 80 && shadow[c] > 39;
  if (narrow)
    for (int c = 0; c < 3; ++c)
      shadow[c] = (highlight[c] + shadow[c]) / 2 - (highlight[c] - shadow[c]) * 255 / 400;
  for (int c = 0; c < 3; ++c) {
    if (highlight[c] > 254) highlight[c] = 255;
    if (shadow[c] > 254) shadow[c] = 255;
    SeparateShadowHighlight(highlight[c], shadow[c]);
    if (gAg.SpecialFlag == 3) shadow[c] = int(shadow[c] * 0.7);
    if (highlight[c] > 255) highlight[c] = 255;
    // m_wBPos takes the highlight and m_wWPos the shadow; swapping them would turn the stretch
    // round.
    gAg.m_wBPos[c] = std::uint16_t(std::clamp(highlight[c], 0, 255));
    gAg.m_wWPos[c] = std::uint16_t(std::clamp(shadow[c], 0, 255));
  }
}

// Works in place because the loop runs upwards: t[i + 30] still holds its old value when it is
// read.
void Smooth30(std::uint16_t* t, std::uint16_t floor) {
  for (std::uint32_t i = 0; i < kAgTableSize - 30; ++i)
    t[i] = std::max<std::uint16_t>(floor, std::uint16_t((std::uint32_t(t[i]) + t[i + 30]) / 2));
}

// Maps W to 128 and K to 56540 in a straight line, with a flatter piece from K up to 65535 that
// meets it at 56540. For K = 50000 and W = 10000 a base value of 30000 becomes 128 + 28206 =
// 28334. If K is not above W, the span of 1 turns the curve into a step and avoids a division by
// zero.
void calBgamma(std::uint32_t g, const std::uint16_t* base, std::uint32_t K, std::uint32_t W,
               std::uint16_t* out, std::uint32_t last) {
  const std::int64_t k = K, w = W;
  const std::int64_t span = k > w ? k - w : 1;
  const std::int64_t halfSpan = k > w ? span / 2 : 0;
  const std::int64_t top = 65536 - k;
  for (std::uint32_t i = 0; i <= last; ++i) {
    const std::int64_t a = base[std::min<std::uint64_t>(std::uint64_t(i) * g / 255, 65535)];
    std::int64_t v;
    if (a > k)
      v = std::min<std::int64_t>(65535, 56540 + ((a - k) * 8996 + top / 2) / top);
    else if (a > w)
      v = 128 + (56412 * (a - w) + halfSpan) / span;
    else
      v = std::max<std::int64_t>(0, 128 - (56412 * (w - a) + halfSpan) / span);
    out[i] = std::uint16_t(std::min<std::int64_t>(v, 65535));
  }
  // The smoothing and HoldFalling cover all kAgTableSize entries, so out must hold a full table
  // whatever last is.
  Smooth30(out, 5);
  Smooth30(out, 5);
  HoldFalling(out);
}

void cutbrightcolor2(double, double, double) {
  const std::uint32_t W = gAg.E_Width;
  const Span s = CentralArea(W, gAg.E_Length, 75);
  static std::uint32_t hist[3][kHist];
  std::memset(hist, 0, sizeof hist);
  std::uint32_t n = 0;
  static std::uint8_t high[3][kAgTableSize];
  for (int c = 0; c < 3; ++c)
    for (std::uint32_t i = 0; i < kAgTableSize; ++i)
      high[c][i] = std::uint8_t(gAg.BGamma[c][i] >> 8);
  for (std::uint32_t y = 0; y < s.h; ++y) {
    const std::uint16_t* p = AreaRow(s.y0 + y) + std::size_t(s.x0) * 3;
    for (std::uint32_t x = 0; x < s.w; ++x, p += 3) {
      const int v[3] = {high[R][p[0]], high[G][p[1]], high[B][p[2]]};
      const int f = (v[0] + v[1] + v[2]) / 3;
      // The test keeps pixels whose largest distance from their mean is small for their
      // brightness: (100, 120, 140) has t = 20 and 5100 < 7865, so it stays, while (60, 120, 180)
      // gives 15300 and is dropped. Below a mean of 31 every pixel stays.
      const int t = std::max({Abs(v[0] - f), Abs(v[1] - f), Abs(v[2] - f)});
      // ⌊t × 255 / (f + 1)⌋ ≤ 64, without a division per pixel.
      if (t * 255 < 65 * (f + 1) || f < 31) {
        for (int c = 0; c < 3; ++c) ++hist[c][v[c]];
        ++n;
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    // Too few near-neutral pixels say little about the scene, so fixed levels stand in.
    if (n < 1000) {
      gAg.I_Mdark[c] = 8, gAg.I_Mlight[c] = 128, gAg.I_mean[c] = 128;
      continue;
    }
    const std::uint32_t* h = hist[c];
    std::uint64_t sum = 0;
    // Pixels at 255 add nothing to the sum but still count in n, so they pull the mean down.
    for (int i = 1; i <= 254; ++i) sum += std::uint64_t(i) * h[i];
    const int mean = int(sum / (std::uint64_t(n) + 1));
    std::uint64_t upper = 0, lower = 0;
    for (int i = mean; i <= 254; ++i) upper += h[i];
    for (int i = 1; i <= mean; ++i) lower += h[i];
    int light = mean;
    std::uint64_t cum = 0;
    // Light is the median of the pixels from the mean up; dark, below, is the level where the
    // lowest fortieth of those up to the mean is reached, 10 pixels out of 400.
    for (int i = mean; i <= 254; ++i) {
      cum += h[i];
      light = i;
      if (cum * 2 >= upper) break;
    }
    int dark = mean < 1 ? mean : 1;
    cum = 0;
    for (int i = 1; i <= mean; ++i) {
      cum += h[i];
      dark = i;
      if (cum * 40 >= lower) break;
    }
    gAg.I_Mdark[c] = std::uint16_t(dark);
    gAg.I_Mlight[c] = std::uint16_t(light);
    gAg.I_mean[c] = std::uint16_t(mean);
  }
  gAg.I_MdarkRGB = std::uint16_t((gAg.I_Mdark[R] + gAg.I_Mdark[G] + gAg.I_Mdark[B]) / 3);
  gAg.I_MlightRGB = std::uint16_t((gAg.I_Mlight[R] + gAg.I_Mlight[G] + gAg.I_Mlight[B]) / 3);
  gAg.I_meanRGB = std::uint16_t((gAg.I_mean[R] + gAg.I_mean[G] + gAg.I_mean[B]) / 3);
}

namespace {

// From the first entry meeting the test on, the rest falls to 1 at index
// 65536 as the given power of the distance left.
template <typename Test>
void Toe(std::uint16_t* t, Test test, int power) {
  std::uint32_t start = 0;
  while (start < kAgTableSize && !test(t[start])) ++start;
  if (start == kAgTableSize) return;
  // The start entry keeps its value, so the join has no step. From 81 with power 4, halfway to the
  // end gives 1 + 80 / 16 = 6.
  const double q = t[start], span = 65536.0 - start;
  for (std::uint32_t i = start; i < kAgTableSize; ++i) {
    const double f = (65536.0 - i) / span;
    double p = 1;
    for (int k = 0; k < power; ++k) p *= f;
    t[i] = Clamp16(RoundD(1 + (q - 1) * p), 1, 65535);
  }
}

}  // namespace

// The table in second must be falling, as calBgamma leaves it, because each piece is found by its
// first entry below a level. After step 3 every step reworks out in place, so their order matters.
void calCgamma(std::uint32_t g, const std::uint16_t* second, std::uint16_t* out, std::uint16_t mean,
               std::uint16_t meanRGB, std::uint16_t dark, std::uint16_t darkRGB,
               std::uint16_t light, std::uint16_t lightRGB, int channel) {
  const bool redType = gAg.c_type == 1;
  // 1. The level the mid-tones are pinned to.
  const int t = redType ? (channel == R ? 170 : 210) : 200;
  int L = (((dark + light) / 2) * (256 - t) + t * 200) / 255;
  L = std::clamp((76 * mean + 180 * L) / 255, 80, 170) * 257;
  // 2. Its output: lower for dim scenes whose light part is narrow.
  int u = 180;
  const int lw = (56 * lightRGB + 40000) / 255;
  if (lw > 2 * meanRGB && meanRGB <= 79 && int(lightRGB) - int(darkRGB) <= 39)
    u = std::max(155, (156 * meanRGB + 100 * lw) / 255);
  const double N = u * 257.0;
  // 3. Two straight pieces through (L, N).
  std::uint32_t k = 0;
  while (k < kAgTableSize && second[k] >= L) ++k;
  // Entry 0 always belongs to the upper piece, even if the whole table lies below L.
  k = std::max<std::uint32_t>(k, 1);
  for (std::uint32_t i = 0; i < kAgTableSize; ++i) {
    const double b = second[i];
    if (i < k)
      out[i] = Clamp16(RoundD(65535 - (65535 - N) * (65535 - b) / (65535.0 - L)), N, 65535);
    else
      out[i] = Clamp16(RoundD(N * b / L), 1, N);
  }
  // 4. The shadows below O get the lowest 256 levels.
  const int o = redType ? (channel == R ? 10 : 50) : 50;
  // The search for O can start at k, since entries before it are at least N, far above the largest
  // O of 20 * 257. Both pieces give 256 at O, so they join without a step.
  const double O = std::clamp((o + (256 - o) * dark) / 255, 1, 20) * 257.0;
  std::uint32_t j = k;
  while (j < kAgTableSize && out[j] > O) ++j;
  for (std::uint32_t i = 0; i < kAgTableSize; ++i) {
    const double v = out[i];
    if (i < j)
      out[i] = Clamp16(RoundD(65535 - (65535 - v) * 65279 / (65535 - O)), 256, 65535);
    else
      out[i] = Clamp16(RoundD(v * 256 / O), 1, 256);
  }
  // 5. Shoulder.
  std::uint32_t P = 0;
  while (P < kAgTableSize && out[P] >= 42001) ++P;
  // At least 1, because P cubed is a divisor. The cubic runs from 65535 at entry 0 towards 42000
  // at P and stays high at first: halfway it has lost only an eighth of 23535.
  P = std::max<std::uint32_t>(P, 1);
  const double P3 = double(P) * P * P;
  for (std::uint32_t i = 0; i < P; ++i)
    out[i] = Clamp16(RoundD(65535 - 23535 * (double(i) * i * i) / P3), 0, 65535);
  // 6. Contrast.
  for (std::uint32_t i = 0; i < kAgTableSize; ++i)
    out[i] = std::max<std::uint16_t>(1, cortbl2[out[i]]);
  // 7. Shadow toe of the final scan.
  if (!gAg.E_Disp && g <= 512) {
    // Each further call starts at a lower level and so redoes only the tail of the one before,
    // with a power that drops from 4 to 1.
    Toe(
        out, [](std::uint16_t v) { return v < 81; }, 4);
    for (double level : {64.0, 56.0, 48.0, 40.0, 32.0})
      Toe(
          out, [level](std::uint16_t v) { return v <= level; }, 4);
    Toe(
        out, [](std::uint16_t v) { return v <= 24; }, 3);
    Toe(
        out, [](std::uint16_t v) { return v <= 16; }, 2);
    // Entries are whole numbers, so 6.4 acts as 6, 2.4 as 2 and 1.6 as 1.
    for (double level : {8.0, 6.4, 4.0, 2.4, 1.6})
      Toe(
          out, [level](std::uint16_t v) { return v <= level; }, 1);
    Smooth30(out, 1);
    Smooth30(out, 1);
    // The knee ends where the averaging below starts (entry 0 there is the
    // knee's own 65535), so the table does not step up at entry 250.
    const double a = (65535 + out[500]) / 2;
    for (std::uint32_t i = 0; i <= 250; ++i)
      out[i] = Clamp16(RoundD(65535 - double(i) * i * i * (65535 - a) / 15625000.0), 1, 65535);
    // Taken before the loop rewrites entry 65535, since the last 251 entries become a straight
    // line from s down to nearly 1.
    const double s = (out[65035] + out[65535]) / 2;
    for (std::uint32_t i = 65285; i < kAgTableSize; ++i)
      out[i] = Clamp16(RoundD(1 + (s - 1) * (65536.0 - i) / 251.0), 1, 65535);
    // From i = 250 on, out[i] is already an averaged value, so running this loop in another order
    // would change the curve.
    for (std::uint32_t i = 0; i <= 65035; ++i)
      out[i + 250] = std::uint16_t((std::uint32_t(out[i]) + out[i + 500]) / 2);
  }
  // 8. Final smoothing.
  Smooth30(out, 1);
  for (std::uint32_t i = 0; i + 1 < kAgTableSize; ++i)
    out[i] = std::max<std::uint16_t>(1, std::uint16_t((std::uint32_t(out[i]) + out[i + 1]) / 2));
  HoldFalling(out);
}

}  // namespace autoexposure
