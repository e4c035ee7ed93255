/*
 * Keeps rows in one relocatable block as a window that starts at mFirst and is mRowsHeld rows
 * long. Both appends ask Room for space first, which may slide the window to the front; Read and
 * Seek only advance its start through DropFront. A pointer from GetImagePtr therefore goes stale
 * at the next append or read.
 */
#include "core/device/CImageBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"

namespace {

// Keeps the handle locked for the length of one copy.
class StLockHandle {
 public:
  // The earlier lock state is kept so that a copy made between LockImage and UnlockImage does not
  // unlock the block early.
  explicit StLockHandle(Handle h) : h_(h), wasLocked_(IsHandleLocked(h)) { HLock(h_); }
  ~StLockHandle() {
    if (!wasLocked_) HUnlock(h_);
  }
  StLockHandle(const StLockHandle&) = delete;
  StLockHandle& operator=(const StLockHandle&) = delete;

 private:
  Handle h_;
  bool wasLocked_;
};

}  // namespace

CImageBuffer::CImageBuffer(UInt32 rowBytes, UInt32 rows) : mRowBytes(rowBytes), mCapacity(rows) {
  const Size bytes = Size(rowBytes) * Size(rows);
  OSErr err = noErr;
  mData = TempNewHandle(bytes, &err);
  if (!mData) mData = NewHandle(bytes);
  if (!mData) {
    err = MemError();
    throw LException(err != noErr ? ExceptionCode(err) : ExceptionCode(memFullErr));
  }
}

CImageBuffer::~CImageBuffer() { DisposeHandle(mData); }

// A store this small is compacted whenever it runs out of room: a transfer
// may wait for 8 rows together (a 1-bit strip), and without compaction the
// held rows might be fewer.
constexpr UInt32 kAlwaysCompactBelow = 16;

UInt32 CImageBuffer::Room() {
  if (mRowsHeld == 0) mFirst = 0;
  const UInt32 end = mFirst + mRowsHeld;
  if (end < mCapacity || mFirst == 0) return mCapacity - end;
  // With 100 rows of capacity, 60 held from row 40 answer 0. Once 10 more are taken, 50 are held
  // from row 50, so they move to the front and 50 rows are free.
  if (mRowsHeld > mFirst && mCapacity >= kAlwaysCompactBelow) return 0;
  if (mRowBytes > 0) {
    StLockHandle lock(mData);
    // In a small store the old and new places can overlap, hence memmove.
    std::memmove(Row(0), Row(mFirst), Size(mRowsHeld) * mRowBytes);
  }
  mFirst = 0;
  return mCapacity - mRowsHeld;
}

// Repeats the tests of Room without moving rows, so the two must be changed together.
bool CImageBuffer::IsFull() const {
  if (mRowsHeld == 0) return mCapacity == 0;
  if (mFirst + mRowsHeld < mCapacity || mFirst == 0) return mFirst + mRowsHeld == mCapacity;
  return mRowsHeld > mFirst && mCapacity >= kAlwaysCompactBelow;
}

bool CImageBuffer::Append(const UInt8* row) {
  if (Room() == 0) return false;
  if (mRowBytes > 0) {
    StLockHandle lock(mData);
    std::memcpy(Row(mFirst + mRowsHeld), row, mRowBytes);
  }
  ++mRowsHeld;
  return true;
}

bool CImageBuffer::Append(const UInt8* rows, UInt32* count) {
  const UInt32 room = Room();
  if (room == 0) return false;
  const UInt32 n = std::min(room, *count);
  if (n > 0 && mRowBytes > 0) {
    StLockHandle lock(mData);
    std::memcpy(Row(mFirst + mRowsHeld), rows, Size(n) * mRowBytes);
  }
  mRowsHeld += n;
  *count = n;
  return true;
}

void CImageBuffer::Read(UInt8* buffer, UInt32& count) {
  const UInt32 n = std::min(count, mRowsHeld);
  if (n > 0 && mRowBytes > 0) {
    StLockHandle lock(mData);
    std::memcpy(buffer, Row(mFirst), Size(n) * mRowBytes);
  }
  DropFront(n);
  count = n;
}

void CImageBuffer::Seek(UInt32 n) { DropFront(std::min(n, mRowsHeld)); }

void CImageBuffer::DropFront(UInt32 n) {
  mRowsHeld -= n;
  // An emptied store starts again at row 0, which spares a later move.
  mFirst = mRowsHeld == 0 ? 0 : mFirst + n;
}

void CImageBuffer::LockImage() {
  if (mData) HLock(mData);
}

void CImageBuffer::UnlockImage() {
  if (mData) HUnlock(mData);
}

UInt8* CImageBuffer::GetImagePtr() const { return mData ? Row(mFirst) : nullptr; }
