/*
 * Keeps one length in three units and converts between them when it is made. MakeValue fills all
 * the forms together, while the Set methods change one form and leave the others. Reads go through
 * Shaped, which works on a copy, so the stored precision is never lost. Both ways of cutting
 * decimals go through text: OmitValue cuts the printed digits, and RoundValue goes by way of
 * DoubleToStr, which itself calls OmitValue.
 */
#include "core/base/CImageValue.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/DecimalText.h"

CImageValue::CImageValue(double value, unsigned long resolution, unsigned long unit) {
  MakeValue(value, double(resolution), unit, *this);
}

// For example, 2 inches at 300 pixels per inch gives 600 pixels and 5.08 centimetres. The pixel
// case divides by the resolution, which must not be zero there.
void CImageValue::MakeValue(double value, double resolution, unsigned long unit,
                            CImageValue& result) {
  const double r = resolution;
  switch (unit) {
    case kUnitInches:
      result.inches_ = value;
      result.pixels_ = r * value;
      result.centimetres_ = 2.54 * value;
      break;
    case kUnitCentimeters:
      result.inches_ = value / 2.54;
      result.pixels_ = (r * value) / 2.54;
      result.centimetres_ = value;
      break;
    case kUnitPixels:
      result.inches_ = value / r;
      result.pixels_ = value;
      result.centimetres_ = (2.54 * value) / r;
      break;
    default:
      break;
  }
}

// With resolution 600 and divisor 2 the density is 300 pixels per inch, so 300 pixels become 300 *
// 2 / 600 = 1 inch. The divisor must not be zero for inches or centimetres, nor the resolution for
// pixels.
void CImageValue::MakeValue(double value, double resolution, double divisor, unsigned long unit,
                            CImageValue& result) {
  const double r = resolution, d = divisor;
  switch (unit) {
    case kUnitInches:
      result.inches_ = value;
      result.pixels_ = (r * value) / d;
      result.centimetres_ = 2.54 * value;
      break;
    case kUnitCentimeters:
      result.inches_ = value / 2.54;
      result.pixels_ = ((r * value) / d) / 2.54;
      result.centimetres_ = value;
      break;
    case kUnitPixels:
      result.inches_ = (value * d) / r;
      result.pixels_ = value;
      result.centimetres_ = ((2.54 * value) * d) / r;
      break;
    default:
      break;
  }
}

void CImageValue::MakeValue(unsigned char const* text, double resolution, unsigned long unit,
                            CImageValue& result) {
  // StrToDouble may throw LException, and then the result is left untouched.
  MakeValue(StrToDouble(text, true), resolution, unit, result);
}

void CImageValue::SetIn(double value, short decimals) {
  // A negative count stores the value uncut.
  if (decimals >= 0) RoundValue(value, decimals);
  inches_ = value;
}

void CImageValue::SetPx(double value, short decimals) {
  if (decimals >= 0) RoundValue(value, decimals);
  pixels_ = value;
}

void CImageValue::SetCm(double value, short decimals) {
  if (decimals >= 0) RoundValue(value, decimals);
  centimetres_ = value;
}

double CImageValue::Shaped(double value, short decimals, Boolean rounding) {
  if (decimals >= 0) {
    if (rounding)
      RoundValue(value, decimals);
    else
      OmitValue(value, decimals);
  }
  return value;
}

double CImageValue::GetIn(short decimals, Boolean rounding) const {
  return Shaped(inches_, decimals, rounding);
}

double CImageValue::GetPx(short decimals, Boolean rounding) const {
  return Shaped(pixels_, decimals, rounding);
}

double CImageValue::GetCm(short decimals, Boolean rounding) const {
  return Shaped(centimetres_, decimals, rounding);
}

double CImageValue::GetValue(unsigned long unit, short decimals, Boolean rounding) const {
  // -1 is not a default request: it passes through to the getter and returns the stored value.
  const bool defaults = decimals < -1;
  switch (unit) {
    case kUnitInches:
      return defaults ? GetIn(2, true) : GetIn(decimals, rounding);
    case kUnitCentimeters:
      return defaults ? GetCm(2, true) : GetCm(decimals, rounding);
    case kUnitPixels:
      return defaults ? GetPx(0, true) : GetPx(decimals, rounding);
    default:
      return 0.0;
  }
}

Boolean CImageValue::Compare(const CImageValue& a, const CImageValue& b, unsigned long unit,
                             short decimals, Boolean rounding) {
  double x, y;
  switch (unit) {
    case kUnitInches:
      x = a.GetIn(decimals, rounding), y = b.GetIn(decimals, rounding);
      break;
    case kUnitCentimeters:
      x = a.GetCm(decimals, rounding), y = b.GetCm(decimals, rounding);
      break;
    case kUnitPixels:
      x = a.GetPx(decimals, rounding), y = b.GetPx(decimals, rounding);
      break;
    default:
      return false;
  }
  // The tolerance is absolute and tiny, so lengths match in practice by being cut alike first:
  // 2.541 and 2.544 agree at 2 decimals but differ at -1. The getters are called directly, so -2
  // also means uncut here.
  return std::fabs(x - y) < DBL_EPSILON;
}

void CImageValue::OmitValue(double& value, short decimals) {
  // Six decimals first, so that 2.9999999 carries to 3 before the cut; the
  // text is as long as the value needs (a length's fits the first try).
  char shortText[64];
  int n = std::snprintf(shortText, sizeof shortText, "%f", value);
  if (n <= 0) return;
  std::string text;
  if (static_cast<size_t>(n) < sizeof shortText) {
    text.assign(shortText, static_cast<size_t>(n));
  } else {
    // One extra byte holds the terminating zero that snprintf writes; the resize below drops it.
    text.assign(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    text.resize(static_cast<size_t>(n));
  }
  size_t point = text.find('.');
  if (point != std::string::npos) {
    // 2.999 prints as 2.999000; with 2 decimals the text is cut to 4 characters, 2.99. A count of
    // 6 or more finds nothing to cut.
    if (decimals > 0 && point + size_t(decimals) + 1 < text.size())
      text.resize(point + size_t(decimals) + 1);
    else if (decimals == 0)
      text.resize(point);
  }
  // The text was cut at a plain point, so it is not read as localised.
  value = StrToDouble(text, false);
}

// DoubleToStr cuts, so 2.999 with 2 decimals becomes 2.99 here too. Its text carries the localised
// separator and must be read back as localised. A negative count would act as 0, so the callers in
// this class test for it first.
void CImageValue::RoundValue(double& value, short decimals) {
  Str255 text;
  DoubleToStr(value, text, decimals);
  value = StrToDouble(text, true);
}
