// Document-type recognition (counting the histograms and classifying) on a
// 75-dpi A4 preview (620 x 877), a 600-dpi A4 page (4961 x 7016, 24- and
// 48-bit) and a 35 mm frame at 4800 dpi (6600 x 4500, 48-bit), in Mpixel/s,
// beside the adaptive unsharp mask at radius 1.5 on the same image and, when
// its command-line tool is installed, a general library's histogram
// (libvips-tools' `vips hist_find`, one thread; not a dependency of the
// project). The tool reads a PPM file, so a plain `vips copy` is timed too:
// the difference is the histogram alone. All figures are of wall time.
//
// The whole automatic tone call (photo curves, second base gamma switches
// 0x11 and 0x22, the shipped container) on the same three 48-bit images,
// beside `vips hist_equal` and ImageMagick's `convert -auto-level
// -auto-gamma` (one thread each), with the version-10 and the version-11
// curves selected; and the combined histogram under switch 0x11 alone: the
// walk along the curve for every level (256-bin pass only) against the
// one sweep along each curve (both passes). One call of the version-11 photo curve
// maker beside the version-10 one, on the histograms of the A4 page.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ExternalTool.h"
#include "bench/ScanLike.h"
#include "core/autotone/tests/StadTestSupport.h"

namespace {

using ausmtest::Image;

struct Page {
  const char* name;
  UInt32 width, height;
  UInt8 bits;
  UInt32 resolution;
};
constexpr Page kPages[] = {{"A4 75dpi preview 24-bit", 620, 877, 8, 75},
                           {"A4 600dpi 24-bit", 4961, 7016, 8, 600},
                           {"A4 600dpi 48-bit", 4961, 7016, 16, 600},
                           {"35mm 4800dpi 48-bit", 6600, 4500, 16, 4800},
                           {"A4 75dpi preview 48-bit", 620, 877, 16, 75}};

// A scan-like picture: smooth shading, hard edges and sensor noise.
const Image& PageImage(int page) {
  static std::map<int, std::unique_ptr<Image>> cache;
  auto& slot = cache[page];
  if (slot) return *slot;
  const Page& p = kPages[page];
  slot = std::make_unique<Image>(p.width, p.height, 3, p.bits);
  Image& im = *slot;
  benchsupport::PaintScanLike(im);
  return im;
}

tagSTAD_IMAGE_INFO InfoOf(int page) {
  const Image& im = PageImage(page);
  tagSTAD_IMAGE_INFO info{};
  info.DevTypeOption = kStadSourceReflective;
  info.Colors = 3;
  info.BitsPerSample = im.bits;
  info.ByteOrder = 1;  // host order of this machine
  info.ColorOrder = 1;
  info.ImageWidth = info.AreaWidth = im.width;
  info.ImageLength = info.AreaLength = im.height;
  info.BytesPerLine = im.rowBytes;
  info.XResolution = info.YResolution = kPages[page].resolution;
  info.GammaInputBits = info.GammaOutputBits = 16;
  return info;
}

void Recognize(benchmark::State& state) {
  const int page = int(state.range(0));
  const Image& im = PageImage(page);
  const tagSTAD_IMAGE_INFO info = InfoOf(page);
  const stadtest::Container c = stadtest::OneProduct();
  const std::string product = stadtest::ProductId("QLS-7100R");
  for (auto _ : state) {
    UInt16 type = 0;
    const UInt8 st = DocumentTypeRecognize(0, stadtest::Id(product), &info, im.bytes.data(), &type,
                                           c.size(), c.data());
    if (st != kStadOK && st != kStadErrCallOrder) {
      state.SkipWithError(StadStatusText(st));
      return;
    }
    benchmark::DoNotOptimize(type);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(im.width) * im.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(kPages[page].name);
}

// The unsharp mask at radius 1.5 over the same image, one row per call.
void Unsharp(benchmark::State& state) {
  const int page = int(state.range(0));
  const Image& in = PageImage(page);
  benchsupport::UnsharpByRows(state, in.bytes.data(), in.Info(), 15, 1, false);
  state.counters["Mpixel/s"] = benchmark::Counter(double(in.width) * in.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) + " unsharp mask r1.5");
}

// The shipped container with the photo kind's second base gamma code and
// every kind's curve version (1 or 2) set.
std::vector<UInt8> Shipped(UInt8 photoCode, UInt8 version = 1) {
  std::ifstream in(std::string(VX_BUILD_LOCAL_DOMAIN) +
                       "/Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat",
                   std::ios::binary);
  std::vector<UInt8> c((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  UInt32 stamp = 0, size = 0, offset = 0;
  if (c.empty() || SeekImageProcessingSubParameterBlock(
                       0x10500, stadtest::Id(stadtest::ProductId("QLS-7100R")), 0x1080,
                       UInt32(c.size()), c.data(), &stamp, &size, &offset) != kStadOK) {
    return {};
  }
  c[offset + 72] = photoCode;
  for (int k = 0; k < 4; ++k) c[offset + 140 + k] = version;
  return c;
}

// range: page, photo switch, curve version (1 or 2).
void Generate(benchmark::State& state) {
  const int page = int(state.range(0));
  const Image& im = PageImage(page);
  const tagSTAD_IMAGE_INFO info = InfoOf(page);
  const std::vector<UInt8> c = Shipped(UInt8(state.range(1)), UInt8(state.range(2)));
  if (c.empty()) {
    state.SkipWithError("the shipped container did not load");
    return;
  }
  const std::string product = stadtest::ProductId("QLS-7100R");
  std::vector<UInt16> curves(3 * 65536);
  const UInt8 option = 3;
  for (auto _ : state) {
    tagSTAD_GAMMA_INFO gamma{};
    const UInt8 st = AdaptiveGammaGenerate(&option, stadtest::Id(product), &info, im.bytes.data(),
                                           &gamma, curves.data(), UInt32(c.size()), c.data());
    if (st != kStadOK) {
      state.SkipWithError(StadStatusText(st));
      return;
    }
    benchmark::DoNotOptimize(curves.data());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(im.width) * im.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) +
                 (state.range(1) == 0x11 ? " switch 0x11" : " switch 0x22") +
                 (state.range(2) == 1 ? " version 10" : " version 11"));
}

// One call of a photo curve maker (three tables of 65,536 entries) on the
// histograms of the A4 48-bit page under switch 0x22; range: 10 or 11.
void PhotoMaker(benchmark::State& state) {
  const int page = 2;
  const Image& im = PageImage(page);
  const tagSTAD_IMAGE_INFO info = InfoOf(page);
  const std::vector<UInt8> c = Shipped(0x22);
  stadtest::Context ctx;
  UInt32 stamp = 0;
  const std::string product = stadtest::ProductId("QLS-7100R");
  if (c.empty() || LoadParameterOfSTAD(ctx.get(), stadtest::Id(product), &info, &ctx->IPPforSTAD,
                                       &stamp, UInt32(c.size()), c.data()) != kStadOK) {
    state.SkipWithError("the shipped container did not load");
    return;
  }
  std::vector<UInt16> base(65536), tables(3 * 65536);
  for (UInt32 j = 0; j < 65536; ++j) base[j] = UInt16(j);
  ctx->pBaseGammaR = ctx->pBaseGammaG = ctx->pBaseGammaB = base.data();
  ctx->GenerateNumberOfGammaTable = 3;
  ctx->GenerateGammaTableSize = 65536;
  ctx->GenerateGammaUnitSize = 2;
  ctx->GenerateGammaUnitRange = 65535;
  AdaptiveGammaCountHeap_RGB_Upper48bit(ctx.get(), &info, im.bytes.data());
  UpdateHeapDensity_With2ndBase_RGB(ctx.get(), 0x22);
  const bool v11 = state.range(0) == 11;
  for (auto _ : state) {
    if (v11) {
      AdaptiveGammaPhoto_ver11(ctx.get(), ctx->HeapDensityW2, ctx->SampleOfDensityW2, 0x22, &info,
                               nullptr, &tables[0], &tables[65536], &tables[131072]);
    } else {
      AdaptiveGammaPhoto_ver10(ctx.get(), ctx->HeapDensityW, ctx->SampleOfDensityW, 0x22, &info,
                               nullptr, &tables[0], &tables[65536], &tables[131072]);
    }
    benchmark::DoNotOptimize(tables.data());
  }
  state.SetLabel(v11 ? "version-11 photo maker" : "version-10 photo maker");
}

// A gamma-2.2 base curve of each channel and a spread histogram.
struct Through {
  std::vector<UInt16> curve = std::vector<UInt16>(65536);
  stadtest::Context ctx;
  Through() {
    for (UInt32 j = 0; j < 65536; ++j) curve[j] = UInt16(65535 * std::pow(j / 65535.0, 1 / 2.2));
    for (UInt32 i = 0; i < 256; ++i)
      ctx->HeapDensityR[i] = ctx->HeapDensityG[i] = ctx->HeapDensityB[i] = i * 7;
    for (UInt32 i = 0; i < 65536; ++i)
      ctx->HeapDensityR2[i] = ctx->HeapDensityG2[i] = ctx->HeapDensityB2[i] = i % 97;
    ctx->pBaseGammaR = ctx->pBaseGammaG = ctx->pBaseGammaB = curve.data();
  }
};

void CombinedWalk256(benchmark::State& state) {
  Through t;
  for (auto _ : state) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
      for (UInt32 i = 0; i < 256; ++i) {
        double x = 0;
        if (stadtest::WalkCurve(t.curve.data(), i * 257, &x)) sum += x;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["levels/s"] =
      benchmark::Counter(3 * 256, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("walk, 256-bin pass, three channels");
}

void CombinedSweep(benchmark::State& state) {
  Through t;
  for (auto _ : state) {
    UpdateHeapDensity_With2ndBase_RGB(t.ctx.get(), 0x11);
    benchmark::DoNotOptimize(t.ctx->HeapDensityW2);
  }
  state.counters["levels/s"] =
      benchmark::Counter(3 * (256 + 65536), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("one sweep, both passes, three channels");
}

std::string PageFile(int page) {
  return benchsupport::PpmOnce(PageImage(page), benchsupport::TempPpmPath("vx-stad-bench", page));
}

// range: page, what: 0 a plain copy, 1 vips hist_find, 2 vips hist_equal,
// 3 ImageMagick's automatic level and gamma, 4 ImageMagick's plain copy.
void GeneralLibrary(benchmark::State& state) {
  const int page = int(state.range(0));
  const int what = int(state.range(1));
  const char* tool = what >= 3 ? "/usr/bin/convert" : "/usr/bin/vips";
  if (access(tool, X_OK) != 0) {
    state.SkipWithError("tool not installed");
    return;
  }
  setenv("VIPS_CONCURRENCY", "1", 1);
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  const std::string in = PageFile(page);
  const std::string out = in + (what >= 3 ? ".out.ppm" : ".out.v");
  static const char* const kLabels[] = {" vips copy only", " vips hist_find", " vips hist_equal",
                                        " convert -auto-level -auto-gamma", " convert copy only"};
  std::vector<std::string> args;
  switch (what) {
    case 0:
      args = {"vips", "copy", in, out};
      break;
    case 1:
      args = {"vips", "hist_find", in, out};
      break;
    case 2:
      args = {"vips", "hist_equal", in, out};
      break;
    case 3:
      args = {tool, in, "-auto-level", "-auto-gamma", out};
      break;
    default:
      args = {tool, in, out};
      break;
  }
  for (auto _ : state) {
    if (!benchtool::Spawn(args)) {
      state.SkipWithError("tool failed");
      break;
    }
  }
  std::filesystem::remove(out);
  const Image& im = PageImage(page);
  state.counters["Mpixel/s"] = benchmark::Counter(double(im.width) * im.height / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kPages[page].name) + kLabels[what]);
}

}  // namespace

BENCHMARK(Recognize)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(Unsharp)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Generate)
    ->ArgsProduct({{4, 2, 3}, {0x11, 0x22}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);
BENCHMARK(PhotoMaker)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(CombinedWalk256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CombinedSweep)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(GeneralLibrary)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int page = 0; page < 5; ++page) {
    std::filesystem::remove(benchsupport::TempPpmPath("vx-stad-bench", page));
  }
  return 0;
}
