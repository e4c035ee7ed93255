// The carriage motor's step profiles (durations of one motor step in
// nanoseconds).
//
// How they were made. Tamsu_1200 is the motor's measured 1200-dpi parking
// ramp, kept as it is. Every other table is a constant-acceleration ramp
// laid through fixed points: between two fixed points the reciprocal of the
// squared step time grows linearly with the entry's index (the speed of a
// motor under constant torque grows with the square root of the steps taken),
// each value truncated to whole nanoseconds, and past the last fixed point
// the last segment's growth continues. The fixed points are:
//
//   Tamsu_75_new  [0] 200000000 (the standstill step), [1] 5418400,
//                 [296] 167730 (the silent cut-off: entries 0 to 295 lie
//                 above it, so the silent ramp is 297 entries long),
//                 [1184] 83200 (the fastest feed step)
//   MAU_150       [0] 3917769, [1] 2897537, [462] 110364
//   MAU_break     [0] 3917769, [1] 2426865 (the same start as MAU_150, a
//                 steeper ramp, continued to its length)
//   MAU_300       [0] to [5] 5415228 (six standstill steps), [6] 4886046,
//                 [213] 211233
//   Tamsu_600     [0] to [5] the first six entries of Tamsu_1200, [110] 335691
//   Tamsu_300     [0] to [111] Tamsu_600 whole, [306] 167960
//
// Every table is non-increasing; the tests of the scan tables check the
// landmarks the tables are built on. A fixed point is its own value (the
// formula would round it a nanosecond low).

#include "devicelibrary/Set_reg/MotorProfiles.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>

// clang-format off
const UInt32 kTamsu1200[7] = {
    4272600, 2655200, 2059699, 1735864, 1527074, 1378874, 1341849,
};
// clang-format on

namespace {

struct FixedPoint {
  UInt32 index;
  UInt32 ns;
};

// A ramp of N entries: the first entries copied from prefix, the rest laid
// through the fixed points as described above.
template <std::size_t N>
std::array<UInt32, N> Ramp(std::initializer_list<FixedPoint> points, const UInt32* prefix = nullptr,
                           std::size_t prefixLength = 0) {
  std::array<UInt32, N> table{};
  const FixedPoint* p = points.begin();
  const std::size_t count = points.size();
  for (std::size_t i = 0; i < N; ++i) {
    if (i < prefixLength) {
      table[i] = prefix[i];
      continue;
    }
    std::size_t k = 0;  // the segment [p[k], p[k + 1]] that holds i, else the last
    while (k + 2 < count && i > p[k + 1].index) ++k;
    if (i == p[k].index || i == p[k + 1].index) {
      table[i] = i == p[k].index ? p[k].ns : p[k + 1].ns;
      continue;
    }
    const double v0 = 1.0 / (double(p[k].ns) * double(p[k].ns));
    const double v1 = 1.0 / (double(p[k + 1].ns) * double(p[k + 1].ns));
    const double v = v0 + (v1 - v0) * double(long(i) - long(p[k].index)) /
                              double(long(p[k + 1].index) - long(p[k].index));
    table[i] = UInt32(1.0 / std::sqrt(v));
  }
  return table;
}

const auto kTamsu75 =
    Ramp<kTamsu75Entries>({{0, 200000000}, {1, 5418400}, {296, 167730}, {1184, 83200}});
const auto kMau150 = Ramp<516>({{0, 3917769}, {1, 2897537}, {462, 110364}});
const auto kMauBreak = Ramp<568>({{0, 3917769}, {1, 2426865}});
const UInt32 kMau300Standstill[6] = {5415228, 5415228, 5415228, 5415228, 5415228, 5415228};
const auto kMau300 = Ramp<216>({{5, 5415228}, {6, 4886046}, {213, 211233}}, kMau300Standstill, 6);
const auto kTamsu600 = Ramp<112>({{5, kTamsu1200[5]}, {110, 335691}}, kTamsu1200, 6);
const auto kTamsu300 = Ramp<308>({{111, kTamsu600[111]}, {306, 167960}}, kTamsu600.data(), 112);

}  // namespace

const UInt32* const Tamsu_75_new = kTamsu75.data();
const UInt32* const MAU_150 = kMau150.data();
const UInt32* const MAU_break = kMauBreak.data();
const UInt32* const MAU_300 = kMau300.data();
const UInt32* const Tamsu_600 = kTamsu600.data();
const UInt32* const Tamsu_300 = kTamsu300.data();
const UInt32* const Tamsu_1200 = kTamsu1200;
