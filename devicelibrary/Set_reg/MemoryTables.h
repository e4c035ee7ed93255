// The tables and small blocks the library keeps in the scanner memory: the
// memory map, the calibration block, the lamps' warm-up flags, the two gamma
// stages, the colour matrix and the division of the memory for a scan.
//
// Module state: none of its own. The calibration values and the kept masking
// table are the calibration record's (Shading.h), the lamps' PWM values and
// warm-up flags the light source's (Lamps.h). The scanner's copy of the block
// and the flags outlives a closed connection until the scanner is switched
// off.
#pragma once

#include "platform/MacTypes.h"

// The scanner memory map (addresses as the block transfers take them).
enum : UInt32 {
  kShadingTableAddress = 0x000000,  // sent with transfer kind 1
  kGoHomeTableAddress = 0x800000,   // 4 bytes per entry
  kParkingTableAddress = 0x802000,  // 4 bytes per entry
  kCalibrationBlockAddress = 0x803E00,
  kWarmUpFlagsAddress = 0x803F00,
  kScanTableAddress = 0x804000,     // 4 bytes per entry
  kSecondGammaAddress1 = 0x808000,  // red
  kSecondGammaAddress2 = 0x810000,  // green, and the single table of a one-channel scan
  kSecondGammaAddress3 = 0x818000,  // blue
  kFirstGammaAddress1 = 0x820000,
  kFirstGammaAddress2 = 0x840000,
  kFirstGammaAddress3 = 0x860000,
};

// Calibration block. write_ini leaves 127 (no work buffer) or 155; read_ini
// leaves 127 (values unchanged) or 155 (values 0).
void write_ini();
void read_ini();
// Warm-up flags. read_warmup: both false without reading the memory while the
// state marker shows a scanner just switched on; a failed read leaves 155 and
// both false.
void write_warmup();
void read_warmup();

// Identity tables into every channel of the stage. 1 when loaded; else 0
// with 152 (no buffer) or the transfer's status, error indication on.
int si_InitializeFirstGamma();
int si_InitializeSecondGamma();
// A caller's table of 16-bit host-order entries (bytes / 2 of them) to the
// channel's address: 1, 2, 3 red, green, blue; 0 the single table of a
// one-channel scan, in green's place. The second stage keeps every fourth
// entry. 1 when sent; 0 with 152 (no buffer), 155 (transfer) or 151 (a
// channel with no address).
int si_DownloadFirstGamma(unsigned char* table, unsigned char channel, unsigned long bytes);
int si_DownloadSecondGamma(unsigned char* table, unsigned char channel, unsigned long bytes);
// The same as a status: 0, 155 when the transfer failed, else 175.
UInt32 DownloadFirstGamma(unsigned char* table, unsigned char channel, unsigned long bytes);
UInt32 DownloadSecondGamma(unsigned char* table, unsigned char channel, unsigned long bytes);

// Keeps the 18-byte table as MaskTable and marks it waiting; sends nothing.
int si_DownLoadMaskingTable(unsigned char* table);
UInt32 DownLoadMaskingTable(unsigned char* table);
// Loads the table into the controller's coefficient registers (two's
// complement in the upper 10 bits, 0x2000 = 1.0), column by column. 1.
int SendMaskingTable(unsigned char* table);
// Loads the identity matrix. The last write's result.
int set_matrix_table();

// Divides the scanner memory for the coming pass of w pixels per line (the
// line offset n of the set-up in the formula), from the pass's transfer
// layout, bits and channels as the scan set-up left them. The last write's
// result; a width or channel line of 0 bytes writes nothing and leaves 151.
int set_RAM_segment(unsigned short w, unsigned char n);
