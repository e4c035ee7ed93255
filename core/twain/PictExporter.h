// The picture exporter of the file and native transfers: writes a version 2
// picture file (a 512-byte header, the picture size and frame, then the
// opcodes) from rows handed over block by block, never holding the image.
// Rows are cut into bands of at most 2 MB and vertical strips at most
// 16,383 bits wide; each band and strip becomes one pixel-copy opcode, and
// the opcodes stream to the file through an 8,192-byte buffer.
//
// The file is written under a temporary name beside the target and takes
// the target's name only when Terminate has written it whole: an exporter
// deleted before that leaves the target as it was.
//
// One exporter exists at a time (GetExporter); it is used on the host's
// thread only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/twain/Twain.h"
#include "platform/MacTypes.h"
#include "platform/files/Files.h"

class CImageExporter {
 public:
  CImageExporter();
  virtual ~CImageExporter();
  CImageExporter(const CImageExporter&) = delete;
  CImageExporter& operator=(const CImageExporter&) = delete;

  // The exporter being written, or null.
  static CImageExporter* GetExporter() { return sExporter; }

  // Prepares the file for an image: 0. Throws LException when the file's
  // format cannot hold the image or the file cannot be made.
  virtual OSErr Create(const FSSpec& file, const TW_IMAGEINFO& info,
                       unsigned short pixelFlavor) = 0;
  // Writes rowCount rows, each (bits per pixel x width + 7) / 8 bytes.
  virtual void PutData(unsigned char* rows, unsigned long rowCount) = 0;
  // Finishes the file and gives it its name; throws LException when it
  // cannot, the target then staying as it was.
  virtual void Terminate() = 0;

 protected:
  TW_IMAGEINFO mInfo{};

 private:
  static CImageExporter* sExporter;
};

class CPictExporter : public CImageExporter {
 public:
  // The largest width or length a picture frame holds.
  static constexpr UInt32 kMaxFrame = 32767;
  static constexpr UInt32 kOutputBufferBytes = 8192;
  static constexpr UInt32 kBandBytes = 2097152;
  static constexpr UInt32 kMaxStripBits = 16383;
  static constexpr UInt32 kHeaderBytes = 512;
  static constexpr UInt32 kStreamBufferBytes = 262144;

  CPictExporter();
  ~CPictExporter() override;

  // Prepares the file and the picture: 0. Throws LException: paramErr for
  // an image a picture cannot hold (more than 8 bits per sample, a size of 0
  // or above kMaxFrame), the file's error, or -108.
  OSErr Create(const FSSpec& file, const TW_IMAGEINFO& info, unsigned short pixelFlavor) override;
  // Draws rowCount rows, each (bits per pixel x width + 7) / 8 bytes, at
  // most one band at a time. Throws LException when the file cannot be
  // written.
  void PutData(unsigned char* rows, unsigned long rowCount) override;
  // Ends the picture, writes its size and frame, and gives the file its
  // name. Throws LException when the file cannot be finished; the target
  // then stays as it was.
  void Terminate() override;

  UInt32 GetDepth() const { return mDepth; }
  UInt32 GetStripWidth() const { return mStripWidth; }
  UInt32 GetBandHeight() const { return mBandHeight; }
  UInt32 GetRowsDrawn() const { return mRowsDrawn; }
  UInt32 GetBytesWritten() const { return mBytesWritten; }

 private:
  void RenderingPicture(const UInt8* rows, UInt32 rowCount);
  void PutStrip(const UInt8* rows, UInt32 rowCount, UInt32 left, UInt32 width);
  void PutPicSelf(const void* data, UInt32 count);
  void InternalPutBytes(const void* data, UInt32 count);
  void Put8(UInt8 value) { PutPicSelf(&value, 1); }
  void Put16(UInt16 value);
  void Put32(UInt32 value);
  void PutRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right);
  void PutPackedRow(const UInt8* row, UInt32 rowBytes);
  void FlushBuffer();
  void Fail(OSErr err);
  void Release();

  std::vector<UInt8> mBuffer;
  UInt32 mBufferFill = 0;
  UInt32 mBandHeight = 0;
  UInt32 mStripWidth = 0;
  UInt32 mDepth = 0;
  UInt32 mRowsDrawn = 0;
  UInt32 mBytesWritten = 0;
  UInt16 mPixelFlavor = 0;
  std::vector<UInt8> mRow;          // one strip row, as the offscreen holds it
  std::vector<UInt8> mPacked;       // one packed row, where the output buffer has no room
  std::vector<char> mStreamBuffer;  // the file stream's buffer
  std::FILE* mFile = nullptr;
  std::string mPath;
  std::string mTempPath;
  bool mPictureOpen = false;
};
