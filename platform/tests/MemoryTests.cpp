#include <gtest/gtest.h>

#include "platform/memory/Memory.h"

TEST(Memory, HandleRoundTripAndRecover) {
  Handle h = NewHandleClear(100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ((*h)[i], 0);
  EXPECT_EQ(RecoverHandle(*h), h);
  EXPECT_EQ(RecoverHandle(*h + 1), nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposeHandle(h);
}

TEST(Memory, LockedHandleDoesNotMove) {
  Handle h = NewHandle(16);
  HLockHi(h);
  Ptr before = *h;
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(*h, before);
  SetHandleSize(h, 8);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  HUnlock(h);
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(RecoverHandle(*h), h);
  DisposeHandle(h);
}

TEST(Memory, TemporaryZoneAndItsFreeFigure) {
  vx::SetTempFreeMem(1234);
  EXPECT_EQ(TempFreeMem(), 1234);
  OSErr err = 1;
  Handle t = TempNewHandle(10, &err);
  EXPECT_EQ(err, noErr);
  EXPECT_TRUE(vx::IsTemporaryHandle(t));
  Handle a = NewHandle(10);
  EXPECT_FALSE(vx::IsTemporaryHandle(a));
  Handle c = TempNewHandleClear(1 << 20, &err);
  EXPECT_EQ(err, noErr);
  EXPECT_TRUE(vx::IsTemporaryHandle(c));
  EXPECT_EQ((*c)[0], 0);
  EXPECT_EQ((*c)[(1 << 20) - 1], 0);
  DisposeHandle(c);
  DisposeHandle(t);
  DisposeHandle(a);
  vx::ResetTempFreeMem();
  EXPECT_GT(TempFreeMem(), 0);
}

TEST(Memory, InjectedFailuresAndForeignPointers) {
  vx::FailNextAllocations(2);
  EXPECT_EQ(NewHandle(1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewPtr(1), nullptr);
  Ptr p = NewPtrClear(4);
  ASSERT_NE(p, nullptr);
  DisposePtr(p);
  int local = 0;
  DisposeHandle(reinterpret_cast<Handle>(&local));  // unknown: refused, not freed
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposeHandle(nullptr);
  DisposePtr(nullptr);
}
