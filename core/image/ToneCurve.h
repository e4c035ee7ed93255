// The tone-curve mathematics: one double-precision curve per channel, built
// in a fixed order (gamma, grey balance, black/middle/white points, the
// user's level tables, brightness and contrast, balance) and rounded only
// at the end. Each step works in place on a curve of N values between 0 and
// N - 1.
//
// Module state: MakeToneCurve's three working curves, MakeGammaCurve's shadow
// table and the spline's work arrays are static, so none of these functions
// is reentrant: one computation at a time (the main thread or the
// cooperative scan thread, which does not yield inside one).
#pragma once

#include "platform/MacTypes.h"

// The request: points on the 0 to N - 1 scale; master, red, green, blue.
struct tagMAKETONEPARAM {
  UInt32 levels;        // N, at most 65,536
  UInt32 outputLevels;  // the result is scaled by outputLevels / N
  UInt8 reverse;        // 1: the result is stored in reverse order
  UInt32 black[4];
  UInt32 middle[4];
  UInt32 white[4];
  UInt32 grayBalance[4];  // red, green, blue used
  UInt8 brightness[4];    // 128 neutral
  UInt8 contrast[4];      // 128 neutral
  UInt8 balance[4];       // 128 neutral; red, green, blue used
  double gamma[4];        // 1.0 neutral; kept in double so 1.8 is exactly the soft-gamma 1.8
};

// One entry per level: level tables in, curves out.
struct tagMRGBSETD {
  UInt32 master;
  UInt32 red;
  UInt32 green;
  UInt32 blue;
};

// The shadow-segment points of the gamma curve, on the 16-bit scale: at
// least 2 and at most 15.
struct KunekuneData {
  UInt32 count;
  SInt32 x[15];
  SInt32 y[15];
};

constexpr UInt32 kMaxToneLevels = 65536;

// The whole computation; writes the red, green and blue columns of result
// (N entries) and leaves its master column alone. levels must be 2 to
// 65,536.
void MakeToneCurve(const UInt8* unused, const tagMAKETONEPARAM* param, const tagMRGBSETD* levels,
                   tagMRGBSETD* result, const KunekuneData& winding);

// Gamma 1/gamma: gammas above 1 follow the winding points below the
// second-to-last one (scaled to N levels), and the power curve above.
void MakeGammaCurve(double* curve, double gamma, UInt32 levels, const KunekuneData& winding);
void AdjustGBToneCurve(double* curve, UInt32 channel, UInt32 average, UInt32 levels);
// Identity unless black < middle < white.
void MakeBlackMidWhiteCurve(double* curve, UInt32 black, UInt32 middle, UInt32 white, UInt32 levels,
                            const KunekuneData& winding);
void MakeBrightnessCurve(double* curve, UInt8 brightness, UInt32 levels);
void MakeContrastCurve(double* curve, UInt8 contrast, UInt32 levels);
void MakeBalanceCurve(double* curve, UInt8 balance, UInt32 levels);

// Status codes of Calc_Tone_Table_Gamma.
enum : UInt32 {
  kToneTableOk = 0,
  kToneTableFewLevels = 16,      // fewer than 2 input levels
  kToneTableInputRange = 32,     // an input level not below the input levels
  kToneTableOutputRange = 33,    // an output level not below them
  kToneTableNotIncreasing = 34,  // input levels not increasing
  kToneTableFewPoints = 48,      // fewer than 2 points
  kToneTableFewEntries = 64,     // fewer than 2 output entries
};

// A table of outputEntries values through the points (pairs input, output):
// straight between two points, a natural cubic spline through more. On any
// non-zero status the table is not written.
UInt32 Calc_Tone_Table_Gamma(UInt32 inputLevels, UInt8 count, const UInt32* points,
                             UInt32 outputEntries, UInt32* table);
// The natural cubic spline: z receives one sixth of each second derivative;
// spline_Gamma evaluates it at t.
void maketable_Gamma(UInt8 count, const double* x, const double* y, double* z);
double spline_Gamma(UInt8 count, double t, const double* x, const double* y, const double* z);
