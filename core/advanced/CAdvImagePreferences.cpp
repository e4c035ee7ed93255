// The hand-off between the advanced panel and the preferences window: the
// panel fills a preferences record from the capability store and the
// scanner's abilities, opens the window on it from "Pref", and, when the
// window is accepted ("APre"), writes the record back and carries out what
// each change needs: the colour-mode menu, automatic tone, colour matching,
// the lamp-off time and the film thumbnails.
#include <cstring>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/dialogs/CommandKeyAttachment.h"
#include "core/image/ColorMatching.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CPrefsWindow.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LWindow.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Posted to every handler: the controller hands the stored lamp-off time to
// the scanner.
constexpr SInt32 kMsgApplyLampOffTime = 2002;
constexpr int kToneWindowCount = 6;

Boolean FlagOf(TW_UINT32 inID) { return CapNow(inID) != 0; }

// Records held by the store: it answers their address and copies a new one.
template <class T>
void CopyCap(TW_UINT32 inID, T& outRecord) {
  if (CapValue address = CapNow(inID))
    std::memcpy(&outRecord, reinterpret_cast<const void*>(address), sizeof outRecord);
}
template <class T>
void SetCapRecord(TW_UINT32 inID, const T& inRecord) {
  SetCapNow(inID, reinterpret_cast<CapValue>(&inRecord));
}

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }
bool InFilmThumbnailMode() { return OnFilm() && CapNow(kCapThumbnail) != 0; }

// The source profile in use: the glass's, or the film's by negative or
// positive film.
TW_UINT32 SourceProfileCap() {
  if (!OnFilm()) return kCapCMMInputBook;
  return CapNow(ICAP_AUTOBRIGHT) != 0 ? kCapCMMInputNega : kCapCMMInputPosi;
}

// Writes a profile back when it differs; true when it did.
bool StoreProfile(TW_UINT32 inID, const SCMMProfInfo& inProfile) {
  const auto* stored = reinterpret_cast<const SCMMProfInfo*>(CapNow(inID));
  if (stored && EqualProfile(stored, &inProfile)) return false;
  SetCapRecord(inID, inProfile);
  return true;
}

void UpdateRow(EInfoTag inTag) {
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(inTag);
}

CScanner* Scanner() {
  CIop* iop = CIop::GetIop();
  return iop ? iop->GetScanner() : nullptr;
}

}  // namespace

void CAdvImage::GetPrefsData(SPrefsData& outData) {
  std::memset(&outData, 0, sizeof outData);
  const bool hasHighBit = CScanner::GetDeviceType(kDeviceField4) != 0;
  const bool hasSilentMode = CScanner::GetDeviceType(kDeviceField5) != 0;

  outData.isFilm = OnFilm();
  outData.filmType = UInt32(CapNow(kCapFilmType));
  outData.colorMode = EColorMode(CapNow(kCapColorMode));
  outData.colorDocument = FlagOf(kCapColorDocument);
  outData.previewType = UInt32(CapNow(kCapPreviewType));
  outData.autoToneAdjustment = FlagOf(kCapAutoToneAdjustment);
  outData.autoQuit = FlagOf(kCapAutoQuit);
  outData.previewCropType = UInt32(CapNow(kCapPreviewCropType));
  outData.whiteFrame = FlagOf(kCapWhiteFrame);
  outData.lampOffCount = UInt32(CapNow(kCapLampOffCount));
  // An unusable temporary folder is replaced by the default one first.
  if (CIop* iop = CIop::GetIop()) iop->GetFolderMdata(nullptr, nullptr);
  CopyCap(kCapTempSpec, outData.tempFolder);
  outData.lampOffSettable = CScanner::GetDeviceType(kDeviceField1) != 0;
  CScanner* scanner = Scanner();
  outData.filmAdapterUsable = scanner && scanner->IsEnableFAU();
  outData.applyHighBit = hasHighBit && FlagOf(kCapApplyHighBit);
  outData.changedMask = 0;
  outData.finishSound = FlagOf(kCapTellToFinishSound);
  CopyCap(kCapSoundFileSpec, outData.soundFile);
  outData.highBitSettable = hasHighBit;
  outData.silentModeSettable = hasSilentMode;
  outData.colorSetting = EColorSetting(CapNow(kCapColorSetting));
  outData.monitorMatching = FlagOf(kCapMonitor);
  CopyCap(SourceProfileCap(), outData.sourceProfile);
  CopyCap(kCapCMMOutput, outData.targetProfile);
  outData.colorRestoration = FlagOf(kCapGercC);
  outData.silentMode = hasSilentMode && FlagOf(kCapSilentMode);
  outData.thumbnailSizeType = UInt32(CapNow(kCapThumbnailSizeType));

  // A zoomed film frame keeps its colours: "pBit" and the colour settings
  // cannot change under it.
  if (outData.isFilm && CapNow(kCapThumbnail) == 0 && sMainUI && sMainUI->IsZoomInMode()) {
    outData.highBitSettable = false;
    outData.colorLocked = true;
  }
  mPrefsThumbnailSize = outData.thumbnailSizeType;
}

void CAdvImage::OnPreferences() {
  LWindow* window = LWindow::CreateWindow(CPrefsWindow::kLayoutID, nullptr);
  auto* prefs = dynamic_cast<CPrefsWindow*>(window);
  if (!prefs) {
    delete window;
    return;
  }
  SetWindowKind(prefs->GetMacWindow(), kVXWindowKind);
  prefs->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress, true));
  prefs->AddListener(this);
  SPrefsData record;
  GetPrefsData(record);
  prefs->Setup(record);
  prefs->Show();
}

void CAdvImage::OnApplyPreferences(SPrefsData const& inData) {
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  CAdvMain* main = sPageAdvanced ? sPageAdvanced->GetAdvMain() : nullptr;
  CAdvTone* tone = sPageAdvanced ? sPageAdvanced->GetAdvTone() : nullptr;
  bool changed = false;

  if (inData.changedMask & kPrefsAcceptedWithOK) {
    SetCapNow(kCapColorDocument, inData.colorDocument);
    SetCapNow(kCapPreviewType, inData.previewType);
    SetCapNow(kCapSilentMode, inData.silentMode);
    SetCapNow(kCapThumbnailSizeType, inData.thumbnailSizeType);
    UpdateRow(Fcc("SiCK"));

    // The 16-bit modes come and go with "pBit"; a mode the new menu lacks
    // gives way to its first item.
    const auto colorMode = EColorMode(CapNow(kCapColorMode));
    if (FlagOf(kCapApplyHighBit) != inData.applyHighBit) {
      SetCapNow(kCapApplyHighBit, inData.applyHighBit);
      if (main) {
        main->DoAdjustColorMenu(true);
        TItem<EColorMode>* items = main->GetColorModeItems();
        if (items && items->GetIndex(EColorMode(CapNow(kCapColorMode))) == -1)
          main->OnColorMode(1, true, false);
      }
      if (sMainUI) sMainUI->UpdateControls();
    }

    const auto colorSetting = EColorSetting(CapNow(kCapColorSetting));
    if (colorSetting != inData.colorSetting) changed = true;
    const auto oldAutoTone = UInt8(CapNow(kCapAutoToneAdjustment));
    SetCapNow(kCapAutoToneAdjustment, inData.autoToneAdjustment);

    // A changed colour setting re-renders every image below; only then is
    // automatic tone left to it.
    if (inData.autoToneAdjustment != oldAutoTone && colorSetting == kColorSettingAutoTone &&
        !changed) {
      if (sPageAdvanced) UUI::UpdatePort(sPageAdvanced);
      {
        StDisableUpdateControls held(sMainUI);
        for (long n = 1, count = sMainUI ? sMainUI->GetImageCount() : 0; n <= count; ++n) {
          CImageView* view = sMainUI->GetIndImageView(n);
          if (!view || !view->GetImage()) continue;
          if (main) main->ApplyStadProcessing(!inData.autoToneAdjustment, view, true, false);
          view->Refresh();
        }
      }
      StEnableAutoToneMenu rebuildMenu(sMainUI);
      if (sMainUI) sMainUI->UpdateControls();
    }

    if (tone) tone->UpdateHistogram(false);
    SetCapNow(kCapAutoQuit, inData.autoQuit);
    SetCapNow(kCapPreviewCropType, inData.previewCropType);
    SetCapNow(kCapWhiteFrame, inData.whiteFrame);
    SetCapRecord(kCapTempSpec, inData.tempFolder);

    // Matching choices count only where colour matching applies.
    if (inData.colorSetting == kColorSettingColorSync && IsColorMode(colorMode)) {
      if (FlagOf(kCapMonitor) != inData.monitorMatching) {
        SetCapNow(kCapMonitor, inData.monitorMatching);
        changed = true;
      }
      if (StoreProfile(SourceProfileCap(), inData.sourceProfile)) changed = true;
      if (StoreProfile(kCapCMMOutput, inData.targetProfile)) changed = true;
      for (int n = 0; n < kToneWindowCount; ++n) {
        if (CToneWindow* window = sMainUI ? sMainUI->GetToneWindow(n) : nullptr)
          window->SetLatentVisible(false);
      }
    }

    if (changed) {
      if (sPageAdvanced) UUI::UpdatePort(sPageAdvanced);
      if (CIop* iop = CIop::GetIop()) iop->SetCurrentProfile();
      OnColorSetting(inData.colorSetting);
      if (IsGrayMode(colorMode)) SetCapNow(kCapTempGBWColorSetting, inData.colorSetting);
    }

    if (CScanner::GetDeviceType(kDeviceField1) != 0) {
      SetCapNow(kCapLampOffCount, inData.lampOffCount);
      if (CMessageSender* queue = CMessageSender::GetCurrentSender())
        queue->PostMessage(nullptr, kMsgApplyLampOffTime, 0, 0, 0);
    }

    // A new thumbnail size rebuilds the film thumbnails shown.
    CImage* current = sMainUI ? sMainUI->GetImage(false) : nullptr;
    if (mPrefsThumbnailSize != UInt32(CapNow(kCapThumbnailSizeType)) && InFilmThumbnailMode() &&
        current) {
      const auto fixed = SInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_INT32));
      const SInt32 threshold = fixed < 0 ? 0 : fixed;
      CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(threshold), TWTY_INT32);
      if (CHalftoneWindow* slider = sMainUI->GetHalftoneWindow())
        slider->SetThreshold(static_cast<unsigned long>(threshold), false);
      if (tone) tone->ToneAllReset();
      sMainUI->EnterThumbnailMode(true);
    }
  }

  if (inData.changedMask != 0) {
    SetCapRecord(kCapSoundFileSpec, inData.soundFile);
    SetCapNow(kCapTellToFinishSound, inData.finishSound);
  }
}
