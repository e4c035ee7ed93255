// The scanning window's re-render of a 1-megapixel glass preview after a
// setting changed, on one core: message 1000 as it is queued (every image
// rendered again from its raw samples, no progress) and the window redrawn.
// Within 33 ms. The window is made without the controller's set-up (it needs
// a scanner).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/FrameworkWindows.h"
#include "bench/ImageCacheSetup.h"
#include "bench/MainWindowFrameOnly.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/URegistrar.h"

// Hands the window its preview pane and preview.
class CVellumixUIFilesTestAccess {
 public:
  static void SetPreview(CVellumixUI* ui, CImage* image, CImageView* view) {
    ui->mPreviewImage = image;
    ui->mMainView = view;
    if (view) view->SetImage(image);
  }
};

namespace {

// 1,000 x 1,000 pixels of 24-bit colour, as a glass preview holds them.
CImage* MegapixelPreview() {
  SetUpBenchImageCache("vx-rerender-bench");
  auto* image = new CImage(Rect{0, 0, 1000, 1000}, 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> raw(size_t(image->GetRowBytes()) * 1000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = UInt8(i * 11);
  image->SetRawData(0, 1000, raw.data());
  return image;
}

void RerenderAndRedraw(benchmark::State& state) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    auto* window = windows.Ready() ? bench::FrameOnly::Make(windows.Top()) : nullptr;
    auto* view = window ? dynamic_cast<CImageView*>(window->FindPaneByID(Fcc("ImgV"))) : nullptr;
    if (window && view) {
      window->Show();
      window->CalcFrameRect(false);
      CImage* preview = MegapixelPreview();
      CVellumixUIFilesTestAccess::SetPreview(window, preview, view);
      window->UpdatePort();
      for (auto _ : state) {
        window->HandleMessage(1000, 0, 1);
        window->UpdatePort();
      }
      CVellumixUIFilesTestAccess::SetPreview(window, nullptr, nullptr);
      view->SetImage(nullptr);
      delete preview;
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
  }
  CVXWindow::Terminate();
}
BENCHMARK(RerenderAndRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
