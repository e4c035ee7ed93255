// TestScanner: the service operations of the scanner: the carriage's heat
// run, the lamps switched by hand, the full self test and the lamp-off time.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryCheck.h"
#include "devicelibrary/Set_reg/RegisterInit.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/WarmUp.h"

namespace {

constexpr UInt8 kHeatRun = 0, kLamps = 1, kSelfTest = 4, kLampOffTime = 32;
constexpr unsigned char kDefaultLampOffTime = 12;
constexpr UInt32 kHeatRunMs = 500;

UInt32 Indicated(UInt32 status) {
  set_ERR_blink_p03(1);
  return Fail(status);
}

// The lamps by hand: 0 all off, 1 the flatbed lamp on, 2 the film lamp on.
UInt32 SwitchLamps(UInt8 which) {
  UInt32 status;
  switch (which & 15) {
    case 0:
      status = M_LampOff();
      break;
    case 1:
      status = Book_LampOn() ? UInt32(kDevStatusOK) : UInt32(kDevStatusUsbFailure);
      break;
    case 2:
      status = FAU_LampOn();
      break;
    default:
      return Fail(kDevStatusInvalid);
  }
  return status == kDevStatusOK ? 1 : Indicated(status);
}

// The heat run on or off, half a second, then the carriage back home.
bool HeatRunAndHome(int on) {
  if (!si_Heat_Run(on)) return false;
  DelayTime(kHeatRunMs);
  return WaitCarriageAtHome() != 0;
}

UInt32 SelfTest() {
  if (!detect_carriage_unlock()) return Indicated(kDevStatusCarriageLocked);
  unsigned char lit = 0;
  if (!si_check_book_lamp_value(&lit)) return Indicated(kDevStatusUsbFailure);
  if (!lit) return Indicated(kDevStatusLampError);
  if (!RAM_test()) return FailInner(kDevStatusMemoryTest);
  if (!initial_parameters()) return FailInner(kDevStatusUsbFailure);
  if (!HeatRunAndHome(1) || !HeatRunAndHome(0)) return Indicated(kDevStatusUsbFailure);
  if (!si_Move_To_LP_From_HP()) return Indicated(kDevStatusCarriageTimeout);
  Interface().gAfterScanFlag = 0;
  return 1;
}

UInt32 LampOffTime(UInt8 b, UInt8 c) {
  bool set;
  if (b == 0) {
    set = SetLampOffCount(kDefaultLampOffTime);
  } else if (c < 255) {
    if (c % 4 != 0) return Fail(kDevStatusInvalid);
    set = SetLampOffCount(c);
  } else {
    // Both lamps stay lit: their time-outs off, the stored time kept.
    set_book_timeout_value_p29(0);
    set_xpa_timeout_value_p2a(0);
    set = StatusCheck() != 0;
  }
  return set ? 1 : FailInner(kDevStatusFileError);
}

}  // namespace

UInt32 TestScanner(uint8_t op, uint8_t a, uint8_t b, uint8_t c) {
  Raised used(Interface().gSysUsed);
  switch (op) {
    case kHeatRun:
      return si_Heat_Run(1) ? 1 : Indicated(kDevStatusUsbFailure);
    case kLamps:
      return SwitchLamps(a);
    case kSelfTest:
      return SelfTest();
    case kLampOffTime:
      return LampOffTime(b, c);
    default:
      return Fail(kDevStatusInvalid);
  }
}
