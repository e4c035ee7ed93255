#include "core/twain/TiffExporter.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdio>

#include "platform/classlib/LException.h"

namespace {

// ICAP_PIXELFLAVOR 1: a sample of 0 is white.
constexpr unsigned short kPixelFlavorVanilla = 1;
// Past this a classic TIFF's 32-bit offsets do not reach.
constexpr UInt64 kClassicTiffBytes = 0xF0000000;

OSErr WriteError() { return errno == ENOSPC ? dskFulErr : ioErr; }

UInt64 RowBytes(const TW_IMAGEINFO& info) {
  return (UInt64(UInt32(info.BitsPerPixel)) * UInt32(info.ImageWidth) + 7) / 8;
}

}  // namespace

CTiffExporter::~CTiffExporter() { Release(); }

void CTiffExporter::Release() {
  if (mTiff) {
    TIFFClose(mTiff);
    mTiff = nullptr;
  }
  if (!mTempPath.empty()) {
    std::remove(mTempPath.c_str());
    mTempPath.clear();
  }
}

void CTiffExporter::Fail(OSErr err) {
  Release();
  throw LException(err);
}

OSErr CTiffExporter::Create(const FSSpec& file, const TW_IMAGEINFO& info,
                            unsigned short pixelFlavor) {
  mInfo = info;
  const UInt32 samples = info.PixelType == TWPT_RGB ? 3 : 1;
  const auto bits = static_cast<UInt32>(info.BitsPerSample[0]);
  const bool depthHeld = info.PixelType == TWPT_BW ? bits == 1 : (bits == 8 || bits == 16);
  if (!depthHeld || UInt32(info.SamplesPerPixel) != samples ||
      UInt32(info.BitsPerPixel) != bits * samples || info.ImageWidth <= 0 ||
      info.ImageLength <= 0) {
    throw LException(paramErr, "a TIFF file cannot hold this image");
  }
  mPath = vx::PathFromFSSpec(file);
  if (mPath.empty()) throw LException(fnfErr, "the image file's folder is missing");
  mTempPath = mPath + ".part";
  const bool big = RowBytes(info) * UInt32(info.ImageLength) > kClassicTiffBytes;
  errno = 0;
  mTiff = TIFFOpen(mTempPath.c_str(), big ? "w8" : "w");
  if (!mTiff) {
    OSErr err = WriteError();
    std::remove(mTempPath.c_str());
    mTempPath.clear();
    throw LException(err, "the image file cannot be made");
  }
  const bool grey = samples == 1;
  TIFFSetField(mTiff, TIFFTAG_IMAGEWIDTH, UInt32(info.ImageWidth));
  TIFFSetField(mTiff, TIFFTAG_IMAGELENGTH, UInt32(info.ImageLength));
  TIFFSetField(mTiff, TIFFTAG_SAMPLESPERPIXEL, UInt16(samples));
  TIFFSetField(mTiff, TIFFTAG_BITSPERSAMPLE, UInt16(bits));
  TIFFSetField(mTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(mTiff, TIFFTAG_PHOTOMETRIC,
               !grey                                ? PHOTOMETRIC_RGB
               : pixelFlavor == kPixelFlavorVanilla ? PHOTOMETRIC_MINISWHITE
                                                    : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(mTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(mTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(mTiff, TIFFTAG_XRESOLUTION,
               double(info.XResolution.Whole) + info.XResolution.Frac / 65536.0);
  TIFFSetField(mTiff, TIFFTAG_YRESOLUTION,
               double(info.YResolution.Whole) + info.YResolution.Frac / 65536.0);
  TIFFSetField(mTiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(mTiff, 0));
  mRowsWritten = 0;
  return noErr;
}

void CTiffExporter::PutData(unsigned char* rows, unsigned long rowCount) {
  if (!mTiff) throw LException(paramErr);
  const UInt64 rowBytes = RowBytes(mInfo);
  // Rows past the image's length have nowhere to go.
  for (unsigned long y = 0; y < rowCount && mRowsWritten < UInt32(mInfo.ImageLength); ++y) {
    errno = 0;
    if (TIFFWriteScanline(mTiff, rows + y * rowBytes, mRowsWritten, 0) != 1) Fail(WriteError());
    ++mRowsWritten;
  }
}

void CTiffExporter::Terminate() {
  if (!mTiff) throw LException(paramErr);
  // A file with rows missing is not the image.
  if (mRowsWritten != UInt32(mInfo.ImageLength)) Fail(paramErr);
  errno = 0;
  if (TIFFFlush(mTiff) != 1) Fail(WriteError());
  TIFFClose(mTiff);
  mTiff = nullptr;
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0) Fail(ioErr);
  mTempPath.clear();
}
