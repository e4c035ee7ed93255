// The preview progress dialog's update, which runs for every band of a
// preview: one that changes the shown percentage (the text set and the
// window drawn at once) and one that shows the same value again.
#include <benchmark/benchmark.h>

#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/resources/Resources.h"

namespace {

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

template <typename Body>
void WithDialog(benchmark::State& state, Body body) {
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  SInt16 file = vx::OpenResourceFile(VX_CORE_RESOURCES, false);
  if (file <= 0) {
    state.SkipWithError("the framework's resources are missing");
    return;
  }
  auto* dialog =
      dynamic_cast<CPreProgDialog*>(LWindow::CreateWindow(CPreProgDialog::kLayoutID, &top));
  dialog->Show();
  dialog->UpdatePort();
  body(*dialog);
  delete dialog;
  CloseResFile(file);
  LCommander::SetTopCommander(nullptr);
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
