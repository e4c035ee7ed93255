// The film live preview and the release of a crop, deferred through the one
// message queue so that repeated requests for a view coalesce and a double
// click can still change them; the automatic tone that follows a new
// exposure; and the glass's multiple crop, one crop per document found.
#include <utility>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/film/CFImage.h"
#include "core/image/CImage.h"
#include "core/image/ImageModules.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CMultiRectTracker.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/events/Events.h"

namespace {

// Schedules film previews and crop releases as messages that name a view, and keeps exposure, tone
// and rendering in step when they are carried out. Scheduling first settles a pending request,
// then freezes the focused thumbnail list if needed, then posts. A live preview takes the exposure
// from the crop, adjusts the tone and renders last. Multiple crop swaps the resolution menu and
// turns the image's restoration off, and its reset returns both. The main window, tone model,
// preview lock and queue are the state these methods share.
constexpr SInt32 kMsgLivePreview = 2000;
constexpr SInt32 kMsgReleaseCrop = 2001;
constexpr SInt32 kMsgShowError = 1800;
constexpr SInt32 kMsgImageChanged = 1000;
constexpr SInt32 kMsgHistogramRecalc = 1101;
constexpr SInt32 kMsgToneHistogram = 5905;
constexpr unsigned long kNoSource = 0xFFFFFFFF;
// The resolution menus of the glass, of film and of multiple crop.
constexpr ResIDT kGlassResolutionMenu = 16030;
constexpr ResIDT kFilmResolutionMenu = 16002;
constexpr ResIDT kMultiCropResolutionMenu = 16012;
// The first resolution of the default lists: film (list 7) and glass (list 2).
constexpr UInt32 kFilmUpperResolution = 2400;
constexpr UInt32 kGlassUpperResolution = 300;

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }
bool FilmThumbnailMode() { return OnFilm() && CapNow(kCapThumbnail) != 0; }

// The system's double-click time, in ticks.
UInt32 DoubleClickTicks() { return GetDblTime(); }

CMessageSender* Queue() { return CMessageSender::GetCurrentSender(); }

CAdvTone* ToneModel() {
  return CAdvMain::sPageAdvanced ? CAdvMain::sPageAdvanced->GetAdvTone() : nullptr;
}

// Bit 16 is set in each request, and bit 0 tells whether automatic tone was off when the request
// was made: 65537 if off, 65536 if on or if there is no tone model.
unsigned long LivePreviewRequest() {
  CAdvTone* tone = ToneModel();
  return (1ul << 16) | (tone && tone->AutoToneDisabled() ? 1ul : 0ul);
}

// The list holding the focused thumbnail accepts no selection change while a
// request is pending; the request's handler allows it again.
void FreezeFocusedList() {
  SThumbnail focused;
  CThumbnailListView* grid = nullptr;
  if (CThumbnailListView::GetFocusedThumbnail(focused, &grid) && grid) grid->DisableSelChange();
}
// The list is found again through the present focus, so this undoes a freeze only while the focus
// stays in the same list.
void ThawFocusedList() {
  SThumbnail focused;
  CThumbnailListView* grid = nullptr;
  if (CThumbnailListView::GetFocusedThumbnail(focused, &grid) && grid) grid->EnableSelChange();
}

// A pending request naming another view runs now; one for the same view is
// replaced. Answers whether the list was already frozen by it.
bool TakePending(SInt32 inMessage, CMessageHandler* inReceiver, unsigned long inViewOf,
                 CImageView* inView) {
  CMessageSender* queue = Queue();
  unsigned long p1 = 0, p2 = 0;
  if (!queue || !queue->ContainsMessage(inMessage, &p1, &p2)) return false;
  // A crop release carries its view in the first value and a live preview in the second; inViewOf
  // tells which one to compare.
  const unsigned long named = inViewOf == 1 ? p1 : p2;
  bool frozen = false;
  if (named != reinterpret_cast<unsigned long>(inView)) {
    // The other view's work is done before its message is removed, so it is not lost. The answer
    // stays false and the caller freezes the list afresh, since running a release thaws it.
    queue->SendMessage(inReceiver, inMessage, p1, p2);
  } else {
    frozen = true;
  }
  queue->RemoveMessage(inMessage, true);
  return frozen;
}

void EmptyText(LView* inView, PaneIDT inID) {
  if (LPane* pane = inView ? inView->FindPaneByID(inID) : nullptr)
    pane->SetDescriptor(reinterpret_cast<ConstStringPtr>(""));
}

void SetControl(LView* inView, PaneIDT inID, SInt32 inValue) {
  if (LPane* pane = inView ? inView->FindPaneByID(inID) : nullptr) pane->SetValue(inValue);
}

// The resolution popup takes another menu, without telling its listeners.
void SetResolutionMenu(ResIDT inMenu) {
  auto* popup = dynamic_cast<LPopupButton*>(
      CAdvMain::sPageAdvanced ? CAdvMain::sPageAdvanced->FindPaneByID(Fcc("aRes")) : nullptr);
  if (!popup) return;
  // Both callers go on to call OnResolution themselves, so the popup need not announce the change.
  StStopBroadcaster quiet(popup);
  popup->SetMenuID(inMenu);
}

void HideToneWindowsLatently() {
  short* ids = nullptr;
  const long count = CPageAdvanced::GetFloatingWindowID(&ids);
  for (long n = 0; n < count; ++n) {
    // Windows that are not open, or are no tone window, come out of the cast as null and are
    // passed over.
    if (auto* tone = dynamic_cast<CToneWindow*>(LWindow::FindWindowByID(ids[n])))
      tone->SetLatentVisible(false);
  }
}

}  // namespace

void CAdvMain::ExecuteLivePreview() {
  if (mLivePreviewLock.Get()) return;
  CImageView* view = sMainUI ? sMainUI->GetImageView(0) : nullptr;
  if (!view || !view->GetImage() || !Queue()) return;
  TRect<double> crop;
  view->GetCropRect(crop);
  // Without a crop a double click may still come and change the request.
  const UInt32 delay = crop.IsEmpty() ? DoubleClickTicks() : 0;
  // Has to precede the post, or an older request for this view would stay queued beside the new
  // one.
  const bool frozen = TakePending(kMsgLivePreview, this, 2, view);
  if (!frozen && FilmThumbnailMode()) FreezeFocusedList();
  Queue()->PostMessage(this, kMsgLivePreview, LivePreviewRequest(),
                       reinterpret_cast<unsigned long>(view), delay);
}

// Acts only on a request already waiting, which is replaced by one for the current view with no
// delay and the tone state of this moment. With nothing pending, no preview is started.
void CAdvMain::DeferLivePreview(long) {
  CMessageSender* queue = Queue();
  if (!queue || !queue->ContainsMessage(kMsgLivePreview, nullptr, nullptr)) return;
  queue->RemoveMessage(kMsgLivePreview, true);
  CImageView* view = sMainUI ? sMainUI->GetImageView(0) : nullptr;
  queue->PostMessage(nullptr, kMsgLivePreview, LivePreviewRequest(),
                     reinterpret_cast<unsigned long>(view), 0);
}

// noErr also comes back when nothing was done: the lock is set, there is no view, or the image is
// not a film image. Callers can't take it as proof of a new exposure.
OSErr CAdvMain::DoLivePreview(CImageView* inView, unsigned char inToneDisabled,
                              unsigned char inRerender) {
  if (mLivePreviewLock.Get()) return noErr;
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(0) : nullptr);
  auto* film = dynamic_cast<CFImage*>(view ? view->GetImage() : nullptr);
  if (!film) return noErr;
  SInt16 error = 0;
  {
    StDisableRefresh noRefresh(film);
    TRect<double> crop;
    view->GetCropRect(crop);
    const Rect& bounds = film->GetBounds();
    // No crop means the whole frame. LivePreview gets coordinates counted from the image's own
    // corner: with bounds starting at 100, 50, a crop starting at 150, 80 becomes one starting at
    // 50, 30.
    if (crop.IsEmpty()) crop = TRect<double>(bounds);
    crop.OffsetRect(-bounds.left, -bounds.top);
    error = film->LivePreview(Rect(crop), false, nullptr, false);
  }
  if (error != 0) {
    // The image keeps its exposure; no automatic tone on top of it.
    if (CMessageSender* queue = Queue())
      queue->PostMessage(nullptr, kMsgShowError, static_cast<unsigned long>(long(error)), kNoSource,
                         0);
    return error;
  }
  // Told not to render, because the rendering below covers exposure and tone together.
  ApplyStadProcessing(inToneDisabled, view, false, false);
  if (inRerender) {
    if (CMessageSender* queue = Queue()) queue->RemoveMessage(kMsgImageChanged, true);
    film->ImageProcessing(0, film->GetHeight(), true, true);
    if (CAdvTone* tone = ToneModel()) {
      // There is one tone model for the frames, so it is aimed at this one while its histogram is
      // rebuilt; the view passed in need not be the current one.
      StTargetImage aimed(tone, film, view);
      tone->UpdateHistogram(false);
    }
    view->Refresh();
  }
  return noErr;
}

void CAdvMain::ApplyLivePreviewOtherImage(unsigned char inForce, unsigned char inPost) {
  if (!sMainUI || !FilmThumbnailMode()) return;
  CImage* current = sMainUI->GetImage(false);
  if (!current) return;
  for (long n = 1, count = sMainUI->GetImageViewCount(); n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    if (!view) continue;
    StDisableDrawSelf noDraw(view);
    CImage* image = view->GetImage();
    if (!image || image == current) continue;
    StDisableUpdateControls noControls(sMainUI);
    TRect<double> crop;
    view->GetCropRect(crop);
    const TRect<double>& stored = image->GetSelectInfo();
    if (crop == stored && !inForce) continue;
    image->SetSelectInfo(crop);
    if (!Queue()) continue;
    // Posting leaves the work to the queue, sending has it done before the next frame. TakePending
    // is not used here, so this loop does not replace requests of other frames.
    if (inPost) {
      Queue()->PostMessage(nullptr, kMsgLivePreview, LivePreviewRequest(),
                           reinterpret_cast<unsigned long>(view), 0);
    } else {
      Queue()->SendMessage(nullptr, kMsgLivePreview, LivePreviewRequest(),
                           reinterpret_cast<unsigned long>(view));
    }
  }
}

void CAdvMain::ApplyStadProcessing(unsigned char inToneDisabled, CImageView* inView,
                                   unsigned char inRerender, unsigned char inForceReset) {
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(0) : nullptr);
  CImage* image = view ? view->GetImage() : nullptr;
  if (!image || !sMainUI) return;
  bool automaticExposure = true;
  if (OnFilm()) {
    auto* film = dynamic_cast<CFImage*>(image);
    if (!film) return;
    // With kCapSavedAutoGain nonzero the kCapAutoGain setting decides, otherwise the frame's own
    // mode does. Saved 1 and gain 0 thus means manual exposure, even for a frame whose mode is on.
    automaticExposure =
        CapNow(kCapSavedAutoGain) != 0 ? CapNow(kCapAutoGain) != 0 : film->GetAGMode() != 0;
  }
  if (inToneDisabled) return;
  CAdvTone* tone = ToneModel();
  if (!tone) return;
  StTargetImage aimed(tone, image, view);
  if (sMainUI->IsStadAvailable(view, true, true)) {
    tone->OnAutoTone();
  } else if ((!OnFilm() || automaticExposure) && !inForceReset) {
    if (inRerender) image->ImageProcessing(0, image->GetHeight(), true, true);
  } else {
    // Reached when automatic tone is not available and either the film exposure is manual or the
    // caller forces a reset. In the branch above the existing tone stays as it is.
    tone->OnAutoToneReset();
  }
}

// Film frames that have a view are rendered again as they stand. On glass the one image first
// takes over the crop, the restoration setting and the tone, and is rendered last so that the
// result contains them.
void CAdvMain::HandleDummyImageProcessing() {
  if (!sMainUI) return;
  if (OnFilm()) {
    for (long n = 1, count = sMainUI->GetImageCount(); n <= count; ++n) {
      CImageView* view = sMainUI->GetIndImageView(n);
      if (!view) continue;
      StDisableDrawSelf noDraw(view);
      if (auto* film = dynamic_cast<CFImage*>(view->GetImage()))
        film->ImageProcessing(0, film->GetHeight(), true, true);
    }
    return;
  }
  CImage* image = sMainUI->GetImage(false);
  CImageView* view = sMainUI->GetImageView(0);
  if (!image || !view) return;
  StDisableRefresh noRefresh(image);
  TRect<double> crop;
  view->GetCropRect(crop);
  image->SetSelectInfo(crop);
  image->SetGERCC(EGercC(CapNow(kCapGercC)), false, false);
  if (CAdvTone* tone = ToneModel()) {
    StTargetImage aimed(tone, image, view);
    if (sMainUI->IsStadAvailable(view, true, true)) {
      tone->OnAutoTone();
    } else {
      tone->OnAutoToneReset();
    }
  }
  image->ImageProcessing(0, image->GetHeight(), true, true);
}

// The film frames go back to automatic gain at ratio 100 before the panel's own gain handling
// runs. Only the low byte of inGain is passed on, so 257 arrives as 1.
void CAdvMain::ResetAGSetting(unsigned char inLivePreview, long inGain) {
  CVellumixUI::DeleteSaveAGFile();
  for (long n = 1, count = sMainUI ? sMainUI->GetImageCount() : 0; n <= count; ++n) {
    if (auto* film = dynamic_cast<CFImage*>(sMainUI->GetIndImage(n))) {
      film->SetAGMode(true);
      film->SetMERatio(100);
    }
  }
  {
    StDisableUpdateControls noControls(sMainUI);
    // Previews are held back during these steps; the call after the block then makes one from the
    // final settings.
    StDisableLivePreview noLivePreview(this);
    CAdvImage* corrections = sPageAdvanced ? sPageAdvanced->GetAdvImage() : nullptr;
    if (corrections) corrections->OnSaveAGData(false, false);
    SetCapNow(kCapMECount, 100);
    if (corrections) corrections->OnAutoGain(UInt8(inGain & 0xFF), nullptr, false, false);
  }
  if (inLivePreview) DoLivePreview(nullptr, false, false);
}

void CAdvMain::StartReleaseCrop() {
  CImageView* view = sMainUI ? sMainUI->GetImageView(0) : nullptr;
  if (!Queue()) return;
  const bool frozen = TakePending(kMsgReleaseCrop, nullptr, 1, view);
  if (!frozen && FilmThumbnailMode()) FreezeFocusedList();
  // The 1 in the second value is what StopReleaseCrop tests before it thaws the list. Waiting the
  // full double-click time leaves room for that call to withdraw the request.
  Queue()->PostMessage(this, kMsgReleaseCrop, reinterpret_cast<unsigned long>(view), 1,
                       DoubleClickTicks());
}

void CAdvMain::StopReleaseCrop() {
  CMessageSender* queue = Queue();
  unsigned long p1 = 0, p2 = 0;
  if (!queue || !queue->ContainsMessage(kMsgReleaseCrop, &p1, &p2)) return;
  // The list is thawed here because the handler that would do it no longer runs once the message
  // is removed.
  if (p2 != 0 && FilmThumbnailMode()) ThawFocusedList();
  queue->RemoveMessage(kMsgReleaseCrop, true);
}

void CAdvMain::ExecuteReleaseCrop(CImageView* inView) {
  if (!sMainUI) return;
  const bool thumbnails = FilmThumbnailMode();
  // The view was named by a delayed message and may have gone since. Until it turns up among the
  // present views it is only compared as a pointer, not used.
  CImageView* found = nullptr;
  if (thumbnails && sMainUI->IsZoomInMode()) {
    if (sMainUI->GetImageView(0) == inView) found = inView;
  } else {
    for (long n = 1, count = sMainUI->GetImageCount(); n <= count && !found; ++n) {
      if (sMainUI->GetIndImageView(n) == inView) found = inView;
    }
  }
  if (found) {
    {
      StDisableLivePreview noLivePreview(this);
      found->SetCropRect(TRect<double>(), true);
    }
    // Without a crop the exposure comes from the whole frame, so a new preview is needed unless
    // saved gain settings are in force. Waiting histogram messages are dropped first, as this
    // preview rebuilds the histogram itself.
    if (OnFilm() && CapNow(kCapSavedAutoGain) == 0) {
      if (CMessageSender* queue = Queue()) {
        queue->RemoveMessage(kMsgHistogramRecalc, true);
        queue->RemoveMessage(kMsgToneHistogram, true);
      }
      DoLivePreview(found, false, true);
    }
  }
  if (thumbnails) {
    // Done even if the view was not found, so that the list accepts selection changes again in
    // that case too.
    ThawFocusedList();
  } else if (!OnFilm() && !sMainUI->GetImage(1)) {
    if (CImageView* main = sMainUI->GetImageView(1)) main->SetCropRect(TRect<double>(), true);
  }
}

void CAdvMain::OnMultipleCrop() {
  if (!sMainUI) return;
  CImageView* view = sMainUI->GetImageView(0);
  CImage* image = view ? view->GetImage() : nullptr;
  if (!image) return;
  // Without the engine there are no documents to find: say so, change nothing.
  if (!ImageModules().searchOnImage) {
    ShowMessage(kErrMultiCropUnavailable);
    return;
  }
  CInfoWindow* palette = CInfoWindow::GetInfoWindow();
  TArray<SPoly> polygons;
  {
    StDisableDrawInfo drawOnce(palette);
    StStopBroadcaster quietView(view);
    StDisableUpdateControls noControls(sMainUI);
    StDisableUpdate noUpdate(sMainUI);

    const CapValue restoration = CapNow(kCapGercC);
    // The reset runs with the setting at zero and the former value is put back right after it, so
    // the capability keeps the user's choice for OnResetMultipleCrop.
    SetCapNow(kCapGercC, 0);
    sMainUI->DoReset(true, true);
    SetCapNow(kCapGercC, restoration);
    if (CapNow(kCapPreviewCropType) == 1) {
      TRect<double> crop;
      view->GetCropRect(crop);
      SetSavedCrop(crop);
    }

    unsigned long documents = 0;
    image->DoSearchOnImage(&polygons, &documents);
    if (polygons.GetCount() > 1) {
      // With four polygons found, single scan mode keeps only the first, while the other mode
      // drops the first and keeps the remaining three. A lone polygon is kept in both modes.
      if (CapNow(kCapSingleScanMode) != 0) {
        while (polygons.GetCount() > 1) polygons.RemoveItemsAt(1, 2);
        if (documents > 1) image->SetSkipAdjustImageFlag(true);
      } else {
        polygons.RemoveItemsAt(1, 1);
      }
    }
    view->SetMultiCropMode(true, false);
    SetControl(sPageAdvanced, Fcc("KPro"), 0);
    SetControl(sPageAdvanced, Fcc("arSc"), 100);
    for (PaneIDT pane : {Fcc("aWid"), Fcc("aHei"), Fcc("aWiS"), Fcc("aHeS")})
      EmptyText(sPageAdvanced, pane);
    for (PaneIDT pane : {Fcc("stVt"), Fcc("stHz"), Fcc("DaSi")}) EmptyText(sMainUI, pane);
    {
      // Automatic tone stays off while the crops are placed and is run near the end, once
      // resolution and restoration are settled.
      StDisableSTAD noAutoTone(image);
      StDisableRefresh noRefresh(image);
      view->SetPolyCrop(polygons, false);
    }
  }
  if (!OnFilm()) SelectMultiCropModeColorType();
  const UInt32 upper = OnFilm() ? kFilmUpperResolution : kGlassUpperResolution;
  SetResolutionMenu(kMultiCropResolutionMenu);
  // A resolution of 600 on glass comes down to 300, while 200 is kept; film is held to 2400 in the
  // same way. The horizontal value is tested and both directions are then set.
  if (UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32)) > upper) {
    CCapMgr::SetCapValue(ICAP_XRESOLUTION, CapValue(upper), TWTY_UINT32);
    CCapMgr::SetCapValue(ICAP_YRESOLUTION, CapValue(upper), TWTY_UINT32);
  }
  if (palette) palette->UpdateInfo(kInfoAllTags);
  sMainUI->UpdateControls();
  if (sPageAdvanced) UUI::UpdatePort(sPageAdvanced);
  {
    StDisableUpdateControls noControls(sMainUI);
    StDisableUpdate noUpdate(sMainUI);
    OnResolution(0, true);
    CImageValue width, height;
    GetImageValue(width, height, 0);
    DrawCropSize(width, height);
  }
  // Clears the restoration on the image alone; the capability is not touched.
  if (image->GetGERCC() != 0) image->SetGERCC(EGercC(0), false, false);
  if (CAdvTone* tone = ToneModel()) tone->OnAutoTone();
  HideToneWindowsLatently();
  StEnableAutoToneMenu rebuildMenu(sMainUI);
  sMainUI->UpdateControls();
}

void CAdvMain::OnResetMultipleCrop() {
  if (!sMainUI) return;
  CImageView* view = sMainUI->GetImageView(0);
  if (!view) return;
  view->SetMultiCropMode(false, false);
  CImage* image = view->GetImage();
  CAdvTone* tone = ToneModel();
  if (image) {
    // Automatic tone waits while the default crop is put back and is worked out further down,
    // after resolution and restoration.
    StDisableAutoTone noAutoTone(tone);
    StEnableAutoToneMenu noMenu(nullptr);
    view->InvalidateCrop();
    sMainUI->SetDefaultCrop(false);
  }
  DoAdjustColorMenu(false);
  SetResolutionMenu(OnFilm() ? kFilmResolutionMenu : kGlassResolutionMenu);
  {
    StDisableUpdateControls noControls(sMainUI);
    StDisableUpdate noUpdate(sMainUI);
    OnResolution(0, true);
    // Taken from the capability, which still holds the user's value, and set before the tone is
    // worked out.
    if (image) image->SetGERCC(EGercC(CapNow(kCapGercC)), false, false);
    if (tone && image) {
      if (sMainUI->IsStadAvailable(view, true, true)) {
        tone->OnAutoTone();
      } else {
        tone->OnAutoToneReset();
      }
    }
  }
  CImageValue width, height;
  GetImageValue(width, height, 0);
  DrawCropSize(width, height);
  StEnableAutoToneMenu rebuildMenu(sMainUI);
  sMainUI->UpdateControls();
}

void CAdvMain::OnEndMultiCrop() { OnResetMultipleCrop(); }

// The grid's checks and the select-all state shared by the lists are set together, and
// OnResetCheckAll clears the same pair.
void CAdvMain::OnAllCheck() {
  if (!CThumbnailListView::GetCurrentListView()) return;
  if (CThumbnailListView* grid = sMainUI ? sMainUI->GetCurrentThumbnailView() : nullptr)
    grid->SetCheck(1, true);
  CThumbnailListView::SetSelectAll(true);
}

void CAdvMain::OnResetCheckAll() {
  if (CThumbnailListView* grid = sMainUI ? sMainUI->GetCurrentThumbnailView() : nullptr)
    grid->SetCheck(1, false);
  CThumbnailListView::SetSelectAll(false);
  OnSelectFocus();
}

// The focus goes to frame 1 unless the view is zoomed in and a thumbnail has the focus; then that
// thumbnail's number is kept.
void CAdvMain::OnSelectFocus() {
  long frame = 1;
  SThumbnail focused;
  if (sMainUI && sMainUI->IsZoomInMode() &&
      CThumbnailListView::GetFocusedThumbnail(focused, nullptr))
    frame = focused.number;
  CThumbnailListView::SetFocus(frame, true);
}

void CAdvMain::CheckAndApplyOtherImage() {
  if (!sMainUI || !FilmThumbnailMode()) return;
  CImage* current = sMainUI->GetImage(false);
  if (!current) return;
  for (long n = 1, count = sMainUI->GetImageViewCount(); n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image || image == current) continue;
    CPurposeItem* purpose = sMainUI->GetPurposeItem(image, true);
    // A frame without a matching purpose takes the default one and is looked up again; if that
    // fails too, the frame is skipped.
    if (!purpose) {
      image->SetPurItemID(kDefaultPurposeItemID);
      purpose = sMainUI->GetPurposeItem(image, true);
    }
    if (!purpose) continue;
    COutputSizeItem* size = sMainUI->GetOutputSizeItem(image, purpose);
    TRect<double> crop;
    if (size) {
      view->GetCropRect(crop);
    } else {
      image->SetOutItemID(kDefaultOutputSizeItemID, true);
    }
    StStopBroadcaster quietView(view);
    // The crop was read before SetSimpleDefaultCrop works on the view, so what is saved is the
    // rectangle from before that call.
    SetSavedCrop(crop);
    const bool done = SetSimpleDefaultCrop(true, purpose, size, nullptr, nullptr, view);
    ScaleAdjust(image, !done);
  }
}

void CAdvMain::ApplyUnitsOtherImage() {
  if (!sMainUI || !FilmThumbnailMode()) return;
  CImage* current = sMainUI->GetImage(false);
  if (!current) return;
  // Set only after the early returns, so each return path that changes the flag also reaches the
  // line that sets it to kSetUnitsImage.
  SetUnitsFlag(ESetUnitsTypes(kSetUnitsItem));
  for (long n = 1, count = sMainUI->GetImageCount(); n <= count; ++n) {
    CImage* image = sMainUI->GetIndImage(n);
    if (!image || image == current) continue;
    unsigned long purpose = 0, units = 5;
    GetPurposeItemIDAndUnits(&purpose, &units, image, false);
    image->SetUnits(UInt32(units));
  }
  SetUnitsFlag(kSetUnitsImage);
}
