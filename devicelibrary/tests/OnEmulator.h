// The library's layers in the test process, talking to the emulated scanner
// through the transport they bind by path (dlopen), as in the product.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/time/Ticks.h"

class OnEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    // The layers are linked in and outlive each test: each starts from the
    // state a freshly loaded plug-in has.
    ResetModuleState();
    unsetenv("VELLUMIX_TRANSPORT");
    unsetenv("VELLUMIX_EMULATOR");
    ASSERT_EQ(FindScannerEx(EmulatorAccess::Bundle().c_str()), 1u);
    ASSERT_NE(gScannerHandle, nullptr);
    si_gErrorCode = 0;
    emu->Trace(1);
  }
  void TearDown() override { TerminateDriver(); }

  // Sets the virtual tick counter `ticks` before its wrap, so that a wait
  // begun within that many ticks spans it.
  static void ClockBeforeWrap(UInt32 ticks) {
    vx::AdvanceClock(UInt32(0) - vx::PeekTickCount() - ticks);
  }

  // The lengths the bulk set-ups announced, in order.
  std::vector<uint32_t> SetUpLengths() const {
    std::vector<uint32_t> out;
    for (const VxEmuEvent& e : emu.Events(kVxEmuControlOut)) {
      if (e.port == 0x82 && e.result == 0) out.push_back(e.length);
    }
    return out;
  }

  // Bytes of the scanner memory, most significant first.
  uint32_t Memory32(uint32_t address) const {
    uint8_t b[4];
    emu->PeekMemory(address, b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }
  uint16_t Memory16(uint32_t address) const {
    uint8_t b[2];
    emu->PeekMemory(address, b, 2);
    return uint16_t(b[0] << 8 | b[1]);
  }

  // The lengths of the bulk writes that reached the device, in order.
  std::vector<uint32_t> BulkWrites() const {
    std::vector<uint32_t> out;
    for (const VxEmuEvent& e : emu.Events(kVxEmuBulkOut)) {
      if (e.result == 0) out.push_back(e.length);
    }
    return out;
  }

  // The values written to one controller register, in order.
  std::vector<int> WritesTo(int reg) const {
    std::vector<int> out;
    for (auto [r, v] : emu.RegisterWrites()) {
      if (r == reg) out.push_back(v);
    }
    return out;
  }

  EmulatorAccess emu;
};
