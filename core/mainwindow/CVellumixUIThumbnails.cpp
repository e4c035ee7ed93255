// Film thumbnail mode of the scanning window: the thumbnail tool, entering
// the mode over a preview, the film-frame worker's step and its messages, a
// delivered frame's set-up and progress, the focus moving between frames,
// the tick bookkeeping and the film-view housekeeping shared with the panel.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/film/CThumbnailThread.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/ToneInfo.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LWindow.h"
#include "platform/resources/Resources.h"

namespace {

// Queued messages this mode sends or clears.
constexpr SInt32 kMsgHideEyedroppers = 5305;
constexpr SInt32 kMsgFilmViewModeChanged = 2010;
constexpr SInt32 kMsgLivePreview = 2000;
constexpr SInt32 kMsgHistogramRecalc = 1101;
constexpr SInt32 kMsgFinalHistogramRecalc = 5905;

constexpr ResIDT kProgressDialogID = 209;
constexpr SInt16 kTitlesList = 17001;
constexpr SInt16 kThumbnailTitleItem = 13;
// A delivered frame reports its rendering every so many rows.
constexpr UInt32 kThumbnailProgressRows = 80;

constexpr long kIconThumbOnAdvanced = 20320;
constexpr long kIconThumbOffAdvanced = 20322;
constexpr long kIconThumbOnSimple = 20510;
constexpr long kIconThumbOffSimple = 20512;

bool InThumbnailMode() { return CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapThumbnail) != 0; }

CMessageSender* Queue() { return CMessageSender::GetCurrentSender(); }
void RemoveQueued(SInt32 inMessage) {
  if (CMessageSender* queue = Queue()) queue->RemoveMessage(inMessage, false);
}

// The current colour settings applied to an image without rendering.
void ApplyColourSettings(CImage* inImage, CScanner* inScanner) {
  inImage->ConvertColor(EColorMode(CapNow(kCapColorMode)), false);
  inImage->SetColorSetting(EColorSetting(CapNow(kCapColorSetting)), false,
                           inScanner ? inScanner->GetCMProf(kProfileSource, true) : nullptr,
                           inScanner ? inScanner->GetCMProf(kProfileDestination, true) : nullptr);
  inImage->SetUnsharp(CapNow(kCapFilterUnsharp) != 0, false);
  inImage->SetGERCC(EGercC(CapNow(kCapGercC)), false, true);
}

TRect<double> ViewCrop(CImageView* inView) {
  TRect<double> crop;
  if (inView) inView->GetCropRect(crop);
  return crop;
}

// The panel's fields may not all be built: one that is not there is left
// alone.
void SetText(LView* inView, PaneIDT inID, const unsigned char* inText) {
  if (LPane* pane = inView->FindPaneByID(inID)) pane->SetDescriptor(inText);
}
void SetPaneValue(LView* inView, PaneIDT inID, long inValue) {
  if (LPane* pane = inView->FindPaneByID(inID)) pane->SetValue(SInt32(inValue));
}
void ShowPane(LView* inView, PaneIDT inID, bool inShow) {
  if (LPane* pane = inView->FindPaneByID(inID)) inShow ? pane->Show() : pane->Hide();
}

CPreProgDialog* OpenProgressDialog() {
  return dynamic_cast<CPreProgDialog*>(LWindow::FindWindowByID(kProgressDialogID));
}

}  // namespace

// Takes the ticks of the grids as bits, frame n at bit n - 1, then lets the zoomed cell overrule
// the bit of its own frame. If frame 5 is zoomed and unticked, bit 0x10 is cleared whatever the
// grid says. Frame numbers outside 1 to 32 have no bit, and the grids' ticks are then kept as they
// are.
void CVellumixUI::SaveThumbnailCheck() {
  mThumbnailCheck = CThumbnailListView::GetThumbnailCheckState();
  SThumbnail cell;
  if (!mZoomMode || !mThumbnailListView ||
      !CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, cell))
    return;
  if (cell.number < 1 || cell.number > 32) return;
  const UInt32 bit = 1u << (cell.number - 1);
  if (mThumbnailListView->GetCheck(1))
    mThumbnailCheck |= bit;
  else
    mThumbnailCheck &= ~bit;
}

// Switches thumbnail mode when the interface is up; otherwise it passes the current mode to the
// scanner and sets the icon. Leaving and entering change the capability in their own branches,
// then the common part resets the scale and the crop fields and updates the view. The window, the
// panel and the info palette are kept quiet meanwhile, so that they do not act on half-changed
// settings.
void CVellumixUI::OnThumbnailTool() {
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  StStopListener quietWindow(this);
  StStopListener quietPanel(advanced);
  StDisableDrawInfo quietPalette(mInfoWindow);

  CIop* iop = CIop::GetIop();
  const bool interfaceUp = iop && iop->GetState() != 0;
  UInt8 newMode = CapNow(kCapThumbnail) != 0;
  if (interfaceUp) newMode = !newMode;
  if (mScanner) {
    mScanner->SetThumbnailMode(newMode);
    mScanner->ClearScanError();
  }

  if (interfaceUp) {
    CImageView* view = GetImageView(true);
    CImage* image = view ? view->GetImage() : nullptr;
    if (mScanner) mScanner->ClearScanError();
    if (newMode == 0) {
      // The ticks have to be saved while the grids exist: with the capability at 0,
      // SetFilmViewMode further down deletes them.
      SaveThumbnailCheck();
      CMessageHandler::SendToAll(kMsgHideEyedroppers, 0, 0);
      SetCapNow(kCapThumbnail, 0);
      image = GetImage(true);
      {
        StDisableRefresh noRefresh(image);
        if (tone) tone->SetTargetImage(image, GetImageView(true));
        if (CapNow(kCapSavedAutoGain) == 0) {
          StDisableLivePreview noLive(advanced);
          if (advanced) advanced->ResetAGSetting(false, 1);
        }
        SetFilmType(true, false, true);
      }
      if (image) {
        ApplyColourSettings(image, mScanner);
        if (CapNow(kCapSavedAutoGain) != 0)
          if (auto* film = dynamic_cast<CFImage*>(image)) {
            film->SetAGMode(true);
            film->SetMERatio(100);
          }
        // The capability is already 0 here, so the worker starts with flags[2] at 1 and without a
        // progress dialog.
        StartThumbnail();
      }
      if (view) {
        view->SetImage(nullptr);
        StStopBroadcaster quietView(view);
        view->SetCropRect(TRect<double>(), false);
      }
    } else {
      mSoundSuppress = true;
      StDisableUpdate noUpdate(this);
      StDisableUpdateControls noControls(this);
      if (IsZoomInMode()) {
        LoadPreviewImage(1);
        mZoomMode = 0;
      }
      image = mPreviewImage;
      // The guard is optional because there may be no tone panel. It lives to the end of this
      // branch, so the resets below run with the tone model aimed at the preview.
      std::optional<StTargetImage> target;
      if (tone) target.emplace(tone, image, GetImageView(true));
      SetCapNow(kCapThumbnail, 1);
      {
        StDisableRefresh noRefresh(image);
        StDisableLivePreview noLive(advanced);
        DoReset(true, true);
        if (tone) tone->ToneAllReset();
        if (CapNow(kCapSavedAutoGain) == 0 && advanced) advanced->ResetAGSetting(false, 1);
        SetPaneValue(this, Fcc("tRlr"), 0);
        OnRulerTool(false);
      }
      CalcFrameRect(false);
      if (view) view->SetImage(nullptr);
    }

    if (image && advanced)
      if (CMessageSender* queue = Queue()) {
        // An older message is removed before the new one is posted, so that mode changes do not
        // pile up for the panel.
        queue->RemoveMessage(kMsgFilmViewModeChanged, false);
        queue->PostMessage(advanced, kMsgFilmViewModeChanged, 0, 0, 0);
      }
    SetThumbnailView();
    SetFilmViewMode(false);
    if (image) {
      image->SetScale(100);
      SetCapNow(kCapScale, image->GetScale());
      if (advanced) advanced->IgnoreUpdateScale(true);
      const unsigned char hundred[] = {3, '1', '0', '0'};
      const unsigned char empty[] = {0};
      SetText(this, Fcc("aSca"), IsRatioFixedMode() ? empty : hundred);
      for (OSType field : {Fcc("aWid"), Fcc("aHei"), Fcc("aWiS"), Fcc("aHeS"), Fcc("DaSi")})
        SetText(this, field, empty);
      mThumbnailModeChanging = true;
    } else {
      UpdateControls();
    }
    UpdatePort();
  }

  // The guards cover the icon change and last until the function returns. The mode is read afresh
  // below, because the branch above may have flipped it.
  StHideItem hideAdvanced(this, Fcc("ThuB"));
  StHideItem hideSimple(this, Fcc("SThu"));
  const bool on = InThumbnailMode();
  if (IsSimpleMode())
    UIcons::SetIcon(this, Fcc("SThu"), on ? kIconThumbOnSimple : kIconThumbOffSimple);
  else
    UIcons::SetIcon(this, Fcc("ThuB"), on ? kIconThumbOnAdvanced : kIconThumbOffAdvanced);
  if (mInfoWindow) mInfoWindow->UpdateInfo(kInfoAllTags);
}

// Starts the frame worker over an existing preview; without one nothing happens. The ticks are
// saved before the old grids are deleted, and the preview takes the current colour settings and
// has its rotation, mirroring and inversion set back before the worker sees it.
void CVellumixUI::EnterThumbnailMode(UInt8 inRebuild) {
  if (!mPreviewImage) return;
  mSoundSuppress = true;
  if (GetCurrentThumbnailView()) SaveThumbnailCheck();
  DeleteThumbnailPanes();
  if (CPreProgDialog* dialog = CreateProgressWindow(false, true)) SetThumbnailProgress(dialog);

  CImage* preview = mPreviewImage;
  if (CapNow(kCapSavedAutoGain) != 1) SetCapNow(kCapMECount, 100);
  auto* film = dynamic_cast<CFImage*>(preview);
  if (film) {
    film->SetMERatio(100);
    film->SetIsNegativeFilm(CapNow(ICAP_AUTOBRIGHT) != 0);
  }
  ApplyColourSettings(preview, mScanner);
  preview->RotateImage(0, false);
  preview->MirrorImage(false, false, nullptr);
  preview->NegaPosiImage(false, false);

  mThumbnailModeChanging = true;
  StartThumbnail();
  if (IsSimpleMode()) {
    StDisableUpdate noUpdate(this);
    SetFilmSize(0);
  }
  // 6 is 2 with the bit of value 4 added for a rebuild. The flags are set before idling starts, so
  // that the first idle step already finds them.
  mRunFlags = inRebuild ? 6 : 2;
  StartIdling();
}

// Hands the worker its parameters and resumes it, but only from state 1, the same state
// UnderThumbnailProcessing waits for; a call in another state is dropped silently. The image is
// passed as a plain pointer to the preview, so the preview must stay alive while the worker uses
// it.
void CVellumixUI::StartThumbnail() {
  auto* worker = dynamic_cast<CThumbnailThread*>(mThumbnailThread);
  if (!worker || worker->GetState() != 1) return;
  CPreProgDialog* progress = nullptr;
  const bool thumbnails = InThumbnailMode();
  if (thumbnails) {
    ShowPane(this, Fcc("Imge"), false);
    progress = SetThumbnailProgress(nullptr);
    if (progress) progress->Hide();
  }

  SThumbnailParam param;
  std::memset(&param, 0, sizeof param);
  param.image = mPreviewImage;
  // The real resolution depends on the filters, so they are worked out first: descreening needs a
  // colour mode other than 0, the reflective light path (0) and its own switch; dust removal needs
  // such a colour mode and a setting other than 3.
  const UInt8 colour = CapNow(kCapColorMode) != 0;
  const bool descreen = colour && CapNow(ICAP_LIGHTPATH) == 0 && CapNow(kCapFilterDescreen) != 0;
  const bool dust = colour && CapNow(kCapRemoveDust) != 3;
  CScanner::GetRealScanRes(CapNow(ICAP_LIGHTPATH) == 1, false, CapWhole(ICAP_XRESOLUTION), descreen,
                           dust, param.xResolution, param.yResolution);
  param.flags[0] = 1;
  param.flags[1] = UInt8(CapNow(kCapUIOffMode) & 0xFF);
  param.flags[2] = CapNow(kCapThumbnail) == 0;
  param.flags[3] = 0;
  param.progress = thumbnails ? progress : nullptr;
  // Set only when kCapUIOffMode is non-zero and the application has not chosen a film type itself.
  param.detectFilmType[0] = CapNow(kCapUIOffMode) != 0 && !CCapMgr::GetAppSettingFlag(kCapFilmType);
  worker->SetThumbnailParam(param);
  worker->Resume();
}

// Gives other threads a turn, then answers true once the worker is back in state 1, with or
// without a preview. Only then is refreshing turned on again and the whole image height counted as
// shown; with no worker, or one in another state, the answer is false.
Boolean CVellumixUI::UnderThumbnailProcessing() {
  CThread::Yield(nullptr);
  if (!mThumbnailThread || mThumbnailThread->GetState() != 1) return false;
  if (mPreviewImage) {
    mPreviewImage->EnableRefresh();
    mRowsShown = SInt16(mPreviewImage->GetImageHeight());
  }
  return true;
}

void CVellumixUI::ShowThumbProgDialog(LWindow* inWindow) {
  if (inWindow) {
    inWindow->Show();
    inWindow->Activate();
    inWindow->UpdatePort();
  }
  UpdatePort();
}

void CVellumixUI::SetThumbnailFilmSize(unsigned long inSize) {
  SetFilmSize(CAdvMain::sSupportedFilmSizeItems.GetIndex(inSize) > 0 ? inSize : 0);
}

void CVellumixUI::SetCapsResult(SCapsResult* inResult) {
  if (inResult) SetCapsCropArea(TRect<double>(inResult->frame));
}

// Grows or shrinks a frame about its centre: preference 1 leaves it, 0 gives 105 percent, other
// values 95. A frame from 100 to 300 is 200 wide, becomes 210 wide and moves by -5, giving 95 to
// 305; at 95 percent it is 190 wide and moves by +5, giving 105 to 295.
void CVellumixUI::ThumbnailSize(Rect& ioRect) {
  const CapValue preference = CapNow(kCapThumbnailSizeType);
  if (preference == 1) return;
  const long percent = preference == 0 ? 105 : 95;
  const long width = ioRect.right - ioRect.left;
  const long height = ioRect.bottom - ioRect.top;
  const SInt16 newWidth = SInt16(width * percent / 100);
  const SInt16 newHeight = SInt16(height * percent / 100);
  TRect<double> frame(double(ioRect.left), double(ioRect.top), double(ioRect.left + newWidth),
                      double(ioRect.top + newHeight));
  frame.OffsetRect(double(-((newWidth - width) / 2)), double(-((newHeight - height) / 2)));

  const TRect<double> bound(GetPreviewScanArea());
  TRect<double> inside = frame;
  inside.SectRect(bound);
  // If the resized frame sticks out of the scan area, the panel gets the first try at refitting it
  // and the intersection then cuts off what still overhangs; without a panel the intersection does
  // it alone.
  if (inside != frame) {
    if (CAdvMain* advanced = OutputAdvMain()) advanced->ResetCropIntoRect(frame, bound);
    frame.SectRect(bound);
  }
  ioRect = Rect(frame);
}

void CVellumixUI::ThumbnailProgress(unsigned long inDone, unsigned long inTotal, void* ioUser) {
  ThumbnailIPCallback(inDone, inTotal, ioUser);
}

// Sets up one delivered frame. Tone curves, film settings, units and item IDs go onto the image
// first, then it joins a grid, and the image processing or auto gain step comes last so that it
// works with those settings and has the new view.
void CVellumixUI::SetThumbnailImage(const SThumbnailInfo& inInfo) {
  // The frame index sits in the high 16 bits and the frame count in the low 16: frame 2 of 6 is
  // 0x00020006. The callback gets the address of this local and advances the index in it, so it
  // has to live as long as the progress object.
  UInt32 frames = (UInt32(inInfo.index & 0xFFFF) << 16) | UInt32(inInfo.count & 0xFFFF);
  TIPCallback<CVellumixUI> progress(this, &CVellumixUI::ThumbnailProgress, &frames,
                                    kThumbnailProgressRows);
  CImage* image = inInfo.image;
  if (!image) return;
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  CAdvImage* corrections = mPageAdvanced ? mPageAdvanced->GetAdvImage() : nullptr;

  if (tone) {
    UInt16 *red = nullptr, *green = nullptr, *blue = nullptr;
    UInt16 *histRed = nullptr, *histGreen = nullptr, *histBlue = nullptr;
    tone->GetToneCurve16(&red, &green, &blue, &histRed, &histGreen, &histBlue);
    if (red && green && blue) image->SetToneCurve(red, green, blue, false);
    if (histRed && histGreen && histBlue) image->SetHistCurve(histRed, histGreen, histBlue);
  }
  CFImage::SetHQMode(UInt8(CapNow(kCapHighQualityMode) & 0xFF) != 0);
  if (auto* film = dynamic_cast<CFImage*>(image)) {
    film->SetAGMode(true);
    film->SetMERatio(100);
  }
  image->SetUnits(long(CapNow(kCapCustomUnits)));
  SetDefalutItemID(image);
  if (CapNow(kCapSavedAutoGain) != 0 && dynamic_cast<CFImage*>(GetImage(true)))
    LoadAGData(image, nullptr, nullptr);

  SThumbnail record;
  record.view = nullptr;
  record.number = 0;
  AddThumbnailImage(image, record, false);
  if (CapNow(kCapSavedAutoGain) == 0) {
    if (corrections) corrections->OnAutoGain(1, record.view, true, false);
  } else {
    image->ImageProcessing(0, image->GetImageHeight(), true, true);
  }
  RemoveQueued(CAdvImage::kMsgExposurePending);
  RemoveQueued(kMsgHistogramRecalc);
  RemoveQueued(kMsgFinalHistogramRecalc);
  if (!record.view) return;
  record.view->SetImage(record.view->GetImage());
  if (advanced) {
    CImageValue width, height;
    advanced->CalcCropSize(0.0, 0.0, &width, &height, record.view);
    advanced->SetImageValue(width, height, record.number);
  }
}

void CVellumixUI::AbortThumbnailThread() {
  StDisableUpdate noUpdate(this);
  DeletePreview();
  DeletePreviewImage(0);
  DeletePreviewImage(1);
}

// Turns the rows done of one frame into a share of the whole bar. With 6 frames each is worth 100
// / 6 = 16; frame 2 at 400 of 800 rows gives (2 - 1) * 16 + 16 * 400 / 800 = 24. A total of 0
// counts as no progress, and a count of 0 makes the step 0 instead of dividing by it.
void CVellumixUI::ThumbnailIPCallback(unsigned long inDone, unsigned long inTotal, void* inUser) {
  if (!inUser) return;
  UInt32& frames = *static_cast<UInt32*>(inUser);
  const long index = long(frames >> 16);
  const long count = long(frames & 0xFFFF);
  const long step = count > 0 ? 100 / count : 0;
  const long done = inTotal > 0 ? long(step * long(inDone) / long(inTotal)) : 0;
  const long value = long(SInt16((index - 1) * step)) + done;
  CVellumixUI* ui = sMainUI;
  if (ui) ui->SetThumbProgressVal(value, 0);
  // A finished frame moves the index on for the next one. The rounded steps of six frames end at
  // 96, so the last frame sets the bar to 100 outright.
  if (inDone == inTotal) {
    if (index == count && ui) ui->SetThumbProgressVal(100, 100);
    frames = (UInt32((index + 1) & 0xFFFF) << 16) | UInt32(count & 0xFFFF);
  }
}

void CVellumixUI::SetThumbProgressVal(long inValue, long inMaximum) {
  if (CPreProgDialog* dialog = OpenProgressDialog())
    dialog->SetProgress(inValue, (unsigned long)inMaximum, false);
}

// An open progress dialog wins over the window passed in, which may be null when the caller just
// wants the open one. The dialog gets its title and goes back to 0 of 100; if neither is a
// progress dialog, the result is null.
CPreProgDialog* CVellumixUI::SetThumbnailProgress(LWindow* inWindow) {
  CPreProgDialog* dialog = OpenProgressDialog();
  if (!dialog) dialog = dynamic_cast<CPreProgDialog*>(inWindow);
  if (!dialog) return nullptr;
  Str255 title{};
  GetIndString(title, kTitlesList, kThumbnailTitleItem);
  dialog->SetDescriptor(title);
  dialog->SetProgress(0, 100, false);
  return dialog;
}

// Loads the settings of the frame about to get the focus into the panels: purpose and output size,
// units, crop size and scale, then its tone record. Images that are not film images are ignored.
// OnThumbnailFocusChanged does the part that aims the tone model at the frame's view.
void CVellumixUI::OnThumbnailFocusChanging(const SThumbnail& inThumbnail) {
  CImage* image = inThumbnail.image;
  if (!dynamic_cast<CFImage*>(image)) return;
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  {
    StDisableUpdate noUpdate(this);
    if (advanced) {
      if (advanced->GetCurrentPurposeItemID() != image->GetPurItemID() ||
          advanced->GetCurrentOutputSizeItemID() != image->GetOutItemID()) {
        StIgnoreCalcCrop holdCrop(advanced);
        advanced->SetCurrentItemID(image->GetPurItemID(), image->GetOutItemID(), image);
        RefrectOutputSize(image);
      }
      advanced->OnUnits(CAdvMain::sUnitsItems.GetIndex((unsigned long)image->GetUnits()));
      {
        StDisableDimensionsCrop holdDimensions(advanced);
        COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
        advanced->KeepAspectRatio(item, inThumbnail.view);
        advanced->SetBeforeItemID(item);
      }
      const TRect<double> crop = ViewCrop(inThumbnail.view);
      CImageValue width, height;
      advanced->CalcCropSize(crop.Width(), crop.Height(), &width, &height, inThumbnail.view);
      advanced->SetImageValue(width, height, inThumbnail.number);
      advanced->OnScaleArrow(long(image->GetScale()), false, false);
    }
    if (tone) {
      // The record starts zeroed and at most its own size is copied, so a shorter stored record
      // leaves the rest 0 and a longer one is cut. A frame without a record gets the defaults.
      SToneInfo record{};
      if (image->GetToneInfo() && image->GetToneInfoSize() > 0)
        std::memcpy(&record, image->GetToneInfo(),
                    std::min<size_t>(sizeof record, image->GetToneInfoSize()));
      else
        CAdvTone::GetDefaultToneInfo(record);
      if (!tone->EqualToneInfo(record)) {
        StDisableCalcTone noCalc(tone);
        StDisableRefresh noRefresh(image);
        tone->SetTargetImage(image, nullptr);
        tone->SetToneInfo(record, true, false);
      }
    }
    UpdateControls();
  }
  UpdatePort();
}

void CVellumixUI::OnThumbnailFocusChanged(const SThumbnail& inThumbnail) {
  auto* film = dynamic_cast<CFImage*>(inThumbnail.image);
  if (!film) return;
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  CAdvImage* corrections = mPageAdvanced ? mPageAdvanced->GetAdvImage() : nullptr;
  if (tone) tone->SetTargetImage(nullptr, inThumbnail.view);
  if (!CThumbnailListView::WasViewClicked()) SetViewState(viewState_Crop);
  {
    StDisableUpdate noUpdate(this);
    if (advanced) {
      advanced->OnCropChanged(ViewCrop(inThumbnail.view));
      advanced->OnScaleArrow(long(film->GetScale()), false, false);
    }
  }
  // With saved auto gain the capability decides, whichever frame has the focus; without it the
  // frame's own flag does.
  const UInt8 automatic =
      CapNow(kCapSavedAutoGain) != 0 ? CapNow(kCapAutoGain) != 0 : film->GetAGMode() != 0;
  if (corrections) corrections->OnAutoGain(automatic, inThumbnail.view, false, false);

  RemoveQueued(CAdvImage::kMsgExposurePending);
  // Filled only when no live preview is waiting in the queue. It is kept through UpdateControls
  // and released by hand, so that its effect ends before the redraw and not at the end of the
  // function.
  std::optional<StEnableAutoToneMenu> keepAutoTone;
  CMessageSender* queue = Queue();
  if (!queue || !queue->ContainsMessage(kMsgLivePreview, nullptr, nullptr)) {
    if (tone) tone->UpdateHistogram(false);
    keepAutoTone.emplace(this);
  }
  UpdateControls();
  keepAutoTone.reset();
  UpdatePort();
}

// Ticks the zoomed cell in zoom mode, or else the focused frame; a focus of 0 means that no frame
// has it and nothing is ticked.
void CVellumixUI::ForceThumbnailCheck() {
  StDisableDrawInfo quietPalette(mInfoWindow);
  if (!InThumbnailMode()) return;
  if (mZoomMode && mThumbnailListView)
    mThumbnailListView->SetCheck(1, true);
  else if (const long focus = CThumbnailListView::GetFocus())
    CThumbnailListView::SetSelect(focus, true);
}

// Copies the tick of the zoomed cell back to the same frame in the grids, found by its frame
// number. Outside zoom mode outThumbnail is left unchanged.
void CVellumixUI::ReflectImageOfZoom(SThumbnail& outThumbnail) {
  if (!mZoomMode || !mThumbnailListView) return;
  if (!CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, outThumbnail)) return;
  CThumbnailListView::SetSelect(outThumbnail.number,
                                CThumbnailListView::GetCheck(mThumbnailListView, 1));
}

// Matches the panes to the mode, and with inClear also resets the preview itself: its images,
// scale, crop, rotation and mirroring. Without inClear it stops after the panes, which is how
// OnThumbnailTool calls it.
void CVellumixUI::SetFilmViewMode(UInt8 inClear) {
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  if (!InThumbnailMode()) {
    if (tone) tone->SetTargetImage(nullptr, nullptr);
    DeleteThumbnailPanes();
    ShowPane(this, Fcc("ImgS"), true);
  } else {
    ShowPane(this, Fcc("ImgS"), false);
  }
  if (!inClear) return;
  StDisableUpdate noUpdate(this);
  DeletePreview();
  DeletePreviewImage(0);
  DeletePreviewImage(1);
  if (advanced) advanced->OnScaleArrow(100, true, false);
  if (mMainView) {
    {
      // The crop is emptied without broadcasting, so that listeners do not treat it as a new crop.
      StStopBroadcaster quietView(mMainView);
      mMainView->SetCropRect(TRect<double>(), false);
    }
    mMainView->ResetZoom(true);
    mMainView->SetRotate(0);
    mMainView->SetMirror(false);
  }
  if (advanced) {
    advanced->OnKeepProportions(0, true, nullptr);
    advanced->OnResetMultipleCrop();
  }
  if (tone) tone->UpdateHistogram(true);
}

void CVellumixUI::SetThumbnailView() {
  CAdvMain* advanced = OutputAdvMain();
  StStopListener quietWindow(this);
  StStopListener quietPanel(advanced);
  auto redrawCropSize = [advanced] {
    if (!advanced) return;
    CImageValue width, height;
    advanced->GetImageValue(width, height, 0);
    advanced->DrawCropSize(width, height);
  };
  // With a non-zero device field just the crop size is redrawn. Otherwise, on the transmissive
  // light path, the film size control is brought in line with the capability, and the crop size is
  // redrawn only outside thumbnail mode.
  if (CScanner::GetDeviceType(kDeviceField3) != 0) {
    redrawCropSize();
  } else if (CapNow(ICAP_LIGHTPATH) == 1) {
    SetPaneValue(this, Fcc("aFSz"),
                 CAdvMain::sSupportedFilmSizeItems.GetIndex((unsigned long)CapNow(kCapFilmSize)));
    if (!InThumbnailMode()) redrawCropSize();
  }
}

// Toggles one pane of the given window, and only in thumbnail mode; a null window or an unknown
// pane ID changes nothing.
void CVellumixUI::HideAndShowThumbView(LView* inWindow, long inPaneID) {
  if (!inWindow || !InThumbnailMode()) return;
  LPane* pane = inWindow->FindPaneByID(PaneIDT(inPaneID));
  if (!pane) return;
  // The pane's own state: shown inside a hidden window still counts.
  if (pane->GetVisibleState() != triState_Off)
    pane->Hide();
  else
    pane->Show();
}
