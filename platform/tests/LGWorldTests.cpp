#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/QuickDraw.h"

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

// SetOrigin on the world moves its bounds as it moves a port's: the object
// then answers in the coordinates drawing into the world uses.
TEST(LGWorld, BoundsAndPixelsFollowTheOrigin) {
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, red{0xFFFF, 0, 0};
  LGWorld world(Rect{20, 10, 30, 50}, 32, 0, nullptr, nullptr, &white);
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world.GetMacGWorld(), nullptr);
  SetOrigin(0, 0);
  const Rect dot{2, 3, 3, 4};  // the pixel at (3, 2)
  RGBForeColor(&red);
  PaintRect(&dot);
  SetGWorld(savedPort, savedDevice);

  Rect bounds;
  world.GetBounds(bounds);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.bottom, 10);
  EXPECT_EQ(bounds.right, 40);
  EXPECT_EQ(world.GetWidth(), 40);
  EXPECT_EQ(world.GetHeight(), 10);
  EXPECT_EQ(world.GetRowAddr(0), world.GetBaseAddr());
  const UInt8* p = world.GetPixelAddr(3, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], 0xFF);
  EXPECT_EQ(p[2], 0) << "the painted pixel is found where it was painted";
  EXPECT_EQ(world.GetPixelAddr(45, 25), nullptr) << "creation coordinates lie outside now";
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

// A world's pixels may come from a block another owner wrote and freed: a
// background covers every one of them, and without one they are zero.
TEST(LGWorld, PixelsOverAReusedBlockAreAllBackgroundOrZero) {
  const Rect bounds{0, 0, 700, 600};  // 1.6 MB: blocks this size are kept for reuse
  const Size bytes = Size(700) * 600 * 4;
  const RGBColor teal{0x1111, 0x8080, 0x9F9F};
  for (const RGBColor* background : {&teal, static_cast<const RGBColor*>(nullptr)}) {
    Handle dirty = TempNewHandle(bytes, nullptr);
    ASSERT_NE(dirty, nullptr);
    std::memset(*dirty, 0xAB, size_t(bytes));
    const Ptr freed = *dirty;
    DisposeHandle(dirty);
    LGWorld world(bounds, 32, useTempMem, nullptr, nullptr, background);
    if (background) {
      EXPECT_EQ(world.GetBaseAddr(), freed) << "the freed block serves again";
    }
    const UInt8 want[4] = {0, UInt8(background ? 0x11 : 0), UInt8(background ? 0x80 : 0),
                           UInt8(background ? 0x9F : 0)};
    for (SInt32 v = 0; v < world.GetHeight(); ++v) {
      const auto* row = reinterpret_cast<const UInt8*>(world.GetRowAddr(v));
      for (SInt32 h = 0; h < world.GetWidth(); ++h)
        ASSERT_EQ(std::memcmp(row + 4 * h, want, 4), 0) << "pixel " << h << ", " << v;
    }
  }
  vx::ReleaseCachedBlocks();
}
