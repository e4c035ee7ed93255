// What the emulated transport answers: 0 for success, otherwise the libusb
// error code a real bus would give, as UsbDriver reports it.
#pragma once

#include <cstdint>

namespace emu {

enum Result : int32_t {
  kOk = 0,
  kIoError = -1,    // a request that did not complete (an injected failure)
  kNoDevice = -4,   // the scanner has been disconnected
  kNotFound = -5,   // bulk transfer on a handle without its interface
  kPipe = -9,       // the device stalled: a request it does not take
  kNoMemory = -11,  // the model could not allocate what a request needs
  kOther = -99,     // any other failure inside the model
};

inline uint32_t AsErrStat(int32_t r) { return static_cast<uint32_t>(r); }

}  // namespace emu
