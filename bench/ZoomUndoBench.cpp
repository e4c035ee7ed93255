// Undoing a zoomed preview on one core, with the window built under the
// model's controller on the emulated scanner: the Zoom button offering the
// undo is pressed, the saved 1-megapixel glass preview is read back from its
// file, rendered again with the crop put back, and the window redrawn.
// Within 100 ms.
#include <benchmark/benchmark.h>

#include "bench/MainWindowOnScanner.h"
#include "bench/MegapixelPreview.h"
#include "core/image/CImage.h"
#include "core/uikit/CImageView.h"

// Hands the window its preview and puts it into zoomed mode.
class CVellumixUIZoomTestAccess {
 public:
  static CImageView* MainView(CVellumixUI* ui) { return ui->mMainView; }
  static void SetPreview(CVellumixUI* ui, CImage* image) {
    ui->mPreviewImage = image;
    if (ui->mMainView) ui->mMainView->SetImage(image);
  }
  // The state a zoomed preview of the crop at 300 dpi leaves.
  static void Zoomed(CVellumixUI* ui, const TRect<double>& crop) {
    ui->mZoomMode = 1;
    ui->mPreviewDPI = 300;
    ui->mMainView->SetCropRect(crop, false);
    ui->SetZoomButtonTitle(10);
  }
};

namespace {

using bench::MegapixelPreview;
using Access = CVellumixUIZoomTestAccess;

void UndoZoom(benchmark::State& state) {
  bench::MainWindowOnScanner built(state);
  CVellumixUI* window = built.Window();
  CImageView* view = window ? Access::MainView(window) : nullptr;
  if (!view) {
    if (window) state.SkipWithError("the window has no preview pane");
    return;
  }
  Access::SetPreview(window, MegapixelPreview());
  window->SavePreviewImage(1);
  if (!window->PreviewImageFileExists(1)) {
    state.SkipWithError("the preview file was not written");
    return;
  }
  window->Show();
  window->UpdatePort();
  const TRect<double> zoomedCrop(400, 400, 1600, 1200);
  for (auto _ : state) {
    state.PauseTiming();
    Access::Zoomed(window, zoomedCrop);
    state.ResumeTiming();
    window->OnZoomPreview();
    window->UpdatePort();
  }
  if (window->IsZoomInMode() || window->GetPreviewDPI() != 75)
    state.SkipWithError("the zoom was not undone");
}
BENCHMARK(UndoZoom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
