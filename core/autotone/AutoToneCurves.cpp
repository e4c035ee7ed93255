// The second base gamma, the combined histogram and the curve makers as this
// build has them, and the hooks the driver reaches them through.
//
// Not here yet: the second base gamma loader (it answers that nothing is
// loaded, so the driver makes straight lines), the combined histogram seen
// through the second base curve, and the tone curve makers. Each missing
// maker writes straight lines and reports kStadErrCurveMakerMissing, so the
// image keeps its base curves and records the status.
#include <cstring>

#include "core/autotone/AutoToneInternal.h"

namespace {

void StraightLines(tagSTAD_CONTEXT* ctx, void* red, void* green, void* blue) {
  MakeThroughToneMap(ctx, nullptr, nullptr, red);
  if (ctx->GenerateNumberOfGammaTable == 3) {
    TriplexToneMap(ctx->GenerateGammaUnitSize, ctx->GenerateGammaTableSize, red, green, blue);
  }
  ctx->MakerStatus = kStadErrCurveMakerMissing;
}

UInt32 MissingMaker(tagSTAD_CONTEXT* ctx, const UInt32*, UInt32, UInt8, const tagSTAD_IMAGE_INFO*,
                    tagSTAD_GAMMA_INFO*, void* red, void* green, void* blue) {
  StraightLines(ctx, red, green, blue);
  return 0;
}

// The plain sum of the channels; seeing them through the second base curve
// (switch 0x11) is not built yet.
void Combine(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch, const UInt32* const* coarse,
             const UInt32* const* fine, int channels) {
  UInt32 total = 0, total2 = 0;
  for (UInt32 i = 0; i < 256; ++i) {
    UInt32 s = 0;
    for (int c = 0; c < channels; ++c) s += coarse[c][i];
    ctx->HeapDensityW[i] = s;
    total += s;
  }
  for (UInt32 i = 0; i < 65536; ++i) {
    UInt32 s = 0;
    for (int c = 0; c < channels; ++c) s += fine[c][i];
    ctx->HeapDensityW2[i] = s;
    total2 += s;
  }
  ctx->SampleOfDensityW = total;
  ctx->SampleOfDensityW2 = total2;
  if (baseSwitch == 0x11) ctx->MakerStatus = kStadErrCurveMakerMissing;
}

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

UInt8 LoadSecondBaseGammaForSTAD(tagSTAD_CONTEXT* ctx, const UInt8*, const tagSTAD_IMAGE_INFO*,
                                 UInt32, const UInt8*) {
  ctx->BaseGammaSize = 0;
  return kStadErrSecondBaseGammaShape;
}

void UpdateHeapDensity_With2ndBase_MONO(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch) {
  const UInt32* coarse[1] = {ctx->HeapDensityM};
  const UInt32* fine[1] = {ctx->HeapDensityM2};
  Combine(ctx, baseSwitch, coarse, fine, 1);
}

void UpdateHeapDensity_With2ndBase_RGB(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch) {
  const UInt32* coarse[3] = {ctx->HeapDensityR, ctx->HeapDensityG, ctx->HeapDensityB};
  const UInt32* fine[3] = {ctx->HeapDensityR2, ctx->HeapDensityG2, ctx->HeapDensityB2};
  Combine(ctx, baseSwitch, coarse, fine, 3);
}

UInt32 AdaptiveGammaPhoto_ver10(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g, void* r,
                                void* gr, void* b) {
  return MissingMaker(ctx, h, n, sw, info, g, r, gr, b);
}
UInt32 AdaptiveGammaIllustration_ver10(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                       const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g,
                                       void* r, void* gr, void* b) {
  return MissingMaker(ctx, h, n, sw, info, g, r, gr, b);
}
UInt32 AdaptiveGammaThru_ver10(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                               const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g, void* r,
                               void* gr, void* b) {
  return MissingMaker(ctx, h, n, sw, info, g, r, gr, b);
}
UInt32 AdaptiveGammaPhoto_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g, void* r,
                                void* gr, void* b) {
  return MissingMaker(ctx, h, n, sw, info, g, r, gr, b);
}
UInt32 AdaptiveGammaIllustration_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                       const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g,
                                       void* r, void* gr, void* b) {
  return MissingMaker(ctx, h, n, sw, info, g, r, gr, b);
}
UInt32 AdaptiveGammaThru_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                               const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g, void* r,
                               void* gr, void* b) {
  return MissingMaker(ctx, h, n, sw, info, g, r, gr, b);
}
UInt32 AdaptiveGammaCMM_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n,
                              const tagSTAD_IMAGE_INFO* info, tagSTAD_GAMMA_INFO* g, void* r,
                              void* gr, void* b) {
  return MissingMaker(ctx, h, n, 0x33, info, g, r, gr, b);
}
UInt32 AdaptiveGammaText(tagSTAD_CONTEXT* ctx, const UInt32*, UInt32, const tagSTAD_IMAGE_INFO*,
                         tagSTAD_GAMMA_INFO*, void* table) {
  MakeThroughToneMap(ctx, nullptr, nullptr, table);
  ctx->MakerStatus = kStadErrCurveMakerMissing;
  return 0;
}
