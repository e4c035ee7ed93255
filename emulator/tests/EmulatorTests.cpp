// The emulated scanner through its bundle's exports, as a transport's user
// meets it: ports, bulk framing, memory, speed, GPIO, faults and persistence.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/tests/EmulatorAccess.h"
#include "platform/time/Ticks.h"
#include "usbdriver/ScannerIds.h"

namespace {

constexpr int32_t kPipe = -9, kIo = -1, kNoDevice = -4, kNotFound = -5;

int32_t Code(ErrStat e) { return static_cast<int32_t>(e); }

// An open handle and the requests a host sends through it.
class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    unsetenv("VELLUMIX_EMULATOR");
    handle = OpenDefault();
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    if (handle) emu.close(handle);
  }

  SScannerHandle OpenDefault() {
    const SScannerUSBDesc desc{0, 0, 0, kScannerUsbVendor, kScannerUsbProduct};
    return emu.open(&desc, 0);
  }

  int32_t Request(uint8_t type, uint16_t port, uint16_t index, uint8_t* data, uint16_t length,
                  uint8_t request = 0) {
    CommandBlock block{{type, request, port, index, length}, data};
    return Code(emu.command(handle, &block));
  }
  int32_t Out(uint16_t port, uint8_t value, uint16_t index = 0) {
    return Request(0x40, port, index, &value, 1);
  }
  int32_t In(uint16_t port, uint8_t* value) { return Request(0xC0, port, 0, value, 1); }
  int32_t SetUp(bool hostWrites, uint32_t length) {
    uint8_t s[8] = {uint8_t(hostWrites), 0, 0x82, 0, uint8_t(length), uint8_t(length >> 8), 0, 0};
    return Request(0x40, 0x82, 0, s, 8);
  }
  void WriteRegister(uint8_t reg, uint8_t value) {
    ASSERT_EQ(Out(0x83, reg), 0);
    ASSERT_EQ(Out(0x85, value), 0);
  }
  void Latch(uint32_t address) {
    WriteRegister(0x21, uint8_t(address));
    WriteRegister(0x22, uint8_t(address >> 8));
    WriteRegister(0x23, uint8_t(address >> 16));
    ASSERT_EQ(Out(0x83, 0x24), 0);
  }
  int32_t BulkIn(uint8_t* buffer, uint32_t* count) { return Code(emu.read(handle, buffer, count)); }
  int32_t BulkOut(const uint8_t* buffer, uint32_t count) {
    return Code(emu.write(handle, buffer, count));
  }

  EmulatorAccess emu;
  SScannerHandle handle = nullptr;
};

TEST_F(EmulatorTest, OpensByItsIdsOnceAtATime) {
  EXPECT_EQ(emu->OpenHandles(), 1);
  EXPECT_EQ(OpenDefault(), nullptr);  // held by the open handle
  emu.close(handle);
  handle = nullptr;
  EXPECT_EQ(emu->OpenHandles(), 0);
  const SScannerUSBDesc other{0, 0, 0, kScannerUsbVendor, uint16_t(kScannerUsbProduct + 1)};
  EXPECT_EQ(emu.open(&other, 0), nullptr);
  EXPECT_EQ(emu.open(nullptr, 0), nullptr);
  setenv("VELLUMIX_EMULATOR", "product=0x0042", 1);
  const SScannerUSBDesc configured{0, 0, 0, kScannerUsbVendor, 0x0042};
  handle = emu.open(&configured, 0);
  EXPECT_NE(handle, nullptr);
  EXPECT_STREQ(emu->Identity(), "QLS-7100R");
  emu.close(nullptr);  // ignored
  CommandBlock block{{0xC0, 0, 0x8E, 0, 1}, nullptr};
  EXPECT_EQ(Code(emu.command(reinterpret_cast<SScannerHandle>(&block), &block)), kNotFound);
}

TEST_F(EmulatorTest, RegistersKeepTheWrittenValueApartFromWhatAReadAnswers) {
  uint8_t v = 0;
  ASSERT_EQ(Out(0x83, 0x04), 0);
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(v, 7);  // the state marker after power-on
  WriteRegister(0x04, 8);
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(v, 8);

  // 0x02 bit 2 reads "move over" whatever was written; the other bits as written.
  WriteRegister(0x02, 0x81);
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(v, 0x85);
  EXPECT_EQ(emu->WrittenRegister(0x02), 0x81);
  EXPECT_EQ(emu->ReadRegister(0x02), 0x85);
  // The button register answers the buttons, not the limit step written there.
  WriteRegister(0x2E, 40);
  EXPECT_EQ(emu->WrittenRegister(0x2E), 40);
  EXPECT_EQ(emu->ReadRegister(0x2E), 0x01);
}

TEST_F(EmulatorTest, MemoryReadsStartAtTheLatchAndWritesOnePastIt) {
  const uint8_t data[] = {1, 2, 3, 4};
  Latch(4095);
  ASSERT_EQ(SetUp(true, 4), 0);
  ASSERT_EQ(BulkOut(data, 4), 0);
  uint8_t peek[4];
  emu->PeekMemory(4096, peek, 4);
  EXPECT_EQ(std::memcmp(peek, data, 4), 0);

  Latch(4096);
  uint8_t back[4] = {};
  uint32_t count = 4;
  ASSERT_EQ(SetUp(false, 4), 0);
  ASSERT_EQ(BulkIn(back, &count), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::memcmp(back, data, 4), 0);
  EXPECT_EQ(emu->MemoryPointer(), 4100u);

  // The single-byte data port moves the same pointer.
  uint8_t next = 0;
  emu->PokeMemory(4100, data + 3, 1);
  ASSERT_EQ(In(0x84, &next), 0);
  EXPECT_EQ(next, 4);

  // Writes wrap from the last address to the first.
  Latch(0xFFFFFE);
  ASSERT_EQ(SetUp(true, 3), 0);
  ASSERT_EQ(BulkOut(data, 3), 0);
  emu->PeekMemory(0xFFFFFF, peek, 1);
  emu->PeekMemory(0, peek + 1, 2);
  EXPECT_EQ(std::memcmp(peek, data, 3), 0);
}

TEST_F(EmulatorTest, BulkTransfersMustMatchTheirSetUp) {
  uint8_t buffer[16] = {};
  uint32_t count = 8;
  Latch(0);
  const struct {
    const char* what;
    bool announceWrite;
    uint32_t announced;
    bool doWrite;
    uint32_t moved;
  } cases[] = {
      {"longer than announced", false, 8, false, 9},
      {"shorter than announced", false, 8, false, 7},
      {"other direction", false, 8, true, 8},
      {"write of a read set-up", true, 8, false, 8},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SetUp(c.announceWrite, c.announced), 0) << c.what;
    count = c.moved;
    const int32_t r = c.doWrite ? BulkOut(buffer, c.moved) : BulkIn(buffer, &count);
    EXPECT_EQ(r, kPipe) << c.what;
  }
  EXPECT_EQ(emu->ProtocolErrors(), 4u);

  count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), kPipe);  // no set-up
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(SetUp(false, 8), 0);
  uint8_t v;
  EXPECT_EQ(In(0x8E, &v), kPipe);  // a request between set-up and transfer
  count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), kPipe);  // the set-up went with it
  EXPECT_EQ(SetUp(false, 0), kPipe);
  EXPECT_EQ(SetUp(false, 65281), kPipe);
  ASSERT_EQ(Out(0x83, 0x04), 0);  // not the data port
  ASSERT_EQ(SetUp(false, 8), 0);
  count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), kPipe);

  ASSERT_EQ(Out(0x83, 0x24), 0);
  ASSERT_EQ(SetUp(false, 8), 0);
  count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), 0);
  EXPECT_EQ(count, 8u);
}

TEST_F(EmulatorTest, PortsTakeOnlyTheirOwnRequestForm) {
  uint8_t bytes[8] = {};
  const struct {
    const char* what;
    uint8_t type;
    uint16_t port;
    uint16_t index;
    uint16_t length;
    uint8_t request;
  } refused[] = {
      {"read of a write port", 0xC0, 0x85, 0, 1, 0},  {"write of a read port", 0x40, 0x84, 0, 1, 0},
      {"unknown port", 0x40, 0x90, 0, 1, 0},          {"request not 0", 0x40, 0x83, 0, 1, 1},
      {"index on a data port", 0x40, 0x85, 1, 1, 0},  {"two bytes", 0x40, 0x83, 0, 2, 0},
      {"bridge register 256", 0x40, 0x8C, 256, 1, 0}, {"short set-up", 0x40, 0x82, 0, 4, 0},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(Request(r.type, r.port, r.index, bytes, r.length, r.request), kPipe) << r.what;
  }
  EXPECT_EQ(Request(0x40, 0x83, 0, nullptr, 1), kPipe);
  EXPECT_EQ(emu->ProtocolErrors(), 9u);

  EXPECT_EQ(Out(0x8C, 15, 0x01), 0);
  EXPECT_EQ(emu->BridgeRegister(0x01), 15);
}

TEST_F(EmulatorTest, BridgeStatusTellsTheLinkSpeed) {
  uint8_t status = 0xFF;
  ASSERT_EQ(In(0x8E, &status), 0);
  EXPECT_EQ(status, 0x00);
  emu->Configure("speed=full");
  ASSERT_EQ(In(0x8E, &status), 0);
  EXPECT_EQ(status, 0x08);

  // At the next open the settings of the process apply.
  emu.close(handle);
  setenv("VELLUMIX_EMULATOR", "speed=high", 1);
  handle = OpenDefault();
  ASSERT_EQ(In(0x8E, &status), 0);
  EXPECT_EQ(status, 0x00);
}

TEST_F(EmulatorTest, GpioLinesLatchTheMaskedLevelsAndReadPulledLinesLow) {
  uint8_t levels = 0;
  ASSERT_EQ(In(0x8A, &levels), 0);
  EXPECT_EQ(levels, 0x1F);
  ASSERT_EQ(Out(0x89, 0x08), 0);  // line 3 off
  ASSERT_EQ(Out(0x8B, 0x77), 0);
  EXPECT_EQ(emu->GpioOutputs(), 0x77);
  ASSERT_EQ(Out(0x89, 0x01), 0);  // line 0 low: sensor powered
  ASSERT_EQ(Out(0x8B, 0x7E), 0);
  EXPECT_EQ(emu->GpioOutputs(), 0x76);
  emu->SetGpioPulledLow(0x04);
  ASSERT_EQ(In(0x8A, &levels), 0);
  EXPECT_EQ(levels, 0x12);
}

TEST_F(EmulatorTest, ButtonsPullTheirLinesOrThePanelBitLowWhilePressed) {
  const auto levels = [&] {
    uint8_t v = 0;
    EXPECT_EQ(In(0x8A, &v), 0);
    return v;
  };
  const auto panel = [&] {
    uint8_t v = 0;
    EXPECT_EQ(Out(0x83, 0x2E), 0);
    EXPECT_EQ(In(0x84, &v), 0);
    return v & 0x01;
  };
  EXPECT_EQ(levels(), 0x1F);
  EXPECT_EQ(panel(), 1);
  emu->PressButton(2, 1);
  EXPECT_EQ(levels(), 0x1B);
  emu->PressButton(8, 1);
  EXPECT_EQ(levels(), 0x0B);
  emu->PressButton(1, 1);
  EXPECT_EQ(panel(), 0);
  EXPECT_EQ(levels(), 0x0B);  // the panel button is not on the bridge
  emu->PressButton(2, 0);
  emu->PressButton(16, 1);  // no such button
  EXPECT_EQ(levels(), 0x0F);
  emu->SetGpioFloating(0xFF);
  EXPECT_EQ(levels(), 0xEF);  // lines 5 to 7 as given
  emu->PowerCycle();
  EXPECT_EQ(levels(), 0x1F);
  EXPECT_EQ(panel(), 1);
}

TEST_F(EmulatorTest, TheLockSensorReadsLockedWhileHeld) {
  const auto free = [&] {
    uint8_t v = 0;
    EXPECT_EQ(Out(0x83, 0x64), 0);
    EXPECT_EQ(In(0x84, &v), 0);
    return (v & 0x40) != 0;
  };
  EXPECT_TRUE(free());
  emu->HoldLock(500);
  EXPECT_FALSE(free());
  vx::AdvanceClock(29);
  EXPECT_FALSE(free());
  vx::AdvanceClock(1);  // 30 ticks: 500 ms
  EXPECT_TRUE(free());
  emu->HoldLock(0xFFFFFFFFu);
  vx::AdvanceClock(60 * 3600);
  EXPECT_FALSE(free());
  emu->HoldLock(0);
  EXPECT_TRUE(free());
}

TEST_F(EmulatorTest, InjectedFaultsFailTheNthRequestOrDisconnect) {
  uint8_t v;
  ASSERT_EQ(emu->Configure("fail=2"), 0);
  EXPECT_EQ(Out(0x83, 0x30), 0);
  EXPECT_EQ(Out(0x85, 0x55), kIo);  // failed, and without effect
  EXPECT_EQ(emu->WrittenRegister(0x30), 0);
  EXPECT_EQ(In(0x8E, &v), 0);

  uint8_t buffer[8];
  uint32_t count = 8;
  Latch(0);
  emu->ShortReadAt(2);
  ASSERT_EQ(SetUp(false, 8), 0);
  EXPECT_EQ(BulkIn(buffer, &count), 0);
  EXPECT_EQ(count, 7u);  // a device that ended the transfer early

  emu->DisconnectAt(1);
  EXPECT_EQ(In(0x8E, &v), kNoDevice);
  count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), kNoDevice);
  EXPECT_EQ(count, 0u);
  emu.close(handle);
  handle = OpenDefault();
  EXPECT_EQ(handle, nullptr);  // not on the bus
  emu->Configure("");
  handle = OpenDefault();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(In(0x8E, &v), 0);
}

TEST_F(EmulatorTest, AReconnectForgetsABulkSetUpTheLostConnectionLeftPending) {
  uint8_t buffer[8];
  Latch(0);
  ASSERT_EQ(SetUp(false, 8), 0);
  emu->DisconnectAt(1);  // gone before the announced transfer
  uint32_t count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), kNoDevice);
  emu.close(handle);
  emu->Configure("");
  handle = OpenDefault();
  ASSERT_NE(handle, nullptr);
  const uint32_t errors = emu->ProtocolErrors();
  uint8_t v;
  EXPECT_EQ(In(0x8E, &v), 0);
  Latch(0);
  ASSERT_EQ(SetUp(false, 8), 0);
  count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), 0);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(emu->ProtocolErrors(), errors);
}

TEST_F(EmulatorTest, ADroppedControllerShowsItsMarkerAndStandsStill) {
  ASSERT_EQ(emu->Configure("drop=3"), 0);
  uint8_t v;
  WriteRegister(0x04, 0x86);  // requests 1 and 2
  ASSERT_EQ(Out(0x83, 0x04), 0);
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(v, 0x84);
  EXPECT_EQ(emu->WrittenRegister(0x04), 0x86);
  WriteRegister(0x1B, 100);
  WriteRegister(0x02, 0x04);  // a counted move it no longer makes
  vx::AdvanceClock(600);
  EXPECT_EQ(emu->CarriagePosition(), 0u);
  emu->Configure("");
  ASSERT_EQ(Out(0x83, 0x04), 0);
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(v, 0x86);
}

TEST_F(EmulatorTest, APassCountsItsLinesAndMeasuresThem) {
  WriteRegister(0x12, 20);  // 20 pixels
  WriteRegister(0x1B, 3);   // 3 lines
  WriteRegister(0x1C, 0);
  WriteRegister(0x09, 0x40);  // 1024 x 16 counts at 24 MHz: 0.68 ms a line
  WriteRegister(0x0A, 0x04);
  WriteRegister(0x06, 0x40);  // optical black
  const uint8_t gpioMask = 0x01, powered = 0x00;
  ASSERT_EQ(Out(0x89, gpioMask), 0);
  ASSERT_EQ(Out(0x8B, powered), 0);
  EXPECT_EQ(emu->ReadRegister(0x19), 0);
  WriteRegister(0x02, 0x02);
  EXPECT_EQ(emu->ReadRegister(0x02) & 0x02, 0x02);  // scanning
  EXPECT_EQ(emu->ReadRegister(0x19), 0);            // no time has passed
  vx::AdvanceClock(1);
  EXPECT_EQ(emu->ReadRegister(0x19), 3);  // capped at the pass's lines
  EXPECT_EQ(emu->ReadRegister(0x17), 3);
  EXPECT_EQ(emu->ReadRegister(0x02) & 0x02, 0);  // done
  // Optical black: every pixel at the black level of offset 128.
  for (uint8_t c = 0; c < 3; ++c) {
    WriteRegister(0x30, c);
    const int black = emu->BlackLevel(c);
    EXPECT_EQ(emu->ReadRegister(0x36) | emu->ReadRegister(0x37) << 8, black);
    EXPECT_EQ(emu->ReadRegister(0x34) | emu->ReadRegister(0x35) << 8, black);
  }
  // A higher offset gives a lower black.
  WriteRegister(0x25, 0x20);
  WriteRegister(0x26, 130);
  EXPECT_EQ(emu->FrontEndRegister(0x20), 130);
  EXPECT_EQ(emu->BlackLevel(0), 1748 - 48);

  // Lit: the lamp's signal at its PWM and gain, brightest in the middle.
  emu->Configure("black=0,0,0 white=1000,2000,3000");
  WriteRegister(0x06, 0x00);
  WriteRegister(0x29, 0x10);
  WriteRegister(0x2C, 0x90);  // PWM 400: half the light
  WriteRegister(0x2D, 0x01);
  WriteRegister(0x25, 0x29);
  WriteRegister(0x26, 179);  // gain 2.0 on green
  WriteRegister(0x02, 0x00);
  WriteRegister(0x02, 0x02);
  vx::AdvanceClock(1);
  WriteRegister(0x30, 1);
  EXPECT_EQ(emu->ReadRegister(0x34) | emu->ReadRegister(0x35) << 8, 2000);
  EXPECT_EQ(emu->ReadRegister(0x36) | emu->ReadRegister(0x37) << 8, 1840);  // 8% less at the ends
  emu->Configure("black=0,0,0 white=1000,2000,3000 lamp=dead");
  WriteRegister(0x02, 0x00);
  WriteRegister(0x02, 0x02);
  vx::AdvanceClock(1);
  EXPECT_EQ(emu->ReadRegister(0x35), 0);
}

TEST_F(EmulatorTest, TheCarriageMovesCountsReturnsAndRunsItsMotorTest) {
  emu->Configure("return=500");
  WriteRegister(0x02, 0x00);  // no automatic return
  WriteRegister(0x1B, 0xE8);  // 1000 steps
  WriteRegister(0x1C, 0x03);
  WriteRegister(0x02, 0x04);                     // away from home
  EXPECT_EQ(emu->ReadRegister(0x02) & 0x04, 0);  // running
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0);  // off the home sensor
  vx::AdvanceClock(16);                          // 4 steps a millisecond
  EXPECT_EQ(emu->ReadRegister(0x02) & 0x04, 0x04);
  EXPECT_EQ(emu->CarriagePosition(), 1000u);
  WriteRegister(0x02, 0x80);  // back by itself
  vx::AdvanceClock(29);
  EXPECT_EQ(emu->CarriagePosition(), 1000u);
  vx::AdvanceClock(1);
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0x08);

  WriteRegister(0x02, 0x01);  // motor test: out and back, then a rest at home
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0);
  vx::AdvanceClock(61);
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0x08);
  vx::AdvanceClock(12);
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0);
  WriteRegister(0x02, 0x00);
  vx::AdvanceClock(29);
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0);
  vx::AdvanceClock(1);
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0x08);

  emu->Configure("carriage=locked adapter=off");
  EXPECT_EQ(emu->ReadRegister(0x64) & 0x40, 0);
  EXPECT_EQ(emu->ReadRegister(0x2E) & 0x02, 0x02);
  WriteRegister(0x02, 0x01);
  EXPECT_EQ(emu->ReadRegister(0x03) & 0x08, 0x08);  // held at home
}

TEST_F(EmulatorTest, ResetConfigurationLeavesNoBulkEndpoints) {
  emu.resetConfig(handle);
  uint8_t buffer[8];
  uint32_t count = 8;
  EXPECT_EQ(BulkIn(buffer, &count), kNotFound);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(BulkOut(buffer, 8), kNotFound);
  uint8_t v;
  EXPECT_EQ(In(0x8E, &v), 0);
}

TEST(EmulatorBundle, StateOutlivesHandlesAndReloadsUntilPowerCycle) {
  const uint8_t mark[] = {0xCA, 0xFE};
  {
    EmulatorAccess emu;
    ASSERT_TRUE(emu.Loaded());
    const SScannerUSBDesc desc{0, 0, 0, kScannerUsbVendor, kScannerUsbProduct};
    SScannerHandle h = emu.open(&desc, 0);
    ASSERT_NE(h, nullptr);
    emu->PokeMemory(0x803E00, mark, 2);
    uint8_t marker = 0x86;
    uint8_t reg = 0x04;
    CommandBlock select{{0x40, 0, 0x83, 0, 1}, &reg}, write{{0x40, 0, 0x85, 0, 1}, &marker};
    ASSERT_EQ(emu.command(h, &select), 0u);
    ASSERT_EQ(emu.command(h, &write), 0u);
    emu.close(h);
  }  // the last reference to the bundle is closed here
  EXPECT_NE(dlopen(EmulatorAccess::Executable(), RTLD_NOW | RTLD_NOLOAD), nullptr);

  EmulatorAccess again;
  ASSERT_TRUE(again.Loaded());
  uint8_t seen[2];
  again->PeekMemory(0x803E00, seen, 2);
  EXPECT_EQ(std::memcmp(seen, mark, 2), 0);
  EXPECT_EQ(again->ReadRegister(0x04), 0x86);
  again->PowerCycle();
  again->PeekMemory(0x803E00, seen, 2);
  EXPECT_EQ(seen[0] | seen[1], 0);
  EXPECT_EQ(again->ReadRegister(0x04), 7);
}

TEST_F(EmulatorTest, TraceRecordsRequestsAndRegisterAccessesOnTheClock) {
  EXPECT_EQ(emu->TraceCount(), 0u);  // off unless asked for
  emu->Trace(1);
  const uint32_t before = vx::PeekTickCount();
  WriteRegister(0x12, 0xC0);
  uint8_t v;
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(vx::PeekTickCount(), before);  // watching does not move the clock
  const auto all = emu.Events();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].kind, kVxEmuControlOut);
  EXPECT_EQ(all[0].port, 0x83);
  EXPECT_EQ(all[1].kind, kVxEmuRegisterWrite);
  EXPECT_EQ(all[1].port, 0x12);
  EXPECT_EQ(all[1].data[0], 0xC0);
  EXPECT_EQ(all[3].kind, kVxEmuRegisterRead);
  EXPECT_EQ(all[4].kind, kVxEmuControlIn);
  EXPECT_EQ(all[4].tick, before);
  emu->Trace(0);
  ASSERT_EQ(In(0x84, &v), 0);
  EXPECT_EQ(emu->TraceCount(), 5u);
}

TEST_F(EmulatorTest, ClockSettingSwitchesTheProcessClock) {
  ASSERT_TRUE(vx::IsVirtualClock());
  emu->Configure("clock=real");
  EXPECT_FALSE(vx::IsVirtualClock());
  emu->Configure("clock=virtual");
  EXPECT_TRUE(vx::IsVirtualClock());
  emu->Configure("");
  EXPECT_TRUE(vx::IsVirtualClock());  // left as it is
}

// A glass or film that is no regular PNG file is never replaced by the
// built-in content: the scanner cannot be opened with it, and Configure
// counts it. A FIFO is refused without being read, which would wait for a
// writer for ever.
TEST_F(EmulatorTest, ContentThatIsNoRegularPngFileKeepsTheScannerFromOpening) {
  const std::string dir = std::getenv("TMPDIR");
  const std::string fifo = dir + "/glass-fifo", text = dir + "/glass.png", folder = dir + "/glass";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(text) << "not a picture\n";
  std::filesystem::create_directory(folder);
  emu.close(handle);
  handle = nullptr;
  const struct {
    std::string settings, why;
  } cases[] = {
      {"glass=" + fifo, "a FIFO"},
      {"glass=" + text, "not a PNG"},
      {"glass=" + folder, "a folder"},
      {"glass=/dev/zero", "a device"},
      {"glass=" + dir + "/none.png", "missing"},
      {"film=" + text, "film not a PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    setenv("VELLUMIX_EMULATOR", c.settings.c_str(), 1);
    EXPECT_EQ(OpenDefault(), nullptr);
    EXPECT_EQ(emu->OpenHandles(), 0);
    EXPECT_EQ(emu->Configure(c.settings.c_str()), 1);
    // Asked again, it is refused again: the failure is not remembered as done.
    EXPECT_EQ(OpenDefault(), nullptr);
  }
  unsetenv("VELLUMIX_EMULATOR");
  handle = OpenDefault();
  EXPECT_NE(handle, nullptr);
}

}  // namespace
