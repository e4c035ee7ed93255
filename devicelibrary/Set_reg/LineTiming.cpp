// Module state: none of its own (see LineTiming.h).

#include "devicelibrary/Set_reg/LineTiming.h"

#include <cmath>

#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"

namespace {

constexpr float kShiftTime = 21504.0f;  // clock counts of one sensor shift

// At 2400 dpi a fractional exposure difference is raised to the next whole
// number; below, a difference under 1.0 becomes 1.0. 0 stays 0.
float RoundDifference(float d, UInt16 xResolution) {
  if (d == 0.0f) return d;
  if (xResolution >= 2400) return std::ceil(d);
  return d < 1.0f ? 1.0f : d;
}

// Clock counts of a time, truncated; an exposure longer than the line period
// gives no dummy time rather than a negative count.
UInt32 Counts(float shift, float time) {
  const float counts = shift * time;
  return counts > 0.0f ? static_cast<UInt32>(counts) : 0;
}

}  // namespace

UInt32 calc_img_line_info(PARAMETERSETTING* settings) {
  const UInt16 x = settings->record ? settings->record->xResolution : 0;
  float t = settings->integration;
  float dR = t - settings->shutterRed;
  float dG = t - settings->shutterGreen;
  float dB = t - settings->shutterBlue;
  if (dR != 0.0f || dG != 0.0f || dB != 0.0f) {
    dR = RoundDifference(dR, x);
    dG = RoundDifference(dG, x);
    dB = RoundDifference(dB, x);
    t = std::fmax(settings->shutterRed + dR,
                  std::fmax(settings->shutterGreen + dG, settings->shutterBlue + dB));
  }
  Session().Time_of_Integ = t;
  set_basetime_p08(1);

  const float shift = (x < 1200 && settings->ccdReduction) ? kShiftTime / 2 : kShiftTime;
  const UInt32 lineTime = Counts(shift, t) & ~UInt32(31);
  settings->lineTime = lineTime;
  const UInt32 dummyR = Counts(shift, dR), dummyG = Counts(shift, dG), dummyB = Counts(shift, dB);
  const bool noDummy = dummyR == 0 && dummyG == 0 && dummyB == 0;
  settings->normalShift = (noDummy || Session()._par.lightSource == 0) ? 1 : 0;

  set_linetime_p09_p0a(static_cast<unsigned short>(lineTime / 16));
  set_processtime_p0b_p0c(
      static_cast<unsigned short>(noDummy ? lineTime / 16 : static_cast<UInt32>(shift) / 16));
  set_dummy_R_p70_p71(static_cast<unsigned short>(dummyR / 16));
  set_dummy_G_p72_p73(static_cast<unsigned short>(dummyG / 16));
  set_dummy_B_p74_p75(static_cast<unsigned short>(dummyB / 16));
  return lineTime;
}
