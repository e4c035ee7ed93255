// The preview progress dialog's update, which runs for every band of a
// preview: one that changes the shown percentage (the text set and the
// window drawn at once) and one that shows the same value again.
#include <benchmark/benchmark.h>

#include "bench/FrameworkWindows.h"
#include "core/uikit/CPreProgDialog.h"

namespace {

template <typename Body>
void WithDialog(benchmark::State& state, Body body) {
  FrameworkWindows windows(state, VX_CORE_RESOURCES);
  if (!windows.Ready()) return;
  auto* dialog = dynamic_cast<CPreProgDialog*>(
      LWindow::CreateWindow(CPreProgDialog::kLayoutID, windows.Top()));
  dialog->Show();
  dialog->UpdatePort();
  body(*dialog);
  delete dialog;
}

void ChangedValue(benchmark::State& state) {
  WithDialog(state, [&](CPreProgDialog& dialog) {
    long rows = 0;
    for (auto _ : state) {
      // 0 to 98 %: every call shows a new value, none reaches the full-bar
      // pause.
      dialog.SetProgress(rows, 99, 1);
      rows = (rows + 1) % 99;
    }
  });
}
BENCHMARK(ChangedValue)->Unit(benchmark::kMicrosecond);

void SameValue(benchmark::State& state) {
  WithDialog(state, [&](CPreProgDialog& dialog) {
    dialog.SetProgress(50, 200, 1);
    long rows = 50;
    for (auto _ : state) {
      // 50 and 51 of 200 both show 25 %.
      dialog.SetProgress(rows, 200, 1);
      rows = rows == 50 ? 51 : 50;
    }
  });
}
BENCHMARK(SameValue)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
