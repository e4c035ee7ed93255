// The emulated scanner: one per process, shared by every handle and by the
// control interface, behind one lock.
//
// Its state lives as long as the process: the bundle is linked so that it is
// never unloaded, so memory and registers outlive a closed handle and a
// reloaded transport, as a powered scanner's do, until PowerCycle.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "emulator/Bridge.h"
#include "emulator/Controller.h"
#include "emulator/Faults.h"
#include "emulator/Gpio.h"
#include "emulator/Settings.h"
#include "emulator/Trace.h"
#include "usbdriver/UsbDriver.h"

namespace emu {

class Scanner {
 public:
  static Scanner& Get();

  std::mutex& Lock() { return lock_; }

  // The transport's calls; the lock must be held.
  SScannerHandle Open(const SScannerUSBDesc* desc);
  void Close(SScannerHandle handle);
  int32_t Command(SScannerHandle handle, CommandBlock* command);
  int32_t Read(SScannerHandle handle, uint8_t* buffer, uint32_t* count);
  int32_t Write(SScannerHandle handle, const uint8_t* buffer, uint32_t count);
  void ResetConfig(SScannerHandle handle);

  // Applies settings as an open does, after forgetting every fault armed
  // before and any bulk set-up left pending, as a re-plug would; answers how many settings were not
  // understood or name a content file that cannot be read.
  int Configure(const std::string& text);
  void PowerCycle();
  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  // A front-panel button pressed or released (1 the panel button, 2, 4, 8
  // the bridge's lines 2, 3, 4).
  void PressButton(uint8_t button, bool down);

  Controller& GetController() { return controller_; }
  Bridge& GetBridge() { return bridge_; }
  Gpio& GetGpio() { return gpio_; }
  Faults& GetFaults() { return faults_; }
  Trace& GetTrace() { return trace_; }

 private:
  Scanner();
  bool Live(SScannerHandle handle) const;
  // Faults given in the settings are armed from now; clearFaults first
  // forgets those armed before. Answers the content files that cannot be
  // read, each reported on stderr.
  std::vector<std::string> Apply(const Settings& settings, bool clearFaults);

  // Counts one request against the faults and tells the controller whether
  // it has dropped.
  Faults::Verdict NextRequest();

  std::mutex lock_;
  Trace trace_;
  Gpio gpio_;
  Controller controller_{trace_, gpio_};
  Bridge bridge_{controller_, gpio_, trace_};
  Faults faults_;
  Settings settings_;
  std::set<SScannerHandle> handles_;
};

}  // namespace emu
