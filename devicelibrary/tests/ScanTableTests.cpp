// The scan and parking motor tables of a pass, read back from the scanner
// memory.

#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorProfiles.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kLineTime = 21504;
constexpr UInt32 kFlag = 0x80000000u;

class ScanTables : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    Session().scan_time = kLineTime;
    Session().Time_of_Integ = 1.0f;
  }
  UInt32 Scan(UInt32 i) const { return Memory32(kScanTableAddress + 4 * i); }
  UInt32 Parking(UInt32 i) const { return Memory32(kParkingTableAddress + 4 * i); }
  static UInt32 Step(UInt16 resolution) {
    return calculateMotorTime(resolution, kLineTime, 24, Session().Quarter_step ? 2 : 1);
  }
  static UInt32 Speed(UInt16 resolution) { return UInt32(float(Step(resolution)) * 20.8f); }
  static UInt32 Units(UInt32 ns) { return UInt32(float(ns) / 20.8f); }
  // Entries of a profile from one downwards below the speed.
  static UInt32 Below(const UInt32* profile, int from, UInt32 speed) {
    UInt32 k = 0;
    for (int j = from; j >= 0 && profile[j] < speed; --j) ++k;
    return k;
  }
};

TEST_F(ScanTables, StepTimeAndAlignment) {
  EXPECT_EQ(calculateMotorTime(1200, 21504, 24, 2), 64512u);  // 8 quarter steps a line
  EXPECT_EQ(calculateMotorTime(75, 21504, 24, 1), 8064u);
  EXPECT_EQ(calculateMotorTime(300, 21504, 24, 7), 32256u);  // other modes: half steps
  EXPECT_EQ(calculateAlignStep(297, 2), 298);
  EXPECT_EQ(calculateAlignStep(296, 2), 296);
  EXPECT_EQ(calculateAlignStep(7, 1), 7);
}

TEST_F(ScanTables, WithoutFeedTheScanTableIsTheTrailerAndTheParkingRamp) {
  Session().Quarter_step = 1;
  const UInt32 t = Step(1200);
  ASSERT_EQ(build_scan_tbl_Tamsu(1200, 0), 8);
  EXPECT_EQ(BulkWrites(), (std::vector<uint32_t>{4 * (8 + 2), 4 * 8}));
  EXPECT_EQ(Scan(0), t | kFlag);
  EXPECT_EQ(Scan(1), 0x80000000u);
  EXPECT_EQ(Scan(2), t | kFlag);
  for (UInt32 i = 0; i < 7; ++i) {
    const UInt32 flag = i == 6 ? kFlag : 0;
    EXPECT_EQ(Scan(3 + i), Units(Tamsu_1200[6 - i]) | flag) << i;
    EXPECT_EQ(Parking(1 + i), Units(Tamsu_1200[6 - i]) | flag) << i;
  }
  EXPECT_EQ(Parking(0), t | kFlag);
}

TEST_F(ScanTables, LongFeedsRampUpTheMainProfileSilentModeStopsAtItsCutOff) {
  const struct {
    UInt32 silent, quarter;
    UInt16 feed;
    UInt32 ramp;
  } cases[] = {{1, 0, 2000, 297}, {0, 0, 2000, 1185}, {0, 1, 500, 1185}, {1, 1, 2000, 297}};
  for (const auto& c : cases) {
    Session()._gSilentMode = c.silent;
    Session().Quarter_step = c.quarter;
    emu->Trace(1);
    const UInt16 parking = build_scan_tbl_Tamsu(300, c.feed);
    EXPECT_EQ(parking, 308);
    const UInt32 aligned = c.quarter ? (c.ramp + 1) / 2 * 2 : c.ramp;
    for (UInt32 j : {0u, 1u, c.ramp - 1}) EXPECT_EQ(Scan(j) & ~kFlag, Units(Tamsu_75_new[j])) << j;
    EXPECT_EQ(Scan(aligned - 1) & kFlag, kFlag) << c.ramp;
    EXPECT_EQ(Scan(aligned - 2) & kFlag, 0u) << c.ramp;
    if (aligned != c.ramp) {
      EXPECT_EQ(Scan(aligned - 1), Units(Tamsu_75_new[c.ramp - 1]) | kFlag);
    }
    const UInt32 d = Below(Tamsu_75_new, int(c.ramp) - 1, Speed(300));
    const UInt32 s = c.quarter ? 2 : 1;
    EXPECT_EQ(Scan(aligned), c.feed - (c.ramp >> s) - ((d + 1) >> s) - 20) << c.ramp;
    EXPECT_EQ(Scan(aligned + 1), Units(Tamsu_75_new[c.ramp - 1]));  // the way down
    // The download: ramp, count, way down, run-in pair, trailer, parking.
    const UInt32 down = d ? (c.quarter ? (d + 1) / 2 * 2 : d) : 0;
    EXPECT_EQ(BulkWrites(),
              (std::vector<uint32_t>{4 * (aligned + down + 1 + 2 + parking + 2), 4u * parking}));
  }
  EXPECT_EQ(Tamsu_75_new[296], kSilentRampLimit);
  EXPECT_GT(Tamsu_75_new[295], kSilentRampLimit);
}

TEST_F(ScanTables, FilmPassesHaveNoRunIn) {
  UInt32 lengths[2];
  for (UInt32 film : {0u, 1u}) {
    Light().XPA_scan = film;
    emu->Trace(1);
    const UInt16 parking = build_scan_tbl_Tamsu(600, 3000);
    lengths[film] = BulkWrites()[0] / 4;
    const UInt32 counted = lengths[film] - parking - 2;  // entries before the trailer
    const UInt32 t = Step(600);
    if (!film) {
      EXPECT_EQ(Scan(counted - 2), t | kFlag);
      EXPECT_EQ(Scan(counted - 1), 20u);
    }
    EXPECT_EQ(Scan(counted), t | kFlag);
    EXPECT_EQ(Scan(counted + 1), 0x80000000u);
  }
  EXPECT_EQ(lengths[0], lengths[1] + 2);
}

TEST_F(ScanTables, VeryShortFeedsTakeTheShortRampAndStopTheDownloadShort) {
  // 600 dpi in half steps: the main ramp reaches the scan speed within 9
  // entries.
  const UInt16 feed = 400;
  const UInt16 parking = build_scan_tbl_Tamsu(600, feed);
  ASSERT_EQ(parking, 112);
  for (UInt32 j : {0u, 6u, 212u}) EXPECT_EQ(Scan(j), Units(MAU_300[j])) << j;
  EXPECT_EQ(Scan(213), Units(MAU_300[213]) | kFlag);
  UInt32 d = Below(MAU_300, 213, Speed(600));
  d = d % 2 ? d : d - 1;
  EXPECT_EQ(Scan(214), feed - (d + 1) / 2 - 123);
  EXPECT_EQ(Scan(215), Units(MAU_300[213]));
  // Counted as d + 206 entries although 215 + d were written, then the
  // run-in pair, the trailer and the parking ramp.
  EXPECT_EQ(BulkWrites(), (std::vector<uint32_t>{4 * (d + 206 + 2 + parking + 2), 4u * parking}));
}

TEST_F(ScanTables, NoWorkBufferNoTables) {
  vx::FailNextAllocations(1);
  EXPECT_EQ(build_scan_tbl_Tamsu(600, 400), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemoryForTable);
  EXPECT_TRUE(BulkWrites().empty());
}

}  // namespace
