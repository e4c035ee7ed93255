// The analogue front end (offsets and gains per channel, programmed through
// registers 0x25/0x26), the sensor timing, the line statistics, and the
// offset and gain calibrations that rest on them.
//
// Module state: the front-end record (below, defined in AfeCalibration.cpp),
// one per process; not reentrant.
#pragma once

#include "devicelibrary/Set_reg/ScanRecords.h"
#include "platform/MacTypes.h"

// Front-end registers.
enum : UInt8 {
  kAfeOffsetRed = 0x20,  // green 0x21, blue 0x22
  kAfeGainRed = 0x28,    // green 0x29, blue 0x2A
};

// The offsets and gains the front-end calibrations found, kept until the
// next calibration of the same kind.
struct FrontEndCalibration {
  UInt8 offset_R = 0, offset_G = 0, offset_B = 0;
  UInt8 Opt_offset_R = 0, Opt_offset_G = 0, Opt_offset_B = 0;
  UInt8 Opt_gain_R = 0, Opt_gain_G = 0, Opt_gain_B = 0;
  UInt8 MURL_offset_R = 0, MURL_offset_G = 0, MURL_offset_B = 0;
  UInt8 MURL_gain_R = 0, MURL_gain_G = 0, MURL_gain_B = 0;
  float _Gain_R = 0, _Gain_G = 0, _Gain_B = 0;
  float scale_pos_R = 0, scale_pos_G = 0, scale_pos_B = 0, scale_pos_Rx = 0, scale_pos_Gx = 0,
        scale_pos_Bx = 0;
  float GainMin = 0;
  float scale_neg_R = 0, scale_neg_G = 0, scale_neg_B = 0, scale_neg_Rx = 0, scale_neg_Gx = 0,
        scale_neg_Bx = 0;
  UInt8 Gain_R_Neg = 0, Gain_G_Neg = 0, Gain_B_Neg = 0;
};
FrontEndCalibration& FrontEndValues();

// The code of an analogue gain G (code = 283 - 208 / G, so 75 is 1.0): 75
// below 1.0, 255 from 7.4 on, and 255 for a gain that is no number (a dark
// line's).
UInt8 GainCode(float gain);

// Front-end defaults: register 4, 1, 2, 3, the three offsets (128), the three
// gain codes (75). The last write's result.
int set_default_gain();
// Digital gain 1024 for each channel.
int set_default_digital_gain();
// The default words of a scan condition.
void init_gain(_ScanCondition_* condition);
// The driver's gains (words 8 to 10 of the library's scan condition, 4096 =
// 1.0) into the front end.
int download_gain();
// The offsets and gains found at the optical resolution into the front end.
int set_optical_gain_offset();

// Writes registers 0x52 to 0x55 in this order: reset start, reset end, clamp
// start, clamp end. The last write's result.
int set_CCD_timming(unsigned char resetStart, unsigned char resetEnd, unsigned char clampStart,
                    unsigned char clampEnd);
// The sensor mode's front-end set-up and timing (mode 1 or any other).
int Tamsu_CCD_setting(unsigned char mode);

// Reads one line of the programmed pass and its extremes per channel (16-bit
// values when wide is non-zero, else the high bytes). The last value read;
// when no line comes within the wait's bound: WaitForLine's status, every
// value 0.
unsigned short get_min_max_value(unsigned short* maxR, unsigned short* maxG, unsigned short* maxB,
                                 unsigned short* minR, unsigned short* minG, unsigned short* minB,
                                 unsigned char wide);
// Waits, with reading started, until the output buffer or (any of them) the
// memory holds a line, at most kLineWaitMs; stopWhenIdle also ends the wait
// when the controller stops scanning. False after the bound: 155 when the
// controller has dropped the connection, else 176 (a stalled pass).
bool WaitForLine(bool alsoMemory, bool stopWhenIdle);
constexpr UInt32 kLineWaitMs = 10000;

// Offset calibration over the sensor's optical-black pixels: each channel's
// black level brought within 256 of 2048. 1; 0 when its pass cannot be set
// up (127) or its lines stop coming (155).
int AFEOffset(unsigned short resolution);
// Gain calibration of the light kind (0 flatbed, 1 and 2 film lamp, 3
// infrared) on a white line. True when calibrated; else the status says why
// (178 a dark line, 176 or 155 the carriage, 127 no pass).
int AFEGain(unsigned short kind, unsigned short resolution);
// The flatbed lamp's largest PWM (at most 800) whose brightest pixels stay at
// or below 200; writes the calibration block.
void Lamp_PWM_adjust();
