/*
 * Hands each stream operation to a 64-bit fork call on mDataForkRefNum, the reference number of
 * the file half, so file and stream work on the same open fork.
 */
#include "core/device/CForkStream.h"

#include "platform/classlib/LFileStream.h"

Handle CFork::ReadDataFork() {
  long length = 0;
  // The length is tested before the base class reads: 0x7FFFFFFF bytes still pass, one more
  // throws.
  ThrowIfOSErr_(GetEOF(mDataForkRefNum, &length));
  if (length >= 0x80000000L) ThrowOSErr_(-1);
  return LFile::ReadDataFork();
}

void CForkStream::SetMarker(StreamSize offset, EStreamFrom from) {
  vx::ForkSetMarker(mDataForkRefNum, offset, from);
}

StreamSize CForkStream::GetMarker() const { return vx::ForkGetMarker(mDataForkRefNum); }

void CForkStream::SetLength(StreamSize length) { vx::ForkSetLength(mDataForkRefNum, length); }

StreamSize CForkStream::GetLength() const { return vx::ForkGetLength(mDataForkRefNum); }

ExceptionCode CForkStream::PutBytes(const void* buffer, StreamSize& count) {
  return vx::ForkPutBytes(mDataForkRefNum, buffer, count);
}

ExceptionCode CForkStream::GetBytes(void* buffer, StreamSize& count) {
  return vx::ForkGetBytes(mDataForkRefNum, buffer, count);
}
