// The controller's memory transfer: the image information, the block sizes,
// the final scan started by the first block, rows taken from the scanner's
// row buffer as it fills, turned by strips or whole through the band store,
// inverted for hosts of the other pixel flavour; the pending transfers that
// end a cycle, and the progress of a scan.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/base/CThread.h"
#include "core/base/DriverFiles.h"
#include "core/device/CImageBuffer.h"
#include "core/device/CRotateBand.h"
#include "core/device/CScanner.h"
#include "core/dialogs/ModalDialogs.h"
#include "core/image/UImage.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/HostQuirks.h"
#include "core/twain/TwHelper.h"
#include "core/twain/TwainMemory.h"
#include "core/twain/TwainProtocol.h"
#include "core/uikit/CScanDialog.h"
#include "core/uikit/CSoundThread.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDesktop.h"
#include "platform/events/Events.h"
#include "platform/events/Pump.h"
#include "platform/time/Ticks.h"

namespace {

constexpr UInt32 kLightPathReflective = 0;
constexpr UInt32 kLightPathFilm = 1;
constexpr UInt32 kFilmModeCompact = 4;
constexpr UInt32 kColorModeBW = 0;
constexpr UInt32 kColorModeGray8 = 1;
constexpr UInt32 kColorModeGray16 = 2;
constexpr UInt32 kMaxBandStoreRows = 50;
constexpr TW_INT16 kPixelTypeRGB = 2;
constexpr PaneIDT kProgressBar = Fcc("Prog");
constexpr PaneIDT kProgressPercent = Fcc("Perc");

UInt32 CapUInt(TW_UINT32 id) { return static_cast<UInt32>(CCapMgr::GetCapValue(id, -1)); }
void SetCapInt(TW_UINT32 id, SInt32 value) {
  CCapMgr::SetCapValue(id, static_cast<CapValue>(static_cast<UInt32>(value)), -1);
}
double CapDouble(TW_UINT32 id) {
  double value = 0;
  if (auto address = CCapMgr::GetCapValue(id, -1)) {
    std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  }
  return value;
}
TW_FIX32 CapFix32(TW_UINT32 id) { return UTwHelper::UInt32ToFix32(CapUInt(id)); }

bool IsTurned(UInt32 orientation) { return orientation == 1 || orientation == 3; }
UInt32 Orientation() { return CapUInt(ICAP_ORIENTATION) & 3; }

UInt32 RowBytes(UInt32 bitsPerPixel, UInt32 pixels) {
  return static_cast<UInt32>((UInt64(bitsPerPixel) * pixels + 7) / 8);
}

// The main window's advanced page: this build has no main window, and a
// scan without one is never in advanced mode.
UInt8 MainWindowInAdvancedMode() { return 0; }

bool CompactFilmWindowShown() {
  return CapUInt(ICAP_LIGHTPATH) == kLightPathFilm && CapUInt(kCapFilmMode) == kFilmModeCompact;
}

// The progress window of the current transfer: the controller has one at a
// time.
LWindow* sProgressWindow = nullptr;

// Forgets the progress window when it is deleted, whoever closed it (an event
// the progress pump dispatched, the interface closing every window), so no
// later block updates a deleted window.
class ProgressWindowWatch : public LAttachment {
 public:
  explicit ProgressWindowWatch(LWindow* window) : LAttachment(msg_Nothing), window_(window) {}
  ~ProgressWindowWatch() override {
    if (sProgressWindow == window_) sProgressWindow = nullptr;
  }

 private:
  LWindow* window_;
};

// One more turn for the scan thread, unless it has stopped, failed or been
// cancelled; the progress and the cancel are polled as between blocks.
bool AwaitScanTurn(CIop& iop, UInt32 rowsDone) {
  CScanner* scanner = iop.GetScanner();
  if (!scanner->IsFeeding() || scanner->GetScanError() != noErr) return false;
  iop.SetProgress(rowsDone);
  if (iop.IsScanCancel()) return false;
  CThread::Yield();
  return true;
}

// A block takes the rows the scan thread hands on, turn after turn, until it
// is full or the scan has no more to give: a host with a large block makes
// few calls, however few rows the scan thread hands on a turn.
UInt32 TakeRows(CIop& iop, UInt32 rows, UInt32 rowBytes, UInt8* destination, UInt32 rowsDone) {
  UInt32 taken = 0;
  for (;;) {
    UInt32 count = rows - taken;
    iop.GetScanner()->GetImageData(count, destination + UInt64(taken) * rowBytes);
    taken += count;
    if (taken == rows || !AwaitScanTurn(iop, rowsDone + taken)) return taken;
  }
}

// A strip is turned in place in the row buffer: it waits for the rows the
// block holds, as many as the buffer takes.
void AwaitRows(CIop& iop, CImageBuffer& buffer, UInt32 rows, UInt32 rowsDone) {
  while (buffer.GetCurrentPos() < rows && !buffer.IsFull() && AwaitScanTurn(iop, rowsDone)) {
  }
}

}  // namespace

// The image.

void CIop::GetMaxScanSize(UInt32& width, UInt32& length) {
  UInt32 percent = static_cast<UInt32>(UTwHelper::Fix32ToFloat(CapFix32(ICAP_XSCALING)) * 100 + 0.5);
  UInt32 base = CapUInt(kCapInputResolution) != 0 ? 100 : CapUInt(kCapScale);
  bool scaled = percent != 100 && percent != base && base != 0;
  double top = CapDouble(kCapFrameTop), left = CapDouble(kCapFrameLeft);
  double bottom = CapDouble(kCapFrameBottom), right = CapDouble(kCapFrameRight);
  if (scaled) {
    double factor = double(percent) / base;
    top *= factor;
    left *= factor;
    bottom *= factor;
    right *= factor;
  }
  width = right > left ? static_cast<UInt32>(right - left) : 0;
  length = bottom > top ? static_cast<UInt32>(bottom - top) : 0;
  if (IsTurned(Orientation())) std::swap(width, length);
  if (tpm::IsPermitted(kAskIsMicrosoft, nullptr) && ExecuteAttachments(kHookMicrosoftWidth, nullptr)) {
    UInt32 mode = CapUInt(kCapColorMode);
    if (mode == kColorModeBW) {
      UInt32 bytes = (width + 7) / 8;
      if (bytes > 1 && bytes % 2 == 1) width = (bytes - 1) * 8;
    } else if (mode == kColorModeGray8) {
      width &= ~1u;
    }
  }
}

UInt32 CIop::GetMaxScanWidth() {
  UInt32 width = 0, length = 0;
  GetMaxScanSize(width, length);
  return width;
}

UInt32 CIop::GetMaxScanLength() {
  UInt32 width = 0, length = 0;
  GetMaxScanSize(width, length);
  return IsTurned(Orientation()) && !mBufferedRotation ? width : length;
}

TW_UINT16 CIop::GetImageInfo(TW_IMAGEINFO* info) {
  TW_UINT16 result = TWRC_SUCCESS;
  if (mFirstImageInfo) {
    mFirstImageInfo = 0;
    if (!ExecuteAttachments(kHookImageInfo, nullptr)) {
      result = CheckScanErr();
    } else if (CapUInt(kCapUIOffMode) != 0) {
      bool bridgeGray16 = CapUInt(ICAP_LIGHTPATH) == kLightPathReflective &&
                          CapUInt(kCapColorMode) == kColorModeGray16 &&
                          !tpm::IsPermitted(kAskNotTWAINBridge, nullptr);
      if (!bridgeGray16 && SetUIOffScanGamma() != noErr) result = TWRC_FAILURE;
    }
  }
  if (result != TWRC_SUCCESS && result != TWRC_CANCEL) return result;
  *info = TW_IMAGEINFO{};
  info->XResolution = CapFix32(ICAP_XRESOLUTION);
  info->YResolution = CapFix32(ICAP_YRESOLUTION);
  UInt32 width = 0, length = 0;
  GetMaxScanSize(width, length);
  info->ImageWidth = static_cast<TW_INT32>(width);
  info->ImageLength = static_cast<TW_INT32>(length);
  auto pixelType = static_cast<TW_INT16>(CapUInt(ICAP_PIXELTYPE));
  auto bitDepth = static_cast<TW_INT16>(CapUInt(ICAP_BITDEPTH));
  info->SamplesPerPixel = pixelType == kPixelTypeRGB ? 3 : 1;
  for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = bitDepth;
  info->BitsPerPixel = static_cast<TW_INT16>(bitDepth * info->SamplesPerPixel);
  info->Planar = static_cast<TW_BOOL>(CapUInt(ICAP_PLANARCHUNKY));
  info->PixelType = pixelType;
  info->Compression = static_cast<TW_UINT16>(CapUInt(ICAP_COMPRESSION));
  return result;
}

TW_UINT16 CIop::SetupMemXfer(TW_SETUPMEMXFER* setup) {
  TW_IMAGEINFO info{};
  TW_UINT16 result = GetImageInfo(&info);
  auto width = static_cast<UInt32>(info.ImageWidth);
  auto length = static_cast<UInt32>(info.ImageLength);
  UInt32 bpp = static_cast<UInt32>(info.BitsPerPixel);
  bool turned = IsTurned(Orientation());
  UInt32 oneRow = RowBytes(bpp, turned ? std::max(width, length) : width);
  UInt32 sixteen = oneRow * 16;
  UInt32 minimum = std::min(turned && bpp == 1 ? oneRow * 8 : oneRow, sixteen);
  UInt32 preferred = std::max(sixteen, minimum);
  if (tpm::IsPermitted(kAskMinMemXferSizes, nullptr) && bpp == 1) {
    minimum = std::max<UInt32>(minimum, 4096);
    preferred = std::max<UInt32>(preferred, 0x10000);
  }
  setup->MinBufSize = minimum;
  setup->MaxBufSize = preferred;
  setup->Preferred = preferred;
  return result;
}

// The memory transfer.

Boolean CIop::GetImageXfer() {
  return !tpm::IsPermitted(kAskIsAdobe, nullptr) || tpm::IsPermitted(kAskMinMemXferSizes, nullptr);
}

Boolean CIop::IsReversePixelMode(TW_UINT16 pixelType) {
  SInvertRowsQuestion question{static_cast<SInt16>(pixelType),
                               static_cast<UInt16>(CapUInt(ICAP_PIXELFLAVOR))};
  return tpm::IsPermitted(kAskInvertMemRows, &question);
}

void CIop::HandlePixelFlaver(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer, UInt8* data) {
  SImageParam image{static_cast<UInt32>(info.BitsPerPixel), xfer->Columns, xfer->Rows,
                    xfer->BytesPerRow, reinterpret_cast<Ptr>(data)};
  UImage::DoNegaPosi(&image);
}

TW_UINT16 CIop::RotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer,
                                UInt32& delivered, UInt8* destination) {
  CImageBuffer* buffer = mScanner ? mScanner->GetImageBuffer() : nullptr;
  if (!buffer) return TWRC_SUCCESS;
  const UInt32 orientation = Orientation();
  const bool turned = IsTurned(orientation);
  const auto width = static_cast<UInt32>(info.ImageWidth);
  const auto length = static_cast<UInt32>(info.ImageLength);
  const auto bpp = static_cast<UInt32>(info.BitsPerPixel);
  const UInt32 total = turned ? width : length;
  const UInt32 sourceRow = RowBytes(bpp, turned ? length : width);
  const UInt32 hostBytes = xfer->Memory.Length;
  if (sourceRow == 0 || delivered >= total) return TWRC_SUCCESS;

  UInt32 strip = hostBytes / sourceRow;
  if (turned && UInt64(length) * RowBytes(bpp, strip) > hostBytes) strip &= ~7u;
  const UInt32 left = total - delivered;
  AwaitRows(*this, *buffer, std::min({strip, left, buffer->GetCapacity()}), mRowsTransferred);
  strip = std::min({strip, left, buffer->GetCurrentPos()});
  if (bpp == 1 && left >= 9) {
    // A turned 1-bit block holds whole bytes of each output row.
    if (strip < 8) {
      strip = 0;
    } else if (orientation == 1 && delivered == 0 && strip >= 9 && left % 8 != 0) {
      strip = left % 8;
    } else {
      strip &= ~7u;
    }
  } else if (bpp == 1 && strip < left) {
    // The last rows go together: a part of them would start a block inside
    // a byte.
    strip = 0;
  }

  if (orientation == 2) {
    xfer->BytesPerRow = RowBytes(bpp, width);
    xfer->Columns = width;
    xfer->XOffset = 0;
    xfer->YOffset = length - (delivered + strip);
    xfer->Rows = strip;
  } else {
    xfer->BytesPerRow = RowBytes(bpp, strip);
    xfer->Columns = strip;
    xfer->XOffset = orientation == 3 ? delivered : width - (delivered + strip);
    xfer->YOffset = 0;
    xfer->Rows = strip != 0 ? length : 0;  // no partial bytes: an empty block
  }
  xfer->BytesWritten = xfer->BytesPerRow * xfer->Rows;
  if (strip != 0) {
    // A 1-bit strip only sets its own bits: the bits past its last column
    // would otherwise keep what the block held.
    if (bpp == 1) std::memset(destination, 0, xfer->BytesWritten);
    buffer->LockImage();
    SImageParam source{bpp, turned ? length : width, strip, buffer->GetRowBytes(),
                       reinterpret_cast<Ptr>(buffer->GetImagePtr())};
    UImage::DoRotate(&source, static_cast<UInt8>(orientation), reinterpret_cast<Ptr>(destination));
    buffer->UnlockImage();
    buffer->Seek(strip);
    delivered += strip;
  }
  return TWRC_SUCCESS;
}

TW_UINT16 CIop::BufferdRotateImageXfer(const TW_IMAGEINFO& info, TW_IMAGEMEMXFER* xfer,
                                       UInt8* destination) {
  const auto width = static_cast<UInt32>(info.ImageWidth);
  const auto length = static_cast<UInt32>(info.ImageLength);
  const auto bpp = static_cast<UInt32>(info.BitsPerPixel);
  const UInt32 total = IsTurned(Orientation()) ? width : length;
  if (mRowsInBandStore < total) {
    RotateImageXfer(info, xfer, mRowsInBandStore, destination);
    if (xfer->BytesWritten != 0 && mBandStore) {
      if (mScanStartPercent < 0) mScanStartPercent = static_cast<SInt32>(mScanner->GetStartPercentVal());
      UInt32 start = static_cast<UInt32>(mScanStartPercent);
      mScanner->SetStartPercentVal(start + ((100 - start) / 4) * mRowsInBandStore / total);
      SBandRect band{xfer->Rows, xfer->BytesPerRow};
      // A band that cannot be stored ends the transfer as failed.
      if (OSErr err = mBandStore->Append(band, destination); err != noErr) mScanner->SetScanError(err);
    }
    TW_MEMORY memory = xfer->Memory;
    *xfer = TW_IMAGEMEMXFER{};
    xfer->Memory = memory;
    mRowsTransferred = 0;
    return TWRC_SUCCESS;
  }
  const UInt32 oneRow = RowBytes(bpp, width);
  bool singleRow = tpm::IsPermitted(kAskGray16Blocks, nullptr) && info.SamplesPerPixel == 1 &&
                   info.BitsPerPixel == 16;
  UInt32 rows = singleRow ? 1 : (oneRow ? xfer->Memory.Length / oneRow : 0);
  rows = std::min({rows, kMaxBandStoreRows, length - mRowsTransferred});
  xfer->BytesPerRow = oneRow;
  xfer->Columns = width;
  xfer->XOffset = 0;
  xfer->YOffset = mRowsTransferred;
  if (rows != 0 && mBandStore) {
    OSErr err = mBandStore->Read(static_cast<SInt32>(mRowsTransferred), static_cast<SInt32>(rows),
                                 static_cast<SInt32>(oneRow), destination);
    if (err != noErr) {
      mScanner->SetScanError(err);
      rows = 0;
    }
  }
  xfer->Rows = rows;
  xfer->BytesWritten = oneRow * rows;
  mRowsTransferred += rows;
  return TWRC_SUCCESS;
}

TW_UINT16 CIop::ImageMemXfer(TW_IMAGEMEMXFER* xfer) {
  if (!mScanner) return TWRC_FAILURE;
  mScanner->ClearScanError();
  TW_IMAGEINFO info{};
  TW_UINT16 infoResult = GetImageInfo(&info);
  if (!mTransferring && infoResult == TWRC_SUCCESS) {
    if (tpm::GetState() == kTwainStateXferReady &&
        !tpm::IsPermitted(kAskAdobeWindowHandling, nullptr)) {
      AppliedIdleHalt();
    }
    TW_SETUPMEMXFER setup{};
    SetupMemXfer(&setup);
    if (xfer->Memory.Length < setup.MinBufSize) return TWRC_FAILURE;
    // What a killed scan left goes first; a folder that cannot take this
    // scan's files ends it before the device moves, and says which folder.
    if (kPrepareScanTempFolder(!mPictureTransfer) != noErr) return TWRC_FAILURE;
    TRect<double> area(CapDouble(kCapFrameLeft), CapDouble(kCapFrameTop),
                       CapDouble(kCapFrameRight), CapDouble(kCapFrameBottom));
    SetScanParameter(false, 0, &area);
    CThread::SetMainThreadID(kNoThreadID);
    UInt8 showAtOnce = 0;
    ExecuteAttachments(kHookFirstBlock, &showAtOnce);
    mScanner->SetPhaseProgressProc(&CIop::PhaseProgressFunc, this);
    if (CreateProgressWindow(showAtOnce) != noErr || mScanner->Scan() != noErr) {
      CloseProgressWindow();
      return TWRC_CANCEL;
    }
    mTransferring = 1;
    mCancelRequested = 0;
    mRowsTransferred = 0;
    mRowsInBandStore = 0;
    mScanStartPercent = -1;
    mBufferedRotation = 0;
    delete mBandStore;
    mBandStore = nullptr;
    if (UInt32 orientation = Orientation(); orientation != 0) {
      SInt16 vRefNum = 0;
      SInt32 dirID = 0;
      try {
        ThrowIfOSErr_(kFindTempFolder(&vRefNum, &dirID));
        SBandRect image{static_cast<UInt32>(info.ImageLength),
                        RowBytes(static_cast<UInt32>(info.BitsPerPixel),
                                 static_cast<UInt32>(info.ImageWidth))};
        mBandStore = new CRotateBand(image, orientation, vRefNum, dirID);
      } catch (const LException& e) {
        // Rotation through strips still works; a failing store is only
        // needed by the hosts that rotate whole.
        mBandStore = nullptr;
        mScanner->SetScanError(static_cast<SInt16>(e.GetErrorCode()));
      }
    }
  }
  if (infoResult != TWRC_SUCCESS) {
    CloseProgressWindow();
    return TWRC_CANCEL;
  }

  // A handle is locked to its block; on this platform that is the handle
  // itself.
  auto* destination = static_cast<UInt8*>(xfer->Memory.TheMem);
  if (destination && (xfer->Memory.Flags & TWMF_HANDLE) != 0) {
    destination = static_cast<UInt8*>(TWLockHandle(destination));
  }
  TW_MEMORY memory = xfer->Memory;
  *xfer = TW_IMAGEMEMXFER{};
  xfer->Memory = memory;
  CThread::Yield();
  if (!destination) {
    mScanner->SetScanError(paramErr);
  }

  const auto bpp = static_cast<UInt32>(info.BitsPerPixel);
  const auto width = static_cast<UInt32>(info.ImageWidth);
  const auto length = static_cast<UInt32>(info.ImageLength);
  const bool singleRow = tpm::IsPermitted(kAskGray16Blocks, nullptr) &&
                         info.SamplesPerPixel == 1 && info.BitsPerPixel == 16;
  const UInt32 orientation = Orientation();
  UInt32 endingRows = length;
  const UInt32 scannedRows = IsTurned(orientation) ? width : length;
  const bool fromScan = !mBufferedRotation || mRowsInBandStore < scannedRows;
  const UInt32 takenBefore = mRowsInBandStore + mRowsTransferred;
  if (destination && orientation != 0) {
    mBufferedRotation = (GetImageXfer() || singleRow) && mBandStore != nullptr;
    if (mBufferedRotation) {
      BufferdRotateImageXfer(info, xfer, destination);
    } else {
      RotateImageXfer(info, xfer, mRowsTransferred, destination);
      if (IsTurned(orientation)) endingRows = width;
    }
  } else if (destination) {
    const UInt32 oneRow = RowBytes(bpp, width);
    UInt32 rows = singleRow ? 1 : (oneRow ? memory.Length / oneRow : 0);
    rows = std::min(rows, length - std::min(length, mRowsTransferred));
    xfer->BytesPerRow = oneRow;
    xfer->Columns = width;
    xfer->XOffset = 0;
    xfer->YOffset = mRowsTransferred;
    rows = TakeRows(*this, rows, oneRow, destination, mRowsTransferred);
    xfer->Rows = rows;
    xfer->BytesWritten = oneRow * rows;
    mRowsTransferred += rows;
  }
  // A scan that stopped without an error before the image's last row gives
  // nothing more: the transfer fails rather than answer empty blocks for
  // ever.
  if (destination && fromScan && mRowsInBandStore + mRowsTransferred == takenBefore &&
      mScanner->GetScanError() == noErr && !mScanner->IsFeeding()) {
    mScanner->SetScanError(eofErr);
  }
  if (xfer->BytesWritten != 0 && ExecuteAttachments(kHookPixelFlavor, nullptr) &&
      IsReversePixelMode(static_cast<TW_UINT16>(info.PixelType))) {
    HandlePixelFlaver(info, xfer, destination);
  }
  SetProgress(mRowsTransferred);

  TW_UINT16 result = TWRC_SUCCESS;
  if (IsScanCancel() || mRowsTransferred == endingRows) {
    mScanner->WaitThreadClosed(false);
    if (!mCancelRequested) {
      result = TWRC_XFERDONE;
    } else if (mScanner->GetScanError() == userCanceledErr) {
      result = TWRC_CANCEL;
    } else {
      result = TWRC_FAILURE;
      SetExitDriverFlag(0);
    }
    EndOfTransfer(result);
  }
  if (result != TWRC_SUCCESS) {
    delete mBandStore;
    mBandStore = nullptr;
  }
  return result;
}

void CIop::EndOfTransfer(TW_UINT16 result) {
  mScanner->FinishScan();
  FlushEvents(mDownMask, 0);
  mRowsTransferred = 0;
  mTransferring = 0;
  mFirstImageInfo = 1;
  UInt8 lastImage = 1;
  bool taken = !ExecuteAttachments(kHookEndOfTransfer, &lastImage);
  bool cancelled = result != TWRC_XFERDONE;
  if (tpm::IsPermitted(kAskAdobeWindowHandling, nullptr) ? (cancelled || !taken)
                                                         : (cancelled || lastImage)) {
    CloseProgressWindow();
  }
  if (lastImage && mScanner->GetScanError() == noErr && CapUInt(kCapTellToFinishSound) != 0) {
    FSSpec sound{};
    if (auto address = CCapMgr::GetCapValue(kCapSoundFileSpec, -1)) {
      std::memcpy(&sound, reinterpret_cast<const void*>(address), sizeof sound);
    }
    if (sound.name[0] != 0) PlaySound(sound);
  }
}

// The host ended the transfer before its last block (MSG_ENDXFER or
// MSG_RESET): the scan stops, the device is finished (the carriage goes
// home), the band store and its file go, and the next transfer starts a new
// image.
void CIop::StopTransfer() {
  if (!mTransferring || !mScanner) return;
  mScanner->SetScanError(userCanceledErr);
  mScanner->WaitThreadClosed(false);
  EndOfTransfer(TWRC_CANCEL);
  delete mBandStore;
  mBandStore = nullptr;
  mScanner->ClearScanError();
}

// The scan-finished sound: the transfer ends when it has played (at most
// 300 ticks), while the driver's windows keep handling events.
void CIop::PlaySound(const FSSpec& sound) {
  CSoundThread* player = nullptr;
  try {
    player = new CSoundThread(sound, 300);
  } catch (const LException&) {
    return;  // no thread for it: the scan is delivered all the same, in silence
  }
  player->Resume();
  while (player->GetState() != kStoppedThreadState) {
    CVXWindow::ProcessEvent();
    CThread::Yield();
  }
  player->DeleteThread();
}

// Pending transfers.

OSErr CIop::GetPendingGet(TW_UINT16* count) {
  SHookCount hook{};
  if (!ExecuteAttachments(kHookPendingGet, &hook)) {
    *count = hook.value;
  } else {
    // One image until the host has ended or reset the transfers.
    *count = static_cast<SInt16>(CapUInt(CAP_XFERCOUNT)) == 0 ? 0 : 1;
  }
  return noErr;
}

OSErr CIop::GetPendingXfer(TW_UINT16* count) {
  StopTransfer();
  SHookCount hook{};
  if (!ExecuteAttachments(kHookPendingXfer, &hook)) {
    *count = hook.value;
  } else {
    SetCapInt(CAP_XFERCOUNT, 0);
    mTransferFinished = 1;
    sIsMultiSendMode = 0;
    bool keepWindow = CapUInt(kCapAutoQuit) == 0 && CapUInt(kCapUIOffMode) == 0;
    *count = tpm::IsPermitted(kAskIsAdobe, nullptr) && keepWindow ? 1 : 0;
    // Without a user interface the source asks to be closed once the host
    // has taken the image, not before: a waiting close request would hide
    // the transfer-ready message from a polling host.
    if (*count == 0 && IsRealUIOffScanMode()) EndTransferCycleNow();
  }
  if (!CompactFilmWindowShown()) CanceledIdleHalt();
  CThread::SetMainThreadID(mMainThreadID);
  return noErr;
}

OSErr CIop::GetPendingReset() {
  AppliedIdleHalt();
  ScanThreadClosed();
  StopTransfer();
  ExecuteAttachments(kHookPendingReset, nullptr);
  mTransferFinished = 1;
  SetCapInt(CAP_XFERCOUNT, 0);  // nothing pending; the idle work may ask for more
  if (IsRealUIOffScanMode()) EndTransferCycleNow();
  if (!CompactFilmWindowShown() && !tpm::IsPermitted(kAskAdobeWindowHandling, nullptr)) {
    CanceledIdleHalt();
  }
  CThread::SetMainThreadID(mMainThreadID);
  return noErr;
}

// The close decision of the idle work, taken at once: without a user
// interface no idle timer runs.
void CIop::EndTransferCycleNow() {
  // The maker's toolbox closes the source itself.
  if (tpm::IsPermitted(kAskIsToolbox, nullptr)) return;
  FinishTransferCycle();
  if (sExitDriverFlag && !mCloseAsked) ExitDriver();
}

// Progress.

SInt16 CIop::GetProgressWindowID() {
  SHookCount hook{};
  return ExecuteAttachments(kHookProgressWindowID, &hook) ? GetScanDlog()
                                                          : static_cast<SInt16>(hook.value);
}

OSErr CIop::CreateProgressWindow(UInt8 showAtOnce) {
  if (CapUInt(CAP_INDICATORS) == 0) {
    UInt32 values[2] = {0, 100};
    if (mNotify) mNotify(kNotifyProgress, values);
    return noErr;
  }
  if (sProgressWindow) {
    UInt8 fresh = 0;
    ExecuteAttachments(kHookProgressWindow, &fresh);
    InitialProgTextSetting();
    return noErr;
  }
  UDesktop::Deactivate();
  try {
    sProgressWindow = LWindow::CreateWindow(GetProgressWindowID(), this);
  } catch (...) {
    sProgressWindow = nullptr;
  }
  if (!sProgressWindow) {
    UDesktop::Activate();
    return userCanceledErr;
  }
  sProgressWindow->AddAttachment(new ProgressWindowWatch(sProgressWindow));
  SetWindowKind(sProgressWindow->GetMacWindow(), kDriverWindowKind);
  UInt8 fresh = 1;
  if (ExecuteAttachments(kHookProgressWindow, &fresh)) {
    if (auto* bar = dynamic_cast<LControl*>(sProgressWindow->FindPaneByID(kProgressBar))) {
      bar->SetMaxValue(100);
      bar->SetMinValue(0);
      bar->SetValue(0);
    }
    if (mScanner) mScanner->SetStartPercentVal(0);
  }
  InitializelProgSetting();
  mProgressShown = 0xFFFFFFFF;
  if (showAtOnce) {
    sProgressWindow->Show();
    sProgressWindow->Select();
  } else {
    // Shown once the work reports progress.
    sProgressWindow->Show();
  }
  // The desktop stays deactivated while the scan runs, which keeps selecting
  // from activating anything: the progress window is activated itself, or a
  // click on its Cancel or its expander would only try to select it.
  sProgressWindow->Activate();
  return noErr;
}

void CIop::InitialProgTextSetting() {
  if (CapUInt(kCapUIOffMode) != 0 || CapUInt(ICAP_LIGHTPATH) != kLightPathFilm) return;
  if (auto* dialog = dynamic_cast<CScanDialog*>(sProgressWindow)) dialog->InitialProgressText();
}

void CIop::InitializelProgSetting() {
  if (CapUInt(ICAP_LIGHTPATH) != kLightPathFilm) return;
  auto* dialog = dynamic_cast<CScanDialog*>(sProgressWindow);
  if (!dialog) return;
  dialog->SetAdvancedMode(MainWindowInAdvancedMode());
  dialog->InitialProgressForm();
  dialog->InitialProgressText();
}

void CIop::PhaseProgressFunc(UInt32 phase, UInt32 done, UInt32 total, void* iop) {
  static_cast<CIop*>(iop)->ReportPhase(phase, done, total);
}

void CIop::ReportPhase(UInt32 phase, UInt32 done, UInt32 total) {
  if (CapUInt(CAP_INDICATORS) != 0) return;
  UInt32 values[3] = {phase, done, total};
  if (mNotify) mNotify(kNotifyPhase, values);
}

void CIop::ShowProgressFunc(SInt16 percent, void* windowID, UInt8*) {
  const auto id = static_cast<PaneIDT>(reinterpret_cast<std::uintptr_t>(windowID));
  LWindow* window = LWindow::FindWindowByID(id);
  if (!window || window->IsVisible() || percent <= 1) return;
  if (CIop* iop = GetIop()) {
    if (LWindow* main = LWindow::FindWindowByID(iop->GetMainUIWindowID())) {
      main->Select();
      if (main->IsVisible()) main->UpdatePort();
    }
  }
  window->Select();
  window->Show();
  window->Activate();
  window->UpdatePort();
}

void CIop::CloseProgressWindow() {
  if (!sProgressWindow) return;
  UDesktop::Activate();
  LWindow* window = sProgressWindow;
  sProgressWindow = nullptr;
  window->DoClose();
}

void CIop::SetProgress(UInt32 rows) {
  UInt32 start = mScanner ? mScanner->GetStartPercentVal() : 0;
  if (start > 100) start = 100;
  UInt32 total = GetMaxScanLength();
  UInt32 percent = total ? start + static_cast<UInt32>(UInt64(rows) * (100 - start) / total) : start;
  if (CapUInt(CAP_INDICATORS) == 0) {
    UInt32 values[2] = {percent, 100};
    if (mNotify) mNotify(kNotifyProgress, values);
    ReportPhase(kPhaseScanning, std::min<UInt32>(percent, 100), 100);
    return;
  }
  if (!sProgressWindow) return;
  if (auto* bar = dynamic_cast<LControl*>(sProgressWindow->FindPaneByID(kProgressBar))) {
    bar->SetValue(static_cast<SInt32>(percent));
  }
  UInt32 shown = std::min<UInt32>(percent, 100);
  if (shown != mProgressShown) {
    mProgressShown = shown;
    if (LPane* caption = sProgressWindow->FindPaneByID(kProgressPercent)) {
      char text[8];
      int n = std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(shown));
      Str255 pascal{};
      pascal[0] = static_cast<UInt8>(n);
      std::memcpy(pascal + 1, text, static_cast<std::size_t>(n));
      caption->SetDescriptor(pascal);
    }
  }
  if (percent >= 100) Delay(30, nullptr);
  kit::Pump();
}
