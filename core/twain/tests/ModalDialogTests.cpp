// The message windows: the window guard, progress, aborting from the
// keyboard or the cancel control, and Command-W.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/MessageFormat.h"
#include "core/dialogs/AbortDialog.h"
#include "core/dialogs/CommandKeyAttachment.h"
#include "core/dialogs/ModalDialogs.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CIop.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LEventDispatcher.h"
#include "platform/events/Events.h"
#include "platform/events/KitErrors.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Ports.h"

using kit::PaneID;

namespace {

// A test layout whose class no part of the program provides.
constexpr ResIDT kLackingClassWindowID = 9003;

// Reads the update count kept for the window's port. The tests compare it before and after a step,
// so a rise of one means the window was drawn once.
int Updates(LWindow* w) { return kit::GetPortCounts(w->GetMacPort()).updates; }

// Counts the events the class library's dispatcher hands on.
class EventCounter : public LAttachment {
 public:
  // Passing true lets the host handle the event as well, so counting does not swallow it.
  EventCounter() : LAttachment(msg_Event, true) {}
  std::vector<EventKind> kinds;

 protected:
  void ExecuteSelf(MessageT, void* param) override {
    kinds.push_back(static_cast<EventRecord*>(param)->what);
  }
};

class ModalDialogTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built. Without the registration, layouts that use
  // the UI kit's classes could not be turned into windows.
  ModalDialogTest() { RegisterUIKitClasses(); }

  // A driver window of the document class.
  LWindow* DriverWindow(UInt32 attributes) {
    // Rect takes top, left, bottom, right, so the window is 400 wide and 300 high.
    Rect bounds{100, 100, 400, 500};
    auto* w = new LWindow(kDocumentWindowClass, windAttr_Regular | attributes, bounds);
    // The kind marks the window as the driver's own. Tests switch it to kApplicationWindowKind to
    // show that the guard and Command-W then leave the window alone.
    SetWindowKind(w->GetMacWindow(), kDriverWindowKind);
    w->Show();
    session.Pump(1);
    return w;
  }

  // These three are built in this order and destroyed in reverse, so the current resource file is
  // put back before the bundle and the session end.
  kit::TestSession session{"error_support_tests.rsrc"};
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
};

}  // namespace

TEST_F(ModalDialogTest, TheGuardShowsAndDrawsItsWindowAndClosesItAtTheEnd) {
  GrafPtr before = nullptr;
  GetPort(&before);
  {
    // Starts as an error, so the check below passes only if the guard itself writes noErr.
    OSErr err = 1;
    ShowDlog guard(kPrepareScanWindowID, err, true);
    EXPECT_EQ(err, noErr);
    LWindow* w = guard.GetWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsVisible());
    EXPECT_TRUE(w->IsActive());
    EXPECT_EQ(Updates(w), 1) << "drawn at once, not at the next update pass";
    // Makes the guard's own window the current port. If the guard did not restore the earlier
    // port, drawing would go on into a window that has been closed.
    SetPortWindowPort(w->GetMacWindow());
  }
  EXPECT_EQ(LWindow::FindWindowByID(kPrepareScanWindowID), nullptr);
  GrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(after, before) << "the port is restored";

  OSErr err = noErr;
  // With false as the last argument the window is made but stays hidden.
  ShowDlog hidden(kNextImageWindowID, err, false);
  ASSERT_NE(hidden.GetWindow(), nullptr);
  EXPECT_FALSE(hidden.GetWindow()->IsVisible());
}

TEST_F(ModalDialogTest, AWindowThatCannotBeMadeIsOutOfMemory) {
  OSErr err = noErr;
  {
    ShowDlog guard(9999, err, true);
    EXPECT_EQ(guard.GetWindow(), nullptr);
  }
  // Read after the guard has ended, so its destructor has to cope with a null window and must
  // leave the error in place.
  EXPECT_EQ(err, memFullErr);
}

TEST_F(ModalDialogTest, AWindowOfAClassTheProgramLacksIsItsOwnError) {
  OSErr err = noErr;
  {
    // This layout exists, unlike 9999 above, but a class it names does not. The separate code lets
    // a caller tell a missing class from a lack of memory.
    ShowDlog guard(kLackingClassWindowID, err, true);
    EXPECT_EQ(guard.GetWindow(), nullptr);
  }
  EXPECT_EQ(err, kWindowClassMissingErr);
  EXPECT_NE(err, memFullErr);

  // err still holds the failure from above, so this also shows that a guard that succeeds resets
  // it.
  ShowDlog progress(kProgressWindowID, err, false);
  EXPECT_EQ(err, noErr);
  EXPECT_NE(dynamic_cast<CPreProgDialog*>(progress.GetWindow()), nullptr)
      << "the progress window is the preview progress dialog";
}

TEST_F(ModalDialogTest, ClosingDrawsTheDriverWindowLeftInFront) {
  LWindow* main = DriverWindow(0);
  int updates = 0;
  {
    OSErr err;
    ShowDlog guard(kPrepareScanWindowID, err, true);
    // Invalidates the driver window while the guard's window is in front, which leaves an update
    // pending for the closing guard to carry out.
    main->Refresh();
    // Taken after Refresh and before the guard ends, so the rise of one can come only from the
    // closing.
    updates = Updates(main);
  }
  EXPECT_EQ(Updates(main), updates + 1);
  EXPECT_TRUE(main->IsActive()) << "the desktop is active again";

  // Another application's window is left for its own update.
  SetWindowKind(main->GetMacWindow(), kApplicationWindowKind);
  {
    OSErr err;
    ShowDlog guard(kPrepareScanWindowID, err, true);
    main->Refresh();
    updates = Updates(main);
  }
  EXPECT_EQ(Updates(main), updates);
}

TEST_F(ModalDialogTest, AWindowClosedElsewhereIsLeftAlone) {
  OSErr err;
  ShowDlog guard(kPrepareScanWindowID, err, true);
  // Closes the window behind the guard's back. The guard must notice, or its destructor would
  // close a window that no longer exists.
  guard.GetWindow()->DoClose();
  EXPECT_EQ(guard.GetWindow(), nullptr);
}

namespace {
// A controller that does the least the base class asks for and counts how often it is told to wait
// for an event.
class CountingIop : public CIop {
 public:
  int waits = 0;
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
  void GetWaitNextevent() override { ++waits; }
};
}  // namespace

TEST_F(ModalDialogTest, ProgressShowsThePercentageInWindow209) {
  // Not passed to the progress object: being alive is enough for SetProgress to find the
  // controller and call GetWaitNextevent.
  CountingIop iop;
  OSErr err;
  // Pane 0 and a null title mean that no pane is hidden and the window keeps the title of its
  // layout.
  StProgDiolog progress(kProgressWindowID, err, 0, nullptr, true);
  LWindow* w = progress.GetWindow();
  ASSERT_NE(w, nullptr);

  int updates = Updates(w);
  // 50 of 200 is 50 * 100 / 200 = 25 percent.
  progress.SetProgress(50, 200);
  EXPECT_EQ(iop.waits, 1) << "the controller took a pending event first";
  EXPECT_EQ(session.Value(w, "pPrg"), 25);
  EXPECT_EQ(session.Caption(w, "pPrc"), "25%");
  EXPECT_EQ(Updates(w), updates + 1) << "drawn at once";
  // 51 of 200 is 25.5 percent, which is cut to 25. The caption stays the same and so no drawing is
  // needed.
  progress.SetProgress(51, 200);
  EXPECT_EQ(Updates(w), updates + 1) << "the same text is not drawn again";

  progress.SetProgress(3000000, 6000000);
  EXPECT_EQ(session.Caption(w, "pPrc"), "50%") << "large counts do not overflow";
  // A maximum of 0 has no percentage. The call must return before dividing and leave the 50% in
  // place.
  progress.SetProgress(1, 0);
  EXPECT_EQ(session.Caption(w, "pPrc"), "50%") << "no maximum, nothing shown";

  UInt32 start = vx::PeekTickCount();
  progress.SetProgress(200, 200);
  EXPECT_EQ(session.Value(w, "pPrg"), 100);
  EXPECT_EQ(session.Caption(w, "pPrc"), "100%");
  // At 60 ticks a second, 30 ticks hold the finished bar for half a second before the caller can
  // go on and close the window.
  EXPECT_GE(vx::PeekTickCount() - start, 30u) << "the full bar stays in view";
}

TEST_F(ModalDialogTest, ProgressWithATitleHidesThePaneAndShowsTheWindow) {
  Str255 title;
  vx::SetPString("Scanning", title);
  OSErr err;
  // The pane named here is hidden, and the title replaces the one in the layout.
  StProgDiolog progress(kProgressWindowID, err, PaneID("PCaB"), title, false);
  LWindow* w = progress.GetWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_TRUE(w->IsActive());
  EXPECT_FALSE(w->FindPaneByID(PaneID("PCaB"))->IsVisible());
  Str255 shown;
  w->GetDescriptor(shown);
  EXPECT_EQ(vx::TextOfPString(shown), "Scanning");
}

TEST_F(ModalDialogTest, ReturnAbortsOnlyWithTheFlag) {
  LEventDispatcher dispatcher;
  EventCounter counter;
  // The last argument keeps ownership here: the counter is a local object, which the dispatcher
  // must not delete.
  dispatcher.AddAttachment(&counter, nullptr, false);
  for (bool returnAborts : {false, true}) {
    for (char key : {char_Return, char_Enter}) {
      OSErr err;
      // A new dialog for each key, because an abort sticks and would carry over to the next case.
      CAbortDialog dialog(kPrepareScanWindowID, err, true, PaneID("lCpl"), returnAborts);
      // Cleared after the dialog is up, so that events from showing its window are not counted
      // with the key.
      counter.kinds.clear();
      session.Key(key, key == char_Return ? keyCode_Return : keyCode_Enter);
      // No event loop runs between the key and this line: IsAbort itself takes the pending key,
      // and either keeps it as an abort or passes it to the dispatcher, where the counter sees it.
      EXPECT_EQ(dialog.IsAbort(), returnAborts) << int(key);
      EXPECT_EQ(counter.kinds,
                returnAborts ? std::vector<EventKind>{} : std::vector<EventKind>{keyDown})
          << "a key that does not abort goes on to the windows";
    }
  }
}

TEST_F(ModalDialogTest, EscapeAndCommandPeriodAbortWithOrWithoutACancelControl) {
  LEventDispatcher dispatcher;
  struct Case {
    ResIDT window;
    PaneIDT cancel;
  };
  // The second case has no cancel control and the third no window at all, since 9999 cannot be
  // made. Escape must work in both.
  for (Case c : {Case{kPrepareScanWindowID, PaneID("lCpl")}, Case{kPrepareScanWindowID, 0},
                 Case{9999, PaneID("lCpl")}}) {
    OSErr err;
    CAbortDialog dialog(c.window, err, true, c.cancel, false);
    EXPECT_FALSE(dialog.IsAbort()) << "nothing asked yet";
    session.Key(char_Escape, keyCode_Escape);
    EXPECT_TRUE(dialog.IsAbort()) << c.window << " " << c.cancel;
    EXPECT_TRUE(dialog.IsAbort()) << "it stays aborted";
  }
  OSErr err;
  CAbortDialog dialog(kNextImageWindowID, err, false, PaneID("IFni"), false);
  session.Key('.', 0x2F, cmdKey);
  EXPECT_TRUE(dialog.IsAbort()) << "checking without showing the window";
  CAbortDialog clear(kNextImageWindowID, err, false, PaneID("IFni"), false);
  // Clear sends the same character as Escape, so only the key code tells the two apart.
  session.Key(char_Escape, keyCode_Clear);
  EXPECT_FALSE(clear.IsAbort()) << "the Clear key is not Escape";
}

TEST_F(ModalDialogTest, OnlyTheCancelControlAbortsByClick) {
  LEventDispatcher dispatcher;
  OSErr err;
  // This layout has a second control, othr, next to the cancel control, so a click that must not
  // abort can be tried.
  CAbortDialog dialog(9002, err, true, PaneID("lCpl"), false);
  LWindow* w = dialog.GetWindow();
  ASSERT_NE(w, nullptr);
  kit::Recorder heard(*w);
  session.Click(w, "othr");
  // Asked several times, so that the click has been taken and handled before the test relies on
  // its not having aborted.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(dialog.IsAbort());
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("othr")}) << "the other control works";
  session.Click(w, "lCpl");
  EXPECT_TRUE(dialog.IsAbort());
}

TEST_F(ModalDialogTest, WithoutTheDispatcherNothingIsTaken) {
  OSErr err;
  // No LEventDispatcher exists in this test, unlike in the others that poll for an abort. IsAbort
  // must then leave the queue alone.
  CAbortDialog dialog(kPrepareScanWindowID, err, true, PaneID("lCpl"), false);
  session.Key(char_Escape, keyCode_Escape);
  EXPECT_FALSE(dialog.IsAbort());
  EventRecord e;
  // EventAvail looks at the next event without removing it.
  EXPECT_TRUE(EventAvail(everyEvent, &e)) << "the key is still there for the host";
}

TEST_F(ModalDialogTest, TheKeysStillAbortOnceTheWindowIsGone) {
  LEventDispatcher dispatcher;
  OSErr err;
  CAbortDialog dialog(kPrepareScanWindowID, err, true, PaneID("lCpl"), false);
  // Closes the window under the dialog. Checking the keys must not depend on a window or a cancel
  // control being there.
  dialog.GetWindow()->DoClose();
  session.Key(char_Escape, keyCode_Escape);
  EXPECT_TRUE(dialog.IsAbort());
}

TEST(AbortCheckAttachment, AnswersFalseOutsideChecking) {
  CAbortCheckAttachment check;
  // Set to true beforehand, so the check below shows that the attachment writes false and does not
  // just leave the answer untouched.
  Boolean answer = true;
  check.Execute(msg_PollAbort, &answer);
  EXPECT_FALSE(answer);
  check.Execute(msg_BeginAbortCheck, nullptr);
  EXPECT_TRUE(check.IsChecking());
  check.Execute(msg_EndAbortCheck, nullptr);
  answer = true;
  EXPECT_TRUE(check.Execute(msg_PollAbort, &answer)) << "the host always runs as well";
  EXPECT_FALSE(answer);
}

TEST_F(ModalDialogTest, CommandWClosesADriverWindowWithACloseBox) {
  CDefaultCommandKeyAttachment key;
  // The low byte of the message holds the character and the next one the key code: 'w' is 0x77 and
  // the key 0x0D, giving 0x0D77.
  EventRecord commandW{keyDown, 'w' | (0x0D << 8), 0, {0, 0}, cmdKey};
  EventRecord commandShiftW{keyDown, 'W' | (0x0D << 8), 0, {0, 0}, cmdKey | shiftKey};
  EventRecord plainW{keyDown, 'w' | (0x0D << 8), 0, {0, 0}, 0};
  EventRecord commandQ{keyDown, 'q' | (0x0C << 8), 0, {0, 0}, cmdKey};

  LWindow* noBox = DriverWindow(0);
  // The ID lets the test look the window up afterwards; the pointer would dangle once the window
  // has closed.
  noBox->SetPaneID(1);
  // Execute returns true when the host should still handle the key, and false when the attachment
  // has used it up.
  EXPECT_TRUE(key.Execute(msg_KeyPress, &commandW)) << "no close box: the key goes on";
  EXPECT_NE(LWindow::FindWindowByID(1), nullptr);

  LWindow* w = DriverWindow(windAttr_CloseBox);
  w->SetPaneID(2);
  SetWindowKind(w->GetMacWindow(), kApplicationWindowKind);
  EXPECT_TRUE(key.Execute(msg_KeyPress, &commandW)) << "not a driver window";
  SetWindowKind(w->GetMacWindow(), kDriverWindowKind);
  EXPECT_TRUE(key.Execute(msg_KeyPress, &plainW));
  EXPECT_TRUE(key.Execute(msg_KeyPress, &commandQ));
  // Three keys have been refused by now: the wrong window kind, W without Command, and Command-Q.
  // The window must have survived them all.
  EXPECT_NE(LWindow::FindWindowByID(2), nullptr);

  EXPECT_FALSE(key.Execute(msg_KeyPress, &commandW)) << "the key goes no further";
  EXPECT_EQ(LWindow::FindWindowByID(2), nullptr);
  LWindow* again = DriverWindow(windAttr_CloseBox);
  again->SetPaneID(3);
  // Shift changes the character to a capital W, which has to close the window just the same.
  EXPECT_FALSE(key.Execute(msg_KeyPress, &commandShiftW));
  EXPECT_EQ(LWindow::FindWindowByID(3), nullptr);
}

TEST_F(ModalDialogTest, CommandWTypedClosesTheTargetWindow) {
  LWindow* w = DriverWindow(windAttr_CloseBox | windAttr_Targetable);
  w->SetPaneID(7);
  w->AddAttachment(new CDefaultCommandKeyAttachment);
  // Typed keys go to the target, so without this the key would not reach the attachment added to
  // the window.
  ASSERT_TRUE(w->IsTarget());
  session.Key('w', 0x0D, cmdKey);
  session.Pump(1);
  EXPECT_EQ(LWindow::FindWindowByID(7), nullptr);
}

// A desktop lists every window by its title: each of the framework's window
// layouts names its window. The preferences window's panels (1331 to 1334),
// the sound pane's (406), the main window's two pages (129, 130) and the
// advanced page's sections (2002 to 2011) are views shown inside a window;
// the main window (128) is made with the classes its controller registers.
TEST_F(ModalDialogTest, EveryDriverWindowHasATitle) {
  RegisterUIKitClasses();  // as the controller does when the source is enabled
  // The tone windows' panes take the icons the scanning window registers.
  CVellumixUI::RegisterIcons();
  const std::unique_ptr<CIconDB> icons(CIconDB::GetIconDB());
  // Count1Resources and Get1IndResource look in the current resource file alone, so the layouts of
  // the test file are not counted. Their index starts at 1.
  const SInt16 count = Count1Resources(Fcc("PPob"));
  ASSERT_GT(count, 0);
  for (SInt16 k = 1; k <= count; ++k) {
    ResID id = 0;
    ResType type = 0;
    GetResInfo(Get1IndResource(Fcc("PPob"), k), &id, &type, nullptr);
    LWindow* w = nullptr;
    try {
      w = LWindow::CreateWindow(id, session.Top());
    } catch (const kit::LayoutError& e) {
      // A layout that is a view and not a window may fail, but only with one of the IDs listed
      // above. A failure under another ID is a broken window layout.
      EXPECT_TRUE(id == 406 || (id >= 1331 && id <= 1334) || (id >= 128 && id <= 130) ||
                  (id >= 2002 && id <= 2011))
          << e.what();
      continue;
    }
    ASSERT_NE(w, nullptr) << id;
    Str255 title{};
    GetWTitle(w->GetMacWindow(), title);
    // Byte 0 of a Pascal string is its length, so 0 means an empty title.
    EXPECT_GT(title[0], 0) << "window " << id << " has no title";
    w->DoClose();
  }
}
