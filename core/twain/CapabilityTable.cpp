// The descriptor table: every capability the store holds, in registration
// order, with its container, item type, initial value, read-only flag and
// handler. Fixed-point records are computed once when the library loads.
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwHelper.h"

namespace {

// --- one values of at most 4 bytes -----------------------------------------
const TW_UINT32 sAutofeed = 0;
const TW_UINT32 sDeviceOnLine = 1;
const TW_UINT32 sClearPage = 0;
const TW_UINT32 sDuplexEnabled = 0;
const TW_UINT32 sDuplex = 1;
const TW_UINT32 sFeederAlignment = 0;
const TW_UINT32 sFeederEnables = 0;
const TW_UINT32 sFeederLoaded = 1;
const TW_UINT32 sFeederOrder = 0;
const TW_UINT32 sFeedPage = 0;
const TW_UINT32 sRewindPage = 0;
const TW_UINT32 sIndicator = 1;
const TW_UINT32 sPaperDetectable = 0;
const TW_UINT32 sXferCount = 0xFFFFFFFF;  // -1: as many images as the user scans
const TW_UINT32 sUiControllable = 1;
const TW_UINT32 sExposureTime = ff_(0);
const TW_UINT32 sFlushUsed = 0;
const TW_UINT32 sBitOder = 0;
const TW_UINT32 sCompression = 0;
const TW_UINT32 sGamma = ff_(1.8f);
const TW_UINT32 sLampState = 1;
const TW_UINT32 sAutoBright = 1;
const TW_UINT32 sMaxFrames = 1;
const TW_UINT32 sMinimumWidth = ff_(0);
const TW_UINT32 sMinimumHeight = ff_(0);
const TW_UINT32 sPhysicalHeight = ff_(0);
const TW_UINT32 sPhysicalWidth = ff_(0);
const TW_UINT32 sPixelFlavor = 0;
const TW_UINT32 sPlanarChunky = 0;
const TW_UINT32 sFilterDescreen = 0;
const TW_UINT32 sFilterUnsharp = 1;
const TW_UINT32 sMultiScanMode = 0;
const TW_UINT32 sDoCalibration = 0;
const TW_UINT32 sHighSpeedIf = 0;
const TW_UINT32 sUseCustomGamma = 0;
const TW_UINT32 sCalibrationLess = 0;
const TW_UINT32 sMirror = 0;
const TW_UINT32 sUIOffMode = 0;
const TW_UINT32 sColorDocument = 0;
const TW_UINT32 sAutoToneAdjustment = 1;
const TW_UINT32 sAutoQuit = 0;
const TW_UINT32 sNegaPosi = 0;
const TW_UINT32 sSingleScanMode = 0;
const TW_UINT32 sStadProcessing = 0;
const TW_UINT32 sCalibEveryScan = 0;
const TW_UINT32 sWhiteFrame = 1;
const TW_UINT32 sMultiResolution = 300;
const TW_UINT32 sMultiDescreen = 0;
const TW_UINT32 sMoniter = 1;
const TW_UINT32 sApllyhighBit = 0;
const TW_UINT32 sTelltoFinishSound = 0;
const TW_UINT32 sSilentMode = 0;
const TW_UINT32 sInputResolution = 0;
const TW_UINT32 sThumbnail = 1;
const TW_UINT32 sFreeResolution = 300;
const TW_UINT32 sPrintResolution = 300;
const TW_UINT32 sScreenResolution = 150;
const TW_UINT32 sMECount = 100;
const TW_UINT32 sAutoGain = 1;
const TW_UINT32 sSavedAutoGain = 0;
const TW_UINT32 sLampOffCount = 12;
const TW_UINT32 sMultiFilmResolution = 300;
const TW_UINT32 sFAUFreeResolution = 1200;

// --- one values with larger items (the item's bytes) -----------------------
const TW_FRAME sFrame = {ffx_(0), ffx_(0), ffx_(0), ffx_(0)};
const TW_STR32 sHalftoneListName = "";
const TW_STR255 sCMProfileFileName = "";
const double sFrameTop = 0.0;
const double sFrameLeft = 0.0;
const double sFrameRight = 0.0;
const double sFrameBottom = 0.0;
const UInt8 sCMMInputBook[640] = {};
const UInt8 sCMMOutput[640] = {};
const UInt8 sSoundFileSpec[70] = {};
const UInt8 sTempSpec[70] = {};
const TW_UINT32 sUnt32FAUScanFrame[4] = {6865, 3977, 13545, 26527};
const UInt8 sCMMInputNega[640] = {};
const UInt8 sCMMInputPosi[640] = {};

// --- arrays ----------------------------------------------------------------
const SCapArrayValue sExtendedCaps = {0, nullptr};

}  // namespace

const UInt32 CCapMgr::sExtendedCapsListCount = 0;

// Rows 0 to 68 without ICAP_HALFTONES and ICAP_LIGHTPATH.
const TW_UINT32 CCapMgr::sSuppotedCapsList[] = {
    CAP_AUTOFEED,
    CAP_DEVICEONLINE,
    CAP_CLEARPAGE,
    CAP_DUPLEXENABLED,
    CAP_DUPLEX,
    CAP_FEEDERALIGNMENT,
    CAP_FEEDERENABLED,
    CAP_FEEDERLOADED,
    CAP_FEEDERORDER,
    CAP_FEEDPAGE,
    CAP_REWINDPAGE,
    CAP_INDICATORS,
    CAP_PAPERDETECTABLE,
    CAP_EXTENDEDCAPS,
    CAP_SUPPORTEDCAPS,
    CAP_XFERCOUNT,
    CAP_UICONTROLLABLE,
    ICAP_BITDEPTH,
    ICAP_BITDEPTHREDUCTION,
    ICAP_CUSTHALFTONE,
    ICAP_EXPOSURETIME,
    ICAP_FLASHUSED,
    ICAP_BITORDER,
    ICAP_COMPRESSION,
    ICAP_FRAMES,
    ICAP_BRIGHTNESS,
    ICAP_CONTRAST,
    ICAP_GAMMA,
    ICAP_HIGHLIGHT,
    ICAP_SHADOW,
    ICAP_THRESHOLD,
    ICAP_IMAGEFILEFORMAT,
    ICAP_LAMPSTATE,
    ICAP_AUTOBRIGHT,
    ICAP_MAXFRAMES,
    ICAP_MINIMUMWIDTH,
    ICAP_MINIMUMHEIGHT,
    ICAP_ORIENTATION,
    ICAP_PHYSICALHEIGHT,
    ICAP_PHYSICALWIDTH,
    ICAP_PIXELFLAVOR,
    ICAP_PIXELTYPE,
    ICAP_PLANARCHUNKY,
    ICAP_SUPPORTEDSIZES,
    ICAP_UNITS,
    ICAP_XFERMECH,
    ICAP_XNATIVERESOLUTION,
    ICAP_YNATIVERESOLUTION,
    ICAP_XRESOLUTION,
    ICAP_YRESOLUTION,
    ICAP_XSCALING,
    ICAP_YSCALING,
    kCapColorMatching,
    kCapFilterDescreen,
    kCapFilterUnsharp,
    kCapMultiScanMode,
    kCapMurl1,
    kCapMurl2,
    kCapCMProfileFileName,
    kCapAutoMode,
    kCapFilmMode,
    kCapGercC,
    kCapGercG,
    kCapDoCalibration,
    kCapHighSpeedIf,
    kCapUseCustomGamma,
    kCapCalibrationLess,
};
const UInt32 CCapMgr::sSuppotedCapsListCount =
    sizeof(CCapMgr::sSuppotedCapsList) / sizeof(CCapMgr::sSuppotedCapsList[0]);
static_assert(sizeof(CCapMgr::sSuppotedCapsList) / sizeof(CCapMgr::sSuppotedCapsList[0]) == 67);

namespace {

const SCapArrayValue sSuppotedCaps = {CCapMgr::sSuppotedCapsListCount, CCapMgr::sSuppotedCapsList};

const TW_UINT32 sCustHalftoneList[] = {0, 32, 64, 128, 192, 224, 255};
const SCapArrayValue sCustHalftone = {7, sCustHalftoneList};

// --- enumerations: count, default index, current index, items ---------------
const TW_UINT32 sBitDepthList[] = {1, 8, 16};
const SCapEnumValue sBitDepth = {3, 1, 1, sBitDepthList};
const TW_UINT32 sBitDepthReductionList[] = {0};
const SCapEnumValue sBitDepthReduction = {1, 0, 0, sBitDepthReductionList};
// A picture file by default; TIFF holds the 16-bit samples a picture cannot.
const TW_UINT32 sImageFileFormatList[] = {TWFF_PICT, TWFF_TIFF};
const SCapEnumValue sImageFileFormat = {2, 0, 0, sImageFileFormatList};
const TW_UINT32 sFAUModeList[] = {0, 1};
const SCapEnumValue sFAUMode = {2, 0, 0, sFAUModeList};
const TW_UINT32 sOrientationList[] = {0, 1, 2, 3};
const SCapEnumValue sOrientation = {4, 0, 0, sOrientationList};
const TW_UINT32 sPixelTypeList[] = {0, 1, 2};
const SCapEnumValue sPixelType = {3, 2, 2, sPixelTypeList};
const TW_UINT32 sSupportedSizeList[] = {53, 7, 5, 16, 14, 13, 22, 2, 1, 3, 0, 24, 25};
const SCapEnumValue sSupportedSize = {13, 6, 6, sSupportedSizeList};
const TW_UINT32 sUnitsList[] = {0, 1, 5};
const SCapEnumValue sUnits = {3, 0, 0, sUnitsList};
const TW_UINT32 sXferMechList[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
const SCapEnumValue sXferMech = {3, 2, 2, sXferMechList};
const TW_UINT32 sNativeResolutionList[] = {ff_(75),  ff_(150),  ff_(300),
                                           ff_(600), ff_(1200), ff_(2400)};
const SCapEnumValue sXNativeResolution = {6, 4, 4, sNativeResolutionList};
const SCapEnumValue sYNativeResolution = {6, 4, 4, sNativeResolutionList};
const TW_UINT32 sColorMatchingList[] = {0, 1, 2};
const SCapEnumValue sColorMatching = {3, 0, 0, sColorMatchingList};
const TW_UINT32 sMurlList[] = {0, 1, 2, 3};
const SCapEnumValue sMurl1 = {4, 0, 0, sMurlList};
const SCapEnumValue sMurl2 = {4, 0, 0, sMurlList};
const TW_UINT32 sAutoModeList[] = {0, 1, 2};
const SCapEnumValue sAutoMode = {3, 0, 0, sAutoModeList};
const TW_UINT32 sFilmModeList[] = {0, 1, 2, 3, 4, 5, 6};
const SCapEnumValue sFilmMode = {7, 0, 0, sFilmModeList};
const TW_UINT32 sGercList[] = {3, 2, 1, 0};
const SCapEnumValue sGercC = {4, 3, 3, sGercList};
const SCapEnumValue sGercG = {4, 3, 3, sGercList};
const TW_UINT32 sColorModeList[] = {0, 1, 2, 3, 5};
const SCapEnumValue sColorMode = {5, 3, 3, sColorModeList};
const TW_UINT32 sPreviewTypeList[] = {0, 1, 2};
const SCapEnumValue sPreviewType = {3, 1, 1, sPreviewTypeList};
const TW_UINT32 sRemoveDustList[] = {0, 1, 2, 3};
const SCapEnumValue sRemoveDust = {4, 3, 3, sRemoveDustList};
const TW_UINT32 sColorSettingList[] = {0, 1, 2};
const SCapEnumValue sColorSetting = {3, 0, 0, sColorSettingList};
const TW_UINT32 sHighQualityModeList[] = {1, 0};
const SCapEnumValue sHighQualityMode = {2, 1, 1, sHighQualityModeList};
const SCapEnumValue sTempColorSetting = {3, 0, 0, sColorSettingList};
const TW_UINT32 sCustomUnitsList[] = {0, 1, 5};
const SCapEnumValue sCustomUnits = {3, 0, 0, sCustomUnitsList};
const SCapEnumValue sTempGBW_ColorSetting = {3, 0, 0, sColorSettingList};
const TW_UINT32 sPreviewCropTypeList[] = {0, 1, 2};
const SCapEnumValue sPreviewCropType = {3, 0, 0, sPreviewCropTypeList};
const TW_UINT32 sThumbnailSizeTypeList[] = {0, 1, 2};
const SCapEnumValue sThumbnailSizeType = {3, 1, 1, sThumbnailSizeTypeList};
const TW_UINT32 sFilmTypeList[] = {0, 1, 2, 3};
const SCapEnumValue sFilmType = {4, 0, 0, sFilmTypeList};
const TW_UINT32 sFilmSizeList[] = {0, 1, 2, 3, 4, 5, 6, 7};
const SCapEnumValue sFilmSize = {8, 0, 0, sFilmSizeList};
const SCapEnumValue sColorRefMode = {5, 3, 3, sColorModeList};
const SCapEnumValue sColorColorMode = {5, 3, 3, sColorModeList};
const SCapEnumValue sColorMonoMode = {5, 1, 1, sColorModeList};

// --- ranges: maximum, minimum, step, default, current ----------------------
const SCapRangeValue sBrightness = {ff_(255), ff_(0), ff_(1), ff_(128), ff_(128)};
const SCapRangeValue sContrast = {ff_(255), ff_(0), ff_(1), ff_(128), ff_(128)};
const SCapRangeValue sHighLight = {ff_(255), ff_(0), ff_(1), ff_(255), ff_(255)};
const SCapRangeValue sShadow = {ff_(255), ff_(0), ff_(1), ff_(0), ff_(0)};
const SCapRangeValue sThreshold = {ff_(255), ff_(0), ff_(1), ff_(72), ff_(72)};
const SCapRangeValue sXResolution = {ff_(9600), ff_(25), ff_(1), ff_(75), ff_(75)};
const SCapRangeValue sYResolution = {ff_(9600), ff_(25), ff_(1), ff_(75), ff_(75)};
// Scaling steps by 1/256 from its minimum: a grid that holds the default 1
// and lies within half a percent of every whole percent the scan takes.
const SCapRangeValue sXScaling = {ff_(4), ff_(0.25f), ff_(1.0f / 256), ff_(1), ff_(1)};
const SCapRangeValue sYScaling = {ff_(4), ff_(0.25f), ff_(1.0f / 256), ff_(1), ff_(1)};
const SCapRangeValue sScale = {400, 25, 1, 100, 100};

constexpr TW_UINT16 kOne = TWON_ONEVALUE;
constexpr TW_UINT16 kArr = TWON_ARRAY;
constexpr TW_UINT16 kEnum = TWON_ENUMERATION;
constexpr TW_UINT16 kRange = TWON_RANGE;
constexpr TW_UINT32 R = 1;

}  // namespace

// clang-format off
const SMakeCapParam CCapMgr::sCapDesc[] = {
  {CAP_AUTOFEED,            kOne,   TWTY_BOOL,   &sAutofeed,          0, kHandleDoseNotSupport},  // 0
  {CAP_DEVICEONLINE,        kOne,   TWTY_BOOL,   &sDeviceOnLine,      R, kNoCapHandler},
  {CAP_CLEARPAGE,           kOne,   TWTY_BOOL,   &sClearPage,         0, kHandleDoseNotSupport},
  {CAP_DUPLEXENABLED,       kOne,   TWTY_BOOL,   &sDuplexEnabled,     0, kHandleDoseNotSupport},
  {CAP_DUPLEX,              kOne,   TWTY_UINT16, &sDuplex,            R, kNoCapHandler},
  {CAP_FEEDERALIGNMENT,     kOne,   TWTY_UINT16, &sFeederAlignment,   R, kNoCapHandler},
  {CAP_FEEDERENABLED,       kOne,   TWTY_BOOL,   &sFeederEnables,     0, kHandleDoseNotSupport},
  {CAP_FEEDERLOADED,        kOne,   TWTY_BOOL,   &sFeederLoaded,      R, kNoCapHandler},
  {CAP_FEEDERORDER,         kOne,   TWTY_BOOL,   &sFeederOrder,       R, kNoCapHandler},
  {CAP_FEEDPAGE,            kOne,   TWTY_BOOL,   &sFeedPage,          0, kHandleDoseNotSupport},
  {CAP_REWINDPAGE,          kOne,   TWTY_BOOL,   &sRewindPage,        0, kHandleDoseNotSupport},  // 10
  {CAP_INDICATORS,          kOne,   TWTY_BOOL,   &sIndicator,         0, kNoCapHandler},
  {CAP_PAPERDETECTABLE,     kOne,   TWTY_BOOL,   &sPaperDetectable,   R, kNoCapHandler},
  {CAP_EXTENDEDCAPS,        kArr,   TWTY_UINT16, &sExtendedCaps,      0, kNoCapHandler},
  {CAP_SUPPORTEDCAPS,       kArr,   TWTY_UINT16, &sSuppotedCaps,      0, kNoCapHandler},
  {CAP_XFERCOUNT,           kOne,   TWTY_UINT16, &sXferCount,         0, kHandleXferCount},
  {CAP_UICONTROLLABLE,      kOne,   TWTY_BOOL,   &sUiControllable,    0, kNoCapHandler},
  {ICAP_BITDEPTH,           kEnum,  TWTY_UINT16, &sBitDepth,          0, kHandleBitDepth},
  {ICAP_BITDEPTHREDUCTION,  kEnum,  TWTY_UINT16, &sBitDepthReduction, 0, kNoCapHandler},
  {ICAP_CUSTHALFTONE,       kArr,   TWTY_UINT8,  &sCustHalftone,      0, kNoCapHandler},
  {ICAP_EXPOSURETIME,       kOne,   TWTY_FIX32,  &sExposureTime,      0, kNoCapHandler},  // 20
  {ICAP_FLASHUSED,          kOne,   TWTY_BOOL,   &sFlushUsed,         0, kNoCapHandler},
  {ICAP_BITORDER,           kOne,   TWTY_UINT16, &sBitOder,           0, kNoCapHandler},
  {ICAP_COMPRESSION,        kOne,   TWTY_UINT16, &sCompression,       0, kNoCapHandler},
  {ICAP_FRAMES,             kOne,   TWTY_FRAME,  &sFrame,             0, kHandleFrames},
  {ICAP_BRIGHTNESS,         kRange, TWTY_FIX32,  &sBrightness,        0, kNoCapHandler},
  {ICAP_CONTRAST,           kRange, TWTY_FIX32,  &sContrast,          0, kNoCapHandler},
  {ICAP_GAMMA,              kOne,   TWTY_FIX32,  &sGamma,             0, kNoCapHandler},
  {ICAP_HIGHLIGHT,          kRange, TWTY_FIX32,  &sHighLight,         0, kNoCapHandler},
  {ICAP_SHADOW,             kRange, TWTY_FIX32,  &sShadow,            0, kNoCapHandler},
  {ICAP_THRESHOLD,          kRange, TWTY_FIX32,  &sThreshold,         0, kNoCapHandler},  // 30
  {ICAP_HALFTONES,          kOne,   TWTY_STR32,  &sHalftoneListName,  0, kNoCapHandler},
  {ICAP_IMAGEFILEFORMAT,    kEnum,  TWTY_UINT16, &sImageFileFormat,   0, kHandleImageFileFormat},
  {ICAP_LAMPSTATE,          kOne,   TWTY_BOOL,   &sLampState,         0, kNoCapHandler},
  {ICAP_LIGHTPATH,          kEnum,  TWTY_UINT16, &sFAUMode,           0, kHandleLightPath},
  {ICAP_AUTOBRIGHT,         kOne,   TWTY_BOOL,   &sAutoBright,        0, kNoCapHandler},
  {ICAP_MAXFRAMES,          kOne,   TWTY_UINT16, &sMaxFrames,         0, kNoCapHandler},
  {ICAP_MINIMUMWIDTH,       kOne,   TWTY_FIX32,  &sMinimumWidth,      R, kNoCapHandler},
  {ICAP_MINIMUMHEIGHT,      kOne,   TWTY_FIX32,  &sMinimumHeight,     R, kNoCapHandler},
  {ICAP_ORIENTATION,        kEnum,  TWTY_UINT16, &sOrientation,       0, kNoCapHandler},
  {ICAP_PHYSICALHEIGHT,     kOne,   TWTY_FIX32,  &sPhysicalHeight,    0, kHandlePhysicalHeight},  // 40
  {ICAP_PHYSICALWIDTH,      kOne,   TWTY_FIX32,  &sPhysicalWidth,     0, kHandlePhysicalWidth},
  {ICAP_PIXELFLAVOR,        kOne,   TWTY_UINT16, &sPixelFlavor,       0, kNoCapHandler},
  {ICAP_PIXELTYPE,          kEnum,  TWTY_UINT16, &sPixelType,         0, kHandlePixelType},
  {ICAP_PLANARCHUNKY,       kOne,   TWTY_UINT16, &sPlanarChunky,      0, kNoCapHandler},
  {ICAP_SUPPORTEDSIZES,     kEnum,  TWTY_UINT16, &sSupportedSize,     0, kNoCapHandler},
  {ICAP_UNITS,              kEnum,  TWTY_UINT16, &sUnits,             0, kNoCapHandler},
  {ICAP_XFERMECH,           kEnum,  TWTY_UINT16, &sXferMech,          0, kHandleXferMech},
  {ICAP_XNATIVERESOLUTION,  kEnum,  TWTY_FIX32,  &sXNativeResolution, 0, kNoCapHandler},
  {ICAP_YNATIVERESOLUTION,  kEnum,  TWTY_FIX32,  &sYNativeResolution, 0, kNoCapHandler},
  {ICAP_XRESOLUTION,        kRange, TWTY_FIX32,  &sXResolution,       0, kNoCapHandler},  // 50
  {ICAP_YRESOLUTION,        kRange, TWTY_FIX32,  &sYResolution,       0, kNoCapHandler},
  {ICAP_XSCALING,           kRange, TWTY_FIX32,  &sXScaling,          0, kNoCapHandler},
  {ICAP_YSCALING,           kRange, TWTY_FIX32,  &sYScaling,          0, kNoCapHandler},
  {kCapColorMatching,       kEnum,  TWTY_UINT16, &sColorMatching,     0, kHandleColorMatching},
  {kCapFilterDescreen,      kOne,   TWTY_BOOL,   &sFilterDescreen,    0, kNoCapHandler},
  {kCapFilterUnsharp,       kOne,   TWTY_BOOL,   &sFilterUnsharp,     0, kNoCapHandler},
  {kCapMultiScanMode,       kOne,   TWTY_BOOL,   &sMultiScanMode,     0, kNoCapHandler},
  {kCapMurl1,               kEnum,  TWTY_UINT16, &sMurl1,             0, kHandleMurl1},
  {kCapMurl2,               kEnum,  TWTY_UINT16, &sMurl2,             0, kHandleMurl2},
  {kCapCMProfileFileName,   kOne,   TWTY_STR255, &sCMProfileFileName, R, kHandleCMProfileFileName},  // 60
  {kCapAutoMode,            kEnum,  TWTY_UINT32, &sAutoMode,          0, kNoCapHandler},
  {kCapFilmMode,            kEnum,  TWTY_UINT16, &sFilmMode,          0, kHandleFilmMode},
  {kCapGercC,               kEnum,  TWTY_UINT16, &sGercC,             0, kNoCapHandler},
  {kCapGercG,               kEnum,  TWTY_UINT16, &sGercG,             0, kNoCapHandler},
  {kCapDoCalibration,       kOne,   TWTY_BOOL,   &sDoCalibration,     0, kHandleDoCalibration},
  {kCapHighSpeedIf,         kOne,   TWTY_UINT16, &sHighSpeedIf,       0, kHandleHighSpeedIf},
  {kCapUseCustomGamma,      kOne,   TWTY_BOOL,   &sUseCustomGamma,    0, kNoCapHandler},
  {kCapCalibrationLess,     kOne,   TWTY_BOOL,   &sCalibrationLess,   0, kHandleCalibrationLess},
  {kCapMirror,              kOne,   TWTY_BOOL,   &sMirror,            R, kNoCapHandler},
  {kCapFrameTop,            kOne,   kTwTyDouble, &sFrameTop,          R, kNoCapHandler},  // 70
  {kCapFrameLeft,           kOne,   kTwTyDouble, &sFrameLeft,         R, kNoCapHandler},
  {kCapFrameRight,          kOne,   kTwTyDouble, &sFrameRight,        R, kNoCapHandler},
  {kCapFrameBottom,         kOne,   kTwTyDouble, &sFrameBottom,       R, kNoCapHandler},
  {kCapColorMode,           kEnum,  TWTY_UINT32, &sColorMode,         R, kNoCapHandler},
  {kCapUIOffMode,           kOne,   TWTY_BOOL,   &sUIOffMode,         R, kNoCapHandler},
  {kCapColorDocument,       kOne,   TWTY_BOOL,   &sColorDocument,     R, kNoCapHandler},
  {kCapPreviewType,         kEnum,  TWTY_UINT16, &sPreviewType,       R, kNoCapHandler},
  {kCapAutoToneAdjustment,  kOne,   TWTY_BOOL,   &sAutoToneAdjustment, R, kNoCapHandler},
  {kCapAutoQuit,            kOne,   TWTY_BOOL,   &sAutoQuit,          R, kNoCapHandler},
  {kCapRemoveDust,          kEnum,  TWTY_UINT16, &sRemoveDust,        R, kNoCapHandler},  // 80
  {kCapColorSetting,        kEnum,  TWTY_UINT16, &sColorSetting,      R, kNoCapHandler},
  {kCapNegaPosi,            kOne,   TWTY_BOOL,   &sNegaPosi,          R, kNoCapHandler},
  {kCapSingleScanMode,      kOne,   TWTY_BOOL,   &sSingleScanMode,    R, kNoCapHandler},
  {kCapStadProcessing,      kOne,   TWTY_BOOL,   &sStadProcessing,    R, kNoCapHandler},
  {kCapScale,               kRange, TWTY_UINT32, &sScale,             R, kNoCapHandler},
  {kCapCalibEveryScan,      kOne,   TWTY_BOOL,   &sCalibEveryScan,    R, kNoCapHandler},
  {kCapWhiteFrame,          kOne,   TWTY_BOOL,   &sWhiteFrame,        R, kNoCapHandler},
  {kCapHighQualityMode,     kEnum,  TWTY_BOOL,   &sHighQualityMode,   R, kNoCapHandler},
  {kCapTempColorSetting,    kEnum,  TWTY_UINT16, &sTempColorSetting,  R, kNoCapHandler},
  {kCapMultiResolution,     kOne,   TWTY_UINT32, &sMultiResolution,   R, kNoCapHandler},  // 90
  {kCapMultiDescreen,       kOne,   TWTY_BOOL,   &sMultiDescreen,     R, kNoCapHandler},
  {kCapCustomUnits,         kEnum,  TWTY_UINT16, &sCustomUnits,       R, kNoCapHandler},
  {kCapMonitor,             kOne,   TWTY_BOOL,   &sMoniter,           R, kNoCapHandler},
  {kCapCMMInputBook,        kOne,   kTwTyCMMProfInfo, &sCMMInputBook, R, kNoCapHandler},
  {kCapCMMOutput,           kOne,   kTwTyCMMProfInfo, &sCMMOutput,    R, kNoCapHandler},
  {kCapTempGBWColorSetting, kEnum,  TWTY_UINT16, &sTempGBW_ColorSetting, R, kNoCapHandler},
  {kCapApplyHighBit,        kOne,   TWTY_BOOL,   &sApllyhighBit,      R, kNoCapHandler},
  {kCapSoundFileSpec,       kOne,   kTwTyFileSpec, &sSoundFileSpec,   R, kNoCapHandler},
  {kCapTellToFinishSound,   kOne,   TWTY_BOOL,   &sTelltoFinishSound, R, kNoCapHandler},
  {kCapTempSpec,            kOne,   kTwTyFileSpec, &sTempSpec,        R, kNoCapHandler},  // 100
  {kCapPreviewCropType,     kEnum,  TWTY_UINT16, &sPreviewCropType,   R, kNoCapHandler},
  {kCapSilentMode,          kOne,   TWTY_BOOL,   &sSilentMode,        R, kNoCapHandler},
  {kCapInputResolution,     kOne,   TWTY_UINT32, &sInputResolution,   R, kNoCapHandler},
  {kCapThumbnail,           kOne,   TWTY_BOOL,   &sThumbnail,         R, kNoCapHandler},
  {kCapThumbnailSizeType,   kEnum,  TWTY_UINT16, &sThumbnailSizeType, R, kNoCapHandler},
  {kCapFreeResolution,      kOne,   TWTY_UINT32, &sFreeResolution,    R, kNoCapHandler},
  {kCapPrintResolution,     kOne,   TWTY_UINT32, &sPrintResolution,   R, kNoCapHandler},
  {kCapScreenResolution,    kOne,   TWTY_UINT32, &sScreenResolution,  R, kNoCapHandler},
  {kCapFilmType,            kEnum,  TWTY_UINT16, &sFilmType,          R, kNoCapHandler},
  {kCapFilmSize,            kEnum,  TWTY_UINT16, &sFilmSize,          R, kNoCapHandler},  // 110
  {kCapMECount,             kOne,   TWTY_UINT32, &sMECount,           R, kNoCapHandler},
  {kCapAutoGain,            kOne,   TWTY_UINT32, &sAutoGain,          R, kNoCapHandler},
  {kCapSavedAutoGain,       kOne,   TWTY_BOOL,   &sSavedAutoGain,     R, kNoCapHandler},
  {kCapLampOffCount,        kOne,   TWTY_UINT32, &sLampOffCount,      R, kNoCapHandler},
  {kCapColorRefMode,        kEnum,  TWTY_UINT32, &sColorRefMode,      R, kNoCapHandler},
  {kCapColorColorMode,      kEnum,  TWTY_UINT32, &sColorColorMode,    R, kNoCapHandler},
  {kCapColorMonoMode,       kEnum,  TWTY_UINT32, &sColorMonoMode,     R, kNoCapHandler},
  // A second row for the sound file: lookups always find the first (row 98).
  {kCapSoundFileSpec,       kOne,   kTwTyFileSpec, &sSoundFileSpec,   R, kNoCapHandler},
  {kCapFAUScanFrame,        kOne,   kTwTyFrame32, &sUnt32FAUScanFrame, R, kNoCapHandler},
  {kCapMultiFilmResolution, kOne,   TWTY_UINT32, &sMultiFilmResolution, R, kNoCapHandler},  // 120
  {kCapCMMInputNega,        kOne,   kTwTyCMMProfInfo, &sCMMInputNega, R, kNoCapHandler},
  {kCapCMMInputPosi,        kOne,   kTwTyCMMProfInfo, &sCMMInputPosi, R, kNoCapHandler},
  {kCapFAUFreeResolution,   kOne,   TWTY_UINT32, &sFAUFreeResolution, R, kNoCapHandler},
};
// clang-format on

const UInt32 CCapMgr::sNumOfCapDesc = sizeof(CCapMgr::sCapDesc) / sizeof(CCapMgr::sCapDesc[0]);
static_assert(sizeof(CCapMgr::sCapDesc) / sizeof(CCapMgr::sCapDesc[0]) == 124);
