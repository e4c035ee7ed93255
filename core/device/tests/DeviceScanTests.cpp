// The model scanner on the real device library and the emulated scanner:
// opening, the lamp change, a preview through the preview thread compared
// with the emulator's reference, cancelling, film or document detection, and
// faults injected at the device's requests; a film scan with dust and
// scratch removal.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/CMurlOneAttachment.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanThread.h"
#include "core/device/ScanTypes.h"
#include "core/device/tests/DeviceTestSupport.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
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
  UInt16 identity[27] = {8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8192};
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

// Film dust and scratch removal through the model scanner, its final-scan
// thread and its attachment, on film whose scratch darkens the picture and
// blocks the infrared light.
namespace {

namespace fs = std::filesystem;

constexpr UInt32 kFilmDpi = 300;
constexpr UInt32 kFilmW = 240, kFilmH = 160;  // the film picture, pixels at kFilmDpi
// The final scan's area on the film picture, at kFilmDpi.
constexpr SInt16 kAreaLeft = 40, kAreaTop = 20, kAreaRight = 200, kAreaBottom = 140;

// A smooth picture; with a scratch, a diagonal streak two pixels wide,
// black and opaque to the infrared (the PNG's alpha).
bool InScratch(UInt32 x, UInt32 y) {
  const int d = int(x) - int(y) - 40;
  return d >= 0 && d < 2 && y >= 30 && y < 130;
}

std::string WriteFilm(bool scratch) {
  const fs::path path =
      fs::path(std::getenv("TMPDIR")) / (scratch ? "vx-film-scratch.png" : "vx-film-clean.png");
  std::vector<uint8_t> px(size_t(kFilmW) * kFilmH * 4);
  for (UInt32 y = 0; y < kFilmH; ++y) {
    for (UInt32 x = 0; x < kFilmW; ++x) {
      uint8_t* p = &px[(size_t(y) * kFilmW + x) * 4];
      const bool dark = scratch && InScratch(x, y);
      p[0] = dark ? 0 : uint8_t(150 + x / 4);
      p[1] = dark ? 0 : uint8_t(170 + y / 4);
      p[2] = dark ? 0 : uint8_t(200 - (x + y) / 10);
      p[3] = dark ? 0 : 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kFilmW;
  image.height = kFilmH;
  image.format = PNG_FORMAT_RGBA;
  EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr), 0);
  return path.string();
}

// The dust-removal library as the attachment calls it, watched: whether
// both files were there, its answer, and a user who cancels while it runs.
struct SLibraryRun {
  int calls = 0;
  bool filesThere = false;
  UInt8 status = 0;
  CScanner* cancelOn = nullptr;
  DustProgressProc progress = nullptr;
} gRun;

UInt8 CancellingProgress(UInt8 percent) {
  gRun.cancelOn->SetScanError(userCanceledErr);
  return gRun.progress(percent);
}

UInt8 WatchedLibrary(const FSSpec* visibleFile, const tagDUST_IMAGE_INFO* visibleInfo,
                     const FSSpec* irFile, const tagDUST_IMAGE_INFO* irInfo, UInt32 budget,
                     const void* param, UInt32 paramSize, const char* product, UInt16 level,
                     UInt16 interval, DustProgressProc progress) {
  ++gRun.calls;
  gRun.filesThere =
      fs::exists(vx::PathFromFSSpec(*visibleFile)) && fs::exists(vx::PathFromFSSpec(*irFile));
  gRun.progress = progress;
  gRun.status =
      Murl1Execute(visibleFile, visibleInfo, irFile, irInfo, budget, param, paramSize, product,
                   level, interval, gRun.cancelOn ? &CancellingProgress : progress);
  return gRun.status;
}

class FilmDustScan : public DeviceScan {
 protected:
  void SetUp() override {
    DeviceScan::SetUp();
    CThread::SetMainThreadID();
    CScanFlow::Create();
    gRun = {};
    saved_ = CMurlOneAttachment::sExecute;
    CMurlOneAttachment::sExecute = &WatchedLibrary;
  }
  void TearDown() override {
    CMurlOneAttachment::sExecute = saved_;
    CScanFlow::Delete();
    DeviceScan::TearDown();
  }

  // The scanner opened on the film with its lamp on, the film area where
  // the picture lies, and a film preview for the gain of the final scan.
  void OpenFilm(const std::string& film) {
    scanner.CloseDriver();
    Settings("grain=off film=" + film + " filmdpi=" + std::to_string(kFilmDpi));
    ASSERT_EQ(scanner.Initialize(), noErr);
    ASSERT_EQ(scanner.ChangeTheLamp(true, 1, 0), noErr);
    TRect<UInt32> area(6768, 3159, 6768 + 6000, 3159 + 4000);
    scanner.SetFilmScanArea(area);
    NewImage(Rect{0, 0, 40, 60});
    scanner.SetDownload1stGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownloadMasking(identity);
    ASSERT_EQ(PreviewFilmForGain(scanner, image.get()), noErr);
  }

  // A colour film scan of the area at the film's resolution, drained as the
  // memory transfer drains it; the scan's error in *result.
  std::vector<UInt8> FinalScan(SInt32 dust, OSErr* result,
                               const TRect<double>& area = TRect<double>(kAreaLeft, kAreaTop,
                                                                         kAreaRight, kAreaBottom)) {
    SScanParam p;
    p.xResolution = p.yResolution = float(kFilmDpi);
    p.area = area;
    p.colorMode = p.deviceColorMode = 2;
    p.bitsPerPixel = p.deviceBitsPerPixel = 24;
    p.film = 1;
    p.filmType = 1;
    p.removeDust = dust;
    scanner.SetScanParam(&p, false, 0, 0);
    CScanFlow::GetScanFlow()->Change({kFlowFinal, 1, kFlowColor8});
    const UInt32 rowBytes = scanner.GetImageWidthBytes();
    std::vector<UInt8> out, block(size_t(rowBytes) * 16);
    EXPECT_EQ(scanner.Scan(), noErr);
    for (int guard = 0; guard < 10000000; ++guard) {
      UInt32 rows = 16;
      scanner.GetImageData(rows, block.data());
      out.insert(out.end(), block.begin(), block.begin() + size_t(rows) * rowBytes);
      if (rows > 0) continue;
      if (scanner.GetScanThread()->GetState() == kStoppedThreadState) break;
      CThread::Yield();
    }
    scanner.WaitThreadClosed(false);
    *result = scanner.GetScanError();
    return out;
  }

  static std::vector<std::string> TempFilesLeft() {
    const fs::path folder =
        fs::path(std::getenv("TMPDIR")) / ("vellumix-" + std::to_string(geteuid()));
    std::vector<std::string> left;
    for (const char* name : {"~VisFile.tmp", "~IrFile.tmp", "~VXTemp.tmp"})
      if (fs::exists(folder / name)) left.emplace_back(name);
    return left;
  }

  // The controller whose scanner the resolution tables ask about.
  class ScannerIop : public imagetest::TestIop {
   public:
    explicit ScannerIop(CScanner* s) { mScanner = s; }
    ~ScannerIop() override { mScanner = nullptr; }
  } iop{&scanner};
  CMurlOneAttachment::ExecuteProc saved_ = nullptr;
};

// The largest difference of two scans of the same size.
int WorstDifference(const std::vector<UInt8>& a, const std::vector<UInt8>& b) {
  int worst = a.size() == b.size() ? 0 : 1 << 20;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

}  // namespace

TEST_F(FilmDustScan, AScratchBlockingTheInfraredIsRemovedFromTheDeliveredImage) {
  OSErr err = 1;
  OpenFilm(WriteFilm(false));
  const std::vector<UInt8> clean = FinalScan(kRemoveDustOff, &err);
  ASSERT_EQ(err, noErr);
  OpenFilm(WriteFilm(true));
  const std::vector<UInt8> kept = FinalScan(kRemoveDustOff, &err);
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(gRun.calls, 0) << "dust removal off";
  const std::vector<UInt8> repaired = FinalScan(kRemoveDustLow, &err);
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(gRun.calls, 1);
  EXPECT_EQ(gRun.status, kDustOK);
  EXPECT_TRUE(gRun.filesThere) << "both passes were in their files for the library";
  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});

  const UInt32 width = UInt32(kAreaRight - kAreaLeft), lines = UInt32(kAreaBottom - kAreaTop);
  ASSERT_EQ(clean.size(), size_t(width) * lines * 3);
  ASSERT_EQ(kept.size(), clean.size());
  ASSERT_EQ(repaired.size(), clean.size());
  // The scratch's pixels (those it darkens when it stays), and those far
  // from it, which must stay as scanned.
  double keptError = 0, repairedError = 0;
  size_t scratchSamples = 0;
  int worst = 0, worstFar = 0;
  for (UInt32 y = 0; y < lines; ++y) {
    for (UInt32 x = 0; x < width; ++x) {
      const int d = int(x + kAreaLeft) - int(y + kAreaTop) - 40;
      for (UInt32 c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * width + x) * 3 + c;
        const int error = std::abs(int(repaired[i]) - int(clean[i]));
        worst = std::max(worst, error);
        if (d < -6 || d > 8) worstFar = std::max(worstFar, error);
        const int shown = std::abs(int(kept[i]) - int(clean[i]));
        if (shown > 16) {
          ++scratchSamples;
          keptError += shown;
          repairedError += error;
        }
      }
    }
  }
  ASSERT_GT(scratchSamples, 3u * 150) << "the scratch shows without dust removal";
  keptError /= double(scratchSamples);
  repairedError /= double(scratchSamples);
  EXPECT_LE(repairedError, keptError / 10);
  EXPECT_LE(worst, 25);
  EXPECT_LE(worstFar, 1) << "the picture away from the scratch stays as scanned";
}

namespace {

// Meets the requests of a scan: counts them, and at request `at` answers
// `fault`, or records the user's cancel while the infrared pass runs.
struct SRequestWatch {
  UInt32 count = 0;
  UInt32 at = 0;
  int fault = kVxEmuHookNone;
  OpenVX100* cancelInInfrared = nullptr;

  static int Meet(uint32_t, void* data) {
    auto* w = static_cast<SRequestWatch*>(data);
    ++w->count;
    if (w->cancelInInfrared && w->cancelInInfrared->mScanInfo.infrared)
      w->cancelInInfrared->SetScanError(userCanceledErr);
    return w->count == w->at ? w->fault : int(kVxEmuHookNone);
  }
};

}  // namespace

TEST_F(FilmDustScan, ACancelInTheInfraredPassOrInTheLibraryEndsAsACancelWithNoFileLeft) {
  OpenFilm(WriteFilm(true));
  for (const bool inLibrary : {false, true}) {
    SCOPED_TRACE(inLibrary ? "in the library" : "in the infrared pass");
    gRun = {};
    SRequestWatch watch;
    if (inLibrary) {
      gRun.cancelOn = &scanner;
    } else {
      watch.cancelInInfrared = &scanner;
    }
    emu->SetRequestHook(&SRequestWatch::Meet, &watch);
    OSErr err = noErr;
    const std::vector<UInt8> got = FinalScan(kRemoveDustLow, &err);
    emu->SetRequestHook(nullptr, nullptr);
    EXPECT_EQ(err, userCanceledErr);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(gRun.calls, inLibrary ? 1 : 0);
    if (inLibrary) {
      EXPECT_EQ(gRun.status, kDustCancelled);
    }
    EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
    EXPECT_FALSE(scanner.IsScanMode()) << "the device was stopped";
  }
  // The next scan runs whole.
  gRun = {};
  OSErr err = 1;
  EXPECT_FALSE(FinalScan(kRemoveDustLow, &err).empty());
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(gRun.status, kDustOK);
}

TEST_F(FilmDustScan, AFrameTooSmallForTheLibrarysFilterIsDeliveredAsScanned) {
  OpenFilm(WriteFilm(true));
  // Three lines below the scratch.
  const TRect<double> strip(kAreaLeft, 135, kAreaRight, 138);
  OSErr err = 1;
  const std::vector<UInt8> kept = FinalScan(kRemoveDustOff, &err, strip);
  ASSERT_EQ(err, noErr);
  const std::vector<UInt8> got = FinalScan(kRemoveDustLow, &err, strip);
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(gRun.status, kDustTooSmall);
  EXPECT_EQ(got.size(), size_t(kAreaRight - kAreaLeft) * 3 * 3);
  EXPECT_LE(WorstDifference(got, kept), 1);
  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
}

TEST_F(FilmDustScan, EveryDeviceFaultOnTheDustRemovalPathEndsInAnErrorOrTheRightImage) {
  const std::string film = WriteFilm(true);
  OpenFilm(film);
  OSErr err = 1;
  const std::vector<UInt8> right = FinalScan(kRemoveDustLow, &err);
  ASSERT_EQ(err, noErr);
  // The requests of a scan right after an opening, as each of the sweep's
  // scans is made (the process's first scan makes more).
  OpenFilm(film);
  SRequestWatch clean;
  emu->SetRequestHook(&SRequestWatch::Meet, &clean);
  EXPECT_EQ(FinalScan(kRemoveDustLow, &err), right);
  emu->SetRequestHook(nullptr, nullptr);
  ASSERT_EQ(err, noErr);
  ASSERT_GT(clean.count, 20u);
  int failed = 0;
  for (const int fault : {int(kVxEmuHookFail), int(kVxEmuHookShortRead), int(kVxEmuHookDisconnect),
                          int(kVxEmuHookDrop)}) {
    for (UInt32 n = 1 + UInt32(fault); n <= clean.count;
         n += std::max<UInt32>(clean.count / 6, 1)) {
      SCOPED_TRACE(testing::Message() << "fault " << fault << " at request " << n);
      if (fault == kVxEmuHookDrop) emu->PowerCycle();  // a dropped controller needs it
      OpenFilm(film);
      SRequestWatch watch{0, n, fault, nullptr};
      emu->SetRequestHook(&SRequestWatch::Meet, &watch);
      session.Answer(1);
      StDisableErr silent;
      const std::vector<UInt8> got = FinalScan(kRemoveDustLow, &err);
      emu->SetRequestHook(nullptr, nullptr);
      EXPECT_EQ(TempFilesLeft(), std::vector<std::string>{});
      if (err != noErr) {
        ++failed;
      } else {
        EXPECT_LE(WorstDifference(got, right), 3) << "a fault reported as success";
      }
    }
  }
  EXPECT_GT(failed, 0);
}
