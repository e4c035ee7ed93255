// The scanner test dialog and the sound pane on a private Xvfb: the
// person's clicks reach them and the server shows what the kit drew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/MessageFormat.h"
#include "core/device/CVX100.h"
#include "core/twain/CIop.h"
#include "core/uikit/CSoundSelectionWindow.h"
#include "core/uikit/CTestScanDlog.h"
#include "core/uikit/UIKitClasses.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/classlib/UReanimator.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace {

using vx::xtest::PollUntil;
using vx::xtest::XServer;

class ScannerController : public CIop {
 public:
  explicit ScannerController(CScanner* scanner) { mScanner = scanner; }
  ~ScannerController() override { mScanner = nullptr; }
};

class UIKitOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn(UIKIT_RSRC);
    if (!Started()) return;
    RegisterUIKitClasses();
  }
  void ClickPane(LWindow* w, const char* pane) {
    Rect frame{};
    w->FindPaneByID(kit::PaneID(pane))->CalcPortFrameRect(frame);
    const Point p = OnScreen(
        w, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    X().Click(p.h, p.v);
  }
};

TEST_F(UIKitOnDisplay, AClickOnStartRunsTheSelfTestAndTheServerShowsThePass) {
  EmulatorAccess emu;
  ASSERT_TRUE(emu.Loaded());
  setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
  emu->Configure("return=200");
  CVX100 scanner;
  ASSERT_EQ(scanner.Initialize(), noErr);
  ScannerController controller{&scanner};

  auto* d =
      dynamic_cast<CTestScanDlog*>(LWindow::CreateWindow(CTestScanDlog::kLayoutID, S().Top()));
  ASSERT_NE(d, nullptr);
  d->SetUpTestScanDlg();
  d->Show();
  const unsigned long id = Shown(d);
  ASSERT_NE(id, 0u);
  Str255 passed;
  GetIndString(passed, 17004, 2);
  ClickPane(d, "Star");
  EXPECT_TRUE(
      PumpUntil([&] { return S().Caption(d, "dMes") == vx::TextOfPString(passed); }, 30000));
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(d, id); }))
      << "the pass is on the screen";
  delete d;
  scanner.CloseDriver();
}

TEST_F(UIKitOnDisplay, AClickOnThePlayBoxDimsTheSoundChoice) {
  const SInt16 layouts = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
  ASSERT_NE(layouts, -1);
  LWindow* w = LWindow::CreateWindow(2860, S().Top());
  ASSERT_NE(w, nullptr);
  auto* pane = dynamic_cast<CSoundSelectionWindow*>(
      UReanimator::CreateView(CSoundSelectionWindow::kLayoutID, w, w));
  ASSERT_NE(pane, nullptr);
  UReanimator::LinkListenerToControls(pane, pane, CSoundSelectionWindow::kLayoutID);
  pane->OnCheckplayfinishScan(1);
  w->Show();
  const unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  ClickPane(w, "FinS");
  EXPECT_TRUE(PumpUntil([&] {
    return !w->FindPaneByID(kit::PaneID("FinB"))->IsEnabled() &&
           !w->FindPaneByID(kit::PaneID("FinE"))->IsEnabled();
  }));
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w, id); }));
  delete w;
  CloseResFile(layouts);
}

}  // namespace
