/*
 * Hands out handles locked high in the heap and dereferenced, so callers hold a plain pointer and
 * kDisposePtr has to recover the handle from it. Temporary memory is tried first, the ordinary
 * heap when that is low or refuses.
 */
#include "core/base/MemoryBlocks.h"

#include "platform/memory/Memory.h"

namespace {

// Temporary memory is taken only while more than this much of it is free.
constexpr Size kTempMemoryReserve = 5 * 1024 * 1024;

Ptr NewBlock(UInt32 size, bool clear) {
  Handle h = nullptr;
  if (TempFreeMem() > kTempMemoryReserve) {
    OSErr err = noErr;
    h = clear ? TempNewHandleClear(Size(size), &err) : TempNewHandle(Size(size), &err);
    // A handle that came with an error is dropped, and the heap is tried.
    if (h && err != noErr) {
      DisposeHandle(h);
      h = nullptr;
    }
    if (h) {
      HLockHi(h);
      return *h;
    }
  }
  h = clear ? NewHandleClear(Size(size)) : NewHandle(Size(size));
  if (!h) return nullptr;
  HLockHi(h);
  return *h;
}

}  // namespace

Ptr kNewPtr(UInt32 size) { return NewBlock(size, true); }

Ptr kNewPtrUncleared(UInt32 size) { return NewBlock(size, false); }

void kDisposePtr(void* pointer) {
  if (!pointer) return;
  Handle h = RecoverHandle(static_cast<Ptr>(pointer));
  if (!h) return;
  HUnlock(h);
  DisposeHandle(h);
}
