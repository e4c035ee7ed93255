// Film dust removal on 35 mm frames at 2400 dpi (3,300 x 2,250) and 4800 dpi
// (6,600 x 4,500), 48-bit visible with its 8-bit infrared, from files on
// tmpfs (/dev/shm) and on disk (the build folder), in one pass and with the
// 10 MB and 20 MB budgets, in Mpixel/s and seconds a frame:
// - the whole run with 0, 1 and 5 % of the frame covered by defects;
// - the band preparation alone, the detection and cover stage replaced by one
//   that changes nothing, and the slide estimation alone on the whole frame in
//   memory, for their shares.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "correction/dustremoval/tests/DustFixture.h"

namespace {

using namespace dusttest;

const Frame& FrameOf(UInt32 dpi, int cover = -1) {
  static std::map<std::pair<UInt32, int>, std::unique_ptr<Frame>> frames;
  auto& f = frames[{dpi, cover}];
  if (!f) {
    FrameSpec frameSpec;
    frameSpec.defects = cover != 0;
    frameSpec.coverPercent = cover > 0 ? cover : 0;
    frameSpec.dpi = dpi;
    frameSpec.width = dpi == 2400 ? 3300 : 6600;
    frameSpec.lines = dpi == 2400 ? 2250 : 4500;
    frameSpec.channels = 3;
    frameSpec.bits = 16;
    frameSpec.stepX = frameSpec.stepY = dpi == 2400 ? 2 : 4;
    frameSpec.dx = 1;
    frameSpec.dy = -1;
    f = std::make_unique<Frame>(MakeFrame(frameSpec));
  }
  return *f;
}

const std::vector<UInt8>& Container() {
  static const std::vector<UInt8> c =
      ReadBytes(std::string(VX_BUILD_LOCAL_DOMAIN) +
                "/Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat");
  return c;
}

UInt8 Unchanged(UInt8*, const tagDUST_IMAGE_INFO*, UInt8*, const tagDUST_IMAGE_INFO*, const UInt16*,
                SInt8, const double*, double, const tagDUST_CORRECT_PARAM*, UInt16,
                DustStageProgress) {
  return kDustOK;
}

// Arguments: resolution, budget in MB (0: the whole frame in one pass),
// folder (0 tmpfs, 1 disk), and for the whole run the percentage covered.
void Run(benchmark::State& state, bool whole) {
  const UInt32 dpi = UInt32(state.range(0));
  const Frame& f = FrameOf(dpi, whole ? int(state.range(3)) : -1);
  const std::string folder = state.range(2) == 0 ? "/dev/shm" : std::string(VX_BUILD_DIR);
  const std::string tag = std::to_string(getpid());
  const std::string vp = folder + "/~VisBench" + tag + ".tmp",
                    ip = folder + "/~IrBench" + tag + ".tmp";
  WriteBytes(vp, f.visible);
  WriteBytes(ip, f.infrared);
  FSSpec vs{}, is{};
  vx::FSSpecFromPath(vp, &vs);
  vx::FSSpecFromPath(ip, &is);
  const UInt32 budget = state.range(1) == 0 ? 0xFFFFFFFFu : UInt32(state.range(1)) << 20;
  SetDustCoverStage(whole ? nullptr : &Unchanged);
  for (auto _ : state) {
    state.PauseTiming();
    WriteBytes(vp, f.visible);  // every run repairs the frame as scanned
    state.ResumeTiming();
    const UInt8 st = Murl1Execute(&vs, &f.vis, &is, &f.ir, budget, Container().data(),
                                  UInt32(Container().size()), kProduct, 2, 10, nullptr);
    if (st != kDustOK && st != kDustNoDefect) state.SkipWithError(DustStatusText(st));
  }
  SetDustCoverStage(nullptr);
  std::remove(vp.c_str());
  std::remove(ip.c_str());
  const double pixels = double(f.vis.width) * f.vis.lines;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bands"] = gwBandCnt;
  state.counters["s/frame"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Repair(benchmark::State& state) { Run(state, true); }
void BM_PrepareFromFiles(benchmark::State& state) { Run(state, false); }

void BM_SlideEstimation(benchmark::State& state) {
  const UInt32 dpi = UInt32(state.range(0));
  const Frame& f = FrameOf(dpi);
  tagDUST_CORRECT_PARAM p{};
  tagDUST_SCALE_PARAM s{};
  Set_Correct_Param(Container().data(), UInt32(Container().size()), &f.vis, &p, &s, kProduct, 2);
  tagDUST_IMAGE_INFO work{f.vis.width, f.vis.lines, dpi, dpi, f.vis.width, f.vis.xPosition, 0,
                          1,           8,           1,   0};
  std::vector<UInt8> w(size_t(f.vis.width) * f.vis.lines);
  IrScaleDown(f.infrared.data(), &f.ir, w.data(), &work, &s, 10, nullptr);
  for (auto _ : state) {
    gwBandNo = gwBandCnt = 1;
    std::vector<UInt32> histogram(256);
    DustBandResult result;
    result.k = p.dThresholdFactorLow;
    SlideWithBlkdiv(f.visible.data(), &f.vis, w.data(), &work, histogram.data(), &p, &result, 10,
                    nullptr);
    if (result.dx != 1 || result.dy != -1) state.SkipWithError("wrong offset");
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(f.vis.width) * f.vis.lines / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_Repair)
    ->ArgsProduct({{2400, 4800}, {0, 10, 20}, {0, 1}, {0, 1, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PrepareFromFiles)
    ->ArgsProduct({{2400, 4800}, {0, 10, 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SlideEstimation)
    ->Args({2400})
    ->Args({4800})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
