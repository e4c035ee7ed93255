// The scanning window's page tabs and its information palette on one core,
// with the window built under the model's controller on the emulated scanner:
// - a click on a page tab (the page left and the other entered, the preview
//   frame moved, the window redrawn) with a 1-megapixel glass preview, each
//   way: to the simple page (1) and back to the advanced page (2); within
//   100 ms;
// - the palette's refresh of every line from the window's own providers,
//   alone and with the palette's update pass; under 2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/MainWindowOnScanner.h"
#include "bench/MegapixelPreview.h"
#include "core/image/CImage.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "platform/classlib/LControl.h"

// Hands the window its preview.
class CVellumixUIFilesTestAccess {
 public:
  static void SetPreview(CVellumixUI* ui, CImage* image, CImageView* view) {
    ui->mPreviewImage = image;
    if (view) view->SetImage(image);
  }
  static CImageView* MainView(CVellumixUI* ui) { return ui->mMainView; }
};

namespace {

using bench::MegapixelPreview;
using Access = CVellumixUIFilesTestAccess;

void PageSwitch(benchmark::State& state) {
  const auto to = SInt32(state.range(0));
  bench::MainWindowOnScanner built(state);
  CVellumixUI* window = built.Window();
  auto* tabs =
      window ? dynamic_cast<LControl*>(window->FindPaneByID(CVellumixUI::kPageTabsID)) : nullptr;
  CImageView* view = window ? Access::MainView(window) : nullptr;
  if (!tabs || !view) {
    if (window) state.SkipWithError("the window has no page tabs or preview pane");
    return;
  }
  CImage* preview = MegapixelPreview();
  Access::SetPreview(window, preview, view);
  window->Show();
  window->UpdatePort();
  for (auto _ : state) {
    state.PauseTiming();
    tabs->SetValue(3 - to);
    window->UpdatePort();
    state.ResumeTiming();
    tabs->SetValue(to);
    window->UpdatePort();
  }
  if (bool(window->IsAdvancedMode()) != (to == 2)) state.SkipWithError("the page did not turn");
  Access::SetPreview(window, nullptr, view);
  delete preview;
}
BENCHMARK(PageSwitch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void PaletteUpdateAll(benchmark::State& state) {
  bench::MainWindowOnScanner built(state);
  CVellumixUI* window = built.Window();
  CInfoWindow* palette = window ? CInfoWindow::GetInfoWindow() : nullptr;
  if (!palette) {
    if (window) state.SkipWithError("the window made no information palette");
    return;
  }
  window->Show();
  palette->Show();
  palette->UpdatePort();
  const bool redraw = state.range(0) != 0;
  for (auto _ : state) {
    palette->UpdateInfo(kInfoAllTags);
    if (redraw) palette->UpdatePort();
  }
}
// 0: the refresh alone (what it draws at once); 1: with the palette's update.
BENCHMARK(PaletteUpdateAll)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
