// The controller's main window on a private Xvfb for a host that only calls
// triplets: the source's pump thread presents it, the person's click on a
// page tab reaches it, and the desktop's close asks the host to close.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CIop.h"
#include "core/twain/SourcePump.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/tests/ControllerTestSupport.h"
#include "core/twain/tests/TwainHostStandIn.h"
#include "platform/classlib/LControl.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/threads/Threads.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace {

class WindowedHostOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  void SetUp() override {
    StartOn("");
    if (!Started()) return;
    ResetScanPlanAndRecords();
    tpm::SetControllerMaker(MakeController);
    ASSERT_EQ(sTPM.Open(source_), 0);
    TW_IDENTITY ds{};
    ASSERT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
  }
  void TearDown() override {
    if (Started()) {
      sTPM.Close();
      tpm::SetControllerMaker(nullptr);
      gController = nullptr;
    }
    KitOnDisplay::TearDown();
  }

  TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data) {
    vx::StBaton turn;
    return sTPM.Dispatch(&host_, DG_CONTROL, dat, msg, static_cast<char*>(data));
  }
  TW_UINT16 UserInterface(TW_UINT16 msg) {
    TW_USERINTERFACE ui{1, 0, nullptr};
    return Call(DAT_USERINTERFACE, msg, &ui);
  }
  // Waits for what the pump thread brings about, looking with the baton.
  static bool Eventually(const std::function<bool()>& done) {
    return vx::xtest::PollUntil(
        [&] {
          vx::StBaton turn;
          return done();
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }, 10000);
  }
  static CVellumixUI* MainWindow() {
    return dynamic_cast<CVellumixUI*>(LWindow::FindWindowByID(kMainWindowID));
  }

  TW_IDENTITY source_ = Identity(7, "ORVEL", "Quillect", "Quillect 7100R");
  TW_IDENTITY host_ = Identity(1, "Someone", "Scanning", "Scanning App");
};

TEST_F(WindowedHostOnDisplay, ThePersonReachesTheWindowAndTheDesktopsCloseAsksTheHostToClose) {
  ASSERT_EQ(UserInterface(MSG_ENABLEDS), TWRC_SUCCESS);
  unsigned long id = 0;
  ASSERT_TRUE(Eventually([&] {
    CVellumixUI* window = MainWindow();
    id = window ? vx::xtest::NativeWindow(window->GetMacWindow()) : 0;
    return id != 0 && X().IsMapped(id);
  })) << "the server never showed the window";

  LControl* tabs = nullptr;
  Point title{};
  {
    vx::StBaton turn;
    CVellumixUI* window = MainWindow();
    // At the layout's size, where the second tab's title lies right of the
    // first one's.
    window->ResizeWindowTo(860, 468);
    tabs = dynamic_cast<LControl*>(window->FindPaneByID(CVellumixUI::kPageTabsID));
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(window->IsSimpleMode());
    Rect frame{};
    tabs->CalcPortFrameRect(frame);
    title = vx::xtest::WindowsOnServer::OnScreen(
        window, Point{SInt16(frame.top + 10), SInt16(frame.left + 110)});
  }
  // The resized window reaches the server before the click.
  ASSERT_TRUE(Eventually([&] {
    int x = 0, y = 0, width = 0, height = 0;
    return X().Geometry(id, &x, &y, &width, &height) && width == 860;
  }));
  X().Click(title.h, title.v);
  EXPECT_TRUE(Eventually([&] { return tabs->GetValue() == 2 && !MainWindow()->IsSimpleMode(); }))
      << "the click never reached the window";

  X().AskToClose(id);
  EXPECT_TRUE(Eventually([] {
    std::vector<TW_UINT16> told = HostMessages();
    return std::find(told.begin(), told.end(), MSG_CLOSEDSREQ) != told.end();
  })) << "the host was not asked to close";
  ASSERT_EQ(UserInterface(MSG_DISABLEDS), TWRC_SUCCESS);
  EXPECT_FALSE(tpm::IsSourcePumpRunning());
  EXPECT_FALSE(X().IsMapped(id));
}

}  // namespace
