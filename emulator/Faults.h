// Injected faults: the n-th request fails, the device disconnects from the
// n-th request on, the n-th bulk read delivers less than it announced, the
// controller drops from the n-th request on (the bridge still answers, but
// the state marker reads 0x84 and the scanner stands still).
#pragma once

#include <cstdint>

namespace emu {

class Faults {
 public:
  enum class Verdict { kServe, kFail, kGone, kShortRead };
  // Called before each request with its number counted from SetHook; answers
  // the fault armed at that request (VxEmuHookFault).
  using Hook = int (*)(uint32_t request, void* context);

  // Forgets every fault and restarts the count of requests.
  void Clear();
  // Faults at request numbers counted from now; 0 leaves one off.
  void FailAt(uint32_t n) { failAt_ = n ? count_ + n : 0; }
  void DisconnectAt(uint32_t n) { disconnectAt_ = n ? count_ + n : 0; }
  void ShortReadAt(uint32_t n) { shortReadAt_ = n ? count_ + n : 0; }
  void DropAt(uint32_t n) { dropAt_ = n ? count_ + n : 0; }
  void SetHook(Hook hook, void* context) {
    hook_ = hook;
    hookContext_ = context;
    hookCount_ = 0;
  }

  // Counts one request and says what becomes of it. A disconnect lasts until
  // the faults are cleared.
  Verdict Next();
  bool Disconnected() const { return gone_; }
  // The controller has dropped the connection; lasts until cleared.
  bool Dropped() const { return dropAt_ && count_ >= dropAt_; }

 private:
  uint64_t count_ = 0;
  uint64_t failAt_ = 0;
  uint64_t disconnectAt_ = 0;
  uint64_t shortReadAt_ = 0;
  uint64_t dropAt_ = 0;
  bool gone_ = false;
  Hook hook_ = nullptr;
  void* hookContext_ = nullptr;
  uint32_t hookCount_ = 0;
};

}  // namespace emu
