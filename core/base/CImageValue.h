// A length held at once in inches, pixels and centimetres, so that a panel
// shows it in the user's unit without converting back and forth, and
// compares and cuts it per unit.
#pragma once

#include "platform/MacTypes.h"

// The units of a length, as TWAIN numbers them; other codes are no unit.
enum : UInt32 { kUnitInches = 0, kUnitCentimeters = 1, kUnitPixels = 5 };

// Decimals: 0 or more cut the value to that many digits; -1 is the value as
// stored; -2 or less, in GetValue, the unit's default.
class CImageValue {
 public:
  CImageValue() = default;
  // The value in the unit at the resolution (pixels per inch).
  CImageValue(double value, unsigned long resolution, unsigned long unit);
  CImageValue& operator=(const CImageValue&) = default;
  CImageValue(const CImageValue&) = default;

  // Fill all three forms from a value in a unit; another unit code leaves
  // the result as it was.
  static void MakeValue(double value, double resolution, unsigned long unit, CImageValue& result);
  // The resolution is resolution / divisor pixels per inch.
  static void MakeValue(double value, double resolution, double divisor, unsigned long unit,
                        CImageValue& result);
  // The text is written with the localised decimal point.
  static void MakeValue(unsigned char const* text, double resolution, unsigned long unit,
                        CImageValue& result);

  // Each changes its own form only: the others keep what they held.
  void SetIn(double value, short decimals);
  void SetPx(double value, short decimals);
  void SetCm(double value, short decimals);

  double GetIn(short decimals, Boolean rounding) const;
  double GetPx(short decimals, Boolean rounding) const;
  double GetCm(short decimals, Boolean rounding) const;
  // 0.0 for a code that is no unit.
  double GetValue(unsigned long unit, short decimals, Boolean rounding) const;

  // Equal within a double's epsilon once both are read in the unit; false
  // for a code that is no unit.
  static Boolean Compare(const CImageValue& a, const CImageValue& b, unsigned long unit,
                         short decimals, Boolean rounding);

  // Cut after the decimals, once rounded to six; a negative count keeps
  // every one of the six.
  static void OmitValue(double& value, short decimals);
  // The value as the localised text of DoubleToStr reads back.
  static void RoundValue(double& value, short decimals);

 private:
  static double Shaped(double value, short decimals, Boolean rounding);

  double inches_ = 0.0;
  double pixels_ = 0.0;
  double centimetres_ = 0.0;
};
