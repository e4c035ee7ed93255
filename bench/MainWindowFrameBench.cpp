// The scanning window's frame on one core: a whole redraw of the window with
// the advanced page shown, and one step of a live resize (the window one
// pixel larger or smaller, the preview pane laid out again, the window
// redrawn). Each must stay within a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/FrameworkWindows.h"
#include "bench/MainWindowFrameOnly.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityStore.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/URegistrar.h"
#include "platform/files/Files.h"

// Gives the window a one-megapixel preview in its main view.
class CVellumixUIViewToolsTestAccess {
 public:
  static void SetPreview(CVellumixUI* ui, CImage* image) {
    ui->mPreviewImage = image;
    if (ui->mMainView) ui->mMainView->SetImage(image);
  }
};

// Gives the window a preview area to keep the shape of.
class CVellumixUIFrameTestAccess {
 public:
  static void SetPreviewFrame(CVellumixUI* ui, TRect<double> r) { ui->mPreviewFrameRect = r; }
};

namespace {

template <class Step>
void WithWindow(benchmark::State& state, Step step) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    // The frame and panes alone: what is measured needs no scanner.
    auto* window = windows.Ready() ? bench::FrameOnly::Make(windows.Top()) : nullptr;
    if (window) {
      dynamic_cast<LMultiPanelView*>(window->FindPaneByID(CVellumixUI::kPagesViewID))
          ->SwitchToPanel(2, false);
      CVellumixUIFrameTestAccess::SetPreviewFrame(window, TRect<double>(0, 0, 2550, 3508));
      window->Show();
      window->CalcFrameRect(false);
      window->UpdatePort();
      step(state, window);
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
  }
  CVXWindow::Terminate();
}

void FullRedraw(benchmark::State& state) {
  WithWindow(state, [](benchmark::State& s, CVellumixUI* window) {
    for (auto _ : s) {
      window->Refresh();
      window->UpdatePort();
    }
  });
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMillisecond);

void LiveResizeStep(benchmark::State& state) {
  WithWindow(state, [](benchmark::State& s, CVellumixUI* window) {
    SInt16 delta = 1;
    for (auto _ : s) {
      window->ResizeWindowBy(delta, delta);
      window->UpdatePort();
      delta = SInt16(-delta);
    }
  });
}
BENCHMARK(LiveResizeStep)->Unit(benchmark::kMillisecond);

// With a one-megapixel glass preview (the window deletes it): one whole
// control pass (the rules, every control, the values and labels; within
// 1 ms), and a quarter turn by the tool (the preview rendered turned, the
// frames laid out again, the window redrawn; within 100 ms).
CImage* MegapixelPreview() {
  static const bool kRendering = [] {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/vx-window-bench";
    std::filesystem::create_directories(dir);
    CImage::InitializeImageCache(kVXVolume, vx::DirIDForPath(dir));
    UImage::Initialize();
    return true;
  }();
  (void)kRendering;
  constexpr SInt16 kSide = 1000;
  auto* image = new CImage(Rect{0, 0, kSide, kSide}, 150, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> raw(size_t(image->GetRowBytes()) * kSide);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = UInt8(i * 7 / 5);
  image->SetRawData(0, kSide, raw.data());
  return image;
}

void ControlPass(benchmark::State& state) {
  WithWindow(state, [](benchmark::State& s, CVellumixUI* window) {
    CVellumixUIViewToolsTestAccess::SetPreview(window, MegapixelPreview());
    for (auto _ : s) {
      window->UpdateControls();
    }
  });
}
BENCHMARK(ControlPass)->Unit(benchmark::kMicrosecond);

void QuarterTurn(benchmark::State& state) {
  WithWindow(state, [](benchmark::State& s, CVellumixUI* window) {
    CVellumixUIViewToolsTestAccess::SetPreview(window, MegapixelPreview());
    for (auto _ : s) {
      window->OnRotateTool(true);
      window->UpdatePort();
    }
  });
}
BENCHMARK(QuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
