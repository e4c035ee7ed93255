// The preview progress dialog on a private Xvfb during a glass preview of
// the emulated scanner: an owner in the main window's place hands the rows
// of each band to the dialog, and the server shows the bar grow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/MessageQueue.h"
#include "core/device/CPreviewThread.h"
#include "core/device/tests/DeviceTestSupport.h"
#include "core/image/UImage.h"
#include "core/image/tests/ImageTestSupport.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/UIKitClasses.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/classlib/LControl.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"

namespace {

constexpr SInt16 kPreviewRows = 300;  // four inches at 75 dpi: several bands

// The main window's part: window 209 and the rows of each band.
class PreviewOwner : public CMessageHandler {
 public:
  void HandleMessage(SInt32 message, unsigned long, unsigned long end) override {
    if (message != kMsgPreviewRows || !dialog || end == 0) return;
    dialog->SetProgress(long(end), kPreviewRows, 1);
    shown.push_back(dialog->FindPaneByID(kit::PaneID("pPrg"))->GetValue());
  }
  CPreProgDialog* dialog = nullptr;
  std::vector<SInt32> shown;
};

class PreviewProgressOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn(UIKIT_RSRC);
    if (!Started()) return;
    RegisterUIKitClasses();
    cache.SetUp();
    UImage::Initialize();
  }
  void TearDown() override {
    if (Started()) {
      scanner.CloseDriver();
      image.reset();
      UImage::Terminate();
      cache.TearDown();
    }
    unsetenv("VELLUMIX_EMULATOR");
    KitOnDisplay::TearDown();
  }
  // The pixels of the bar's middle row on the server that differ from the
  // empty bar's colour there.
  int FilledOnServer(unsigned long id, LWindow* w) {
    Rect bar{};
    w->FindPaneByID(kit::PaneID("pPrg"))->CalcPortFrameRect(bar);
    int width = 0, height = 0;
    const std::vector<unsigned char> rgb = X().ReadRGB(id, &width, &height);
    const int y = (bar.top + bar.bottom) / 2;
    if (y >= height || bar.right > width) return -1;
    auto at = [&](int x) { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; };
    if (empty.empty()) empty.assign(at(bar.right - 4), at(bar.right - 4) + 3);
    int filled = 0;
    for (int x = bar.left + 3; x < bar.right - 3; ++x)
      if (!std::equal(at(x), at(x) + 3, empty.begin())) ++filled;
    return filled;
  }
  std::vector<unsigned char> empty;

  struct Cache : imagetest::ImageCacheTest {
    void TestBody() override {}
    using ImageCacheTest::SetUp;
    using ImageCacheTest::TearDown;
  } cache;
  EmulatorAccess emu;
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  CMessageSender sender;
  PreviewOwner owner;
  OpenVX100 scanner;
  std::unique_ptr<CImage> image;
};

TEST_F(PreviewProgressOnDisplay, TheBarGrowsBandByBandToAFullBar) {
  ASSERT_TRUE(emu.Loaded());
  setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
  setenv("VELLUMIX_EMULATOR", "clock=virtual noise=off prnu=off", 1);
  emu->Configure("clock=virtual noise=off prnu=off");
  ASSERT_EQ(scanner.Initialize(), noErr);

  auto* d =
      dynamic_cast<CPreProgDialog*>(LWindow::CreateWindow(CPreProgDialog::kLayoutID, S().Top()));
  ASSERT_NE(d, nullptr);
  d->Show();
  const unsigned long id = Shown(d);
  ASSERT_NE(id, 0u);
  owner.dialog = d;
  EXPECT_EQ(FilledOnServer(id, d), 0) << "an empty bar before the preview";

  const Rect area{0, 0, kPreviewRows, 75};
  image = std::make_unique<CImage>(Rect{0, 0, kPreviewRows, 75}, 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt16> linear(65536);
  for (UInt32 i = 0; i < linear.size(); ++i) linear[i] = UInt16(i);
  image->SetToneCurve(linear.data(), linear.data(), linear.data(), false);
  SScanParam p = InchAt75(2);
  p.area.SetRect(area.left, area.top, area.right, area.bottom);
  p.deviceOptions[0] = 1;  // calibrated
  scanner.SetScanParam(&p, true, 75, 75);
  UInt16 identity[27] = {8192, 0, 0, 0, 0, 0, 0,    0, 0, 0, 8192, 0, 0, 0,
                         0,    0, 0, 0, 0, 0, 8192, 0, 0, 0, 0,    0, 0};
  scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
  scanner.SetDownloadMasking(identity);
  scanner.SetPreviewImage(image.get());
  ASSERT_EQ(scanner.Preview(), noErr);
  scanner.WaitThreadClosed(true);
  ASSERT_EQ(scanner.GetScanError(), noErr);
  EXPECT_TRUE(PumpUntil([&] { return S().Caption(d, "pPrc") == "100%"; }));

  ASSERT_GE(owner.shown.size(), 2u) << "the preview came in more than one band";
  EXPECT_TRUE(std::is_sorted(owner.shown.begin(), owner.shown.end()));
  EXPECT_LT(owner.shown.front(), 100);
  EXPECT_EQ(owner.shown.back(), 100);
  Rect bar{};
  d->FindPaneByID(kit::PaneID("pPrg"))->CalcPortFrameRect(bar);
  const int full = bar.right - bar.left - 6;
  EXPECT_TRUE(PumpUntil([&] { return FilledOnServer(id, d) >= full; }))
      << "the server shows a full bar";
  owner.dialog = nullptr;
  delete d;
}

}  // namespace
