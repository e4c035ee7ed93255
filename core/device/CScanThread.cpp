#include "core/device/CScanThread.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "core/base/BundleResources.h"
#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CForkStream.h"
#include "core/device/CImageBuffer.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanner.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"
#include "platform/time/Ticks.h"

namespace {

// The name as the file calls take it: a length byte, then the characters.
constexpr UInt8 kSpoolName[] = "\x0b~VXTemp.tmp";
static_assert(kSpoolName[0] == sizeof kSpoolName - 2);

constexpr UInt32 kYieldTicks = 30;
constexpr UInt64 kSpoolWriteBytes = 256 << 10;
constexpr OSErr kCancelled = -128;

OSErr MemoryError() { return MemError() ? MemError() : OSErr(memFullErr); }

// The spool file in the temporary folder.
OSErr SpoolSpec(FSSpec& fileSpec) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (OSErr err = kFindTempFolder(&vRefNum, &dirID)) return err;
  OSErr err = FSMakeFSSpec(vRefNum, dirID, kSpoolName, &fileSpec);
  return err == fnfErr ? OSErr(noErr) : err;
}

// Frees a block of kNewPtr when it goes out of scope.
class StBlock {
 public:
  explicit StBlock(UInt32 size)
      : p_(reinterpret_cast<UInt8*>(kNewPtr(std::max<UInt32>(size, 1)))) {}
  ~StBlock() { kDisposePtr(reinterpret_cast<Ptr>(p_)); }
  StBlock(const StBlock&) = delete;
  StBlock& operator=(const StBlock&) = delete;
  UInt8* Get() const { return p_; }

 private:
  UInt8* p_;
};

}  // namespace

void SetImageInfo(UInt8 colorMode, UInt32 bits, SImageInfo& info) {
  switch (colorMode) {
    case 0:
      info.depth = 1;
      info.bytesPerPixel = 0;
      info.rowBytes = (info.width + 7) / 8;
      break;
    case 1:
      info.depth = bits < 9 ? 8 : 16;
      info.bytesPerPixel = info.depth / 8;
      info.rowBytes = info.width * info.bytesPerPixel;
      break;
    case 2:
      info.depth = bits < 25 ? 24 : 48;
      info.bytesPerPixel = info.depth / 8;
      info.rowBytes = info.width * info.bytesPerPixel;
      break;
    default:
      break;
  }
}

CScanThread::CScanThread(CScanner* scanner, Size stackSize)
    : CThread(kNewSuspend | kCreateIfNeeded, stackSize), mScanner(scanner) {}

CScanThread::~CScanThread() { FreeBufferMemory(); }

UInt32 CScanThread::CalcBandPixel() const { return ::CalcBandPixel(mSourceInfo.rowBytes); }

bool CScanThread::CheckAbort() { return mScanner->GetScanError() != 0; }

void CScanThread::SendPercentVal(UInt32 percent) { mScanner->SetStartPercentVal(percent); }

void CScanThread::YieldWhenDue() {
  const UInt32 now = TickCount();
  if (mYieldedOnce && SInt32(now - mYieldDeadline) < 0) return;
  CThread::Yield();
  mYieldedOnce = true;
  mYieldDeadline = TickCount() + kYieldTicks;
}

// One resumption runs one scan; whatever ends it, the end hook runs, the
// result is recorded, the device stopped and every resource of the scan
// released before the thread stops again.
void CScanThread::Run() {
  for (;;) {
    mReadingFromSpool = 0;
    OSErr err = noErr;
    try {
      err = RunScan();
    } catch (const LException& e) {
      err = OSErr(e.GetErrorCode());
    } catch (const std::exception&) {
      err = -1;
    }
    try {
      StCurResAndSetVXResFile resources;
      SScanHookParam hook{};
      ExecuteAttachments(kScanHookEnd, &hook);
      if (err == noErr && hook.cancel) err = kCancelled;
    } catch (const LException& e) {
      if (err == noErr) err = OSErr(e.GetErrorCode());
    } catch (const std::exception&) {
      if (err == noErr) err = -1;
    }
    mScanner->SetScanError(err);
    mScanner->FinishScan();
    FreeBufferMemory();
    mReadingFromSpool = 0;
    Suspend();
  }
}

OSErr CScanThread::RunScan() {
  DeleteTempFiles();
  // Without a flow row nothing says which steps the rows need; refuse
  // before the device moves, and say so: nothing else will.
  if (!CScanFlow::Current()) {
    ShowMessage(kErrNoScanFlow);
    return kErrNoScanFlow;
  }
  {
    StCurResAndSetVXResFile resources;
    SScanHookParam hook{};
    OSErr err = noErr;
    if (ExecuteAttachments(kScanHookStart, &hook)) {
      StStopMainThread stop(CThread::GetMainThreadID());
      err = mScanner->StartScan();
    }
    if (err == noErr && hook.cancel) err = kCancelled;
    if (err != noErr) return err;

    SScanInfo info;
    mScanner->GetScanInfo(&info);
    mSourceInfo = {};
    mSourceInfo.xResolution = info.xResolution;
    mSourceInfo.yResolution = info.yResolution;
    mSourceInfo.width = ConvertCoord_<UInt32>(std::max(info.width, 0.0));
    mSourceInfo.height = ConvertCoord_<UInt32>(std::max(info.height, 0.0));
    SetImageInfo(info.colorMode, info.bitsPerPixel, mSourceInfo);
    mDestinationInfo = {};
    mDestinationInfo.xResolution = mScanner->mOutputXRes;
    mDestinationInfo.yResolution = mScanner->mOutputYRes;
    mDestinationInfo.width = ConvertCoord_<UInt32>(std::max(mScanner->mOutputArea.Width(), 0.0));
    mDestinationInfo.height = ConvertCoord_<UInt32>(std::max(mScanner->mOutputArea.Height(), 0.0));
    SetImageInfo(mScanner->mColorMode, mScanner->mBitsPerPixel, mDestinationInfo);
  }
  if (ExecuteAttachments(kScanHookBeforeSpool, nullptr)) {
    mReadingFromSpool = 1;
    OSErr err = ReadImage(mSourceInfo);
    mScanner->FinishScan();  // the whole device image is in the spool now
    if (err != noErr) return err;
  }
  return ProcessBands();
}

OSErr CScanThread::ProcessBands() {
  const SImageInfo band = mSourceInfo;
  const UInt32 total = band.height;
  if (OSErr err = MakeScaleInfo()) return err;
  mBandImage = new FImage;
  FillBandState();
  if (total == 0) return noErr;
  UInt32 rowsPerBand = std::min(CalcBandPixel(), total);
  const UInt32 bandCount = (total + rowsPerBand - 1) / rowsPerBand;
  UInt32 left = total, offset = 0;
  mYieldedOnce = false;
  for (UInt32 index = 0; left > 0; ++index) {
    {
      StCurResAndSetVXResFile resources;
      if (OSErr err = MakeFinalImage(band, rowsPerBand, offset)) return err;
      if (rowsPerBand == 0) return eofErr;  // nothing more could be read
      offset += rowsPerBand;
      left -= std::min(rowsPerBand, left);
      if (OSErr err = Scale(mSourceInfo, mFirstZoom)) return err;
      SScanHookParam hook{};
      OSErr err = noErr;
      if (ExecuteAttachments(kScanHookBandSteps, &hook)) {
        const UInt8 selector = UInt8(hook.lines);
        err = selector == 0 ? DoFinalImageProcessing(bandCount, index)
                            : MultiDescreenAndScale(bandCount, index, selector);
      }
      if (err == noErr && hook.cancel) err = kCancelled;
      if (err != noErr) return err;
    }
    if (OSErr err = SetImage()) return err;
  }
  return noErr;
}

// The device image goes line by line into the spool file, as fast as the
// device delivers it; the image steps read it back later at their own pace.
// The rows of several reads go out together in writes of whole 256 KB
// pieces, each at a multiple of 256 KB in the file: the file system then
// keeps the spool in large pages, and writing, reading back and deleting it
// costs a fraction of what a write a row costs. The bytes of a read past the
// last whole piece wait in the block for the next write.
OSErr CScanThread::ReadImage(const SImageInfo& source) {
  const UInt32 perRead = std::max<UInt32>(mScanner->GetBandPixel(false), 1);
  const UInt32 rowBytes = source.rowBytes;
  const UInt64 blockBytes = UInt64(rowBytes) * perRead + kSpoolWriteBytes;
  if (blockBytes > 0xFFFFFFFFu) return memFullErr;
  StBlock block{UInt32(blockBytes)};
  if (!block.Get()) return MemoryError();
  OSErr err = noErr;
  try {
    FSSpec fileSpec;
    ThrowIfOSErr_(SpoolSpec(fileSpec));
    mSpool = new CForkStream(fileSpec);
    if (OSErr e = FSpCreate(&fileSpec, Fcc("????"), Fcc("????"), smSystemScript);
        e != noErr && e != dupFNErr)
      ThrowOSErr_(e);
    mSpool->OpenDataFork(fsRdWrPerm);
    mSpool->SetLength(0);

    const UInt32 start = std::min<UInt32>(mScanner->GetStartPercentVal(), 100);
    const UInt32 span = (100 - start) / 2;
    const UInt32 total = source.height;
    UInt32 left = total, done = 0;
    UInt64 held = 0;  // bytes in the block not yet written, under 256 KB before a read
    mYieldedOnce = false;
    while (left > 0) {
      YieldWhenDue();
      StCurResAndSetVXResFile resources;
      if (CheckAbort()) ThrowOSErr_(kCancelled);
      SendPercentVal(UInt32(UInt64(span) * done / total) + start);
      const UInt32 n = std::min(left, perRead);
      UInt8* rows = block.Get() + held;
      SScanHookParam hook{n, rowBytes, rows, 0, 0};
      OSErr readErr = noErr;
      if (ExecuteAttachments(kScanHookSpoolRead, &hook)) {
        StStopMainThread stop(CThread::GetMainThreadID());
        readErr = mScanner->ContinueScan(SInt32(n), rows);
      }
      if (readErr == noErr && hook.cancel) readErr = kCancelled;
      ThrowIfOSErr_(readErr);
      held += UInt64(n) * rowBytes;
      left -= n;
      done += n;
      const UInt64 whole = left > 0 ? held / kSpoolWriteBytes * kSpoolWriteBytes : held;
      if (left > 0 && whole == 0) continue;
      const StreamSize bytes = StreamSize(whole);
      StreamSize count = bytes;
      OSErr writeErr = mSpool->PutBytes(block.Get(), count);
      if (writeErr == noErr && count != bytes) writeErr = ioErr;
      if (writeErr != noErr) {
        ShowMessage(writeErr);
        ThrowOSErr_(writeErr);
      }
      held -= whole;
      if (held > 0) std::memmove(block.Get(), block.Get() + whole, size_t(held));
    }
    mSpool->SetMarker(0, streamFrom_Start);
  } catch (const LException& e) {
    err = OSErr(e.GetErrorCode());
  } catch (const std::bad_alloc&) {
    err = memFullErr;
  } catch (const std::exception&) {
    err = -1;
  }
  if (err != noErr) {
    mScanner->SetScanError(err);
    DeleteTempFiles();
  }
  return err;
}

// The working grid: square pixels when a filter needs them, or the reduced
// size the descreen filter makes itself; then the output size.
OSErr CScanThread::MakeScaleInfo() {
  kImg_ZoomClose(&mFirstZoom);
  kImg_ZoomClose(&mSecondZoom);
  const SImageInfo device = mSourceInfo;
  if (device.depth == 1) return noErr;
  SImageInfo& work = mSourceInfo;
  bool descreenBranch = false;
  const bool film = mScanner->IsFAUMode();
  if (mDestinationInfo.depth != 1) {
    if (!film && mScanner->IsDescreen()) {
      const UInt32 ratios = GetDescreenScaleRatio();
      const UInt32 xr = std::max<UInt32>(HiWord_(ratios), 1),
                   yr = std::max<UInt32>(LoWord_(ratios), 1);
      work.xResolution /= xr;
      work.width /= xr;
      work.yResolution /= yr;
      work.height /= yr;
      descreenBranch = true;
    } else if ((!film && mScanner->GetMurlSetting() != kRemoveDustOff) ||
               mScanner->IsUnsharpMask()) {
      if (work.yResolution < work.xResolution) {
        work.height = ConvertRes_(work.height, work.yResolution, work.xResolution);
        work.yResolution = work.xResolution;
      } else if (work.xResolution < work.yResolution) {
        work.width = ConvertRes_(work.width, work.xResolution, work.yResolution);
        work.xResolution = work.yResolution;
      }
    }
  }
  SScanInfo info;
  mScanner->GetScanInfo(&info);
  SetImageInfo(info.colorMode, info.bitsPerPixel, work);
  if (!descreenBranch && device.xResolution != device.yResolution) {
    if (SInt32 err =
            kImg_ZoomOpen(&mFirstZoom, SInt32(work.width), SInt32(work.height),
                          SInt32(device.width), SInt32(device.height), SInt32(device.depth)))
      return OSErr(err);
  }
  if (work.width != mDestinationInfo.width || work.height != mDestinationInfo.height) {
    // A black-and-white output is made from grey rows after the zoom: the
    // rows reaching it are 8-bit grey whatever the device scanned.
    const UInt32 bits = mDestinationInfo.depth == 1 ? kDepthGray : mDestinationInfo.depth;
    if (SInt32 err = kImg_ZoomOpen(&mSecondZoom, SInt32(mDestinationInfo.width),
                                   SInt32(mDestinationInfo.height), SInt32(work.width),
                                   SInt32(work.height), SInt32(bits)))
      return OSErr(err);
  }
  return noErr;
}

UInt32 CScanThread::GetDescreenScaleRatio() const {
  const UInt8 film = mScanner->IsFAUMode() ? 1 : 0;
  SInt32 ix = 0, iy = 0, ox = 0, oy = 0;
  CScanner::GetInputDescreenResolution(film, SInt32(mScanner->mOutputXRes), ix, iy);
  CScanner::GetOutputDescreenResolution(film, SInt32(mScanner->mOutputXRes), ox, oy);
  const UInt16 xr = ox > 0 ? UInt16(ix / ox) : 1, yr = oy > 0 ? UInt16(iy / oy) : 1;
  return MakeUInt32_(xr, yr);
}

void CScanThread::FillBandState() {
  FreeFinalBandState(mBandState);
  mBandState = {};
  mBandState.secondZoom = mSecondZoom;  // the first zoom runs before hook 10005
  mBandState.workWidth = mSourceInfo.width;
  mBandState.workXResolution = mSourceInfo.xResolution;
  mBandState.workYResolution = mSourceInfo.yResolution;
  mBandState.outputWidth = mDestinationInfo.width;
  mBandState.outputXResolution = mDestinationInfo.xResolution;
  mBandState.outputYResolution = mDestinationInfo.yResolution;
  mBandState.outputDepth = mDestinationInfo.depth;
  mBandState.totalRows = mDestinationInfo.height;
  mBandState.film = (mFilmMode || mScanner->IsFAUMode()) ? 1 : 0;
  mBandState.negativeFilm = UInt8(mFilmParam);
  mBandState.documentType = mDocumentType;
  mBandState.usmFlag = mUSMFlag;
  if (mScanner->IsDescreen()) {
    const UInt32 ratios = GetDescreenScaleRatio();
    mBandState.descreenXRatio = HiWord_(ratios);
    mBandState.descreenYRatio = LoWord_(ratios);
  }
}

OSErr CScanThread::MakeFinalImage(const SImageInfo& band, UInt32& rows, UInt32 lineOffset) {
  const UInt32 n = std::min(rows, band.height - std::min(lineOffset, band.height));
  if (n == 0) {
    rows = 0;
    return mBandImage->SetFImage(band.width, 0, band.rowBytes, band.depth, nullptr,
                                 band.xResolution, band.yResolution);
  }
  // The rows are read straight into the block the band image then owns: every
  // byte of it is written before it is used, and nothing is copied.
  Ptr block = kNewPtrUncleared(n * band.rowBytes);
  if (!block) return MemoryError();
  if (OSErr err = GetImageData(n, reinterpret_cast<UInt8*>(block), band.rowBytes)) {
    kDisposePtr(block);
    return err;
  }
  mBandImage->AdoptFImage(band.width, n, band.rowBytes, band.depth, block, band.xResolution,
                          band.yResolution);
  rows = n;
  return noErr;
}

OSErr CScanThread::GetImageData(UInt32 lines, UInt8* buffer, UInt32 rowBytes) {
  SScanHookParam hook{lines, rowBytes, buffer, 0, 0};
  OSErr err = noErr;
  if (ExecuteAttachments(kScanHookBandRead, &hook)) {
    if (mReadingFromSpool) {
      // A short or failed read of the spool ends the scan: its rows are
      // never passed on as image.
      if (!mSpool) return fnfErr;
      const StreamSize bytes = StreamSize(rowBytes) * lines;
      StreamSize count = bytes;
      err = mSpool->GetBytes(buffer, count);
      if (err == noErr && count != bytes) err = eofErr;
    } else {
      StStopMainThread stop(CThread::GetMainThreadID());
      err = mScanner->ContinueScan(SInt32(lines), buffer);
    }
  }
  if (err == noErr && hook.cancel) err = kCancelled;
  return err;
}

OSErr CScanThread::Scale(const SImageInfo& to, kZoomInfo* zoom) {
  if (!zoom) return noErr;
  if (mBandImage->GetHeight() == 0 || mBandImage->GetWidth() == 0) return noErr;
  return ScaleBand(*mBandImage, zoom, to.width, to.depth == 1 ? kDepthGray : to.depth,
                   to.xResolution, to.yResolution);
}

OSErr CScanThread::DoFinalImageProcessing(UInt32 bandCount, UInt32 bandIndex) {
  const SScanFlow* flow = CScanFlow::Current();
  if (!flow) return mScanner->SetScanError(kErrNoScanFlow);
  return ::DoFinalImageProcessing(*mBandImage, mBandState, *mScanner, *flow, bandCount, bandIndex);
}

OSErr CScanThread::MultiDescreenAndScale(UInt32 bandCount, UInt32 bandIndex, UInt8 selector) {
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};
  mScanner->GetDeviceName(name);
  OSErr err = noErr;
  if ((selector & kReducedDescreen) && !mScanner->IsFAUMode() && mDestinationInfo.depth != 1 &&
      mScanner->IsDescreen())
    err = mBandImage->DoMoire(name, bandCount, bandIndex, mBandState.descreenXRatio,
                              mBandState.descreenYRatio);
  if (selector & kReducedScale) err = Scale(mDestinationInfo, mSecondZoom);
  return err;
}

// The band's rows go to the row buffer as the transfer makes room; a scan
// error recorded meanwhile (a cancel) ends the hand-over.
OSErr CScanThread::SetImage() {
  const UInt32 rows = mBandImage->GetHeight();
  if (rows == 0) return noErr;
  const UInt32 rowBytes = mBandImage->GetRowBytes();
  CImageBuffer* buffer = mScanner->GetImageBuffer();
  // Rows of another length would be cut or run together in the buffer.
  if (!buffer || buffer->GetRowBytes() != rowBytes) return paramErr;
  const auto* data = reinterpret_cast<UInt8*>(mBandImage->GetImage());
  UInt32 taken = 0;
  while (taken < rows) {
    UInt32 count = rows - taken;
    const bool ended =
        mScanner->AppendImageData(const_cast<UInt8*>(data) + size_t(taken) * rowBytes, &count);
    if (CheckAbort()) return kCancelled;
    YieldWhenDue();
    if (!ended) taken += count;
  }
  return noErr;
}

void CScanThread::DeleteTempFiles() {
  delete mSpool;
  mSpool = nullptr;
  FSSpec fileSpec;
  if (SpoolSpec(fileSpec) == noErr) FSpDelete(&fileSpec);
}

void CScanThread::FreeBufferMemory() {
  DeleteTempFiles();
  if (mBandImage) mBandImage->EndImageProcessing();  // a failed hand-over leaves it running
  delete mBandImage;
  mBandImage = nullptr;
  kImg_ZoomClose(&mFirstZoom);
  kImg_ZoomClose(&mSecondZoom);
  mBandState.secondZoom = nullptr;
  FreeFinalBandState(mBandState);
}
