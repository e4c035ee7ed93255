// Closing the scanning window on one core: the window record and the simple
// page's record written to the settings file and a 1-megapixel glass preview
// written to the preview file kept for the next start. Within 100 ms. The
// window is made without the controller's set-up (it needs a scanner), so the
// controller's capability settings, which the close writes first, are not
// part of the figure.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/FrameworkWindows.h"
#include "bench/MainWindowFrameOnly.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "platform/classlib/URegistrar.h"

// Hands the window its preview and preview pane.
class CVellumixUIFilesTestAccess {
 public:
  static void SetPreview(CVellumixUI* ui, CImage* image, CImageView* view) {
    ui->mPreviewImage = image;
    ui->mMainView = view;
  }
};

namespace {

void CloseWithAMegapixelPreview(benchmark::State& state) {
  // The files go to a settings folder of the run's own, not the user's.
  char home[] = "/tmp/vx-window-files-XXXXXX";
  if (!mkdtemp(home)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CCapMgr::SetCapValue(kCapUIOffMode, static_cast<CapValue>(0u), -1);
    // The frame and panes alone: what is measured needs no scanner.
    auto* window = windows.Ready() ? bench::FrameOnly::Make(windows.Top()) : nullptr;
    auto* view = window ? dynamic_cast<CImageView*>(window->FindPaneByID(Fcc("ImgV"))) : nullptr;
    if (window && view) {
      // 1,000 x 1,000 pixels of 24-bit colour, as a glass preview holds them.
      auto* preview = new CImage(Rect{0, 0, 1000, 1000}, 75, 8, 3, 0, kImageReflective, 0);
      std::vector<UInt8> rows(size_t(preview->GetRowBytes()) * 1000);
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 13);
      preview->SetRawData(0, 1000, rows.data());
      CVellumixUIFilesTestAccess::SetPreview(window, preview, view);
      for (auto _ : state) {
        window->SaveSettingUIFile(true);
      }
      CVellumixUIFilesTestAccess::SetPreview(window, nullptr, nullptr);
      delete preview;
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
  }
  CVXWindow::Terminate();
  std::filesystem::remove_all(home);
}
BENCHMARK(CloseWithAMegapixelPreview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
