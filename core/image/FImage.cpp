// The final-scan band object: loading a band and its whole-band steps.
#include "core/image/FImage.h"

#include <algorithm>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/base/OrvelParam.h"
#include "core/base/ShowMessage.h"
#include "core/image/ColorMasking.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"

// Keeps one band's pixels together with their size, depth and resolutions, and applies the
// whole-band steps of a final scan to them. SetFImage or AdoptFImage loads the band first; the
// steps then hand mData to UImage, the colour matcher or a filter module. Some work in place,
// others write a new block that takes the old one's place along with its new depth, row bytes or
// size. The steps rely on those fields matching the pixels. The reference count spans all images,
// so that only the last one to go cancels the filter modules.
CRefCount FImage::sReference;

namespace {

// Bytes that one pixel takes in a band, with 0 for a depth that is none of the five codes; callers
// use that 0 as the test for an unknown depth. Black-and-white counts as one byte, like gray.
UInt32 BytesPerPixelOf(UInt32 depth) {
  switch (depth) {
    case kDepthBW:
    case kDepthGray:
      return 1;
    case kDepthGray16:
      return 2;
    case kDepthRGB:
      return 3;
    case kDepthRGB48:
      return 6;
    default:
      return 0;
  }
}

OSErr NoMemory() {
  ShowMessage(memFullErr, nullptr, false, true);
  return memFullErr;
}

}  // namespace

FImage::FImage() {
  mParam = new COrvelParam;
  mParamData = COrvelParam::GetData();
  mParamSize = COrvelParam::GetDataSize();
  sReference.AddRef();
  if (!mParamData) {
    // Only a load that ran out of memory is a memory problem: a missing or
    // damaged container is named as such.
    const OSErr err = ShowParamLoadError(COrvelParam::GetError(), true);
    // The destructor does not run for an object whose constructor throws, so the parameter object
    // and the reference taken above are given back by hand.
    delete mParam;
    sReference.Release();
    throw LException(err);
  }
}

FImage::~FImage() {
  // The modules' cancel entries are not tied to one image, so they are called only when no other
  // image is left. Either entry may be absent.
  if (sReference.Release() <= 0) {
    sReference.Clear();
    SFilterModules& m = FilterModules();
    if (m.Murl2Cancel) m.Murl2Cancel();
    if (m.MoireCancel) m.MoireCancel();
  }
  kDisposePtr(mData);
  delete mParam;
}

void FImage::SetDepth(UInt32 depth) {
  mDepth = depth;
  // An unknown depth is stored in mDepth but leaves the previous bytes per pixel standing.
  if (UInt32 b = BytesPerPixelOf(depth)) mBytesPerPixel = b;
}

OSErr FImage::SetFImage(UInt32 width, UInt32 height, UInt32 rowBytes, UInt32 depth,
                        const void* data, UInt32 xResolution, UInt32 yResolution) {
  mWidth = width;
  mHeight = height;
  mRowBytes = rowBytes;
  mXResolution = xResolution;
  mYResolution = yResolution;
  SetDepth(depth);
  return SetImage(data, height * rowBytes);
}

void FImage::AdoptFImage(UInt32 width, UInt32 height, UInt32 rowBytes, UInt32 depth, Ptr data,
                         UInt32 xResolution, UInt32 yResolution) {
  mWidth = width;
  mHeight = height;
  mXResolution = xResolution;
  mYResolution = yResolution;
  Replace(data, depth, rowBytes);
}

OSErr FImage::SetImage(const void* data, UInt32 size) {
  // The old block goes before the new one is made, so data must not point into this image's own
  // pixels. With size 0 or without memory the image is left with no block, while width, height and
  // row bytes keep the values the caller set.
  kDisposePtr(mData);
  mData = nullptr;
  if (size == 0) return noErr;
  mData = data ? kNewPtrUncleared(size) : kNewPtr(size);  // a copy overwrites it whole
  if (!mData) return NoMemory();
  if (data) std::memcpy(mData, data, size);
  return noErr;
}

// Describes the band for UImage without copying it: data points at mData itself and is stale as
// soon as Replace or SetImage runs. For an unknown depth bitsPerPixel stays 0.
SImageParam FImage::MakeImageParam() const {
  SImageParam p{};
  if (BytesPerPixelOf(mDepth)) p.bitsPerPixel = mDepth;
  p.width = mWidth;
  p.height = mHeight;
  p.rowBytes = mRowBytes;
  p.data = mData;
  return p;
}

void FImage::Replace(Ptr data, UInt32 depth, UInt32 rowBytes) {
  // Frees the pixels that an earlier MakeImageParam view points at, so callers finish reading the
  // source before they come here. Width and height are not touched.
  kDisposePtr(mData);
  mData = data;
  SetDepth(depth);
  mRowBytes = rowBytes;
}

OSErr FImage::DoApplyGammaAnd8bitTo16bit(const UInt16* r, const UInt16* g, const UInt16* b) {
  if (mDepth != kDepthGray && mDepth != kDepthRGB) return NoMemory();
  // Doubling turns 8 into 16 and 24 into 48, the matching 16-bit code with the same channels. The
  // new rows carry no padding: 100 colour pixels take 600 bytes. Until Replace runs the band is
  // unchanged, so a failed conversion leaves it as it was.
  const UInt32 depth = mDepth * 2;
  const SImageParam p = MakeImageParam();
  Ptr out = UImage::DoApplyGammaAnd8bitTo16bit(&p, r, g, b, nullptr);
  if (!out) return NoMemory();
  Replace(out, depth, mWidth * BytesPerPixelOf(depth));
  return noErr;
}

OSErr FImage::Do8bitTo16bit() {
  if (mDepth != kDepthGray && mDepth != kDepthRGB) return NoMemory();
  const UInt32 depth = mDepth * 2;
  const SImageParam p = MakeImageParam();
  Ptr out = UImage::Do8bitTo16bit(&p, nullptr);
  if (!out) return NoMemory();
  Replace(out, depth, mWidth * BytesPerPixelOf(depth));
  return noErr;
}

OSErr FImage::Do16bitTo8bit() {
  if (mDepth != kDepthGray16 && mDepth != kDepthRGB48) return NoMemory();
  const UInt32 depth = mDepth / 2;
  const SImageParam p = MakeImageParam();
  Ptr out = UImage::Do16bitTo8bit(&p, true);
  if (!out) return NoMemory();
  Replace(out, depth, mWidth * BytesPerPixelOf(depth));
  return noErr;
}

OSErr FImage::DoApply16bitUserGamma(const UInt16* r, const UInt16* g, const UInt16* b) {
  if (!Is16bitMode()) return noErr;
  const SImageParam p = MakeImageParam();
  UImage::DoApply16bitUserGamma(&p, r, g, b);
  return noErr;
}

OSErr FImage::DoApply16bitUserGamma(const UInt16* r, const UInt16* g, const UInt16* b,
                                    const UInt16* tr, const UInt16* tg, const UInt16* tb) {
  if (!Is16bitMode()) return noErr;
  const SImageParam p = MakeImageParam();
  UImage::DoApply16bitUserGamma(&p, r, g, b, tr, tg, tb);
  return noErr;
}

OSErr FImage::DoMaskingImage(const SMasking* masking) {
  const SImageParam p = MakeImageParam();
  UImage::DoMaskingImage(&p, masking);
  return noErr;
}

OSErr FImage::DoColorToGray(UInt8 greenOnly) {
  if (!IsColor()) return noErr;
  const UInt32 depth = mDepth == kDepthRGB ? kDepthGray : kDepthGray16;
  const UInt32 rowBytes = mWidth * BytesPerPixelOf(depth);
  // The extra byte keeps the request above zero for a band without rows.
  Ptr out = kNewPtr(rowBytes * mHeight + 1);
  if (!out) return memFullErr;
  const SImageParam source = MakeImageParam();
  SImageParam destination{depth, mWidth, mHeight, rowBytes, out};
  UImage::DoColorToGray(&source, &destination, greenOnly);
  Replace(out, depth, rowBytes);
  return noErr;
}

OSErr FImage::DoColorSync(CMWorldRef world) {
  if (!IsColor()) return noErr;
  // A gray band has already passed above, so a missing colour world is an error only where there
  // are colours to match.
  if (!world) return kCMMMatchFailed;
  return cmm_MatchRows(world, mData, mWidth, mHeight, mRowBytes, mDepth);
}

OSErr FImage::DoMurl2(const UInt8* deviceName, UInt32 bandCount, UInt32 bandIndex, UInt8 mode,
                      UInt16 documentType) {
  SFilterModules& m = FilterModules();
  if (!m.Murl2BandHeight || !m.Murl2Execute) return kErrFilterModuleMissing;
  // The modules answer in their own status bytes; only their out-of-memory status is translated,
  // and the others pass through as they are.
  const auto status = [](UInt8 s) -> OSErr { return s == kModuleNoMemory ? OSErr(memFullErr) : OSErr(s); };
  UInt32 extra = 0;
  const UInt32 xr = Reso_(mXResolution), yr = Reso_(mYResolution);
  if (OSErr err = status(m.Murl2BandHeight(&extra, xr, yr, mode, documentType, deviceName,
                                           mParamData, mParamSize)))
    return err;
  // The module may answer more rows than it was given, by up to extra. With 64 rows and an extra
  // of 8 there is room for 72, and an answer of 73 is refused below.
  Ptr out = kNewPtr((mHeight + extra) * mRowBytes + 1);
  if (!out) return MemError() ? MemError() : OSErr(memFullErr);
  tagMURL2_IMAGE_INFO src{mWidth, mRowBytes, mHeight, 0, 0xFFFFFFFF, xr, yr,
                          UInt16(mBytesPerPixel * 8), 0};
  // A scan of a single band gets both flags.
  if (bandIndex == 0) src.BandFlags |= kMurl2FirstBand;
  if (bandIndex + 1 == bandCount) src.BandFlags |= kMurl2LastBand;
  tagMURL2_IMAGE_INFO dst{};
  OSErr err = status(m.Murl2Execute(&dst, out, &src, mData, mode, SInt16(documentType),
                                    deviceName, mParamData, mParamSize));
  if (err == noErr) {
    if (dst.ImageLength > mHeight + extra) {
      err = paramErr;  // more rows than the module was given room for
    } else {
      // The height is set first because the size of the copy follows from it. SetImage copies only
      // the rows delivered, so the roomier work block can be freed on every path below.
      mHeight = dst.ImageLength;
      err = SetImage(out, mHeight * mRowBytes);
    }
  }
  kDisposePtr(out);
  return err;
}

OSErr FImage::DoMoire(const UInt8* deviceName, UInt32 bandCount, UInt32 bandIndex, UInt32 xRatio,
                      UInt32 yRatio) {
  // The flag is cleared at band 0 but set only after a band has gone through the module. If band 0
  // has no rows, the next band that has some is still announced to the module as the first.
  if (bandIndex == 0) mMoireCalled = 0;
  if (mDepth == kDepthBW || mHeight == 0) return noErr;
  SFilterModules& m = FilterModules();
  if (!m.MoireCalcDestImage || !m.MoireExecute) return kErrFilterModuleMissing;
  tagMOIRE_IMAGE_INFO src{UInt16(ChannelsOf()), UInt16(SampleBits()), mWidth, mRowBytes, mHeight,
                          Reso_(mXResolution), Reso_(mYResolution), 1};
  // The size answer also carries the channel and bit statuses: rule those out
  // first so that no status is taken for a size, and no size for a status.
  if ((src.channels != 1 && src.channels != 3) || (src.bits != 8 && src.bits != 16))
    return paramErr;
  // Starts as a copy of the source, then MoireCalcDestImage is given it to fill in; the allocation
  // and the packing below read its row bytes, rows and width.
  tagMOIRE_IMAGE_INFO dst = src;
  const UInt32 size = m.MoireCalcDestImage(&dst, &src, xRatio, yRatio);
  if (size == 0) return paramErr;
  // Twenty rows are allocated beyond the size the module asked for.
  Ptr out = kNewPtr(size + 20 * dst.rowBytes);
  if (!out) return MemError() ? MemError() : OSErr(memFullErr);
  if (UInt8 s = m.MoireExecute(&dst, out, &src, mData, xRatio, yRatio, !mMoireCalled,
                               bandIndex + 1 == bandCount, deviceName)) {
    kDisposePtr(out);
    return OSErr(s);
  }
  // The module's rows may be longer than their pixels. They are packed to the exact width, so that
  // 101 pixels of 24 bits take 303 bytes a row whatever dst.rowBytes is.
  const UInt32 rowBytes = dst.width * mBytesPerPixel;
  Ptr packed = kNewPtr(rowBytes * dst.rows + 1);
  if (!packed) {
    kDisposePtr(out);
    return memFullErr;
  }
  for (UInt32 y = 0; y < dst.rows; ++y)
    std::memcpy(packed + size_t(y) * rowBytes, out + size_t(y) * dst.rowBytes, rowBytes);
  kDisposePtr(out);
  kDisposePtr(mData);
  mData = packed;
  // Size and resolutions change together with the pixels, because later steps pass them on to
  // other modules. The depth stays, as only whole pixels were copied.
  mWidth = dst.width;
  mHeight = dst.rows;
  mRowBytes = rowBytes;
  mXResolution = dst.xResolution;
  mYResolution = dst.yResolution;
  mMoireCalled = 1;
  return noErr;
}

OSErr FImage::DoGray2BW(UInt32 threshold, UInt32 method) {
  if (mDepth == kDepthBW) return noErr;
  const SImageParam source = MakeImageParam();
  SImageParam destination = source;
  destination.bitsPerPixel = 1;
  UImage::DoConvertToBW(&source, &destination, threshold, ESFConvertBW(method), 0);
  mDepth = kDepthBW;
  // Eight pixels share a byte and a started byte counts whole: 16 pixels take 2 bytes, 17 take 3.
  mRowBytes = (mWidth + 7) / 8;
  return noErr;
}

OSErr FImage::DoNegaPosi() {
  SImageParam p = MakeImageParam();
  // Passes the depth code on even where MakeImageParam would have left 0.
  p.bitsPerPixel = mDepth;
  UImage::DoNegaPosi(&p);
  return noErr;
}

OSErr FImage::DoMirror() {
  SImageParam p = MakeImageParam();
  p.bitsPerPixel = mDepth;
  UImage::DoInversion(&p);
  return noErr;
}
