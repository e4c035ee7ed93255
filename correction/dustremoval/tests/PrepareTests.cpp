// The band's preparation stages on small images built for each case, and the
// registration on synthetic frames.
#include <gtest/gtest.h>

#include <numeric>
#include <tuple>

#include "correction/dustremoval/tests/DustFixture.h"

using namespace dusttest;

namespace {

tagDUST_IMAGE_INFO WorkInfo(UInt32 width, UInt32 lines, UInt32 dpi = 1200) {
  return {width, lines, dpi, dpi, width, 4000, 0, 1, 8, 1, 0};
}

UInt8 NoProgress(UInt8) { return 0; }

}  // namespace

TEST(DustScaleDown, StripChecksAndTheZeroPolynomial) {
  for (UInt32 dpi : {600u, 1200u, 2400u, 4800u}) {
    const float s = DustIrScale(dpi);
    tagDUST_IMAGE_INFO work = WorkInfo(200, 7, dpi);
    const UInt32 margin = UInt32(60.0f * s);
    tagDUST_IMAGE_INFO ir{
        UInt32(200.0f + 120.0f * s), 7, dpi, dpi, 0, 4000 - margin, 0, 1, 8, 0, 0};
    ir.bytesPerLine = ir.width + 3;  // rows may be padded
    std::vector<UInt8> strip(size_t(ir.bytesPerLine) * 7);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = UInt8(i * 37 + i / 11);
    std::vector<UInt8> out(200 * 7);
    const tagDUST_SCALE_PARAM flat{0, 0, 0, 0, 5100};

    tagDUST_IMAGE_INFO narrow = ir;
    --narrow.width;
    EXPECT_EQ(IrScaleDown(strip.data(), &narrow, out.data(), &work, &flat, 10, nullptr),
              kDustTooSmall);
    tagDUST_IMAGE_INFO shifted = ir;
    ++shifted.xPosition;
    EXPECT_EQ(IrScaleDown(strip.data(), &shifted, out.data(), &work, &flat, 10, nullptr),
              kDustBadPosition);
    EXPECT_EQ(IrScaleDown(strip.data(), &ir, out.data(), &work, &flat, 0, nullptr),
              kDustBadArgument);

    ASSERT_EQ(IrScaleDown(strip.data(), &ir, out.data(), &work, &flat, 10, &NoProgress), kDustOK);
    for (UInt32 y = 0; y < 7; ++y)
      for (UInt32 x = 0; x < 200; ++x)
        ASSERT_EQ(out[y * 200 + x], strip[y * ir.bytesPerLine + x + margin])
            << dpi << " " << x << "," << y;
  }
}

// A lens term moves each column's source away from the optical centre.
TEST(DustScaleDown, PolynomialInterpolates) {
  tagDUST_IMAGE_INFO work = WorkInfo(100, 1);
  work.xPosition = 5000;
  tagDUST_IMAGE_INFO ir{220, 1, 1200, 1200, 220, 4940, 0, 1, 8, 0, 0};
  std::vector<UInt8> strip(220);
  for (UInt32 i = 0; i < 220; ++i) strip[i] = UInt8(i);
  std::vector<UInt8> out(100);
  // g = 0.5 b: half a pixel per pixel of distance from the centre at 5050.
  const tagDUST_SCALE_PARAM lens{0.05, 0, 0, 0, 5050};
  ASSERT_EQ(IrScaleDown(strip.data(), &ir, out.data(), &work, &lens, 10, nullptr), kDustOK);
  for (UInt32 i = 0; i < 100; ++i) {
    const double D = 5000 + i, b = std::fabs(5050.0 - D);
    const double K = D < 5050 ? D - 0.05 * b : D + 0.05 * b;
    EXPECT_NEAR(out[i], K - 4940, 1.0) << i;
  }
}

TEST(DustShadowErase, MediansAndEdges) {
  const tagDUST_CORRECT_PARAM p = Params();  // shadow level 12; 1200 dpi: band 12, step 2
  auto value = [](UInt32 x, UInt32 y) { return UInt8(50 + (x * 7 + y * 3) % 150); };
  auto image = [&](UInt32 w, UInt32 h, auto shadowed) {
    std::vector<UInt8> v(size_t(w) * h);
    for (UInt32 y = 0; y < h; ++y)
      for (UInt32 x = 0; x < w; ++x) v[y * w + x] = shadowed(x, y) ? 5 : value(x, y);
    return v;
  };
  auto meanAbove = [](const std::vector<UInt8>& v) {
    UInt64 sum = 0, n = 0;
    for (UInt8 b : v)
      if (b > 12) sum += b, ++n;
    return UInt8(sum / n);
  };
  // Top shadows of depths 10 and 20 (median 15), then 10, 20 and 90 (median
  // 20): lines up to median + band are filled.
  for (auto [width, filledTo] : {std::pair<UInt32, UInt32>{6, 27}, {9, 32}}) {
    const UInt32 h = 300;
    auto v = image(width, h, [](UInt32 x, UInt32 y) {
      return y < (x < 3 ? 10u : x < 6 ? 20u : 90u);
    });
    const UInt8 fill = meanAbove(v);
    tagDUST_IMAGE_INFO info = WorkInfo(width, h);
    const auto before = v;
    ASSERT_EQ(IrShadowErase(v.data(), &info, &p), kDustOK);
    for (UInt32 y = 0; y < h; ++y)
      for (UInt32 x = 0; x < width; ++x)
        ASSERT_EQ(v[y * width + x], y <= filledTo ? fill : before[y * width + x])
            << width << ": " << x << "," << y;
  }
  // A shadow along the left edge only fills the columns up to left + band;
  // the other edges, with no value at or below the shadow level, stay.
  {
    const UInt32 w = 100, h = 60;
    auto v = image(w, h, [](UInt32 x, UInt32) { return x < 5; });
    const UInt8 fill = meanAbove(v);
    const auto before = v;
    tagDUST_IMAGE_INFO info = WorkInfo(w, h);
    ASSERT_EQ(IrShadowErase(v.data(), &info, &p), kDustOK);
    for (UInt32 y = 0; y < h; ++y)
      for (UInt32 x = 0; x < w; ++x)
        ASSERT_EQ(v[y * w + x], x <= 5 + 12 ? fill : before[y * w + x]) << x << "," << y;
  }
  // No shadow at all: nothing changes; an image all in shadow has no clean
  // level to fill with.
  for (bool dark : {false, true}) {
    auto v = image(64, 64, [&](UInt32, UInt32) { return dark; });
    const auto before = v;
    tagDUST_IMAGE_INFO info = WorkInfo(64, 64);
    ASSERT_EQ(IrShadowErase(v.data(), &info, &p), kDustOK);
    EXPECT_EQ(v, before);
  }
}

TEST(DustMove, ShiftsAndFillsWithTheCleanMean) {
  Record r;
  r.stepX = 3;
  const tagDUST_CORRECT_PARAM p = Params(r);
  const UInt32 w = 40, h = 5;
  std::vector<UInt8> v(w * h);
  std::iota(v.begin(), v.end(), 0);
  const auto before = v;
  UInt32 histogram[256] = {};
  histogram[5] = 100;  // shadow: left out of the mean
  histogram[100] = 1;
  histogram[200] = 3;  // mean 175
  tagDUST_IMAGE_INFO info = WorkInfo(w, h);
  ASSERT_EQ(IrMove(v.data(), &info, 0, histogram, &p, 10, nullptr), kDustOK);
  EXPECT_EQ(v, before);
  ASSERT_EQ(IrMove(v.data(), &info, -2, histogram, &p, 10, nullptr), kDustOK);
  for (UInt32 y = 0; y < h; ++y)
    for (UInt32 x = 0; x < w; ++x)
      ASSERT_EQ(v[y * w + x], x < w - 6 ? before[y * w + x + 6] : 175) << x << "," << y;
  v = before;
  ASSERT_EQ(IrMove(v.data(), &info, 1, histogram, &p, 10, nullptr), kDustOK);
  for (UInt32 x = 0; x < w; ++x) EXPECT_EQ(v[x], x < 3 ? 175 : before[x - 3]);
  EXPECT_EQ(IrMove(v.data(), &info, 11, histogram, &p, 10, nullptr), kDustBadParameter);
}

TEST(DustThreshold, Methods) {
  struct Case {
    UInt16 method;
    double k;
    UInt8 status;
    int T;  // -1: not checked
  };
  // Every count at or below the shadow level (12).
  UInt32 shadowOnly[256] = {};
  shadowOnly[3] = 50;
  shadowOnly[12] = 7;
  DustStatistics none;
  for (const Case& c : {Case{0, 0.5, kDustNoDefect, 0}, Case{1, 2, kDustNoInfrared, -1},
                        Case{2, 2, kDustNoInfrared, -1}}) {
    tagDUST_CORRECT_PARAM p = Params();
    p.wThresholdMethod = c.method;
    UInt16 T = 99;
    EXPECT_EQ(Calc_Threshold(shadowOnly, &none, &T, c.k, &p, nullptr), c.status) << c.method;
    if (c.T >= 0) {
      EXPECT_EQ(T, c.T);
    }
  }
  // A clean level of 200 with 1 % of defects at 30.
  UInt32 h[256] = {};
  h[200] = 990;
  h[30] = 10;
  DustStatistics st;
  st.sum = 990 * 200.0 + 10 * 30.0;
  st.sumSquares = 990 * 40000.0 + 10 * 900.0;
  st.sigmaCap = 64;
  const double mean = st.sum / 1000;
  for (const Case& c :
       {Case{0, 0.5, kDustOK, 100},
        Case{1, 2, kDustOK, int(mean - 2 * std::sqrt(st.sumSquares / 1000 - mean * mean))},
        Case{2, 8, kDustOK, int(mean - (200 - mean) * 8)},
        // Factors that put the threshold below every level find nothing.
        Case{2, 1000, kDustNoDefect, 0}, Case{1, 1000, kDustNoDefect, 0},
        Case{0, 1.0, kDustBadParameter, -1}, Case{3, 0.5, kDustBadParameter, -1}}) {
    tagDUST_CORRECT_PARAM p = Params();
    p.wThresholdMethod = c.method;
    UInt16 T = 0;
    EXPECT_EQ(Calc_Threshold(h, &st, &T, c.k, &p, nullptr), c.status) << c.method << " " << c.k;
    if (c.T >= 0) {
      EXPECT_EQ(T, c.T) << c.method;
    }
  }
}

namespace {

struct Registration {
  UInt16 T = 0;
  SInt8 dy = 0;
  UInt32 defectsAbove = 0, defects = 0, cleanBelow = 0, clean = 0;
  static Registration* current;
  static const Frame* frame;
  static UInt8 Stage(UInt8*, const tagDUST_IMAGE_INFO* vi, UInt8* map, const tagDUST_IMAGE_INFO* mi,
                     const UInt16* T, SInt8 dy, const double*, double,
                     const tagDUST_CORRECT_PARAM* p, UInt16, DustStageProgress) {
    Registration& r = *current;
    r.T = *T;
    r.dy = dy;
    const long d = long(dy) * p->wSlideStepY;
    for (UInt32 y = 0; y < mi->lines; ++y) {
      const long vy = long(y) + d;
      if (vy < 0 || vy >= long(vi->lines)) continue;
      for (UInt32 x = 0; x < mi->width; ++x) {
        const bool defect = frame->mask[size_t(vy) * vi->width + x];
        const UInt8 v = map[size_t(y) * mi->bytesPerLine + x];
        if (defect)
          ++r.defects, r.defectsAbove += v >= *T;
        else
          ++r.clean, r.cleanBelow += v < *T;
      }
    }
    return kDustOK;
  }
};
Registration* Registration::current = nullptr;
const Frame* Registration::frame = nullptr;

}  // namespace

// For offsets of 0, 1 and 3 slide steps each way, the stage is handed the
// painted offset: the work image it receives lies over the visible band, the
// painted defects below the threshold and the clean texture above it.
TEST(DustRegistration, FindsThePaintedOffset) {
  struct Kind {
    UInt32 dpi;
    UInt8 channels, bits, inverted;
    int step;
  };
  const Kind kinds[] = {{1200, 1, 8, 0, 1}, {2400, 3, 16, 0, 2}, {600, 3, 8, 1, 1}};
  const std::pair<int, int> offsets[] = {{0, 0}, {1, 0},  {-1, 0}, {3, 0},  {-3, 0},
                                         {0, 1}, {0, -1}, {0, 3},  {0, -3}, {2, -3}};
  for (const Kind& k : kinds)
    for (auto [dx, dy] : offsets) {
      FrameSpec frameSpec;
      frameSpec.dpi = k.dpi;
      frameSpec.channels = k.channels;
      frameSpec.bits = k.bits;
      frameSpec.inverted = k.inverted;
      frameSpec.stepX = frameSpec.stepY = k.step;
      frameSpec.dx = dx;
      frameSpec.dy = dy;
      const Frame f = MakeFrame(frameSpec);
      const FramePaths paths = WriteFrameFiles(f);
      Record rec;
      rec.resolution = k.dpi;
      rec.inverted = k.inverted;
      rec.stepX = rec.stepY = UInt16(k.step);
      const auto container = ContainerWith({rec});
      Registration reg;
      Registration::current = &reg;
      Registration::frame = &f;
      SetDustCoverStage(&Registration::Stage);
      const UInt8 status =
          Murl1Execute(&paths.visibleSpec, &f.vis, &paths.irSpec, &f.ir, 0x1400000,
                       container.data(), UInt32(container.size()), kProduct, 2, 10, nullptr);
      SetDustCoverStage(nullptr);
      const std::string what =
          std::to_string(k.dpi) + " dpi, offset " + std::to_string(dx) + "," + std::to_string(dy);
      ASSERT_EQ(status, kDustOK) << what;
      EXPECT_EQ(reg.dy, dy) << what;
      EXPECT_GT(reg.defects, 500u) << what;
      EXPECT_EQ(reg.defectsAbove, 0u) << what;
      EXPECT_LE(reg.cleanBelow, reg.clean / 100) << what;
    }
}

namespace {

// The slide estimation of one band on a frame: its status and (dx, dy).
std::tuple<UInt8, int, int> Slide(const Frame& f, const tagDUST_CORRECT_PARAM& p, UInt16 bandNo,
                                  UInt16 bands) {
  tagDUST_IMAGE_INFO work = WorkInfo(f.vis.width, f.vis.lines);
  std::vector<UInt8> w(size_t(f.vis.width) * f.vis.lines);
  const tagDUST_SCALE_PARAM flat{0, 0, 0, 0, 5100};
  EXPECT_EQ(IrScaleDown(f.infrared.data(), &f.ir, w.data(), &work, &flat, 10, nullptr), kDustOK);
  gwBandNo = bandNo;
  gwBandCnt = bands;
  UInt32 histogram[256] = {};
  DustBandResult result;
  result.k = p.dThresholdFactorLow;
  const UInt8 st = SlideWithBlkdiv(f.visible.data(), &f.vis, w.data(), &work, histogram, &p,
                                   &result, 10, nullptr);
  return std::make_tuple(st, int(result.dx), int(result.dy));
}

}  // namespace

TEST(DustRegistration, CleanFramesAndShortLastBands) {
  Record rec;
  const tagDUST_CORRECT_PARAM p = Params(rec);
  auto slide = [&](const Frame& f, UInt16 bandNo, UInt16 bands) {
    return Slide(f, p, bandNo, bands);
  };
  FrameSpec clean;
  clean.defects = false;
  EXPECT_EQ(slide(MakeFrame(clean), 1, 1), std::make_tuple(UInt8(kDustNoDefect), 0, 0));

  FrameSpec shifted;
  shifted.dx = 2;
  shifted.dy = -1;
  EXPECT_EQ(slide(MakeFrame(shifted), 1, 3), std::make_tuple(UInt8(kDustOK), 2, -1));
  // A short last band without defects of its own reuses those offsets; a
  // long one does not.
  FrameSpec last = clean;
  last.lines = rec.minLines - 1;
  EXPECT_EQ(slide(MakeFrame(last), 3, 3), std::make_tuple(UInt8(kDustOK), 2, -1));
  last.lines = rec.minLines;
  EXPECT_EQ(slide(MakeFrame(last), 3, 3), std::make_tuple(UInt8(kDustNoDefect), 0, 0));
  // A new run forgets them.
  EXPECT_EQ(slide(MakeFrame(clean), 1, 3), std::make_tuple(UInt8(kDustNoDefect), 0, 0));
}

// Whatever a block's threshold comes to under each method and factor, the
// estimation goes on over the other blocks: a block whose spot is large
// enough to pull its threshold below 0 (method 2 at 40, method 1 at 8)
// finds nothing, and the blocks with small spots still find the offset.
TEST(DustRegistration, EveryThresholdMethodsAnswerKeepsTheEstimationGoing) {
  struct Case {
    UInt16 method, num, den;
    UInt8 status;
    int dx, dy;
  };
  FrameSpec shifted;
  shifted.dx = 2;
  shifted.dy = -1;
  const Frame f = MakeFrame(shifted);
  for (const Case& c : {Case{0, 9, 10, kDustOK, 2, -1}, Case{0, 1, 2, kDustOK, 2, -1},
                        Case{1, 2, 1, kDustOK, 2, -1}, Case{1, 8, 1, kDustOK, 2, -1},
                        Case{1, 1000, 1, kDustNoDefect, 0, 0}, Case{2, 8, 1, kDustOK, 2, -1},
                        Case{2, 40, 1, kDustOK, 2, -1}, Case{2, 1000, 1, kDustNoDefect, 0, 0}}) {
    Record rec;
    rec.thresholdMethod = c.method;
    rec.kLowNum = rec.kHighNum = c.num;
    rec.kLowDen = rec.kHighDen = c.den;
    EXPECT_EQ(Slide(f, Params(rec), 1, 1), std::make_tuple(c.status, c.dx, c.dy))
        << "method " << c.method << ", factor " << c.num << "/" << c.den;
  }
}
