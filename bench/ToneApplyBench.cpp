// One tone change applied to a 1-megapixel glass preview, on one core: the
// tone model collects the changed settings, makes the six 16-bit curves,
// stores them with the record in the image and renders it again. Figures:
// the whole apply (within 50 ms), the six curves alone, and the re-render
// alone (within one 60 Hz frame, 16.7 ms). Each step changes a brightness
// and a gamma, so the gamma-only curves are made again too.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/ImageCacheSetup.h"
#include "core/image/CImage.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"

namespace {

// The main window as the model sees it: the preview and the brightness the
// brightness and contrast window holds.
class PreviewWindow : public CToneMainWindow {
 public:
  explicit PreviewWindow(CImage* inImage) : image(inImage) { CAdvTone::SetToneMainWindow(this); }
  ~PreviewWindow() override { CAdvTone::SetToneMainWindow(nullptr); }
  CImage* GetImage() override { return image; }
  CImageView* GetImageView() override { return nullptr; }
  void RefreshImage(CImageView*) override {}
  void UpdateControlsForAutoTone() override {}
  const void* GetWindingParam() override { return nullptr; }
  void GetWindowSettings(SToneInfo& info) override {
    CToneMainWindow::GetWindowSettings(info);
    info.brightness[kToneMaster] = brightness;
    info.gamma[kToneMaster] = gamma;
  }
  CImage* image;
  SInt32 brightness = 128;
  double gamma = 1.8;
};

std::unique_ptr<CImage> MegapixelPreview() {
  SetUpBenchImageCache("vx-tone-apply-bench");
  auto image = std::make_unique<CImage>(Rect{0, 0, 1000, 1000}, 75, 8, 3, 0, kImageReflective, 0);
  std::vector<UInt8> raw(size_t(image->GetRowBytes()) * 1000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = UInt8(i * 11);
  image->SetRawData(0, 1000, raw.data());
  return image;
}

struct Setup {
  CCapMgr store;
  std::unique_ptr<CImage> image = MegapixelPreview();
  PreviewWindow window{image.get()};
  CAdvTone tone{nullptr};
  Setup() {
    store.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CCapMgr::SetCapValue(kCapColorMode, kColorModeColor8, -1);
    tone.OnCalcToneCurve(1);
  }
  // Every step a brightness and a gamma the cache has not seen last: all six
  // curves are made again.
  void Step() {
    window.brightness = window.brightness == 140 ? 141 : 140;
    window.gamma = window.gamma == 2.0 ? 2.1 : 2.0;
  }
};

void WholeApply(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.Step();
    s.tone.OnCalcToneCurve(1);
  }
}
BENCHMARK(WholeApply)->Unit(benchmark::kMillisecond);

void SixCurves(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.Step();
    UInt16* c[6];
    s.tone.GetToneCurve16(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    benchmark::DoNotOptimize(c[0]);
  }
}
BENCHMARK(SixCurves)->Unit(benchmark::kMillisecond);

void Rerender(benchmark::State& state) {
  Setup s;
  for (auto _ : state) s.image->ImageProcessing(0, s.image->GetHeight(), true, true);
}
BENCHMARK(Rerender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
