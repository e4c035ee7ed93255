// The dust-removal module of the image-processing parameter container: the
// head, the module block, the product's sub-block and its correction record.
//
// Every offset and size read from the container is checked against the
// bytes there are before it is followed, so no container, however damaged,
// makes the reader look outside it.
#include <cstring>

#include "correction/dustremoval/DustInternal.h"

namespace {

constexpr UInt32 kContainerVersion = 0x00010000;
constexpr UInt32 kDustModule = 0x00010300;
constexpr UInt32 kSubBlockVersion = 0x00010005;
constexpr UInt32 kDirectoryStart = 32;
constexpr UInt32 kDirectoryEntry = 16;
constexpr UInt32 kProductStart = 32;
constexpr UInt32 kProductEntry = 32;
constexpr UInt32 kRecordStart = 96;
constexpr UInt32 kRecordSize = 160;
constexpr UInt32 kRecordCount = 24;
constexpr UInt32 kProductIdentityLength = 16;

// True when [offset, offset + length) lies within size bytes.
bool Within(UInt64 offset, UInt64 length, UInt64 size) { return offset + length <= size; }

UInt32 Dw(const UInt8* p) { return IntelToDW(p, 4); }
UInt16 W(const UInt8* p) { return UInt16(IntelToDW(p, 2)); }

// The quotient of the u16 at a by the u16 at b of a record; false on a zero
// divisor.
bool Ratio(const UInt8* record, UInt32 a, UInt32 b, double* out) {
  const UInt16 divisor = W(record + b);
  if (divisor == 0) return false;
  *out = double(W(record + a)) / double(divisor);
  return true;
}

}  // namespace

SInt64 IntelToI64(const UInt8* bytes, int n) {
  UInt64 v = 0;
  for (int i = 0; i < n && i < 8; ++i) v |= UInt64(bytes[i]) << (8 * i);
  return SInt64(v);
}

UInt32 IntelToDW(const UInt8* bytes, int n) { return UInt32(IntelToI64(bytes, n > 4 ? 4 : n)); }

double I64divI64(SInt64 numerator, SInt64 denominator) {
  return double(numerator) / double(denominator);
}

UInt8 Get_ProductParamBlkInfo(const UInt8* data, UInt32 size, UInt32* blockOffset,
                              UInt32* blockSize) {
  if (size < 12 || std::memcmp(data, "VXIPPDEF", 8) != 0 || Dw(data + 8) != kContainerVersion)
    return kDustContainerHead;
  if (size < 16 || Dw(data + 12) != size) return kDustContainerSize;
  if (size < 20) return kDustNoModule;
  const UInt32 count = Dw(data + 16);
  for (UInt32 i = 0; i < count; ++i) {
    const UInt64 at = kDirectoryStart + UInt64(i) * kDirectoryEntry;
    if (!Within(at, kDirectoryEntry, size)) break;
    if (Dw(data + at) != kDustModule) continue;
    const UInt32 length = Dw(data + at + 8);
    const UInt32 offset = Dw(data + at + 12);
    // A module that does not lie inside the container is as good as missing.
    if (!Within(offset, length, size)) return kDustNoModule;
    *blockOffset = offset;
    *blockSize = length;
    return kDustOK;
  }
  return kDustNoModule;
}

UInt8 Get_ProductParamSubBlkInfo(const UInt8* block, UInt32 blockSize, const char* productIdentity,
                                 UInt32* subOffset, UInt32* subSize) {
  // The directory's size was checked against the container; the block's own
  // head must fit in it before it is read.
  if (blockSize < 16 || std::memcmp(block, "IPPB    ", 8) != 0 || Dw(block + 8) != kDustModule)
    return kDustModuleBlock;
  if (Dw(block + 12) != blockSize) return kDustModuleSize;
  if (!productIdentity || std::strlen(productIdentity) != kProductIdentityLength)
    return kDustBadArgument;
  if (blockSize < 20) return kDustNoProduct;
  const UInt32 count = Dw(block + 16);
  for (UInt32 i = 0; i < count; ++i) {
    const UInt64 at = kProductStart + UInt64(i) * kProductEntry;
    if (!Within(at, kProductEntry, blockSize)) break;
    if (std::memcmp(block + at, productIdentity, kProductIdentityLength) != 0) continue;
    const UInt32 length = Dw(block + at + 24);
    const UInt32 offset = Dw(block + at + 28);
    if (!Within(offset, length, blockSize)) return kDustSubBlockSize;
    *subOffset = offset;
    *subSize = length;
    return kDustOK;
  }
  return kDustNoProduct;
}

UInt8 Set_SubBlkInfo(const UInt8* sub, UInt32 subSize, const tagDUST_IMAGE_INFO* visibleInfo,
                     tagDUST_CORRECT_PARAM* c, tagDUST_SCALE_PARAM* scale, UInt16 level) {
  if (subSize < 4 || Dw(sub) != subSize) return kDustSubBlockSize;
  if (subSize < kRecordStart || Dw(sub + 4) != kSubBlockVersion) return kDustSubBlock;
  double* quotients[4] = {&scale->dScale1, &scale->dScale2, &scale->dScale3, &scale->dScale4};
  for (int i = 0; i < 4; ++i) {
    const SInt64 denominator = IntelToI64(sub + 24 + 16 * i, 8);
    if (denominator == 0) return kDustSubBlock;
    *quotients[i] = I64divI64(IntelToI64(sub + 16 + 16 * i, 8), denominator);
  }
  scale->dwOpticalCenter = Dw(sub + 80);
  if (scale->dwOpticalCenter < 4000 || scale->dwOpticalCenter > 6300) return kDustSubBlock;

  const UInt8* r = nullptr;
  for (UInt32 i = 0; i < kRecordCount; ++i) {
    const UInt64 at = kRecordStart + UInt64(i) * kRecordSize;
    if (!Within(at, kRecordSize, subSize)) break;
    const UInt8* candidate = sub + at;
    if (Dw(candidate) == kRecordSize && Dw(candidate + 4) == visibleInfo->inverted &&
        Dw(candidate + 8) == visibleInfo->xResolution && Dw(candidate + 12) == level) {
      r = candidate;
      break;
    }
  }
  if (!r) return kDustSubBlock;

  c->wThresholdMethod = W(r + 16);
  if (!Ratio(r, 18, 20, &c->dThresholdFactorLow)) return kDustSubBlock;
  if (!Ratio(r, 22, 24, &c->dThresholdFactorHigh)) return kDustSubBlock;
  c->wSigmaCap = W(r + 26);
  c->wShadowLevel = W(r + 28);
  c->wSlideRangeY = W(r + 32);
  c->wSlideRangeX = W(r + 34);
  c->wSlideStepY = W(r + 36);
  c->wSlideStepX = W(r + 38);
  c->wSlideBlockSkip = W(r + 40);
  c->wSlideMinLines = W(r + 42);
  c->wBlockSize = W(r + 48);
  c->wBlockMargin = W(r + 50);
  c->wBlockThresholdMethod = W(r + 64);
  if (!Ratio(r, 66, 68, &c->dBlockFactorLow)) return kDustSubBlock;
  if (!Ratio(r, 70, 72, &c->dBlockFactorHigh)) return kDustSubBlock;
  if (!Ratio(r, 74, 76, &c->dBlockDeviationMin)) return kDustSubBlock;
  if (!Ratio(r, 80, 82, &c->dBlockDarkFactor)) return kDustSubBlock;
  c->wIrBlend = W(r + 96);
  c->wBlendWeightColorLow = W(r + 98);
  c->wBlendWeightColorHigh = W(r + 100);
  c->wBlendWeightGrayLow = W(r + 102);
  c->wBlendWeightGrayHigh = W(r + 104);
  if (!Ratio(r, 106, 108, &c->dDeviationLimit)) return kDustSubBlock;
  c->wDarkLevel = W(r + 112);
  if (!Ratio(r, 114, 116, &c->dDarkFactor)) return kDustSubBlock;
  c->wDeviationRange = W(r + 118);
  if (c->wDeviationRange > 255) return kDustBadParameter;
  c->wExpandRadius = W(r + 128);
  c->wPatternMaxRun = W(r + 130);
  c->wPatternTolerance = W(r + 132);
  c->wPatternPasses = W(r + 134);
  c->wDiagonal = W(r + 136);
  c->wDiagonalReach = W(r + 138);
  c->wDiagonalTolerance = W(r + 140);
  c->wOctagonReach = W(r + 142);
  c->wOctagonMinHits = W(r + 144);
  c->wCorrectFloor = SInt16(W(r + 146));
  c->wCorrectCeiling = W(r + 148);
  c->wAverageWeightPattern = W(r + 150);
  c->wAverageWeightOctagon = W(r + 152);
  return kDustOK;
}

UInt8 Set_Correct_Param(const UInt8* data, UInt32 size, const tagDUST_IMAGE_INFO* visibleInfo,
                        tagDUST_CORRECT_PARAM* correct, tagDUST_SCALE_PARAM* scale,
                        const char* productIdentity, UInt16 level) {
  if (!data || !visibleInfo || !correct || !scale) return kDustNullArgument;
  UInt32 blockOffset = 0, blockSize = 0;
  UInt8 status = Get_ProductParamBlkInfo(data, size, &blockOffset, &blockSize);
  if (status != kDustOK) return status;
  const UInt8* block = data + blockOffset;
  UInt32 subOffset = 0, subSize = 0;
  status = Get_ProductParamSubBlkInfo(block, blockSize, productIdentity, &subOffset, &subSize);
  if (status != kDustOK) return status;
  return Set_SubBlkInfo(block + subOffset, subSize, visibleInfo, correct, scale, level);
}
