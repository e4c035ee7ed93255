// The window's default crops and preview frame: the frame to preview for a
// document size or for film, the crop a fresh preview starts with (the film
// holder's frames on film), the crop messages of the preview view, and the
// small answers asked before cropping.

#include <cmath>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/FilmHolderTables.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/events/Events.h"

namespace {

// Sent straight to HandleMessage while a crop is dragged, but queued after a click; the two crop
// handlers below keep the two ways from both taking effect.
constexpr SInt32 kMsgTickFilmFrame = 2100;
// Looked up in the queue only, to learn whether a live preview is still waiting.
constexpr SInt32 kMsgLivePreviewPending = 2000;

void SetCapU(TW_UINT32 id, UInt32 value) { CCapMgr::SetCapValue(id, CapValue(value), TWTY_UINT32); }

bool OnFilm() { return CapWhole(ICAP_LIGHTPATH) == 1; }
// The thumbnail capability is ignored on a reflective original, so a value left from film does no
// harm there.
bool InFilmThumbnails() { return OnFilm() && CapWhole(kCapThumbnail) != 0; }

// Without a CIop, or in the state without an interface, the crop handlers skip their work on the
// image.
bool UIShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != kStateNoUI;
}

// The rectangle moved to the film scan area's origin and converted from its
// resolution to another.
TRect<double> FromFilmArea(const Rect32& r, UInt32 areaDpi, const TRect<UInt32>& area,
                           double toDpi) {
  TRect<double> moved(r);
  // The origin is in the area's own resolution, so it must come off before the conversion. With an
  // area at 300 dpi starting at 30, a left edge of 330 becomes 300, which is 150 at 150 dpi.
  moved.OffsetRect(-double(area.left), -double(area.top));
  TRect<double> out;
  // Both resolutions are narrowed to short and so have to stay below 32768.
  GetContrastBounds<double>(short(areaDpi), moved, short(toDpi), out);
  return out;
}

}  // namespace

// ---- Default crops ----

void CVellumixUI::GetNormalDefaultCrop(TRect<double>& outCrop) {
  outCrop.Empty();
  // Zoom is tested first, so a zoomed preview gets back the crop saved for it even on film.
  // Reflective originals without zoom, and thumbnails, get an empty crop.
  if (mZoomMode && !InFilmThumbnails())
    outCrop = mZoomRestoreCrop;
  else if (OnFilm() && !InFilmThumbnails())
    GetFilmSizeCrop(outCrop);
}

// Takes the area set through SetCapsCropArea if there is one, otherwise the film holder's frame,
// and limits it to the preview frame. The result is the whole preview frame when neither gives a
// usable crop.
void CVellumixUI::GetFilmSizeCrop(TRect<double>& outCrop) {
  outCrop.Empty();
  if (!mMainView || !mScanner) return;
  UInt32 dpi = 0;
  TRect<UInt32> area;
  mScanner->GetFilmScanArea(&dpi, &area);
  TRect<double> crop(mCapsArea);
  if (crop.IsEmpty()) {
    const Rect32* frame = nullptr;
    // Devices that report 0 here choose the frame by film size. For the others the film type
    // decides between sleeve and mount, and the first frame of that table is used.
    if (CScanner::GetDeviceType(kDeviceField3) == 0)
      frame = sFilmSizeItems.GetValue(
          CAdvMain::sSupportedFilmSizeItems.GetIndex(CapWhole(kCapFilmSize)));
    else if (CapWhole(kCapFilmType) == 0 || CapWhole(kCapFilmType) == 2)
      frame = sFilm35mmSleeveItems.GetValue(1);
    else
      frame = sFilm35mmMountItems.GetValue(1);
    crop.Empty();
    // A size with no table entry leaves the crop empty, which ends in the whole preview frame
    // below.
    if (frame) crop = FromFilmArea(*frame, dpi, area, mPreviewDPI);
  }
  const TRect<double>& f = mPreviewFrameRect;
  // A crop beyond the frame collapses: in a frame 1000 wide, a crop from 1200 to 1500 gets both
  // sides at 1000, has no width left and is replaced by the whole frame.
  crop.top = Min_(Max_(crop.top, f.top), f.bottom);
  crop.left = Min_(Max_(crop.left, f.left), f.right);
  crop.bottom = Min_(crop.bottom, f.bottom);
  crop.right = Min_(crop.right, f.right);
  outCrop = crop.IsEmpty() ? f : crop;
}

// Fills the list with the holder's frames at the given resolution. Without a list or a scanner it
// returns early and leaves an existing list unchanged.
void CVellumixUI::Get35mmFilmDefaultCrop(TArray<TRect<double>>* outList, unsigned long inDPI) {
  if (!outList || !mScanner) return;
  UInt32 dpi = 0;
  TRect<UInt32> area;
  mScanner->GetFilmScanArea(&dpi, &area);
  const UInt32 size = CapWhole(kCapFilmSize);
  // Empties the list, so frames from an earlier call do not stay in it.
  outList->RemoveAllItemsAfter(0);
  TItem<Rect32>* holder;
  if (CScanner::GetDeviceType(kDeviceField3) == 0)
    holder = size == 0 ? &sFilm35mmSleeveItems : size == 1 ? &sFilm35mmMountItems : &sFilmSizeItems;
  else
    holder = CapWhole(kCapFilmType) == 0 || CapWhole(kCapFilmType) == 2 ? &sFilm35mmSleeveItems
                                                                        : &sFilm35mmMountItems;
  auto add = [&](const Rect32* r) {
    // Table positions without a rectangle are skipped, so the list can be shorter than the table.
    if (r) outList->AddItem(FromFilmArea(*r, dpi, area, double(inDPI)));
  };
  if (size == 0 || size == 1) {
    // Positions in these tables start at 1. Sizes 0 and 1 take each frame of the holder, other
    // sizes a single one.
    for (long i = 1; i <= long(holder->GetCount()); ++i) add(holder->GetValue(i));
  } else {
    add(holder->GetValue(CAdvMain::sSupportedFilmSizeItems.GetIndex(size)));
  }
}

void CVellumixUI::SetFilmSizeCrop(UInt8 inIgnoreCurrent, UInt8 inRedraw) {
  CImage* image = mMainView ? mMainView->GetImage() : nullptr;
  if (!image) return;
  image->ResetStadError();
  TRect<double> crop;
  // Without inIgnoreCurrent a crop already drawn is kept and merely set again; the film default
  // steps in when it is empty.
  if (!inIgnoreCurrent) mMainView->GetCropRect(crop);
  if (crop.IsEmpty()) GetFilmSizeCrop(crop);
  mMainView->SetCropRect(crop, inRedraw);
  if (inRedraw && mPreviewFrame) mPreviewFrame->Refresh();
}

// Stored in whole numbers, so fractions of the given rectangle are lost. An empty rectangle makes
// GetFilmSizeCrop go back to the holder's frame.
void CVellumixUI::SetCapsCropArea(TRect<double> inCrop) { mCapsArea = TRect<long>(inCrop); }

void CVellumixUI::GetCapsCropArea(TRect<double>* outCrop) {
  if (outCrop) *outCrop = TRect<double>(mCapsArea);
}

void CVellumixUI::SetDefaultCrop(UInt8 inFlag) {
  CAdvMain* advanced = OutputAdvMain();
  if (!advanced) return;
  // Either popup may arrive as null, since the casts give null when the control is missing or of
  // another class.
  advanced->SetSimpleDefaultCrop(
      inFlag, GetPurposeItem(nullptr, false), GetOutputSizeItem(nullptr, nullptr),
      dynamic_cast<LPopupButton*>(GetPurposePopupMenuControl()),
      dynamic_cast<LPopupButton*>(GetOutputSizePopupMenuControl()), GetImageView(false));
}

// Returns true when the caller may go on with the crop as it is, and false when this method has
// already replaced or emptied it.
Boolean CVellumixUI::InVaildCancelImageCrop() {
  CImageView* view = GetImageView(true);
  // Undoes the disabling done further down for film without a preview, so the view does not stay
  // disabled once the state has changed.
  if (view && !view->IsEnabled()) view->Enable();
  if (GetImage(false) || mPreviewPresent || mZoomMode) return true;
  if (!OnFilm() && CapWhole(kCapPreviewCropType) == 0) {
    SetDefaultCrop(false);
    return false;
  }
  if (OnFilm() && !InFilmThumbnails()) {
    if (view) {
      // Film without a preview has nothing to crop on, so the crop is emptied and the view
      // disabled until a later call enables it.
      view->SetCropRect(TRect<double>(), true);
      view->Disable();
    }
    return false;
  }
  return true;
}

// ---- Preview frame, paper, film ----

void CVellumixUI::SetPaperSize(UInt8 inResetTone, UInt8 inResetThreshold, UInt8 inClearCrop,
                               UInt8 inResetOutputSize) {
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  // The tone page lets go of the image before the preview is deleted, so it does not keep a
  // pointer to an image that is gone.
  if (tone) tone->SetTargetImage(nullptr, nullptr);
  if (GetImage(false) || mPreviewPresent) DeletePreview();

  CImageView* view = mMainView;
  if (view) {
    view->SetImage(nullptr);
    view->ResetZoom(false);
    {
      // Muted so that turning the view back does not count as a rotation by the user; the
      // orientation capability is set to 0 separately below.
      StStopBroadcaster quiet(view);
      view->SetRotate(0);
    }
    view->SetMirror(false);
  }
  if (advanced) {
    if (IsFreeItem(GetImage(false))) advanced->OnKeepProportions(0, true, nullptr);
    advanced->OnResetMultipleCrop();
  }
  TRect<double> crop;
  // Clearing also drops the saved crop. Otherwise the saved crop is put back into the view
  // quietly, and the advanced page hears of it once, through OnCropChanged near the end.
  if (inClearCrop) {
    if (view) view->SetCropRect(crop, true);
    if (advanced) advanced->ResetSavedCrop();
  } else if (advanced) {
    crop = advanced->GetSavedCrop();
    if (view) {
      StStopBroadcaster quiet(view);
      view->SetCropRect(crop, true);
    }
  }
  ResetToneAfterFrameChange(inResetTone, inResetThreshold);
  // The view was set upright and unmirrored above; the capabilities must follow, or a scan would
  // differ from what is shown.
  SetCapU(ICAP_ORIENTATION, 0);
  SetCapU(kCapMirror, 0);
  SetCapU(kCapNegaPosi, 0);

  double width = 0, height = 0;
  if (advanced) {
    // The position found in the list of supported sizes is used as the position in the paper
    // table, so the two must keep the same order.
    const long position =
        advanced->GetSupportedSizeItems()->GetIndex(CapWhole(ICAP_SUPPORTEDSIZES));
    if (const SPaperSize* paper = advanced->GetPaperSizeItems()->GetValue(position)) {
      width = paper->width;
      height = paper->height;
    }
  }
  mZoomMode = 0;
  // Has to come before the conversion below, which uses the mPreviewDPI it sets.
  SetPreviewResolutionForFrame();
  const double base = CScanner::GetDPI(kResPhysicalSize, 0);
  SetPreviewFrameRect(ConvertRes_(width, base, double(mPreviewDPI)),
                      ConvertRes_(height, base, double(mPreviewDPI)));

  if (advanced) {
    // The scale and crop are passed on only after the new frame is in place, since they refer to
    // it.
    advanced->OnScaleArrow(100, true, false);
    advanced->OnCropChanged(crop);
    if (inResetOutputSize) {
      const bool adjust =
          (CapWhole(kCapPreviewCropType) == 2 && !IsFreeItem(GetImage(false))) || mLocalizeAdjust;
      advanced->SetUnitsFlag(kSetUnitsOfCapability);
      ResetOutputSizeItem(adjust, true, false, adjust);
    }
  }
  if (mPreviewFrame) mPreviewFrame->Refresh();
}

void CVellumixUI::SetFilmType(UInt8 inResetTone, UInt8 inClearPreview, UInt8 inRedrawDirty) {
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  bool deleted = false;
  if (inClearPreview) {
    if (tone) tone->SetTargetImage(nullptr, nullptr);
    if (GetImage(false) || mPreviewPresent) {
      DeletePreview();
      deleted = true;
    }
  }
  // Evaluated after the deletion above, so it describes the preview that is left and not the one
  // just removed.
  const bool thumbnails = InFilmThumbnails() && GetImage(false);
  long rotation = 0;
  for (long i = 1, count = GetImageViewCount(); i <= count; ++i) {
    CImageView* view = GetIndImageView(i);
    if (!view) continue;
    CImage* image = view->GetImage();
    // Thumbnails go back to the default rotation of their own image; everything else goes to 0.
    // After the loop the variable holds the value of the last view visited, and that is what the
    // orientation capability receives.
    rotation = thumbnails && image ? image->GetDefaultRotate() : 0;
    if (image) {
      image->RotateImage(SInt32(rotation), false);
      image->MirrorImage(false, false, nullptr);
      image->NegaPosiImage(false, false);
      // Covers all rows, from 0 to the image height, but only for images marked dirty and when the
      // caller asked for it.
      if (inRedrawDirty && image->IsDirty())
        image->ImageProcessing(0, image->GetHeight(), true, true);
    }
    if (inClearPreview) {
      view->SetCropRect(TRect<double>(), true);
      if (advanced) advanced->OnKeepProportions(0, true, nullptr);
    }
    view->ResetZoom(false);
    view->SetRotate(rotation);
    view->SetMirror(false);
  }
  if (thumbnails)
    CThumbnailListView::UpdateAllThumbnail();
  else if (!OnFilm() && advanced)
    advanced->OnResetMultipleCrop();

  SetCapU(ICAP_ORIENTATION, UInt32(rotation));
  SetCapU(kCapMirror, 0);
  SetCapU(kCapNegaPosi, 0);
  ResetToneAfterFrameChange(inResetTone, true);

  CImageView* current = GetImageView(false);
  if (current && current->GetZoomRatio() == 1.0) SetViewState(EViewState(0));
  // Zoom mode survives only while thumbnails remain and the preview was not to be cleared.
  if (!(thumbnails && !inClearPreview)) mZoomMode = 0;

  SetPreviewResolutionForFrame();
  // Stay 0 without an advanced page, which gives an empty frame. The size is asked for at
  // mPreviewDPI, so the resolution must be set first.
  double width = 0, height = 0;
  if (advanced)
    advanced->GetMaxAreaSize(kColorModeColor8, mPreviewDPI, &width, &height, nullptr, nullptr,
                             true);
  SetPreviewFrameRect(width, height);
  if (deleted && advanced) advanced->OnScaleArrow(100, true, true);
  if (mPreviewFrame) mPreviewFrame->Refresh();
}

// On film inB and inC have no effect: the preview is always cleared there. On paper they decide
// about the threshold and the crop, and the output size is left alone.
void CVellumixUI::ResetPreviewArea(UInt8 inA, UInt8 inB, UInt8 inC) {
  if (OnFilm())
    SetFilmType(inA, true, true);
  else
    SetPaperSize(inA, inB, inC, false);
}

void CVellumixUI::SetFilmSize(unsigned long inSize) {
  CAdvMain* advanced = OutputAdvMain();
  // Keeps the advanced page from treating the popup change below as a new choice by the user.
  StStopListener deaf(advanced);
  // The capability is stored even when there is no advanced page to show it.
  SetCapU(kCapFilmSize, UInt32(inSize));
  if (!mPageAdvanced) return;
  if (auto* control = dynamic_cast<LControl*>(mPageAdvanced->FindPaneByID(Fcc("aFSz"))))
    control->SetValue(CAdvMain::sSupportedFilmSizeItems.GetIndex(inSize));
}

// ---- Crop messages of the preview view ----

void CVellumixUI::OnCropChanging(TRect<double>) {
  if (!UIShown() || !InFilmThumbnails()) return;
  // The edited frame is ticked at once.
  if (CMessageSender* sender = CMessageSender::GetCurrentSender())
    sender->RemoveMessage(kMsgTickFilmFrame, true);
  HandleMessage(kMsgTickFilmFrame, 0, 0);
}

void CVellumixUI::OnImageViewClick() {
  if (!UIShown() || !InFilmThumbnails()) return;
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  // One waiting tick is enough, so further clicks do not queue more.
  if (!sender || sender->ContainsMessage(kMsgTickFilmFrame, nullptr, nullptr)) return;
  // Zoomed, a double click may still follow.
  sender->PostMessage(this, kMsgTickFilmFrame, 0, 0, mZoomMode ? GetDblTime() : 0);
}

void CVellumixUI::OnCropChanged(TRect<double>) {
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  if (UIShown()) {
    CImageView* view = GetImageView(false);
    CImage* image = view ? view->GetImage() : nullptr;
    if (image) {
      // A changed crop makes the last rectangle and its error out of date. They are reset before
      // the availability test below, which must judge the new crop.
      if (IsStadCropChanged(view, true)) {
        image->ResetLastStadRect();
        image->ResetStadError();
      }
      if (IsStadAvailable(view, true, false) && IsInvalidStadArea(view) && tone &&
          !tone->AutoToneDisabled())
        tone->OnAutoToneReset();
      // On film, as long as no exposure is kept and the zoom is not final, a new crop calls for a
      // live preview. In the other cases the existing image is processed again, and the histogram
      // and view are refreshed here.
      if (OnFilm() && CapWhole(kCapSavedAutoGain) == 0 && !IsFinalZoomMode(-1)) {
        if (advanced) advanced->ExecuteLivePreview();
      } else {
        const bool disabled = tone && tone->AutoToneDisabled();
        if (advanced)
          advanced->ApplyStadProcessing(disabled, view, CapWhole(kCapGercC) != 0, false);
        if (tone) tone->UpdateHistogram(false);
        view->Refresh();
      }
    }
  }
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  // The auto tone menu is rebuilt only when no live preview is running or waiting.
  const bool quiet = advanced && advanced->GetLivePreviewLock()->Get() == 0 &&
                     !(sender && sender->ContainsMessage(kMsgLivePreviewPending, nullptr, nullptr));
  if (quiet) {
    // The guard lets UpdateControls reach RebuildAutoToneMenu; its block limits that to this one
    // call.
    StEnableAutoToneMenu menu(this);
    UpdateControls();
  } else {
    UpdateControls();
  }
}

void CVellumixUI::OnNonRemovalClick() {
  // Goes on for film thumbnails, zoomed or not, and for reflective originals that are not zoomed.
  if (!InFilmThumbnails() && (OnFilm() || mZoomMode)) return;
  CAdvMain* advanced = OutputAdvMain();
  CImageView* view = GetImageView(false);
  if (!advanced || !view || IsRatioFixedMode()) return;
  TRect<double> crop;
  view->GetCropRect(crop);
  if (!crop.IsEmpty()) advanced->StartReleaseCrop();
}

// ---- Queries ----

Boolean CVellumixUI::IsAvailableCropMode() {
  if (!GetImageView(false)) return false;
  return !(OnFilm() && !GetImage(false) && !mPreviewPresent);
}

// True while thumbnail mode is being switched on film. During that time the size controls are
// disabled and their texts blanked.
Boolean CVellumixUI::IgnoreSizeUpdate() {
  return OnFilm() && GetImageView(false) && IsThumbnailModeChanging();
}

// The size counts in pixels at the returned resolution, so the two results must be used together.
void CVellumixUI::GetMinCropSize(long& outDPI, SDimension32& outSize) {
  const SCropSize smallest = CScanner::GetCropSize(kCropSmallest);
  outDPI = smallest.resolution;
  outSize = SDimension32{smallest.width, smallest.height};
}

// Takes the given crop, or else the view's. If that is empty, even when the caller passed it, the
// bounds of the view's image are used instead.
void CVellumixUI::GetCropDimension(SDimension32& outSize, const TRect<double>* inCrop,
                                   CImageView* inView) {
  CImageView* view = inView ? inView : GetImageView(true);
  TRect<double> crop;
  if (inCrop)
    crop = *inCrop;
  else if (view)
    view->GetCropRect(crop);
  if (crop.IsEmpty() && view && view->GetImage())
    crop = TRect<double>(view->GetImage()->GetBounds());
  // Rounds to the nearest whole number, halves upwards: 100.4 gives 100 and 100.5 gives 101.
  outSize =
      SDimension32{SInt32(std::floor(crop.Width() + 0.5)), SInt32(std::floor(crop.Height() + 0.5))};
}

// ---- Helpers of the frame resets ----

void CVellumixUI::ResetToneAfterFrameChange(UInt8 inResetTone, UInt8 inResetThreshold) {
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  if (tone) {
    tone->UpdateHistogram(true);
    if (inResetTone) tone->OnAllReset();
  }
  if (!inResetTone || !inResetThreshold) return;
  const SInt32 fallback = SInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_UINT32));
  // A negative default must not reach the unsigned capability, where -1 would turn into
  // 4294967295.
  const UInt32 threshold = fallback < 0 ? 0 : UInt32(fallback);
  SetCapU(ICAP_THRESHOLD, threshold);
  if (mHalftoneWindow) mHalftoneWindow->SetThreshold(threshold, false);
}

// Starts from the device's preview resolution and lets the scanner adjust it. Callers run this
// before they compute a frame size, because sizes are in pixels at mPreviewDPI.
void CVellumixUI::SetPreviewResolutionForFrame() {
  UInt32 resolution = UInt32(CScanner::GetDPI(kResPreview, 0));
  if (mScanner) mScanner->GetPreScanDPI(resolution, -1, false);
  mPreviewDPI = resolution;
}

void CVellumixUI::SetPreviewFrameRect(double inWidth, double inHeight) {
  // The frame starts at 0, 0, and GetFilmSizeCrop limits its crops to it. It is stored and given
  // to the view before the layout and the rulers are worked out again.
  mPreviewFrameRect = TRect<double>(0, 0, inWidth, inHeight);
  if (mMainView) mMainView->SetImageFrame(mPreviewFrameRect);
  CalcFrameRect(false);
  AdjustRulers(false);
}
