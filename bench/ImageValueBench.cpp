// The lengths a panel refreshes on every mouse move of a crop drag: a length
// made from its pixels at the scan resolution, read in the user's unit with
// the unit's default decimals (the localised text round trip), compared,
// and cut by OmitValue alone; calls a second.
#include <benchmark/benchmark.h>

#include "core/base/CImageValue.h"
#include "core/base/Values.h"
#include "platform/resources/Resources.h"

namespace {

// The number parts the text conversions read come from the framework's
// resources.
bool OpenFramework(benchmark::State& state) {
  static SInt16 file = vx::OpenResourceFile(VX_CORE_RESOURCES, false);
  if (file <= 0) state.SkipWithError("the framework's resources are missing");
  return file > 0;
}

void Rate(benchmark::State& state) {
  state.counters["calls_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Pixels of a crop edge as the drag moves it, one a call.
double Pixels(long i) { return 1000.0 + double(i % 4096) * 1.37; }

void MakeFromPixels(benchmark::State& state) {
  const unsigned long unit = static_cast<unsigned long>(state.range(0));
  CImageValue length;
  long i = 0;
  for (auto _ : state) {
    MakeValue_(Pixels(i++), 0, unit, length);
    benchmark::DoNotOptimize(length);
  }
  Rate(state);
}
BENCHMARK(MakeFromPixels)->Arg(kUnitPixels)->Arg(kUnitInches);

void ReadInTheUsersUnit(benchmark::State& state) {
  if (!OpenFramework(state)) return;
  const unsigned long unit = static_cast<unsigned long>(state.range(0));
  long i = 0;
  for (auto _ : state) {
    CImageValue length;
    CImageValue::MakeValue(Pixels(i++), 2400, kUnitPixels, length);
    benchmark::DoNotOptimize(length.GetValue(unit, -2, true));
  }
  Rate(state);
}
BENCHMARK(ReadInTheUsersUnit)->Arg(kUnitInches)->Arg(kUnitCentimeters)->Arg(kUnitPixels);

void CompareCut(benchmark::State& state) {
  if (!OpenFramework(state)) return;
  CImageValue a(1.2345, 300, kUnitInches), b(1.2349, 300, kUnitInches);
  for (auto _ : state) benchmark::DoNotOptimize(CImageValue::Compare(a, b, kUnitInches, 3, false));
  Rate(state);
}
BENCHMARK(CompareCut);

void OmitValueAlone(benchmark::State& state) {
  if (!OpenFramework(state)) return;
  const auto decimals = static_cast<short>(state.range(0));
  long i = 0;
  for (auto _ : state) {
    double v = Pixels(i++) / 300.0;
    CImageValue::OmitValue(v, decimals);
    benchmark::DoNotOptimize(v);
  }
  Rate(state);
}
BENCHMARK(OmitValueAlone)->Arg(0)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
