// The constant tables: every telling row, and the shape between the rows.
#include <gtest/gtest.h>

#include <cmath>

#include "correction/autoexposure/AutoExposureInternal.h"

using namespace autoexposure;

namespace {
// Tests of this binary that read the tables before any call see them made.
class TablesMade : public ::testing::Environment {
  void SetUp() override { EnsureTables(); }
};
[[maybe_unused]] ::testing::Environment* const kTablesMade =
    ::testing::AddGlobalTestEnvironment(new TablesMade);
}  // namespace

TEST(AgTables, PassThroughEveryTellingRow) {
  for (const Row& r : kExpRows) EXPECT_EQ(exptbl[r.in], r.out) << "exptbl " << r.in;
  for (const Row& r : kLogRows) EXPECT_EQ(logtbl[r.in], r.out) << "logtbl " << r.in;
  for (const Row& r : kGamOrgNRows) {
    EXPECT_EQ(GamOrgNR[r.in], r.out) << "GamOrgN " << r.in;
    EXPECT_EQ(GamOrgNG[r.in], r.out);
    EXPECT_EQ(GamOrgNB[r.in], r.out);
  }
  for (const Row& r : kCortblRows) EXPECT_EQ(cortbl2[r.in], r.out) << "cortbl2 " << r.in;
  for (std::uint32_t i = 0; i <= 233; ++i) ASSERT_EQ(GamOrgNR[i], 65535) << i;
  for (std::uint32_t i = 0; i <= 8; ++i) ASSERT_EQ(cortbl2[i], 0) << i;
  for (std::uint32_t i = 248; i < 256; ++i) ASSERT_EQ(logtbl[i], 0) << i;
}

TEST(AgTables, HaveTheirShape) {
  for (int i = 1; i < 256; ++i) {
    ASSERT_GE(exptbl[i], exptbl[i - 1]) << i;
    ASSERT_LE(logtbl[i], logtbl[i - 1]) << i;
  }
  // Doubling about every 32 levels.
  for (int i = 0; i + 32 < 256; i += 8)
    EXPECT_NEAR(double(exptbl[i + 32]) / exptbl[i], 2.0, 0.15) << i;
  for (int i = 16; i <= 247; ++i) EXPECT_NEAR(logtbl[i], LogCurve(i), 1.2) << i;
  for (int i = 1; i < 16; ++i) EXPECT_LE(logtbl[i], LogCurve(i)) << i;
  for (std::uint32_t i = 0; i < kAgTableSize; ++i) {
    ASSERT_EQ(GamOrgP[i], i ? i : 1) << i;
    if (i == 0) continue;
    ASSERT_LE(GamOrgNR[i], GamOrgNR[i - 1]) << i;
    ASSERT_GE(cortbl2[i], cortbl2[i - 1]) << i;
    ASSERT_LT(cortbl2[i], i) << i;
  }
  // The negative base falls roughly as input^-1.13 at the top.
  for (std::uint32_t i : {16384u, 32768u}) {
    const double slope =
        std::log(double(GamOrgNR[2 * i - 1]) / GamOrgNR[i]) / std::log(double(2 * i - 1) / i);
    EXPECT_NEAR(slope, -1.13, 0.25) << i;
  }
}
