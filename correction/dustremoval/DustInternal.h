// Pieces of DustRemoval shared between its files; not part of its interface.
//
// Module state: the progress of the current run and the slide memory live in
// statics (the library runs one frame at a time in a process).
#pragma once

#include <cstring>

#include "correction/dustremoval/DustRemoval.h"

// The infrared scale coefficients: a polynomial in the distance from the
// optical centre, in 1200-dpi pixels.
struct tagDUST_SCALE_PARAM {
  double dScale1;
  double dScale2;
  double dScale3;
  double dScale4;
  UInt32 dwOpticalCenter;
};

// One correction record of the container, chosen by inversion, resolution
// and level.
struct tagDUST_CORRECT_PARAM {
  UInt16 wThresholdMethod;
  double dThresholdFactorLow;
  double dThresholdFactorHigh;
  UInt16 wSigmaCap;
  UInt16 wShadowLevel;
  UInt16 wSlideRangeY;
  UInt16 wSlideRangeX;
  UInt16 wSlideStepY;
  UInt16 wSlideStepX;
  UInt16 wSlideBlockSkip;
  UInt16 wSlideMinLines;
  UInt16 wBlockSize;
  UInt16 wBlockMargin;
  UInt16 wBlockThresholdMethod;
  double dBlockFactorLow;
  double dBlockFactorHigh;
  double dBlockDeviationMin;
  double dBlockDarkFactor;
  UInt16 wIrBlend;
  UInt16 wBlendWeightColorLow;
  UInt16 wBlendWeightColorHigh;
  UInt16 wBlendWeightGrayLow;
  UInt16 wBlendWeightGrayHigh;
  double dDeviationLimit;
  UInt16 wDarkLevel;
  double dDarkFactor;
  UInt16 wDeviationRange;
  UInt16 wExpandRadius;
  UInt16 wPatternMaxRun;
  UInt16 wPatternTolerance;
  UInt16 wPatternPasses;
  UInt16 wDiagonal;
  UInt16 wDiagonalReach;
  UInt16 wDiagonalTolerance;
  UInt16 wOctagonReach;
  UInt16 wOctagonMinHits;
  SInt16 wCorrectFloor;
  UInt16 wCorrectCeiling;
  UInt16 wAverageWeightPattern;
  UInt16 wAverageWeightOctagon;
};

// The stages' progress procedure: a percentage of the stage; non-zero stops.
typedef UInt8 (*DustStageProgress)(UInt8 percent);

// Exported under the names the library always had; nothing outside reads them.
extern "C" {
extern DustProgressProc fnCallBackFnc;
extern UInt16 gwBandCnt;
extern UInt16 gwBandNo;
extern UInt16 gwCalNo;
extern UInt8 gcCallWeight[20];
extern UInt16 gwWeightTotal;
}

// The progress report the stages call: the stage's percentage turned into the
// whole run's and handed to the caller. 1 when the caller asks to stop.
UInt8 CallBackFnc(UInt8 percent);

// Container reading.
UInt8 Set_Correct_Param(const UInt8* data, UInt32 size, const tagDUST_IMAGE_INFO* visibleInfo,
                        tagDUST_CORRECT_PARAM* correct, tagDUST_SCALE_PARAM* scale,
                        const char* productIdentity, UInt16 level);
UInt8 Get_ProductParamBlkInfo(const UInt8* data, UInt32 size, UInt32* blockOffset,
                              UInt32* blockSize);
UInt8 Get_ProductParamSubBlkInfo(const UInt8* block, UInt32 blockSize, const char* productIdentity,
                                 UInt32* subOffset, UInt32* subSize);
UInt8 Set_SubBlkInfo(const UInt8* subBlock, UInt32 subSize, const tagDUST_IMAGE_INFO* visibleInfo,
                     tagDUST_CORRECT_PARAM* correct, tagDUST_SCALE_PARAM* scale, UInt16 level);
SInt64 IntelToI64(const UInt8* bytes, int n);
UInt32 IntelToDW(const UInt8* bytes, int n);
double I64divI64(SInt64 numerator, SInt64 denominator);

// The band's slide and threshold results handed from preparation to cover.
struct DustBandResult {
  SInt8 dy = 0;   // vertical offset in steps of wSlideStepY lines
  SInt8 dx = 0;   // horizontal offset in steps of wSlideStepX pixels
  UInt16 T = 0;   // global infrared threshold
  double m = 0;   // mean of the blended work image
  double k = 0;   // threshold factor
  double kB = 0;  // block factor
};

// Statistics of work values: sums over the values counted, and the largest
// sigma threshold method 1 uses.
struct DustStatistics {
  double sum = 0;
  double sumSquares = 0;
  UInt32 sigmaCap = 0;
};

// One band: preparation, then detection and cover. ir is the raw infrared
// band; work receives the work image (the visible band's size, 8 bits).
UInt8 Band_division(UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, const UInt8* ir,
                    const tagDUST_IMAGE_INFO* irInfo, UInt8* work,
                    const tagDUST_CORRECT_PARAM* param, const tagDUST_SCALE_PARAM* scale,
                    UInt16 interval, DustStageProgress progress);

UInt8 CheckImageInfo(const tagDUST_IMAGE_INFO* visibleInfo, const tagDUST_IMAGE_INFO* workInfo);
bool IsDustResolution(UInt32 dpi);
// The infrared scale s of a resolution (1/3 to 4), or 0 for an unsupported one.
float DustIrScale(UInt32 dpi);
// The checks of the infrared strip against the work (or visible) record: its
// width and position around the visible image.
UInt8 CheckIrStrip(const tagDUST_IMAGE_INFO* irInfo, const tagDUST_IMAGE_INFO* workInfo);

UInt8 IrScaleDown(const UInt8* ir, const tagDUST_IMAGE_INFO* irInfo, UInt8* work,
                  const tagDUST_IMAGE_INFO* workInfo, const tagDUST_SCALE_PARAM* scale,
                  UInt16 interval, DustStageProgress progress);
UInt8 IrShadowErase(UInt8* work, const tagDUST_IMAGE_INFO* workInfo,
                    const tagDUST_CORRECT_PARAM* param);
UInt8 SlideWithBlkdiv(const UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo,
                      const UInt8* work, const tagDUST_IMAGE_INFO* workInfo, UInt32* histogram,
                      const tagDUST_CORRECT_PARAM* param, DustBandResult* result, UInt16 interval,
                      DustStageProgress progress);
// The band's slide table: 21 horizontal by 32 vertical offsets, summed
// across blocks in 64 bits so a large band cannot wrap a sum.
struct DustSlideTable {
  UInt64 entry[21][32];
};
UInt8 Slidecorrect(const UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, const UInt8* work,
                   const tagDUST_IMAGE_INFO* workInfo, UInt16 threshold,
                   const tagDUST_CORRECT_PARAM* param, DustSlideTable* table);
UInt8 Calc_Slidevalue(const DustSlideTable* table, const tagDUST_CORRECT_PARAM* param, SInt8* dy,
                      SInt8* dx);
UInt8 IrMove(UInt8* work, const tagDUST_IMAGE_INFO* workInfo, SInt8 dx, const UInt32* histogram,
             const tagDUST_CORRECT_PARAM* param, UInt16 interval, DustStageProgress progress);
// Blend (blend on) or statistics only (off: the histogram and sums of the
// work image as it stands).
UInt8 IrReduce_Threshold(const UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, UInt8* work,
                         const tagDUST_IMAGE_INFO* workInfo, UInt32* histogram,
                         DustStatistics* statistics, const tagDUST_CORRECT_PARAM* param, bool blend,
                         DustBandResult* result, UInt16 interval, DustStageProgress progress);
UInt8 Calc_Threshold(const UInt32* histogram, const DustStatistics* statistics, UInt16* T, double k,
                     const tagDUST_CORRECT_PARAM* param, UInt8* flag);

// Detection and cover of one band: the work image becomes the defect map and
// the visible band's defects are covered.
UInt8 Extract_Expand_Resample_Average(UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo,
                                      UInt8* map, const tagDUST_IMAGE_INFO* mapInfo,
                                      const UInt16* T, SInt8 dy, const double* kB, double m,
                                      const tagDUST_CORRECT_PARAM* param, UInt16 interval,
                                      DustStageProgress progress);

// Tests put a double in place of detection and cover; null restores it.
typedef UInt8 (*DustCoverStage)(UInt8* visible, const tagDUST_IMAGE_INFO* visibleInfo, UInt8* map,
                                const tagDUST_IMAGE_INFO* mapInfo, const UInt16* T, SInt8 dy,
                                const double* kB, double m, const tagDUST_CORRECT_PARAM* param,
                                UInt16 interval, DustStageProgress progress);
void SetDustCoverStage(DustCoverStage stage);

// Pixel access: samples of pixel (x, y), 8 or 16 bits little-endian.
inline UInt32 DustBytesPerPixel(const tagDUST_IMAGE_INFO* info) {
  return UInt32(info->channels) * info->bits / 8;
}
inline void ReadDustPixel(const UInt8* buf, const tagDUST_IMAGE_INFO* info, UInt32 x, UInt32 y,
                          UInt32 s[3]) {
  const UInt8* p = buf + size_t(y) * info->bytesPerLine + size_t(x) * DustBytesPerPixel(info);
  const int n = info->channels > 3 ? 3 : info->channels;
  for (int c = 0; c < n; ++c)
    s[c] = info->bits == 16 ? UInt32(p[2 * c] | (p[2 * c + 1] << 8)) : p[c];
}
inline void WriteDustPixel(UInt8* buf, const tagDUST_IMAGE_INFO* info, UInt32 x, UInt32 y,
                           const UInt32 s[3]) {
  UInt8* p = buf + size_t(y) * info->bytesPerLine + size_t(x) * DustBytesPerPixel(info);
  const int n = info->channels > 3 ? 3 : info->channels;
  for (int c = 0; c < n; ++c) {
    if (info->bits == 16) {
      p[2 * c] = UInt8(s[c]);
      p[2 * c + 1] = UInt8(s[c] >> 8);
    } else {
      p[c] = UInt8(s[c]);
    }
  }
}
