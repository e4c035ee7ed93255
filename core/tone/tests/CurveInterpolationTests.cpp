// Curve interpolation: tables of both widths from control points, including
// points no editor makes but loaded tone records may carry; nothing may be
// written outside the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/tone/CSpline.h"

namespace {

// (input, output) as the curve editor shows them.
struct P {
  // Plain ints, so a case can ask for inputs such as -20 or 300; Table narrows them to SInt16.
  int input, output;
};

// 64 bytes is a whole number of entries at either width, so the table behind the first guard keeps
// the alignment it needs for UInt16.
constexpr size_t kGuard = 64;
constexpr UInt8 kGuardByte = 0xA5;

// Runs the spline over a table set inside a larger byte buffer, checks the bytes on both sides and
// returns a copy of the table. count goes to the spline as given, so it may be negative or differ
// from points.size().
template <typename Entry>
std::vector<Entry> Table(const std::vector<P>& points, int count, size_t size) {
  std::vector<Point> qd;
  // Point holds v before h, so the output goes first and the input second, the reverse of P.
  for (const P& p : points) qd.push_back(Point{SInt16(p.output), SInt16(p.input)});
  // Guard bytes on both sides of the table.
  std::vector<UInt8> raw(size * sizeof(Entry) + 2 * kGuard, kGuardByte);
  Entry* table = reinterpret_cast<Entry*>(raw.data() + kGuard);
  CSpline spline;
  // The entry width picks the method at compile time, because each takes a table pointer of its
  // own type.
  if constexpr (sizeof(Entry) == 1)
    spline.CalculateGraph(table, qd.data(), count);
  else
    spline.CalculateGraph16(table, qd.data(), count);
  const bool intact =
      std::all_of(raw.begin(), raw.begin() + kGuard, [](UInt8 b) { return b == kGuardByte; }) &&
      std::all_of(raw.end() - kGuard, raw.end(), [](UInt8 b) { return b == kGuardByte; });
  // A failed expectation does not end the function, so the caller still gets a table to compare.
  EXPECT_TRUE(intact) << "written outside the table";
  return std::vector<Entry>(table, table + size);
}

// -2 stands for "as many as there are points". -1 could not serve, since a case below passes it as
// a real count.
std::vector<UInt8> Table8(const std::vector<P>& points, int count = -2) {
  return Table<UInt8>(points, count == -2 ? int(points.size()) : count, 256);
}
std::vector<UInt16> Table16(const std::vector<P>& points, int count = -2) {
  return Table<UInt16>(points, count == -2 ? int(points.size()) : count, 0x10000);
}

template <typename Entry>
std::vector<Entry> Identity(size_t size) {
  std::vector<Entry> t(size);
  for (size_t i = 0; i < size; ++i) t[i] = Entry(i);
  return t;
}

// Entries are checked at the points, between them and outside them. In the first case the slope is
// 192 / 128 = 1.5, so input 128 gives 32 + 64 * 1.5 = 128, and input 191 gives 222.5, expected as
// 222 with the fraction dropped. The 16-bit values are the 8-bit ones times 257, which takes 255
// to exactly 65535.
TEST(CurveInterpolation, TablesOfBothWidthsFollowThePoints) {
  struct Entry8 {
    int index, value;
  };
  struct Case {
    const char* name;
    std::vector<P> points;
    std::vector<Entry8> entries8;
    std::vector<Entry8> entries16;
  };
  const Case cases[] = {
      {"two points: a line between their inputs, flat outside",
       {{64, 32}, {192, 224}},
       {{0, 32}, {63, 32}, {64, 32}, {128, 128}, {191, 222}, {192, 224}, {255, 224}},
       {{0, 32 * 257}, {64 * 257, 32 * 257}, {128 * 257, 128 * 257}, {0xFFFF, 224 * 257}}},
      {"one point: constant",
       {{100, 77}},
       {{0, 77}, {100, 77}, {255, 77}},
       {{0, 77 * 257}, {0xFFFF, 77 * 257}}},
      {"three points through the middle",
       {{0, 0}, {64, 128}, {255, 255}},
       {{64, 128}, {255, 255}},
       {{16448, 32896}, {65535, 65535}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t8 = Table8(c.points);
    for (const Entry8& e : c.entries8)
      EXPECT_EQ(t8[size_t(e.index)], e.value) << "8-bit " << e.index;
    const auto t16 = Table16(c.points);
    for (const Entry8& e : c.entries16)
      EXPECT_EQ(t16[size_t(e.index)], e.value) << "16-bit " << e.index;
  }
}

TEST(CurveInterpolation, PointsThatGiveTheSameTable) {
  struct Case {
    const char* name;
    std::vector<P> points;
    // Passed on as it stands, because several cases need a count that does not match the number of
    // points.
    int count;
    std::vector<P> same;  // empty: the identity
  };
  // The sixteenth point has input 200 and output 0. If it were read it would pull the curve down
  // before 255, so equality with the first fifteen shows that it was not.
  const std::vector<P> sixteen = {
      {0, 0},    {10, 20},  {20, 30},   {30, 50},   {40, 60},   {50, 70},   {60, 80},   {70, 90},
      {80, 100}, {90, 110}, {100, 120}, {120, 130}, {140, 150}, {160, 170}, {255, 255}, {200, 0}};
  // An output below zero marks a point as absent. In the clamping case -20 becomes input 0, 300
  // becomes input 255 and output 400 becomes 255. Of the two points at input 100 the one with
  // output 50 stays, because it comes first.
  const Case cases[] = {
      {"the end points", {{0, 0}, {255, 255}}, 2, {}},
      {"an absent point does not count", {{0, 0}, {128, -1}, {255, 255}}, 3, {}},
      {"any order", {{255, 255}, {0, 0}, {64, 128}}, 3, {{0, 0}, {64, 128}, {255, 255}}},
      {"any order, spline",
       {{200, 100}, {30, 90}, {255, 255}, {0, 10}},
       4,
       {{0, 10}, {30, 90}, {200, 100}, {255, 255}}},
      {"of equal inputs the first counts",
       {{0, 0}, {100, 50}, {100, 200}, {255, 255}},
       4,
       {{0, 0}, {100, 50}, {255, 255}}},
      {"inputs clamped to the levels, outputs above them to 255",
       {{-20, 10}, {128, 64}, {300, 400}},
       3,
       {{0, 10}, {128, 64}, {255, 255}}},
      {"a negative count reads nothing", {{0, 99}, {255, 99}}, -1, {}},
      {"no point", {{0, 99}}, 0, {}},
      {"all points absent", {{10, -1}, {20, -5}}, 2, {}},
      {"at most fifteen points are read", sixteen, 16,
       std::vector<P>(sixteen.begin(), sixteen.begin() + 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t8 = Table8(c.points, c.count);
    const auto t16 = Table16(c.points, c.count);
    // With no usable point the spline must still fill the whole table, here with the identity.
    if (c.same.empty()) {
      EXPECT_EQ(t8, Identity<UInt8>(256));
      EXPECT_EQ(t16, Identity<UInt16>(0x10000));
    } else {
      // The reference table comes from the same spline with its points already sorted and clamped,
      // so this checks how input is prepared and not the shape of the curve.
      EXPECT_EQ(t8, Table8(c.same));
      EXPECT_EQ(t16, Table16(c.same));
    }
  }
}

TEST(CurveInterpolation, AnOvershootingSplineIsClampedNeverWrapped) {
  const std::vector<P> points = {{0, 0}, {30, 250}, {60, 0}, {255, 255}};
  const auto t8 = Table8(points);
  const auto t16 = Table16(points);
  // The curve dips far below zero after the third point.
  EXPECT_EQ(t8[90], 0);
  EXPECT_EQ(t16[90 * 257], 0);
  // A negative value cut to an unsigned entry would turn into a large one, for example -10 into
  // 246 at 8 bits. Staying under half scale across the dip rules that out.
  for (int i = 61; i <= 120; ++i) {
    EXPECT_LT(t8[size_t(i)], 128) << i;
    EXPECT_LT(t16[size_t(i) * 257], 128 * 257) << i;
  }
  // The dip must not disturb the last point, which still gets full scale at both widths.
  EXPECT_EQ(t8[255], 255);
  EXPECT_EQ(t16[0xFFFF], 0xFFFF);
}

}  // namespace
