// What the operation files share: the status byte's failure forms, the busy
// test and the counters an operation raises for its length.
#pragma once

#include <cstdint>
#include <new>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/MacTypes.h"

// The status byte := status; answers 0 (the operation's failure).
UInt32 Fail(UInt32 status);
// The status byte := the inner status word (fallback when that is 0) and
// the scanner's error indication on; answers 0.
UInt32 FailInner(UInt32 fallback);

// An operation's result as its caller sees it: when a device fault was noted
// while it ran (a failed request, a dropped controller, a table that did not
// read back), the operation fails with that fault's status whatever its own
// steps made of it, so no lost request ends in a success or passes for a
// fault of the part that was being waited for.
UInt32 TransportVerdict(UInt32 faultsBefore, UInt32 result);

// The operation Op, called as the interface table calls it, with its result
// judged by TransportVerdict.
template <auto Op>
struct Checked;
template <typename... Args, UInt32 (*Op)(Args...)>
struct Checked<Op> {
  static UInt32 Call(Args... args) {
    const UInt32 before = BeginFaultWatch();
    return TransportVerdict(before, Op(args...));
  }
};

// An operation as its table slot: nothing it throws unwinds through the C
// table; the operation fails with the status a caller can read, the memory
// status for an allocation that failed.
template <auto Operation>
struct Slot;
template <typename... Args, uint32_t (*Operation)(Args...)>
struct Slot<Operation> {
  static uint32_t Call(Args... args) noexcept {
    try {
      return Operation(args...);
    } catch (const std::bad_alloc&) {
      return Fail(kDevStatusNoMemory);
    } catch (...) {
      return Fail(kDevStatusInvalid);
    }
  }
};

// The ability record, produced when no valid one is kept.
void EnsureScannerAbility();

// The busy test: true when the operation may go on. While an operation is in
// progress or a scan is set up it answers false with 150, after waiting up to
// 30 ms for a lone operation without a scan to end.
bool PassBusyTest();

// Raises a counter for the scope and lowers it (never below 0) on every way
// out.
class Raised {
 public:
  explicit Raised(UInt32& counter);
  ~Raised();
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  UInt32& counter_;
};
