// The scanning window's glass preview on a private Xvfb, played band by band
// by the test in place of the preview thread: the progress dialog appears
// once the device work is under way, its bar grows with every band to
// "100%", and a click on its Cancel ends a second preview, which keeps the
// rows that arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/mainwindow/tests/PreviewRunTestAccess.h"
#include "core/twain/CapabilityIds.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"

namespace {

using Access = CVellumixUIPreviewRunTestAccess;
using vx::xtest::PollUntil;

constexpr ResIDT kProgressID = 209;

class PreviewRunOnDisplay : public OnDisplay<MainWindowTest> {
 protected:
  void TearDown() override {
    if (w && deviceScanner_) Access::Scanner(w) = deviceScanner_;
    OnDisplay<MainWindowTest>::TearDown();
  }
  // Starts a preview and lets the device work report its masking step, which
  // shows the dialog.
  LWindow* StartShown() {
    w->OnPreview(false);
    LWindow* progress = LWindow::FindWindowByID(kProgressID);
    if (!progress) return nullptr;
    EXPECT_FALSE(progress->IsVisible()) << "hidden until the device work reports progress";
    scanner.ReportStep(3);
    return Shown(progress) ? progress : nullptr;
  }
  long Height() {
    CImage* image = nullptr;
    scanner.GetPreviewImage(&image);
    return image ? image->GetHeight() : 0;
  }
  void UseScriptedScanner() {
    deviceScanner_ = Access::Scanner(w);
    Access::Scanner(w) = &scanner;
  }

  previewtest::ScriptedScanner scanner;

 private:
  CScanner* deviceScanner_ = nullptr;
};

TEST_F(PreviewRunOnDisplay, TheBarGrowsBandByBandAndCancelEndsTheNextPreview) {
  ASSERT_NE(Build(), nullptr);
  SetCap(kCapPreviewCropType, 2);
  UseScriptedScanner();
  w->Show();
  ASSERT_TRUE(Shown(w));

  LWindow* progress = StartShown();
  ASSERT_NE(progress, nullptr);
  const long height = Height();
  ASSERT_GT(height, 200);
  std::vector<SInt32> bar;
  std::string last;
  for (long first = 0; first < height; first += 100) {
    scanner.Band(first, std::min(first + 100, height));
    bar.push_back(s->Value(progress, "pPrg"));
    last = s->Caption(progress, "pPrc");
    kit::Pump();
  }
  for (size_t i = 1; i < bar.size(); ++i) EXPECT_GT(bar[i], bar[i - 1]) << "band " << i;
  EXPECT_EQ(last, "100%");
  scanner.End();
  EXPECT_TRUE(PumpUntil([] { return LWindow::FindWindowByID(kProgressID) == nullptr; }))
      << "closed at the idle time after the run";
  EXPECT_TRUE(w->IsEnabled());

  progress = StartShown();
  ASSERT_NE(progress, nullptr);
  scanner.Band(0, 30);
  ClickPaneOnServer(*server_, progress, Fcc("PCaB"));
  ASSERT_TRUE(PumpUntil([&] { return scanner.GetScanError() == userCanceledErr; }));
  scanner.End();
  ASSERT_NE(Access::Preview(w), nullptr) << "30 rows are more than the 12 a preview needs";
  EXPECT_EQ(Access::Preview(w)->GetImageHeight(), 30);
  EXPECT_TRUE(w->IsEnabled());
  EXPECT_TRUE(PumpUntil([] { return LWindow::FindWindowByID(kProgressID) == nullptr; }));
}

}  // namespace
