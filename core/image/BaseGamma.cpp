// The base second gamma: the neutral curves of the parameter database that
// stand in for automatic tone when it is off or fails.

#include <vector>

#include "core/image/CImage.h"
#include "core/image/ImageModules.h"

namespace {

// Identity curves for an image whose key the database does not hold: the
// chain then shows the samples unchanged rather than reading no table.
UInt16* IdentityCurve() {
  static std::vector<UInt16> curve = [] {
    std::vector<UInt16> c(kGammaCurveEntries);
    MakeLinearCurve(c.data(), long(c.size()));
    return c;
  }();
  return curve.data();
}

}  // namespace

void CImage::Get2ndBaseGamma(UInt16** red, UInt16** green, UInt16** blue) {
  const bool colour = IsColorMode(mColorMode);
  const UInt32 id = mImageClass == kImageReflective ? 0 : 1;
  const UInt32 value = colour ? 2 : 1;
  const UInt8 mode = IsNegativeFilm() ? 1 : 0;
  UInt16* data = ImageModules().baseGamma ? ImageModules().baseGamma(id, value, mode) : nullptr;
  const bool three = colour && data;
  if (!data) data = IdentityCurve();
  if (red) *red = data;
  if (green) *green = three ? data + kGammaCurveEntries : data;
  if (blue) *blue = three ? data + 2 * kGammaCurveEntries : data;
}
