#include "emulator/Faults.h"

#include "emulator/EmulatorControl.h"

namespace emu {

void Faults::Clear() { *this = Faults(); }

Faults::Verdict Faults::Next() {
  if (hook_) {
    switch (hook_(++hookCount_, hookContext_)) {
      case kVxEmuHookFail:
        FailAt(1);
        break;
      case kVxEmuHookDisconnect:
        DisconnectAt(1);
        break;
      case kVxEmuHookShortRead:
        ShortReadAt(1);
        break;
      case kVxEmuHookDrop:
        DropAt(1);
        break;
      default:
        break;
    }
  }
  ++count_;
  if (disconnectAt_ && count_ >= disconnectAt_) gone_ = true;
  if (gone_) return Verdict::kGone;
  if (count_ == failAt_) return Verdict::kFail;
  if (count_ == shortReadAt_) return Verdict::kShortRead;
  return Verdict::kServe;
}

}  // namespace emu
