// The settings of a scan without user interface: what the host did not set
// takes the value such a scan needs, and what the host set is kept only
// where the scanner allows it.
#include "core/base/ColorModes.h"
#include "core/device/CScanner.h"
#include "core/dialogs/DialogAlert.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/HostQuirks.h"

namespace {

UInt32 Value(TW_UINT32 id) { return UInt32(CCapMgr::GetCapValue(id, -1)); }
void Set(TW_UINT32 id, UInt32 value) { CCapMgr::SetCapValue(id, value, -1); }
bool HostSet(TW_UINT32 id) { return CCapMgr::GetAppSettingFlag(id) != 0; }
double Edge(TW_UINT32 id) { return *reinterpret_cast<const double*>(CCapMgr::GetCapValue(id, -1)); }

// Questions at this size and above.
constexpr UInt64 kLargeImageMegabytes = 100;

UInt64 ImageBytes() {
  double width = Edge(kCapFrameRight) - Edge(kCapFrameLeft);
  double height = Edge(kCapFrameBottom) - Edge(kCapFrameTop);
  UInt64 w = width > 0 ? UInt64(width) : 0;
  UInt64 h = height > 0 ? UInt64(height) : 0;
  SInt32 mode = SInt32(Value(kCapColorMode));
  if (mode == kColorModeBlackWhite) return (w + 7) / 8 * h;
  return w * h * (IsColorMode(mode) ? 3 : 1) * (Is16bitMode(mode) ? 2 : 1);
}

}  // namespace

OSErr CIop::SetUIOffCapabilities() {
  if (!HostSet(ICAP_LIGHTPATH)) Set(ICAP_LIGHTPATH, TWLP_REFLECTIVE);
  if (!HostSet(ICAP_PIXELTYPE)) {
    Set(ICAP_PIXELTYPE, TWPT_RGB);
    RunCapHandlerAfterSet(ICAP_PIXELTYPE);
  }
  Set(kCapInputResolution, 0);
  if (Value(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE) {
    UInt32 filmMode = Value(kCapFilmMode);
    if (filmMode != 4 && filmMode != 5 && filmMode != 6) {
      Set(kCapFilmMode, 5);
      Set(kCapMultiScanMode, 1);
    }
  }
  if (ImageBytes() / 1024 / 1024 >= kLargeImageMegabytes &&
      tpm::IsPermitted(kAskNotTWAINBridge, nullptr)) {
    if (DialogAlert(kAlertLargeImage, kLargeImageDialogID, nullptr) == 2) return userCanceledErr;
  }
  Set(kCapScale, 100);
  if (!HostSet(kCapCalibEveryScan)) Set(kCapCalibEveryScan, 0);
  if (!HostSet(kCapFilterDescreen) || !IsValidDescreen(UInt8(Value(kCapFilterDescreen) != 0), 0)) {
    Set(kCapFilterDescreen, 0);
  }
  if (!HostSet(kCapFilterUnsharp)) {
    if (Value(kCapColorMode) == kColorModeBlackWhite) {
      Set(kCapFilterUnsharp, 0);
    } else {
      Set(kCapFilterUnsharp, Value(kCapMultiScanMode) ? (Value(kCapFilterDescreen) ? 0 : 1) : 1);
    }
  }
  UInt32 dust = Value(kCapRemoveDust);
  if (!HostSet(kCapRemoveDust) ||
      !IsValidRemoveDust(dust != kRemoveDustOff, UInt8(Value(kCapFilterDescreen) != 0), 0, 0)) {
    Set(kCapRemoveDust, kRemoveDustOff);
  }
  if (!HostSet(kCapGercC) || !IsColorMode(SInt32(Value(kCapColorMode)))) Set(kCapGercC, 0);
  if (!HostSet(kCapGercG) || Value(kCapColorMode) == kColorModeBlackWhite) Set(kCapGercG, 0);
  if (!HostSet(kCapUseCustomGamma)) Set(kCapUseCustomGamma, 0);
  if (!HostSet(ICAP_THRESHOLD)) {
    // The default, as its whole number.
    CCapMgr::SetCapValue(ICAP_THRESHOLD, CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32),
                         TWTY_UINT32);
  }
  for (TW_UINT32 id : {ICAP_BRIGHTNESS, ICAP_CONTRAST}) {
    if (!HostSet(id)) {
      CCapMgr::SetCapValue(id, 128, TWTY_UINT32);
    } else if (tpm::IsPermitted(kAskIsToolbox, nullptr)) {
      UInt32 v = UInt32(CCapMgr::GetCapValue(id, TWTY_UINT32));
      CCapMgr::SetCapValue(id, 255 - v, TWTY_UINT32);
    }
  }
  Set(kCapNegaPosi, 0);
  // A scanner that refuses its lamp-off time is no longer to be trusted:
  // the driver closes itself once the host is done with it.
  if (mScanner && mScanner->SetLampOffCount(SInt32(Value(kCapLampOffCount))) != noErr) {
    SetExitDriverFlag(0);
  }
  return noErr;
}
