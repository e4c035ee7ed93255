#include "core/twain/TwHelper.h"

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero inside [low, high]; NaN gives 0.
double Clamp(double x, double low, double high) {
  if (std::isnan(x)) return 0;
  if (x < low) return low;
  if (x > high) return high;
  return std::trunc(x);
}

UInt32 ToPixels(double pixels) { return UInt32(Clamp(pixels, 0, 4294967295.0)); }

constexpr double kHalfFixStep = 0.5 / 65536.0;

}  // namespace

TW_FIX32 UTwHelper::FloatToFix32(float f) {
  // Out-of-range values (huge resolutions, infinities) saturate rather than
  // wrap: a cast outside the 32-bit range has no defined result.
  double n = Clamp(0.5 + double(f) * 65536.0, double(std::numeric_limits<SInt32>::min()),
                   double(std::numeric_limits<SInt32>::max()));
  return UInt32ToFix32(UInt32(SInt32(n)));
}

float UTwHelper::Fix32ToFloat(const TW_FIX32& fix) {
  return float(fix.Whole) + float(fix.Frac) / 65536.0f;
}

TW_FIX32 UTwHelper::PixelToInch(UInt32 pixels, UInt32 resolution) {
  // Divided as numbers, not as integers: 150 pixels at 300 dpi are half an inch.
  return FloatToFix32(float(double(pixels) / double(resolution)));
}

TW_FIX32 UTwHelper::PixelToCm(UInt32 pixels, UInt32 resolution) {
  return FloatToFix32(float(2.54 * double(pixels) / double(resolution)));
}

// A length the host rounded to the fixed-point form can fall just short of
// the pixel edge it meant (8.406667 inches at 300 dpi arrives as 2521.9986
// pixels): half a fixed-point step is counted before the truncation, so the
// edge keeps its pixel while any real fraction is still cut off.
UInt32 UTwHelper::InchToPixel(TW_FIX32 inches, UInt32 resolution) {
  const double length = double(inches.Whole) + double(inches.Frac) / 65536.0;
  return ToPixels(double(resolution) * (length + kHalfFixStep));
}

UInt32 UTwHelper::CmToPixel(TW_FIX32 cm, UInt32 resolution) {
  const double length = double(cm.Whole) + double(cm.Frac) / 65536.0;
  return ToPixels(double(resolution) * ((length + kHalfFixStep) / 2.54));
}

void UTwHelper::TwFrameToRect(const TW_FRAME& frame, Rect& rect) {
  auto edge = [](const TW_FIX32& f) {
    return SInt16(Clamp(Fix32ToFloat(f), std::numeric_limits<SInt16>::min(),
                        std::numeric_limits<SInt16>::max()));
  };
  rect.left = edge(frame.Left);
  rect.top = edge(frame.Top);
  rect.right = edge(frame.Right);
  rect.bottom = edge(frame.Bottom);
}

void UTwHelper::RectToTwFrame(const Rect& rect, TW_FRAME& frame) {
  frame.Left = FloatToFix32(rect.left);
  frame.Top = FloatToFix32(rect.top);
  frame.Right = FloatToFix32(rect.right);
  frame.Bottom = FloatToFix32(rect.bottom);
}
