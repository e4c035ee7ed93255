// The line filter over 2400-dpi rows (the glass's full width, 20416 pixels)
// in the four sample layouts: pixels and bytes filtered per second. The
// scanner delivers at most about 40 MB/s over USB 2.0; the filter should
// keep well ahead of that.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/device/LineFilter.h"

namespace {

constexpr long kWidth = 20416;
constexpr long kLines = 64;

void FilterRows(benchmark::State& state) {
  const long bpp = state.range(0);
  const long bytes = kWidth * bpp;
  std::vector<std::uint8_t> rows(size_t(bytes * kLines));
  std::mt19937 random(1);
  for (auto& b : rows) b = std::uint8_t(random());
  std::vector<std::uint8_t> line(static_cast<size_t>(bytes));
  for (auto _ : state) {
    CFilter filter;
    filter.Initialize(SFilterImageInfo{UInt32(bytes), UInt32(kWidth), UInt32(kLines), UInt32(bpp),
                                       &sFilterParam[0].kernel});
    for (long y = 0; y < kLines; ++y) {
      std::copy(rows.begin() + y * bytes, rows.begin() + (y + 1) * bytes, line.begin());
      unsigned long count = 1;
      filter.DoExecuteFilter(line.data(), &count);
    }
    unsigned long count = 1;
    filter.DoExecuteFilter(line.data(), &count);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kLines);
  state.SetBytesProcessed(state.iterations() * bytes * kLines);
}

}  // namespace

// Grey 8 and 16 bits, colour 24 and 48 bits.
BENCHMARK(FilterRows)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
