// The emulated scanner as a real CCD scanner: reproducible noise of the
// configured strength, fixed patterns, the lens's point spread measured on
// the slanted edge, the halftone's moire and screen, dust in the film
// adapter under the infrared light.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "emulator/tests/PassFixture.h"

namespace {

using pass_fixture::PassSetUp;
using pass_fixture::PokeFeed;

// 2400-dpi lines along in quarter steps: 2 travel units a line.
constexpr uint32_t kLineTime = 1344;
constexpr uint32_t kFineStep = 16 * kLineTime * 24 / 4;

class Realism : public pass_fixture::PassTest {
 protected:
  // The 16-bit samples of a grey pass (green), line by line.
  std::vector<uint16_t> Grey(PassSetUp p) {
    p.colour = false;
    p.greyChannel = 1;
    p.transfer = 3;
    Start(p);
    const std::vector<uint8_t> bytes = Read(uint32_t(p.pixels) * p.lines * 2);
    std::vector<uint16_t> out(bytes.size() / 2);
    for (size_t k = 0; k < out.size(); ++k) out[k] = uint16_t(bytes[2 * k] << 8 | bytes[2 * k + 1]);
    return out;
  }
  // Feeds to glass row y (1/2400 inch): the pass's first line lies there.
  void FeedToGlassRow(int32_t y, bool fine) {
    WriteRegister(0x09, uint8_t(kLineTime & 0xFF));
    WriteRegister(0x0A, uint8_t(kLineTime >> 8));
    // The glass edge at travel 2230; the table's own steps add 1.
    const uint32_t stepTime = fine ? kFineStep : 16 * kLineTime * 24 / 8;
    PokeFeed(emu, uint32_t(2230 + 2 * y) / 2, stepTime);
  }
};

TEST_F(Realism, TheSameScanGivesTheSameBytesHoweverItIsRead) {
  emu->Configure("");
  FeedToGlassRow(9000, false);  // into the photos
  PassSetUp p;
  p.begin = 600;
  p.pixels = 2000;
  p.lines = 40;
  p.transfer = 3;
  p.byPixel = true;
  const uint32_t bytes = 2000u * 3 * 2 * 40;
  Start(p);
  const std::vector<uint8_t> whole = Read(bytes);
  // Again, in pieces of odd sizes, after a power cycle.
  emu->PowerCycle();
  emu->Configure("");
  PowerSensor();
  FeedToGlassRow(9000, false);
  Start(p);
  std::vector<uint8_t> pieces;
  for (uint32_t n = 1; pieces.size() < bytes; n = n * 3 + 1) {
    const std::vector<uint8_t> piece = Read(std::min<uint32_t>(n, bytes - uint32_t(pieces.size())));
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  EXPECT_TRUE(pieces == whole);
  // Another scanner (seed) has other noise and other fixed patterns.
  emu->Configure("seed=2");
  FeedToGlassRow(9000, false);
  Start(p);
  EXPECT_FALSE(Read(bytes) == whole);
}

struct NoiseCase {
  const char* what;
  bool sensor2400, reduced;
  uint8_t average;
  PassSetUp::Light light;
  double elements;  // the sensor elements a sample takes together
};

class RealismNoise : public Realism, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(RealismNoise, OnAFlatPatchMatchesTheConfiguredModel) {
  // Shot noise of 3 electrons a level, read noise 20 levels, gain 1.0.
  const NoiseCase& c = GetParam();
  emu->Configure("black=3000,3000,3000 white=30000,30000,30000 electrons=3 readnoise=20");
  // The white strip at home, 300 pixels wide, 200 lines.
  PassSetUp p;
  p.sensor2400 = c.sensor2400;
  p.reduced = c.reduced;
  p.average = c.average;
  p.light = c.light;
  p.begin = c.sensor2400 ? 5000 : 1000;
  p.pixels = 300;
  p.lines = 200;
  const std::vector<uint16_t> v = Grey(p);
  // Each pixel's variance over the lines against the model's at its mean:
  // (signal / electrons + read noise squared) / elements.
  double measured = 0, expected = 0;
  for (uint32_t i = 0; i < p.pixels; ++i) {
    double sum = 0, squares = 0;
    for (uint32_t k = 0; k < p.lines; ++k) sum += v[size_t(k) * p.pixels + i];
    const double mean = sum / p.lines;
    for (uint32_t k = 0; k < p.lines; ++k) {
      const double d = v[size_t(k) * p.pixels + i] - mean;
      squares += d * d;
    }
    measured += squares / (p.lines - 1);
    const double signal = c.light == PassSetUp::kDark ? 0.0 : mean - 3000.0;
    expected += (signal / 3.0 + 400.0) / c.elements;
  }
  EXPECT_NEAR(measured / expected, 1.0, 0.10) << c.what;

  // Without noise the lines repeat exactly.
  emu->Configure("black=3000,3000,3000 white=30000,30000,30000 noise=off");
  const std::vector<uint16_t> quiet = Grey(p);
  for (uint32_t k = 1; k < p.lines; ++k) {
    ASSERT_TRUE(
        std::equal(quiet.begin(), quiet.begin() + p.pixels, quiet.begin() + size_t(k) * p.pixels))
        << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RealismNoise,
    ::testing::Values(NoiseCase{"2400 dpi", true, false, 1, PassSetUp::kFlatbed, 1},
                      NoiseCase{"1200 dpi", false, false, 1, PassSetUp::kFlatbed, 2},
                      NoiseCase{"600 dpi, two averaged", false, true, 2, PassSetUp::kFlatbed, 8},
                      NoiseCase{"dark, 2400 dpi", true, false, 1, PassSetUp::kDark, 1}));

// The edge spread of the slanted edge, measured at 2400 dpi: the standard
// deviation of the Gaussian whose integral fits it best, in sensor elements.
double EdgeSpread(const std::vector<uint16_t>& v, uint32_t pixels, uint32_t lines, uint32_t begin) {
  // Only the pixels of the sensor's even row: the odd row trails it.
  std::vector<uint32_t> even;
  for (uint32_t i = 0; i < pixels; ++i) {
    if ((begin + i) % 2 == 0) even.push_back(i);
  }
  const auto at = [&](uint32_t k, uint32_t i) { return double(v[size_t(k) * pixels + i]); };
  // The dark and light levels, from the line's ends.
  double dark = 0, light = 0;
  for (uint32_t k = 0; k < lines; ++k) {
    dark += at(k, even[2]) / lines;
    light += at(k, even[even.size() - 3]) / lines;
  }
  // Each line's half-way crossing, then the straight edge through them.
  std::vector<double> ks, xs;
  for (uint32_t k = 0; k < lines; ++k) {
    for (size_t e = 1; e < even.size(); ++e) {
      const double a = at(k, even[e - 1]), b = at(k, even[e]), half = (dark + light) / 2;
      if (a < half && b >= half) {
        ks.push_back(k);
        xs.push_back(even[e - 1] + 0.5 + 2.0 * (half - a) / (b - a));
        break;
      }
    }
  }
  double mk = 0, mx = 0, skk = 0, skx = 0;
  for (size_t j = 0; j < ks.size(); ++j) {
    mk += ks[j] / ks.size();
    mx += xs[j] / ks.size();
  }
  for (size_t j = 0; j < ks.size(); ++j) {
    skk += (ks[j] - mk) * (ks[j] - mk);
    skx += (ks[j] - mk) * (xs[j] - mx);
  }
  const double slope = skx / skk;
  // Every sample by its distance from the edge, in tenths of an element.
  constexpr int kBins = 120;
  std::vector<double> sum(kBins, 0), count(kBins, 0);
  for (uint32_t k = 0; k < lines; ++k) {
    const double edge = mx + slope * (k - mk);
    for (uint32_t i : even) {
      const int bin = int(std::floor((i + 0.5 - edge) * 10)) + kBins / 2;
      if (bin < 0 || bin >= kBins) continue;
      sum[size_t(bin)] += (at(k, i) - dark) / (light - dark);
      count[size_t(bin)] += 1;
    }
  }
  double best = 0, bestError = 1e300;
  for (double s = 0.2; s < 3.0; s += 0.005) {
    double error = 0;
    for (int b = 0; b < kBins; ++b) {
      if (count[size_t(b)] == 0) continue;
      const double d = (b - kBins / 2 + 0.5) / 10.0;
      const double model = 0.5 * std::erfc(-d / (s * std::sqrt(2.0)));
      const double e = sum[size_t(b)] / count[size_t(b)] - model;
      error += e * e * count[size_t(b)];
    }
    if (error < bestError) {
      bestError = error;
      best = s;
    }
  }
  return best;
}

TEST_F(Realism, TheSlantedEdgeShowsTheConfiguredPointSpread) {
  // The edge runs 5 degrees off the upright through glass x 15600; 2400 dpi
  // both ways over 400 lines of it.
  for (double psf : {0.6, 1.2}) {
    emu->Configure(("prnu=off psf=" + std::to_string(psf)).c_str());
    FeedToGlassRow(26400, true);
    PassSetUp p;
    p.sensor2400 = true;
    p.quarterSteps = true;
    p.begin = 15500 + 355;  // glass x = pixel - 355
    p.pixels = 160;
    p.lines = 400;
    const std::vector<uint16_t> v = Grey(p);
    // The spread of a sample: the lens, the element's width and the scene's
    // own raster of 1/2400 inch (each a twelfth of an element squared).
    const double measured = EdgeSpread(v, p.pixels, p.lines, p.begin);
    const double lens = std::sqrt(std::max(measured * measured - 2.0 / 12.0, 0.0));
    EXPECT_NEAR(lens, psf, 0.15 * psf) << "measured " << measured;
  }
}

// The magnitude of a series' Fourier component at frequency f (cycles a
// sample), its mean and straight trend taken out.
double Component(const std::vector<double>& v, double f) {
  const double n = double(v.size());
  double mi = (n - 1) / 2, mv = 0, sii = 0, siv = 0;
  for (size_t i = 0; i < v.size(); ++i) mv += v[i] / n;
  for (size_t i = 0; i < v.size(); ++i) {
    sii += (i - mi) * (i - mi);
    siv += (i - mi) * (v[i] - mv);
  }
  std::complex<double> sum = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double detrended = v[i] - mv - siv / sii * (i - mi);
    sum += detrended * std::polar(1.0, -2 * M_PI * f * double(i));
  }
  return 2.0 * std::abs(sum) / n;
}

TEST_F(Realism, TheHalftoneBeatsAt300DpiAndIsResolvedAt2400) {
  // A 200-line screen at 45 degrees: its dots' rows across repeat at 282.8
  // lines an inch, which a 300-dpi scan folds to a beat of 17.2 an inch.
  emu->Configure("");
  FeedToGlassRow(25900, false);
  PassSetUp p;
  p.reduced = true;
  p.average = 2;
  p.skip = 1;
  p.begin = (10800 + 302) / 8;  // glass x 10800 on
  p.pixels = 400;
  p.lines = 200;
  std::vector<uint16_t> v = Grey(p);
  std::vector<double> columns(p.pixels, 0.0);
  for (uint32_t k = 0; k < p.lines; ++k) {
    for (uint32_t i = 0; i < p.pixels; ++i) columns[i] += v[size_t(k) * p.pixels + i] / p.lines;
  }
  double mean = 0;
  for (double c : columns) mean += c / p.pixels;
  // The screen's rows across at 282.8 and 565.7 an inch beat with the scan's
  // 300 pixels and its 600 sub-samples an inch: at 17.2 and 34.3 an inch.
  // The column means show the strongest of those, where the grey image the
  // patch was printed from has no structure across at all.
  const double beats[2] = {(300.0 - std::sqrt(2.0) * 200.0) / 300.0,
                           (600.0 - 2.0 * std::sqrt(2.0) * 200.0) / 300.0};
  double strongest = 0, at = 0;
  std::vector<double> all;
  for (double f = 0.02; f < 0.5; f += 0.0005) {
    const double m = Component(columns, f);
    all.push_back(m);
    if (m > strongest) {
      strongest = m;
      at = f;
    }
  }
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(std::abs(at - beats[0]) < 0.003 || std::abs(at - beats[1]) < 0.003) << at;
  EXPECT_GT(strongest, 0.01 * mean);
  EXPECT_GT(strongest, 10.0 * all[all.size() / 2]);

  // At 2400 dpi each row crosses the dots, 16.97 elements apart.
  FeedToGlassRow(26700, true);
  PassSetUp fine;
  fine.sensor2400 = true;
  fine.quarterSteps = true;
  fine.begin = 11000 + 355;
  fine.pixels = 400;
  fine.lines = 4;
  v = Grey(fine);
  std::vector<double> row;  // the even row's pixels
  for (uint32_t i = 0; i < fine.pixels; i += 2) row.push_back(v[i]);
  const auto [lo, hi] = std::minmax_element(row.begin(), row.end());
  EXPECT_LT(*lo, 0.35 * *hi);                           // ink and paper both show
  const double screen = 2.0 / (12.0 * std::sqrt(2.0));  // cycles an even pixel
  EXPECT_GT(Component(row, screen), 4.0 * Component(row, screen * 1.37));
}

// The infrared shift moves what the infrared light sees, and nothing the
// film lamp sees.
TEST_F(Realism, TheInfraredShiftMovesTheInfraredPassAlone) {
  PassSetUp p;
  p.reduced = true;
  p.average = 2;
  p.skip = 1;
  p.begin = (560 + 7024) / 8;
  p.pixels = 300;
  p.lines = 600;
  const auto scan = [&](const char* settings, PassSetUp::Light light) {
    emu->Configure(settings);
    FeedToGlassRow(3159, false);
    p.light = light;
    return Grey(p);
  };
  const auto plain = scan("dust=40 noise=off", PassSetUp::kInfrared);
  // 16 pixels right and 24 lines down at 2400 dpi: 2 and 3 at 300 dpi.
  const auto moved = scan("dust=40 noise=off irshift=16,24", PassSetUp::kInfrared);
  EXPECT_EQ(scan("dust=40 noise=off irshift=16,24", PassSetUp::kFilm),
            scan("dust=40 noise=off", PassSetUp::kFilm));
  std::vector<uint16_t> sorted = plain;
  std::sort(sorted.begin(), sorted.end());
  const double dark = 0.85 * sorted[sorted.size() / 2];
  int bestX = 99, bestY = 99;
  long best = -1;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      long agree = 0;
      for (uint32_t y = 8; y + 8 < p.lines; ++y)
        for (uint32_t x = 8; x + 8 < p.pixels; ++x)
          agree += (plain[y * p.pixels + x] < dark) && (moved[(y + dy) * p.pixels + x + dx] < dark);
      if (agree > best) best = agree, bestX = dx, bestY = dy;
    }
  EXPECT_GT(best, 20);
  EXPECT_EQ(bestX, 2);
  EXPECT_EQ(bestY, 3);
}

TEST_F(Realism, UnderTheInfraredLightTheFilmShowsItsDustAndNothingOfThePictures) {
  // The strip at 300 dpi, between its perforations: film x 560 to 2960 (the
  // frames' width), the whole length.
  PassSetUp p;
  p.reduced = true;
  p.average = 2;
  p.skip = 1;
  p.begin = (560 + 7024) / 8;
  p.pixels = 300;
  p.lines = 2700;
  const auto scan = [&](const char* settings, PassSetUp::Light light) {
    emu->Configure(settings);
    FeedToGlassRow(3159, false);  // the film's top
    p.light = light;
    return Grey(p);
  };
  const std::vector<uint16_t> clean = scan("dust=0", PassSetUp::kInfrared);
  const std::vector<uint16_t> dusty = scan("dust=20", PassSetUp::kInfrared);
  const std::vector<uint16_t> visible = scan("dust=20", PassSetUp::kFilm);
  // The base's level under the infrared light: the most common sample.
  std::vector<uint16_t> sorted = clean;
  std::sort(sorted.begin(), sorted.end());
  const double base = sorted[sorted.size() / 2];
  const auto dark = [&](const std::vector<uint16_t>& v) {
    return std::count_if(v.begin(), v.end(), [&](uint16_t s) { return s < 0.85 * base; });
  };
  // The adapter's dust adds dark specks and hairs.
  EXPECT_GT(dark(dusty), dark(clean) + 50);
  // Away from the dust the infrared image is flat where the visible one
  // shows the pictures.
  const auto spread = [&](const std::vector<uint16_t>& v) {
    double sum = 0, squares = 0, n = 0;
    for (size_t k = 0; k < v.size(); ++k) {
      if (dusty[k] < 0.85 * base) continue;
      sum += v[k];
      squares += double(v[k]) * v[k];
      ++n;
    }
    const double mean = sum / n;
    return std::sqrt(squares / n - mean * mean) / mean;
  };
  EXPECT_LT(spread(dusty), 0.03);
  EXPECT_GT(spread(visible), 0.3);
}

}  // namespace
