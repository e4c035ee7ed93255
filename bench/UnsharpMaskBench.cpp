// The adaptive unsharp mask's speed on final-scan sized images, fed one row
// per call as the final scan feeds it: a 600-dpi A4 colour page (4961 x 7016,
// 24-bit) and a 35 mm frame at 4800 dpi (6803 x 4535, 48-bit, 31 Mpixel),
// radius 1.5 and 16, both filter shapes, pre-filter off and on. The figure is
// Mpixel/s.
//
// Beside it, the same images through a general library's unsharp mask at
// the same radius when its command-line tool is installed (libvips-tools'
// `vips sharpen`; not a dependency of the project): those cases time the
// tool reading a PPM file and writing its result, so a plain copy through
// the same tool is timed too, and the difference is the sharpening alone.
// The tool uses every core, the module one; all figures are of wall time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ExternalTool.h"
#include "bench/ScanLike.h"

namespace {

using ausmtest::Image;

struct Page {
  const char* name;
  UInt32 width, height;
  UInt8 channels, bits;
};
constexpr Page kPages[] = {{"A4 600dpi 24-bit", 4961, 7016, 3, 8},
                           {"35mm 4800dpi 48-bit", 6803, 4535, 3, 16}};

// A scan-like picture: smooth shading, hard edges and sensor noise.
const Image& PageImage(int page) {
  static std::map<int, std::unique_ptr<Image>> cache;
  auto& slot = cache[page];
  if (slot) return *slot;
  const Page& p = kPages[page];
  slot = std::make_unique<Image>(p.width, p.height, p.channels, p.bits);
  Image& im = *slot;
  benchsupport::PaintScanLike(im);
  return im;
}

void Unsharp(benchmark::State& state) {
  const int page = int(state.range(0));
  const UInt16 radius = UInt16(state.range(1));
  const UInt8 shape = UInt8(state.range(2));
  const bool seep = state.range(3) != 0;
  const Image& in = PageImage(page);
  benchsupport::UnsharpByRows(state, in.bytes.data(), in.Info(), radius, shape, seep);
  state.counters["Mpixel/s"] = benchmark::Counter(double(in.width) * in.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) + (shape ? " axis-diagonal" : " disc-ring") +
                 (seep ? " +pre-filter" : ""));
}

// The page as a binary PPM (16-bit samples big-endian), written once.
std::string PageFile(int page) {
  return benchsupport::PpmOnce(PageImage(page), benchsupport::TempPpmPath("vx-ausm-bench", page));
}

using benchtool::Found;
using benchtool::Spawn;

// range: page, radius in tenths (0: plain copy).
void GeneralLibrary(benchmark::State& state) {
  const int page = int(state.range(0));
  const double radius = state.range(1) / 10.0;
  if (!Found("vips")) {
    state.SkipWithError("vips not installed");
    return;
  }
  const std::string in = PageFile(page);
  const std::string out = in + ".out.v";
  // vips cuts its mask where the Gaussian falls to 0.2 of its peak, at 1.79
  // sigma: that reach is the radius.
  char sigma[32];
  std::snprintf(sigma, sizeof sigma, "%g", radius / 1.79);
  const std::vector<std::string> args =
      radius > 0 ? std::vector<std::string>{"vips", "sharpen", in, out, "--sigma", sigma}
                 : std::vector<std::string>{"vips", "copy", in, out};
  for (auto _ : state) {
    if (!Spawn(args)) {
      state.SkipWithError("tool failed");
      break;
    }
  }
  std::filesystem::remove(out);
  const Image& im = PageImage(page);
  state.counters["Mpixel/s"] = benchmark::Counter(double(im.width) * im.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) +
                 (radius > 0 ? " vips sharpen" : " vips copy only"));
}

}  // namespace

BENCHMARK(Unsharp)
    ->ArgNames({"page", "radius", "shape", "prefilter"})
    ->ArgsProduct({{0, 1}, {15, 160}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK(GeneralLibrary)
    ->ArgNames({"page", "radius"})
    ->ArgsProduct({{0, 1}, {0, 15, 160}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int page = 0; page < 2; ++page) {
    std::filesystem::remove(benchsupport::TempPpmPath("vx-ausm-bench", page));
  }
  return 0;
}
