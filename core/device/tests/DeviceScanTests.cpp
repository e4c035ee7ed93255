// The model scanner on the real device library and the emulated scanner:
// opening, the lamp change, a preview through the preview thread compared
// with the emulator's reference, cancelling, film or document detection, and
// faults injected at the device's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/device/CPreviewThread.h"
#include "core/device/tests/DeviceTestSupport.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/twain/ErrorSupport/ShowMessage.h"
#include "core/twain/MessageQueue.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/uitest/TestSession.h"

namespace {

constexpr const char* kIdeal = "clock=virtual noise=off prnu=off";
constexpr uint16_t kShadedWhite = 64000;

// Hears the preview thread's messages.
class PreviewListener : public CMessageHandler {
 public:
  void HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) override {
    if (message == kMsgPreviewRows) rows.emplace_back(p1, p2);
    if (message == kMsgShowError) errors.push_back(SInt32(p1));
  }
  std::vector<std::pair<unsigned long, unsigned long>> rows;
  std::vector<SInt32> errors;
};

class DeviceScan : public imagetest::ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    UImage::Initialize();
    ASSERT_TRUE(emu.Loaded());
    setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
    Settings("");
  }
  void TearDown() override {
    scanner.CloseDriver();
    unsetenv("VELLUMIX_EMULATOR");
    image.reset();
    UImage::Terminate();
    ImageCacheTest::TearDown();
  }

  void Settings(const std::string& extra) {
    const std::string all = std::string(kIdeal) + " " + extra;
    setenv("VELLUMIX_EMULATOR", all.c_str(), 1);
    emu->Configure(all.c_str());
  }

  // A colour preview of the area (75 dpi pixels) into a new image.
  OSErr Preview(const Rect& area) {
    NewImage(area);
    SScanParam p = InchAt75(2);
    p.area.SetRect(area.left, area.top, area.right, area.bottom);
    p.deviceOptions[0] = 1;  // calibrated, so the levels compare with the reference
    scanner.SetScanParam(&p, true, 75, 75);
    scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownloadMasking(identity);
    scanner.SetPreviewImage(image.get());
    heard.rows.clear();
    EXPECT_EQ(scanner.Preview(), noErr);
    scanner.WaitThreadClosed(true);
    return scanner.GetScanError();
  }

  void NewImage(const Rect& area) {
    const Rect bounds{0, 0, SInt16(area.bottom - area.top), SInt16(area.right - area.left)};
    image = std::make_unique<CImage>(bounds, 75, 8, 3, 0, kImageReflective, 0);
    image->SetToneCurve(linear.data(), linear.data(), linear.data(), false);
  }

  // The largest distance of a stored sample from the reference at its own
  // pixel or one of its eight neighbours, in levels of 255.
  int WorstDeviation(const Rect& area) {
    const UInt32 w = UInt32(area.right - area.left), h = UInt32(area.bottom - area.top);
    const UInt32 rw = w + 2, rh = h + 2;
    VxEmuReference q{75, 75, (area.left - 1) * 32, (area.top - 1) * 32, rw, rh, -1, kShadedWhite};
    std::vector<uint16_t> ref(size_t(rw) * rh * 3);
    if (emu->Reference(&q, ref.data(), uint32_t(ref.size())) != ref.size()) return 1 << 20;
    const auto* raw = reinterpret_cast<const UInt8*>(image->GetRawImage());
    if (!raw) return 1 << 20;
    const UInt32 rowBytes = UInt32(image->GetRowBytes());
    int worst = 0;
    for (UInt32 y = 0; y < h; ++y) {
      for (UInt32 x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          int lo = 1 << 20, hi = -1;
          for (UInt32 yy = y; yy <= y + 2; ++yy) {
            for (UInt32 xx = x; xx <= x + 2; ++xx) {
              const int r = ref[(size_t(yy) * rw + xx) * 3 + c] >> 8;
              lo = std::min(lo, r);
              hi = std::max(hi, r);
            }
          }
          const int v = raw[size_t(y) * rowBytes + x * 3 + c];
          worst = std::max(worst, v < lo ? lo - v : v > hi ? v - hi : 0);
        }
      }
    }
    return worst;
  }

  EmulatorAccess emu;
  kit::TestSession session;
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  CMessageSender sender;
  PreviewListener heard;
  OpenVX100 scanner;
  std::unique_ptr<CImage> image;
  std::vector<UInt16> linear = [] {
    std::vector<UInt16> t(65536);
    for (UInt32 i = 0; i < t.size(); ++i) t[i] = UInt16(i);
    return t;
  }();
  UInt16 identity[27] = {8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8192, 0, 0, 0,
                         0,    0, 0, 0, 0, 0, 8192};
};

}  // namespace

TEST_F(DeviceScan, OpeningReadsTheScannersIdentityAndGeometry) {
  ASSERT_EQ(scanner.Initialize(), noErr);
  UInt8 name[CScanner::kDeviceNameSize + 8];
  scanner.GetDeviceName(name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), "QLS-7100R       ");
  SInt16 x = 0, y = 0;
  scanner.GetBasicResolution(x, y);
  EXPECT_EQ(x, 2400);
  EXPECT_EQ(y, 2400);
  UInt32 res = 0;
  TRect<UInt32> bed;
  scanner.GetBookScanArea(&res, &bed);
  EXPECT_EQ(bed.right, 20416u);
  EXPECT_EQ(bed.bottom, 28064u);
  EXPECT_EQ(scanner.IsEnableFAU(), 1);
  EInterfaceMode mode = kInterfaceUSB1;
  EXPECT_EQ(scanner.GetInterfaceMode(mode), noErr);
  EXPECT_EQ(mode, kInterfaceUSB2);
}

TEST_F(DeviceScan, TheLampChangeToFilmNeedsTheAdapterAndOtherwiseChangesNothing) {
  Settings("adapter=off");
  ASSERT_EQ(scanner.Initialize(), noErr);
  EXPECT_EQ(scanner.IsEnableFAU(), 0);
  scanner.mScanInfo.filmType = 2;
  EXPECT_EQ(scanner.ChangeTheLamp(true, 1, 0), kErrNoFilmAdapter);
  EXPECT_EQ(scanner.mScanInfo.film, 0);
  EXPECT_EQ(scanner.mScanInfo.filmType, 2);
  EXPECT_EQ(scanner.ChangeTheLamp(false, 0, 0), noErr) << "the flatbed lamp needs no adapter";

  Settings("adapter=on");
  EXPECT_EQ(scanner.ChangeTheLamp(true, 1, 1), noErr);
  EXPECT_EQ(scanner.mScanInfo.film, 0) << "a check changes nothing";
  EXPECT_EQ(scanner.ChangeTheLamp(true, 3, 0), noErr);
  EXPECT_EQ(scanner.mScanInfo.film, 1);
  EXPECT_EQ(scanner.mScanInfo.filmType, 3);
}

TEST_F(DeviceScan, APreviewArrivesInConsecutiveBandsAndMatchesTheReference) {
  ASSERT_EQ(scanner.Initialize(), noErr);
  // Four inches by one from (1, 1) inch: 72 rows to a read. A 75-dpi pass
  // sees a thin strip of each line, so the area keeps clear of the chart's
  // fine patterns, which it would alias.
  const Rect area{75, 75, 155, 375};
  ASSERT_EQ(Preview(area), noErr);
  ASSERT_GE(heard.rows.size(), 2u);
  EXPECT_EQ(heard.rows.back(), std::make_pair(0ul, 0ul));
  unsigned long next = 0;
  for (size_t i = 0; i + 1 < heard.rows.size(); ++i) {
    EXPECT_EQ(heard.rows[i].first, next) << i;
    EXPECT_GT(heard.rows[i].second, heard.rows[i].first) << i;
    next = heard.rows[i].second;
  }
  EXPECT_EQ(next, 80ul);
  EXPECT_EQ(heard.rows.size(), 3u);
  SInt16 received = 0;
  scanner.GetPreviewImage(&received);
  EXPECT_EQ(received, 80);
  EXPECT_LE(WorstDeviation(area), 3);
  EXPECT_TRUE(heard.errors.empty());

  // A second preview on the same thread.
  ASSERT_EQ(Preview(area), noErr);
  EXPECT_EQ(heard.rows.back(), std::make_pair(0ul, 0ul));
  EXPECT_LE(WorstDeviation(area), 3);
}

TEST_F(DeviceScan, ACancelRecordedBeforeTheFirstReadEndsThePreviewAtOnce) {
  ASSERT_EQ(scanner.Initialize(), noErr);
  NewImage(Rect{0, 0, 75, 75});
  SScanParam p = InchAt75(2);
  scanner.SetScanParam(&p, true, 75, 75);
  scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
  scanner.SetDownloadMasking(identity);
  scanner.SetPreviewImage(image.get());
  ASSERT_EQ(scanner.Preview(), noErr);
  CThread::Yield();  // the thread starts the device and yields before its first read
  EXPECT_TRUE(scanner.IsScanMode());
  scanner.SetScanError(userCanceledErr);  // the window's cancel
  scanner.WaitThreadClosed(true);
  EXPECT_FALSE(scanner.IsScanMode()) << "the device was stopped";
  EXPECT_EQ(scanner.GetScanError(), userCanceledErr);
  EXPECT_EQ(heard.rows, (std::vector<std::pair<unsigned long, unsigned long>>{{0, 0}}));
}

TEST_F(DeviceScan, AFailingStartPostsItsErrorOnceAndEndsThePreview) {
  Settings("adapter=off");
  ASSERT_EQ(scanner.Initialize(), noErr);
  NewImage(Rect{0, 0, 75, 75});
  SScanParam p = InchAt75(2);
  p.film = 1;
  scanner.SetScanParam(&p, true, 75, 75);
  scanner.SetPreviewImage(image.get());
  ASSERT_EQ(scanner.Preview(), noErr);
  scanner.WaitThreadClosed(true);
  EXPECT_EQ(scanner.GetScanError(), kErrNoFilmAdapter);
  EXPECT_EQ(heard.rows, (std::vector<std::pair<unsigned long, unsigned long>>{{0, 0}}));
  EXPECT_TRUE(session.Alerts().empty()) << "the thread cannot show it itself";
  while (sender.GetMsgQCount() > 0) sender.DispatchMessage();
  EXPECT_EQ(heard.errors, std::vector<SInt32>{kErrNoFilmAdapter});
}

namespace {

void AbortAt(SInt16 step, void* data, UInt8* abort) {
  if (step == *static_cast<SInt16*>(data)) *abort = 1;
}

}  // namespace

TEST_F(DeviceScan, AnAbortThroughTheCallbackLeavesTheScannerIdle) {
  ASSERT_EQ(scanner.Initialize(), noErr);
  for (SInt16 at : {SInt16(3), SInt16(9), SInt16(10)}) {
    SScanParam p = InchAt75(2);
    scanner.SetScanParam(&p, true, 75, 75);
    scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownloadMasking(identity);
    scanner.SetScanCallbackProc(AbortAt, &at);
    StDisableErr silent;
    EXPECT_EQ(scanner.PrepareScan(true), userCanceledErr) << at;
    EXPECT_FALSE(scanner.IsScanMode());
  }
  // The next operation works: a whole preview.
  const Rect area{0, 0, 75, 75};
  EXPECT_EQ(Preview(area), noErr);
  EXPECT_LE(WorstDeviation(area), 3);
}

// The exact limits of the check are tested on strips of known means; here
// the strip comes from the scanner, whose grey detection scan reads the
// darkest bands a level brighter.
TEST_F(DeviceScan, TheFilmGuidesBandsDecideBetweenFilmAndDocument) {
  struct Case {
    const char* guide;
    OSErr answer;
  };
  const Case cases[] = {
      {"10,30,10", 2}, {"10,16,10", 2}, {"10,15,10", 1}, {"10,42,10", 1}, {"off", 1},
  };
  ASSERT_EQ(scanner.Initialize(), noErr);
  for (const Case& c : cases) {
    Settings(std::string("guide=") + c.guide);
    EXPECT_EQ(scanner.AutoDetectImage(), c.answer) << c.guide;
    EXPECT_FALSE(scanner.IsScanMode()) << c.guide;
  }
  EXPECT_TRUE(session.Alerts().empty());
}

TEST_F(DeviceScan, ADeviceFailureDuringTheCheckIsShownAndAnswersZero) {
  ASSERT_EQ(scanner.Initialize(), noErr);
  Settings("guide=10,30,10");
  emu->DisconnectAt(5);
  session.Answer(1);
  EXPECT_EQ(scanner.AutoDetectImage(), 0);
  EXPECT_EQ(session.Alerts().size(), 1u);
  EXPECT_FALSE(scanner.IsScanMode());
}

TEST_F(DeviceScan, EveryDeviceFaultEndsAPreviewWithAnErrorOrTheRightImage) {
  ASSERT_EQ(scanner.Initialize(), noErr);
  const Rect area{0, 0, 40, 40};
  // Requests of a clean preview.
  UInt32 requests = 0;
  emu->SetRequestHook(
      [](uint32_t, void* count) {
        ++*static_cast<UInt32*>(count);
        return int(kVxEmuHookNone);
      },
      &requests);
  ASSERT_EQ(Preview(area), noErr);
  emu->SetRequestHook(nullptr, nullptr);
  ASSERT_GT(requests, 10u);
  int failed = 0;
  for (UInt32 n = 1; n < requests; n += std::max<UInt32>(requests / 40, 1)) {
    emu->Configure(kIdeal);
    scanner.CloseDriver();
    ASSERT_EQ(scanner.Initialize(), noErr) << n;
    emu->FailRequest(n);
    session.Answer(1);
    StDisableErr silent;
    const OSErr err = Preview(area);
    EXPECT_EQ(heard.rows.back(), std::make_pair(0ul, 0ul)) << n;
    if (err != noErr) {
      ++failed;
    } else {
      EXPECT_LE(WorstDeviation(area), 3) << "a fault at request " << n << " reported success";
    }
  }
  EXPECT_GT(failed, 0);
}
