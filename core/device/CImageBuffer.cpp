#include "core/device/CImageBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"

namespace {

// Keeps the handle locked for the length of one copy.
class StLockHandle {
 public:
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

bool CImageBuffer::Append(const UInt8* row) {
  if (mRowsHeld >= mCapacity) return false;
  if (mRowBytes > 0) {
    StLockHandle lock(mData);
    std::memcpy(*mData + Size(mRowsHeld) * mRowBytes, row, mRowBytes);
  }
  ++mRowsHeld;
  return true;
}

bool CImageBuffer::Append(const UInt8* rows, UInt32* count) {
  if (mRowsHeld >= mCapacity) return false;
  const UInt32 n = std::min(mCapacity - mRowsHeld, *count);
  if (n > 0 && mRowBytes > 0) {
    StLockHandle lock(mData);
    std::memcpy(*mData + Size(mRowsHeld) * mRowBytes, rows, Size(n) * mRowBytes);
  }
  mRowsHeld += n;
  *count = n;
  return true;
}

void CImageBuffer::Read(UInt8* buffer, UInt32& count) {
  const UInt32 n = std::min(count, mRowsHeld);
  if (n > 0 && mRowBytes > 0) {
    StLockHandle lock(mData);
    std::memcpy(buffer, *mData, Size(n) * mRowBytes);
    DropFront(n);
  } else {
    mRowsHeld -= n;
  }
  count = n;
}

void CImageBuffer::Seek(UInt32 n) {
  n = std::min(n, mRowsHeld);
  if (n == 0) return;
  if (mRowBytes == 0) {
    mRowsHeld -= n;
    return;
  }
  StLockHandle lock(mData);
  DropFront(n);
}

// The rows behind the dropped ones move to the front.
void CImageBuffer::DropFront(UInt32 n) {
  std::memmove(*mData, *mData + Size(n) * mRowBytes, Size(mRowsHeld - n) * mRowBytes);
  mRowsHeld -= n;
}

void CImageBuffer::LockImage() {
  if (mData) HLock(mData);
}

void CImageBuffer::UnlockImage() {
  if (mData) HUnlock(mData);
}

UInt8* CImageBuffer::GetImagePtr() const {
  return mData ? reinterpret_cast<UInt8*>(*mData) : nullptr;
}
