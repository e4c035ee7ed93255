// The register shadow, its primitives and the named fields, against the
// emulated controller.

#include <utility>
#include <vector>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

using Registers = OnEmulator;
using Writes = std::vector<std::pair<int, int>>;

// The lower-numbered register takes the low byte and is written first: 0x4FC0 gives 0xC0 in 0x12,
// then 0x4F in 0x13. Bits above a field's width are dropped, so 0xFFFF leaves 0x0F in 0x18 (12
// bits) and 0x3F in 0x69 (14 bits).
TEST_F(Registers, SixteenBitFieldsWriteLowByteThenHighByteCutToWidth) {
  const struct {
    int (*set)(unsigned short);
    unsigned short value;
    Writes expected;
  } cases[] = {
      {set_pixel_no_p12_p13, 0x4FC0, {{0x12, 0xC0}, {0x13, 0x4F}}},
      {set_max_image_RAM_p19_p1a, 8191, {{0x19, 0xFF}, {0x1A, 0x1F}}},
      {set_max_offset_RAM_p17_p18, 0xFFFF, {{0x17, 0xFF}, {0x18, 0x0F}}},
      {set_threshold_BK_p68_p69, 0xFFFF, {{0x68, 0xFF}, {0x69, 0x3F}}},
      {set_linetime_p09_p0a, 0x1234, {{0x09, 0x34}, {0x0A, 0x12}}},
      {set_digit_gain_p33_p34, 0x0400, {{0x33, 0x00}, {0x34, 0x04}}},
  };
  for (const auto& c : cases) {
    // A new trace for each case, so that the list compared holds this setter's two writes and no
    // earlier ones.
    emu->Trace(1);
    EXPECT_TRUE(c.set(c.value));
    EXPECT_EQ(emu.RegisterWrites(), c.expected) << std::hex << c.expected[0].first;
  }
  EXPECT_EQ(Shadow().Port_value[0x13], 0x4F);
}

TEST_F(Registers, FieldWritesKeepTheOtherBitsOfTheShadow) {
  EXPECT_TRUE(set_FB_FX_p02(3));  // starting value 0x80
  EXPECT_EQ(emu->WrittenRegister(0x02), 0xB0);
  EXPECT_TRUE(set_AFE_addr_data_p25_p26(0x45, 9));  // the address cut to 6 bits
  EXPECT_EQ(emu.RegisterWrites(), (Writes{{0x02, 0xB0}, {0x25, 0x05}, {0x26, 0x09}}));
  EXPECT_TRUE(set_LED_blink_p2f(1, 2));  // starting value 0x23
  EXPECT_EQ(emu->WrittenRegister(0x2F), 0x0A);
  // Each pair shares one register for its high bits, but in opposite halves: 0x2AB and 0x1CD give
  // 0x21 in 0x2D, the first value's 2 on top, and 0x12 in 0x63, the second value's 1 on top.
  EXPECT_TRUE(set_PWM_xpa_book_p2b_p2d(0x2AB, 0x1CD));
  EXPECT_TRUE(set_PWM_VAROS_IR_p61_p63(0x2AB, 0x1CD));
  EXPECT_EQ(WritesTo(0x2D), std::vector<int>{0x21});
  EXPECT_EQ(WritesTo(0x63), std::vector<int>{0x12});
  EXPECT_EQ(WritesTo(0x2B), std::vector<int>{0xAB});
  EXPECT_EQ(WritesTo(0x62), std::vector<int>{0xCD});
}

// The answer is the masked register bit, not 0 or 1: bit 2 answers 4 and bit 3 answers 8, so a
// caller must test for nonzero.
TEST_F(Registers, OneBitGettersAnswerTheBitsWeight) {
  EXPECT_EQ(get_MMV_p02(), 4);
  EXPECT_EQ(get_at_home_p03(), 8);
  EXPECT_EQ(get_scan_status_p02(), 0);
}

TEST_F(Registers, AFailedFlagWriteLeavesTheStatusWordButChangesTheShadow) {
  // The shadow is not put back when the write fails: 0x80 has become 0x81. This setter tells of
  // the failure only by its result, set_basetime_p08 below also by si_gErrorCode.
  emu->FailRequest(2);
  EXPECT_FALSE(set_MTST_p02(1));
  EXPECT_EQ(si_gErrorCode, 0u);
  EXPECT_EQ(Shadow().Port_value[0x02], 0x81);

  emu->FailRequest(2);
  EXPECT_FALSE(set_basetime_p08(1));
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  EXPECT_EQ(Shadow().Port_value[0x08], 1);

  si_gErrorCode = 0;
  emu->FailRequest(2);
  // A failed read answers 0, which only si_gErrorCode tells from a register that holds 0.
  EXPECT_EQ(get_WD_timer_value_p04(), 0);
  EXPECT_EQ(si_gErrorCode, kDevStatusUsbFailure);
  si_gErrorCode = 0;
  EXPECT_EQ(get_WD_timer_value_p04(), 7);
}

TEST_F(Registers, SwitchingOneLampOnSwitchesTheOtherOffFirst) {
  EXPECT_TRUE(set_book_lamp_on_p29(1));
  EXPECT_EQ(emu.RegisterWrites(), (Writes{{0x2A, 0x08}, {0x29, 0x18}}));
  emu->Trace(1);
  EXPECT_TRUE(set_xpa_lamp_on_p2a(1));
  EXPECT_EQ(emu.RegisterWrites(), (Writes{{0x29, 0x08}, {0x2A, 0x18}}));
  emu->Trace(1);
  EXPECT_TRUE(set_xpa_lamp_on_p2a(0));
  EXPECT_EQ(emu.RegisterWrites(), (Writes{{0x2A, 0x08}}));
  EXPECT_EQ(get_lamp_status_p29(), 0);
}

TEST_F(Registers, LampOffTimeFieldsHoldAtFifteenAndNeverReachTheLampBit) {
  // With both lamps off the whole register equals the time-out field. Values above 15 are held,
  // not masked: a mask would turn 16 into 0.
  set_book_lamp_on_p29(0);
  set_xpa_lamp_on_p2a(0);
  const struct {
    unsigned char value;
    int field;
  } cases[] = {{3, 3}, {15, 15}, {16, 15}, {63, 15}, {255, 15}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_TRUE(set_book_timeout_value_p29(c.value));
    EXPECT_TRUE(set_xpa_timeout_value_p2a(c.value));
    EXPECT_EQ(emu->WrittenRegister(0x29), c.field) << int(c.value);
    EXPECT_EQ(emu->WrittenRegister(0x2A), c.field) << int(c.value);
  }
  set_book_lamp_on_p29(1);
  set_book_timeout_value_p29(64);
  EXPECT_EQ(emu->WrittenRegister(0x29), 0x1F);
}

TEST_F(Registers, LockSensorIsReadOnlyUntilTheFirstInitialisation) {
  // A value the call cannot give, so the 0 below must have been stored by it.
  unsigned char locked = 9;
  EXPECT_EQ(get_ALOCK_p64(&locked), 1);
  EXPECT_EQ(locked, 0);  // the emulated carriage is free
  EXPECT_EQ(emu.Events(kVxEmuRegisterRead).size(), 1u);

  emu->FailRequest(2);
  EXPECT_EQ(get_ALOCK_p64(&locked), 0);
  EXPECT_EQ(emu->WrittenRegister(0x03) & 1, 1);  // the error indication

  // Once the model is known the call answers 0 without any request to the scanner.
  Shadow().scanner_model = 1;
  emu->Trace(1);
  EXPECT_EQ(get_ALOCK_p64(&locked), 1);
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(emu->TraceCount(), 0u);
}

}  // namespace
