// The searches for the documents on the glass: the multi-crop engine's
// document search and block selection on a 75-dpi copy, both answering crop
// polygons in the image's pixel coordinates.

#include <algorithm>
#include <cstring>

#include "core/base/MemoryBlocks.h"
#include "core/base/ThresholdFiles.h"
#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/Resampling.h"
#include "core/image/UImage.h"
#include "platform/classlib/LException.h"

namespace {

// The multi-crop engine's colour-mode code of a raw format.
UInt32 MultiCropMode(SInt32 samples, SInt32 bits) {
  // Grey gives 1 for 8 bits and 2 for 16; colour gives 3 and 5.
  if (samples == 1) return bits == 16 ? 2 : 1;
  return bits == 16 ? 5 : 3;
}

TRect<double> Upright(const Rect& r) {
  // TRect takes left before top, while Rect lists top first, so the fields are passed by name.
  return TRect<double>(double(r.left), double(r.top), double(r.right), double(r.bottom));
}

}  // namespace

// Runs the engine's document search on the full-size raw image. If it fails, the caller still gets
// a usable answer: one polygon over the whole bounds, along with the error code. The count stays 0
// in that case, since it reports only documents really found.
OSErr CImage::DoSearchOnImage(TArray<SPoly>* polygons, unsigned long* count) {
  if (count) *count = 0;
  LoadRawImage();
  Ptr raw = GetRawImage();
  if (!raw) return noErr;
  const UInt32 reso = Reso_(UInt32(mResolution));
  SMCImageInfo info{MultiCropMode(mSamplesPerPixel, mBitsPerSample), UInt32(GetWidth()),
                    UInt32(GetHeight()), UInt32(GetRowBytes()), reso, reso, 0, 0, raw};
  // Preset to the missing-module code, so an engine without this function takes the same fallback
  // as a failed search.
  SInt32 err = kErrModuleNotAvailable;
  unsigned long found = 0;
  try {
    if (ImageModules().searchOnImage) {
      err = ImageModules().searchOnImage(info, 3, polygons, &found);
    }
  } catch (const LException& e) {
    err = e.GetErrorCode();
  }
  if (err == 0) {
    mSkipAdjust = false;
    if (count) *count = found;
    return noErr;
  }
  mSkipAdjust = true;
  if (polygons) {
    polygons->RemoveAllItemsAfter(0);
    polygons->AddItem(SPoly(Upright(mBounds)));
  }
  return OSErr(err);
}

// Finds picture areas on a copy reduced to 75 dpi and scales them back to the image's resolution.
// The polygon list is replaced only after the engine succeeds; on an error it keeps its old
// contents.
OSErr CImage::DoBlockSelection(TArray<SPoly>* polygons) {
  LoadRawImage();
  Ptr raw = GetRawImage();
  if (!raw) return noErr;
  // Chosen here because the gamma test below reads a flow word, and no render may have set the row
  // yet.
  SetScanFlow(nullptr);
  mSkipAdjust = true;

  SImageParam source{};
  source.bitsPerPixel = UInt32(mSamplesPerPixel == 1 ? mBitsPerSample : 3 * mBitsPerSample);
  source.width = UInt32(GetWidth());
  source.height = UInt32(GetHeight());
  source.rowBytes = UInt32(GetRowBytes());
  source.data = raw;
  SImageParam reduced = source;
  OSErr result = noErr;
  try {
    // Bit 1 says the image starts at the left edge and bit 2 at the top edge, so an image at the
    // origin passes 3.
    UInt32 edges = (mBounds.left == 0 ? 1 : 0) | (mBounds.top == 0 ? 2 : 0);
    STHRESHOLD_DATA thresholds{};
    ThrowIfOSErr_(GetFileThreshold(&thresholds));
    UInt8 gammaFlag = 0;
    if (FlowWord(4) == 2) {
      Create_GammaThreshold(thresholds, 1.8);
      gammaFlag = 1;
    }
    const UInt32 colorMode = MultiCropMode(mSamplesPerPixel, mBitsPerSample);
    const UInt32 reso = Reso_(UInt32(mResolution));
    bool card = false;
    // The card test looks at the full-size pixels and runs for reflective originals only. Its
    // answer picks the threshold level for the block selection below.
    if (mImageClass == kImageReflective && ImageModules().cardPhotoDistinction) {
      card = ImageModules().cardPhotoDistinction(colorMode, reso, reso, source.width,
                                                 source.height, raw, thresholds.level[10],
                                                 mBounds) == 1;
    }
    unsigned long resolution = 0;
    ThrowIfOSErr_(DoScale75DPI(reso, source, &resolution, &reduced));
    if (!ImageModules().blockSelection) ThrowOSErr_(kErrModuleNotAvailable);
    SBlockSelectionParam param{};
    param.colorMode = colorMode;
    param.resolution = UInt32(resolution);
    param.width = reduced.width;
    param.height = reduced.height;
    param.pixels = reduced.data;
    param.bytesPerSample = UInt16(mBitsPerSample / 8);
    param.card = card;
    param.threshold = card ? thresholds.level[7] : thresholds.level[3];
    param.gammaFlag = gammaFlag;
    TArray<Rect> areas;
    ThrowIfOSErr_(ImageModules().blockSelection(edges, false, param, &areas));
    if (polygons) {
      polygons->RemoveAllItemsAfter(0);
      for (ArrayIndexT i = 1; i <= areas.GetCount(); ++i) {
        Rect a;
        areas.FetchItemAt(i, a);
        auto back = [&](SInt16 v) {
          // Scales in whole numbers and rounds down: 100 at 75 dpi becomes 400 at 300 dpi. The
          // largest 16-bit value still fits 32 bits for resolutions up to 65537.
          return double(UInt32(UInt32(UInt16(v)) * reso) / UInt32(resolution ? resolution : 1));
        };
        polygons->AddItem(SPoly(TRect<double>(back(a.left), back(a.top), back(a.right),
                                              back(a.bottom))));
      }
    }
  } catch (const LException& e) {
    result = OSErr(e.GetErrorCode());
  }
  // The reduced copy belongs to this method, also when scaling failed halfway. At 75 dpi reduced
  // still points at the raw image, which must not be freed.
  if (reduced.data != raw) kDisposePtr(reduced.data);
  return result;
}

// Starts by making the destination an alias of the source, which is all that happens at 75 dpi.
// Otherwise it allocates a packed buffer that the caller must free, also after an error if data no
// longer equals the source's.
OSErr CImage::DoScale75DPI(unsigned long resolution, const SImageParam& source,
                           unsigned long* resultResolution, SImageParam* destination) {
  *destination = source;
  *resultResolution = resolution;
  if (resolution == 75) return noErr;
  if (resolution == 0) return paramErr;
  UInt32 channels = 3, bytes = 1;
  switch (source.bitsPerPixel) {
    case 16: channels = 1; bytes = 2; break;
    case 8: channels = 1; bytes = 1; break;
    case 48: channels = 3; bytes = 2; break;
    default: break;
  }
  *resultResolution = 75;
  // The product is taken in 64 bits and rounded down: 2550 pixels at 300 dpi become 637.
  const UInt32 dw = UInt32(UInt64(source.width) * 75 / resolution);
  const UInt32 dh = UInt32(UInt64(source.height) * 75 / resolution);
  kZoomInfo* zoom = nullptr;
  SInt32 status = 0;
  try {
    status = kImg_ZoomOpen(&zoom, SInt32(dw), SInt32(dh), SInt32(source.width),
                           SInt32(source.height), SInt32(channels * bytes * 8));
    ThrowIfOSErr_(status);
    const UInt32 packed = channels * bytes * dw;
    const UInt64 total = UInt64(packed) * dh;
    // An image so small that a side shrinks to 0 has no buffer either and ends as the
    // out-of-memory case.
    Ptr out = total && total <= 0xFFFFFFFFu ? kNewPtr(UInt32(total)) : nullptr;
    if (!out) ThrowOSErr_(memFullErr);
    destination->data = out;
    destination->width = dw;
    destination->height = dh;
    destination->rowBytes = packed;
    Ptr at = out;
    const Ptr end = out + total;
    for (UInt32 r = 0; r < source.height; ++r) {
      SInt32 ready = 0;
      ThrowIfOSErr_(kImg_ZoomSend(zoom, source.data + size_t(r) * source.rowBytes, &ready));
      // One row sent may complete no output row, one or several, so reading goes on while rows are
      // ready. The end check keeps extra rows from running past the buffer.
      while (ready > 0 && at < end) {
        ThrowIfOSErr_(kImg_ZoomRead(zoom, at, &ready));
        at += packed;
      }
    }
    status = kImg_ZoomClose(&zoom);
  } catch (const LException& e) {
    kImg_ZoomClose(&zoom);
    // Lack of memory gets its own code here, so callers can tell it from other failures of the
    // reduction.
    status = e.GetErrorCode() == memFullErr ? kImageErrReduceMemory : e.GetErrorCode();
  }
  return OSErr(status);
}
