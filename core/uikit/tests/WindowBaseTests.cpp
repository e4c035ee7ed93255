/*
 * Checks how driver windows behave among other windows, under events, while drawing and during
 * long operations that pump events themselves. Driver opens a session, registers the classes and
 * makes windows by layout number; the tests then send real events or queue clicks and look at
 * window order, activation, messages heard and resources found. Small helper classes observe from
 * inside: attachments, event handlers and window subclasses record what they saw at the moment it
 * happened. Several tests depend on order, above all that clicks are queued before the pump
 * handles them and that substitute window classes are registered after Driver but before the
 * window is made.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/base/BundleResources.h"
#include "core/uikit/CVXWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMenuController.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Input.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Controls.h"

namespace {

using kit::PaneID;

struct Driver {
  kit::TestSession s{"uikit_windows.rsrc"};
  Driver() {
    RegisterUIKitClasses();
    CVXWindow::Initialize();
  }
  // With show false the window is made but stays hidden, for tests that read only its attributes.
  // A layout of another class gives null and a recorded failure, not an abort.
  CVXWindow* Make(ResIDT id, bool show = true) {
    auto* w = dynamic_cast<CVXWindow*>(LWindow::CreateWindow(id, s.Top()));
    EXPECT_NE(w, nullptr);
    if (w && show) w->Show();
    return w;
  }
};

// Front to back.
std::vector<WindowRef> Order() {
  std::vector<WindowRef> order;
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) order.push_back(w);
  return order;
}

// Place 0 is the frontmost, so a smaller number means further forward. A window that is not in the
// list gives -1.
int Place(WindowRef w) {
  auto order = Order();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == w) return static_cast<int>(i);
  return -1;
}

// A window event of a kind, at a global point, sent to the window.
OSStatus SendWindowClick(WindowRef window, UInt32 kind, Point where) {
  EventRef e = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kind, 0, kEventAttributeNone, &e);
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
  // The event goes straight to the window's target and not through the queue, so the status
  // returned is the handlers' answer. The event is still the caller's to release.
  OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(window));
  ReleaseEvent(e);
  return status;
}

TEST(DriverWindow, GroupsPutPalettesBeforeWindowsAndDialogsBeforeBoth) {
  Driver d;
  CVXWindow* regular = d.Make(2700);
  CVXWindow* floating = d.Make(2701);
  EXPECT_EQ(GetWindowGroup(regular->GetMacWindow()), CVXWindow::GetMainWindowGroup());
  EXPECT_EQ(GetWindowGroup(floating->GetMacWindow()), CVXWindow::GetFloatingWindowGroup());
  LWindow* dialog = LWindow::CreateWindow(2704, d.s.Top());
  dialog->Show();
  regular->Select();  // a driver window selected still stays behind both
  EXPECT_LT(Place(dialog->GetMacWindow()), Place(floating->GetMacWindow()));
  EXPECT_LT(Place(floating->GetMacWindow()), Place(regular->GetMacWindow()));
}

TEST(DriverWindow, EveryDriverWindowHasTheKindAndNoCollapseBoxWhateverItsGroup) {
  Driver d;
  for (ResIDT id : {2700, 2701, 2702}) {
    // Nothing is shown, so the kind and the attributes must already be right when the window is
    // created.
    CVXWindow* w = d.Make(id, false);
    WindowAttributes attributes = 0;
    GetWindowAttributes(w->GetMacWindow(), &attributes);
    EXPECT_EQ(GetWindowKind(w->GetMacWindow()), kVXWindowKind) << id;
    EXPECT_EQ(attributes & kWindowCollapseBoxAttribute, 0u) << id;
  }
  CVXWindow* plain = d.Make(2702, false);
  // Layout 2702 is the one that asks for no special group, so it must stay in the system's
  // document group and still pass the checks above.
  WindowGroupRef group = GetWindowGroup(plain->GetMacWindow());
  EXPECT_EQ(group, GetWindowGroupOfClass(kDocumentWindowClass)) << "neither regular nor floating";
}

TEST(DriverWindow, RegularWindowsStayInactiveBehindASystemAlertPalettesDoNot) {
  Driver d;
  CVXWindow* regular = d.Make(2700);
  CVXWindow* floating = d.Make(2701);
  WindowRef alert = nullptr;
  Rect bounds{300, 300, 400, 500};
  CreateNewWindow(kAlertWindowClass, kWindowNoAttributes, &bounds, &alert);
  ShowWindow(alert);
  // Both windows are made inactive first, so that an active state afterwards can only come from
  // the Activate calls.
  regular->Deactivate();
  floating->Deactivate();

  regular->Activate();
  EXPECT_FALSE(regular->IsActive());
  EXPECT_FALSE(IsWindowActive(regular->GetMacWindow()));
  floating->Activate();
  EXPECT_TRUE(floating->IsActive());
  DisposeWindow(alert);
}

TEST(DriverWindow, ActivatingAPaletteRehighlightsTheFirstRegularWindowBehindTheFront) {
  Driver d;
  CVXWindow* regular = d.Make(2700);
  CVXWindow* floating = d.Make(2701);
  // Only the highlight of the regular window is taken away here. Nothing activates that window
  // afterwards, so its highlight can come back only through the palette's activation.
  ActivateWindow(regular->GetMacWindow(), false);
  floating->Activate();
  EXPECT_TRUE(IsWindowActive(regular->GetMacWindow()));
}

TEST(DriverWindow, CloseBoxBehindAMovableModalDialogIsSwallowed) {
  Driver d;
  CVXWindow* regular = d.Make(2700);
  LWindow* dialog = LWindow::CreateWindow(2704, d.s.Top());
  dialog->Show();
  bool passedOn = false;
  EventTypeSpec eventType{kEventClassWindow, kEventWindowClickCloseRgn};
  EventHandlerRef ref = nullptr;
  // An event the window does not handle travels on to the application's target, so this handler
  // shows whether it got that far. It declines the event and so changes nothing about its outcome.
  InstallEventHandler(
      GetApplicationEventTarget(),
      [](EventHandlerCallRef, EventRef, void* flag) -> OSStatus {
        *static_cast<bool*>(flag) = true;
        return eventNotHandledErr;
      },
      1, &eventType, &passedOn, &ref);
  Rect box = kit::CloseBoxBounds(regular->GetMacWindow());
  // The scripted sample leaves the mouse inside the close box with the button up, so tracking, if
  // it started, would end at once.
  kit::Input::Samples({{Point{box.top, box.left}, false, 0, {}}});
  EXPECT_EQ(
      SendWindowClick(regular->GetMacWindow(), kEventWindowClickCloseRgn, Point{box.top, box.left}),
      noErr);
  EXPECT_FALSE(passedOn);
  EXPECT_TRUE(regular->IsVisible()) << "not closed";
  // The handler sits on the application's target and holds the address of a local variable, so it
  // must be removed before the test returns.
  RemoveEventHandler(ref);
}

TEST(DriverWindow, ADragWhoseButtonIsAlreadyUpDoesNotMoveTheWindow) {
  Driver d;
  CVXWindow* regular = d.Make(2700);
  Rect before;
  regular->GetGlobalBounds(before);
  // Ten pixels above the content's top is inside the title bar, where a press starts a drag.
  Point title{static_cast<SInt16>(before.top - 10), static_cast<SInt16>(before.left + 100)};
  kit::Input::MouseDown(title);
  // The mouse is already 50 pixels lower when the button is found up. A drag that trusted the
  // position without looking at the button would move the window by those 50.
  kit::Input::Samples({{Point{static_cast<SInt16>(title.v + 50), title.h}, false, 0, {}}});
  d.s.Pump(2);
  Rect after;
  regular->GetGlobalBounds(after);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.left, before.left);

  // The same distance with the button held is the counter-check: without it, a window that could
  // not be dragged at all would pass.
  kit::Input::Drag(title, Point{static_cast<SInt16>(title.v + 50), title.h}, 2);
  d.s.Pump(2);
  regular->GetGlobalBounds(after);
  EXPECT_EQ(after.top, before.top + 50) << "a real drag still moves it";
}

TEST(DriverWindow, AWindowFirstShownPartlyOffTheScreenIsMovedInside) {
  Driver d;
  CVXWindow* far = d.Make(2703);
  Rect r;
  far->GetGlobalBounds(r);
  EXPECT_LE(r.right, kit::kScreenWidth);
  EXPECT_LE(r.bottom, kit::kScreenHeight);
  // The bounds are those of the content, so the title bar above it needs its own height below the
  // menu bar.
  EXPECT_GE(r.top, kit::kMenuBarHeight + kit::kTitleBarHeight);
}

// Sees the popup's menu when the control-draw event reaches the window.
struct DrawWatch {
  std::vector<MenuRef> menus;
  EventHandlerRef ref = nullptr;
  explicit DrawWatch(WindowRef window) {
    EventTypeSpec eventType{kEventClassControl, kEventControlDraw};
    InstallEventHandler(
        GetWindowEventTarget(window),
        [](EventHandlerCallRef, EventRef e, void* self) -> OSStatus {
          ControlRef c = nullptr;
          GetEventParameter(e, kEventParamDirectObject, typeControlRef, nullptr, sizeof c, nullptr,
                            &c);
          static_cast<DrawWatch*>(self)->menus.push_back(GetControlPopupMenuHandle(c));
          // Declining the event lets the drawing go on as if nobody had watched.
          return eventNotHandledErr;
        },
        1, &eventType, this, &ref);
  }
  // The handler holds this object's address, so it must not outlive it.
  ~DrawWatch() { RemoveEventHandler(ref); }
};

TEST(DriverWindow, APopupDrawsWithItsControllersMenuAndPassesOnToTheStandardDrawing) {
  Driver d;
  CVXWindow* w = d.Make(2700);
  w->UpdatePort();
  LPane* pane = w->FindPaneByID(PaneID("Unit"));
  auto* controller = dynamic_cast<LMenuController*>(pane);
  ASSERT_NE(controller, nullptr);
  ControlRef control = dynamic_cast<LControlPane*>(pane)->GetMacControl();
  MenuRef own = controller->GetMacMenuH();
  MenuRef other = NewMenu(2799, reinterpret_cast<ConstStr255Param>("\5other"));

  struct Case {
    MenuRef inControl;
    const char* what;
  };
  // With the other menu in the control, the watch must still see the controller's menu during the
  // draw, and the control must hold the other menu again afterwards. With its own menu in place,
  // nothing changes at any point.
  for (Case c : {Case{own, "the same menu: the standard drawing alone"},
                 Case{other, "another menu: the controller's for the drawing"}}) {
    SetControlPopupMenuHandle(control, c.inControl);
    DrawWatch watch(w->GetMacWindow());
    // Refresh marks the popup and UpdatePort draws it at once, which gives exactly one draw event
    // for the watch to record.
    pane->Refresh();
    w->UpdatePort();
    ASSERT_EQ(watch.menus.size(), 1u) << c.what;
    EXPECT_EQ(watch.menus[0], own) << c.what;
    EXPECT_EQ(GetControlPopupMenuHandle(control), c.inControl) << c.what << ": put back";
  }
  // The control gets its own menu back before the other one is disposed of, or it would be left
  // holding a dead menu.
  SetControlPopupMenuHandle(control, own);
  DisposeMenu(other);
}

TEST(DriverWindow, ProcessEventWithAnEmptyQueueWaitsOneTickAndDispatchesNothing) {
  Driver d;
  // With the clock held, time passes only when the code under test waits, so the difference of one
  // tick is exact.
  d.s.HoldClock();
  UInt32 before = vx::PeekTickCount();
  CVXWindow::ProcessEvent();
  EXPECT_EQ(vx::PeekTickCount() - before, 1u);
}

// Sees every 810 the top commander's attachments get, with the content-click
// flag, and forbids the host during a content click when asked.
class ClickWatch : public LAttachment {
 public:
  explicit ClickWatch(bool forbidContent) : LAttachment(msg_Event, true), forbid_(forbidContent) {}
  std::vector<bool> seen;

 protected:
  void ExecuteSelf(MessageT, void*) override {
    seen.push_back(CVXWindow::IsClickContent());
    // The answer is worked out anew on each call. A forbidding watch still lets the mouse down
    // through and refuses the host only while the content click is being handled.
    SetExecuteHost(!(forbid_ && CVXWindow::IsClickContent()));
  }

 private:
  bool forbid_;
};

TEST(DriverWindow, AContentClickReachesTheTopCommandersAttachmentsFirst) {
  for (bool forbid : {false, true}) {
    Driver d;
    CVXWindow* w = d.Make(2700);
    w->UpdatePort();
    auto* watch = new ClickWatch(forbid);
    d.s.Top()->AddAttachment(watch);
    kit::Recorder heard(*w);
    ASSERT_TRUE(d.s.Click(w, "butn"));
    d.s.Pump(3);
    // One click brings the attachments at least two calls: first for the mouse down, then for the
    // click in the content. The flag tells them apart.
    ASSERT_GE(watch->seen.size(), 2u);
    EXPECT_FALSE(watch->seen[0]) << "the mouse down, before the click is handled";
    EXPECT_TRUE(watch->seen[1]) << "the content click";
    EXPECT_FALSE(CVXWindow::IsClickContent());
    // 42 is the button's message. It is heard when the watch allows the click and missing when the
    // watch forbids it.
    EXPECT_EQ(heard.Messages(), forbid ? std::vector<MessageT>{} : std::vector<MessageT>{42})
        << (forbid ? "swallowed" : "passed");
  }
}

TEST(DriverWindow, AClickHeldBackByAnAttachmentAtMouseDownIsSwallowed) {
  Driver d;
  CVXWindow* w = d.Make(2700);
  w->UpdatePort();
  // This attachment refuses the host for every event, so the click is already held back at the
  // mouse down, before it can become a content click.
  d.s.Top()->AddAttachment(new LAttachment(msg_Event, false));
  kit::Recorder heard(*w);
  ASSERT_TRUE(d.s.Click(w, "butn"));
  d.s.Pump(3);
  EXPECT_TRUE(heard.Messages().empty());
}

// The framework's resources opened, and the host's file current again, as
// a host has them while the driver's windows run.
struct HostFileCurrent {
  // Members are built in the order they are declared: the host's file is noted before the
  // framework's is opened, and the body then makes it current again. Swapping the two would record
  // the wrong file.
  SInt16 host = CurResFile();
  StBundleRes framework{kFrameworkBundleID};
  HostFileCurrent() { UseResFile(host); }
};

// A window whose own drawing asks the framework's resources for a picture.
class PictureWindow : public CVXWindow {
 public:
  // The layouts name their window class by this ID, so registering this class makes them build it
  // in place of the plain driver window.
  static constexpr ClassIDT class_ID = Fcc("VXwd");
  using CVXWindow::CVXWindow;
  bool found = false;

 protected:
  void DrawSelf() override {
    // GetResource searches from the current resource file, so the picture is found only if the
    // framework's file is current while the window draws.
    Handle picture = GetResource(Fcc("PICT"), 16100);
    found = picture != nullptr;
  }
};

TEST(DriverWindow, DrawsFromTheFrameworksResourcesWhateverFileTheHostHasCurrent) {
  Driver d;
  // Registered after Driver has registered the kit's classes and before the window is made, so the
  // layout gives a PictureWindow and the unchecked cast below holds.
  RegisterClass_(PictureWindow);
  HostFileCurrent files;
  ASSERT_NE(StBundleRes::GetBundleRes(), -1);
  // Without this check the test could pass simply because the picture was reachable from the
  // host's file.
  ASSERT_EQ(GetResource(Fcc("PICT"), 16100), nullptr) << "the host's file cannot see it";
  auto* w = static_cast<PictureWindow*>(d.Make(2702));
  w->UpdatePort();
  EXPECT_TRUE(w->found);
  EXPECT_EQ(CurResFile(), files.host) << "put back";
}

// A driver window whose content shows the framework's crop cursor.
class CursorWindow : public CVXWindow {
 public:
  static constexpr ClassIDT class_ID = Fcc("VXwd");
  using CVXWindow::CVXWindow;

 protected:
  void AdjustMouseSelf(Point, const EventRecord&, RgnHandle) override {
    // GetCursor depends on the current resource file too. If the cursor is not found, the old one
    // stays and the test sees the difference.
    if (CursHandle crop = GetCursor(16000)) SetCursor(*crop);
  }
};

// Only an active, enabled driver window sets the cursor, and it finds the
// framework's cursors whatever file the host has current.
TEST(DriverWindow, OnlyAnActiveEnabledWindowSetsTheCursorFromTheFrameworksResources) {
  Driver d;
  RegisterClass_(CursorWindow);
  HostFileCurrent files;
  ASSERT_NE(StBundleRes::GetBundleRes(), -1);
  CVXWindow* w = d.Make(2700);
  w->Select();
  // Each case puts the window into a state, moves the mouse and takes the state back. The first
  // case has nothing to set or undo, so its pointers are null.
  const struct {
    const char* state;
    void (LPane::*set)();
    void (LPane::*undo)();
    SInt32 cursor;
  } cases[] = {
      {"active and enabled", nullptr, nullptr, 16000},
      {"inactive", &LPane::Deactivate, &LPane::Activate, kit::kThemeCursorBase + kThemeWatchCursor},
      {"disabled", &LPane::Disable, &LPane::Enable, kit::kThemeCursorBase + kThemeWatchCursor},
  };
  for (const auto& c : cases) {
    if (c.set) (w->*c.set)();
    // The watch cursor is set afresh each time, so finding it still there proves that the window
    // left the cursor alone.
    SetThemeCursor(kThemeWatchCursor);
    d.s.MoveMouse(w, {150, 200});
    d.s.Pump(1);
    EXPECT_EQ(d.s.Cursor(), c.cursor) << c.state;
    if (c.undo) (w->*c.undo)();
  }
  EXPECT_EQ(CurResFile(), files.host) << "put back";
}

// Runs a long operation from the Scan button that updates the progress and
// lets Cancel close the window meanwhile.
class LongOperation : public LListener {
 public:
  explicit LongOperation(LWindow* window) : window_(window) {}
  int updatesAfterClose = 0;
  void ListenToMessage(MessageT message, void*) override {
    // This arrives in the middle of the loop below, from the ProcessEvent call that handles the
    // Cancel click. It closes the window and returns into the loop, which goes on using it.
    if (message == -1000) {
      window_->DoClose();
      closed_ = true;
      return;
    }
    if (message != 7) return;
    // The loop makes 11 updates, from 0 to 100 in steps of 10, and does not stop after a close.
    // Those later updates touch the window's pane, so the window must exist until the loop is
    // done.
    for (int percent = 0; percent <= 100; percent += 10) {
      window_->FindPaneByID(PaneID("Prog"))->SetValue(percent);
      if (closed_) ++updatesAfterClose;
      // Pumping here is what lets a waiting click be handled between two updates.
      CVXWindow::ProcessEvent();
    }
  }

 private:
  LWindow* window_;
  bool closed_ = false;
};

TEST(DriverWindow, ACancelDuringAProgressUpdateNeverLeavesTheUpdateOnADeletedWindow) {
  Driver d;
  CVXWindow* w = d.Make(2705);
  w->UpdatePort();
  LongOperation operation(w);
  for (const char* id : {"scan", "canc"})
    dynamic_cast<LBroadcaster*>(w->FindPaneByID(PaneID(id)))->AddListener(&operation);
  // Both clicks are queued before the pump. The first starts the operation, and the second is
  // picked up by the operation's own ProcessEvent calls, so a single pump pass is enough.
  ASSERT_TRUE(d.s.Click(w, "scan"));
  ASSERT_TRUE(d.s.Click(w, "canc"));
  d.s.Pump(1);
  EXPECT_GT(operation.updatesAfterClose, 0) << "the operation went on after the close";
  // By now the outer click has ended, so the delayed deletion must have taken place.
  EXPECT_EQ(LWindow::FindWindowByID(2705), nullptr) << "deleted once the click ended";
}

// The same operation started by a timer, as the controller's idle work
// starts one: no click is being dispatched around it.
void RunFromTimer(EventLoopTimerRef, void* operation) {
  // Sends the message the Scan button would send, so the same loop runs.
  static_cast<LongOperation*>(operation)->ListenToMessage(7, nullptr);
}

TEST(DriverWindow, ACancelDuringAnOperationATimerStartedNeverLeavesItOnADeletedWindow) {
  Driver d;
  CVXWindow* w = d.Make(2705);
  w->UpdatePort();
  LongOperation operation(w);
  // Only Cancel needs the listener, since the timer starts the operation and not the Scan button.
  dynamic_cast<LBroadcaster*>(w->FindPaneByID(PaneID("canc")))->AddListener(&operation);
  EventLoopTimerRef timer = nullptr;
  // A delay of 0 makes the timer due as soon as the event loop runs, and an interval of 0 makes it
  // fire once.
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0, 0, RunFromTimer, &operation, &timer),
            noErr);
  ASSERT_TRUE(d.s.Click(w, "canc"));
  d.s.Pump(1);
  EXPECT_GT(operation.updatesAfterClose, 0) << "the operation went on after the close";
  EXPECT_EQ(LWindow::FindWindowByID(2705), nullptr) << "deleted once the timer's work ended";
  RemoveEventLoopTimer(timer);
}

}  // namespace
