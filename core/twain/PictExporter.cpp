#include "core/twain/PictExporter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/twain/PackBits.h"
#include "platform/classlib/LException.h"

CImageExporter* CImageExporter::sExporter = nullptr;

CImageExporter::CImageExporter() { sExporter = this; }

CImageExporter::~CImageExporter() {
  if (sExporter == this) sExporter = nullptr;
}

namespace {

// Picture opcodes.
// ICAP_PIXELFLAVOR: 0 is white.
constexpr UInt16 kPixelFlavorVanilla = 1;
constexpr TW_INT16 kPixelTypeRGB = 2;
constexpr UInt16 kOpClipRegion = 0x0001;
constexpr UInt16 kOpVersion = 0x0011;
constexpr UInt16 kVersion2 = 0x02FF;
constexpr UInt16 kOpHeader = 0x0C00;
constexpr SInt16 kExtendedVersion2 = -2;
constexpr UInt16 kOpPackBitsRect = 0x0098;
constexpr UInt16 kOpDirectBitsRect = 0x009A;
constexpr UInt16 kOpEndOfPicture = 0x00FF;
constexpr UInt16 kPixMapFlag = 0x8000;
constexpr UInt16 kSrcCopy = 0;
constexpr UInt16 kRGBDirect = 16;
// Rows shorter than this are stored as they are.
constexpr UInt32 kMinPackedRowBytes = 8;

UInt32 Fixed(UInt32 whole) { return whole << 16; }

UInt32 WholeDpi(const TW_FIX32& fix) {
  long value = fix.Whole + (fix.Frac >= 0x8000 ? 1 : 0);
  return value > 0 ? static_cast<UInt32>(value) : 72;
}

// The write error of the picture file's stream.
OSErr WriteError() { return errno == ENOSPC ? dskFulErr : ioErr; }

}  // namespace

CPictExporter::CPictExporter() = default;

CPictExporter::~CPictExporter() { Release(); }

void CPictExporter::Release() {
  if (mFile) {
    std::fclose(mFile);
    mFile = nullptr;
  }
  if (!mTempPath.empty()) {
    std::remove(mTempPath.c_str());
    mTempPath.clear();
  }
  mPictureOpen = false;
  mBuffer.clear();
  mBuffer.shrink_to_fit();
  mStreamBuffer.clear();
  mStreamBuffer.shrink_to_fit();
}

void CPictExporter::Fail(OSErr err) {
  Release();
  throw LException(err);
}

OSErr CPictExporter::Create(const FSSpec& file, const TW_IMAGEINFO& info,
                            unsigned short pixelFlavor) {
  mInfo = info;
  mPixelFlavor = pixelFlavor;
  const bool rgb = info.PixelType == kPixelTypeRGB;
  const auto width = static_cast<SInt64>(info.ImageWidth);
  const auto length = static_cast<SInt64>(info.ImageLength);
  const bool supported = rgb ? info.BitsPerPixel == 24 : (info.BitsPerPixel == 1 || info.BitsPerPixel == 8);
  if (!supported || width <= 0 || length <= 0 || width > kMaxFrame || length > kMaxFrame) {
    throw LException(paramErr, "a picture cannot hold this image");
  }
  try {
    mBuffer.assign(kOutputBufferBytes, 0);
  } catch (...) {
    throw LException(memFullErr);
  }
  mBufferFill = 0;
  mDepth = rgb ? 32 : static_cast<UInt32>(info.BitsPerPixel);
  mStripWidth = std::min<UInt32>(static_cast<UInt32>(width), kMaxStripBits / mDepth);
  UInt32 stripRowBytes = mDepth == 1 ? (mStripWidth + 7) / 8 : mDepth * mStripWidth / 8;
  mBandHeight = std::min<UInt32>(kBandBytes / stripRowBytes, static_cast<UInt32>(length));
  mRowsDrawn = 0;

  mPath = vx::PathFromFSSpec(file);
  if (mPath.empty()) throw LException(fnfErr, "the picture file's folder is missing");
  mTempPath = mPath + ".part";
  mFile = std::fopen(mTempPath.c_str(), "wb");
  if (!mFile) {
    mTempPath.clear();
    throw LException(WriteError(), "the picture file cannot be made");
  }
  // The stream gathers the output buffer's 8,192-byte writes into few
  // large ones: small writes cost the kernel far more than the copy.
  try {
    mStreamBuffer.resize(kStreamBufferBytes);
  } catch (...) {
    Fail(memFullErr);
  }
  std::setvbuf(mFile, mStreamBuffer.data(), _IOFBF, mStreamBuffer.size());
  static const UInt8 kZeros[522] = {};
  mBytesWritten = 0;
  InternalPutBytes(kZeros, sizeof kZeros);
  mBytesWritten = sizeof kZeros;

  // The picture's start: version 2 with the resolutions, clipped to the frame.
  const auto frameBottom = static_cast<SInt16>(length);
  const auto frameRight = static_cast<SInt16>(width);
  Put16(kOpVersion);
  Put16(kVersion2);
  Put16(kOpHeader);
  Put16(static_cast<UInt16>(kExtendedVersion2));
  Put16(0);
  Put32(Fixed(WholeDpi(info.XResolution)));
  Put32(Fixed(WholeDpi(info.YResolution)));
  PutRect(0, 0, frameBottom, frameRight);
  Put32(0);
  Put16(kOpClipRegion);
  Put16(10);
  PutRect(0, 0, frameBottom, frameRight);
  mPictureOpen = true;
  return noErr;
}

void CPictExporter::PutData(unsigned char* rows, unsigned long rowCount) {
  if (!mPictureOpen) throw LException(paramErr);
  const UInt32 sourceRow =
      static_cast<UInt32>((UInt64(mInfo.BitsPerPixel) * UInt32(mInfo.ImageWidth) + 7) / 8);
  // Rows past the frame have nowhere to go.
  rowCount = std::min<unsigned long>(rowCount, UInt32(mInfo.ImageLength) - mRowsDrawn);
  while (rowCount > 0) {
    UInt32 band = std::min<UInt32>(static_cast<UInt32>(rowCount), mBandHeight);
    RenderingPicture(rows, band);
    rows += UInt64(band) * sourceRow;
    rowCount -= band;
  }
}

void CPictExporter::RenderingPicture(const UInt8* rows, UInt32 rowCount) {
  const auto width = static_cast<UInt32>(mInfo.ImageWidth);
  for (UInt32 left = 0; left < width; left += mStripWidth) {
    PutStrip(rows, rowCount, left, std::min(mStripWidth, width - left));
  }
  mRowsDrawn += rowCount;
}

void CPictExporter::PutStrip(const UInt8* rows, UInt32 rowCount, UInt32 left, UInt32 width) {
  const bool direct = mDepth == 32;
  const UInt32 sourceRow =
      static_cast<UInt32>((UInt64(mInfo.BitsPerPixel) * UInt32(mInfo.ImageWidth) + 7) / 8);
  UInt32 rowBytes = mDepth == 1 ? (width + 7) / 8 : mDepth * width / 8;
  rowBytes = (rowBytes + 1) & ~1u;  // pixel maps have even rows
  const auto hRes = Fixed(WholeDpi(mInfo.XResolution));
  const auto vRes = Fixed(WholeDpi(mInfo.YResolution));

  // Opcodes start on an even byte.
  if (mBytesWritten % 2 != 0) Put8(0);
  Put16(direct ? kOpDirectBitsRect : kOpPackBitsRect);
  if (direct) Put32(0x000000FF);
  Put16(static_cast<UInt16>(rowBytes | kPixMapFlag));
  PutRect(0, 0, static_cast<SInt16>(rowCount), static_cast<SInt16>(width));
  Put16(0);                                                          // version
  Put16(direct ? (rowBytes < kMinPackedRowBytes ? 1 : 4) : 0);       // pack type
  Put32(0);                                                          // pack size
  Put32(hRes);
  Put32(vRes);
  Put16(direct ? kRGBDirect : 0);                // pixel type
  Put16(static_cast<UInt16>(mDepth));            // pixel size
  Put16(direct ? 3 : 1);                         // components
  Put16(static_cast<UInt16>(direct ? 8 : mDepth));  // component size
  Put32(0);                                      // plane bytes
  Put32(0);                                      // colour table (in the record)
  Put32(0);
  if (!direct) {
    // The colour table follows the pixel flavour: flavour 1 makes 0 white.
    const UInt32 entries = 1u << mDepth;
    Put32(0);
    Put16(0);
    Put16(static_cast<UInt16>(entries - 1));
    for (UInt32 i = 0; i < entries; ++i) {
      UInt32 level = i * 0xFFFF / (entries - 1);
      auto grey = static_cast<UInt16>(mPixelFlavor == kPixelFlavorVanilla ? 0xFFFF - level : level);
      Put16(static_cast<UInt16>(i));
      Put16(grey);
      Put16(grey);
      Put16(grey);
    }
  }
  PutRect(0, 0, static_cast<SInt16>(rowCount), static_cast<SInt16>(width));
  PutRect(static_cast<SInt16>(mRowsDrawn), static_cast<SInt16>(left),
          static_cast<SInt16>(mRowsDrawn + rowCount), static_cast<SInt16>(left + width));
  Put16(kSrcCopy);

  for (UInt32 y = 0; y < rowCount; ++y) {
    const UInt8* source = rows + UInt64(y) * sourceRow;
    if (direct && rowBytes >= kMinPackedRowBytes) {
      // Components one after the other: red, green, blue.
      mRow.resize(3 * width);
      SplitRgbRow(source + 3 * left, width, mRow.data());
      PutPackedRow(mRow.data(), 3 * width);
      continue;
    }
    mRow.assign(rowBytes, 0);
    if (direct) {
      for (UInt32 x = 0; x < width; ++x) std::memcpy(&mRow[4 * x + 1], source + 3 * (left + x), 3);
    } else if (mDepth == 8) {
      std::memcpy(mRow.data(), source + left, width);
    } else {
      // Strips of 1-bit rows start on a byte: the strip width is a multiple
      // of 8 but for the last.
      std::memcpy(mRow.data(), source + left / 8, (width + 7) / 8);
      if (width % 8 != 0) mRow[width / 8] &= static_cast<UInt8>(0xFF << (8 - width % 8));
    }
    if (rowBytes < kMinPackedRowBytes) {
      PutPicSelf(mRow.data(), rowBytes);
    } else {
      PutPackedRow(mRow.data(), rowBytes);
    }
  }
}

void CPictExporter::PutPackedRow(const UInt8* row, UInt32 rowBytes) {
  const UInt32 header = rowBytes > 250 ? 2 : 1;
  const UInt32 room = PackedRowRoom(rowBytes);
  if (kOutputBufferBytes - mBufferFill >= header + room) {
    // Packed straight into the output buffer, the length put in front.
    UInt8* at = mBuffer.data() + mBufferFill;
    const UInt32 packed = PackBitsRow(row, rowBytes, at + header);
    if (header == 2) *at++ = static_cast<UInt8>(packed >> 8);
    *at = static_cast<UInt8>(packed);
    mBufferFill += header + packed;
    mBytesWritten += header + packed;
    return;
  }
  if (mPacked.size() < room) mPacked.resize(room);
  const UInt32 packed = PackBitsRow(row, rowBytes, mPacked.data());
  if (header == 2) {
    Put16(static_cast<UInt16>(packed));
  } else {
    Put8(static_cast<UInt8>(packed));
  }
  PutPicSelf(mPacked.data(), packed);
}

void CPictExporter::Put16(UInt16 value) {
  UInt8 bytes[2] = {UInt8(value >> 8), UInt8(value)};
  PutPicSelf(bytes, 2);
}

void CPictExporter::Put32(UInt32 value) {
  UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  PutPicSelf(bytes, 4);
}

void CPictExporter::PutRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
  Put16(UInt16(top));
  Put16(UInt16(left));
  Put16(UInt16(bottom));
  Put16(UInt16(right));
}

void CPictExporter::PutPicSelf(const void* data, UInt32 count) {
  InternalPutBytes(data, count);
  mBytesWritten += count;
}

void CPictExporter::InternalPutBytes(const void* data, UInt32 count) {
  const auto* bytes = static_cast<const UInt8*>(data);
  while (count > 0) {
    UInt32 room = kOutputBufferBytes - mBufferFill;
    UInt32 n = std::min(room, count);
    std::memcpy(mBuffer.data() + mBufferFill, bytes, n);
    mBufferFill += n;
    bytes += n;
    count -= n;
    if (mBufferFill == kOutputBufferBytes) FlushBuffer();
  }
}

void CPictExporter::FlushBuffer() {
  if (mBufferFill == 0) return;
  if (!mFile || std::fwrite(mBuffer.data(), 1, mBufferFill, mFile) != mBufferFill) {
    Fail(WriteError());
  }
  mBufferFill = 0;
}

void CPictExporter::Terminate() {
  if (!mPictureOpen) throw LException(paramErr);
  if (mRowsDrawn != UInt32(mInfo.ImageLength)) {
    // A picture with rows missing is not the image.
    Fail(paramErr);
  }
  if (mBytesWritten % 2 != 0) Put8(0);
  Put16(kOpEndOfPicture);
  FlushBuffer();
  UInt8 head[10] = {UInt8(mBytesWritten >> 8), UInt8(mBytesWritten), 0, 0, 0, 0,
                    UInt8(mInfo.ImageLength >> 8), UInt8(mInfo.ImageLength),
                    UInt8(mInfo.ImageWidth >> 8), UInt8(mInfo.ImageWidth)};
  if (std::fseek(mFile, kHeaderBytes, SEEK_SET) != 0 ||
      std::fwrite(head, 1, sizeof head, mFile) != sizeof head || std::fflush(mFile) != 0) {
    // The stream's last writes go out here.
    Fail(WriteError());
  }
  int closed = std::fclose(mFile);
  mFile = nullptr;
  if (closed != 0) Fail(WriteError());
  if (std::rename(mTempPath.c_str(), mPath.c_str()) != 0) Fail(ioErr);
  mTempPath.clear();
  mPictureOpen = false;
  mBuffer.clear();
  mBuffer.shrink_to_fit();
  mStreamBuffer.clear();
  mStreamBuffer.shrink_to_fit();
}
