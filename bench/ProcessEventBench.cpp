// The one-event pump that long operations (scans, previews) call between
// rows: CVXWindow::ProcessEvent with an empty queue, and with one click on a
// button of a driver window (its mouse-down tracks the button and broadcasts;
// the mouse-up the release queues takes a second call).
//
// On the virtual clock the one-tick wait costs nothing, so the time is the
// call's own. On the real clock the wall time holds the wait and the CPU time
// what the call itself costs.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/uikit/CVXWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Input.h"
#include "platform/events/Session.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"

namespace {

// Counts the button's broadcasts: each timed click must press it.
class Presses : public LListener {
 public:
  long count = 0;
  void ListenToMessage(MessageT, void*) override { ++count; }
};

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

// The settings window of the test layouts, shown and drawn once.
struct DriverWindow {
  QuietTop top;
  Presses presses;
  SInt16 file = -1;
  LWindow* window = nullptr;
  Point button{0, 0};  // the Scan button's centre, global

  bool Open() {
    kit::RegisterKitClasses();
    RegisterUIKitClasses();
    LCommander::SetTopCommander(&top);
    CVXWindow::Initialize();
    file = vx::OpenResourceFile(VX_WINDOW_RESOURCES, false);
    if (file <= 0) return false;
    window = LWindow::CreateWindow(2730, &top);
    if (!window) return false;
    window->Show();
    window->Select();
    window->UpdatePort();
    Rect r{0, 0, 0, 0};
    LPane* scan = window->FindPaneByID(Fcc("butn"));
    dynamic_cast<LBroadcaster*>(scan)->AddListener(&presses);
    scan->CalcPortFrameRect(r);
    button = Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    window->PortToGlobalPoint(button);
    return true;
  }
  ~DriverWindow() {
    delete window;
    if (file > 0) CloseResFile(file);
    CVXWindow::Terminate();
    LCommander::SetTopCommander(nullptr);
  }
};

void EmptyQueue(benchmark::State& state, bool virtualClock) {
  DriverWindow d;
  if (!d.Open()) {
    state.SkipWithError("the test layouts are missing");
    return;
  }
  vx::SetVirtualClock(virtualClock);
  UInt32 before = vx::PeekTickCount();
  for (auto _ : state) CVXWindow::ProcessEvent();
  state.counters["ticks_per_call"] =
      double(vx::PeekTickCount() - before) / double(std::max<int64_t>(1, state.iterations()));
  vx::SetVirtualClock(false);
}

// The wait alone, to tell it from the call on the real clock.
void OneTickWait(benchmark::State& state) {
  vx::SetVirtualClock(false);
  for (auto _ : state) Delay(1, nullptr);
}

void EmptyQueueVirtualClock(benchmark::State& state) { EmptyQueue(state, true); }
void EmptyQueueRealClock(benchmark::State& state) { EmptyQueue(state, false); }

void OneClick(benchmark::State& state) {
  DriverWindow d;
  if (!d.Open()) {
    state.SkipWithError("the test layouts are missing");
    return;
  }
  vx::SetVirtualClock(true);
  size_t left = 0;
  for (auto _ : state) {
    kit::Input::Click(d.button);
    CVXWindow::ProcessEvent();  // the mouse-down: tracks and broadcasts
    CVXWindow::ProcessEvent();  // the mouse-up
    left += kit::TheSession().queue.size();
  }
  state.counters["events_left"] = double(left);
  state.counters["presses_per_click"] =
      double(d.presses.count) / double(std::max<int64_t>(1, state.iterations()));
  vx::SetVirtualClock(false);
}

BENCHMARK(OneTickWait)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyQueueVirtualClock)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyQueueRealClock)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneClick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
