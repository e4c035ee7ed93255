// The capability handlers behind the descriptor table: what a host reads
// and sets, and what follows in the driver's internal settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwHelper.h"
#include "core/twain/tests/CapabilityTestSupport.h"

namespace {

UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }
void Put(TW_UINT32 id, UInt32 v) { CCapMgr::SetCapValue(id, v, -1); }

class CapabilityHandlers : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  void TearDown() override {
    store_.reset();
    for (int slot = 1; slot < kCapHandlerCount; ++slot) {
      CCapMgr::SetCapHandler(ECapHandler(slot), nullptr);
    }
  }
  void Build() {
    InstallCapHandlers();
    store_.reset();
    store_ = std::make_unique<CCapMgr>();
    store_->MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
  }
  // The framework's resources: this model's device type and language.
  void WithFramework() {
    framework_.emplace(kFrameworkBundleID);
    current_.emplace();
  }
  CCapability* Cap(TW_UINT32 id) { return store_->GetCapability(id, true); }

  // What a host's get answers, as the capability's value.
  UInt32 Get(TW_UINT32 id) {
    Answer a;
    Cap(id)->GetCurrentItem(&a.cap);
    return UInt32(Cap(id)->GetCurrentValue());
  }
  TwCodes SetOne(TW_UINT32 id, TW_UINT16 type, UInt32 v) {
    HostSet h(TWON_ONEVALUE, OneValue(type, Bytes().u32(v)));
    h.cap.Cap = TW_UINT16(id);
    return Codes([&] { Cap(id)->SetItem(&h.cap); });
  }
  // The items of an enumeration as a host's get answers them.
  std::vector<UInt32> List(TW_UINT32 id) {
    Answer a;
    Cap(id)->GetItem(&a.cap);
    TW_UINT16 type;
    TW_UINT32 count;
    std::memcpy(&type, a.data(), 2);
    std::memcpy(&count, a.data() + kEnumNumItems, 4);
    const size_t size = CCapability::GetCapSize(type);
    std::vector<UInt32> items;
    for (TW_UINT32 i = 0; i < count; ++i) {
      UInt32 v = 0;
      std::memcpy(&v, a.data() + kEnumItems + i * size, size);
      items.push_back(v);
    }
    return items;
  }
  TW_FRAME GetFrame() {
    Answer a;
    Cap(ICAP_FRAMES)->GetCurrentItem(&a.cap);
    TW_FRAME f;
    std::memcpy(&f, a.data() + kOneValueItem, sizeof f);
    return f;
  }
  TwCodes SetFrame(float l, float t, float r, float b) {
    Bytes frame;
    for (float v : {l, t, r, b}) {
      TW_FIX32 x = UTwHelper::FloatToFix32(v);
      frame.raw(&x, sizeof x);
    }
    HostSet h(TWON_ONEVALUE, OneValue(TWTY_FRAME, frame));
    return Codes([&] { Cap(ICAP_FRAMES)->SetItem(&h.cap); });
  }
  static float Float(const TW_FIX32& f) { return UTwHelper::Fix32ToFloat(f); }

  std::optional<StBundleRes> framework_;
  std::optional<StCurResAndSetVXResFile> current_;
  std::unique_ptr<CCapMgr> store_;
};

}  // namespace

TEST_F(CapabilityHandlers, PixelTypeAndBitDepthAnswerTheColourMode) {
  struct Case {
    UInt32 mode, pixelType, depth;
  } cases[] = {{0, 0, 1}, {1, 1, 8}, {2, 1, 16}, {3, 2, 8}, {5, 2, 16}};
  for (const Case& c : cases) {
    Put(kCapColorMode, c.mode);
    EXPECT_EQ(Get(ICAP_PIXELTYPE), c.pixelType) << c.mode;
    EXPECT_EQ(Get(ICAP_BITDEPTH), c.depth) << c.mode;
  }
}

TEST_F(CapabilityHandlers, SixteenBitsOnlyFromAScannerThatDeliversThem) {
  // Without the framework's device type the scanner gives 8 bits.
  ASSERT_EQ(Value(kCapColorMode), 3u);
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), kBadValue);
  EXPECT_EQ(Value(kCapColorMode), 3u);
  EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), kSuccess);
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 8), kBadValue);  // black and white is 1 bit
  EXPECT_EQ(Value(kCapColorMode), 0u);

  WithFramework();
  EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), kSuccess);
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), kSuccess);
  EXPECT_EQ(Value(kCapColorMode), 5u);
  EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), kSuccess);
  EXPECT_EQ(Value(kCapColorMode), 1u);  // a new pixel type starts at 8 bits
}

// ICAP_BITDEPTH offers, for the pixel type, the light path and the transfer
// the host chose, exactly the depths a set takes: 16-bit grey has no final
// scan on the glass, a native transfer's picture and a PICT file hold 8 bits
// a sample at most, a TIFF file 16.
TEST_F(CapabilityHandlers, BitDepthOffersWhatTheScanAndTheTransferDeliver) {
  WithFramework();
  using L = std::vector<UInt32>;
  struct Case {
    UInt32 lightPath, mech, format, pixelType;
    L depths;
  } cases[] = {
      {TWLP_REFLECTIVE, TWSX_MEMORY, TWFF_PICT, TWPT_BW, L{1}},
      {TWLP_REFLECTIVE, TWSX_MEMORY, TWFF_PICT, TWPT_GRAY, L{8}},
      {TWLP_REFLECTIVE, TWSX_MEMORY, TWFF_PICT, TWPT_RGB, L{8, 16}},
      {TWLP_TRANSMISSIVE, TWSX_MEMORY, TWFF_PICT, TWPT_GRAY, L{8, 16}},
      {TWLP_TRANSMISSIVE, TWSX_NATIVE, TWFF_PICT, TWPT_GRAY, L{8}},
      {TWLP_REFLECTIVE, TWSX_NATIVE, TWFF_PICT, TWPT_BW, L{1}},
      {TWLP_REFLECTIVE, TWSX_NATIVE, TWFF_PICT, TWPT_RGB, L{8}},
      {TWLP_REFLECTIVE, TWSX_FILE, TWFF_PICT, TWPT_RGB, L{8}},
      {TWLP_REFLECTIVE, TWSX_FILE, TWFF_TIFF, TWPT_RGB, L{8, 16}},
      {TWLP_TRANSMISSIVE, TWSX_FILE, TWFF_TIFF, TWPT_GRAY, L{8, 16}},
      {TWLP_REFLECTIVE, TWSX_FILE, TWFF_TIFF, TWPT_GRAY, L{8}},
  };
  for (const Case& c : cases) {
    for (UInt32 depth : {1u, 8u, 16u}) {
      Build();
      const std::string what = "light path " + std::to_string(c.lightPath) + ", mechanism " +
                               std::to_string(c.mech) + ", format " + std::to_string(c.format) +
                               ", pixel type " + std::to_string(c.pixelType) + ", depth " +
                               std::to_string(depth);
      Put(ICAP_LIGHTPATH, c.lightPath);
      ASSERT_EQ(SetOne(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, c.format), kSuccess) << what;
      ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, c.mech), kSuccess) << what;
      ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), kSuccess) << what;
      EXPECT_EQ(List(ICAP_BITDEPTH), c.depths) << what;
      const bool offered = std::count(c.depths.begin(), c.depths.end(), depth) != 0;
      const UInt32 before = Value(kCapColorMode);
      EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, depth), offered ? kSuccess : kBadValue) << what;
      EXPECT_EQ(Get(ICAP_BITDEPTH), offered ? depth : (c.pixelType == TWPT_BW ? 1u : 8u)) << what;
      if (!offered) {
        EXPECT_EQ(Value(kCapColorMode), before) << what;
        // What the image information reads is the depth in force.
        EXPECT_EQ(Value(ICAP_BITDEPTH), Get(ICAP_BITDEPTH)) << what;
      }
    }
  }
}

// Every transfer mechanism, file format and light path is offered and
// taken; one that cannot give the depth in force (a picture, 16 bits; the
// glass, 16-bit grey) brings it down to 8 bits rather than meet the image
// only in the transfer.
TEST_F(CapabilityHandlers, AChoiceThatCannotGiveSixteenBitsBringsTheDepthDown) {
  using L = std::vector<UInt32>;
  EXPECT_EQ(List(ICAP_XFERMECH), (L{TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY}));
  EXPECT_EQ(Get(ICAP_XFERMECH), UInt32(TWSX_MEMORY));
  EXPECT_EQ(List(ICAP_IMAGEFILEFORMAT), (L{TWFF_PICT, TWFF_TIFF}));
  EXPECT_EQ(Get(ICAP_IMAGEFILEFORMAT), UInt32(TWFF_PICT));

  WithFramework();
  struct Case {
    const char* what;
    TW_UINT32 id;
    UInt32 value, depth;
  } cases[] = {
      {"memory", ICAP_XFERMECH, TWSX_MEMORY, 16},
      {"a TIFF file", ICAP_IMAGEFILEFORMAT, TWFF_TIFF, 16},
      {"file into TIFF", ICAP_XFERMECH, TWSX_FILE, 16},
      {"file into PICT", ICAP_IMAGEFILEFORMAT, TWFF_PICT, 8},
      {"native", ICAP_XFERMECH, TWSX_NATIVE, 8},
  };
  for (const Case& c : cases) {
    Build();
    // 16 bits into a TIFF file (by memory for the mechanisms).
    ASSERT_EQ(SetOne(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_TIFF), kSuccess) << c.what;
    if (c.id == ICAP_IMAGEFILEFORMAT) {
      ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), kSuccess) << c.what;
    }
    ASSERT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), kSuccess) << c.what;
    EXPECT_EQ(SetOne(c.id, TWTY_UINT16, c.value), kSuccess) << c.what;
    EXPECT_EQ(Get(c.id), c.value) << c.what;
    EXPECT_EQ(Get(ICAP_BITDEPTH), c.depth) << c.what;
    EXPECT_EQ(Value(ICAP_BITDEPTH), c.depth) << c.what;
    EXPECT_EQ(Value(kCapColorMode), c.depth == 16 ? 5u : 3u) << c.what;
  }

  Build();
  Put(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE);
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), kSuccess);
  ASSERT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), kSuccess);
  EXPECT_EQ(SetOne(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_REFLECTIVE), kSuccess);
  EXPECT_EQ(Get(ICAP_BITDEPTH), 8u);
  EXPECT_EQ(Value(kCapColorMode), 1u);
  EXPECT_EQ(List(ICAP_BITDEPTH), (L{8}));
}

// The colour setting is kept aside while the mode is not a colour one and
// comes back with colour.
TEST_F(CapabilityHandlers, ColourSettingFollowsTheModeAcrossColourAndGrey) {
  for (UInt32 lightPath : {0u, 1u}) {
    Build();
    Put(ICAP_LIGHTPATH, lightPath);
    Put(kCapColorSetting, 2);
    Put(kCapTempGBWColorSetting, 1);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), kSuccess);
    EXPECT_EQ(Value(kCapColorMode), 1u);
    EXPECT_EQ(Value(kCapTempColorSetting), 2u);
    EXPECT_EQ(Value(kCapColorSetting), lightPath ? 0u : 1u);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), kSuccess);
    EXPECT_EQ(Value(kCapColorSetting), 0u);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), kSuccess);
    EXPECT_EQ(Value(kCapColorMode), 3u);
    EXPECT_EQ(Value(kCapColorSetting), 2u);
  }
}

// The rows whose after-set carries the host's value into an internal
// setting: the capability set, the value, and what the setting becomes.
TEST_F(CapabilityHandlers, SetValuesCarryIntoTheInternalSettings) {
  struct Case {
    const char* what;
    TW_UINT32 id;
    TW_UINT16 type;
    UInt32 value;
    TW_UINT32 internal;
    UInt32 expected;
    bool flagged;
  } cases[] = {
      {"one image per transfer", CAP_XFERCOUNT, TWTY_UINT16, 1, kCapSingleScanMode, 1, false},
      {"any number of images", CAP_XFERCOUNT, TWTY_INT16, 0xFFFF, kCapSingleScanMode, 0, false},
      {"calibration every scan", kCapCalibrationLess, TWTY_BOOL, 0, kCapCalibEveryScan, 1, true},
      {"calibration once", kCapCalibrationLess, TWTY_BOOL, 1, kCapCalibEveryScan, 0, true},
      {"colour matching in colour", kCapColorMatching, TWTY_UINT16, 1, kCapColorSetting, 1, false},
      {"reflective dust removal", kCapMurl2, TWTY_UINT16, 1, kCapRemoveDust, 2, true},
  };
  for (const Case& c : cases) {
    Build();
    EXPECT_EQ(SetOne(c.id, c.type, c.value), kSuccess) << c.what;
    EXPECT_EQ(Value(c.internal), c.expected) << c.what;
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(c.internal), c.flagged) << c.what;
  }
  // Colour matching is a colour mode's; grey keeps its setting.
  Put(kCapColorMode, 1);
  Put(kCapColorSetting, 0);
  EXPECT_EQ(SetOne(kCapColorMatching, TWTY_UINT16, 1), kSuccess);
  EXPECT_EQ(Value(kCapColorSetting), 0u);
  EXPECT_EQ(Get(kCapColorMatching), 0u);
}

TEST_F(CapabilityHandlers, FilmDustRemovalOnlyOnFilm) {
  EXPECT_EQ(Get(kCapMurl1), 0u);
  EXPECT_EQ(SetOne(kCapMurl1, TWTY_UINT16, 2), kBadValue);
  EXPECT_EQ(Value(kCapRemoveDust), 3u);

  Put(ICAP_LIGHTPATH, 1);
  Put(kCapRemoveDust, 0);
  EXPECT_EQ(Get(kCapMurl1), 3u);
  EXPECT_EQ(Get(kCapMurl2), 0u);
  EXPECT_EQ(SetOne(kCapMurl1, TWTY_UINT16, 1), kSuccess);
  EXPECT_EQ(Value(kCapRemoveDust), 2u);
  Put(kCapColorMode, 0);
  EXPECT_EQ(Get(kCapMurl1), 0u);  // not in black and white
}

TEST_F(CapabilityHandlers, FilmModeSetsTheFilmTypeOnlyOnFilm) {
  EXPECT_EQ(SetOne(kCapFilmMode, TWTY_UINT16, 2), kBadValue);
  Put(ICAP_LIGHTPATH, 1);
  EXPECT_EQ(SetOne(kCapFilmMode, TWTY_UINT16, 2), kSuccess);
  EXPECT_EQ(Value(kCapFilmType), 2u);
  EXPECT_EQ(Value(ICAP_AUTOBRIGHT), 1u);
  EXPECT_EQ(SetOne(kCapFilmMode, TWTY_UINT16, 1), kSuccess);
  EXPECT_EQ(Value(ICAP_AUTOBRIGHT), 0u);
  EXPECT_EQ(Get(kCapFilmMode), 1u);
  EXPECT_EQ(SetOne(kCapFilmMode, TWTY_UINT16, 6), kSuccess);
  EXPECT_EQ(Value(kCapMultiScanMode), 1u);
}

TEST_F(CapabilityHandlers, FeederCapabilitiesTakeOnlyOff) {
  EXPECT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), kBadValue);
  EXPECT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 0), kSuccess);
  EXPECT_EQ(SetOne(CAP_AUTOFEED, TWTY_BOOL, 0xFFFF), kSuccess);  // a BOOL true read as -1
  HostSet bad(TWON_ENUMERATION, Enumeration(TWTY_BOOL, 2, 1, 0, Bytes().u16(0).u16(1)));
  EXPECT_EQ(Codes([&] { Cap(CAP_DUPLEXENABLED)->SetItem(&bad.cap); }), kBadValue);
  HostSet range(TWON_RANGE, Bytes().u16(TWTY_BOOL).zeros(20));
  EXPECT_EQ(Codes([&] { Cap(CAP_FEEDPAGE)->SetItem(&range.cap); }), kBadOperation);
}

TEST_F(CapabilityHandlers, FramesInPixelsAndInches) {
  Put(ICAP_XRESOLUTION, ff_(300));
  Put(ICAP_YRESOLUTION, ff_(300));
  Put(ICAP_UNITS, TWUN_PIXELS);
  ASSERT_EQ(SetFrame(10, 20, 110, 220), kSuccess);
  TW_FRAME f = GetFrame();
  EXPECT_EQ(Float(f.Left), 10);
  EXPECT_EQ(Float(f.Top), 20);
  EXPECT_EQ(Float(f.Right), 110);
  EXPECT_EQ(Float(f.Bottom), 220);

  Put(ICAP_UNITS, TWUN_INCHES);
  ASSERT_EQ(SetFrame(0.5f, 1, 2, 3), kSuccess);
  EXPECT_EQ(*reinterpret_cast<const double*>(CCapMgr::GetCapValue(kCapFrameLeft, -1)), 150);
  EXPECT_EQ(*reinterpret_cast<const double*>(CCapMgr::GetCapValue(kCapFrameBottom, -1)), 900);
  f = GetFrame();
  EXPECT_FLOAT_EQ(Float(f.Left), 0.5f);
  EXPECT_FLOAT_EQ(Float(f.Bottom), 3.0f);

  // An enumeration's index past its list is refused.
  HostSet bad(TWON_ENUMERATION, Enumeration(TWTY_FRAME, 1, 1, 0, Bytes().zeros(16)));
  EXPECT_EQ(Codes([&] { Cap(ICAP_FRAMES)->SetItem(&bad.cap); }), kBadValue);
}

TEST_F(CapabilityHandlers, PhysicalSizeIsTheSelectedPaperAtTheResolution) {
  WithFramework();
  Build();
  Put(ICAP_XRESOLUTION, ff_(300));
  Put(ICAP_YRESOLUTION, ff_(600));
  Put(ICAP_SUPPORTEDSIZES, TWSS_A4);
  Put(ICAP_UNITS, TWUN_PIXELS);
  EXPECT_EQ(Get(ICAP_PHYSICALWIDTH), ff_(2481));   // 9922 at 1200 dpi
  EXPECT_EQ(Get(ICAP_PHYSICALHEIGHT), ff_(7016));  // 14032
  Put(ICAP_UNITS, TWUN_INCHES);
  EXPECT_NEAR(Float(UTwHelper::UInt32ToFix32(Get(ICAP_PHYSICALWIDTH))), 8.27, 0.001);
  // A size only the Japanese table lists is answered from it.
  Put(ICAP_SUPPORTEDSIZES, 7);
  Put(ICAP_UNITS, TWUN_PIXELS);
  EXPECT_EQ(Get(ICAP_PHYSICALWIDTH), ff_(1051));  // 4205
}

TEST_F(CapabilityHandlers, DeviceCapabilitiesWithoutAControllerFail) {
  const TwCodes offline{TWRC_FAILURE, TWCC_CHECKDEVICEONLINE};
  EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 1), offline);
  EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 0), kSuccess);
  Answer a;
  EXPECT_EQ(Codes([&] { Cap(kCapHighSpeedIf)->GetCurrentItem(&a.cap); }), offline);
}
