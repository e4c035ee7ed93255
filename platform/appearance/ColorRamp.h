// The grey appearance's colour ramp: fourteen greys by index, equal in red,
// green and blue: 0 white, then 0xEEEE down by 0x1111 to 0x4444 at 11,
// 0x2222 at 12 and black at 13. The theme draws with it; the class library
// hands it out as UGAColorRamp.
#pragma once

#include "platform/quickdraw/ColorTables.h"

enum : UInt8 {
  colorRamp_White = 0,
  colorRamp_Gray1 = 1,
  colorRamp_Gray2 = 2,
  colorRamp_Gray3 = 3,
  colorRamp_Gray4 = 4,
  colorRamp_Gray5 = 5,
  colorRamp_Gray6 = 6,
  colorRamp_Gray7 = 7,
  colorRamp_Gray8 = 8,
  colorRamp_Gray9 = 9,
  colorRamp_Gray10 = 10,
  colorRamp_Gray11 = 11,
  colorRamp_Gray12 = 12,
  colorRamp_Black = 13,
};

namespace kit {

// Indexes past 13 give black.
RGBColor RampColor(UInt8 index);

}  // namespace kit
