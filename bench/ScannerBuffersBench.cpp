// The two stores between the scan thread and the memory transfers, on a
// 600-dpi A4 page (4960 x 7016 pixels): the row buffer handing rows on, and
// the band store writing a page turned a quarter and reading it back. Each
// reports MB/s of page passed through.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/device/CImageBuffer.h"
#include "core/device/CRotateBand.h"
#include "platform/files/Files.h"

namespace {

constexpr UInt32 kWidth = 4960;
constexpr UInt32 kHeight = 7016;
constexpr UInt32 kBandRows = 64;            // rows the scan thread hands on at a time
constexpr UInt32 kTransferBytes = 1 << 20;  // what one memory transfer asks for

// Rows go in a band at a time and out a transfer block at a time, as the
// scan thread and the memory transfer pass them.
void RowBuffer(benchmark::State& state) {
  const UInt32 rowBytes = kWidth * UInt32(state.range(0)) / 8;
  const UInt32 capacity = std::min<UInt32>(kHeight, 2097152 / rowBytes);
  const UInt32 block = std::max<UInt32>(1, kTransferBytes / rowBytes);
  std::vector<UInt8> band(size_t(kBandRows) * rowBytes, 0x5A);
  std::vector<UInt8> out(size_t(block) * rowBytes);
  for (auto _ : state) {
    CImageBuffer buffer(rowBytes, capacity);
    UInt32 in = 0, taken = 0;
    while (taken < kHeight) {
      while (in < kHeight) {
        UInt32 n = std::min(kBandRows, kHeight - in);
        if (!buffer.Append(band.data(), &n)) break;
        in += n;
      }
      UInt32 n = block;
      buffer.Read(out.data(), n);
      taken += n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kHeight * rowBytes);
}
BENCHMARK(RowBuffer)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond);

// A 24-bit page scanned in strips of 64 rows, each strip turned a quarter
// (kWidth lines of 64 pixels), stored, then read back in transfer blocks.
void BandStoreQuarterTurn(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vx-bench-bands-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const SInt32 dirID = vx::DirIDForPath(fs::canonical(dir).string());
  const UInt32 outRowBytes = kHeight * 3;
  const UInt32 block = std::max<UInt32>(1, kTransferBytes / outRowBytes);
  std::vector<UInt8> strip(size_t(kWidth) * kBandRows * 3, 0xA5);
  std::vector<UInt8> out(size_t(block) * outRowBytes);
  for (auto _ : state) {
    CRotateBand store({0, 0}, CRotateBand::kRotate90, kVXVolume, dirID);
    for (UInt32 row = 0; row < kHeight; row += kBandRows) {
      const UInt32 rows = std::min(kBandRows, kHeight - row);
      if (store.Append({kWidth, rows * 3}, strip.data()) != noErr) {
        state.SkipWithError("append failed");
        break;
      }
    }
    for (UInt32 line = 0; line < kWidth; line += block) {
      const UInt32 n = std::min(block, kWidth - line);
      if (store.Read(SInt32(line), SInt32(n), SInt32(outRowBytes), out.data()) != noErr) {
        state.SkipWithError("read failed");
        break;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
  fs::remove_all(dir);
}
BENCHMARK(BandStoreQuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
