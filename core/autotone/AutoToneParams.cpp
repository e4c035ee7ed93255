// The module's tuning: its sub-block of the parameter container, found by
// product id and source, decoded into tagSTAD_PARAMS, then narrowed to the
// criterion that covers the image's resolution.
#include <cstring>

#include "core/autotone/AutoToneInternal.h"
#include "platform/params/ParamContainer.h"

namespace {

// Turns a little-endian sub-block into tuning values in two stages. LoadParameterOfSTAD has the
// container walked for the block, checks its size and leading word, and decodes fields at fixed
// offsets, ending with a list of criteria that each cover a resolution range.
// SelectParameterOfSTAD must run after a successful load: it copies the clip and the five
// thresholds of the matching criterion over the block-wide ones in the same record.
constexpr UInt32 kStadModule = 0x10500;
constexpr UInt32 kCriterionSize = 32;

// Every step of the walk past the head's size is the block's tag to this
// module.
constexpr auto kSeekCodes = vx::ParamCodes<UInt8>(kStadErrBlockTag)
                                .With(vx::ParamStep::kHeadShort, kStadErrContainerHead)
                                .With(vx::ParamStep::kHeadMagic, kStadErrContainerHead)
                                .With(vx::ParamStep::kSizeField, kStadErrContainerSize)
                                .With(vx::ParamStep::kDirectoryEmpty, kStadErrNoModule)
                                .With(vx::ParamStep::kNoModule, kStadErrNoModule)
                                .With(vx::ParamStep::kProductsEmpty, kStadErrNoProduct)
                                .With(vx::ParamStep::kNoProduct, kStadErrNoProduct)
                                .With(vx::ParamStep::kProductField, kStadErrSubBlock);

// Reads the word as signed, so tuning values may be negative: 0xFFFFFFFF gives -1.
SInt32 I32(const UInt8* p) { return SInt32(ConvertIntelDWORDtoDWORD(p)); }

// A rational of the sub-block; false for a zero denominator.
bool Rational(const UInt8* p, float* value) {
  // The numerator comes first, so the words 3 and 4 give 0.75. On a zero denominator the target
  // keeps its old value.
  const SInt32 den = I32(p + 4);
  if (den == 0) return false;
  *value = float(I32(p)) / float(den);
  return true;
}

}  // namespace

UInt32 ConvertIntelDWORDtoDWORD(const UInt8* b) { return vx::LoadLe32(b); }

UInt16 ConvertIntelWORDtoWORD(const UInt8* b) { return vx::LoadLe16(b); }

// A directory or product table that runs past the container before the
// match is an error here, and product entries may reach past their block.
UInt8 SeekImageProcessingSubParameterBlock(UInt32 moduleId, const UInt8* productId,
                                           UInt16 deviceOption, UInt32 containerSize,
                                           const UInt8* container, UInt32* timeStampOffset,
                                           UInt32* subBlockSize, UInt32* subBlockOffset) {
  vx::ParamWalk walk;
  walk.moduleId = moduleId;
  walk.directory = vx::ParamExtent::kFail;
  walk.moduleOption = vx::ParamMatch::kCheck;
  walk.block = vx::ParamBlockExtent::kHeadThenWhole;
  walk.products = vx::ParamExtent::kFail;
  walk.deviceOption = vx::ParamMatch::kSkip;
  walk.deviceOptionValue = deviceOption;
  walk.productField = vx::ParamMatch::kCheck;
  vx::ParamProduct product;
  const vx::ParamStep step =
      vx::FindParamBlock(container, containerSize, walk, productId, &product);
  if (step != vx::ParamStep::kFound) return kSeekCodes(step);
  *subBlockSize = product.subSize;
  *subBlockOffset = UInt32(product.subOffset);
  *timeStampOffset = product.stampOffset();
  // The three outputs are already set here, so only the status tells whether they may be used. A
  // sub-block ending exactly at containerSize passes. LoadParameterOfSTAD depends on this test
  // before it reads at fixed offsets.
  if (product.subOffset + product.subSize > containerSize) return kStadErrSubBlockOutside;
  return kStadOK;
}

UInt8 ConfigParameterForSecondBaseGamma(UInt8 code, UInt8* outCode, UInt8* outSwitch,
                                        UInt8* outSelect) {
  *outCode = code;
  *outSelect = 0;
  const UInt8 high = code >> 4, low = code & 0x0F;
  // These three codes are their own switch value and leave the select at 0.
  if (code == 0x11 || code == 0x22 || code == 0x33) {
    *outSwitch = code;
    return kStadOK;
  }
  // Otherwise the high digit picks the switch and the low digit the select: 0x92 gives switch 0x11
  // and select 2, 0x80 gives switch 0x33 and select 0.
  UInt8 sw = 0;
  switch (high) {
    case 0x9:
      sw = 0x11;
      break;
    case 0xA:
      sw = 0x22;
      break;
    case 0x8:
      sw = 0x33;
      break;
    default:
      *outSwitch = 0x33;
      return kStadErrCallOrder;
  }
  *outSwitch = sw;
  // Selects run from 0 to 3. A code such as 0x95 fails with its switch already set to 0x11 and its
  // select still 0.
  if (low > 3) return kStadErrCallOrder;
  *outSelect = low;
  return kStadOK;
}

UInt8 LoadParameterOfSTAD(tagSTAD_CONTEXT* ctx, const UInt8* productId,
                          const tagSTAD_IMAGE_INFO* info, tagSTAD_PARAMS* params, UInt32* timeStamp,
                          UInt32 containerSize, const UInt8* container) {
  params->ParamFormat = kStadParamNotLoaded;
  UInt32 stampAt = 0, size = 0, offset = 0;
  if (UInt8 st = SeekImageProcessingSubParameterBlock(kStadModule, productId, info->DevTypeOption,
                                                      containerSize, container, &stampAt, &size,
                                                      &offset)) {
    return st;
  }
  const UInt8* b = container + offset;
  // The size is tested first, so the leading word is read only from a block of a known size. Every
  // fixed offset below lies inside it: the common fields end at byte 616, and six criteria end at
  // 912 of 1024.
  if ((size != 768 && size != 1024) || ConvertIntelDWORDtoDWORD(b) != 3) {
    params->ParamFormat = kStadParamBad;
    return kStadErrSubBlock;
  }
  // A later failure leaves this format in place with the fields only partly decoded, so callers
  // must go by the status.
  params->ParamFormat = size == 768 ? kStadParamShort : kStadParamLong;

  float* rationals[] = {&params->LogBaseClip,        &params->paraSTAD_PureText_ALL,
                        &params->paraSTAD_Text_ALL,  &params->paraSTAD_Photo_ALL,
                        &params->paraSTAD_Photo_ONE, &params->paraSTAD_PurePhoto_ALL,
                        &params->fPhotoParameterF1,  &params->fTextParameterF1};
  // Eight numerator and denominator pairs fill bytes 8 to 71, in the order of the array above.
  for (int i = 0; i < 8; ++i) {
    if (!Rational(b + 8 + 8 * i, rationals[i])) return kStadErrSubBlock;
  }
  // Bytes 72 to 75 follow the kind order photo, text, illustration, straight-through. Colour
  // matching has no byte of its own and gets fixed values after the loop.
  for (int k = 0; k < 4; ++k) {
    if (ConfigParameterForSecondBaseGamma(b[72 + k], &params->SecondBaseGammaCode[k],
                                          &params->SecondBaseGammaSwitch[k],
                                          &params->SecondBaseGammaSelect[k])) {
      return kStadErrCallOrder;
    }
  }
  params->SecondBaseGammaCode[kStadKindCMM] = 0x33;
  params->SecondBaseGammaSwitch[kStadKindCMM] = 0x33;
  params->SecondBaseGammaSelect[kStadKindCMM] = 0;
  for (int i = 0; i < 15; ++i) params->Ver10Parameter[i] = ConvertIntelDWORDtoDWORD(b + 76 + 4 * i);

  // The colour-matching curve follows the straight-through selector.
  for (int k = 0; k < 4; ++k) params->GammaAlgorithm[k] = b[140 + k];
  params->GammaAlgorithm[kStadKindCMM] = b[143];
  ctx->GammaAlgorithmPhoto = params->GammaAlgorithm[kStadKindPhoto];
  ctx->GammaAlgorithmText = params->GammaAlgorithm[kStadKindText];
  ctx->GammaAlgorithmOther = params->GammaAlgorithm[kStadKindIllustration];
  ctx->GammaAlgorithmThru = params->GammaAlgorithm[kStadKindThru];
  ctx->GammaAlgorithmCMM = params->GammaAlgorithm[kStadKindCMM];

  // Decoded apart from the other rationals because Rational would round the quotient to float,
  // while D1 is kept as a double.
  const SInt32 d1den = I32(b + 148);
  if (d1den == 0) return kStadErrSubBlock;
  params->fPhotoParameterD1 = double(I32(b + 144)) / double(d1den);

  // These slots are stored as raw 32-bit words, without scaling or range checks.
  for (int i = 0; i < 28; ++i) {
    params->PhotoVer11Parameter[i] = ConvertIntelDWORDtoDWORD(b + 160 + 4 * i);
    params->IllustrationVer11Parameter[i] = ConvertIntelDWORDtoDWORD(b + 272 + 4 * i);
  }
  for (int i = 0; i < 22; ++i) {
    params->ThruVer11Parameter[i] = ConvertIntelDWORDtoDWORD(b + 432 + 4 * i);
    params->CMMVer11Parameter[i] = ConvertIntelDWORDtoDWORD(b + 528 + 4 * i);
  }

  // A short block has no criteria list, so its block-wide thresholds become a single criterion for
  // 50 to 9600. Selection then works alike for both formats, and a resolution outside that range
  // finds no criterion.
  if (size == 768) {
    params->NumberOfCriteria = 1;
    params->CriteriaLogBaseClip = params->LogBaseClip;
    // Byte 12 holds the denominator of LogBaseClip, the first rational.
    params->Para_FracBase = ConvertIntelDWORDtoDWORD(b + 12);
    tagSTAD_CRITERION& c = params->Criteria[0];
    c.resolution_min = 50;
    c.resolution_max = 9600;
    c.paraSTAD_PureText_ALL = params->paraSTAD_PureText_ALL;
    c.paraSTAD_Text_ALL = params->paraSTAD_Text_ALL;
    c.paraSTAD_Photo_ALL = params->paraSTAD_Photo_ALL;
    c.paraSTAD_Photo_ONE = params->paraSTAD_Photo_ONE;
    c.paraSTAD_PurePhoto_ALL = params->paraSTAD_PurePhoto_ALL;
  } else {
    const UInt16 version = ConvertIntelWORDtoWORD(b + 688);
    const UInt16 count = ConvertIntelWORDtoWORD(b + 690);
    const UInt32 base = ConvertIntelDWORDtoDWORD(b + 704);
    // The upper limit of 6 is the length of Criteria, and base must not be zero because it divides
    // the clip and every threshold below.
    if (version != 1 || count < 1 || count > 6 || base == 0) return kStadErrSubBlock;
    params->NumberOfCriteria = count;
    params->Para_FracBase = base;
    params->CriteriaLogBaseClip = float(double(I32(b + 708)) / double(base));
    for (UInt16 i = 0; i < count; ++i) {
      const UInt8* e = b + 720 + kCriterionSize * i;
      tagSTAD_CRITERION& c = params->Criteria[i];
      c.resolution_min = ConvertIntelDWORDtoDWORD(e);
      c.resolution_max = ConvertIntelDWORDtoDWORD(e + 4);
      float* v[] = {&c.paraSTAD_PureText_ALL, &c.paraSTAD_Text_ALL, &c.paraSTAD_Photo_ALL,
                    &c.paraSTAD_Photo_ONE, &c.paraSTAD_PurePhoto_ALL};
      // Five signed words follow the two resolutions and share one denominator: with a base of
      // 1000, the word 250 becomes 0.25.
      for (int k = 0; k < 5; ++k) *v[k] = float(I32(e + 8 + 4 * k)) / float(base);
    }
  }
  *timeStamp = ConvertIntelDWORDtoDWORD(container + stampAt);
  // The time stamp is written on this path only; the error returns above leave it untouched.
  return kStadOK;
}

UInt8 SelectParameterOfSTAD(const tagSTAD_IMAGE_INFO* info, tagSTAD_PARAMS* params,
                            UInt16* numberOfCriteria, SInt16* selected) {
  // Replaced before the search, so the clip changes even when no criterion matches.
  params->LogBaseClip = params->CriteriaLogBaseClip;
  *numberOfCriteria = params->NumberOfCriteria;
  const SInt32 x = SInt32(info->XResolution);
  for (UInt16 i = 0; i < params->NumberOfCriteria && i < 6; ++i) {
    const tagSTAD_CRITERION& c = params->Criteria[i];
    // Both ends belong to the range and the first match wins: with ranges 50 to 300 and 300 to
    // 600, an image at 300 takes the first. YResolution plays no part.
    if (SInt32(c.resolution_min) <= x && x <= SInt32(c.resolution_max)) {
      params->paraSTAD_PureText_ALL = c.paraSTAD_PureText_ALL;
      params->paraSTAD_Text_ALL = c.paraSTAD_Text_ALL;
      params->paraSTAD_Photo_ALL = c.paraSTAD_Photo_ALL;
      params->paraSTAD_Photo_ONE = c.paraSTAD_Photo_ONE;
      params->paraSTAD_PurePhoto_ALL = c.paraSTAD_PurePhoto_ALL;
      *selected = SInt16(i);
      return kStadOK;
    }
  }
  *selected = -1;
  // Without a match the five thresholds keep the values they had on entry.
  return kStadErrNoCriterion;
}
