// The routines behind ColorRestore's entries: the parameter record and its
// reader, the set-up of the work area, pixel access, colour conversions and
// the six steps. They are exported as well (tests and tools call them); the
// callers of the library need only ColorRestore.h.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "correction/colorrestore/ColorRestore.h"

#define GERCC_EXPORT __attribute__((visibility("default")))

// One record of module 0x00010900 as read: quotients as doubles, the rest as
// unsigned words (the six targets are signed in the block).
struct tagGERCC_PARAM {
  double dMarginX, dMarginY;
  std::uint32_t dwNeutralU, dwNeutralV;
  std::uint32_t dwToneDivisor;
  std::uint32_t dwHueLevel1, dwHueLevel2, dwHueLevel3;
  std::uint32_t dwGrayLevel1, dwGrayLevel2;
  std::uint32_t dwSmooth;
  double dBlendFactor, dChromaScale, dMeanFactor;
  std::uint32_t dwBlackLevel, dwBlackMinPercent, dwBlackPercent, dwBlackRedDiff, dwBlackBlueDiff;
  std::uint32_t dwWhiteLevel, dwWhiteMinPercent, dwWhitePercent, dwWhiteRedDiff, dwWhiteBlueDiff;
  double dWhiteU, dWhiteV;
  std::uint32_t dwContrastUpper, dwContrastLower, dwContrastPerChannel;
  std::uint32_t dwContrastTargetR, dwContrastTargetG, dwContrastTargetB;
  std::uint32_t dwContrastOffset;
  std::uint32_t dwHighShadowUpper, dwHighShadowLower;
  double dReserved1, dReserved2;
  std::uint32_t dwReserved1, dwReserved2;
  std::uint32_t dwHighShadowPerChannel;
  double dHighPercentR, dHighPercentG, dHighPercentB;
  double dShadowPercentR, dShadowPercentG, dShadowPercentB;
  std::int32_t dwHighTargetR, dwHighTargetG, dwHighTargetB;
  std::int32_t dwShadowTargetR, dwShadowTargetG, dwShadowTargetB;
  double dShineR, dShineG, dShineB;
};

using GERCC_View = std::uint8_t (*)(const tagGERCC_PARAM*, tagGERCC_RC_BIT_INFO_DAT*,
                                    const tagGERCC_IMAGE_INFO*, const void*);
using GERCC_Exec = std::uint8_t (*)(const tagGERCC_RC_BIT_INFO_DAT*, const tagGERCC_LINE_INFO*,
                                    void*);

extern "C" {

// Step switches in step order, all 1 at load.
extern GERCC_EXPORT std::uint32_t gExecFlug[6];

// Checks.
GERCC_EXPORT std::uint8_t GERCC_ChkImageInfo(const tagGERCC_IMAGE_INFO* image);
GERCC_EXPORT std::uint8_t GERCC_ChkImageSize(const tagGERCC_IMAGE_INFO* image);
GERCC_EXPORT std::uint8_t GERCC_ChkDocumentInfo(tagGERCC_DOCUMENT_INFO* document);
GERCC_EXPORT std::uint8_t GERCC_ChkLineInfo(const tagGERCC_LINE_INFO* line);

// The parameter block.
GERCC_EXPORT std::uint32_t GERCC_IntelToDW(const std::uint8_t* bytes, int n);
GERCC_EXPORT std::int16_t GERCC_IntelToSHORT(const std::uint8_t* bytes);
GERCC_EXPORT std::int32_t GERCC_IntelToLONG(const std::uint8_t* bytes);
GERCC_EXPORT std::uint8_t GERCC_IntelToDouble(const std::uint8_t* a, const std::uint8_t* b, int n,
                                              double* result);
GERCC_EXPORT std::uint8_t GERCC_SetParam(tagGERCC_PARAM* param, const void* data,
                                         std::uint32_t size, const char* productId,
                                         const tagGERCC_DOCUMENT_INFO* document,
                                         std::uint16_t level);
GERCC_EXPORT std::uint8_t GERCC_CHK_ParamDat(const tagGERCC_PARAM* param);

// Set-up of the work area.
GERCC_EXPORT void SetConvParam(const tagGERCC_PARAM* param, void* workArea, tagGERCC_PARAM* param8,
                               tagGERCC_PARAM* param16);
GERCC_EXPORT void SaveDataToRCinfo(const tagGERCC_PARAM* param, tagGERCC_RC_BIT_INFO_DAT* record);
GERCC_EXPORT void SetMinMaxDataToRCinfo(tagGERCC_RC_BIT_INFO_DAT* record, std::uint8_t bits);
GERCC_EXPORT void Conv_Dat_Bit(void* workArea, std::uint8_t analysedBits);
GERCC_EXPORT std::uint8_t ExecLineRestore(GERCC_Exec step, const tagGERCC_RC_BIT_INFO_DAT* record,
                                          const tagGERCC_IMAGE_INFO* image, void* base);

// Pixel access: red, green, blue of pixel x (of line y).
GERCC_EXPORT void GetImagePixelValue(const tagGERCC_IMAGE_INFO* image, const void* base,
                                     std::uint32_t x, std::uint32_t y, std::uint32_t rgb[3]);
GERCC_EXPORT void SetImagePixelValue(const tagGERCC_IMAGE_INFO* image, void* base, std::uint32_t x,
                                     std::uint32_t y, const std::uint32_t rgb[3]);
GERCC_EXPORT void GetLinePixelValue(const tagGERCC_LINE_INFO* line, const void* buffer,
                                    std::uint32_t x, std::uint32_t rgb[3]);
GERCC_EXPORT void SetLinePixelValue(const tagGERCC_LINE_INFO* line, void* buffer, std::uint32_t x,
                                    const std::uint32_t rgb[3]);

// Colour conversions. YUVtoRGB truncates and raises negative values to 0.
GERCC_EXPORT void RGBtoYUV(double r, double g, double b, double* y, double* u, double* v);
GERCC_EXPORT void YUVtoRGB(double y, double u, double v, std::int32_t* r, std::int32_t* g,
                           std::int32_t* b);
GERCC_EXPORT void RGBtoHLS(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t* h,
                           std::int32_t* l, std::int32_t* s);
GERCC_EXPORT int Minus_DW(const void* a, const void* b);

// The steps: analyses and line routines.
GERCC_EXPORT std::uint8_t ViewColorToneBalance(const tagGERCC_PARAM*, tagGERCC_RC_BIT_INFO_DAT*,
                                               const tagGERCC_IMAGE_INFO*, const void*);
GERCC_EXPORT std::uint8_t ViewBlackBalance(const tagGERCC_PARAM*, tagGERCC_RC_BIT_INFO_DAT*,
                                           const tagGERCC_IMAGE_INFO*, const void*);
GERCC_EXPORT std::uint8_t ViewWhiteBalance(const tagGERCC_PARAM*, tagGERCC_RC_BIT_INFO_DAT*,
                                           const tagGERCC_IMAGE_INFO*, const void*);
GERCC_EXPORT std::uint8_t ViewContrastBalance(const tagGERCC_PARAM*, tagGERCC_RC_BIT_INFO_DAT*,
                                              const tagGERCC_IMAGE_INFO*, const void*);
GERCC_EXPORT std::uint8_t ViewHighShadowBalance(const tagGERCC_PARAM*, tagGERCC_RC_BIT_INFO_DAT*,
                                                const tagGERCC_IMAGE_INFO*, const void*);
GERCC_EXPORT std::uint8_t ExecColorToneBalance(const tagGERCC_RC_BIT_INFO_DAT*,
                                               const tagGERCC_LINE_INFO*, void*);
GERCC_EXPORT std::uint8_t ExecBlackBalance(const tagGERCC_RC_BIT_INFO_DAT*,
                                           const tagGERCC_LINE_INFO*, void*);
GERCC_EXPORT std::uint8_t ExecWhiteBalance(const tagGERCC_RC_BIT_INFO_DAT*,
                                           const tagGERCC_LINE_INFO*, void*);
GERCC_EXPORT std::uint8_t ExecContrastBalance(const tagGERCC_RC_BIT_INFO_DAT*,
                                              const tagGERCC_LINE_INFO*, void*);
GERCC_EXPORT std::uint8_t ExecHighShadowBalance(const tagGERCC_RC_BIT_INFO_DAT*,
                                                const tagGERCC_LINE_INFO*, void*);
GERCC_EXPORT std::uint8_t ExecShineHigher(const tagGERCC_RC_BIT_INFO_DAT*,
                                          const tagGERCC_LINE_INFO*, void*);
}

namespace gercc {

// The four steps that change each channel on its own (black, white,
// contrast, highlight and shadow) run as one table per channel: entry v is
// what the switched-on steps make of sample v. The tables are made for a
// record and kept per thread, so a scan's lines share those of its first.
enum : unsigned {
  kCurveBlack = 1,
  kCurveWhite = 2,
  kCurveContrast = 4,
  kCurveHighShadow = 8,
};
void ChannelLine(const tagGERCC_RC_BIT_INFO_DAT& record, std::uint32_t width, std::uint8_t bits,
                 unsigned mask, std::uint8_t* line);
// The channel steps of a 16-bit record as a few operations on doubles, where
// contrast leaves every channel as it is: sample v of channel c goes, in red
// and blue, to w = trunc(min(max((v + shift) * gain, 0), reach)), and then
// (w = v in green) to trunc(min(max(w * slope + offset, 0), max)), the last
// product and sum fused; min and max take the second operand for a NaN, as
// the processor's do. With a gain above 0, holding the product within 0 and
// reach, max times the gain (at most max), is holding the sample within 0
// and max before it. offset holds the shadow target and half a step of the
// highlight and shadow quotient, so that the truncation lands where the step
// routine's quotient does.
struct CurveSteps {
  double shift[3], gain[3], reach[3], slope[3], offset[3];
};
double CurveStepsAt(const CurveSteps& steps, int c, double v, double max);

// The tables of the switched-on channel steps, or null while too few
// samples have come to pay for them (or there is no memory); then
// ChannelLineWith works sample by sample. steps (if asked for): the same
// steps as CurveSteps, where those give every entry of the tables; else null.
const std::uint16_t (*ChannelTables(const tagGERCC_RC_BIT_INFO_DAT& record, std::uint32_t width,
                                    std::uint8_t bits, unsigned mask,
                                    const CurveSteps** steps = nullptr))[65536];
void ChannelLineWith(const std::uint16_t (*tables)[65536], const tagGERCC_RC_BIT_INFO_DAT& record,
                     std::uint32_t width, std::uint8_t bits, unsigned mask, std::uint8_t* line);

// What the colour tone line step holds fixed for a line.
struct ToneLanes {
  const double* ut;
  const double* vt;
  bool blend, nearGrey, towardMean, halve;
  // None of the four on: the lanes take the rows at the samples' scale.
  bool plain;
  double limitU, limitV, meanChroma, blendFactor, scale, chromaMin, chromaMax, max;
};
// Plain colour tone at 8 bits in single precision (16 pixels a register):
// the rows and the bounds as floats, and how near an integer a float value
// (the luma, each sample) may lie before the doubles must decide; on only
// where that distance is proven for the record (see ToneTermsOf).
// White pixels, common where a scan is held at the top, take the samples
// the doubles give them (every value of a grey pixel lies at or a hair
// from an integer; the other greys are left to the doubles).
struct ToneSingle {
  alignas(64) float u[256], v[256];
  std::int32_t white[3];
  float lo, hi, near;
  bool on;
};
// The same, with the colour differences of each luma's table row (divided
// once per line) and the opposite-colour damping, which the lanes do not do.
struct ToneTerms {
  double ut[256], vt[256];
  // The same side by side, as the lanes take them: with no damping on
  // (plain), times the scale, so that u and v need not be scaled down and up.
  alignas(16) double uv[256][2];
  ToneLanes lanes;
  bool opposite;
  ToneSingle single;
};
void ToneTermsOf(const tagGERCC_RC_BIT_INFO_DAT& record, std::uint8_t bits, ToneTerms* terms);
void ToneLineWith(const ToneTerms& terms, std::uint32_t width, std::uint8_t bits,
                  std::uint8_t* line);

// What the one-pass kernel holds fixed for a line; a null member is a step
// switched off.
struct AtOnce {
  const ToneLanes* tone;
  const double (*uv)[2];
  const std::uint16_t (*tables)[65536];
  // The tables' steps as arithmetic, which the 16-bit kernel takes in their
  // place (null: the tables).
  const CurveSteps* curves;
  const double* shine;
  double max;
  // Colour tone in single precision where it gives the same samples (the
  // AVX-512 kernel only); null: the doubles throughout.
  const ToneSingle* single;
};
// The kernel on blocks of 4 (AVX2) or 8 (AVX-512) pixels from one line to
// another (the same or apart); wide: 16-bit samples. Only for a processor
// that has the instructions.
void AtOnceLineAvx2(const AtOnce& a, bool wide, std::uint32_t blocks, const std::uint8_t* from,
                    std::uint8_t* to);
void AtOnceLineAvx512(const AtOnce& a, bool wide, std::uint32_t blocks, const std::uint8_t* from,
                      std::uint8_t* to);
// The line's colour tone and shine, pixel by pixel, shared by the step
// routines and the line entry so both give the same samples.
void ToneLine(const tagGERCC_RC_BIT_INFO_DAT& record, std::uint32_t width, std::uint8_t bits,
              std::uint8_t* line);
void ShineLine(const tagGERCC_RC_BIT_INFO_DAT& record, std::uint32_t width, std::uint8_t bits,
               std::uint8_t* line);

// The line entry: the switched-on steps (flags in step order) from source to
// destination, bytesPerLine bytes, in one pass a pixel where the processor
// allows it.
void ExecuteLine(const tagGERCC_RC_BIT_INFO_DAT& record, const tagGERCC_LINE_INFO& line,
                 const std::uint32_t flags[6], const void* source, void* destination);

// The largest sample of a record of that depth.
inline std::uint32_t MaxSample(const tagGERCC_RC_BIT_INFO_DAT& record, std::uint8_t bits) {
  const std::uint32_t top = bits == 16 ? 65535u : 255u;
  return record.dwMaxValue < top ? record.dwMaxValue : top;
}

// A double as a sample: truncated, 0 when not positive (or not a number), at
// most max.
inline std::uint32_t ToSample(double v, std::uint32_t max) {
  // maxsd and minsd: a NaN in v gives the second operand, 0.
  __m128d x = _mm_max_sd(_mm_set_sd(v), _mm_setzero_pd());
  x = _mm_min_sd(x, _mm_set_sd(double(max)));
  return std::uint32_t(_mm_cvttsd_si64(x));
}

}  // namespace gercc
