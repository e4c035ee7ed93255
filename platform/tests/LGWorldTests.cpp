#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/classlib/LException.h"
#include "platform/classlib/LGWorld.h"
#include "platform/classlib/UDrawingState.h"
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

namespace {

// The colour of a 32-bit world's pixel as red only (the tests paint greys
// and pure reds).
UInt8 RedAt(const LGWorld& world, SInt32 h, SInt32 v) { return world.GetPixelAddr(h, v)[1]; }

}  // namespace

// CopyImage copies the whole world, whatever its origin, onto the rectangle
// of the port: stretched nearest-neighbour, in the mode, cut by the mask.
TEST(LGWorld, CopyImageStretchesTheWholeWorldInTheModeWithinTheMask) {
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  LGWorld source(Rect{-5, 7, -3, 9});  // 2 x 2 at an odd origin
  const UInt8 reds[2][2] = {{0x10, 0x20}, {0x30, 0x40}};
  for (int v = 0; v < 2; ++v)
    for (int h = 0; h < 2; ++h) source.GetPixelAddr(7 + h, -5 + v)[1] = reds[v][h];

  LGWorld dest(Rect{0, 0, 6, 6}, 32, 0, nullptr, nullptr, &white);
  const Rect onto{1, 1, 5, 5};  // 4 x 4: each source pixel twice each way
  source.CopyImage(dest.GetMacGWorld(), onto, srcCopy);
  for (int v = 0; v < 6; ++v) {
    for (int h = 0; h < 6; ++h) {
      bool inside = h >= 1 && h < 5 && v >= 1 && v < 5;
      UInt8 want = inside ? reds[(v - 1) / 2][(h - 1) / 2] : 0xFF;
      EXPECT_EQ(RedAt(dest, h, v), want) << h << "," << v;
    }
  }

  // XOR twice restores, and the mask keeps the rest out.
  StRegion mask;
  SetRectRgn(mask, 1, 1, 3, 3);  // the top-left quarter of the copy
  source.CopyImage(dest.GetMacGWorld(), Rect{1, 1, 5, 5}, srcXor, mask);
  EXPECT_NE(RedAt(dest, 1, 1), 0x10) << "inside the mask the pixels changed";
  EXPECT_EQ(RedAt(dest, 4, 4), 0x40) << "outside the mask they did not";
  source.CopyImage(dest.GetMacGWorld(), Rect{1, 1, 5, 5}, srcXor, mask);
  EXPECT_EQ(RedAt(dest, 1, 1), 0x10);
}

// A kit port has pixels of its own: what shows of it is all of it, in its
// current coordinates.
TEST(LGWorld, APortsVisibleRegionIsItsWholeBounds) {
  LGWorld world(Rect{0, 0, 30, 40});
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world.GetMacGWorld(), nullptr);
  SetOrigin(5, -10);
  StRegion visible;
  EXPECT_EQ(GetPortVisibleRegion(world.GetMacGWorld(), visible), static_cast<RgnHandle>(visible));
  Rect box;
  GetRegionBounds(visible, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, -10);
  EXPECT_EQ(box.right, 45);
  EXPECT_EQ(box.bottom, 20);
  EXPECT_TRUE(IsRegionRectangular(visible));
  EXPECT_EQ(GetPortVisibleRegion(nullptr, visible), nullptr);
  SetOrigin(0, 0);
  SetGWorld(savedPort, savedDevice);
}
