// The resampler on the final scan's road: rows stream through it one at a
// time. Figures are source pixels per second ("Mpixel"), the source
// being what the scanner delivers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/image/Resampling.h"

namespace {

// A few distinct rows cycled through the stream: the content does not
// change the work, and the page need not sit in memory whole.
template <typename S>
std::vector<std::vector<S>> Rows(int width, int channels) {
  std::vector<std::vector<S>> rows(16, std::vector<S>(size_t(width) * channels));
  uint32_t seed = 7100;
  for (auto& row : rows)
    for (auto& v : row) {
      seed = seed * 1664525u + 1013904223u;
      v = S(seed >> 16);
    }
  return rows;
}

template <typename S>
void Stream(benchmark::State& state, int srcW, int srcH, int dstW, int dstH, int bits) {
  const int channels = bits == 24 || bits == 48 ? 3 : 1;
  auto rows = Rows<S>(srcW, channels);
  std::vector<S> out(size_t(dstW) * channels);
  for (auto _ : state) {
    kZoomInfo* zoom = nullptr;
    if (kImg_ZoomOpen(&zoom, dstW, dstH, srcW, srcH, bits)) {
      state.SkipWithError("open failed");
      return;
    }
    for (int y = 0; y < srcH; ++y) {
      SInt32 ready = 0;
      kImg_ZoomSend(zoom, rows[y % rows.size()].data(), &ready);
      while (ready > 0) kImg_ZoomRead(zoom, out.data(), &ready);
    }
    benchmark::DoNotOptimize(out.data());
    kImg_ZoomClose(&zoom);
  }
  const double pixels = double(srcW) * srcH * state.iterations();
  state.counters["Mpixel"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

// 10,000-pixel 48-bit rows (a 600-dpi film strip), 600 rows: two thirds
// (600 to 400 dpi) and one and a half times (600 to 900 dpi).
void BM_Reduce48BitRows(benchmark::State& state) {
  Stream<uint16_t>(state, 10000, 600, 6667, 400, 48);
}
void BM_Enlarge48BitRows(benchmark::State& state) {
  Stream<uint16_t>(state, 10000, 600, 15000, 900, 48);
}

// An A4 page at 600 dpi (4,960 x 7,016), 24 bits, to 300 dpi.
void BM_ReduceA4Page24BitTo300dpi(benchmark::State& state) {
  Stream<uint8_t>(state, 4960, 7016, 2480, 3508, 24);
}

BENCHMARK(BM_Reduce48BitRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enlarge48BitRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceA4Page24BitTo300dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
