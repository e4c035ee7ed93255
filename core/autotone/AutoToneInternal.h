// Inside the automatic tone module: the tuning record, the per-call context
// and the routines the entries are built from. Tests reach them here.
#pragma once

#include <cstddef>

#include "core/autotone/AutoTone.h"

// Decoded tuning of the module's sub-block.
struct tagSTAD_CRITERION {
  UInt32 resolution_min;
  UInt32 resolution_max;
  float paraSTAD_PureText_ALL;
  float paraSTAD_Text_ALL;
  float paraSTAD_Photo_ALL;
  float paraSTAD_Photo_ONE;
  float paraSTAD_PurePhoto_ALL;
};

enum : UInt32 {
  kStadParamNotLoaded = 14,
  kStadParamBad = 15,
  kStadParamShort = 768,  // one criterion for every resolution
  kStadParamLong = 769,   // up to six criteria (the 1024-byte block)
};

// Kinds in the order of the code, switch, select and curve-version arrays.
enum { kStadKindPhoto = 0, kStadKindText, kStadKindIllustration, kStadKindThru, kStadKindCMM };

struct tagSTAD_PARAMS {
  UInt32 ParamFormat;
  float LogBaseClip;
  float paraSTAD_PureText_ALL;
  float paraSTAD_Text_ALL;
  float paraSTAD_Photo_ALL;
  float paraSTAD_Photo_ONE;
  float paraSTAD_PurePhoto_ALL;
  float fPhotoParameterF1;
  float fTextParameterF1;
  UInt8 SecondBaseGammaCode[5];
  UInt8 SecondBaseGammaSwitch[5];
  UInt8 SecondBaseGammaSelect[5];
  UInt32 Ver10Parameter[15];
  UInt8 GammaAlgorithm[5];
  double fPhotoParameterD1;
  UInt32 PhotoVer11Parameter[28];
  UInt32 IllustrationVer11Parameter[28];
  UInt32 ThruVer11Parameter[22];
  UInt32 CMMVer11Parameter[22];
  UInt16 NumberOfCriteria;
  UInt32 Para_FracBase;
  float CriteriaLogBaseClip;
  tagSTAD_CRITERION Criteria[6];
};

// One histogram seen on a log scale, cut at fixed fractions of its log mass.
struct tagHEAP_SEGMENT {
  double Start;
  double End;
  double Width;
  double Density;
};

struct tagHEAP_LOG_INFO {
  tagHEAP_SEGMENT Segment000_009;
  tagHEAP_SEGMENT Segment010_019;
  tagHEAP_SEGMENT Segment020_039;
  tagHEAP_SEGMENT Segment040_059;
  double Median;
  double MedianLog;
  tagHEAP_SEGMENT Segment060_079;
  tagHEAP_SEGMENT Segment080_089;
  tagHEAP_SEGMENT Segment090_100;
  UInt32 NonEmptyBins;
  double LogMean;
  UInt32 SeekThreshold;
  SInt32 SeekEnd;
  SInt32 SeekStart;
};

// Everything one entry call works on. The buffers come zero-filled from the
// framework's block allocator and are freed before the call returns.
struct tagSTAD_CONTEXT {
  tagSTAD_PARAMS IPPforSTAD;

  UInt8* pBaseGammaBuffer;  // 0x60000 bytes of second base gamma
  UInt32* HeapDensityR;     // 256 bins
  UInt32* HeapDensityG;
  UInt32* HeapDensityB;
  UInt32* HeapDensityM;
  UInt32* HeapDensityW;   // combined, for the curve makers
  UInt32* HeapDensityR2;  // 65536 bins
  UInt32* HeapDensityG2;
  UInt32* HeapDensityB2;
  UInt32* HeapDensityM2;
  UInt32* HeapDensityW2;
  double* LogHeap;     // 256, for the text curve
  UInt32* HeapEdgeRx;  // 256 bins of neighbour differences
  UInt32* HeapEdgeGx;
  UInt32* HeapEdgeBx;
  UInt32* HeapEdgeRy;
  UInt32* HeapEdgeGy;
  UInt32* HeapEdgeBy;
  UInt32* HeapEdgeMx;
  UInt32* HeapEdgeMy;

  UInt32 SampleOfDensityMONO;
  UInt32 SampleOfDensityRGB;
  UInt32 SampleOfEdgeMx, SampleOfEdgeMy;
  UInt32 SampleOfEdgeRx, SampleOfEdgeRy, SampleOfEdgeGx, SampleOfEdgeGy, SampleOfEdgeBx,
      SampleOfEdgeBy;
  UInt32 SampleOfDensityW;
  UInt32 SampleOfDensityW2;

  tagHEAP_LOG_INFO HeapInfoDensityM, HeapInfoEdgeMx, HeapInfoEdgeMy;
  tagHEAP_LOG_INFO HeapInfoDensityR, HeapInfoEdgeRx, HeapInfoEdgeRy;
  tagHEAP_LOG_INFO HeapInfoDensityG, HeapInfoEdgeGx, HeapInfoEdgeGy;
  tagHEAP_LOG_INFO HeapInfoDensityB, HeapInfoEdgeBx, HeapInfoEdgeBy;
  double KxM, KyM, KxR, KxG, KxB, KyR, KyG, KyB, Kx, Ky;

  UInt16 DocumentType;
  UInt16 Channels;
  UInt8 SecondBaseGammaSelected;
  UInt8 GammaAlgorithmPhoto, GammaAlgorithmText, GammaAlgorithmOther, GammaAlgorithmThru,
      GammaAlgorithmCMM;
  UInt16 RequestedGammaInputBits, RequestedGammaOutputBits, RequestedGammaColors;
  UInt32 GenerateNumberOfGammaTable;
  UInt32 GenerateGammaTableSize;
  UInt32 GenerateGammaUnitSize;
  UInt32 GenerateGammaUnitRange;

  UInt32 BaseGammaSize;  // bytes of second base gamma loaded, 0 for none
  UInt8* BaseGamma;
  UInt16* pBaseGammaR;
  UInt16* pBaseGammaG;
  UInt16* pBaseGammaB;
  UInt16* pBaseGammaM;

  void* pvAdaptiveGammaR;
  void* pvAdaptiveGammaG;
  void* pvAdaptiveGammaB;
};

// ---- Parameters ----
UInt8 SeekImageProcessingSubParameterBlock(UInt32 moduleId, const UInt8* productId,
                                           UInt16 deviceOption, UInt32 containerSize,
                                           const UInt8* container, UInt32* timeStampOffset,
                                           UInt32* subBlockSize, UInt32* subBlockOffset);
UInt32 ConvertIntelDWORDtoDWORD(const UInt8* bytes);
UInt16 ConvertIntelWORDtoWORD(const UInt8* bytes);
UInt8 LoadParameterOfSTAD(tagSTAD_CONTEXT* ctx, const UInt8* productId,
                          const tagSTAD_IMAGE_INFO* info, tagSTAD_PARAMS* params, UInt32* timeStamp,
                          UInt32 containerSize, const UInt8* container);
UInt8 ConfigParameterForSecondBaseGamma(UInt8 code, UInt8* outCode, UInt8* outSwitch,
                                        UInt8* outSelect);
UInt8 SelectParameterOfSTAD(const tagSTAD_IMAGE_INFO* info, tagSTAD_PARAMS* params,
                            UInt16* numberOfCriteria, SInt16* selected);

// ---- Driver ----
UInt8 AdaptiveGammaParamCheck1(const UInt8* option, const UInt8* productId,
                               const tagSTAD_IMAGE_INFO* info, UInt16* channels,
                               UInt16* bitsPerSample, UInt16* byteOrder);
UInt8 AdaptiveGammaParamCheck2(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info);
UInt8 allocate_ImageProcessingBufferStrage(
    const tagSTAD_IMAGE_INFO* info, UInt8** pBaseGammaBuffer, UInt32** HeapDensityR,
    UInt32** HeapDensityG, UInt32** HeapDensityB, UInt32** HeapDensityM, UInt32** HeapDensityW,
    UInt32** HeapDensityR2, UInt32** HeapDensityG2, UInt32** HeapDensityB2, UInt32** HeapDensityM2,
    UInt32** HeapDensityW2, double** LogHeap, UInt32** HeapEdgeRx, UInt32** HeapEdgeGx,
    UInt32** HeapEdgeBx, UInt32** HeapEdgeRy, UInt32** HeapEdgeGy, UInt32** HeapEdgeBy,
    UInt32** HeapEdgeMx, UInt32** HeapEdgeMy);
UInt8 release_ImageProcessingBufferStrage(
    UInt8* pBaseGammaBuffer, UInt32* HeapDensityR, UInt32* HeapDensityG, UInt32* HeapDensityB,
    UInt32* HeapDensityM, UInt32* HeapDensityW, UInt32* HeapDensityR2, UInt32* HeapDensityG2,
    UInt32* HeapDensityB2, UInt32* HeapDensityM2, UInt32* HeapDensityW2, double* LogHeap,
    UInt32* HeapEdgeRx, UInt32* HeapEdgeGx, UInt32* HeapEdgeBx, UInt32* HeapEdgeRy,
    UInt32* HeapEdgeGy, UInt32* HeapEdgeBy, UInt32* HeapEdgeMx, UInt32* HeapEdgeMy);
UInt8 AdaptiveImageOptimize_DocType(tagSTAD_CONTEXT* ctx, const UInt8* option,
                                    const UInt8* productId, const tagSTAD_IMAGE_INFO* info,
                                    const void* pixels, UInt16* docType, UInt16* channels);
UInt8 AdaptiveImageOptimize_Gamma(tagSTAD_CONTEXT* ctx, UInt16 docType, UInt16 channels,
                                  const UInt8* productId, const tagSTAD_IMAGE_INFO* info,
                                  tagSTAD_GAMMA_INFO* gamma, void* curves);
void MakeThroughToneMap(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                        tagSTAD_GAMMA_INFO* gamma, void* curves);
void TriplexToneMap(UInt32 unitSize, UInt32 entries, const void* source, void* first, void* second);

// ---- Histogram counting ----
void AdaptiveGammaCountHeap_MONO_8bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                      const void* pixels);
void AdaptiveGammaCountHeap_MONO_Upper16bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                            const void* pixels);
void AdaptiveGammaCountHeap_MONO_Lower16bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                            const void* pixels);
void AdaptiveGammaCountHeap_RGB_24bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                      const void* pixels);
void AdaptiveGammaCountHeap_RGB_Upper48bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                           const void* pixels);
void AdaptiveGammaCountHeap_RGB_Lower48bit(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                           const void* pixels);
void ExpandHeap256_to_65536(const UInt32* coarse, UInt32* fine);
// The counting routine of the image's format; with `fine` the 65,536-bin
// histograms too (8-bit ones widened), which only the curve makers read.
void CountHistograms(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info, const void* pixels,
                     bool fine);

// ---- Document-type recognition ----
UInt8 CharacterizeHeapOnLog(tagSTAD_CONTEXT* ctx, const UInt32* histogram, UInt32 total,
                            tagHEAP_LOG_INFO* info);
void SeekRangeOverHeap(const UInt32* histogram, double level, tagHEAP_LOG_INFO* info);
double EstimeteLine_K(const tagHEAP_LOG_INFO* info, int points);
UInt16 ConclusionOfCriteria_MONO(const tagSTAD_CONTEXT* ctx);
UInt16 ConclusionOfCriteria_RGB(const tagSTAD_CONTEXT* ctx);
UInt8 AdaptiveGammaDocumentRecognize_MONO(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                          UInt16* type);
UInt8 AdaptiveGammaDocumentRecognize_RGB(tagSTAD_CONTEXT* ctx, const tagSTAD_IMAGE_INFO* info,
                                         UInt16* type);

// ---- Second base gamma and curve makers ----
// Loads the second base gamma of the selected document into ctx->BaseGamma.
UInt8 LoadSecondBaseGammaForSTAD(tagSTAD_CONTEXT* ctx, const UInt8* productId,
                                 const tagSTAD_IMAGE_INFO* info, UInt32 containerSize,
                                 const UInt8* container);
// The combined histograms HeapDensityW and HeapDensityW2 and their counts.
void UpdateHeapDensity_With2ndBase_MONO(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch);
void UpdateHeapDensity_With2ndBase_RGB(tagSTAD_CONTEXT* ctx, UInt8 baseSwitch);
// Where a second base curve reaches each of the 65,536 levels, into x;
// below 0 where it never does.
void BaseCurvePositions(const UInt16* curve, double* x);

using StadCurveMaker = UInt32 (*)(tagSTAD_CONTEXT* ctx, const UInt32* histogram, UInt32 count,
                                  UInt8 baseSwitch, const tagSTAD_IMAGE_INFO* info,
                                  tagSTAD_GAMMA_INFO* gamma, void* red, void* green, void* blue);
UInt32 AdaptiveGammaPhoto_ver10(tagSTAD_CONTEXT*, const UInt32*, UInt32, UInt8,
                                const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void*, void*,
                                void*);
UInt32 AdaptiveGammaIllustration_ver10(tagSTAD_CONTEXT*, const UInt32*, UInt32, UInt8,
                                       const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void*, void*,
                                       void*);
UInt32 AdaptiveGammaThru_ver10(tagSTAD_CONTEXT*, const UInt32*, UInt32, UInt8,
                               const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void*, void*, void*);
UInt32 AdaptiveGammaPhoto_ver11(tagSTAD_CONTEXT*, const UInt32*, UInt32, UInt8,
                                const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void*, void*,
                                void*);
UInt32 AdaptiveGammaIllustration_ver11(tagSTAD_CONTEXT*, const UInt32*, UInt32, UInt8,
                                       const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void*, void*,
                                       void*);
UInt32 AdaptiveGammaThru_ver11(tagSTAD_CONTEXT*, const UInt32*, UInt32, UInt8,
                               const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void*, void*, void*);
UInt32 AdaptiveGammaCMM_ver11(tagSTAD_CONTEXT*, const UInt32*, UInt32, const tagSTAD_IMAGE_INFO*,
                              tagSTAD_GAMMA_INFO*, void*, void*, void*);
UInt32 AdaptiveGammaText(tagSTAD_CONTEXT*, const UInt32* histogram, UInt32 count,
                         const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* table);

// ---- Analyses and curve calculators ----
// Toward zero, held to the 32-bit range (tuning values can be extreme).
inline SInt32 Trunc32(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : SInt32(-2147483647 - 1);
  return v < 2147483647.0 ? SInt32(v) : 2147483647;
}
// Holds 8-bit clip levels inside 0..255 in order and, when together they
// would clip more than half the range, shortens the longer end; true then.
bool ClampClipLevels(SInt32& lo, SInt32& hi);
// ln-ln least squares; 0 when there are no points or they lie on one x.
SInt32 LinearMatching(const double* x, const double* y, SInt32 n, double* slope, double* intercept);
UInt32 AnalyzeGammaPhoto_ver10(const UInt32* histogram, UInt32 count, UInt16 p01, UInt16 p02,
                               UInt16 p03, UInt16 p04, UInt16 p05, UInt16 p06, float f1,
                               double* resultGamma, UInt16* resultHighlight, UInt16* resultShadow);
// What the version-11 makers hand the analysis, under the names they keep
// the values by, and the eight levels it gives back (16-bit levels).
struct tagPHOTO_VER11_PARAMETERS {
  SInt32 iPhotoParameter001, iPhotoParameter002, iPhotoParameter003, iPhotoParameter007;
  SInt32 iPhotoParameter012, iPhotoParameter013, iPhotoParameter014, iPhotoParameter015,
      iPhotoParameter016, iPhotoParameter017;
  SInt32 iPhotoParameter021, iPhotoParameter022, iPhotoParameter023, iPhotoParameter024;
  SInt32 iPhotoParameter031, iPhotoParameter032, iPhotoParameter033, iPhotoParameter034;
  SInt32 iPhotoParameter063, iPhotoParameter064, iPhotoParameter065, iPhotoParameter066;
  // Passed on to the curves, not read by the analysis: the knee constants
  // (041, 051) and four integers the curves do not use.
  SInt32 iPhotoParameter041, iPhotoParameter042, iPhotoParameter043;
  SInt32 iPhotoParameter051, iPhotoParameter052, iPhotoParameter053;
};
struct tagPHOTO_VER11_RESULT {
  double ResultGamma;
  UInt16 ResultCatchlight, ResultHighlightMax, ResultHighlightMin, ResultMidtoneMax,
      ResultMidtoneMin, ResultShadowMax, ResultShadowMin, ResultSolid;
};
UInt32 AnalyzeGammaPhoto_ver11(const UInt32* histogram, UInt32 count, double d1,
                               const tagPHOTO_VER11_PARAMETERS& p, tagPHOTO_VER11_RESULT* out);
UInt32 AnalyzeGammaText(tagSTAD_CONTEXT* ctx, const UInt32* histogram, UInt32 count,
                        double* resultGamma, UInt16* white, UInt16* middle, UInt16* black);
void AdaptiveGammaPhotoCalulateType1(const tagSTAD_CONTEXT* ctx, double gamma, UInt16 white,
                                     UInt16 black, void* table);
void AdaptiveGammaPhotoCalulateType2(const tagSTAD_CONTEXT* ctx, double gamma, SInt32 high,
                                     SInt32 low, SInt32 range, const UInt16* base, void* table);
void AdaptiveGammaThruCalulateType1(const tagSTAD_CONTEXT* ctx, UInt16 white, UInt16 black,
                                    void* table);
void AdaptiveGammaThruCalulateType2(const tagSTAD_CONTEXT* ctx, SInt32 high, SInt32 low,
                                    SInt32 range, const UInt16* base, void* table);

// ---- Curve function tables (version-11 curves) ----
// Points are 16-bit levels; byte tables (unit size 1) use their high byte.
void CalculateLineFuncTable(int unitSize, int unitRange, int tableSize, UInt16 upper, UInt16 lower,
                            void* table);
void CalculatePowerFuncTable(double gamma, int unitSize, int unitRange, int tableSize, UInt16 upper,
                             UInt16 lower, void* table);
void CalculatePowerFuncTable2(double gamma, int unitSize, int unitRange, int tableSize,
                              UInt16 upper, UInt16 lower, const UInt16* base, void* table);
double FuncHyperbora1(double a, double b, double x);
double FuncHyperbora2(double a, double b, double x);
// Points in order: catchlight, highlight maximum (not used), upper range,
// upper limit, lower limit, lower range, shadow minimum (not used), solid;
// of the six integers the first and the fourth are the knee constants.
void CalculateHyperboraFuncTable(double gamma, int unitSize, int unitRange, int tableSize,
                                 UInt16 catchlight, UInt16 highlightMax, UInt16 upperRange,
                                 UInt16 upper, UInt16 lower, UInt16 lowerRange, UInt16 shadowMin,
                                 UInt16 solid, double scale, int k1, int k2, int k3, int k4, int k5,
                                 int k6, void* table);
void CalculateHyperboraFuncTable2(double gamma, int unitSize, int unitRange, int tableSize,
                                  UInt16 catchlight, UInt16 highlightMax, UInt16 upperRange,
                                  UInt16 upper, UInt16 lower, UInt16 lowerRange, UInt16 shadowMin,
                                  UInt16 solid, double scale, int k1, int k2, int k3, int k4,
                                  int k5, int k6, const UInt16* base, void* table);

// What the straight-through and colour-matching makers hand the analysis
// from their 22 slots and D1.
tagPHOTO_VER11_PARAMETERS StadThruParameters(const UInt32* slots, double d1);
// The version-11 calculators: levels are the analysis's eight (catchlight,
// highlight maximum and minimum, midtone maximum and minimum, shadow maximum
// and minimum, solid), k its six integers.
void AdaptiveGammaPhotoCalulateType3(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* levels,
                                     double scale, const int* k, void* table);
void AdaptiveGammaPhotoCalulateType4(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* levels,
                                     double scale, const int* k, const UInt16* base, void* table);
void AdaptiveGammaThruCalulateType3(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* levels,
                                    double scale, const int* k, void* table);
void AdaptiveGammaThruCalulateType4(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* levels,
                                    double scale, const int* k, const UInt16* base, void* table);
void AdaptiveGammaCMM_CalulateType3(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* levels,
                                    double scale, const int* k, void* table);

// What the driver calls for the second base gamma and the curves. Tests put
// doubles in; every entry is restored by ResetStadHooks.
struct tagSTAD_HOOKS {
  UInt8 (*loadSecondBaseGamma)(tagSTAD_CONTEXT*, const UInt8*, const tagSTAD_IMAGE_INFO*, UInt32,
                               const UInt8*);
  void (*updateMono)(tagSTAD_CONTEXT*, UInt8);
  void (*updateRgb)(tagSTAD_CONTEXT*, UInt8);
  StadCurveMaker photo10, illustration10, thru10;
  StadCurveMaker photo11, illustration11, thru11;
  UInt32 (*cmm11)(tagSTAD_CONTEXT*, const UInt32*, UInt32, const tagSTAD_IMAGE_INFO*,
                  tagSTAD_GAMMA_INFO*, void*, void*, void*);
  UInt32 (*text)(tagSTAD_CONTEXT*, const UInt32*, UInt32, const tagSTAD_IMAGE_INFO*,
                 tagSTAD_GAMMA_INFO*, void*);
};
tagSTAD_HOOKS& StadHooks();
void ResetStadHooks();

// The context of the last entry call, kept until the next one (tests read
// what the counters and the classifier left in it). Its buffers are gone.
const tagSTAD_CONTEXT& LastStadContext();
