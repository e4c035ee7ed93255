// Detection: the blended work image binarised block by block into the
// defect map, and the defects widened by a disc.
#include <algorithm>
#include <cmath>
#include <vector>

#include "correction/dustremoval/DustCoverInternal.h"

// Turns the grey map into defect marks in place, then widens the defects by a disc.
// BlockingDetectDefect measures each block with a margin around it, starts from a base threshold
// and may raise it with CalcBlockThreshold, which needs n above 0. Since measuring and marking
// share one buffer, marking trails two block rows behind. ExpandDefect must run afterwards,
// because it looks for the defect marks and takes its disc from MakeSearchPattern.
UInt16 CalcBlockThreshold(const UInt32* histogram, UInt64 n, double sum, double sumSquares,
                          double kB, UInt16 method) {
  double t = 0;
  const double mean = sum / double(n);
  if (method == 0) {
    UInt32 c = 0, best = 0;
    for (UInt32 i = 0; i < 256; ++i)
      if (histogram[i] > best) best = histogram[i], c = i;
    t = std::trunc(c * kB);
  } else if (method == 1) {
    t = std::trunc(mean - kB * std::sqrt(std::max(0.0, sumSquares / double(n) - mean * mean)));
  } else {
    // L becomes the grey level at which the count from the bright end first exceeds one percent of
    // the pixels. With mean 180, L 220 and kB 0.5 the threshold is 180 - 20 = 160.
    const UInt64 enough = std::max<UInt64>(n / 100, 1);
    UInt64 total = 0;
    int L = 255;
    for (int i = 255; i >= 0 && total <= enough; --i) total += histogram[i], L = i;
    t = std::trunc(mean - (L - mean) * kB);
  }
  // Taken as 16 bits: below 0 or from 256 up it is no threshold.
  return (t < 0 || t >= 256) ? 0 : UInt16(t);
}

float CalcBlockDeviation(UInt64 n, double sum, double sumSquares) {
  const double mean = sum / double(n);
  return float(std::sqrt(std::max(0.0, sumSquares / double(n) - mean * mean)));
}

UInt8 BlockingDetectDefect(DustCoverContext& c, UInt16 T, double kB, double m) {
  const tagDUST_CORRECT_PARAM& p = *c.param;
  const UInt32 B = p.wBlockSize, s = p.wBlockMargin;
  const UInt32 width = c.mi->width, lines = c.mi->lines;
  const UInt32 columns = (width + B - 1) / B, rows = (lines + B - 1) / B;
  // One threshold per block column, as many as the band is wide.
  std::vector<UInt16> thresholds[2] = {std::vector<UInt16>(columns), std::vector<UInt16>(columns)};
  bool anyDefect = false;
  auto binarise = [&](UInt32 row) {
    const std::vector<UInt16>& t = thresholds[row % 2];
    const UInt32 y1 = std::min(lines, (row + 1) * B);
    for (UInt32 y = row * B; y < y1; ++y) {
      UInt8* line = c.MapLine(y);
      for (UInt32 col = 0; col < columns; ++col) {
        const UInt16 th = t[col];
        const UInt32 x1 = std::min(width, (col + 1) * B);
        for (UInt32 x = col * B; x < x1; ++x) {
          if (line[x] < th) {
            line[x] = kDustMarkDefect;
            anyDefect = true;
          } else {
            line[x] = kDustMarkClean;
          }
        }
      }
    }
  };
  UInt32 histogram[256];
  UInt32 calls = 0;
  for (UInt32 row = 0; row < rows; ++row) {
    const UInt32 f = row * B;
    if (row >= 2) binarise(row - 2);
    const UInt32 ly0 = f > s ? f - s : 0;
    // The inner min keeps the unsigned subtraction from wrapping when the margin exceeds the image
    // height.
    const UInt32 ly1 = f + B < lines - std::min(lines, s) ? f + B + s - 1 : lines - 1;
    for (UInt32 col = 0; col < columns; ++col) {
      const UInt32 g = col * B;
      const UInt32 lx0 = g > s ? g - s : 0;
      const UInt32 lx1 = g + B < width - std::min(width, s) ? g + B + s - 1 : width - 1;
      UInt64 count = 0;
      double sum = 0;
      for (UInt32 y = ly0; y <= ly1; ++y) {
        const UInt8* line = c.MapLine(y);
        for (UInt32 x = lx0; x <= lx1; ++x) sum += line[x];
        count += lx1 - lx0 + 1;
      }
      if (count == 0) return kDustNoInfrared;
      const double mu = sum / double(count);
      double G = T;
      // Windows darker than m get a lower base: T = 100, mu = 50, m = 100 and factor 0.5 give 100
      // - 25 = 75.
      if (m > mu) G = std::trunc(T - (1.0 - mu / m) * T * p.dBlockDarkFactor);
      // A dark factor above 1 must not take the threshold out of its range.
      const UInt16 g16 = UInt16(std::clamp(G, 0.0, 255.0));
      std::fill(std::begin(histogram), std::end(histogram), 0);
      UInt64 n = 0;
      double s1 = 0, s2 = 0;
      for (UInt32 y = ly0; y <= ly1; ++y) {
        const UInt8* line = c.MapLine(y);
        for (UInt32 x = lx0; x <= lx1; ++x) {
          const UInt32 v = line[x];
          // Pixels below the base are defects already and would distort the statistics of the
          // background.
          if (v < g16) continue;
          ++histogram[v];
          ++n;
          s1 += v;
          s2 += double(v) * v;
        }
      }
      UInt16 threshold = g16;
      // An even block keeps the base threshold; elsewhere the computed one can only raise it.
      if (n > 0 && CalcBlockDeviation(n, s1, s2) >= p.dBlockDeviationMin)
        threshold =
            std::max(g16, CalcBlockThreshold(histogram, n, s1, s2, kB, p.wBlockThresholdMethod));
      thresholds[row % 2][col] = threshold;
    }
    if (c.progress && f > UInt64(c.interval) * calls) {
      ++calls;
      if (c.progress(UInt8(UInt64(f) * 100 / lines)) != 0) return kDustCancelled;
    }
  }
  // The loop leaves the last two rows unmarked, as no later row triggers them.
  if (rows >= 2) binarise(rows - 2);
  if (rows >= 1) binarise(rows - 1);
  ++gwCalNo;
  return anyDefect ? kDustOK : kDustNoDefect;
}

// Walks one eighth of a circle with integer steps and mirrors it; w[i] is the half-width i lines
// from the centre. Radius 3 gives 3, 3, 2, 1.
void MakeSearchPattern(int radius, int* w) {
  for (int i = 0; i <= radius; ++i) w[i] = -1;
  int x = 0, y = radius, d = 3 - 2 * radius;
  while (x < y) {
    w[x] = std::max(w[x], y);
    w[y] = std::max(w[y], x);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  if (x == y && w[x] < 0) w[x] = x;
  for (int i = 0; i <= radius; ++i) w[i] = std::max(w[i], 0);
}

UInt8 ExpandDefect(DustCoverContext& c) {
  const int R = c.param->wExpandRadius;
  int w[11];
  MakeSearchPattern(R, w);
  const long width = c.mi->width, lines = c.mi->lines;
  for (long y = 0; y < lines; ++y) {
    const UInt8* line = c.MapLine(UInt32(y));
    for (long x = 0; x < width; ++x) {
      // Only detected pixels spread. Added ones get a different mark, so they do not grow again
      // when the scan reaches them, and no copy of the map is needed.
      if (line[x] != kDustMarkDefect) continue;
      for (int k = -R; k <= R; ++k) {
        const long yy = y + k;
        if (yy < 0 || yy >= lines) continue;
        UInt8* target = c.MapLine(UInt32(yy));
        const long half = w[std::abs(k)];
        const long x0 = std::max(0L, x - half), x1 = std::min(width - 1, x + half);
        for (long xx = x0; xx <= x1; ++xx)
          if (target[xx] == kDustMarkClean) target[xx] = kDustMarkExpanded;
      }
    }
    if (c.progress && y % c.interval == 0 && c.progress(UInt8(y * 100 / lines)) != 0)
      return kDustCancelled;
  }
  ++gwCalNo;
  return kDustOK;
}
