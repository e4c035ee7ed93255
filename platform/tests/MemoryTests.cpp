#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>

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

// Image-sized blocks: a disposed one comes back for the next uncleared block
// of about its size, of either kind; a cleared block is a fresh one; two are
// kept, the oldest goes first; an injected failure still fails.
TEST(Memory, DisposedImageSizedBlocksAreReused) {
  vx::ReleaseCachedBlocks();
  constexpr Size kMB = Size(1) << 20;
  Handle h = NewHandle(8 * kMB);
  ASSERT_NE(h, nullptr);
  const Ptr kept = *h;
  std::memset(kept, 0xAB, size_t(8 * kMB));
  DisposeHandle(h);

  Ptr cleared = NewPtrClear(8 * kMB);
  ASSERT_NE(cleared, nullptr);
  EXPECT_NE(cleared, kept);
  EXPECT_TRUE(std::all_of(cleared, cleared + 8 * kMB, [](char c) { return c == 0; }));
  Ptr p = NewPtr(8 * kMB - 4096);
  EXPECT_EQ(p, kept);
  DisposePtr(p);
  Handle again = NewHandle(8 * kMB);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*again, kept);
  EXPECT_EQ(RecoverHandle(kept), again);
  EXPECT_EQ(GetHandleSize(again), 8 * kMB);
  DisposeHandle(again);
  DisposePtr(cleared);

  Ptr half = NewPtr(4 * kMB);  // wastes half of the kept block: a new one
  EXPECT_NE(half, kept);
  DisposePtr(half);

  Ptr a = NewPtr(5 * kMB), b = NewPtr(6 * kMB), c = NewPtr(7 * kMB);
  DisposePtr(a);
  DisposePtr(b);
  DisposePtr(c);
  vx::FailNextAllocations(1);
  EXPECT_EQ(NewPtr(7 * kMB), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  Ptr b2 = NewPtr(6 * kMB), c2 = NewPtr(7 * kMB);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(c2, c);
  DisposePtr(b2);
  DisposePtr(c2);

  // From a megabyte on an uncleared block starts on a large page, and a
  // preview-sized one comes back for the next of its size.
  Ptr small = NewPtr(kMB * 3 / 2);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % (2 * kMB), 0u);
  DisposePtr(small);
  Ptr again2 = NewPtr(kMB * 3 / 2);
  EXPECT_EQ(again2, small);
  DisposePtr(again2);

  // A block kept after a resize is measured by its new size: it never
  // serves a request the old size would have held.
  Handle resized = NewHandle(8 * kMB);
  ASSERT_NE(resized, nullptr);
  SetHandleSize(resized, 2 * kMB);
  ASSERT_EQ(MemError(), noErr);
  const Ptr shrunk = *resized;
  DisposeHandle(resized);
  Ptr big = NewPtr(8 * kMB);
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big, shrunk);
  std::memset(big, 0x5A, size_t(8 * kMB));
  DisposePtr(big);
  Ptr fits = NewPtr(2 * kMB);
  EXPECT_EQ(fits, shrunk);
  std::memset(fits, 0x5A, size_t(2 * kMB));
  DisposePtr(fits);
  vx::ReleaseCachedBlocks();
}

// The C library counts a freshly mapped block's alignment slack as usable (a
// 2 MB block reads over 3 MB); the kept block still serves the next block of
// its own size. Mapping from a megabyte on makes every block here such a
// fresh one, as a process's first image-sized blocks are.
TEST(Memory, AFreshlyMappedBlockServesTheNextOfItsSize) {
  vx::ReleaseCachedBlocks();
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  constexpr Size kMB = Size(1) << 20;
  for (Size size : {2 * kMB, 2 * kMB - 4096, 4 * kMB}) {
    Ptr first = NewPtr(size);
    ASSERT_NE(first, nullptr) << size;
    DisposePtr(first);
    Ptr again = NewPtr(size);
    EXPECT_EQ(again, first) << size;
    std::memset(again, 0x5A, size_t(size));
    DisposePtr(again);
    vx::ReleaseCachedBlocks();
  }
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
}
