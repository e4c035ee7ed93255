// The front-panel buttons through InitialButton and ReadPushButton, pressed
// and released on the emulated scanner.

#include "devicelibrary/Operations.h"
#include "devicelibrary/tests/OnScanner.h"

namespace {

class Buttons : public OnScanner {
 protected:
  // One poll: 0x80 and the button for a new press, 0 and 0 for none; -1
  // when the poll failed.
  std::pair<int, int> Poll() {
    READBUTTONINDEX index{0x55, 0x55};
    if (!ReadPushButton(&index)) return {-1, Status()};
    return {index.event, index.button};
  }
  static constexpr std::pair<int, int> kNone{0, 0};
};

TEST_F(Buttons, InitialButtonInitialisesAndDescribesFourButtons) {
  BUTTONINFO info{};
  ASSERT_EQ(InitialButton(&info), 1u);
  EXPECT_EQ(info.kind, 3u);
  EXPECT_EQ(info.buttons, 4);
  EXPECT_EQ(info.buttons2, 4);
  EXPECT_EQ(Interface().gInitCount, 1u);

  SCANPARAMETER p = Parameters(300, 4, 24, 0, 0, 2400, 2400);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  EXPECT_EQ(InitialButton(&info), 0u);
  EXPECT_EQ(Status(), kDevStatusBusy);
}

TEST_F(Buttons, APressIsReportedOnceWithItsNumber) {
  ASSERT_EQ(Poll(), kNone);
  for (int button : {1, 2, 4, 8}) {
    emu->PressButton(uint8_t(button), 1);
    EXPECT_EQ(Poll(), std::make_pair(0x80, button)) << button;
    EXPECT_EQ(Poll(), kNone) << button;  // held down
    EXPECT_EQ(Poll(), kNone) << button;
    emu->PressButton(uint8_t(button), 0);
    EXPECT_EQ(Poll(), kNone) << button;
    emu->PressButton(uint8_t(button), 1);
    EXPECT_EQ(Poll(), std::make_pair(0x80, button)) << button;  // pressed again
    emu->PressButton(uint8_t(button), 0);
    EXPECT_EQ(Poll(), kNone);
  }
}

TEST_F(Buttons, TheStateByteHasTheLinesInvertedAndThePanelButtonInBitZero) {
  unsigned char state = 0xEE;
  ASSERT_EQ(si_GetPushButton(&state), 1);
  EXPECT_EQ(state, 0);
  // Line 2 low (the lines read 0x1B), the panel button up (0x2E bit 0 set).
  emu->PressButton(2, 1);
  EXPECT_EQ(emu->ReadRegister(0x2E) & 0x01, 0x01);
  ASSERT_EQ(si_GetPushButton(&state), 1);
  EXPECT_EQ(state, 0x04);
  EXPECT_EQ(USB_GetVersion(), 0x301);
  emu->PressButton(1, 1);
  ASSERT_EQ(si_GetPushButton(&state), 1);
  EXPECT_EQ(state, 0x05);
}

TEST_F(Buttons, OfSeveralDownOnlyTheFirstCountsAndAnotherOneIsANewPress) {
  emu->PressButton(2, 1);
  emu->PressButton(4, 1);
  EXPECT_EQ(Poll(), std::make_pair(0x80, 2));
  EXPECT_EQ(Poll(), kNone);
  emu->PressButton(2, 0);
  EXPECT_EQ(Poll(), std::make_pair(0x80, 4));  // now the first one down
  emu->PressButton(8, 1);
  emu->PressButton(1, 1);
  EXPECT_EQ(Poll(), std::make_pair(0x80, 1));
}

TEST_F(Buttons, ThePollIsBusyWhileTheDriverUsesTheScanner) {
  SCANPARAMETER p = Parameters(300, 4, 24, 0, 0, 2400, 2400);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  Interface().gButtonMaskFlag = 0;
  emu->PressButton(2, 1);
  EXPECT_EQ(Poll(), std::make_pair(-1, int(kDevStatusBusy)));
  EXPECT_EQ(Interface().gButtonMaskFlag, 1u);
  ASSERT_EQ(StopScan(), 1u);
  for (UInt32* flag :
       {&Interface().gMaskButton, &Interface().gAfterScanFlag, &Interface().gSysUsed}) {
    *flag = 1;
    EXPECT_EQ(Poll(), std::make_pair(-1, int(kDevStatusBusy)));
    *flag = 0;
  }
  EXPECT_EQ(Poll(), std::make_pair(0x80, 2));  // the press was not lost
}

TEST_F(Buttons, AnInvalidReadingIs155) {
  emu->SetGpioFloating(0x80);
  EXPECT_EQ(Poll(), std::make_pair(-1, int(kDevStatusUsbFailure)));
  emu->SetGpioFloating(0);
  EXPECT_EQ(Poll(), kNone);
  emu->DisconnectAt(1);
  EXPECT_EQ(Poll(), std::make_pair(-1, int(kDevStatusUsbFailure)));
  emu->Configure("");
}

}  // namespace
