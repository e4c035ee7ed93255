// The scanning window's Scan button: the checks of the settings (pixel
// limits, data size, the 16-bit question, the ticked film frames), the
// capabilities the controller and the scanner read for the scan, and the
// hand-over by one of three roads: one final scan ("Scan"), several crops on
// the glass (message 3102, then "MlCp"), or several film frames ("MlCp" with
// their list). Also the multiple-photo wizard of the simple page.

#include <algorithm>
#include <limits>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/CImageValue.h"
#include "core/base/ColorModes.h"
#include "core/base/DecimalText.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CScanThread.h"
#include "core/device/CScanner.h"
#include "core/device/ScanTypes.h"
#include "core/dialogs/CommandKeyAttachment.h"
#include "core/dialogs/DialogAlert.h"
#include "core/film/CThumbnailThread.h"
#include "core/image/CImage.h"
#include "core/image/CropPolygon.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CMultiWizardWindow.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/ToneInfo.h"
#include "core/twain/CIop.h"
#include "core/twain/CMultiMode.h"
#include "core/twain/Capability.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/TwHelper.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LException.h"
#include "platform/windowmgr/Windows.h"

namespace {

// Carries a press of the Scan button from checks to start. OnScan lets CheckScanSetting go first;
// that method launches ticked film frames itself and then returns false, so false means either
// refused or already under way. Otherwise the crops go to ScanMultiCrop or the single area to
// ScanSingle, which writes the frame, image type and gamma into shared state before issuing the
// command. IsExecuteScan is the common size gate for single scans and film frames. Settings are
// saved only once the questions have been answered.
constexpr unsigned long kWidthLimit = 21000;
constexpr unsigned long kWidthLimit16Bit = 10000;
constexpr unsigned long kHeightLimit = 30000;
// Whole megabytes above which the data-size question is asked.
constexpr UInt64 kLargeImageMegabytes = 99;

constexpr SInt16 kErrZeroSize = -20011;
constexpr SInt16 kErrNoFrameTicked = -20036;
constexpr SInt16 kErrSizeLimit = -20053;

constexpr SInt32 kMsgStartMultiCrop = 3102;

bool OnFilm() { return CapNow(ICAP_LIGHTPATH) == 1; }

// The division drops the remainder, so 104857599 bytes count as 99 megabytes and pass, while
// 104857600 count as 100 and raise the question.
bool IsLarge(UInt64 inBytes) { return inBytes / 1024 / 1024 > kLargeImageMegabytes; }

// Each question answers true for Yes, or at once when it was silenced.
bool Confirm16Bit() { return DialogAlert(kAlert16BitScan, k16BitScanDialogID, nullptr) == 1; }
bool ConfirmLargeImage() {
  return DialogAlert(kAlertLargeImage, kLargeImageDialogID, nullptr) == 1;
}

// A size in pixels as the scan frame holds it: truncated into 32 bits.
UInt32 WholePixels(double inValue) {
  // Converting a double outside the range of the target type is undefined in C++, so both ends are
  // cut off first. Values that are not numbers fail the first test and give 0; 2480.9 gives 2480.
  constexpr double kMax = double(std::numeric_limits<UInt32>::max());
  if (!(inValue > 0)) return 0;
  return inValue >= kMax ? std::numeric_limits<UInt32>::max() : UInt32(inValue);
}

void SetFrameEdge(TW_UINT32 inID, double inValue) {
  // The value travels as the address of the parameter, which is valid only until this call
  // returns.
  CCapMgr::SetCapValue(inID, CapValue(&inValue), -1);
}

// The image type of the colour mode.
void SetImageType(SInt32 inMode) {
  const UInt32 pixelType = inMode == kColorModeBlackWhite ? TWPT_BW
                           : IsGrayMode(inMode)           ? TWPT_GRAY
                                                          : TWPT_RGB;
  // Black and white is tested first and gets one bit, the 16-bit modes get 16, and everything else
  // gets 8.
  const UInt32 depth = inMode == kColorModeBlackWhite ? 1 : Is16bitMode(inMode) ? 16 : 8;
  SetCapNow(ICAP_PIXELTYPE, CapValue(pixelType));
  // The bit depth takes only what its list offers: the list is made again
  // for the new pixel type first, as a host's read of it would.
  CCapMgr* store = CCapMgr::GetCapMgr();
  CCapability* depths = store ? store->GetCapability(ICAP_BITDEPTH, false) : nullptr;
  if (depths && depths->GetHandler()) depths->GetHandler()(kMsgBeforeGet, nullptr, depths);
  SetCapNow(ICAP_BITDEPTH, CapValue(depth));
}

const SToneInfo* ToneRecordOf(const CImage* inImage) {
  // A record shorter than SToneInfo must not be read as one. Null is a normal answer here:
  // GetInfoToMonitorGamma then takes the default tone.
  if (!inImage || !inImage->GetToneInfo() || inImage->GetToneInfoSize() < sizeof(SToneInfo))
    return nullptr;
  return static_cast<const SToneInfo*>(inImage->GetToneInfo());
}

}  // namespace

void CVellumixUI::OnScan() {
  // The guard lasts until the function ends, so it also covers the early return and both scan
  // roads.
  StDisableDrawInfo noDraw(CInfoWindow::GetInfoWindow());
  CImageView* view = GetImageView(false);
  CImage* image = view ? view->GetImage() : nullptr;
  const UInt32 resolution = CapWhole(ICAP_XRESOLUTION);
  if (!CheckScanSetting()) return;
  if (mScanner) mScanner->ClearScanError();
  if (view && image && view->GetMultiCropMode()) {
    ScanMultiCrop(view, resolution);
  } else {
    ScanSingle(view, image, resolution);
  }
}

// True tells OnScan to go on with a crop or single scan. False ends the press, whether a check
// failed, the person said no, or the film frames were handed over here.
Boolean CVellumixUI::CheckScanSetting() {
  const bool film = OnFilm();
  const bool dustRemoval = CapNow(kCapRemoveDust) != kRemoveDustOff;
  if (mScanner) mScanner->ClearScanError();
  SThumbnail zoomed;
  if (film && dustRemoval) ReflectImageOfZoom(zoomed);
  if (!film || CapNow(kCapThumbnail) == 0) {
    if (film && mCapsResults) mCapsResults->RemoveAllItemsAfter(0);
    return true;
  }
  const SInt32 mode = SInt32(CapNow(kCapColorMode));
  ReflectImageOfZoom(zoomed);
  if (CThumbnailListView::IsNonSelected()) {
    ShowMessage(kErrNoFrameTicked);
    return false;
  }
  // This must come before the frames are collected, because the collection reads their sizes.
  TakeZoomedFrameCrop();

  TArray<SFMultiInfo> frames;
  bool large = false;
  // Every ticked frame has to pass its size check before a question is asked, so nobody confirms a
  // scan that is then refused.
  if (!CollectTickedFrames(frames, large)) return false;
  if (Is16bitMode(mode) && !Confirm16Bit()) return false;
  if (large && !ConfirmLargeImage()) return false;

  SaveSettingUIFile(1);
  SThumbnailScanParam param;
  param.frames = frames;
  try {
    ProcessCommand(kCmdMultiCrop, &param);
  } catch (const LException& refused) {
    ShowMessage(SInt16(refused.GetErrorCode()));
  }
  // The frames went their own way: no single scan follows.
  return false;
}

// Tests a size in output pixels against the limits for the colour mode. Passing an image means a
// film frame: its own rotation is used and the data-size question is left to the caller. With null
// the current image, or else the orientation capability, gives the rotation, and the question is
// asked here.
Boolean CVellumixUI::IsExecuteScan(unsigned long inWidth, unsigned long inHeight, CImage* inImage) {
  const unsigned long widthLimit =
      Is16bitMode(SInt32(CapNow(kCapColorMode))) ? kWidthLimit16Bit : kWidthLimit;
  CImage* image = inImage ? inImage : GetImage(false);
  const SInt32 rotation = image ? image->GetRotate() : SInt32(CapNow(ICAP_ORIENTATION));
  unsigned long width = inWidth;
  unsigned long height = inHeight;
  // The limits apply to the sides as turned by a quarter. A size of 22000 by 9000 exceeds the
  // width limit upright, but with rotation 1 it is tested as 9000 by 22000 and passes.
  if (rotation == 1 || rotation == 3) std::swap(width, height);
  CIop* iop = CIop::GetIop();
  // Without a window a host's frame is not refused for its size.
  const bool windowShown = iop && iop->GetState() != kStateNoUI;

  Boolean result = true;
  if (width > widthLimit || height > kHeightLimit) {
    // With no window the result stays true for an oversized frame, whereas an empty one is refused
    // below in either case, only without the message.
    if (windowShown) {
      UInt32 limits[4] = {UInt32(widthLimit), UInt32(kHeightLimit), 0, 0};
      ShowMessage(kErrSizeLimit, limits);
      result = false;
    }
  } else if (width == 0 || height == 0) {
    if (windowShown) ShowMessage(kErrZeroSize);
    Str255 text{};
    UUI::GetDescriptor(this, Fcc("aWiS"), text);
    // The focus goes to the field that needs a number: if the first already holds a nonzero value,
    // the second must be the empty one.
    UUI::SwitchTarget(this, StrToDouble(text, true) != 0 ? Fcc("aHeS") : Fcc("aWiS"));
    result = false;
  }
  // Film frames skip this step, since CheckScanSetting asks one question for all of them together.
  if (!inImage && result) {
    if (CAdvMain* advanced = OutputAdvMain()) {
      CImageValue w;
      CImageValue h;
      advanced->GetImageValue(w, h, 0);
      if (IsLarge(advanced->GetCurrentImageSize(w, h, 0, nullptr))) result = ConfirmLargeImage();
    }
  }
  return result;
}

// Hides the main window and the palette before building the wizard. A failure on the way brings
// them back, the palette only if it was visible at the start.
void CVellumixUI::DoMultiplePhoto() {
  CInfoWindow* palette = mInfoWindow;
  const bool paletteShown = palette && palette->IsVisible();
  if (palette) palette->Hide();
  Hide();
  try {
    CIop* iop = CIop::GetIop();
    LCommander* commander = iop ? dynamic_cast<LCommander*>(iop->GetMultiMode()) : nullptr;
    // The multi-mode object becomes the wizard's commander when there is one that can serve;
    // otherwise the controller itself does.
    if (!commander) commander = iop;
    LWindow* wizard = LWindow::CreateWindow(CMultiWizardWindow::kLayoutID, commander);
    SetWindowKind(wizard->GetMacWindow(), kVXWindowKind);
    wizard->AddAttachment(new CDefaultCommandKeyAttachment(msg_KeyPress, true));
    if (auto* broadcaster = dynamic_cast<LBroadcaster*>(wizard)) broadcaster->AddListener(this);
    if (auto* multi = dynamic_cast<CMultiWizardWindow*>(wizard)) multi->InitializeSetting();
    wizard->Show();
    wizard->Select();
  } catch (const LException& failed) {
    // Without the wizard the person would be left with no window at all.
    if (paletteShown) palette->Show();
    Show();
    Select();
    SInt16 code = SInt16(failed.GetErrorCode());
    // The wizard's layout comes with multi-crop scanning.
    if (code == resNotFound) code = kErrMultiCropUnavailable;
    ShowMessage(code);
  }
}

// The two flags are independent: a choice can be applied while the main window stays hidden. In
// that case the settings are saved instead of the window being shown again.
void CVellumixUI::OnApplyMultiWizard(const SMultiWizardData& inData) {
  if (inData.apply && mPageSimple) mPageSimple->DoApplyMultiSetting(inData.choice);
  if (inData.returnToMain) {
    Show();
    Select();
    UpdatePort();
  } else {
    SaveSettingUIFile(1);
  }
}

// ---- The roads ----

void CVellumixUI::ScanMultiCrop(CImageView* inView, UInt32 inResolution) {
  if (Is16bitMode(SInt32(CapNow(kCapColorMode))) && !Confirm16Bit()) return;
  CAdvMain* advanced = OutputAdvMain();
  TArray<SPoly> crops;
  inView->GetPolyCrop(crops);
  // The crops are counted from 1. Without the output page no data size can be worked out, so the
  // loop is skipped and no question is asked.
  for (ArrayIndexT i = 1; advanced && i <= crops.GetCount(); ++i) {
    const Rect box = crops[i].bounds;
    const UInt32 width =
        ConvertRes_(UInt32(std::max(Width_(box), SInt16(0))), mPreviewDPI, inResolution);
    const UInt32 height =
        ConvertRes_(UInt32(std::max(Height_(box), SInt16(0))), mPreviewDPI, inResolution);
    CImageValue w;
    CImageValue h;
    MakeValue_(width, inResolution, kUnitPixels, w);
    MakeValue_(height, inResolution, kUnitPixels, h);
    if (!IsLarge(advanced->GetCurrentImageSize(w, h, 0, nullptr))) continue;
    // One question covers every crop.
    if (!ConfirmLargeImage()) return;
    break;
  }
  const bool keepMultiCrop = mMainView && mMainView->GetMultiCropMode() && mPreviewImage;
  SaveSettingUIFile(keepMultiCrop ? 0 : 1);
  // The start is posted as a message instead of being called directly from the button's handler.
  if (CMessageSender* sender = CMessageSender::GetCurrentSender())
    sender->PostMessage(nullptr, kMsgStartMultiCrop, 0, 0, 0);
}

// Each check that can refuse comes before the settings file and the frame capabilities are
// written, so a declined question changes neither. Only a gamma failure stops the scan after that
// point.
void CVellumixUI::ScanSingle(CImageView* inView, CImage* inImage, UInt32 inResolution) {
  const TRect<double> bounds =
      inImage ? TRect<double>(inImage->GetBounds()) : TRect<double>(GetPreviewScanArea());
  TRect<double> crop;
  if (inView) inView->GetCropRect(crop);
  // No crop, or one without area, means the whole image or preview area.
  if (crop.IsEmpty()) crop = bounds;

  UInt32 outWidth = 0;
  UInt32 outHeight = 0;
  // Without the output page both sizes stay 0, and the check below refuses the scan as empty.
  if (CAdvMain* advanced = OutputAdvMain()) {
    CImageValue w;
    CImageValue h;
    advanced->GetImageValue(w, h, 0);
    double pw = 0;
    double ph = 0;
    CalcPrintSize(w, h, kUnitPixels, pw, ph, 0, nullptr);
    CImageValue::OmitValue(pw, 0);
    CImageValue::OmitValue(ph, 0);
    outWidth = WholePixels(pw);
    outHeight = WholePixels(ph);
  }
  if (!IsExecuteScan(outWidth, outHeight, nullptr)) return;
  const SInt32 mode = SInt32(CapNow(kCapColorMode));
  if (Is16bitMode(mode) && !Confirm16Bit()) return;

  // The scanner treats text, photographs and screened prints apart only where
  // dust removal or the unsharp mask looks at the document.
  UInt16 documentType = 0;
  const bool dustOnGlass = CapNow(ICAP_LIGHTPATH) == 0 && CapNow(kCapRemoveDust) != kRemoveDustOff;
  if ((dustOnGlass || CapNow(kCapFilterUnsharp) != 0) && mPreviewImage) {
    TRect<double> area = crop;
    // The crop is moved to the image's own origin: with bounds starting at 20, a crop starting at
    // 120 is looked up at 100.
    area.OffsetRect(-bounds.left, -bounds.top);
    documentType = mPreviewImage->GetDocumentType(short(mPreviewDPI), Rect(area), nullptr);
  }
  if (mScanThread) mScanThread->SetDocmenType(documentType);
  SaveSettingUIFile(1);

  const UInt32 inputResolution = CapWhole(kCapInputResolution);
  // An input resolution, when set, takes the place of the percent scale. At input 600 and output
  // 300 the factor is 2, so a left edge of 50 in a preview at 75 becomes 100 and then 400 output
  // pixels.
  const double scale = inputResolution != 0 ? double(inputResolution) / inResolution
                                            : double(CapWhole(kCapScale)) / 100.0;
  const UInt32 left = ConvertRes_(WholePixels(crop.left * scale), mPreviewDPI, inResolution);
  const UInt32 top = ConvertRes_(WholePixels(crop.top * scale), mPreviewDPI, inResolution);
  SetFrameEdge(kCapFrameTop, double(top));
  SetFrameEdge(kCapFrameLeft, double(left));
  // The far edges are the near ones plus the output size, summed as doubles so that two large
  // 32-bit values cannot wrap around.
  SetFrameEdge(kCapFrameBottom, double(outHeight) + double(top));
  SetFrameEdge(kCapFrameRight, double(outWidth) + double(left));
  // The left and top edges already include the scale, so the factor handed over is 1.
  SetCapNow(ICAP_XSCALING, CapValue(ff_(1.0f)));
  SetImageType(mode);
  if (!mPreviewImage) SetCapNow(kCapStadProcessing, 0);

  // The error was shown; a scan on tables the controller may not hold would
  // give a wrong image, so the driver closes instead.
  if (SetScanGamma(false) != noErr) {
    CIop::SetExitDriverFlag(false);
    return;
  }
  // A host that turned the indicators off gets no window during the scan.
  if (CapNow(CAP_INDICATORS) == 0) Hide();
  if (mScanThread) mScanThread->SetUSMRmsFlag(false);
  // This waits until the last possible refusal is past; an early return after it would leave the
  // window disabled.
  SetDisableUI(true);
  ProcessCommand(kCmdScan, nullptr);
}

// ---- Film frames ----

void CVellumixUI::TakeZoomedFrameCrop() {
  // In zoom mode item 1 of the list is the enlarged frame, and its number leads to the same frame
  // among the thumbnails. The crop drawn on the enlargement is copied there, because the
  // collection works on the thumbnails.
  if (mZoomMode && mThumbnailListView) {
    SThumbnail zoomed;
    SThumbnail frame;
    if (CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, zoomed) && zoomed.view &&
        CThumbnailListView::GetIndThumbnail(zoomed.number, frame, nullptr) && frame.view) {
      TRect<double> crop;
      zoomed.view->GetCropRect(crop);
      frame.view->SetCropRect(crop, false);
    }
  }
  SThumbnail any;
  SetAllImageValue(TRect<double>(), any);
}

// Stops at the first frame that fails its size check, leaving the earlier ones in the list, so the
// caller must drop the list on false. The large flag is only ever raised here and has to be false
// on entry.
bool CVellumixUI::CollectTickedFrames(TArray<SFMultiInfo>& outFrames, bool& outLarge) {
  CAdvMain* advanced = OutputAdvMain();
  const long count = CThumbnailListView::GetImageCount();
  for (long number = 1; number <= count; ++number) {
    SThumbnail frame;
    if (!CThumbnailListView::GetIndThumbnail(number, frame, nullptr) || !frame.image ||
        !CThumbnailListView::IsSelect(number))
      continue;
    SFMultiInfo info;
    info.image = frame.image;
    info.width = frame.width;
    info.height = frame.height;
    // Each frame is measured with its own scale, so frames with different scales can share one
    // scan.
    const unsigned long scale = frame.image->GetScale();
    double pw = 0;
    double ph = 0;
    CalcPrintSize(info.width, info.height, kUnitPixels, pw, ph, scale, frame.image);
    CImageValue::OmitValue(pw, 0);
    CImageValue::OmitValue(ph, 0);
    // Handing over the image makes the check use this frame's rotation and keeps it from asking
    // about the data size for each frame.
    if (!IsExecuteScan(WholePixels(pw), WholePixels(ph), frame.image)) return false;
    GetInfoToMonitorGamma(info.monitorGamma, ToneRecordOf(frame.image));
    info.freeCrop = IsSimpleMode() && IsFreeItem(frame.image) ? 1 : 0;
    outFrames.AddItem(info);
    // The size is only noted, so that one question can cover all the frames.
    if (advanced &&
        IsLarge(advanced->GetCurrentImageSize(info.width, info.height, scale, frame.image)))
      outLarge = true;
  }
  return true;
}
