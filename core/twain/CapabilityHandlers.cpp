// The capability handlers: they couple what a host sees (pixel type, bit
// depth, frames, paper size, the driver's own switches) with the internal
// settings the scanning code reads. Each recomputes its answer before a get,
// refuses what the scanner cannot give before a set, and carries a set value
// over to the internal settings after it.
#include "core/twain/CapabilityHandlers.h"

#include <cstring>

#include "core/base/ColorModes.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/Values.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/image/ColorMatching.h"
#include "core/mainwindow/SupportedSizes.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/ImageFormats.h"
#include "core/twain/SettingsRecord.h"
#include "core/twain/TwException.h"
#include "core/twain/TwHelper.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

namespace {

UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }
void Set(TW_UINT32 id, UInt32 value) { CCapMgr::SetCapValue(id, value, -1); }
UInt32 Resolution(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32)); }

[[noreturn]] void BadValue() { CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE); }
[[noreturn]] void BadOperation() { CTwException::Throw(TWRC_CHECKSTATUS, TWCC_CAPBADOPERATION); }
[[noreturn]] void DeviceOffline() { CTwException::Throw(TWRC_FAILURE, TWCC_CHECKDEVICEONLINE); }

bool Film() { return Value(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE; }
SInt32 ColorMode() { return SInt32(Value(kCapColorMode)); }
bool Delivers16Bits() { return CScanner::GetDeviceType(kDeviceField4) != 0; }

// The new value of an after-set: what the container now holds.
UInt32 NewValue(CCapability* capability) { return UInt32(capability->GetCurrentValue()); }

// The colour mode of a bit depth under a pixel type, or -1 for a pairing the
// scanner cannot give.
SInt32 ColorModeOf(UInt32 depth, UInt32 pixelType) {
  SInt32 mode = -1;
  switch (pixelType) {
    case TWPT_GRAY:
      if (depth == 8) mode = kColorModeGray8;
      if (depth == 16 && Delivers16Bits()) mode = kColorModeGray16;
      break;
    case TWPT_BW:
      if (depth == 1) mode = kColorModeBlackWhite;
      break;
    case TWPT_RGB:
      if (depth == 8) mode = kColorModeColor8;
      if (depth == 16 && Delivers16Bits()) mode = kColorModeColor16;
      break;
    default:
      return kColorModeBlackWhite;
  }
  if (mode >= 0 && !HasFinalScanFor(mode)) return -1;
  return mode;
}

// The colour mode for a bit depth under the current pixel type; a pairing the
// scanner cannot give is refused.
SInt32 ColorModeFor(UInt32 depth, UInt32 pixelType) {
  SInt32 mode = ColorModeOf(depth, pixelType);
  if (mode < 0) BadValue();
  return mode;
}

UInt32 BitDepthOf(SInt32 mode) { return mode == 0 ? 1 : Is16bitMode(mode) ? 16 : 8; }

// ICAP_BITDEPTH offers the depths that, under the pixel type and with the
// transfer mechanism and file format as they stand, give an image the
// scanner scans and the transfer can hold; another depth is refused when
// set, so no host learns of a combination only when the transfer fails.
void OfferDeliveredDepths() {
  CCapMgr* store = CCapMgr::GetCapMgr();
  auto* list =
      store ? dynamic_cast<CCapEnum*>(store->GetCapability(ICAP_BITDEPTH, false)) : nullptr;
  if (!list) return;
  const UInt32 mech = Value(ICAP_XFERMECH);
  const UInt32 format = Value(ICAP_IMAGEFILEFORMAT);
  TW_UINT32 items[3];
  TW_UINT32 count = 0;
  for (UInt32 d : {1u, 8u, 16u}) {
    if (ColorModeOf(d, Value(ICAP_PIXELTYPE)) >= 0 && XferMechHolds(mech, format, d)) {
      items[count++] = d;
    }
  }
  // The depth in force stays current: a list never hides it.
  list->Offer(items, count, BitDepthOf(ColorMode()));
}

// The colour mode follows a new bit depth, and the colour setting is kept
// aside while the mode is not a colour one.
void BitDepthSet(UInt32 depth) {
  SInt32 mode = ColorModeFor(depth, Value(ICAP_PIXELTYPE));
  SInt32 old = ColorMode();
  Set(kCapColorMode, UInt32(mode));
  bool wasColor = IsColorMode(old);
  bool isColor = IsColorMode(mode);
  if (wasColor && !isColor) {
    Set(kCapTempColorSetting, Value(kCapColorSetting));
    if (IsGrayMode(mode)) {
      Set(kCapColorSetting, Film() ? 0 : Value(kCapTempGBWColorSetting));
    } else {
      Set(kCapColorSetting, 0);
    }
  } else if (!wasColor && isColor) {
    Set(kCapColorSetting, Value(kCapTempColorSetting));
  } else if (!wasColor && !isColor) {
    if (IsGrayMode(mode)) {
      Set(kCapColorSetting, IsGrayMode(old) ? 0 : Value(kCapTempGBWColorSetting));
    } else {
      Set(kCapColorSetting, 0);
    }
  }
}

bool HandleXferCount(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgAfterSet) Set(kCapSingleScanMode, (NewValue(c) & 0xFFFF) == 1 ? 1 : 0);
  return false;
}

bool HandlePixelType(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet) {
    SInt32 mode = ColorMode();
    c->SetCurrentValue(mode == 0 ? TWPT_BW : IsGrayMode(mode) ? TWPT_GRAY : TWPT_RGB);
  } else if (msg == kMsgAfterSet) {
    UInt32 pixelType = NewValue(c);
    if (pixelType >= 3) BadValue();
    UInt32 depth = pixelType == TWPT_BW ? 1 : 8;
    // The bit depth's list is that of the new pixel type before the depth
    // is set in it.
    OfferDeliveredDepths();
    Set(ICAP_BITDEPTH, depth);
    BitDepthSet(depth);
    OfferDeliveredDepths();
  }
  return false;
}

bool HandleBitDepth(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet || msg == kMsgBeforeSet) {
    OfferDeliveredDepths();
  } else if (msg == kMsgAfterSet) {
    try {
      BitDepthSet(NewValue(c));
    } catch (...) {
      // A refused depth is not the image's: the colour mode's stays current.
      OfferDeliveredDepths();
      throw;
    }
    OfferDeliveredDepths();
  }
  return false;
}

// ICAP_XFERMECH, ICAP_IMAGEFILEFORMAT and ICAP_LIGHTPATH take every value
// they list: one that cannot give the depth in force (a picture, 16 bits;
// the glass, 16-bit grey) brings it down to 8 bits, and the bit depth then
// offers what the new choice gives.
bool HandleDeliveryChoice(EMsg msg, TW_CAPABILITY*, CCapability*) {
  if (msg != kMsgAfterSet) return false;
  const UInt32 depth = BitDepthOf(ColorMode());
  if (depth == 16 && (ColorModeOf(depth, Value(ICAP_PIXELTYPE)) < 0 ||
                      !XferMechHolds(Value(ICAP_XFERMECH), Value(ICAP_IMAGEFILEFORMAT), depth))) {
    OfferDeliveredDepths();
    Set(ICAP_BITDEPTH, 8);
    BitDepthSet(8);
  }
  OfferDeliveredDepths();
  return false;
}

bool HandleColorMatching(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet) {
    c->SetCurrentValue(Value(kCapColorSetting));
  } else if (msg == kMsgAfterSet) {
    UInt32 v = NewValue(c);
    SInt32 mode = ColorMode();
    bool allowed = v == 0 || (v == 1 && IsColorMode(mode)) || (v == 2 && mode != 0);
    if (allowed) Set(kCapColorSetting, v);
  }
  return false;
}

// Dust removal: film (with the scanner's infrared) or documents; the level
// is held inverted in 0x8012 (3 is off).
bool MurlHandler(EMsg msg, CCapability* c, bool film) {
  bool path = (Film() == film) && ColorMode() != 0;
  bool allowed = path && !(film && CScanner::GetDeviceType(kDeviceField7) != 0);
  if (msg == kMsgBeforeGet) {
    c->SetCurrentValue(allowed ? 3 - Value(kCapRemoveDust) : 0);
  } else if (msg == kMsgBeforeSet) {
    if (!allowed) BadValue();
  } else if (msg == kMsgAfterSet && path) {
    Set(kCapRemoveDust, 3 - NewValue(c));
    CCapMgr::SetAppSettingFlag(kCapRemoveDust, true);
  }
  return false;
}

bool HandleMurl1(EMsg msg, TW_CAPABILITY*, CCapability* c) { return MurlHandler(msg, c, true); }
bool HandleMurl2(EMsg msg, TW_CAPABILITY*, CCapability* c) { return MurlHandler(msg, c, false); }

// The profile's file name as the host reads a string: NUL-terminated.
void SetProfileName(CCapability* c, ConstStr255Param name) {
  TW_STR255 text = {};
  std::memcpy(text, name + 1, name[0]);
  c->SetCurrentValue(CapValue(text));
}

const SCMMProfInfo* ProfileOf(TW_UINT32 id) {
  return reinterpret_cast<const SCMMProfInfo*>(CCapMgr::GetCapValue(id, -1));
}

bool HandleCMProfileFileName(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg != kMsgBeforeGet) return false;
  switch (Value(kCapColorSetting)) {
    case kColorSettingColorSync:
      SetProfileName(c, ProfileOf(kCapCMMOutput)->fileName);
      break;
    case kColorSettingUserOnly: {
      TW_UINT32 id = Film() ? (Value(ICAP_AUTOBRIGHT) ? kCapCMMInputNega : kCapCMMInputPosi)
                            : kCapCMMInputBook;
      SetProfileName(c, ProfileOf(id)->fileName);
      break;
    }
    case kColorSettingAutoTone: {
      SCMMProfInfo display{};
      if (GetProfileNameAndHeader(&display, 1) != noErr) BadValue();
      SetProfileName(c, display.fileName);
      break;
    }
    default:
      break;
  }
  return false;
}

bool HandleFilmMode(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet) {
    c->SetCurrentValue(Value(kCapFilmType));
  } else if (msg == kMsgAfterSet) {
    if (!Film()) BadValue();
    UInt32 v = NewValue(c);
    if (v <= 3) {
      Set(kCapFilmType, v);
      Set(ICAP_AUTOBRIGHT, IsNegativeFilm(v) ? 1 : 0);
      CCapMgr::SetAppSettingFlag(kCapFilmType, true);
      CCapMgr::SetAppSettingFlag(ICAP_AUTOBRIGHT, true);
    } else if (v == 5 || v == 6) {
      Set(kCapMultiScanMode, 1);
    }
  }
  return false;
}

bool HandleDoCalibration(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgAfterSet && (NewValue(c) & 0xFFFF) != 0) {
    CIop* iop = CIop::GetIop();
    if (!iop || iop->DoUIOffDeviceProcessing(kCapDoCalibration, nullptr) != noErr) DeviceOffline();
  }
  return false;
}

bool HandleHighSpeedIf(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet) {
    CIop* iop = CIop::GetIop();
    EInterfaceMode answer = kInterfaceUSB1;
    if (!iop || iop->DoUIOffDeviceProcessing(kCapHighSpeedIf, &answer) != noErr) DeviceOffline();
    c->SetCurrentValue(answer == kInterfaceUSB2 ? 1 : 0);
  }
  return false;
}

bool HandleCalibrationLess(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgAfterSet) {
    Set(kCapCalibEveryScan, (NewValue(c) & 0xFFFF) == 0 ? 1 : 0);
    CCapMgr::SetAppSettingFlag(kCapCalibEveryScan, true);
  }
  return false;
}

// The item a host's one value or enumeration sets; false for an enumeration
// whose index points past its list (the container refuses that itself).
bool HostItem(const StHostContainer& host, TW_UINT16 conType, UInt32 itemSize, const UInt8** item) {
  if (conType == TWON_ONEVALUE) {
    *item = host.GetBytes(kOneValueItem, itemSize < 4 ? 4 : itemSize);
    return true;
  }
  TW_UINT32 count = host.GetUInt32(kEnumNumItems);
  TW_UINT32 current = host.GetUInt32(kEnumCurrentIndex);
  if (current >= count) return false;
  *item = host.GetItems(kEnumItems, count, itemSize) + size_t(current) * itemSize;
  return true;
}

bool HandleDoseNotSupport(EMsg msg, TW_CAPABILITY* cap, CCapability*) {
  if (msg != kMsgBeforeSet) return false;
  if (cap->ConType != TWON_ONEVALUE && cap->ConType != TWON_ENUMERATION) BadOperation();
  StHostContainer host(cap);
  TW_UINT16 type = host.GetItemType();
  UInt32 size = host.GetItemSize();
  const UInt8* item = nullptr;
  if (!HostItem(host, cap->ConType, size, &item)) return false;
  UInt32 value = 0;
  CCapability::CopyItem(item, &value, type, cap->ConType == TWON_ONEVALUE);
  // A BOOL sent as 0xFFFF reads as -1.
  if (value != 0 && value != 0xFFFFFFFF) BadValue();
  return false;
}

// The selected paper size, from the table of the interface language, or
// from the other table for a size only it lists; false when neither does.
bool SelectedPaperSize(SPaperSize* size) {
  UInt32 selected = Value(ICAP_SUPPORTEDSIZES);
  TItem<UInt32> standard(sSupportedSizeTable, sSupportedSizeTableCount);
  TItem<UInt32> japanese(sSupportedSizeTableJap, sSupportedSizeTableJapCount);
  TItem<SPaperSize> standardSizes(sPaperSizeTable, sPaperSizeTableCount);
  TItem<SPaperSize> japaneseSizes(sPaperSizeTableJap, sPaperSizeTableJapCount);
  bool jap = vx::IsJapaneseInterface();
  const TItem<UInt32>* ids[2] = {jap ? &japanese : &standard, jap ? &standard : &japanese};
  const TItem<SPaperSize>* sizes[2] = {jap ? &japaneseSizes : &standardSizes,
                                       jap ? &standardSizes : &japaneseSizes};
  for (int i = 0; i < 2; ++i) {
    if (const SPaperSize* s = sizes[i]->GetValue(ids[i]->GetIndex(selected))) {
      *size = *s;
      return true;
    }
  }
  return false;
}

// The selected paper's width or height in the current units.
void PhysicalSize(CCapability* c, bool width) {
  SInt32 base = CScanner::GetDPI(kResPhysicalSize, 0);
  SPaperSize paper;
  if (base <= 0 || !SelectedPaperSize(&paper)) return;
  UInt32 resolution = Resolution(width ? ICAP_XRESOLUTION : ICAP_YRESOLUTION);
  if (resolution == 0) return;
  UInt64 length = width ? paper.width : paper.height;
  UInt32 pixels = UInt32((length * resolution + UInt64(base) / 2 + 1) / UInt64(base));
  TW_FIX32 answer;
  switch (Value(ICAP_UNITS)) {
    case TWUN_CENTIMETERS:
      answer = UTwHelper::PixelToCm(pixels, resolution);
      break;
    case TWUN_PIXELS:
      answer = UTwHelper::FloatToFix32(float(pixels));
      break;
    case TWUN_INCHES:
      answer = UTwHelper::PixelToInch(pixels, resolution);
      break;
    default:
      return;
  }
  c->SetCurrentValue(UTwHelper::Fix32ToUInt32(answer));
}

bool HandlePhysicalWidth(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet) PhysicalSize(c, true);
  return false;
}

bool HandlePhysicalHeight(EMsg msg, TW_CAPABILITY*, CCapability* c) {
  if (msg == kMsgBeforeGet) PhysicalSize(c, false);
  return false;
}

double Edge(TW_UINT32 id) { return *reinterpret_cast<const double*>(CCapMgr::GetCapValue(id, -1)); }
void SetEdge(TW_UINT32 id, double value) { CCapMgr::SetCapValue(id, CapValue(&value), -1); }

bool HandleFrames(EMsg msg, TW_CAPABILITY* cap, CCapability* c) {
  UInt32 units = Value(ICAP_UNITS);
  UInt32 xr = Resolution(ICAP_XRESOLUTION);
  UInt32 yr = Resolution(ICAP_YRESOLUTION);
  using Convert = TW_FIX32 (*)(UInt32, UInt32);
  using ConvertBack = UInt32 (*)(TW_FIX32, UInt32);
  Convert toUnits = units == TWUN_CENTIMETERS ? &UTwHelper::PixelToCm : &UTwHelper::PixelToInch;
  ConvertBack toPixels =
      units == TWUN_CENTIMETERS ? &UTwHelper::CmToPixel : &UTwHelper::InchToPixel;

  if (msg == kMsgBeforeGet) {
    Rect r;
    r.top = SInt16(Edge(kCapFrameTop));
    r.left = SInt16(Edge(kCapFrameLeft));
    r.bottom = SInt16(Edge(kCapFrameBottom));
    r.right = SInt16(Edge(kCapFrameRight));
    TW_FRAME frame;
    if (units == TWUN_PIXELS) {
      UTwHelper::RectToTwFrame(r, frame);
    } else if (units == TWUN_CENTIMETERS || units == TWUN_INCHES) {
      if (xr == 0 || yr == 0) return false;
      // Edges before the origin are taken as the origin.
      auto at = [](SInt32 v) { return UInt32(v < 0 ? 0 : v); };
      SInt32 width = r.right > r.left ? r.right - r.left : 0;
      SInt32 height = r.bottom > r.top ? r.bottom - r.top : 0;
      frame.Left = toUnits(at(r.left), xr);
      frame.Top = toUnits(at(r.top), yr);
      frame.Right = toUnits(at(r.left + width), xr);
      frame.Bottom = toUnits(at(r.top + height), yr);
    } else {
      return false;
    }
    c->SetCurrentValue(CapValue(&frame));
    return false;
  }
  if (msg != kMsgBeforeSet) return false;

  if (cap->ConType != TWON_ONEVALUE && cap->ConType != TWON_ENUMERATION) BadOperation();
  StHostContainer host(cap);
  const UInt8* item = nullptr;
  if (!HostItem(host, cap->ConType, sizeof(TW_FRAME), &item)) BadValue();
  TW_FRAME frame;
  std::memcpy(&frame, item, sizeof frame);
  double top, left, bottom, right;
  if (units == TWUN_PIXELS) {
    Rect r;
    UTwHelper::TwFrameToRect(frame, r);
    top = r.top;
    left = r.left;
    bottom = r.bottom;
    right = r.right;
  } else if (units == TWUN_CENTIMETERS || units == TWUN_INCHES) {
    left = toPixels(frame.Left, xr);
    top = toPixels(frame.Top, yr);
    right = toPixels(frame.Right, xr);
    bottom = toPixels(frame.Bottom, yr);
  } else {
    return true;
  }
  SetEdge(kCapFrameTop, top);
  SetEdge(kCapFrameLeft, left);
  SetEdge(kCapFrameBottom, bottom);
  SetEdge(kCapFrameRight, right);
  return true;
}

}  // namespace

bool HasFinalScanFor(SInt32 colorMode) {
  if (!Is16bitMode(colorMode)) return true;
  UInt32 film = Film() ? 1 : 0;
  for (UInt32 setting = 0; setting < 3; ++setting) {
    if (CScanFlow::Get(SFlowHeader{kFlowFinal + setting, film, FlowModeBit(colorMode)}))
      return true;
  }
  return false;
}

void InstallCapHandlers() {
  auto install = [](ECapHandler slot, CapHandler handler) {
    if (!CCapMgr::GetCapHandler(slot)) CCapMgr::SetCapHandler(slot, handler);
  };
  install(kHandleDoseNotSupport, &HandleDoseNotSupport);
  install(kHandleXferCount, &HandleXferCount);
  install(kHandleBitDepth, &HandleBitDepth);
  install(kHandlePixelType, &HandlePixelType);
  install(kHandleFrames, &HandleFrames);
  install(kHandlePhysicalHeight, &HandlePhysicalHeight);
  install(kHandlePhysicalWidth, &HandlePhysicalWidth);
  install(kHandleColorMatching, &HandleColorMatching);
  install(kHandleMurl1, &HandleMurl1);
  install(kHandleMurl2, &HandleMurl2);
  install(kHandleCMProfileFileName, &HandleCMProfileFileName);
  install(kHandleFilmMode, &HandleFilmMode);
  install(kHandleDoCalibration, &HandleDoCalibration);
  install(kHandleHighSpeedIf, &HandleHighSpeedIf);
  install(kHandleCalibrationLess, &HandleCalibrationLess);
  install(kHandleXferMech, &HandleDeliveryChoice);
  install(kHandleImageFileFormat, &HandleDeliveryChoice);
  install(kHandleLightPath, &HandleDeliveryChoice);
}

void RunCapHandlerAfterSet(TW_UINT32 id) {
  CCapMgr* store = CCapMgr::GetCapMgr();
  if (!store) return;
  CCapability* capability = store->GetCapability(id, true);
  if (CapHandler handler = capability->GetHandler()) handler(kMsgAfterSet, nullptr, capability);
}
