// One step of a crop drag on one core: the advanced panel's crop-changing
// handler, which runs on every mouse move (the crop size, print size and data
// size texts drawn, the advanced page redrawn at once). It must stay under
// 4 ms. The window is built without the controller's set-up, which needs a
// scanner, so the scan area is empty and only the drawing is full-size.
#include <benchmark/benchmark.h>

#include "bench/FrameworkWindows.h"
#include "bench/MainWindowFrameOnly.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/URegistrar.h"

// Gives the window its preview view, which the controller's set-up finds.
class CVellumixUICropTestAccess {
 public:
  static void SetMainView(CVellumixUI* ui, CImageView* view) { ui->mMainView = view; }
};

namespace {

using bench::FrameOnly;
using bench::kMainWindowID;

void CropChangingStep(benchmark::State& state) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    for (auto [id, value] : {std::pair<TW_UINT32, UInt32>{ICAP_XRESOLUTION, 300},
                             {kCapCustomUnits, 0},
                             {kCapScale, 100},
                             {kCapColorMode, 3}})
      CCapMgr::SetCapValue(id, CapValue(value), TWTY_UINT32);
    RegisterClassID_(FrameOnly, CVellumixUI::class_ID);
    RegisterClassID_(LView, Fcc("PgSm"));
    RegisterClassID_(CPageAdvanced, CPageAdvanced::class_ID);
    RegisterClassID_(LView, Fcc("AdSV"));
    RegisterClassID_(CImageView, CImageView::class_ID);
    auto* window =
        windows.Ready()
            ? dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(kMainWindowID, windows.Top()))
            : nullptr;
    auto* pages =
        window ? dynamic_cast<LMultiPanelView*>(window->FindPaneByID(CVellumixUI::kPagesViewID))
               : nullptr;
    if (pages) pages->SwitchToPanel(2, false);
    auto* page = pages ? dynamic_cast<CPageAdvanced*>(pages->GetPanel(2)) : nullptr;
    auto* view = window ? dynamic_cast<CImageView*>(window->FindPaneByID(Fcc("ImgV"))) : nullptr;
    if (page && view) {
      CVellumixUICropTestAccess::SetMainView(window, view);
      window->Show();
      window->CalcFrameRect(false);
      window->UpdatePort();
      {
        CAdvMain main(page);
        double side = 300;
        for (auto _ : state) {
          side = side >= 900 ? 300 : side + 1;  // a new size on every move
          main.OnCropChanging(TRect<double>(40, 30, 40 + side, 30 + side * 1.5));
        }
      }
      CVellumixUICropTestAccess::SetMainView(window, nullptr);
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
  }
  CVXWindow::Terminate();
}
BENCHMARK(CropChangingStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
