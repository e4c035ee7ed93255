// Automatic exposure's speed: one whole call (display and scan passes) on a
// 35 mm frame as the film preview hands it over (300 dpi, 425 x 283), on a
// thumbnail (106 x 71) and on the same frame at 4800 dpi (6600 x 4500,
// 48-bit), for an orange-masked negative and a slide. Figures are ms per
// call and Mpixel/s of wall time on one core.
//
// Beside them, in the same run: the adaptive unsharp mask at radius 1.5 on
// the 4800-dpi frame (the call is to be at least as fast per pixel), and,
// when installed (not a dependency of the project), a general library's
// inversion with automatic levels and gamma (`convert -negate -auto-level
// -auto-gamma`, MAGICK_THREAD_LIMIT=1) on the same 16-bit frames; it reads
// and writes a PPM file, so a plain copy through it is timed too.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ExternalTool.h"
#include "core/filters/tests/AusmFixture.h"
#include "correction/autoexposure/tests/FilmFrames.h"

namespace {

struct Size {
  const char* name;
  std::uint32_t width, height;
};
constexpr Size kSizes[] = {{"35mm 300dpi preview", 425, 283},
                           {"35mm thumbnail", 106, 71},
                           {"35mm 4800dpi 48-bit", 6600, 4500}};

// range: size, film (0 negative, 1 slide).
const agtest::Frame& FrameFor(int size, int film) {
  static std::map<int, std::unique_ptr<agtest::Frame>> cache;
  auto& slot = cache[size * 2 + film];
  if (!slot) {
    const Size& s = kSizes[size];
    slot = std::make_unique<agtest::Frame>(film ? agtest::Slide(s.width, s.height)
                                                : agtest::Negative(s.width, s.height));
  }
  return *slot;
}

void Counters(benchmark::State& state, const agtest::Frame& f) {
  const double pixels = double(f.width) * f.height;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void WholeCall(benchmark::State& state) {
  const int size = int(state.range(0)), film = int(state.range(1));
  const agtest::Frame& f = FrameFor(size, film);
  std::vector<tagRGBSET> scan(kAgTableSize), display(kAgTableSize);
  tagAGSCANINFO si{2400, 2400, 48, f.width * 8, f.height * 8};
  const std::uint8_t hq = 1;
  for (auto _ : state) {
    tagIMAGE_INFO info = f.Info();
    tagsAgParameter record = agtest::PreviewRecord();
    if (DoAgFunc(f.samples.data(), &info, &record, scan.data(), display.data(), &si, 0, &hq, 100, 0,
                 0, 0) != kAgOK) {
      state.SkipWithError("DoAgFunc failed");
      return;
    }
    benchmark::DoNotOptimize(scan.data());
  }
  Counters(state, f);
  state.SetLabel(std::string(kSizes[size].name) + (film ? " slide" : " negative"));
}

// The unsharp mask at radius 1.5 on the 4800-dpi negative, one row per call.
void UnsharpBeside(benchmark::State& state) {
  const agtest::Frame& f = FrameFor(2, 0);
  ausmtest::Block block;
  block.entries = {ausmtest::Settings(15, 1, false)};
  const std::vector<UInt8> container = ausmtest::Container(block);
  const tagAUSM_PARAM param = ausmtest::Reflective();
  const UInt32 rowBytes = f.width * 6;
  const tagAUSM_IMAGE_INFO whole{f.width, rowBytes, f.height, 4800, 4800, 3, 16};
  std::vector<UInt8> row(rowBytes), out(rowBytes);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(f.samples.data());
  for (auto _ : state) {
    tagAUSM_IMAGE_INFO info = whole;
    if (AusmInit(container.data(), UInt32(container.size()), ausmtest::Product(), &param, &info,
                 &info) != kAusmOK) {
      state.SkipWithError("AusmInit failed");
      return;
    }
    UInt32 sent = 0, got = 0;
    while (got < f.height) {
      tagAUSM_IMAGE_INFO band = whole;
      band.height = sent < f.height ? 1 : 0;
      if (band.height) std::memcpy(row.data(), bytes + std::size_t(sent) * rowBytes, rowBytes);
      AusmExec(row.data(), rowBytes, &band, out.data(), rowBytes, &band);
      benchmark::DoNotOptimize(out.data());
      sent += sent < f.height;
      got += band.height;
    }
    AusmEnd();
  }
  Counters(state, f);
  state.SetLabel("35mm 4800dpi 48-bit unsharp mask r1.5");
}

std::string TempPath(const std::string& what) {
  return std::filesystem::temp_directory_path().string() + "/vx-ag-bench-" +
         std::to_string(getpid()) + "-" + what;
}

// The frame as a binary 16-bit PPM (big-endian samples), written once.
std::string FrameFile(int size, int film) {
  const std::string path = TempPath(std::to_string(size * 2 + film) + ".ppm");
  if (std::filesystem::exists(path)) return path;
  const agtest::Frame& f = FrameFor(size, film);
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fprintf(out, "P6\n%u %u\n65535\n", f.width, f.height);
  std::vector<std::uint8_t> bytes(f.samples.size() * 2);
  for (std::size_t k = 0; k < f.samples.size(); ++k)
    bytes[2 * k] = std::uint8_t(f.samples[k] >> 8), bytes[2 * k + 1] = std::uint8_t(f.samples[k]);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return path;
}

// range: size, tool (0 copy only, 1 -negate -auto-level -auto-gamma).
void GeneralLibrary(benchmark::State& state) {
  const int size = int(state.range(0)), tool = int(state.range(1));
  if (!benchtool::Found("convert")) {
    state.SkipWithError("tool not installed");
    return;
  }
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  const std::string in = FrameFile(size, 0), out = TempPath("out.ppm");
  const std::vector<std::string> args =
      tool ? std::vector<std::string>{"convert", in, "-negate", "-auto-level", "-auto-gamma", out}
           : std::vector<std::string>{"convert", in, out};
  for (auto _ : state)
    if (!benchtool::Spawn(args)) {
      state.SkipWithError("tool failed");
      break;
    }
  std::filesystem::remove(out);
  Counters(state, FrameFor(size, 0));
  state.SetLabel(std::string(kSizes[size].name) +
                 (tool ? " convert -negate -auto-level -auto-gamma" : " convert copy only"));
}

}  // namespace

BENCHMARK(WholeCall)
    ->ArgNames({"size", "film"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(UnsharpBeside)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(GeneralLibrary)
    ->ArgNames({"size", "tool"})
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The frame files are removed after the run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::string prefix = "vx-ag-bench-" + std::to_string(getpid()) + "-";
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      std::filesystem::remove(entry.path());
}
