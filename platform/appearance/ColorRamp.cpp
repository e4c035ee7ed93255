#include "platform/appearance/ColorRamp.h"

namespace kit {

RGBColor RampColor(UInt8 index) {
  UInt16 grey = 0;
  if (index <= 11)
    grey = UInt16(0xFFFF - index * 0x1111);
  else if (index == 12)
    grey = 0x2222;
  return {grey, grey, grey};
}

}  // namespace kit
