/*
 * Checks region arithmetic against a simpler model, a plain bitmap filled by asking PtInRgn about
 * each pixel. Random regions go through the set operations, offset and inset, and the same step is
 * worked out pixel by pixel on the bitmaps for comparison. Stored forms are compared too, since
 * equal areas must have equal words however they were built. Fixed cases cover bounds, polygons
 * and regions made from bitmaps.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/quickdraw/Regions.h"

namespace {

// A 64 x 48 bitmap standing for a region, for checking the band arithmetic.
constexpr int kW = 64, kH = 48, kOx = -8, kOy = -6;  // covers [-8, 56) x [-6, 42)
using Bits = std::vector<bool>;

// Index y * kW + x stands for the point (x + kOx, y + kOy), so the grid also sees pixels at
// negative coordinates.
Bits Paint(RgnHandle rgn) {
  Bits b(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      b[y * kW + x] = PtInRgn(Point{SInt16(y + kOy), SInt16(x + kOx)}, rgn);
  return b;
}

// Owns one region from creation to the end of the scope; a copy would dispose of the same handle
// twice.
struct Owned {
  RgnHandle h = NewRgn();
  ~Owned() { DisposeRgn(h); }
  operator RgnHandle() const { return h; }
};

// A random region: a union of a few rectangles, with a hole cut.
void RandomRegion(std::mt19937& rng, RgnHandle out) {
  // Right edges reach at most 40 + 1 + 13 = 54 and bottoms 30 + 1 + 10 = 41, so a region fits
  // inside the grid and Paint misses none of it.
  std::uniform_int_distribution<int> x(0, 40), y(0, 30), n(1, 5);
  SetEmptyRgn(out);
  Owned r;
  int count = n(rng);
  for (int k = 0; k < count; ++k) {
    int l = x(rng), t = y(rng);
    SetRectRgn(r, SInt16(l), SInt16(t), SInt16(l + 1 + x(rng) / 3), SInt16(t + 1 + y(rng) / 3));
    // The last rectangle is cut out when there are three or more; with one or two, all are joined.
    if (k == count - 1 && count > 2)
      DiffRgn(out, r, out);
    else
      UnionRgn(out, r, out);
  }
}

TEST(Regions, SetOperationsOffsetAndInsetMatchBitmaps) {
  // The fixed seed repeats the same regions on each run, so the round number in a failure is
  // enough to find it again.
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    Owned a, b, out;
    RandomRegion(rng, a);
    RandomRegion(rng, b);
    Bits pa = Paint(a), pb = Paint(b);
    struct {
      void (*op)(RgnHandle, RgnHandle, RgnHandle);
      bool (*bit)(bool, bool);
    } ops[] = {{UnionRgn, [](bool x, bool y) { return x || y; }},
               {SectRgn, [](bool x, bool y) { return x && y; }},
               {DiffRgn, [](bool x, bool y) { return x && !y; }},
               {XorRgn, [](bool x, bool y) { return x != y; }}};
    for (auto& o : ops) {
      o.op(a, b, out);
      Bits expected(kW * kH);
      for (int k = 0; k < kW * kH; ++k) expected[k] = o.bit(pa[k], pb[k]);
      ASSERT_EQ(Paint(out), expected);
      // The same set built another way, row run by row run, has the same form.
      Owned again, run;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // Goes on only at the first pixel of a run: one that is set while its left neighbour in
          // the same row is clear.
          if (!expected[y * kW + x] || (x > 0 && expected[y * kW + x - 1])) continue;
          int end = x;
          while (end < kW && expected[y * kW + end]) ++end;
          SetRectRgn(run, SInt16(x + kOx), SInt16(y + kOy), SInt16(end + kOx), SInt16(y + kOy + 1));
          UnionRgn(again, run, again);
        }
      // Single-row pieces must have merged into the same bands as the direct result, so this tests
      // the stored form and not just the area.
      ASSERT_EQ(kit::RegionWords(again), kit::RegionWords(out));
    }
    // Offset.
    CopyRgn(a, out);
    OffsetRgn(out, 3, -2);
    Bits moved = Paint(out);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // A pixel at (x, y) after the move came from (x - 3, y + 2); sources off the grid count as
        // clear.
        int sx = x - 3, sy = y + 2;
        bool was = sx >= 0 && sx < kW && sy >= 0 && sy < kH && pa[sy * kW + sx];
        ASSERT_EQ(moved[y * kW + x], was) << x << "," << y;
      }
    // Inset inward and outward by (dh, dv): every neighbour within reach.
    for (auto inset : {std::pair{1, 2}, std::pair{-2, -1}, std::pair{2, 0}, std::pair{0, -3}}) {
      const int dh = inset.first, dv = inset.second;
      CopyRgn(a, out);
      InsetRgn(out, SInt16(dh), SInt16(dv));
      Bits got = Paint(out);
      // The widest reach below is 3, so this margin keeps the neighbour lookups inside the bitmap.
      for (int y = 3; y < kH - 3; ++y)
        for (int x = 3; x < kW - 3; ++x) {
          // Horizontal first, then vertical, as the call does.
          auto row = [&](int yy) {
            // A positive inset shrinks, so a pixel stays if all neighbours within reach are in; a
            // negative one grows, so any one is enough; zero keeps the pixel as it is.
            bool all = true, any = false;
            for (int k = -std::abs(dh); k <= std::abs(dh); ++k) {
              bool in = pa[yy * kW + x + k];
              all = all && in;
              any = any || in;
            }
            return dh > 0 ? all : dh < 0 ? any : bool(pa[yy * kW + x]);
          };
          bool all = true, any = false;
          for (int k = -std::abs(dv); k <= std::abs(dv); ++k) {
            bool in = row(y + k);
            all = all && in;
            any = any || in;
          }
          bool expected = dv > 0 ? all : dv < 0 ? any : row(y);
          ASSERT_EQ(got[y * kW + x], expected) << dh << "," << dv << " at " << x << "," << y;
        }
    }
  }
}

TEST(Regions, BoundsEmptinessAndRectangles) {
  Owned r;
  Rect b;
  EXPECT_TRUE(EmptyRgn(r));
  EXPECT_EQ(GetRegionBounds(r, &b)->right, 0);
  // Top equals bottom, so the rectangle has width but no height and encloses nothing.
  Rect empty{5, 5, 5, 9};
  RectRgn(r, &empty);
  EXPECT_TRUE(EmptyRgn(r));
  SetRectRgn(r, 2, 3, 10, 7);
  EXPECT_TRUE(IsRegionRectangular(r));
  GetRegionBounds(r, &b);
  EXPECT_EQ((std::vector<int>{b.top, b.left, b.bottom, b.right}), (std::vector<int>{3, 2, 7, 10}));
  EXPECT_TRUE(PtInRgn(Point{3, 2}, r));
  EXPECT_FALSE(PtInRgn(Point{7, 2}, r)) << "the bottom row is outside";
  EXPECT_FALSE(PtInRgn(Point{3, 10}, r)) << "the right column is outside";
  // Its top is the region's excluded bottom row, 7, so the two share an edge but no pixel.
  Rect touching{7, 0, 9, 20};
  EXPECT_FALSE(RectInRgn(&touching, r));
}

TEST(Regions, SelfCrossingPolygonLeavesItsCentreOut) {
  // A five-pointed star drawn in one stroke: its centre is crossed twice.
  std::vector<Point> star = {{0, 50}, {95, 79}, {31, 2}, {31, 98}, {95, 21}};
  Owned r;
  // Inside and outside alternate at each crossing of the outline. A fill by winding direction
  // would include the centre.
  kit::PolygonRgn(r, star);
  EXPECT_FALSE(PtInRgn(Point{50, 50}, r));
  EXPECT_TRUE(PtInRgn(Point{10, 50}, r)) << "the top point";
  EXPECT_TRUE(PtInRgn(Point{34, 10}, r)) << "the left point";
  // A square's pixels are exactly those whose centres it covers.
  Owned sq, rect;
  kit::PolygonRgn(sq, {{2, 2}, {2, 6}, {5, 6}, {5, 2}});
  SetRectRgn(rect, 2, 2, 6, 5);
  EXPECT_TRUE(EqualRgn(sq, rect));
}

TEST(Regions, BitMapToRegionGivesBackExactlyTheSetBits) {
  std::mt19937 rng(3);
  const int width = 37, height = 11, rowBytes = 8;
  // Rows hold 64 bits but the map is 37 wide, so 27 random padding bits follow each row. The loop
  // below runs past the right edge to see that none of them reach the region.
  std::vector<UInt8> bits(rowBytes * height);
  for (auto& byte : bits) byte = UInt8(rng());
  BitMap map{reinterpret_cast<Ptr>(bits.data()),
             rowBytes,
             {-3, 4, SInt16(-3 + height), SInt16(4 + width)}};
  Owned r;
  ASSERT_EQ(BitMapToRegion(r, &map), noErr);
  for (int y = 0; y < height; ++y)
    for (int x = -2; x < width + 10; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
      bool set = x >= 0 && x < width && ((bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
      ASSERT_EQ(PtInRgn(Point{SInt16(y - 3), SInt16(x + 4)}, r), set) << x << "," << y;
    }
  // Forty columns need 5 bytes a row and this map claims 2. Besides the error, the region filled
  // above must come back empty.
  BitMap shortRows{reinterpret_cast<Ptr>(bits.data()), 2, {0, 0, 1, 40}};
  EXPECT_EQ(BitMapToRegion(r, &shortRows), paramErr);
  EXPECT_TRUE(EmptyRgn(r));
}

}  // namespace
