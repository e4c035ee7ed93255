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
  const UInt32 t = 64512;  // 21504 x 24 / 8 quarter steps a line
  ASSERT_EQ(build_scan_tbl_Tamsu(1200, 0), 8);
  EXPECT_EQ(BulkWrites(), (std::vector<uint32_t>{4 * (8 + 2), 4 * 8}));
  EXPECT_EQ(Scan(0), t | kFlag);
  EXPECT_EQ(Scan(1), 0x80000000u);
  EXPECT_EQ(Scan(2), t | kFlag);
  // Tamsu_1200 backwards in 20.8 ns units, cut to whole units:
  // 1341849 / 20.8 = 64511.97, 1378874 / 20.8 = 66292.02, 1527074 / 20.8 =
  // 73417.02, 1735864 / 20.8 = 83455.0, 2059699 / 20.8 = 99023.99,
  // 2655200 / 20.8 = 127653.85, 4272600 / 20.8 = 205413.46.
  const UInt32 ramp[7] = {64511, 66292, 73417, 83455, 99023, 127653, 205413};
  for (UInt32 i = 0; i < 7; ++i) {
    const UInt32 flag = i == 6 ? kFlag : 0;
    EXPECT_EQ(Scan(3 + i), ramp[i] | flag) << i;
    EXPECT_EQ(Parking(1 + i), ramp[i] | flag) << i;
  }
  EXPECT_EQ(Parking(0), t | kFlag);
}

// Tamsu_75_new in 20.8 ns units: entry 0, 200000000 / 20.8 = 9615384.6,
// which a float rounds to 9615385; entry 1, 5418400 / 20.8 = 260500; the
// silent ramp's last (296), 167730 / 20.8 = 8063.94; the main ramp's last
// (1184), 83200 / 20.8 = 4000.
//
// The way down (d) is the entries below the scan speed from the ramp's last
// one back. At 300 dpi a step takes 21504 x 24 / 16 = 32256 units (670924 ns)
// in half steps and 16128 units (335462 ns) in quarter steps. Between entries
// 1 and 296 1/t^2 grows linearly from 1/5418400^2 = 3.406e-14 to
// 1/167730^2 = 3.5545e-11, so t < 670924 ns (1/t^2 > 2.2215e-12) from
// 1 + 295 x 0.0616 = 19.2 on: entries 20 to 296, d = 277 (and 888 more,
// 1165, to 1184); t < 335462 ns (1/t^2 > 8.886e-12) from 1 + 295 x 0.2493 =
// 74.5 on: d = 222 (1110 to 1184).
TEST_F(ScanTables, LongFeedsRampUpTheMainProfileSilentModeStopsAtItsCutOff) {
  const struct {
    UInt32 silent, quarter;
    UInt16 feed;
    UInt32 ramp, last, d;
  } cases[] = {{1, 0, 2000, 297, 8063, 277},
               {0, 0, 2000, 1185, 4000, 1165},
               {0, 1, 500, 1185, 4000, 1110},
               {1, 1, 2000, 297, 8063, 222}};
  for (const auto& c : cases) {
    Session()._gSilentMode = c.silent;
    Session().Quarter_step = c.quarter;
    emu->Trace(1);
    const UInt16 parking = build_scan_tbl_Tamsu(300, c.feed);
    EXPECT_EQ(parking, 308);
    const UInt32 aligned = c.quarter ? (c.ramp + 1) / 2 * 2 : c.ramp;
    EXPECT_EQ(Scan(0) & ~kFlag, 9615385u);
    EXPECT_EQ(Scan(1) & ~kFlag, 260500u);
    EXPECT_EQ(Scan(c.ramp - 1) & ~kFlag, c.last);
    EXPECT_EQ(Scan(aligned - 1) & kFlag, kFlag) << c.ramp;
    EXPECT_EQ(Scan(aligned - 2) & kFlag, 0u) << c.ramp;
    if (aligned != c.ramp) {
      EXPECT_EQ(Scan(aligned - 1), c.last | kFlag);
    }
    const UInt32 d = c.d;
    const UInt32 s = c.quarter ? 2 : 1;
    EXPECT_EQ(Scan(aligned), c.feed - (c.ramp >> s) - ((d + 1) >> s) - 20) << c.ramp;
    EXPECT_EQ(Scan(aligned + 1), c.last);  // the way down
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
    // 21504 x 24 / 8 half steps a line
    const UInt32 t = 64512;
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
  // MAU_300 in 20.8 ns units: 5415228 / 20.8 = 260347.5, 4886046 / 20.8 =
  // 234906.06, entry 212 (211744 ns on the ramp) 10180.0, entry 213
  // 211233 / 20.8 = 10155.43.
  EXPECT_EQ(Scan(0), 260347u);
  EXPECT_EQ(Scan(6), 234906u);
  EXPECT_EQ(Scan(212), 10180u);
  EXPECT_EQ(Scan(213), 10155u | kFlag);
  // The way down: a step at 600 dpi takes 21504 x 24 / 8 = 64512 units
  // (1341849 ns); between entries 6 and 213 1/t^2 grows from 1/4886046^2 =
  // 4.189e-14 to 1/211233^2 = 2.2412e-11, past 1/1341849^2 = 5.554e-13 from
  // 6 + 207 x 0.02295 = 10.75 on: entries 11 to 213, d = 203 (odd, kept).
  EXPECT_EQ(Scan(214), feed - (203 + 1) / 2 - 123);
  EXPECT_EQ(Scan(215), 10155u);
  // Counted as d + 206 entries although 215 + d were written, then the
  // run-in pair, the trailer and the parking ramp.
  EXPECT_EQ(BulkWrites(),
            (std::vector<uint32_t>{4u * (203 + 206 + 2 + parking + 2), 4u * parking}));
}

TEST_F(ScanTables, NoWorkBufferNoTables) {
  vx::FailNextAllocations(1);
  EXPECT_EQ(build_scan_tbl_Tamsu(600, 400), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemoryForTable);
  EXPECT_TRUE(BulkWrites().empty());
}

}  // namespace
