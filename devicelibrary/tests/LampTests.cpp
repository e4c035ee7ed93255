// The lights: switching, the warm-up flags a lamp found off clears, the
// lamp-off time, and the cancel of a warm-up.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

using Lamps = OnEmulator;

// The writes to the lamp registers 0x29 and 0x2A (their on bit 4) and to
// 0x60 (its infrared bit 1), in order.
std::vector<std::pair<int, int>> LightWrites(const EmulatorAccess& emu) {
  std::vector<std::pair<int, int>> out;
  for (auto [reg, value] : emu.RegisterWrites()) {
    if (reg == 0x29 || reg == 0x2A) out.emplace_back(reg, (value & 0x10) ? 1 : 0);
    if (reg == 0x60) out.emplace_back(reg, (value & 0x02) ? 1 : 0);
  }
  return out;
}

TEST_F(Lamps, FilmLampOnPutsTheFlatbedLampOutFirstAndTheInfraredAfter) {
  ASSERT_EQ(Book_LampOn(), 1);
  emu->Trace(1);
  ASSERT_EQ(si_FAU_LampOn(), 1);
  EXPECT_EQ(LightWrites(emu), (std::vector<std::pair<int, int>>{{0x29, 0}, {0x2A, 1}, {0x60, 0}}));
  unsigned char on = 9;
  ASSERT_EQ(si_check_Book_Lamp_On(&on), 1);
  EXPECT_EQ(on, 0);
  ASSERT_EQ(si_check_FAU_Lamp_On(&on), 1);
  EXPECT_EQ(on, 1);

  // The infrared light: every lamp off, then VAROS and infrared with its PWM.
  Light().MURL_PWM = 350;
  emu->Trace(1);
  ASSERT_EQ(si_LEDOn(), 1);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x10, 0);
  EXPECT_EQ(emu->WrittenRegister(0x60) & 0x03, 0x03);
  EXPECT_EQ(emu->WrittenRegister(0x61), 350 & 0xFF);
  EXPECT_EQ(emu->WrittenRegister(0x62), 666 & 0xFF);
  EXPECT_EQ(emu->WrittenRegister(0x63), (666 >> 8) << 4 | 350 >> 8);
  EXPECT_EQ(M_LampOff(), 0u);
  EXPECT_EQ(emu->WrittenRegister(0x60) & 0x02, 0);
}

TEST_F(Lamps, ALampFoundOffMustWarmUpAgain) {
  Light().book_warmup_ready = Light().xpa_warmup_ready = 1;
  ASSERT_EQ(si_All_LampOff(), 1);
  Light().Need_check_warmup = 0;  // a calibration measurement: flags kept
  ASSERT_EQ(Book_LampOn(), 1);
  EXPECT_EQ(Light().book_warmup_ready, 1u);
  Light().Need_check_warmup = 1;
  ASSERT_EQ(Book_LampOn(), 1);  // already lit
  EXPECT_EQ(Light().book_warmup_ready, 1u);
  ASSERT_EQ(si_FAU_LampOn(), 1);  // found off
  EXPECT_EQ(Light().xpa_warmup_ready, 0u);
  ASSERT_EQ(Book_LampOn(), 1);  // off again since the film lamp went on
  EXPECT_EQ(Light().book_warmup_ready, 0u);
  uint8_t flags[2];
  emu->PeekMemory(kWarmUpFlagsAddress, flags, 2);
  EXPECT_EQ(flags[0], 'B');
  EXPECT_EQ(flags[1], 'B');
  EXPECT_EQ(emu->WrittenRegister(0x2C), 800 & 0xFF);  // the flatbed PWM
  EXPECT_EQ(emu->WrittenRegister(0x2D), 0x33);
}

TEST_F(Lamps, LampOffTimeGoesToTheFileAndAQuarterToBothTimeOuts) {
  const std::string file =
      std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillect 7100R/TKQ5316C.shd";
  const struct {
    unsigned short time;
    int field;
    char stored;
  } cases[] = {{12, 3, 12}, {0, 0, 0}, {200, 15, char(200)}, {300, 15, char(300 & 0xFF)}};
  for (const auto& c : cases) {
    ASSERT_EQ(si_SetLampOffCount(c.time), 1) << c.time;
    EXPECT_EQ(emu->WrittenRegister(0x29) & 0x1F, 0x10 | c.field) << c.time;  // lamp bit untouched
    EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x0F, c.field) << c.time;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}),
              std::vector<char>{c.stored});
  }
  unsigned short count = 0;
  ASSERT_TRUE(ReadLampOffCount(&count));
  EXPECT_EQ(count, 300 & 0xFF);

  // A folder that cannot be made: 252, the time-outs written all the same.
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
  std::ofstream(std::filesystem::path(file).parent_path()) << "a file in the folder's place";
  EXPECT_EQ(si_SetLampOffCount(8), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusFileError);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x0F, 2);
  ASSERT_TRUE(ReadLampOffCount(&count));
  EXPECT_EQ(count, 12);
}

TEST_F(Lamps, CancellingAWarmUpParksTheCarriageWithBothFlagsClear) {
  Light().book_warmup_ready = Light().xpa_warmup_ready = 1;
  Calibration().home_to_lock_lineno = 0;
  write_ini();
  emu->Configure("return=800");
  unsigned char ready = 9;
  ASSERT_EQ(lamp_warmup_procedure(&ready, 0), 1);  // a warm-up under way
  ASSERT_EQ(WarmUpNextStep(), 1);
  ASSERT_EQ(si_Cancel_warmup(), 1);
  EXPECT_EQ(WarmUpNextStep(), 0);  // the measurement starts afresh
  EXPECT_EQ(Light().Cancel_WMUP, 1u);
  EXPECT_EQ(Light().book_warmup_ready + Light().xpa_warmup_ready, 0u);
  EXPECT_EQ(emu->WrittenRegister(0x2F) & 0x80, 0);
  EXPECT_EQ(emu->WrittenRegister(0x2E), 255);  // the unlock test ran and passed
  EXPECT_EQ(emu->CarriagePosition(), 0u);

  // The film adapter: no unlock test; a lock distance is moved towards it.
  Light().XPA_scan = 1;
  Calibration().home_to_lock_lineno = 120;
  write_ini();
  emu->Trace(1);
  ASSERT_EQ(si_Cancel_warmup(), 1);
  EXPECT_TRUE(WritesTo(0x2E).empty());
  EXPECT_EQ(WritesTo(0x1B).back(), 120);
  EXPECT_EQ(emu->WrittenRegister(0x36), 138);  // untouched since the unlock test

  // A carriage that cannot move fails the unlock test.
  Light().XPA_scan = 0;
  emu->Configure("return=300");
  EXPECT_EQ(si_Cancel_warmup(), 0);
}

}  // namespace
