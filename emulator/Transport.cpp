// The emulator's exports: the six transport functions of UsbDriver, served by
// the emulated scanner, and the control interface for tests and tools.

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "emulator/EmulatorControl.h"
#include "emulator/Results.h"
#include "emulator/RowCoder.h"
#include "emulator/Scanner.h"
#include "usbdriver/ScannerIds.h"
#include "usbdriver/UsbDriver.h"

namespace {

emu::Scanner& Device() { return emu::Scanner::Get(); }

using Guard = std::lock_guard<std::mutex>;

// Nothing unwinds through the C exports: what the model throws becomes the
// transport's error for that request, as a real bus reports a failure.
template <typename Fn>
ErrStat Guarded(Fn request) noexcept {
  try {
    Guard g(Device().Lock());
    return emu::AsErrStat(request());
  } catch (const std::bad_alloc&) {
    return emu::AsErrStat(emu::kNoMemory);
  } catch (...) {
    return emu::AsErrStat(emu::kOther);
  }
}

}  // namespace

extern "C" {

SScannerHandle OpenUSBScannerDriver(const SScannerUSBDesc* descP, int) {
  SScannerHandle handle = nullptr;
  Guarded([&] {
    handle = Device().Open(descP);
    return emu::kOk;
  });
  return handle;
}

void CloseUSBScannerDriver(SScannerHandle inScannerHandle) {
  Guarded([&] {
    Device().Close(inScannerHandle);
    return emu::kOk;
  });
}

ErrStat SendCommand(SScannerHandle inScannerHandle, CommandBlockPtr pCmd) {
  return Guarded([&] { return Device().Command(inScannerHandle, pCmd); });
}

ErrStat SendRead(SScannerHandle inScannerHandle, uint8_t* inBuff, uint32_t* ioCount) {
  return Guarded([&] { return Device().Read(inScannerHandle, inBuff, ioCount); });
}

ErrStat SendWrite(SScannerHandle inScannerHandle, const uint8_t* outBuff, uint32_t ioCount) {
  return Guarded([&] { return Device().Write(inScannerHandle, outBuff, ioCount); });
}

void ResetConfig(SScannerHandle inScannerHandle) {
  Guarded([&] {
    Device().ResetConfig(inScannerHandle);
    return emu::kOk;
  });
}

const VxEmulatorControl* VxEmulatorGetControl(void) {
  static const VxEmulatorControl table = {
      sizeof(VxEmulatorControl),
      [](const char* settings) {
        Guard g(Device().Lock());
        return Device().Configure(settings ? settings : "");
      },
      [] {
        Guard g(Device().Lock());
        Device().PowerCycle();
      },
      [] { return kScannerIdentity; },
      [] {
        Guard g(Device().Lock());
        return Device().OpenHandles();
      },
      [](uint8_t reg) {
        Guard g(Device().Lock());
        return Device().GetController().Written(reg);
      },
      [](uint8_t reg) {
        Guard g(Device().Lock());
        return Device().GetController().PeekRegister(reg);
      },
      [](uint8_t reg) {
        Guard g(Device().Lock());
        return Device().GetBridge().Register(reg);
      },
      [] {
        Guard g(Device().Lock());
        return Device().GetController().Memory().Pointer();
      },
      [](uint32_t address, uint8_t* out, uint32_t count) {
        Guard g(Device().Lock());
        Device().GetController().Memory().Peek(address, out, count);
      },
      [](uint32_t address, const uint8_t* in, uint32_t count) {
        Guard g(Device().Lock());
        Device().GetController().Memory().Poke(address, in, count);
      },
      [] {
        Guard g(Device().Lock());
        return Device().GetGpio().Outputs();
      },
      [](uint8_t lines) {
        Guard g(Device().Lock());
        Device().GetGpio().SetPulledLow(lines);
      },
      [](uint32_t n) {
        Guard g(Device().Lock());
        Device().GetFaults().FailAt(n);
      },
      [](uint32_t n) {
        Guard g(Device().Lock());
        Device().GetFaults().DisconnectAt(n);
      },
      [](uint32_t n) {
        Guard g(Device().Lock());
        Device().GetFaults().ShortReadAt(n);
      },
      [](uint32_t address, uint8_t mask) {
        Guard g(Device().Lock());
        Device().GetController().Memory().SetBadCell(address, mask);
      },
      [] {
        Guard g(Device().Lock());
        return Device().GetBridge().ProtocolErrors();
      },
      [](int on) {
        Guard g(Device().Lock());
        Device().GetTrace().Record(on != 0);
      },
      [] {
        Guard g(Device().Lock());
        return Device().GetTrace().Count();
      },
      [](uint32_t i, VxEmuEvent* out) {
        Guard g(Device().Lock());
        return Device().GetTrace().Get(i, out) ? 1 : 0;
      },
      [](uint32_t n) {
        Guard g(Device().Lock());
        Device().GetFaults().DropAt(n);
      },
      [](uint8_t reg) {
        Guard g(Device().Lock());
        return Device().GetController().FrontEndRegister(reg);
      },
      [](uint8_t channel) {
        Guard g(Device().Lock());
        return channel < 3 ? Device().GetController().BlackLevel(channel) : int32_t(-1);
      },
      [] {
        Guard g(Device().Lock());
        return Device().GetController().CarriagePosition();
      },
      [](const uint8_t* samples, uint32_t n, uint8_t* out, uint32_t capacity) -> uint32_t {
        std::vector<uint8_t> row;
        emu::EncodeRow(samples, n, &row);
        if (row.size() > capacity) return 0;
        std::copy(row.begin(), row.end(), out);
        return uint32_t(row.size());
      },
      [](uint8_t button, int down) {
        Guard g(Device().Lock());
        Device().PressButton(button, down != 0);
      },
      [](uint8_t bits) {
        Guard g(Device().Lock());
        Device().GetGpio().SetFloating(bits);
      },
      [](uint32_t ms) {
        Guard g(Device().Lock());
        Device().GetController().HoldLock(ms);
      },
      [](const VxEmuReference* request, uint16_t* out, uint32_t capacity) -> uint32_t {
        if (!request || !out) return 0;
        const uint64_t samples =
            uint64_t(request->pixels) * request->lines * (request->channel < 0 ? 3 : 1);
        if (samples > capacity) return 0;
        Guard g(Device().Lock());
        return Device().GetController().Reference(*request, out) ? uint32_t(samples) : 0;
      },
      [](int (*hook)(uint32_t, void*), void* context) {
        Guard g(Device().Lock());
        Device().GetFaults().SetHook(hook, context);
      },
      [](const VxEmuReference* request, int infrared, uint16_t* out,
         uint32_t capacity) -> uint32_t {
        if (!request || !out) return 0;
        const uint64_t samples =
            uint64_t(request->pixels) * request->lines * (request->channel < 0 ? 3 : 1);
        if (samples > capacity) return 0;
        Guard g(Device().Lock());
        const auto light = infrared ? emu::Scene::Light::kInfrared : emu::Scene::Light::kFilm;
        return Device().GetController().Reference(*request, out, light) ? uint32_t(samples) : 0;
      },
  };
  return &table;
}

}  // extern "C"
