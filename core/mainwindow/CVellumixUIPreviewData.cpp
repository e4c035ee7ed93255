// The scanning window's preview data: a saved preview put back, what the
// window does about the preview when it opens, the re-rendering of its
// images after a setting changed with the progress shown on film, and the
// film's first gamma handed to the scanner before a scan.

#include <cstring>
#include <memory>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/film/CFIop.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/PreviewFile.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneInfo.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwHelper.h"
#include "core/uikit/CImageView.h"
#include "platform/Exception.h"
#include "platform/classlib/LWindow.h"

namespace {

constexpr SInt32 kMsgPreviewAgain = 1001;
// No handler: the advanced panel runs its image processing once more.
constexpr SInt32 kMsgDummyImageProcessing = 2201;
// A preview file whose image cannot be made.
constexpr OSErr kErrNoImage = OSErr(0x6E696C50);  // 'nilP'
constexpr UInt32 kRenderProgressRows = 40;
// Length of one curve in the first-gamma buffer, in 16-bit entries; SetDownload1stGamma finds the
// three curves at entries 0, 65,536 and 131,072.
constexpr size_t kCurveEntries = 65536;

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }

CFIop* FilmController() { return dynamic_cast<CFIop*>(CIop::GetIop()); }
void ClearFilmScanInfo() {
  if (CFIop* film = FilmController()) film->SetFilmScanInfo(nullptr);
}

// A frame but no pixels: the stored preview was taken without an image.
bool HasEmptyBounds(const CImage* inImage) {
  const Rect& b = inImage->GetBounds();
  return b.right - b.left < 1 || b.bottom - b.top < 1;
}

bool IsFilmImage(const CImage* inImage) {
  return inImage->GetImageClass() == kImageFilm || inImage->GetImageClass() == kImageFilm2;
}

// The threshold's stored default as a whole number (0 below 0).
UInt32 ThresholdDefault() {
  const UInt32 word = UInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, -1));
  const float value = UTwHelper::Fix32ToFloat(UTwHelper::UInt32ToFix32(word));
  return value > 0 ? UInt32(value) : 0;
}

}  // namespace

// Replaces the window's preview with the first image in the file. With inKind 0 the file also
// dictates the state: zoom, turning, mirroring, scale and tone go from it to the store and the
// panels. With any other kind the new image takes over the old one's output items instead.
void CVellumixUI::SetPreviewData(UInt8 inKind, const FSSpec& inFile) {
  const bool film = OnFilm();
  if (film) {
    ClearFilmScanInfo();
    if (CapNow(kCapThumbnail) != 0) {
      SetThumbnailPreviewData(inKind, inFile);
      return;
    }
  }
  CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;

  // The file is read and its image made before the shown preview goes: a
  // file that cannot be read leaves the window as it was.
  ui::SPreviewFileContents contents;
  if (OSErr err = ui::ReadPreviewFile(inFile, 1, &contents)) ThrowOSErr_(err);
  if (contents.images.empty() || !contents.images.front()) ThrowOSErr_(kErrNoImage);
  const SPrevData& head = contents.head;

  UInt32 purposeID = 0, outputID = 0;
  Boolean swapMode = false;
  if (mPreviewImage) {
    if (inKind != 0) {
      purposeID = mPreviewImage->GetPurItemID();
      outputID = mPreviewImage->GetOutItemID();
      swapMode = mPreviewImage->GetOutputSwapMode();
    }
    // The view, the tone page and the scanner may each hold the old image, so all three let go of
    // it before the delete; otherwise they would keep a dangling pointer.
    if (mMainView && mMainView->GetImage() == mPreviewImage) mMainView->SetImage(nullptr);
    if (tone && tone->GetTargetImage(nullptr, nullptr) == mPreviewImage)
      tone->SetTargetImage(nullptr, nullptr);
    // The last run's image: the scanner must not keep it once it is gone.
    CImage* held = nullptr;
    if (mScanner) mScanner->GetPreviewImage(&held);
    if (held && held == mPreviewImage) mScanner->SetPreviewImage(nullptr);
    delete mPreviewImage;
  }
  // From here the window owns the image and must delete it itself; further images in the file stay
  // with contents and are freed with it.
  mPreviewImage = contents.images.front().release();
  if (purposeID != 0 || outputID != 0) {
    mPreviewImage->SetPurItemID(purposeID);
    mPreviewImage->SetOutItemID(outputID, false);
    // SwapOutputItemWH takes no target state, so it is called only when the new image's swap mode
    // differs from the old one's.
    if (mPreviewImage->GetOutputSwapMode() != swapMode) mPreviewImage->SwapOutputItemWH();
  }
  // True for a stored preview that has a frame but no pixels, false for an ordinary image.
  // SetDownload1stGamma relies on it to go on without a film image.
  mPreviewPresent = HasEmptyBounds(mPreviewImage);

  // The old preview is already gone by now, so a mismatch leaves the window with no preview at
  // all.
  if (IsFilmImage(mPreviewImage) != film) {
    // A preview of the other light path is no preview here.
    if (advanced) advanced->SetSavedCrop(TRect<double>());
    delete mPreviewImage;
    mPreviewImage = nullptr;
    if (tone) tone->SetTargetImage(nullptr, nullptr);
    mPreviewPresent = false;
    return;
  }

  mPreviewDPI = UInt32(mPreviewImage->GetResolution());
  mPreviewFrameRect.left = head.frameLeft;
  mPreviewFrameRect.top = head.frameTop;
  // The file holds an origin and a size, while the rectangle wants edges: left 10 with width 200
  // gives right 210.
  mPreviewFrameRect.right = head.frameLeft + head.frameWidth;
  mPreviewFrameRect.bottom = head.frameTop + head.frameHeight;
  // Noted before ConvertColor and SetColorSetting below can change them, because the dirty case
  // still needs what the file had. The tone record is copied for the same reason.
  const EColorMode imageMode = mPreviewImage->GetColorMode();
  const EColorSetting imageSetting = mPreviewImage->GetColorSetting();
  std::vector<UInt8> toneRecord;
  if (mPreviewImage->GetToneInfo() && mPreviewImage->GetToneInfoSize() != 0) {
    const auto* from = static_cast<const UInt8*>(mPreviewImage->GetToneInfo());
    toneRecord.assign(from, from + mPreviewImage->GetToneInfoSize());
  }
  if (mMainView) {
    mMainView->SetImage(nullptr);
    mMainView->SetImageFrame(mPreviewFrameRect);
  }

  const SCMMProfInfo* source = mScanner ? mScanner->GetCMProf(kProfileSource, true) : nullptr;
  const SCMMProfInfo* destination =
      mScanner ? mScanner->GetCMProf(kProfileDestination, true) : nullptr;
  const EColorMode currentMode = EColorMode(CapNow(kCapColorMode));
  mPreviewImage->ConvertColor(currentMode, false);
  mPreviewImage->SetThreshold(SInt32(CCapMgr::GetCapValue(ICAP_THRESHOLD, TWTY_UINT32)), false);
  mPreviewImage->SetColorSetting(EColorSetting(CapNow(kCapColorSetting)), false, source,
                                 destination);
  mPreviewImage->SetUnsharp(CapNow(kCapFilterUnsharp) != 0, false);

  if (inKind == 0) {
    SPrevData record = head;
    SetReserveData(record.reserve);
    {
      StDisableRefresh noRefresh(mPreviewImage);
      {
        // These two guards end with the inner block: automatic tone and tone calculation are held
        // off while the settings go in, but no longer during the tone update below, which runs
        // under noRefresh alone.
        StDisableAutoTone noAutoTone(tone);
        StDisableCalcTone noCalcTone(tone);
        mZoomMode = head.zoomMode;
        // The stored pairs are swapped for the constructor: a zoomCrop of 10, 20, 110, 220 is
        // passed as 20, 10, 220, 110.
        mZoomRestoreCrop =
            TRect<double>(head.zoomCrop[1], head.zoomCrop[0], head.zoomCrop[3], head.zoomCrop[2]);
        // The opposite direction to DoUndo: here the image holds the valid settings and the store
        // is made to follow it.
        SetCapNow(kCapNegaPosi, mPreviewImage->GetNegaPosi() ? 1 : 0);
        SetCapNow(kCapMirror, mPreviewImage->GetMirror() ? 1 : 0);
        SetCapNow(ICAP_ORIENTATION, UInt32(mPreviewImage->GetRotate()));
        SetCapNow(kCapStadProcessing, mPreviewImage->IsStadMode() ? 1 : 0);
        SetCapNow(kCapScale, mPreviewImage->GetScale());
        if (mMainView) {
          mMainView->SetImage(mPreviewImage);
          mMainView->SetRemovalCropMode(!mZoomMode && !film && !IsRatioFixedMode());
          mMainView->SetRotate(mPreviewImage->GetRotate());
          mMainView->SetMirror(mPreviewImage->GetMirror());
        }
      }
      if (tone) {
        tone->SetTargetImage(mPreviewImage, mMainView);
        tone->UpdateToneInfo(head.toneChannel);
        tone->UpdateHistogram(0);
      }
    }

    // A dirty image is brought up to date in one of three ways: a zoomed film preview returns to
    // the colour mode it was stored with; a differing mode, when the flag for ICAP_PIXELTYPE is
    // set, goes through the pixel type and the panel's colour mode; anything else is simply
    // rendered.
    if (mPreviewImage->IsDirty()) {
      if (advanced && mMainView) mMainView->SetCropRect(advanced->GetSavedCrop(), false);
      if (mZoomMode && film) {
        SetCapNow(kCapColorMode, UInt32(imageMode));
        mPreviewImage->ConvertColor(imageMode, false);
        SetCapNow(kCapColorSetting, UInt32(imageSetting));
        mPreviewImage->SetColorSetting(imageSetting, false, source, destination);
        if (advanced) advanced->AdjustColorMode();
        if (tone) {
          tone->SetTargetImage(mPreviewImage, mMainView);
          // The record goes back after the conversions and before UpdateToneInfo, so that the
          // update finds the stored tone. An empty record leaves the image's own in place.
          if (CImage* target = tone->GetTargetImage(nullptr, nullptr);
              target && !toneRecord.empty())
            target->SetToneInfo(toneRecord.data(), long(toneRecord.size()));
          tone->UpdateToneInfo(head.toneChannel);
          tone->UpdateHistogram(0);
        }
      } else if (imageMode != currentMode && CCapMgr::GetAppSettingFlag(ICAP_PIXELTYPE)) {
        StDisableImageProDlg noProgress(this);
        CIop* iop = CIop::GetIop();
        const kEProgramState state = iop ? iop->GetState() : kStateNoUI;
        // The state is kStateUIShown for the capability change, its handler and the panel's colour
        // mode, then set back to what it was.
        if (iop) iop->SetState(kStateUIShown);
        const UInt32 pixelType = IsColorMode(imageMode)              ? TWPT_RGB
                                 : imageMode == kColorModeBlackWhite ? TWPT_BW
                                                                     : TWPT_GRAY;
        CCapMgr::SetCapValue(ICAP_PIXELTYPE, CapValue(pixelType), -1);
        RunCapHandlerAfterSet(ICAP_PIXELTYPE);
        if (advanced) {
          if (TItem<EColorMode>* items = advanced->GetColorModeItems())
            advanced->OnColorMode(items->GetIndex(currentMode), true, false);
        }
        if (iop) iop->SetState(state);
      } else {
        mPreviewImage->ImageProcessing(0, mPreviewImage->GetHeight(), true, true);
      }
    } else if (mMainView && head.multiCrop) {
      if (CMessageSender* sender = CMessageSender::GetCurrentSender())
        sender->PostMessage(nullptr, kMsgDummyImageProcessing, 0, 0, 0);
    }

    // An image without pixels was kept this long because the restore above reads its settings. It
    // goes now, while mPreviewPresent stays true to record that there was a preview.
    if (mPreviewPresent) {
      if (mMainView) mMainView->SetImage(nullptr);
      delete mPreviewImage;
      mPreviewImage = nullptr;
      if (tone) tone->SetTargetImage(nullptr, nullptr);
    }
  }

  if (IsSimpleMode() && advanced) advanced->ScaleAdjust(nullptr, true);
}

// Type 0 posts a request for a new preview, to be handled from the queue rather than inside this
// method; type 1 loads the stored preview; type 2 puts scale, threshold and tone back to their
// defaults. Any other value does nothing.
void CVellumixUI::PreviewSetting() {
  switch (UInt32(CapNow(kCapPreviewType))) {
    case 0:
      SetCapNow(kCapNegaPosi, 0);
      if (CMessageSender* sender = CMessageSender::GetCurrentSender())
        sender->PostMessage(this, kMsgPreviewAgain, 0, 0, 0);
      break;
    case 1:
      LoadPreviewImage(0);
      break;
    case 2: {
      SetCapNow(kCapNegaPosi, 0);
      if (CAdvMain* advanced = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr)
        advanced->OnScaleArrow(100, true, false);
      const UInt32 threshold = ThresholdDefault();
      CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(threshold), TWTY_UINT32);
      if (mHalftoneWindow) mHalftoneWindow->SetThreshold(threshold, false);
      if (CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr)
        tone->ToneAllReset();
      break;
    }
    default:
      break;
  }
}

void CVellumixUI::OnImageChanged(Boolean inAllImages, Boolean inWithProgress) {
  CImageView* currentView = GetImageView(false);
  CImage* current = currentView ? currentView->GetImage() : nullptr;
  const long count = GetImageCount();
  // The image being rendered (from 1) over the number of images, packed as
  // every caller of the progress packs it.
  UInt32 progress = MakeUInt32_(1, UInt16(count));
  // The callback is given the address of progress and has to exist during the loop, so both live
  // to the end of the method; progress is declared first and is therefore destroyed last.
  std::unique_ptr<TIPCallback<CVellumixUI>> callback;
  if (inWithProgress && IsVisible())
    callback = std::make_unique<TIPCallback<CVellumixUI>>(
        this, &CVellumixUI::ImageProDlgCallBackSelf, &progress, kRenderProgressRows);

  for (long i = 1; i <= count; ++i) {
    CImageView* view = GetIndImageView(i);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image || !(inAllImages || image == current)) continue;
    image->ImageProcessing(0, image->GetHeight(), true, true);
    view->Refresh();
  }
  if (currentView) currentView->Refresh();
  if (CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr)
    tone->UpdateHistogram(0);
}

// Has the first gamma written into the CIop's own buffer and passes it to the scanner with the
// exposure record. False means no film, no buffer or nothing to work from; a missing scanner does
// not make it fail.
Boolean CVellumixUI::SetDownload1stGamma() {
  if (!OnFilm()) return false;
  CIop* iop = CIop::GetIop();
  UInt16* buffer = iop ? iop->GetDownloadFirstGammaBuffer() : nullptr;
  CImageView* view = GetImageView(false);
  auto* filmImage = dynamic_cast<CFImage*>(view ? view->GetImage() : nullptr);
  if (!filmImage && !mPreviewPresent) return false;
  if (!buffer) return false;

  tagsAgParameter record{};
  if (!IsFinalZoomMode(-1) && CapNow(kCapSavedAutoGain) == 0) {
    // The exposure measured afresh over the crop.
    if (!filmImage) return false;
    TRect<double> crop;
    view->GetCropRect(crop);
    Rect area{0, 0, 0, 0};
    if (crop.right > crop.left && crop.bottom > crop.top) {
      const Rect& bounds = filmImage->GetBounds();
      // The crop is shifted to the image's own origin and its fractions are dropped: a crop top of
      // 120.7 with bounds starting at 100 gives 20. An empty crop leaves area at zeros.
      area =
          Rect{SInt16(SInt32(crop.top) - bounds.top), SInt16(SInt32(crop.left) - bounds.left),
               SInt16(SInt32(crop.bottom) - bounds.top), SInt16(SInt32(crop.right) - bounds.left)};
    }
    ClearFilmScanInfo();
    filmImage->LivePreview(area, buffer);
    filmImage->GetAGData(record);
  } else {
    // The exposure kept in the exposure file; without its image the record
    // stays all zero.
    CFImage* saved = nullptr;
    // A CFImage returned through saved belongs to this method; restored deletes it at the end of
    // the block, after its record has been read out.
    LoadAGData(filmImage, nullptr, &saved);
    if (saved) {
      std::unique_ptr<CFImage> restored(saved);
      ClearFilmScanInfo();
      restored->LivePreview(Rect{0, 0, 0, 0}, buffer);
      restored->GetAGData(record);
    }
  }
  // iop cannot be null here, since that would have meant a null buffer and an earlier return.
  if (CScanner* scanner = iop->GetScanner()) {
    scanner->SetDownload1stGamma(buffer, buffer + kCurveEntries, buffer + 2 * kCurveEntries);
    scanner->SetDownloadAGData(&record);
  }
  return true;
}
