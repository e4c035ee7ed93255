// The preferences record: a snapshot of the preference settings, made by the
// advanced panel from the capability store when the preferences window
// opens, edited by the window and its sound pane, and handed back with
// "APre" when the window is accepted. It lives only in memory, in host order.
#pragma once

#include "core/base/ColorModes.h"
#include "core/device/ScanTypes.h"
#include "core/image/CMMProfInfo.h"
#include "platform/MacTypes.h"
#include "platform/files/Files.h"

// Bit 1 of changedMask: the window was accepted with OK. With it the
// receiver writes back every setting; with any bit, the two sound fields.
constexpr UInt32 kPrefsAcceptedWithOK = 2;

struct SPrefsData {
  Boolean isFilm;   // light path: transparency unit
  UInt32 filmType;  // 0 to 3
  EColorMode colorMode;
  Boolean colorDocument;       // "aCoD"
  UInt32 previewType;          // 0 to 2: "aPTA", "aPTC", "aPTN"
  Boolean autoToneAdjustment;  // "aATA"
  Boolean autoQuit;            // "aAuQ"
  UInt32 previewCropType;      // 0 to 2: "auTo", "aCRO", "aNON"
  Boolean whiteFrame;          // "Whit"
  UInt32 lampOffCount;         // 4 to 56 in steps of 4
  FSSpec tempFolder;           // "TmpF"
  Boolean lampOffSettable;
  Boolean filmAdapterUsable;
  Boolean applyHighBit;  // "pBit"
  UInt32 changedMask;
  Boolean finishSound;  // "FinS" of the sound pane
  FSSpec soundFile;     // "FinE"; an empty name names no file
  Boolean highBitSettable;
  Boolean silentModeSettable;
  EColorSetting colorSetting;  // 0 to 2: "aCSR", "aCSC", "NoCl"
  Boolean monitorMatching;     // "aMni"
  SCMMProfInfo sourceProfile;  // "aSou"
  SCMMProfInfo targetProfile;  // "aTar"
  Boolean colorLocked;         // disables every colour-setting control
  Boolean colorRestoration;
  Boolean silentMode;        // "SiCk"
  UInt32 thumbnailSizeType;  // 0 to 2: "BigB", "MedB", "SmaB"
};
static_assert(sizeof(EColorMode) == 4 && sizeof(EColorSetting) == 4,
              "the record's enumerations are 32-bit");
