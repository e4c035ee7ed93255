// The register initialisation against the emulated scanner: the link, the
// lamp, the lamp-off time and its file, the identity gamma tables and the
// go-home table in the scanner memory, the register defaults.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnEmulator.h"
#include "platform/memory/Memory.h"

namespace {

using RegisterInit = OnEmulator;

// The user's "Quillect 7100R" folder and its lamp-off file.
std::string DriverFolder() {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillect 7100R";
}
std::string LampOffFile() { return DriverFolder() + "/TKQ5316C.shd"; }

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(RegisterInit, LoadsTheTablesAndTheLampOffTimeIntoTheScanner) {
  ASSERT_EQ(si_InitializeAllRegister(), 1);
  EXPECT_EQ(si_gErrorCode, 0u);
  EXPECT_EQ(Shadow().USB_type, 1);  // high speed
  EXPECT_EQ(Shadow().scanner_model, 1);
  EXPECT_EQ(emu->BridgeRegister(0x10), 4);
  EXPECT_EQ(emu->BridgeRegister(0x01), 15);

  // Identity tables: the first stage entry i = i, the second every fourth.
  const uint32_t first[] = {kFirstGammaAddress1, kFirstGammaAddress2, kFirstGammaAddress3};
  const uint32_t second[] = {kSecondGammaAddress1, kSecondGammaAddress2, kSecondGammaAddress3};
  for (uint32_t base : first) {
    for (uint32_t i : {0u, 1u, 255u, 256u, 40000u, 65535u})
      EXPECT_EQ(Memory16(base + 2 * i), i) << std::hex << base << " " << i;
  }
  for (uint32_t base : second) {
    for (uint32_t i : {0u, 1u, 2u, 16383u})
      EXPECT_EQ(Memory16(base + 2 * i), 4 * i) << std::hex << base << " " << i;
  }
  // The normal go-home table: Tamsu_75_new entries 1 to 1184 in 20.8 ns
  // units, first and last flagged, its length code 138 in register 0x36,
  // step mode 1. Entry 1: 5418400 / 20.8 = 260500. Entry 2: 1/t^2 a 295th
  // of the way from 1/5418400^2 to 1/167730^2, 1.5444e-13, t = 2544627 ns,
  // 122337.8 units. Entry 1184: 83200 / 20.8 = 4000.
  EXPECT_EQ(Memory32(kGoHomeTableAddress), 260500u | 0x80000000u);
  EXPECT_EQ(Memory32(kGoHomeTableAddress + 4), 122337u);
  EXPECT_EQ(Memory32(kGoHomeTableAddress + 4 * 1183), 4000u | 0x80000000u);
  EXPECT_EQ(emu->WrittenRegister(0x36), 138);
  EXPECT_EQ(emu->WrittenRegister(0x20) & 0xF0, 0x50);  // go-home and scan step modes 1

  // The lamp-off time: the default 12, a quarter of it in both time-outs,
  // and the file created with it.
  EXPECT_EQ(emu->WrittenRegister(0x29) & 0x0F, 3);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x0F, 3);
  EXPECT_EQ(FileBytes(LampOffFile()), std::vector<char>{12});

  EXPECT_EQ(WritesTo(0x52).front(), 15);  // sensor timing before the rest
  const struct {
    int reg, value;
  } finals[] = {{0x01, 0x05},  // normal shift, EPP width; gamma and shading off
                {0x08, 168},  {0x09, 8},    {0x0A, 0},    {0x0B, 8},
                {0x70, 0},    {0x2F, 0x0A}, {0x50, 0x00}, {0x60, 0xA8}};
  for (const auto& f : finals) EXPECT_EQ(emu->WrittenRegister(UInt8(f.reg)), f.value) << f.reg;
  EXPECT_EQ(emu->WrittenRegister(0x03) & 0x05, 0x04);  // WPC set, no error indication
  EXPECT_EQ(emu->WrittenRegister(0x29) & 0x10, 0x10);  // the flatbed lamp lit
  EXPECT_EQ(Session()._par.record, &Session().ScanPar);
  EXPECT_EQ(Session().ScanCond.Word(3), 65535);  // init_gain
}

TEST_F(RegisterInit, LightsTheFilmLampWhenTheAdapterIsTheSourceAndClearsItsFlags) {
  emu->Configure("speed=full");
  Light().book_warmup_ready = Light().xpa_warmup_ready = 1;
  Light().XPA_scan = 1;
  ASSERT_EQ(si_InitializeAllRegister(), 1);
  EXPECT_EQ(Shadow().USB_type, 0);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x10, 0x10);
  EXPECT_EQ(emu->WrittenRegister(0x29) & 0x10, 0x00);
  // The film lamp was off: both lamps must warm up again.
  uint8_t flags[2];
  emu->PeekMemory(kWarmUpFlagsAddress, flags, 2);
  EXPECT_EQ(flags[0], 'B');
  EXPECT_EQ(flags[1], 'B');
}

TEST_F(RegisterInit, LampOffTimeComesFromItsFileAndGoesBackToIt) {
  std::filesystem::create_directories(DriverFolder());
  const struct {
    std::string contents;
    int field;
  } cases[] = {{"\x28", 10},  // 40
               {std::string("\x00", 1), 0},
               {"\xC8\x01", 15},  // 200: the field is held at 15; the file is the byte
               {"", 3}};          // no byte: the default 12
  for (const auto& c : cases) {
    std::ofstream(LampOffFile(), std::ios::binary | std::ios::trunc) << c.contents;
    ASSERT_EQ(si_InitializeAllRegister(), 1);
    EXPECT_EQ(emu->WrittenRegister(0x29) & 0x1F, 0x10 | c.field) << int(c.field);
    EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x1F, c.field) << int(c.field);
    std::string expected = c.contents.empty() ? std::string("\x0C") : c.contents.substr(0, 1);
    const std::vector<char> bytes = FileBytes(LampOffFile());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  }
}

TEST_F(RegisterInit, FailsWithoutTheLinkSpeedOrTheGammaTables) {
  // Front end clamp (2 requests), sensor timing (8), EPP width (2), clock (2),
  // then the bridge status.
  emu->FailRequest(15);
  EXPECT_EQ(si_InitializeAllRegister(), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  EXPECT_EQ(WritesTo(0x2C).size(), 0u);  // nothing after it

  // The first allocation is the first gamma stage's work buffer.
  si_gErrorCode = 0;
  vx::FailNextAllocations(1);
  EXPECT_EQ(si_InitializeAllRegister(), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusNoMemory);
}

}  // namespace
