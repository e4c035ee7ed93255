// The preview pane of the main window (400 x 300 in its scroller): painting
// one 64-row band of an A4 preview at 75 dpi as it arrives (target under
// 1 ms), and redrawing the whole pane at zoom level 4 from a 600-dpi A4
// preview (target under 10 ms, a 60 Hz frame).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ImageCacheSetup.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

// An A4 colour preview at the resolution, rendered whole with neutral tone.
std::unique_ptr<CImage> Preview(long dpi) {
  SetUpBenchImageCache("vx-pane-bench");
  const SInt16 width = SInt16(8.5 * dpi), height = SInt16(11.7 * dpi);
  auto image =
      std::make_unique<CImage>(Rect{0, 0, height, width}, dpi, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt16> identity(kGammaCurveEntries);
  for (UInt32 i = 0; i < kGammaCurveEntries; ++i) identity[i] = UInt16(i);
  image->SetToneCurve(identity.data(), identity.data(), identity.data(), false);
  std::vector<UInt8> rows(size_t(image->GetRawDataSize(0, 0)));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 31 + (i >> 12));
  image->SetRawData(0, height, rows.data());
  image->ImageProcessing(0, height, true, false);
  return image;
}

// The main window's pane in its scroller, from the kit tests' layout.
struct Pane {
  QuietTop top;
  SInt16 file = -1;
  LWindow* window = nullptr;
  CImageView* view = nullptr;
  Pane() {
    kit::RegisterKitClasses();
    RegisterUIKitClasses();
    LCommander::SetTopCommander(&top);
    file = vx::OpenResourceFile(VX_PANE_LAYOUTS, false);
    if (file <= 0) return;
    window = LWindow::CreateWindow(2940, &top);
    window->Show();
    view = dynamic_cast<CImageView*>(window->FindPaneByID(Fcc("ImgV")));
  }
  ~Pane() {
    delete window;
    if (file > 0) CloseResFile(file);
    LCommander::SetTopCommander(nullptr);
  }
};

void BandOfA4At75Dpi(benchmark::State& state) {
  Pane pane;
  if (!pane.view) {
    state.SkipWithError("the pane's layout is missing");
    return;
  }
  auto image = Preview(75);
  pane.view->SetImage(image.get());
  pane.window->UpdatePort();
  const auto rows = static_cast<unsigned long>(image->GetHeight());
  unsigned long first = 1;
  for (auto _ : state) {
    pane.view->SetImage(image.get(), first, first + 63);
    first = first + 64 > rows ? 1 : first + 64;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BandOfA4At75Dpi)->Unit(benchmark::kMicrosecond);

void WholePaneAtZoom4From600Dpi(benchmark::State& state) {
  Pane pane;
  if (!pane.view) {
    state.SkipWithError("the pane's layout is missing");
    return;
  }
  auto image = Preview(600);
  pane.view->SetImage(image.get());
  for (int i = 0; i < 4; ++i) pane.view->ExecZoom(true);
  pane.window->UpdatePort();
  for (auto _ : state) {
    pane.view->Refresh();
    pane.window->UpdatePort();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(WholePaneAtZoom4From600Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
