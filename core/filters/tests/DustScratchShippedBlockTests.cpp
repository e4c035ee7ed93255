// The dust and scratch removal's block of the container the build generates:
// every working resolution a scan with dust removal can have is in it, and
// its values remove painted specks and scratches from synthetic photo and
// text scans while leaving the rest alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "core/base/BundleResources.h"
#include "core/base/OrvelParam.h"
#include "core/device/tests/ScannerTestSupport.h"
#include "core/filters/tests/DustScratchFixture.h"

using namespace murl2test;

namespace {

struct Shipped {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  ScannerIop iop;
  StReadParamFile param;
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};

  Shipped() { CIop::GetIop()->GetScanner()->GetDeviceName(name); }
  std::vector<UInt8> Container() const {
    return {param.GetData(), param.GetData() + param.GetDataSize()};
  }
};

// A painted speck or scratch: its pixels.
using Mark = std::vector<std::pair<UInt32, UInt32>>;

struct Scan {
  Image clean, painted;
  std::vector<Mark> marks;
  std::vector<bool> isMark;  // per pixel
};

int Clamp(int v) { return std::clamp(v, 0, 255); }

// A photo-like colour scan: shading that is smoother at higher resolutions,
// a few soft-edged shapes, sensor noise, a patch of fine texture, and specks
// of 1 to 4 pixels and hair-line scratches away from the texture.
Scan PhotoScan(UInt32 resolution, unsigned seed) {
  const UInt32 w = 320, h = 320;
  Scan s;
  s.clean = Image(w, h, 24);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.5);
  const double scale = 300.0 / resolution;
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x) {
      const double shade = 110 + 60 * std::sin(x * scale * 0.05) * std::cos(y * scale * 0.04);
      const double dx = x - 200.0, dy = y - 120.0;
      const bool disc = dx * dx + dy * dy < 60.0 * 60.0;
      for (int c = 0; c < 3; ++c) {
        double v = shade + c * 12 + (disc ? 50 : 0) + noise(rng);
        if (x >= 20 && x < 100 && y >= 200 && y < 280)
          v = 120 + 40 * std::sin(x * 1.7 + c) * std::sin(y * 2.3) + int(rng() % 30);
        s.clean.Set(x, y, c, UInt16(Clamp(int(v))));
      }
    }
  s.painted = s.clean;
  s.isMark.assign(size_t(w) * h, false);
  // Marks stand apart: nothing else painted, and no texture, within 8 pixels.
  const auto place = [&](const Mark& m, int delta) {
    for (auto [x, y] : m) {
      if (x < 12 || y < 12 || x >= w - 12 || y >= h - 12) return;
      for (UInt32 v = y - 8; v <= y + 8; ++v)
        for (UInt32 u = x - 8; u <= x + 8; ++u)
          if (s.isMark[size_t(v) * w + u] || (u >= 20 && u < 100 && v >= 200 && v < 280)) return;
    }
    for (auto [x, y] : m) {
      s.isMark[size_t(y) * w + x] = true;
      for (int c = 0; c < 3; ++c)
        s.painted.Set(x, y, c, UInt16(Clamp(s.clean.Level(x, y, c) + delta)));
    }
    s.marks.push_back(m);
  };
  for (int i = 0; i < 160; ++i) {
    Mark m;
    const UInt32 x = rng() % w, y = rng() % h, size = 1 + i % 4;
    for (UInt32 dy = 0; dy < size; ++dy)
      for (UInt32 dx = 0; dx < size; ++dx) m.push_back({x + dx, y + dy});
    place(m, (i % 3 ? -1 : 1) * (60 + int(rng() % 80)));
  }
  for (int i = 0; i < 24; ++i) {
    Mark m;
    const double angle = (rng() % 180) * 3.14159 / 180;
    const int x = int(rng() % w), y = int(rng() % h);
    for (int t = 0; t < 40; ++t) {
      const std::pair<UInt32, UInt32> p{UInt32(x + int(std::lround(t * std::cos(angle)))),
                                        UInt32(y + int(std::lround(t * std::sin(angle))))};
      if (std::find(m.begin(), m.end(), p) == m.end()) m.push_back(p);
    }
    place(m, (i % 2 ? -1 : 1) * (70 + int(rng() % 60)));
  }
  return s;
}

// A text-like scan: paper with a little noise, strokes of letters, and dark
// and light specks on the paper clear of the strokes.
Scan TextScan(unsigned seed) {
  const UInt32 w = 320, h = 320;
  Scan s;
  s.clean = Image(w, h, 24);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.5);
  std::vector<bool> stroke(size_t(w) * h, false);
  for (UInt32 row = 20; row + 30 < h; row += 50)
    for (UInt32 x = 20; x + 20 < w; x += 14) {
      const UInt32 kind = rng() % 3, thick = 2 + rng() % 3;
      for (UInt32 y = row; y < row + 24; ++y)
        for (UInt32 t = 0; t < thick; ++t) {
          stroke[size_t(y) * w + x + t] = true;  // stem
          if (kind == 1 && (y - row) % 12 < thick)
            for (UInt32 arm = 0; arm < 6; ++arm) stroke[size_t(y) * w + x + thick + arm] = true;
        }
      if (kind == 2)
        for (UInt32 t = 0; t < 9; ++t)
          for (UInt32 k = 0; k < thick; ++k) stroke[size_t(row + 23 - k) * w + x + t] = true;
    }
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const double v = stroke[size_t(y) * w + x] ? 35 + noise(rng) : 232 + noise(rng);
        s.clean.Set(x, y, c, UInt16(Clamp(int(v))));
      }
  s.painted = s.clean;
  s.isMark.assign(size_t(w) * h, false);
  for (int i = 0; i < 80; ++i) {
    const int size = 1 + (i / 2) % 4, x = 10 + int(rng() % (w - 20)),
              y = 10 + int(rng() % (h - 20));
    bool clear = true;  // the speck and the largest window round it on paper
    for (int dy = -6; dy < size + 6; ++dy)
      for (int dx = -6; dx < size + 6; ++dx)
        clear &= !stroke[size_t(y + dy) * w + x + dx] && !s.isMark[size_t(y + dy) * w + x + dx];
    if (!clear) continue;
    Mark m;
    const int level = i % 4 == 3 ? 255 : 40 + int(rng() % 80);
    for (int dy = 0; dy < size; ++dy)
      for (int dx = 0; dx < size; ++dx) {
        s.isMark[size_t(y + dy) * w + x + dx] = true;
        m.push_back({UInt32(x + dx), UInt32(y + dy)});
        for (int c = 0; c < 3; ++c) s.painted.Set(x + dx, y + dy, c, UInt16(level));
      }
    s.marks.push_back(m);
  }
  return s;
}

struct Measure {
  double removed;  // share of marks whose every pixel is within 8 levels of the clean scan
  double changed;  // share of the other pixels that differ from the painted scan
};

Measure Score(const Scan& s, const Image& out) {
  size_t removed = 0, changed = 0, others = 0;
  for (const Mark& m : s.marks) {
    bool gone = true;
    for (auto [x, y] : m)
      for (int c = 0; c < 3; ++c)
        gone &= std::abs(out.Level(x, y, c) - s.clean.Level(x, y, c)) <= 8;
    removed += gone;
  }
  for (UInt32 y = 0; y < out.height; ++y)
    for (UInt32 x = 0; x < out.width; ++x) {
      if (s.isMark[size_t(y) * out.width + x]) continue;
      ++others;
      bool same = true;
      for (int c = 0; c < 3; ++c) same &= out.Level(x, y, c) == s.painted.Level(x, y, c);
      changed += !same;
    }
  return {double(removed) / double(s.marks.size()), double(changed) / double(others)};
}

}  // namespace

// Whatever the output resolution, descreen on or off, the device's working
// resolution with dust removal on is in the block, for every level and type.
TEST(DustScratchShippedBlock, EveryWorkingResolutionIsListed) {
  Shipped shipped;
  ASSERT_NE(shipped.param.GetData(), nullptr) << shipped.param.GetError();
  const std::vector<UInt8> c = shipped.Container();
  std::set<UInt32> seen;
  for (bool descreen : {false, true})
    for (UInt32 output = 25; output <= 9600; ++output) {
      UInt32 x = 0, y = 0;
      CScanner::GetRealScanRes(0, false, output, descreen, true, x, y);
      if (!seen.insert(x * 100000 + y).second) continue;
      for (UInt16 level = 0; level <= 2; ++level)
        for (UInt16 type : {0x0000, 0x1001, 0x2000, 0x3001, 0xF000}) {
          UInt32 extra = 0;
          ASSERT_EQ(
              Murl2BandHeight(&extra, x, y, level, type, shipped.name, c.data(), UInt32(c.size())),
              kMurl2OK)
              << output << " dpi, descreen " << descreen << ": " << x << " x " << y;
          EXPECT_GT(extra, 0u);
        }
    }
  EXPECT_EQ(seen.size(), 4u);
  tagMURL2_PARAM p{};
  EXPECT_EQ(Murl2Param(&p, 300, 0, 0x1000, shipped.name, c.data(), UInt32(c.size()), 1), kMurl2OK);
  EXPECT_EQ(p.Mode, kMurl2Text);
  for (UInt16 type : {0x0000, 0x2000, 0x3000, 0xF000}) {
    EXPECT_EQ(Murl2Param(&p, 300, 0, type, shipped.name, c.data(), UInt32(c.size()), 1), kMurl2OK);
    EXPECT_EQ(p.Mode, kMurl2Photo) << type;
  }
}

// The shares of painted marks removed and of other pixels changed, per
// resolution and level, on synthetic photo and text scans. Levels 0 to 2
// remove more and more; at level 2 at least 90 %; never more than 0.1 % of
// the rest is touched.
TEST(DustScratchShippedBlock, SpecksRemovedDetailKept) {
  Shipped shipped;
  ASSERT_NE(shipped.param.GetData(), nullptr) << shipped.param.GetError();
  const std::vector<UInt8> c = shipped.Container();
  for (SInt16 type : {SInt16(0x3000), SInt16(0x1000)})
    for (UInt32 resolution : {300u, 600u, 1200u, 2400u}) {
      const Scan scan = type == 0x1000 ? TextScan(resolution) : PhotoScan(resolution, resolution);
      double before = -1;
      for (UInt16 level = 0; level <= 2; ++level) {
        const RunResult r =
            Filter(scan.painted, c, std::vector<UInt32>(40, 32), level, type, resolution);
        ASSERT_EQ(r.status, kMurl2OK);
        const Measure m = Score(scan, r.out);
        std::printf("%s %4u dpi level %u: %5.1f %% of marks removed, %.4f %% of the rest changed\n",
                    type == 0x1000 ? "text " : "photo", resolution, level, 100 * m.removed,
                    100 * m.changed);
        EXPECT_LE(m.changed, 0.001) << type << " " << resolution << " level " << level;
        EXPECT_GT(m.removed, before) << type << " " << resolution << " level " << level;
        before = m.removed;
        if (level == 2) {
          EXPECT_GE(m.removed, 0.9) << type << " " << resolution;
        }
      }
    }
}
