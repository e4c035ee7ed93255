#include <gtest/gtest.h>

#include "core/base/Geometry.h"
#include "core/base/Values.h"

using DRect = TRect<double>;

TEST(TRect, InvertedAndZeroWidthAreEmpty) {
  DRect inverted(10, 10, 5, 20);  // left, top, right, bottom
  EXPECT_EQ(inverted.Width(), 0);
  EXPECT_EQ(inverted.Height(), 10);
  EXPECT_TRUE(inverted.IsEmpty());
  EXPECT_TRUE(DRect(5, 0, 5, 10).IsEmpty());
  EXPECT_FALSE(DRect(0, 0, 1, 1).IsEmpty());
  DRect r(1, 2, 3, 4);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(r.right, 3);
}

TEST(TRect, PtInRectCountsEveryEdge) {
  DRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.PtInRect(TPoint<double>(10, 10)));
  EXPECT_TRUE(r.PtInRect(Point{0, 10}));
  EXPECT_FALSE(r.PtInRect(TPoint<double>(10.5, 0)));
}

TEST(TRect, SectRect) {
  DRect a(0, 0, 10, 10);
  a.SectRect(DRect(5, 5, 20, 20));
  EXPECT_EQ(a, DRect(5, 5, 10, 10));

  DRect disjoint(0, 0, 10, 10);
  disjoint.SectRect(DRect(20, 30, 40, 50));
  EXPECT_TRUE(disjoint.IsEmpty());
  EXPECT_EQ(disjoint, DRect(20, 30, 10, 10)) << "coordinates are not reset";
  EXPECT_EQ(disjoint.Width(), 0);

  DRect empty(3, 3, 3, 9);
  empty.SectRect(DRect(0, 0, 10, 10));
  EXPECT_EQ(empty, DRect());

  TRect<SInt16> s(0, 0, 100, 100);
  s.SectRect(Rect{10, 20, 30, 40});  // top, left, bottom, right
  EXPECT_EQ(s, TRect<SInt16>(20, 10, 40, 30));
}

TEST(TRect, ShiftRectSlidesInsideBounds) {
  DRect bounds(0, 0, 20, 20);
  struct Case {
    double l, r, wantL, wantR;
  } cases[] = {{15, 30, 5, 20}, {-5, 10, 0, 15}, {2, 8, 2, 8}, {-5, 30, -10, 25}};
  for (const auto& c : cases) {
    DRect r(c.l, 0, c.r, 10);
    bounds.ShiftRect(r);
    EXPECT_EQ(r.left, c.wantL) << c.l << ".." << c.r;
    EXPECT_EQ(r.right, c.wantR) << c.l << ".." << c.r;
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 10);
  }
  DRect r(1, 1, 5, 5);
  DRect().ShiftRect(r);
  EXPECT_EQ(r, DRect());
}

TEST(TRect, ExpandRectFitsAspect) {
  DRect fit(0, 0, 2, 1);
  fit.ExpandRect(DRect(0, 0, 100, 100), false);
  EXPECT_EQ(fit, DRect(0, 0, 100, 50));
  DRect centred(0, 0, 2, 1);
  centred.ExpandRect(DRect(0, 0, 100, 100), true);
  EXPECT_EQ(centred, DRect(0, 25, 100, 75));
  TRect<UInt32> u(0, 0, 1, 3);
  u.ExpandRect(TRect<UInt32>(10, 10, 111, 40), true);
  EXPECT_EQ(u, TRect<UInt32>(55, 10, 65, 40));
  DRect none;
  none.ExpandRect(DRect(0, 0, 10, 10), true);
  EXPECT_EQ(none, DRect());
}

TEST(TRect, ConversionsTruncateAndClamp) {
  TRect<UInt32> u(DRect(-3.7, 2.9, 5e12, 7.5));
  EXPECT_EQ(u.left, 0u);
  EXPECT_EQ(u.top, 2u);
  EXPECT_EQ(u.right, 4294967295u);
  EXPECT_EQ(u.bottom, 7u);
  TRect<SInt32> l(DRect(-3.7, 0, 1, 1));
  EXPECT_EQ(l.left, -3);
  Rect q = DRect(1.9, -2.9, 3, 4);
  EXPECT_EQ(q.left, 1);
  EXPECT_EQ(q.top, -2);
  Point p = TPoint<double>(3.9, -1.5);
  EXPECT_EQ(p.h, 3);
  EXPECT_EQ(p.v, -1);
}

TEST(Values, ConvertResAndReso) {
  EXPECT_DOUBLE_EQ(ConvertRes_(1.0, 0.0, 3200.0), 48.0);
  EXPECT_DOUBLE_EQ(ConvertRes_(48.0, 3200.0, 0.0), 1.0);
  EXPECT_EQ(ConvertRes_(UInt32(1), UInt32(0), UInt32(3200)), 48u);
  EXPECT_EQ(ConvertRes_(UInt32(48), UInt32(3200), UInt32(0)), 1u);
  EXPECT_EQ(ConvertRes_(UInt32(100), UInt32(300), UInt32(600)), 200u);
  EXPECT_EQ(ConvertRes_(UInt32(7), UInt32(300), UInt32(100)), 2u);
  for (double r : {0.0, 75.0, 2400.0}) EXPECT_DOUBLE_EQ(ConvertRes_(123.0, r, r), 123.0);
  EXPECT_EQ(Reso_(0), 67u);
  EXPECT_EQ(Reso_(300), 300u);
}

TEST(Values, RoundMinMaxAndWords) {
  EXPECT_DOUBLE_EQ(Round_(1.234), 1.23);
  EXPECT_NEAR(Round_(1.235), 1.24, 1e-12);
  EXPECT_DOUBLE_EQ(Round_(-1.234), -1.22);
  long a = 5, b = 5;
  EXPECT_EQ(&Min_<long&>(a, b), &b) << "Min_ answers the second of two equal values";
  EXPECT_EQ(&Max_<long&>(a, b), &a) << "Max_ answers the first";
  UInt32 w = MakeUInt32_(0x1234, 0xABCD);
  EXPECT_EQ(HiWord_(w), 0x1234);
  EXPECT_EQ(LoWord_(w), 0xABCD);
  EXPECT_EQ(w, 0x1234u + 65536u * 0xABCDu);  // this processor is little-endian
}

TEST(Values, TItemLookups) {
  static const SInt32 modes[] = {1, 2, 5};
  TItem<SInt32> items(modes, 3);
  EXPECT_EQ(items.GetIndex(1), 1);
  EXPECT_EQ(items.GetIndex(5), 3);
  EXPECT_EQ(items.GetIndex(4), -1);
  EXPECT_EQ(*items.GetValue(2), 2);
  EXPECT_EQ(items.GetValue(0), nullptr);
  EXPECT_EQ(items.GetValue(4), nullptr) << "never reads outside its table";
}

TEST(Values, SlotCurvesAndPixels) {
  UDataType slot(1.5);
  slot = UInt32(7);
  EXPECT_EQ(slot.GetULong(), 7u);
  double d = 1.5;
  unsigned char expected[8];
  std::memcpy(expected, &d, 8);
  UInt32 seven = 7;
  std::memcpy(expected, &seven, 4);
  EXPECT_EQ(std::memcmp(&slot, expected, 8), 0) << "the upper 4 bytes stay as they were";

  UInt8 c8[300];
  MakeLinearCurve(c8, 300);
  EXPECT_EQ(c8[255], 255);
  EXPECT_EQ(c8[256], 0);
  UInt16 c16[70000 % 65536];
  MakeLinearCurve(c16, long(sizeof(c16) / 2));
  EXPECT_EQ(c16[4463], 4463);

  UInt8 out[4];
  const UInt8 grey = 0x80;
  CopyPixel_(out, &grey, 1);
  EXPECT_EQ((std::vector<UInt8>(out, out + 4)), (std::vector<UInt8>{0, 0x80, 0x80, 0x80}));
  const UInt8 rgb[3] = {1, 2, 3};
  CopyPixel_(out, rgb, 3);
  EXPECT_EQ((std::vector<UInt8>(out, out + 4)), (std::vector<UInt8>{0, 1, 2, 3}));
}

TEST(Values, NestedGuardsEndAtZero) {
  CRefCount count;
  {
    StDisableOpr outer(&count);
    {
      StDisableOpr inner(&count);
      EXPECT_EQ(count.Get(), 2);
    }
    EXPECT_EQ(count.Get(), 1);
  }
  EXPECT_EQ(count.Get(), 0);
  count.Release();  // an unbalanced release elsewhere
  { StDisableOpr g(&count); }
  EXPECT_EQ(count.Get(), 0) << "never below 0 once a guard ends";
  StDisableOpr none(nullptr);
}
