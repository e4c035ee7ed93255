// A full-bed colour preview at 75 and at 300 dpi from the emulated scanner
// (virtual clock) through the model scanner's preview thread, into a preview
// image, with a handler of the row messages that only counts rows. Reported:
// Mpixel/s of the whole preview, and the framework's own share, the time
// spent outside the device reads (the device library and the emulator,
// measured apart as in the scan data path benchmark), as MB/s of raw rows;
// within it the preview image's rendering (render_MB/s) and the thread's own
// work without the rendering (thread_MB/s: band reads, storing, messages,
// yields). The framework's time is also split into its cost a row (row_MB/s,
// every band after the first) and its fixed cost a preview (fixed_ms), and
// into the session's first preview (first_preview_ms) and the ones after it
// (after_first_MB/s).
// Every figure is in the process's CPU time (see Clock below).
// A USB 2.0 scanner delivers about 40 MB/s: the framework should take at
// least ten times that.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CVX100.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "platform/classlib/LStdControls.h"

namespace {

// The process's CPU time: the preview thread and the host's take turns, one
// running at a time, so a span of it is the work of whichever ran; the
// fairer figure on a loaded machine.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<Clock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return time_point(duration(rep(t.tv_sec) * 1000000000 + t.tv_nsec));
  }
};

// The device's work, timed apart: the preparation (tables, parameters,
// calibration, the lamp) and the reads.
class TimedVX100 : public CVX100 {
 public:
  OSErr PrepareScan(bool preview) override {
    const auto start = Clock::now();
    const OSErr err = CVX100::PrepareScan(preview);
    prepare += Clock::now() - start;
    return err;
  }
  OSErr ReadScan(SInt32 lines, UInt8* buffer) override {
    const auto start = Clock::now();
    const OSErr err = CVX100::ReadScan(lines, buffer);
    device += Clock::now() - start;
    return err;
  }
  Clock::duration prepare{}, device{};
};

// The preview image's rendering, timed apart.
class TimedImage : public CImage {
 public:
  using CImage::CImage;
  OSErr ImageProcessing(long first, long end, unsigned char firstGamma,
                        unsigned char partial) override {
    const auto start = Clock::now();
    const OSErr err = CImage::ImageProcessing(first, end, firstGamma, partial);
    render += Clock::now() - start;
    return err;
  }
  Clock::duration render{};
};

// Counts rows, and marks when the first band and the last one arrived with
// the device's time so far, so the work between them (every band after the
// first) gives the cost of a row apart from the fixed cost of a preview.
class RowCounter : public CMessageHandler {
 public:
  explicit RowCounter(const TimedVX100& scanner) : mScanner(scanner) {}
  void HandleMessage(SInt32 message, unsigned long first, unsigned long end) override {
    if (message != kMsgPreviewRows || end <= first) return;
    const auto now = Clock::now();
    const auto device = mScanner.device + mScanner.prepare;
    if (rows == 0) {
      firstBand = now;
      deviceAtFirst = device;
      firstRows = end - first;
    }
    lastBand = now;
    deviceAtLast = device;
    rows += end - first;
  }
  // The framework's own time from the first band's arrival to the last's.
  Clock::duration AfterFirstBand() const {
    return (lastBand - firstBand) - (deviceAtLast - deviceAtFirst);
  }
  unsigned long rows = 0, firstRows = 0;
  Clock::time_point firstBand{}, lastBand{};
  Clock::duration deviceAtFirst{}, deviceAtLast{};

 private:
  const TimedVX100& mScanner;
};

void Preview(benchmark::State& state, UInt32 dpi) {
  setenv("VELLUMIX_EMULATOR", std::getenv("VX_BENCH_CLOCK") ? std::getenv("VX_BENCH_CLOCK") : "clock=virtual", 1);
  setenv("VELLUMIX_TRANSPORT", "Library/Vellumix/Emulator.bundle", 1);
  setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
  const auto cache = std::filesystem::temp_directory_path() / "vx-preview-bench";
  std::filesystem::create_directories(cache);
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  StDisableErr silent;
  kit::RegisterKitClasses();  // the lamp wait's dialog
  CImage::InitializeImageCache(kVXVolume, vx::DirIDForPath(cache.string()));
  UImage::Initialize();
  CMessageSender sender;
  TimedVX100 scanner;
  RowCounter counter(scanner);
  if (scanner.Initialize() != noErr) {
    state.SkipWithError("the emulated scanner did not open");
    return;
  }
  std::vector<UInt16> linear(65536);
  for (UInt32 i = 0; i < linear.size(); ++i) linear[i] = UInt16(i);
  UInt16 identity[27] = {8192, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8192, 0, 0, 0,
                         0,    0, 0, 0, 0, 0, 8192};
  const SInt16 width = SInt16(20416 * dpi / 2400), height = SInt16(28064 * dpi / 2400);
  UInt64 bytes = 0, pixels = 0, laterRows = 0;
  Clock::duration total{}, device{}, prepare{}, render{}, later{}, firstOwn{};
  UInt32 previews = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto image =
        std::make_unique<TimedImage>(Rect{0, 0, height, width}, long(dpi), 8, 3, 0, kImageReflective, 0);
    image->SetToneCurve(linear.data(), linear.data(), linear.data(), false);
    SScanParam p;
    p.xResolution = p.yResolution = float(dpi);
    p.area.SetRect(0, 0, width, height);
    p.colorMode = p.deviceColorMode = 2;
    p.bitsPerPixel = p.deviceBitsPerPixel = 24;
    scanner.SetScanParam(&p, true, dpi, dpi);
    scanner.SetDownload2ndGamma(linear.data(), linear.data(), linear.data());
    scanner.SetDownloadMasking(identity);
    scanner.SetPreviewImage(image.get());
    scanner.device = {};
    scanner.prepare = {};
    counter.rows = 0;
    state.ResumeTiming();
    const auto start = Clock::now();
    scanner.Preview();
    scanner.WaitThreadClosed(true);
    const auto whole = Clock::now() - start;
    if (previews++ == 0) firstOwn = whole - scanner.device - scanner.prepare;
    total += whole;
    device += scanner.device + scanner.prepare;
    prepare += scanner.prepare;
    render += image->render;
    later += counter.AfterFirstBand();
    laterRows += counter.rows - counter.firstRows;
    if (scanner.GetScanError() != noErr || counter.rows != UInt32(height)) {
      state.SkipWithError("the preview failed");
      break;
    }
    pixels += UInt64(width) * UInt64(height);
    bytes += UInt64(width) * 3 * UInt64(height);
  }
  const double seconds = std::chrono::duration<double>(total).count();
  const double own = std::chrono::duration<double>(total - device).count();
  state.counters["Mpixel/s"] = seconds > 0 ? double(pixels) / seconds / 1e6 : 0;
  state.counters["framework_MB/s"] = own > 0 ? double(bytes) / own / 1e6 : 0;
  state.counters["framework_share_%"] = seconds > 0 ? 100.0 * own / seconds : 0;
  const double thread = std::chrono::duration<double>(total - device - render).count();
  state.counters["render_MB/s"] =
      render.count() > 0 ? double(bytes) / std::chrono::duration<double>(render).count() / 1e6 : 0;
  state.counters["thread_MB/s"] = thread > 0 ? double(bytes) / thread / 1e6 : 0;
  // Per row: the framework's own time a row after the first band; fixed: the
  // rest of its time a preview (the thread's start and end, the first band's
  // blocks and offscreen).
  const double rowBytes = double(width) * 3;
  const double perRow =
      laterRows ? std::chrono::duration<double>(later).count() / double(laterRows) : 0;
  state.counters["row_MB/s"] = perRow > 0 ? rowBytes / perRow / 1e6 : 0;
  const double iterations = double(state.iterations());
  state.counters["fixed_ms"] = (own - perRow * double(height) * iterations) * 1e3 / iterations;
  // The session's first preview takes fresh blocks whose pages fault in on
  // first touch; later ones reuse them.
  const double first = std::chrono::duration<double>(firstOwn).count();
  state.counters["first_preview_ms"] = first * 1e3;
  state.counters["after_first_MB/s"] =
      previews > 1 && own > first
          ? double(bytes) * double(previews - 1) / double(previews) / (own - first) / 1e6
          : 0;
  state.counters["prepare_ms"] =
      std::chrono::duration<double, std::milli>(prepare).count() / double(state.iterations());
  scanner.CloseDriver();
  UImage::Terminate();
  CImage::ReleaseImageCache();
}

void Preview75(benchmark::State& state) { Preview(state, 75); }
void Preview300(benchmark::State& state) { Preview(state, 300); }

}  // namespace

BENCHMARK(Preview75)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Preview300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_MAIN();
