// One MoviesTask step of the scan-finished sound, as the player takes it
// between the scan's turns (microseconds per step, on the real clock).
//
// A 30-second 44.1-kHz stereo WAVE file made here plays; each timed step
// follows a pause of the argument's milliseconds outside the timing: 1 as
// between pump passes, 100 as after a scan band that held the main thread,
// 1000 after a long stall. max_us is the slowest step: a step never waits
// for the device (it tops up what the device takes at once, or, silent,
// reads what has come due). audible is 1 when a sound device played it;
// VELLUMIX_SOUND=off measures the silent path on a machine with one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files/Files.h"
#include "platform/movies/Movies.h"
#include "platform/testsupport/WaveFile.h"
#include "platform/time/Ticks.h"

namespace {

namespace fs = std::filesystem;

// A tone of seconds at 44.1 kHz, 16-bit stereo.
fs::path MakeWave(double seconds) {
  const fs::path path =
      fs::temp_directory_path() / ("vxbench-" + std::to_string(::getpid()) + ".wav");
  vx::testsupport::WriteWave(path.string(), seconds, 0, 44100, 2);
  return path;
}

Movie Start(const fs::path& path) {
  FSSpec fss{};
  SInt16 file = 0;
  Movie movie = nullptr;
  if (vx::FSSpecFromPath(path.string(), &fss) != noErr) return nullptr;
  if (OpenMovieFile(&fss, &file, 1) != noErr) return nullptr;
  NewMovieFromFile(&movie, file, nullptr, nullptr, newMovieActive, nullptr);
  CloseMovieFile(file);
  if (movie) StartMovie(movie);
  return movie;
}

void BM_MoviesTaskStep(benchmark::State& state) {
  vx::SetVirtualClock(false);
  if (EnterMovies() != noErr) {
    state.SkipWithError("the sound module did not load");
    return;
  }
  const fs::path wave = MakeWave(30);
  Movie movie = Start(wave);
  if (!movie) {
    state.SkipWithError("the test sound is no movie");
    ExitMovies();
    return;
  }
  const auto pause = std::chrono::milliseconds(state.range(0));
  double slowest = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(pause);
    if (IsMovieDone(movie)) {
      DisposeMovie(movie);
      movie = Start(wave);
    }
    const auto t0 = std::chrono::steady_clock::now();
    MoviesTask(movie, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    slowest = std::max(slowest, s);
  }
  state.counters["max_us"] = slowest * 1e6;
  state.counters["audible"] = kit::PlayedMovies().empty() ? 0 : kit::PlayedMovies().back().audible;
  DisposeMovie(movie);
  ExitMovies();
  fs::remove(wave);
}
BENCHMARK(BM_MoviesTaskStep)
    ->Arg(1)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoviesTaskStep)
    ->Arg(100)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoviesTaskStep)
    ->Arg(1000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
