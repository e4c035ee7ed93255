#include <gtest/gtest.h>

#include <cstring>

#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"

TEST(LGWorld, OwnsAWorldOfAnyOriginWithItsWholeRowBytes) {
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  Rect bounds{-2, 10, 3, 5010};  // 5,000 pixels: wider than 14 bits of row bytes hold
  LGWorld world(bounds, 32, 0, nullptr, nullptr, &white);
  ASSERT_NE(world.GetMacGWorld(), nullptr);
  EXPECT_EQ(world.GetWidth(), 5000);
  EXPECT_EQ(world.GetHeight(), 5);
  EXPECT_EQ(world.GetRowBytes(), 20000);
  EXPECT_EQ(world.GetDepth(), 32);
  const UInt8* p = world.GetPixelAddr(5009, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, reinterpret_cast<UInt8*>(world.GetBaseAddr()) + 4 * 20000 + 4 * 4999);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0xFF);
  EXPECT_EQ(world.GetPixelAddr(5010, 2), nullptr);
  EXPECT_EQ(world.GetPixelAddr(10, -3), nullptr);
  EXPECT_EQ(world.GetRowAddr(3), nullptr);

  LGWorld black(Rect{0, 0, 1, 1});
  EXPECT_EQ(black.GetPixelAddr(0, 0)[3], 0);
}

TEST(LGWorld, RefusesWhatItCannotMake) {
  try {
    LGWorld empty(Rect{0, 0, 0, 4});
    FAIL();
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), paramErr);
  }
  try {
    LGWorld odd(Rect{0, 0, 4, 4}, 16);
    FAIL();
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), cDepthErr);
  }
}
