// The tone model: the tone record's bytes, the curves and their cache, the
// central update, loading and comparing records, resets, automatic tone, the
// analysis area, the guards and what is still missing (tone files).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneMessages.h"
#include "core/tone/tests/support/ToneTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "platform/memory/Memory.h"
#include "platform/testsupport/ThrownCode.h"
#include "platform/uitest/TestSession.h"

namespace {

using tonetest::MessageLog;
using tonetest::RecordingMainWindow;

// One entry for each 16-bit input, so a curve takes 128 KB.
constexpr long kEntries = 0x10000;

// Copies the record's raw memory, so comparisons take in the reserved word and unused slots as
// well as the settings.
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

// Builds the expected bytes by offset instead of through the struct, so a moved or resized field
// is noticed. Black and white shares the grey tag.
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
    // Writes the bytes one after another from an offset. What is not put stays 0, which is the
    // expected value for the reserved word's neighbours, the black levels and the first point of
    // each curve.
    auto put = [&want](size_t at, std::initializer_list<UInt8> bytes) {
      for (UInt8 b : bytes) want[at++] = b;
    };
    std::memcpy(want.data(), c.tag, 4);
    put(4, {0, 0, 0, 8});
    put(8, {0xFF, 0xFF, 0xFF, 0xFF});
    for (size_t at = 16; at < 48; at += 4) put(at, {0, 0, 0, 0x80});  // brightness, contrast
    // The big-endian double 1.8 for the master gamma; the channels below hold 1.0.
    put(52, {0x3F, 0xFC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCD});
    for (size_t at : {60, 68, 76}) put(at, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
    for (size_t at = 104; at < 120; at += 4) put(at, {0, 0, 0, 0x80});  // middle
    for (size_t at = 120; at < 136; at += 4) put(at, {0, 0, 0, 0xFF});  // white
    for (size_t at = 136; at < 152; at += 4) put(at, {0, 0, 0, 0x80});  // grey
    // A channel has 15 points of 4 bytes, so 60 bytes. The point at offset 4 is the second one,
    // (255, 255), and the first stays (0, 0).
    for (size_t channel = 0; channel < 4; ++channel)
      put(156 + 60 * channel + 4, {0, 0xFF, 0, 0xFF});
    for (size_t at = 396; at < 404; at += 2) put(at, {0, 2});
    for (size_t at = 404; at < 412; at += 2) put(at, {0, 1});
    std::copy(host.begin() + 412, host.end(), want.begin() + 412);  // inverse gammas stay
    EXPECT_EQ(big, want);

    // Swapping back must give the host bytes again, so no field may be swapped in one direction
    // alone.
    CAdvTone::SetToneInfoSwapBigToHost(&info);
    EXPECT_EQ(Bytes(info), host);
  }
}

TEST(ToneRecord, ByteOrderRoundTripRestoresEveryByte) {
  SToneInfo info;
  auto* raw = reinterpret_cast<UInt8*>(&info);
  // Neighbouring bytes differ by 37 modulo 256, so a field that is left out or swapped with the
  // wrong width changes the result visibly.
  for (size_t i = 0; i < sizeof info; ++i) raw[i] = UInt8(i * 37 + 11);
  info.points[1][3] = Point{128, 64};  // output 128 for input 64
  const std::vector<UInt8> host = Bytes(info);

  CAdvTone::GetToneInfoSwapHostToBig(&info);
  // Channel 1 begins 60 bytes in, and slot 3 another 12. Each half of the point is swapped for
  // itself: 128 gives 00 80 and 64 gives 00 40, with the output still first.
  const UInt8* point = raw + offsetof(SToneInfo, points) + 60 + 3 * 4;
  EXPECT_EQ(std::vector<UInt8>(point, point + 4), (std::vector<UInt8>{0x00, 0x80, 0x00, 0x40}));
  EXPECT_EQ(std::memcmp(raw + 8, host.data() + 8, 4), 0);       // reserved word as it stands
  EXPECT_EQ(std::memcmp(raw + 412, host.data() + 412, 32), 0);  // inverse gammas as they stand
  CAdvTone::SetToneInfoSwapBigToHost(&info);
  EXPECT_EQ(Bytes(info), host);
}

// The main window with the adjusting windows' settings held in a record:
// other settings than the defaults without the windows.
class SettingsWindow : public RecordingMainWindow {
 public:
  SettingsWindow() { CAdvTone::GetDefaultToneInfo(settings); }
  // Copies the stretch from the first channel word up to, but not including, the inverse gammas.
  // The caller's tag, version, reserved word and inverse gammas are therefore left as they were.
  void GetWindowSettings(SToneInfo& info) override {
    const size_t from = offsetof(SToneInfo, briContChannel);
    const size_t to = offsetof(SToneInfo, inverseGamma);
    std::memcpy(reinterpret_cast<UInt8*>(&info) + from,
                reinterpret_cast<const UInt8*>(&settings) + from, to - from);
    // The windows report channel 0 whatever the held record says, so these words do not carry a
    // choice made in a test.
    info.briContChannel = info.gammaChannel = info.levelsChannel = info.curveChannel = 0;
  }
  // Counts calls of the form without arguments; the base class keeps its own count,
  // controlUpdates, which other tests read.
  void UpdateControls() override { ++plainUpdates; }
  SToneInfo settings;
  int plainUpdates = 0;
};

// The six buffers: full red, green, blue, gamma-only red, green, blue.
struct Six {
  // These point into the model's own buffers. A later computation shows through them, and a value
  // written through them stays until the model overwrites it.
  UInt16* c[6] = {};
  // Takes a snapshot, needed wherever a curve is compared with what the same buffer held earlier.
  std::vector<UInt16> Copy(int i) const { return {c[i], c[i] + kEntries}; }
};

// Without a record the model uses the windows' current settings; with one it computes from that
// record instead.
Six All(CAdvTone& tone, SToneInfo* record = nullptr) {
  Six s;
  tone.GetToneCurve16(record, &s.c[0], &s.c[1], &s.c[2], &s.c[3], &s.c[4], &s.c[5]);
  return s;
}

// Null for the last three asks for the full curves alone and leaves the gamma-only set out of
// date.
Six FullOnly(CAdvTone& tone) {
  Six s;
  tone.GetToneCurve16(&s.c[0], &s.c[1], &s.c[2], nullptr, nullptr, nullptr);
  return s;
}

// A winding record as shipped: two points at (0, 0).
struct Winding {
  UInt32 count = 2;
  UInt32 reserved = 0;
  UInt32 points[4] = {};
};

TEST(ToneModel, AtTheDefaultsEveryBufferHoldsTheNeutralCurve) {
  RecordingMainWindow window;
  Winding winding;
  window.winding = &winding;
  CAdvTone tone(nullptr);
  std::vector<UInt16> neutral(kEntries);
  // The neutral curve is 65535 * (i / 65535) ^ (1 / 1.8), cut to a whole number. It keeps 0 and
  // 65535 and lifts the middle: half input gives about 0.68 of full scale, near 44590.
  for (long i = 0; i < kEntries; ++i)
    neutral[size_t(i)] = UInt16(std::trunc(65535.0 * std::pow(i / 65535.0, 1 / 1.8)));
  // At the defaults brightness, contrast, levels and points change nothing, so the full curves
  // equal the gamma-only ones.
  const Six six = All(tone);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(six.Copy(i), neutral) << "buffer " << i;

  double gamma[4];
  tone.GetMonitorGamma(gamma);
  EXPECT_EQ(std::vector<double>(gamma, gamma + 4), (std::vector<double>{1.8, 1.0, 1.0, 1.0}));
  // Without a curve editor the tables are the identity.
  SToneParam param;
  // The requested size also sets the entry width: 256 gives 8-bit tables and 65536 gives 16-bit
  // ones, so the caller must cast accordingly.
  tone.GetToneParam(param, 256);
  EXPECT_EQ(static_cast<const UInt8*>(param.levelTable[kToneBlue])[200], 200);
  tone.GetToneParam(param, kEntries);
  EXPECT_EQ(static_cast<const UInt16*>(param.levelTable[kToneRed])[40000], 40000);
}

TEST(ToneModel, CurvesAreComputedAgainOnlyForChangedSettings) {
  SettingsWindow window;
  CAdvTone tone(nullptr);
  window.settings.brightness[kToneMaster] = 150;
  Six six = All(tone);
  const std::vector<UInt16> brighter = six.Copy(0);
  // The pointers lead to the model's buffers, so a 7 that survives the next call proves that
  // nothing was computed, which comparing equal curves could not.
  six.c[0][1000] = six.c[3][1000] = 7;  // marks what a computation would overwrite
  All(tone);
  EXPECT_EQ(six.c[0][1000], 7);
  EXPECT_EQ(six.c[3][1000], 7);

  window.settings.brightness[kToneMaster] = 151;
  All(tone);
  EXPECT_NE(six.c[0][1000], 7);
  EXPECT_NE(six.Copy(0), brighter);
  EXPECT_EQ(six.c[3][1000], 7);  // the gamma-only curves know no brightness

  // Computing is suspended while the counter is up.
  window.settings.brightness[kToneMaster] = 128;
  // Brightness has changed, so without the guard the next call would overwrite this mark.
  six.c[0][1000] = 7;
  {
    StDisableCalcTone disabled(&tone);
    All(tone);
  }
  EXPECT_EQ(six.c[0][1000], 7);
}

// The full and the gamma-only curves are remembered separately. If they shared one record of the
// last settings, the call for the full curves alone would make the gamma-only ones look up to date
// while they still held the old gammas.
TEST(ToneModel, GammaOnlyCurvesFollowTheGammasAfterACallForTheFullCurvesAlone) {
  SettingsWindow window;
  CAdvTone tone(nullptr);
  Six six = All(tone);
  const std::vector<UInt16> neutral = six.Copy(3);
  window.settings.gamma[kToneMaster] = 2.5;
  window.settings.gamma[kToneGreen] = 0.7;
  window.settings.brightness[kToneRed] = 140;
  FullOnly(tone);
  // Marks the full curves just made, so the later calls can be seen to leave them alone.
  six.c[0][1000] = 7;

  // The gamma-only curves cannot be made without their temporary table
  // (neither temporary memory nor the heap has room).
  vx::FailNextAllocations(2);
  // The failure is silent: the old gamma-only curves stay in place. The settings must not be noted
  // as done, or the next call would not try again.
  All(tone);
  EXPECT_EQ(six.Copy(3), neutral);
  EXPECT_EQ(six.c[0][1000], 7);

  All(tone);
  EXPECT_EQ(six.c[0][1000], 7);  // only the gamma-only curves were made
  // A new model has nothing remembered and computes all six, which gives the reference for the
  // curves made in two steps.
  CAdvTone fresh(nullptr);
  const Six want = All(fresh);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(six.Copy(i), want.Copy(i)) << "buffer " << i;
  EXPECT_NE(six.Copy(3), neutral);
}

TEST(ToneModel, CurvesOfARecordAreThoseOfTheSameWindowSettings) {
  SettingsWindow window;
  CAdvTone tone(nullptr);
  SToneInfo record;
  CAdvTone::GetDefaultToneInfo(record);
  record.contrast[kToneBlue] = 170;
  record.gamma[kToneRed] = 1.4;
  record.black[kToneMaster] = 12;
  // The windows still hold the defaults here, so a difference from neutral can come from the
  // record alone.
  Six six = All(tone, &record);
  window.settings = record;
  CAdvTone fromWindows(nullptr);
  const Six want = All(fromWindows);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(six.Copy(i), want.Copy(i)) << "buffer " << i;

  // Past 15 points a record's counts are read as 15.
  record.points[kToneGreen][1] = Point{200, 60};
  record.points[kToneGreen][2] = Point{255, 255};
  // The remaining slots repeat input 255 and add nothing to the shape, since the first of equal
  // inputs counts. They fill the array so that a count of 15 reads set points.
  for (int i = 3; i < 15; ++i) record.points[kToneGreen][i] = Point{255, 255};
  record.pointCount[kToneGreen] = 15;
  const std::vector<UInt16> fifteen = All(tone, &record).Copy(1);
  EXPECT_NE(fifteen, want.Copy(1));
  // Counts from a loaded record may exceed the array of 15. Reading 300 points would run past the
  // green channel's slots, so the count has to be held before it is used.
  record.pointCount[kToneGreen] = 300;
  record.pointCount[kToneBlue] = SInt16(0x7FFF);
  SToneInfo counted = record;
  counted.pointCount[kToneBlue] = 15;
  // Computes from the record with blue's count already at 15, so the next call finds settings that
  // differ from it in the raw blue count alone.
  All(tone, &counted);
  EXPECT_EQ(All(tone, &record).Copy(1), fifteen);
}

TEST(ToneModel, ARecordTheCurvesCannotBeMadeOfLeavesTheBuffers) {
  RecordingMainWindow window;
  CAdvTone tone(nullptr);
  const Six six = All(tone);
  const std::vector<UInt16> neutral = six.Copy(0);
  SToneInfo record;
  CAdvTone::GetDefaultToneInfo(record);
  record.brightness[kToneMaster] = 90;
  // Two failures are needed, because the model tries temporary memory first and then the heap.
  vx::FailNextAllocations(2);
  All(tone, &record);
  EXPECT_EQ(six.Copy(0), neutral);
  SToneInfo broken = record;
  // Only blue is unusable, yet red must stay as it was too: the buffers are replaced together or
  // not at all.
  broken.gamma[kToneBlue] = std::nan("");
  All(tone, &broken);
  EXPECT_EQ(six.Copy(0), neutral);
  // Brings back the settings that failed above. Had the failed attempt been remembered as made,
  // this call would skip the work and leave the neutral curve.
  All(tone, &record);  // the settings were not taken for made
  EXPECT_NE(six.Copy(0), neutral);
}

TEST(ToneModel, EqualToneInfoComparesTheSettingsTheWindowsHold) {
  SettingsWindow window;
  Store store(kColorModeColor8);
  CAdvTone tone(nullptr);
  window.settings.points[kToneRed][1] = Point{90, 70};
  window.settings.points[kToneRed][2] = Point{255, 255};
  window.settings.pointCount[kToneRed] = 3;
  SToneInfo current;
  CAdvTone::GetDefaultToneInfo(current);
  // Set beforehand to values no default has, to show that GetToneInfo leaves both fields as the
  // caller had them.
  current.reserved = 0x1234;
  current.inverseGamma[kToneMaster] = 3.0;
  tone.GetToneInfo(current);
  EXPECT_EQ(current.reserved, 0x1234);  // neither is a setting
  EXPECT_EQ(double(current.inverseGamma[kToneMaster]), 3.0);
  EXPECT_EQ(current.pointCount[kToneRed], 3);
  ASSERT_TRUE(tone.EqualToneInfo(current));

  using Change = void (*)(SToneInfo&);
  const std::pair<const char*, Change> ignored[] = {
      {"grey point", [](SToneInfo& r) { r.gray[kToneGreen] = 40; }},
      {"preset", [](SToneInfo& r) { r.preset[kToneBlue] = 4; }},
      {"channel words", [](SToneInfo& r) { r.briContChannel = r.curveChannel = 2; }},
      {"inverse gamma", [](SToneInfo& r) { r.inverseGamma[kToneRed] = 0.25; }},
      {"unused point slot",
       [](SToneInfo& r) {
         // Red uses three points, slots 0 to 2, so slot 3 lies past the count and has no effect on
         // the curve.
         r.points[kToneRed][3] = Point{9, 9};
       }},
  };
  // Each change is the smallest that matters or nearly so, such as 127 for 128, so a comparison
  // with a tolerance would be noticed.
  const std::pair<const char*, Change> compared[] = {
      {"tag", [](SToneInfo& r) { r.tag = kToneTagGray; }},
      {"version", [](SToneInfo& r) { r.version = 7; }},
      {"brightness", [](SToneInfo& r) { r.brightness[kToneBlue] = 129; }},
      {"contrast", [](SToneInfo& r) { r.contrast[kToneMaster] = 1; }},
      {"gamma", [](SToneInfo& r) { r.gamma[kToneGreen] = 1.01; }},
      {"black", [](SToneInfo& r) { r.black[kToneRed] = 1; }},
      {"middle", [](SToneInfo& r) { r.middle[kToneMaster] = 127; }},
      {"white", [](SToneInfo& r) { r.white[kToneBlue] = 254; }},
      {"point count", [](SToneInfo& r) { r.pointCount[kToneRed] = 2; }},
      {"used point", [](SToneInfo& r) { r.points[kToneRed][1].h = 71; }},
  };
  for (const auto& [name, change] : ignored) {
    // Starts from the equal record again, so one case cannot hide or cause the result of the next.
    SToneInfo other = current;
    change(other);
    EXPECT_TRUE(tone.EqualToneInfo(other)) << name;
  }
  for (const auto& [name, change] : compared) {
    SToneInfo other = current;
    change(other);
    EXPECT_FALSE(tone.EqualToneInfo(other)) << name;
  }
}

TEST(ToneModel, ToneFilesAnswerTheToneToolsError) {
  CAdvTone tone(nullptr);
  MessageLog log;
  // Both buttons must throw before a message goes out, so the windows do not see a half-done load
  // or save.
  for (MessageT button : {Fcc("ToSa"), Fcc("ToLo")})
    EXPECT_EQ(vx::ThrownCode([&] { tone.ListenToMessage(button, nullptr); }),
              kErrToneToolsUnavailable)
        << button;
  EXPECT_TRUE(log.entries.empty());
}

TEST(ToneModel, SetToneInfoRefusesWhatTheWindowsCannotTakeAndSendsNothing) {
  Store store(kColorModeColor8);
  CAdvTone tone(nullptr);
  SToneInfo good;
  CAdvTone::GetDefaultToneInfo(good);
  using Change = void (*)(SToneInfo&);
  // The gamma limits are 0.1 and 10, with a little room above for rounding: 10.004 passes below
  // and 10.01 is refused here. NaN needs care, since it compares false with both limits.
  const std::pair<const char*, Change> refused[] = {
      {"version 7", [](SToneInfo& r) { r.version = 7; }},
      {"grey tag", [](SToneInfo& r) { r.tag = kToneTagGray; }},
      {"gamma 0", [](SToneInfo& r) { r.gamma[kToneRed] = 0; }},
      {"gamma 20", [](SToneInfo& r) { r.gamma[kToneMaster] = 20.0; }},
      {"gamma NaN", [](SToneInfo& r) { r.gamma[kToneBlue] = std::nan(""); }},
      {"gamma infinite", [](SToneInfo& r) { r.gamma[kToneGreen] = HUGE_VAL; }},
      {"gamma 0.09", [](SToneInfo& r) { r.gamma[kToneGreen] = 0.09; }},
      {"gamma 10.01", [](SToneInfo& r) { r.gamma[kToneGreen] = 10.01; }},
  };
  MessageLog log;
  for (const auto& [name, change] : refused) {
    SToneInfo record = good;
    change(record);
    EXPECT_FALSE(tone.SetToneInfo(record, 0, 1)) << name;
  }
  // A refused record must be turned down before the first broadcast, or the windows would already
  // have taken part of it.
  EXPECT_TRUE(log.entries.empty());
  // Inverse gammas are derived on loading, never checked.
  for (double gamma : {0.1, 10.0, 10.004}) {
    SToneInfo record = good;
    record.gamma[kToneMaster] = gamma;
    // A NaN here does not stop loading, unlike a NaN in the gamma itself.
    record.inverseGamma[kToneMaster] = std::nan("");
    EXPECT_TRUE(tone.SetToneInfo(record, 1, 0)) << gamma;
  }
  // Whether a tag is accepted depends on the colour mode at the time of the call, so the same
  // record changes from accepted to refused.
  CCapMgr::SetCapValue(kCapColorMode, kColorModeGray8, -1);
  EXPECT_FALSE(tone.SetToneInfo(good, 1, 0));  // "ColO" in grey
  good.tag = kToneTagGray;
  EXPECT_TRUE(tone.SetToneInfo(good, 1, 0));
}

// An image that counts the renders that are not held back.
class CountingImage : public CImage {
 public:
  CountingImage() : CImage(Rect{0, 0, 8, 8}, 75, 8, 3, 0, kImageReflective, 0) {}
  OSErr ImageProcessing(long firstRow, long endRow, unsigned char applyFirstGamma,
                        unsigned char drawPartial) override {
    // While the refresh lock is above zero the call still reaches the base class but is not
    // counted, so the tests see just the renders that take effect.
    if (GetRefreshLock()->Get() == 0) ++renders;
    return CImage::ImageProcessing(firstRow, endRow, applyFirstGamma, drawPartial);
  }
  int renders = 0;
};

// A preview pane in a kit session of its own.
struct PreviewPane {
  // Static, because it is called in the initialiser of view, before the pane is complete.
  static SPaneInfo Size(SInt16 width, SInt16 height) {
    SPaneInfo info;
    info.width = width;
    info.height = height;
    return info;
  }
  PreviewPane(SInt16 width, SInt16 height) : view(Size(width, height), SViewInfo{}) {}
  // Declared before view, so the session exists when the view is built and is still there when the
  // view is destroyed.
  kit::TestSession session;
  CImageView view;
};

// Gives each test a colour store, a settings window and an 8 by 8 image filled with mid grey,
// which the window presents as the current image.
class ToneModelImage : public imagetest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UImage::Initialize();
    image = std::make_unique<CountingImage>();
    std::vector<UInt8> rows(8 * 8 * 3, 128);
    image->SetRawData(0, 8, rows.data());
    window.image = image.get();
  }
  void TearDown() override {
    // The image goes first, while the driver set up by the base class still exists.
    image.reset();
    DriverTest::TearDown();
  }
  SToneInfo StoredRecord() const {
    SToneInfo stored{};
    // Without a stored record an all-zero one comes back, so a comparison fails plainly instead of
    // reading through null.
    if (image->GetToneInfo()) std::memcpy(&stored, image->GetToneInfo(), sizeof stored);
    return stored;
  }

  Store store{kColorModeColor8};
  SettingsWindow window;
  std::unique_ptr<CountingImage> image;
};

const std::vector<SInt32> kHistogramRequests = {kMsgUpdateHistogramLevels, kMsgUpdateHistogramAfter,
                                                kMsgUpdateHistogramThreshold};

// Takes the first list by value and appends to that copy, so the shared request list can be used
// again.
std::vector<SInt32> Join(std::vector<SInt32> a, const std::vector<SInt32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ToneModelImage, CalcToneCurveStoresTheRecordAndBothCurveSetsInTheImage) {
  CAdvTone tone(nullptr);
  MessageLog log;
  SToneInfo old;
  CAdvTone::GetDefaultToneInfo(old);
  // Neither a default nor a window setting, so finding it later shows that the new record was
  // built on top of the stored one.
  old.reserved = 0x12345678;
  old.brightness[kToneMaster] = 90;
  image->SetToneInfo(&old, sizeof old);
  window.settings.brightness[kToneMaster] = 160;
  window.settings.gamma[kToneBlue] = 1.3;
  {
    // With computing suspended the whole update is dropped: no message, no stored record and no
    // render, even though a refresh is asked for.
    StDisableCalcTone disabled(&tone);
    tone.OnCalcToneCurve(1);
  }
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(StoredRecord().brightness[kToneMaster], 90);
  EXPECT_EQ(image->renders, 0);
  {
    // This guard holds back storing the record, but the update still runs and sends its message.
    StDisableSetTone noStore(&tone);
    tone.OnCalcToneCurve(0);
  }
  EXPECT_EQ(StoredRecord().brightness[kToneMaster], 90);

  tone.OnCalcToneCurve(0);
  // The stored record combines the windows' settings with the reserved word of the record that was
  // there before.
  SToneInfo want = window.settings;
  want.reserved = 0x12345678;
  EXPECT_EQ(Bytes(StoredRecord()), Bytes(want));
  const Six six = All(tone);
  UInt16 *red, *green, *blue;
  image->GetToneCurve(&red, &green, &blue);
  for (auto [curve, i] : {std::pair{red, 0}, {green, 1}, {blue, 2}})
    EXPECT_TRUE(std::equal(curve, curve + kEntries, six.c[i])) << i;
  // The three gamma-only curves lie one after another in a shared table, red, green, blue, with
  // 65536 entries each.
  const UInt16* hist = CImage::GetSharedHistGamma();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(std::equal(hist + i * kEntries, hist + (i + 1) * kEntries, six.c[3 + i])) << i;
  // Two messages, because the log still holds the one from the call that was kept from storing.
  EXPECT_EQ(log.Numbers(), (std::vector<SInt32>{kMsgAfterToneParam, kMsgAfterToneParam}));
  EXPECT_TRUE(window.refreshes.empty());
  EXPECT_EQ(image->renders, 0);

  // With refresh: rendered, shown again and the histograms asked for.
  log.entries.clear();
  tone.OnCalcToneCurve(1);
  EXPECT_EQ(log.Numbers(), Join(kHistogramRequests, {kMsgAfterToneParam}));
  // The histogram request carries the image's address as its parameter, so a listener can tell
  // which image it is for.
  EXPECT_EQ(std::get<1>(log.entries[0]), reinterpret_cast<unsigned long>(image.get()));
  EXPECT_EQ(image->renders, 1);
  EXPECT_EQ(window.refreshes.size(), 1u);
}

TEST_F(ToneModelImage, AcceptedRecordIsSentToTheWindowsThenRenderedOnceUnlessNoCalc) {
  CAdvTone tone(nullptr);
  SToneInfo record;
  CAdvTone::GetDefaultToneInfo(record);
  MessageLog log;
  // The second argument holds back the computation, and the third travels with the message to the
  // windows.
  EXPECT_TRUE(tone.SetToneInfo(record, 1, 1));
  EXPECT_EQ(log.Numbers(), (std::vector<SInt32>{kMsgSetToneInfo, kMsgAfterToneParam}));
  EXPECT_EQ(std::get<1>(log.entries[0]), reinterpret_cast<unsigned long>(&record));
  EXPECT_EQ(std::get<2>(log.entries[0]), 1u);
  EXPECT_EQ(image->renders, 0);
  // The windows have the new settings, but the image does not until a computation runs.
  EXPECT_EQ(image->GetToneInfo(), nullptr);  // storing waits for the computation

  log.entries.clear();
  EXPECT_TRUE(tone.SetToneInfo(record, 0, 0));
  // The messages come in a fixed order: the windows take the record, then the curves are computed
  // from what they hold. Computing first would use the old settings.
  EXPECT_EQ(log.Numbers(), Join({kMsgSetToneInfo, kMsgAfterToneParam},
                                Join(kHistogramRequests, {kMsgAfterToneParam})));
  EXPECT_EQ(std::get<2>(log.entries[0]), 0u);
  EXPECT_EQ(image->renders, 1);
  EXPECT_NE(image->GetToneInfo(), nullptr);
}

TEST_F(ToneModelImage, ResetsSendTheWindowsResetsAndEndTheEyedroppers) {
  PreviewPane pane(40, 40);
  CImageView& view = pane.view;
  window.view = &view;
  CAdvTone tone(nullptr);
  const std::vector<SInt32> resets = {kMsgToneResetBriCont, kMsgToneResetGamma, kMsgToneResetLevels,
                                      kMsgToneResetCurve};
  // The four point-picking states fall back to cropping, because a picked point would belong to
  // settings that are gone. Zoom has nothing to do with tone and stays.
  for (EViewState state : {viewState_BlackPoint, viewState_MiddlePoint, viewState_WhitePoint,
                           viewState_GreyPoint, viewState_Zoom}) {
    view.SetViewState(state);
    MessageLog log;
    tone.ToneAllReset();
    EXPECT_EQ(log.Numbers(), Join(resets, Join(kHistogramRequests, {kMsgAfterToneParam})));
    EXPECT_EQ(view.GetViewState(), state == viewState_Zoom ? viewState_Zoom : viewState_Crop);
  }
  EXPECT_EQ(image->renders, 0);  // the new curves wait for the caller's render

  // "reSe": the same, then the whole image rendered once and shown again.
  MessageLog log;
  const size_t refreshes = window.refreshes.size();
  tone.ListenToMessage(Fcc("reSe"), nullptr);
  // The histogram requests appear twice: once from the reset's own update and once more after the
  // render, when the image has its new content.
  EXPECT_EQ(log.Numbers(),
            Join(resets, Join(kHistogramRequests, Join({kMsgAfterToneParam}, kHistogramRequests))));
  EXPECT_EQ(image->renders, 1);
  // One refresh comes from the reset itself and one from showing the rendered image.
  EXPECT_EQ(window.refreshes.size(), refreshes + 2);
  EXPECT_EQ(window.plainUpdates, 1);
  SToneInfo want;
  CAdvTone::GetDefaultToneInfo(want);
  EXPECT_EQ(Bytes(StoredRecord()), Bytes(want));
}

// The analysis is a plain function pointer with no room for a context, so its call count and
// wanted result are kept in globals.
int gAnalyses = 0;
UInt8 gAnalysisStatus = 0;

UInt8 FakeAnalysis(UInt8*, const char*, tagSTAD_IMAGE_INFO*, Ptr, tagSTAD_GAMMA_INFO* gamma,
                   UInt16* curves, UInt32, Ptr) {
  ++gAnalyses;
  // A failing run returns before it writes a curve or a table count, so the caller has nothing new
  // to use.
  if (gAnalysisStatus) return gAnalysisStatus;
  // A falling curve from 65535 down to 0, which cannot be mistaken for an identity or gamma curve.
  for (UInt32 i = 0; i < kGammaCurveEntries; ++i) curves[i] = UInt16(0xFFFF - i);
  gamma->NumberOfGammaTable = 1;
  return 0;
}

TEST_F(ToneModelImage, AutomaticToneRunsTheAnalysisOnlyWhereItApplies) {
  ImageModules().adaptiveGammaGenerate = &FakeAnalysis;
  CAdvTone tone(nullptr);
  struct Case {
    UInt32 colorMode;
    UInt32 colorSetting;
    UInt8 status;
    int analyses;
    CapValue autoTone;  // 0x801A after
    bool gammaOn;
  };
  // 7 is written to the setting before each run. Where no analysis applies it must still be 7
  // afterwards, while a run leaves 1 on success and 0 on failure.
  const Case cases[] = {
      {kColorModeColor8, 0, 0, 1, 1, true},       // analysed
      {kColorModeGray8, 0, 0, 1, 1, true},        // analysed
      {kColorModeColor8, 0, 42, 1, 0, false},     // failed: off again
      {kColorModeBlackWhite, 0, 0, 0, 7, false},  // no analysis in black and white
      {kColorModeColor8, 1, 0, 0, 7, false},      // nor with colour matching
      {kColorModeColor8, 2, 0, 0, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.colorMode << " " << c.colorSetting << " " << int(c.status));
    CCapMgr::SetCapValue(kCapColorMode, c.colorMode, -1);
    CCapMgr::SetCapValue(kCapColorSetting, c.colorSetting, -1);
    CCapMgr::SetCapValue(kCapStadProcessing, 7, -1);
    // Clears the gamma and the remembered area left by the case before; otherwise the next case
    // could count as analysed already.
    image->ApplySTADGamma(false, false);
    image->ResetLastStadRect();
    gAnalyses = 0;
    gAnalysisStatus = c.status;
    // Set again for each case, because an earlier reset or update may have changed it.
    window.settings.brightness[kToneMaster] = 150;
    const int updates = window.controlUpdates;
    MessageLog log;
    tone.OnAutoTone();
    EXPECT_EQ(gAnalyses, c.analyses);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapStadProcessing, -1), c.autoTone);
    EXPECT_EQ(bool(image->IsStadMode()), c.gammaOn);
    // The controls are brought up to date once in all cases, also when the analysis fails or does
    // not apply.
    EXPECT_EQ(window.controlUpdates, updates + 1);
    // The windows are reset before the analysis, so it starts from neutral settings, and the
    // histogram requests come last because they depend on the new curves.
    if (c.analyses) {  // from the reset windows, then the histograms
      ASSERT_FALSE(log.entries.empty());
      EXPECT_EQ(log.Numbers().front(), kMsgToneResetBriCont);
      EXPECT_EQ(log.Numbers().back(), kMsgUpdateHistogramThreshold);
    } else {
      EXPECT_TRUE(log.entries.empty());
    }
  }

  CCapMgr::SetCapValue(kCapColorMode, kColorModeColor8, -1);
  CCapMgr::SetCapValue(kCapColorSetting, 0, -1);
  gAnalyses = 0;
  const int updates = window.controlUpdates;
  {
    // The colour mode and setting would allow an analysis here, so the guard alone is what stops
    // it. The controls are not updated either.
    StDisableAutoTone disabled(&tone);
    EXPECT_TRUE(tone.AutoToneDisabled());
    tone.OnAutoTone();
  }
  EXPECT_FALSE(tone.AutoToneDisabled());
  EXPECT_EQ(gAnalyses, 0);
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
    // On leaving the block the guard puts back the target it found. It asked for the resolved
    // image and not for "none set", which is why the target no longer follows the window
    // afterwards.
    StTargetImage target(&tone, &other, nullptr);
    EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), &other);
  }
  // The guard sets back what it resolved: the main window's image, now fixed.
  window.image = nullptr;
  EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), image.get());
  // Setting null ends the fixed target, and the model asks the main window again, which has no
  // image now.
  tone.SetTargetImage(nullptr, nullptr);
  EXPECT_EQ(tone.GetTargetImage(nullptr, nullptr), nullptr);
}

TEST_F(ToneModelImage, AnalysisAreaIsTheCropInWholePixelsInsideTheRowsPresent) {
  PreviewPane pane(200, 100);
  CImageView& view = pane.view;
  CAdvTone tone(nullptr);
  CImage wide(Rect{0, 0, 100, 200}, 75, 8, 3, 0, kImageReflective, 0);
  // A view without an image gives an empty area, not an error.
  EXPECT_TRUE(tone.GetStadRect(&view).IsEmpty());  // no image
  view.SetImage(&wide);
  struct Case {
    TRect<double> crop;  // left, top, right, bottom
    long rows;           // present; 0 all
    TRect<double> want;
  };
  // Sizes are cut to whole pixels while the corner keeps its fraction: 20.25 to 60.75 is 40.5
  // wide, so 40, and ends at 60.25. An area past an edge keeps its size and moves: 150.5 to 250.5
  // becomes 100 to 200. With 50 rows present, a crop from 49.5 has half a row left and is empty.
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
    // The height set here is the number of rows that have arrived, with 0 for a complete image.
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
  // In this mode just the threshold applies, so the other windows keep their settings and no
  // histograms are asked for.
  EXPECT_EQ(log.Numbers(), (std::vector<SInt32>{kMsgToneResetThreshold}));
}

TEST(ToneModel, AModelWithoutRoomForItsCurvesIsNotMadeAndLeavesNothing) {
  // Counted before the attempt, because the two buffers made before the failure must be freed
  // although the destructor of an unfinished object does not run.
  const size_t live = vx::LiveAllocations();
  // The third buffer finds neither temporary memory nor the heap.
  vx::FailAllocationsAfter(2, 2);
  EXPECT_EQ(vx::ThrownCode([] { CAdvTone tone(nullptr); }), memFullErr);
  EXPECT_EQ(vx::LiveAllocations(), live);
  EXPECT_EQ(CAdvTone::sPageAdvanced, nullptr);
}

TEST(ToneModel, StaticsAndTheLastToneFileLiveWithTheModel) {
  // An invented address that serves for comparison alone, as no page object exists in this test.
  auto* page = reinterpret_cast<CPageAdvanced*>(0x10);
  {
    CAdvTone tone(page);
    EXPECT_EQ(CAdvTone::sPageAdvanced, page);
    const FSSpec none{};
    EXPECT_EQ(std::memcmp(&tone.GetLastAccSpec(), &none, sizeof none), 0);
    // The name is a Pascal string, so its first byte is the length 4.
    const FSSpec fss{-1, 42, {4, 'W', 'a', 'r', 'm'}};
    tone.SetLastAccSpec(fss);
    EXPECT_EQ(std::memcmp(&tone.GetLastAccSpec(), &fss, sizeof fss), 0);
    EXPECT_EQ(tone.GetActiveChannel(), 0);
  }
  // The statics are cleared with the model, so code that runs after it finds null and not a
  // pointer to something gone.
  EXPECT_EQ(CAdvTone::sPageAdvanced, nullptr);
  EXPECT_EQ(CAdvTone::sMainUI, nullptr);
}

}  // namespace
