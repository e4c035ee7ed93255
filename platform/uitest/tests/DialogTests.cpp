// Dialogs: keys in dialog boxes, the dialog handler, standard alerts with
// the responders, and starvation.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/StDialogHandler.h"
#include "platform/classlib/UModalAlerts.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Pump.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"
#include "platform/windowmgr/Dialogs.h"

using kit::PaneID;

namespace {

// Dialogs and alerts are driven with queued keys, clicks and scripted answers, and the tests check
// which messages come out and which windows remain. Every test starts with a TestSession, then
// creates its window or alert, and runs events through Pump, through StDialogHandler::DoDialog or
// inside StandardAlert itself. While the session's responder is in place, a wait that nothing can
// end throws kit::Starved. Setting the responder to null, after the session is built, gives the
// product's behaviour: a button is chosen or the window closed, and stderr says so.
const unsigned char kMessage[] =
    "\x0E"
    "Scanner failed";
// A Pascal string: the first byte is the length, here 0x0C for 12 characters. The literal is split
// because a hex escape takes in all hex digits that follow, and the C of "Check" is one.
const unsigned char kExplanation[] =
    "\x0C"
    "Check cables";
const unsigned char kRetry[] =
    "\x05"
    "Retry";

// Returns the number of the button that ended the alert. Without withCancel the default parameters
// stand and the alert has no cancel button, so its record has an empty cancel text.
SInt16 ShowAlert(bool withCancel) {
  AlertStdAlertParamRec p;
  GetStandardAlertDefaultParams(&p, 1);
  p.defaultText = kRetry;
  if (withCancel) {
    p.cancelText = kAlertDefaultCancelText;
    p.cancelButton = kAlertStdAlertCancelButton;
  }
  SInt16 item = 0;
  EXPECT_EQ(StandardAlert(kAlertCautionAlert, kMessage, kExplanation, &p, &item), noErr);
  return item;
}

// Closes the front window on Command-W, as the driver's windows do, and
// stops the key: the window goes while its own key is being handled.
class CloseOnCommandW : public LAttachment {
 public:
  CloseOnCommandW() : LAttachment(msg_KeyPress, true) {}

 protected:
  void ExecuteSelf(MessageT, void* param) override {
    // Reset on every key, because the false set for an earlier Command-W would otherwise stay and
    // block later keys.
    SetExecuteHost(true);
    auto* e = static_cast<EventRecord*>(param);
    // The low byte of a key message is the character; the key code sits in the byte above it.
    if ((e->modifiers & cmdKey) && (e->message & 0xFF) == 'w') {
      if (LWindow* w = LWindow::FetchWindowObject(FrontWindow())) w->ProcessCommand(cmd_Close);
      SetExecuteHost(false);
    }
  }
};

}  // namespace

TEST(DialogKeys, ReturnAndEnterPressTheDefaultEscapeAndCommandPeriodTheCancel) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* d = LWindow::CreateWindow(1001, s.Top());
  d->Show();
  ASSERT_TRUE(d->IsTarget()) << "a targetable dialog takes the target";
  kit::Recorder heard(*d);
  // The last two rows show what must not count as cancel: a period without Command, and the Clear
  // key, which sends the same character as Escape and differs only in its key code.
  const struct {
    char c;
    UInt8 code;
    EventModifiers mods;
    MessageT expected;  // 0: nothing pressed
  } keys[] = {
      {char_Return, keyCode_Return, 0, Fcc("Yes ")},
      {char_Enter, keyCode_Enter, 0, Fcc("Yes ")},
      {char_Escape, keyCode_Escape, 0, Fcc(" No ")},
      {'.', 0x2F, cmdKey, Fcc(" No ")},
      {'.', 0x2F, 0, 0},
      {char_Escape, keyCode_Clear, 0, 0},
  };
  for (const auto& k : keys) {
    heard.Clear();
    s.Key(k.c, k.code, k.mods);
    s.Pump(1);
    EXPECT_EQ(heard.Messages(),
              k.expected ? std::vector<MessageT>{k.expected} : std::vector<MessageT>{})
        << int(k.c);
  }
  // A disabled default button is not pressed.
  d->FindPaneByID(PaneID("Yes "))->Disable();
  heard.Clear();
  s.Key(char_Return, keyCode_Return);
  s.Pump(1);
  EXPECT_TRUE(heard.Messages().empty());
  // Escape and Command-period press exactly what a click on the cancel
  // button does, and nothing in a dialog without one.
  heard.Clear();
  s.Click(d, " No ");
  s.Pump(2);  // the press, then the release
  // Copied, because the recorder is cleared before the keys are tried against it.
  const std::vector<MessageT> clicked = heard.Messages();
  ASSERT_FALSE(clicked.empty());
  // The first round, with no modifiers, sends Escape; the second sends Command-period.
  for (EventModifiers mods : {EventModifiers{0}, EventModifiers{cmdKey}}) {
    heard.Clear();
    s.Key(mods ? '.' : char_Escape, mods ? UInt8{0x2F} : UInt8{keyCode_Escape}, mods);
    s.Pump(1);
    EXPECT_EQ(heard.Messages(), clicked) << mods;
  }
  // Pane ID 0 means no cancel button. The cast relies on layout 1001 being an LDialogBox.
  static_cast<LDialogBox*>(d)->SetCancelButton(0);
  for (EventModifiers mods : {EventModifiers{0}, EventModifiers{cmdKey}}) {
    heard.Clear();
    s.Key(mods ? '.' : char_Escape, mods ? UInt8{0x2F} : UInt8{keyCode_Escape}, mods);
    s.Pump(1);
    EXPECT_TRUE(heard.Messages().empty()) << mods;
  }
  EXPECT_TRUE(d->IsVisible());
}

// The desktop's close button reaches a window whether it has the keyboard
// or not: a close box closes it, a dialog's cancel button is pressed, and a
// dialog without either stays, as does a window behind a modal dialog.
TEST(DialogKeys, TheDesktopsCloseRequestReachesAWindowWithOrWithoutTheKeyboard) {
  // The first four columns set the scene: layout, window active, cancel button kept, modal dialog
  // in front. The last two are the results: whether the cancel button's message is heard and
  // whether the window is gone.
  const struct {
    ResIDT layout;
    bool active, withCancel, behindModal;
    bool heard, closed;
  } cases[] = {
      {1001, true, true, false, true, false},    {1001, false, true, false, true, false},
      {1001, false, false, false, false, false}, {1002, true, false, false, false, true},
      {1002, false, false, false, false, true},  {1002, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << (c.active ? " active" : " inactive")
                                    << (c.withCancel ? " with cancel" : "")
                                    << (c.behindModal ? " behind a modal dialog" : ""));
    // A new session for each case, so windows left open by one cannot affect the next.
    kit::TestSession s{"kit_tests.rsrc"};
    RegisterTestClasses();
    LWindow* w = LWindow::CreateWindow(c.layout, s.Top());
    w->Show();
    s.Pump(1);
    if (c.behindModal) {
      // The modal dialog uses layout 1001 while the window under test in that case is 1002, so the
      // lookup by ID at the end cannot find the wrong one.
      LWindow::CreateWindow(1001, s.Top())->Show();
      s.Pump(1);
    }
    if (auto* d = dynamic_cast<LDialogBox*>(w); d && !c.withCancel) d->SetCancelButton(0);
    if (!c.active) {
      kit::Input::Activate(w->GetMacWindow(), false);  // the keyboard went to another program
      s.Pump(1);
      // Confirms the setup: if the window still had the keyboard, the inactive cases would only
      // repeat the active ones.
      ASSERT_FALSE(w->IsActive());
      ASSERT_FALSE(w->IsOnDuty());
    }
    // Attached after the setup, so it hears only what the close request causes.
    kit::Recorder heard(*w);
    kit::AskWindowToClose(w);
    s.Pump(1);
    EXPECT_EQ(!heard.Messages().empty(), c.heard);
    if (c.heard) EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc(" No ")});
    // Looked up by ID because w may point to a window that has been deleted.
    EXPECT_EQ(LWindow::FindWindowByID(c.layout) == nullptr, c.closed);
  }
}

TEST(DialogKeys, TabMovesTheTargetAmongTheSubCommandersThatTakeIt) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* d = LWindow::CreateWindow(1001, s.Top());
  // Answers msg_TabSelect with its flag, which is how a commander accepts or declines the target
  // when Tab reaches it. Other commands climb as usual.
  struct Field : LCommander {
    Field(LCommander* super, bool takes) : LCommander(super), takes_(takes) {}
    Boolean ObeyCommand(CommandT c, void* p) override {
      return c == msg_TabSelect ? takes_ : LCommander::ObeyCommand(c, p);
    }
    bool takes_;
  };
  // The dialog owns its sub-commanders, so they are allocated with new and not deleted here. They
  // are tried in the order they are added.
  auto* a = new Field(d, true);
  new Field(d, false);
  auto* c = new Field(d, true);
  d->Show();
  s.Key(char_Tab, keyCode_Tab);
  s.Pump(1);
  EXPECT_TRUE(a->IsTarget());
  s.Key(char_Tab, keyCode_Tab);
  s.Pump(1);
  EXPECT_TRUE(c->IsTarget()) << "the one that declines is skipped";
  s.Key(char_Tab, keyCode_Tab);
  s.Pump(1);
  EXPECT_TRUE(a->IsTarget()) << "round again";
  // Going back from the first field wraps round to the last one, again past the field that
  // declines.
  s.Key(char_Tab, keyCode_Tab, shiftKey);
  s.Pump(1);
  EXPECT_TRUE(c->IsTarget()) << "Shift-Tab goes back";
}

TEST(DialogHandler, DoDialogAnswersTheLastMessageOfOnePass) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  StDialogHandler handler(1001, s.Top());
  LWindow* d = handler.GetDialog();
  ASSERT_NE(d, nullptr);
  d->Show();
  EXPECT_EQ(handler.DoDialog(), msg_Nothing);
  // Both presses are queued before any pass runs, and a mouse-up is queued only when its press is
  // released. The passes therefore take the first press, the second press and then a mouse-up,
  // which answers nothing.
  s.Click(d, "Chek");
  s.Click(d, " No ");
  EXPECT_EQ(handler.DoDialog(), Fcc("Chek"));
  EXPECT_EQ(handler.DoDialog(), Fcc(" No "));
  EXPECT_EQ(handler.DoDialog(), msg_Nothing) << "a mouse-up";
  EXPECT_TRUE(s.Top()->Commands().empty()) << "the handler keeps the dialog's commands";
}

TEST(DialogHandler, WhenScriptsTheUserOfAWindowAsItAppears) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  int appeared = 0;
  // Runs when the window first appears. Hiding and showing it again does not run it a second time,
  // so its click and key are queued once.
  s.When(1001, [&](LWindow* w) {
    ++appeared;
    s.Click(w, "Chek");
    s.Key(char_Return, keyCode_Return);
  });
  StDialogHandler handler(1001, s.Top());
  handler.GetDialog()->Show();
  handler.GetDialog()->Hide();
  handler.GetDialog()->Show();
  EXPECT_EQ(appeared, 1);
  MessageT m = msg_Nothing;
  std::vector<MessageT> heard;
  // Passes that answer nothing, such as a mouse-up, are skipped. If the Return never pressed the
  // default button, the loop would end by starving rather than run on.
  while (m != Fcc("Yes ")) {
    m = handler.DoDialog();
    if (m) heard.push_back(m);
  }
  EXPECT_EQ(heard, (std::vector<MessageT>{Fcc("Chek"), Fcc("Yes ")}));
  EXPECT_EQ(s.Value(handler.GetDialog(), "Chek"), 1);
}

TEST(DialogHandler, WithoutADisplayTheProductPressesTheDefaultAndSaysSo) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  // Removes the session's responder, so the dialogs below are left with no one to answer them.
  kit::SetResponder(nullptr);
  struct Case {
    ResIDT layout;
    MessageT heard;
    const char* said;
  };
  const Case cases[] = {
      {1001, Fcc("Yes "), "dialog 1001 (Question)\n  answered \"Yes\" (no one can answer here)\n"},
      // No default button: its cancel button.
      {1000, -1000, "dialog 1000 (Preview): 0%\n  answered \"Cancel\" (no one can answer here)\n"},
      // No button at all: it closes, as its close box would close it.
      {1002, msg_Nothing,
       "dialog 1002 (Document): A right stretch second of the id\n  closed (no one can answer "
       "here)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Declared inside the loop, so each case's handler is gone before the next case builds its
    // own.
    StDialogHandler handler(c.layout, s.Top());
    ASSERT_NE(handler.GetDialog(), nullptr);
    handler.GetDialog()->Show();
    testing::internal::CaptureStderr();
    MessageT heard = msg_Nothing;
    // Stops at the first message, or when the dialog is gone, as the window without buttons closes
    // without sending one. Five passes are the limit, so a dialog that does neither fails the
    // checks below.
    for (int pass = 0; pass < 5 && heard == msg_Nothing && handler.GetDialog(); ++pass)
      heard = handler.DoDialog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(heard, c.heard);
  }
  EXPECT_EQ(LWindow::FindWindowByID(1002), nullptr);
}

TEST(DialogHandler, APassWithNothingToDoSleepsUntilAnEventOrATimerIsDue) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  StDialogHandler handler(1001, s.Top());
  handler.GetDialog()->Show();
  // Works off the events that showing the dialog caused; a pass that found one would not sleep and
  // would spoil the first measurement.
  s.Pump(5);
  // With the clock held, ticks advance only while the handler sleeps, so the differences below are
  // exact.
  s.HoldClock();
  auto slept = [&] {
    const UInt32 before = vx::PeekTickCount();
    EXPECT_EQ(handler.DoDialog(), msg_Nothing);
    return vx::PeekTickCount() - before;
  };
  EXPECT_EQ(slept(), StDialogHandler::kIdleSleepTicks) << "nothing to do: it sleeps";
  EventLoopTimerRef timer = nullptr;
  // A tick is a sixtieth of a second, so the timer is due after one tick. The interval of 0 makes
  // it fire once, which is why the measurement after next is a full idle sleep again.
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), kEventDurationSecond / 60, 0, [](EventLoopTimerRef, void*) {},
                nullptr, &timer),
            noErr);
  EXPECT_EQ(slept(), 1u) << "until the timer is due";
  EXPECT_EQ(slept(), StDialogHandler::kIdleSleepTicks) << "the timer fired; nothing else to do";
  // The dialog has no use for this key, so the pass still answers msg_Nothing; taking the event is
  // what keeps it from sleeping.
  kit::Input::Key('k', 0x28);
  EXPECT_EQ(slept(), 0u) << "a pass that took an event goes straight on";
}

TEST(DialogHandler, AWindowClosedByItsOwnKeyGoesWhenTheDispatchEnds) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* doc = LWindow::CreateWindow(1002, s.Top());
  // The close command arrives while the window is still handling its own key, so the object must
  // last until that dispatch returns. By the end of the same pass it is gone and the target is
  // back at the top commander.
  doc->AddAttachment(new CloseOnCommandW);
  doc->Show();
  ASSERT_TRUE(doc->IsTarget());
  s.Key('w', 0x0D, cmdKey);
  s.Pump(1);
  EXPECT_EQ(LWindow::FindWindowByID(1002), nullptr);
  EXPECT_EQ(FrontWindow(), nullptr);
  EXPECT_TRUE(s.Top()->IsTarget());
}

TEST(Alerts, AreRecordedAndAnsweredAsScripted) {
  kit::TestSession s;
  // Answers are used in the order given, one for each alert.
  s.Answer(kAlertStdAlertCancelButton);
  s.Answer(kAlertStdAlertOKButton);
  EXPECT_EQ(ShowAlert(true), kAlertStdAlertCancelButton);
  EXPECT_EQ(ShowAlert(false), kAlertStdAlertOKButton);
  ASSERT_EQ(s.Alerts().size(), 2u);
  const kit::AlertRecord& a = s.Alerts()[0];
  EXPECT_EQ(a.type, kAlertCautionAlert);
  EXPECT_EQ(a.message, "Scanner failed");
  EXPECT_EQ(a.explanation, "Check cables");
  EXPECT_EQ(a.okText, "Retry");
  EXPECT_EQ(a.cancelText, "Cancel");
  EXPECT_EQ(a.answer, kAlertStdAlertCancelButton);
  EXPECT_EQ(s.Alerts()[1].cancelText, "");

  // An alert no one answers starves the test instead of hanging it.
  EXPECT_THROW(ShowAlert(true), kit::Starved);
  EXPECT_EQ(FrontWindow(), nullptr) << "the alert's window went with it";
}

TEST(Alerts, TheProductAnswersCancelOrElseTheDefaultAndSaysSo) {
  kit::TestSession s;
  kit::SetResponder(nullptr);
  testing::internal::CaptureStderr();
  // With a cancel button the alert answers Cancel, although Retry is the default; without one it
  // falls back to the default.
  EXPECT_EQ(ShowAlert(true), kAlertStdAlertCancelButton);
  EXPECT_EQ(ShowAlert(false), kAlertStdAlertOKButton);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("alert (caution): Scanner failed\n  Check cables\n  answered \"Cancel\""),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("answered \"Retry\""), std::string::npos) << said;
  // The record of alerts is kept even when no responder answers them.
  EXPECT_EQ(kit::Alerts().size(), 2u);
}

TEST(Alerts, TheFilterSeesTheAlertWindowInFront) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* doc = LWindow::CreateWindow(1002, s.Top());
  doc->Show();
  // Static because the filter is a plain function pointer: a lambda converts to one only if it
  // captures nothing, and statics can be used without capturing.
  static bool docWasActive;
  static WindowRef seen;
  static Str255 title;
  kit::SetAlertTitle("Quillect 7100R");
  AlertStdAlertParamRec p;
  GetStandardAlertDefaultParams(&p, 1);
  p.filterProc = [](DialogRef dialog, EventRecord* e, DialogItemIndex* item) -> Boolean {
    seen = GetDialogWindow(dialog);
    GetWTitle(seen, title);
    // Asked while the alert is up, when the document should have given way to it. The check after
    // the alert asks again and expects it active.
    docWasActive = LWindow::FindWindowByID(1002)->IsActive();
    UModalAlerts::ProcessModalEvent(*e);
    *item = kAlertStdAlertOKButton;
    // Returning true ends the alert with the item set above, so it closes only once its own window
    // is the front one.
    return seen == FrontWindow();
  };
  SInt16 item = 0;
  StandardAlert(kAlertNoteAlert, kMessage, nullptr, &p, &item);
  EXPECT_EQ(item, kAlertStdAlertOKButton) << "the filter closed it";
  EXPECT_NE(seen, nullptr);
  // Byte 0 of the Str255 holds the length and the text starts at byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "Quillect 7100R")
      << "a desktop names the alert's window";
  EXPECT_EQ(s.Alerts().back().title, "Quillect 7100R");
  EXPECT_FALSE(docWasActive);
  EXPECT_TRUE(doc->IsActive()) << "active again after the alert";
}

TEST(Starvation, PumpingWithNothingToDoEndsAfterTenThousandPasses) {
  kit::TestSession s;
  EXPECT_EQ(kit::StarvationLimit(), 10000);
  // One pass short of the limit, so nothing is thrown yet.
  s.Pump(9999);
  kit::Input::Key('k', 0);
  s.Pump(9999);  // an event in between starts the count again
  // One of the 9999 passes took the key, leaving 9998 idle ones since then; two more reach 10000.
  EXPECT_THROW(s.Pump(2), kit::Starved);
  // A limit of 0 turns the check off, so twice the usual number of idle passes goes through.
  kit::SetStarvationLimit(0);
  s.Pump(20000);
}
