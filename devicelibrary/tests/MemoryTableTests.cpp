// The scanner memory's tables and blocks: the calibration block, the warm-up
// flags, the gamma stages, the colour matrix and the memory segments.

#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"

namespace {

using MemoryTables = OnEmulator;

TEST_F(MemoryTables, CalibrationBlockHoldsSevenValuesMostSignificantByteFirst) {
  Calibration().start_pixel = 0x0102;
  Calibration().home_to_lock_lineno = 0x0304;
  Calibration().home_to_glass_edge = 0x0506;
  Calibration().xpa_x0 = 0x0708;
  Calibration().xpa_y0 = 0x090A;
  Light().Lamp_PWM = 0x0300;
  Light().XPA_Lamp_PWM = 800;
  write_ini();
  // The seven 16-bit values leave together, in a single bulk write of 14 bytes.
  EXPECT_EQ(BulkWrites(), std::vector<uint32_t>{14});
  // The five fields rise in steps of 0x0202, so their bytes 01 to 0A all differ and a swapped byte
  // or field would show. For i = 3 the sum is 0x0102 + 0x0606 = 0x0708, the value given to xpa_x0.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Memory16(kCalibrationBlockAddress + 2 * i), 0x0102 + 0x0202 * i);
  EXPECT_EQ(Memory16(kCalibrationBlockAddress + 12), 800);

  // Cleared first, so that the values checked next can only have come back from the scanner
  // memory.
  Calibration().start_pixel = Calibration().home_to_lock_lineno = Light().Lamp_PWM = 0;
  read_ini();
  EXPECT_EQ(Calibration().start_pixel, 0x0102);
  EXPECT_EQ(Calibration().home_to_lock_lineno, 0x0304);
  EXPECT_EQ(Light().Lamp_PWM, 0x0300);

  // A failed read leaves zeros; no work buffer leaves the values alone.
  emu->FailRequest(5);
  read_ini();
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  // The field held 0x090A before the failed read, so the zero comes from read_ini itself.
  EXPECT_EQ(Calibration().xpa_y0, 0);
  si_gErrorCode = 0;
  // 7 is neither zero nor the stored 0x0102, which tells an untouched field from a cleared or
  // reloaded one.
  Calibration().start_pixel = 7;
  vx::FailNextAllocations(1);
  read_ini();
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemoryForTable);
  EXPECT_EQ(Calibration().start_pixel, 7);
}

TEST_F(MemoryTables, WarmUpFlagsAreNotTrustedRightAfterPowerOn) {
  Light().book_warmup_ready = 1;
  Light().xpa_warmup_ready = 0;
  write_warmup();
  uint8_t flags[10];
  emu->PeekMemory(kWarmUpFlagsAddress, flags, 10);
  // A set flag is stored as 'M' and a clear one as 'B', the flatbed's first; the eight bytes after
  // them are zero.
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 10),
            (std::vector<uint8_t>{'M', 'B', 0, 0, 0, 0, 0, 0, 0, 0}));

  // The state marker still reads 7: nothing is read from the memory.
  Light().book_warmup_ready = 1;
  // The trace starts afresh here, so a bulk read found below would be read_warmup's own.
  emu->Trace(1);
  read_warmup();
  EXPECT_EQ(Light().book_warmup_ready, 0u);
  EXPECT_TRUE(emu.Events(kVxEmuBulkIn).empty());

  // The reverse of what write_warmup stored. With the marker moved from 7 to 8, read_warmup must
  // take both flags from memory: 'B' gives 0, 'M' gives 1.
  emu->PokeMemory(kWarmUpFlagsAddress, reinterpret_cast<const uint8_t*>("BM"), 2);
  set_WD_timer_value_p04(8);
  read_warmup();
  EXPECT_EQ(Light().book_warmup_ready, 0u);
  EXPECT_EQ(Light().xpa_warmup_ready, 1u);
}

TEST_F(MemoryTables, GammaChannelsLandAtTheirAddressesAndGreyTakesGreensPlace) {
  std::vector<uint16_t> table(65536);
  // A falling ramp makes each entry's value reveal its index: entry i holds 65535 - i.
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = uint16_t(65535 - i);
  auto* bytes = reinterpret_cast<unsigned char*>(table.data());
  const struct {
    unsigned char channel;
    uint32_t first, second;
  } cases[] = {{1, kFirstGammaAddress1, kSecondGammaAddress1},
               {0, kFirstGammaAddress2, kSecondGammaAddress2},
               {3, kFirstGammaAddress3, kSecondGammaAddress3}};
  for (const auto& c : cases) {
    table[1] = c.channel;  // tells the channels apart
    emu->Trace(1);
    EXPECT_EQ(DownloadFirstGamma(bytes, c.channel, 131072), 0u);
    EXPECT_EQ(DownloadSecondGamma(bytes, c.channel, 131072), 0u);
    // The first table's 131072 bytes go out as 65280 + 65280 + 512. The second keeps 16384 entries
    // of two bytes, 32768 in one write.
    EXPECT_EQ(BulkWrites(), (std::vector<uint32_t>{65280, 65280, 512, 32768}));
    EXPECT_EQ(Memory16(c.first + 2), c.channel);
    EXPECT_EQ(Memory16(c.first + 2 * 65535), 0);
    // Entry 1 of the second table is entry 4 of the source, 65531, and entry 16383 is source entry
    // 65532, which holds 3. The channel mark in table[1] is therefore never sampled here.
    EXPECT_EQ(Memory16(c.second + 2), 65535 - 4);  // every fourth entry
    EXPECT_EQ(Memory16(c.second + 2 * 16383), 65535 - 65532);
  }
  // Green's table overwrites the grey one.
  table[1] = 2;
  EXPECT_EQ(si_DownloadFirstGamma(bytes, 2, 131072), 1);
  EXPECT_EQ(Memory16(kFirstGammaAddress2 + 2), 2);

  EXPECT_EQ(si_DownloadFirstGamma(bytes, 4, 131072), 0);  // no such channel
  EXPECT_EQ(si_gErrorCode, kDevStatusInvalid);
  si_gErrorCode = 0;
  emu->FailRequest(8);  // within the bulk transfer
  EXPECT_EQ(DownloadFirstGamma(bytes, 1, 131072), kDevStatusUsbFailure);
  si_gErrorCode = 0;
  vx::FailNextAllocations(1);
  // The returned status names the failed table transfer, while si_gErrorCode keeps the cause, the
  // missing buffer.
  EXPECT_EQ(DownloadSecondGamma(bytes, 1, 131072), kDevStatusTableTransfer);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemory);
}

TEST_F(MemoryTables, MaskingTableGoesColumnByColumnAsTwosComplement) {
  // Each coefficient is two bytes, high byte first, with the sign in bit 9 and the magnitude below
  // it: 0x0280 is -128 and 0x03FF is -511.
  const uint8_t table[18] = {0x02, 0x80, 0x00, 0x80, 0, 0, 0, 0,    0x00,
                             0x80, 0,    0,    0,    0, 0, 0, 0x03, 0xFF};
  ASSERT_EQ(DownLoadMaskingTable(const_cast<uint8_t*>(table)), 0u);
  EXPECT_EQ(Calibration().Download_masking, 1u);
  EXPECT_TRUE(WritesTo(0x37).empty());  // kept, not sent
  ASSERT_EQ(SendMaskingTable(Calibration().MaskTable), 1);
  std::vector<int> words;
  const std::vector<int> low = WritesTo(0x37), high = WritesTo(0x38);
  ASSERT_EQ(low.size(), 9u);
  for (size_t i = 0; i < 9; ++i) words.push_back(high[i] << 8 | low[i]);
  // c0 = -128, c1 = 128, c4 = 128, c8 = -511, written c0, c3, c6, c1, c4, c7,
  // c2, c5, c8.
  EXPECT_EQ(words, (std::vector<int>{0xE000, 0, 0, 0x2000, 0x2000, 0, 0, 0, 0x8040}));

  // A fresh trace, since WritesTo is indexed from 0 below and would otherwise return the first
  // matrix's words.
  emu->Trace(1);
  set_matrix_table();
  std::vector<int> identity;
  for (size_t i = 0; i < 9; ++i) identity.push_back(WritesTo(0x38)[i] << 8 | WritesTo(0x37)[i]);
  // Register words are the coefficients times 64: -128 became 0xE000 and -511 became 0x8040 above,
  // so a diagonal of 8192 corresponds to a coefficient of 128.
  EXPECT_EQ(identity, (std::vector<int>{8192, 0, 0, 0, 8192, 0, 0, 0, 8192}));
}

TEST_F(MemoryTables, SegmentsAreCutToTheirCountsAndNeverWrapOrDivideByZero) {
  const struct {
    const char* what;
    UInt32 byLine, bits, channels;
    unsigned short w;
    unsigned char n;
    // The -1 entries are placeholders: a case with result 0 leaves the loop body before these
    // columns are compared.
    int middle, longSeg, image, offsetLines, imageLines, result;
  } cases[] = {
      {"line-sequential, both counts limited", 1, 8, 1, 10, 0, 788, 1449, 2111, 4095, 8191, 1},
      {"line-sequential colour", 1, 8, 3, 10200, 16, 709, 1450, 2351, 49, 115, 1},
      {"pixel-interleaved: no image segment", 0, 16, 3, 10200, 16, 1290, 2612, 0, 109, 0, 1},
      // 3 x 4981 lines exceed the memory: no negative count wraps round.
      {"too large for the memory: 0 lines", 1, 8, 3, 20000, 255, 128, 1013, 2783, 0, 0, 1},
      {"no width", 1, 8, 3, 0, 16, -1, -1, -1, -1, -1, 0},
      {"no bytes per line", 1, 0, 3, 100, 16, -1, -1, -1, -1, -1, 0},
  };
  for (const auto& c : cases) {
    Session().Scan_by_line = c.byLine;
    Session().bits_per_pixel = c.bits;
    Session().channel_no = c.channels;
    si_gErrorCode = 0;
    emu->Trace(1);
    EXPECT_EQ(set_RAM_segment(c.w, c.n), c.result) << c.what;
    if (!c.result) {
      EXPECT_EQ(si_gErrorCode, kDevStatusInvalid) << c.what;
      // Refused input must leave the registers as they were; the trace restarted for each case
      // shows no write at all.
      EXPECT_TRUE(emu.RegisterWrites().empty()) << c.what;
      continue;
    }
    // Joins a low register with the lowest bits of the next one, masking off the rest. Four high
    // bits allow at most 4095 and five at most 8191, the limits that the first case reaches.
    auto pair = [&](int low, int bits) {
      return emu->WrittenRegister(UInt8(low)) |
             (emu->WrittenRegister(UInt8(low + 1)) & ((1 << bits) - 1)) << 8;
    };
    EXPECT_EQ(pair(0x40, 4), 128) << c.what;
    EXPECT_EQ(pair(0x42, 4), c.middle) << c.what;
    EXPECT_EQ(pair(0x44, 4), c.longSeg) << c.what;
    EXPECT_EQ(pair(0x46, 4), c.image) << c.what;
    EXPECT_EQ(pair(0x17, 4), c.offsetLines) << c.what;
    EXPECT_EQ(pair(0x19, 5), c.imageLines) << c.what;
  }
}

}  // namespace
