// The line, power and knee tables of the version-11 curves.
#include <gtest/gtest.h>

#include <vector>

#include "core/autotone/tests/StadTestSupport.h"

namespace {

constexpr UInt16 B(int level) { return UInt16(level * 256); }

struct Expect {
  int entry, value;
};

void Check(const std::vector<UInt8>& t, std::initializer_list<Expect> list, const char* what) {
  for (const Expect& e : list)
    EXPECT_EQ(t[size_t(e.entry)], e.value) << what << " entry " << e.entry;
}

// The knees of the worked example: catchlight 250, upper range 200, limits
// 220 and 40, lower range 60, solid 10, scale 0.01, constants 100 and 100.
void Knees(double gamma, std::vector<UInt8>& t) {
  CalculateHyperboraFuncTable(gamma, 1, 255, 256, B(250), 0, B(200), B(220), B(40), B(60), 0, B(10),
                              0.01, 100, 0, 0, 100, 0, 0, t.data());
}

}  // namespace

TEST(StadCurveTables, WorkedExampleInBytes) {
  std::vector<UInt8> line(256);
  CalculateLineFuncTable(1, 255, 256, B(220), B(40), line.data());
  Check(line,
        {{40, 0}, {41, 1}, {50, 14}, {60, 28}, {200, 226}, {210, 240}, {219, 253}, {220, 255}},
        "line");
  Knees(1.0, line);
  Check(line, {{10, 0}, {11, 0}, {20, 2}, {30, 5}, {40, 11}, {50, 18}, {60, 28}}, "lower knee");
  Check(line,
        {{200, 226},
         {201, 227},
         {210, 238},
         {219, 246},
         {220, 247},
         {230, 252},
         {240, 254},
         {248, 255},
         {250, 255}},
        "upper knee");

  std::vector<UInt8> power(256);
  CalculatePowerFuncTable(1.0, 1, 255, 256, B(220), B(40), power.data());
  Knees(1.0, power);
  EXPECT_EQ(power, line) << "a power of 1 is the line";

  std::vector<UInt8> square(256);
  CalculatePowerFuncTable(2.0, 1, 255, 256, B(220), B(40), square.data());
  Check(square, {{50, 0}, {60, 3}, {200, 201}, {220, 255}}, "power 2");
  Knees(2.0, square);
  Check(square, {{30, 1}, {50, 2}, {60, 3}, {201, 203}, {210, 223}, {220, 241}, {240, 254}},
        "power 2 with knees");
}

TEST(StadCurveTables, EdgesOfTheFunctions) {
  std::vector<UInt16> words(65536);
  CalculatePowerFuncTable(2.0, 2, 65535, 65536, 65535, 0, words.data());
  EXPECT_EQ(words[32768], 16384);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[65535], 65535);
  EXPECT_EQ(FuncHyperbora2(1, 1, 0), -1);
  EXPECT_EQ(FuncHyperbora1(1, 1, 0), 1);

  // Bytes use the high byte: 65280 and 256 are 255 and 1.
  std::vector<UInt8> a(256), b(256);
  CalculateLineFuncTable(1, 255, 256, 65280, 256, a.data());
  CalculateLineFuncTable(1, 255, 256, 65535, 511, b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[255], 255);

  // A catchlight at or below the upper cross point, and a solid level at or
  // above the lower one, leave the ends as the line wrote them.
  std::vector<UInt8> line(256);
  CalculateLineFuncTable(1, 255, 256, B(220), B(40), line.data());
  std::vector<UInt8> kept = line;
  CalculateHyperboraFuncTable(1.0, 1, 255, 256, B(220), 0, B(200), B(220), B(40), B(60), 0, B(50),
                              0.01, 100, 0, 0, 100, 0, 0, kept.data());
  EXPECT_EQ(kept, line);
  // In the first form a lower connect point at or below the lower limit
  // leaves the lower end.
  std::vector<UInt8> low = line;
  CalculateHyperboraFuncTable(1.5, 1, 255, 256, B(220), 0, B(220), B(220), B(40), B(30), 0, B(5),
                              0.01, 100, 0, 0, 100, 0, 0, low.data());
  EXPECT_TRUE(std::equal(low.begin(), low.begin() + 41, line.begin()));
}

// Overlapping knees: the lower knee is written last and wins.
TEST(StadCurveTables, LowerKneeWinsWhereTheyOverlap) {
  std::vector<UInt8> line(256), upperOnly(256);
  CalculateLineFuncTable(1, 255, 256, B(140), B(100), line.data());
  upperOnly = line;
  CalculateHyperboraFuncTable(1.0, 1, 255, 256, B(250), 0, B(110), B(140), B(100), B(130), 0, B(5),
                              0.01, 100, 0, 0, 0, 0, 0, upperOnly.data());
  std::vector<UInt8> both = line;
  CalculateHyperboraFuncTable(1.0, 1, 255, 256, B(250), 0, B(110), B(140), B(100), B(130), 0, B(5),
                              0.01, 100, 0, 0, 100, 0, 0, both.data());
  EXPECT_NE(both[115], upperOnly[115]);
}

TEST(StadCurveTables, SecondFormIgnoresGammaAndBase) {
  std::vector<UInt8> line(256);
  CalculateLineFuncTable(1, 255, 256, B(220), B(40), line.data());
  std::vector<UInt16> base1(65536, 3), base2(65536, 60000);
  std::vector<UInt8> a = line, b = line;
  CalculateHyperboraFuncTable2(1.0, 1, 255, 256, B(250), 0, B(200), B(220), B(40), B(60), 0, B(10),
                               0.01, 100, 0, 0, 100, 0, 0, base1.data(), a.data());
  CalculateHyperboraFuncTable2(2.5, 1, 255, 256, B(250), 0, B(200), B(220), B(40), B(60), 0, B(10),
                               0.01, 100, 0, 0, 100, 0, 0, base2.data(), b.data());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, line);
}

// Every table layout the argument check admits is written inside the
// caller's buffer, whatever the points: guard bytes on either side of the
// table must come back untouched (and a sanitizer build sees any stray
// write further out).
TEST(StadCurveTables, EveryLayoutStaysInsideItsTable) {
  std::vector<UInt16> base(65536);
  for (UInt32 j = 0; j < 65536; ++j) base[j] = UInt16(j);
  const UInt16 points[][8] = {{65535, 65535, 65000, 65535, 0, 500, 0, 0},
                              {60000, 0, 50000, 55000, 1000, 3000, 0, 100},
                              {65535, 0, 1, 2, 0, 65534, 0, 65535}};
  constexpr size_t kGuard = 64;
  constexpr UInt8 kMark = 0xA5;
  for (int in : {8, 12, 14, 16}) {
    for (int out : {8, 12, 14, 16}) {
      const int size = 1 << in, unit = out > 8 ? 2 : 1, range = out > 8 ? 65535 : 255;
      for (const auto& p : points) {
        const size_t bytes = size_t(size) * unit;
        std::vector<UInt8> guarded(kGuard + bytes + kGuard, kMark);
        UInt8* const table = guarded.data() + kGuard;
        CalculatePowerFuncTable(1.7, unit, range, size, p[3], p[4], table);
        CalculateHyperboraFuncTable(1.7, unit, range, size, p[0], p[1], p[2], p[3], p[4], p[5],
                                    p[6], p[7], 0.01, 100, 0, 0, 100, 0, 0, table);
        CalculateLineFuncTable(unit, range, size, p[3], p[4], table);
        CalculatePowerFuncTable2(0.8, unit, range, size, p[3], p[4], base.data(), table);
        CalculateHyperboraFuncTable2(0.8, unit, range, size, p[0], p[1], p[2], p[3], p[4], p[5],
                                     p[6], p[7], 0.01, 100, 0, 0, 100, 0, 0, base.data(), table);
        for (size_t k = 0; k < kGuard; ++k) {
          ASSERT_EQ(guarded[k], kMark)
              << in << " to " << out << " bits, byte " << k << " before the table";
          ASSERT_EQ(guarded[kGuard + bytes + k], kMark)
              << in << " to " << out << " bits, byte " << k << " after the table";
        }
      }
    }
  }
}
