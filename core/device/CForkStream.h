// The data fork of the final-scan spool, which can grow beyond what 32-bit
// positions reach: a file whose data fork is read and written with 64-bit
// positions, and a stream on it. Opening, closing, positioning and sizing
// errors are thrown as LException; PutBytes and GetBytes return the file
// system's error with the count of bytes moved.
#pragma once

#include "platform/classlib/LFile.h"
#include "platform/classlib/LStream.h"

class CFork : public LFile {
 public:
  explicit CFork(const FSSpec& fileSpec) : LFile(fileSpec) {}

  // A new handle with the whole data fork; a fork of 2 GB or more fails
  // with -1, as a handle of it could not be addressed by its readers.
  Handle ReadDataFork() override;
};

class CForkStream : public CFork, public LStream {
 public:
  explicit CForkStream(const FSSpec& fileSpec) : CFork(fileSpec) {}

  // From the end a positive offset counts backwards, as a negative one does.
  void SetMarker(StreamSize offset, EStreamFrom from) override;
  StreamSize GetMarker() const override;
  void GetMarker(SInt64* marker) const { *marker = GetMarker(); }
  void SetLength(StreamSize length) override;
  StreamSize GetLength() const override;
  void GetLength(SInt64* length) const { *length = GetLength(); }
  ExceptionCode PutBytes(const void* buffer, StreamSize& count) override;
  ExceptionCode GetBytes(void* buffer, StreamSize& count) override;
};
