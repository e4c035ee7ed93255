// The scanner test dialog, the sound pane and the about box on a private Xvfb: the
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
#include "core/base/MessageQueue.h"
#include "core/device/CVX100.h"
#include "core/twain/CIop.h"
#include "core/uikit/AboutDlg.h"
#include "core/uikit/CPrefsWindow.h"
#include "core/uikit/CSoundSelectionWindow.h"
#include "core/uikit/CTestScanDlog.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/ScannerController.h"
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

// The X server delivers the clicks, so they arrive some time after they are sent. The tests
// therefore poll with PumpUntil instead of checking straight after a click.
class UIKitOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn(UIKIT_RSRC);
    // SetUp cannot stop the test by returning, so this only keeps the classes from being
    // registered in a session that did not start.
    if (!Started()) return;
    RegisterUIKitClasses();
  }
  // A point of the window's content, in port coordinates.
  void ClickAt(LWindow* w, Point port) {
    // A Point holds v before h, while the server's Click takes h first.
    const Point p = OnScreen(w, port);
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
  // The controller holds the scanner's address. It is declared after the scanner so that it is
  // destroyed first.
  ScannerController controller{&scanner};

  auto* d =
      dynamic_cast<CTestScanDlog*>(LWindow::CreateWindow(CTestScanDlog::kLayoutID, S().Top()));
  ASSERT_NE(d, nullptr);
  d->SetUpTestScanDlg();
  d->Show();
  // The server's window id is zero when the window did not appear. A pixel comparison needs a real
  // one.
  const unsigned long id = Shown(d);
  ASSERT_NE(id, 0u);
  Str255 passed;
  // The expected text is read from the string list the pass message comes from, so the test does
  // not depend on its wording.
  GetIndString(passed, 17004, 2);
  ClickPane(d, "Star");
  EXPECT_TRUE(
      PumpUntil([&] { return S().Caption(d, "dMes") == vx::TextOfPString(passed); }, 30000));
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(d, id); }))
      << "the pass is on the screen";
  // The dialog goes before the driver is closed, so it does not outlive the connection it tests.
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
  // The pane is made the listener of its own controls. Without this link a click on FinS would
  // change the box but the pane would not hear of it.
  UReanimator::LinkListenerToControls(pane, pane, CSoundSelectionWindow::kLayoutID);
  // The box starts in its on state, so the single click below is a change to off, and that is what
  // dims FinB and FinE.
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
  // The window goes before the resource file its pane was built from is closed.
  delete w;
  CloseResFile(layouts);
}

TEST_F(UIKitOnDisplay, AClickOnItsButtonClosesTheAboutBox) {
  EmulatorAccess emu;
  ASSERT_TRUE(emu.Loaded());
  setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
  emu->Configure("");
  CVX100 scanner;
  ScannerController controller{&scanner};
  AboutDlg box;
  box.Initialize();
  AboutDlg::CreateAboutDialog(&box);
  // The window is looked up by its layout ID, because the call that creates it does not hand it
  // back here.
  LWindow* w = LWindow::FindWindowByID(AboutDlg::kLayoutID);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->FindPaneByID(kit::PaneID("vLLD"))->IsVisible()) << "the version was read";
  const unsigned long id = Shown(w);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(PumpUntil([&] { return ServerShowsTheKitsPixels(w, id); }));
  ClickPane(w, "OK  ");
  // The window is searched for again on each poll instead of asking w, which may point to a
  // deleted window once the button is handled. The id is a plain number and stays usable for the
  // check after it.
  EXPECT_TRUE(PumpUntil([&] { return LWindow::FindWindowByID(AboutDlg::kLayoutID) == nullptr; }));
  EXPECT_TRUE(PumpUntil([&] { return !X().IsMapped(id); })) << "the server's window goes too";
}

// What the advanced panel hears when the preferences window is accepted.
class AppliedPrefs : public LListener {
 public:
  void ListenToMessage(MessageT message, void* ioParam) override {
    // ioParam is read as preferences only for this message; another message may carry something
    // else or nothing. The count is copied out at once, so the record need not outlive the call.
    if (message != CPrefsWindow::kMsgApply) return;
    ++count;
    lampOffCount = static_cast<SPrefsData*>(ioParam)->lampOffCount;
  }
  int count = 0;
  UInt32 lampOffCount = 0;
};

TEST_F(UIKitOnDisplay, APersonSetsTheLampOffTimeAndTurnsColorSyncOffInThePreferences) {
  // The sender is made before the first preferences window and deleted after the last one, so both
  // windows have it for their whole lives.
  CMessageSender* queue = new CMessageSender;  // the controller's, which fills the popups
  SPrefsData record{};
  record.colorMode = kColorModeColor8;
  record.colorSetting = kColorSettingColorSync;
  record.lampOffSettable = true;
  record.lampOffCount = 20;
  record.thumbnailSizeType = 1;
  // The tabs' middles, as the tab control lays out its titles.
  const Point colorTab{19, 192};
  // Points are written v first: 19 down and 258 across.
  const Point scannerTab{19, 258};

  AppliedPrefs applied;
  auto* w = dynamic_cast<CPrefsWindow*>(LWindow::CreateWindow(CPrefsWindow::kLayoutID, S().Top()));
  ASSERT_NE(w, nullptr);
  w->AddListener(&applied);
  w->Setup(record);
  w->Show();
  ASSERT_NE(Shown(w), 0u);
  ClickAt(w, scannerTab);
  auto* field = w->FindPaneByID(kit::PaneID("OfEd"));
  // Keys go to whichever commander is the target, so typing must wait until the tab click has been
  // handled. The field is cast because its pane and commander parts can have different addresses.
  ASSERT_TRUE(PumpUntil([&] {
    return LCommander::GetTarget() == dynamic_cast<LCommander*>(field);
  })) << "the fourth tab hands the keyboard to the lamp-off field";
  auto text = [&] {
    Str255 t;
    field->GetDescriptor(t);
    return vx::TextOfPString(t);
  };
  // Two BackSpaces remove the two digits of the starting 20, and 13 is then typed into an empty
  // field.
  X().Key("BackSpace");
  X().Key("BackSpace");
  X().Type("13");
  EXPECT_TRUE(PumpUntil([&] { return text() == "13"; })) << text();
  X().Key("Return");
  EXPECT_TRUE(PumpUntil([&] { return text() == "12"; })) << "refused and corrected: " << text();
  // The extra passes give a wrongly sent apply message time to arrive, so the zero count means
  // something.
  S().Pump(5);
  EXPECT_EQ(applied.count, 0) << "the window stays";
  ClickPane(w, "pfOK");
  EXPECT_TRUE(PumpUntil([&] { return applied.count == 1; }));
  EXPECT_EQ(applied.lampOffCount, 12u);
  // Accepting the window closes it, so w is not deleted before it is reused for the second window.
  S().Pump(2);

  w = dynamic_cast<CPrefsWindow*>(LWindow::CreateWindow(CPrefsWindow::kLayoutID, S().Top()));
  ASSERT_NE(w, nullptr);
  w->Setup(record);
  w->Show();
  ASSERT_NE(Shown(w), 0u);
  ClickAt(w, colorTab);
  // The click on aCSR can land only once its tab page is showing, so the page change is awaited
  // first.
  ASSERT_TRUE(PumpUntil([&] { return w->FindPaneByID(kit::PaneID("aCSR"))->IsVisible(); }));
  // SouT is shown to be enabled beforehand, so its dimming below is the work of the click.
  EXPECT_TRUE(w->FindPaneByID(kit::PaneID("SouT"))->IsEnabled());
  ClickPane(w, "aCSR");
  EXPECT_TRUE(PumpUntil([&] {
    return !w->FindPaneByID(kit::PaneID("SouT"))->IsEnabled() &&
           !w->FindPaneByID(kit::PaneID("TarT"))->IsEnabled();
  }));
  delete w;
  delete queue;
}

}  // namespace
