// A stream on a file's data fork: the marker and length are the fork's
// own, positions are 64-bit. Positioning and sizing errors are thrown as
// LException; PutBytes and GetBytes return the file system's error (eofErr
// when a read runs out) so that a caller can tell a short read from a
// failure. The fork must be open (OpenDataFork) before the stream is used;
// on a closed fork every call fails with rfNumErr.
#pragma once

#include "platform/classlib/LFile.h"
#include "platform/classlib/LStream.h"

class LFileStream : public LFile, public LStream {
 public:
  LFileStream() = default;
  explicit LFileStream(const FSSpec& fileSpec) : LFile(fileSpec) {}

  // From the end a positive offset counts backwards, as a negative one does.
  void SetMarker(StreamSize offset, EStreamFrom from) override;
  StreamSize GetMarker() const override;
  void SetLength(StreamSize length) override;
  StreamSize GetLength() const override;
  ExceptionCode PutBytes(const void* buffer, StreamSize& count) override;
  ExceptionCode GetBytes(void* buffer, StreamSize& count) override;
};

namespace vx {

// The stream operations on an open data fork, shared by the file streams.
void ForkSetMarker(SInt16 refNum, StreamSize offset, EStreamFrom from);
StreamSize ForkGetMarker(SInt16 refNum);
void ForkSetLength(SInt16 refNum, StreamSize length);
StreamSize ForkGetLength(SInt16 refNum);
ExceptionCode ForkPutBytes(SInt16 refNum, const void* buffer, StreamSize& count);
ExceptionCode ForkGetBytes(SInt16 refNum, void* buffer, StreamSize& count);

}  // namespace vx
