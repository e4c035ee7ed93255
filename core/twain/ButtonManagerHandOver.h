// The scanner's hand-over with the button manager: while a guard lives the
// driver holds the scanner, and the button manager stays off it.
#pragma once

#include "platform/MacTypes.h"

// Apple events of the hand-over.
constexpr OSType kBMEventClass = Fcc("QVX%");
constexpr OSType kBMOpenEvent = Fcc("VXOp");           // the driver takes the scanner
constexpr OSType kBMCloseEvent = Fcc("VXCl");          // the driver lets it go
constexpr OSType kBMUIClosedCloseEvent = Fcc("VXcl");  // ... after the user closed its window
constexpr UInt32 kBMOpenTimeoutTicks = 3000;
// The button managers: item 5 of the model lists.
constexpr SInt16 kBMNameList = 16050;
constexpr SInt16 kBMNameList2nd = 16051;
constexpr SInt16 kBMNameItem = 5;

// Sends "VXOp" on construction when the scanner object asks for it, and the
// closing event on destruction when that succeeded. success (optional)
// receives false when a running button manager did not answer.
class StBMInit {
 public:
  explicit StBMInit(UInt8* success = nullptr);
  ~StBMInit();
  StBMInit(const StBMInit&) = delete;
  StBMInit& operator=(const StBMInit&) = delete;

  bool IsConnected() const { return mConnected != 0; }

 private:
  UInt8 mConnected = 0;
};
