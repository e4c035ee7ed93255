// The scanner memory test against the emulated memory.

#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/MemoryCheck.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"

namespace {

using MemoryCheck = OnEmulator;

TEST_F(MemoryCheck, PassesOnSoundMemory) {
  emu->Trace(0);
  EXPECT_TRUE(RAM_test());
  EXPECT_EQ(si_gErrorCode, 0u);
  UInt8 last[4], beyond[2];
  emu->PeekMemory(4194304 - 4, last, 4);
  emu->PeekMemory(4194304, beyond, 2);
  EXPECT_EQ(last[0] & last[1] & last[2] & last[3], 0xAA);  // the second pattern
  EXPECT_EQ(beyond[0] | beyond[1], 0);                     // the first 4 MB only
  EXPECT_EQ(emu->ProtocolErrors(), 0u);
}

TEST_F(MemoryCheck, ABadCellStopsTheTestAtItsBlockWithStatus4) {
  emu->SetBadMemory(524288 + 1001, 0x10);
  UInt32 failed = 0xFFFFFFFF;
  EXPECT_FALSE(si_RAM_Test(0x5555, &failed));
  EXPECT_EQ(si_gErrorCode, kDevStatusMemoryTest);
  EXPECT_EQ(failed, 524288u);
  EXPECT_EQ(emu->WrittenRegister(0x03) & 1, 1);  // the error indication
  UInt8 fourth[2];
  emu->PeekMemory(3 * 262144, fourth, 2);
  EXPECT_EQ(fourth[0] | fourth[1], 0);  // no block after it was written
  EXPECT_FALSE(RAM_test());
}

// The requests of one block: its write latches (6), selects the data port (1)
// and sends five chunks (set-up and data each, 10); its read latches (6),
// selects (1) and reads the first chunk after its set-up.
constexpr uint32_t kFirstChunkWrite = 9;
constexpr uint32_t kFirstChunkRead = 26;

TEST_F(MemoryCheck, TransferFailuresAndShortReadsGiveStatus155) {
  for (uint32_t n : {kFirstChunkWrite, kFirstChunkRead}) {
    UInt32 failed = 0xFFFFFFFF;
    si_gErrorCode = 0;
    emu->FailRequest(n);
    EXPECT_FALSE(si_RAM_Test(0xAAAA, &failed)) << n;
    EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure) << n;
    EXPECT_EQ(failed, 0u) << n;
  }
  // A read that delivers less than asked does not pass for a whole block.
  UInt32 failed = 0xFFFFFFFF;
  si_gErrorCode = 0;
  emu->ShortReadAt(kFirstChunkRead);
  EXPECT_FALSE(si_RAM_Test(0x5555, &failed));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  EXPECT_EQ(failed, 0u);
}

TEST_F(MemoryCheck, NoBufferGivesStatus152) {
  UInt32 failed = 7;
  vx::FailNextAllocations(1);
  EXPECT_FALSE(si_RAM_Test(0x5555, &failed));
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemory);
  EXPECT_EQ(failed, 7u);
}

}  // namespace
