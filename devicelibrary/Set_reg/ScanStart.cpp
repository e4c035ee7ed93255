// The scan start sequence.
//
// Module state: none of its own (see ScanStart.h).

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
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/SensorPower.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "platform/memory/Memory.h"
#include "platform/time/Ticks.h"

namespace {

constexpr UInt32 kInfraredFilm = 3;
constexpr Size kLineBuffer = 1048576;
constexpr UInt16 kInfraredPwm = 350;
constexpr UInt16 kInfraredSecondPwm = 666;

// For failures after the shading memory has been allocated. It sets no status, so the one left by
// the failing step stays.
int Fail() {
  FreeShadingMemory();
  return 0;
}

// The three gains lie at consecutive front end addresses in the order red, green, blue.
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

// Converts to units of 1/4096, truncating: 1.0 gives 4096 and 2.5 gives 10240. The factor must be
// non-negative and below 16.0, where the 16-bit result would wrap to 0.
UInt16 Factor(float f) { return static_cast<UInt16>(static_cast<UInt32>(f * 4096.0f)); }

// The first pixel of the line at the horizontal resolution, from the
// area's left edge X (2400-dpi units) and the glass's first pixel S.
UInt16 BeginPixel(int x, int s, UInt16 xResolution, bool film) {
  // With x = 1000 and s = 100 on the flatbed, 2400 dpi gives 1000 + 200 + 67 = 1267, 1200 dpi
  // gives 500 + 100 = 600, and 300 dpi gives (500 + 100 + 10) / 4 = 152. The film corrections
  // below 2400 dpi are negative, so h + s must exceed them or the unsigned result wraps.
  const int h = x / 2;
  if (xResolution == 2400) return UInt16(x + 2 * s + (film ? 21 : 67));
  if (xResolution == 1200) return UInt16(h + s + (film ? -23 : 0));
  const int q = 1200 / xResolution;
  return UInt16((h + s + (film ? -13 : 10)) / q);
}

// A later scan of a continuous series: the carriage stands where the last
// one left it; back up when it stands beyond this scan's start.
void ContinueSeries(int g) {
  // On entry y_feedlines is the distance from home to the glass, so start is measured from home,
  // like carriage_position.
  const int start = Session().y_feedlines + Session().ScanPar.yStart;
  if (int(Session().carriage_position) + 2 * g > start) {
    // In normal mode g is 1184. With the carriage at 5000 and a start at 6000, 7368 lies beyond
    // the start and d is 1368. The motor goes back (1368 + 1184) * 2 = 5104 steps, and the
    // position becomes 5000 - 2552 - 40 = 2408.
    const UInt16 d = UInt16(Session().carriage_position + (Session()._gSilentMode ? 4 * g : 2 * g) -
                            UInt16(Session().y_feedlines + Session().ScanPar.yStart));
    if (Session()._gSilentMode) {
      // Silent mode counts four steps per line, normal mode two. The step count can exceed the 16
      // bits motor_move takes, hence the pieces of 60000. The loop leaves at least 5536 steps, so
      // the last move is never empty.
      UInt32 steps = (UInt32(d) + UInt32(g)) * 4;
      while (steps > 65535) {
        motor_move(60000, 1);
        DelayTime(500);
        Session().carriage_position = UInt16(Session().carriage_position - 20);
        steps -= 60000;
      }
      motor_move(UInt16(steps), 1);
    } else {
      motor_move(UInt16((d + g) * 2), 1);
    }
    // The moves back were made with direction 1; the scan's feed needs 0 again.
    set_motor_dir_p02(0);
    Session().carriage_position =
        UInt16(Session().carriage_position - (g + d) - (Session()._gSilentMode ? 20 : 40));
  }
  // From here on the feed counts from where the carriage stands, not from home: in the example
  // above, 6000 - 2408 = 3592.
  Session().y_feedlines =
      Session().ScanPar.yStart + Session().y_feedlines - Session().carriage_position;
  // This scan's set-up has not run yet, so the parking length is the one stored by an earlier
  // pass. Dividing by 4 or 2 turns steps into 2400-dpi lines.
  const UInt32 parking = Session().Quarter_step ? Session()._par.parkingLength / 4u
                                                : Session()._par.parkingLength / 2u;
  // Predicts where this scan will leave the carriage, for the next scan of the series. Scanned
  // lines are converted to 2400 dpi: 1200 lines at 300 dpi count as 9600.
  Session().carriage_position =
      UInt16(Session().carriage_position + UInt16(Session().y_feedlines) +
             UInt32(Session().ScanPar.lines) * 2400 / Session().ScanPar.yResolution + parking + 64);
}

}  // namespace

// The accepted values keep the later divisions 1200 / x and 4800 / y exact and non-zero. 4800 dpi
// is accepted only along the travel.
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

// Checks the record, copies it into the session, prepares shading data and lamp, and works out
// feed, exposure and front end values. It then re-reads the dark level where needed, fills the
// pass record, hands it to set_scan_parameter and sets the scan bit. The order matters: shading
// readings may program passes of their own, so the scan's registers are written last. Shading
// memory is held only during the call, while the line buffer stays for the running scan.
int si_StartScan(_StartScan_* record) {
  const UInt16 x = record->xResolution;
  const UInt16 y = record->yResolution;
  // Tested before any session state changes, so a rejected record leaves a running series
  // untouched.
  if (!IsScanResolution(x, false) || !IsScanResolution(y, true) || (x == 2400 && y < 2400)) {
    // The line reader aligns 2400-dpi lines by whole lines of delay along the
    // travel; below 2400 dpi there are none.
    si_gErrorCode = kDevStatusInvalid;
    return 0;
  }
  set_ccd_power(1);
  // The copy's mode, compress and xStart are altered below while the caller's record stays as it
  // was. The condition is still the caller's and must remain valid during the call.
  Session().ScanPar = *record;
  Session()._par.record = &Session().ScanPar;
  // Must be read before the high byte is masked off two lines below.
  Session()._gSilentMode = (Session().ScanPar.mode >> 8) != 0 ? 1 : 0;
  const int g = Session()._gSilentMode ? 296 : 1184;
  Session().ScanPar.mode &= 0xFF;
  // Counted before the feed is worked out, so 1 means the first scan of a series in the tests
  // below.
  if (Session().ScanPar.continuous) ++Session().continue_count;

  // The connection type decides layout and compression together, overriding the compress flag of
  // the caller: type 1 sends pixel by pixel with the flag clear, others line by line with it set.
  const bool highSpeed = Shadow().USB_type == 1;
  Session()._par.readByLine = highSpeed ? 0 : 1;
  Session().ScanPar.compress = highSpeed ? 0 : 1;

  Session().bits_per_pixel = Session().ScanPar.bits;
  Calibration().In_calibration = 0;
  Light().XPA_scan = Session().ScanPar.filmAdapter ? 1 : 0;
  const bool film = Light().XPA_scan != 0;
  if (film) {
    // Written only for film scans. After a flatbed scan it still holds an older type, so tests of
    // it below are combined with film.
    Light().Film_type = Session().ScanPar.filmType;
    Session()._par.lightSource = Light().Film_type == 2               ? 2
                                 : Light().Film_type == kInfraredFilm ? 3
                                                                      : 1;
  } else {
    Session()._par.lightSource = 0;
  }
  const bool infrared = film && Light().Film_type == kInfraredFilm;
  const _ScanCondition_* condition = Session().ScanPar.condition;
  // True only with a condition present, which is why the code below may use the pointer without
  // another test.
  const bool autoGain = film && condition && condition->autoGain;
  const bool calibrationLess = Session().ScanPar.calibrationLess != 0;

  if (infrared) get_ref_position();
  if (!AllocateShadingMemory()) return 0;
  if ((film || Session().ScanPar.calibrationLess == 1) && !read_shading_data()) return Fail();
  if (film && !infrared && !Calibration().FAU_calibrated && !ReadVisibleShading(kShadingLampFilm))
    return Fail();
  // The flag is set only after the test succeeds, so a failed one is repeated at the next start.
  if (!Session().At_lock_check) {
    if (!CheckCarriageAtLock()) return Fail();
    Session().At_lock_check = 1;
  }
  if (x < 1200) {
    Session().analog_reduce = 1;
    Session().analog_reduce_2time = 0;
  } else {
    Session().analog_reduce = 0;
  }

  // The shading table for the scan's resolution.
  unsigned short shading = 0;
  // 0 means that no table is computed here: a flatbed scan with calibration, or a 2400-dpi film
  // scan that is not infrared. A dark re-reading below computes one at x itself.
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

  // The result is at least 1: white 500 over black 100 gives 400, while white 100 over black 100
  // gives 1 instead of 0 or a wrapped value.
  if (film && Light().Film_type == 0 && !autoGain) {
    // Negative film: the white data reduced by the black.
    for (UInt32 k = 0; k < 3 * kShadingValues; ++k)
      Calibration().SWhiteData[k] =
          Calibration().SBlackData[k] < Calibration().SWhiteData[k]
              ? UInt16(Calibration().SWhiteData[k] - Calibration().SBlackData[k])
              : 1;
  }

  Light().Need_check_warmup = 0;
  read_ini();
  if (!film) {
    Book_LampOn();
    set_PWM_xpa_book_p2b_p2d(0, Light().Lamp_PWM);
  } else if (!infrared) {
    si_FAU_LampOn();
    set_PWM_xpa_book_p2b_p2d(Light().XPA_Lamp_PWM, 0);
  } else {
    si_LEDOn();
  }
  Light().Need_check_warmup = 1;

  Session().y_feedlines =
      (int(Calibration().home_to_lock_lineno) + int(Calibration().home_to_glass_edge)) / 2;
  // Worked out from the caller's left edge but stored in the record only just before the set-up,
  // so xStart keeps its 2400-dpi units until then.
  const UInt16 begin =
      BeginPixel(int(Session().ScanPar.xStart), int(Calibration().start_pixel), x, film);

  // The feed starts from home for a single scan and for the first of a series. Later scans, and
  // the first single scan after a series, find the count still set and start from where the
  // carriage was left.
  const bool cont = Session().ScanPar.continuous != 0;
  if ((!cont && Session().continue_count == 0) || (cont && Session().continue_count <= 1))
    Session().y_feedlines += Session().ScanPar.yStart;
  else
    ContinueSeries(g);
  Session()._par.feed = UInt16(Session().y_feedlines);
  Session()._par.lampOn = 1;

  // Integration and exposure factors.
  float t, r, gr, b;
  // The condition is const here and Word() is not a const method, hence the direct indexing:
  // words[4 - 2] is word 4, the integration factor, and words 20 to 22 are the exposures.
  if (autoGain) {
    t = float(condition->words[4 - 2]) / 4096.0f;
    r = float(condition->words[20 - 2]) / 4096.0f;
    gr = float(condition->words[21 - 2]) / 4096.0f;
    b = float(condition->words[22 - 2]) / 4096.0f;
    // Silent scans at the two lowest resolutions have a minimum integration; longer ones from the
    // condition are kept.
    if (Session()._gSilentMode && x == 75 && t < 4.0f) t = 4.0f;
    if (Session()._gSilentMode && x == 150 && t < 2.0f) t = 2.0f;
  } else if (film && Light().Film_type == 0) {
    t = r = gr = b = FrontEndValues().GainMin;
  } else if (infrared) {
    t = r = gr = b = 2.5f;
    // With Skip_calibration set, these writes wait until just before the pass, when the light has
    // burnt long enough. The tick count taken below is the start of that wait.
    if (!Calibration().Skip_calibration) {
      Light().MURL_PWM = kInfraredPwm;
      set_PWM_VAROS_IR_p61_p63(kInfraredPwm, kInfraredSecondPwm);
    }
    Session().MURL_timer = TickCount();
  } else {
    // A normal flatbed scan at 600 dpi over a slower connection gets t = 2.0 while the exposures
    // stay at 1.0.
    r = gr = b = 1.0f;
    t = 1.0f;
    if (Session()._gSilentMode && (x == 75 || x == 150)) t = 2.0f;
    if (!film && y >= 600 && !highSpeed) t = 2.0f;
  }
  Session().Time_of_Shut_R = r;
  Session().Time_of_Shut_G = gr;
  Session().Time_of_Shut_B = b;
  // The step mode is chosen by the same test further down. The two must agree, as
  // set_scan_parameter derives this flag again from the step mode.
  Session().Quarter_step = (Session()._gSilentMode || y > 149) ? 1 : 0;

  // The gains are written before AFEOffset runs, so that it works with them in force. MURL_Shading
  // is set for this step only and cleared straight after it.
  if (film && Light().Film_type != 0 && x <= 1200 && !autoGain) {
    Calibration().MURL_Shading = infrared ? 1 : 0;
    if (infrared)
      SetGains(FrontEndValues().MURL_gain_R, FrontEndValues().MURL_gain_G,
               FrontEndValues().MURL_gain_B);
    else if (Light().Film_type == 2)
      SetGains(FrontEndValues().Opt_gain_R, FrontEndValues().Opt_gain_G,
               FrontEndValues().Opt_gain_B);
    if (!calibrationLess || infrared) AFEOffset(x <= 600 ? 600 : 1200);
    Calibration().MURL_Shading = 0;
  }
  if (film) {
    // The factors go into the library's own condition; the caller's is only read.
    Session().ScanCond.Word(4) = Factor(t);
    Session().ScanCond.Word(20) = Factor(r);
    Session().ScanCond.Word(21) = Factor(gr);
    Session().ScanCond.Word(22) = Factor(b);
  }

  // The front end for the dark re-shading.
  Calibration().RE_dark_shading = 0;
  // The branches exclude each other in this order, so an infrared scan never reaches the auto-gain
  // case. RE_dark_shading stays 0 for infrared scans and for calibrated flatbed scans, which then
  // use the shading data they already have.
  if (infrared) {
    SetOffsets(FrontEndValues().MURL_offset_R, FrontEndValues().MURL_offset_G,
               FrontEndValues().MURL_offset_B);
    SetGains(FrontEndValues().MURL_gain_R, FrontEndValues().MURL_gain_G,
             FrontEndValues().MURL_gain_B);
  } else if (film && Light().Film_type == 0 && !autoGain) {
    SetGains(FrontEndValues().Gain_R_Neg, FrontEndValues().Gain_G_Neg, FrontEndValues().Gain_B_Neg);
    Calibration().RE_dark_shading = 1;
  } else if (autoGain) {
    // Copied ahead of download_gain, which is passed no gains of its own.
    for (int w = 10; w <= 12; ++w) Session().ScanCond.Word(w) = condition->words[w - 2];
    download_gain();
    // Set only for the dark reading; cleared again after it, whether or not one was made.
    Calibration().BK_smooth = 1;
    Calibration().RE_dark_shading = 1;
  } else if (film && Light().Film_type == 2 && calibrationLess) {
    SetGains(FrontEndValues().Opt_gain_R, FrontEndValues().Opt_gain_G, FrontEndValues().Opt_gain_B);
    Calibration().RE_dark_shading = 1;
  } else if (!film && calibrationLess) {
    set_optical_gain_offset();
    Calibration().RE_dark_shading = 1;
  }
  // Filled in before calc_img_line_info, which takes its timing from this record.
  Session()._par.integration = t;
  Session()._par.shutterRed = r;
  Session()._par.shutterGreen = gr;
  Session()._par.shutterBlue = b;
  Session()._par.ccdReduction = 1;

  // The gains have just changed, so the dark level is read again under them and the table
  // recomputed at the scan's own resolution.
  if (Calibration().RE_dark_shading) {
    if (x == 2400) Calibration().DPI_2400_Shading = 1;
    if (!si_GetBlackShadingData(Calibration().SBlackData) || !CalculateShadingData(x))
      return Fail();
    // set_scan_parameter stores the depth of each pass it programs here, so the scan's depth is
    // put back after the dark reading.
    Session().bits_per_pixel = Session().ScanPar.bits;
    if (film && !infrared) {
      // A one-time wait: the flag is cleared here, but auto-gain scans pass it by and leave it set
      // for a later scan.
      if (!autoGain && Light().si_FirstFAUScanAfterWarmup) {
        DelayTime(10000);
        Light().si_FirstFAUScanAfterWarmup = 0;
      }
      // The two waits add up: an auto-gain scan that meets both conditions waits 12000.
      if (autoGain && !Calibration().gIsOneTG) DelayTime(5000);
      if (autoGain && Light().LL_condition) DelayTime(7000);
    }
  }
  Calibration().BK_smooth = 0;
  // Also sets the record's line time and normal shift flag, the latter being programmed by
  // set_scan_parameter, so it must run before that call.
  Session().scan_time = calc_img_line_info(&Session()._par);
  Session().data_compress = Session().ScanPar.compress;

  // A work buffer left by a scan that was never ended is not kept twice.
  DisposePtr(reinterpret_cast<Ptr>(Session().temp_buf));
  Session().temp_buf = reinterpret_cast<UInt8*>(NewPtr(kLineBuffer));
  if (!Session().temp_buf) {
    si_gErrorCode = kDevStatusNoMemory;
    return Fail();
  }

  // Auto-gain scans are left out because their words 10 to 12 were copied from the condition
  // above.
  if (film && !autoGain) {
    const bool negative = Light().Film_type == 0;
    Session().ScanCond.Word(10) =
        Factor(negative ? FrontEndValues().scale_neg_Rx : FrontEndValues().scale_pos_Rx);
    Session().ScanCond.Word(11) =
        Factor(negative ? FrontEndValues().scale_neg_Gx : FrontEndValues().scale_pos_Gx);
    Session().ScanCond.Word(12) =
        Factor(negative ? FrontEndValues().scale_neg_Bx : FrontEndValues().scale_pos_Bx);
  }
  set_fetch_optical_black_p06(0);
  // Outside a series the carriage must be home before the pass and returns by itself. Within one,
  // both are off, since it stays near the next start and a wait for home would not fit.
  Session()._par.autoGoHome = Session()._par.waitForHome = Session().continue_count == 0 ? 1 : 0;
  // Every second line is skipped, so the time per delivered line doubles. This must follow the
  // computation of scan_time above.
  if (Session()._gSilentMode && !film && x == 75) {
    Session()._par.skipLine = 1;
    Session().slow_scan = 1;
    Session().scan_time *= 2;
  } else {
    Session()._par.skipLine = 0;
    Session().slow_scan = 0;
  }
  // From here xStart holds a pixel number, as set_scan_parameter expects.
  Session().ScanPar.xStart = begin;
  Session()._par.lineOffset = 1;

  if (!film) {
    set_digit_gain_p33_p34(1134);
    set_digit_gain_p33_p34(1129);
    set_digit_gain_p33_p34(1095);
  } else {
    set_default_digital_gain();
  }
  Session()._par.blackShading = Session()._par.whiteShading = 1;
  // 16-bit data bypasses the second gamma; the first is used for film only.
  Session()._par.secondGamma = Session().ScanPar.bits != 16 ? 1 : 0;
  Session()._par.firstGamma = film ? 1 : 0;
  Session().DPI_2400_scan = x == 2400 ? 1 : 0;
  set_move_speed_p1d(16);
  Session().pre_scanmode = Session().ScanPar.mode;
  Session().pre_resolution = x;
  Session().pre_bit = Session().ScanPar.bits;

  if (Calibration().Download_masking)
    SendMaskingTable(Calibration().MaskTable);
  else
    set_matrix_table();

  // The loop ends once the time is up, and after 200 rounds at the latest, so it cannot hang on
  // the tick count.
  if (infrared && Calibration().Skip_calibration) {
    // The infrared light must have burnt two seconds before the pass.
    for (int k = 0; k < 200 && MillisecondsSince(Session().MURL_timer) <= 2000; ++k)
      delay_mini_second(10);
    Light().MURL_PWM = kInfraredPwm;
    set_PWM_VAROS_IR_p61_p63(kInfraredPwm, kInfraredSecondPwm);
  }
  Calibration().MURL_Scanning = infrared ? 1 : 0;
  // At 2400 and 4800 dpi the flag is clear, so set_scan_parameter drops the parking length to 0.
  Session()._par.fbfx2 = y <= 1200 ? 1 : 0;
  set_LED_blink_active_p2f(1);
  Session()._par.stepMode = (Session()._gSilentMode || y > 149) ? 2 : 1;
  update_gohome_table(int(Session()._gSilentMode));
  set_P4A4_p07(0);
  set_HERCS_p06(0);

  if (!set_scan_parameter(&Session()._par)) return Fail();

  // The first scan starts from home, so its feed is also its position. With a feed of 1500, 600
  // lines at 300 dpi and 800 quarter steps of parking, this gives 200 + 1500 + 4800 + 64 = 6564.
  // It must follow the set-up, which stores this pass's parking length.
  if (cont && Session().continue_count == 1) {
    const UInt32 parking = Session().Quarter_step ? Session()._par.parkingLength / 4u
                                                  : Session()._par.parkingLength / 2u;
    Session().carriage_position = UInt16(parking + UInt16(Session().y_feedlines) +
                                         UInt32(Session().ScanPar.lines) * 2400 / y + 64);
  }
  // Starts the pass, so every other register of the set-up must be written by now.
  set_scan_p02(1);
  set_RAM_buffer_p24();
  if (!cont && Session().continue_count) {
    // The first scan after a series sends the carriage home once it runs.
    DelayTime(1000);
    // The set-up left this off because the series count was still non-zero.
    set_auto_gohome_p02(1);
    set_RAM_buffer_p24();
    // Cleared only now, since the feed and the home waits above depend on the old count. The next
    // scan then starts from home.
    Session().continue_count = 0;
    Session().carriage_position = 0;
  }
  FreeShadingMemory();
  if (y >= 2400) Session().FirstBlock_2400 = 1;
  // The pass is already running, so a 0 from the status check does not mean that nothing was
  // started.
  return StatusCheck();
}
