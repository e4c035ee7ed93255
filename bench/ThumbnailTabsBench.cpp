// Switching between two tabs of twelve film frames in the scanning window,
// redraw included, on one core: the frames are 300 x 200 images shown in
// image views of the grid double. Must stay within a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/FrameworkWindows.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/ThumbnailGridMaker.h"
#include "core/multicrop/tests/support/MultiCropTestSupport.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CVXTabsControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/URegistrar.h"

namespace {

constexpr ResIDT kMainWindowID = 128;

// The window's frame and panes without the controller's set-up, which needs
// a scanner: what is measured is the layout and the drawing.
class FrameOnly : public CVellumixUI {
 public:
  explicit FrameOnly(LStream* inStream) : CVellumixUI(inStream) {}
  void FinishCreateSelf() override { LWindow::FinishCreateSelf(); }
};

CThumbnailListView* MakeGrid(const SPaneInfo& pane, const SViewInfo&, long rows, long columns, long,
                             bool listed, bool focusMarks) {
  return new multicroptest::ViewGrid(pane, rows, columns, listed, focusMarks);
}

CImage* Frame(int n) {
  auto* image = new CImage(Rect{0, 0, 200, 300}, 75, 8, 3, 0, kImageFilm, 0);
  const size_t rowBytes = size_t(image->GetRowBytes());
  std::vector<UInt8> samples(rowBytes * 200);
  for (size_t at = 0; at < samples.size(); ++at)
    samples[at] = UInt8(at % rowBytes + at / rowBytes * 3 + size_t(n) * 17);
  image->SetRawData(0, 200, samples.data());
  return image;
}

void SwitchTabs(benchmark::State& state) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, CapValue(1), -1);
    CCapMgr::SetCapValue(kCapThumbnail, CapValue(1), -1);
    RegisterClassID_(FrameOnly, CVellumixUI::class_ID);
    RegisterClassID_(LView, Fcc("PgSm"));
    RegisterClassID_(LView, Fcc("PgAd"));
    RegisterClassID_(LView, Fcc("AdSV"));
    ui::SetThumbnailGridMaker(&MakeGrid);
    auto* window =
        windows.Ready()
            ? dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(kMainWindowID, windows.Top()))
            : nullptr;
    if (window) {
      CVellumixUI::SetThumbnailMaximum(24);
      SThumbnail record;
      for (int n = 1; n <= 24; ++n) window->AddThumbnailImage(Frame(n), record, false);
      window->FindPaneByID(Fcc("Imge"))->Show();
      window->Show();
      window->UpdatePort();
      auto* tabs = dynamic_cast<CVXTabsControl*>(window->FindPaneByID(Fcc("TnTb")));
      if (!tabs) state.SkipWithError("the frames did not overflow into tabs");
      SInt32 tab = 1;
      for (auto _ : state) {
        if (!tabs) break;
        tab = 3 - tab;
        tabs->SetValue(tab);
        window->UpdatePort();
      }
      window->DeleteThumbnailPanes();
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
    ui::SetThumbnailGridMaker(nullptr);
  }
  CVXWindow::Terminate();
}
BENCHMARK(SwitchTabs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
