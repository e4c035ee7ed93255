// The USB-to-parallel bridge: vendor control requests to its ports, bulk
// transfers framed by an 8-byte set-up, its own registers and the link speed.
//
// | port | dir | bytes | effect |
// |------|-----|-------|--------|
// | 0x82 | out | 8 | bulk set-up: direction (1 host writes, 0 host reads), 0, 0x82, 0, length low,
// high, 0, 0 | | 0x83 | out | 1 | selects a controller register, or 0x24 the memory and image data
// port | | 0x84 | in  | 1 | reads the selected register | | 0x85 | out | 1 | writes the selected
// register | | 0x89 | out | 1 | GPIO write mask | | 0x8A | in  | 1 | GPIO levels | | 0x8B | out | 1
// | GPIO output levels | | 0x8C | out | 1 | bridge register wIndex := the byte | | 0x8E | in  | 1 |
// status: bit 3 set on a full-speed link |
//
// The bridge is strict, so framing faults of the host show: every request
// takes bRequest 0, wIndex 0 (but for 0x8C, which takes a register number
// below 256) and exactly its byte count; a set-up announces 1 to 65,280
// bytes and must be followed by one bulk transfer of that direction and
// exactly that length, through the data port, before any other request. A
// request that breaks a rule stalls (kPipe), is counted and drops a pending
// set-up.
#pragma once

#include <array>
#include <cstdint>

#include "usbdriver/UsbDriver.h"

namespace emu {

class Controller;
class Gpio;
class Trace;

class Bridge {
 public:
  static constexpr uint32_t kMaxChunk = 65280;

  Bridge(Controller& controller, Gpio& gpio, Trace& trace)
      : controller_(controller), gpio_(gpio), trace_(trace) {}

  void PowerOn();
  // Back on the bus after a re-plug: a transfer announced before is gone with
  // the old connection, so the next request starts clean.
  void Reconnect() { setUp_ = SetUp(); }
  void SetFullSpeed(bool full) { fullSpeed_ = full; }

  int32_t Control(const CommandBlock& command);
  // shortRead delivers one byte less than announced, as a device that ends a
  // transfer early.
  int32_t BulkIn(uint8_t* buffer, uint32_t* count, bool shortRead);
  int32_t BulkOut(const uint8_t* buffer, uint32_t count);

  uint8_t Register(uint8_t reg) const { return registers_[reg]; }
  uint32_t ProtocolErrors() const { return errors_; }

 private:
  struct SetUp {
    bool pending = false;
    bool hostWrites = false;
    uint32_t length = 0;
  };

  int32_t Out(uint16_t port, uint16_t index, uint8_t byte, const uint8_t* data);
  int32_t In(uint16_t port, uint8_t* byte);
  bool TakeSetUp(bool hostWrites, uint32_t length);
  int32_t Refuse();

  Controller& controller_;
  Gpio& gpio_;
  Trace& trace_;
  std::array<uint8_t, 256> registers_{};
  uint8_t selected_ = 0;
  SetUp setUp_;
  bool fullSpeed_ = false;
  uint32_t errors_ = 0;
};

}  // namespace emu
