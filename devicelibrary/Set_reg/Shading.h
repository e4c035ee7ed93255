// Shading calibration: the calibration record that the scan start, the front
// end and the carriage read and set, and the shading buffers.
//
// Module state: the calibration record (below, defined in
// ShadingCalibration.cpp), one per process; not reentrant.
#pragma once

#include "platform/MacTypes.h"

// The calibration: the shading flags and data, the calibration block's
// reference positions, the masking table and what has been calibrated.
struct CalibrationState {
  // A calibration was asked for and no scan has started since.
  UInt32 WaitForDoCaliFlag = 0;
  // The first warm-up since initialisation is done, or the reference
  // positions are on file.
  UInt32 gBlackMarkDetectFlag = 0;
  // Shading data exist for the flatbed, the film lamp and the infrared light.
  UInt32 gBookShadingDataExist = 0;
  UInt32 gFAUShadingDataExist = 0;
  UInt32 gIRShadingDataExist = 0;
  // The calibration block: seven values, stored most significant byte first.
  UInt16 start_pixel = 0;          // first pixel of the glass area on the sensor line
  UInt16 home_to_lock_lineno = 0;  // home position to the carriage-lock position
  UInt16 home_to_glass_edge = 0;   // home position to the glass edge
  UInt16 xpa_x0 = 0;               // film adapter area origin
  UInt16 xpa_y0 = 0;
  // The last masking table received (nine 16-bit sign-and-magnitude values,
  // most significant byte first) and whether it waits to be used by a scan.
  UInt8 MaskTable[18] = {};
  UInt32 Download_masking = 0;
  // The current calibration runs at the optical resolution (2400 dpi): the
  // front-end settings it finds become the optical ones.
  UInt32 Optical_res_shading = 0;
  // The current calibration is of the infrared light.
  UInt32 MURL_Shading = 0;
  // The black data are being re-measured at the scan's own resolution.
  UInt32 RE_dark_shading = 0;
  // A calibration run started since the last scan start: a cancel then only
  // releases the carriage.
  UInt32 In_calibration = 0;
  // Calibration is skipped for the next scan; set at the end of a scan.
  UInt32 Skip_calibration = 0;
  // The shading data in use are 2400-dpi data.
  UInt32 DPI_2400_Shading = 0;
  // Cleared when a calibration starts; set by the scan start for an infrared
  // pass.
  UInt32 MURL_Scanning = 0;
  // The film lamp's shading was measured since the library was loaded.
  UInt32 FAU_calibrated = 0;
  // The black data are smoothed for an auto-gain film scan's dark re-shading.
  UInt32 BK_smooth = 0;
  // The scan's three channel exposure times are equal (1 at load).
  UInt32 gIsOneTG = 1;
  // Bytes of the last shading table computed.
  UInt32 shading_table_length = 0;
  // Shading data, host order, channel by channel (value c x n + p belongs to
  // channel c and sensor position p): visible white and black, infrared white
  // and black; 128000 bytes each while a calibration at 2400 dpi or a scan
  // start holds them, else null.
  UInt16* SWhiteData = nullptr;
  UInt16* SBlackData = nullptr;
  UInt16* IRWhiteData = nullptr;
  UInt16* IRBlackData = nullptr;
};
CalibrationState& Calibration();

// The rest of the shading state (defined in ShadingCalibration.cpp): one
// copy per process, not reentrant.

// Values of a 2400-dpi shading table per channel; a shading file holds three
// channels of white then three of black, 16 bits least significant byte
// first.
constexpr UInt32 kShadingValues = 21200;
constexpr long kShadingFileBytes = 254400;

// The four buffers; 1, or 0 with 152 (none kept).
int AllocateShadingMemory();
int FreeShadingMemory();

// A calibration run (kind 0 flatbed, 1 film lamp, any other the infrared
// light) at 2400, 1200 or 600 dpi: measures white and black, computes and
// sends the table, and at 2400 dpi writes the shading file. 1 when
// calibrated; at once within a continuous series.
int si_GetOpticalResShading(unsigned char kind, unsigned short resolution);
// The same in silent mode or not.
int si_GetOpticalResShadingEx(unsigned char kind, unsigned short resolution, unsigned char silent);

// Measures at the light and resolution of the current calibration.
int si_GetWhiteShadingData(unsigned short* out);
int si_GetBlackShadingData(unsigned short* out);
// 20 lines of 16-bit colour over the calibration strip, lit (white) or dark
// (black), at the resolution's n values per channel (21200, 10600 or 5300):
// out receives 3 x n values. White is each sample's mean without the two
// highest and lowest, black the plain mean, then smoothed. 1, or 0 with the
// status set (127 without buffers).
int get_white_shading(unsigned short kind, unsigned short resolution, unsigned short* out);
int get_black_shading(unsigned short kind, unsigned short resolution, unsigned short* out);
// The black smoothing's thresholds, adds and offsets per channel and whether
// it is on, for the light kind and whether the exposure times are equal.
int GetBKSmooth(int thresholds[3], int adds[3], int offsets[3], int* smooth, unsigned short kind,
                int oneTG);
// Smooths n values of each channel of black in place: a running mean of up
// to 100 values (2400 dpi: even and odd positions apart), kept only where it
// stays within the threshold, then the offset added, held within 0..65535.
void SmoothBlack(unsigned short* black, UInt32 n, bool twoPhases, const int thresholds[3],
                 const int adds[3], const int offsets[3]);

// The controller's shading table from white and black: per sensor position
// the three gains (0x8000 = 1.0) and the three black levels, 16-bit most
// significant byte first, 42 records to a 512-byte page. 1.
int si_CalculateShadingData(unsigned short* white, unsigned short* black, unsigned char* out);
// The table for a scan at the resolution from the stored 2400-dpi data, sent
// to the scanner. 1, or 0 with the status set (152 without buffers).
int CalculateShadingData(unsigned short resolution);
// Sends a table to scanner memory address 0. 1, or 0 with 155.
int si_DownloadShadingData(unsigned char* table, unsigned long bytes);

// The lamp a calibration of "TKQ5316.shd" was made under.
enum ShadingLamp : int { kShadingLampUnknown = -1, kShadingLampFlatbed = 0, kShadingLampFilm = 1 };

// Writes a shading file afresh (the white and black tables of 63600 values).
// "TKQ5316.shd" serves the flatbed and the film lamp: once its data are
// written whole, the lamp it was made under (the film lamp while XPA_scan is
// set) goes to its sidecar "TKQ5316.shd.lamp". 1; 0 with 252 when it cannot
// be created or opened.
int write_shading_file(const char* name, unsigned short* white, unsigned short* black);
// Reads the shading file of the current light into the shading buffers:
// "TKQ5316I.shd" for the infrared pass, else "TKQ5316.shd", which must have
// been made under the current lamp. 1; 0 with 252 when the file is missing,
// not 254,400 bytes, unreadable or of the other lamp.
int read_shading_data();
// Reads "TKQ5316.shd" into the visible buffers for the lamp. As above.
int ReadVisibleShading(ShadingLamp lamp);
// The lamp "TKQ5316.shd" holds a calibration of: unknown when the file or its
// sidecar is missing or the file is not whole.
ShadingLamp StoredShadingLamp();
// "TKQ5316I.shd" is there and whole.
bool InfraredShadingOnFile();
