// Handler objects bound to member functions, and the control-draw and
// control-track events that panes with controls go through.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/TEventHandler.h"
#include "platform/events/CarbonEvents.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

// A window's part that answers as it is told and writes down what it saw.
struct Listener {
  std::string name;
  // Passes events on unless a test changes it. The log is a bare pointer that Handle uses
  // unchecked, so it must be set before an event arrives.
  OSStatus answer = eventNotHandledErr;
  bool callNext = false;
  std::vector<std::string>* log = nullptr;

  OSStatus Handle(EventHandlerCallRef call, EventRef event) {
    // The name goes in before the call to the next handler and the status after it, so the log
    // shows which handlers ran inside this one.
    log->push_back(name);
    if (callNext) {
      OSStatus rest = CallNextEventHandler(call, event);
      log->push_back(name + " after " + std::to_string(rest));
    }
    // Its own answer stands whatever the rest of the chain returned; that status goes only into
    // the log.
    return answer;
  }
};

// Sends straight to the window's target, past the queue and the pump, so the handlers have run
// when this returns. The event is created here and released here.
OSStatus SendMouseDown(WindowRef window) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseDown, 0, kEventAttributeNone, &e);
  // Outside every window, so the standard handling does nothing.
  Point where{890, 5};
  SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
  OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(window));
  ReleaseEvent(e);
  return status;
}

// Counts the draws of a pane (the kit sends 811 just before DrawSelf).
class DrawCounter : public LAttachment {
 public:
  // Listens for the draw message alone, so one log entry stands for one draw of the pane it is
  // attached to.
  explicit DrawCounter(std::vector<std::string>* log) : LAttachment(msg_DrawOrPrint), log_(log) {}
  void ExecuteSelf(MessageT, void*) override { log_->push_back("drawn"); }

 private:
  std::vector<std::string>* log_;
};

}  // namespace

TEST(TEventHandler, NewestRunsFirstAndTheOlderOnlyWhenPassedOn) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* w = LWindow::CreateWindow(1002, s.Top());
  std::vector<std::string> log;
  Listener older{"older", noErr, false, &log}, newer{"newer", eventNotHandledErr, false, &log};
  EventTargetRef target = GetWindowEventTarget(w->GetMacWindow());
  // Installed before second, which makes it the older of the two. Both are bound to the listeners
  // by address, so a later change to newer.answer takes effect without installing again.
  TEventHandler<Listener> first(target, &older, &Listener::Handle, kEventClassMouse,
                                kEventMouseDown);
  // Held by pointer so that the test can destroy this handler partway through while first stays
  // installed.
  auto second = std::make_unique<TEventHandler<Listener>>(target, &newer, &Listener::Handle,
                                                          kEventClassMouse, kEventMouseDown);

  // The newer one answered "not handled", so this noErr is the older one's.
  EXPECT_EQ(SendMouseDown(w->GetMacWindow()), noErr);
  EXPECT_EQ(log, (std::vector<std::string>{"newer", "older"})) << "-9874 passes it on";

  log.clear();
  newer.answer = noErr;
  EXPECT_EQ(SendMouseDown(w->GetMacWindow()), noErr);
  EXPECT_EQ(log, std::vector<std::string>{"newer"}) << "a handled event stops there";

  log.clear();
  // The newer one still answers noErr, which alone would keep the older from running. It runs here
  // because it is called from inside, and the 0 is its noErr.
  newer.callNext = true;
  SendMouseDown(w->GetMacWindow());
  EXPECT_EQ(log, (std::vector<std::string>{"newer", "older", "newer after 0"}));

  log.clear();
  second.reset();
  SendMouseDown(w->GetMacWindow());
  EXPECT_EQ(log, std::vector<std::string>{"older"}) << "a destroyed handler object is removed";

  log.clear();
  first.Remove();
  EXPECT_EQ(first.GetSysEventHandler(), nullptr);
  EXPECT_EQ(SendMouseDown(w->GetMacWindow()), noErr) << "the standard handling remains";
  EXPECT_TRUE(log.empty());
  // There is no object to call the member function on, so Install throws instead of leaving a
  // handler that would fail at the first event.
  EXPECT_THROW(first.Install(target, nullptr, &Listener::Handle, kEventClassMouse, 1), LException);
}

TEST(ControlEvents, DrawingGoesThroughTheControlsHandlers) {
  kit::TestSession s{"kit_tests.rsrc"};
  // A push button's control object and a popup's.
  const struct {
    ResIDT layout;
    const char* pane;
  } cases[] = {{1001, "Yes "}, {1100, "Unit"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pane);
    LWindow* w = LWindow::CreateWindow(k.layout, s.Top());
    w->Show();
    auto* shown = dynamic_cast<LControlPane*>(w->FindPaneByID(PaneID(k.pane)));
    ASSERT_NE(shown, nullptr);
    ControlRef control = shown->GetMacControl();
    ASSERT_NE(control, nullptr);
    std::vector<std::string> log;
    // The counter keeps a bare pointer to log, so the window and its panes are deleted while log
    // is still in scope.
    shown->AddAttachment(new DrawCounter(&log));

    // As a window's control handler does: while its flag is set the kit draws.
    struct Drawer {
      LPane* pane;
      std::vector<std::string>* log;
      // Drawing the pane from inside the handler sends the same draw event to the handler again.
      // The flag makes that second entry step aside for the standard drawing; without it the two
      // would call each other without end.
      bool drawing = false;
      OSStatus ControlDraw(EventHandlerCallRef, EventRef event) {
        ControlRef c = nullptr;
        // If the event names no control, c stays null and the handler answers "not handled"
        // instead of drawing.
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof c,
                          nullptr, &c);
        log->push_back(drawing ? "handler passes" : "handler draws");
        if (drawing || !c) return eventNotHandledErr;
        drawing = true;
        pane->Draw(nullptr);
        drawing = false;
        // Ends the outer event here. Passing it on would let the standard handling draw the pane a
        // second time.
        return noErr;
      }
    } drawer{shown, &log};
    TEventHandler<Drawer> handler(GetControlEventTarget(control), &drawer, &Drawer::ControlDraw,
                                  kEventClassControl, kEventControlDraw);
    shown->Draw(nullptr);
    // Draw enters the handler, which sets the flag and draws again. The second entry passes the
    // event on, and the standard handling then draws.
    EXPECT_EQ(log, (std::vector<std::string>{"handler draws", "handler passes", "drawn"}))
        << "drawn once, by the standard handling inside the handler";

    // A handler that takes the event leaves the drawing out; one that passes
    // it lets the standard drawing run.
    struct Taker {
      OSStatus answer;
      OSStatus Take(EventHandlerCallRef, EventRef) { return answer; }
    } taker{noErr};
    // Installed last, so it runs before the Drawer. Its noErr stops the event there, and the log
    // stays without even "handler draws".
    TEventHandler<Taker> newest(GetControlEventTarget(control), &taker, &Taker::Take,
                                kEventClassControl, kEventControlDraw);
    log.clear();
    // Refresh puts the window's contents in the update and UpdatePort draws them at once, so no
    // pump pass is needed.
    w->Refresh();
    w->UpdatePort();
    EXPECT_TRUE(log.empty());
    taker.answer = eventNotHandledErr;
    newest.Remove();
    handler.Remove();
    w->Refresh();
    w->UpdatePort();
    EXPECT_EQ(log, std::vector<std::string>{"drawn"});

    // A draw event sent to the control object by anyone draws the pane.
    log.clear();
    EventRef e = nullptr;
    // Built by hand with nothing but the control as its direct object, and sent without going
    // through the pane's Draw.
    CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, kEventAttributeNone, &e);
    SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof control, &control);
    EXPECT_EQ(SendEventToEventTarget(e, GetControlEventTarget(control)), noErr);
    ReleaseEvent(e);
    EXPECT_EQ(log, std::vector<std::string>{"drawn"});
    delete w;
  }
}

TEST(ControlEvents, AClickIsTrackedThroughTheControlsHandlers) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1001, s.Top());
  w->Show();
  auto* yes = dynamic_cast<LControlPane*>(w->FindPaneByID(PaneID("Yes ")));
  ASSERT_NE(yes, nullptr);
  kit::Recorder heard(*w);
  struct Tracker {
    OSStatus answer = eventNotHandledErr;
    bool callNext = false;
    std::vector<ControlPartCode> parts;
    OSStatus Track(EventHandlerCallRef call, EventRef event) {
      // Starts at -1 so that an event without a part would show up in the list as a wrong entry.
      ControlPartCode part = -1;
      GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part,
                        nullptr, &part);
      parts.push_back(part);
      // Returns the status of the rest of the chain, so with callNext set the answer field plays
      // no part.
      if (callNext) return CallNextEventHandler(call, event);
      return answer;
    }
  } tracker;
  TEventHandler<Tracker> handler(GetControlEventTarget(yes->GetMacControl()), &tracker,
                                 &Tracker::Track, kEventClassControl, kEventControlTrack);

  ASSERT_TRUE(s.Click(w, "Yes "));
  s.Pump(1);
  // One entry: the click sends a single track event, and it names the button part.
  EXPECT_EQ(tracker.parts, std::vector<ControlPartCode>{kControlButtonPart});
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("Yes ")}) << "passed on: tracked";

  heard.Clear();
  tracker.answer = noErr;
  ASSERT_TRUE(s.Click(w, "Yes "));
  s.Pump(1);
  EXPECT_TRUE(heard.Messages().empty()) << "taken by the handler: not tracked";

  // The answer is still noErr from the step before. The button works again because the handler now
  // runs the standard tracking itself and returns its result.
  tracker.callNext = true;
  ASSERT_TRUE(s.Click(w, "Yes "));
  s.Pump(1);
  EXPECT_EQ(heard.Messages(), std::vector<MessageT>{Fcc("Yes ")});
}

// A window closed while an event naming it waits in the queue (a desktop
// close handled at the start of a pass, before the queue is read) takes the
// event with it: the pass must not dispatch to the gone window.
TEST(WindowEvents, AClosedWindowTakesTheQueuedEventsThatNameIt) {
  kit::TestSession s;
  WindowRef kept = nullptr, closed = nullptr;
  Rect bounds{50, 50, 150, 250};
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &kept), noErr);
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &closed), noErr);
  // The closed window's event is posted first. Were it left behind, it would be the first one
  // received below, and the check on the name would fail.
  for (WindowRef w : {closed, kept}) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowActivated, 0, kEventAttributeNone, &e);
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
    // The queue holds its own reference to the event, so the one from CreateEvent is released
    // right after posting.
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
  }
  // Disposed of while both events are still unread, which is the case under test.
  DisposeWindow(closed);
  EventRef left = nullptr;
  ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &left), noErr);
  // Null to begin with, so an event without a window parameter cannot pass for the kept window's.
  WindowRef named = nullptr;
  GetEventParameter(left, kEventParamDirectObject, typeWindowRef, nullptr, sizeof named, nullptr,
                    &named);
  EXPECT_EQ(named, kept) << "the kept window's event stays";
  ReleaseEvent(left);
  // A second receive without waiting finds nothing: one event went with its window and the other
  // was taken above.
  EXPECT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &left), eventLoopTimedOutErr);
  DisposeWindow(kept);
}
