// The dust-removal module of the image-processing parameter container: the
// head, the module block, the product's sub-block and its correction record.
//
// Every offset and size read from the container is checked against the
// bytes there are before it is followed, so no container, however damaged,
// makes the reader look outside it.
#include <cstring>

#include "correction/dustremoval/DustInternal.h"
#include "platform/params/ParamContainer.h"

namespace {

constexpr UInt32 kDustModule = 0x00010300;
constexpr UInt32 kSubBlockVersion = 0x00010005;
constexpr UInt32 kRecordStart = 96;
constexpr UInt32 kRecordSize = 160;
constexpr UInt32 kRecordCount = 24;
constexpr UInt32 kProductIdentityLength = vx::kParamProductIdLength;

// The directory and the product entries end where their bounds do; a block
// needs only its tag, id and size before its product count is read.
constexpr vx::ParamWalk Walk() {
  vx::ParamWalk walk;
  walk.moduleId = kDustModule;
  walk.wholeHeadFirst = false;
  walk.blockHeadSize = 16;
  return walk;
}

// A module that does not lie inside the container is as good as missing.
constexpr auto kWalkCodes = vx::ParamCodes<UInt8>(kDustNoModule)
                                .With(vx::ParamStep::kHeadShort, kDustContainerHead)
                                .With(vx::ParamStep::kHeadMagic, kDustContainerHead)
                                .With(vx::ParamStep::kSizeFieldShort, kDustContainerSize)
                                .With(vx::ParamStep::kSizeField, kDustContainerSize)
                                .With(vx::ParamStep::kBlockShort, kDustModuleBlock)
                                .With(vx::ParamStep::kBlockTag, kDustModuleBlock)
                                .With(vx::ParamStep::kBlockId, kDustModuleBlock)
                                .With(vx::ParamStep::kBlockSizeField, kDustModuleSize)
                                .With(vx::ParamStep::kProductsEmpty, kDustNoProduct)
                                .With(vx::ParamStep::kNoProduct, kDustNoProduct);

UInt32 Dw(const UInt8* p) { return vx::LoadLe32(p); }
UInt16 W(const UInt8* p) { return vx::LoadLe16(p); }

// The quotient of the u16 at a by the u16 at b of a record; false on a zero
// divisor.
bool Ratio(const UInt8* record, UInt32 a, UInt32 b, double* out) {
  const UInt16 divisor = W(record + b);
  if (divisor == 0) return false;
  *out = double(W(record + a)) / double(divisor);
  return true;
}

}  // namespace

SInt64 IntelToI64(const UInt8* bytes, int n) { return SInt64(vx::LoadLe(bytes, n < 8 ? n : 8)); }

UInt32 IntelToDW(const UInt8* bytes, int n) { return UInt32(IntelToI64(bytes, n > 4 ? 4 : n)); }

double I64divI64(SInt64 numerator, SInt64 denominator) {
  return double(numerator) / double(denominator);
}

UInt8 Get_ProductParamBlkInfo(const UInt8* data, UInt32 size, UInt32* blockOffset,
                              UInt32* blockSize) {
  vx::ParamModule module;
  if (vx::ParamStep step = vx::FindParamModule(data, size, Walk(), &module);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  *blockOffset = module.offset;
  *blockSize = module.size;
  return kDustOK;
}

UInt8 Get_ProductParamSubBlkInfo(const UInt8* block, UInt32 blockSize, const char* productIdentity,
                                 UInt32* subOffset, UInt32* subSize) {
  // The directory's size was checked against the container; the block's own
  // head must fit in it before it is read.
  constexpr vx::ParamWalk walk = Walk();
  if (vx::ParamStep step = vx::CheckParamBlockHead(block, blockSize, walk);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  if (!productIdentity || std::strlen(productIdentity) != kProductIdentityLength)
    return kDustBadArgument;
  // The block stands for the container: offsets are from its start.
  vx::ParamProduct product;
  if (vx::ParamStep step =
          vx::FindParamProduct(block, blockSize, walk, {0, blockSize}, productIdentity, &product);
      step != vx::ParamStep::kFound)
    return kWalkCodes(step);
  if (!vx::Inside(product.subOffset, product.subSize, blockSize)) return kDustSubBlockSize;
  *subOffset = UInt32(product.subOffset);
  *subSize = product.subSize;
  return kDustOK;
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
    if (!vx::Inside(at, kRecordSize, subSize)) break;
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
  // A method the global threshold cannot run, or a peak fraction outside 0 to
  // 1, would fail every band after the files are open: refuse it here.
  const auto fraction = [](double k) { return k > 0 && k < 1; };
  if (c->wThresholdMethod > 2 || (c->wThresholdMethod == 0 && !(fraction(c->dThresholdFactorLow) &&
                                                                fraction(c->dThresholdFactorHigh))))
    return kDustBadParameter;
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
