// The operations against the emulated scanner, from a library state as just
// loaded: the scanner found, and helpers that bring it to the states the
// operations start from.
#pragma once

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/ScanDataPath.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/time/Ticks.h"

class OnScanner : public OnEmulator {
 protected:
  void SetUp() override {
    OnEmulator::SetUp();
    // The operations' shared state as a freshly loaded library has it.
    Interface().gErrorCode = 0;
    Interface().gSysUsed = Interface().gScanFlag = Interface().gGetScanThread =
        Interface().gMaskButton = Interface().gButtonMaskFlag = 0;
    Interface().gAfterScanFlag = Interface().gAfterInitFlag = Light().WaitForLampWarmupFlag =
        Calibration().WaitForDoCaliFlag = 0;
    Interface().gPreviousButtonStatus = 0;
    // Nothing held from outside.
    for (uint8_t button : {1, 2, 4, 8}) emu->PressButton(button, 0);
    emu->SetGpioFloating(0);
    emu->HoldLock(0);
  }
  void TearDown() override {
    StopScan();
    OnEmulator::TearDown();
  }

  // The status byte, read and cleared as the framework reads it.
  UInt8 Status() {
    UInt8 status = 0xEE;
    EXPECT_EQ(GetScannerStatus(&status), 1u);
    return status;
  }

  // Initialised and the flatbed lamp warm; false when a step failed.
  bool Ready() {
    if (!InitializeScanner()) return false;
    tagTPUParameter tpu{};
    return LightSource(&tpu) == kDevStatusOK;
  }

  // SetTPUMode repeated every 30 ticks while it answers 164, for at most ten
  // minutes, as the framework does: its last status.
  UInt8 LightSource(tagTPUParameter* tpu) {
    const UInt32 first = TickCount();
    for (;;) {
      if (SetTPUMode(tpu)) return kDevStatusOK;
      const UInt8 status = Status();
      if (status != kDevStatusLampNotReady || TickCount() - first >= 36000) return status;
      Delay(30, nullptr);
    }
  }

  static SCANPARAMETER Parameters(UInt16 dpi, UInt8 mode, UInt8 bits, UInt16 left, UInt16 top,
                                  UInt16 width, UInt16 length) {
    SCANPARAMETER p;
    std::memset(&p, 0, sizeof p);
    p.xResolution = p.yResolution = dpi;
    p.left = left;
    p.top = top;
    p.width = width;
    p.length = length;
    p.colorMode = mode;
    p.bitsPerPixel = bits;
    return p;
  }

  // The error indication (register 0x03 bit 0) as last written.
  bool ErrorIndicated() const { return emu->WrittenRegister(0x03) & 0x01; }
};
