#include "core/base/GammaTables.h"

#include <cmath>

OSErr Create_GammaTable(UInt16* dest, long width, long height, double gamma) {
  if (!dest || width <= 0) return noErr;
  double exponent = 1.0 / gamma;
  double top = static_cast<double>(height - 1);
  for (long i = 0; i < width; ++i) {
    // One entry has no span to divide: it is the start of the curve.
    double x = width > 1 ? static_cast<double>(i) / static_cast<double>(width - 1) : 0.0;
    double y = std::pow(x, exponent) * top;
    dest[i] = std::isfinite(y) && y > 0 ? static_cast<UInt16>(std::fmin(y, 65535.0)) : 0;
  }
  return noErr;
}
