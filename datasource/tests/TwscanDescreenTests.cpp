// Descreen through the whole product: twscan scans the emulated scanner's
// printed halftone (round dots, a 200-line screen at 45 degrees, on a tint
// that darkens slowly down the patch) without the window, with the host's
// descreen off and on, at an output resolution of each row the descreen
// resolution tables reach. The ripple the screen leaves, the tint's slow
// change taken out, is set beside the plain scan's: descreen lowers it at
// every resolution, least at 2400 dpi, where its pattern spans a fraction of
// the screen's cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datasource/tests/ScanPicture.h"
#include "datasource/tests/TwscanProcess.h"

namespace {

using dstest::Picture;

// The chart's halftone patch on the glass, in 1/2400 inch.
constexpr int kPatchLeft = 10560, kPatchTop = 25680, kPatchWidth = 3840, kPatchHeight = 2160;
// Pixels left out at each edge of a scan: the filter's reach at the edges.
constexpr int kInset = 8;

// The deviation of the grey (the channels' mean) from a quadratic in the row
// fitted to it: the screen's ripple without the tint's slow change.
double Ripple(const Picture& p) {
  std::vector<double> rows;
  for (int y = kInset; y < p.height - kInset; ++y) {
    double sum = 0;
    for (int x = kInset; x < p.width - kInset; ++x)
      sum += (p.At(x, y, 0) + p.At(x, y, 1) + p.At(x, y, 2)) / 3.0;
    rows.push_back(sum / (p.width - 2 * kInset));
  }
  // Least squares of a + b t + c t^2 on the row means, t in -1 .. 1.
  double m[3][4] = {};
  const double n = double(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const double t = 2 * (i + 0.5) / n - 1, powers[3] = {1, t, t * t};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += powers[r] * powers[c];
      m[r][3] += powers[r] * rows[i];
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) {
      if (r == k) continue;
      const double f = m[r][k] / m[k][k];
      for (int c = k; c < 4; ++c) m[r][c] -= f * m[k][c];
    }
  double squares = 0;
  size_t count = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const double t = 2 * (i + 0.5) / n - 1;
    const double fit = m[0][3] / m[0][0] + m[1][3] / m[1][1] * t + m[2][3] / m[2][2] * t * t;
    const int y = kInset + int(i);
    for (int x = kInset; x < p.width - kInset; ++x) {
      const double d = (p.At(x, y, 0) + p.At(x, y, 1) + p.At(x, y, 2)) / 3.0 - fit;
      squares += d * d;
      ++count;
    }
  }
  return std::sqrt(squares / double(count));
}

class TwscanDescreen : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        dstest::PrepareScanOnEmulator(VX_DATASOURCE_BUNDLE, EMULATOR_BUNDLE, &dir_, &bundle_));
    // Without the sensor's noise, which descreen would smooth too.
    setenv("VELLUMIX_EMULATOR", "clock=virtual noise=off", 1);
  }

  // A piece of the patch of about 100 output pixels a side (at least 0.4
  // inch), from the patch's middle.
  void Scan(bool descreen, Picture* out) {
    const int dpi = GetParam();
    const int side = std::max(960, 100 * 2400 / dpi);
    const int width = std::min(side, kPatchWidth - 240),
              height = std::min(side, kPatchHeight - 160);
    const std::string area = std::to_string(kPatchLeft + (kPatchWidth - width) / 2) + "," +
                             std::to_string(kPatchTop + (kPatchHeight - height) / 2) + "," +
                             std::to_string(width) + "," + std::to_string(height);
    const std::string file = dir_ + "scan-" + std::to_string(descreen) + ".png";
    const std::vector<std::string> args =
        dstest::RgbScanArgs(TWSCAN_EXECUTABLE, bundle_, dpi, area,
                            std::string("0x8417=") + (descreen ? "1" : "0"), file);
    std::string said;
    ASSERT_EQ(dstest::RunLogged(args, dir_ + "twscan.log", &said), 0) << said;
    EXPECT_NE(said.find("image memory transfer: TWRC_XFERDONE"), std::string::npos) << said;
    ASSERT_TRUE(dstest::ReadScan(file, out)) << said;
    EXPECT_NEAR(out->width, width * dpi / 2400, 1);
    EXPECT_NEAR(out->height, height * dpi / 2400, 1);
  }

  std::string dir_, bundle_;
};

TEST_P(TwscanDescreen, RippleOfThePrintedScreen) {
  Picture plain, descreened;
  ASSERT_NO_FATAL_FAILURE(Scan(false, &plain));
  ASSERT_NO_FATAL_FAILURE(Scan(true, &descreened));
  EXPECT_EQ(descreened.width, plain.width);
  EXPECT_EQ(descreened.height, plain.height);
  const double before = Ripple(plain), after = Ripple(descreened);
  std::printf("%d dpi: ripple without descreen %.2f, with %.2f levels: %.2f left\n", GetParam(),
              before, after, after / before);
  EXPECT_LT(after, 0.6 * before);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TwscanDescreen,
                         ::testing::Values(75, 150, 200, 300, 600, 1200, 2400),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
