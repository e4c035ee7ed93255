// A 600-dpi A4 24-bit scan as an application takes it: this process is the
// host and its source manager, loads the built data source, opens it through
// DS_Entry, negotiates, enables it without its window and takes the emulated
// scanner's image (virtual clock) by memory transfer, or by native transfer
// as a picture. MB/s of delivered image for the whole road in real time, and
// in the process's CPU time (every thread: the host's, the scan thread's)
// the road's (road_cpu_s) and the framework's share (framework_MB/s): the
// road's CPU time less the time spent inside the device library's
// operations during the same scans (device_cpu_s: the library, the
// transport and the emulator behind it, which serve each operation on the
// caller's thread). The bench puts a timing table in front of the bound
// library's operations once the source has opened. CPU time is the fairer
// figure on a loaded machine.
// The opening is not timed. A USB 2.0 scanner delivers about 40 MB/s: the
// framework's path should take at least ten times that.
//
// DevicePass is the device library alone over the same area, driven through
// its operation table a row at a time as the scan thread reads: its
// calibration and its read, for comparison.
//
// VX_BENCH_CLOCK replaces the emulator settings (default clock=virtual);
// TMPDIR names where the spool and the picture files go (on tmpfs they count
// as memory).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/DeviceLibraryPass.h"
#include "core/device/DeviceLibraryBinding.h"
#include "core/twain/PictExporter.h"
#include "core/twain/Twain.h"
#include "platform/files/Files.h"

namespace {

constexpr TW_UINT32 kHostId = 1;
constexpr TW_UINT32 kSourceId = 2;
constexpr int kDpi = 600;
constexpr uint16_t kA4Width = 19843;   // 210 mm in 1/2400 inch
constexpr uint16_t kA4Length = 28063;  // 297 mm

TW_UINT16 gWaiting = MSG_NULL;

// The CPU time of the calling thread, in nanoseconds and in seconds.
int64_t ThreadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
double ThreadSeconds() { return double(ThreadNanoseconds()) / 1e9; }

// The CPU time of every thread of the process, in seconds.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

const char* EmulatorSettings() {
  const char* s = std::getenv("VX_BENCH_CLOCK");
  return s ? s : "clock=virtual";
}

TW_FIX32 Fix(double v) {
  auto scaled = static_cast<int32_t>(std::lround(v * 65536.0));
  return TW_FIX32{TW_INT16(scaled >> 16), TW_UINT16(scaled & 0xFFFF)};
}

// The device pass alone over the same area, a row at a time, in CPU seconds
// (zeros when it failed): its calibration and its read.
struct DeviceTimes {
  double calibration = 0;
  double read = 0;
};

DeviceTimes DeviceSeconds() {
  vxbench::DeviceLibraryPass library(EmulatorSettings());
  SCANPARAMETER p{};
  p.xResolution = p.yResolution = kDpi;
  p.width = kA4Width;
  p.length = kA4Length;
  p.colorMode = 4;
  p.bitsPerPixel = 24;
  tagDataStatus data{};
  DeviceTimes pass;
  const double start = ProcessSeconds();
  if (!library.ok() || !library.Prepare(p, &data)) return DeviceTimes{};
  pass.calibration = ProcessSeconds() - start;
  const double read = ProcessSeconds();
  if (!library.ReadWhole(data, data.bytesPerLine)) return DeviceTimes{};
  pass.read = ProcessSeconds() - read;
  return pass;
}

// CPU nanoseconds spent inside the bound library's operations, on whichever
// thread called them.
std::atomic<int64_t> gInsideDevice{0};
const DeviceLibraryVTbl* gRealTable = nullptr;

template <auto Slot>
struct Timed;
template <typename... A, uint32_t (*DeviceLibraryVTbl::*Slot)(A...)>
struct Timed<Slot> {
  static uint32_t Call(A... a) {
    const int64_t start = ThreadNanoseconds();
    const uint32_t r = (gRealTable->*Slot)(a...);
    gInsideDevice += ThreadNanoseconds() - start;
    return r;
  }
};

template <auto... Slots>
void TimeSlots(DeviceLibraryVTbl& table) {
  ((table.*Slots = Timed<Slots>::Call), ...);
}

// Puts a timing table in front of the bound library's device operations and
// takes it away again; the framework copies the slots when told to.
class TimedDevice {
 public:
  TimedDevice() {
    device_ = GetDeviceLibraryInterface();
    if (!device_) return;
    gRealTable = *device_;
    table_ = *gRealTable;
    using T = DeviceLibraryVTbl;
    TimeSlots<&T::FindScannerEx, &T::InitializeDriver, &T::TerminateDriver, &T::InitializeScanner,
              &T::GetADFMode, &T::GetScannerAbilityEx, &T::GetTPUMode, &T::SetTPUMode,
              &T::ResetScannerParameter, &T::SetScanParameter, &T::GetScanParameter,
              &T::DoCalibration, &T::StartScan, &T::ReadScan, &T::StopScan, &T::GetDataStatus,
              &T::GetScannerStatus, &T::GetCalibrationStatus, &T::GetShadingData,
              &T::SetShadingData, &T::SetAGData, &T::GetAGData, &T::TestScanner, &T::SelfCheck,
              &T::InitialButton, &T::ReadPushButton, &T::SetFirstGamma, &T::SetSecondGamma,
              &T::SetMaskingTable>(table_);
    *device_ = &table_;
    dispatch_function();
  }
  ~TimedDevice() {
    if (!device_) return;
    *device_ = const_cast<DeviceLibraryVTbl*>(gRealTable);
    dispatch_function();
  }
  TimedDevice(const TimedDevice&) = delete;
  TimedDevice& operator=(const TimedDevice&) = delete;

  bool ok() const { return device_ != nullptr; }
  static double Seconds() { return double(gInsideDevice.load()) / 1e9; }

 private:
  DeviceLibraryRef device_ = nullptr;
  DeviceLibraryVTbl table_{};
};

class Source {
 public:
  Source() {
    library_ = dlopen(VX_DATASOURCE_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    entry_ = reinterpret_cast<DSENTRYPROC>(dlsym(library_, "DS_Entry"));
    host_.Id = kHostId;
    std::strcpy(host_.ProductName, "bench");
    ds_.Id = kSourceId;
    open_ =
        entry_ && Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds_) == TWRC_SUCCESS && Negotiate();
  }
  ~Source() {
    if (open_) Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds_);
    if (library_) dlclose(library_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool open() const { return open_; }
  // Counts the time spent inside the device library from each enabling on.
  void TimeDevice() { timeDevice_ = true; }

  // One scan by memory transfer: the image's bytes, or 0. With `image`, its
  // rows are kept there and its description in `kept`.
  uint64_t MemoryScan(std::vector<uint8_t>& buffer, std::vector<uint8_t>* image = nullptr,
                      TW_IMAGEINFO* kept = nullptr) {
    TW_IMAGEINFO info{};
    if (!Begin(&info)) return 0;
    if (kept) *kept = info;
    TW_SETUPMEMXFER setup{};
    Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    buffer.resize(setup.Preferred);
    uint64_t bytes = 0;
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS) {
      TW_IMAGEMEMXFER x{};
      x.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      bytes += x.BytesWritten;
      if (image && (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE))
        image->insert(image->end(), buffer.data(), buffer.data() + x.BytesWritten);
      benchmark::DoNotOptimize(buffer.data());
      Turn();
    }
    return End() && rc == TWRC_XFERDONE ? bytes : 0;
  }

  // One scan by native transfer: the picture's bytes, or 0.
  uint64_t NativeScan() {
    TW_IMAGEINFO info{};
    if (!Begin(&info)) return 0;
    TW_HANDLE handle = nullptr;
    const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    const uint64_t bytes = handle ? malloc_usable_size(handle) : 0;
    std::free(handle);
    return End() && rc == TWRC_XFERDONE ? bytes : 0;
  }

  static void Notify(TW_UINT16 message) { gWaiting = message; }

 private:
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return entry_(&host_, dg, dat, msg, data);
  }
  bool SetOne(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item) {
    TW_ONEVALUE one{type, item};
    void* handle = std::malloc(sizeof one);
    std::memcpy(handle, &one, sizeof one);
    TW_CAPABILITY c{cap, TWON_ONEVALUE, handle};
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    std::free(handle);
    return rc == TWRC_SUCCESS;
  }
  bool SetFix(TW_UINT16 cap, double v) {
    TW_FIX32 f = Fix(v);
    TW_UINT32 item = 0;
    std::memcpy(&item, &f, sizeof f);
    return SetOne(cap, TWTY_FIX32, item);
  }
  bool Negotiate() {
    TW_IMAGELAYOUT layout{};
    layout.Frame = TW_FRAME{Fix(0), Fix(0), Fix(kA4Width / 2400.0), Fix(kA4Length / 2400.0)};
    return SetFix(ICAP_XRESOLUTION, kDpi) && SetFix(ICAP_YRESOLUTION, kDpi) &&
           SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB) && SetOne(ICAP_BITDEPTH, TWTY_UINT16, 8) &&
           Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout) == TWRC_SUCCESS;
  }
  void Turn() {
    alignas(8) unsigned char event[32] = {};
    TW_EVENT e{event, MSG_NULL};
    Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &e);
    if (e.TWMessage != MSG_NULL) gWaiting = e.TWMessage;
  }
  bool WaitFor(TW_UINT16 message) {
    for (int i = 0; i < 100000; ++i) {
      if (gWaiting == message) {
        gWaiting = MSG_NULL;
        return true;
      }
      Turn();
    }
    return false;
  }
  bool Begin(TW_IMAGEINFO* info) {
    gWaiting = MSG_NULL;
    TW_USERINTERFACE ui{0, 0, nullptr};
    if (Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return false;
    // Enabling binds the device library; the scan itself starts later.
    if (timeDevice_) timed_.emplace();
    return (!timed_ || timed_->ok()) && WaitFor(MSG_XFERREADY) &&
           Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info) == TWRC_SUCCESS;
  }
  bool End() {
    TW_PENDINGXFERS pending{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    const bool closing = WaitFor(MSG_CLOSEDSREQ);
    timed_.reset();  // before disabling lets the library go
    TW_USERINTERFACE ui{0, 0, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS && closing;
  }

  void* library_ = nullptr;
  DSENTRYPROC entry_ = nullptr;
  TW_IDENTITY host_{};
  TW_IDENTITY ds_{};
  bool open_ = false;
  bool timeDevice_ = false;
  std::optional<TimedDevice> timed_;
};

// One scan an iteration, by memory transfer or as a native picture, with
// the time spent inside the device library counted apart.
void Transfer(benchmark::State& state, bool native) {
  Source source;
  if (!source.open()) {
    state.SkipWithError("the data source did not open");
    return;
  }
  source.TimeDevice();
  std::vector<uint8_t> buffer;
  uint64_t bytes = 0;
  double road = 0, device = 0;
  for (auto _ : state) {
    const double start = ProcessSeconds(), inside = TimedDevice::Seconds();
    const uint64_t got = native ? source.NativeScan() : source.MemoryScan(buffer);
    road += ProcessSeconds() - start;
    device += TimedDevice::Seconds() - inside;
    if (got == 0) {
      state.SkipWithError("the transfer failed");
      return;
    }
    bytes += got;
  }
  state.SetBytesProcessed(int64_t(bytes));
  const double n = double(state.iterations());
  state.counters["road_cpu_s"] = road / n;
  state.counters["device_cpu_s"] = device / n;
  if (device > 0 && road > device)
    state.counters["framework_MB/s"] = double(bytes) / (road - device) / 1e6;
}

// The device pass alone: the device library calibrating for and reading the
// scan's area through its operation table.
void DevicePass(benchmark::State& state) {
  double calibration = 0, read = 0;
  for (auto _ : state) {
    const DeviceTimes pass = DeviceSeconds();
    if (pass.read <= 0) {
      state.SkipWithError("the device pass failed");
      return;
    }
    calibration += pass.calibration;
    read += pass.read;
  }
  const double n = double(state.iterations());
  state.counters["calibration_cpu_s"] = calibration / n;
  state.counters["read_cpu_s"] = read / n;
}

// The picture writer alone on the image a memory scan delivered, in the CPU
// time of the writing thread.
void PictureWriterOnScan(benchmark::State& state) {
  std::vector<uint8_t> image;
  TW_IMAGEINFO info{};
  {
    Source source;
    std::vector<uint8_t> buffer;
    if (!source.open() || source.MemoryScan(buffer, &image, &info) == 0) {
      state.SkipWithError("the scan failed");
      return;
    }
  }
  const uint64_t rowBytes = uint64_t(info.ImageWidth) * 3;
  if (info.BitsPerPixel != 24 || image.size() != rowBytes * uint64_t(info.ImageLength)) {
    state.SkipWithError("the scan's rows are not whole 24-bit rows");
    return;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/vx-bench-scan.pict";
  FSSpec file{};
  vx::FSSpecFromPath(path, &file);
  double seconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    try {
      CPictExporter exporter;
      exporter.Create(file, info, 0);
      for (uint64_t y = 0; y < uint64_t(info.ImageLength); y += 16) {
        const auto rows = static_cast<unsigned long>(std::min<uint64_t>(16, info.ImageLength - y));
        exporter.PutData(image.data() + y * rowBytes, rows);
      }
      exporter.Terminate();
    } catch (...) {
      state.SkipWithError("the picture was not written");
      break;
    }
    seconds += ThreadSeconds() - start;
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  if (seconds > 0)
    state.counters["writer_cpu_MB/s"] = double(image.size()) * state.iterations() / seconds / 1e6;
}

}  // namespace

// The source manager's entry as the source finds it in the host process.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin,
                                                                      TW_IDENTITY* dest,
                                                                      TW_UINT32 dg, TW_UINT16 dat,
                                                                      TW_UINT16 msg, TW_MEMREF) {
  if (dg == DG_CONTROL && dat == DAT_NULL && dest && dest->Id == kHostId && origin &&
      origin->Id == kSourceId) {
    Source::Notify(msg);
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

BENCHMARK_CAPTURE(Transfer, Memory, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(Transfer, NativePicture, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(DevicePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PictureWriterOnScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  // The build's local domain, a scratch home for the driver's files, and the
  // emulated scanner behind the device library.
  setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 0);
  char home[] = "/tmp/vxbench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", home, 1);
  setenv("VELLUMIX_TRANSPORT", "Library/Vellumix/Emulator.bundle", 1);
  setenv("VELLUMIX_EMULATOR", EmulatorSettings(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
