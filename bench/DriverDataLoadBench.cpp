// Loading the shipped data files the way the framework does, once per
// iteration: the image-processing parameter container (a holder while the
// source is enabled) and the parameter database (each of its four files
// loaded and converted by a first lookup).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/base/BundleResources.h"
#include "core/base/OrvelParam.h"
#include "core/device/ParamDB.h"
#include "core/twain/CIop.h"

namespace {

class BenchIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

void LoadContainer(benchmark::State& state) {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  BenchIop iop;
  for (auto _ : state) {
    COrvelParam param;
    if (!COrvelParam::GetData()) state.SkipWithError("the container did not load");
  }
}

void LoadParamDB(benchmark::State& state) {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  BenchIop iop;
  for (auto _ : state) {
    CParamDB* db = MakeScanParamDB();
    // One record of each file: reflective, negative, positive, base gamma.
    const SPDBHeader keys[] = {{0, 0, 2, 0, kPDBGamma1}, {0, 1, 2, 1, kPDBGamma1}, {0, 1, 2, 0, kPDBGamma1},
                               {0, 0, 0, 0, kPDBBaseRecord}};
    for (const SPDBHeader& key : keys) {
      if (!db->GetData(key)) state.SkipWithError("a parameter file did not load");
    }
    delete db;
  }
}

}  // namespace

BENCHMARK(LoadContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadParamDB)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
