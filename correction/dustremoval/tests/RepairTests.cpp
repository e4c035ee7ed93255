// The whole library on synthetic frames with the generated block: the painted
// defects repaired from their surroundings, nothing touched far from them.
#include <gtest/gtest.h>

#include "correction/dustremoval/tests/DustFixture.h"

using namespace dusttest;

namespace {

std::vector<UInt8> Shipped() {
  return ReadBytes(std::string(std::getenv("VELLUMIX_LOCAL_DOMAIN")) +
                   "/Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat");
}

struct Outcome {
  UInt8 status = 0xFF;
  std::vector<UInt8> result;
};

Outcome Repair(const Frame& f, UInt16 level, bool bands, const std::string& name = "repair") {
  const auto container = Shipped();
  const FramePaths paths = WriteFrameFiles(f, name);
  const UInt64 need = UInt64(f.vis.bytesPerLine) * f.vis.lines +
                      UInt64(f.ir.bytesPerLine) * f.ir.lines + UInt64(f.vis.width) * f.vis.lines;
  Outcome o;
  o.status = Murl1Execute(&paths.visibleSpec, &f.vis, &paths.irSpec, &f.ir,
                          bands ? UInt32(need - 1) : 0x1400000, container.data(),
                          UInt32(container.size()), kProduct, level, 10, nullptr);
  o.result = ReadBytes(paths.visible);
  return o;
}

// Errors at 8-bit scale against the clean frame, and the pixels changed.
struct Scores {
  double meanDefect = 0, meanUnrepaired = 0;
  UInt32 worst = 0;
  UInt32 changedFar = 0;
  std::vector<bool> changed;
};

Scores Score(const Frame& f, const std::vector<UInt8>& result, int reach) {
  Scores s;
  const UInt32 W = f.vis.width, H = f.vis.lines, shift = f.vis.bits == 16 ? 8 : 0;
  // Pixels within reach of a painted defect.
  std::vector<bool> near(size_t(W) * H, false);
  for (UInt32 y = 0; y < H; ++y)
    for (UInt32 x = 0; x < W; ++x) {
      if (!f.mask[size_t(y) * W + x]) continue;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const long xx = long(x) + dx, yy = long(y) + dy;
          if (xx >= 0 && yy >= 0 && xx < long(W) && yy < long(H)) near[size_t(yy) * W + xx] = true;
        }
    }
  s.changed.assign(size_t(W) * H, false);
  UInt64 n = 0;
  for (UInt32 y = 0; y < H; ++y)
    for (UInt32 x = 0; x < W; ++x) {
      bool differs = false;
      for (int c = 0; c < f.vis.channels; ++c) {
        const UInt32 got = f.Sample(result, x, y, c), in = f.Sample(f.visible, x, y, c);
        const UInt32 clean = f.Sample(f.clean, x, y, c);
        differs |= got != in;
        if (f.mask[size_t(y) * W + x]) {
          const UInt32 e = UInt32(std::abs(int(got >> shift) - int(clean >> shift)));
          s.meanDefect += e;
          s.meanUnrepaired += std::abs(int(in >> shift) - int(clean >> shift));
          s.worst = std::max(s.worst, e);
          ++n;
        }
      }
      s.changed[size_t(y) * W + x] = differs;
      if (differs && !near[size_t(y) * W + x]) ++s.changedFar;
    }
  s.meanDefect /= double(n);
  s.meanUnrepaired /= double(n);
  return s;
}

struct Kind {
  UInt32 dpi;
  UInt8 channels, bits, inverted;
  int dx, dy;
};

std::string Name(const Kind& k) {
  return std::to_string(k.dpi) + " dpi " + (k.channels == 3 ? "colour " : "grey ") +
         std::to_string(k.bits) + " bits" + (k.inverted ? " inverted" : "") + ", offset " +
         std::to_string(k.dx) + "," + std::to_string(k.dy);
}

FrameSpec SpecOf(const Kind& k) {
  FrameSpec frameSpec;
  frameSpec.dpi = k.dpi;
  frameSpec.channels = k.channels;
  frameSpec.bits = k.bits;
  frameSpec.inverted = k.inverted;
  frameSpec.stepX = frameSpec.stepY = k.dpi <= 1200 ? 1 : k.dpi == 2400 ? 2 : 4;
  frameSpec.dx = k.dx;
  frameSpec.dy = k.dy;
  return frameSpec;
}

// The worst error allowed on a painted pixel, at 8-bit scale.
constexpr UInt32 kWorstBound = 25;

}  // namespace

TEST(DustRepair, PaintedDefectsAreRepairedAndNothingFarIsTouched) {
  const Kind kinds[] = {{1200, 1, 8, 0, 0, 0}, {1200, 3, 16, 0, 3, -2}, {600, 3, 8, 1, -3, 1},
                        {600, 1, 16, 0, 2, 3}, {2400, 3, 16, 1, 1, -3}, {2400, 1, 8, 0, -2, 2}};
  for (const Kind& k : kinds) {
    const Frame f = MakeFrame(SpecOf(k));
    tagDUST_CORRECT_PARAM p{};
    tagDUST_SCALE_PARAM sc{};
    const auto container = Shipped();
    ASSERT_EQ(
        Set_Correct_Param(container.data(), UInt32(container.size()), &f.vis, &p, &sc, kProduct, 2),
        kDustOK);
    for (bool bands : {false, true}) {
      const Outcome o = Repair(f, 2, bands);
      ASSERT_EQ(o.status, kDustOK) << Name(k);
      const Scores s = Score(f, o.result, p.wExpandRadius + 1);
      EXPECT_LE(s.meanDefect, s.meanUnrepaired / 10) << Name(k) << (bands ? " in bands" : "");
      EXPECT_LT(s.worst, kWorstBound) << Name(k) << (bands ? " in bands" : "");
      EXPECT_EQ(s.changedFar, 0u) << Name(k) << (bands ? " in bands" : "");
    }
  }
}

TEST(DustRepair, StrongerLevelsRepairMore) {
  for (const Kind& k : {Kind{1200, 3, 8, 0, 1, 1}, Kind{2400, 1, 16, 1, 0, -1}}) {
    const Frame f = MakeFrame(SpecOf(k));
    const Outcome weak = Repair(f, 0, false), strong = Repair(f, 2, false);
    ASSERT_EQ(weak.status, kDustOK);
    ASSERT_EQ(strong.status, kDustOK);
    const Scores w = Score(f, weak.result, 4), s = Score(f, strong.result, 4);
    UInt32 weakOnly = 0, weakCount = 0, strongCount = 0;
    for (size_t i = 0; i < w.changed.size(); ++i) {
      weakCount += w.changed[i];
      strongCount += s.changed[i];
      weakOnly += w.changed[i] && !s.changed[i];
    }
    EXPECT_EQ(weakOnly, 0u) << Name(k);
    EXPECT_GE(strongCount, weakCount) << Name(k);
  }
}

TEST(DustRepair, CleanFramesComeBackUnchanged) {
  for (const Kind& k : {Kind{1200, 3, 16, 0, 0, 0}, Kind{600, 1, 8, 1, 0, 0}}) {
    FrameSpec frameSpec = SpecOf(k);
    frameSpec.defects = false;
    const Frame f = MakeFrame(frameSpec);
    for (bool bands : {false, true}) {
      const Outcome o = Repair(f, 2, bands);
      EXPECT_TRUE(o.status == kDustOK || o.status == kDustNoDefect) << int(o.status);
      EXPECT_EQ(o.result, f.visible) << Name(k);
    }
  }
}

namespace {
UInt16 sCancelAt;
// The framework's cancel stays in its scan error: every later call answers it.
UInt8 CancelAtStage(UInt8) { return gwCalNo >= sCancelAt ? 128 : 0; }
}  // namespace

// A cancel in any stage of the cover ends the run without writing the band.
TEST(DustRepair, CancelInAnyStageWritesNothing) {
  const Frame f = MakeFrame(SpecOf({1200, 1, 8, 0, 0, 0}));
  const auto container = Shipped();
  // Without an offset the move does not count: stages 0 to 8 are the
  // scale-down, slide, blend, detection, expansion, patterns, lines, octagon
  // and smoothing.
  for (UInt16 stage = 0; stage <= 8; ++stage) {
    const FramePaths paths = WriteFrameFiles(f, "cancel");
    sCancelAt = stage;
    EXPECT_EQ(
        Murl1Execute(&paths.visibleSpec, &f.vis, &paths.irSpec, &f.ir, 0x1400000, container.data(),
                     UInt32(container.size()), kProduct, 2, 10, &CancelAtStage),
        kDustCancelled)
        << stage;
    EXPECT_EQ(ReadBytes(paths.visible), f.visible) << stage;
  }
}
