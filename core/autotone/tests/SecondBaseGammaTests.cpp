// The second base gamma loader and the combined histogram seen through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/autotone/SecondBaseGamma.h"
#include "core/autotone/tests/StadTestSupport.h"
#include "core/autotone/tests/SyntheticPages.h"

using namespace stadtest;

namespace {

const std::string kProduct = ProductId("QLS-7100R");

struct Entry {
  char letter;
  UInt8 document;
  UInt32 wordSize, values;
  UInt16 fill;  // every value of the table
};

// A sub-block of entries, each with its own table of one value.
std::vector<UInt8> Tables(const std::vector<Entry>& entries, UInt32 count = 0) {
  size_t at = 16 + 16 * entries.size();
  std::vector<UInt8> b(at, 0);
  Put32(b, 12, count ? count : UInt32(entries.size()));
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    b[16 + 16 * k] = UInt8(e.letter);
    b[17 + 16 * k] = e.document;
    Put32(b, 20 + 16 * k, e.wordSize);
    Put32(b, 24 + 16 * k, e.values);
    Put32(b, 28 + 16 * k, UInt32(at));
    b.resize(at + size_t(e.values) * e.wordSize);
    for (UInt32 i = 0; i < e.values; ++i) {
      if (e.wordSize == 1) b[at + i] = UInt8(e.fill);
      if (e.wordSize == 2) Put16(b, at + 2 * i, e.fill);
    }
    at = b.size();
  }
  return b;
}

Container With(const std::vector<UInt8>& tables) { return Build({Product{}}, {tables}, 0x10700); }

tagL2BG_GAMMA_REQUEST Request(UInt16 condition, UInt16 document, UInt16 colors = 1,
                              UInt16 order = 1) {
  return {condition, kStadSourceReflective, document, colors, order, 16, 16};
}

struct Loaded {
  UInt8 status;
  tagL2BG_GAMMA_INFO info{};
  UInt32 bytes = 0;
  std::vector<UInt16> tables = std::vector<UInt16>(3 * 65536, 0x5A5A);
};

Loaded Load(const Container& c, const tagL2BG_GAMMA_REQUEST& r) {
  Loaded l;
  l.status =
      LoadSecondBaseGamma(Id(kProduct), &r, &l.info, &l.bytes, l.tables.data(), c.size(), c.data());
  return l;
}

}  // namespace

TEST(SecondBaseGamma, DocumentTableOrTheCommonOne) {
  const Container c = With(Tables({{'R', 2, 2, 65536, 222}, {'R', 0, 2, 65536, 100}}));
  Loaded own = Load(c, Request(0, 2, 3, 1));
  EXPECT_EQ(own.status, kStadErrNoSecondBaseGamma) << "no green table";
  const Container red = With(Tables({{'M', 2, 2, 65536, 222}, {'M', 0, 2, 65536, 100}}));
  own = Load(red, Request(0, 2));
  ASSERT_EQ(own.status, kStadOK);
  EXPECT_EQ(own.tables[5], 222);
  EXPECT_EQ(own.info.SelectDocument, 2u);
  EXPECT_EQ(own.bytes, 0x20000u);

  Loaded quiet = Load(red, Request(8, 3));
  EXPECT_EQ(quiet.status, kStadOK);
  EXPECT_EQ(quiet.tables[5], 100);
  Loaded warned = Load(red, Request(9, 3));
  EXPECT_EQ(warned.status, kStadWarnCommonSecondBaseGamma);
  EXPECT_EQ(warned.tables[5], 100);
  EXPECT_EQ(warned.info.SelectDocument, 0u);
  // Condition 0: 80, and straight lines in their place.
  Loaded none = Load(red, Request(0, 3));
  EXPECT_EQ(none.status, kStadErrNoSecondBaseGamma);
  EXPECT_EQ(none.tables[1234], 1234);
  EXPECT_EQ(none.info.TargetDevice, UInt32(kStadDocUnknown));
}

TEST(SecondBaseGamma, WhichEntriesQualify) {
  // A table of the wrong length does not qualify.
  EXPECT_EQ(Load(With(Tables({{'M', 1, 2, 4096, 7}})), Request(0, 1)).status,
            kStadErrNoSecondBaseGamma);
  // Only the first 30 entries are looked at.
  std::vector<Entry> many(40, Entry{'R', 1, 2, 2, 0});
  many[35] = Entry{'M', 1, 2, 65536, 9};
  EXPECT_EQ(Load(With(Tables(many)), Request(0, 1)).status, kStadErrNoSecondBaseGamma);
  many[29] = Entry{'M', 1, 2, 65536, 9};
  EXPECT_EQ(Load(With(Tables(many)), Request(0, 1)).status, kStadOK);
  // An entry count beyond the sub-block, and a table reaching past its end,
  // are never read.
  EXPECT_EQ(Load(With(Tables({{'M', 1, 2, 65536, 9}}, 30)), Request(0, 1)).status, kStadOK);
  std::vector<UInt8> cut = Tables({{'M', 1, 2, 65536, 9}});
  cut.resize(cut.size() - 1);
  EXPECT_EQ(Load(With(cut), Request(0, 1)).status, kStadErrNoSecondBaseGamma);
}

TEST(SecondBaseGamma, ColourOrderPicksTheLetters) {
  const Container c =
      With(Tables({{'R', 0, 2, 65536, 1}, {'G', 0, 2, 65536, 2}, {'B', 0, 2, 65536, 3}}));
  Loaded l = Load(c, Request(8, 1, 3, 5));
  ASSERT_EQ(l.status, kStadOK);
  EXPECT_EQ(l.tables[0], 3);
  EXPECT_EQ(l.tables[65536], 1);
  EXPECT_EQ(l.tables[2 * 65536], 2);
  EXPECT_EQ(l.bytes, 3u * 0x20000);
}

TEST(SecondBaseGamma, RequestCheckOrderAndStraightTables) {
  struct Case {
    tagL2BG_GAMMA_REQUEST r;
    UInt8 status;
  };
  const Case cases[] = {{{1, 0x7777, 9, 2, 0, 10, 10}, 37}, {{8, 0x7777, 9, 2, 0, 10, 10}, 34},
                        {{8, 0x1080, 9, 2, 0, 10, 10}, 36}, {{8, 0x1080, 3, 2, 0, 10, 10}, 31},
                        {{8, 0x1080, 3, 3, 0, 10, 10}, 16}, {{8, 0x1080, 3, 3, 6, 10, 10}, 28},
                        {{8, 0x1080, 3, 3, 6, 16, 10}, 29}};
  const Container none = OneProduct();  // no 0x10700 block
  for (const Case& k : cases) {
    Loaded l = Load(none, k.r);
    EXPECT_EQ(l.status, k.status);
    EXPECT_EQ(l.tables[0], 0x5A5A) << "nothing written";
  }
  // One colour: the order is not looked at. 8/8 bits: 256-byte tables i.
  tagL2BG_GAMMA_REQUEST r = {8, 0x1080, 0, 1, 0, 8, 8};
  Loaded l = Load(none, r);
  EXPECT_EQ(l.status, kStadErrNoModule);
  EXPECT_EQ(l.bytes, 256u);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(l.tables.data());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], i);
  EXPECT_EQ(bytes[256], 0x5A);
}

namespace {

// Second base curves of the shapes the sweep must read as the walk does.
std::vector<std::vector<UInt16>> Curves() {
  std::mt19937 random(7);
  std::vector<std::vector<UInt16>> curves;
  auto make = [&](auto entry) {
    std::vector<UInt16> c(65536);
    for (UInt32 j = 0; j < 65536; ++j) c[j] = UInt16(entry(j));
    curves.push_back(std::move(c));
  };
  UInt32 v = 0;
  make([&](UInt32) { return v = std::min<UInt32>(65535, v + random() % 3); });  // flat runs
  v = 1000;
  make([&](UInt32) { return v = std::min<UInt32>(65535, v + random() % 3); });   // starts high
  make([&](UInt32 j) { return std::min<UInt32>(65535, j + random() % 2000); });  // noisy
  make([](UInt32 j) { return 65535 * std::pow(j / 65535.0, 1 / 2.2); });         // steep start
  make([](UInt32 j) { return std::min<UInt32>(j, 40000); });  // never reaches white
  // Rises, falls back below earlier levels and rises again: entries equal to
  // a level after the curve has passed it do not count.
  make([](UInt32 j) { return j < 20000 ? j : j < 30000 ? j - 15000 : j - 10000; });
  return curves;
}

}  // namespace

TEST(SecondBaseGamma, SweptPositionsEqualTheWalk) {
  std::mt19937 random(11);
  std::vector<double> swept(65536);
  const std::vector<std::vector<UInt16>> curves = Curves();
  for (size_t k = 0; k < curves.size(); ++k) {
    const std::vector<UInt16>& c = curves[k];
    BaseCurvePositions(c.data(), swept.data());
    const UInt16 top = *std::max_element(c.begin(), c.end());
    std::vector<UInt32> levels = {0, 65535, c[0], c[0] - 1u, top, top + 1u, 20000, 15000, 10000};
    for (UInt32 i = 0; i < 256; ++i) levels.push_back(i * 257);
    for (int n = 0; n < 200; ++n) levels.push_back(random() % 65536);
    for (UInt32 L : levels) {
      if (L > 65535) continue;
      double walked = -1;
      const bool w = WalkCurve(c.data(), L, &walked);
      ASSERT_EQ(swept[L] >= 0, w) << "curve " << k << " level " << L;
      if (w) ASSERT_EQ(swept[L], walked) << "curve " << k << " level " << L;
    }
  }
  // A flat run places the level at its middle; a curve that never reaches a
  // level places nothing.
  std::vector<UInt16> flat(65536);
  for (UInt32 j = 0; j < 65536; ++j) flat[j] = UInt16(j < 300 ? j / 2 : j <= 310 ? 500 : 500 + j);
  BaseCurvePositions(flat.data(), swept.data());
  EXPECT_EQ(swept[500], 305);
  std::vector<UInt16> low(65536, 10);
  BaseCurvePositions(low.data(), swept.data());
  EXPECT_LT(swept[20], 0);
  EXPECT_EQ(swept[10], 32767.5);
}

namespace {

// One channel's share of bin i, read from the walk as the combined histogram
// is defined: the level's curve position as a bin position, and the two
// bins around it weighed by the fraction.
UInt32 WalkedShare(const UInt16* curve, const UInt32* h, UInt32 bins, UInt32 i) {
  double x = 0;
  if (!WalkCurve(curve, bins == 256 ? i * 257 : i, &x)) return 0;
  const double p = bins == 256 ? (x + 128.5) / 257.0 : x + 0.499;
  const UInt32 n = UInt32(p), last = bins - 1;
  const double f = p - n;
  if (n > last) return h[last];
  if (f == 0) return h[n];
  if (n == last) return h[last];
  return UInt32(std::clamp(f * h[n + 1] + (1 - f) * h[n], 0.0, 4294967295.0));
}

}  // namespace

// Counted pages through three different curves: every coarse bin and a
// spread of fine bins, the ends included, equal what the walk gives.
TEST(SecondBaseGamma, CombinedHistogramEqualsTheWalkOnPages) {
  std::vector<std::vector<UInt16>> curves = Curves();
  UInt16* rgb[3] = {curves[3].data(), curves[1].data(), curves[2].data()};
  const struct {
    Kind kind;
    UInt16 bits;
  } pages[] = {{Kind::kPhoto, 16}, {Kind::kDarkPhoto, 16}, {Kind::kText, 8}};
  for (const auto& page : pages) {
    const Image im = Render(page.kind, 50, 3, page.bits);
    Context ctx;
    if (page.bits == 16) {
      AdaptiveGammaCountHeap_RGB_Upper48bit(ctx.get(), &im.info, im.pixels.data());
    } else {
      AdaptiveGammaCountHeap_RGB_24bit(ctx.get(), &im.info, im.pixels.data());
      ExpandHeap256_to_65536(ctx->HeapDensityR, ctx->HeapDensityR2);
      ExpandHeap256_to_65536(ctx->HeapDensityG, ctx->HeapDensityG2);
      ExpandHeap256_to_65536(ctx->HeapDensityB, ctx->HeapDensityB2);
    }
    ctx->pBaseGammaR = rgb[0], ctx->pBaseGammaG = rgb[1], ctx->pBaseGammaB = rgb[2];
    UpdateHeapDensity_With2ndBase_RGB(ctx.get(), 0x11);
    const UInt32* coarse[3] = {ctx->HeapDensityR, ctx->HeapDensityG, ctx->HeapDensityB};
    const UInt32* fine[3] = {ctx->HeapDensityR2, ctx->HeapDensityG2, ctx->HeapDensityB2};
    for (UInt32 i = 0; i < 256; ++i) {
      UInt32 sum = 0;
      for (int c = 0; c < 3; ++c) sum += WalkedShare(rgb[c], coarse[c], 256, i);
      ASSERT_EQ(ctx->HeapDensityW[i], sum) << KindName(page.kind) << " coarse bin " << i;
    }
    for (UInt32 i = 0; i < 65536; i += i < 65500 ? 251 : 1) {
      UInt32 sum = 0;
      for (int c = 0; c < 3; ++c) sum += WalkedShare(rgb[c], fine[c], 65536, i);
      ASSERT_EQ(ctx->HeapDensityW2[i], sum) << KindName(page.kind) << " fine bin " << i;
    }
  }
}

TEST(SecondBaseGamma, CombinedHistogram) {
  Context ctx;
  std::vector<UInt16> straight(65536), late(65536);
  for (UInt32 j = 0; j < 65536; ++j) {
    straight[j] = UInt16(j);
    late[j] = UInt16(std::max<UInt32>(1000, j));
  }
  std::mt19937 random(3);
  for (UInt32 i = 0; i < 256; ++i) {
    ctx->HeapDensityR[i] = random() % 1000;
    ctx->HeapDensityG[i] = random() % 1000;
    ctx->HeapDensityB[i] = random() % 1000;
  }
  for (UInt32 i = 0; i < 65536; ++i) {
    ctx->HeapDensityR2[i] = random() % 100;
    ctx->HeapDensityG2[i] = random() % 100;
    ctx->HeapDensityB2[i] = random() % 100;
  }
  ctx->pBaseGammaR = ctx->pBaseGammaG = ctx->pBaseGammaB = straight.data();
  UpdateHeapDensity_With2ndBase_RGB(ctx.get(), 0x22);
  for (UInt32 i = 0; i < 256; ++i) {
    ASSERT_EQ(ctx->HeapDensityW[i],
              ctx->HeapDensityR[i] + ctx->HeapDensityG[i] + ctx->HeapDensityB[i]);
  }

  // Through a straight curve the histogram moves by half a bin.
  UInt32* ownM = ctx->HeapDensityM;
  UInt32* ownM2 = ctx->HeapDensityM2;
  ctx->HeapDensityM = ctx->HeapDensityR, ctx->HeapDensityM2 = ctx->HeapDensityR2;
  ctx->pBaseGammaM = straight.data();
  UpdateHeapDensity_With2ndBase_MONO(ctx.get(), 0x11);
  const UInt32* h = ctx->HeapDensityR;
  const UInt32* h2 = ctx->HeapDensityR2;
  for (UInt32 i = 0; i < 255; ++i) {
    ASSERT_EQ(ctx->HeapDensityW[i], UInt32(0.5 * h[i + 1] + 0.5 * h[i])) << i;
  }
  EXPECT_EQ(ctx->HeapDensityW[255], h[255]);
  for (UInt32 i = 0; i < 65535; i += 97) {
    ASSERT_EQ(ctx->HeapDensityW2[i], UInt32(0.499 * h2[i + 1] + 0.501 * h2[i])) << i;
  }
  EXPECT_EQ(ctx->HeapDensityW2[65535], h2[65535]);
  UInt32 total = 0;
  for (UInt32 i = 0; i < 256; ++i) total += ctx->HeapDensityW[i];
  EXPECT_EQ(ctx->SampleOfDensityW, total);

  // A curve starting at 1000 adds nothing below 1000.
  ctx->pBaseGammaM = late.data();
  UpdateHeapDensity_With2ndBase_MONO(ctx.get(), 0x11);
  for (UInt32 i = 0; i < 1000; i += 37) ASSERT_EQ(ctx->HeapDensityW2[i], 0u) << i;
  EXPECT_EQ(ctx->HeapDensityW[3], 0u);
  EXPECT_GT(ctx->HeapDensityW2[2000], 0u);
  ctx->HeapDensityM = ownM, ctx->HeapDensityM2 = ownM2;
}
