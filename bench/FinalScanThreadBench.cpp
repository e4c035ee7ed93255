// A final scan through the final-scan thread, as the memory transfer drains
// it: the device image spooled to the temporary folder, read back in bands,
// resampled to the output size and handed through the 2 MB row buffer.
// 48-bit colour A4 at 300, 600 and 1200 dpi (output at the device
// resolution, then at half of it): Mpixel/s of device image, and the
// process's peak resident memory during the scan, which must not grow with
// the scan's size. The device is a double sending synthetic rows at once, so
// the figures are the thread's own cost (spool writes and reads included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanThread.h"
#include "core/device/CScanner.h"
#include "core/image/UImage.h"
#include "core/twain/CIop.h"

namespace {

constexpr double kA4Width = 8.27, kA4Height = 11.69;  // inches

class RowScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
  OSErr ContinueScan(SInt32 lines, UInt8* buffer) override {
    const UInt32 bytes = mScanInfo.bytesPerLine;
    for (SInt32 i = 0; i < lines; ++i, ++line_) {
      UInt8* row = buffer + size_t(i) * bytes;
      for (UInt32 x = 0; x < bytes; ++x) row[x] = UInt8(x * 7 + line_ * 3);
    }
    return noErr;
  }
  OSErr StartScan() override {
    line_ = 0;
    return CScanner::StartScan();
  }

 private:
  UInt32 line_ = 0;
};

class BenchIop : public CIop {
 public:
  BenchIop() { mScanner = new RowScanner; }
  ~BenchIop() override { delete mScanner; }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

// The peak resident set since the last reset, in MB.
double PeakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void FinalScanThread48(benchmark::State& state) {
  const UInt32 dpi = UInt32(state.range(0));
  const UInt32 output = UInt32(state.range(1));
  StDisableErr quiet;
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  CThread::SetMainThreadID();
  UImage::Initialize();
  CScanFlow::Create();
  BenchIop iop;
  CScanner& scanner = *iop.GetScanner();
  if (scanner.Initialize() != noErr) state.SkipWithError("no scan thread");
  SScanParam param;
  param.xResolution = param.yResolution = float(output);
  const UInt32 width = UInt32(kA4Width * output), height = UInt32(kA4Height * output);
  param.area.SetRect(0, 0, width, height);
  param.colorMode = param.deviceColorMode = 2;
  param.bitsPerPixel = param.deviceBitsPerPixel = 48;
  scanner.SetScanParam(&param, false, dpi, dpi);
  CScanFlow::GetScanFlow()->Change({kFlowFinal, 0, kFlowColor16});
  SScanInfo info;
  scanner.GetScanInfo(&info);
  const UInt32 rowBytes = scanner.GetImageWidthBytes();
  std::vector<UInt8> block(size_t(rowBytes) * 64);
  double peak = 0;
  UInt64 delivered = 0;
  for (auto _ : state) {
    ResetPeakResident();
    scanner.Scan();
    for (;;) {
      UInt32 rows = 64;
      scanner.GetImageData(rows, block.data());
      delivered += rows;
      if (rows > 0) continue;
      if (scanner.GetScanThread()->GetState() == kStoppedThreadState) break;
      CThread::Yield();
    }
    if (scanner.GetScanError() != noErr) state.SkipWithError("the scan failed");
    peak = std::max(peak, PeakResidentMB());
  }
  const double pixels = info.width * info.height;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peak;
  state.counters["spool_MB"] = double(info.bytesPerLine) * info.height / 1048576.0;
  state.counters["rows_ok"] = delivered == UInt64(height) * state.iterations() ? 1 : 0;
  CScanFlow::Delete();
  UImage::Terminate();
}

}  // namespace

// Device and output resolution.
BENCHMARK(FinalScanThread48)
    ->Args({300, 300})
    ->Args({600, 600})
    ->Args({600, 300})
    ->Args({1200, 1200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()  // the scan runs on the worker thread
    ->Iterations(1);

int main(int argc, char** argv) {
  setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
  const std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  std::fprintf(stderr, "spool folder: %s/vellumix-<uid>\n", tmp.c_str());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
