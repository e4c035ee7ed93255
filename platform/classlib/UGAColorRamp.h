// The class library's name for the grey appearance's colour ramp
// (platform/appearance/ColorRamp.h).
#pragma once

#include "platform/appearance/ColorRamp.h"

class UGAColorRamp {
 public:
  // Indexes past 13 give black.
  static RGBColor GetColor(UInt8 index) { return kit::RampColor(index); }
  static RGBColor GetWhiteColor() { return GetColor(colorRamp_White); }
  static RGBColor GetBlackColor() { return GetColor(colorRamp_Black); }
};
