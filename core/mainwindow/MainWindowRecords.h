// The records of the scanning window: what it keeps in the settings file and
// the preview file, what it hands with a film-frame scan, one film frame as
// the thumbnail grids hold it, and the flags of the control update.
#pragma once

#include <cstddef>

#include "core/base/CImageValue.h"
#include "core/tone/ToneInfo.h"
#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"
#include "platform/files/Files.h"

class CImage;
class CImageView;

#pragma pack(push, 4)

// The window settings, resource "uInf" id 0. Big-endian in the file except
// the light path and the film type, which are little-endian and never taken
// from the file; each 64-bit item id is two 32-bit words, low word first.
struct SUiInfo {
  static constexpr UInt32 kVersion = 162;

  UInt32 version;
  UInt8 notJapanese;  // 1 when the interface language is not "Japanese"
  UInt8 pad1[3];
  UInt32 advancedMode;
  UInt32 advancedRulers;
  Rect bounds;          // the main window, global
  double crop[4];       // top, left, bottom, right
  FSSpec lastToneFile;  // 70 bytes
  UInt8 pad2[2];
  UInt32 savedScale;     // first + 65,536 x second
  UInt32 lightPath;      // little-endian
  UInt32 filmType;       // little-endian
  SInt32 capsArea[4];    // frame-detection area, top, left, bottom, right
  UInt32 removeDust[3];  // slot 0, slot 1, current slot
  UInt32 gercC[3];
  UInt32 gercG[3];
  UInt32 advPurposeItemID[2];
  UInt32 advOutputItemID[2];
  UInt32 savedOutputItemID;
  UInt8 savedSwapMode;
  UInt8 savedSwapPad[3];
  UInt8 resetOutputSize;
  UInt8 pad3[3];
  SToneInfo toneInfo;              // in the byte order of a tone file
  SInt32 toneWindowPos[6][2];      // horizontal, vertical; windows 1003 1004 1005 1006 1008 1007
  UInt8 toneViewExpanded[2];       // windows 1003 and 1004
  UInt16 sectionExpanded[3];       // "Vie3", "Vie4", "Vie5"
  UInt8 toneWindowShown[6];
  UInt8 infoAlwaysOnTop;
  UInt8 pad4;
  SInt16 infoLeft;
  SInt16 infoTop;
};
static_assert(sizeof(SUiInfo) == 732, "window settings record");
static_assert(offsetof(SUiInfo, notJapanese) == 4);
static_assert(offsetof(SUiInfo, advancedMode) == 8);
static_assert(offsetof(SUiInfo, advancedRulers) == 12);
static_assert(offsetof(SUiInfo, bounds) == 16);
static_assert(offsetof(SUiInfo, crop) == 24);
static_assert(offsetof(SUiInfo, lastToneFile) == 56);
static_assert(offsetof(SUiInfo, savedScale) == 128);
static_assert(offsetof(SUiInfo, lightPath) == 132);
static_assert(offsetof(SUiInfo, filmType) == 136);
static_assert(offsetof(SUiInfo, capsArea) == 140);
static_assert(offsetof(SUiInfo, removeDust) == 156);
static_assert(offsetof(SUiInfo, gercC) == 168);
static_assert(offsetof(SUiInfo, gercG) == 180);
static_assert(offsetof(SUiInfo, advPurposeItemID) == 192);
static_assert(offsetof(SUiInfo, advOutputItemID) == 200);
static_assert(offsetof(SUiInfo, savedOutputItemID) == 208);
static_assert(offsetof(SUiInfo, savedSwapMode) == 212);
static_assert(offsetof(SUiInfo, resetOutputSize) == 216);
static_assert(offsetof(SUiInfo, toneInfo) == 220);
static_assert(offsetof(SUiInfo, toneWindowPos) == 664);
static_assert(offsetof(SUiInfo, toneViewExpanded) == 712);
static_assert(offsetof(SUiInfo, sectionExpanded) == 714);
static_assert(offsetof(SUiInfo, toneWindowShown) == 720);
static_assert(offsetof(SUiInfo, infoAlwaysOnTop) == 726);
static_assert(offsetof(SUiInfo, infoLeft) == 728);
static_assert(offsetof(SUiInfo, infoTop) == 730);

// The head of a preview file; the flattened images follow it.
struct SPrevData {
  static constexpr UInt32 kVersion = 8;

  UInt32 version;
  double frameLeft;
  double frameTop;
  double frameWidth;
  double frameHeight;
  UInt32 reserved1;
  SInt16 toneChannel;
  UInt8 zoomMode;
  UInt8 reserved2;
  double zoomCrop[4];  // top, left, bottom, right
  UInt8 reserve[256];  // the window's reserve data: three 32-bit words used
  UInt32 imageCount;
  UInt8 leadingImage;
  UInt8 multiCrop;
  UInt8 reserved3[2];
};
static_assert(sizeof(SPrevData) == 340, "preview file head");
static_assert(offsetof(SPrevData, frameLeft) == 4);
static_assert(offsetof(SPrevData, frameTop) == 12);
static_assert(offsetof(SPrevData, frameWidth) == 20);
static_assert(offsetof(SPrevData, frameHeight) == 28);
static_assert(offsetof(SPrevData, toneChannel) == 40);
static_assert(offsetof(SPrevData, zoomMode) == 42);
static_assert(offsetof(SPrevData, zoomCrop) == 44);
static_assert(offsetof(SPrevData, reserve) == 76);
static_assert(offsetof(SPrevData, imageCount) == 332);
static_assert(offsetof(SPrevData, leadingImage) == 336);
static_assert(offsetof(SPrevData, multiCrop) == 337);

#pragma pack(pop)

// One ticked film frame of a film-frame scan; the image is not owned.
struct SFMultiInfo {
  CImage* image = nullptr;
  CImageValue width;
  CImageValue height;
  double monitorGamma[4] = {0, 0, 0, 0};  // master, red, green, blue
  UInt8 freeCrop = 0;
};

// The parameter of the film "MlCp" command: the receiver copies the list.
struct SThumbnailScanParam {
  TArray<SFMultiInfo> frames;
};

// The output-size item and its width/height swap, kept across a purpose
// change.
struct SSavedSwapMode {
  UInt32 itemID = 0;
  UInt8 swap = 0;
  UInt8 pad[3] = {0, 0, 0};
};
static_assert(sizeof(SSavedSwapMode) == 8);

// Which controls the control update leaves usable: a set bit enables. Each
// flag is a mask of its word.
struct ControlFlag {
  enum Word0 : UInt32 { imageArea = 0x1, clearButton = 0x2, zoomButton = 0x4, scanButton = 0x8 };
  enum Word1 : UInt32 {
    multipleCrop = 0x1,
    resetMultipleCrop = 0x2,
    units = 0x4,
    keepProportions = 0x8,
    sizeFields = 0x10,
    scale = 0x20,
    colorMode = 0x40,
    outputSize = 0x40000,
    swapAspect = 0x80000,
    scaleValue = 0x100000,
  };
  enum Word2 : UInt32 {
    colorRestoration = 0x1,
    grainCorrection = 0x2,
    dustRemoval = 0x4,
    descreen = 0x20,
    unsharpMask = 0x40,
    exposurePanel = 0x80,
    exposureSetting = 0x100,
    autoExposure = 0x200,
    highQuality = 0x400,
    saveExposure = 0x4000,
    resetExposure = 0x8000,
  };
  enum Word3 : UInt32 {
    autoTone = 0x2,
    pointTools = 0x10,
    toneWindowButtons = 0x20,
    grayBalance = 0x40,
  };
  enum Word4 : UInt32 {
    cropTool = 0x1,
    moveTool = 0x2,
    zoomTool = 0x4,
    autoCrop = 0x8,
    negaPosi = 0x10,
    mirror = 0x20,
    rotate90 = 0x40,
    rotate270 = 0x80,
    ruler = 0x100,
  };

  UInt32 words[5] = {0, 0, 0, 0, 0};
};
static_assert(sizeof(ControlFlag) == 20);
