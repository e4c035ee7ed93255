// The scan start sequence.
//
// Module state: the feed, the exposure factors, the infrared light's timer
// and the data path's marks (see ScanStart.h); one copy per process, not
// reentrant.

#include "devicelibrary/Set_reg/ScanStart.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/ReferenceMark.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "platform/memory/Memory.h"

SInt32 y_feedlines = 0;
float Time_of_Shut_R = 0, Time_of_Shut_G = 0, Time_of_Shut_B = 0;
UInt32 MURL_timer = 0;
UInt32 slow_scan = 0;
UInt32 data_compress = 0;
UInt16 pre_scanmode = 0, pre_resolution = 0, pre_bit = 0;

namespace {

constexpr UInt32 kInfraredFilm = 3;
constexpr Size kLineBuffer = 1048576;
constexpr UInt16 kInfraredPwm = 350;
constexpr UInt16 kInfraredSecondPwm = 666;

int Fail() {
  FreeShadingMemory();
  return 0;
}

void SetGains(UInt8 r, UInt8 g, UInt8 b) {
  set_AFE_addr_data_p25_p26(kAfeGainRed, r);
  set_AFE_addr_data_p25_p26(kAfeGainRed + 1, g);
  set_AFE_addr_data_p25_p26(kAfeGainRed + 2, b);
}

void SetOffsets(UInt8 r, UInt8 g, UInt8 b) {
  set_AFE_addr_data_p25_p26(kAfeOffsetRed, r);
  set_AFE_addr_data_p25_p26(kAfeOffsetRed + 1, g);
  set_AFE_addr_data_p25_p26(kAfeOffsetRed + 2, b);
}

UInt16 Factor(float f) { return static_cast<UInt16>(static_cast<UInt32>(f * 4096.0f)); }

// The first pixel of the line at the horizontal resolution, from the
// area's left edge X (2400-dpi units) and the glass's first pixel S.
UInt16 BeginPixel(int x, int s, UInt16 xResolution, bool film) {
  const int h = x / 2;
  if (xResolution == 2400) return UInt16(x + 2 * s + (film ? 21 : 67));
  if (xResolution == 1200) return UInt16(h + s + (film ? -23 : 0));
  const int q = 1200 / xResolution;
  return UInt16((h + s + (film ? -13 : 10)) / q);
}

// A later scan of a continuous series: the carriage stands where the last
// one left it; back up when it stands beyond this scan's start.
void ContinueSeries(int g) {
  const int start = y_feedlines + ScanPar.yStart;
  if (int(carriage_position) + 2 * g > start) {
    const UInt16 d = UInt16(carriage_position + (_gSilentMode ? 4 * g : 2 * g) -
                            UInt16(y_feedlines + ScanPar.yStart));
    if (_gSilentMode) {
      UInt32 steps = (UInt32(d) + UInt32(g)) * 4;
      while (steps > 65535) {
        motor_move(60000, 1);
        DelayTime(500);
        carriage_position = UInt16(carriage_position - 20);
        steps -= 60000;
      }
      motor_move(UInt16(steps), 1);
    } else {
      motor_move(UInt16((d + g) * 2), 1);
    }
    set_motor_dir_p02(0);
    carriage_position = UInt16(carriage_position - (g + d) - (_gSilentMode ? 20 : 40));
  }
  y_feedlines = ScanPar.yStart + y_feedlines - carriage_position;
  const UInt32 parking = Quarter_step ? _par.parkingLength / 4u : _par.parkingLength / 2u;
  carriage_position = UInt16(carriage_position + UInt16(y_feedlines) +
                             UInt32(ScanPar.lines) * 2400 / ScanPar.yResolution + parking + 64);
}

}  // namespace

bool IsScanResolution(UInt16 dpi, bool alongTravel) {
  switch (dpi) {
    case 75:
    case 150:
    case 300:
    case 600:
    case 1200:
    case 2400:
      return true;
    case 4800:
      return alongTravel;
    default:
      return false;
  }
}

int si_StartScan(_StartScan_* record) {
  const UInt16 x = record->xResolution;
  const UInt16 y = record->yResolution;
  if (!IsScanResolution(x, false) || !IsScanResolution(y, true) || (x == 2400 && y < 2400)) {
    // The line reader aligns 2400-dpi lines by whole lines of delay along the
    // travel; below 2400 dpi there are none.
    si_gErrorCode = kDevStatusInvalid;
    return 0;
  }
  set_ccd_power(1);
  ScanPar = *record;
  _par.record = &ScanPar;
  _gSilentMode = (ScanPar.mode >> 8) != 0 ? 1 : 0;
  const int g = _gSilentMode ? 296 : 1184;
  ScanPar.mode &= 0xFF;
  if (ScanPar.continuous) ++continue_count;

  const bool highSpeed = USB_type == 1;
  _par.readByLine = highSpeed ? 0 : 1;
  ScanPar.compress = highSpeed ? 0 : 1;

  bits_per_pixel = ScanPar.bits;
  In_calibration = 0;
  XPA_scan = ScanPar.filmAdapter ? 1 : 0;
  const bool film = XPA_scan != 0;
  if (film) {
    Film_type = ScanPar.filmType;
    _par.lightSource = Film_type == 2 ? 2 : Film_type == kInfraredFilm ? 3 : 1;
  } else {
    _par.lightSource = 0;
  }
  const bool infrared = film && Film_type == kInfraredFilm;
  const _ScanCondition_* condition = ScanPar.condition;
  const bool autoGain = film && condition && condition->autoGain;
  const bool calibrationLess = ScanPar.calibrationLess != 0;

  if (infrared) get_ref_position();
  if (!AllocateShadingMemory()) return 0;
  if ((film || ScanPar.calibrationLess == 1) && !read_shading_data()) return Fail();
  if (film && !infrared && !FAU_calibrated && !ReadVisibleShading(kShadingLampFilm)) return Fail();
  if (!At_lock_check) {
    if (!CheckCarriageAtLock()) return Fail();
    At_lock_check = 1;
  }
  if (x < 1200) {
    analog_reduce = 1;
    analog_reduce_2time = 0;
  } else {
    analog_reduce = 0;
  }

  // The shading table for the scan's resolution.
  unsigned short shading = 0;
  if (!film) {
    if (calibrationLess) shading = x == 1200 ? 1200 : x == 2400 ? 2400 : 600;
  } else if (x < 1200) {
    shading = 600;
  } else if (x == 1200) {
    shading = 1200;
  } else if (infrared) {
    shading = 2400;
  }
  if (shading && !CalculateShadingData(shading)) return Fail();

  if (film && Film_type == 0 && !autoGain) {
    // Negative film: the white data reduced by the black.
    for (UInt32 k = 0; k < 3 * kShadingValues; ++k)
      SWhiteData[k] = SBlackData[k] < SWhiteData[k] ? UInt16(SWhiteData[k] - SBlackData[k]) : 1;
  }

  Need_check_warmup = 0;
  read_ini();
  if (!film) {
    Book_LampOn();
    set_PWM_xpa_book_p2b_p2d(0, Lamp_PWM);
  } else if (!infrared) {
    si_FAU_LampOn();
    set_PWM_xpa_book_p2b_p2d(XPA_Lamp_PWM, 0);
  } else {
    si_LEDOn();
  }
  Need_check_warmup = 1;

  y_feedlines = (int(home_to_lock_lineno) + int(home_to_glass_edge)) / 2;
  const UInt16 begin = BeginPixel(int(ScanPar.xStart), int(start_pixel), x, film);

  const bool cont = ScanPar.continuous != 0;
  if ((!cont && continue_count == 0) || (cont && continue_count <= 1))
    y_feedlines += ScanPar.yStart;
  else
    ContinueSeries(g);
  _par.feed = UInt16(y_feedlines);
  _par.lampOn = 1;

  // Integration and exposure factors.
  float t, r, gr, b;
  if (autoGain) {
    t = float(condition->words[4 - 2]) / 4096.0f;
    r = float(condition->words[20 - 2]) / 4096.0f;
    gr = float(condition->words[21 - 2]) / 4096.0f;
    b = float(condition->words[22 - 2]) / 4096.0f;
    if (_gSilentMode && x == 75 && t < 4.0f) t = 4.0f;
    if (_gSilentMode && x == 150 && t < 2.0f) t = 2.0f;
  } else if (film && Film_type == 0) {
    t = r = gr = b = GainMin;
  } else if (infrared) {
    t = r = gr = b = 2.5f;
    if (!Skip_calibration) {
      MURL_PWM = kInfraredPwm;
      set_PWM_VAROS_IR_p61_p63(kInfraredPwm, kInfraredSecondPwm);
    }
    MURL_timer = UInt32(TickMilliseconds());
  } else {
    r = gr = b = 1.0f;
    t = 1.0f;
    if (_gSilentMode && (x == 75 || x == 150)) t = 2.0f;
    if (!film && y >= 600 && !highSpeed) t = 2.0f;
  }
  Time_of_Shut_R = r;
  Time_of_Shut_G = gr;
  Time_of_Shut_B = b;
  Quarter_step = (_gSilentMode || y > 149) ? 1 : 0;

  if (film && Film_type != 0 && x <= 1200 && !autoGain) {
    MURL_Shading = infrared ? 1 : 0;
    if (infrared)
      SetGains(MURL_gain_R, MURL_gain_G, MURL_gain_B);
    else if (Film_type == 2)
      SetGains(Opt_gain_R, Opt_gain_G, Opt_gain_B);
    if (!calibrationLess || infrared) AFEOffset(x <= 600 ? 600 : 1200);
    MURL_Shading = 0;
  }
  if (film) {
    ScanCond.Word(4) = Factor(t);
    ScanCond.Word(20) = Factor(r);
    ScanCond.Word(21) = Factor(gr);
    ScanCond.Word(22) = Factor(b);
  }

  // The front end for the dark re-shading.
  RE_dark_shading = 0;
  if (infrared) {
    SetOffsets(MURL_offset_R, MURL_offset_G, MURL_offset_B);
    SetGains(MURL_gain_R, MURL_gain_G, MURL_gain_B);
  } else if (film && Film_type == 0 && !autoGain) {
    SetGains(Gain_R_Neg, Gain_G_Neg, Gain_B_Neg);
    RE_dark_shading = 1;
  } else if (autoGain) {
    for (int w = 10; w <= 12; ++w) ScanCond.Word(w) = condition->words[w - 2];
    download_gain();
    BK_smooth = 1;
    RE_dark_shading = 1;
  } else if (film && Film_type == 2 && calibrationLess) {
    SetGains(Opt_gain_R, Opt_gain_G, Opt_gain_B);
    RE_dark_shading = 1;
  } else if (!film && calibrationLess) {
    set_optical_gain_offset();
    RE_dark_shading = 1;
  }
  _par.integration = t;
  _par.shutterRed = r;
  _par.shutterGreen = gr;
  _par.shutterBlue = b;
  _par.ccdReduction = 1;

  if (RE_dark_shading) {
    if (x == 2400) DPI_2400_Shading = 1;
    if (!si_GetBlackShadingData(SBlackData) || !CalculateShadingData(x)) return Fail();
    bits_per_pixel = ScanPar.bits;
    if (film && !infrared) {
      if (!autoGain && si_FirstFAUScanAfterWarmup) {
        DelayTime(10000);
        si_FirstFAUScanAfterWarmup = 0;
      }
      if (autoGain && !gIsOneTG) DelayTime(5000);
      if (autoGain && LL_condition) DelayTime(7000);
    }
  }
  BK_smooth = 0;
  scan_time = calc_img_line_info(&_par);
  data_compress = ScanPar.compress;

  // A work buffer left by a scan that was never ended is not kept twice.
  DisposePtr(reinterpret_cast<Ptr>(temp_buf));
  temp_buf = reinterpret_cast<UInt8*>(NewPtr(kLineBuffer));
  if (!temp_buf) {
    si_gErrorCode = kDevStatusNoMemory;
    return Fail();
  }

  if (film && !autoGain) {
    const bool negative = Film_type == 0;
    ScanCond.Word(10) = Factor(negative ? scale_neg_Rx : scale_pos_Rx);
    ScanCond.Word(11) = Factor(negative ? scale_neg_Gx : scale_pos_Gx);
    ScanCond.Word(12) = Factor(negative ? scale_neg_Bx : scale_pos_Bx);
  }
  set_fetch_optical_black_p06(0);
  _par.autoGoHome = _par.waitForHome = continue_count == 0 ? 1 : 0;
  if (_gSilentMode && !film && x == 75) {
    _par.skipLine = 1;
    slow_scan = 1;
    scan_time *= 2;
  } else {
    _par.skipLine = 0;
    slow_scan = 0;
  }
  ScanPar.xStart = begin;
  _par.lineOffset = 1;

  if (!film) {
    set_digit_gain_p33_p34(1134);
    set_digit_gain_p33_p34(1129);
    set_digit_gain_p33_p34(1095);
  } else {
    set_default_digital_gain();
  }
  _par.blackShading = _par.whiteShading = 1;
  _par.secondGamma = ScanPar.bits != 16 ? 1 : 0;
  _par.firstGamma = film ? 1 : 0;
  DPI_2400_scan = x == 2400 ? 1 : 0;
  set_move_speed_p1d(16);
  pre_scanmode = ScanPar.mode;
  pre_resolution = x;
  pre_bit = ScanPar.bits;

  if (Download_masking)
    SendMaskingTable(MaskTable);
  else
    set_matrix_table();

  if (infrared && Skip_calibration) {
    // The infrared light must have burnt two seconds before the pass.
    for (int k = 0; k < 200 && UInt32(TickMilliseconds()) - MURL_timer <= 2000; ++k)
      delay_mini_second(10);
    MURL_PWM = kInfraredPwm;
    set_PWM_VAROS_IR_p61_p63(kInfraredPwm, kInfraredSecondPwm);
  }
  MURL_Scanning = infrared ? 1 : 0;
  _par.fbfx2 = y <= 1200 ? 1 : 0;
  set_LED_blink_active_p2f(1);
  _par.stepMode = (_gSilentMode || y > 149) ? 2 : 1;
  update_gohome_table(int(_gSilentMode));
  set_P4A4_p07(0);
  set_HERCS_p06(0);

  if (!set_scan_parameter(&_par)) return Fail();

  if (cont && continue_count == 1) {
    const UInt32 parking = Quarter_step ? _par.parkingLength / 4u : _par.parkingLength / 2u;
    carriage_position =
        UInt16(parking + UInt16(y_feedlines) + UInt32(ScanPar.lines) * 2400 / y + 64);
  }
  set_scan_p02(1);
  set_RAM_buffer_p24();
  if (!cont && continue_count) {
    // The first scan after a series sends the carriage home once it runs.
    DelayTime(1000);
    set_auto_gohome_p02(1);
    set_RAM_buffer_p24();
    continue_count = 0;
    carriage_position = 0;
  }
  FreeShadingMemory();
  if (y >= 2400) FirstBlock_2400 = 1;
  return StatusCheck();
}
