// The interface kit's raster: a 300-dpi A4 page (2480 x 3508, 32-bit)
// copied onto an 800 x 1130 pane with and without a mask region
// (destination pixels a second), a tab part's deep-mask copy, and union and
// difference of 1,000-band regions.
#include <benchmark/benchmark.h>

#include "platform/classlib/LGWorld.h"
#include "platform/quickdraw/QuickDraw.h"

namespace {

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

void CopyPage(benchmark::State& state) {
  bool masked = state.range(0) != 0;
  LGWorld page(Rect{0, 0, 3508, 2480});
  for (SInt32 v = 0; v < 3508; v += 7) page.GetPixelAddr(v % 2480, v)[1] = 0x80;
  LGWorld pane(Rect{0, 0, 1130, 800}, 32, 0, nullptr, nullptr, &kWhite);
  SetGWorld(pane.GetMacGWorld(), nullptr);
  Rect all{0, 0, 1130, 800};
  ClipRect(&all);
  // A mask with a hole and a notch: many bands, several spans a row.
  RgnHandle mask = NewRgn(), cut = NewRgn();
  SetRectRgn(mask, 0, 0, 800, 1130);
  kit::PolygonRgn(cut, {{100, 100}, {900, 700}, {1000, 50}});
  DiffRgn(mask, cut, mask);
  Rect src{0, 0, 3508, 2480};
  for (auto _ : state) {
    CopyBits(GetPortBitMapForCopyBits(page.GetMacGWorld()),
             GetPortBitMapForCopyBits(pane.GetMacGWorld()), &src, &all, srcCopy,
             masked ? mask : nullptr);
    benchmark::ClobberMemory();
  }
  DisposeRgn(mask);
  DisposeRgn(cut);
  state.counters["dst_pixels_per_s"] =
      benchmark::Counter(double(state.iterations()) * 800 * 1130, benchmark::Counter::kIsRate);
}
BENCHMARK(CopyPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DeepMaskTabPart(benchmark::State& state) {
  LGWorld fill(Rect{0, 0, 20, 14}, 32, 0, nullptr, nullptr, &kWhite);
  LGWorld mask(Rect{0, 0, 34, 78});
  LGWorld dest(Rect{0, 0, 100, 100}, 32, 0, nullptr, nullptr, &kWhite);
  SetGWorld(dest.GetMacGWorld(), nullptr);
  Rect s{0, 0, 20, 14}, m{0, 24, 20, 38}, d{10, 10, 30, 24};
  for (auto _ : state) {
    CopyDeepMask(GetPortBitMapForCopyBits(fill.GetMacGWorld()),
                 GetPortBitMapForCopyBits(mask.GetMacGWorld()),
                 GetPortBitMapForCopyBits(dest.GetMacGWorld()), &s, &m, &d, srcCopy, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DeepMaskTabPart)->Unit(benchmark::kMicrosecond);

// A staircase of 1,000 bands, each with two spans.
void Staircase(RgnHandle rgn, SInt16 shift) {
  std::vector<Point> pts;
  SetEmptyRgn(rgn);
  RgnHandle step = NewRgn();
  for (SInt16 k = 0; k < 1000; ++k) {
    SetRectRgn(step, SInt16(k + shift), k, SInt16(k + shift + 40), SInt16(k + 1));
    UnionRgn(rgn, step, rgn);
    SetRectRgn(step, SInt16(k + shift + 100), k, SInt16(k + shift + 130), SInt16(k + 1));
    UnionRgn(rgn, step, rgn);
  }
  DisposeRgn(step);
}

void RegionOps(benchmark::State& state) {
  RgnHandle a = NewRgn(), b = NewRgn(), out = NewRgn();
  Staircase(a, 0);
  Staircase(b, 17);
  bool diff = state.range(0) != 0;
  for (auto _ : state) {
    if (diff)
      DiffRgn(a, b, out);
    else
      UnionRgn(a, b, out);
    benchmark::DoNotOptimize(*out);
  }
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(out);
}
BENCHMARK(RegionOps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
