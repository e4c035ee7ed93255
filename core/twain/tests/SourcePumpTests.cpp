// The source's own pump thread, for a host that sends no events: on a
// private Xvfb, the host only calls triplets while a person clicks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/twain/CIop.h"
#include "core/twain/SourcePump.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "platform/classlib/LWindow.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/threads/Threads.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

namespace {

using vx::xtest::PollUntil;
using vx::xtest::XServer;

// The question dialog stands in for the scanner's window; its answers are
// heard under the baton, as everything of the kit.
kit::Recorder* gHeard = nullptr;
// Set while the window is open and null otherwise. The source's thread works on the window too, so
// the test reads it under the baton.
LWindow* gWindow = nullptr;

class WindowedIop : public CIop {
 public:
  explicit WindowedIop(NotifyProcPtr) {}
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
  OSErr Enable() override { return noErr; }
  void Disable() override {}
  Boolean OpenUserInterface() override {
    gWindow = LWindow::CreateWindow(1001, LCommander::GetTopCommander());
    // The recorder is attached before the window shows, so no answer can go unheard.
    gHeard = new kit::Recorder(*gWindow);
    gWindow->Show();
    SetState(kStateUIShown);
    return true;
  }
  void CloseUserInterface() override {
    // The recorder goes first, since it was made on the window, and the base class closes the
    // interface after it.
    delete gHeard;
    gHeard = nullptr;
    gWindow = nullptr;
    CIop::CloseUserInterface();
  }
};

CIop* MakeWindowed(CIop::NotifyProcPtr notify) { return new WindowedIop(notify); }

TW_IDENTITY Identity(TW_UINT32 id, const char* product) {
  TW_IDENTITY i{};
  i.Id = id;
  i.ProtocolMajor = 1;
  i.ProtocolMinor = 9;
  // Copies one byte less than the field holds; with the zeroed struct this leaves a terminating
  // zero however long the name.
  std::strncpy(i.Manufacturer, "ORVEL", sizeof(TW_STR32) - 1);
  std::strncpy(i.ProductName, product, sizeof(TW_STR32) - 1);
  return i;
}

class SourcePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>();
    // TearDown also runs after a skip, which is why it checks the server again before it closes
    // anything.
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    // Comes before the session and the source, so that their windows open on the private server.
    server_->UseForFrontEnd();
    session_ = std::make_unique<kit::TestSession>(KIT_TEST_RSRC);
    kit::SetResponder(nullptr);
    // The pump runs in its own thread against a real X server, so the test needs real time.
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
    // Has to be in place before the source is opened, so that the windowed class above serves as
    // its controller.
    tpm::SetControllerMaker(MakeWindowed);
    ASSERT_EQ(sTPM.Open(source_), 0);
    TW_IDENTITY ds{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds), TWRC_SUCCESS);
  }
  void TearDown() override {
    if (!server_ || !server_->Ready()) return;
    sTPM.Close();
    tpm::SetControllerMaker(nullptr);
    session_.reset();
    vx::xtest::CloseFrontEnd();
  }

  // The host's side: every triplet holds the baton for its length.
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    // Let go when the triplet returns. Between calls the source's thread can take it; a host that
    // kept it would leave the dialog dead.
    vx::StBaton baton;
    return sTPM.Dispatch(&host_, dg, dat, msg, static_cast<char*>(data));
  }
  TW_UINT16 Enable() {
    TW_USERINTERFACE ui{1, 1, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  void DisableAndClose() {
    TW_USERINTERFACE ui{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    TW_IDENTITY ds{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds), TWRC_SUCCESS);
  }
  bool StatusAnswered() {
    // Starts with a value that is not success, so the condition code must really have been filled
    // in.
    TW_STATUS status{0xEEEE, 0};
    return Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS &&
           status.ConditionCode == TWCC_SUCCESS;
  }
  // The X window that is mapped, once there is one; nobody but the
  // source's thread pumps meanwhile.
  unsigned long MappedWindow() {
    // Stays 0 if no window is mapped before the polling gives up; the callers assert on that.
    unsigned long id = 0;
    PollUntil(
        [&] {
          for (unsigned long w : X().Stack())
            if (X().IsMapped(w)) id = w;
          return id != 0;
        },
        [] {});
    return id;
  }
  bool AnyWindowMapped() {
    auto stack = X().Stack();
    return std::any_of(stack.begin(), stack.end(),
                       [&](unsigned long w) { return X().IsMapped(w); });
  }
  XServer& X() { return *server_; }

 private:
  std::unique_ptr<XServer> server_;
  std::unique_ptr<kit::TestSession> session_;
  TW_IDENTITY source_ = Identity(7, "Quillect 7100R");
  TW_IDENTITY host_ = Identity(1, "Quiet Host");
};

TEST_F(SourcePumpTest, AHostThatSendsNoEventsGetsAWorkingDialog) {
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_TRUE(tpm::IsSourcePumpRunning());
  ASSERT_NE(MappedWindow(), 0u) << "nothing presented the dialog";

  Point yes{};
  {
    // The pane is measured under the baton, which ends with this block, so that the source's
    // thread is free to handle the click.
    vx::StBaton baton;
    Rect frame{};
    gWindow->FindPaneByID(kit::PaneID("Yes "))->CalcPortFrameRect(frame);
    // Point takes v before h: the middle of top and bottom comes first.
    yes = {static_cast<SInt16>((frame.top + frame.bottom) / 2),
           static_cast<SInt16>((frame.left + frame.right) / 2)};
    gWindow->PortToGlobalPoint(yes);
    Point o = vx::xtest::ScreenOrigin();
    yes.h = static_cast<SInt16>(yes.h + o.h);
    yes.v = static_cast<SInt16>(yes.v + o.v);
  }
  X().Click(yes.h, yes.v);
  int answered = 0, refused = 0;
  bool heard = PollUntil(
      [&] {
        // Held for one look at a time; the other function then sends a status triplet, as a busy
        // host would.
        vx::StBaton baton;
        auto& m = gHeard->Messages();
        return std::find(m.begin(), m.end(), MessageT(Fcc("Yes "))) != m.end();
      },
      [&] { ++(StatusAnswered() ? answered : refused); });
  EXPECT_TRUE(heard) << "the click never reached the dialog";
  EXPECT_GT(answered, 0);
  EXPECT_EQ(refused, 0);
  DisableAndClose();
}

TEST_F(SourcePumpTest, ASourceClosedWhileItsWindowIsUpLeavesNothingBehind) {
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  ASSERT_NE(MappedWindow(), 0u);
  DisableAndClose();
  // Nobody answered the dialog, so the close itself has to stop the thread, take the window down
  // and close the front end.
  EXPECT_FALSE(tpm::IsSourcePumpRunning());
  EXPECT_EQ(GetWindowList(), nullptr);
  EXPECT_EQ(kit::OpenedFrontEnd(), nullptr);
  EXPECT_FALSE(AnyWindowMapped());
}

}  // namespace
