// The device library plug-in on the emulated scanner, driven through its
// operation table alone, for benchmarks that time a device pass apart from
// the framework.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "devicelibrary/DeviceLibraryLoader.h"
#include "devicelibrary/DeviceStatus.h"
#include "platform/time/Ticks.h"

namespace vxbench {

// The library loaded, the emulated scanner found and its flatbed lamp lit.
class DeviceLibraryPass {
 public:
  explicit DeviceLibraryPass(const char* emulatorSettings) {
    setenv("VELLUMIX_EMULATOR", emulatorSettings, 1);
    device_ = vx::LoadDeviceLibrary(vx::DeviceLibraryPlugInPath().c_str(), &plugIn_);
    if (!device_) return;
    ok_ = (*device_)->FindScannerEx("Library/Vellumix/Emulator.bundle") &&
          (*device_)->InitializeScanner();
    tagTPUParameter tpu{};
    for (int i = 0; ok_ && i < 100000 && !(*device_)->SetTPUMode(&tpu); ++i) {
      uint8_t status = 0;
      (*device_)->GetScannerStatus(&status);
      ok_ = status == kDevStatusLampNotReady;
      Delay(30, nullptr);
    }
  }
  ~DeviceLibraryPass() {
    if (!device_) return;
    (*device_)->TerminateDriver();
    (*device_)->Release(reinterpret_cast<void**>(&device_));
    CFRelease(plugIn_);
  }
  DeviceLibraryPass(const DeviceLibraryPass&) = delete;
  DeviceLibraryPass& operator=(const DeviceLibraryPass&) = delete;

  bool ok() const { return ok_; }
  DeviceLibraryVTbl* operator->() const { return *device_; }

  // Sets the scan up and calibrates: the data status, or false.
  bool Prepare(SCANPARAMETER p, tagDataStatus* data) {
    return (*device_)->SetScanParameter(&p) && (*device_)->DoCalibration(0, 0, 0) &&
           (*device_)->GetDataStatus(data);
  }

  // Starts the prepared scan and reads it whole in pieces of `piece` bytes,
  // as a host reads it.
  bool ReadWhole(const tagDataStatus& data, uint32_t piece) {
    if (!(*device_)->StartScan()) return false;
    buffer_.resize(piece);
    bool ok = true;
    uint8_t scratch;
    for (uint32_t done = 0; ok && done < data.totalBytes;) {
      const uint32_t n = std::min<uint32_t>(piece, data.totalBytes - done);
      ok = (*device_)->ReadScan(&scratch, buffer_.data(), n) != 0;
      done += n;
    }
    (*device_)->StopScan();
    return ok;
  }

 private:
  CFPlugInRef plugIn_ = nullptr;
  DeviceLibraryRef device_ = nullptr;
  bool ok_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace vxbench
