// The band store of a rotated memory transfer: the controller turns each
// strip of the image in memory and appends it here; the store keeps the
// strips in the temporary file "~VXRot.tmp" and reads the turned image back
// in the host's row order. The file lives exactly as long as the object.
// Used by the main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/MacTypes.h"

class LFileStream;

struct SBandRect {
  UInt32 lines;
  UInt32 bytesPerLine;
};

class CRotateBand {
 public:
  struct SRotInf {
    UInt32 lines;
    UInt32 bytesPerLine;
    UInt64 position;  // of the band's first byte in the file
  };

  // The rotations, as ICAP_ORIENTATION gives them.
  enum : UInt32 { kRotate90 = 1, kRotate180 = 2, kRotate270 = 3 };

  // Opens an empty band file in the folder (volume, directory), creating it
  // when missing. The first band is not stored. Throws LException when the
  // file cannot be made, opened or emptied.
  CRotateBand(const SBandRect& first, UInt32 mode, SInt16 volume, SInt32 directory);
  // Closes and deletes the band file.
  virtual ~CRotateBand();
  CRotateBand(const CRotateBand&) = delete;
  CRotateBand& operator=(const CRotateBand&) = delete;

  // Stores a band (already turned) at the end of the file: 0, or the write
  // error; a band that was not written whole is not listed. An empty band
  // stores nothing.
  virtual OSErr Append(const SBandRect& band, UInt8* data);
  // Output rows [start, start + count) into buffer, rowBytes apart: 0, or
  // the error of the file or paramErr when the rows are not all stored.
  virtual OSErr Read(SInt32 start, SInt32 count, SInt32 rowBytes, UInt8* buffer);

  UInt32 GetMode() const { return mMode; }
  const std::vector<SRotInf>& GetBands() const { return mBands; }

  static const UInt8 sRotFileName[];

 private:
  OSErr ReadSideBySide(SInt32 start, SInt32 count, SInt32 rowBytes, UInt8* buffer, bool lastFirst);
  OSErr ReadUpsideDown(SInt32 start, SInt32 count, UInt8* buffer);
  OSErr ReadAt(UInt64 position, UInt8* buffer, UInt64 bytes);

  std::unique_ptr<LFileStream> mFile;
  UInt32 mMode;
  std::vector<SRotInf> mBands;
};
