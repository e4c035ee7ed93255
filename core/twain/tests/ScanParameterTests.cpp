// The scan parameters the controller hands the scanner object, and the
// gamma hand-over of a scan without user interface.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanFlow.h"
#include "core/device/ParamDB.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/ScanParameters.h"
#include "core/twain/TwHelper.h"

namespace {

// Stands in for the scanner: SetLampOffCount answers whatever lampOffAnswer holds, so a test can
// have it accept or refuse. The using declarations let the tests read the tables handed over.
class TestScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
  OSErr SetLampOffCount(SInt32) override { return lampOffAnswer; }
  OSErr lampOffAnswer = noErr;
  using CScanner::mDownloadMasking;
  using CScanner::mSecondGamma;
};

class ParamIop : public CIop {
 public:
  ParamIop() { mScanner = new TestScanner; }
  ~ParamIop() override {
    delete mScanner;
    kDisposePtr(mUserGamma);
    kDisposePtr(mSecondGamma);
  }
  TestScanner& Scanner() { return *static_cast<TestScanner*>(mScanner); }
  OSErr Initialize() override { return noErr; }
  void CloseDriver() override {}
  // The image information at the capabilities' resolution.
  TW_UINT16 GetImageInfo(TW_IMAGEINFO* info) override {
    // The capability holds the resolution as 16.16 fixed point in one word, so 300 dpi is
    // 0x012C0000 and becomes the whole part 300 with fraction 0.
    info->XResolution =
        UTwHelper::UInt32ToFix32(UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, -1)));
    info->YResolution =
        UTwHelper::UInt32ToFix32(UInt32(CCapMgr::GetCapValue(ICAP_YRESOLUTION, -1)));
    info->PixelType = CCapMgr::GetCapValue(kCapColorMode, -1) == 0 ? TWPT_BW : TWPT_RGB;
    return TWRC_SUCCESS;
  }
};

// The value goes in as the store keeps it: a resolution has to come as ff_(300), not as 300.
void Put(TW_UINT32 id, UInt32 v) { CCapMgr::SetCapValue(id, v, -1); }
// Frame edges are doubles passed by address. The address is that of this call's parameter, so it
// is good no longer than the call.
void PutEdge(TW_UINT32 id, double v) { CCapMgr::SetCapValue(id, CapValue(&v), -1); }

class ScanParameters : public ::testing::Test {
 protected:
  ScanParameters() {
    UImage::Initialize();
    InstallCapHandlers();
    store_.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    Put(kCapUIOffMode, 1);
    Put(ICAP_XRESOLUTION, ff_(300));
    Put(ICAP_YRESOLUTION, ff_(300));
    PutEdge(kCapFrameTop, 10);
    PutEdge(kCapFrameLeft, 20);
    PutEdge(kCapFrameBottom, 110);
    PutEdge(kCapFrameRight, 221);
  }
  ~ScanParameters() override {
    // The handlers are registered through a static call, not on store_, so they are taken out here
    // one by one while the members are still alive. Slot 0 is left out.
    for (int slot = 1; slot < kCapHandlerCount; ++slot) {
      CCapMgr::SetCapHandler(ECapHandler(slot), nullptr);
    }
    delete CParamDB::GetDB();
    UImage::Terminate();
  }

  // The order counts: iop_ is declared last and destroyed first, before the store, the scan flows
  // and the resources.
  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  StDisableErr quiet_;
  CScanFlow flows_;
  CCapMgr store_;
  ParamIop iop_;
};

}  // namespace

TEST_F(ScanParameters, FinalScanRecordByColourMode) {
  // The device pair is what the scanner reads, the other pair what is delivered. They differ in
  // mode 0 alone: 8-bit grey is read and 1 bit per pixel delivered.
  struct Case {
    UInt32 mode;
    UInt8 deviceColor, deviceBits, color, bits;
    SInt16 unsharp;
  } cases[] = {
      {0, 1, 8, 0, 1, 0},  // grey scanned, delivered in black and white, never sharpened
      {1, 1, 8, 1, 8, 1},
      {3, 2, 24, 2, 24, 1},
      {5, 2, 48, 2, 48, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Put(kCapColorMode, c.mode);
    iop_.SetUIOffScanFlow(0);
    SScanParam p;
    iop_.GetScanParam(&p);
    EXPECT_EQ(p.xResolution, 300);
    EXPECT_EQ(p.yResolution, 300);
    EXPECT_EQ(p.area.left, 20);
    EXPECT_EQ(p.area.bottom, 110);
    EXPECT_EQ(p.deviceColorMode, c.deviceColor);
    EXPECT_EQ(p.deviceBitsPerPixel, c.deviceBits);
    EXPECT_EQ(p.colorMode, c.color);
    EXPECT_EQ(p.bitsPerPixel, c.bits);
    EXPECT_EQ(p.unsharpMask, c.unsharp);
    EXPECT_EQ(p.removeDust, kRemoveDustOff);
    EXPECT_EQ(p.threshold, 72);
  }
}

// Reflective previews are scanned in 24-bit colour whatever the colour
// mode; a colour setting without a preview row for the mode makes none.
TEST_F(ScanParameters, NewPreviewImagesFollowThePreviewRow) {
  const struct {
    UInt32 setting, mode;
    bool made;
  } cases[] = {{0, 0, true}, {0, 1, true}, {0, 3, true}, {0, 5, true}, {1, 3, true}, {1, 1, false}};
  // Rect runs top, left, bottom, right, so this is 30 high and 40 wide. The right bound stays 40
  // although the image is given rotation 1.
  const Rect rect{0, 0, 30, 40};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting " << c.setting << " mode " << c.mode);
    Put(kCapColorSetting, c.setting);
    Put(kCapColorMode, c.mode);
    std::unique_ptr<CImage> image(iop_.CreateNewImage(rect, 75, 1));
    ASSERT_EQ(image != nullptr, c.made);
    if (!image) continue;
    EXPECT_EQ(image->GetRawBPP(), 8);
    EXPECT_EQ(image->GetRawSPP(), 3);
    EXPECT_EQ(image->GetResolution(), 75);
    EXPECT_EQ(image->GetRotate(), 1);
    EXPECT_EQ(image->GetImageClass(), kImageReflective);
    EXPECT_EQ(image->GetBounds().right, 40);
  }
}

TEST_F(ScanParameters, ScalingAndAFixedInputResolution) {
  // With a base of 100 percent the factor 2 is true scaling: the resolution goes from 300 to 600
  // and the right edge from 221 to 442.
  Put(kCapScale, 100);
  Put(ICAP_XSCALING, ff_(2));
  SScanParam p;
  iop_.GetScanParam(&p);
  EXPECT_EQ(p.xResolution, 600);
  EXPECT_EQ(p.area.right, 442);

  // A scale equal to the base counts as unscaled: the area stays, and the
  // base alone sets the resolution.
  Put(kCapScale, 200);
  // Now 300 times 200 percent gives the 600, and the factor 2 matches the base, so the right edge
  // stays at 221.
  iop_.GetScanParam(&p);
  EXPECT_EQ(p.xResolution, 600);
  EXPECT_EQ(p.area.right, 221);

  Put(kCapInputResolution, 1200);
  iop_.GetScanParam(&p);
  EXPECT_EQ(p.xResolution, 1200);
  EXPECT_EQ(p.area.right, 221);
  EXPECT_EQ(iop_.GetInputResolution(), 1200u);
}

TEST_F(ScanParameters, APreviewNeverRemovesDust) {
  Put(kCapRemoveDust, 0);
  Put(kCapColorMode, 3);
  iop_.SetUIOffScanFlow(1);
  // The sides run left, top, right, bottom here, unlike in Rect, so the right edge is 100. The
  // preview takes its area and resolution from the arguments, not from the frame and the 300 dpi
  // in the store.
  TRect<double> area(0, 0, 100, 50);
  SScanParam p;
  iop_.GetPrevParam(&p, 75, &area);
  EXPECT_EQ(p.removeDust, kRemoveDustOff);
  EXPECT_EQ(p.xResolution, 75);
  EXPECT_EQ(p.area.right, 100);
  EXPECT_EQ(p.colorMode, p.deviceColorMode);
  iop_.GetScanParam(&p);
  EXPECT_EQ(p.removeDust, 0);  // documents in colour may
}

TEST_F(ScanParameters, SecondGammaKindFourIsTheUserCurveAfterTheAutomaticTone) {
  Put(kCapColorMode, 3);
  iop_.SetUIOffScanFlow(0);
  ASSERT_EQ(CScanFlow::Current()->firstGamma, 4u);
  std::vector<UInt16> user(kGammaTableEntries), identity(kGammaTableEntries);
  for (UInt32 i = 0; i < kGammaTableEntries; ++i) {
    // A falling user curve after an identity tone must come out as the user curve itself: entry
    // 1000 goes through 1000 to 64535.
    user[i] = UInt16(65535 - i);
    identity[i] = UInt16(i);
  }
  GammaInfo set{};
  for (int c = 0; c < 3; ++c) {
    set.userGamma[c] = user.data();
    set.autoToneGamma[c] = identity.data();
  }
  iop_.SetDownloadGammaAndMasking(&set);
  for (UInt16* table : iop_.Scanner().mSecondGamma) {
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(std::equal(user.begin(), user.end(), table));
  }
}

TEST_F(ScanParameters, UIOffGammaFromTheParameterDatabase) {
  iop_.BuildScannerParam();
  Put(kCapColorMode, 3);
  Put(kCapColorSetting, 0);
  ASSERT_EQ(iop_.SetUIOffScanGamma(), noErr);
  UInt16 *r, *g, *b, *ar, *ag, *ab;
  iop_.Scanner().GetUserGamma(&r, &g, &b);
  iop_.Scanner().GetSTADGamma(&ar, &ag, &ab);
  ASSERT_NE(r, nullptr);
  // The scanner is given the controller's own buffer, not a copy, so the buffer has to outlive its
  // use there.
  EXPECT_EQ(r, iop_.GetUIOffUserGammaBuffer());
  ASSERT_NE(ar, nullptr);  // the reflective colour first-gamma tables
  EXPECT_EQ(ag, ar + kGammaTableEntries);
  EXPECT_NE(iop_.Scanner().mDownloadMasking, nullptr);
  // The master value of the standard tone record.
  EXPECT_EQ(iop_.Scanner().GetMonitorGamma(), 1.8);
  // Index 1 is green. The automatic tone is applied first and the user curve to its result; the
  // red user curve can stand for green as long as the user curves are alike.
  UInt16* second = iop_.Scanner().mSecondGamma[1];
  for (UInt32 i : {0u, 1000u, 40000u, 65535u}) EXPECT_EQ(second[i], r[ag[i]]) << i;

  // Colour matching alone: no user curve.
  Put(kCapColorSetting, 1);
  ASSERT_EQ(iop_.SetUIOffScanGamma(), noErr);
  EXPECT_EQ(iop_.GetUIOffUserGammaBuffer(), nullptr);
  // Fetched again, since r still holds the pointer from the first hand-over.
  iop_.Scanner().GetUserGamma(&r, &g, &b);
  EXPECT_EQ(r, nullptr);
}

// What the host left alone takes the values a scan without user interface
// needs; what it set stays where the scanner allows it.
TEST_F(ScanParameters, UIOffSettingsFillWhatTheHostDidNotSet) {
  Put(kCapColorMode, 0);
  Put(kCapRemoveDust, 1);
  Put(kCapFilterDescreen, 1);
  // Threshold, brightness and input resolution get no host flag below, so these values must give
  // way to 72, 128 and 0.
  Put(ICAP_THRESHOLD, ff_(100.5f));
  CCapMgr::SetCapValue(ICAP_BRIGHTNESS, 40, TWTY_UINT32);
  Put(kCapInputResolution, 600);
  // The host set descreen and dust removal, but on film neither is allowed.
  Put(ICAP_LIGHTPATH, 1);
  // The flag marks a value as the host's. The light path is flagged and keeps its 1; descreen and
  // dust removal are flagged too and still end up off.
  CCapMgr::SetAppSettingFlag(ICAP_LIGHTPATH, true);
  CCapMgr::SetAppSettingFlag(kCapFilterDescreen, true);
  CCapMgr::SetAppSettingFlag(kCapRemoveDust, true);
  Put(kCapFilmType, 2);

  ASSERT_EQ(iop_.SetUIOffCapabilities(), noErr);
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_PIXELTYPE, -1), TWPT_RGB);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapColorMode, -1), 3u);  // through the pixel type's handler
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1), 1u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilmMode, -1), 5u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapMultiScanMode, -1), 1u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapInputResolution, -1), 0u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapScale, -1), 100u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilterDescreen, -1), 0u);
  EXPECT_EQ(CCapMgr::GetCapValue(kCapFilterUnsharp, -1), 1u);  // the opposite of descreen
  EXPECT_EQ(CCapMgr::GetCapValue(kCapRemoveDust, -1), UInt32(kRemoveDustOff));
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_THRESHOLD, -1), ff_(72));
  EXPECT_EQ(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, -1), ff_(128));
}

// A scanner that refuses its lamp-off time still scans, and the driver
// closes itself once the host is done.
TEST_F(ScanParameters, ARefusedLampOffTimeClosesTheDriverAfterTheScan) {
  // The flag is read through the class, so one left set by an earlier test would let the last
  // check pass without cause.
  ASSERT_FALSE(CIop::GetExitDriverFlag());
  // The error does not come back to the caller; the exit flag carries the news instead.
  iop_.Scanner().lampOffAnswer = -20024;
  EXPECT_EQ(iop_.SetUIOffCapabilities(), noErr);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}
