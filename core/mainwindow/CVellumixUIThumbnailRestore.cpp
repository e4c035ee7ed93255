// Film thumbnails put back from a preview file: the base image becomes the
// preview, each frame is converted to the current colour mode, given the tone
// curves of its own record and added to the grids, and the focus, the ticks
// and the zoom follow the file. The file is read through the checked
// preview-file reader: a damaged length or count is refused before any frame
// is made.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ColorModes.h"
#include "core/base/MessageQueue.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/PreviewFile.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityHandlers.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "platform/Exception.h"

namespace {

// OSErr is 16 bits wide, so the cast keeps just the low half, 0x7274 or 29300.
constexpr OSErr kErrNoBaseImage = OSErr(0x61737274);  // "asrt"

// Words count from 0 in steps of 4 bytes, and the copy avoids reading an unaligned integer. Word 1
// holds the focused frame and word 2 the ticks, one bit per frame.
UInt32 ReserveWord(const SPrevData& inHead, int inIndex) {
  UInt32 word = 0;
  std::memcpy(&word, inHead.reserve + 4 * inIndex, sizeof word);
  return word;
}

// Every image of the file must be a film image.
CFImage* FilmImageOf(std::unique_ptr<CImage>& ioImage) {
  auto* film = dynamic_cast<CFImage*>(ioImage.get());
  if (!film) ThrowOSErr_(memFullErr);
  return film;
}

}  // namespace

// The file is read and its images are checked before DeletePreview runs, so a refused file throws
// while the old preview is still in place. After that the first image becomes the base and the
// later ones become frames attached to it.
void CVellumixUI::SetThumbnailPreviewData(UInt8, const FSSpec& inFile) {
  if (CapNowU32(ICAP_LIGHTPATH) != 1 || CapNowU32(kCapThumbnail) == 0) return;
  ui::SPreviewFileContents file;
  if (OSErr err = ui::ReadPreviewFile(inFile, SIZE_MAX, &file)) ThrowOSErr_(err);
  if (file.head.leadingImage == 0 || file.images.empty()) ThrowOSErr_(kErrNoBaseImage);
  for (std::unique_ptr<CImage>& image : file.images) FilmImageOf(image);

  const UInt32 checkState = ReserveWord(file.head, 2);
  const auto mode = EColorMode(CapNowU32(kCapColorMode));
  const auto setting = EColorSetting(CapNowU32(kCapColorSetting));
  const bool hostSetPixelType = CCapMgr::GetAppSettingFlag(ICAP_PIXELTYPE);
  EColorMode lastMode = kColorModeColor8;
  CAdvMain* advanced = OutputAdvMain();
  CAdvTone* tone = mPageAdvanced ? mPageAdvanced->GetAdvTone() : nullptr;

  if (mPreviewImage) DeletePreview();
  mPreviewImage = file.images.front().release();
  for (size_t i = 1; i < file.images.size(); ++i) {
    // Kept as a bare pointer because the frame is used again below, after its ownership has passed
    // to the grids.
    CImage* frame = file.images[i].get();
    const EColorMode stored = frame->GetColorMode();
    lastMode = stored;
    frame->ConvertColor(mode, false);
    frame->SetColorSetting(setting, false,
                           mScanner ? mScanner->GetCMProf(kProfileSource, true) : nullptr,
                           mScanner ? mScanner->GetCMProf(kProfileDestination, true) : nullptr);
    frame->AttachBaseImage(mPreviewImage);
    if (tone) {
      UInt16 *red = nullptr, *green = nullptr, *blue = nullptr;
      UInt16 *histRed = nullptr, *histGreen = nullptr, *histBlue = nullptr;
      tone->GetToneCurve16(frame->GetToneInfo(), &red, &green, &blue, &histRed, &histGreen,
                           &histBlue);
      if (red && green && blue) frame->SetToneCurve(red, green, blue, false);
      if (histRed && histGreen && histBlue) frame->SetHistCurve(histRed, histGreen, histBlue);
    }
    // Taken from the frame before it gets a view, and put back on that view with its broadcaster
    // silent, so that restoring the crop does not reach the listeners as a change.
    const TRect<double> crop = frame->GetSelectInfo();
    SThumbnail record;
    record.view = nullptr;
    record.number = 0;
    // The grids own the frame from here.
    AddThumbnailImage(file.images[i].release(), record, true);
    if (record.view) {
      StStopBroadcaster quiet(record.view);
      record.view->SetCropRect(crop, false);
      if (advanced) {
        CImageValue width, height;
        advanced->CalcCropSize(crop.Width(), crop.Height(), &width, &height, record.view);
        advanced->SetImageValue(width, height, record.number);
      }
    }
    // Rendering covers the full height and is spent on dirty frames alone. It is left out for a
    // frame whose stored mode differs from the current one while the application has set the pixel
    // type.
    if (frame->IsDirty() && !(stored != mode && hostSetPixelType))
      frame->ImageProcessing(0, frame->GetImageHeight(), true, true);
  }

  if (lastMode != mode && hostSetPixelType) {
    StDisableImageProDlg noDialogs(this);
    CIop* iop = CIop::GetIop();
    const kEProgramState state = iop ? iop->GetState() : kStateNoUI;
    // The handler and the panel run as if the interface were shown; the former state goes back
    // afterwards.
    if (iop) iop->SetState(kStateUIShown);
    // These are the TWAIN pixel types: 2 for colour, 1 for grey, 0 for black and white.
    const UInt32 pixelType = IsColorMode(lastMode) ? 2 : IsGrayMode(lastMode) ? 1 : 0;
    CCapMgr::SetCapValue(ICAP_PIXELTYPE, CapValue(pixelType), -1);
    RunCapHandlerAfterSet(ICAP_PIXELTYPE);
    if (advanced) advanced->OnColorMode(advanced->GetColorModeItems()->GetIndex(mode), true, false);
    if (iop) iop->SetState(state);
  }

  // A stored focus of 0 falls back to frame 1.
  const UInt32 focus = ReserveWord(file.head, 1);
  {
    StDisableLivePreview noLivePreview(advanced);
    CThumbnailListView::SetFocus(long(focus != 0 ? focus : 1), true);
  }
  CThumbnailListView::SetThumbnailCheckState(checkState);
  if (IsSimpleMode() && advanced) advanced->ScaleAdjust(nullptr, false);

  mZoomMode = 0;
  if (file.head.zoomMode != 0) {
    OnZoomPreview();
    // Frame n is bit n - 1 of the ticks, hence the range 1 to 32. With frame 3 in focus and ticks
    // of 0x5, 0x5 >> 2 gives 1 and the zoomed cell is ticked; frame 2 would give 0x5 >> 1 = 2,
    // whose low bit is 0.
    SThumbnail focused;
    if (mThumbnailListView && CThumbnailListView::GetFocusedThumbnail(focused, nullptr) &&
        focused.number >= 1 && focused.number <= 32)
      mThumbnailListView->SetCheck(1, (checkState >> (focused.number - 1)) & 1);
  }
}
