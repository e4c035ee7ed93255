// The preview run of the scanning window: the Preview button's checks and
// set-up, the new preview image handed to the scanner's preview thread, the
// rows drawn as they arrive with the progress dialog and its Cancel, and the
// end of the run (finished, cancelled or failed) with everything the window
// does after it.
//
// The preview thread reaches the window inside its own turn (message 10000,
// sent at once), so ShowPreview, CleanupPreview and FinishPreview run there
// while the window's user interface is disabled; during the film thumbnail
// step the window's idle time calls them instead.
//
// Module state: the film image maker (FilmImageMaker.h), main thread only.
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "core/advanced/AdvMainShared.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/base/CThread.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "core/dialogs/CommandKeyAttachment.h"
#include "core/dialogs/DialogAlert.h"
#include "core/dialogs/ModalDialogs.h"
#include "core/film/CFImage.h"
#include "core/film/CFIop.h"
#include "core/film/CThumbnailThread.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/FilmImageMaker.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CPreProgDialog.h"
#include "core/uikit/CSoundThread.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/memory/Memory.h"
#include "platform/windowmgr/Windows.h"

namespace {

using adv::kMsgImageChanged;
using adv::kMsgUnsharpChanged;
constexpr SInt32 kMsgLivePreview = 2000;
constexpr SInt32 kMsgPreviewEnded = 11000;
// Posted by the controller's alert with this flag, the alert also records
// the error in the scanner and marks the driver for exit.
constexpr unsigned long kExitAfterAlert = 0xFFFFFFFF;

// No pointer to the dialog is kept: each function finds it by this ID and does without if it is
// closed.
constexpr ResIDT kProgressDialogID = CPreProgDialog::kLayoutID;
// Used both to find the pane and as the message the button sends.
constexpr PaneIDT kCancelButton = Fcc("PCaB");
constexpr PaneIDT kPreviewPane = Fcc("Imge");
constexpr MessageT kCloseKeyMessage = 814;
// A tick is a sixtieth of a second, so the sound plays for at most 5 seconds.
constexpr long kSoundLimitTicks = 300;
// The download buffer holds three such tables back to back, beginning at entries 0, 65536 and
// 131072.
constexpr long kTableEntries = 65536;

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }

CMessageSender* Queue() { return CMessageSender::GetCurrentSender(); }
void RemoveQueued(SInt32 inMessage) {
  if (CMessageSender* queue = Queue()) queue->RemoveMessage(inMessage, false);
}
void Post(SInt32 inMessage, unsigned long inP1, unsigned long inP2) {
  if (CMessageSender* queue = Queue()) queue->PostMessage(nullptr, inMessage, inP1, inP2, 0);
}
// Answers false without a queue. The first parameter is passed out on request, and the message
// stays queued.
bool IsQueued(SInt32 inMessage, unsigned long* outP1 = nullptr) {
  unsigned long p2 = 0;
  CMessageSender* queue = Queue();
  return queue && queue->ContainsMessage(inMessage, outP1, &p2);
}

// Null when the dialog is not open or the window with this ID is of another class.
CPreProgDialog* OpenProgressDialog() {
  return dynamic_cast<CPreProgDialog*>(LWindow::FindWindowByID(kProgressDialogID));
}

// A click or key meant for the driver's windows, which must not reach them
// while an image is being processed.
bool IsDriverInput(CIop* inIop, EventRecord inEvent) {
  switch (inEvent.what) {
    case mouseDown:
    case keyDown:
    case autoKey:
      return inIop->IsDsEvent(&inEvent);
    default:
      return false;
  }
}

// Lets one event through while an image is processed; the person's clicks
// and keys for the driver's windows are dropped, as the shield drops them
// while queued work is pending.
void PassOneEvent() {
  CIop* iop = CIop::GetIop();
  if (!iop) return;
  constexpr EventMask kAllButHighLevel = everyEvent & ~highLevelEventMask;
  EventRecord next{};
  // EventAvail only looks, so an event that is not dropped is still there for the controller to
  // handle. One that is dropped must be taken out with GetNextEvent, or the next call would meet
  // it again.
  if (EventAvail(kAllButHighLevel, &next) && IsDriverInput(iop, next)) {
    GetNextEvent(kAllButHighLevel, &next);
    return;
  }
  iop->GetWaitNextevent();
}

ui::FilmImageMaker sFilmImageMaker = nullptr;

}  // namespace

namespace ui {

// Null brings back the plain CFImage.
void SetFilmImageMaker(FilmImageMaker inMaker) { sFilmImageMaker = inMaker; }

// The caller owns the image. A maker must throw when it cannot make one, because CreateNewImage
// uses the result at once.
CFImage* MakeFilmImage(const Rect& inBounds, long inResolution, long inBitsPerSample,
                       long inSamplesPerPixel, long inRotation, EImageClass inImageClass) {
  if (sFilmImageMaker)
    return sFilmImageMaker(inBounds, inResolution, inBitsPerSample, inSamplesPerPixel, inRotation,
                           inImageClass);
  return new CFImage(inBounds, inResolution, inBitsPerSample, inSamplesPerPixel, inRotation,
                     inImageClass, 0);
}

}  // namespace ui

// The film questions and preparations come before DoPreview, while the current image still exists.
// With thumbnails and an image present, an answer other than 1 leaves everything as it is.
void CVellumixUI::OnPreview(Boolean inZoom) {
  if (OnFilm()) {
    if (!inZoom) mPartialFilm = false;
    if (GetImage(false) && CapNow(kCapThumbnail) != 0) {
      if (DialogAlert(kAlertNewPreview, kNewPreviewDialogID, nullptr) != 1) return;
    } else if (IsFinalZoomMode(SInt8(inZoom))) {
      CIop* iop = CIop::GetIop();
      UInt16* tables = iop ? iop->GetDownloadFirstGammaBuffer() : nullptr;
      // If no first gamma could be set, straight-line tables are written into the controller's
      // buffer and handed to the scanner for all three colours.
      if (!SetDownload1stGamma() && tables) {
        for (long c = 0; c < 3; ++c) MakeLinearCurve(tables + c * kTableEntries, kTableEntries);
        if (mScanner)
          mScanner->SetDownload1stGamma(tables, tables + kTableEntries, tables + 2 * kTableEntries);
      }
      // Saves the exposure of the current image for CreateNewImage to load into the new one. With
      // a held exposure the file already has the values to keep and must not be overwritten.
      if (CapNow(kCapSavedAutoGain) == 0) SaveAGData(nullptr);
    }
    // Bit 1 marks a film run; CheckContinueIdling adds bit 2 for the thumbnail step, and
    // FinishPreview clears them all. The value 3 therefore means the film is scanned and the
    // thumbnails are being made.
    mRunFlags = 1;
  }
  SetViewState(viewState_Crop);
  UpdatePort();
  DoPreview(inZoom);
}

// Prepares the area, makes the image, hands it to the scanner and starts the thread, in that
// order. The old preview is not deleted here: it stays until the first rows of the new one arrive,
// so a run that fails before then can go back to it.
void CVellumixUI::DoPreview(Boolean inZoom) {
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  CAdvMain* advanced = OutputAdvMain();
  StStopListener quietTone(tone);

  const bool film = OnFilm();
  CapValue orientation = CapNow(ICAP_ORIENTATION);
  if (mMainView) mMainView->ResetZoom(true);
  TRect<double> crop;
  // Tested before mZoomMode is changed below, so it still tells which mode the current crop
  // belongs to.
  if (mZoomMode)
    GetCropAfterUndoZoom(crop);
  else if (mMainView)
    mMainView->GetCropRect(crop);
  if (!film && mMainView) mMainView->SetRemovalCropMode(true);

  if (!inZoom) {
    {
      StDisableUpdate noUpdate(this);
      StDisableUpdateControls noControls(this);
      mZoomMode = 0;
      const CapValue cropPreference = CapNow(kCapPreviewCropType);
      if (!film && cropPreference == 2 && IsRatioFixedMode()) ResetOutputSizeItem(1, 1, 0, 1);
      // The crop survives the new preview only on the glass with preference 1.
      const UInt8 clearCrop = !film && cropPreference == 1 ? 0 : 1;
      if (clearCrop == 0 && mMainView && !mMainView->GetMultiCropMode() && advanced)
        advanced->SetSavedCrop(crop);
      // A full preview replaces the saved one, so the old file must not outlive it. FinishPreview
      // writes the new file.
      DeletePreviewImage(1);
      ResetPreviewArea(IsResetTonetab(), 0, clearCrop);
      // Read again because the area has been reset since; the new image must be made with the
      // value that holds now.
      orientation = CapNow(ICAP_ORIENTATION);
    }
    if (advanced) {
      CImageValue width, height;
      advanced->GetImageValue(width, height, 0);
      advanced->DrawCropSize(width, height);
    }
    UpdateControls();
    UUI::UpdatePort(this);
  } else {
    mZoomMode = 1;
    PrepareZoomedPreview(crop);
  }

  try {
    // Any value but zero is a refusal and ends the run before an image exists.
    if (const SInt16 refused = SetScanGamma(1)) throw LException(refused);
    if (CIop* iop = CIop::GetIop()) iop->SetScanParameter(true, mPreviewDPI, &mPreviewFrameRect);
    CImage* image = CreateNewImage(GetPreviewScanArea(), long(mPreviewDPI), long(orientation));
    if (!image) {
      // Only a memory failure is the memory message; the film seam and the
      // like say what they are.
      ShowMessage(mNewImageError, nullptr, false, true);
      // Caught at the end of this method; the person has already seen the message.
      throw LException(mNewImageError);
    }
    if (mZoomMode && mPreviewImage) {
      mPreviewImage->GetSTADGamma(nullptr, nullptr, nullptr);
      image->SetSTADGamma(nullptr);
    }
    // The scanner needs the image before its thread starts. From here until UnderPrescanProcessing
    // takes it over, the scanner holds the reference through which the window finds it.
    if (mScanner) mScanner->SetPreviewImage(image);
    SetDisableUI(1);
    CreateProgressWindow(false, false);
    const OSErr started = mScanner ? mScanner->Preview() : OSErr(paramErr);
    // The scanner lets go of the image before it is deleted, so it never points to freed memory,
    // and the user interface is enabled again because FinishPreview will not run.
    if (started != noErr) {
      SetDisableUI(0);
      if (mScanner) mScanner->SetPreviewImage(nullptr);
      delete image;
      return;
    }

    // Set up while the preview thread fills it; nothing is rendered yet.
    mRowsShown = 0;
    image->ConvertColor(EColorMode(CapNow(kCapColorMode)), false);
    // Mirror and inversion carry over into a zoomed preview only. A full preview starts without
    // them, and the capabilities are set to match when its first rows arrive.
    image->MirrorImage(mZoomMode && CapNow(kCapMirror) != 0, false, nullptr);
    image->NegaPosiImage(mZoomMode && CapNow(kCapNegaPosi) != 0, false);
    image->SetThreshold(SInt32(CapWhole(ICAP_THRESHOLD)), false);
    image->SetColorSetting(EColorSetting(CapNow(kCapColorSetting)), false,
                           mScanner ? mScanner->GetCMProf(kProfileSource, true) : nullptr,
                           mScanner ? mScanner->GetCMProf(kProfileDestination, true) : nullptr);
    image->SetUnsharp(CapNow(kCapFilterUnsharp) != 0, false);
    image->SetUnits(long(CapNow(kCapCustomUnits)));
    SetDefalutItemID(image);
    if (tone) {
      StTargetImage target(tone, image, mMainView);
      tone->OnCalcToneCurve(0);
    }
    mPreviewPresent = false;
    // A change still queued from the previous image must not be applied to this one.
    RemoveQueued(kMsgImageChanged);
    mRowsAccepted = true;
    mThumbnailCheck = 1;
  } catch (...) {
    // The run does not start; what was reported is reported.
  }
}

// Cuts the frame to whole pixels and to a size the device can scan. The corner is truncated first
// and the far edges are built from it, so the size does not depend on the fraction in the corner.
Rect CVellumixUI::GetPreviewScanArea() {
  SInt16 basic = 0, basicY = 0;
  if (mScanner) mScanner->GetBasicResolution(basic, basicY);
  const double preview = mPreviewDPI;
  // Without a known basic resolution both conversions run at the preview resolution and change
  // nothing but the fraction.
  const double device = basic > 0 ? basic : preview;
  // A whole number of pixels at the scanner's basic resolution.
  auto snapped = [&](double inLength) {
    // At 100 dpi on a 600 dpi device, a length of 50.25 is 301.5 device pixels, cut to 301, which
    // is about 50.17 and becomes 50.
    const UInt32 atDevice = UInt32(ConvertRes_(inLength, preview, device));
    return SInt16(UInt32(ConvertRes_(double(atDevice), device, preview)));
  };
  Rect area;
  area.top = SInt16(long(mPreviewFrameRect.top));
  area.left = SInt16(long(mPreviewFrameRect.left));
  area.bottom = SInt16(area.top + snapped(mPreviewFrameRect.Height()));
  area.right = SInt16(area.left + snapped(mPreviewFrameRect.Width()));
  return area;
}

TRect<double> CVellumixUI::GetPreviewScanRect() {
  if (OnFilm() && CapNow(kCapThumbnail) != 0) {
    CImage* image = GetImage(false);
    return image ? TRect<double>(image->GetBounds()) : TRect<double>();
  }
  return mPreviewFrameRect;
}

// Lets no exception out. A null result always comes with a nonzero mNewImageError, which DoPreview
// shows and throws. An error can also be recorded by a step after the image was made, so the
// pointer tells whether there is an image.
CImage* CVellumixUI::CreateNewImage(Rect inBounds, long inResolution, long inRotation) {
  mNewImageError = noErr;
  const bool film = OnFilm();
  SFlowHeader header{};
  GetScanFlowHeader(true, header);
  const SScanFlow* flow = CScanFlow::Get(header);
  // Without a flow the image is made as 24-bit colour: 8 bits, 3 samples. The 48-bit mode gives 16
  // and 3, 16-bit grey 16 and 1, and any other mode 8 and 1.
  const UInt32 kind = flow ? flow->deviceMode : kFlowDeviceColor24;
  const long bits = kind == kFlowDeviceColor48 || kind == kFlowDeviceGray16 ? 16 : 8;
  const long samples = kind == kFlowDeviceColor24 || kind == kFlowDeviceColor48 ? 3 : 1;

  CImage* image = nullptr;
  try {
    if (film) {
      CFImage* filmImage = ui::MakeFilmImage(inBounds, inResolution, bits, samples, inRotation,
                                             IsFinalZoomMode(-1) ? kImageFilm2 : kImageFilm);
      const CapValue filmType = CapNow(kCapFilmType);
      filmImage->SetIsNegativeFilm(filmType == 0 || filmType == 2);
      image = filmImage;
    } else {
      image = new CImage(inBounds, inResolution, bits, samples, inRotation, kImageReflective, 0);
    }
    image->SetGERCC(EGercC(CapNow(kCapGercC)), false, true);
    if (film) {
      if (CapNow(kCapThumbnail) != 0) image->DisableRefresh();
      // The result is not needed: with no readable exposure file the image simply keeps the
      // exposure it was made with.
      if (CapNow(kCapSavedAutoGain) != 0 || IsFinalZoomMode(-1))
        LoadAGData(image, nullptr, nullptr);
    }
  } catch (const std::bad_alloc&) {
    // The memory manager's own code is more exact when there is one.
    mNewImageError = MemError() != noErr ? MemError() : OSErr(memFullErr);
  } catch (const LException& refused) {
    mNewImageError = OSErr(refused.GetErrorCode());
  } catch (...) {
    mNewImageError = memFullErr;
  }
  if (!image && mNewImageError == noErr) mNewImageError = memFullErr;
  return image;
}

// Null means the dialog could not be made, and the run goes on without it. A dialog not shown now
// is left hidden, and the scanner gets the callback that reports progress to it.
CPreProgDialog* CVellumixUI::CreateProgressWindow(Boolean inShowNow, Boolean inNoCancel) {
  LWindow* window = nullptr;
  try {
    window = LWindow::CreateWindow(kProgressDialogID, nullptr);
  } catch (...) {
    window = nullptr;
  }
  auto* dialog = dynamic_cast<CPreProgDialog*>(window);
  if (!dialog) {
    // A window of another class is of no use here and is destroyed; deleting null after a failed
    // creation does nothing.
    delete window;
    return nullptr;
  }
  SetWindowKind(dialog->GetMacWindow(), kDriverWindowKind);
  LPane* cancel = dialog->FindPaneByID(kCancelButton);
  if (!inNoCancel) {
    dialog->AddAttachment(new CDefaultCommandKeyAttachment(kCloseKeyMessage, true));
    // The window tells its buttons apart by their pane ids.
    if (auto* button = dynamic_cast<LControl*>(cancel)) {
      button->SetValueMessage(kCancelButton);
      button->AddListener(this);
    }
  } else if (cancel) {
    cancel->Hide();
  }
  if (inShowNow) {
    dialog->Show();
    dialog->Activate();
    dialog->UpdatePort();
    UpdatePort();
  } else if (mScanner) {
    // The context pointer carries the dialog's ID as a number and must never be followed as an
    // address. An ID stays valid as a key even after the dialog is closed.
    mScanner->SetScanCallbackProc(&CIop::ShowProgressFunc,
                                  reinterpret_cast<void*>(std::uintptr_t(kProgressDialogID)));
  }
  return dialog;
}

void CVellumixUI::CloseProgressWindow() {
  if (LWindow* dialog = LWindow::FindWindowByID(kProgressDialogID)) dialog->DoClose();
}

void CVellumixUI::ReadtoSetProgress() {
  // Row progress is meaningless once the thumbnail step has begun.
  if (mRunFlags & 2) return;
  CPreProgDialog* dialog = OpenProgressDialog();
  if (dialog && mPreviewImage)
    dialog->SetProgress(mRowsShown, UInt32(mPreviewImage->GetHeight()), true);
}

// Cancelling only records userCanceledErr and stops the work. ShowPreview or SpendTime finds the
// error on its next turn and lets CleanupPreview decide what is kept.
void CVellumixUI::DoCancel() {
  if (mRunFlags & 2) {
    // Set before the wait: the error is what tells the worker to stop, and the loop below ends
    // only when it has.
    if (mScanner) mScanner->SetScanError(userCanceledErr);
    FlushEvents(mDownMask, 0);
    // The worker must never outlive the image it reads.
    while (mThumbnailThread && mThumbnailThread->GetState() != kStoppedThreadState)
      CThread::Yield(mThumbnailThread);
    return;
  }
  if (CPreProgDialog* dialog = OpenProgressDialog()) {
    // Keeps a second click from cancelling a run that is already ending.
    if (LPane* cancel = dialog->FindPaneByID(kCancelButton)) cancel->Disable();
  }
  if (mScanner) {
    mScanner->SetScanError(userCanceledErr);
    mScanner->FinishScan();
  }
  // Clicks queued up to now are dropped, so impatient extra clicks do not reach another control
  // later.
  FlushEvents(mDownMask, 0);
}

// For a window about to go while a run may still be active. It must be called while mPreviewImage
// and the image list are still valid, since both are compared with the scanner's image to find out
// who owns it.
void CVellumixUI::EndPreviewRun() {
  if (!mScanner) return;
  CThread* thread = mScanner->GetPreviewThread();
  if (thread && thread->GetState() != kStoppedThreadState) {
    // The preview thread still fills the run's image: it may not draw into
    // a window on its way out, nor write into the image once it is gone.
    mRowsAccepted = false;
    CThread::Yield(thread);  // a run not begun yet would clear the cancel below
    mScanner->SetScanError(userCanceledErr);
    // Nothing may be deleted before this wait is over, because the thread writes into the image
    // until it ends.
    mScanner->WaitThreadClosed(true);
  }
  CImage* scanned = nullptr;
  mScanner->GetPreviewImage(&scanned);
  if (!scanned) return;
  // The scanner must not keep an image that goes with the window.
  mScanner->SetPreviewImage(nullptr);
  // A run's image the window never took is nobody else's.
  bool kept = scanned == mPreviewImage;
  for (long n = 1, count = GetImageCount(); n <= count && !kept; ++n)
    kept = GetIndImage(n) == scanned;
  if (!kept) delete scanned;
}

void CVellumixUI::ShowPreview(unsigned long inFirstRow, unsigned long inEndRow) {
  StDisableDrawInfo quietPalette(mInfoWindow);
  // The error is looked at before the rows: a run cancelled after its last row still ends as
  // cancelled.
  if (mScanner && mScanner->GetScanError() != noErr) {
    CleanupPreview();
  } else if (UnderPrescanProcessing(inFirstRow, inEndRow)) {
    // Closed before finishing, so that no further rows are taken while the end of the run is being
    // handled.
    mRowsAccepted = false;
    FinishPreview(noErr);
  } else {
    ReadtoSetProgress();
  }
}

// Takes over the scanner's image on the first call of a run, shows what has arrived since the last
// call and answers true once all rows are there. Calling it again without new rows draws nothing.
Boolean CVellumixUI::UnderPrescanProcessing(unsigned long inFirstRow, unsigned long inEndRow) {
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  CImage* scanned = nullptr;
  const SInt16 rows = mScanner ? mScanner->GetPreviewImage(&scanned) : 0;
  // From here the window owns the new image and the previous preview is gone, so CleanupPreview
  // can no longer bring it back.
  if (mRowsShown == 0 && scanned != mPreviewImage) {
    delete mPreviewImage;
    if (tone) tone->SetTargetImage(nullptr, nullptr);
    mPreviewImage = scanned;
    if (mMainView) mMainView->SetImage(nullptr);
    if (!mZoomMode) {
      SetCapNow(kCapMirror, 0);
      SetCapNow(kCapNegaPosi, 0);
    }
    if (mMainView) mMainView->SetMirror(mZoomMode && (CapNow(kCapMirror) & 0xFF) != 0);
  }
  if (rows != mRowsShown && mPreviewImage) {
    if (mMainView) {
      // Rows 0 and 0 stand for the whole image, which is what ShowPreviewImage passes.
      if (inFirstRow != 0 || inEndRow != 0)
        mMainView->SetImage(mPreviewImage, inFirstRow, inEndRow);
      else
        mMainView->SetImage(mPreviewImage);
    }
    if (tone) tone->SetTargetImage(mPreviewImage, nullptr);
    mRowsShown = rows;
  }
  return mPreviewImage && mRowsShown >= mPreviewImage->GetHeight();
}

Boolean CVellumixUI::ShowPreviewImage() {
  // The thumbnail step has its own measure of being done; the row count no longer says anything
  // then.
  return (mRunFlags & 2) ? UnderThumbnailProcessing() : UnderPrescanProcessing(0, 0);
}

// Follows the same order as ShowPreview. Idling stops before FinishPreview because that call may
// start it again for the thumbnails, and a later stop would cancel the new step.
void CVellumixUI::SpendTime(const EventRecord&) {
  if (mScanner && mScanner->GetScanError() != noErr) {
    CleanupPreview();
  } else if (ShowPreviewImage()) {
    StopIdling();
    FinishPreview(noErr);
  } else {
    ReadtoSetProgress();
  }
}

// A full film run without an error comes through here twice. The first call starts the thumbnails
// and returns at once; the second, from idle time, does the rest. Cancelling is not a failure
// here: the rows that arrived are kept and treated like a finished preview.
void CVellumixUI::FinishPreview(SInt16 inError) {
  StCurResAndSetVXResFile resources;
  if (CheckContinueIdling(inError)) return;

  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  if (advanced) advanced->SetUnitsFlag(kSetUnitsOfImage);
  const bool film = OnFilm();
  const bool thumbnails = CapNow(kCapThumbnail) != 0;
  const bool heldExposure = CapNow(kCapSavedAutoGain) != 0;
  const bool failed = inError != noErr && inError != userCanceledErr;
  bool livePreview = false;
  {
    StDisableLivePreview noLivePreview(advanced);
    CImageView* view = GetImageView(false);
    const bool reflective = !film;
    if (mPreviewImage && mRowsShown == mPreviewImage->GetHeight()) ReadtoSetProgress();
    // Posted for failed runs too, so whoever waits for the end is always told.
    Post(kMsgPreviewEnded, 0, 0);
    if (!failed) {
      // On film, live preview does the final rendering, except with a held exposure or when
      // thumbnails are on and no image came out.
      livePreview = film && !heldExposure && !(thumbnails && !GetImage(false));
      // Read before this step suspends automatic tone itself.
      const bool autoToneOn = tone && !tone->AutoToneDisabled();
      if ((mPreviewImage || mPreviewPresent) && view && InVaildCancelImageCrop()) {
        StDisableAutoTone noAutoTone(tone);
        // After a cancel the image is cut to what arrived: 500 rows of 1200 leave an image 500
        // high. This precedes the saving and cropping, which must see the real height.
        if (mPreviewImage) mPreviewImage->SetImageHeight(mPreviewPresent ? -1 : mRowsShown);
        // A zoomed preview is not saved, so the file keeps the full one.
        if (!mZoomMode) SavePreviewImage(1);
        view->InvalidateCrop();
        if (!mZoomMode) {
          if (advanced)
            view->SetRemovalCropMode(
                advanced->IsRemovableCropMode(GetOutputSizeItem(nullptr, nullptr)));
          if (reflective) {
            if (CapNow(kCapPreviewCropType) == 0) {
              // Clearing the crop is a passing state that listeners should not see; the automatic
              // crop after it reports as usual.
              view->StopBroadcasting();
              SetDefaultCrop(0);
              view->SetCropRect(Rect{0, 0, 0, 0}, false);
              view->StartBroadcasting();
              if (GetImage(false)) OnAutoCropTool();
            }
          } else {
            StDisableUpdate noUpdate(this);
            if (mRunFlags & 4) {
              if (thumbnails) ResetPurposeItem();
              ResetOutputSizeItem(1, 1, 1, 0);
            } else {
              ResetOutputSizeItem(0, 1, 0, 0);
            }
          }
        } else {
          // The guard is up only while the stored crop is put back, marking the change as the
          // window's own.
          mCropSettingGuard = true;
          view->SetCropRect(mZoomRestoreCrop, true);
          mCropSettingGuard = false;
          view->SetRemovalCropMode(false);
          if (mPreviewImage) {
            mPreviewImage->ApplySTADGamma((CapNow(kCapStadProcessing) & 0xFF) != 0, reflective);
            if (reflective) view->Refresh();
          }
        }
        if (!mZoomMode && !livePreview) {
          TRect<double> crop;
          view->GetCropRect(crop);
          OnCropChanged(crop);
        }
        CImage* current = GetImage(false);
        if (autoToneOn && current && current->IsDirty()) {
          // Removing the message before posting it leaves one in the queue, however many changes
          // there were.
          RemoveQueued(kMsgImageChanged);
          Post(kMsgImageChanged, 0, 1);
        }
        if (reflective && tone) tone->UpdateHistogram(0);
      }

      if ((GetImage(false) || mPreviewPresent) && inError == noErr &&
          CapNow(kCapTellToFinishSound) != 0) {
        FSSpec sound{};
        // The capability holds the address of a file specification, which is copied at once. Zero
        // leaves the local one empty, and the name test below then skips the sound.
        if (const CapValue address = CapNow(kCapSoundFileSpec))
          std::memcpy(&sound, reinterpret_cast<const void*>(address), sizeof sound);
        if (mSoundThread && sound.name[0] != 0 && mSoundSuppress != 1) {
          mSoundThread->SetPlayInfo(sound, kSoundLimitTicks);
          mSoundThread->Resume();
        }
        // Suppression holds for one finished preview only.
        mSoundSuppress = false;
      }
    }
  }

  if (livePreview && advanced) {
    // Live preview is about to render everything, so queued changes would only repeat the work.
    // This runs after the guard above has ended, since that guard holds live preview back.
    RemoveQueued(kMsgUnsharpChanged);
    RemoveQueued(kMsgImageChanged);
    if (mZoomMode) {
      StDisableAutoTone noAutoTone(tone);
      advanced->ExecuteLivePreview();
    } else {
      // The image in focus comes first and the others follow. A zoomed preview has just the one
      // image, and its tone is not recalculated.
      advanced->ExecuteLivePreview();
      advanced->ApplyLivePreviewOtherImage(1, 0);
    }
  }
  // Also after a failed run: the window stays usable while the driver
  // waits to be closed.
  SetDisableUI(0);
  if (!failed) {
    {
      // The guard has to outlast UpdateControls, and exists only when no live preview is waiting
      // in the queue; hence the optional in its own block.
      std::optional<StEnableAutoToneMenu> autoToneMenu;
      if (!IsQueued(kMsgLivePreview)) autoToneMenu.emplace(this);
      UpdateControls();
    }
    if (mInfoWindow) mInfoWindow->UpdateInfo(kInfoAllTags);
    // Clicks made while the preview ran are not acted on afterwards.
    if (IsActive()) FlushEvents(mDownMask, 0);
  }
  // Cleared last, because the steps above still read the flags.
  mRunFlags = 0;
  if (advanced) advanced->SetUnitsFlag(kSetUnitsImage);
  if (mInfoWindow) mInfoWindow->FinishDisplay();
}

// True tells FinishPreview to stop because the thumbnail step has just begun; the run then ends in
// a later call. On the glass the answer is always false.
Boolean CVellumixUI::CheckContinueIdling(SInt16 inError) {
  if (!OnFilm()) return false;
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  // The scanner's error counts before the one passed in, so a cancel is noticed even when the
  // caller reports noErr.
  const SInt16 error = mScanner ? mScanner->GetScanError() : inError;
  const bool failed = error != noErr && error != userCanceledErr;
  // True for flags 1, when the scan itself has ended, and false for 3, when the thumbnails have.
  const bool filmRun = (mRunFlags & 1) != 0 && (mRunFlags & 2) == 0;
  const bool thumbnails = CapNow(kCapThumbnail) != 0;

  if (!failed && filmRun) {
    tagsAgParameter record{};
    if (mScanner) mScanner->GetUploadAGData(&record);
    if (auto* filmController = dynamic_cast<CFIop*>(CIop::GetIop()))
      filmController->SetFilmScanInfo(&record);
    ReadtoSetProgress();
  }
  if (filmRun) {
    if (IsSimpleMode()) {
      StDisableUpdate noUpdate(this);
      SetFilmSize(0);
    }
    if (error != noErr) {
      if (thumbnails && mPreviewImage) {
        // The view lets go of the image before it is deleted. An incomplete film is not used for
        // thumbnails.
        if (mMainView) mMainView->SetImage(nullptr);
        delete mPreviewImage;
        mPreviewImage = nullptr;
        if (tone) tone->SetTargetImage(nullptr, nullptr);
      }
    } else if (!mZoomMode) {
      if (advanced) advanced->IgnoreUpdateScale(0);
      StartThumbnail();
      // Set before idling starts, so that the first idle turn already takes the thumbnail path.
      mRunFlags |= 2;
      StartIdling();
      return true;
    }
  } else if (thumbnails) {
    StDisableUpdateControls noControls(this);
    mThumbnailModeChanging = false;
    if (advanced) advanced->IgnoreUpdateScale(0);
    if (CThumbnailListView::GetImageCount() > 0) {
      CThumbnailListView::SetThumbnailCheckState(mThumbnailCheck);
      CThumbnailListView::SetFocus(1, true);
    }
    if (LPane* pane = FindPaneByID(kPreviewPane)) pane->Show();
  }
  // Remembers a film scan stopped early, for example at row 500 of 1200. OnPreview clears it when
  // the next full preview begins.
  if (!thumbnails && filmRun && !mZoomMode && error == userCanceledErr && mPreviewImage &&
      mRowsShown < mPreviewImage->GetHeight())
    mPartialFilm = true;
  return false;
}

// Settles which image survives, then ends the run through FinishPreview. A cancel with enough rows
// keeps the new image; with too few, both the new and the previous one go. Any other error
// restores the previous preview if the new image was never taken over.
void CVellumixUI::CleanupPreview() {
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  CImage* scanned = nullptr;
  const SInt16 rows = mScanner ? mScanner->GetPreviewImage(&scanned) : 0;
  // 96 rows at 600 dpi: fewer rows than that are no useful preview.
  const long leastRows = long(ConvertRes_(96, 600, mPreviewDPI));
  const SInt16 error = mScanner ? mScanner->GetScanError() : SInt16(noErr);

  if (error == userCanceledErr) {
    if (rows < leastRows) {
      // Keeps the zoomed frame valid without an image; SavePreviewImage writes a placeholder for
      // that state.
      if (mZoomMode) mPreviewPresent = true;
      // Both names may point to the same image, which must be deleted only once.
      if (scanned != mPreviewImage) delete scanned;
      delete mPreviewImage;
      mPreviewImage = nullptr;
      if (tone) tone->SetTargetImage(nullptr, nullptr);
      if (mMainView) mMainView->SetImage(nullptr);
      if (mScanner) mScanner->SetPreviewImage(nullptr);
    }
  } else if (scanned != mPreviewImage) {
    // No row was shown: the previous preview comes back.
    delete scanned;
    if (tone) tone->SetTargetImage(mPreviewImage, mMainView);
    if (mMainView) mMainView->SetImage(mPreviewImage);
    if (mScanner) mScanner->SetPreviewImage(mPreviewImage);
  }

  // Brings in rows that arrived after the last drawing, so that FinishPreview cuts the image at
  // the right height. Its answer does not matter here, as the run ends either way.
  ShowPreviewImage();
  StopIdling();
  mRowsAccepted = false;
  FinishPreview(error);

  if (error != userCanceledErr) {
    unsigned long shown = 0;
    // A queued error alert is posted again with its own error number and the exit flag, so the
    // driver closes after the person has read it. With no alert waiting, the exit is set at once.
    if (IsQueued(kMsgShowError, &shown)) {
      RemoveQueued(kMsgShowError);
      Post(kMsgShowError, shown, kExitAfterAlert);
    } else {
      CIop::SetExitDriverFlag(false);
    }
  }
}

// Leaves the window as if no preview had been made. Each holder of the image is detached, and a
// held exposure is kept.
void CVellumixUI::DeletePreview() {
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;
  DeleteThumbnailPanes();
  mZoomMode = 0;
  SetViewState(viewState_Crop);
  mRowsShown = 0;
  if (mScanner) {
    CImage* held = nullptr;
    mScanner->GetPreviewImage(&held);
    // Only a reference to the image deleted below is cleared; a different image held by the
    // scanner is left to it.
    if (held && held == mPreviewImage) mScanner->SetPreviewImage(nullptr);
  }
  delete mPreviewImage;
  mPreviewImage = nullptr;
  if (tone) tone->SetTargetImage(nullptr, nullptr);
  if (mMainView) mMainView->SetImage(nullptr);
  mPreviewPresent = false;

  StDisableUpdate noUpdate(this);
  mCapsArea = TRect<long>();
  if (mCapsResults) mCapsResults->RemoveAllItemsAfter(0);
  if (CapNow(kCapSavedAutoGain) == 0) {
    if (CAdvMain* advanced = OutputAdvMain()) advanced->ResetAGSetting(0, 1);
  }
}

// Reports progress in two forms. With a record, inDone of inTotal is the progress within one image
// of several, and the record is moved on to the next image when one is complete. Without it, the
// two numbers cover the whole job. The dialog is made on the first call and closed on the last.
void CVellumixUI::ImageProDlgCallBackSelf(unsigned long inDone, unsigned long inTotal,
                                          void* ioRecord) {
  if (!OnFilm() || mDisableImageProDlg.Get() != 0) return;
  CPreProgDialog* dialog = OpenProgressDialog();
  if (!dialog) {
    // Called once when the dialog opens and once after the last image, so the two calls belong
    // together.
    HideAndShowThumbView(this, kPreviewPane);
    dialog = CreateProgressWindow(false, true);
    if (dialog) {
      SetThumbnailProgress(dialog);
      dialog->Show();
      dialog->Activate();
      dialog->UpdatePort();
    }
  }
  const bool last = inDone == inTotal;
  if (auto* record = static_cast<UInt32*>(ioRecord)) {
    // Image index of image count, each image one equal share of the bar.
    const long index = HiWord_(*record);
    const long count = LoWord_(*record);
    // With 3 images each share is 33. Half way through the second, the bar stands at 33 + 16 = 49.
    const long share = count > 0 ? 100 / count : 100;
    // Multiplied in 64 bits so that large counts do not overflow; a total of zero counts as a
    // finished image.
    const long done = inTotal ? long(share * UInt64(inDone) / inTotal) : share;
    if (dialog) dialog->SetProgress((index - 1) * share + done, 0, false);
    PassOneEvent();
    if (!last) return;
    if (index >= count) {
      // Whole shares may add up to less than 100, as 3 * 33 = 99, so the bar is filled explicitly.
      // The dialog is looked up again because an event has been let through since.
      if (CPreProgDialog* open = OpenProgressDialog()) open->SetProgress(100, 100, true);
      CloseProgressWindow();
      HideAndShowThumbView(this, kPreviewPane);
    } else {
      *record = MakeUInt32_(UInt16(index + 1), UInt16(count));
    }
    return;
  }
  if (dialog) dialog->SetProgress(long(inDone), inTotal, true);
  PassOneEvent();
  if (last) CloseProgressWindow();
}
