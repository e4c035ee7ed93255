// The window's gamma hand-over before a preview or a scan, the scan-flow row
// it selects, and whether automatic tone may run on a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/device/ParamDB.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/tests/PreviewShown.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/ToneInfo.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"

namespace {

// One entry for every 16-bit value. A colour table holds three such runs one after another, so the
// second channel starts at base + kEntries and the third at base + 2 * kEntries.
constexpr size_t kEntries = 65536;

// Compares what SetScanGamma leaves in the scanner with tables looked up directly in the parameter
// database. The comparison is by address, so a curve with equal content at another place would
// fail.
class ScanGamma : public PreviewShownTest {
 protected:
  void SetUp() override {
    PreviewShownTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function. Without this check the code
    // below would go on with a fixture that is half built.
    if (HasFatalFailure()) return;
    scanner = iop->GetScanner();
    ASSERT_NE(scanner, nullptr);
    // The common start is the glass, no thumbnails and no colour setting. Tests that need film or
    // a setting change these afterwards.
    SetCap(ICAP_LIGHTPATH, 0);
    SetCap(kCapThumbnail, 0);
    SetCap(kCapColorSetting, 0);
  }
  // Builds the database key by hand, independently of the window. The value is 1 for grey and 2
  // for colour. The result is null when there is no database, so callers check it before adding
  // channel offsets.
  static UInt16* BaseGamma(SInt16 lightPath, UInt32 value, UInt8 negative, UInt32 mask) {
    SPDBHeader key;
    key.id = lightPath;
    key.value = value;
    key.mode = negative;
    key.flags = mask;
    CParamDB* db = CParamDB::GetDB();
    return db ? static_cast<UInt16*>(db->GetData(key)) : nullptr;
  }
  // The three pointers are returned in the order red, green, blue. In grey all three are expected
  // to be the same address.
  std::vector<UInt16*> AutoToneCurves() {
    UInt16 *r = nullptr, *g = nullptr, *b = nullptr;
    scanner->GetSTADGamma(&r, &g, &b);
    return {r, g, b};
  }

  CScanner* scanner = nullptr;
};

TEST_F(ScanGamma, TheShippedFilesHoldARecordForEveryKeyTheWindowAsks) {
  struct Key {
    SInt16 lightPath;
    UInt8 negative;
    UInt32 mask;
  };
  // The glass asks the preview tables and, without a preview, the second
  // ones; film asks the preview tables for either film.
  for (const Key k : {Key{0, 0, 0x08}, Key{0, 0, 0x80}, Key{1, 0, 0x08}, Key{1, 1, 0x08}}) {
    for (UInt32 value : {1u, 2u}) {
      SCOPED_TRACE(testing::Message()
                   << k.lightPath << " " << int(k.negative) << " " << k.mask << " " << value);
      EXPECT_NE(BaseGamma(k.lightPath, value, k.negative, k.mask), nullptr);
    }
  }
  // The winding record of each light path and film.
  struct Winding {
    UInt32 lightPath, negative;
  };
  for (const Winding k : {Winding{0, 0}, Winding{1, 0}, Winding{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "winding " << k.lightPath << " " << k.negative);
    // GetWindingParam takes no arguments, so light path and film kind reach it through these two
    // capabilities, which must be set before the call.
    SetCap(ICAP_LIGHTPATH, SInt32(k.lightPath));
    SetCap(ICAP_AUTOBRIGHT, SInt32(k.negative));
    EXPECT_NE(w->GetWindingParam(), nullptr);
  }
}

TEST_F(ScanGamma, TheBaseGammaFollowsColourModeAndWhetherThereIsAPreview) {
  struct Case {
    const char* name;
    SInt32 colorMode;
    UInt8 preview;
    UInt32 mask;
  };
  for (const Case c :
       {Case{"grey preview", 1, 1, 0x08}, Case{"grey final, no preview", 1, 0, 0x80},
        Case{"colour preview", 3, 1, 0x08}, Case{"colour final, no preview", 3, 0, 0x80}}) {
    SCOPED_TRACE(c.name);
    SetCap(kCapColorMode, c.colorMode);
    ASSERT_EQ(w->SetScanGamma(c.preview), 0);
    const bool color = c.colorMode >= 3;
    UInt16* base = BaseGamma(0, color ? 2 : 1, 0, c.mask);
    ASSERT_NE(base, nullptr);
    // Grey has a single table that serves all three channels. Colour has three tables in a row.
    // "Grey final, no preview" thus looks up value 1 with mask 0x80 and expects that one address
    // three times.
    const std::vector<UInt16*> expected =
        color ? std::vector<UInt16*>{base, base + kEntries, base + 2 * kEntries}
              : std::vector<UInt16*>{base, base, base};
    EXPECT_EQ(AutoToneCurves(), expected);
  }
  EXPECT_TRUE(s->Alerts().empty());
}

TEST_F(ScanGamma, TheScannerGetsTheToneModelsCurvesAndMonitorGamma) {
  CAdvTone* tone = w->GetPageAdvanced() ? w->GetPageAdvanced()->GetAdvTone() : nullptr;
  ASSERT_NE(tone, nullptr);
  SetCap(kCapColorMode, 3);
  // Zeroed first, so that the 1.8 found at the end can only come from the call.
  scanner->SetMonitorGamma(0);
  ASSERT_EQ(w->SetScanGamma(1), 0);
  UInt16 *r = nullptr, *g = nullptr, *b = nullptr, *sr = nullptr, *sg = nullptr, *sb = nullptr;
  tone->GetToneCurve16(&r, &g, &b, nullptr, nullptr, nullptr);
  scanner->GetUserGamma(&sr, &sg, &sb);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ((std::vector<UInt16*>{sr, sg, sb}), (std::vector<UInt16*>{r, g, b}));
  EXPECT_EQ(scanner->GetMonitorGamma(), 1.8);
}

TEST_F(ScanGamma, AFinalScanTakesTheImagesGammaAndItsRestorationSettings) {
  auto* image = new CImage(Rect{0, 0, 20, 30}, 75, 8, 3, 0, kImageReflective, 0);
  Show(image);
  SetCap(kCapColorMode, 3);
  // The two restoration settings reach the scanner in different forms: a zero here becomes a null
  // pointer, while the 2 below arrives as the value itself.
  SetCap(kCapGercC, 0);
  SetCap(kCapGercG, 2);
  // The argument 0 means a final scan. As an image is shown, the curves must be the image's own
  // and not the database table used when there is no preview.
  ASSERT_EQ(w->SetScanGamma(0), 0);
  UInt16 *r = nullptr, *g = nullptr, *b = nullptr;
  image->GetSTADGamma(&r, &g, &b);
  EXPECT_EQ(AutoToneCurves(), (std::vector<UInt16*>{r, g, b}));
  EXPECT_EQ(scanner->GetGercC(), nullptr) << "restoration off";
  EXPECT_EQ(scanner->GetGercG(), EGercG(2));
}

TEST_F(ScanGamma, OnFilmTheDeviceGetsALinearFirstGammaUnlessAZoomedPreviewKeepsItsOwn) {
  UInt16* buffer = iop->GetDownloadFirstGammaBuffer();
  ASSERT_NE(buffer, nullptr);
  SetCap(ICAP_LIGHTPATH, 1);
  SetCap(kCapColorMode, 3);
  // No held exposure, so the final scan in the last row has none to hand over and gets the linear
  // gamma too.
  SetCap(kCapSavedAutoGain, 0);
  struct Case {
    const char* name;
    UInt8 preview;
    UInt32 zoom;
    bool linear;
  };
  for (const Case c : {Case{"preview", 1, 0, true}, Case{"zoomed preview", 1, 1, false},
                       Case{"final scan, no exposure to hand over", 0, 0, true}}) {
    SCOPED_TRACE(c.name);
    CVellumixUITestAccess::SetZoom(w, c.zoom);
    // Refilled for every row. 0x1234 is 4660, which equals none of the sampled indexes 0, 1000 and
    // 65535, so an untouched buffer can't pass for a linear one.
    std::fill(buffer, buffer + 3 * kEntries, UInt16(0x1234));
    ASSERT_EQ(w->SetScanGamma(c.preview), 0);
    for (size_t channel = 0; channel < 3; ++channel)
      for (size_t i : {size_t(0), size_t(1000), size_t(65535)})
        EXPECT_EQ(buffer[channel * kEntries + i], c.linear ? UInt16(i) : UInt16(0x1234))
            << channel << " " << i;
  }
}

TEST_F(ScanGamma, WithoutABaseGammaNothingIsHandedOverAndTheErrorIsShown) {
  // With the database gone the lookup of the base curve fails. The call must then return the error
  // before it gives the scanner anything, which the zeroed monitor gamma shows.
  delete CParamDB::GetDB();
  SetCap(kCapColorMode, 3);
  scanner->SetMonitorGamma(0);
  s->Answer(1);
  EXPECT_EQ(w->SetScanGamma(1), -20084);
  ASSERT_EQ(s->Alerts().size(), 1u);
  EXPECT_EQ(s->Alerts()[0].message,
            "The scanner software's settings files hold no base tone curve for this kind of scan, "
            "so nothing was previewed or scanned. Install the scanner software again, then try "
            "again.");
  EXPECT_EQ(scanner->GetMonitorGamma(), 0.0) << "nothing handed over";
}

TEST_F(ScanGamma, TheMonitorGammaOfAToneRecordOrTheDefault) {
  double out[4] = {};
  CVellumixUI::GetInfoToMonitorGamma(out, nullptr);
  EXPECT_EQ((std::vector<double>(out, out + 4)), (std::vector<double>{1.8, 1.0, 1.0, 1.0}));
  SToneInfo info;
  CAdvTone::GetDefaultToneInfo(info);
  // Only the first and last of the four values are changed, so a mix-up of positions would show:
  // 2.2 and 1.4 must keep their places around the two default ones.
  info.gamma[0] = 2.2;
  info.gamma[3] = 1.4;
  CVellumixUI::GetInfoToMonitorGamma(out, &info);
  EXPECT_EQ((std::vector<double>(out, out + 4)), (std::vector<double>{2.2, 1.0, 1.0, 1.4}));
}

TEST_F(ScanGamma, TheScanFlowKeyOfEveryKindSettingLightPathAndColourMode) {
  // Indexed by colour mode, so the order of the entries matters.
  const UInt32 modeBits[6] = {0x1000, 0x10, 0x20, 0x1, 0x1, 0x2};  // by colour mode
  struct Kind {
    const char* name;
    Boolean preview;
    UInt32 zoom;
    UInt32 base;  // on film; a zoom on the glass is an ordinary preview
    UInt32 glassBase;
  };
  // The kind is a base plus the colour setting. A zoomed preview on film with setting 2 gives 3 +
  // 2 = 5, the same on the glass gives 0 + 2 = 2, and a final scan with setting 1 gives 7 on
  // either.
  for (const Kind k : {Kind{"preview", true, 0, 0, 0}, Kind{"zoomed preview", true, 1, 3, 0},
                       Kind{"final scan", false, 0, 6, 6}}) {
    CVellumixUITestAccess::SetZoom(w, k.zoom);
    for (UInt32 film : {0u, 1u})
      for (UInt32 setting : {0u, 1u, 2u})
        // Mode 4 shares mode 3's bit; the store does not take it as a value.
        for (SInt32 mode : {0, 1, 2, 3, 5}) {
          SCOPED_TRACE(testing::Message()
                       << k.name << " film " << film << " setting " << setting << " mode " << mode);
          SetCap(ICAP_LIGHTPATH, SInt32(film));
          SetCap(kCapColorSetting, SInt32(setting));
          SetCap(kCapColorMode, mode);
          // None of the expected values is 99, so a field that the call leaves unwritten fails the
          // comparison.
          SFlowHeader header{99, 99, 99};
          w->GetScanFlowHeader(k.preview, header);
          EXPECT_EQ(header.kind, (film ? k.base : k.glassBase) + setting);
          EXPECT_EQ(header.film, film);
          EXPECT_EQ(header.mode, modeBits[mode]);
        }
  }
}

// Starts from a state in which automatic tone is possible: colour mode 3, the preference on and an
// image in the view. The tests then take away one condition at a time.
class AutoTone : public ScanGamma {
 protected:
  void SetUp() override {
    ScanGamma::SetUp();
    if (HasFatalFailure()) return;
    image = new CImage(Rect{0, 0, 200, 300}, 75, 8, 3, 0, kImageReflective, 0);
    Show(image);
    SetCap(kCapColorMode, 3);
    SetCap(kCapAutoToneAdjustment, 1);
  }
  CImage* image = nullptr;
};

TEST_F(AutoTone, NeverInBlackAndWhiteOrWithAColourSetting) {
  struct Case {
    SInt32 colorMode, colorSetting;
    bool multiCrop;
  };
  for (const Case c : {Case{0, 0, false}, Case{0, 0, true}, Case{3, 1, false}, Case{3, 2, true},
                       Case{1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.colorMode << " " << c.colorSetting << " " << c.multiCrop);
    SetCap(kCapColorMode, c.colorMode);
    SetCap(kCapColorSetting, c.colorSetting);
    view->SetMultiCropMode(c.multiCrop, false);
    // Asked with both flags off and, below, with both on and no view, so neither flag can lift the
    // ban.
    EXPECT_FALSE(w->IsStadAvailable(view, false, false));
    EXPECT_FALSE(w->IsStadAvailable(nullptr, true, true));
  }
  view->SetMultiCropMode(false, false);
}

TEST_F(AutoTone, AGlassViewInMultiCropModeHasItWithThePreferenceOffAndNoArea) {
  // On the glass the preference counts only when the second argument is true. Multi-crop mode
  // overrides it, so the same question is answered yes there.
  SetCap(kCapAutoToneAdjustment, 0);
  EXPECT_FALSE(w->IsStadAvailable(view, true, true)) << "preference off";
  EXPECT_TRUE(w->IsStadAvailable(view, false, false)) << "the switch not asked";
  view->SetMultiCropMode(true, false);
  EXPECT_TRUE(w->IsStadAvailable(view, true, true));
  EXPECT_FALSE(w->IsInvalidStadArea(view)) << "multi-crop has no single area";
  view->SetMultiCropMode(false, false);

  view->SetImage(nullptr);
  EXPECT_FALSE(w->IsStadAvailable(view, false, false)) << "no image";
  // The image goes back into the view, so the fixture ends with the state it set up.
  view->SetImage(image);
}

TEST_F(AutoTone, OnFilmTheExposureSwitchDecidesWhenAsked) {
  SetCap(ICAP_LIGHTPATH, 1);
  EXPECT_FALSE(w->IsStadAvailable(view, false, false)) << "not a film image";
  view->SetImage(nullptr);
  auto* film = new filmtest::TestFilmImage(Rect{0, 0, 200, 300});
  // The film image takes over before the old one is deleted, so neither view nor window is left
  // with a dead address. The member is cleared for the same reason.
  Show(film);
  delete image;
  image = nullptr;
  struct Case {
    UInt32 held, heldValue;
    bool imageMode, available;
  };
  // A held exposure setting comes before the image's own mode. In the second row the held value 0
  // gives no although the image says yes. With nothing held, as in the last two rows, the image's
  // mode decides.
  for (const Case c : {Case{1, 1, false, true}, Case{1, 0, true, false}, Case{0, 1, false, false},
                       Case{0, 0, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.held << " " << c.heldValue << " " << c.imageMode);
    SetCap(kCapSavedAutoGain, SInt32(c.held));
    SetCap(kCapAutoGain, SInt32(c.heldValue));
    film->SetAGMode(c.imageMode);
    EXPECT_EQ(w->IsStadAvailable(view, true, false), c.available);
    EXPECT_TRUE(w->IsStadAvailable(view, false, false)) << "the switch not asked";
  }
  SetCap(kCapSavedAutoGain, 0);
}

TEST_F(AutoTone, AMovedCropCountsAsChangedOnlyWhileAutomaticToneIsOn) {
  view->SetCropRect(TRect<double>(10, 10, 100, 100), false);
  image->ApplySTADGamma(true, false);
  ASSERT_TRUE(image->IsStadMode());
  // After this the present crop counts as changed. The checks below differ only in whether they
  // also ask for automatic tone to be on.
  image->ResetLastStadRect();
  EXPECT_TRUE(w->IsStadCropChanged(view, true));
  EXPECT_TRUE(w->IsStadCropChanged(view, false));
  image->ApplySTADGamma(false, false);
  ASSERT_FALSE(image->IsStadMode());
  EXPECT_FALSE(w->IsStadCropChanged(view, true));
  EXPECT_TRUE(w->IsStadCropChanged(view, false)) << "without the mode check";
}

}  // namespace
