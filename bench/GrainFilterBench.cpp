// The grain filter's speed on final-scan sized images, fed one row per call
// as the final scan's line pipeline feeds it: a 35 mm frame at 4800 dpi
// (6600 x 4500, 48-bit) and a 600-dpi A4 page (4961 x 7016, 24- and 48-bit),
// histogram radius 1.5 and 16, seep radius 1.5 and 8, extreme ratio 0, 0.1
// and 1.0, and the three shipped modes. The figure is Mpixel/s.
//
// Beside it, in the same run: the adaptive unsharp mask on the same images at
// radius 1.5, 2.5, 3 and 16, and, when its command-line tool is installed, a general
// library's selective blur (ImageMagick's `-selective-blur`, one thread) at a
// comparable radius and threshold, timed reading a PPM file and writing its
// result; a plain copy through the same tool is timed too.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ExternalTool.h"
#include "bench/ScanLike.h"
#include "core/filters/GrainFilter.h"
#include "core/filters/tests/GrainFixture.h"

namespace {

struct Page {
  const char* name;
  UInt32 width, height;
  UInt16 channels, bits;
};
constexpr Page kPages[] = {{"35mm 4800dpi 48-bit", 6600, 4500, 3, 16},
                           {"A4 600dpi 24-bit", 4961, 7016, 3, 8},
                           {"A4 600dpi 48-bit", 4961, 7016, 3, 16}};

// A scan-like picture, packed rows: smooth shading, hard edges and grain.
const ausmtest::Image& PageImage(int page) {
  static std::map<int, std::unique_ptr<ausmtest::Image>> cache;
  auto& slot = cache[page];
  if (!slot) {
    const Page& p = kPages[page];
    slot = std::make_unique<ausmtest::Image>(p.width, p.height, UInt8(p.channels), UInt8(p.bits));
    benchsupport::PaintScanLike(*slot);
  }
  return *slot;
}

const std::vector<UInt8>& PageBytes(int page) { return PageImage(page).bytes; }

void SetRate(benchmark::State& state, const Page& p) {
  state.counters["Mpixel/s"] = benchmark::Counter(double(p.width) * p.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void RunGrain(benchmark::State& state, int page, const graintest::Block& block) {
  const Page& p = kPages[page];
  const std::vector<UInt8> container = graintest::Container(block);
  const std::vector<UInt8>& in = PageBytes(page);
  const size_t rowBytes = size_t(p.width) * p.channels * p.bits / 8;
  std::vector<UInt8> out(rowBytes);
  const tagGERCG_DOCUMENT_INFO doc{1, 0, 0x3000};
  const tagGERCG_IMAGE_INFO info{p.width, p.height, 4800, 4800, p.channels, p.bits};
  for (auto _ : state) {
    tagGERCG_LINE_INFO line{};
    if (GercGInit(container.data(), UInt32(container.size()), graintest::Product(), &doc, &info, 0,
                  &line) != 0) {
      state.SkipWithError("GercGInit failed");
      return;
    }
    UInt32 y = 0, got = 0;
    while (got < p.height) {
      if (line.InputLine) std::memcpy(line.InputLine, &in[size_t(y++) * rowBytes], rowBytes);
      line.OutputLine = out.data();
      if (GercGLine(&line) != 0) {
        state.SkipWithError("GercGLine failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
      got += line.LineReady;
    }
    GercGEnd();
  }
  SetRate(state, p);
  state.SetLabel(p.name);
}

// range: page, histogram radius and seep radius in tenths, ratio in tenths;
// the tests' weighting curve (six table pieces).
void Grain(benchmark::State& state) {
  graintest::Entry e;
  e.histogram = UInt16(state.range(1));
  e.seep = UInt16(state.range(2));
  e.numerator = UInt8(state.range(3));
  e.denominator = 10;
  RunGrain(state, int(state.range(0)), graintest::BlockOf(e));
}

// The shipped modes (range: page, mode): seep 1.5, histogram 1.5, ratio 1/4;
// 2.5, 2.5, 1/3; 4.0, 3.0, 9/20; with the shipped weighting curve, none
// beyond a summed difference of a tenth of the range (as
// resources/DriverData/Processing/GrainFilter.txt has them).
void GrainShipped(benchmark::State& state) {
  static const UInt16 kModes[3][4] = {{15, 15, 1, 4}, {25, 25, 1, 3}, {30, 40, 9, 20}};
  const UInt16* m = kModes[state.range(1)];
  graintest::Entry e;
  e.histogram = m[0];
  e.seep = m[1];
  e.numerator = UInt8(m[2]);
  e.denominator = UInt8(m[3]);
  graintest::Block block = graintest::BlockOf(e);
  block.curves = {{1000, 800, 300, 0, 0, 0, 30, 60, 100, 1000}};
  RunGrain(state, int(state.range(0)), block);
}

// range: page, radius in tenths.
void Unsharp(benchmark::State& state) {
  const Page& p = kPages[state.range(0)];
  const UInt32 rowBytes = p.width * p.channels * p.bits / 8;
  const tagAUSM_IMAGE_INFO whole{p.width, rowBytes,          p.height,     4800,
                                 4800,    UInt8(p.channels), UInt8(p.bits)};
  benchsupport::UnsharpByRows(state, PageBytes(int(state.range(0))).data(), whole,
                              UInt16(state.range(1)), 1, false);
  SetRate(state, p);
  state.SetLabel(std::string(p.name) + " unsharp mask");
}

std::string PageFile(int page) {
  return benchsupport::PpmOnce(PageImage(page), benchsupport::TempPpmPath("vx-grain-bench", page));
}

// range: page, radius in tenths (0: plain copy). The threshold is the grain
// filter's curve reach: a tenth of the range.
void GeneralLibrary(benchmark::State& state) {
  const int page = int(state.range(0));
  const double radius = state.range(1) / 10.0;
  if (!benchtool::Found("convert")) {
    state.SkipWithError("ImageMagick not installed");
    return;
  }
  const std::string in = PageFile(page);
  const std::string out = in + ".out.ppm";
  char blur[64];
  std::snprintf(blur, sizeof blur, "%gx%g+10%%", radius, radius / 2);
  const std::vector<std::string> args =
      radius > 0 ? std::vector<std::string>{"/usr/bin/convert", in, "-selective-blur", blur, out}
                 : std::vector<std::string>{"/usr/bin/convert", in, out};
  for (auto _ : state) {
    if (!benchtool::Spawn(args)) {
      state.SkipWithError("tool failed");
      break;
    }
  }
  std::filesystem::remove(out);
  SetRate(state, kPages[page]);
  state.SetLabel(std::string(kPages[page].name) +
                 (radius > 0 ? " convert -selective-blur" : " convert copy only"));
}

}  // namespace

BENCHMARK(Grain)
    ->ArgNames({"page", "histogram", "seep", "ratio"})
    ->ArgsProduct({{0, 1, 2}, {15, 160}, {15, 80}, {0, 1, 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(GrainShipped)
    ->ArgNames({"page", "mode"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(Unsharp)
    ->ArgNames({"page", "radius"})
    ->ArgsProduct({{0, 1, 2}, {15, 25, 30, 160}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(GeneralLibrary)
    ->ArgNames({"page", "radius"})
    ->ArgsProduct({{0, 1, 2}, {0, 15, 160}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int page = 0; page < 3; ++page)
    std::filesystem::remove(benchsupport::TempPpmPath("vx-grain-bench", page));
  return 0;
}
