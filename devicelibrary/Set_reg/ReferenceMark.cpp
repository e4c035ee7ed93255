// The reference mark at the home end and the reference file.

#include "devicelibrary/Set_reg/ReferenceMark.h"

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/ImageStream.h"
#include "devicelibrary/Set_reg/LibraryFiles.h"
#include "devicelibrary/Set_reg/LineAlignment.h"
#include "devicelibrary/Set_reg/LineTiming.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/MotorTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/ScanSetup.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/folders/Folders.h"
#include "platform/memory/Memory.h"

namespace {

constexpr const char* kReferenceFile = "TKQ5316w.shd";
constexpr long kReferenceBytes = 10;

constexpr UInt16 kLines = 200;
constexpr UInt16 kPixels = 230;
constexpr UInt8 kMarkGain = 179;  // a gain of 2.0
constexpr UInt16 kNoMarkStartPixel = 256;
constexpr UInt16 kNoMarkGlassEdge = 0x966;

// The border width W and the line L where it turns bright; false when the
// image shows no mark.
bool FindMark(const UInt8* image, UInt32* w, UInt32* l) {
  const UInt8* line0 = image;
  UInt32 m = 0;
  for (UInt32 p = 0; p < kPixels; ++p) m = line0[p] > m ? line0[p] : m;
  const UInt32 t = m / 3;
  UInt32 s = 0;
  for (UInt32 line = 1; line <= 4; ++line) {
    const UInt8* row = image + line * kPixels;
    UInt32 count = 0;
    while (count < kPixels && row[count] <= t) ++count;
    s += count;
  }
  *w = s / 4;
  if (*w < 2 || m < 40) return false;
  const UInt32 half = *w / 2;
  UInt32 bright = 0;
  for (UInt32 line = 5; line < 5 + 184; ++line) {
    const UInt8* row = image + line * kPixels;
    UInt32 sum = 0;
    for (UInt32 p = half - 1; p <= *w - 1; ++p) sum += row[p];
    bright = sum / half > t ? bright + 1 : 0;
    if (bright == 4) {
      *l = line;
      return true;
    }
  }
  return false;
}

void WriteReferenceFile() {
  const UInt16 values[5] = {Calibration().home_to_lock_lineno, Calibration().home_to_glass_edge,
                            Calibration().xpa_x0, Calibration().start_pixel, Calibration().xpa_y0};
  UInt8 bytes[kReferenceBytes];
  for (int k = 0; k < 5; ++k) {
    bytes[2 * k] = UInt8(values[k] >> 8);
    bytes[2 * k + 1] = UInt8(values[k]);
  }
  // Best effort, as before: without the file the mark is looked for again.
  const UInt32 status = si_gErrorCode;
  WriteDriverFile(kReferenceFile, bytes, kReferenceBytes);
  si_gErrorCode = status;
}

}  // namespace

void detect_black_mark() {
  auto* image = reinterpret_cast<UInt8*>(NewPtrClear(Size(kLines) * 1000));
  auto* block = reinterpret_cast<UInt8*>(NewPtr(65536));
  if (!image || !block) {
    DisposePtr(reinterpret_cast<Ptr>(image));
    DisposePtr(reinterpret_cast<Ptr>(block));
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return;
  }
  read_ini();

  // A request lost anywhere in the set-up leaves the strip unreliable too.
  const UInt32 faults = DeviceFaultCount();
  PARAMETERSETTING par;
  bool read = false;
  if (one_line_scan_start(0, kPixels, 0, 1, 0, &par)) {
    _StartScan_* r = par.record;
    r->mode = kColourGrey;
    r->xResolution = 300;
    r->yResolution = 600;
    r->lines = kLines;
    r->width = kPixels;
    par.autoGoHome = 1;
    par.waitForHome = 0;
    par.fbfx2 = 0;  // no parking table
    par.stepMode = 1;

    set_default_gain();
    set_matrix_table();
    set_fetch_optical_black_p06(0);
    set_HERCS_p06(0);
    set_Gfilter_p05();
    build_short_gohome_motor();
    for (UInt8 c = 0; c < 3; ++c) set_AFE_addr_data_p25_p26(UInt8(kAfeGainRed + c), kMarkGain);
    Session().channel_no = 1;

    Session().scan_time = calc_img_line_info(&par);
    set_scan_parameter(&par);
    Session().ScanPar.mode = r->mode;
    Session().ScanPar.compress = r->compress;
    Session().ScanPar.width = r->width;
    Session().ScanPar.xResolution = r->xResolution;
    Session().ScanPar.yResolution = r->yResolution;
    Session().ScanPar.bits = r->bits;

    const UInt32 before = si_gErrorCode;
    set_scan_p02(1);
    set_RAM_buffer_p24();
    read_image(kLines, image, block);
    // A strip that could not be read is analysed all the same (its missing
    // lines dark), but its positions are not kept in the file.
    read = before == 0 && si_gErrorCode == 0 && DeviceFaultCount() == faults;
    set_scan_p02(0);
    one_line_scan_end(&par);
  }

  UInt32 w = 0, l = 0;
  if (FindMark(image, &w, &l)) {
    Calibration().start_pixel = UInt16(4 * w + 104);
    Calibration().home_to_glass_edge = UInt16(8 * l + 2070);
  } else {
    Calibration().start_pixel = kNoMarkStartPixel;
    Calibration().home_to_glass_edge = kNoMarkGlassEdge;
  }
  Calibration().home_to_lock_lineno = 0;
  Calibration().xpa_y0 = UInt16(Calibration().home_to_glass_edge + 5358);
  Calibration().xpa_x0 = UInt16(Calibration().start_pixel + 3384);
  Session().scanned_line = 0;
  write_ini();
  if (read) WriteReferenceFile();

  DisposePtr(reinterpret_cast<Ptr>(image));
  DisposePtr(reinterpret_cast<Ptr>(block));
}

void get_ref_position() {
  FSSpec file = {};
  const OSErr err = DriverFile(kCreateFolder, kReferenceFile, &file);
  if (err != noErr && err != fnfErr) {
    // No folder to keep the file in: the mark's positions stand.
    detect_black_mark();
    write_ini();
    return;
  }
  if (err == fnfErr) detect_black_mark();
  SInt16 refNum;
  UInt8 bytes[kReferenceBytes] = {};
  long count = kReferenceBytes;
  bool loaded = false;
  if (FSpOpenDF(&file, fsRdPerm, &refNum) == noErr) {
    loaded = FSRead(refNum, &count, bytes) == noErr && count == kReferenceBytes;
    FSClose(refNum);
  }
  if (loaded) {
    UInt16 v[5];
    for (int k = 0; k < 5; ++k) v[k] = UInt16(bytes[2 * k] << 8 | bytes[2 * k + 1]);
    Calibration().home_to_lock_lineno = v[0];
    Calibration().home_to_glass_edge = v[1];
    Calibration().xpa_x0 = v[2];
    Calibration().start_pixel = v[3];
    Calibration().xpa_y0 = v[4];
  } else {
    // Missing, unreadable or short: the mark once more; those positions stand.
    detect_black_mark();
  }
  write_ini();
}
