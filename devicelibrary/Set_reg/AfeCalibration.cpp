// The front end's calibrations: offsets from the optical-black pixels by
// successive approximation, gains from a white line's brightest pixels, and
// the flatbed lamp's brightness search.
//
// Module state: the front-end record (see FrontEnd.h); one per process, not
// reentrant.

#include <algorithm>
#include <cstdlib>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {
FrontEndCalibration sState;
}  // namespace

FrontEndCalibration& FrontEndValues() { return sState; }

namespace {

constexpr int kBlackTarget = 2048;
constexpr int kBlackTolerance = 256;
constexpr int kOffsetIterations = 8;
constexpr unsigned short kSaturated = 254;
constexpr unsigned short kDark = 8;
constexpr unsigned short kLampLimit = 200;
constexpr UInt16 kMaxLampPwm = 800;
constexpr UInt32 kInfraredFilm = 3;
constexpr unsigned short kInfraredKind = 3;

void Keep(UInt8* r, UInt8* g, UInt8* b, const UInt8 v[3]) {
  *r = v[0];
  *g = v[1];
  *b = v[2];
}

void Keep(float* r, float* g, float* b, const float v[3]) {
  *r = v[0];
  *g = v[1];
  *b = v[2];
}

// The optical-black pixels read at a resolution: first pixel and count.
void OpticalBlack(unsigned short resolution, unsigned short* x, unsigned short* width) {
  if (resolution == 2400) {
    *x = 12;
    *width = 20;
  } else if (resolution == 1200) {
    *x = 6;
    *width = 10;
  } else {
    *x = 4;
    *width = 6;
  }
}

}  // namespace

int AFEOffset(unsigned short resolution) {
  unsigned short x, width;
  OpticalBlack(resolution, &x, &width);
  PARAMETERSETTING par;
  if (!one_line_scan_start(x, width, 0, 0, int(Light().XPA_scan), &par)) return 0;
  par.record->bits = 16;
  par.record->xResolution = par.record->yResolution = resolution;
  par.stepMode = 1;
  set_fetch_optical_black_p06(1);
  set_motor_dir_p02(0);
  set_matrix_table();
  set_default_digital_gain();
  Session().scan_time = calc_img_line_info(&par);
  set_scan_parameter(&par);

  UInt8 offset[3] = {128, 128, 128};
  UInt8 step[3] = {64, 64, 64};
  bool done[3] = {};
  int first[3] = {};
  for (int i = 0; i < kOffsetIterations; ++i) {
    for (UInt8 c = 0; c < 3; ++c) {
      if (!done[c]) set_AFE_addr_data_p25_p26(UInt8(kAfeOffsetRed + c), offset[c]);
    }
    set_scan_p02(1);
    const bool line = WaitForLine(true, false);
    set_scan_p02(0);
    if (!line) {
      one_line_scan_end(&par);
      set_fetch_optical_black_p06(0);
      set_FB_FX_p02(0);
      set_ERR_blink_p03(1);
      return 0;
    }
    int error[3];
    for (UInt8 c = 0; c < 3; ++c) {
      set_channel_select_p30(c);
      error[c] = int(get_min_value_p36_p37(1)) - kBlackTarget;
    }
    for (int c = 0; c < 3; ++c) {
      if (done[c]) continue;
      if (i == 0) {
        first[c] = error[c];
        if (std::abs(error[c]) <= kBlackTolerance)
          done[c] = true;
        else  // a higher offset gives a lower black
          offset[c] = error[c] < 0 ? 63 : 192;
        continue;
      }
      if (std::abs(error[c]) <= kBlackTolerance) {
        done[c] = true;
      } else if (first[c] > 0 && error[c] < 0) {
        offset[c] = UInt8(offset[c] - step[c]);
      } else if (first[c] < 0 && error[c] > 0) {
        offset[c] = UInt8(offset[c] + step[c]);
      }
    }
    if (i == 0) continue;
    for (int c = 0; c < 3; ++c) {
      step[c] = UInt8(step[c] / 2);
      if (done[c]) continue;
      offset[c] = UInt8(first[c] < 0 ? offset[c] - step[c] : offset[c] + step[c]);
    }
  }

  one_line_scan_end(&par);
  set_fetch_optical_black_p06(0);
  for (UInt8 c = 0; c < 3; ++c) set_AFE_addr_data_p25_p26(UInt8(kAfeOffsetRed + c), offset[c]);
  if (Calibration().MURL_Shading || (Light().XPA_scan && Light().Film_type == kInfraredFilm))
    Keep(&FrontEndValues().MURL_offset_R, &FrontEndValues().MURL_offset_G,
         &FrontEndValues().MURL_offset_B, offset);
  if (Calibration().Optical_res_shading)
    Keep(&FrontEndValues().Opt_offset_R, &FrontEndValues().Opt_offset_G,
         &FrontEndValues().Opt_offset_B, offset);
  Keep(&FrontEndValues().offset_R, &FrontEndValues().offset_G, &FrontEndValues().offset_B, offset);

  Light().Need_check_warmup = 0;
  if (!Calibration().RE_dark_shading) {
    if (Calibration().MURL_Shading)
      si_LEDOn();
    else if (Light().XPA_scan)
      si_FAU_LampOn();
    else
      Book_LampOn();
  }
  set_scan_p02(0);
  set_FB_FX_p02(0);
  return 1;
}

int AFEGain(unsigned short kind, unsigned short resolution) {
  const UInt32 faults = DeviceFaultCount();
  PARAMETERSETTING par;
  if (!one_line_scan_start(0, 10600, 0, 1, int(Light().XPA_scan), &par)) return 0;
  if (kind == 0) {
    build_gohome_motor();
  } else {
    if (Session()._gSilentMode)
      build_silent_motor();
    else
      build_short_gohome_motor();
    if (!move_to_xpa_shading_pos()) {
      one_line_scan_end(&par);
      set_ERR_blink_p03(1);
      return 0;
    }
    if (kind == 1 || kind == 2) {
      par.waitForHome = 0;
      par.autoGoHome = 0;
      Session().CarriageAtFAU = 1;
    }
  }
  par.lightSource = kind;
  par.record->xResolution = par.record->yResolution = resolution;
  par.stepMode = 1;
  if (kind == kInfraredKind) {
    par.record->xStart = 4230;
    par.record->width = 1880;
  } else {
    par.record->width = 10600;
  }
  set_fetch_optical_black_p06(0);
  set_default_gain();
  set_matrix_table();
  set_default_digital_gain();
  Session().scan_time = calc_img_line_info(&par);
  set_scan_parameter(&par);
  // A front end left with another gain would saturate the line and dim the
  // lamp for good (its brightness is kept in the calibration block).
  if (DeviceFaultCount() != faults) {
    one_line_scan_end(&par);
    set_FB_FX_p02(0);
    set_ERR_blink_p03(1);
    return 0;
  }

  unsigned short maxima[3], minima[3];
  get_min_max_value(&maxima[0], &maxima[1], &maxima[2], &minima[0], &minima[1], &minima[2], 0);
  if (std::max({maxima[0], maxima[1], maxima[2]}) > kSaturated) {
    Lamp_PWM_adjust();
    DelayTime(500);
    get_min_max_value(&maxima[0], &maxima[1], &maxima[2], &minima[0], &minima[1], &minima[2], 0);
  }
  one_line_scan_end(&par);

  const float target = kind == kInfraredKind ? 120.0f : 210.0f;
  // A dark line is a lamp error, unless the line was never read at all.
  if (kind != kInfraredKind && si_gErrorCode == 0 &&
      std::max({maxima[0], maxima[1], maxima[2]}) < kDark)
    si_gErrorCode = kDevStatusLampError;

  float gain[3];
  UInt8 code[3];
  for (int c = 0; c < 3; ++c) {
    // A maximum of 0 gives an infinite gain, which takes the highest code.
    gain[c] = target / static_cast<float>(maxima[c]);
    code[c] = GainCode(gain[c]);
    set_AFE_addr_data_p25_p26(UInt8(kAfeGainRed + c), code[c]);
  }
  if (kind == 1 || kind == 2) {
    Keep(&FrontEndValues().scale_pos_R, &FrontEndValues().scale_pos_G,
         &FrontEndValues().scale_pos_B, gain);
    Keep(&FrontEndValues().scale_pos_Rx, &FrontEndValues().scale_pos_Gx,
         &FrontEndValues().scale_pos_Bx, gain);
    FrontEndValues().GainMin = std::min({gain[0], gain[1], gain[2]});
    float relative[3];
    UInt8 relativeCode[3];
    for (int c = 0; c < 3; ++c) {
      relative[c] = gain[c] / FrontEndValues().GainMin;
      relativeCode[c] = GainCode(relative[c]);
    }
    Keep(&FrontEndValues().scale_neg_R, &FrontEndValues().scale_neg_G,
         &FrontEndValues().scale_neg_B, relative);
    Keep(&FrontEndValues().scale_neg_Rx, &FrontEndValues().scale_neg_Gx,
         &FrontEndValues().scale_neg_Bx, relative);
    Keep(&FrontEndValues().Gain_R_Neg, &FrontEndValues().Gain_G_Neg, &FrontEndValues().Gain_B_Neg,
         relativeCode);
  } else if (kind == kInfraredKind) {
    Keep(&FrontEndValues().MURL_gain_R, &FrontEndValues().MURL_gain_G,
         &FrontEndValues().MURL_gain_B, code);
  } else if (kind == 0) {
    Keep(&FrontEndValues()._Gain_R, &FrontEndValues()._Gain_G, &FrontEndValues()._Gain_B, gain);
  }
  if (Calibration().Optical_res_shading)
    Keep(&FrontEndValues().Opt_gain_R, &FrontEndValues().Opt_gain_G, &FrontEndValues().Opt_gain_B,
         code);
  set_FB_FX_p02(0);

  if ((Light().XPA_scan && !Session().CarriageAtFAU) ||
      (!Light().XPA_scan && Shadow().scanner_model == 1)) {
    set_move_speed_p1d(16);
    set_auto_gohome_p02(1);
    if (!WaitCarriageAtHome()) {
      set_ERR_blink_p03(1);
      return 0;
    }
  }
  return StatusCheck();
}

void Lamp_PWM_adjust() {
  const UInt32 faults = DeviceFaultCount();
  const UInt16 before = Light().Lamp_PWM;
  unsigned short step = 512;
  if (!Light().XPA_scan) Light().Lamp_PWM = 0;
  for (int i = 0; i < 10; ++i) {
    if (!Light().XPA_scan) {
      Light().Lamp_PWM = UInt16(Light().Lamp_PWM + step);
      set_PWM_xpa_book_p2b_p2d(0, Light().Lamp_PWM);
    }
    DelayTime(300);
    unsigned short maxima[3], minima[3];
    get_min_max_value(&maxima[0], &maxima[1], &maxima[2], &minima[0], &minima[1], &minima[2], 0);
    if (std::max({maxima[0], maxima[1], maxima[2]}) > kLampLimit && !Light().XPA_scan)
      Light().Lamp_PWM = UInt16(Light().Lamp_PWM - step);
    step /= 2;
  }
  if (!Light().XPA_scan && Light().Lamp_PWM > kMaxLampPwm) {
    Light().Lamp_PWM = kMaxLampPwm;
    set_PWM_xpa_book_p2b_p2d(0, kMaxLampPwm);
  }
  // A search that lost a request measured what the lamp was not given: the
  // brightness it had stays, in the record and in the block.
  if (DeviceFaultCount() != faults) {
    Light().Lamp_PWM = before;
    return;
  }
  write_ini();
}
