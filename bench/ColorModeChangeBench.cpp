// A colour mode changed from colour to grey on a 1-megapixel preview: what the
// panel does to each preview image (conversion, colour setting, threshold and
// a whole re-render into the offscreen), in ms per change. The way back to
// colour is set up outside the timing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ImageCacheSetup.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "platform/files/Files.h"

namespace {

constexpr SInt16 kSide = 1000;

void ApplyMode(CImage& image, EColorMode mode) {
  image.ConvertColor(mode, false);
  image.SetColorSetting(kColorSettingAutoTone, false, nullptr, nullptr);
  image.SetThreshold(128, false);
  image.ResetStadError();
  image.ImageProcessing(0, image.GetHeight(), true, true);
}

void BM_ColourToGrey(benchmark::State& state) {
  SetUpBenchImageCache("vx-colormode-bench");
  CImage image(Rect{0, 0, kSide, kSide}, 300, state.range(0), 3, 0, kImageReflective, 0);
  std::vector<UInt8> rows(size_t(image.GetRawDataSize(0, 0)));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 31 + (i >> 12));
  image.SetRawData(0, kSide, rows.data());
  const EColorMode colour = state.range(0) == 16 ? kColorModeColor16 : kColorModeColor8;
  ApplyMode(image, colour);
  for (auto _ : state) {
    ApplyMode(image, kColorModeGray8);
    benchmark::DoNotOptimize(image.GetImage());
    state.PauseTiming();
    ApplyMode(image, colour);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColourToGrey)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
