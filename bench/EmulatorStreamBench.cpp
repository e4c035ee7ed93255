// The emulated scanner's own cost: its image stream read straight through
// the bundle's exports, with no device library in between, so that the scan
// data path's figure can be split into the library's share and the
// emulator's. Two passes: a 600-dpi A4 colour scan (4960 x 7015 pixels, 8
// bits, pixel by pixel) and a whole-glass 75-dpi colour preview (638 x 877).
// The figure is nanoseconds per delivered sample, with every effect of the
// light model on (the defaults) and with noise, pixel response and optics
// switched off.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/EmulatorControl.h"
#include "usbdriver/ScannerIds.h"
#include "usbdriver/UsbDriver.h"

namespace {

constexpr uint32_t kChunk = 65280;  // the largest bulk transfer the bridge takes

class Emulator {
 public:
  Emulator() {
    library_ = dlopen(VX_EMULATOR_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    const auto get =
        reinterpret_cast<decltype(&VxEmulatorGetControl)>(dlsym(library_, "VxEmulatorGetControl"));
    control_ = get ? get() : nullptr;
    open_ = reinterpret_cast<decltype(open_)>(dlsym(library_, "OpenUSBScannerDriver"));
    close_ = reinterpret_cast<decltype(close_)>(dlsym(library_, "CloseUSBScannerDriver"));
    command_ = reinterpret_cast<decltype(command_)>(dlsym(library_, "SendCommand"));
    read_ = reinterpret_cast<decltype(read_)>(dlsym(library_, "SendRead"));
    if (!control_ || !open_ || !close_ || !command_ || !read_) return;
    const SScannerUSBDesc desc{0, 0, 0, kScannerUsbVendor, kScannerUsbProduct};
    handle_ = open_(&desc, 0);
  }
  ~Emulator() {
    if (handle_) close_(handle_);
    if (library_) dlclose(library_);
  }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  bool ok() const { return handle_ != nullptr; }
  const VxEmulatorControl* operator->() const { return control_; }

  void Out(uint16_t port, uint8_t value) {
    CommandBlock block{{0x40, 0, port, 0, 1}, &value};
    command_(handle_, &block);
  }
  void Register(uint8_t reg, uint8_t value) {
    Out(0x83, reg);
    Out(0x85, value);
  }
  bool Read(uint8_t* out, uint32_t n) {
    uint8_t setUp[8] = {0, 0, 0x82, 0, uint8_t(n), uint8_t(n >> 8), 0, 0};
    CommandBlock block{{0x40, 0, 0x82, 0, 8}, setUp};
    if (command_(handle_, &block) != 0) return false;
    uint32_t count = n;
    return read_(handle_, out, &count) == 0 && count == n;
  }

 private:
  void* library_ = nullptr;
  const VxEmulatorControl* control_ = nullptr;
  decltype(&OpenUSBScannerDriver) open_ = nullptr;
  decltype(&CloseUSBScannerDriver) close_ = nullptr;
  decltype(&SendCommand) command_ = nullptr;
  decltype(&SendRead) read_ = nullptr;
  SScannerHandle handle_ = nullptr;
};

// A colour pass in the reduced 600-dpi mode: average sensor pixels to one
// output pixel, skip lines between two delivered (8 travel units a line),
// from the glass's top left corner on.
struct Pass {
  uint32_t average, skip, pixels, lines;
};

void Start(Emulator& emu, const Pass& p) {
  // A feed to the glass's edge (travel 2231), then the scan's own steps.
  const uint32_t entries[] = {0x80000000u | 1000, 1115, 0x80000000u | 1000, 0x80000000u};
  std::vector<uint8_t> table;
  for (uint32_t e : entries) {
    for (int s = 24; s >= 0; s -= 8) table.push_back(uint8_t(e >> s));
  }
  emu->PokeMemory(0x804000, table.data(), uint32_t(table.size()));
  emu.Out(0x89, 0x01);  // the image sensor powered
  emu.Out(0x8B, 0x00);
  const uint32_t begin = 77 / p.average;  // glass x 0
  emu.Register(0x02, 0x00);
  emu.Register(0x05, 0x01 | 0x04);  // colour, the reduced mode
  emu.Register(0x07, uint8_t(p.average));
  emu.Register(0x01, 0x20);  // pixel by pixel
  emu.Register(0x06, 0x10);  // plain 8-bit
  emu.Register(0x09, 0);
  emu.Register(0x0A, 0);
  emu.Register(0x10, uint8_t(begin));
  emu.Register(0x11, uint8_t(begin >> 8));
  emu.Register(0x12, uint8_t(p.pixels));
  emu.Register(0x13, uint8_t(p.pixels >> 8));
  emu.Register(0x1B, uint8_t(p.lines));
  emu.Register(0x1C, uint8_t(p.lines >> 8));
  emu.Register(0x20, uint8_t(0x10 | p.skip));
  emu.Register(0x29, 0x10);  // the flatbed lamp at PWM 800
  emu.Register(0x2C, 0x20);
  emu.Register(0x2D, 0x03);
  emu.Register(0x02, 0x02);
  emu.Out(0x83, 0x24);
}

void ReadPass(benchmark::State& state, Pass pass, const char* settings) {
  Emulator emu;
  if (!emu.ok()) {
    state.SkipWithError("the emulated scanner cannot be opened");
    return;
  }
  emu->Configure(settings);
  const uint64_t bytes = uint64_t(pass.pixels) * 3 * pass.lines;
  std::vector<uint8_t> chunk(kChunk);
  for (auto _ : state) {
    Start(emu, pass);
    for (uint64_t done = 0; done < bytes;) {
      const uint32_t n = uint32_t(std::min<uint64_t>(kChunk, bytes - done));
      if (!emu.Read(chunk.data(), n)) {
        state.SkipWithError("a read failed");
        return;
      }
      benchmark::DoNotOptimize(chunk.data());
      done += n;
    }
  }
  state.SetItemsProcessed(int64_t(bytes) * state.iterations());
  // Samples in billions as a rate, inverted: nanoseconds a sample.
  state.counters["ns_per_sample"] =
      benchmark::Counter(double(bytes) * double(state.iterations()) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Pass kA4At600{1, 0, 4960, 7015};
const Pass kGlassAt75{8, 7, 638, 877};
const char* const kEverything = "";
const char* const kIdeal = "noise=off prnu=off optics=ideal";

}  // namespace

BENCHMARK_CAPTURE(ReadPass, A4At600Realistic, kA4At600, kEverything)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReadPass, A4At600Ideal, kA4At600, kIdeal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ReadPass, GlassAt75Realistic, kGlassAt75, kEverything)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(ReadPass, GlassAt75Ideal, kGlassAt75, kIdeal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
