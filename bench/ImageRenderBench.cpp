// A full-bed preview at 600 dpi (5,100 x 7,020 pixels, about 35.8 Mpixel) in
// the image object: rendered whole through the chain into its 32-bit
// offscreen (Mpixel/s), and purged to its spool file and read back (MB/s).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ImageCacheSetup.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "platform/files/Files.h"

namespace {

constexpr SInt16 kWidth = 5100;   // 8.5 inches at 600 dpi
constexpr SInt16 kHeight = 7020;  // 11.7 inches

std::unique_ptr<CImage> MakePreview(long bits) {
  SetUpBenchImageCache("vx-image-bench");
  auto image = std::make_unique<CImage>(Rect{0, 0, kHeight, kWidth}, 600, bits, 3, 0,
                                        kImageReflective, 0);
  std::vector<UInt8> rows(size_t(image->GetRawDataSize(0, 0)));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(i * 31 + (i >> 12));
  image->SetRawData(0, kHeight, rows.data());
  return image;
}

void BM_RenderPreview(benchmark::State& state) {
  auto image = MakePreview(state.range(0));
  for (auto _ : state) {
    image->ImageProcessing(0, kHeight, true, false);
    benchmark::DoNotOptimize(image->GetImage());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderPreview)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PurgeAndReload(benchmark::State& state) {
  auto image = MakePreview(state.range(0));
  const double megabytes = double(image->GetRawDataSize(0, 0)) / 1e6;
  for (auto _ : state) {
    image->Purge();
    image->LoadRawImage();
    benchmark::DoNotOptimize(image->GetRawImage());
  }
  // Each iteration writes and reads the rows once.
  state.counters["MB/s"] = benchmark::Counter(2 * megabytes,
                                              benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PurgeAndReload)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
