// The small enumerations of the scanner interface and of the settings the
// scanner is handed.
#pragma once

#include "platform/MacTypes.h"

// Film dust removal (0x8012): the strengths 0 to 2, or off.
enum ERemoveDust : SInt32 {
  kRemoveDustLow = 0,
  kRemoveDustMiddle = 1,
  kRemoveDustHigh = 2,
  kRemoveDustOff = 3,
};

// Grain correction level: off, then the levels 1 to 3.
enum EGercG : SInt32 { kGercGOff = 0, kGercGLow = 1, kGercGMiddle = 2, kGercGHigh = 3 };

// The colour setting (0x8013).
enum EColorSetting : SInt32 {
  kColorSettingAutoTone = 0,   // tone corrections with automatic tone
  kColorSettingColorSync = 1,  // colour matching
  kColorSettingUserOnly = 2,   // the user's curves only
};

// Which profile of the scanner a call means.
enum EProfileType : SInt32 { kProfileSource = 0, kProfileDestination = 1 };

// The fields of the device-type resource "VXtp" 128 (see its resource text
// for this model's values and what each field means to its readers).
enum EDeviceType : SInt32 {
  kDeviceTypeValue = 0,  // the 32-bit value at the start
  kDeviceField1 = 1,
  kDeviceField2 = 2,
  kDeviceField3 = 3,
  kDeviceField4 = 4,
  kDeviceField5 = 5,
  kDeviceField6 = 6,
  kDeviceField7 = 7,
  kDeviceField8 = 8,
};

// How the scanner is connected: 0 a USB 1 link, 1 a faster one.
enum EInterfaceMode : SInt32 { kInterfaceUSB1 = 0, kInterfaceUSB2 = 1 };

// The default resolution lists (see the table beside CScanner::GetDPI).
enum EDefaultResMode : SInt32 {
  kResPreview = 0,
  kResMultiCrop = 2,
  kResScaleLimit = 5,
  kResScaleUpperLimit = 6,
  kResMultiCropLimit = 7,
  kResImageScaleLimit = 8,
  kResPhysicalSize = 10,
  kResRulerLimit = 16,
  kResValidOutput = 17,
  kResFilmMultiScanLimit = 18,
  kResCustomSizeSource = 19,
};

// The crop size limits.
enum ECropMode : SInt32 {
  kCropSmallest = 0,
  kCropLargest = 1,
  kOutputSmallest = 2,
  kOutputLargest = 3,
};
