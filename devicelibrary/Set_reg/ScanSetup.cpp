// Module state: none of its own (see ScanSetup.h).

#include "devicelibrary/Set_reg/ScanSetup.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Carriage.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/ImageStream.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kFetchSize = 65536;
constexpr UInt16 kColour = 2;
constexpr UInt16 kInfraredLight = 3;

// Forward and backward step fields by vertical resolution.
unsigned char StepField(UInt16 y) {
  // Both step registers get this value. 75 and 150 dpi fall to the default.
  switch (y) {
    case 600:
      return 0x60;
    case 300:
    case 1200:
      return 0x90;
    case 2400:
    case 4800:
      return 0x88;
    default:
      return 0xC0;
  }
}

// The sensor's mode, resolution reduction and the controller's averaging for
// a horizontal resolution.
void SensorSettings(UInt16 x, UInt32 ccdReduction, unsigned char* mode, unsigned char* reduction,
                    unsigned char* averaging) {
  *mode = x == 2400 ? 1 : 0;
  *reduction = (x == 2400 || x == 1200) ? 0 : 1;
  // With the sensor's reduction on, the averaging is 600 / x below 1200 dpi: 300 dpi gives 2, 75
  // dpi gives 8. With it off, the override below makes it 1200 / x, so 300 dpi gives 4 at full
  // sensor resolution.
  switch (x) {
    case 2400:
    case 1200:
    case 600:
      *averaging = 1;
      break;
    case 300:
      *averaging = 2;
      break;
    case 150:
      *averaging = 4;
      break;
    default:
      *averaging = 8;
      break;
  }
  // Full optical resolution, averaged in the controller.
  if (x < 1200 && !ccdReduction) {
    *reduction = 0;
    *averaging = static_cast<unsigned char>(1200 / x);
  }
}

}  // namespace

// The record must be set and its vertical resolution lie between 1 and 4800, because the line
// offset divides by 4800 / yResolution. The session's layout, depth, channel count and step mode
// are overwritten from par, so a measurement pass made in between replaces the values of the scan.
int set_scan_parameter(PARAMETERSETTING* par) {
  _StartScan_* r = par->record;
  if (par->waitForHome && !WaitCarriageAtHome()) return 0;

  const unsigned char motorVoltage = r->yResolution < 150 ? 0 : 4;
  set_VS_p48(motorVoltage);
  set_VSS_p49(motorVoltage);

  set_skip_line_p20(static_cast<unsigned char>(par->skipLine));
  set_normal_shift_p01(int(par->normalShift));
  set_second_gamma_p01(int(par->secondGamma));
  set_first_gamma_p01(int(par->firstGamma));
  set_enable_bkshading_p01(int(par->blackShading));
  set_enable_wtshading_p01(int(par->whiteShading));
  set_by_pixel_p01(par->readByLine ? 0 : 1);
  Session().Scan_by_line = par->readByLine;

  set_PWM_xpa_book_p2b_p2d(Light().XPA_Lamp_PWM, Light().Lamp_PWM);
  // A cleared lampOn wins over lightSource, whatever source the record names.
  if (!par->lampOn) {
    si_All_LampOff();
    DelayTime(1000);
  } else if (par->lightSource == 0) {
    Book_LampOn();
  } else if (par->lightSource == kInfraredLight) {
    si_LEDOn();
  } else {
    si_FAU_LampOn();
  }

  Session().bits_per_pixel = r->bits;
  // The compress flag counts only at 8 bits; other depths take setting 3 whatever it says.
  if (r->bits == 8)
    set_data_compress_p06(r->compress ? 0 : 1);
  else
    set_data_compress_p06(3);
  set_output_format_p06(r->outputFormat ? 1 : 0);
  set_limit_step_p2e(255);
  set_auto_gohome_p02(int(par->autoGoHome));
  // fbfx3 takes precedence when both flags are set, as in a single-line measurement with path3.
  // fbfx2 still decides further down whether the parking length is kept.
  set_FB_FX_p02(par->fbfx3 ? 3 : par->fbfx2 ? 2 : 0);

  // Only the low byte is compared, so a silent flag left in the high byte does not turn a colour
  // pass into a grey one.
  if ((r->mode & 0xFF) == kColour) {
    set_color_p05();
    Session().channel_no = 3;
  } else {
    // Line art is read as grey, through the green channel.
    Session().channel_no = 1;
    set_gray_p05();
    set_Gfilter_p05();
  }
  set_invert_p06(r->invert ? 1 : 0);

  const unsigned char steps = StepField(r->yResolution);
  set_forward_step_p1e(steps);
  set_backward_step_p1f(steps);

  unsigned char mode, reduction, averaging;
  SensorSettings(r->xResolution, par->ccdReduction, &mode, &reduction, &averaging);
  set_CCDM_p05(mode);
  set_analog_reduce_p05(reduction == 1 || reduction == 2 ? 1 : 0);
  Tamsu_CCD_setting(reduction);
  set_AVG_no_p07(averaging);

  // Proportional to the vertical resolution: 4800 dpi gives 64, 1200 dpi gives 64 / 4 = 16, 75 dpi
  // gives 64 / 64 = 1. The memory segments below must be laid out with the same value as the
  // register.
  const auto lineOffset =
      static_cast<unsigned char>(par->lineOffset ? 64 / (4800 / r->yResolution) : 0);
  set_lineoffset_p14(lineOffset);

  // Any step mode but 1 counts as quarter steps, including the 0 of a single-line measurement.
  Session().Quarter_step = par->stepMode != 1 ? 1 : 0;
  set_scan_motor_step_p20(static_cast<unsigned char>(par->stepMode));

  // At 2400 dpi the begin pixel is rounded down to an even one, 1001 to 1000, and the record keeps
  // the rounded value.
  if (r->xResolution == 2400) r->xStart = UInt16(r->xStart / 2 * 2);
  set_begin_pixel_p10_p11(r->xStart);
  set_pixel_no_p12_p13(r->width);

  // The two highest resolutions travel extra lines beyond those asked for: 1000 lines at 2400 dpi
  // become 1004. The register takes 16 bits, so the sum must stay below 65536.
  UInt32 moveSteps = r->lines;
  if (r->yResolution == 2400) moveSteps += 4;
  if (r->yResolution == 4800) moveSteps += 8;
  set_move_step_p1b_p1c(static_cast<unsigned short>(moveSteps));

  set_RAM_segment(r->width, lineOffset);

  // Built and downloaded whatever the flag says; only the length is dropped.
  par->parkingLength = build_scan_tbl_Tamsu(r->yResolution, par->feed);
  // The scan start reads this length back to work out where the carriage stops, so it must be
  // final when this function returns.
  if (!par->fbfx2) par->parkingLength = 0;

  // The pass's stream starts afresh: its first access reads a block.
  Session().fetchsize = kFetchSize;
  // Position equal to fetch size marks the block as used up.
  Session().imgbuf_addr = kFetchSize;
  ResetImageStream();
  set_WPC_p03(1);
  return 1;
}

// par is overwritten whole, so a record it still owns must be released with one_line_scan_end
// first.
int one_line_scan_start(unsigned short x, unsigned short width, int path3, int lamp, int film,
                        PARAMETERSETTING* par) {
  *par = PARAMETERSETTING{};
  // Both blocks come zeroed; fields not set below, such as compress, invert and continuous, stay
  // 0.
  auto* condition = reinterpret_cast<_ScanCondition_*>(NewPtrClear(sizeof(_ScanCondition_)));
  auto* record = reinterpret_cast<_StartScan_*>(NewPtrClear(sizeof(_StartScan_)));
  if (!condition || !record) {
    // Callers stop here: a pass with no record cannot be programmed.
    DisposePtr(reinterpret_cast<Ptr>(condition));
    DisposePtr(reinterpret_cast<Ptr>(record));
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }
  init_gain(condition);
  // Already set here, before the pass is programmed; set_scan_parameter stores the same 3 for
  // colour mode.
  Session().channel_no = 3;

  record->mode = kColour;
  // At 1200 dpi SensorSettings gives no reduction and an averaging of 1, whatever ccdReduction
  // says.
  record->xResolution = 1200;
  record->yResolution = 1200;
  record->xStart = x;
  record->yStart = 0;
  record->width = width;
  record->lines = 1;
  record->bits = 8;
  record->threshold = 128;
  record->filmAdapter = film ? 1 : 0;
  record->outputFormat = 1;
  record->condition = condition;

  par->record = record;
  // Keeps the parking length that set_scan_parameter would otherwise drop to 0.
  par->fbfx2 = 1;
  par->normalShift = 1;
  par->fbfx3 = path3 ? 1 : 0;
  par->lampOn = lamp ? 1 : 0;
  par->readByLine = 1;
  par->lightSource = film ? 1 : 0;
  par->stepMode = 0;  // quarter steps
  par->integration = 1.0f;
  par->shutterRed = par->shutterGreen = par->shutterBlue = 1.0f;
  par->ccdReduction = 1;
  return 1;
}

// Only for a par filled by one_line_scan_start: the scan's own pass record points into the
// session, which must not be disposed of.
void one_line_scan_end(PARAMETERSETTING* par) {
  if (!par->record) return;
  // The condition goes first, since its only pointer here lies in the record.
  DisposePtr(reinterpret_cast<Ptr>(par->record->condition));
  DisposePtr(reinterpret_cast<Ptr>(par->record));
  // Makes a second call harmless.
  par->record = nullptr;
}
