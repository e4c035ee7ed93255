// The scanning window's frame on one core: a whole redraw of the window with
// the advanced page shown, and one step of a live resize (the window one
// pixel larger or smaller, the preview pane laid out again, the window
// redrawn). Each must stay within a 60 Hz frame (16.7 ms). The parts of the
// window still to come are tolerated, as in its tests.
#include <benchmark/benchmark.h>

#include "bench/FrameworkWindows.h"
#include "bench/MainWindowFrameOnly.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/NotYetBuilt.h"
#include "core/twain/CapabilityStore.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/URegistrar.h"

// Gives the window a preview area to keep the shape of.
class CVellumixUIFrameTestAccess {
 public:
  static void SetPreviewFrame(CVellumixUI* ui, TRect<double> r) { ui->mPreviewFrameRect = r; }
};

namespace {

template <class Step>
void WithWindow(benchmark::State& state, Step step) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    ui::StNotYetBuiltTolerant tolerant;
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    // The frame and panes alone: what is measured needs no scanner.
    auto* window = windows.Ready() ? bench::FrameOnly::Make(windows.Top()) : nullptr;
    if (window) {
      dynamic_cast<LMultiPanelView*>(window->FindPaneByID(CVellumixUI::kPagesViewID))
          ->SwitchToPanel(2, false);
      CVellumixUIFrameTestAccess::SetPreviewFrame(window, TRect<double>(0, 0, 2550, 3508));
      window->Show();
      window->CalcFrameRect(false);
      window->UpdatePort();
      step(state, window);
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
  }
  CVXWindow::Terminate();
}

void FullRedraw(benchmark::State& state) {
  WithWindow(state, [](benchmark::State& s, CVellumixUI* window) {
    for (auto _ : s) {
      window->Refresh();
      window->UpdatePort();
    }
  });
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMillisecond);

void LiveResizeStep(benchmark::State& state) {
  WithWindow(state, [](benchmark::State& s, CVellumixUI* window) {
    SInt16 delta = 1;
    for (auto _ : s) {
      window->ResizeWindowBy(delta, delta);
      window->UpdatePort();
      delta = SInt16(-delta);
      ui::ClearReachedNotYetBuilt();
    }
  });
}
BENCHMARK(LiveResizeStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
