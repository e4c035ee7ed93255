// The scan data path's speed: a 600-dpi A4 colour scan (4960 x 7015 pixels,
// 104 MB) read from the emulated scanner through the device library's
// operation table, in 64 KB pieces as a host reads it. The figure is MB/s of
// image ReadScan delivers; it includes the emulator making the stream in the
// same process, so the library alone is faster still. Warm-up and
// calibration are set apart from the timing.
//
// On a high-speed link the scanner sends colour pixel by pixel, on a
// full-speed link channel line by channel line in compressed rows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "bench/DeviceLibraryPass.h"

namespace {

constexpr uint16_t kA4Width = 19843;   // 210 mm in 1/2400 inch
constexpr uint16_t kA4Length = 28063;  // 297 mm
constexpr uint32_t kPiece = 65536;

void ReadA4Colour(benchmark::State& state, const char* speed) {
  vxbench::DeviceLibraryPass library(speed);
  if (!library.ok()) {
    state.SkipWithError("the device library or the emulated scanner is not ready");
    return;
  }
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SCANPARAMETER p{};
    p.xResolution = p.yResolution = 600;
    p.width = kA4Width;
    p.length = kA4Length;
    p.colorMode = 4;
    p.bitsPerPixel = 24;
    tagDataStatus data{};
    const bool ready = library.Prepare(p, &data);
    state.ResumeTiming();
    if (!ready || !library.ReadWhole(data, kPiece)) {
      state.SkipWithError("the scan failed");
      break;
    }
    bytes += data.totalBytes;
  }
  state.SetBytesProcessed(int64_t(bytes));
}

}  // namespace

BENCHMARK_CAPTURE(ReadA4Colour, HighSpeedLink, "speed=high")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReadA4Colour, FullSpeedLinkCompressed, "speed=full")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
  // The build's local domain, a scratch home for the library's files, and the
  // virtual clock, so that no lamp or carriage wait takes real time.
  setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
  char home[] = "/tmp/vxbench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  unsetenv("VELLUMIX_TRANSPORT");
  vx::SetVirtualClock(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
