// Reflective dust removal through the whole product: twscan drives the built
// data source without its window onto the emulated scanner, whose glass holds
// a flat, photo-like picture with dark specks at known places. Each
// resolution is scanned with the host's dust removal off and at levels 1 to
// 3; every scan must complete, the specks must be gone at level 3, and the
// rest of the picture must stay as the scan without dust removal has it.
// The scans are sharpened after dust removal, as a scan without the window
// is: a speck painted only in part leaves an edge the sharpening turns into
// a bright column, so at level 3 no speck may come out brighter than the
// scan without dust removal shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datasource/tests/ScanPicture.h"
#include "datasource/tests/TwscanProcess.h"
#include "platform/quickdraw/Png.h"

namespace {

// A scan's side, in its own pixels, and the glass around it: the specks lie
// on a grid inside, clear of the edges the dust filter treats apart.
constexpr int kSide = 256;
constexpr int kMargin = 32;
constexpr int kGlassSide = kSide + 2 * kMargin;
constexpr int kGrid = 7;
constexpr int kPitch = 34;
// A speck is gone when no sample of it lies further than this from the
// picture around it, in levels of 255.
constexpr int kGoneWithin = 8;
// A speck repaired and then sharpened may come out brighter than the scan
// without dust removal shows it by no more than this, in levels of 255.
constexpr int kBrighterWithin = 4;
// The scanner's optics spread a speck's shadow over this many pixels round
// it at any resolution; the filter's repair of that halo is its own work.
constexpr int kHalo = 3;

// Dust removal scans at 300 dpi at least and scales down to the output
// resolution; the glass is drawn at that working resolution, where the
// filter meets the specks.
int Working(int dpi) { return std::max(dpi, 300); }

struct Speck {
  int x, y, size;  // on the glass: top left and side, in working pixels
  int sx, sy, n;   // in the scan: top left pixel and the pixels it reaches across
};

using dstest::Picture;

// Specks of 2 to 4 working pixels, each at its own phase against the grid;
// where the scan is coarser, each within one of its pixels, of which it
// darkens half or more: less would hardly show without dust removal.
std::vector<Speck> Specks(int dpi) {
  const int f = Working(dpi) / dpi;
  std::vector<Speck> out;
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      const int k = j * kGrid + i, size = std::max(2 + k % 3, f - 1);
      const int sx = 20 + i * kPitch + k % 5, sy = 20 + j * kPitch + (k / 5) % 3;
      out.push_back({(kMargin + sx) * f, (kMargin + sy) * f, size, sx, sy, (size - 1) / f + 1});
    }
  }
  return out;
}

// The glass at the working resolution: a warm print whose tone drifts slowly
// across and down, as a photograph's sky or skin does, with the specks
// painted dark on it.
bool WriteGlass(const std::string& path, int dpi) {
  const int side = kGlassSide * Working(dpi) / dpi;
  std::vector<uint8_t> rgb(size_t(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &rgb[(size_t(y) * side + x) * 3];
      p[0] = uint8_t(190 - 30 * x / side);
      p[1] = uint8_t(140 + 25 * y / side);
      p[2] = uint8_t(105 + 20 * (x + y) / (2 * side));
    }
  }
  for (const Speck& s : Specks(dpi)) {
    for (int y = s.y; y < s.y + s.size; ++y) {
      for (int x = s.x; x < s.x + s.size; ++x) {
        uint8_t* p = &rgb[(size_t(y) * side + x) * 3];
        p[0] = p[1] = p[2] = 28;
      }
    }
  }
  return kit::WriteRGBPNG(rgb, side, side, path);
}

class TwscanDust : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        dstest::PrepareScanOnEmulator(VX_DATASOURCE_BUNDLE, EMULATOR_BUNDLE, &dir_, &bundle_));
    glass_ = dir_ + "glass.png";
    ASSERT_TRUE(WriteGlass(glass_, GetParam()));
    setenv("VELLUMIX_EMULATOR",
           ("clock=virtual glass=" + glass_ + " glassdpi=" + std::to_string(Working(GetParam())))
               .c_str(),
           1);
  }

  // Scans the area over the specks at the host's dust removal level; the
  // run's whole output, for the failure message, when it did not complete.
  void Scan(int level, Picture* out) {
    const int step = 2400 / GetParam();
    const std::string file = dir_ + "scan-" + std::to_string(level) + ".png";
    const std::string log = dir_ + "twscan.log";
    const std::string area = std::to_string(kMargin * step) + "," + std::to_string(kMargin * step) +
                             "," + std::to_string(kSide * step) + "," +
                             std::to_string(kSide * step);
    const std::vector<std::string> args = dstest::RgbScanArgs(
        TWSCAN_EXECUTABLE, bundle_, GetParam(), area, "0x8416=" + std::to_string(level), file);
    std::string said;
    ASSERT_EQ(dstest::RunLogged(args, log, &said), 0) << said;
    // A status from the dust module would end the transfer in a failure
    // and an alert; the scan must come through whole.
    EXPECT_NE(said.find("image memory transfer: TWRC_XFERDONE"), std::string::npos) << said;
    EXPECT_EQ(said.find("TWRC_FAILURE"), std::string::npos) << said;
    EXPECT_EQ(said.find("alert"), std::string::npos) << said;
    ASSERT_TRUE(dstest::ReadScan(file, out)) << said;
    ASSERT_EQ(out->width, kSide);
    ASSERT_EQ(out->height, kSide);
  }

  std::string dir_, glass_, bundle_;
};

// The median of each channel on the square ring 6 to 8 pixels out from the
// speck: the picture under it, as the scan without dust removal shows it.
std::vector<int> Background(const Picture& p, const Speck& s) {
  std::vector<int> out;
  for (int c = 0; c < 3; ++c) {
    std::vector<int> ring;
    for (int y = s.sy - 8; y < s.sy + s.n + 8; ++y) {
      for (int x = s.sx - 8; x < s.sx + s.n + 8; ++x) {
        const int d = std::max({s.sx - x, x - (s.sx + s.n - 1), s.sy - y, y - (s.sy + s.n - 1)});
        if (d >= 6) ring.push_back(p.At(x, y, c));
      }
    }
    std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
    out.push_back(ring[ring.size() / 2]);
  }
  return out;
}

// How far the samples of the speck's pixels lie from the background: the
// largest distance, in levels, and the sum over all of them.
struct Depth {
  int most = 0, sum = 0;
};
Depth DepthAt(const Picture& p, const Speck& s, int dx, int dy,
              const std::vector<int>& background) {
  Depth d;
  for (int y = s.sy + dy; y < s.sy + dy + s.n; ++y) {
    for (int x = s.sx + dx; x < s.sx + dx + s.n; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int v = std::abs(background[c] - p.At(x, y, c));
        d.most = std::max(d.most, v);
        d.sum += v;
      }
    }
  }
  return d;
}

// How far the brightest sample on and round a speck, its halo included,
// lies above the background, in levels.
int BrightestAbove(const Picture& p, const Speck& s, const std::vector<int>& background) {
  int most = 0;
  for (int y = s.sy - kHalo; y < s.sy + s.n + kHalo; ++y) {
    for (int x = s.sx - kHalo; x < s.sx + s.n + kHalo; ++x) {
      for (int c = 0; c < 3; ++c) most = std::max(most, p.At(x, y, c) - background[c]);
    }
  }
  return most;
}

// The scan may show a speck a pixel off the place it was painted at (the
// optics and the scan's pixel grid): where the scan without dust removal
// shows it most.
Speck Locate(const Picture& off, Speck s, const std::vector<int>& background) {
  int best = -1, bx = 0, by = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int sum = DepthAt(off, s, dx, dy, background).sum;
      if (sum > best) {
        best = sum;
        bx = dx;
        by = dy;
      }
    }
  }
  s.sx += bx;
  s.sy += by;
  return s;
}

TEST_P(TwscanDust, SpecksGoAndThePictureStays) {
  // Where the scan is made finer and scaled down, every sample may move by
  // the scaling's rounding; at its own resolution the picture must not move.
  const int rounding = Working(GetParam()) == GetParam() ? 0 : 2;
  Picture off;
  ASSERT_NO_FATAL_FAILURE(Scan(0, &off));
  std::vector<Speck> specks = Specks(GetParam());
  std::vector<std::vector<int>> background;
  std::vector<int> brightOff;
  std::vector<uint8_t> masked(size_t(kSide) * kSide, 0);
  for (Speck& s : specks) {
    background.push_back(Background(off, s));
    s = Locate(off, s, background.back());
    brightOff.push_back(BrightestAbove(off, s, background.back()));
    // Without dust removal every speck stands out.
    EXPECT_GT(DepthAt(off, s, 0, 0, background.back()).most, 2 * kGoneWithin)
        << "speck at " << s.sx << "," << s.sy;
    for (int y = s.sy - kHalo; y < s.sy + s.n + kHalo; ++y) {
      for (int x = s.sx - kHalo; x < s.sx + s.n + kHalo; ++x) masked[size_t(y) * kSide + x] = 1;
    }
  }
  const size_t others = size_t(std::count(masked.begin(), masked.end(), 0));
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Picture on;
    ASSERT_NO_FATAL_FAILURE(Scan(level, &on));
    size_t changed = 0;
    for (size_t i = 0; i < masked.size(); ++i) {
      if (masked[i]) continue;
      for (size_t c = i * 3; c < i * 3 + 3; ++c) {
        if (std::abs(on.rgb[c] - off.rgb[c]) > rounding) {
          ++changed;
          break;
        }
      }
    }
    EXPECT_LE(changed * 1000, others) << changed << " of " << others << " other pixels changed";
    size_t gone = 0;
    int brighter = 0;
    for (size_t k = 0; k < specks.size(); ++k) {
      brighter = std::max(brighter, BrightestAbove(on, specks[k], background[k]) - brightOff[k]);
      if (DepthAt(on, specks[k], 0, 0, background[k]).most <= kGoneWithin) ++gone;
      // Level 3's windows are made for every speck here: none may be left
      // painted in part.
      if (level == 3)
        EXPECT_LE(BrightestAbove(on, specks[k], background[k]), brightOff[k] + kBrighterWithin)
            << "speck at " << specks[k].sx << "," << specks[k].sy;
    }
    std::printf(
        "%d dpi, level %d: %zu of %zu specks gone, %zu of %zu other pixels changed, "
        "a speck at most %d levels brighter than without removal\n",
        GetParam(), level, gone, specks.size(), changed, others, brighter);
    if (level == 3) {
      EXPECT_GE(gone * 10, specks.size() * 9) << gone << " of " << specks.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TwscanDust, ::testing::Values(75, 300, 600, 1200, 2400),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
