// The automatic crop tool on one core, with the window built under the
// model's controller on the emulated scanner: a 75-dpi glass preview (white
// lid, a 6 x 4 inch photograph an inch and a half in from the left and an
// inch down), its crop a little inside the glass, trimmed to the photograph
// and set on the preview pane. Within 50 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/MainWindowOnScanner.h"
#include "core/image/CImage.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"

// The window's preview image, shown in its preview pane; null takes it back.
class CVellumixUIModesTestAccess {
 public:
  static void Preview(CVellumixUI* ui, CImage* image) {
    ui->mPreviewImage = image;
    ui->mMainView->SetImage(image);
  }
};

namespace {

using Access = CVellumixUIModesTestAccess;

// The glass at 75 dpi, 8.5 x 11.7 inches.
constexpr SInt16 kWidth = 638, kHeight = 877;
constexpr long kLeft = 112, kTop = 75, kRight = kLeft + 450, kBottom = kTop + 300;

CImage* GlassPreview() {
  auto* preview = new CImage(Rect{0, 0, kHeight, kWidth}, 75, 8, 3, 0, kImageReflective, 0);
  const size_t rowBytes = size_t(preview->GetRowBytes());
  std::vector<UInt8> rows(rowBytes * kHeight, 0xF4);
  for (long y = kTop; y < kBottom; ++y)
    for (long x = kLeft; x < kRight; ++x)
      for (long k = 0; k < 3; ++k)
        rows[size_t(y) * rowBytes + size_t(x) * 3 + size_t(k)] =
            UInt8((x * 7 + y * 3 + k * 50) % 160);
  preview->SetRawData(0, kHeight, rows.data());
  return preview;
}

void AutoCropTrim(benchmark::State& state) {
  bench::MainWindowOnScanner built(state);
  CVellumixUI* window = built.Window();
  auto* view = window ? dynamic_cast<CImageView*>(window->FindPaneByID(Fcc("ImgV"))) : nullptr;
  if (!view) {
    if (window) state.SkipWithError("the window has no preview pane");
    return;
  }
  const Rect inside{2, 2, SInt16(kHeight - 2), SInt16(kWidth - 2)};
  Rect crop{};
  for (auto _ : state) {
    // A fresh preview each time: the crop the tool sets has the window's
    // automatic tone take over the bare image's curves.
    state.PauseTiming();
    CImage* preview = GlassPreview();
    Access::Preview(window, preview);
    {
      StStopBroadcaster quiet(view);
      view->SetCropRect(inside, false);
    }
    state.ResumeTiming();
    window->OnAutoCropTool();
    state.PauseTiming();
    view->GetCropRect(crop);
    Access::Preview(window, nullptr);
    delete preview;
    state.ResumeTiming();
  }
  if (crop.left != kLeft || crop.top != kTop || crop.right != kRight - 1 ||
      crop.bottom != kBottom - 1)
    state.SkipWithError("the crop did not close on the photograph");
}
BENCHMARK(AutoCropTrim)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
