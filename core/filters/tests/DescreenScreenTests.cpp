// Descreen on printed tints: every row of the scanner's descreen table filters
// flat tints printed as round dots at the common screen rulings, and the
// ripple left in its output is set beside the ripple of a plain scan of the
// same tint at the output resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/filters/Descreen.h"

namespace {

const UInt8* Id() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

constexpr double kPaper = 235 * 257.0, kInk = 20 * 257.0;

struct Screen {
  double lpi, degrees;
};

// Round dots of `coverage` on a square screen turned by its angle; u and v in
// inches.
bool Ink(const Screen& s, double coverage, double u, double v) {
  const double a = s.degrees * M_PI / 180, c = std::cos(a), n = std::sin(a);
  const double p = (u * c + v * n) * s.lpi, q = (v * c - u * n) * s.lpi;
  const double dp = p - std::floor(p) - 0.5, dq = q - std::floor(q) - 0.5;
  return dp * dp + dq * dq <= coverage / M_PI;
}

// A 16-bit grey scan of the tint at (xDpi, yDpi): each pixel the paper and ink
// over its own area, as the sensor sees it, on points at most 1/2400 inch
// apart.
struct Grey {
  UInt32 width, height;
  std::vector<UInt16> v;
};
Grey Scan(const Screen& s, double coverage, UInt32 xDpi, UInt32 yDpi, UInt32 width, UInt32 height) {
  const int nx = std::max(2, int(2400 / xDpi)), ny = std::max(2, int(2400 / yDpi));
  Grey g{width, height, std::vector<UInt16>(size_t(width) * height)};
  // The tint starts off the screen's grid, as a page lies on the glass.
  const double u0 = 0.0123, v0 = 0.0371;
  for (UInt32 y = 0; y < height; ++y)
    for (UInt32 x = 0; x < width; ++x) {
      int ink = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          ink +=
              Ink(s, coverage, u0 + (x + (i + 0.5) / nx) / xDpi, v0 + (y + (j + 0.5) / ny) / yDpi);
      const double share = double(ink) / (nx * ny);
      g.v[size_t(y) * width + x] = UInt16(std::lround(kPaper + (kInk - kPaper) * share));
    }
  return g;
}

Grey Descreen(const Grey& in, UInt32 xDpi, UInt32 yDpi, UInt32 xr, UInt32 yr) {
  const tagMOIRE_IMAGE_INFO band = {1, 16, in.width, in.width * 2, in.height, xDpi, yDpi, 2};
  tagMOIRE_IMAGE_INFO out = band;
  out.alignment = 2;
  Grey g{in.width / xr, in.height / yr, std::vector<UInt16>(size_t(in.width) * (in.height + 20))};
  EXPECT_EQ(MoireExecute(&out, g.v.data(), &band, in.v.data(), xr, yr, 1, 1, Id()), kMoireOK);
  EXPECT_EQ(out.rows, g.height);
  EXPECT_EQ(out.rowBytes, g.width * 2);
  g.v.resize(size_t(g.width) * g.height);
  return g;
}

// The deviation from the mean over the pixels `inset` or more from the edges.
double Ripple(const Grey& g, UInt32 inset) {
  double sum = 0, squares = 0;
  size_t n = 0;
  for (UInt32 y = inset; y + inset < g.height; ++y)
    for (UInt32 x = inset; x + inset < g.width; ++x) {
      const double v = g.v[size_t(y) * g.width + x];
      sum += v;
      squares += v * v;
      ++n;
    }
  const double mean = sum / double(n);
  return std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
}

struct Row {
  UInt32 dpi, xr, yr;
};

struct Figures {
  double plain, descreened;  // ripple, as a share of paper against ink
};

// The tint seen through a row: a square of `side` output pixels inside a
// margin that the pattern's reach stays within.
Figures Measure(const Row& r, const Screen& s, double coverage, UInt32 side) {
  const UInt32 margin = 8, w = side + 2 * margin;
  const UInt32 xOut = r.dpi / r.xr, yOut = r.dpi / r.yr;
  const Grey plain = Scan(s, coverage, xOut, yOut, w, w);
  const Grey fine = Scan(s, coverage, r.dpi, r.dpi, w * r.xr, w * r.yr);
  const Grey out = Descreen(fine, r.dpi, r.dpi, r.xr, r.yr);
  return {Ripple(plain, margin) / (kPaper - kInk), Ripple(out, margin) / (kPaper - kInk)};
}

// The rows of the table, each with the ruling from which it leaves at most a
// quarter of a plain scan's ripple (0: none). A 1 x 1 row only smooths at its
// own resolution; the rows read at 300 dpi meet finer screens already folded
// into beats by that read, where no pattern reaches them; pattern 13 at 2400
// dpi spans 1/270 inch, a fraction of any screen's cell.
struct Target {
  Row row;
  double quarterFrom;
};
const Target kTargets[] = {{{600, 1, 1}, 150},  {{600, 2, 2}, 150}, {{600, 3, 3}, 150},
                           {{600, 4, 4}, 175},  {{600, 4, 2}, 0},   {{300, 1, 1}, 0},
                           {{300, 2, 2}, 0},    {{300, 3, 3}, 0},   {{300, 4, 4}, 0},
                           {{1200, 1, 1}, 175}, {{2400, 1, 1}, 0}};
const double kRulings[] = {85, 100, 133, 150, 175, 200};
const double kAngles[] = {0, 45};
// Below this share of paper against ink a plain scan hardly shows the screen
// (its pixels each average whole cells), and a share of it means little.
constexpr double kVisible = 0.02;

// Each row on screens of 85 to 200 lines an inch, upright and at 45 degrees,
// in a 40 % tint: the ripple descreen leaves, beside a plain scan's. No row
// adds ripple; each row leaves at most a quarter from its ruling up.
TEST(DescreenScreen, EveryRowAgainstItsTarget) {
  for (const Target& t : kTargets) {
    const Row& r = t.row;
    for (double angle : kAngles) {
      std::printf("%4u dpi %u x %u, pattern %2d, %2.0f deg:", r.dpi, r.xr, r.yr,
                  int(MoireGetTable(r.dpi, r.dpi, r.xr, r.yr, Id())), angle);
      for (double lpi : kRulings) {
        const Figures f = Measure(r, {lpi, angle}, 0.4, 48);
        const double left = f.descreened / f.plain;
        std::printf("  %3.0f: %5.3f/%5.3f", lpi, f.descreened, f.plain);
        if (f.plain < kVisible) continue;
        std::printf("=%4.2f", left);
        const std::string where = std::to_string(r.dpi) + " dpi " + std::to_string(r.xr) + " x " +
                                  std::to_string(r.yr) + ", " + std::to_string(int(lpi)) +
                                  " lpi at " + std::to_string(int(angle));
        EXPECT_LE(left, 1.0) << where;
        if (t.quarterFrom > 0 && lpi >= t.quarterFrom) EXPECT_LE(left, 0.25) << where;
      }
      std::printf("\n");
      MoireCancel();
    }
  }
}

}  // namespace
