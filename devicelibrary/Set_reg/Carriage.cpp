// Module state: none of its own (see Carriage.h).

#include "devicelibrary/Set_reg/Carriage.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/time/Ticks.h"

namespace {

constexpr int kMovePolls = 3000;
constexpr UInt32 kMovePollMs = 10;
constexpr int kSensorPolls = 1000;
constexpr UInt32 kSensorPollMs = 20;
constexpr unsigned short kMoveSpeed = 16;
constexpr unsigned short kLongMove = 600;  // more steps than this: MMVT

bool Dropped() { return ControllerDropped(); }

int Fail(UInt32 status) {
  si_gErrorCode = status;
  set_ERR_blink_p03(1);
  return 0;
}

void MotorVoltagesOff() {
  set_VF_p48(0);
  set_VS_p48(0);
  set_VSS_p49(0);
  set_VH_p49(0);
}

}  // namespace

int motor_move(unsigned short steps, int direction) {
  MotorVoltagesOff();
  set_motor_dir_p02(direction ? 1 : 0);
  set_move_step_p1b_p1c(steps);
  set_move_speed_p1d(kMoveSpeed);
  set_MMVT_p02(steps > kLongMove ? 1 : 0);
  set_MMV_p02(1);
  // A status already pending must not cut the move short: only a read that
  // fails during it does.
  const UInt32 pending = si_gErrorCode;
  bool over = false;
  for (int i = 0; i < kMovePolls && si_gErrorCode == pending; ++i) {
    if (get_MMV_p02()) {
      over = true;
      break;
    }
    if (Dropped()) return Fail(kDevStatusUsbFailure);
    delay_mini_second(kMovePollMs);
  }
  set_MMV_p02(0);
  set_motor_dir_p02(0);
  if (over) return 1;
  // A move that never reports its end has left the carriage who knows where;
  // a failed read has said why already.
  return Fail(si_gErrorCode ? si_gErrorCode : UInt32(kDevStatusCarriageTimeout));
}

int WaitCarriageAtHome() {
  for (int i = 0; i < kSensorPolls; ++i) {
    if (get_at_home_p03()) return StatusCheck();
    if (si_gErrorCode != 0) return StatusCheck();
    if (Dropped()) return Fail(kDevStatusUsbFailure);
    delay_mini_second(kSensorPollMs);
  }
  return Fail(kDevStatusCarriageTimeout);
}

int si_WaitforHPsensor() { return Session().continue_count ? 1 : WaitCarriageAtHome(); }

int CheckCarriageAtLock() {
  for (int i = 0; i < kSensorPolls; ++i) {
    unsigned char locked = 0;
    if (!get_ALOCK_p64(&locked)) return 0;
    if (!locked) return 1;
    if (Dropped()) return Fail(kDevStatusUsbFailure);
    delay_mini_second(kSensorPollMs);
  }
  return Fail(kDevStatusCarriageTimeout);
}

int si_Move_To_LP_From_HP() {
  if (WaitCarriageAtHome()) return 1;
  set_ERR_blink_p03(1);
  return 0;
}

int detect_carriage_unlock() {
  MotorVoltagesOff();
  set_limit_step_p2e(40);
  set_move_step_p1b_p1c(20000);
  set_scan_motor_step_p20(1);
  build_short_gohome_motor();
  if (!WaitCarriageAtHome()) return 0;

  set_MTST_p02(1);
  DelayTime(1000);
  set_MTST_p02(0);
  const UInt32 t0 = TickCount();
  while (!get_at_home_p03() && MillisecondsSince(t0) < 2000) {
  }
  // Back within half a second: the carriage never left home, held by its
  // transport lock.
  if (MillisecondsSince(t0) < 500) return Fail(kDevStatusCarriageLocked);

  build_gohome_motor();
  Session().At_lock_check = 0;
  set_limit_step_p2e(255);
  return StatusCheck();
}

int move_to_xpa_shading_pos() {
  set_gohome_motor_step_p20(1);
  read_ini();
  set_auto_gohome_p02(0);
  build_short_gohome_motor();
  return motor_move(
      static_cast<unsigned short>(Calibration().xpa_y0 + Calibration().home_to_lock_lineno), 0);
}

int si_Heat_Run(int on) {
  set_move_step_p1b_p1c(56000);
  set_MTST_p02(on ? 1 : 0);
  return StatusCheck();
}
