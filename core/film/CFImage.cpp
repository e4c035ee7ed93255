/*
 * Answers requests for film images with kErrFilmFramesUnavailable: functions that would hand back
 * an image throw it, and the LivePreview pair returns it. The protected constructor does build an
 * image, for derived classes. The byte swap of the auto-gain record works in full.
 */
#include "core/film/CFImage.h"

#include "platform/classlib/LException.h"

Boolean CFImage::sHQMode = false;

void ThrowFilmFramesUnavailable() {
  throw LException(kErrFilmFramesUnavailable, "film frame scanning is not available");
}

namespace {

// Refuses an image before its base is made.
const Rect& Refuse(const Rect&) { ThrowFilmFramesUnavailable(); }

constexpr int kAGValues = 21;

}  // namespace

// Refuse throws while the base's arguments are being evaluated, so CImage's constructor is never
// entered.
CFImage::CFImage(const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
                 long rotation, EImageClass imageClass, long mirror)
    : CImage(Refuse(bounds), resolution, bitsPerSample, samplesPerPixel, rotation, imageClass,
             mirror) {}

CFImage::CFImage(SFilmUnit, const Rect& bounds, long resolution, long bitsPerSample,
                 long samplesPerPixel, long rotation, EImageClass imageClass, long mirror)
    : CImage(bounds, resolution, bitsPerSample, samplesPerPixel, rotation, imageClass, mirror) {}

CFImage::~CFImage() = default;

CImage* CFImage::CreateImage(Ptr, UInt32) { ThrowFilmFramesUnavailable(); }

void CFImage::GetAGDataSwapHostToBig(tagsAgParameter* data) {
  for (int i = 0; i < kAGValues; ++i) {
    // For example 0x1234 becomes 0x3412; the inner cast drops the bits that the shift pushes above
    // 16.
    const UInt16 v = data->words[i];
    data->words[i] = UInt16(UInt16(v << 8) | (v >> 8));
  }
}

// Swapping two bytes is its own inverse, so one routine serves both directions.
void CFImage::SetAGDataSwapBigToHost(tagsAgParameter* data) { GetAGDataSwapHostToBig(data); }

SInt16 CFImage::LivePreview(const Rect&, UInt16*) { return kErrFilmFramesUnavailable; }

SInt16 CFImage::LivePreview(const Rect&, Boolean, UInt16*, Boolean) {
  return kErrFilmFramesUnavailable;
}

CFImage* CFImage::CopyImage(const Rect&) { ThrowFilmFramesUnavailable(); }
