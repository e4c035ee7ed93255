// The help-tag check that runs on every event in every driver window: one
// pass of CBalloon with the main window's 70-row table and the mouse
// resting, on a tagged button whose tag is up, and on an untagged pane
// inside an untagged view (every row missed at three levels).
#include <benchmark/benchmark.h>

#include "core/uikit/BalloonTables.h"
#include "core/uikit/CBalloon.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "platform/windowmgr/HelpTags.h"

namespace {

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

void RestingPass(benchmark::State& state, PaneIDT pane) {
  kit::RegisterKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  SInt16 texts = vx::OpenResourceFile(VX_CORE_RESOURCES, false);
  SInt16 file = vx::OpenResourceFile(VX_TAG_RESOURCES, false);
  if (texts <= 0 || file <= 0) {
    state.SkipWithError("the framework's resources or the test layouts are missing");
    return;
  }
  LWindow* window = LWindow::CreateWindow(2800, &top);
  window->Show();
  window->Activate();
  HMSetHelpTagsDisplayed(true);
  CBalloon* tags = SetBalloonHelp(window, sBalloonMain, kBalloonMainCount, nullptr);
  Rect r{0, 0, 0, 0};
  window->FindPaneByID(pane)->CalcPortFrameRect(r);
  Point p{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  window->PortToGlobalPoint(p);
  kit::Input::Samples({{p, false, 0, {}}});
  Button();
  // Every clock read a tick: the rest is over and the tag up before timing.
  vx::SetVirtualClock(true);
  EventRecord event{};
  for (int i = 0; i < 200; ++i) top.ExecuteAttachments(msg_Event, &event);
  bool shown = kit::ShownHelpTag().shown;
  for (auto _ : state) {
    benchmark::DoNotOptimize(top.ExecuteAttachments(msg_Event, &event));
  }
  state.counters["passes_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tag_shown"] = shown;
  vx::SetVirtualClock(false);
  CloseBalloonHelp(tags);
  delete window;
  CloseResFile(file);
  CloseResFile(texts);
  LCommander::SetTopCommander(nullptr);
}

void TaggedButton(benchmark::State& state) { RestingPass(state, Fcc("PrvB")); }
void UntaggedPane(benchmark::State& state) { RestingPass(state, Fcc("Inne")); }
BENCHMARK(TaggedButton)->Unit(benchmark::kMicrosecond);
BENCHMARK(UntaggedPane)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
