// Memory blocks and relocatable handles.
//
// A handle is the address of a master pointer; the block it owns is reached
// as *h. Blocks of locked handles never move. RecoverHandle finds the handle
// of a block from the block's address. Temporary memory is a separate zone
// whose free amount is a configurable figure, so code that chooses between
// the zones by that figure can be tested.
#pragma once

#include <cstddef>

#include "platform/MacTypes.h"

// Application heap. Failures return null and set MemError to memFullErr.
Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
void DisposeHandle(Handle h);  // null is ignored
Size GetHandleSize(Handle h);  // 0 (and nilHandleErr) for null or unknown handles
// Resizes; a locked handle may only shrink (its block must not move).
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HLockHi(Handle h);
void HUnlock(Handle h);
bool IsHandleLocked(Handle h);
// The handle whose block starts at p, or null (MemError nilHandleErr).
Handle RecoverHandle(Ptr p);
OSErr MemError();
// Copies the bytes into a new handle; *h receives it.
OSErr PtrToHand(const void* src, Handle* h, Size size);

// Temporary memory.
Size TempFreeMem();
Handle TempNewHandle(Size byteCount, OSErr* resultCode);
// The same, cleared to zero. Large blocks come cleared from the system
// (untouched pages read as zero), so nothing is written until it is used.
Handle TempNewHandleClear(Size byteCount, OSErr* resultCode);

// Non-relocatable blocks.
Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);  // null is ignored

void BlockMoveData(const void* src, void* dst, Size byteCount);

namespace vx {

// The figure TempFreeMem answers. Default: the memory the system reports as
// available. Reset returns to the default.
void SetTempFreeMem(Size bytes);
void ResetTempFreeMem();

// True for handles made by TempNewHandle.
bool IsTemporaryHandle(Handle h);

// The next `count` allocations of any kind fail as if memory were short.
void FailNextAllocations(int count);
// The same after the next `successes` allocations have succeeded.
void FailAllocationsAfter(int successes, int count);
// Blocks and handles allocated and not yet disposed of.
size_t LiveAllocations();
// Frees the disposed image-sized blocks kept for reuse (up to two, 256 MB in
// all; a new uncleared block of 1 MB or more takes a kept one that fits it).
// Called when a source closes; an allocation that fails frees them itself.
void ReleaseCachedBlocks();

// Asks the system to back the whole 2 MB pages inside a block with large
// pages, for image-sized blocks whose first touch of each small page costs
// more than writing it. Advice only; blocks under 2 MB are left alone.
void AskForLargePages(void* data, size_t byteCount);

}  // namespace vx
