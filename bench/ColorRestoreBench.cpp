// Faded-colour restoration's speed: the line entry on final-scan sized
// images, one row per call as the line pipeline calls it (a 35 mm frame at
// 4800 dpi, 6600 x 4500 48-bit, and a 600-dpi A4 page, 4961 x 7016 at 24 and
// 48 bits), and the analysis of a 75-dpi A4 preview (620 x 877). Figures are
// Mpixel/s and MB/s of wall time on one core.
//
// Beside them, in the same run: the adaptive unsharp mask at radius 1.5 on
// the same images (the line step is to be at least as fast per pixel), and,
// when their command-line tools are installed (not dependencies of the
// project), a general library's three-band table lookup (`vips maplut`,
// VIPS_CONCURRENCY=1) and another's automatic levels and gamma (`convert
// -auto-level -auto-gamma`, MAGICK_THREAD_LIMIT=1). The tools read a PPM file
// and write their result, so a plain copy through each is timed too.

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

#include "bench/ColorRestorePages.h"
#include "bench/ExternalTool.h"
#include "bench/ScanLike.h"
#include "platform/cpu/ProcessorLevel.h"

namespace {

using colorrestore_bench::Analysed;
using colorrestore_bench::Image;
using colorrestore_bench::kPages;
using colorrestore_bench::PageImage;
using colorrestore_bench::Strongest;

void Counters(benchmark::State& state, const Image& im) {
  const double pixels = double(im.width) * im.height;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(pixels * 3 * im.bits / 8 / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// The processor level is the second argument (2 avx512: 8 pixels at once,
// 1 avx2: 4, 0 baseline: 1), so that each kernel is measured on one processor.
void LineStep(benchmark::State& state) {
  const int page = int(state.range(0));
  const auto level = vx::ProcessorLevel(state.range(1));
  if (vx::CurrentProcessorLevel() < level) {
    state.SkipWithError("the processor lacks this level");
    return;
  }
  const vx::ProcessorLevel before = vx::LimitProcessorLevel(level);
  const Image& in = PageImage(page);
  const Analysed& a = colorrestore_bench::WorkFor(in.bits, &GERCCInciry);
  const tagGERCC_LINE_INFO line = in.Line();
  std::vector<std::uint8_t> row(line.bytesPerLine);
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < in.height; ++y) {
      if (GERCCExecute(&a.work, &line, &in.data[std::size_t(y) * line.bytesPerLine], row.data()) !=
          0) {
        state.SkipWithError("GERCCExecute failed");
        vx::LimitProcessorLevel(before);
        return;
      }
      benchmark::DoNotOptimize(row.data());
    }
  }
  vx::LimitProcessorLevel(before);
  Counters(state, in);
  state.SetLabel(std::string(kPages[page].name) + " restoration lines, " +
                 vx::ProcessorLevelName(level));
}

void Analysis(benchmark::State& state) {
  const Image& preview = PageImage(3);
  gercc_test::Container c;
  c.records = {Strongest()};
  const auto container = c.Bytes();
  auto work = std::make_unique<gercc_test::WorkArea>();
  const tagGERCC_DOCUMENT_INFO document{0, 0, 0x1080};
  for (auto _ : state) {
    state.PauseTiming();
    Image image = preview;
    state.ResumeTiming();
    const tagGERCC_IMAGE_INFO info = image.Info();
    if (GERCCInciry(container.data(), std::uint32_t(container.size()), gercc_test::kProduct,
                    &document, work.get(), 2, &info, image.data.data()) != 0) {
      state.SkipWithError("GERCCInciry failed");
      return;
    }
  }
  Counters(state, preview);
  state.SetLabel("A4 75dpi preview analysis");
}

// The unsharp mask at radius 1.5 on the same image, one row per call.
void UnsharpBeside(benchmark::State& state) {
  const int page = int(state.range(0));
  const Image& in = PageImage(page);
  const tagAUSM_IMAGE_INFO whole{in.width, in.RowBytes(), in.height, 600, 600, 3, in.bits};
  benchsupport::UnsharpByRows(state, in.data.data(), whole, 15, 1, false);
  Counters(state, in);
  state.SetLabel(std::string(kPages[page].name) + " unsharp mask r1.5");
}

std::string TempPath(const std::string& what) {
  return std::filesystem::temp_directory_path().string() + "/vx-gercc-bench-" +
         std::to_string(getpid()) + "-" + what;
}

// The page as a binary PPM (16-bit samples big-endian), written once.
std::string PageFile(int page) {
  const std::string path = TempPath(std::to_string(page) + ".ppm");
  if (std::filesystem::exists(path)) return path;
  const Image& im = PageImage(page);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%u %u\n%u\n", im.width, im.height, im.bits == 16 ? 65535u : 255u);
  std::vector<std::uint8_t> out(std::size_t(im.width) * 3 * im.bits / 8);
  for (std::uint32_t y = 0; y < im.height; ++y) {
    std::size_t n = 0;
    for (std::uint32_t x = 0; x < im.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = im.Get(x, y, c);
        if (im.bits == 16) out[n++] = std::uint8_t(v >> 8);
        out[n++] = std::uint8_t(v);
      }
    std::fwrite(out.data(), 1, n, f);
  }
  std::fclose(f);
  return path;
}

using benchtool::Found;
using benchtool::Spawn;

// range: page, tool (0 vips copy, 1 vips maplut, 2 convert copy, 3 convert
// -auto-level -auto-gamma).
void GeneralLibraries(benchmark::State& state) {
  const int page = int(state.range(0)), tool = int(state.range(1));
  const bool vips = tool < 2;
  if (!Found(vips ? "vips" : "convert")) {
    state.SkipWithError("tool not installed");
    return;
  }
  const Image& im = PageImage(page);
  const std::string in = PageFile(page);
  const std::string out = TempPath(vips ? "out.v" : "out.ppm");
  std::vector<std::string> args;
  if (vips) {
    const std::string lut = TempPath(std::to_string(im.bits) + "-lut.v");
    if (!std::filesystem::exists(lut)) {
      std::vector<std::string> make = {"vips", "identity", lut, "--bands", "3"};
      if (im.bits == 16) make.push_back("--ushort");
      if (!Spawn(make)) {
        state.SkipWithError("vips identity failed");
        return;
      }
    }
    args = tool == 1 ? std::vector<std::string>{"vips", "maplut", in, out, lut}
                     : std::vector<std::string>{"vips", "copy", in, out};
  } else {
    args = tool == 3 ? std::vector<std::string>{"convert", in, "-auto-level", "-auto-gamma", out}
                     : std::vector<std::string>{"convert", in, out};
  }
  for (auto _ : state) {
    if (!Spawn(args)) {
      state.SkipWithError("tool failed");
      break;
    }
  }
  std::filesystem::remove(out);
  Counters(state, im);
  const char* names[] = {"vips copy only", "vips maplut", "convert copy only",
                         "convert -auto-level -auto-gamma"};
  state.SetLabel(std::string(kPages[page].name) + " " + names[tool]);
}

}  // namespace

BENCHMARK(LineStep)
    ->ArgNames({"page", "level"})
    ->ArgsProduct({{0, 1, 2}, {2, 1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(UnsharpBeside)
    ->ArgName("page")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(Analysis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GeneralLibraries)
    ->ArgNames({"page", "tool"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

int main(int argc, char** argv) {
  setenv("VIPS_CONCURRENCY", "1", 1);
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().rfind("vx-gercc-bench-" + std::to_string(getpid()) + "-",
                                               0) == 0)
      std::filesystem::remove(entry.path());
}
