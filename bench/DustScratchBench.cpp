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
#include "core/filters/DustScratchPhotoKernels.h"
#include "core/filters/DustScratchTextKernels.h"
#include "core/filters/tests/AusmFixture.h"
#include "core/filters/tests/DustScratchFixture.h"
#include "platform/cpu/ProcessorLevel.h"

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

// A 64-byte layer earns its place only at 1.3 times its 32-byte counterpart
// on the A4 page. Each layer's bodies are timed alone, from the level's
// table as the filter calls them, on 16 lines from the middle of the
// speckled page, every pixel in turn: the window counts (a guess count, in
// bit planes where the window fits them), the photo rule's lane counts with
// their window sums, its jump map of a line (48 bits: 24-bit lines have no
// 32-byte map), and the text rule's candidate search (over the middle
// line's levels and window extremes). The Mpixel/s of the two levels'
// cells compare directly.
// range: layer (0 counts, 1 lanes, 2 jump map, 3 candidates), page, radius,
// level (1 AVX2, 2 AVX-512).
void DustScratchLayer(benchmark::State& state) {
  const int layer = int(state.range(0)), page = int(state.range(1)), radius = int(state.range(2));
  const bool widest = state.range(3) == 2;
#if defined(__x86_64__)
  const vx::ProcessorLevel needs = widest ? vx::ProcessorLevel::kAvx512 : vx::ProcessorLevel::kAvx2;
  if (static_cast<int>(vx::DetectedProcessorLevel()) < static_cast<int>(needs)) {
    state.SkipWithError("the processor lacks the level");
    return;
  }
  if (layer == 3 &&
      !(widest ? murl2::kTextKernelsAvx512 : murl2::kTextKernelsAvx2).nextCandidates) {
    state.SkipWithError("the level has no candidate search of its own");
    return;
  }
  const murl2test::Image& in = PageImage(page, 2);
  const int format = in.bits == 24 ? 2 : 3, bytes = int(in.bits / 8), side = 2 * radius + 1;
  const long rowBytes = long(in.rowBytes);
  // The lane counts read a row's vectors up to 256 bytes past the window.
  const long x0 = std::max(radius, 4), x1 = long(in.width) - radius - 128;
  const UInt32 top = in.height / 2, lines = 16;
  const UInt32 half = UInt32(side * side + 1) / 2;
  const auto levels = [&](const UInt8* pixel, int shift, UInt8* to) {
    for (int c = 0; c < 3; ++c)
      to[c] = UInt8(std::clamp(int(pixel[c * (bytes / 3) + (bytes / 3 - 1)]) + shift, 0, 255));
  };
  // What the filter keeps between calls.
  std::vector<UInt8> text;
  if (layer == 3) {
    // The decision channel's levels and the square window's extremes.
    text.resize(3 * in.width);
    for (UInt32 x = 0; x < in.width; ++x) text[x] = UInt8(in.Get(x, top, 1) >> (in.Wide() ? 8 : 0));
    for (long x = radius; x + radius < long(in.width); ++x) {
      int lo = 255, hi = 0;
      for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
          const int v = in.Get(UInt32(x + dx), UInt32(int(top) + dy), 1) >> (in.Wide() ? 8 : 0);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      text[in.width + x] = UInt8(lo);
      text[2 * in.width + x] = UInt8(hi);
    }
  }
  alignas(64) UInt64 map[murl2::kMapWords];
  UInt64 filled[(murl2::kMapWords + 63) / 64];
  murl2::SLaneCounts lanes;
  murl2::SWindowCounts counts;
  long found = 0;
  for (auto _ : state) {
    for (UInt32 y = top; y < top + lines; ++y) {
      const UInt8* row = &in.pixels[size_t(y) * rowBytes];
      if (layer == 2) {
        const long neighbours[4] = {bytes, 4L * bytes, rowBytes, 4 * rowBytes};
        if (widest)
          murl2::kPhotoKernelsAvx512.wide.formats[format].jumpMap(row, x0, x1, neighbours, 75, map,
                                                                  filled, rowBytes);
        else if (format == 3)
          murl2::kPhotoKernelsAvx2.colourJumpMap(row, x0, x1, neighbours, 75, map, filled);
        found += long(map[0] & 1);
        continue;
      }
      if (layer == 3) {
        const UInt8 *lo = &text[in.width], *hi = &text[2 * in.width];
        const murl2::SCandidates c{text.data(), lo, hi, hi, lo, hi, lo, 60, 16, 24, 12};
        const murl2::STextKernels& k = widest ? murl2::kTextKernelsAvx512 : murl2::kTextKernelsAvx2;
        UInt64 bits = 0;
        for (long at = x0; at < x1; at += 64) {
          at = k.nextCandidates(c, at, x1, &bits);
          found += __builtin_popcountll(bits);
        }
        continue;
      }
      for (long x = x0; x < x1; ++x) {
        const UInt8* pixel = row + x * bytes;
        const UInt8* corner = pixel - radius * (rowBytes + bytes);
        UInt8 low[3], high[3], first[3];
        levels(pixel, -8, low);
        levels(pixel, 8, high);
        levels(pixel, -4, first);
        for (UInt8& f : first) f = std::min<UInt8>(f, 247);
        if (layer == 0) {
          const murl2::SCountKernels& k =
              widest ? murl2::kCountKernelsAvx512 : murl2::kCountKernelsAvx2;
          const murl2::WindowCountsFunction guess =
              k.guessPlanes[format] && murl2::PlaneCountsFit<3>(side) ? k.guessPlanes[format]
                                                                      : k.counters[format].guess;
          guess(corner, rowBytes, side, low, high, first, half, &counts);
          found += counts.inRange[0];
          continue;
        }
        const murl2::SPhotoKernels& k =
            widest ? murl2::kPhotoKernelsAvx512 : murl2::kPhotoKernelsAvx2;
        const murl2::SLaneCounters& l = k.lanes[format];
        const int vectors = (side * 3 + l.lanes - 1) / l.lanes;
        const long reach = vectors * l.lanes / 3 - side;
        lanes.spanCounted = false;
        if (widest && vectors == 1 && side <= 31) {
          const murl2::SWideFormat& w = k.wide.formats[format];
          if (const murl2::SlicedSumsFunction sums = w.slicedSums(side))
            w.slicedCounts(corner, rowBytes, side, low, high, first, nullptr, int(reach + 1) * 3,
                           half, half, sums, &lanes);
          else {
            l.planes(corner, rowBytes, side, low, high, first, &lanes);
            w.laneWindowSums(&lanes, side, int(reach + 1) * 3, half, half, true);
          }
        } else {
          l.count(corner, rowBytes, side, low, high, first, &lanes);
          if (l.windowSums && vectors <= 4 && side <= 31) l.windowSums(&lanes, side, half);
        }
        found += lanes.halfStep[0];
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["Mpixel/s"] = benchmark::Counter(double(x1 - x0) * lines / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  static constexpr const char* kLayers[] = {"window counts", "lane counts", "jump map",
                                            "text candidates"};
  state.SetLabel(std::string(kPages[page].name) + " " + kLayers[layer] +
                 (widest ? " 64-byte" : " 32-byte"));
#else
  (void)layer;
  (void)page;
  (void)radius;
  (void)widest;
  state.SkipWithError("x86-64 alone has the levels");
#endif
}

void DustScratchCases(benchmark::internal::Benchmark* b) {
  for (int page = 0; page < 3; ++page)
    for (int content = 0; content < 3; ++content)
      for (int text = 0; text < 2; ++text)
        for (int radius : {1, 3, 8, 32})
          if (radius != 3 || !text) b->Args({page, content, text, radius});
}

void LayerCases(benchmark::internal::Benchmark* b) {
  for (int layer = 0; layer < 4; ++layer)
    for (int page = 0; page < 2; ++page)
      for (int radius : {1, 3, 8})
        for (int level = 1; level <= 2; ++level)
          if (layer != 2 || (page == 1 && radius == 1)) b->Args({layer, page, radius, level});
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
BENCHMARK(DustScratchLayer)->Apply(LayerCases)->Unit(benchmark::kMillisecond);
BENCHMARK(UnsharpBeside)->Apply(UnsharpCases)->Unit(benchmark::kMillisecond)->Iterations(1);
// The tools run in a child process: its time is wall time, not this process's CPU time.
BENCHMARK(GeneralMedian)
    ->Apply(MedianCases)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
