/*
 * Checks that kNewPtr returns a locked, zero-filled block, taken from temporary memory when enough
 * is free there and otherwise from the heap, and that kDisposePtr gives it back.
 */
#include <gtest/gtest.h>

#include "core/base/MemoryBlocks.h"
#include "platform/memory/Memory.h"

TEST(kNewPtr, ZoneChosenByFreeTemporaryMemory) {
  struct Case {
    Size free;
    // 5242880 is 5 * 1024 * 1024: exactly that much free still gives a heap block, one byte more a
    // temporary one.
    bool temporary;
  } cases[] = {{5242880, false}, {5242881, true}, {0, false}};
  for (const auto& c : cases) {
    vx::SetTempFreeMem(c.free);
    Ptr p = kNewPtr(1000);
    ASSERT_NE(p, nullptr);
    Handle h = RecoverHandle(p);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(vx::IsTemporaryHandle(h), c.temporary) << c.free;
    EXPECT_TRUE(IsHandleLocked(h));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
    kDisposePtr(p);
    EXPECT_EQ(RecoverHandle(p), nullptr);
  }
  vx::ResetTempFreeMem();
}

TEST(kNewPtr, FailureAndNull) {
  vx::SetTempFreeMem(10 << 20);
  vx::FailNextAllocations(2);  // the temporary zone, then the heap
  EXPECT_EQ(kNewPtr(16), nullptr);
  vx::FailNextAllocations(1);  // only the temporary zone: the heap serves
  Ptr p = kNewPtr(16);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(vx::IsTemporaryHandle(RecoverHandle(p)));
  kDisposePtr(p);
  // Disposing of null must do nothing.
  kDisposePtr(nullptr);
  vx::ResetTempFreeMem();
}
