// The gamma set handed to the scanner object before a scan, and the hooks
// of the scan parameters.
#pragma once

#include "core/device/CScanner.h"
#include "platform/MacTypes.h"

// Cleared before it is filled. Each table has 65,536 16-bit entries; null
// pointers stand for none.
struct GammaInfo {
  UInt16* userGamma[3];      // red, green, blue: the user's curves
  UInt16* autoToneGamma[3];  // applied before the user's curves
  double monitorGamma;
  UInt8 alternative;  // the parameter database's alternative tables are in use
};

// The record of hooks 10006 (preview) and 10007 (final scan): an attachment
// that takes one over points param at its own parameters and gives the
// resolution pair (0, 0: the scanner object works it out).
struct SScanParamHook {
  SScanParam* param;
  UInt32 xResolution;
  UInt32 yResolution;
};

enum : SInt32 {
  kHookPreviewScanParam = 10006,
  kHookFinalScanParam = 10007,
  kHookScanWidth = 10016,
};

// The first-gamma and base-gamma kinds of the parameter database.
constexpr UInt32 kGammaTableEntries = 65536;
