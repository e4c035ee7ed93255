// The white and black shading measurements: 20 lines of 16-bit colour over
// the calibration strip, lit and dark, reduced to one value per sensor
// position and channel; the black data smoothed.
//
// Module state: R, G and B, the last measurement's values per channel (kept
// as a copy, not read back); one set per process, not reentrant.

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/Set_reg/WarmUp.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

namespace {

UInt16 R[kShadingValues], G[kShadingValues], B[kShadingValues];

constexpr UInt32 kLines = 20;
constexpr unsigned short kInfrared = 3;
constexpr float kInfraredExposure = 2.5f;

UInt32 ValuesPerChannel(unsigned short resolution) {
  return resolution == 2400 ? 21200 : resolution == 1200 ? 10600 : 5300;
}

// The line and channel buffers of a measurement.
struct Buffers {
  UInt8* line = nullptr;
  UInt16* channel[3] = {};

  bool Get(UInt32 n) {
    line = reinterpret_cast<UInt8*>(NewPtr(Size(n) * 6));
    bool all = line != nullptr;
    for (auto& c : channel) {
      c = reinterpret_cast<UInt16*>(NewPtr(Size(kLines * n * 2)));
      all = all && c;
    }
    return all;
  }
  ~Buffers() {
    DisposePtr(reinterpret_cast<Ptr>(line));
    for (auto& c : channel) DisposePtr(reinterpret_cast<Ptr>(c));
  }
};

// The pass both measurements read: 20 lines of 16-bit colour at the
// resolution, 600 dpi along with 3 lines skipped (1200 with 7 below 1200
// across), half steps, the kind's light, line by line on a full-speed link.
bool MeasuringPass(unsigned short kind, unsigned short resolution, UInt32 n, int lamp,
                   PARAMETERSETTING* par) {
  if (!one_line_scan_start(0, UInt16(n), 0, lamp, kind != 0, par)) return false;
  _StartScan_* r = par->record;
  r->xResolution = resolution;
  r->width = UInt16(n);
  r->lines = kLines;
  r->bits = 16;
  const bool fine = resolution == 1200 || resolution == 2400;
  r->yResolution = fine ? 600 : 1200;
  par->skipLine = fine ? 3 : 7;
  par->stepMode = 1;
  if (kind == kInfrared) {
    r->filmType = 3;
    par->integration = par->shutterRed = par->shutterGreen = par->shutterBlue = kInfraredExposure;
  }
  par->lightSource = kind;
  par->readByLine = Shadow().USB_type == 0 ? 1 : 0;
  return true;
}

void LightOn(unsigned short kind) {
  if (kind == kInfrared)
    si_LEDOn();
  else if (kind == 0)
    Book_LampOn();
  else
    si_FAU_LampOn();
}

// Reads the pass's lines: sample p of line l of channel c to
// channel[c][l * n + p]. A line that cannot be read leaves 155 and the
// reading goes on.
void ReadLines(Buffers& b, UInt32 n) {
  const UInt32 bytes = n * 6;
  for (UInt32 l = 0; l < kLines; ++l) {
    USB_ReadImageData(b.line, bytes);
    const UInt8* p = b.line;
    for (UInt32 c = 0; c < 3; ++c) {
      UInt16* out = b.channel[c] + l * n;
      for (UInt32 i = 0; i < n; ++i) {
        const UInt8* s = Session().Scan_by_line ? p + 2 * (c * n + i) : p + 6 * i + 2 * c;
        out[i] = UInt16(s[0] << 8 | s[1]);
      }
    }
  }
}

void KeepCopy(const unsigned short* out, UInt32 n) {
  UInt16* const copies[3] = {R, G, B};
  for (UInt32 c = 0; c < 3; ++c) std::copy(out + c * n, out + c * n + n, copies[c]);
}

int Finish(int result) {
  set_skip_line_p20(0);
  set_LED_blink_active_p2f(0);
  if (!result) return 0;
  if (si_gErrorCode != 0) {
    set_ERR_blink_p03(1);
    return 0;
  }
  Light().Need_check_warmup = 1;
  return 1;
}

}  // namespace

int get_white_shading(unsigned short kind, unsigned short resolution, unsigned short* out) {
  const UInt32 n = ValuesPerChannel(resolution);
  PARAMETERSETTING par;
  if (!MeasuringPass(kind, resolution, n, 1, &par)) return 0;
  par.autoGoHome = 1;
  par.waitForHome = Session().CarriageAtFAU ? 0 : 1;
  Buffers b;
  if (!b.Get(n)) {
    one_line_scan_end(&par);
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }
  LightOn(kind);
  read_ini();
  AFEGain(kind, 1200);
  AFEOffset(resolution <= 600 ? 600 : 1200);
  if (kind != 0) par.feed = UInt16(Calibration().xpa_y0 / 2);

  Light().Need_check_warmup = 0;
  set_fetch_optical_black_p06(0);
  set_HERCS_p06(0);
  set_LED_blink_active_p2f(1);
  set_default_digital_gain();
  set_matrix_table();
  if (Session().CarriageAtFAU) {
    par.waitForHome = 0;
    par.autoGoHome = 0;
    par.feed = 0;
  }
  Session().scan_time = calc_img_line_info(&par);
  set_scan_parameter(&par);
  set_scan_p02(1);
  set_RAM_buffer_p24();
  ReadLines(b, n);
  set_scan_p02(0);
  one_line_scan_end(&par);

  // The mean without the two highest and the two lowest samples.
  for (UInt32 c = 0; c < 3; ++c) {
    for (UInt32 p = 0; p < n; ++p) {
      UInt16 s[kLines];
      for (UInt32 l = 0; l < kLines; ++l) s[l] = b.channel[c][l * n + p];
      std::sort(s, s + kLines, std::greater<UInt16>());
      UInt32 sum = 0;
      for (UInt32 k = 2; k < kLines - 2; ++k) sum += s[k];
      out[c * n + p] = UInt16(sum / (kLines - 4));
    }
  }
  KeepCopy(out, n);

  if (Light().XPA_scan && Session().CarriageAtFAU) {
    set_move_speed_p1d(16);
    set_auto_gohome_p02(1);
    if (!WaitCarriageAtHome()) {
      set_ERR_blink_p03(1);
      return Finish(0);
    }
    Session().CarriageAtFAU = 0;
  }
  return Finish(1);
}

int get_black_shading(unsigned short kind, unsigned short resolution, unsigned short* out) {
  const UInt32 n = ValuesPerChannel(resolution);
  Calibration().gIsOneTG = 1;
  unsigned short reference = 0;
  if (kind == 0) Lamp_check(&reference);
  PARAMETERSETTING par;
  if (!MeasuringPass(kind, resolution, n, 0, &par)) return 0;
  par.autoGoHome = Calibration().RE_dark_shading ? 0 : 1;
  par.waitForHome = 0;
  if (Calibration().RE_dark_shading && (kind == 1 || kind == 2)) {
    par.integration = Session()._par.integration;
    par.shutterRed = Session()._par.shutterRed;
    par.shutterGreen = Session()._par.shutterGreen;
    par.shutterBlue = Session()._par.shutterBlue;
  }
  set_LED_blink_active_p2f(1);
  Light().Need_check_warmup = 0;
  Buffers b;
  if (!b.Get(n)) {
    one_line_scan_end(&par);
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return Finish(0);
  }
  if (Calibration().RE_dark_shading) AFEOffset(resolution);

  set_HERCS_p06(0);
  set_fetch_optical_black_p06(0);
  si_All_LampOff();
  set_default_digital_gain();
  set_matrix_table();
  Session().scan_time = calc_img_line_info(&par);
  set_scan_parameter(&par);
  set_VS_p48(0);
  set_VSS_p49(0);
  set_scan_p02(1);
  set_RAM_buffer_p24();
  ReadLines(b, n);
  set_scan_p02(0);
  one_line_scan_end(&par);
  LightOn(kind);

  if (kind == 0) {
    // The lamp was off for the pass: wait until it is back to most of its
    // level before.
    const unsigned short wanted = static_cast<unsigned short>(0.8 * reference);
    for (int k = 0; k < 150; ++k) {
      unsigned short level = 0;
      Lamp_check(&level);
      if (level >= wanted) break;
      DelayTime(200);
    }
  } else if (kind == kInfrared && Light().LL_condition) {
    DelayTime(6000);
  }

  for (UInt32 c = 0; c < 3; ++c) {
    for (UInt32 p = 0; p < n; ++p) {
      UInt32 sum = 0;
      for (UInt32 l = 0; l < kLines; ++l) sum += b.channel[c][l * n + p];
      out[c * n + p] = UInt16(sum / kLines);
    }
  }
  KeepCopy(out, n);

  unsigned short smoothKind = kind;
  if (Calibration().RE_dark_shading) {
    Calibration().gIsOneTG = Session()._par.shutterRed == Session()._par.shutterGreen &&
                             Session()._par.shutterGreen == Session()._par.shutterBlue;
    smoothKind = Session()._par.lightSource;
  }
  int thresholds[3] = {}, adds[3] = {}, offsets[3] = {}, smooth = 0;
  GetBKSmooth(thresholds, adds, offsets, &smooth, smoothKind, int(Calibration().gIsOneTG));
  if (smoothKind == 0 || smooth) SmoothBlack(out, n, resolution == 2400, thresholds, adds, offsets);
  return Finish(1);
}

int GetBKSmooth(int thresholds[3], int adds[3], int offsets[3], int* smooth, unsigned short kind,
                int oneTG) {
  const auto set = [](int v[3], int a, int b, int c) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
  };
  set(adds, 0, 0, 0);
  set(offsets, 0, 0, 0);
  switch (kind) {
    case 0:
      set(thresholds, 60, 60, 60);
      set(offsets, -256, -256, -256);
      *smooth = 1;
      break;
    case 1:
      if (oneTG)
        set(thresholds, 60, 60, 60);
      else
        set(thresholds, 30, 30, 30);
      *smooth = 1;
      break;
    case 2:
      if (oneTG) {
        set(thresholds, 120, 60, 60);
      } else {
        set(thresholds, 28, 28, 28);
        set(adds, -5, -5, -5);
      }
      set(offsets, -256, -256, -256);
      *smooth = 1;
      break;
    case 3:
      *smooth = 0;
      break;
    default:
      break;
  }
  return 1;
}

void SmoothBlack(unsigned short* black, UInt32 n, bool twoPhases, const int thresholds[3],
                 const int adds[3], const int offsets[3]) {
  const UInt32 phases = twoPhases ? 2 : 1;
  const UInt32 m = n / phases;
  constexpr UInt32 kWindow = 100;
  for (UInt32 c = 0; c < 3; ++c) {
    for (UInt32 f = 0; f < phases; ++f) {
      unsigned short* base = black + c * n + f;
      // Each window runs forward from its own value, over values not yet
      // replaced: the running means come from the measured values alone, and
      // need no copy of them.
      UInt32 sum = 0;
      for (UInt32 k = 0; k < m && k < kWindow; ++k) sum += base[k * phases];
      for (UInt32 k = 0; k < m; ++k) {
        const UInt16 measured = base[k * phases];
        const UInt32 w = m - k < kWindow ? m - k : kWindow;
        UInt16 a = UInt16(sum / w + UInt32(adds[c]));
        if (std::abs(int(a) - int(measured)) > thresholds[c]) a = measured;
        // The offset lowers the black level; it stops at 0 rather than
        // wrapping to a level near white.
        const int shifted = int(a) + offsets[c];
        base[k * phases] = UInt16(std::clamp(shifted, 0, 0xFFFF));
        sum -= measured;
        if (k + kWindow < m) sum += base[(k + kWindow) * phases];
      }
    }
  }
}
