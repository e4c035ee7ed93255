// Lengths in three units: making them, reading them cut per unit, comparing
// them, and the cut the decimal text shares.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/CImageValue.h"
#include "core/base/DecimalText.h"
#include "core/base/MessageFormat.h"
#include "core/base/Values.h"

namespace {

class LengthValueTest : public ::testing::Test {
 protected:
  ~LengthValueTest() override { vx::SetLocalizedDecPointChar(0); }
  static double Omit(double v, short decimals) {
    CImageValue::OmitValue(v, decimals);
    return v;
  }
  static double Round(double v, short decimals) {
    CImageValue::RoundValue(v, decimals);
    return v;
  }
  StBundleRes framework_{kFrameworkBundleID};
};

}  // namespace

TEST_F(LengthValueTest, MakersFillAllThreeForms) {
  CImageValue inch(1.0, 300, kUnitInches);
  EXPECT_EQ(inch.GetIn(-1, false), 1.0);
  EXPECT_EQ(inch.GetPx(-1, false), 300.0);
  EXPECT_EQ(inch.GetCm(-1, false), 2.54);

  CImageValue cm(10.0, 300, kUnitCentimeters);
  EXPECT_DOUBLE_EQ(cm.GetPx(-1, false), 1181.1023622047244);
  EXPECT_DOUBLE_EQ(cm.GetIn(-1, false), 3.937007874015748);
  EXPECT_EQ(cm.GetCm(-1, false), 10.0);

  CImageValue px;
  CImageValue::MakeValue(100.0, 3200, 48, kUnitPixels, px);
  EXPECT_EQ(px.GetIn(-1, false), 1.5);
  EXPECT_DOUBLE_EQ(px.GetCm(-1, false), 3.81);

  // The core's maker: resolution 0 is the preview scale, 3200/48.
  CImageValue preview;
  MakeValue_(100.0, 0, kUnitPixels, preview);
  EXPECT_EQ(preview.GetIn(-1, false), 1.5);
  MakeValue_(2.0, 150, kUnitInches, preview);
  EXPECT_EQ(preview.GetPx(-1, false), 300.0);

  Str255 typed;
  vx::SetLocalizedDecPointChar(',');
  vx::SetPString("2,5", typed);
  CImageValue::MakeValue(typed, 200, kUnitInches, preview);
  EXPECT_EQ(preview.GetPx(-1, false), 500.0) << "typed with the localised point";
  vx::SetPString(",", typed);
  CImageValue::MakeValue(typed, 200, kUnitInches, preview);
  EXPECT_EQ(preview.GetPx(-1, false), 0.0) << "a lone point is the zero length";
}

TEST_F(LengthValueTest, OtherUnitCodesChangeNothingAndNeverCompare) {
  for (unsigned long unit : {2ul, 3ul, 4ul, 6ul, 0xFFFFul}) {
    CImageValue v(1.0, 300, kUnitInches);
    CImageValue::MakeValue(7.0, 300, unit, v);
    CImageValue::MakeValue(7.0, 300, 2, unit, v);
    EXPECT_EQ(v.GetIn(-1, false), 1.0) << unit;
    EXPECT_EQ(v.GetPx(-1, false), 300.0) << unit;
    EXPECT_EQ(v.GetCm(-1, false), 2.54) << unit;
    EXPECT_FALSE(CImageValue::Compare(v, v, unit, -1, false)) << unit;
  }
}

TEST_F(LengthValueTest, ReadingCutsPerUnitAndLeavesTheStoredForm) {
  CImageValue v;
  v.SetPx(1181.1023622, -1);
  EXPECT_EQ(v.GetPx(0, false), 1181.0);
  EXPECT_EQ(v.GetPx(0, true), 1181.0) << "rounding cuts as well";
  EXPECT_EQ(v.GetValue(kUnitPixels, -2, false), 1181.0) << "the unit's default";
  EXPECT_EQ(v.GetValue(kUnitPixels, -1, false), 1181.1023622);
  EXPECT_EQ(v.GetPx(-1, false), 1181.1023622) << "a read changes nothing";

  v.SetIn(3.937007874015748, -1);
  v.SetCm(10.009, -1);
  EXPECT_EQ(v.GetValue(kUnitInches, -2, false), 3.93);
  EXPECT_EQ(v.GetValue(kUnitCentimeters, -2, false), 10.0);
  EXPECT_EQ(v.GetValue(kUnitInches, -1, true), 3.937007874015748);
  EXPECT_EQ(v.GetValue(3, 2, false), 0.0);

  // A setter shapes what it stores and touches only its own form.
  CImageValue inch(1.0, 300, kUnitInches);
  inch.SetPx(1200.0, -1);
  EXPECT_EQ(inch.GetPx(-1, false), 1200.0);
  EXPECT_EQ(inch.GetIn(-1, false), 1.0);
  EXPECT_EQ(inch.GetCm(-1, false), 2.54);
  inch.SetCm(2.5499, 2);
  EXPECT_EQ(inch.GetCm(-1, false), 2.54);
}

TEST_F(LengthValueTest, CompareReadsBothWithTheSameDecimals) {
  CImageValue a, b;
  a.SetIn(1.2345, -1);
  b.SetIn(1.2349, -1);
  EXPECT_TRUE(CImageValue::Compare(a, b, kUnitInches, 3, false));
  EXPECT_TRUE(CImageValue::Compare(a, b, kUnitInches, 3, true));
  EXPECT_FALSE(CImageValue::Compare(a, b, kUnitInches, -1, false));
  EXPECT_FALSE(CImageValue::Compare(a, b, kUnitInches, 4, false));
  EXPECT_TRUE(CImageValue::Compare(a, b, kUnitPixels, -1, false)) << "both pixels are 0";
  // The tolerance is absolute: two large lengths a few units of the last
  // place apart differ.
  a.SetPx(1e6, -1);
  b.SetPx(std::nextafter(1e6, 2e6), -1);
  EXPECT_FALSE(CImageValue::Compare(a, b, kUnitPixels, -1, false));
}

TEST_F(LengthValueTest, OmitCutsAfterSixDecimalsRounded) {
  struct Case {
    double in;
    short decimals;
    double out;
  } cases[] = {
      {1.239, 2, 1.23},          {-1.239, 2, -1.23}, {2.9999999, 2, 3.0}, {2.9999999, 0, 3.0},
      {12.75, 0, 12.0},          {-12.75, 0, -12.0}, {0.5, 3, 0.5},       {1.23456789, 6, 1.234568},
      {1.23456789, 9, 1.234568}, {1.239, -1, 1.239}, {0.0, 2, 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(Omit(c.in, c.decimals), c.out) << c.in << " " << c.decimals;
  // Any length is held whole, however many digits its text needs.
  EXPECT_EQ(Omit(1e300, 2), 1e300);
  EXPECT_EQ(Omit(-DBL_MAX, 0), -DBL_MAX);
}

TEST_F(LengthValueTest, RoundPassesThroughTheLocalisedTextAndCutsAlike) {
  for (char point : {'.', ','}) {
    vx::SetLocalizedDecPointChar(point);
    for (double v : {1.239, -1.239, 2.9999999, 12.75, 1181.1023622, 0.29}) {
      for (short d : {0, 1, 2, 3}) EXPECT_EQ(Round(v, d), Omit(v, d)) << point << v << " " << d;
    }
  }
}
