// A warm-up cut short by switching the scanner off: the library lasts for
// its host's process, the lamp does not, so the scanner's initialisation
// after a power cycle starts the warm-up over rather than measuring a cold
// lamp as if it had burnt in.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "devicelibrary/tests/OnEmulator.h"

namespace {

class PowerCycleWarmUp : public OnEmulator {};

TEST_F(PowerCycleWarmUp, InitialisingAfterAPowerCycleStartsTheWarmUpOver) {
  ASSERT_EQ(InitializeScanner(), 1u);
  // Part of a flatbed warm-up: burnt in and measured, not yet settled.
  unsigned char ready = 0;
  for (int n = 0; n < 2000 && WarmUpNextStep() < 5; ++n)
    ASSERT_EQ(si_check_Book_Lamp_warmup(&ready), 1) << "call " << n;
  ASSERT_EQ(WarmUpNextStep(), 5);
  ASSERT_EQ(ready, 0);

  emu->PowerCycle();
  ASSERT_EQ(InitializeScanner(), 1u);
  EXPECT_EQ(WarmUpNextStep(), 0) << "the steps done before count for nothing";

  int calls = 0;
  do {
    ASSERT_EQ(si_check_Book_Lamp_warmup(&ready), 1)
        << "call " << calls << ", status " << si_gErrorCode;
  } while (!ready && ++calls < 2000);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(si_gErrorCode, 0u);
}

}  // namespace
