// The reflective dust and scratch removal's speed on final-scan sized
// images, fed in 64-line bands as the final scan feeds it: a 600-dpi A4 page
// (4961 x 7016) at 24 and 48 bits and a 30-Mpixel 48-bit image (6600 x 4500),
// flat, noisy and speckled, photo and text rule at radius 1, 8 and 32, and
// the photo rule at radius 3 (the 7 x 7 window of the shipped middle level).
// The figure is Mpixel/s on one core.
//
// Beside it, on the same images: the adaptive unsharp mask at radius 1.5
// (the speed the filter is held to up to radius 8), and, when their tools are
// installed (not dependencies of the project), a median over the same window
// by `vips rank` (VIPS_CONCURRENCY=1) and ImageMagick's `-statistic Median`
// (MAGICK_THREAD_LIMIT=1). The tools read a PPM file and write their result,
// so a plain copy through each tool is timed too; the difference is the
// median alone.
//
// The filter runs at the processor's level; VX_CPU=avx2 or VX_CPU=baseline
// times the narrower paths on the same machine.
//
// One iteration of a cell swings with the machine's load by as much as the
// margins it measures; for the ratios, compare the medians of a few
// repetitions run interleaved:
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//   --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ExternalTool.h"
#include "core/filters/tests/AusmFixture.h"
#include "core/filters/tests/DustScratchFixture.h"

namespace {

struct Page {
  const char* name;
  UInt32 width, height, bits;
};
constexpr Page kPages[] = {{"A4 600dpi 24-bit", 4961, 7016, 24},
                           {"A4 600dpi 48-bit", 4961, 7016, 48},
                           {"30 Mpixel 48-bit", 6600, 4500, 48}};
constexpr const char* kContents[] = {"flat", "noisy", "speckled"};

// Flat: slow shading. Noisy: shading with sensor noise of about 3 levels.
// Speckled: noisy, with dark and light specks of 1 to 4 pixels on 1 % of it.
const murl2test::Image& PageImage(int page, int content) {
  static std::map<int, std::unique_ptr<murl2test::Image>> cache;
  auto& slot = cache[page * 4 + content];
  if (slot) return *slot;
  const Page& p = kPages[page];
  slot = std::make_unique<murl2test::Image>(p.width, p.height, p.bits);
  murl2test::Image& im = *slot;
  UInt32 r = 7;
  const auto next = [&r] { return (r = r * 1103515245u + 12345) >> 16; };
  for (UInt32 y = 0; y < p.height; ++y)
    for (UInt32 x = 0; x < p.width; ++x)
      for (int c = 0; c < im.Channels(); ++c) {
        const double shade = 60 + 140.0 * (x + y * (c + 1)) / (p.width + 3.0 * p.height);
        const double noise = content ? double(next() % 7) - 3 : 0;
        const int v = std::clamp(int((shade + noise) * 257), 0, 65535);
        im.Set(x, y, c, im.Wide() ? UInt16(v) : UInt16(v >> 8));
      }
  if (content == 2)
    for (UInt64 i = 0; i < UInt64(p.width) * p.height / 100 / 6; ++i) {
      const UInt32 x = next() * 65536u % p.width, y = (next() * 65536u + next()) % p.height;
      const UInt32 size = 1 + i % 4;
      const UInt8 level = i % 2 ? 20 : 240;
      for (UInt32 dy = 0; dy < size && y + dy < p.height; ++dy)
        for (UInt32 dx = 0; dx < size && x + dx < p.width; ++dx) im.Paint(x + dx, y + dy, level);
    }
  return im;
}

std::vector<UInt8> BlockFor(UInt16 radius10) {
  murl2test::Block k;
  k.gammaNumerator = 11;
  k.gammaDenominator = 5;
  k.photo[0] = {300, 0, 1, 4, 75, 32, 80, 32, 32, radius10, 20};
  k.text[0] = {300, 0, radius10, 16, 12, 6, 50, 60, 24, 12, 50};
  return murl2test::Container(k);
}

// range: page, content, text rule, radius.
void DustScratch(benchmark::State& state) {
  const int page = int(state.range(0)), content = int(state.range(1));
  const bool text = state.range(2) != 0;
  const UInt16 radius10 = UInt16(state.range(3) * 10);
  const murl2test::Image& in = PageImage(page, content);
  const std::vector<UInt8> container = BlockFor(radius10);
  const SInt16 type = text ? 0x1000 : 0x3000;
  UInt32 extra = 0;
  Murl2BandHeight(&extra, 300, 300, 0, UInt16(type), murl2test::Product(), container.data(),
                  UInt32(container.size()));
  // One output buffer for every band, as the final scan's band object keeps one.
  std::vector<UInt8> out(size_t(64 + extra) * in.rowBytes);
  for (auto _ : state) {
    for (UInt32 y = 0; y < in.height; y += 64) {
      const UInt32 lines = std::min<UInt32>(64, in.height - y);
      tagMURL2_IMAGE_INFO src{in.width, in.rowBytes, lines,           0, 0xFFFFFFFF,
                              300,      300,         UInt16(in.bits), 0};
      if (y == 0) src.BandFlags |= kMurl2FirstBand;
      if (y + lines == in.height) src.BandFlags |= kMurl2LastBand;
      tagMURL2_IMAGE_INFO dst{};
      if (Murl2Execute(&dst, out.data(), &src, &in.pixels[size_t(y) * in.rowBytes], 0, type,
                       murl2test::Product(), container.data(),
                       UInt32(container.size())) != kMurl2OK) {
        state.SkipWithError("Murl2Execute failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(in.width) * in.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) + " " + kContents[content] +
                 (text ? " text" : " photo"));
}

// The unsharp mask at radius 1.5 on the same image, one row per call.
void UnsharpBeside(benchmark::State& state) {
  const int page = int(state.range(0)), content = int(state.range(1));
  const murl2test::Image& from = PageImage(page, content);
  ausmtest::Image in(from.width, from.height, 3, UInt8(from.bits / 3));
  in.bytes = from.pixels;
  ausmtest::Block block;
  block.entries = {ausmtest::Settings(15, 1, false)};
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
  state.SetLabel(std::string(kPages[page].name) + " " + kContents[content] + " unsharp mask r1.5");
}

std::string PageFile(int page, int content) {
  const std::string path = std::filesystem::temp_directory_path().string() + "/vx-murl2-bench-" +
                           std::to_string(getpid()) + "-" + std::to_string(page) + "-" +
                           std::to_string(content) + ".ppm";
  if (std::filesystem::exists(path)) return path;
  const murl2test::Image& im = PageImage(page, content);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "P6\n%u %u\n%u\n", im.width, im.height, im.Wide() ? 65535u : 255u);
  std::vector<UInt8> out(size_t(im.width) * 6);
  for (UInt32 y = 0; y < im.height; ++y) {
    size_t n = 0;
    for (UInt32 x = 0; x < im.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const UInt16 v = im.Get(x, y, c);
        if (im.Wide()) out[n++] = UInt8(v >> 8);
        out[n++] = UInt8(v);
      }
    std::fwrite(out.data(), 1, n, f);
  }
  std::fclose(f);
  return path;
}

// range: page, content, tool (0 vips, 1 ImageMagick), radius (0: plain copy).
void GeneralMedian(benchmark::State& state) {
  const int page = int(state.range(0)), content = int(state.range(1));
  const bool magick = state.range(2) != 0;
  const int radius = int(state.range(3)), side = 2 * radius + 1;
  if (!benchtool::Found(magick ? "convert" : "vips")) {
    state.SkipWithError("tool not installed");
    return;
  }
  setenv("VIPS_CONCURRENCY", "1", 1);
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  const std::string in = PageFile(page, content);
  const std::string out = in + (magick ? ".out.ppm" : ".out.v");
  const std::string s = std::to_string(side);
  std::vector<std::string> args;
  if (magick)
    args = radius
               ? std::vector<std::string>{"convert", in, "-statistic", "Median", s + "x" + s, out}
               : std::vector<std::string>{"convert", in, out};
  else
    args = radius ? std::vector<std::string>{"vips",
                                             "rank",
                                             in,
                                             out,
                                             s,
                                             s,
                                             std::to_string(side * side / 2)}
                  : std::vector<std::string>{"vips", "copy", in, out};
  for (auto _ : state)
    if (!benchtool::Spawn(args)) {
      state.SkipWithError("tool failed");
      return;
    }
  std::filesystem::remove(out);
  const murl2test::Image& im = PageImage(page, content);
  state.counters["Mpixel/s"] = benchmark::Counter(double(im.width) * im.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) + " " + kContents[content] +
                 (magick ? " ImageMagick" : " vips") + (radius ? " median" : " copy"));
}

void DustScratchCases(benchmark::internal::Benchmark* b) {
  for (int page = 0; page < 3; ++page)
    for (int content = 0; content < 3; ++content)
      for (int text = 0; text < 2; ++text)
        for (int radius : {1, 3, 8, 32})
          if (radius != 3 || !text) b->Args({page, content, text, radius});
}

void UnsharpCases(benchmark::internal::Benchmark* b) {
  for (int page = 0; page < 3; ++page)
    for (int content = 0; content < 3; ++content) b->Args({page, content});
}

void MedianCases(benchmark::internal::Benchmark* b) {
  for (int tool = 0; tool < 2; ++tool)
    for (int radius : {0, 1, 8, 32}) b->Args({0, 1, tool, radius});
}

}  // namespace

BENCHMARK(DustScratch)->Apply(DustScratchCases)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UnsharpBeside)->Apply(UnsharpCases)->Unit(benchmark::kMillisecond)->Iterations(1);
// The tools run in a child process: its time is wall time, not this process's CPU time.
BENCHMARK(GeneralMedian)
    ->Apply(MedianCases)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
