// The final-scan band pipeline on a 600-dpi A4 colour page at 48 bits, band
// by band as the scan thread runs it, with colour masking and colour
// matching on (a linear scanner profile to the sRGB system profile): pixels
// and bytes per second. A USB 2.0 scanner delivers about 40 MB/s of raw
// data; the pipeline must be faster on one core.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/image/ColorMasking.h"
#include "core/image/FImage.h"
#include "core/twain/CIop.h"

namespace fs = std::filesystem;

namespace {

// One page is 34,799,360 pixels, at six bytes each 208,796,160 bytes, so a scanner sending 40 MB/s
// needs about 5.2 seconds for it: the time to beat.
constexpr UInt32 kWidth = 4960, kHeight = 7016;  // A4 at 600 dpi

class BenchScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
};

class BenchIop : public CIop {
 public:
  // The double owns its scanner: it is made here and deleted in the destructor, so references from
  // GetScanner() end with the BenchIop.
  BenchIop() { mScanner = new BenchScanner; }
  ~BenchIop() override { delete mScanner; }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

// A linear-light scanner profile in the user's profile folder; its
// descriptor.
SCMMProfInfo InstallScannerProfile() {
  const fs::path folder = fs::temp_directory_path() / "vx-bench-icc";
  fs::create_directories(folder / "icc");
  // Must come before the profile is looked up by name below, and replaces any value already set,
  // for the rest of the process.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries = {{0.68, 0.31, 1.0}, {0.27, 0.66, 1.0}, {0.14, 0.05, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
  // One gamma 1.0 curve serves all three channels. The new profile keeps its own copy, so the
  // curve is freed once, straight after.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsSetDeviceClass(h, cmsSigInputClass);
  cmsSetProfileVersion(h, 2.1);
  cmsSaveProfileToFile(h, (folder / "icc" / "bench-scanner.icc").c_str());
  cmsCloseProfile(h);
  SCMMProfInfo info{};
  const char name[] = "bench-scanner.icc";
  // A Pascal string: the length byte first, then the characters without the closing zero. Here
  // sizeof gives 18, so the length is 17.
  info.fileName[0] = sizeof name - 1;
  std::memcpy(info.fileName + 1, name, sizeof name - 1);
  CMProfileRef p = GetProfileReference(&info, kCMMSourceRole);
  // When the lookup succeeds, the profile's full descriptor replaces the one holding just a file
  // name.
  if (p) info = *CMProfileDescriptor(p);
  CMCloseProfile(p);
  return info;
}

// Resources, scanner settings, profiles and masking are set up ahead of the loop, so an iteration
// times one page's band work alone.
void FinalScanBands48(benchmark::State& state) {
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  BenchIop iop;
  UImage::Initialize();
  CScanner& scanner = *iop.GetScanner();
  SScanParam param;
  param.colorSetting = kColorSettingColorSync;
  scanner.SetScanParam(&param, false, 600, 600);
  SCMMProfInfo source = InstallScannerProfile(), target{};
  GetProfileNameAndHeader(&target, 1);
  scanner.SetCMProf(kProfileSource, &source, 0);
  scanner.SetCMProf(kProfileDestination, &target, 0);
  SMasking masking{9, {{9000, -500, -300, 100, 0, 0, 0, 0, 0},
                       {-400, 8800, -200, 0, 100, 0, 0, 0, 0},
                       {-100, -600, 8900, 0, 0, 100, 0, 0, 0}}};
  scanner.SetSoftMasking(&masking);
  const SScanFlow flow{kFlowFinal + 1, 0, kFlowColor16, 0, 0, kFlowDeviceColor48, 0, 1, 0, 0, 0};

  const UInt32 rowBytes = kWidth * 6;
  const UInt32 bandRows = CalcBandPixel(rowBytes);
  // Rounded up so that a partial band counts: with 70 rows a band, 7016 rows would make 101 bands,
  // the last of 16 rows.
  const UInt32 bands = (kHeight + bandRows - 1) / bandRows;
  std::vector<UInt16> band(size_t(bandRows) * kWidth * 3);
  // Repeatable scattered samples, bits 16 to 31 of the product: index 1 gives 0x9E37.
  for (size_t i = 0; i < band.size(); ++i) band[i] = UInt16(i * 2654435761u >> 16);

  for (auto _ : state) {
    FImage image;
    // New for each page, so nothing set up by one page's first band carries over to the next.
    SFinalBandState st;
    st.outputDepth = kDepthRGB48;
    st.totalRows = kHeight;
    for (UInt32 b = 0; b < bands; ++b) {
      const UInt32 rows = std::min(bandRows, kHeight - b * bandRows);
      image.SetFImage(kWidth, rows, rowBytes, kDepthRGB48, band.data(), 600, 600);
      if (DoFinalImageProcessing(image, st, scanner, flow, bands, b) != noErr)
        state.SkipWithError("the band failed");
      // Without this check, a run that skipped colour matching would report too good a speed.
      if (b == 0 && !st.world) state.SkipWithError("no colour world: nothing is matched");
      benchmark::DoNotOptimize(image.GetImage());
    }
  }
  // Widened first, since 21 pages of bytes already exceed 32 bits.
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rowBytes) * kHeight);
  UImage::Terminate();
}

}  // namespace

BENCHMARK(FinalScanBands48)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  // The final 0 lets a value already in the environment win.
  setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
