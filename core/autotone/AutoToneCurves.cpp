// The hooks the driver reaches the second base gamma, the combined
// histogram and the curve makers through.
#include "core/autotone/AutoToneInternal.h"
#include "core/autotone/SecondBaseGamma.h"

namespace {

// Keeps one shared table of function pointers, filled with the real routines on first use and
// handed out by reference, so a replaced entry stays in force until the defaults are copied back.
// The default loader asks for 16-bit tables in the film and colour order of the image, then points
// the context's channel pointers into ctx->BaseGamma.
tagSTAD_HOOKS Defaults() {
  tagSTAD_HOOKS h{};
  h.loadSecondBaseGamma = &LoadSecondBaseGammaForSTAD;
  h.updateMono = &UpdateHeapDensity_With2ndBase_MONO;
  h.updateRgb = &UpdateHeapDensity_With2ndBase_RGB;
  h.photo10 = &AdaptiveGammaPhoto_ver10;
  h.illustration10 = &AdaptiveGammaIllustration_ver10;
  h.thru10 = &AdaptiveGammaThru_ver10;
  h.photo11 = &AdaptiveGammaPhoto_ver11;
  h.illustration11 = &AdaptiveGammaIllustration_ver11;
  h.thru11 = &AdaptiveGammaThru_ver11;
  h.cmm11 = &AdaptiveGammaCMM_ver11;
  h.text = &AdaptiveGammaText;
  return h;
}

}  // namespace

tagSTAD_HOOKS& StadHooks() {
  static tagSTAD_HOOKS hooks = Defaults();
  return hooks;
}

void ResetStadHooks() { StadHooks() = Defaults(); }

UInt8 LoadSecondBaseGammaForSTAD(tagSTAD_CONTEXT* ctx, const UInt8* productId,
                                 const tagSTAD_IMAGE_INFO* info, UInt32 containerSize,
                                 const UInt8* container) {
  // Zero means no base gamma, and it stays zero when the shape test fails.
  ctx->BaseGammaSize = 0;
  const tagL2BG_GAMMA_REQUEST request{
      8, info->DevTypeOption, ctx->SecondBaseGammaSelected, info->Colors, info->ColorOrder, 16, 16};
  tagL2BG_GAMMA_INFO result{};
  UInt32 bytes = 0;
  const UInt8 st = LoadSecondBaseGamma(productId, &request, &result, &bytes, ctx->BaseGamma,
                                       containerSize, container);
  // Two bytes times 65536 entries is 0x20000 per channel, so three colours fill 0x60000 bytes. The
  // status st is passed on only after this test.
  if (result.GammaUnitSize != 2 || result.GammaTableSize != 65536 ||
      result.NumberOfGammaTable != info->Colors || bytes != UInt32(info->Colors) * 0x20000) {
    return kStadErrSecondBaseGammaShape;
  }
  ctx->BaseGammaSize = bytes;
  UInt16* tables = reinterpret_cast<UInt16*>(ctx->BaseGamma);
  ctx->pBaseGammaR = ctx->pBaseGammaM = tables;
  ctx->pBaseGammaG = info->Colors == 3 ? tables + 65536 : tables;
  ctx->pBaseGammaB = info->Colors == 3 ? tables + 2 * 65536 : tables;
  return st;
}
