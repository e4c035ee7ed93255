// The flat buttons' hover check, which runs as a repeater on every pump pass
// (about every millisecond): one pass over a toolbar of twenty buttons with
// the mouse still, away from them and resting over one (its bevel already
// drawn), in microseconds. Nothing is redrawn while the mouse stays.
#include <benchmark/benchmark.h>

#include "core/uikit/CFlatButton.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/quickdraw/Ports.h"
#include "platform/resources/Resources.h"

namespace {

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

constexpr int kButtons = 20;

// 'Tb00' to 'Tb19'.
PaneIDT ButtonID(int k) { return PaneIDT(Fcc("Tb00") + ((k / 10) << 8) + k % 10); }

// The pass with the mouse at a point of the toolbar window's port.
void StillPass(benchmark::State& state, Point where) {
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  SInt16 file = vx::OpenResourceFile(VX_TOOLBAR_RESOURCES, false);
  if (file <= 0) {
    state.SkipWithError("the test layouts are missing");
    return;
  }
  {
    CIconDB icons(Fcc("UIof"), file);
    const long ids[] = {2900, 2901};
    icons.RegisterIcons(2, ids);
    LWindow* window = LWindow::CreateWindow(2823, &top);
    window->Show();
    window->Activate();
    for (int k = 0; k < kButtons; ++k) UIcons::SetIcon(window, ButtonID(k), 2900);
    window->UpdatePort();

    EventRecord event{};
    event.what = nullEvent;
    event.where = where;
    window->PortToGlobalPoint(event.where);
    LPeriodical::DevoteTimeToRepeaters(event);  // the hover, if any, drawn before timing
    int hovering = 0;
    for (int k = 0; k < kButtons; ++k)
      hovering += static_cast<CFlatButton*>(window->FindPaneByID(ButtonID(k)))->IsHovering();
    const int drawsBefore = kit::GetPortCounts(window->GetMacPort()).draws;
    for (auto _ : state) LPeriodical::DevoteTimeToRepeaters(event);
    state.counters["passes_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hovering"] = hovering;
    state.counters["redraws"] = kit::GetPortCounts(window->GetMacPort()).draws - drawsBefore;
    delete window;
  }
  CloseResFile(file);
  LCommander::SetTopCommander(nullptr);
}

void MouseAwayFromTheButtons(benchmark::State& state) { StillPass(state, Point{200, 300}); }
void MouseOverOneButton(benchmark::State& state) { StillPass(state, Point{18, 4 + 30 * 7 + 14}); }
BENCHMARK(MouseAwayFromTheButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(MouseOverOneButton)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
