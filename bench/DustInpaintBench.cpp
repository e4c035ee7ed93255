// For comparison with film dust removal: a general library's inpainting
// (Telea's method, radius 3) of the same 35 mm frames with the same defect
// masks, on their 24-bit form (it takes 8-bit colour), in memory: Mpixel/s
// and seconds a frame.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <opencv2/photo.hpp>

#include "correction/dustremoval/tests/DustFixture.h"

namespace {

using namespace dusttest;

struct Inputs {
  cv::Mat image, mask;
};

const Inputs& InputsOf(UInt32 dpi, int cover) {
  static std::map<std::pair<UInt32, int>, std::unique_ptr<Inputs>> all;
  auto& in = all[{dpi, cover}];
  if (!in) {
    FrameSpec frameSpec;
    frameSpec.dpi = dpi;
    frameSpec.width = dpi == 2400 ? 3300 : 6600;
    frameSpec.lines = dpi == 2400 ? 2250 : 4500;
    frameSpec.channels = 3;
    frameSpec.bits = 16;
    frameSpec.defects = cover != 0;
    frameSpec.coverPercent = cover;
    const Frame f = MakeFrame(frameSpec);
    in = std::make_unique<Inputs>();
    in->image.create(int(frameSpec.lines), int(frameSpec.width), CV_8UC3);
    in->mask.create(int(frameSpec.lines), int(frameSpec.width), CV_8UC1);
    for (UInt32 y = 0; y < frameSpec.lines; ++y)
      for (UInt32 x = 0; x < frameSpec.width; ++x) {
        for (int c = 0; c < 3; ++c)
          in->image.at<cv::Vec3b>(int(y), int(x))[c] = UInt8(f.Sample(f.visible, x, y, c) >> 8);
        in->mask.at<UInt8>(int(y), int(x)) = f.mask[size_t(y) * frameSpec.width + x] ? 255 : 0;
      }
  }
  return *in;
}

void BM_Inpaint(benchmark::State& state) {
  cv::setNumThreads(1);  // one core, as the library
  const Inputs& in = InputsOf(UInt32(state.range(0)), int(state.range(1)));
  cv::Mat out;
  for (auto _ : state) cv::inpaint(in.image, in.mask, out, 3, cv::INPAINT_TELEA);
  state.counters["Mpixel/s"] = benchmark::Counter(double(in.image.total()) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["s/frame"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Inpaint)
    ->ArgsProduct({{2400, 4800}, {1, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
