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
#include "core/filters/tests/AusmFixture.h"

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
  UInt32 r = 1;
  const UInt32 max = im.Max();
  for (UInt32 y = 0; y < p.height; ++y)
    for (UInt32 x = 0; x < p.width; ++x) {
      const bool block = ((x / 300) + (y / 200)) % 2;
      for (int ch = 0; ch < p.channels; ++ch) {
        r = r * 1103515245u + 12345;
        const double shade = 0.2 + 0.6 * (x + y * (ch + 1)) / (p.width + 3.0 * p.height);
        double v = (block ? shade : 1 - shade) * max + ((r >> 16) % 64 - 32) * (max / 255.0);
        im.Set(x, y, ch, UInt32(std::clamp(v, 0.0, double(max))));
      }
    }
  return im;
}

void Unsharp(benchmark::State& state) {
  const int page = int(state.range(0));
  const UInt16 radius = UInt16(state.range(1));
  const UInt8 shape = UInt8(state.range(2));
  const bool seep = state.range(3) != 0;
  const Image& in = PageImage(page);
  ausmtest::Block block;
  block.entries = {ausmtest::Settings(radius, shape, seep)};
  const std::vector<UInt8> container = ausmtest::Container(block);
  const tagAUSM_PARAM param = ausmtest::Reflective();
  std::vector<UInt8> row(in.rowBytes), line(in.rowBytes);
  for (auto _ : state) {
    tagAUSM_IMAGE_INFO info = in.Info();
    if (AusmInit(container.data(), UInt32(container.size()), ausmtest::Product(), &param, &info,
                 &info) != kAusmOK) {
      state.SkipWithError("AusmInit failed");
      return;
    }
    UInt32 sent = 0, got = 0;
    while (got < in.height) {
      tagAUSM_IMAGE_INFO band = in.Info();
      band.height = sent < in.height ? 1 : 0;
      if (band.height) std::memcpy(row.data(), &in.bytes[size_t(sent) * in.rowBytes], in.rowBytes);
      AusmExec(row.data(), in.rowBytes, &band, line.data(), in.rowBytes, &band);
      benchmark::DoNotOptimize(line.data());
      sent += sent < in.height;
      got += band.height;
    }
    AusmEnd();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(in.width) * in.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) + (shape ? " axis-diagonal" : " disc-ring") +
                 (seep ? " +pre-filter" : ""));
}

// The page as a binary PPM (16-bit samples big-endian), written once.
std::string PageFile(int page) {
  const std::string path = std::filesystem::temp_directory_path().string() + "/vx-ausm-bench-" +
                           std::to_string(getpid()) + "-" + std::to_string(page) + ".ppm";
  if (std::filesystem::exists(path)) return path;
  const Image& im = PageImage(page);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%u %u\n%u\n", im.width, im.height, im.Max());
  std::vector<UInt8> out(size_t(im.width) * im.PixelBytes());
  for (UInt32 y = 0; y < im.height; ++y) {
    size_t n = 0;
    for (UInt32 x = 0; x < im.width; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const UInt32 v = im.Get(x, y, ch);
        if (im.bits == 16) out[n++] = UInt8(v >> 8);
        out[n++] = UInt8(v);
      }
    std::fwrite(out.data(), 1, n, f);
  }
  std::fclose(f);
  return path;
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
    const std::string path = std::filesystem::temp_directory_path().string() + "/vx-ausm-bench-" +
                             std::to_string(getpid()) + "-" + std::to_string(page) + ".ppm";
    std::filesystem::remove(path);
  }
  return 0;
}
