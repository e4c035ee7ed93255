// The version-11 curve makers.
#include <gtest/gtest.h>

#include <vector>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

namespace {

// Fills the output beforehand, so that a table the maker did not touch can be recognised.
constexpr UInt16 kPoison = 0xA5A5;

// Sets up what a version-11 maker needs: context, histogram, base curves and output. The context
// points into this object's own vectors, and since Context cannot be copied, neither can this.
struct Maker11 {
  Context ctx;
  std::vector<UInt32> h = std::vector<UInt32>(65536, 0);
  std::vector<UInt16> r, g, b, out;
  UInt32 count = 0;

  explicit Maker11(UInt32 tables) {
    ctx->GenerateNumberOfGammaTable = tables;
    ctx->GenerateGammaTableSize = 65536;
    ctx->GenerateGammaUnitSize = 2;
    ctx->GenerateGammaUnitRange = 65535;
    tagSTAD_PARAMS& p = ctx->IPPforSTAD;
    p.fPhotoParameterD1 = 0.0025;
    const UInt32 photo[28] = {4,     20,  200, 200, 20, 4, 4, 8,  16, 100, 4, 8, 16, 100,
                              30000, 100, 100, 0,   40, 0, 0, 40, 0,  0,   5, 5, 20, 20};
    const UInt32 thru[22] = {4,   20,    20, 4,  4, 8, 16, 100, 4, 8, 16,
                             100, 30000, 0,  40, 0, 0, 40, 0,   0, 5, 5};
    // Photo and illustration get the same parameters, as do straight-through and CMM below, so
    // results within a pair do not differ because of their settings.
    for (int k = 0; k < 28; ++k)
      p.PhotoVer11Parameter[k] = p.IllustrationVer11Parameter[k] = photo[k];
    for (int k = 0; k < 22; ++k) p.ThruVer11Parameter[k] = p.CMMVer11Parameter[k] = thru[k];
    // Stores the level's count and adds it to the total in one step. Counts go from 1 to 5 in
    // steps 700 levels wide: level 5000 gets 1 + 7 % 5 = 3.
    for (UInt32 i = 5000; i < 60000; ++i) count += h[i] = 1 + (i / 700) % 5;
    r.assign(65536, 0), g.assign(65536, 0), b.assign(65536, 0);
    // Three different rising curves: red is the identity, green runs from 20000 to 52767 and blue
    // from 32768 to 65535. Folding them in must give three different tables.
    for (UInt32 j = 0; j < 65536; ++j) {
      r[j] = UInt16(j);
      g[j] = UInt16(j / 2 + 20000);
      b[j] = UInt16(65535 - (65535 - j) / 2);
    }
    ctx->pBaseGammaR = r.data(), ctx->pBaseGammaG = g.data(), ctx->pBaseGammaB = b.data();
    out.assign(3 * 65536, kPoison);
  }
  UInt16* T(int c) { return out.data() + c * 65536; }
  bool Same(int a, int c) { return std::equal(T(a), T(a) + 65536, T(c)); }
};

}  // namespace

TEST(StadCurves11, OneColourWritesOnlyRed) {
  for (UInt8 sw : {0x11, 0x33}) {
    Maker11 m(1);
    const UInt32 code = AdaptiveGammaPhoto_ver11(m.ctx.get(), m.h.data(), m.count, sw, nullptr,
                                                 nullptr, m.T(0), m.T(1), m.T(2));
    // Either code will do, as they differ only in bit 0x08.
    EXPECT_TRUE(code == 0x3080 || code == 0x3088) << std::hex << code;
    EXPECT_EQ(m.T(1)[123], kPoison);
    EXPECT_EQ(m.T(2)[40000], kPoison);
    EXPECT_NE(m.T(0)[30000], kPoison);
  }
}

TEST(StadCurves11, TablesPerSwitchAndMaker) {
  Maker11 photo33(3);
  AdaptiveGammaPhoto_ver11(photo33.ctx.get(), photo33.h.data(), photo33.count, 0x33, nullptr,
                           nullptr, photo33.T(0), photo33.T(1), photo33.T(2));
  // The base curves differ, so equal tables show that switch 0x33 leaves them out.
  EXPECT_TRUE(photo33.Same(0, 1) && photo33.Same(0, 2));

  Maker11 photo11(3);
  AdaptiveGammaIllustration_ver11(photo11.ctx.get(), photo11.h.data(), photo11.count, 0x11, nullptr,
                                  nullptr, photo11.T(0), photo11.T(1), photo11.T(2));
  EXPECT_FALSE(photo11.Same(0, 1));
  EXPECT_FALSE(photo11.Same(0, 2));

  // Straight-through reads no base table, even when folding it in.
  for (UInt8 sw : {0x11, 0x22}) {
    Maker11 thru(3);
    // With null pointers, any read of a base table would fail instead of passing unnoticed.
    thru.ctx->pBaseGammaR = thru.ctx->pBaseGammaG = thru.ctx->pBaseGammaB = nullptr;
    const UInt32 code = AdaptiveGammaThru_ver11(thru.ctx.get(), thru.h.data(), thru.count, sw,
                                                nullptr, nullptr, thru.T(0), thru.T(1), thru.T(2));
    EXPECT_TRUE(code == 0x3080 || code == 0x3088);
    EXPECT_TRUE(thru.Same(0, 1) && thru.Same(0, 2));
  }
  Maker11 cmm(3);
  cmm.ctx->pBaseGammaR = cmm.ctx->pBaseGammaG = cmm.ctx->pBaseGammaB = nullptr;
  AdaptiveGammaCMM_ver11(cmm.ctx.get(), cmm.h.data(), cmm.count, nullptr, nullptr, cmm.T(0),
                         cmm.T(1), cmm.T(2));
  EXPECT_TRUE(cmm.Same(0, 1) && cmm.Same(0, 2));
  for (UInt32 j = 1; j < 65536; ++j) ASSERT_GE(cmm.T(0)[j], cmm.T(0)[j - 1]) << j;
}

TEST(StadCurves11, StraightThroughSubstitutes) {
  UInt32 slots[22] = {};
  // All slots are zero, so the 4 in parameters 014 and 015 is a substitute. The second call shows
  // that it depends on the second argument: with 0.0 parameter 014 stays 0. Parameter 064 is 0
  // either way.
  tagPHOTO_VER11_PARAMETERS p = StadThruParameters(slots, 0.0025);
  EXPECT_EQ(p.iPhotoParameter014, 4);
  EXPECT_EQ(p.iPhotoParameter015, 4);
  EXPECT_EQ(p.iPhotoParameter064, 0);
  EXPECT_EQ(p.iPhotoParameter065, 0);
  EXPECT_EQ(p.iPhotoParameter001, 0);
  p = StadThruParameters(slots, 0.0);
  EXPECT_EQ(p.iPhotoParameter014, 0);
  EXPECT_EQ(p.iPhotoParameter064, 0);
}
