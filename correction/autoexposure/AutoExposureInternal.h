// The routines behind DoAgFunc: the module state, the working copy, the
// analysis and gains, the tone stages and the constant tables. They are
// exported for the tests; callers of the library need only AutoExposure.h.
//
// Everything here is module state of one call: DoAgFunc overwrites it from
// the start, and nothing but the tables outlives a call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "correction/autoexposure/AutoExposure.h"

namespace autoexposure {

constexpr int kHist = 256;
constexpr std::uint32_t kLast = kAgTableSize - 1;

// Constant tables, made by the first call of EnsureTables (DoAgFunc makes
// it; tests that read them first call it themselves).
extern const std::uint16_t* const exptbl;    // 256: correction level -> linear factor
extern const std::uint8_t* const logtbl;     // 256: 8-bit level -> density
extern const std::uint16_t* const GamOrgP;   // 65536: positive base curve
extern const std::uint16_t* const GamOrgNR;  // 65536: negative base curves (equal)
extern const std::uint16_t* const GamOrgNG;
extern const std::uint16_t* const GamOrgNB;
extern const std::uint16_t* const cortbl2;  // 65536: contrast correction
void EnsureTables();

// The telling rows the tables pass through, for their checks.
struct Row {
  std::uint32_t in;
  std::uint32_t out;
};
extern const Row kExpRows[11];
extern const Row kLogRows[12];
extern const Row kGamOrgNRows[13];
extern const Row kCortblRows[15];
double LogCurve(double level);  // 102.3 x log10(254 / level)

// The working record: words 0 to 20 of the caller's, 21 to 24 at 4096.
constexpr int kAgWords = 25;

struct AgState {
  // The call.
  std::uint16_t wAGData[kAgWords];
  std::uint8_t deviceType;  // high quality
  std::uint16_t MeRatio;
  std::uint16_t NegaBase_r, NegaBase_g, NegaBase_b;
  tagLVPARAM structLvPrm;

  // The image.
  std::uint32_t E_AgOnOff, E_Area, E_ReScan, E_NP, E_Color;
  std::uint32_t E_Width, E_Length, E_Widthbytes;
  std::uint32_t E_ScanXReso, E_ScanYReso, E_Fstgammasize;
  std::uint32_t E_Disp;

  // The area as the analysis reads it: 3 samples per pixel, rows imgStride
  // samples apart. 16-bit colour is read in place from the caller's buffer;
  // anything else is widened into imgCopy first.
  const std::uint16_t* img16;
  std::size_t imgStride;
  std::uint16_t* imgCopy;
  // Three rows of 8-bit values and their column sums, for the
  // neighbourhood of the positions.
  std::uint8_t* rowScratch;

  // Analysis.
  std::uint32_t HistR[kHist], HistG[kHist], HistB[kHist];
  std::uint32_t n;
  std::uint16_t st_hip[3];
  std::uint16_t st_dmean[3];
  std::uint16_t st_hlit[3];
  std::uint16_t targetHIP;
  std::uint8_t SpecialFlag;
  std::uint8_t c_type;
  std::uint8_t flashAnswer;  // of the green histogram, for grey
  std::uint32_t dispGain[3];
  double fAGain[3];

  // Tone stages.
  std::uint16_t AGamma[3][kAgTableSize];
  std::uint16_t BGamma[3][kAgTableSize];
  std::uint16_t CGamma[3][kAgTableSize];
  std::uint16_t m_wWPos[3];  // shadow position, 8-bit positive scale
  std::uint16_t m_wBPos[3];  // highlight position
  std::uint16_t I_Mdark[3], I_Mlight[3], I_mean[3];
  std::uint16_t I_MdarkRGB, I_MlightRGB, I_meanRGB;
  std::uint8_t NegaBaseFlag;
};

extern AgState gAg;

// Row y of the area.
inline const std::uint16_t* AreaRow(std::uint32_t y) { return gAg.img16 + y * gAg.imgStride; }

// Allocation of the working copy; tests replace it to refuse.
extern void* (*gAgAllocate)(std::size_t bytes);
// Called with the scan gains before they are checked; tests use it to force
// a zero gain. Null in the product.
extern void (*gAgScanGainHook)(std::uint32_t gains[3]);

// Entry.
std::uint8_t LivePreview(std::uint8_t device, const std::uint16_t* pixels,
                         const tagIMAGE_INFO* info, std::uint16_t* agData, tagRGBSET* scanTables,
                         tagRGBSET* displayTables, const tagLVPARAM* lv);
void make16to8(const std::uint8_t* pixels, const tagIMAGE_INFO* info);

// Analysis and gains.
std::uint8_t AgMain(std::uint16_t* agData, tagRGBSET* displayTables, tagRGBSET* scanTables);

// The central part of the area that the analysis looks at.
struct Span {
  std::uint32_t x0, y0, w, h;
};
Span CentralArea(std::uint32_t width, std::uint32_t height, std::uint32_t percent);

void make_histogram();
void make_histogram2();
// High point of one histogram; the answer (for grey) goes to *answer.
std::uint16_t flashrec(const std::uint32_t* hist, std::uint32_t n, bool negative,
                       std::uint8_t* answer);
std::uint16_t calmean(const std::uint32_t* hist, bool negative, std::uint32_t* count);
std::uint16_t calhlit(const std::uint32_t* hist, std::uint32_t count, bool negative);
// Correction levels from means m and highlight densities h; sets SpecialFlag.
void calcrct(const std::uint16_t m[3], const std::uint16_t h[3], std::uint16_t out[3]);
void calgain(const std::uint16_t c[3], std::uint32_t gains[3]);
// The scanner gains into the record; the remaining digital gains out.
void cal_total_gain(const std::uint32_t g[3], const std::uint16_t P[3], std::uint16_t* record,
                    std::uint32_t out[3]);
// The analog gain the device can set nearest a needed one.
double QuantiseAnalogGain(double need);

// Tone stages.
void calAgamma_nt(std::uint32_t g, const std::uint16_t* base, std::uint16_t* out,
                  std::uint32_t last);
void calAgamma_pt(std::uint32_t g, const std::uint16_t* base, std::uint16_t* out,
                  std::uint32_t last);
void cutbrightcolor(double divR, double divG, double divB);
// Step 8 of the positions, for one channel.
void SeparateShadowHighlight(int& highlight, int& shadow);
void calBgamma(std::uint32_t g, const std::uint16_t* base, std::uint32_t black, std::uint32_t white,
               std::uint16_t* out, std::uint32_t last);
void cutbrightcolor2(double divR, double divG, double divB);
void calCgamma(std::uint32_t g, const std::uint16_t* second, std::uint16_t* out, std::uint16_t mean,
               std::uint16_t meanRGB, std::uint16_t dark, std::uint16_t darkRGB,
               std::uint16_t light, std::uint16_t lightRGB, int channel);
// out[i] = (out[i] + out[i + 30]) / 2 on the values before the pass.
void Smooth30(std::uint16_t* table, std::uint16_t floor);

}  // namespace autoexposure
