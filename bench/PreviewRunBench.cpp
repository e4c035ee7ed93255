// The scanning window's share of one preview band on one core: the band's
// rows rendered into the preview image, the rows message handled by the
// window (the rows handed to the preview pane, the tone model aimed at the
// image, the progress dialog's percentage) and the window drawn. It must
// stay well within a 60 Hz frame (16.7 ms). An A4 colour preview at 75 dpi
// in bands of 34 rows, as the device delivers them (64 KB of rows each).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/FrameworkWindows.h"
#include "bench/ImageCacheSetup.h"
#include "bench/MainWindowFrameOnly.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"

// The run's state the window keeps while the preview thread fills the image.
class CVellumixUIPreviewRunTestAccess {
 public:
  static void Receive(CVellumixUI* ui, CScanner* scanner, CImage* image) {
    ui->mScanner = scanner;
    ui->mMainView = dynamic_cast<CImageView*>(ui->FindPaneByID(Fcc("ImgV")));
    ui->mPreviewImage = image;
    ui->mRowsShown = 0;
    ui->mRowsAccepted = true;
  }
  static void Restart(CVellumixUI* ui) { ui->mRowsShown = 0; }
  static SInt16 RowsShown(CVellumixUI* ui) { return ui->mRowsShown; }
  static void Detach(CVellumixUI* ui) { ui->mScanner = nullptr; }
};

namespace {

// Holds the preview image and counts the rows stored, as the preview thread
// leaves them for the window.
class BandScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
  void Restart() { SetPreviewImage(mPreviewImage); }
};

constexpr long kBandRows = 34;

CImage* A4At75Dpi() {
  SetUpBenchImageCache("vx-run-bench");
  const SInt16 width = 637, height = 877;
  auto* image = new CImage(Rect{0, 0, height, width}, 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> raw(size_t(image->GetRowBytes()) * size_t(height));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = UInt8(i * 31 + (i >> 12));
  image->SetRawData(0, height, raw.data());
  return image;
}

void WindowShareOfABand(benchmark::State& state) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    CCapMgr store;
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CVellumixUI* window = windows.Ready() ? bench::FrameOnly::Make(windows.Top()) : nullptr;
    if (window) {
      window->Show();
      window->CalcFrameRect(false);
      BandScanner scanner;
      CImage* image = A4At75Dpi();
      scanner.SetPreviewImage(image);
      CVellumixUIPreviewRunTestAccess::Receive(window, &scanner, image);
      window->CreateProgressWindow(true, false);
      window->UpdatePort();
      const long height = image->GetHeight();
      long first = 0;
      for (auto _ : state) {
        // The last band would end the run: start over before it.
        if (first + 2 * kBandRows > height) {
          first = 0;
          scanner.Restart();
          CVellumixUIPreviewRunTestAccess::Restart(window);
        }
        const long end = first + kBandRows;
        image->ImageProcessing(first, end, 0, 1);
        scanner.AddPreviewRows(UInt32(kBandRows));
        window->HandleMessage(10000, UInt32(first), UInt32(end));
        window->UpdatePort();
        first = end;
      }
      if (CVellumixUIPreviewRunTestAccess::RowsShown(window) == 0)
        state.SkipWithError("the rows never reached the window");
      CVellumixUI::CloseProgressWindow();
      scanner.SetPreviewImage(nullptr);
      CVellumixUIPreviewRunTestAccess::Detach(window);
      delete window;
    } else if (windows.Ready()) {
      state.SkipWithError("the main window's layout did not build");
    }
  }
  CVXWindow::Terminate();
}
BENCHMARK(WindowShareOfABand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
