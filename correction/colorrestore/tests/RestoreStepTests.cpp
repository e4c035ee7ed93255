// The six steps, their analyses and line routines, and the line entry
// against the analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "correction/colorrestore/tests/RestoreFixture.h"
#include "platform/testsupport/ProcessorLevelScope.h"

using namespace gercc_test;

namespace {

// Runs only the named steps, all of them again afterwards.
struct OnlySteps {
  OnlySteps(bool tone, bool black, bool white, bool contrast, bool highShadow, bool shine) {
    GERCCConfig(tone, black, white, contrast, highShadow, shine);
  }
  ~OnlySteps() { GERCCConfig(1, 1, 1, 1, 1, 1); }
};

std::uint8_t Analyse(const Record& record, Image& image, WorkArea* work,
                     tagGERCC_DOCUMENT_INFO document = {0, 0, 0}) {
  Container c;
  c.records = {record};
  const auto bytes = c.Bytes();
  const tagGERCC_IMAGE_INFO info = image.Info();
  return GERCCInciry(bytes.data(), std::uint32_t(bytes.size()), kProduct, &document, work,
                     std::uint16_t(record.level), &info, image.data.data());
}

// Every step on and doing something: a varied image's record.
Record Busy() {
  Record r;
  r.marginX[0] = 1, r.marginX[1] = 20;
  r.hueLevel1 = 60, r.hueLevel2 = 0, r.hueLevel3 = 0, r.grayLevel1 = 90, r.grayLevel2 = 100;
  r.smooth = 1;
  r.blend[0] = 3, r.chromaScale[0] = 2, r.meanFactor[0] = 3;
  r.blackLevel = 50, r.blackRedDiff = 20, r.blackBlueDiff = 20;
  r.whiteLevel = 200, r.whiteU[0] = 1, r.whiteU[1] = 20;
  r.contrastUpper = 240, r.contrastLower = 10, r.contrastPerChannel = 1;
  r.contrastTarget[0] = 120, r.contrastTarget[1] = 130, r.contrastTarget[2] = 125;
  r.highShadowPerChannel = 1;
  for (auto& p : r.highPercent) p[0] = 1;
  for (auto& p : r.shadowPercent) p[0] = 2;
  r.shadowTarget[1] = 5, r.highTarget[2] = 250;
  r.shine[0][0] = 11, r.shine[0][1] = 10, r.shine[2][0] = 9, r.shine[2][1] = 10;
  return r;
}

Image Varied(std::uint32_t w, std::uint32_t h, std::uint8_t bits, unsigned seed) {
  Image image(w, h, bits);
  std::mt19937 random(seed);
  const std::uint32_t top = bits == 16 ? 65535 : 255;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // Smooth ramps with noise, so that every level is met.
        const double ramp = (double(x) / w * 0.7 + double(y) / h * 0.3) * top;
        const double noise = std::uniform_real_distribution<double>(-0.15, 0.15)(random) * top;
        image.Set(x, y, c,
                  std::uint32_t(std::clamp(ramp + noise + c * 0.05 * top, 0.0, double(top))));
      }
  return image;
}

}  // namespace

TEST(RestoreSteps, MarginsNarrowTheAnalysisNotTheCorrection) {
  OnlySteps only(false, true, false, false, false, false);
  Image image(1000, 800, 8);
  image.Fill(10, 50, 90);
  for (std::uint32_t y = 200; y < 600; ++y)
    for (std::uint32_t x = 250; x < 750; ++x)
      image.Set(x, y, 0, 60), image.Set(x, y, 1, 50), image.Set(x, y, 2, 40);
  Record r;
  r.marginX[0] = 1, r.marginX[1] = 4, r.marginY[0] = 1, r.marginY[1] = 4;
  r.blackLevel = 255, r.blackMinPercent = 0;
  auto work = std::make_unique<WorkArea>();
  ASSERT_EQ(Analyse(r, image, work.get()), 0);
  EXPECT_EQ(work->records[0].dwBlackR, 60u) << "the centre alone was measured";
  EXPECT_EQ(work->records[0].dwBlackB, 40u);
  EXPECT_EQ(image.Get(500, 400, 0), 50u);
  EXPECT_EQ(image.Get(500, 400, 2), 50u);
  EXPECT_EQ(image.Get(0, 0, 0), 0u) << "the border was corrected too";
  EXPECT_EQ(image.Get(999, 799, 2), 100u);
}

TEST(RestoreSteps, ColourToneTable) {
  OnlySteps only(true, false, false, false, false, false);
  auto work = std::make_unique<WorkArea>();
  // All neutral: merged into the colour sums when grey level 2 is reached.
  Image grey(16, 16, 8);
  grey.Fill(100, 100, 100);
  Record merged;
  merged.grayLevel2 = 100;
  EXPECT_EQ(Analyse(merged, grey, work.get()), 0);
  EXPECT_EQ(work->records[0].dwToneTable[100][1], 100u);
  EXPECT_EQ(double(work->records[0].dGrayShare), 100.0);
  Record apart = merged;
  apart.grayLevel2 = 101;  // never reached: no colour pixel to count
  EXPECT_EQ(Analyse(apart, grey, work.get()), kGerccBadArgument);

  // A cast grey centre is made neutral; a border pixel whose luma the centre
  // never met has an empty row, black's colour differences, and keeps its colour.
  Image image(20, 20, 8);
  image.Fill(200, 150, 100);
  for (std::uint32_t y = 5; y < 15; ++y)
    for (std::uint32_t x = 5; x < 15; ++x)
      image.Set(x, y, 0, 110), image.Set(x, y, 1, 100), image.Set(x, y, 2, 90);
  Record cast;
  cast.marginX[0] = cast.marginY[0] = 1, cast.marginX[1] = cast.marginY[1] = 4;
  ASSERT_EQ(Analyse(cast, image, work.get()), 0);
  EXPECT_EQ(work->records[0].dwToneTable[160][0], 0u);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(image.Get(10, 10, c), 101, 1) << c;
  const std::uint32_t border[3] = {200, 150, 100};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(image.Get(0, 0, c), border[c], 1) << c;
}

TEST(RestoreSteps, BalanceGainsAndTheirLimits) {
  OnlySteps only(false, false, true, false, false, false);
  Record r;
  r.whiteLevel = 0, r.whiteMinPercent = 0;
  struct Case {
    const char* what;
    std::uint32_t pixels[4][3];
    std::int16_t whiteU;
    double gainR, gainB;
  } cases[] = {
      {"above 10", {{10, 200, 200}, {10, 200, 200}, {10, 200, 200}, {10, 200, 200}}, 0, 10, 1},
      {"negative",
       {{200, 200, 200}, {200, 200, 200}, {200, 200, 200}, {200, 200, 200}},
       -127,
       0,
       0},
      // Red is counted in the ratios but its mean truncates to 0: no gain.
      {"mean of 0", {{1, 200, 200}, {0, 200, 200}, {0, 200, 200}, {0, 200, 200}}, 0, 1, 1},
  };
  for (const Case& k : cases) {
    Image image(4, 1, 8);
    for (std::uint32_t x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) image.Set(x, 0, c, k.pixels[x][c]);
    Record rr = r;
    rr.whiteU[0] = k.whiteU;
    rr.whiteRedDiff = rr.whiteBlueDiff = 255;
    auto work = std::make_unique<WorkArea>();
    ASSERT_EQ(Analyse(rr, image, work.get()), 0) << k.what;
    EXPECT_EQ(double(work->records[0].dWhiteGainR), k.gainR) << k.what;
    EXPECT_EQ(double(work->records[0].dWhiteGainB), k.gainB) << k.what;
  }
}

TEST(RestoreSteps, ContrastOffAndTargetsOfZero) {
  Image image = Varied(40, 30, 8, 1);
  const Image before = image;
  auto work = std::make_unique<WorkArea>();
  {
    OnlySteps only(false, false, false, true, false, false);
    Record off;  // upper 0
    ASSERT_EQ(Analyse(off, image, work.get()), 0);
    EXPECT_EQ(image.data, before.data);
    EXPECT_EQ(double(work->records[0].dPowerG), -1.0);
    // A target of 0 has no logarithm: its channel keeps its samples.
    Record zero;
    // Targets above the image's mean stay where they are.
    zero.contrastUpper = 250, zero.contrastTarget[0] = 0;
    zero.contrastTarget[1] = zero.contrastTarget[2] = 250;
    ASSERT_EQ(Analyse(zero, image, work.get()), 0);
    EXPECT_EQ(double(work->records[0].dPowerR), 1.0);
    EXPECT_NE(double(work->records[0].dPowerG), 1.0);
    for (std::uint32_t x = 0; x < 40; ++x) EXPECT_EQ(image.Get(x, 3, 0), before.Get(x, 3, 0));
  }
}

TEST(RestoreSteps, HighlightAndShadowPointsThatMeet) {
  OnlySteps only(false, false, false, false, true, false);
  Record r;
  r.highShadowPerChannel = 1;
  for (auto& p : r.highPercent) p[0] = 5;
  for (auto& p : r.shadowPercent) p[0] = 5;
  for (auto [level, high, shadow] : {std::tuple{100u, 101u, 100u}, std::tuple{255u, 255u, 254u}}) {
    Image image(10, 10, 8);
    image.Fill(level, level, level);
    auto work = std::make_unique<WorkArea>();
    ASSERT_EQ(Analyse(r, image, work.get()), 0);
    EXPECT_EQ(work->records[0].dwHighG, high) << level;
    EXPECT_EQ(work->records[0].dwShadowG, shadow) << level;
    EXPECT_EQ(work->records[1].dwHighG, high << 8) << "the 16-bit record in its own scale";
  }
}

TEST(RestoreSteps, ShineFactors) {
  OnlySteps only(false, false, false, false, false, true);
  Image image = Varied(16, 4, 8, 2);
  const Image before = image;
  auto work = std::make_unique<WorkArea>();
  Record same;
  ASSERT_EQ(Analyse(same, image, work.get()), 0);
  EXPECT_EQ(image.data, before.data);
  Record grey;
  for (auto& f : grey.shine) f[0] = 0;
  ASSERT_EQ(Analyse(grey, image, work.get()), 0);
  for (std::uint32_t x = 0; x < 16; ++x) {
    const double y =
        0.299 * before.Get(x, 1, 0) + 0.587 * before.Get(x, 1, 1) + 0.114 * before.Get(x, 1, 2);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(image.Get(x, 1, c), std::uint32_t(y));
  }
}

// The line entry on the analysed image's original lines gives the analysis'
// own result, sample for sample, at either depth. The 16-bit lines are wide
// enough that the channel tables take over from sample-by-sample values part
// of the way down.
TEST(RestoreLines, LinesMatchTheAnalysedImage) {
  for (std::uint8_t bits : {8, 16}) {
    const Image original = Varied(2200, 40, bits, 3);
    Image analysed = original;
    auto work = std::make_unique<WorkArea>();
    ASSERT_EQ(Analyse(Busy(), analysed, work.get()), 0);
    ASSERT_NE(analysed.data, original.data);
    const tagGERCC_LINE_INFO line = original.Line();
    std::vector<std::uint8_t> row(line.bytesPerLine);
    for (std::uint32_t y = 0; y < original.height; ++y) {
      const std::uint8_t* source = original.data.data() + std::size_t(y) * line.bytesPerLine;
      ASSERT_EQ(GERCCExecute(work.get(), &line, source, row.data()), 0);
      ASSERT_TRUE(std::equal(row.begin(), row.end(),
                             analysed.data.begin() + std::size_t(y) * line.bytesPerLine))
          << "bits " << int(bits) << " line " << y;
    }
  }
}

TEST(RestoreLines, SixteenBitAnalysisServesEightBitLines) {
  Image image = Varied(200, 30, 16, 4);
  auto work = std::make_unique<WorkArea>();
  ASSERT_EQ(Analyse(Busy(), image, work.get()), 0);
  const tagGERCC_RC_BIT_INFO_DAT &r16 = work->records[1], &r8 = work->records[0];
  EXPECT_EQ(r8.dwHighR, r16.dwHighR / 256);
  EXPECT_EQ(r8.dwShadowB, r16.dwShadowB / 256);
  EXPECT_EQ(r8.dwBlackRef, r16.dwBlackRef / 256);
  EXPECT_EQ(r8.dwContrastUpper, 240u);
  EXPECT_EQ(double(r8.dContrastMean), double(r16.dContrastMean / 256));
  EXPECT_EQ(double(r8.dPowerG), double(r16.dPowerG));
  EXPECT_EQ(double(r8.dWhiteGainR), double(r16.dWhiteGainR));
  EXPECT_EQ(double(r8.dToneDivisor), double(r16.dToneDivisor));
  EXPECT_EQ(r8.dwHighTargetB, 250u) << "targets set for both depths";
  EXPECT_EQ(r8.dwMaxValue, 255u);
  EXPECT_EQ(std::memcmp(r8.dwToneTable, r16.dwToneTable, sizeof r8.dwToneTable), 0);
}

// A work area of any bytes (a damaged flattened image) gives some image and
// never a fault.
TEST(RestoreLines, AnyWorkAreaIsSafe) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> work(kGerccWorkAreaSize);
    for (auto& b : work) b = std::uint8_t(random());
    for (std::uint8_t bits : {8, 16}) {
      Image image = Varied(64, 1, bits, round);
      const tagGERCC_LINE_INFO line = image.Line();
      EXPECT_EQ(GERCCExecute(work.data(), &line, image.data.data(), image.data.data()), 0);
    }
  }
}

namespace {

// A 16-bit scan's first lines, which pay for the channel tables, then a line
// of it through the line entry whole and pixel by pixel (the step routines).
void WholeAndAlone(WorkArea* work, const Image& image, std::vector<std::uint8_t>* whole,
                   std::vector<std::uint8_t>* alone) {
  const Image wide = Varied(21000, 1, 16, 1);
  const tagGERCC_LINE_INFO wideLine = wide.Line();
  std::vector<std::uint8_t> out(wideLine.bytesPerLine);
  for (int k = 0; k < 4; ++k)
    ASSERT_EQ(GERCCExecute(work, &wideLine, wide.data.data(), out.data()), 0);
  const tagGERCC_LINE_INFO line = image.Line();
  whole->assign(line.bytesPerLine, 0);
  alone->assign(line.bytesPerLine, 0);
  ASSERT_EQ(GERCCExecute(work, &line, image.data.data(), whole->data()), 0);
  const tagGERCC_LINE_INFO one{1, 6, 3, 16};
  for (std::uint32_t x = 0; x < image.width; ++x)
    ASSERT_EQ(GERCCExecute(work, &one, image.data.data() + 6 * x, alone->data() + 6 * x), 0);
}

void LineGivesWhatItsPixelsGive() {
  std::mt19937 random(7);
  const double factors[] = {std::nan(""), HUGE_VAL, -2, 1e300, 0.75};
  for (int round = 0; round < 59; ++round) {
    auto work = std::make_unique<WorkArea>();
    if (round < 16) {
      auto* bytes = reinterpret_cast<std::uint8_t*>(work.get());
      for (std::size_t k = 0; k < sizeof(WorkArea); ++k) bytes[k] = std::uint8_t(random());
    } else {
      Image sample = Varied(300, 20, 8, round);
      ASSERT_EQ(Analyse(Busy(), sample, work.get()), 0);
      // Each combination of blending, near-grey damping, pull toward the
      // mean and halving, with the opposite-colour damping off and on; then
      // blending alone, then no damping.
      const unsigned m = round < 48 ? unsigned(round - 16) : round < 53 ? 1 : 0;
      for (tagGERCC_RC_BIT_INFO_DAT& r : work->records) {
        r.dHueShare = r.dGrayShare = 50;
        r.dwHueLevel1 = m & 1 ? 60 : 40;
        r.dwGrayLevel2 = m & 2 ? 60 : 40;
        r.dwHueLevel3 = m & 4 ? 40 : 60;
        r.dwGrayLevel1 = m & 8 ? 60 : 40;
        r.dwHueLevel2 = m & 16 ? 40 : 100;
        if (round == 58) {
          // Shine factors whose products leave 16 bits: held at the top
          // before the stores' packs.
          r.dShineR = 4000, r.dShineG = -3000, r.dShineB = 127.5;
        } else if (round == 57) {
          // A top below the samples' own: packs alone would not hold them.
          r.dwMaxValue = 200;
        } else if (round == 55) {
          // Colour differences held below a bound that is not a number: every
          // colour-tone sample is not a number, which makes 0, not the top.
          r.dChromaMax = std::nan("");
        } else if (round == 56) {
          // Shine factors that are not a number, infinite or huge: samples
          // beyond the integers, or not numbers, end at 0 or the top.
          r.dShineR = std::nan(""), r.dShineG = HUGE_VAL, r.dShineB = -1e300;
        } else if (round >= 53) {
          // Rows beyond 2^1016 (times 256 they overflow), or among the
          // smallest doubles; black pixels (u and v 0) take row 0, one of them.
          r.dToneDivisor = round == 53 ? 1e-306 : 1e308;
          r.dwToneTable[0][0] = 3, r.dwToneTable[0][1] = 1, r.dwToneTable[0][2] = 2;
        } else if (round >= 48) {
          // By a factor that is not a number, infinite, negative, huge or
          // plain, with every other table row's differences 0: no pixel is
          // blended toward such a row, nor by a reach that is not a number.
          r.dBlendFactor = factors[round - 48];
          for (int n = 0; n < 256; n += 2)
            r.dwToneTable[n][0] = r.dwToneTable[n][1] = r.dwToneTable[n][2] = 0;
        }
      }
    }
    for (const bool every : {false, true}) {
      OnlySteps only(true, every, every, every, every, true);
      for (std::uint8_t bits : {8, 16}) {
        const std::uint32_t pixel = bits == 16 ? 6 : 3;
        if (every) {
          const Image wide = Varied(21000, 1, bits, unsigned(round));
          const tagGERCC_LINE_INFO line = wide.Line();
          std::vector<std::uint8_t> out(line.bytesPerLine);
          for (int k = 0; k < 4; ++k)
            ASSERT_EQ(GERCCExecute(work.get(), &line, wide.data.data(), out.data()), 0);
        }
        // With 8 lanes: a round of four blocks, a block alone, a block of 4
        // and a pixel through the step routines; with 4: two rounds, three
        // blocks alone and a pixel.
        Image image = Varied(45, 1, bits, unsigned(round));
        if (round == 53 || round == 54)
          for (int c = 0; c < 3; ++c) image.Set(5, 0, c, 0), image.Set(40, 0, c, 0);
        const tagGERCC_LINE_INFO line = image.Line();
        std::vector<std::uint8_t> whole(line.bytesPerLine), alone(line.bytesPerLine);
        ASSERT_EQ(GERCCExecute(work.get(), &line, image.data.data(), whole.data()), 0);
        const tagGERCC_LINE_INFO one{1, pixel, 3, bits};
        for (std::uint32_t x = 0; x < image.width; ++x)
          ASSERT_EQ(GERCCExecute(work.get(), &one, image.data.data() + x * pixel,
                                 alone.data() + x * pixel),
                    0);
        EXPECT_EQ(whole, alone) << "round " << round << " bits " << int(bits) << " every " << every;
        // The destination a pixel after the source, in one buffer.
        std::vector<std::uint8_t> shared(line.bytesPerLine + pixel);
        std::copy(image.data.begin(), image.data.end(), shared.begin());
        ASSERT_EQ(GERCCExecute(work.get(), &line, shared.data(), shared.data() + pixel), 0);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), shared.begin() + pixel))
            << "round " << round << " bits " << int(bits);
      }
    }
  }
}

}  // namespace

// A line's samples are those of each of its pixels alone (which take the
// steps one after the other), with colour tone and shine only and with every
// step on (the channel tables made first, as a scan's first lines make
// them), whatever the tone step's switches, at either depth, for damaged work
// areas whose values are out of range or not numbers, and with the
// destination overlapping the source; with each kernel (8 pixels at once
// with AVX-512, 4 with AVX2).
class RestoreKernels : public testing::TestWithParam<vx::ProcessorLevel> {};

TEST_P(RestoreKernels, ALineGivesWhatItsPixelsGiveOneByOne) {
  VX_REQUIRE_PROCESSOR_LEVEL(GetParam());
  vx::ScopedProcessorLevel level(GetParam());
  LineGivesWhatItsPixelsGive();
}

INSTANTIATE_TEST_SUITE_P(Levels, RestoreKernels,
                         testing::Values(vx::ProcessorLevel::kAvx2, vx::ProcessorLevel::kAvx512),
                         vx::ProcessorLevelTestName());

// Plain colour tone at 8 bits, every one of the 2^24 pixels, with the widest
// kernel (16 pixels a register in floats where the record allows, the
// doubles near integers, white from the doubles) against the doubles of the
// 4-pixel kernel; tone alone, with every step on (the channel tables take
// tone's samples unheld, shine the tables' as doubles) and with the channel
// tables but not shine. Records with rows, divisors, bounds and tops drawn
// at random, each one the floats take; below the top of 255, shine factors
// that carry samples beyond it.
TEST(RestoreLines, PlainToneOfEveryEightBitPixel) {
  VX_REQUIRE_PROCESSOR_LEVEL(vx::ProcessorLevel::kAvx512);
  std::mt19937 random(11);
  Image sample = Varied(300, 20, 8, 3);
  auto work = std::make_unique<WorkArea>();
  ASSERT_EQ(Analyse(Busy(), sample, work.get()), 0);
  // 4096 lines of 4096 pixels: line y holds red y / 16, green and blue
  // from x and the low bits of y.
  constexpr std::uint32_t kWidth = 4096;
  std::vector<std::uint8_t> every(std::size_t(kWidth) * 3 << 12);
  for (std::uint32_t p = 0; p < 1u << 24; ++p) {
    every[3 * std::size_t(p)] = std::uint8_t(p >> 16);
    every[3 * std::size_t(p) + 1] = std::uint8_t(p >> 8);
    every[3 * std::size_t(p) + 2] = std::uint8_t(p);
  }
  const tagGERCC_LINE_INFO line{kWidth, kWidth * 3, 3, 8};
  std::vector<std::uint8_t> wide(every.size()), narrow(every.size());
  // The steps after colour tone: none, all, the channel tables alone.
  enum : unsigned { kAlone = 1, kEvery = 2, kTables = 4 };
  struct Case {
    double divisor, chromaMin, chromaMax;
    std::uint32_t top;
    unsigned steps;
  };
  const Case cases[] = {{10, -128, 127, 255, kAlone | kEvery},
                        {0.7, -1e300, 1e300, 255, kAlone | kTables},
                        {3, -5.5, 7.25, 200, kEvery}};
  for (const Case& c : cases) {
    tagGERCC_RC_BIT_INFO_DAT& r = work->records[0];
    r.dHueShare = r.dGrayShare = 50;
    r.dwHueLevel1 = r.dwGrayLevel2 = 40, r.dwHueLevel3 = r.dwHueLevel2 = 100, r.dwGrayLevel1 = 60;
    for (auto& row : r.dwToneTable)
      for (auto& v : row) v = std::uint32_t(random() % 256);
    r.dToneDivisor = c.divisor;
    r.dChromaMin = c.chromaMin, r.dChromaMax = c.chromaMax;
    r.dwMaxValue = c.top;
    if (c.top < 255) r.dShineR = 1.5, r.dShineG = 2, r.dShineB = 1.25;
    gercc::ToneTerms terms;
    gercc::ToneTermsOf(r, 8, &terms);
    ASSERT_TRUE(terms.lanes.plain && terms.single.on) << "divisor " << c.divisor;
    for (const unsigned steps : {kAlone, kEvery, kTables}) {
      if (!(c.steps & steps)) continue;
      const bool tables = steps != kAlone;
      OnlySteps only(true, tables, tables, tables, tables, steps == kEvery);
      for (auto* out : {&wide, &narrow}) {
        vx::ScopedProcessorLevel level(out == &wide ? vx::ProcessorLevel::kAvx512
                                                    : vx::ProcessorLevel::kAvx2);
        for (std::size_t y = 0; y < every.size(); y += line.bytesPerLine)
          ASSERT_EQ(GERCCExecute(work.get(), &line, &every[y], &(*out)[y]), 0);
      }
      const auto differ = std::mismatch(wide.begin(), wide.end(), narrow.begin());
      EXPECT_TRUE(differ.first == wide.end()) << "divisor " << c.divisor << " steps " << steps
                                              << " pixel " << (differ.first - wide.begin()) / 3;
    }
  }
}

// 16-bit samples at both ends of the scale and beside them, in every channel
// of every lane, through the channel tables and shine (and colour tone) with
// the widest kernel, as the step routines give them pixel by pixel: each
// lane reads its own entry, the last ones of each table among them. Pixels
// of mid-scale samples far apart in their channels follow, whose colour tone
// lies beyond both ends and between integers (truncated, not rounded), then
// pixels whose top bytes' luma is an integer, which the doubles reach or
// miss by a hair (their table row is the one below); with the top of the
// scale and a lower one, which the stores' packs do not hold.
TEST(RestoreLines, SixteenBitEndsThroughTheTables) {
  Image sample = Varied(300, 20, 8, 3);
  auto work = std::make_unique<WorkArea>();
  ASSERT_EQ(Analyse(Busy(), sample, work.get()), 0);
  // Colour tone with no damping, held by no bound; shine that carries
  // samples beyond the top.
  for (tagGERCC_RC_BIT_INFO_DAT& r : work->records) {
    r.dHueShare = r.dGrayShare = 50;
    r.dwHueLevel1 = r.dwGrayLevel2 = 40, r.dwHueLevel3 = r.dwHueLevel2 = 100, r.dwGrayLevel1 = 60;
    r.dChromaMin = -1e9, r.dChromaMax = 1e9;
    r.dShineR = 1.5, r.dShineG = 2, r.dShineB = 1.25;
    // Each row unlike the next, so that a pixel on the wrong one shows.
    for (int n = 0; n < 256; ++n)
      for (int c = 0; c < 3; ++c) r.dwToneTable[n][c] = std::uint32_t(n * (37 + 54 * c) % 256);
  }
  constexpr std::uint32_t kEnds[] = {0, 1, 255, 256, 32768, 65279, 65534, 65535};
  Image image(192, 1, 16);
  for (std::uint32_t x = 0; x < 64; ++x)
    for (int c = 0; c < 3; ++c) image.Set(x, 0, c, kEnds[(x + 3 * c + x / 8) % 8]);
  for (std::uint32_t x = 64; x < 128; ++x)
    for (int c = 0; c < 3; ++c) image.Set(x, 0, c, (x * 7919 + 20011 * std::uint32_t(c)) % 65536);
  // Top bytes with 0.299 red + 0.587 green + 0.114 blue an integer.
  std::uint32_t x = 128;
  for (std::uint32_t n = 0; x < image.width; ++n) {
    const std::uint32_t red = n * 7 % 256, green = n * 53 % 256;
    for (std::uint32_t blue = 0; blue < 256; ++blue)
      if ((299 * red + 587 * green + 114 * blue) % 1000 == 0) {
        image.Set(x, 0, 0, red << 8 | (x & 255)), image.Set(x, 0, 1, green << 8 | 128);
        image.Set(x, 0, 2, blue << 8 | (255 - (x & 255)));
        ++x;
        break;
      }
  }
  for (const std::uint32_t top : {65535u, 20000u})
    for (const bool tone : {false, true}) {
      for (tagGERCC_RC_BIT_INFO_DAT& r : work->records) r.dwMaxValue = top;
      OnlySteps only(tone, true, true, true, true, true);
      std::vector<std::uint8_t> whole, alone;
      WholeAndAlone(work.get(), image, &whole, &alone);
      EXPECT_EQ(whole, alone) << "top " << top << " tone " << tone;
    }
}

// The 16-bit kernel's channel steps as arithmetic in place of the tables,
// against the step routines pixel by pixel: black levels below and above the
// reference, gains above and below 1 (the product held at max times the
// gain), highlight and shadow maps rising and falling, their points beyond
// the samples or in reverse order, and a lower top; with every channel step
// on, and with some of them. Where the arithmetic cannot give every entry (a
// gain below 0 or not a number, points that meet, contrast's power) the
// tables serve, with the same samples.
TEST(RestoreLines, SixteenBitChannelStepsWithoutTheTables) {
  Image sample = Varied(300, 20, 8, 3);
  auto work = std::make_unique<WorkArea>();
  ASSERT_EQ(Analyse(Busy(), sample, work.get()), 0);
  struct Case {
    const char* name;
    std::uint32_t black[3];  // red, the reference, blue
    double gains[2];         // red, blue
    std::uint32_t highs[3], shadows[3];
    std::int32_t highTargets[3], shadowTargets[3];
    double power;
    std::uint32_t top;
    bool arithmetic;  // with every step on
  };
  const double nan = std::nan("");
  // clang-format off
  const Case cases[] = {
      {"scanned", {28206, 27561, 29336}, {1.0099400514725145, 1.0278392070139117},
       {65041, 65045, 65147}, {24804, 25681, 20041}, {65280, 65280, 65280}, {0, 0, 0}, 1, 65535,
       true},
      {"black above the reference, gains below 1", {1000, 9000, 3000}, {0.75, 0.9990234375},
       {60000, 61000, 62000}, {3000, 2000, 1000}, {65535, 60000, 65535}, {0, 100, -50}, 1, 65535,
       true},
      {"maps falling, points beyond the samples", {500, 400, 300}, {1.5, 3},
       {70000, 65535, 90000}, {0, 40000, 100}, {0, 1000, -7}, {65535, 65535, 70000}, 1, 65535,
       true},
      {"points in reverse order, a lower top", {0, 7, 0}, {1.25, 1},
       {1000, 2000, 300}, {50000, 40000, 65000}, {20000, 65280, 3}, {0, 0, 19000}, 1, 20000,
       true},
      // Red's products below 0 make 0 (the shadow, taken to 5000 here), not the
      // product held: the arithmetic's first bound is then below 0.
      {"a gain below 0", {0, 0, 0}, {-0.5, 1.2}, {65041, 65045, 65147}, {0, 25681, 20041},
       {65280, 65280, 65280}, {5000, 0, 0}, 1, 65535, false},
      {"a gain not a number", {0, 0, 0}, {nan, 1.1}, {65041, 65045, 65147}, {0, 25681, 20041},
       {65280, 65280, 65280}, {5000, 0, 0}, 1, 65535, false},
      {"points that meet", {0, 0, 0}, {1, 1}, {30000, 65045, 65147}, {30000, 25681, 20041},
       {65280, 65280, 65280}, {0, 0, 0}, 1, 65535, false},
      {"contrast's power", {0, 0, 0}, {1, 1}, {65041, 65045, 65147}, {24804, 25681, 20041},
       {65280, 65280, 65280}, {0, 0, 0}, 0.8, 65535, false},
  };
  // clang-format on
  Image image = Varied(4096, 1, 16, 9);
  constexpr std::uint32_t kEnds[] = {0, 1, 255, 256, 32768, 65279, 65534, 65535};
  for (std::uint32_t x = 0; x < 64; ++x)
    for (int c = 0; c < 3; ++c) image.Set(x, 0, c, kEnds[(x + 3 * c + x / 8) % 8]);
  for (const Case& c : cases) {
    for (tagGERCC_RC_BIT_INFO_DAT& r : work->records) {
      r.dHueShare = r.dGrayShare = 50;
      r.dwHueLevel1 = r.dwGrayLevel2 = 40, r.dwHueLevel3 = r.dwHueLevel2 = 100;
      r.dwGrayLevel1 = 60;
      r.dShineR = 1.5, r.dShineG = 2, r.dShineB = 1.25;
      r.dwBlackR = c.black[0], r.dwBlackRef = c.black[1], r.dwBlackB = c.black[2];
      r.dWhiteGainR = c.gains[0], r.dWhiteGainB = c.gains[1];
      r.dwContrastUpper = 60000, r.dwContrastLower = 1000;
      r.dPowerR = r.dPowerG = 1, r.dPowerB = c.power;
      r.dwHighR = c.highs[0], r.dwHighG = c.highs[1], r.dwHighB = c.highs[2];
      r.dwShadowR = c.shadows[0], r.dwShadowG = c.shadows[1], r.dwShadowB = c.shadows[2];
      r.dwHighTargetR = std::uint32_t(c.highTargets[0]);
      r.dwHighTargetG = std::uint32_t(c.highTargets[1]);
      r.dwHighTargetB = std::uint32_t(c.highTargets[2]);
      r.dwShadowTargetR = std::uint32_t(c.shadowTargets[0]);
      r.dwShadowTargetG = std::uint32_t(c.shadowTargets[1]);
      r.dwShadowTargetB = std::uint32_t(c.shadowTargets[2]);
      r.dwHighShadowPerChannel = 1;
      r.dwMaxValue = c.top;
    }
    // Every step; black and white; highlight and shadow alone.
    for (const unsigned mask : {15u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", steps " << mask);
      OnlySteps only(true, mask & 1, mask & 2, mask & 4, mask & 8, true);
      std::vector<std::uint8_t> whole, alone;
      WholeAndAlone(work.get(), image, &whole, &alone);
      if (mask == 15) {
        const gercc::CurveSteps* steps = nullptr;
        ASSERT_NE(gercc::ChannelTables(work->records[0], 0, 16, mask, &steps), nullptr);
        EXPECT_EQ(steps != nullptr, c.arithmetic);
      }
      const auto differ = std::mismatch(whole.begin(), whole.end(), alone.begin());
      EXPECT_TRUE(differ.first == whole.end()) << "pixel " << (differ.first - whole.begin()) / 6;
    }
  }
}

// Shine at 8 bits, against its definition: the luma truncated, plus each
// channel's difference from it times the channel's factor, truncated, held
// within the samples.
TEST(RestoreSteps, ShineOfEightBitLines) {
  OnlySteps only(false, false, false, false, false, true);
  const Image image = Varied(256, 8, 8, 9);
  auto work = std::make_unique<WorkArea>();
  tagGERCC_RC_BIT_INFO_DAT& r = work->records[0];
  r.dwMaxValue = 255;
  for (const double f : {1.15, 0.0, 2.5}) {
    r.dShineR = f, r.dShineG = 0.9, r.dShineB = 1.3;
    const double factors[3] = {f, 0.9, 1.3};
    const tagGERCC_LINE_INFO line = image.Line();
    std::vector<std::uint8_t> row(line.bytesPerLine);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* source = image.data.data() + std::size_t(y) * line.bytesPerLine;
      ASSERT_EQ(GERCCExecute(work.get(), &line, source, row.data()), 0);
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint8_t* p = source + 3 * x;
        const int luma = int(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
        for (int c = 0; c < 3; ++c) {
          const int want = std::clamp(luma + int((p[c] - luma) * factors[c]), 0, 255);
          ASSERT_EQ(row[3 * x + c], want) << "factor " << f << " x " << x << " channel " << c;
        }
      }
    }
  }
}
