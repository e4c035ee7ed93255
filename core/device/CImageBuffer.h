// The row buffer of a final scan: a bounded first-in, first-out store of
// rows of one length between the scan thread, which appends finished rows,
// and the memory transfer, which takes them out. The held rows always lie
// together, the oldest first at GetImagePtr, so the transfer can rotate them
// in place. Taking rows moves nothing: the held rows go back to the store's
// start only when an append finds no room behind them and they are no more
// than the rows freed before them (in a store of under 16 rows, always), so
// a row moves about once at most, not at every read. Until then an append
// answers full.
//
// The two threads are cooperative and neither yields inside a call, so each
// call is whole with respect to the other; no lock is taken.
#pragma once

#include "platform/MacTypes.h"

class CImageBuffer {
 public:
  // Room for rows rows of rowBytes bytes, from temporary memory when it can
  // be had. Throws LException with the memory error (-108 when none is
  // given) when neither zone has the room.
  CImageBuffer(UInt32 rowBytes, UInt32 rows);
  ~CImageBuffer();
  CImageBuffer(const CImageBuffer&) = delete;
  CImageBuffer& operator=(const CImageBuffer&) = delete;

  // One row: false when full.
  bool Append(const UInt8* row);
  // Up to *count rows: false when full (count unchanged); else as many as
  // fit behind the held rows, and count becomes that number.
  bool Append(const UInt8* rows, UInt32* count);
  // Up to count of the oldest rows into buffer; count becomes what was
  // copied (0 when empty).
  void Read(UInt8* buffer, UInt32& count);
  // Drops up to n of the oldest rows.
  void Seek(UInt32 n);

  void LockImage();
  void UnlockImage();
  // The first held row, or null without storage.
  UInt8* GetImagePtr() const;
  UInt32 GetCurrentPos() const { return mRowsHeld; }
  UInt32 GetRowBytes() const { return mRowBytes; }
  UInt32 GetCapacity() const { return mCapacity; }
  // Whether an append would answer full now: the held rows are all the
  // store takes until some are taken out.
  bool IsFull() const;

 private:
  // Rows that fit behind the held ones, after moving them to the front
  // when that is due.
  UInt32 Room();
  void DropFront(UInt32 n);
  UInt8* Row(UInt32 index) const {
    return reinterpret_cast<UInt8*>(*mData) + Size(index) * mRowBytes;
  }

  Handle mData = nullptr;
  UInt32 mRowBytes;
  UInt32 mCapacity;
  UInt32 mFirst = 0;  // the store's index of the oldest held row
  UInt32 mRowsHeld = 0;
};
