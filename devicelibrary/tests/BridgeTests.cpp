// The bridge layer against the emulated scanner: ports, bulk chunks and their
// set-ups, the memory address latch, GPIO lines and the link speed.

#include <cstring>
#include <utility>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

using Bridge = OnEmulator;

TEST_F(Bridge, BulkTransfersGoInChunksOf65280EachAnnouncedByASetUp) {
  const struct {
    UInt32 length;
    std::vector<uint32_t> setUps;
  } cases[] = {
      {65281, {65280, 1}},
      {130560, {65280, 65280}},
      {1, {1}},
      {200000, {65280, 65280, 65280, 4160}},
  };
  std::vector<UInt8> buffer(200000);
  for (const auto& c : cases) {
    emu->Trace(1);
    ASSERT_TRUE(USB_ReadBlockData(buffer.data(), c.length, 1, 0)) << c.length;
    EXPECT_EQ(SetUpLengths(), c.setUps) << c.length;
  }
  // The set-up itself: direction 0 for a read, the length low byte first.
  VxEmuEvent setUp{};
  for (const VxEmuEvent& e : emu.Events(kVxEmuControlOut)) {
    if (e.port == 0x82) {
      setUp = e;
      break;
    }
  }
  const UInt8 expected[8] = {0, 0, 0x82, 0, 0x00, 0xFF, 0, 0};
  EXPECT_EQ(std::memcmp(setUp.data, expected, 8), 0);
  EXPECT_EQ(emu->ProtocolErrors(), 0u);
}

TEST_F(Bridge, BlockTransfersLatchTheirAddress) {
  std::vector<UInt8> data(70000), back(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = UInt8(i * 7 + 3);

  ASSERT_TRUE(USB_WriteBlockData(data.data(), UInt32(data.size()), 0, 4096));
  EXPECT_EQ(emu.RegisterWrites(),
            (std::vector<std::pair<int, int>>{{0x21, 0xFF}, {0x22, 0x0F}, {0x23, 0x00}}));
  emu->Trace(1);
  ASSERT_TRUE(USB_ReadBlockData(back.data(), UInt32(back.size()), 0, 4096));
  EXPECT_EQ(emu.RegisterWrites(),
            (std::vector<std::pair<int, int>>{{0x21, 0x00}, {0x22, 0x10}, {0x23, 0x00}}));
  EXPECT_EQ(back, data);

  // Address 0: a read latches only when asked to; a write with the flag
  // latches 0 - 1, so its data land at 0.
  emu->Trace(1);
  ASSERT_TRUE(USB_ReadBlockData(back.data(), 16, 0, 0));
  EXPECT_TRUE(emu.RegisterWrites().empty());
  ASSERT_TRUE(USB_ReadBlockData(back.data(), 16, 1, 0));
  EXPECT_EQ(emu.RegisterWrites(),
            (std::vector<std::pair<int, int>>{{0x21, 0x00}, {0x22, 0x00}, {0x23, 0x00}}));
  emu->Trace(1);
  ASSERT_TRUE(USB_WriteBlockData(data.data(), 16, 1, 0));
  EXPECT_EQ(emu.RegisterWrites(),
            (std::vector<std::pair<int, int>>{{0x21, 0xFF}, {0x22, 0xFF}, {0x23, 0xFF}}));
  UInt8 first[16];
  emu->PeekMemory(0, first, 16);
  EXPECT_EQ(std::memcmp(first, data.data(), 16), 0);
}

TEST_F(Bridge, ConnectionTypeFollowsTheBridgeStatus) {
  UInt8 type = 9;
  ASSERT_TRUE(USB_GetConnectionType(&type));
  EXPECT_EQ(type, 2);  // status bit 3 clear: high speed
  emu->Configure("speed=full");
  ASSERT_TRUE(USB_GetConnectionType(&type));
  EXPECT_EQ(type, 1);
  emu->FailRequest(1);
  EXPECT_FALSE(USB_GetConnectionType(&type));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);

  UsbInterface* state = nullptr;
  USB_SetVersion(0x301);
  EXPECT_EQ(USB_GetVersion(), 0x301);
  USB_Init(&state);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(USB_GetVersion(), 0);
  EXPECT_EQ(state->connectionType, 0);
  EXPECT_EQ(state->word, 0xFFFFFFFFu);
}

TEST_F(Bridge, GpioLinesAndBridgeRegisters) {
  ASSERT_TRUE(USB_GpioWrite(KEY_FILE, 0));
  auto out = emu.Events(kVxEmuControlOut);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::make_pair(int(out[0].port), int(out[0].data[0])), std::make_pair(0x89, 0x08));
  EXPECT_EQ(std::make_pair(int(out[1].port), int(out[1].data[0])), std::make_pair(0x8B, 0x77));
  ASSERT_TRUE(USB_GpioWrite(KEY_FILE, 1));
  EXPECT_EQ(emu->GpioOutputs(), 0x7F);
  emu->SetGpioPulledLow(1 << KEY_SCAN);
  EXPECT_EQ(USB_GpioRead(), 0x1B);
  emu->FailRequest(1);
  EXPECT_EQ(USB_GpioRead(), -1);

  ASSERT_TRUE(USB_WriteRegister(0x10, 4));
  EXPECT_EQ(emu->BridgeRegister(0x10), 4);
}

TEST_F(Bridge, FailedRequestsAndShortBlockReadsAreCommunicationFailures) {
  UInt8 buffer[64] = {};
  emu->FailRequest(2);  // the data byte of the register write
  EXPECT_FALSE(USB_WriteRegisterData(0x30, 1));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);

  si_gErrorCode = 0;
  emu->ShortReadAt(9);  // three latch bytes (two requests each), data port, set-up, read
  emu->Trace(1);
  EXPECT_FALSE(USB_ReadBlockData(buffer, 64, 1, 0x1000));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  ASSERT_EQ(emu.Events(kVxEmuBulkIn).size(), 1u);
  EXPECT_EQ(emu.Events(kVxEmuBulkIn)[0].length, 63u);

  // Image data too: a short chunk would leave stale bytes in the block.
  si_gErrorCode = 0;
  ASSERT_TRUE(USB_WriteAddrPort(kRegisterDataPort));
  emu->ShortReadAt(2);
  EXPECT_FALSE(USB_ReadImageData(buffer, 64));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);

  // A dropped controller sends no image: the whole block read is refused,
  // and the data port is selected again after the check of its state.
  si_gErrorCode = 0;
  emu->Configure("");
  ASSERT_TRUE(USB_WriteAddrPort(kRegisterDataPort));
  EXPECT_TRUE(USB_ReadImageData(buffer, 64));
  // The bridge takes a bulk read only from the data port.
  EXPECT_TRUE(USB_ReadImageData(buffer, 64));
  emu->DropAt(1);
  EXPECT_FALSE(USB_ReadImageData(buffer, 64));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  emu->Configure("");
}

TEST_F(Bridge, WithNoScannerOpenNothingIsSentAndEveryRequestFails) {
  TerminateDriver();
  emu->Trace(1);
  UInt8 value = 0x5A, buffer[8];
  EXPECT_NE(_UsbControl(kPortAddress, 0, 1, &value), 0u);
  EXPECT_FALSE(writeCmd(kPortAddress, 0, 1, &value));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  si_gErrorCode = 0;
  EXPECT_FALSE(USB_ReadRegisterData(0x04, &value));
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  si_gErrorCode = 0;
  EXPECT_FALSE(USB_ReadImageData(buffer, sizeof buffer));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  EXPECT_EQ(emu->TraceCount(), 0u);
}

}  // namespace
