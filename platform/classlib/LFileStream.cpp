/*
 * Maps the stream operations onto the file calls for an open fork. The free functions do the work
 * on a reference number, and the LFileStream methods pass them the data fork's number.
 */
#include "platform/classlib/LFileStream.h"

namespace vx {

void ForkSetMarker(SInt16 refNum, StreamSize offset, EStreamFrom from) {
  SInt16 mode = fsFromStart;
  if (from == streamFrom_End) {
    mode = fsFromLEOF;
    // The file system wants an offset at or before the end, so 10 and -10 both mean ten bytes
    // before it.
    if (offset > 0) offset = -offset;
  } else if (from == streamFrom_Marker) {
    mode = fsFromMark;
  }
  // The offset is taken with its sign from the start and from the marker, so a negative one moves
  // back from the marker.
  ThrowIfOSErr_(SetFPos(refNum, mode, long(offset)));
}

StreamSize ForkGetMarker(SInt16 refNum) {
  long mark = 0;
  ThrowIfOSErr_(GetFPos(refNum, &mark));
  return mark;
}

void ForkSetLength(SInt16 refNum, StreamSize length) {
  ThrowIfOSErr_(SetEOF(refNum, long(length)));
}

StreamSize ForkGetLength(SInt16 refNum) {
  long length = 0;
  ThrowIfOSErr_(GetEOF(refNum, &length));
  return length;
}

ExceptionCode ForkPutBytes(SInt16 refNum, const void* buffer, StreamSize& count) {
  long n = long(count);
  OSErr err = FSWrite(refNum, &n, buffer);
  // After these two errors nothing was transferred, so the count is forced to 0. After others it
  // is what really moved: asking for 100 bytes with 30 left gives 30 and eofErr.
  count = err == rfNumErr || err == paramErr ? 0 : n;
  return err;
}

ExceptionCode ForkGetBytes(SInt16 refNum, void* buffer, StreamSize& count) {
  long n = long(count);
  OSErr err = FSRead(refNum, &n, buffer);
  count = err == rfNumErr || err == paramErr ? 0 : n;
  return err;
}

}  // namespace vx

void LFileStream::SetMarker(StreamSize offset, EStreamFrom from) {
  vx::ForkSetMarker(mDataForkRefNum, offset, from);
}

StreamSize LFileStream::GetMarker() const { return vx::ForkGetMarker(mDataForkRefNum); }

void LFileStream::SetLength(StreamSize length) { vx::ForkSetLength(mDataForkRefNum, length); }

StreamSize LFileStream::GetLength() const { return vx::ForkGetLength(mDataForkRefNum); }

ExceptionCode LFileStream::PutBytes(const void* buffer, StreamSize& count) {
  return vx::ForkPutBytes(mDataForkRefNum, buffer, count);
}

ExceptionCode LFileStream::GetBytes(void* buffer, StreamSize& count) {
  return vx::ForkGetBytes(mDataForkRefNum, buffer, count);
}
