// The input controller's life and routing: its start-up from the stored
// settings, entering and leaving advanced mode, the control broadcasts and
// queued messages it answers, the tone windows it brings back around a
// colour-mode or source change, and the per-source memory of the three film
// corrections.
#include <algorithm>
#include <iterator>
#include <utility>

#include "core/advanced/AdvMainShared.h"
#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/Exception.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/memory/Memory.h"

using namespace adv;

namespace {

// The main window's tone windows: the five of colour and grey work, and the
// threshold window of black and white.
struct SToneSet {
  CToneWindow* colour[5];
  CToneWindow* threshold;
};

// Without a main window every pointer is null, which the two helpers below skip, so callers need
// no test of their own.
SToneSet ToneWindowsOf(CVellumixUI* inUI) {
  if (!inUI) return SToneSet{};
  return SToneSet{{inUI->GetToneWindow(0), inUI->GetToneWindow(1), inUI->GetToneWindow(2),
                   inUI->GetToneWindow(3), inUI->GetToneWindow(4)},
                  inUI->GetToneWindow(5)};
}

// First half of a pair: called before a mode or source change, which may hide windows, it notes
// which were open. ShowRemembered uses the notes afterwards.
void RememberVisibility(CToneWindow* const* inWindows, size_t inCount) {
  for (size_t n = 0; n < inCount; ++n)
    if (CToneWindow* w = inWindows[n]) w->SetLatentVisible(w->IsVisible());
}

// Opens what was noted and closes nothing, so a window the user had shut stays shut.
void ShowRemembered(CToneWindow* const* inWindows, size_t inCount) {
  for (size_t n = 0; n < inCount; ++n)
    if (CToneWindow* w = inWindows[n]; w && w->GetLatentVisible()) w->Show();
}

// Selection changes come back to the grid that holds the focused frame, which
// a live preview or crop release froze while it ran.
void EnableFocusedGridSelection() {
  if (!IsFilmThumbnailMode()) return;
  SThumbnail focused;
  CThumbnailListView* grid = nullptr;
  if (CThumbnailListView::GetFocusedThumbnail(focused, &grid) && grid) grid->EnableSelChange();
}

void UpdateControlsWithAutoToneMenu(CVellumixUI* inUI) {
  if (!inUI) return;
  // The guard lasts to the end of the function and so covers the UpdateControls call.
  StEnableAutoToneMenu autoToneMenu(inUI);
  inUI->UpdateControls();
}

// Film types of the same polarity map to the colour type: 1 and 3 to 1.
UInt32 ColourTypeOf(UInt32 inFilmType) { return inFilmType == 1 || inFilmType == 3 ? 1 : 0; }

}  // namespace

// ---- Routing ----

void CAdvMain::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Read as a number for the messages that carry one. Messages that carry a structure ignore this
  // value and cast ioParam themselves; a null parameter gives 0.
  const SInt32 value = ioParam ? *static_cast<SInt32*>(ioParam) : 0;
  switch (inMessage) {
    case Fcc("ImSr"): {
      StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
      const SToneSet tones = ToneWindowsOf(sMainUI);
      // Asked once before and once after OnImageSource, because the call can change what it reads.
      // Black and white counts only with the light path at 0, so the film side uses the colour
      // windows.
      const auto glassBlackWhite = [] {
        return Cap(ICAP_LIGHTPATH) == 0 && Cap(kCapColorMode) == kColorModeBlackWhite;
      };
      if (glassBlackWhite())
        RememberVisibility(&tones.threshold, 1);
      else
        RememberVisibility(tones.colour, 5);
      OnImageSource(value, false, true);
      if (glassBlackWhite())
        ShowRemembered(&tones.threshold, 1);
      else
        ShowRemembered(tones.colour, 5);
      break;
    }
    case Fcc("CrMd"): {
      StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
      const SToneSet tones = ToneWindowsOf(sMainUI);
      // Null if the menu position is unknown; that is then treated as a choice other than black
      // and white.
      const EColorMode* chosen = mColorModeItems->GetValue(value);
      const bool toBlackWhite = chosen && *chosen == kColorModeBlackWhite;
      const bool fromBlackWhite = Cap(kCapColorMode) == kColorModeBlackWhite;
      if (!toBlackWhite && fromBlackWhite)
        RememberVisibility(&tones.threshold, 1);
      else
        RememberVisibility(tones.colour, 5);
      OnColorMode(value, true, true);
      // Tests the stored mode and not the chosen one, so if OnColorMode does not take the choice,
      // the windows brought back are those of the mode in force.
      if (Cap(kCapColorMode) != kColorModeBlackWhite)
        ShowRemembered(tones.colour, 5);
      else
        ShowRemembered(&tones.threshold, 1);
      break;
    }
    case Fcc("FSiz"):
      OnFilmSize(value, true);
      break;
    case Fcc("Reso"):
      OnResolution(value, true);
      break;
    case Fcc("SOSz"):
      OnAdvOutputSizeItem(value, true);
      break;
    case Fcc("ROsm"):
      OnRebuildOutputSizeMenu(static_cast<const SCustomItemData*>(ioParam));
      break;
    case Fcc("MuCp"):
      // The same button has two jobs: in the film thumbnail view it acts on the check marks of the
      // frames, elsewhere on multiple crops. The reset message below splits the same way.
      if (IsFilmThumbnailMode())
        OnAllCheck();
      else
        OnMultipleCrop();
      break;
    case Fcc("RsMc"):
      if (IsFilmThumbnailMode()) {
        OnResetCheckAll();
        OnSelectFocus();
      } else {
        OnResetMultipleCrop();
      }
      break;
    case Fcc("mEMC"):
      OnEndMultiCrop();
      break;
    case Fcc("mCCd"):
    case Fcc("mDcs"):
      // These crop messages carry a rectangle of doubles, so a null parameter is skipped, not read
      // as an empty crop.
      if (ioParam) OnCropChanged(*static_cast<TRect<double>*>(ioParam));
      break;
    case Fcc("mCCi"):
      if (ioParam) OnCropChanging(*static_cast<TRect<double>*>(ioParam));
      break;
    case Fcc("mOSI"):
      OutSizeProportion();
      break;
    case Fcc("Unit"):
      OnUnits(value);
      break;
    case Fcc("ArrS"):
      // Selects the field's text after the change, but does not force it to be drawn outside
      // draw-scale mode.
      OnScaleArrow(value, true, false);
      break;
    case Fcc("PSiz"):
      OnPaperSize(value, true, true, true, true);
      break;
    case Fcc("Prop"):
      OnKeepProportions(value, true, nullptr);
      break;
    case Fcc("CoDc"):
      OnConfirmDescriptor(static_cast<SConfParam*>(ioParam));
      break;
    default:
      break;
  }
}

// Answers queued messages, whose two integers carry view pointers or several flags packed into
// words. Sender and receiver must agree on the packing of each message.
void CAdvMain::HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) {
  switch (inMessage) {
    case kMsgLivePreview:
      // The second parameter is the view; the low word of the first is passed on as a flag, and
      // its high word says whether the grid's selection has to be enabled again.
      DoLivePreview(reinterpret_cast<CImageView*>(inP2), UInt8(LoWord_(UInt32(inP1))), true);
      if (HiWord_(UInt32(inP1)) != 0) EnableFocusedGridSelection();
      UpdateControlsWithAutoToneMenu(sMainUI);
      break;
    // Here the view is in the first parameter and the grid flag in the second, the reverse of the
    // live preview message.
    case kMsgReleaseCrop:
      ExecuteReleaseCrop(reinterpret_cast<CImageView*>(inP1));
      if (inP2 != 0) EnableFocusedGridSelection();
      UpdateControlsWithAutoToneMenu(sMainUI);
      break;
    case kMsgFilmViewModeChanged:
      HandleFilmViewModeChanged();
      break;
    case kMsgChangeFilmType:
      // The low byte of the first parameter and the high word of the second go to the handler. The
      // low word of the second asks for the preview to be saved, which must follow the change of
      // film type.
      HandleChangeFilmType(UInt8(inP1 & 0xFF), UInt8(HiWord_(UInt32(inP2))));
      if (LoWord_(UInt32(inP2)) != 0 && sMainUI) sMainUI->SavePreviewImage(true);
      break;
    case kMsgDummyImageProcessing:
      HandleDummyImageProcessing();
      break;
    case kMsgMakeCustomOutputSize:
      OnMakeCustomOutputSizeItem();
      break;
    case kMsgRebuildOutputSize:
      // Three flags are unpacked: the high word of the first parameter, the second parameter, then
      // the low word of the first.
      BuildPurposeItem(false, true, UInt8(HiWord_(UInt32(inP1))), UInt8(inP2),
                       UInt8(LoWord_(UInt32(inP1))));
      ApplyOtherImageforCustom();
      break;
    default:
      break;
  }
}

// ---- Life and mode changes ----

void CAdvMain::Initialize() {
  StEnableAutoToneMenu autoToneMenu(sMainUI);
  LView* page = sPageAdvanced;
  mAdvOutputSizePopup =
      page ? dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("SOSz"))) : nullptr;
  mAdvPurposeItem =
      dynamic_cast<CPurposeItem*>(CreateSimItems(sAdvPurposeItemDesc, sAdvPurposeItemCount));
  if (!mAdvPurposeItem) {
    // The item can also be null with no memory error recorded, for instance when the cast fails;
    // memFullErr then makes sure that something is thrown.
    const OSErr err = MemError();
    ThrowOSErr_(err ? err : memFullErr);
  }
  if (mAdvOutputSizePopup) {
    mAdvPurposeItem->BuildMenu(mAdvOutputSizePopup->GetMacMenuH(), 0);
    // Setting the menu's limits can change the control's value, which must not be heard as a
    // choice of output size during start-up.
    StStopBroadcaster quiet(mAdvOutputSizePopup);
    mAdvOutputSizePopup->SetMenuMinMax();
  }

  OnUnits(sUnitsItems.GetIndex(UInt32(Cap(kCapCustomUnits))));

  const bool film = Cap(ICAP_LIGHTPATH) == 1;
  long source = sImageSourceItems.GetIndex(UInt32(Cap(ICAP_LIGHTPATH)));
  if (film) {
    // Black and white has no film: the panel starts on the glass.
    if (Cap(kCapColorMode) == kColorModeBlackWhite)
      source = sImageSourceItems.GetIndex(0UL);
    else
      source += sFilmTypeItems.GetIndex(UInt32(Cap(kCapFilmType))) - 1;
  }
  OnImageSource(source, true, false);
  // The light path is read again and not taken from the earlier flag, because black and white may
  // just have moved the source from film to the glass.
  if (Cap(ICAP_LIGHTPATH) == 1)
    OnFilmSize(sSupportedFilmSizeItems.GetIndex(UInt32(Cap(kCapFilmSize))), false);
  else
    OnPaperSize(mSupportedSizeItems->GetIndex(UInt32(Cap(ICAP_SUPPORTEDSIZES))), true, false, false,
                true);
  OnColorMode(mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode))), true, false);
  const unsigned long dpi = UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32));
  // A negative position is raised to 0 before it is passed on.
  OnResolution(std::max(mResolutionItems->GetIndex(dpi), 0L), true);
  OnScaleArrow(Cap(kCapScale), true, false);
  // Joined last, once the settings it reports have been applied.
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->AddInfoProvider(this);
}

// Selects the stored source again in advanced mode, using the same position sum as Initialize but
// leaving the colour mode out of the decision.
void CAdvMain::InitializeSetting() {
  if (!sMainUI || !sMainUI->IsAdvancedMode()) return;
  long source = sImageSourceItems.GetIndex(UInt32(Cap(ICAP_LIGHTPATH)));
  if (Cap(ICAP_LIGHTPATH) == 1) source += sFilmTypeItems.GetIndex(UInt32(Cap(kCapFilmType))) - 1;
  OnImageSource(source, false, false);
}

void CAdvMain::EnterAdvanceMode() {
  CIop* iop = CIop::GetIop();
  if (!iop || iop->GetState() == 0) return;
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  const SInt32 lightPath = Cap(ICAP_LIGHTPATH);
  const SInt32 filmType = Cap(kCapFilmType);
  if (sMainUI) {
    sMainUI->BuildItemResolution(false, nullptr);
    sMainUI->ChangeScale();
  }
  CheckAndApplyOtherImage();
  {
    // The guard's scope is kept this small so that it covers the aspect step and nothing after it.
    StDisableDimensionsCrop keepCrop(this);
    ApplyKeepAspectImage();
  }
  if (CScanner::GetDeviceType(kDeviceField2) != 0) {
    // Only a test that the lamp can serve the source.
    CScanner* scanner = iop->GetScanner();
    // No scanner counts as success. On failure the user gets the message, the driver is told not
    // to exit, and the source display is not refreshed.
    const OSErr result =
        scanner ? scanner->ChangeTheLamp(lightPath != 0, UInt32(filmType), true) : OSErr(noErr);
    if (result != noErr) {
      ShowMessage(result, nullptr, false, true);
      CIop::SetExitDriverFlag(false);
      return;
    }
  }
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(Fcc("iSrc"));
}

// Brings film type, film size and paper size back to values outside the advanced choices and ends
// multiple crop. Each handler's effect is read back from the capability, and false is returned at
// the first one that did not take; steps already done are not undone.
Boolean CAdvMain::LeaveAdvanceMode() {
  const bool film = Cap(ICAP_LIGHTPATH) == 1;
  const UInt32 filmType = UInt32(Cap(kCapFilmType));
  const UInt32 colourType = ColourTypeOf(filmType);
  // The film type is changed only if its polarity differs from that of the colour type it maps to;
  // otherwise it stays as it is.
  if (adv::IsNegativeFilm(filmType) != adv::IsNegativeFilm(colourType)) {
    if (film) {
      OnFilmType(sFilmTypeItems.GetIndex(colourType), false, false, false);
      if (UInt32(Cap(kCapFilmType)) != colourType) return false;
    } else {
      // On the glass no film panel needs updating, so the stored value is changed directly.
      SetCap(kCapFilmType, colourType);
    }
  }
  CIop* iop = CIop::GetIop();
  if (iop && iop->GetState() != 0) {
    CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
    // The film size is kept only when a film image is in view; in the other cases it goes back to
    // 0.
    if (!film || !view || !view->GetImage()) {
      OnFilmSize(sSupportedFilmSizeItems.GetIndex(0UL), true);
      if (Cap(kCapFilmSize) != 0) return false;
    }
    if (sMainUI) sMainUI->GetSavedSwapMode();
  }
  if (Cap(ICAP_SUPPORTEDSIZES) != 0) {
    if (!film) {
      OnPaperSize(mSupportedSizeItems->GetIndex(0U), true, true, true, true);
      if (Cap(ICAP_SUPPORTEDSIZES) != 0) return false;
    } else {
      SetCap(ICAP_SUPPORTEDSIZES, 0);
    }
  }
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  if (view && view->GetMultiCropMode()) {
    CAdvTone* tone = sPageAdvanced ? sPageAdvanced->GetAdvTone() : nullptr;
    if (CImage* image = view->GetImage()) {
      // Ending multiple crop would set off refreshes, automatic tone and control updates along the
      // way. The guards hold them back and end with this block, after which automatic tone runs
      // once.
      StDisableRefresh noRefresh(image);
      StDisableAutoTone noAutoTone(tone);
      StDisableUpdate noUpdate(sMainUI);
      OnEndMultiCrop();
    }
    // The image is fetched anew, since ending multiple crop may have changed what the view holds.
    if (view->GetImage() && sMainUI && sMainUI->IsStadAvailable(nullptr, true, true) && tone)
      tone->OnAutoTone();
  }
  return true;
}

// ---- Correction memory ----

void CAdvMain::SetCurReMoveDustItem(ERemoveDust inValue) {
  // Each correction memory has three slots: 0 and 1 hold a value for each of two sources, and 2
  // tells which is active. The mask keeps the index at 0 or 1 whatever slot 2 contains.
  mRemoveDust[mRemoveDust[2] & 1] = UInt32(inValue);
}
void CAdvMain::SetCurGercCItem(EGercC inValue) { mGercC[mGercC[2] & 1] = UInt32(inValue); }
void CAdvMain::SetCurGercGItem(EGercG inValue) { mGercG[mGercG[2] & 1] = UInt32(inValue); }

// Unlike the setters above, this one writes to a given slot. Index 2 is allowed and switches the
// active source; anything higher is ignored.
void CAdvMain::SetReMoveDustItem(unsigned long inIndex, ERemoveDust inValue) {
  if (inIndex < 3) mRemoveDust[inIndex] = UInt32(inValue);
}
void CAdvMain::SetGercCItem(unsigned long inIndex, EGercC inValue) {
  if (inIndex < 3) mGercC[inIndex] = UInt32(inValue);
}
void CAdvMain::SetGercGItem(unsigned long inIndex, EGercG inValue) {
  if (inIndex < 3) mGercG[inIndex] = UInt32(inValue);
}
// An index past the third slot reads as 0, which cannot be told from a stored 0.
UInt32 CAdvMain::GetReMoveDustItem(unsigned long inIndex) {
  return inIndex < 3 ? mRemoveDust[inIndex] : 0;
}
UInt32 CAdvMain::GetGercCItem(unsigned long inIndex) { return inIndex < 3 ? mGercC[inIndex] : 0; }
UInt32 CAdvMain::GetGercGItem(unsigned long inIndex) { return inIndex < 3 ? mGercG[inIndex] : 0; }

void CAdvMain::ChangeAdaptationItemMenu() {
  // All three selectors flip, each on its own value: 0 becomes 1 and any other number becomes 0.
  // The remembered values stay in place; SetUpAdaptationMenu then applies the ones now active.
  for (UInt32* memory : {mRemoveDust, mGercC, mGercG}) memory[2] = memory[2] ? 0 : 1;
}

void CAdvMain::SetUpAdaptationMenu() {
  CAdvImage* image = sPageAdvanced ? sPageAdvanced->GetAdvImage() : nullptr;
  if (!image) return;
  // The stored values are turned into menu positions, because the handlers expect what a user's
  // choice would deliver.
  image->OnRemoveDust(sRemoveDustItems.GetIndex(ERemoveDust(mRemoveDust[mRemoveDust[2] & 1])));
  image->OnGercC(sGercCTableItems.GetIndex(EGercC(mGercC[mGercC[2] & 1])));
  image->OnGercG(sGercGTableItems.GetIndex(EGercG(mGercG[mGercG[2] & 1])));
}

// Exchanges both pairs of identifiers, so a second call restores the first state. Purpose and
// output size must move together, as the size belongs to its purpose.
void CAdvMain::ChangeToAdaptationItem() {
  std::swap(mCurrentPurposeID, mAlternativePurposeID);
  std::swap(mCurrentOutputSizeID, mAlternativeOutputSizeID);
}
