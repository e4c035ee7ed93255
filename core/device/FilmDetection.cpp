// Film or document: a small grey scan of a strip of the glass where the film
// guide's edge lies when the guide is on the glass. The edge shows across the
// strip as dark, light, dark bands; a document shows no such pattern.
#include <cstring>
#include <memory>

#include "core/base/CThread.h"
#include "core/base/ColorModes.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CDevScanner.h"
#include "core/device/CPreviewThread.h"
#include "core/dialogs/AbortDialog.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LWindow.h"
#include "platform/resources/Resources.h"
#include "usbdriver/ScannerIds.h"

namespace {

constexpr ResIDT kDetectWindow = 208;
constexpr PaneIDT kCancelControl = Fcc("lCpl");
constexpr PaneIDT kTextPane = Fcc("auTo");
constexpr SInt16 kDetectTextList = 17062;

// The maker's scanner models by identity, each in its device type's place.
constexpr const char* kDeviceIdentities[10] = {
    "QLS-1200U       ", "QLS-2400U       ", "QLS-2400F       ", "QLS-3200C       ",
    "QLS-3200F       ", "QLS-4800A       ", "QLS-4800F       ", "QLS-7000R       ",
    "QLS-7100R       ", "QLS-7200R       ",
};
static_assert(sizeof("QLS-7100R") - 1 == sizeof(kScannerIdentity) - 1);

struct SDevConstants {
  double left, top, width, height;  // centimetres
  UInt16 colorCode;
  double border1, border2;  // centimetres
  UInt8 darkLimit, middleLow, middleHigh;
};

SDevConstants ConstantsOf(EDevType type) {
  switch (SInt32(type)) {
    case 3:
      return {0, 0, 8.47, 3.048, 3, 2.5, 3.5, 24, 12, 42};
    case 6:
      return {10.0, 0.32, 2.0, 5.0, 1, 2.64, 3.27, 20, 70, 170};
    case 1:
      return {10.0, 0, 2.0, 4.0, 1, 2.56, 3.56, 24, 12, 42};
    default:
      return {10.0, 0, 2.0, 4.0, 1, 2.5, 3.5, 24, 12, 42};
  }
}

// Device type 5 counts its lowest resolution in 1/66 inch units of 3200/48.
bool LowBase(EDevType type, double resolution) {
  return type == 5 && (resolution == 0 || resolution == 66);
}

double DevCmToPixel(double resolution, double cm, EDevType type) {
  if (LowBase(type, resolution)) return cm * 3200 * 100 / 12192;
  return CmToPixel_(resolution, cm);
}

double DevConvertRes(double value, double from, double to, EDevType type) {
  if (from == to) return value;
  if (LowBase(type, from)) return DevConvertRes(48 * value, 3200, to, type);
  if (LowBase(type, to)) return DevConvertRes(value, from, 3200, type) / 48;
  return from == 0 ? 0 : value * to / from;
}

UInt32 BandMean(const UInt8* pixels, const SFBCheckBands& b, UInt32 first, UInt32 end) {
  UInt64 sum = 0, count = 0;
  for (UInt32 y = first; y < end && y < b.height; ++y) {
    const UInt8* row = pixels + std::size_t(y) * b.rowBytes;
    for (UInt32 x = 0; x < b.width; ++x) sum += row[x];
    count += b.width;
  }
  return count ? UInt32(sum / count) : 0;
}

}  // namespace

EDevType GetDevType(const char* identity) {
  if (!identity) return kDevTypeUnknown;
  for (int i = 0; i < 10; ++i) {
    if (std::strncmp(identity, kDeviceIdentities[i], 16) == 0) return EDevType(i);
  }
  return kDevTypeUnknown;
}

SInt32 FBCheckCalcScanArea(const char* identity, const UInt32* input, SFBCheckArea* area) {
  const EDevType type = GetDevType(identity);
  const SDevConstants k = ConstantsOf(type);
  const double res = input[0], basic = input[1];
  area->colorCode = k.colorCode;
  area->leftMm = 10 * k.left;
  area->topMm = 10 * k.top;
  area->widthMm = 10 * k.width;
  area->heightMm = 10 * k.height;
  area->resolution = input[0];
  area->left = UInt32(DevCmToPixel(res, k.left, type));
  area->top = UInt32(DevCmToPixel(res, k.top, type));
  area->width = UInt32(DevCmToPixel(res, k.width, type));
  area->height = UInt32(DevCmToPixel(res, k.height, type));
  area->basicResolution = input[1];
  area->basicLeft = UInt32(DevConvertRes(area->left, res, basic, type));
  area->basicTop = UInt32(DevConvertRes(area->top, res, basic, type));
  area->basicWidth = UInt32(DevConvertRes(area->width, res, basic, type));
  area->basicHeight = UInt32(DevConvertRes(area->height, res, basic, type));
  return 0;
}

SInt32 FBCheckExecute(const char* identity, const SFBCheckImage* image, UInt16* result) {
  const EDevType type = GetDevType(identity);
  const SDevConstants k = ConstantsOf(type);
  *result = 2;
  if (image->colorCode != k.colorCode) return 1;
  const UInt32 p1 = UInt32(DevCmToPixel(image->resolution, k.border1, type));
  const UInt32 p2 = UInt32(DevCmToPixel(image->resolution, k.border2, type));
  auto less = [](UInt32 v, UInt32 n) { return v > n ? v - n : 0; };
  SFBCheckBands b{};
  b.width = image->width;
  b.rowBytes = image->rowBytes;
  b.height = image->height;
  b.middleLow = k.middleLow;
  b.middleHigh = k.middleHigh;
  b.darkLimit = k.darkLimit;
  b.aFirst = 6;
  b.aEnd = less(p1, 6);
  b.bFirst = p1 + 6;
  b.bEnd = less(p2, 6);
  b.cFirst = p2 + 6;
  b.cEnd = less(image->height, 1);
  *result = UInt16(FBcheckFunc(image->pixels, &b));
  return 0;
}

// A band with no rows has no mean: no pattern (a strip too short for the
// film guide's edge).
SInt32 FBcheckFunc(const UInt8* pixels, const SFBCheckBands* b) {
  if (b->aEnd <= b->aFirst || b->bEnd <= b->bFirst || b->cEnd <= b->cFirst || b->width == 0)
    return 0;
  const UInt32 a = BandMean(pixels, *b, b->aFirst, b->aEnd);
  const UInt32 m = BandMean(pixels, *b, b->bFirst, b->bEnd);
  const UInt32 c = BandMean(pixels, *b, b->cFirst, b->cEnd);
  return a < b->darkLimit && c < b->darkLimit && b->middleLow < m && m < b->middleHigh &&
         a + 5 < m && c + 5 < m;
}

OSErr CDevScanner::GetBasicImage(UInt8* buffer, const TRect<UInt32>& area, SInt32 resolution,
                                 UInt8 precise, EColorMode mode) {
  StStopMainThread stop(CThread::GetMainThreadID());
  SScanParam p;
  p.xResolution = p.yResolution = float(resolution);
  p.area.SetRect(area.left, area.top, area.right, area.bottom);
  const bool grey = IsGrayMode(mode);
  p.colorMode = p.deviceColorMode = grey ? 1 : 2;
  p.bitsPerPixel = p.deviceBitsPerPixel = grey ? 8 : 24;
  p.removeDust = kRemoveDustOff;
  p.threshold = 128;
  p.deviceOptions[0] = precise ? 1 : 0;
  SetScanParam(&p, true, 0, 0);
  if (OSErr err = BasicScan(precise)) return err;
  OSErr err = ContinueScan(SInt32(area.Height()), buffer);
  FinishScan();
  return err;
}

OSErr CDevScanner::AutoDetectImage() {
  OSErr error = noErr;
  UInt16 result = 0;
  UInt8* buffer = nullptr;
  {
    std::unique_ptr<CAbortDialog> dialog;
    do {
      UInt32 res = UInt32(GetDPI(kResPreview, 0));
      mScanInfo.film = 0;
      GetPreScanDPI(res, -1, 0);
      char identity[kDeviceNameSize + 8];
      GetDeviceName(reinterpret_cast<UInt8*>(identity));
      SFBCheckArea area{};
      const UInt32 input[4] = {res, UInt32(mBasicResolution), mBedWidth, mBedLength};
      if ((error = OSErr(FBCheckCalcScanArea(identity, input, &area))) != noErr) break;
      const TRect<UInt32> rect(area.left, area.top, area.left + area.width, area.top + area.height);
      const UInt32 channels = area.colorCode == 3 ? 3 : 1;
      const UInt64 bytes = UInt64(area.width) * channels * area.height;
      buffer = bytes <= 0xFFFFFFFFu ? reinterpret_cast<UInt8*>(kNewPtr(UInt32(bytes))) : nullptr;
      if (!buffer) {
        error = memFullErr;
        break;
      }
      dialog = std::make_unique<CAbortDialog>(kDetectWindow, error, false, kCancelControl, false);
      if (error != noErr) break;
      SetScanCallbackProc(&CDevScanner::AutoDetectAbortCheck, dialog.get());
      if (LWindow* w = dialog->GetWindow()) {
        Str255 text;
        GetIndString(text, kDetectTextList, 1);
        if (LPane* pane = w->FindPaneByID(kTextPane)) pane->SetDescriptor(text);
        w->Show();
        w->Select();
        UUI::UpdatePort(w);
      }
      error = GetBasicImage(buffer, rect, SInt32(res), 0,
                            channels == 3 ? kColorModeColor8 : kColorModeGray8);
      if (error != noErr) break;
      const SFBCheckImage image{area.width, area.width * channels, area.height,
                                res,        area.colorCode,        buffer};
      error = OSErr(FBCheckExecute(identity, &image, &result));
    } while (false);
  }
  SetScanCallbackProc(nullptr, nullptr);
  kDisposePtr(reinterpret_cast<Ptr>(buffer));
  if (error != noErr) {
    ShowMessage(error);
    return 0;
  }
  return result == 1 ? 2 : 1;
}
