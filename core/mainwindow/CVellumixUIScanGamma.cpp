// The scanning window's gamma hand-over before a preview or a scan, the
// scan-flow row and winding record it asks for, and whether automatic tone
// may run on a view.

#include <algorithm>
#include <new>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/ColorModes.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/device/ParamDB.h"
#include "core/film/CFImage.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/ToneInfo.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/ScanParameters.h"
#include "core/uikit/CImageView.h"
#include "platform/Exception.h"

namespace {

// Prepares the tables and records a scan runs on, and judges whether automatic tone has an image
// and an area to work with. SetScanGamma drives the hand-over: it settles the film download
// tables, selects the scan-flow row through GetScanFlowHeader, then fills one GammaInfo in layers,
// database base first and the image's and the tone page's curves after it. Settings are read from
// the capabilities at the moment of each call, so these must be up to date beforehand. A set of
// channel curves lies end to end, one entry for each 16-bit value.
constexpr size_t kCurveEntries = 65536;
// The parameter files hold no base gamma for the scan: nothing is handed
// over on missing tables.
constexpr OSErr kErrNoBaseGamma = -20084;

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }

CAdvTone* ToneOf(CPageAdvanced* inPage) { return inPage ? inPage->GetAdvTone() : nullptr; }

}  // namespace

void CVellumixUI::GetScanFlowHeader(Boolean inPreview, SFlowHeader& outHeader) {
  UInt32 kind = kFlowFinal;
  if (inPreview) kind = IsFinalZoomMode(-1) ? kFlowFinalZoom : kFlowPreview;
  const UInt32 setting = UInt32(CapNow(kCapColorSetting));
  // Settings 1 and 2 select the rows right after the base kind, so a preview with setting 2 asks
  // for kFlowPreview + 2. Any other setting keeps the base row.
  if (setting == 1 || setting == 2) kind += setting;
  outHeader.kind = kind;
  outHeader.film = OnFilm() ? 1 : 0;
  outHeader.mode = FlowModeBit(SInt32(CapNow(kCapColorMode)));
}

void* CVellumixUI::GetWindingParam() {
  CParamDB* db = CParamDB::GetDB();
  if (!db) return nullptr;
  SPDBHeader key;
  key.id = SInt16(CapNow(ICAP_LIGHTPATH));
  UInt8 negative = 0;
  if (key.id == 1) {
    // On film the capability decides first, but in thumbnail mode the current frame's own film
    // type overrules it. On the glass the value stays 0.
    negative = UInt8(CapNow(ICAP_AUTOBRIGHT) != 0);
    if (CapNow(kCapThumbnail) != 0) {
      if (auto* film = dynamic_cast<CFImage*>(GetImage(false)))
        negative = film->IsNegativeFilm() ? 1 : 0;
    }
  }
  key.mode = negative;
  key.flags = kPDBBaseRecord;
  return db->GetData(key);
}

// Returns noErr or a code whose message was already shown, so a caller only has to stop. No
// exception of the two caught types leaves it.
SInt16 CVellumixUI::SetScanGamma(UInt8 inPreview) {
  try {
    const EColorMode mode = EColorMode(CapNow(kCapColorMode));
    CImage* image = GetImage(false);
    const bool film = OnFilm();
    const bool noPreview = !inPreview && !film && !image;
    CIop* iop = CIop::GetIop();
    CScanner* scanner = iop ? iop->GetScanner() : nullptr;

    if (film) {
      UInt16* buffer = iop ? iop->GetDownloadFirstGammaBuffer() : nullptr;
      // SetDownload1stGamma is called only for a real scan; a preview keeps the tables only in
      // final zoom. If nothing is kept, straight curves replace what the buffer held before.
      const bool kept = inPreview ? IsFinalZoomMode(-1) : SetDownload1stGamma();
      if (!kept && buffer) {
        for (int c = 0; c < 3; ++c) {
          UInt16* table = buffer + size_t(c) * kCurveEntries;
          for (size_t i = 0; i < kCurveEntries; ++i) table[i] = UInt16(i);
        }
        if (scanner)
          scanner->SetDownload1stGamma(buffer, buffer + kCurveEntries, buffer + 2 * kCurveEntries);
      }
    }

    SFlowHeader header{};
    GetScanFlowHeader(inPreview, header);
    if (CScanFlow* flow = CScanFlow::GetScanFlow()) flow->Change(header);

    GammaInfo info{};
    CParamDB* db = CParamDB::GetDB();
    SPDBHeader key;
    key.id = SInt16(film ? 1 : 0);
    key.value = IsColorMode(mode) ? 2 : 1;
    key.mode = UInt8(CapNow(ICAP_AUTOBRIGHT));
    key.flags = noPreview ? kPDBGamma2 : kPDBGamma1;
    auto* base = static_cast<UInt16*>(db ? db->GetData(key) : nullptr);
    if (!base) ThrowOSErr_(kErrNoBaseGamma);
    // A base record of value 1 has a single curve, which all three channels share. A colour record
    // has three, at entries 0, 65536 and 131072.
    for (int c = 0; c < 3; ++c)
      info.autoToneGamma[c] = key.value == 1 ? base : base + size_t(c) * kCurveEntries;

    // The pointers go in by address after the base was set, so a channel the image leaves alone
    // still has the base curve.
    if (!inPreview && image) {
      image->Realize();
      image->GetSTADGamma(&info.autoToneGamma[0], &info.autoToneGamma[1], &info.autoToneGamma[2]);
    }
    // Without the tone page the user curves stay null and the monitor gamma zero, from the empty
    // initialisation of the record.
    if (CAdvTone* tone = ToneOf(mPageAdvanced)) {
      tone->GetToneCurve16(&info.userGamma[0], &info.userGamma[1], &info.userGamma[2], nullptr,
                           nullptr, nullptr);
      double gamma[kToneChannels] = {};
      tone->GetMonitorGamma(gamma);
      info.monitorGamma = gamma[0];
    }
    if (iop) iop->SetDownloadGammaAndMasking(&info);

    if (!inPreview && scanner) {
      const bool restore = image && CapNow(kCapGercC) != 0;
      scanner->SetGercC(restore ? image->GetGERCCInfo() : nullptr);
      scanner->SetGercG(EGercG(CapNow(kCapGercG)));
    }
  } catch (const LException& e) {
    const SInt16 code = SInt16(e.GetErrorCode());
    ShowMessage(code);
    return code;
  } catch (const std::bad_alloc&) {
    ShowMessage(memFullErr);
    return memFullErr;
  }
  return noErr;
}

void CVellumixUI::GetInfoToMonitorGamma(double outGamma[4], const SToneInfo* inInfo) {
  SToneInfo defaults;
  // The defaults live in a local record, which is enough because the four values are copied out
  // before it ends.
  if (!inInfo) {
    CAdvTone::GetDefaultToneInfo(defaults);
    inInfo = &defaults;
  }
  std::copy_n(inInfo->gamma, 4, outGamma);
}

Boolean CVellumixUI::IsStadAvailable(CImageView* inView, UInt8 inCheckSwitch, UInt8 inCheckArea) {
  CImageView* view = inView ? inView : GetImageView(false);
  CImage* image = view ? view->GetImage() : nullptr;
  if (!image) return false;
  const bool film = OnFilm();
  if (film) {
    auto* filmImage = dynamic_cast<CFImage*>(image);
    if (!filmImage) return false;
    // A nonzero saved flag makes the capability decide; otherwise the frame's own mode does.
    const bool autoExposure =
        CapNow(kCapSavedAutoGain) != 0 ? CapNow(kCapAutoGain) != 0 : filmImage->GetAGMode() != 0;
    if (!autoExposure && inCheckSwitch) return false;
  }
  if (CapNow(kCapColorSetting) != 0) return false;
  if (CapNow(kCapColorMode) == kColorModeBlackWhite) return false;
  // Several crops on the glass pass here, before the switch and the area are looked at.
  if (!film && view->GetMultiCropMode()) return true;
  if (CapNow(kCapAutoToneAdjustment) == 0 && inCheckSwitch) return false;
  if (inCheckArea && !view->GetMultiCropMode() && IsInvalidStadArea(view)) return false;
  return true;
}

Boolean CVellumixUI::IsInvalidStadArea(CImageView* inView) {
  CImageView* view = inView ? inView : GetImageView(false);
  if (!view || !view->GetImage() || view->GetMultiCropMode()) return false;
  CAdvTone* tone = ToneOf(mPageAdvanced);
  if (!tone) return false;
  const TRect<double> area = tone->GetStadRect(view);
  // An area from 10 to 10 is invalid, as is a reversed one. The negated test also catches values
  // that are not numbers.
  return !(area.right > area.left && area.bottom > area.top);
}

Boolean CVellumixUI::IsStadCropChanged(CImageView* inView, UInt8 inCheckMode) {
  CImageView* view = inView ? inView : GetImageView(false);
  CImage* image = view ? view->GetImage() : nullptr;
  if (!image) return false;
  if (inCheckMode && (!image->IsStadMode() || view->GetMultiCropMode())) return false;
  CAdvTone* tone = ToneOf(mPageAdvanced);
  if (!tone) return false;
  // The area is converted to whole coordinates before comparing, so a shift lost in that
  // conversion is no change.
  const Rect area = tone->GetStadRect(view);
  const Rect& last = image->GetLastStadRect();
  return area.top != last.top || area.left != last.left || area.bottom != last.bottom ||
         area.right != last.right;
}
