#include "emulator/Scanner.h"

#include <cstdio>
#include <vector>

#include "emulator/EmulatorControl.h"
#include "emulator/Results.h"
#include "platform/time/Ticks.h"

// An open handle: the device's interface is claimed until ResetConfig.
struct SScannerContext {
  bool configured = true;
};

namespace emu {

Scanner& Scanner::Get() {
  static Scanner* scanner = new Scanner;  // lives as long as the process
  return *scanner;
}

Scanner::Scanner() { PowerCycle(); }

void Scanner::PowerCycle() {
  gpio_.PowerOn();
  controller_.PowerOn();
  bridge_.PowerOn();
  faults_.Clear();
}

void Scanner::PressButton(uint8_t button, bool down) {
  switch (button) {
    case 1:
      controller_.SetPanelButton(down);
      break;
    case 2:
      gpio_.PullLow(2, down);
      break;
    case 4:
      gpio_.PullLow(3, down);
      break;
    case 8:
      gpio_.PullLow(4, down);
      break;
    default:
      break;
  }
}

Faults::Verdict Scanner::NextRequest() {
  const Faults::Verdict verdict = faults_.Next();
  controller_.SetDropped(faults_.Dropped());
  return verdict;
}

std::vector<std::string> Scanner::Apply(const Settings& s, bool clearFaults) {
  settings_ = s;
  bridge_.SetFullSpeed(s.fullSpeed);
  if (s.clock != Settings::Clock::kUnchanged)
    vx::SetVirtualClock(s.clock == Settings::Clock::kVirtual);
  if (clearFaults) {
    faults_.Clear();
    controller_.Memory().ClearBadCells();
  }
  if (s.failAt) faults_.FailAt(s.failAt);
  if (s.disconnectAt) faults_.DisconnectAt(s.disconnectAt);
  if (s.shortReadAt) faults_.ShortReadAt(s.shortReadAt);
  if (s.dropAt) faults_.DropAt(s.dropAt);
  controller_.SetDropped(faults_.Dropped());
  std::vector<std::string> unreadable;
  controller_.Configure(s.model, &unreadable);
  if (s.badMemory) controller_.Memory().SetBadCell(s.badAddress, s.badMask);
  if (s.trace) trace_.Record(true);
  for (const std::string& e : unreadable) std::fprintf(stderr, "emulator: %s\n", e.c_str());
  return unreadable;
}

int Scanner::Configure(const std::string& text) {
  std::vector<std::string> errors;
  const Settings s = ParseSettings(text, &errors);
  bridge_.Reconnect();
  return static_cast<int>(errors.size() + Apply(s, true).size());
}

bool Scanner::Live(SScannerHandle handle) const { return handle && handles_.count(handle); }

SScannerHandle Scanner::Open(const SScannerUSBDesc* desc) {
  // Not on the bus while disconnected; held while another handle is open.
  if (!desc || faults_.Disconnected() || !handles_.empty()) return nullptr;
  std::vector<std::string> errors;
  const std::string text = SettingsText(&errors);
  const Settings s = ParseSettings(text, &errors);
  for (const std::string& e : errors)
    std::fprintf(stderr, "emulator: ignored setting: %s\n", e.c_str());
  if (desc->usbVendor != s.vendor || desc->usbProduct != s.product) return nullptr;
  // A glass or film named but unreadable is a scanner that cannot be used:
  // no scan of the built-in chart in its place.
  if (!Apply(s, false).empty()) {
    std::fprintf(stderr, "emulator: the scanner cannot be opened with that content\n");
    return nullptr;
  }
  SScannerHandle handle = new SScannerContext;
  handles_.insert(handle);
  trace_.Add(kVxEmuOpen, 0, 0, 0, nullptr, 0, kOk);
  return handle;
}

void Scanner::Close(SScannerHandle handle) {
  if (!Live(handle)) return;
  handles_.erase(handle);
  delete handle;
  trace_.Add(kVxEmuClose, 0, 0, 0, nullptr, 0, kOk);
}

void Scanner::ResetConfig(SScannerHandle handle) {
  if (Live(handle)) handle->configured = false;
}

int32_t Scanner::Command(SScannerHandle handle, CommandBlock* command) {
  if (!Live(handle) || !command) return kNotFound;
  switch (NextRequest()) {
    case Faults::Verdict::kGone:
      return kNoDevice;
    case Faults::Verdict::kFail:
      return kIoError;
    default:
      return bridge_.Control(*command);
  }
}

int32_t Scanner::Read(SScannerHandle handle, uint8_t* buffer, uint32_t* count) {
  if (!count) return kNotFound;
  if (!Live(handle) || !handle->configured) {
    *count = 0;
    return kNotFound;
  }
  switch (NextRequest()) {
    case Faults::Verdict::kGone:
      *count = 0;
      return kNoDevice;
    case Faults::Verdict::kFail:
      *count = 0;
      return kIoError;
    case Faults::Verdict::kShortRead:
      return bridge_.BulkIn(buffer, count, *count > 0);
    default:
      return bridge_.BulkIn(buffer, count, false);
  }
}

int32_t Scanner::Write(SScannerHandle handle, const uint8_t* buffer, uint32_t count) {
  if (!Live(handle) || !handle->configured) return kNotFound;
  switch (NextRequest()) {
    case Faults::Verdict::kGone:
      return kNoDevice;
    case Faults::Verdict::kFail:
      return kIoError;
    default:
      return bridge_.BulkOut(buffer, count);
  }
}

}  // namespace emu
