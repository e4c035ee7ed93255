// Private to the adaptive unsharp mask: its masks, stages and zone
// functions. Other filter modules use the same names for their own things,
// so everything here stays inside namespace ausm.
#pragma once

#include <climits>

#include "core/filters/AdaptiveUnsharpMask.h"

namespace ausm {

// Masks span dx and dy from -16 to 16.
constexpr int kMaskHalf = 16;
constexpr int kMaskSpan = 2 * kMaskHalf + 1;
constexpr int kListEntries = kMaskSpan * kMaskSpan + 1;
constexpr SInt32 kOffsetEnd = INT32_MIN;  // after the last offset of a list

// Tap attributes.
constexpr UInt8 kTap = 1;
constexpr UInt8 kRunStart = 2;
constexpr UInt8 kRunEnd = 4;

// The four tap lists of a mask, each in row order.
enum TapList { kAllTaps = 0, kNotRunEnds = 1, kRunEnds = 2, kRunStarts = 3 };

struct tagTAP {
  SInt32 dx;
  SInt32 dy;
  UInt32 weight;  // 0 after the last tap
};

struct tagTAP_LIST {
  SInt32 count;
  tagTAP tap[kListEntries];
  SInt32 basicOffset[kListEntries];  // within rows laid out at the store's stride
  SInt32 rowOffset[kListEntries];    // for the current output row
};

struct tagFILTER_INFO {
  UInt32 coefficient[kMaskSpan][kMaskSpan];  // [dy][dx], 0 where there is no tap
  UInt8 attribute[kMaskSpan][kMaskSpan];
  UInt32 totalWeight;
  SInt32 top, bottom, left, right;  // extents, each at least 0
  tagTAP_LIST list[4];
};

// The module's own image record: a rectangle in whole-image coordinates.
struct tagAUSM_IMAGE_INFO_EX {
  UInt32 width;
  UInt32 rowBytes;
  UInt32 height;
  UInt32 xResolution;
  UInt32 yResolution;
  UInt8 channels;
  UInt8 bits;
  UInt32 firstColumn;
  UInt32 firstRow;
};

enum Zone { kZoneTop = 0, kZoneLeft = 1, kZoneCentre = 2, kZoneRight = 3, kZoneBottom = 4 };

struct tagZONE_INFO {
  tagAUSM_IMAGE_INFO_EX zone[5];
};

struct Stage;
// Filters columns [x0, x1) of the stage's current output row.
using ZoneFunction = void (*)(const Stage& stage, UInt32 x0, UInt32 x1);

// One filter stage: its kept rows, its masks and functions, and the output
// row in hand. The kept rows form a ring of row slots, so a row is copied in
// once however long it is kept.
struct Stage {
  const tagAUSM_IMAGE_INFO_EX* all = nullptr;  // the whole source
  UInt32 pixelBytes = 0;
  UInt32 stride = 0;  // bytes of a kept row: width x pixel bytes

  UInt8* store = nullptr;
  UInt32 storeSize = 0;
  UInt32 storeRows = 0;
  // The disc's stage keeps each row's running totals beside it.
  UInt32* prefix = nullptr;
  UInt32 prefixStride = 0;  // samples of a row of totals: (width + 1) x channels
  UInt32 received = 0;      // rows handed to the stage
  UInt32 delivered = 0;     // rows it has written

  SInt32 top = 0, bottom = 0, left = 0, right = 0;  // of the mask that cuts the zones
  tagZONE_INFO zones{};
  ZoneFunction border = nullptr;
  ZoneFunction centre = nullptr;
  tagFILTER_INFO* maskA = nullptr;    // ring, axis or disc
  tagFILTER_INFO* maskB = nullptr;    // diagonal or contrast ring
  bool offsetsA = true;               // whether the centre reads mask A by row offsets
  SInt32 discHalfWidth[kMaskSpan]{};  // the disc's row dy spans dx -w to w
  UInt64 discMagic = 0;               // mean = (sum x magic) >> kDiscShift
  const tagSEEP_DATA* seep = nullptr;
  const tagAUSM_DATA* ausm = nullptr;

  // The output row in hand: source rows y - 16 to y + 16 (null outside the
  // image) and the same rows with their index clamped into the image.
  UInt32 y = 0;
  const UInt8* row[kMaskSpan]{};
  const UInt8* clampedRow[kMaskSpan]{};
  const UInt32* prefixRow[kMaskSpan]{};
  const UInt32* clampedPrefixRow[kMaskSpan]{};
  UInt8* out = nullptr;
};

// Masks (every tap weighs 1).
void FilterSet8(tagFILTER_INFO* mask, double radius);
void FilterSet4a(tagFILTER_INFO* mask, double radius);
void FilterSet4b(tagFILTER_INFO* mask, double radius);
void FilterSetCircle(tagFILTER_INFO* mask, double radius);
void FilterCalcBasicOffset(tagFILTER_INFO* mask, UInt32 stride, UInt32 pixelBytes);
// Row offsets for the stage's output row in hand, from the rows' places.
void FilterCalcRealOffset(tagFILTER_INFO* mask, const Stage& stage);

const UInt8* CalcAdrsAt(const UInt8* base, const tagAUSM_IMAGE_INFO_EX& record, UInt32 x, UInt32 y);

void InitWeightTable(tagSEEP_DATA* seep);
void InitDosageTable(tagAUSM_DATA* ausm);

// Zone functions by pixel format: 8 grey, 16 grey 16-bit, 24 colour, 48
// colour 16-bit.
struct ZoneFunctions {
  ZoneFunction border;
  ZoneFunction centre;
};
ZoneFunctions SeepFunctions(UInt32 format);
ZoneFunctions AxisDiagonalFunctions(UInt32 format);
ZoneFunctions DiscRingFunctions(UInt32 format);
// The running totals of a row the disc's stage has just received.
void PrefixRow(const Stage& stage, const UInt8* row, UInt32* prefix);

// Dividing a disc sum (below 2^27) by the disc's tap count (at most 1089)
// as a multiply and shift gives the exact quotient.
constexpr int kDiscShift = 38;
inline UInt64 DiscMagic(UInt32 taps) { return ((UInt64(1) << kDiscShift) + taps - 1) / taps; }

// Reads the settings of the matching entry (modes 1 and 2) without writing.
UInt8 LoadSettings(tagAUSM_SETTINGS* settings, const tagAUSM_IMAGE_INFO* source,
                   const tagAUSM_PARAM* param, const UInt8* productId, const void* paramData,
                   UInt32 paramSize, UInt8 mode);

UInt8 CheckAusmParam(const tagAUSM_PARAM* param);

}  // namespace ausm
