// Events: the pump's order, handler stacks, the dispatcher's attachments,
// the one queue, the mouse timeline and timers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classlib/LEventDispatcher.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LStdControls.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/events/Pump.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"

using kit::PaneID;

namespace {

// Shared by the helpers below and by the tests that use them. Entries outlast a test, so each of
// those tests clears it before the steps it checks.
std::vector<std::string> gLog;

class Periodical : public LPeriodical {
 public:
  explicit Periodical(const char* name) : name_(name) {}
  // Serves as both repeater and idler. The entry tells whether the pass brought an event or found
  // nothing.
  void SpendTime(const EventRecord& e) override {
    gLog.push_back(name_ + (e.what == nullEvent ? " null" : " event"));
  }

 private:
  std::string name_;
};

class LoggingWindow : public LWindow {
 public:
  using LWindow::LWindow;
  void Draw(RgnHandle r) override {
    // Logged before the real drawing, so the entry marks where in the pass the update began.
    gLog.push_back("update");
    LWindow::Draw(r);
  }
};

void TimerProc(EventLoopTimerRef, void* name) { gLog.push_back(static_cast<const char*>(name)); }

// Handed to the handlers as a bare pointer, so it must stay alive while they are installed. A test
// can change the answer between clicks without installing again.
struct HandlerTag {
  const char* name;
  OSStatus answer;
  bool callNext;
};

OSStatus Handler(EventHandlerCallRef call, EventRef event, void* data) {
  auto* tag = static_cast<HandlerTag*>(data);
  gLog.push_back(tag->name);
  if (tag->callNext) {
    OSStatus rest = CallNextEventHandler(call, event);
    gLog.push_back(std::string(tag->name) + " after next " + std::to_string(rest));
  }
  // Answers as told even after the rest of the chain has handled the event, which lets a test see
  // what a late "not handled" does.
  return tag->answer;
}

class EventLogAttachment : public LAttachment {
 public:
  // With passOn false the attachment still sees the event, but the dispatcher goes no further with
  // it.
  explicit EventLogAttachment(Boolean passOn) : LAttachment(msg_Event, passOn) {}

 protected:
  void ExecuteSelf(MessageT, void* param) override {
    gLog.push_back("810 what " + std::to_string(static_cast<EventRecord*>(param)->what));
  }
};

class KeyLog : public LCommander {
 public:
  explicit KeyLog(LCommander* super) : LCommander(super) {}
  Boolean HandleKeyPress(const EventRecord& e) override {
    // The low byte of a key event's message is the character.
    gLog.push_back(std::string("key ") + static_cast<char>(e.message & 0xFF));
    return true;
  }
};

}  // namespace

TEST(Pump, FiresTimersThenOneEventThenRepeatersIdlersAndUpdates) {
  kit::TestSession s;
  gLog.clear();
  Periodical repeater("repeater"), idler("idler");
  repeater.StartRepeating();
  idler.StartIdling();
  EventLoopTimerRef timer;
  // Due at once and then every millisecond, so it is ready again by each of the passes below.
  InstallEventLoopTimer(GetMainEventLoop(), 0, kEventDurationMillisecond, &TimerProc,
                        const_cast<char*>("timer"), &timer);
  LCommander::SetDefaultCommander(s.Top());
  auto* w = new LoggingWindow(kDocumentWindowClass, windAttr_Regular | windAttr_Targetable,
                              {100, 100, 200, 200});
  w->Show();
  auto* keys = new KeyLog(w);
  // Makes keys the target, so the key-downs go to it.
  LCommander::SwitchTarget(keys);
  // Two keys are queued before the first pass to show that a pass takes only one of them.
  kit::Input::Key('a', 0);
  kit::Input::Key('b', 0);

  s.Pump(1);
  // The b is still queued. The idler is absent because this pass had an event, and the repeater
  // runs all the same.
  EXPECT_EQ(gLog, (std::vector<std::string>{"timer", "key a", "repeater event", "update"}));
  gLog.clear();
  s.Pump(2);
  // The first of these passes takes b. The second finds the queue empty, so the repeater gets a
  // null event and the idler has its turn. There is no second update, as nothing was refreshed.
  EXPECT_EQ(gLog, (std::vector<std::string>{"timer", "key b", "repeater event", "timer",
                                            "repeater null", "idler null"}));
  // A one-shot timer, and one waiting until rescheduled.
  RemoveEventLoopTimer(timer);
  // An interval of 0 means it fires once: three passes give one entry.
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0, &TimerProc, const_cast<char*>("once"), &timer);
  EventLoopTimerRef later;
  // With a first fire time of forever it stays installed but silent until it is given a time.
  InstallEventLoopTimer(GetMainEventLoop(), kEventDurationForever, 0, &TimerProc,
                        const_cast<char*>("later"), &later);
  // Both are stopped so that the entries that follow can come from the timers alone.
  repeater.StopRepeating();
  idler.StopIdling();
  gLog.clear();
  s.Pump(3);
  EXPECT_EQ(gLog, std::vector<std::string>{"once"});
  // Five ticks ahead, at 60 ticks to the second. Four ticks must not reach it, and two more go
  // past it.
  SetEventLoopTimerNextFireTime(later, 5 * kEventDurationSecond / 60);
  gLog.clear();
  s.PumpTicks(4);
  EXPECT_TRUE(gLog.empty());
  s.PumpTicks(2);
  EXPECT_EQ(gLog, std::vector<std::string>{"later"});
}

TEST(HeldClock, PumpTicksStepsTimeExactly) {
  kit::TestSession s;
  s.HoldClock();
  EventLoopTimerRef timer;
  // One second is 60 ticks: still waiting after 59 and due on the next.
  InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond, 0, &TimerProc,
                        const_cast<char*>("second"), &timer);
  UInt32 start = TickCount();
  s.Pump(5);
  EXPECT_EQ(TickCount(), start) << "pump passes read the clock without moving it";
  gLog.clear();
  s.PumpTicks(59);
  EXPECT_EQ(vx::PeekTickCount(), start + 59);
  EXPECT_TRUE(gLog.empty()) << "a 60-tick wait is still pending";
  s.PumpTicks(1);
  EXPECT_EQ(gLog, std::vector<std::string>{"second"});
  // Waits still move a held clock, by their length.
  EventRecord e;
  // The 60 ticks pumped and this wait of 20 make 80. The half second below adds 30 more, which
  // gives 110.
  WaitNextEvent(everyEvent, &e, 20, nullptr);
  EXPECT_EQ(vx::PeekTickCount(), start + 80);
  EXPECT_EQ(ReceiveNextEvent(0, nullptr, 0.5, true, nullptr), eventLoopTimedOutErr);
  EXPECT_EQ(vx::PeekTickCount(), start + 110);
}

TEST(HandlerStacks, ControlThenWindowThenApplicationNewestFirst) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  auto* yes = dynamic_cast<LControlPane*>(w->FindPaneByID(PaneID("Yes ")));
  ASSERT_NE(yes->GetMacControl(), nullptr);
  EventTypeSpec mouseDownSpec{kEventClassMouse, kEventMouseDown};
  // Only winNewer calls the next handler itself. All four answer "not handled", so without help
  // from any of them the event runs down the whole chain.
  HandlerTag app{"app", eventNotHandledErr, false}, win{"window", eventNotHandledErr, false},
      winNewer{"window newer", eventNotHandledErr, true},
      control{"control", eventNotHandledErr, false};
  EventHandlerRef appRef, winRef, newerRef, controlRef;
  InstallEventHandler(GetApplicationEventTarget(), &Handler, 1, &mouseDownSpec, &app, &appRef);
  InstallEventHandler(GetWindowEventTarget(w->GetMacWindow()), &Handler, 1, &mouseDownSpec, &win,
                      &winRef);
  // Goes on the same window target after win, so it is the newer one and runs first.
  InstallEventHandler(GetWindowEventTarget(w->GetMacWindow()), &Handler, 1, &mouseDownSpec,
                      &winNewer, &newerRef);
  InstallEventHandler(GetControlEventTarget(yes->GetMacControl()), &Handler, 1, &mouseDownSpec,
                      &control, &controlRef);
  kit::Recorder heard(*w);
  gLog.clear();
  s.Click(w, "Yes ");
  s.Pump(1);
  // The newer window handler called the rest of the chain (which ended in
  // the standard handling: the click) and then answered "not handled".
  EXPECT_EQ(gLog, (std::vector<std::string>{"control", "window newer", "window", "app",
                                            "window newer after next 0"}));
  // Just one message, though the newer handler answered "not handled" after the chain had run.
  // That late answer must not send the event round again, or the button would be pressed twice.
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("Yes ")});

  // A handler that takes the event stops it: no click.
  win.answer = noErr;
  // Leaves win as the only handler on the window, and its noErr now ends the event before the
  // application's handler or the standard click.
  RemoveEventHandler(newerRef);
  s.Pump(1);  // the mouse-up of the first click
  heard.Clear();
  gLog.clear();
  s.Click(w, "Yes ");
  s.Pump(1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"control", "window"}));
  EXPECT_TRUE(heard.Messages().empty());
  // The reference was already removed above, and a second removal is refused with an error.
  EXPECT_EQ(RemoveEventHandler(newerRef), paramErr);
}

TEST(Dispatcher, AttachmentsSeeTheEventFirstAndMaySwallowIt) {
  kit::TestSession s;
  LEventDispatcher dispatcher;
  // Constructing a dispatcher makes it the current one.
  EXPECT_EQ(LEventDispatcher::GetCurrentEventDispatcher(), &dispatcher);
  auto* keys = new KeyLog(s.Top());
  LCommander::SwitchTarget(keys);
  auto* att = new EventLogAttachment(true);
  dispatcher.AddAttachment(att);
  EventRecord e{};
  e.what = keyDown;
  e.message = 'q';
  gLog.clear();
  // Given to the dispatcher directly, so neither the queue nor the pump is involved.
  dispatcher.DispatchEvent(e);
  att->SetExecuteHost(false);
  dispatcher.DispatchEvent(e);
  // The first dispatch reaches the attachment and then the target. The second stops at the
  // attachment, so no second "key q" follows. The 3 is keyDown.
  EXPECT_EQ(gLog, (std::vector<std::string>{"810 what 3", "key q", "810 what 3"}));
}

TEST(EventQueue, EachEventIsConsumedOnceWhicheverWayItIsTaken) {
  kit::TestSession s;
  kit::Input::Key('x', 7, cmdKey);
  kit::Input::MouseUp({300, 300});
  kit::Input::Key('y', 0);
  EventRecord e;
  ASSERT_TRUE(EventAvail(keyDownMask, &e));
  // The character is in the low byte and the key code in the one above it: 0x78 for x with code 7
  // gives 0x778.
  EXPECT_EQ(e.message, 'x' | (7u << 8));
  EXPECT_EQ(e.modifiers, cmdKey);
  // The x is still queued because EventAvail only looks. As the first event it is also a stop
  // event, so nothing is flushed.
  FlushEvents(mUpMask, keyDownMask);  // stops at the first key: the mouse-up stays
  EventRef ref = nullptr;
  // Takes the x through the Carbon call. The mouse-up that WaitNextEvent finds next shows that
  // both ways read the same queue.
  ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &ref), noErr);
  EXPECT_EQ(GetEventClass(ref), kEventClassKeyboard);
  ReleaseEvent(ref);
  ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 0, nullptr));
  EXPECT_EQ(e.what, mouseUp);
  // In this record a set btnState bit means that the button is up.
  EXPECT_TRUE(e.modifiers & btnState);
  // Clears the y, which is still waiting, so that the timed waits below start with nothing queued.
  FlushEvents(everyEvent, 0);
  EXPECT_FALSE(EventAvail(everyEvent, &e));

  // Waiting with nothing queued lets the clock run for the wait.
  UInt32 before = vx::PeekTickCount();
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 30, nullptr));
  EXPECT_EQ(e.what, nullEvent);
  EXPECT_GE(vx::PeekTickCount() - before, 30u);
  before = vx::PeekTickCount();
  EXPECT_EQ(ReceiveNextEvent(0, nullptr, 0.001, true, &ref), eventLoopTimedOutErr);
  EXPECT_EQ(vx::PeekTickCount() - before, 1u) << "a millisecond rounds up to a tick";
  // With nothing queued, an endless wait could never be satisfied, so the kit throws instead of
  // hanging.
  EXPECT_THROW(ReceiveNextEvent(0, nullptr, kEventDurationForever, true, &ref), kit::Starved);
}

TEST(MouseTimeline, StillDownStepsAndEndsWithTheButtonUp) {
  kit::TestSession s;
  kit::Input::MouseDown({200, 200});
  // Each sample is a point (v before h), the button, the modifiers and the keys held. The key is
  // down in the first sample alone and the shift modifier is set in the second alone.
  kit::Input::Samples({{{200, 210}, true, 0, {0x38}}, {{200, 220}, true, shiftKey, {}}});
  EventRecord e;
  ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
  int passes = 0;
  KeyMap keys;
  // Each call moves on by one sample: h 210, then h 220, then no more, which releases the button
  // and ends the loop.
  while (StillDown()) {
    if (++passes == 1) {
      GetKeys(keys);
      // Key 0x38 is bit 0 of byte 7, as 0x38 / 8 is 7 with nothing over. It has to be read in the
      // first pass, since the second sample no longer holds it.
      EXPECT_TRUE(reinterpret_cast<UInt8*>(keys)[0x38 >> 3] & (1 << (0x38 & 7)));
    }
  }
  EXPECT_EQ(passes, 2) << "two samples down, then the button is up";
  // The release keeps the modifiers and the position of the last sample, as the mouse-up below
  // also shows with h 220.
  EXPECT_EQ(GetCurrentKeyModifiers(), shiftKey);
  Point p;
  GetMouse(&p);  // the screen's port: global
  EXPECT_EQ(p.h, 220);
  ASSERT_TRUE(WaitNextEvent(mUpMask, &e, 0, nullptr)) << "the release queued a mouse-up";
  EXPECT_EQ(e.where.h, 220);
  EXPECT_FALSE(Button());

  // WaitMouseUp takes the release itself.
  kit::Input::Click({300, 300});
  ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
  // True while the button is down, then false once it is up. The second call also removes the
  // mouse-up, so none is left to find.
  EXPECT_TRUE(WaitMouseUp());
  EXPECT_FALSE(WaitMouseUp());
  EXPECT_FALSE(EventAvail(mUpMask, &e));

  // A mouse-down taken later skips samples no one read of earlier ones.
  kit::Input::Click({10, 10});
  kit::Input::Click({400, 400});
  // Drops the two mouse-downs without anyone polling their clicks, so their releases are still
  // ahead on the timeline when the third press is taken.
  FlushEvents(mDownMask, 0);
  kit::Input::MouseDown({500, 500});
  kit::Input::Samples({{{500, 505}, true, 0, {}}});
  ASSERT_TRUE(WaitNextEvent(mDownMask, &e, 0, nullptr));
  EXPECT_TRUE(StillDown());
  GetMouse(&p);
  // The first StillDown must land on the third press's own sample at h 505, not on something left
  // from the clicks at 10 or 400.
  EXPECT_EQ(p.h, 505);
  EXPECT_FALSE(StillDown());
}
