// One click on the disclosure of the advanced page's scanner section on one
// core: the section folds or unfolds, the sections below it move, and the
// page is redrawn. It must stay within a 60 Hz frame (16.7 ms). The window
// is the scanning window with its real advanced page and sections.
#include <benchmark/benchmark.h>

#include "bench/FrameworkWindows.h"
#include "core/advanced/CAdvScrollView.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityStore.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/URegistrar.h"

namespace {

// The window's panes without the controller's set-up, which needs a scanner.
class PanesOnly : public CVellumixUI {
 public:
  explicit PanesOnly(LStream* inStream) : CVellumixUI(inStream) {}
  void FinishCreateSelf() override { LWindow::FinishCreateSelf(); }
};

void SectionClick(benchmark::State& state) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    RegisterClassID_(PanesOnly, CVellumixUI::class_ID);
    RegisterClassID_(LView, Fcc("PgSm"));
    RegisterClass_(CPageAdvanced);
    RegisterClass_(CAdvScrollView);
    LWindow* window = windows.Ready() ? LWindow::CreateWindow(128, windows.Top()) : nullptr;
    auto* pages =
        window ? dynamic_cast<LMultiPanelView*>(window->FindPaneByID(CVellumixUI::kPagesViewID))
               : nullptr;
    if (pages) {
      pages->SwitchToPanel(2, false);
      auto* page = dynamic_cast<CPageAdvanced*>(pages->GetPanel(2));
      window->Show();
      window->UpdatePort();
      for (auto _ : state) {
        page->ListenToMessage(Fcc("Vie4"), nullptr);
        window->UpdatePort();
      }
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
    delete window;
    CSimItem::Release();
  }
  CVXWindow::Terminate();
}
BENCHMARK(SectionClick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
