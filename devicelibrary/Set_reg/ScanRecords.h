// The records a pass of the carriage is described by, and the library's own
// copies of them.
//
// Module state: the scan session record (below, defined in ScanRecords.cpp):
// ScanPar (the start record of the current scan), ScanCond (the library's
// scan condition), _par (the pass record, whose record field points to
// ScanPar once the registers have been initialised), the scan's set-up,
// start, line-reader and carriage state; one per process, not reentrant.
#pragma once

#include "platform/MacTypes.h"

struct _ScanCondition_;

// The start record of a scan.
struct _StartScan_ {
  UInt16 mode;  // low byte: 0 line art, 1 grey, 2 colour; high byte non-zero: silent
  UInt16 xResolution;
  UInt16 yResolution;
  UInt16 xStart;  // 2400-dpi units; replaced by the begin pixel at the resolution
  UInt16 yStart;  // added to the feed distance
  UInt16 width;   // pixels per line
  UInt16 lines;
  UInt16 bits;  // per channel
  UInt32 compress;
  UInt32 invert;
  UInt16 threshold;
  UInt32 filmAdapter;
  UInt16 filmType;  // 0 negative film, 2 the other film mode, 3 infrared pass
  UInt32 retry;
  UInt16 continuous;
  UInt16 calibrationLess;
  UInt16 outputFormat;  // 0 a scan, 1 a single-line measurement
  _ScanCondition_* condition;
};

// The scan condition: the auto-gain flag and 21 words numbered 2 to 22, word
// k + 2 holding word k of the auto-gain record (units of 1/4096).
struct _ScanCondition_ {
  UInt32 autoGain;
  UInt16 words[21];
  UInt16 reserved;

  UInt16& Word(int number) { return words[number - 2]; }
};
static_assert(sizeof(_ScanCondition_) == 48, "the scan condition is 48 bytes");

// The description of one pass of the carriage that reads lines.
struct PARAMETERSETTING {
  _StartScan_* record;
  UInt32 autoGoHome;
  UInt32 blackShading;
  UInt32 whiteShading;
  UInt32 firstGamma;
  UInt32 secondGamma;
  UInt32 fbfx2;  // clear: the parking length is forced to 0
  UInt32 spare;
  UInt16 feed;
  UInt16 skipLine;
  UInt32 normalShift;  // set by the line-time computation: the line has no dummy time
  UInt32 fbfx3;
  UInt32 lampOn;  // zero: all lamps off for the pass
  UInt32 readByLine;
  UInt32 lineOffset;
  UInt16 lightSource;  // 0 flatbed lamp, 3 infrared light, others the film adapter lamp
  UInt16 stepMode;     // 1 half steps, others quarter steps
  UInt32 lineTime;     // set by the line-time computation, in clock counts
  UInt32 waitForHome;
  float integration;  // the line period T, 1.0 normal
  float shutterRed;   // the channels' exposure times
  float shutterGreen;
  float shutterBlue;
  UInt32 ccdReduction;  // below 1200 dpi: the sensor's own reduction, half shift time
  UInt16 parkingLength;
};

// The scan session: the pass records, the set-up's transfer layout, the
// scan start's feed and exposure, the line reader's buffers and the
// carriage's bookkeeping of continuous series.
struct ScanSession {
  float Time_of_Integ = 0.0f;
  // The controller sends a colour line as three channel lines (1) or pixel by
  // pixel (0).
  UInt32 Scan_by_line = 0;
  // Bits per channel of the pass.
  UInt32 bits_per_pixel = 0;
  // Channels of the pass: 3 colour, 1 grey or line art.
  UInt32 channel_no = 0;
  // The motor runs in quarter steps (step mode 2), else half steps.
  UInt32 Quarter_step = 0;
  UInt32 fetchsize = 0;
  UInt32 imgbuf_addr = 0;
  // The carriage has been left at the film adapter's area.
  UInt32 CarriageAtFAU = 0;
  // Scans done in the current continuous series; non-zero suppresses the home
  // waits.
  UInt32 continue_count = 0;
  // The carriage position kept for continuous series; 0 when sent home.
  UInt16 carriage_position = 0;
  // The lock test need not run before the next scan start.
  UInt32 At_lock_check = 0;
  // One per channel, (D + 2) rows of 10600 entries: rows 0 to D the ring of
  // even half lines, row D + 1 the odd half of the line just read; null while
  // no 2400-dpi scan holds them.
  UInt16* IMG_R = nullptr;
  UInt16* IMG_G = nullptr;
  UInt16* IMG_B = nullptr;
  // The ring row that takes the next even half line.
  UInt16 line_cnt = 0;
  // Set by the scan start: the next 2400-dpi line first primes the ring.
  UInt32 FirstBlock_2400 = 0;
  // Lines delivered since the scan start.
  UInt16 scanned_line = 0;
  // The feed of the scan: home to its first line, in 2400-dpi lines.
  SInt32 y_feedlines = 0;
  // The channels' exposure factors of the scan.
  float Time_of_Shut_R = 0, Time_of_Shut_G = 0, Time_of_Shut_B = 0;
  // When the infrared light was set up: the tick count then.
  UInt32 MURL_timer = 0;
  // A silent 75-dpi flatbed scan runs at half the motor speed, reading every
  // second line.
  UInt32 slow_scan = 0;
  // The scan's transfer is compressed.
  UInt32 data_compress = 0;
  // Mode, horizontal resolution and bits of the last scan started.
  UInt16 pre_scanmode = 0, pre_resolution = 0, pre_bit = 0;
  _StartScan_ ScanPar = {};
  _ScanCondition_ ScanCond = {};
  PARAMETERSETTING _par = {};
  // The scan uses the sensor's analogue resolution reduction; with the second
  // flag every motor profile value is halved.
  UInt32 analog_reduce = 0;
  UInt32 analog_reduce_2time = 0;
  // The current scan runs in silent mode (slow, quiet feed).
  UInt32 _gSilentMode = 0;
  // The line time of the current pass in pixel-clock units.
  UInt32 scan_time = 0;
  // The current scan runs at 2400 dpi horizontally.
  UInt32 DPI_2400_scan = 0;
  // The scan's 1 MB line work buffer while a scan runs, else null.
  UInt8* temp_buf = nullptr;
};
ScanSession& Session();
