#include <gtest/gtest.h>

#include "platform/memory/Memory.h"
#include "platform/quickdraw/Offscreen.h"

namespace {

struct DepthCase {
  SInt16 depth;
  Rect bounds;
  SInt32 rowBytes;
  SInt16 cmpCount;
};

TEST(Offscreen, DepthsBoundsAndRowBytes) {
  const DepthCase cases[] = {
      {32, {0, 0, 3, 5}, 20, 3},         // packed 4-byte pixels
      {32, {-10, 100, -7, 105}, 20, 3},  // any origin
      {8, {0, 0, 2, 5}, 8, 1},           // rounded to 4 bytes
      {1, {5, 5, 7, 15}, 4, 1},          // 10 bits
      {1, {0, 0, 1, 33}, 8, 1},          // 33 bits need two words
      {32, {0, 0, 1, 5000}, 20000, 3},   // wider than 14 bits of row bytes
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.depth);
    GWorldPtr world = nullptr;
    ASSERT_EQ(NewGWorld(&world, c.depth, &c.bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    ASSERT_NE(pm, nullptr);
    EXPECT_TRUE(LockPixels(pm));
    EXPECT_EQ(GetPixRowBytes(pm), c.rowBytes);
    EXPECT_EQ(GetPixDepth(pm), c.depth);
    EXPECT_EQ((*pm)->cmpCount, c.cmpCount);
    Rect r;
    GetPixBounds(pm, &r);
    EXPECT_EQ(r.top, c.bounds.top);
    EXPECT_EQ(r.left, c.bounds.left);
    EXPECT_EQ(r.right, c.bounds.right);
    Rect port;
    GetPortBounds(world, &port);
    EXPECT_EQ(port.bottom, c.bounds.bottom);
    EXPECT_EQ(((*pm)->pmTable != nullptr), c.depth != 32);
    // Every byte of every row is there and starts at zero.
    Ptr base = GetPixBaseAddr(pm);
    long rows = c.bounds.bottom - c.bounds.top;
    for (long i = 0; i < rows * c.rowBytes; ++i) ASSERT_EQ(base[i], 0);
    base[rows * c.rowBytes - 1] = 1;
    UnlockPixels(pm);
    DisposeGWorld(world);
  }
}

TEST(Offscreen, RefusedRequestsLeaveNothing) {
  GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
  Rect empty{0, 0, 0, 5}, inverted{0, 5, 5, 0}, ok{0, 0, 4, 4};
  EXPECT_EQ(NewGWorld(&world, 32, &empty, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(NewGWorld(&world, 32, &inverted, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(NewGWorld(&world, 32, nullptr, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(NewGWorld(nullptr, 32, &ok, nullptr, nullptr, 0), paramErr);
  for (SInt16 depth : {0, 2, 4, 16, 24}) {
    EXPECT_EQ(NewGWorld(&world, depth, &ok, nullptr, nullptr, 0), cDepthErr);
    EXPECT_EQ(world, nullptr);
  }
  for (int failing = 1; failing <= 3; ++failing) {
    vx::FailNextAllocations(failing);
    EXPECT_EQ(NewGWorld(&world, 8, &ok, nullptr, nullptr, 0), memFullErr);
    EXPECT_EQ(world, nullptr);
    vx::FailNextAllocations(0);
  }
  EXPECT_EQ(GetGWorldPixMap(nullptr), nullptr);
  EXPECT_FALSE(LockPixels(nullptr));
  DisposeGWorld(nullptr);
}

TEST(Offscreen, TemporaryMemoryWhenAsked) {
  Rect r{0, 0, 2, 2};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, useTempMem), noErr);
  Handle pixels = RecoverHandle(GetPixBaseAddr(GetGWorldPixMap(world)));
  EXPECT_TRUE(vx::IsTemporaryHandle(pixels));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GetPixBaseAddr(GetGWorldPixMap(world))[i], 0);
  DisposeGWorld(world);
}

TEST(Offscreen, ColourTablesAreCopiedOrDefault) {
  Rect r{0, 0, 1, 8};
  // A caller's table: the world keeps its own copy.
  auto mine = reinterpret_cast<CTabHandle>(NewHandleClear(ColorTableSize(2)));
  (*mine)->ctSeed = 7;
  (*mine)->ctSize = 1;
  (*mine)->ctTable[0] = {0, {0, 0, 0}};
  (*mine)->ctTable[1] = {1, {0xFFFF, 0xFFFF, 0xFFFF}};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 1, &r, mine, nullptr, 0), noErr);
  CTabHandle kept = (*GetGWorldPixMap(world))->pmTable;
  EXPECT_NE(kept, mine);
  EXPECT_EQ((*kept)->ctSeed, 7);
  EXPECT_EQ((*kept)->ctTable[1].rgb.red, 0xFFFF);
  DisposeCTable(mine);
  DisposeGWorld(world);

  CTabHandle one = GetDefaultCTable(1);
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(one)), 24);
  EXPECT_EQ((*one)->ctTable[0].rgb.green, 0xFFFF);
  EXPECT_EQ((*one)->ctTable[1].rgb.green, 0);
  CTabHandle eight = GetDefaultCTable(8);
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(eight)), 2056);
  EXPECT_EQ((*eight)->ctSize, 255);
  EXPECT_NE((*eight)->ctSeed, (*one)->ctSeed);
  const ColorSpec* e = (*eight)->ctTable;
  EXPECT_EQ(e[0].rgb.red, 0xFFFF);
  EXPECT_EQ(e[214].rgb.blue, 0x3333);   // the cube ends just before black
  EXPECT_EQ(e[215].rgb.red, 0xEEEE);    // then the red ramp
  EXPECT_EQ(e[245].rgb.green, 0xEEEE);  // the grey ramp
  EXPECT_EQ(e[254].rgb.blue, 0x1111);
  EXPECT_EQ(e[255].rgb.red, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(e[i].value, i);
  EXPECT_EQ(GetDefaultCTable(32), nullptr);
  DisposeCTable(one);
  DisposeCTable(eight);
}

TEST(Offscreen, CurrentWorldDisposedLeavesNoDanglingPort) {
  Rect r{0, 0, 2, 2};
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
  CGrafPtr saved;
  GDHandle device;
  GetGWorld(&saved, &device);
  SetGWorld(world, nullptr);
  DisposeGWorld(world);
  CGrafPtr now;
  GetGWorld(&now, nullptr);
  EXPECT_NE(now, world);
  EXPECT_NE(now, nullptr);
  SetGWorld(saved, device);
}

}  // namespace
