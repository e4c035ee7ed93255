// Scan parameters and the gamma hand-over: the controller turns the
// capability settings into the scanner object's scan-parameter record, and
// hands it the second gamma, the colour masking and the gamma set. Without a
// user interface it builds the gamma set itself from the parameter database.
#include "core/twain/ScanParameters.h"

#include <cstring>
#include <memory>

#include "core/base/ColorModes.h"
#include "core/base/GammaTables.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanFlow.h"
#include "core/device/ParamDB.h"
#include "core/image/CImage.h"
#include "core/image/UImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/ButtonManagerHandOver.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/HostQuirks.h"
#include "core/twain/TwException.h"
#include "core/twain/TwHelper.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kTableBytes = kGammaTableEntries * sizeof(UInt16);

UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }
SInt32 Integer(TW_UINT32 id) { return SInt32(UInt32(CCapMgr::GetCapValue(id, TWTY_INT32))); }
double Edge(TW_UINT32 id) { return *reinterpret_cast<const double*>(CCapMgr::GetCapValue(id, -1)); }

bool Film() { return Value(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE; }
SInt32 ColorMode() { return SInt32(Value(kCapColorMode)); }
bool Turned(SInt16 orientation) { return orientation == 1 || orientation == 3; }

// Runs a hook through the controller's attachments: true when none took it
// over (a controller without attachments takes every default action).
bool HookNotTakenOver(CIop* iop, SInt32 message, void* param) {
  auto* attachable = dynamic_cast<LAttachable*>(iop);
  return !attachable || attachable->ExecuteAttachments(MessageT(message), param);
}

// The colour-setting part of a scan-flow key: preview kinds 0 to 2, final
// scans 6 to 8.
UInt32 FlowKind(bool preview) {
  UInt32 setting = Value(kCapColorSetting);
  UInt32 offset = setting == 1 ? 1 : setting == 2 ? 2 : 0;
  return (preview ? kFlowPreview : kFlowFinal) + offset;
}

UInt16* NewGammaBuffer(UInt32 bytes) {
  auto* table = reinterpret_cast<UInt16*>(kNewPtr(bytes));
  if (!table) {
    OSErr err = MemError();
    throw LException(err != noErr ? err : OSErr(memFullErr));
  }
  return table;
}

void FillLinear(UInt16* table) {
  for (UInt32 i = 0; i < kGammaTableEntries; ++i) table[i] = UInt16(i);
}

}  // namespace

OSErr CIop::SetScanParameter(UInt8 preview, UInt32 resolution, TRect<double>* area) {
  if (!mScanner) return kNotAvailable;
  SScanParam param;
  SInt32 hook = kHookFinalScanParam;
  if (preview) {
    GetPrevParam(&param, resolution, area);
    hook = kHookPreviewScanParam;
  } else {
    GetScanParam(&param);
  }
  SScanParam copy = param;
  SScanParamHook record{&copy, 0, 0};
  const SScanParam* chosen = &param;
  UInt32 x = 0;
  UInt32 y = 0;
  if (!HookNotTakenOver(this, hook, &record)) {
    if (record.param) chosen = record.param;
    x = record.xResolution;
    y = record.yResolution;
  }
  mScanner->SetScanParam(const_cast<SScanParam*>(chosen), preview != 0, x, y);
  return noErr;
}

void CIop::GetScanParam(SScanParam* param) {
  TW_IMAGEINFO info{};
  GetImageInfo(&info);
  *param = SScanParam{};

  UInt32 fixed = Value(kCapInputResolution);
  UInt32 base = fixed ? 100 : Value(kCapScale);
  // A fixed input resolution is never scaled.
  UInt32 percent = base;
  if (!fixed) {
    UInt32 scaling = UInt32(
        UTwHelper::Fix32ToFloat(UTwHelper::UInt32ToFix32(Value(ICAP_XSCALING))) * 100.0f + 0.5f);
    if (scaling != 100 && scaling != base) percent = scaling;
  }
  bool scaled = percent != base && base != 0;
  if (fixed) {
    param->xResolution = float(fixed);
    param->yResolution = float(fixed);
  } else {
    param->xResolution = UTwHelper::Fix32ToFloat(info.XResolution) * float(percent) / 100.0f;
    param->yResolution = UTwHelper::Fix32ToFloat(info.YResolution) * float(percent) / 100.0f;
  }

  TRect<double>& a = param->area;
  a.top = Edge(kCapFrameTop);
  a.left = Edge(kCapFrameLeft);
  a.bottom = Edge(kCapFrameBottom);
  a.right = Edge(kCapFrameRight);
  if (scaled) {
    double factor = double(percent) / double(base);
    a.top *= factor;
    a.left *= factor;
    a.bottom *= factor;
    a.right *= factor;
  }

  param->orientation = SInt16(Value(ICAP_ORIENTATION));
  param->mirror = SInt16(Value(kCapMirror));
  UInt32 descreen = Value(kCapFilterDescreen);
  param->descreen = IsValidDescreen(UInt8(descreen != 0), 0) ? SInt16(descreen) : 0;
  UInt32 dust = Value(kCapRemoveDust);
  param->removeDust = IsValidRemoveDust(dust != kRemoveDustOff, UInt8(descreen != 0), 0, 0)
                          ? SInt32(dust)
                          : kRemoveDustOff;
  param->unsharpMask = info.PixelType == TWPT_BW ? 0 : SInt16(Value(kCapFilterUnsharp));
  param->colorSetting = SInt32(Value(kCapColorSetting));
  param->threshold = SInt16(Integer(ICAP_THRESHOLD));
  param->deviceFlag = Value(kCapUIOffMode) ? UInt8(Value(kCapColorDocument) != 0)
                                           : UInt8(ColorMode() == kColorModeColor8Alt);
  param->negative = UInt8(Value(kCapNegaPosi) != 0);
  param->deviceOptions[0] = UInt8(Value(kCapCalibEveryScan) != 0);
  param->deviceOptions[1] = 0;
  GetCommonScanParam(param);

  if (tpm::IsPermitted(kAskIsMicrosoft, nullptr) &&
      HookNotTakenOver(this, kHookScanWidth, nullptr)) {
    bool turned = Turned(param->orientation);
    double width = turned ? a.bottom - a.top : a.right - a.left;
    UInt32 w = width > 0 ? UInt32(width) : 0;
    UInt32 adjusted = w;
    if (param->colorMode == 0) {
      UInt32 bytes = (w + 7) / 8;
      if (bytes > 1 && bytes % 2 == 1) adjusted = (bytes - 1) * 8;
    } else if (ColorMode() == kColorModeGray8 && w % 2 == 1) {
      adjusted = w - 1;
    }
    if (adjusted != w) {
      if (turned) {
        a.bottom = a.top + adjusted;
      } else {
        a.right = a.left + adjusted;
      }
    }
  }
  param->deviceOptions[2] =
      UInt8(CScanner::GetDeviceType(kDeviceField5) != 0 && Value(kCapSilentMode) != 0);
}

void CIop::GetPrevParam(SScanParam* param, UInt32 resolution, TRect<double>* area) {
  *param = SScanParam{};
  param->xResolution = float(resolution);
  param->yResolution = float(resolution);
  if (area) param->area = *area;
  param->orientation = SInt16(Value(ICAP_ORIENTATION));
  param->mirror = SInt16(Value(kCapMirror));
  param->descreen = SInt16(Value(kCapFilterDescreen));
  param->unsharpMask = SInt16(Value(kCapFilterUnsharp));
  param->colorSetting = SInt32(Value(kCapColorSetting));
  param->threshold = SInt16(Integer(ICAP_THRESHOLD));
  param->removeDust = kRemoveDustOff;
  param->deviceFlag = 0;
  param->negative = UInt8(Value(kCapNegaPosi) != 0);
  param->deviceOptions[0] = UInt8(Value(kCapCalibEveryScan) != 0);
  GetCommonScanParam(param);
  param->colorMode = param->deviceColorMode;
  param->bitsPerPixel = param->deviceBitsPerPixel;
  param->deviceOptions[2] =
      UInt8(CScanner::GetDeviceType(kDeviceField5) != 0 && Value(kCapSilentMode) != 0);
}

void CIop::GetCommonScanParam(SScanParam* param) {
  if (const SScanFlow* flow = CScanFlow::Current()) {
    static constexpr UInt8 kDevice[5][2] = {{2, 24}, {2, 48}, {1, 8}, {1, 16}, {0, 1}};
    if (flow->deviceMode < 5) {
      param->deviceColorMode = kDevice[flow->deviceMode][0];
      param->deviceBitsPerPixel = kDevice[flow->deviceMode][1];
    }
  }
  static constexpr UInt8 kOutput[6][2] = {{0, 1}, {1, 8}, {1, 16}, {2, 24}, {2, 24}, {2, 48}};
  SInt32 mode = ColorMode();
  if (mode >= 0 && mode < 6) {
    param->colorMode = kOutput[mode][0];
    param->bitsPerPixel = kOutput[mode][1];
  }
}

void CIop::BuildScannerParam() { MakeScanParamDB(); }

UInt32 CIop::GetInputResolution() {
  if (UInt32 fixed = Value(kCapInputResolution)) return fixed;
  return UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32)) * Value(kCapScale) / 100;
}

Boolean CIop::IsValidDescreen(UInt8 descreen, UInt8 other) {
  return ColorMode() != kColorModeBlackWhite && !Film() && (descreen || other);
}

Boolean CIop::IsValidRemoveDust(UInt8 removeDust, UInt8, UInt8 forced, UInt8) {
  if (ColorMode() == kColorModeBlackWhite) return false;
  if (Film()) {
    if (CScanner::GetDeviceType(kDeviceField7) != 0) return false;
    UInt32 filmType = Value(kCapFilmType);
    if (filmType == 2 || filmType == 3) return false;
  }
  return removeDust || forced;
}

void CIop::SetDownloadGammaAndMasking(GammaInfo* info) {
  const SScanFlow* flow = CScanFlow::Current();
  if (!flow || !mScanner) return;
  if (!mSecondGamma) mSecondGamma = NewGammaBuffer(3 * kTableBytes);
  UInt16* second[3] = {mSecondGamma, mSecondGamma + kGammaTableEntries,
                       mSecondGamma + 2 * kGammaTableEntries};
  switch (flow->firstGamma) {
    case 1:
      for (UInt16* t : second) FillLinear(t);
      break;
    case 2:
      for (UInt16* t : second) Create_GammaTable(t, kGammaTableEntries, kGammaTableEntries, 1.8);
      break;
    case 3:
      for (UInt16* t : second) {
        Create_GammaTable(t, kGammaTableEntries, kGammaTableEntries, info->monitorGamma);
      }
      break;
    case 4:
      // The user's curve after the automatic tone; a missing curve is the
      // identity.
      for (int c = 0; c < 3; ++c) {
        const UInt16* user = info->userGamma[c];
        const UInt16* autoTone = info->autoToneGamma[c];
        for (UInt32 i = 0; i < kGammaTableEntries; ++i) {
          UInt16 v = autoTone ? autoTone[i] : UInt16(i);
          second[c][i] = user ? user[v] : v;
        }
      }
      break;
    case 5:
      if (mFirstGamma) std::memcpy(mSecondGamma, mFirstGamma, 3 * kTableBytes);
      break;
    default:
      break;
  }

  SInt16 lightPath = SInt16(Value(ICAP_LIGHTPATH));
  UInt8 negative = UInt8(Value(ICAP_AUTOBRIGHT));
  UInt32 colorClass = flow->deviceMode <= kFlowDeviceColor48 ? 2 : 1;
  std::memset(mMasking, 0, sizeof mMasking);
  UInt16* masking = nullptr;
  if (flow->masking == 1) {
    masking = UImage::MakeLinearMasking(mMasking);
  } else if (flow->masking == 2) {
    masking = UImage::GetDownloadMaskingData(lightPath, negative, colorClass, info->alternative,
                                             mMasking);
  }
  SMasking* soft = flow->softMasking == 1 ? UImage::GetSoftMaskingData(
                                                lightPath, negative, colorClass, info->alternative)
                                          : nullptr;

  mScanner->SetDownloadMasking(masking);
  mScanner->SetSoftMasking(soft);
  mScanner->SetDownload2ndGamma(second[0], second[1], second[2]);
  mScanner->SetMonitorGamma(info->monitorGamma);
  mScanner->SetUserGamma(info->userGamma[0], info->userGamma[1], info->userGamma[2]);
  mScanner->SetSTADGamma(info->autoToneGamma[0], info->autoToneGamma[1], info->autoToneGamma[2]);
}

CImage* CIop::CreateNewImage(const Rect& rect, SInt32 resolution, SInt32 rotation) {
  try {
    const SInt32 mode = ColorMode();
    const UInt32 modeBit = IsColorMode(mode) ? kFlowColor8
                           : mode == 0       ? kFlowBlackWhite
                                             : kFlowGray8;
    const SScanFlow* flow = CScanFlow::Get(SFlowHeader{FlowKind(true), 0, modeBit});
    if (!flow) return nullptr;
    const UInt32 device = flow->deviceMode;
    const long bits = device == kFlowDeviceColor48 || device == kFlowDeviceGray16 ? 16 : 8;
    const long samples = device == kFlowDeviceColor24 || device == kFlowDeviceColor48 ? 3 : 1;
    return new CImage(rect, resolution, bits, samples, rotation, kImageReflective, 0);
  } catch (...) {
    return nullptr;
  }
}

void CIop::SetUIOffScanFlow(UInt8 preview) {
  CScanFlow* flows = CScanFlow::GetScanFlow();
  if (!flows) return;
  SFlowHeader key{FlowKind(preview != 0), Film() ? 1u : 0u, FlowModeBit(ColorMode())};
  flows->Change(key);
}

SInt16 CIop::MakeUIOffGammaInfo(GammaInfo* info, UInt8 preview) {
  bool alternative = !Film() && Value(kCapUIOffMode) && Value(kCapUseCustomGamma);
  *info = GammaInfo{};
  SetUIOffScanFlow(preview);
  bool color = IsColorMode(ColorMode());
  UInt16* tables = nullptr;
  if (CParamDB* db = CParamDB::GetDB()) {
    SPDBHeader key;
    key.id = SInt16(Value(ICAP_LIGHTPATH));
    key.value = color ? 2 : 1;
    key.mode = UInt8(Value(ICAP_AUTOBRIGHT));
    key.flags = alternative ? kPDBGamma2 : kPDBGamma1;
    tables = static_cast<UInt16*>(db->GetData(key));
  }
  info->alternative = alternative;
  for (int c = 0; c < 3; ++c) {
    info->userGamma[c] = mUserGamma;
    info->autoToneGamma[c] = tables && color ? tables + size_t(c) * kGammaTableEntries : tables;
  }
  // The master value of the default tone record: no window is there to ask.
  double monitor[4] = {};
  CVellumixUI::GetInfoToMonitorGamma(monitor, nullptr);
  info->monitorGamma = monitor[0];
  return noErr;
}

SInt16 CIop::SetUIOffScanGamma() {
  try {
    SInt32 mode = ColorMode();
    UInt32 setting = Value(kCapColorSetting);
    SInt32 brightness = Integer(ICAP_BRIGHTNESS);
    SInt32 contrast = Integer(ICAP_CONTRAST);
    kDisposePtr(mUserGamma);
    mUserGamma = nullptr;
    // Colour matching alone has no user curve.
    if (!(IsColorMode(mode) && setting == kColorSettingColorSync)) {
      mUserGamma = NewGammaBuffer(kTableBytes);
      SToneParam tone;
      UImage::GetDefaultParam(&tone);
      tone.brightness[kToneMaster] = UInt32(brightness);
      tone.contrast[kToneMaster] = UInt32(contrast);
      FillLinear(mUserGamma);
      const void* winding = nullptr;
      if (CParamDB* db = CParamDB::GetDB()) {
        SPDBHeader key;
        key.id = SInt16(Value(ICAP_LIGHTPATH));
        key.mode = UInt8(Value(ICAP_AUTOBRIGHT));
        key.flags = kPDBBaseRecord;
        winding = db->GetData(key);
      }
      UImage::MakeToneCurve(tone, mUserGamma, mUserGamma, mUserGamma, kGammaTableEntries, winding);
    }
    GammaInfo set;
    MakeUIOffGammaInfo(&set, 0);
    SetDownloadGammaAndMasking(&set);
  } catch (const LException& e) {
    OSErr err = OSErr(e.GetErrorCode());
    ShowMessage(err);
    return err;
  }
  return noErr;
}

SInt16 CIop::DoUIOffDeviceProcessing(TW_UINT32 capability, void* parameter) {
  SInt16 result = -1;
  // Outside an enabled source the button manager lends the scanner for the
  // length of the operation.
  std::unique_ptr<StBMInit> lent;
  if (!mBMHold) {
    UInt8 success = 1;
    lent = std::make_unique<StBMInit>(&success);
    if (!success) return result;
  }
  if (mScanner) {
    if (capability == kCapDoCalibration) {
      result = mScanner->DoForcedCalibration();
    } else if (capability == kCapHighSpeedIf && parameter) {
      result = mScanner->GetInterfaceMode(*static_cast<EInterfaceMode*>(parameter));
    }
  }
  return result;
}
