// Memory handed across the TWAIN boundary. On Linux a TW_HANDLE is a plain
// heap pointer: the host (or the source manager on its behalf) frees what
// the source hands it with free(), and hands the source blocks made the same
// way. Locking a handle is the pointer itself.
#pragma once

#include <malloc.h>

#include <cstdlib>

#include "core/twain/Twain.h"
#include "platform/memory/Memory.h"

// A zero-filled block for the host; null when memory is short. A picture's
// block sits on large pages where the system has them: its pages are all
// written at once, and a first touch of each small page costs more than
// writing it.
inline TW_HANDLE TWNewHandle(size_t size) {
  TW_HANDLE h = std::calloc(1, size ? size : 1);
  if (h) vx::AskForLargePages(h, size);
  return h;
}
inline void TWDisposeHandle(TW_HANDLE h) { std::free(h); }
inline void* TWLockHandle(TW_HANDLE h) { return h; }
inline void TWUnlockHandle(TW_HANDLE) {}

// The most that may be read from a block the host made: the allocator's
// usable size, never less than what the host asked for.
inline size_t TWHandleCapacity(TW_HANDLE h) { return h ? malloc_usable_size(h) : 0; }
