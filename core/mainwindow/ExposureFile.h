// The film exposure file: the auto-gain record (44 bytes), the three
// first-gamma curves (65,536 values each), all big-endian, then the flattened
// film image of the measured part to the end of the file.
#pragma once

#include <cstddef>

#include "platform/MacTypes.h"

class CFImage;
class CImage;

namespace ui {

// Where the film image starts; a shorter file holds no exposure.
constexpr size_t kExposureImageOffset = 393260;

// Takes an exposure file's bytes: a film image gets the record and curves,
// outRecord (44 bytes, optional) a copy of the record, outFilmImage
// (optional; the caller owns it) the stored film image or null. eofErr, with
// nothing taken, when the bytes are shorter than the record and curves.
SInt16 TakeExposureBytes(const UInt8* inBytes, size_t inSize, CImage* inImage, void* outRecord,
                         CFImage** outFilmImage);

}  // namespace ui
