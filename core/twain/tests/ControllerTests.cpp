// The data source controller through the protocol layer: opening with its
// data-file checks, enabling and disabling, the commands it turns into
// notifications, the alerts of message 1800, the idle work and the host's
// events.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CMultiMode.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/SourcePump.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "core/twain/tests/ControllerTestSupport.h"
#include "core/twain/tests/TwainHostStandIn.h"
#include "core/uikit/CVXTabsControl.h"
#include "core/uikit/UVXDrawingUtils.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/URegistrar.h"
#include "platform/testsupport/ThrownCode.h"
#include "platform/uitest/TestSession.h"

namespace fs = std::filesystem;

// Opening.

TEST_F(ControllerTest, OpensWithTheScannerFoundAndTheDataFilesPresent) {
  // Opening runs MakeController, which SetUp installed as the maker, so the global that
  // ResetScanPlanAndRecords leaves alone is filled in here.
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_NE(gController, nullptr);
  EXPECT_EQ(CIop::GetIop(), gController);
  // The comparison is with the whole mask, 19, so an additional bit fails the test as surely as a
  // lacking one.
  EXPECT_EQ(gController->GetFileMask(), 1u | 2u | 16u);
  EXPECT_EQ(gController->Fake()->initialized, 0) << "the device library loads when enabled";
  EXPECT_EQ(LCommander::GetTopCommander(), gController);
}

// Each case starts from a fresh copy of the local domain, spoils one thing in it and tries to
// open. A failed opening must leave the protocol layer loaded and no controller alive, which is
// also what lets the next case open again within the same fixture.
TEST_F(ControllerTest, OpeningFailures) {
  struct Case {
    const char* what;
    UInt8 found;
    const char* missing;  // a data file taken out of a copy of the local domain
    TW_IDENTITY host;
    // Used twice: as the number of answers queued before opening and as the number of alerts that
    // must then have appeared.
    size_t alerts;
    TW_UINT16 condition;  // what the host's status query then hears
  };
  // The same failure as the first case, but reported only through the status, because this host is
  // not to be interrupted by an alert.
  const TW_IDENTITY bridge = Identity(2, "Apple Computer", "Direct-Connect", "TWAINBridge");
  const Case cases[] = {
      {"scanner not found", 0, nullptr, host, 1, TWCC_CHECKDEVICEONLINE},
      {"parameter container missing", 1,
       "Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat", host, 1,
       TWCC_OPERATIONERROR},
      {"reflective profile missing", 1, "Library/ColorSync/Profiles", host, 1, TWCC_OPERATIONERROR},
      {"bridge sees no alert", 0, nullptr, bridge, 0, TWCC_CHECKDEVICEONLINE},
  };
  // Kept as a path of its own, because the setenv calls below may invalidate the text that getenv
  // points to.
  const fs::path shipped = std::getenv("VELLUMIX_LOCAL_DOMAIN");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestController::sPlan.found = c.found;
    fs::path local = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "local-copy";
    // The previous case may have deleted something from the copy, so it is thrown away and made
    // anew.
    fs::remove_all(local);
    fs::copy(shipped, local, fs::copy_options::recursive);
    // Takes out a single file or a whole directory alike. A path that does not exist is no error
    // here, so a mistyped entry shows only as an opening that succeeds.
    if (c.missing) fs::remove_all(local / c.missing);
    setenv("VELLUMIX_LOCAL_DOMAIN", local.c_str(), 1);
    // Call passes the address of this member to Dispatch, so the identity must be in place before
    // Open. The table took its copies of the member before the loop began, so changing it here
    // does not alter later cases.
    host = c.host;
    size_t alertsBefore = session.Alerts().size();
    for (size_t i = 0; i < c.alerts; ++i) session.Answer(1);
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(tpm::GetState(), kTwainStateLoaded);
    EXPECT_EQ(CIop::GetIop(), nullptr);
    // The record of alerts grows from case to case, so only the difference belongs to this one.
    EXPECT_EQ(session.Alerts().size() - alertsBefore, c.alerts);
    TW_STATUS status{};
    // Asked straight after the failure, with no other triplet between, so the condition is that of
    // the opening.
    ASSERT_EQ(Call(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, c.condition);
    // Puts the shipped domain back for TearDown and for later tests in this process, since the
    // environment outlives the fixture.
    setenv("VELLUMIX_LOCAL_DOMAIN", shipped.c_str(), 1);
  }
}

// Enabling and disabling.

TEST_F(ControllerTest, EnableWithoutWindowAnnouncesTheScanAndDisableTwiceIsHarmless) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  // Zero is the showUI flag of the user interface triplet: the host wants no window.
  ASSERT_EQ(Enable(0), TWRC_SUCCESS);
  EXPECT_EQ(gController->Fake()->initialized, 1);
  EXPECT_STREQ(CImage::GetDeviceName(), "QLS-7100R       ")
      << "the images' modules know the scanner";
  EXPECT_NE(gController->GetMultiMode(), nullptr);
  for (ClassIDT id : {CVellumixUI::class_ID, CPageSimple::class_ID, CPageAdvanced::class_ID})
    EXPECT_TRUE(URegistrar::IsRegistered(id)) << "the main window's classes";
  EXPECT_FALSE(gController->IsIdleTimerInstalled()) << "no idle work without a window";
  // The list is compared whole: a second message, or another one before it, would fail.
  EXPECT_EQ(HostMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
  EXPECT_EQ(WaitingMessage(), MSG_XFERREADY) << "no close request replaced it";

  // In TWAIN an announced transfer has to be dropped before the source may be disabled; the reset
  // takes it back to the enabled state.
  ASSERT_EQ(Call(DAT_PENDINGXFERS, MSG_RESET, nullptr), TWRC_SUCCESS);
  ASSERT_EQ(Disable(), TWRC_SUCCESS);
  EXPECT_EQ(gController->GetMultiMode(), nullptr);
  // The first disabling may close the device more than once, so the count is read here and the
  // next check is relative to it.
  int closed = gController->Fake()->closed;
  EXPECT_GE(closed, 1);
  // Goes to the controller directly, past the protocol layer, which already regards the source as
  // disabled.
  gController->Disable();
  EXPECT_EQ(gController->Fake()->closed, closed + 1) << "closing a closed device is harmless";

  // Closed and opened again.
  CloseDs();
  // Ask GetIop here, not gController: CloseDs does not clear the global, which keeps the old
  // address until Open makes the next controller.
  EXPECT_EQ(CIop::GetIop(), nullptr);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(Enable(0), TWRC_SUCCESS);
}

// No window is opened here, so the test builds a tab control itself to get the drawing parts
// loaded. The control is gone by the end of the block, before disabling is checked.
TEST_F(ControllerTest, DisablingReleasesTheTabParts) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(Enable(0), TWRC_SUCCESS);
  {
    // Declared before the control so that it is destroyed after it, and the resource file stays
    // current for the control's whole life.
    StCurResAndSetVXResFile frameworkResources;  // as the window handlers do
    SPaneInfo pane;
    pane.width = 300;
    pane.height = 200;
    CVXTabsControl tabs(pane, SViewInfo{}, Fcc("TnTb"), 128, 0, 1, 3, RGBColor{}, RGBColor{},
                        RGBColor{}, 0, CVXTabsControlImp::class_ID);
    EXPECT_TRUE(UVXDrawingUtils::IsLoaded());
  }
  ASSERT_EQ(Disable(), TWRC_SUCCESS);
  EXPECT_FALSE(UVXDrawingUtils::IsLoaded());
}

// Commands and notifications.

TEST_F(ControllerTest, CommandsBecomeNotifications) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(Enable(0), TWRC_SUCCESS);
  // Enabling has already notified, as the announced transfer shows; only the commands below are to
  // be compared.
  gNotified.clear();
  UInt8 cancel = 0;
  EventRecord event{};
  EXPECT_TRUE(gController->ProcessCommand(kCmdScan, nullptr));
  EXPECT_TRUE(gController->ProcessCommand(kCmdCheckCancel, &cancel));
  EXPECT_TRUE(gController->ProcessCommand(kCmdHostEvent, &event));
  SCloseRecord record{};
  EXPECT_TRUE(gController->ProcessCommand(kCmdClose, &record));
  EXPECT_EQ(gNotified, (std::vector<UInt32>{kNotifyScan, kNotifyCheckCancel, kNotifyDefaultEvent,
                                            kNotifyClose}));
  // The same refusal arrives in two ways: thrown out of ProcessCommand here, and as the return
  // value of ObeyMultiCommand below.
  EXPECT_EQ(vx::ThrownCode([] { gController->ProcessCommand(kCmdMultiCrop, nullptr); }),
            CMultiMode::kErrNoMultiScan)
      << "the refusal reaches the sender";
  EXPECT_EQ(gController->GetMultiMode()->ObeyMultiCommand(CMultiMode::kCmdMultiScan, nullptr),
            CMultiMode::kErrNoMultiScan);

  // Cancelling leaves its trace in the scanner's error, and CheckScanErr turns that into the
  // host's return code. It comes last because the error stays set.
  gController->ProcessCommand(kCmdCancelScan, nullptr);
  EXPECT_EQ(gController->IsScanCancel(), 1);
  EXPECT_EQ(gController->GetScanner()->GetScanError(), userCanceledErr);
  EXPECT_EQ(gController->CheckScanErr(), TWRC_CANCEL);
}

TEST_F(ControllerTest, TheScanStartsOnceFromTheIdleEvent) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  SetCap(kCapUIOffMode, 1);
  // Starts from zero so that the one read back at the end can only have been written during the
  // idle events.
  SetCap(CAP_XFERCOUNT, 0);
  gNotified.clear();
  EventRecord event{};
  // Two identical turns, of which only the first may ask for a scan; a repeat would record the
  // notification twice.
  gController->ProcessNextSelfEvent(&event);
  gController->ProcessNextSelfEvent(&event);
  EXPECT_EQ(gNotified, std::vector<UInt32>{kNotifyScan});
  EXPECT_EQ(Cap(CAP_XFERCOUNT), 1);
}

// Alerts.

TEST_F(ControllerTest, Message1800ShowsTheAlertAndAFatalOneClosesTheDriver) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(Enable(0), TWRC_SUCCESS);
  gNotified.clear();
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  ASSERT_NE(queue, nullptr);
  // A different code from the posted 176, so that an overwritten first error would be seen.
  gController->GetScanner()->SetScanError(178);
  // Queued before the events are pumped, because the alert asks for its answer while PollMessage
  // is still running.
  session.Answer(1);
  // The codes travel as unsigned long. Going through long first keeps the sign of a negative code,
  // such as the -108 used in the next test.
  queue->PostMessage(gController, kMsgShowAlert, static_cast<unsigned long>(long{176}),
                     static_cast<unsigned long>(long{kAlertFatal}), 0);
  size_t before = session.Alerts().size();
  // Stops at the first new alert and gives up after five turns, so a lost message fails the test
  // instead of hanging it.
  for (int i = 0; i < 5 && session.Alerts().size() == before; ++i) PollMessage();
  EXPECT_EQ(session.Alerts().size(), before + 1) << "delivered by the host's event turn";
  EXPECT_EQ(gController->GetScanner()->GetScanError(), 178) << "the first error stays";
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}

TEST_F(ControllerTest, TheBridgeSeesNoAlert) {
  host = Identity(2, "Apple Computer", "Direct-Connect", "TWAINBridge");
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  size_t before = session.Alerts().size();
  // Handed over directly instead of posted, and without a queued answer, since none may be asked
  // for. The fatal flag must still ask the driver to close.
  gController->HandleMessage(kMsgShowAlert, static_cast<unsigned long>(long{-108}),
                             static_cast<unsigned long>(long{kAlertFatal}));
  EXPECT_EQ(session.Alerts().size(), before);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
}

// The host's events.

TEST_F(ControllerTest, ClicksIntoTheHostBehindTheDriverWindowAreSwallowed) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(Enable(0), TWRC_SUCCESS);
  // The windows are touched here directly, not through triplets: the
  // fixture holds the application's turn, so the source's pump thread does
  // not pump them meanwhile.
  ASSERT_TRUE(tpm::IsSourcePumpRunning());
  WindowRef hostWindow = nullptr;
  // The order is top, left, bottom, right: a window 300 wide and 200 high.
  Rect hostBounds{40, 10, 240, 310};
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &hostBounds, &hostWindow), noErr);
  ShowWindow(hostWindow);
  StCurResAndSetVXResFile frameworkResources;
  LWindow* driver = LWindow::CreateWindow(kScanProgressWindowID, gController);
  ASSERT_NE(driver, nullptr);
  driver->Show();
  // Brings the driver's window to the front, which puts the host's window behind it.
  driver->Select();

  Rect driverBounds{};
  GetWindowBounds(driver->GetMacWindow(), kWindowContentRgn, &driverBounds);
  EventRecord inDriver{mouseDown, 0, 0,
                       Point{SInt16(driverBounds.top + 5), SInt16(driverBounds.left + 5)}, 0};
  EXPECT_TRUE(gController->IsDsEvent(&inDriver));
  EXPECT_EQ(inDriver.what, mouseDown);

  // A point of the host's window the driver's does not cover.
  EventRecord inHost{mouseDown, 0, 0,
                     Point{SInt16(hostBounds.bottom - 3), SInt16(hostBounds.left + 3)}, 0};
  // Confirms the setup: the point is at v 237, h 13, and if the driver's window covered it the
  // swallowing would not be tested at all.
  WindowRef under = nullptr;
  ASSERT_EQ(FindWindow(inHost.where, &under), inContent);
  ASSERT_EQ(under, hostWindow);
  EXPECT_TRUE(gController->IsDsEvent(&inHost));
  EXPECT_EQ(inHost.what, nullEvent) << "made a null event";

  EventRecord key{keyDown, 'a', 0, {}, 0};
  // An update event names its window in the message field; this one belongs to the host and must
  // be left to it.
  EventRecord update{updateEvt, reinterpret_cast<unsigned long>(hostWindow), 0, {}, 0};
  EventRecord os{osEvt, 0, 0, {}, 0};
  EXPECT_TRUE(gController->IsDsEvent(&key));
  EXPECT_FALSE(gController->IsDsEvent(&update));
  EXPECT_TRUE(gController->IsDsEvent(&os));
  EXPECT_FALSE(gController->IsDsEvent(nullptr));
  driver->DoClose();
  DisposeWindow(hostWindow);
}
