// The image source, film type and film size of the advanced panel: a choice
// becomes capability values, the lamp follows the source, the dependent
// menus are rebuilt, a preview that no longer fits is discarded after the
// user agreed, and the film previews are processed again when the film type
// changes.
#include <initializer_list>
#include <optional>

#include "core/advanced/AdvMainShared.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UDrawingState.h"

using namespace adv;

namespace {

// Asked before a preview is lost to a change of source, or of film type
// while zoomed in.
constexpr SInt16 kMsgDiscardPreview = -20030;
constexpr SInt16 kMsgLeaveZoom = -20063;
// Image-source menus with and without the film adapter; resolution menus of
// film and of the glass.
constexpr ResIDT kMenuImageSourceFAU = 16016;
constexpr ResIDT kMenuImageSourceBook = 16007;
constexpr ResIDT kMenuFilmResolutions = 16002;
constexpr ResIDT kMenuGlassResolutions = 16030;
// The popup position of the first film type.
constexpr long kFirstFilmPosition = 2;

// A null page gives a null pane, and the dynamic casts below then yield null too, so callers need
// not check sPageAdvanced first.
LPane* PagePane(CPageAdvanced* inPage, PaneIDT inID) {
  return inPage ? inPage->FindPaneByID(inID) : nullptr;
}

void SetPopup(CPageAdvanced* inPage, PaneIDT inID, long inValue) {
  if (auto* popup = dynamic_cast<LPopupButton*>(PagePane(inPage, inID)))
    popup->SetValue(SInt32(inValue));
}

void SetMenu(CPageAdvanced* inPage, PaneIDT inID, ResIDT inMenu) {
  if (auto* popup = dynamic_cast<LPopupButton*>(PagePane(inPage, inID))) popup->SetMenuID(inMenu);
}

bool IsUserInterfaceShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() == kStateUIShown;
}

CScanner* Scanner() {
  CIop* iop = CIop::GetIop();
  return iop ? iop->GetScanner() : nullptr;
}

// A lamp the scanner refuses is shown, and the driver is marked to exit.
bool LampRefused(OSErr inResult) {
  // Both callers leave on a true return, before the new light path or film type is stored, so a
  // refusal keeps the old capability values.
  if (inResult == noErr) return false;
  ShowMessage(inResult, nullptr, false, true);
  CIop::SetExitDriverFlag(false);
  return true;
}

void UpdateInfoRows(std::initializer_list<EInfoTag> inTags) {
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow())
    for (EInfoTag tag : inTags) palette->UpdateInfo(tag);
}

LView* MainWindowView(CVellumixUI* inUI) { return inUI; }

void SetThumbnailIcons(CVellumixUI* inUI, bool inThumbnails) {
  if (!inUI) return;
  UIcons::SetIcon(inUI, long(Fcc("ThuB")), inThumbnails ? 20320 : 20322);
  UIcons::SetIcon(inUI, long(Fcc("SThu")), inThumbnails ? 20510 : 20512);
}

void RemovePending(std::initializer_list<SInt32> inMessages) {
  if (CMessageSender* sender = CMessageSender::GetCurrentSender())
    for (SInt32 message : inMessages) sender->RemoveMessage(message, true);
}

void ResetTone(CAdvTone* inTone) {
  if (!inTone) return;
  inTone->ToneAllReset();
  inTone->OnAutoToneReset();
}

}  // namespace

// The answer is false in one case: ICAP_LIGHTPATH is 1 and no adapter is enabled. With light path
// 0 and no adapter it is true, although the menu set is then the book one. The menu depends on the
// adapter alone.
Boolean CAdvMain::AvailableFAU(unsigned char inSetMenu) {
  CScanner* scanner = Scanner();
  const bool adapter = scanner && scanner->IsEnableFAU();
  if (inSetMenu)
    SetMenu(sPageAdvanced, Fcc("aIms"), adapter ? kMenuImageSourceFAU : kMenuImageSourceBook);
  return adapter || Cap(ICAP_LIGHTPATH) != 1;
}

// Looks up the light path of a menu position, 1 standing for film. The order is fixed: ask about
// the preview, switch the lamp, store ICAP_LIGHTPATH, then set up film through OnFilmType or the
// glass through OnPaperSize and its own resolution items. A return at the question or the lamp
// leaves the capability untouched.
void CAdvMain::OnImageSource(long inPosition, bool inInitial, unsigned char inFromUser) {
  // The popups set below would otherwise come back to this listener as fresh choices.
  StStopListener quiet(this);
  StCQDProcsState drawing;
  // Holds the palette's drawing until the method is left, so the rows updated on the way are
  // flushed together once the last hold ends.
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  long position = SInt16(inPosition);
  // Read before anything is stored: the old values decide whether the source changed, restore the
  // popup after a refusal and tell SetResolutionType what was in use before.
  const UInt32 oldLightPath = UInt32(Cap(ICAP_LIGHTPATH));
  const UInt32 oldFilmType = UInt32(Cap(kCapFilmType));
  // Film at start-up without a usable film adapter falls back to the glass.
  if (inInitial && !AvailableFAU(true)) position = sImageSourceItems.GetIndex(0UL);
  const unsigned long* chosen = sImageSourceItems.GetValue(position);
  // A position without an entry leaves the light path and the lamp as they are.
  if (!chosen) return;
  const UInt32 lightPath = UInt32(*chosen);
  // When the light path is 1 before and after, this stays false even if another film type was
  // picked; OnFilmType finds that difference itself.
  const bool changed = lightPath != oldLightPath;
  CImageView* mainView = sMainUI ? sMainUI->GetImageView(true) : nullptr;

  bool discarded = false;
  if (changed && sMainUI &&
      (sMainUI->GetImage(false) || (sMainUI->IsPreviewPresent() && sMainUI->IsZoomInMode()))) {
    // The user is asked only while the interface is shown; otherwise the preview is given up
    // without a question. An answer of 0 keeps it.
    if (IsUserInterfaceShown() && ShowMessage(kMsgDiscardPreview) == 0) {
      // Puts the popup back to the old source. Film types begin at menu position 2, so the type
      // with index 1 goes to 1 + 2 - 1 = 2 and the one with index 3 to 4.
      SetPopup(sPageAdvanced, Fcc("aIms"),
               oldLightPath == 1 ? sFilmTypeItems.GetIndex(oldFilmType) + kFirstFilmPosition - 1
                                 : sImageSourceItems.GetIndex(0UL));
      return;
    }
    discarded = true;
    if (mainView && mainView->GetMultiCropMode()) OnResetMultipleCrop();
  }

  // At start-up the lamp is set even for an unchanged source. Having no scanner counts as success.
  if (inInitial || changed) {
    CScanner* scanner = Scanner();
    const OSErr result =
        scanner ? scanner->ChangeTheLamp(lightPath == 1, oldFilmType, false) : OSErr(noErr);
    // A lamp error at start-up is passed over so that the panel still receives its values; later
    // on it ends the change here.
    if (result != noErr && !inInitial) {
      LampRefused(result);
      return;
    }
  }

  SetPopup(sPageAdvanced, Fcc("aIms"), position);
  // Must come before OnFilmType, which reads this capability back and returns at once unless it is
  // 1.
  SetCap(ICAP_LIGHTPATH, lightPath);
  StItemClipOut clip(MainWindowView(sMainUI), long(Fcc("Pami")));
  if (sMainUI) sMainUI->BuildItemResolution(changed, nullptr);

  if (lightPath == 1) {
    SetThumbnailIcons(sMainUI, Cap(kCapThumbnail) != 0);
    // Turns the menu position into a film type index: 2 becomes 1, 4 becomes 3. With changed set,
    // OnFilmType skips its own zoom question and lamp switch, both already dealt with above.
    OnFilmType(position - kFirstFilmPosition + 1, changed, inFromUser, inInitial);
    if (changed) OnScaleArrow(100, true, true);
    {
      StDisableUpdate noUpdate(sMainUI);
      StHideItem thumbButton(MainWindowView(sMainUI), long(Fcc("ThuB")));
      StHideItem simpleThumbButton(MainWindowView(sMainUI), long(Fcc("SThu")));
      if (sMainUI) sMainUI->SetThumbnailView();
      if (mainView) mainView->SetRemovalCropMode(false);
    }
    RemovePending({kMsgThumbnailCheck});
  } else {
    StHideItem thumbButton(MainWindowView(sMainUI), long(Fcc("ThuB")));
    StHideItem simpleThumbButton(MainWindowView(sMainUI), long(Fcc("SThu")));
    SetThumbnailIcons(sMainUI, false);
    if (sMainUI) sMainUI->SetFilmViewMode(discarded);
    ResetAGSetting(false, 0);
    const long paper = mSupportedSizeItems->GetIndex(UInt32(Cap(ICAP_SUPPORTEDSIZES)));
    if (inInitial)
      OnPaperSize(paper, true, false, true, true);
    else
      OnPaperSize(paper, changed, true, true, true);
    {
      StDisableUpdate noUpdate(sMainUI);
      // The item table and the menu are swapped together, since positions in the one are looked up
      // in the other. SetResolutionType comes after both because it has to choose among the new
      // items.
      SetResolutionItems(&sResolutionItemsPlat);
      SetMenu(sPageAdvanced, Fcc("aRes"), kMenuGlassResolutions);
      DoAdjustColorMenu(false);
      if (inFromUser && changed) SetResolutionType(oldLightPath, oldFilmType);
    }
    const long mode = mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode)));
    // An index of 0 or less means the stored colour mode is not among the present items; the first
    // item is then chosen through OnColorMode, so that the mode itself changes and not just the
    // popup.
    if (mode > 0)
      SetPopup(sPageAdvanced, Fcc("aCMd"), mode);
    else
      OnColorMode(1, true, false);
    // The counterpart of the film branch, which turns this mode off. A zoomed view is left as it
    // is.
    if (mainView && sMainUI && !sMainUI->IsZoomInMode()) mainView->SetRemovalCropMode(true);
    if (CIop* iop = CIop::GetIop()) iop->SetCurrentProfile();
  }

  if (changed) {
    if (sMainUI && sMainUI->IsAdvancedMode()) ChangeToAdaptationItem();
    ChangeAdaptationItemMenu();
    SetUpAdaptationMenu();
  }
  if (!inInitial) {
    StDisableUpdate noUpdate(sMainUI);
    // Listening has been off since the top of the method and is turned on around this one call.
    StStartListener listening(this);
    BuildPurposeItem(changed, true, changed, changed, false);
  }
  if (sMainUI) {
    sMainUI->Activate();
    sMainUI->UpdateControls();
  }
  UpdateInfoRows({Fcc("iSrc"), Fcc("Colr"), Fcc("dSiz")});
  if (sMainUI) UUI::UpdatePort(sMainUI);
}

// Applies a film type given by its 1-based index, either from OnImageSource after a change of
// source or for another type on the same source. It stores the type and its negative flag,
// rebuilds the film menus and finally sends a message that has the previews processed again.
void CAdvMain::OnFilmType(long inFilmPosition, unsigned char inSourceChanged,
                          unsigned char inFromUser, bool inInitial) {
  StStopListener quiet(this);
  const UInt32 oldFilmType = UInt32(Cap(kCapFilmType));
  const UInt32 lightPath = UInt32(Cap(ICAP_LIGHTPATH));
  const bool thumbnails = Cap(kCapThumbnail) != 0;
  if (lightPath != 1) return;
  const unsigned long* chosen = sFilmTypeItems.GetValue(inFilmPosition);
  // An index without an entry keeps the present type.
  const UInt32 filmType = chosen ? UInt32(*chosen) : oldFilmType;
  const bool typeChanged = inSourceChanged || filmType != oldFilmType;
  bool filmTypeItselfChanged = false;
  if (typeChanged) {
    // Only a change of type within film asks here, and only in a zoomed single preview. Any answer
    // but 0 leaves the zoom and goes on; 0 restores the popup and returns before a capability is
    // written.
    if (!inSourceChanged && sMainUI && (sMainUI->GetImage(false) || sMainUI->IsPreviewPresent()) &&
        sMainUI->IsZoomInMode() && !thumbnails) {
      if (ShowMessage(kMsgLeaveZoom) != 0) {
        sMainUI->OnZoomPreview();
      } else {
        SetPopup(sPageAdvanced, Fcc("aIms"),
                 sFilmTypeItems.GetIndex(oldFilmType) + kFirstFilmPosition - 1);
        return;
      }
    }
    // After a change of source the lamp has been switched by OnImageSource, so it is touched here
    // only when the type alone differs.
    if (!inSourceChanged && filmType != oldFilmType) {
      filmTypeItselfChanged = true;
      CScanner* scanner = Scanner();
      if (scanner && LampRefused(scanner->ChangeTheLamp(lightPath == 1, filmType, true))) return;
      if (Cap(kCapSavedAutoGain) != 0) ResetAGSetting(false, 1);
    }
    if (Cap(kCapColorMode) == kColorModeGray8) SetCap(kCapColorSetting, 0);
  }

  // ICAP_AUTOBRIGHT serves here as the negative-film flag. The old value has to be read before it
  // is overwritten below, and HandleFilmViewModeChanged later takes the flag from the same
  // capability.
  const bool oldNegative = Cap(ICAP_AUTOBRIGHT) != 0;
  const bool negative = adv::IsNegativeFilm(filmType);
  {
    StDisableUpdate noUpdate(sMainUI);
    SetCap(kCapFilmType, filmType);
    SetCap(ICAP_AUTOBRIGHT, negative ? 1 : 0);
  }
  if (sMainUI) sMainUI->SetFilmViewMode(inSourceChanged);
  {
    StHideItem hidden(PagePane(sPageAdvanced, Fcc("aIms")));
    SetPopup(sPageAdvanced, Fcc("aIms"),
             sFilmTypeItems.GetIndex(filmType) + kFirstFilmPosition - 1);
  }
  CPageSimple* simple = sMainUI ? sMainUI->GetPageSimple() : nullptr;
  const bool simpleChanging = simple && simple->IsImageSourceChanging();
  if ((inInitial || inSourceChanged) && sMainUI) {
    // True only if the negative flag is unchanged and neither the user nor the simple page caused
    // the call, as at start-up with a stored negative type and the flag already 1.
    const bool same = oldNegative == negative && !inFromUser && !simpleChanging;
    sMainUI->SetFilmType(inSourceChanged, inSourceChanged, same);
  }
  SetResolutionItems(&sResolutionItems);
  SetMenu(sPageAdvanced, Fcc("aRes"), kMenuFilmResolutions);
  DoAdjustColorMenu(false);
  if (inFromUser && typeChanged) {
    StDisableImageProDlg noProgress(sMainUI);
    // The first argument is the previous light path. ICAP_LIGHTPATH already holds the new one, so
    // it is worked out again: a changed source came from 0, otherwise it was 1 before as well.
    SetResolutionType(inSourceChanged ? 0 : 1, oldFilmType);
  } else {
    const unsigned long dpi = UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32));
    // A resolution missing from the film items falls back to the first one.
    const long found = mResolutionItems->GetIndex(dpi);
    OnResolution(found > 0 ? found : 1, true);
  }
  const long mode = mColorModeItems->GetIndex(EColorMode(Cap(kCapColorMode)));
  if (mode > 0)
    SetPopup(sPageAdvanced, Fcc("aCMd"), mode);
  else
    OnColorMode(1, true, false);
  if (CIop* iop = CIop::GetIop()) iop->SetCurrentProfile();

  const bool fromUser = inFromUser || simpleChanging;
  if (filmTypeItselfChanged) {
    // Live previews and re-renders still pending belong to the old type.
    RemovePending({kMsgLivePreview, kMsgChangeFilmType, kMsgImageChanged, kMsgUnsharpChanged});
    CMessageHandler::SendToAll(kMsgChangeFilmType, negative ? 1 : 0,
                               MakeUInt32_(fromUser ? 1 : 0, 1));
  } else if (fromUser) {
    // The same type picked again, or a change of source, asks for processing only when a user is
    // behind it. Clearing comes before sending, so the new message cannot be removed with the old
    // ones.
    RemovePending({kMsgDummyImageProcessing});
    CMessageHandler::SendToAll(kMsgDummyImageProcessing, 0, 0);
  }
}

// Works in two passes: first threshold and tone go back to their defaults, then the images get the
// new negative flag and a live preview is sent for each film view. Resetting first keeps those
// previews from using tone settings made for the old type.
void CAdvMain::HandleChangeFilmType(unsigned char inNegative, unsigned char inFromUser) {
  if (Cap(ICAP_LIGHTPATH) != 1 || !sMainUI) return;
  CAdvTone* tone = sPageAdvanced ? sPageAdvanced->GetAdvTone() : nullptr;
  const long count = sMainUI->GetImageCount();
  {
    StDisableRefresh noRefresh(sMainUI->GetImage(false));
    const UInt32 threshold = UInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
    CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(threshold), TWTY_UINT32);
    if (CHalftoneWindow* window = sMainUI->GetHalftoneWindow())
      window->SetThreshold(threshold, false);
    ResetTone(tone);
    // Outside thumbnail mode the body does not run, and only the tone reset above applies. Image
    // views are counted from 1.
    for (long n = 1; IsFilmThumbnailMode() && n <= count; ++n) {
      CImageView* view = sMainUI->GetIndImageView(n);
      StDisableDrawSelf noDraw(view);
      if (tone) tone->SetTargetImage(view ? view->GetImage() : nullptr, view);
      ResetTone(tone);
    }
    // The loop leaves the tone tools aimed at the last thumbnail; this points them back to the
    // current image.
    if (tone) tone->SetTargetImage(sMainUI->GetImage(false), nullptr);
  }

  // Declared before the callback that holds its address, so it is destroyed after it.
  UInt32 progress = MakeUInt32_(1, UInt16(count));
  std::optional<TIPCallback<CVellumixUI>> reports;
  if (inFromUser && sMainUI->IsVisible())
    reports.emplace(sMainUI, &CVellumixUI::ImageProDlgCallBackSelf, &progress, 40);
  for (long n = 1; n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    StDisableDrawSelf noDraw(view);
    auto* film = dynamic_cast<CFImage*>(view ? view->GetImage() : nullptr);
    // A view without an image, or with one that is not a film image, is skipped.
    if (!film) continue;
    // Set before the live preview is sent, so that processing finds the new flag.
    film->SetIsNegativeFilm(inNegative);
    const UInt16 toneDisabled = tone ? UInt16(tone->AutoToneDisabled()) : 0;
    CMessageHandler::SendToAll(kMsgLivePreview, MakeUInt32_(1, toneDisabled),
                               reinterpret_cast<unsigned long>(view));
  }
  if (IsFilmThumbnailMode() && count > 0) {
    SThumbnail focused;
    CThumbnailListView* grid = sMainUI->GetThumbnailListView();
    const bool found = sMainUI->IsZoomInMode() && grid
                           ? CThumbnailListView::GetThumbnailInfo(grid, 1, focused)
                           : CThumbnailListView::GetFocusedThumbnail(focused, nullptr);
    if (found) sMainUI->OnThumbnailFocusChanged(focused);
  }
}

// Stores a film size and, on film, fits the crop to it. On the glass only the capability and the
// popup change.
void CAdvMain::OnFilmSize(long inPosition, unsigned char inFromUser) {
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  const UInt32 current = UInt32(Cap(kCapFilmSize));
  const bool film = Cap(ICAP_LIGHTPATH) == 1;
  // The old crop is emptied and the output size reset only if the position really differs, and
  // before the new size is stored; choosing the same size again skips this.
  if (film && sSupportedFilmSizeItems.GetIndex(current) != inPosition && sMainUI) {
    sMainUI->SetCapsCropArea(TRect<double>());
    sMainUI->ResetOutputSizeItem(true, true, true, false);
  }
  const unsigned long* size = sSupportedFilmSizeItems.GetValue(inPosition);
  if (size) SetCap(kCapFilmSize, UInt32(*size));
  SetPopup(sPageAdvanced, Fcc("aFSz"), inPosition);
  if (film && sMainUI) {
    sMainUI->SetFilmSizeCrop(true, true);
    if (inFromUser) {
      UpdateInfoRows({Fcc("PSiz")});
      sMainUI->UpdateControls();
      UUI::UpdatePort(sMainUI);
    }
  }
}

// Brings the panel in line after a switch between thumbnails and a single preview. Leaving
// thumbnails puts the image into the view, gives it its film flag, processes it and applies the
// crop again; entering them only calls EnterThumbnailMode.
void CAdvMain::HandleFilmViewModeChanged() {
  mUnitsFlags = kSetUnitsOfImage;
  const bool thumbnails = IsFilmThumbnailMode();
  CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
  CImage* image = sMainUI ? sMainUI->GetImage(true) : nullptr;
  if (!thumbnails && view && image) {
    StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
    StDisableRefresh noRefresh(image);
    StDisableLivePreview noLivePreview(this);
    StDisableUpdate noUpdate(sMainUI);
    view->SetImage(image);
    {
      StDisableUpdateControls noControls(sMainUI);
      // Scale updates are let through for the output size reset, ignored during the processing and
      // crop steps that follow, and let through again once those are done.
      mIgnoreScaleUpdate = 0;
      sMainUI->ResetOutputSizeItem(false, true, false, false);
      mIgnoreScaleUpdate = 1;
    }
    if (auto* film = dynamic_cast<CFImage*>(image)) {
      film->SetIsNegativeFilm(Cap(ICAP_AUTOBRIGHT) != 0);
      sMainUI->LoadAGAndApplyImage(image, true, false);
    }
    {
      StDisableDrawSelf noDrawView(view);
      TIPCallback<CVellumixUI> reports(sMainUI, &CVellumixUI::ImageProDlgCallBackSelf, nullptr, 20);
      ApplyStadProcessing(false, nullptr, true, !sMainUI->IsStadAvailable(view, true, true));
      // An existing preview file is kept; one is written only if there is none.
      if (!sMainUI->PreviewImageFileExists(true)) sMainUI->SavePreviewImage(true);
    }
    {
      CAdvTone* tone = sPageAdvanced ? sPageAdvanced->GetAdvTone() : nullptr;
      // Reporting the crop again must not start auto tone, so it is held off until this block
      // ends.
      StDisableAutoTone noAutoTone(tone);
      TRect<double> crop;
      view->GetCropRect(crop);
      OnCropChanged(crop);
    }
    mIgnoreScaleUpdate = 0;
    sMainUI->SetThumbnailModeChanging(false);
    StEnableAutoToneMenu autoToneMenu(sMainUI);
    sMainUI->UpdateControls();
  }
  if (thumbnails && sMainUI) sMainUI->EnterThumbnailMode(false);
  if (IsUserInterfaceShown() && !thumbnails && sMainUI) {
    if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->FinishDisplay();
    if (CImageView* preview = sMainUI->GetImageView(true)) preview->Refresh();
  }
}
