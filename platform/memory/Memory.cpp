// Handles are records kept in one registry so that a handle or a block
// address given by a caller can be checked before it is used.

#include "platform/memory/Memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct HandleRec {
  Ptr data;  // first member: a Handle is the address of this field
  Size size;
  Size capacity;  // as allocated: the C library's own measure can hold alignment slack
  bool locked;
  bool temporary;
};

// A freed image-sized block kept for the next block of about its size.
struct CachedBlock {
  Ptr data = nullptr;
  Size capacity = 0;
};

struct Registry {
  std::mutex lock;
  CachedBlock cached[2];  // the newest last
  std::unordered_map<Handle, HandleRec*> handles;
  std::unordered_map<Ptr, HandleRec*> blocks;
  std::unordered_map<Ptr, Size> pointers;  // each block's capacity
  Size tempFree = -1;
  int failures = 0;
  int successesBeforeFailure = 0;
};

Registry& Reg() {
  static Registry* r = new Registry;  // lives until exit; blocks may outlive statics
  return *r;
}

thread_local OSErr tMemErr = noErr;

bool ShouldFail(Registry& r) {
  if (r.successesBeforeFailure > 0) {
    --r.successesBeforeFailure;
    return false;
  }
  if (r.failures > 0) {
    --r.failures;
    return true;
  }
  return false;
}

// Image-sized blocks are asked to sit on large pages: a scan's first touch
// of each small page costs more than writing it.
constexpr Size kLargeBlock = Size(4) << 20;
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

// Freed image-sized blocks are kept, two at most and up to this much in all,
// for the next blocks of about their size: a preview after a preview asks for
// the same blocks again, and reused pages are already in place where fresh
// ones fault on first touch. Released when an allocation fails and at
// vx::ReleaseCachedBlocks. From a megabyte on: a small preview's blocks
// fault on first touch as a large one's do.
constexpr Size kCachedBytes = Size(256) << 20;
constexpr Size kKeptBlock = Size(1) << 20;

// Kept blocks are out of bounds to the address checker until reused, so a
// use after disposal is still caught.
void MarkKept(Ptr data, Size capacity, bool kept) {
  (void)data;
  (void)capacity;
  (void)kept;
#if defined(__SANITIZE_ADDRESS__)
  if (kept)
    ASAN_POISON_MEMORY_REGION(data, size_t(capacity));
  else
    ASAN_UNPOISON_MEMORY_REGION(data, size_t(capacity));
#endif
}

void FreeCached(CachedBlock& c) {
  MarkKept(c.data, c.capacity, false);
  std::free(c.data);
  c = CachedBlock{};
}

void ReleaseCached(Registry& r) {
  for (CachedBlock& c : r.cached)
    if (c.data) FreeCached(c);
}

// What an uncleared block of byteCount takes: from a megabyte on, whole
// large pages, as a first touch of small pages costs many times the writing
// (a preview's blocks are written whole).
Size UnclearedCapacity(Size byteCount) {
  if (byteCount < kKeptBlock) return byteCount;
  return Size((uintptr_t(byteCount) + kLargePage - 1) & ~(kLargePage - 1));
}

// A kept block that holds byteCount without wasting more than an eighth of
// itself beyond what a new block would, taken out of the cache with its
// capacity; or null.
Ptr TakeCached(Registry& r, Size byteCount, Size* capacity) {
  const Size fresh = UnclearedCapacity(byteCount);
  CachedBlock* best = nullptr;
  for (CachedBlock& c : r.cached) {
    if (c.data && c.capacity >= byteCount && c.capacity - fresh <= c.capacity / 8 &&
        (!best || c.capacity < best->capacity))
      best = &c;
  }
  if (!best) return nullptr;
  Ptr data = best->data;
  *capacity = best->capacity;
  MarkKept(data, best->capacity, false);
  *best = CachedBlock{};
  return data;
}

// Frees a block of the capacity it was allocated with, or keeps it when it
// is image-sized. The caller holds the lock.
void ReleaseBlock(Registry& r, Ptr data, Size capacity) {
  if (!data || capacity < kKeptBlock || capacity > kCachedBytes) {
    std::free(data);
    return;
  }
  // The oldest goes first, then whatever would exceed the bound.
  if (r.cached[0].data) FreeCached(r.cached[0]);
  if (r.cached[1].data && r.cached[1].capacity + capacity > kCachedBytes) FreeCached(r.cached[1]);
  r.cached[0] = r.cached[1];
  r.cached[1] = CachedBlock{data, capacity};
  MarkKept(data, capacity, true);
}

Ptr FreshBlock(Size byteCount, bool clear) {
  if (clear) return static_cast<Ptr>(std::calloc(1, byteCount ? byteCount : 1));
  const Size capacity = UnclearedCapacity(byteCount);
  if (capacity == byteCount) return static_cast<Ptr>(std::malloc(byteCount ? byteCount : 1));
  auto* data = static_cast<Ptr>(std::aligned_alloc(kLargePage, size_t(capacity)));
  if (data) vx::AskForLargePages(data, size_t(capacity));
  return data;
}

// The bytes of a new block (at least one) and its capacity, unless a failure
// was asked for or the heap has none: then null with memFullErr. The caller
// holds the lock.
Ptr NewBlock(Registry& r, Size byteCount, bool clear, Size* capacity) {
  Ptr data = nullptr;
  if (byteCount >= 0 && !ShouldFail(r)) {
    // A cleared block comes fresh: the system's zero pages cost nothing
    // until touched, where clearing a kept one writes it all.
    if (!clear && byteCount >= kKeptBlock && (data = TakeCached(r, byteCount, capacity))) {
      tMemErr = noErr;
      return data;
    }
    *capacity = clear ? std::max<Size>(byteCount, 1) : std::max<Size>(UnclearedCapacity(byteCount), 1);
    data = FreshBlock(byteCount, clear);
    if (!data && (r.cached[0].data || r.cached[1].data)) {
      ReleaseCached(r);  // short of memory: the kept blocks go first
      data = FreshBlock(byteCount, clear);
    }
  }
  if (!data) {
    tMemErr = memFullErr;
  } else if (clear && byteCount >= kLargeBlock) {
    vx::AskForLargePages(data, size_t(byteCount));
  }
  return data;
}

Handle Allocate(Size byteCount, bool clear, bool temporary) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  Size capacity = 0;
  Ptr data = NewBlock(r, byteCount, clear, &capacity);
  if (!data) return nullptr;
  auto* rec = new HandleRec{data, byteCount, capacity, false, temporary};
  Handle h = &rec->data;
  r.handles[h] = rec;
  r.blocks[data] = rec;
  tMemErr = noErr;
  return h;
}

HandleRec* Find(Registry& r, Handle h) {
  auto it = r.handles.find(h);
  return it == r.handles.end() ? nullptr : it->second;
}

}  // namespace

Handle NewHandle(Size byteCount) { return Allocate(byteCount, false, false); }
Handle NewHandleClear(Size byteCount) { return Allocate(byteCount, true, false); }

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
  Handle h = Allocate(byteCount, false, true);
  if (resultCode) *resultCode = h ? noErr : memFullErr;
  return h;
}

Handle TempNewHandleClear(Size byteCount, OSErr* resultCode) {
  Handle h = Allocate(byteCount, true, true);
  if (resultCode) *resultCode = h ? noErr : memFullErr;
  return h;
}

void DisposeHandle(Handle h) {
  if (!h) return;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  HandleRec* rec = Find(r, h);
  if (!rec) {
    tMemErr = nilHandleErr;
    return;
  }
  r.handles.erase(h);
  r.blocks.erase(rec->data);
  ReleaseBlock(r, rec->data, rec->capacity);
  delete rec;
  tMemErr = noErr;
}

Size GetHandleSize(Handle h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  HandleRec* rec = h ? Find(r, h) : nullptr;
  tMemErr = rec ? noErr : nilHandleErr;
  return rec ? rec->size : 0;
}

void SetHandleSize(Handle h, Size newSize) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  HandleRec* rec = h ? Find(r, h) : nullptr;
  if (!rec) {
    tMemErr = nilHandleErr;
    return;
  }
  if (newSize < 0 || (rec->locked && newSize > rec->size) || ShouldFail(r)) {
    tMemErr = memFullErr;
    return;
  }
  if (rec->locked) {
    rec->size = newSize;
    tMemErr = noErr;
    return;
  }
  Ptr data = static_cast<Ptr>(std::realloc(rec->data, newSize ? newSize : 1));
  if (!data) {
    tMemErr = memFullErr;
    return;
  }
  r.blocks.erase(rec->data);
  rec->data = data;
  rec->size = newSize;
  rec->capacity = newSize ? newSize : 1;
  r.blocks[data] = rec;
  tMemErr = noErr;
}

static void SetLocked(Handle h, bool locked) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  HandleRec* rec = h ? Find(r, h) : nullptr;
  tMemErr = rec ? noErr : nilHandleErr;
  if (rec) rec->locked = locked;
}

void HLock(Handle h) { SetLocked(h, true); }
void HLockHi(Handle h) { SetLocked(h, true); }
void HUnlock(Handle h) { SetLocked(h, false); }

bool IsHandleLocked(Handle h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  HandleRec* rec = h ? Find(r, h) : nullptr;
  return rec && rec->locked;
}

Handle RecoverHandle(Ptr p) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = p ? r.blocks.find(p) : r.blocks.end();
  if (it == r.blocks.end()) {
    tMemErr = nilHandleErr;
    return nullptr;
  }
  tMemErr = noErr;
  return &it->second->data;
}

OSErr MemError() { return tMemErr; }

OSErr PtrToHand(const void* src, Handle* h, Size size) {
  *h = NewHandle(size);
  if (!*h) return memFullErr;
  if (size > 0) std::memcpy(**h, src, size);
  return noErr;
}

Size TempFreeMem() {
  Registry& r = Reg();
  {
    std::lock_guard<std::mutex> g(r.lock);
    if (r.tempFree >= 0) return r.tempFree;
  }
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  return static_cast<Size>(si.freeram + si.bufferram) * si.mem_unit;
}

static Ptr AllocatePtr(Size byteCount, bool clear) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  Size capacity = 0;
  Ptr p = NewBlock(r, byteCount, clear, &capacity);
  if (!p) return nullptr;
  r.pointers[p] = capacity;
  tMemErr = noErr;
  return p;
}

Ptr NewPtr(Size byteCount) { return AllocatePtr(byteCount, false); }
Ptr NewPtrClear(Size byteCount) { return AllocatePtr(byteCount, true); }

void DisposePtr(Ptr p) {
  if (!p) return;
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.pointers.find(p);
  if (it == r.pointers.end()) {
    tMemErr = nilHandleErr;  // not ours: leave it alone rather than corrupt the heap
    return;
  }
  const Size capacity = it->second;
  r.pointers.erase(it);
  ReleaseBlock(r, p, capacity);
  tMemErr = noErr;
}

void BlockMoveData(const void* src, void* dst, Size byteCount) {
  if (byteCount > 0) std::memmove(dst, src, byteCount);
}

namespace vx {

void AskForLargePages(void* data, size_t byteCount) {
  const auto start = reinterpret_cast<uintptr_t>(data);
  const auto from = (start + kLargePage - 1) & ~(kLargePage - 1);
  const auto to = (start + uintptr_t(byteCount)) & ~(kLargePage - 1);
  // Advice only: a system without large pages keeps the small ones.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void SetTempFreeMem(Size bytes) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().tempFree = bytes;
}

void ResetTempFreeMem() { SetTempFreeMem(-1); }

bool IsTemporaryHandle(Handle h) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  HandleRec* rec = h ? Find(r, h) : nullptr;
  return rec && rec->temporary;
}

void FailNextAllocations(int count) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().failures = count;
  Reg().successesBeforeFailure = 0;
}

void FailAllocationsAfter(int successes, int count) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().failures = count;
  Reg().successesBeforeFailure = count > 0 ? successes : 0;
}

void ReleaseCachedBlocks() {
  std::lock_guard<std::mutex> g(Reg().lock);
  ReleaseCached(Reg());
}

size_t LiveAllocations() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return Reg().handles.size() + Reg().pointers.size();
}

}  // namespace vx
