// The controller's main window for a host that only calls triplets: the
// source's own pump thread serves the window between them, and the test
// looks at the kit (or acts as the person) only with the baton, as the host
// and the pump thread do.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/SourcePump.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/tests/ControllerTestSupport.h"
#include "core/twain/tests/TwainHostStandIn.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Input.h"
#include "platform/memory/Memory.h"
#include "platform/threads/Threads.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Windows.h"

namespace {

// A model whose main window has no layout: building it fails.
class NoLayoutController : public TestController {
 public:
  using TestController::TestController;
  SInt16 GetMainUIWindowID() override { return 4242; }
};

CIop* MakeNoLayout(CIop::NotifyProcPtr) {
  gController = new NoLayoutController(RecordingNotify);
  return gController;
}

// Groups in the kit's tree, the system ones included.
ItemCount Groups() {
  WindowGroupRef root = GetRootWindowGroup();
  return CountWindowGroupContents(root, kWindowGroupContentsRecurse) -
         CountWindowGroupContents(root,
                                  kWindowGroupContentsRecurse | kWindowGroupContentsReturnWindows);
}

LWindow* MainWindow() { return LWindow::FindWindowByID(kMainWindowID); }

class WindowedHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScanPlanAndRecords();
    {
      vx::StBaton turn;
      session_ = std::make_unique<kit::TestSession>();
    }
    tpm::SetControllerMaker(MakeController);
    ASSERT_EQ(sTPM.Open(source_), 0);
    TW_IDENTITY ds{};
    ASSERT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
  }
  void TearDown() override {
    sTPM.Close();
    tpm::SetControllerMaker(nullptr);
    gController = nullptr;
    vx::StBaton turn;
    session_.reset();
  }

  // The host's side: every triplet holds the baton for its length.
  TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_UINT32 dg = DG_CONTROL) {
    vx::StBaton turn;
    return sTPM.Dispatch(&host_, dg, dat, msg, static_cast<char*>(data));
  }
  // MSG_ENABLEDS, MSG_ENABLEDSUIONLY or MSG_DISABLEDS.
  TW_UINT16 UserInterface(TW_UINT16 msg, TW_BOOL showUI = 1) {
    TW_USERINTERFACE ui{showUI, 0, nullptr};
    return Call(DAT_USERINTERFACE, msg, &ui);
  }
  // What the host has been told so far.
  static std::vector<TW_UINT16> Told() {
    vx::StBaton turn;
    return HostMessages();
  }
  static bool WasTold(TW_UINT16 msg) {
    std::vector<TW_UINT16> told = Told();
    return std::find(told.begin(), told.end(), msg) != told.end();
  }
  // Waits, with the baton only while it looks, for what the pump thread
  // (or the person) brings about.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      {
        vx::StBaton turn;
        if (done()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  static SInt32 Cap(TW_UINT32 id) { return SInt32(CapNowU32(id)); }
  static void SetCap(TW_UINT32 id, SInt32 value) {
    SetCapNow(id, static_cast<CapValue>(static_cast<UInt32>(value)));
  }
  // A host's visible window of a class, as it may have one open.
  static WindowRef HostWindow(WindowClass windowClass) {
    WindowRef w = nullptr;
    Rect bounds{100, 100, 300, 500};
    EXPECT_EQ(CreateNewWindow(windowClass, 0, &bounds, &w), noErr);
    ShowWindow(w);
    return w;
  }

  // Sets a small grey image the fake scanner delivers, and takes it by
  // memory transfer.
  void PrepareGreyImage() {
    vx::StBaton turn;
    SetCap(ICAP_PIXELTYPE, TWPT_GRAY);
    SetCap(ICAP_BITDEPTH, 8);
    SetCap(kCapColorMode, 1);
    SetCap(ICAP_XRESOLUTION, SInt32(300u << 16));
    SetCap(ICAP_YRESOLUTION, SInt32(300u << 16));
    SetCap(CAP_INDICATORS, 0);
    const double edges[4] = {0, 0, double(TestController::sPlan.rows),
                             double(TestController::sPlan.width)};
    const TW_UINT32 ids[4] = {kCapFrameTop, kCapFrameLeft, kCapFrameBottom, kCapFrameRight};
    for (int i = 0; i < 4; ++i)
      CCapMgr::SetCapValue(ids[i], reinterpret_cast<CapValue>(&edges[i]), -1);
  }
  TW_UINT16 TransferByMemory() {
    TW_IMAGEINFO info{};
    if (Call(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE) != TWRC_SUCCESS) return TWRC_FAILURE;
    std::vector<UInt8> buffer(4096);
    for (int guard = 0; guard < 1000; ++guard) {
      TW_IMAGEMEMXFER xfer{};
      xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      TW_UINT16 rc = Call(DAT_IMAGEMEMXFER, MSG_GET, &xfer, DG_IMAGE);
      if (rc != TWRC_SUCCESS) return rc;
    }
    return TWRC_FAILURE;
  }
  TW_UINT16 EndXfer(TW_UINT16* count) {
    TW_PENDINGXFERS pending{};
    TW_UINT16 rc = Call(DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    *count = pending.Count;
    return rc;
  }
  // The person's "Scan", with the window disabled (and hidden) as a scan
  // may leave it.
  void ScanFromTheWindow(bool hide) {
    vx::StBaton turn;
    LWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    window->Disable();
    if (hide) window->Hide();
    EXPECT_TRUE(window->ProcessCommand(kCmdScan, nullptr));
  }

  // Opens the source again, for another host or with another model.
  void Reopen(CIop* (*maker)(CIop::NotifyProcPtr), const TW_IDENTITY& host) {
    sTPM.Close();
    host_ = host;
    tpm::SetControllerMaker(maker);
    ASSERT_EQ(sTPM.Open(source_), 0);
    TW_IDENTITY ds{};
    ASSERT_EQ(Call(DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
  }

  std::unique_ptr<kit::TestSession> session_;

 private:
  TW_IDENTITY source_ = Identity(7, "ORVEL", "Quillect", "Quillect 7100R");
  TW_IDENTITY host_ = Identity(1, "Someone", "Scanning", "Scanning App");
};

TEST_F(WindowedHostTest, TheWindowOpensInFrontOfTheHostsDialogAndDisablingLeavesNothing) {
  WindowRef hostDialog = nullptr;
  ItemCount groups = 0;
  {
    vx::StBaton turn;
    hostDialog = HostWindow(kMovableModalWindowClass);
    groups = Groups();
  }
  ASSERT_EQ(UserInterface(MSG_ENABLEDS), TWRC_SUCCESS);
  EXPECT_TRUE(tpm::IsSourcePumpRunning());
  {
    vx::StBaton turn;
    LWindow* window = MainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FrontWindow(), window->GetMacWindow()) << "in front of the host's dialog";
    EXPECT_EQ(GetWindowKind(window->GetMacWindow()), 19999);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->IsActive());
    EXPECT_EQ(window->GetSuperCommander(), gController);
    EXPECT_EQ(gController->GetState(), kStateUIShown);
    EXPECT_EQ(Cap(CAP_XFERCOUNT), -1);
    WindowGroupRef group = gController->GetAppModalWindowGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(GetWindowGroupParent(group), GetWindowGroupOfClass(kDocumentWindowClass));
    EXPECT_EQ(GetWindowGroup(hostDialog), group);
  }
  EXPECT_TRUE(Told().empty()) << "nothing is announced before the person scans";

  ASSERT_EQ(UserInterface(MSG_DISABLEDS), TWRC_SUCCESS);
  EXPECT_FALSE(tpm::IsSourcePumpRunning());
  vx::StBaton turn;
  EXPECT_EQ(GetWindowList(), hostDialog) << "no driver window is left";
  EXPECT_EQ(GetNextWindow(hostDialog), nullptr);
  EXPECT_EQ(GetWindowGroup(hostDialog), GetWindowGroupOfClass(kMovableModalWindowClass))
      << "the host's dialog is back in its own layer";
  EXPECT_EQ(gController->GetAppModalWindowGroup(), nullptr);
  EXPECT_EQ(Groups(), groups) << "no group of the driver is left";
  DisposeWindow(hostDialog);
}

TEST_F(WindowedHostTest, AWindowThatCannotBeBuiltFailsTheEnableWithTheMemoryMessage) {
  Reopen(MakeNoLayout, Identity(1, "Someone", "Scanning", "Scanning App"));
  ItemCount groups = 0;
  size_t alerts = 0;
  {
    vx::StBaton turn;
    groups = Groups();
    alerts = session_->Alerts().size();
    session_->Answer(1);
  }
  EXPECT_EQ(UserInterface(MSG_ENABLEDS), TWRC_FAILURE);
  vx::StBaton turn;
  EXPECT_EQ(session_->Alerts().size(), alerts + 1);
  EXPECT_EQ(tpm::GetState(), kTwainStateOpen) << "the source stays open for another try";
  EXPECT_EQ(gController->GetState(), kStateUIFailed);
  EXPECT_EQ(GetWindowList(), nullptr);
  EXPECT_EQ(Groups(), groups);
  EXPECT_FALSE(tpm::IsSourcePumpRunning());
}

TEST_F(WindowedHostTest, NoRoomForTheWindowIsTheMemoryMessage) {
  ASSERT_EQ(UserInterface(MSG_ENABLEDS, 0), TWRC_SUCCESS);
  vx::StBaton turn;
  size_t alerts = session_->Alerts().size();
  session_->Answer(1);
  vx::FailNextAllocations(1);  // the room the window needs
  EXPECT_FALSE(gController->OpenUserInterface());
  EXPECT_EQ(session_->Alerts().size(), alerts + 1);
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_EQ(gController->GetState(), kStateUIFailed);
}

TEST_F(WindowedHostTest, ShowingTheWindowAgainAnswersWhetherItIsInFront) {
  ASSERT_EQ(UserInterface(MSG_ENABLEDS), TWRC_SUCCESS);
  ScanFromTheWindow(true);
  ASSERT_TRUE(Eventually([] { return tpm::GetState() == kTwainStateXferReady; }));
  EXPECT_EQ(Told(), std::vector<TW_UINT16>{MSG_XFERREADY});
  ASSERT_EQ(UserInterface(MSG_ENABLEDSUIONLY), TWRC_SUCCESS);
  WindowRef hostDialog = nullptr;
  {
    vx::StBaton turn;
    EXPECT_TRUE(MainWindow()->IsVisible());
    EXPECT_EQ(gController->GetState(), kStateUIShown);
    // A dialog the host opens now stands in front of the driver's layer.
    hostDialog = HostWindow(kMovableModalWindowClass);
    EXPECT_EQ(gController->ShowUserInterface(), -23);
    EXPECT_EQ(gController->GetState(), kStateUIFailed);
  }
  EXPECT_EQ(UserInterface(MSG_ENABLEDSUIONLY), TWRC_FAILURE);
  {
    vx::StBaton turn;
    DisposeWindow(hostDialog);
    EXPECT_EQ(gController->ShowUserInterface(), noErr);
    EXPECT_EQ(gController->GetState(), kStateUIShown);
  }
  ASSERT_EQ(UserInterface(MSG_DISABLEDS), TWRC_SUCCESS);
  vx::StBaton turn;
  EXPECT_EQ(gController->ShowUserInterface(), -1) << "no window";
  EXPECT_EQ(gController->GetState(), kStateUIFailed);
}

TEST_F(WindowedHostTest, AfterTheTransferTheWindowComesBackOrTheSourceAsksToClose) {
  // The close of the first session is not carried into the next.
  for (SInt32 closeAfterScan : {1, 0}) {
    SCOPED_TRACE(closeAfterScan ? "close after the scan" : "keep the window");
    HostNotifications().clear();
    PrepareGreyImage();
    {
      vx::StBaton turn;
      SetCap(kCapAutoQuit, closeAfterScan);
    }
    ASSERT_EQ(UserInterface(MSG_ENABLEDS), TWRC_SUCCESS);
    ScanFromTheWindow(!closeAfterScan);
    ASSERT_TRUE(Eventually([] { return tpm::GetState() == kTwainStateXferReady; }));
    EXPECT_EQ(TransferByMemory(), TWRC_XFERDONE);
    TW_UINT16 pending = 9;
    ASSERT_EQ(EndXfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(pending, 0);
    if (closeAfterScan) {
      EXPECT_TRUE(Eventually([] { return WasTold(MSG_CLOSEDSREQ); }));
      vx::StBaton turn;
      ASSERT_NE(MainWindow(), nullptr);
      EXPECT_FALSE(MainWindow()->IsVisible()) << "hidden before the close request";
    } else {
      EXPECT_TRUE(Eventually([] { return Cap(CAP_XFERCOUNT) == -1; })) << "no idle call came";
      vx::StBaton turn;
      LWindow* window = MainWindow();
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->IsVisible());
      EXPECT_TRUE(window->IsEnabled());
      EXPECT_EQ(FrontWindow(), window->GetMacWindow());
      EXPECT_EQ(HostMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    }
    ASSERT_EQ(UserInterface(MSG_DISABLEDS), TWRC_SUCCESS);
  }
}

TEST_F(WindowedHostTest, AnAdobeHostsDocumentWindowIsActiveAgainWhenTheWindowCloses) {
  for (bool adobe : {false, true}) {
    SCOPED_TRACE(adobe ? "Adobe host" : "other host");
    Reopen(MakeController, adobe ? Identity(1, "Adobe", "Photo", "Adobe")
                                 : Identity(1, "Someone", "Scanning", "Scanning App"));
    WindowRef document = nullptr;
    {
      vx::StBaton turn;
      document = HostWindow(kDocumentWindowClass);
      ActivateWindow(document, false);
    }
    ASSERT_EQ(UserInterface(MSG_ENABLEDS), TWRC_SUCCESS);
    ASSERT_EQ(UserInterface(MSG_DISABLEDS), TWRC_SUCCESS);
    vx::StBaton turn;
    EXPECT_EQ(IsWindowActive(document), adobe);
    DisposeWindow(document);
  }
}

TEST_F(WindowedHostTest, TheCloseBoxAsksTheHostToClose) {
  ASSERT_EQ(UserInterface(MSG_ENABLEDS), TWRC_SUCCESS);
  {
    vx::StBaton turn;
    const Rect box = kit::CloseBoxBounds(MainWindow()->GetMacWindow());
    kit::Input::Click(
        Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)});
  }
  EXPECT_TRUE(Eventually([] { return WasTold(MSG_CLOSEDSREQ); }));
  EXPECT_EQ(Told(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  ASSERT_EQ(UserInterface(MSG_DISABLEDS), TWRC_SUCCESS);
  vx::StBaton turn;
  EXPECT_EQ(GetWindowList(), nullptr);
}

}  // namespace
