// The interim tone model: the tone record's bytes, the neutral curves, the
// guards, automatic tone's failure road and the tone tools' error.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneMessages.h"
#include "core/tone/tests/support/ToneTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "platform/testsupport/ThrownCode.h"
#include "platform/uitest/TestSession.h"

namespace {

using tonetest::MessageLog;
using tonetest::RecordingMainWindow;

constexpr long kEntries = 0x10000;

std::vector<UInt8> Bytes(const SToneInfo& info) {
  std::vector<UInt8> bytes(sizeof info);
  std::memcpy(bytes.data(), &info, sizeof info);
  return bytes;
}

// The capability store with the colour mode set.
struct Store {
  explicit Store(UInt32 colorMode) {
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CCapMgr::SetCapValue(kCapColorMode, colorMode, -1);
  }
  CCapMgr store;
};

TEST(ToneRecord, DefaultRecordIsStoredBigEndianInItsExactBytes) {
  struct Case {
    UInt32 colorMode;
    const char* tag;
  };
  for (const Case& c : {Case{kColorModeColor8, "ColO"}, Case{kColorModeGray8, "GraY"},
                        Case{kColorModeBlackWhite, "GraY"}}) {
    SCOPED_TRACE(c.colorMode);
    Store store(c.colorMode);
    SToneInfo info;
    CAdvTone::GetDefaultToneInfo(info);
    const std::vector<UInt8> host = Bytes(info);
    CAdvTone::GetToneInfoSwapHostToBig(&info);
    const std::vector<UInt8> big = Bytes(info);

    std::vector<UInt8> want(444, 0);
    auto put = [&want](size_t at, std::initializer_list<UInt8> bytes) {
      for (UInt8 b : bytes) want[at++] = b;
    };
    std::memcpy(want.data(), c.tag, 4);
    put(4, {0, 0, 0, 8});
    put(8, {0xFF, 0xFF, 0xFF, 0xFF});
    for (size_t at = 16; at < 48; at += 4) put(at, {0, 0, 0, 0x80});  // brightness, contrast
    put(52, {0x3F, 0xFC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCD});
    for (size_t at : {60, 68, 76}) put(at, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    for (size_t at = 104; at < 120; at += 4) put(at, {0, 0, 0, 0x80});  // middle
    for (size_t at = 120; at < 136; at += 4) put(at, {0, 0, 0, 0xFF});  // white
    for (size_t at = 136; at < 152; at += 4) put(at, {0, 0, 0, 0x80});  // grey
    for (size_t channel = 0; channel < 4; ++channel)
      put(156 + 60 * channel + 4, {0, 0xFF, 0, 0xFF});
    for (size_t at = 396; at < 404; at += 2) put(at, {0, 2});
    for (size_t at = 404; at < 412; at += 2) put(at, {0, 1});
    std::copy(host.begin() + 412, host.end(), want.begin() + 412);  // inverse gammas stay
    EXPECT_EQ(big, want);

    CAdvTone::SetToneInfoSwapBigToHost(&info);
    EXPECT_EQ(Bytes(info), host);
  }
}

TEST(ToneRecord, ByteOrderRoundTripRestoresEveryByte) {
  SToneInfo info;
  auto* raw = reinterpret_cast<UInt8*>(&info);
  for (size_t i = 0; i < sizeof info; ++i) raw[i] = UInt8(i * 37 + 11);
  info.points[1][3] = Point{128, 64};  // output 128 for input 64
  const std::vector<UInt8> host = Bytes(info);

  CAdvTone::GetToneInfoSwapHostToBig(&info);
  const UInt8* point = raw + offsetof(SToneInfo, points) + 60 + 3 * 4;
  EXPECT_EQ(std::vector<UInt8>(point, point + 4), (std::vector<UInt8>{0x00, 0x80, 0x00, 0x40}));
  EXPECT_EQ(std::memcmp(raw + 8, host.data() + 8, 4), 0);       // reserved word as it stands
  EXPECT_EQ(std::memcmp(raw + 412, host.data() + 412, 32), 0);  // inverse gammas as they stand
  CAdvTone::SetToneInfoSwapBigToHost(&info);
  EXPECT_EQ(Bytes(info), host);
}

TEST(ToneModel, InterimCurvesAreTheToneCurveOfTheDefaultSettings) {
  RecordingMainWindow window;
  std::vector<UInt16> expected(kEntries);
  SToneParam defaults;
  UImage::GetDefaultParam(&defaults);
  UImage::MakeToneCurve(defaults, expected.data(), nullptr, nullptr, kEntries, nullptr);

  CAdvTone tone(nullptr);
  UInt16* curves[6] = {};
  tone.GetToneCurve16(&curves[0], &curves[1], &curves[2], &curves[3], &curves[4], &curves[5]);
  for (UInt16* curve : curves) {
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), curve));
  }
  // The default record gives the same buffers; gamma-only outputs may be left out.
  SToneInfo info;
  CAdvTone::GetDefaultToneInfo(info);
  UInt16* red = nullptr;
  tone.GetToneCurve16(&info, &red, &curves[1], &curves[2], nullptr, nullptr, nullptr);
  EXPECT_EQ(red, curves[0]);

  double gamma[4];
  tone.GetMonitorGamma(gamma);
  EXPECT_EQ(std::vector<double>(gamma, gamma + 4), (std::vector<double>{1.8, 1.0, 1.0, 1.0}));
  SToneParam param;
  tone.GetToneParam(param, 256);
  EXPECT_EQ(static_cast<const UInt8*>(param.levelTable[kToneBlue])[200], 200);
  tone.GetToneParam(param, kEntries);
  EXPECT_EQ(static_cast<const UInt16*>(param.levelTable[kToneRed])[40000], 40000);
}

TEST(ToneModel, WhatNeedsToneWindowsOrFilesAnswersTheToneToolsError) {
  Store store(kColorModeColor8);
  CAdvTone tone(nullptr);
  SToneInfo changed;
  CAdvTone::GetDefaultToneInfo(changed);
  changed.brightness[kToneGreen] = 140;
  MessageLog log;
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"ToSa", [&] { tone.ListenToMessage(Fcc("ToSa"), nullptr); }},
      {"ToLo", [&] { tone.ListenToMessage(Fcc("ToLo"), nullptr); }},
      {"levels", [] { CHistWindow window(nullptr); }},
      {"threshold", [] { CHalftoneWindow window(nullptr); }},
      {"final review", [] { CAfterHistWindow window(nullptr); }},
      {"load a changed record", [&] { tone.SetToneInfo(changed, 0, 1); }},
      {"curves of a changed record",
       [&] {
         UInt16 *r, *g, *b;
         tone.GetToneCurve16(&changed, &r, &g, &b, nullptr, nullptr, nullptr);
       }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_EQ(vx::ThrownCode(call), kErrToneToolsUnavailable) << name;
  EXPECT_TRUE(log.entries.empty());
}

TEST(ToneModel, SetToneInfoRefusesByVersionAndTagAndLoadsTheDefaults) {
  Store store(kColorModeColor8);
  CAdvTone tone(nullptr);
  SToneInfo info;
  CAdvTone::GetDefaultToneInfo(info);
  MessageLog log;
  SToneInfo oldVersion = info;
  oldVersion.version = 7;
  SToneInfo grey = info;
  grey.tag = kToneTagGray;
  EXPECT_FALSE(tone.SetToneInfo(oldVersion, 0, 0));
  EXPECT_FALSE(tone.SetToneInfo(grey, 0, 0));
  EXPECT_TRUE(log.entries.empty());

  info.reserved = 0x12345678;  // not a setting
  info.gray[kToneRed] = 10;
  info.preset[kToneMaster] = 4;
  EXPECT_TRUE(tone.SetToneInfo(info, 1, 1));
  EXPECT_EQ(log.Numbers(), (std::vector<SInt32>{kMsgSetToneInfo, kMsgAfterToneParam}));
  EXPECT_EQ(std::get<1>(log.entries[0]), reinterpret_cast<unsigned long>(&info));
  EXPECT_EQ(std::get<2>(log.entries[0]), 1u);
  log.entries.clear();
  EXPECT_TRUE(tone.SetToneInfo(info, 0, 0));  // then the computation, without an image
  EXPECT_EQ(log.Numbers(),
            (std::vector<SInt32>{kMsgSetToneInfo, kMsgAfterToneParam, kMsgAfterToneParam}));
}

class ToneModelImage : public imagetest::ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    image = std::make_unique<CImage>(Rect{0, 0, 8, 8}, 75, 8, 3, 0, kImageReflective, 0);
    window.image = image.get();
  }
  void TearDown() override {
    image.reset();
    ImageCacheTest::TearDown();
  }
  SToneInfo StoredRecord() const {
    SToneInfo stored{};
    if (image->GetToneInfo()) std::memcpy(&stored, image->GetToneInfo(), sizeof stored);
    return stored;
  }

  Store store{kColorModeColor8};
  RecordingMainWindow window;
  std::unique_ptr<CImage> image;
};

TEST_F(ToneModelImage, CalcToneCurveStoresTheDefaultRecordKeepingTheReservedWord) {
  CAdvTone tone(nullptr);
  MessageLog log;
  SToneInfo old;
  CAdvTone::GetDefaultToneInfo(old);
  old.reserved = 0x12345678;
  old.brightness[kToneMaster] = 90;
  image->SetToneInfo(&old, sizeof old);
  {
    StDisableCalcTone disabled(&tone);
    tone.OnCalcToneCurve(1);
  }
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(StoredRecord().brightness[kToneMaster], 90);
  {
    StDisableSetTone noStore(&tone);
    tone.OnCalcToneCurve(0);
  }
  EXPECT_EQ(StoredRecord().brightness[kToneMaster], 90);

  tone.OnCalcToneCurve(0);
  SToneInfo want;
  CAdvTone::GetDefaultToneInfo(want);
  want.reserved = 0x12345678;
  EXPECT_EQ(Bytes(StoredRecord()), Bytes(want));
  UInt16 *red, *green, *blue, *neutral;
  image->GetToneCurve(&red, &green, &blue);
  tone.GetToneCurve16(&neutral, &green, &blue, nullptr, nullptr, nullptr);
  ASSERT_NE(red, nullptr);
  EXPECT_TRUE(std::equal(neutral, neutral + kEntries, red));
  EXPECT_EQ(log.Numbers(), (std::vector<SInt32>{kMsgAfterToneParam, kMsgAfterToneParam}));
  EXPECT_TRUE(window.refreshes.empty());
}

TEST_F(ToneModelImage, ResetOfEveryToneSettingRerendersAndRefreshesTheImage) {
  CAdvTone tone(nullptr);
  MessageLog log;
  tone.ListenToMessage(Fcc("reSe"), nullptr);
  EXPECT_EQ(log.Numbers(),
            (std::vector<SInt32>{kMsgToneResetBriCont, kMsgToneResetGamma, kMsgToneResetLevels,
                                 kMsgToneResetCurve, kMsgUpdateHistogramLevels,
                                 kMsgUpdateHistogramAfter, kMsgUpdateHistogramThreshold,
                                 kMsgAfterToneParam, kMsgUpdateHistogramLevels,
                                 kMsgUpdateHistogramAfter, kMsgUpdateHistogramThreshold}));
  EXPECT_EQ(window.refreshes.size(), 2u);  // the new curves, then the whole image
  EXPECT_EQ(window.controlUpdates, 1);
  SToneInfo want;
  CAdvTone::GetDefaultToneInfo(want);
  EXPECT_EQ(Bytes(StoredRecord()), Bytes(want));
}

TEST_F(ToneModelImage, AutomaticToneEndsOffAsAFailedAnalysisDoes) {
  CAdvTone tone(nullptr);
  struct Case {
    UInt32 colorMode;
    UInt32 colorSetting;
    CapValue autoToneAfter;
  };
  // Only a colour or grey image without colour matching reaches the analysis.
  for (const Case& c : {Case{kColorModeColor8, 0, 0}, Case{kColorModeGray8, 0, 0},
                        Case{kColorModeBlackWhite, 0, 1}, Case{kColorModeColor8, 1, 1}}) {
    SCOPED_TRACE(c.colorMode * 10 + c.colorSetting);
    CCapMgr::SetCapValue(kCapColorMode, c.colorMode, -1);
    CCapMgr::SetCapValue(kCapColorSetting, c.colorSetting, -1);
    CCapMgr::SetCapValue(kCapStadProcessing, 1, -1);
    MessageLog log;
    const int updates = window.controlUpdates;
    tone.OnAutoTone();
    EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), c.autoToneAfter);
    EXPECT_EQ(window.controlUpdates, updates + 1);
    EXPECT_EQ(log.entries.size(), c.autoToneAfter ? 0u : 3u);  // the histogram requests
  }
  CCapMgr::SetCapValue(kCapColorMode, kColorModeColor8, -1);
  CCapMgr::SetCapValue(kCapColorSetting, 0, -1);
  CCapMgr::SetCapValue(kCapStadProcessing, 1, -1);
  const int updates = window.controlUpdates;
  {
    StDisableAutoTone disabled(&tone);
    EXPECT_TRUE(tone.AutoToneDisabled());
    tone.OnAutoTone();
  }
  EXPECT_FALSE(tone.AutoToneDisabled());
  EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), 1);
  EXPECT_EQ(window.controlUpdates, updates);
  tone.OnAutoToneReset();  // without a view: only the setting and the controls
  EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), 0);
  EXPECT_EQ(window.controlUpdates, updates + 1);
}

TEST_F(ToneModelImage, TargetFollowsTheMainWindowUnlessSetAndGuardsRestoreIt) {
  CAdvTone tone(nullptr);
  CImage other(Rect{0, 0, 4, 4}, 75, 8, 1, 0, kImageReflective, 0);
  EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), image.get());
  {
    StTargetImage target(&tone, &other, nullptr);
    EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), &other);
  }
  // The guard sets back what it resolved: the main window's image, now fixed.
  window.image = nullptr;
  EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), image.get());
  tone.SetTargetImage(nullptr, nullptr);
  EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), nullptr);
}

TEST_F(ToneModelImage, AnalysisAreaIsTheCropInWholePixelsInsideTheRowsPresent) {
  kit::TestSession session;
  CAdvTone tone(nullptr);
  CImage wide(Rect{0, 0, 100, 200}, 75, 8, 3, 0, kImageReflective, 0);
  SPaneInfo pane;
  pane.width = 200;
  pane.height = 100;
  CImageView view(pane, SViewInfo{});
  EXPECT_TRUE(tone.GetStadRect(&view).IsEmpty());  // no image
  view.SetImage(&wide);
  struct Case {
    TRect<double> crop;  // left, top, right, bottom
    long rows;           // present; 0 all
    TRect<double> want;
  };
  const Case cases[] = {
      {{}, 0, {0, 0, 200, 100}},                                    // no crop: the bounds
      {{20.25, 10.5, 60.75, 40.9}, 0, {20.25, 10.5, 60.25, 40.5}},  // whole pixels
      {{20, 10, 60, 90}, 50, {20, 10, 60, 50}},                     // rows still arriving
      {{20, 49.5, 60, 90}, 50, {}},                                 // under a row left: empty
      {{150.5, 0, 250.5, 50}, 0, {100, 0, 200, 50}},                // past the right edge: shifted
      {{0, 80, 50, 130}, 0, {0, 50, 50, 100}},                      // past the bottom: shifted
  };
  for (const Case& c : cases) {
    view.SetCropRect(c.crop, false);
    wide.SetImageHeight(c.rows);
    const TRect<double> area = tone.GetStadRect(&view);
    EXPECT_EQ(area, c.want) << c.crop.left << "," << c.crop.top << " rows " << c.rows;
  }
}

TEST(ToneModel, ResetInBlackAndWhiteResetsOnlyTheThresholdWindow) {
  RecordingMainWindow window;
  Store store(kColorModeBlackWhite);
  CAdvTone tone(nullptr);
  MessageLog log;
  tone.ListenToMessage(Fcc("reSe"), nullptr);
  EXPECT_EQ(log.Numbers(), (std::vector<SInt32>{kMsgToneResetThreshold}));
  log.entries.clear();
  CCapMgr::SetCapValue(kCapColorMode, kColorModeGray8, -1);
  tone.ListenToMessage(Fcc("reSe"), nullptr);
  EXPECT_EQ(log.Numbers(),
            (std::vector<SInt32>{kMsgToneResetBriCont, kMsgToneResetGamma, kMsgToneResetLevels,
                                 kMsgToneResetCurve, kMsgAfterToneParam, kMsgUpdateHistogramLevels,
                                 kMsgUpdateHistogramAfter, kMsgUpdateHistogramThreshold}));
  EXPECT_EQ(window.controlUpdates, 1);
}

TEST(ToneModel, LastToneFileIsKeptInMemory) {
  CAdvTone tone(nullptr);
  const FSSpec none{};
  EXPECT_EQ(std::memcmp(&tone.GetLastAccSpec(), &none, sizeof none), 0);
  const FSSpec fss{-1, 42, {4, 'W', 'a', 'r', 'm'}};
  tone.SetLastAccSpec(fss);
  EXPECT_EQ(std::memcmp(&tone.GetLastAccSpec(), &fss, sizeof fss), 0);
}

}  // namespace
