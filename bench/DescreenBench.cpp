// Descreen's speed on final-scan sized images, fed in bands of 32 rows as the
// final scan's band object feeds it: a 600-dpi A4 page (4961 x 7016, 24- and
// 48-bit) and a 30-Mpixel 48-bit image (6600 x 4500), patterns 0, 11, 12 and
// 13 at 1 x 1 and at the 2 x 2 and 4 x 4 reductions, and every shipped
// pattern at its own reduction. The figure is Mpixel/s of input.
//
// Beside it, in the same run: the adaptive unsharp mask at radius 1.5 on the
// same images, and, when their command-line tools are installed, a general
// library's convolution with the same pattern followed by its reduction
// (`vips conv` then `vips shrink`, one thread; ImageMagick's `-morphology
// Convolve` then `-sample`, one thread), timed reading a PPM file and writing
// the result.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ExternalTool.h"
#include "core/filters/Descreen.h"
#include "core/filters/tests/AusmFixture.h"

namespace {

struct Page {
  const char* name;
  UInt32 width, height;
  UInt16 bits;  // per sample, colour
};
constexpr Page kPages[] = {{"A4 600dpi 24-bit", 4961, 7016, 8},
                           {"A4 600dpi 48-bit", 4961, 7016, 16},
                           {"30Mpixel 48-bit", 6600, 4500, 16}};
constexpr UInt32 kBandRows = 32;

const UInt8* Id() { return reinterpret_cast<const UInt8*>("QLS-7100R       "); }

UInt32 RowBytes(const Page& p) { return p.width * 3 * p.bits / 8; }

// A printed page: shading with a dot screen over it.
const std::vector<UInt8>& PageBytes(int page) {
  static std::map<int, std::vector<UInt8>> cache;
  auto& bytes = cache[page];
  if (!bytes.empty()) return bytes;
  const Page& p = kPages[page];
  bytes.resize(size_t(RowBytes(p)) * p.height);
  const UInt32 max = p.bits == 8 ? 255 : 65535;
  for (UInt32 y = 0; y < p.height; ++y)
    for (UInt32 x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double shade = double(x + y * (c + 1)) / (p.width + 3.0 * p.height);
        const bool dot = ((x % 6) - 2.5) * ((x % 6) - 2.5) + ((y % 6) - 2.5) * ((y % 6) - 2.5) <
                         9 * shade;
        const UInt32 s = dot ? max / 10 : max - max / 10;
        const size_t i = (size_t(y) * p.width + x) * 3 + c;
        if (p.bits == 8) bytes[i] = UInt8(s);
        else reinterpret_cast<UInt16*>(bytes.data())[i] = UInt16(s);
      }
  return bytes;
}

void SetRate(benchmark::State& state, const Page& p) {
  state.counters["Mpixel/s"] = benchmark::Counter(double(p.width) * p.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// range: page, pattern, reduction (1, 2 or 4 both ways).
void Descreen(benchmark::State& state) {
  const Page& p = kPages[state.range(0)];
  const UInt8 pattern = UInt8(state.range(1));
  const UInt32 r = UInt32(state.range(2));
  const SInt32 saved = MoireGetTable(600, 600, r, r, Id());
  MoireSetTable(600, 600, r, r, pattern, Id());
  const std::vector<UInt8>& in = PageBytes(int(state.range(0)));
  const UInt32 rowBytes = RowBytes(p);
  std::vector<UInt8> out(size_t(rowBytes) * (kBandRows + 20));
  for (auto _ : state) {
    for (UInt32 y = 0; y < p.height; y += kBandRows) {
      const UInt32 n = std::min(kBandRows, p.height - y);
      tagMOIRE_IMAGE_INFO band{3, p.bits, p.width, rowBytes, n, 600, 600, 1};
      tagMOIRE_IMAGE_INFO dst = band;
      if (MoireExecute(&dst, out.data(), &band, &in[size_t(y) * rowBytes], r, r, y == 0,
                       y + n == p.height, Id()) != kMoireOK) {
        state.SkipWithError("MoireExecute failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  MoireSetTable(600, 600, r, r, UInt8(saved), Id());
  SetRate(state, p);
  state.SetLabel(p.name);
}

void Unsharp(benchmark::State& state) {
  const Page& p = kPages[state.range(0)];
  ausmtest::Block block;
  block.entries = {ausmtest::Settings(15, 1, false)};
  const std::vector<UInt8> container = ausmtest::Container(block);
  const tagAUSM_PARAM param = ausmtest::Reflective();
  const std::vector<UInt8>& in = PageBytes(int(state.range(0)));
  const UInt32 rowBytes = RowBytes(p);
  std::vector<UInt8> line(rowBytes);
  const tagAUSM_IMAGE_INFO whole{p.width, rowBytes, p.height, 600, 600, 3, UInt8(p.bits)};
  for (auto _ : state) {
    tagAUSM_IMAGE_INFO info = whole;
    if (AusmInit(container.data(), UInt32(container.size()), ausmtest::Product(), &param, &info,
                 &info) != kAusmOK) {
      state.SkipWithError("AusmInit failed");
      return;
    }
    UInt32 sent = 0, got = 0;
    while (got < p.height) {
      tagAUSM_IMAGE_INFO band = whole;
      band.height = sent < p.height ? 1 : 0;
      AusmExec(&in[size_t(std::min(sent, p.height - 1)) * rowBytes], rowBytes, &band, line.data(),
               rowBytes, &band);
      benchmark::DoNotOptimize(line.data());
      sent += sent < p.height;
      got += band.height;
    }
    AusmEnd();
  }
  SetRate(state, p);
  state.SetLabel(std::string(p.name) + " unsharp mask 1.5");
}

std::string TempName(int page, const char* ext) {
  return std::filesystem::temp_directory_path().string() + "/vx-descreen-bench-" +
         std::to_string(getpid()) + "-" + std::to_string(page) + ext;
}

std::string PageFile(int page) {
  const std::string path = TempName(page, ".ppm");
  if (std::filesystem::exists(path)) return path;
  const Page& p = kPages[page];
  const std::vector<UInt8>& bytes = PageBytes(page);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%u %u\n%u\n", p.width, p.height, p.bits == 8 ? 255u : 65535u);
  std::vector<UInt8> be(bytes);
  if (p.bits == 16)
    for (size_t i = 0; i < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  std::fwrite(be.data(), 1, be.size(), f);
  std::fclose(f);
  return path;
}

// The pattern as the tools' kernels: vips' matrix file, ImageMagick's list.
std::string VipsMatrix(int page, UInt8 pattern) {
  UInt8 w[kMoirePatternBytes];
  const SInt32 sum = MoireGetFilterPattern(pattern, w);
  const std::string path = TempName(page, ".mat");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "13 13 %d 0\n", sum);
  for (int r = 0; r < 13; ++r) {
    for (int c = 0; c < 13; ++c) std::fprintf(f, "%d ", w[r * 13 + c]);
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  return path;
}

std::string MagickKernel(UInt8 pattern) {
  UInt8 w[kMoirePatternBytes];
  const SInt32 sum = MoireGetFilterPattern(pattern, w);
  std::string k = "13x13:";
  for (int i = 0; i < kMoirePatternBytes; ++i) {
    char v[32];
    std::snprintf(v, sizeof v, "%s%g", i ? "," : "", double(w[i]) / sum);
    k += v;
  }
  return k;
}

// range: tool (0 vips, 1 ImageMagick), page, pattern, reduction.
void GeneralLibrary(benchmark::State& state) {
  const bool vips = state.range(0) == 0;
  const int page = int(state.range(1));
  const UInt8 pattern = UInt8(state.range(2));
  const int r = int(state.range(3));
  const char* tool = vips ? "vips" : "convert";
  if (!benchtool::Found(tool)) {
    state.SkipWithError("tool not installed");
    return;
  }
  const std::string in = PageFile(page);
  const std::string mid = TempName(page, ".v"), out = TempName(page, ".out.ppm");
  std::vector<std::vector<std::string>> runs;
  if (vips) {
    runs.push_back({"/usr/bin/vips", "conv", in, mid, VipsMatrix(page, pattern), "--precision",
                    "integer"});
    runs.push_back({"/usr/bin/vips", "shrink", mid, out, std::to_string(r), std::to_string(r)});
  } else {
    const std::string sample = std::to_string(100.0 / r) + "%";
    runs.push_back({"/usr/bin/convert", in, "-morphology", "Convolve", MagickKernel(pattern),
                    "-sample", sample, out});
  }
  for (auto _ : state)
    for (const auto& args : runs)
      if (!benchtool::Spawn(args)) {
        state.SkipWithError("tool failed");
        break;
      }
  std::filesystem::remove(mid);
  std::filesystem::remove(out);
  SetRate(state, kPages[page]);
  state.SetLabel(std::string(kPages[page].name) + (vips ? " vips conv+shrink" : " convert"));
}

}  // namespace

BENCHMARK(Descreen)
    ->ArgNames({"page", "pattern", "reduction"})
    ->ArgsProduct({{0, 1, 2}, {0, 11, 12, 13}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The shipped rows: 600 dpi patterns 0 to 3 at 1 x 1 to 4 x 4, 300 dpi 4 to
// 7 at the same, 1200 and 2400 dpi 13 at 1 x 1 (all set into the 600-dpi
// rows: the work does not depend on the resolution).
BENCHMARK(Descreen)
    ->Name("DescreenShipped")
    ->ArgNames({"page", "pattern", "reduction"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      const int shipped[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 1},
                                {5, 2}, {6, 3}, {7, 4}, {13, 1}};
      for (int page = 0; page < 3; ++page)
        for (const auto& [pattern, r] : shipped) b->Args({page, pattern, r});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(Unsharp)->ArgNames({"page"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(1);

BENCHMARK(GeneralLibrary)
    ->ArgNames({"tool", "page", "pattern", "reduction"})
    ->ArgsProduct({{0, 1}, {0, 2}, {0, 11}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv) {
  setenv("VIPS_CONCURRENCY", "1", 1);
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int page = 0; page < 3; ++page)
    for (const char* ext : {".ppm", ".mat", ".v", ".out.ppm"})
      std::filesystem::remove(TempName(page, ext));
  return 0;
}
