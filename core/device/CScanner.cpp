/*
 * Turns the parameters of a scan into the output and device geometry, starts the two worker
 * threads and passes finished rows to the reader. SetScanParam has to run first, because
 * StartPreview, StartScan and GetImageWidthBytes size their memory from the output area, colour
 * mode and depth it stores. In a final scan the worker pushes rows in through AppendImageData and
 * the host takes them out through GetImageData, both working on the one mImageBuffer. Preview rows
 * go to a plain block instead, with mRowsReceived as their count. A recorded scan error ends the
 * wait for room in the buffer, so each new run clears it before it starts.
 */
#include "core/device/CScanner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/base/CThread.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CImageBuffer.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanThread.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "usbdriver/ScannerIds.h"

namespace {

constexpr UInt8 kModeBW = 0;
constexpr UInt8 kModeGray = 1;
constexpr UInt8 kModeColor = 2;

}  // namespace

// Until the device class reads the identity from the scanner, the object
// answers with the one model this driver serves.
CScanner::CScanner() { std::strncpy(mDeviceName, kScannerIdentity, kDeviceNameSize - 1); }

CScanner::~CScanner() {
  kDisposePtr(mPreviewRows);
  if (mPreviewThread) mPreviewThread->DeleteThread();
  delete mImageBuffer;
  if (mScanThread) mScanThread->DeleteThread();
}

UInt8 CScanner::Find(UInt8) { return 0; }

// Both workers, made once and suspended until the first preview or scan.
OSErr CScanner::Initialize() {
  // Each worker is made only if it is missing, so a second call after a failure keeps the thread
  // that was already created and tries just the other one.
  try {
    if (!mPreviewThread) mPreviewThread = new CPreviewThread(this, kThreadStackSize);
    if (!mScanThread) mScanThread = new CScanThread(this, kThreadStackSize);
  } catch (const LException& e) {
    return OSErr(e.GetErrorCode());
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

// Without a worker nothing would ever read the device: the run ends at once
// with the driver's own error, recorded so that every waiting loop stops too.
OSErr CScanner::Preview() {
  // The old error goes before the worker is resumed; left in place, it would look like a stop
  // signal for the new run. It also has to go before the thread check, so that kErrNoScanThread
  // stays recorded.
  ClearScanError();
  mRowsReceived = 0;
  if (!mPreviewThread) return SetScanError(kErrNoScanThread);
  mPreviewThread->Resume();
  return noErr;
}

OSErr CScanner::Scan() {
  ClearScanError();
  mRowsReceived = 0;
  if (!mScanThread) return SetScanError(kErrNoScanThread);
  mScanThread->Resume();
  return noErr;
}

UInt8* CScanner::GetPreviewImage(SInt16* rows) {
  if (rows) *rows = SInt16(mRowsReceived);
  return mPreviewRows;
}

SInt16 CScanner::GetPreviewImage(CImage** image) {
  if (image) *image = mPreviewImage;
  return SInt16(mRowsReceived);
}

// On entry rows is the number wanted, on return the number delivered. Before any StartScan there
// is no buffer, and the caller gets 0 rows with its memory untouched.
void CScanner::GetImageData(UInt32& rows, UInt8* buffer) {
  if (!mImageBuffer) {
    rows = 0;
    return;
  }
  mImageBuffer->Read(buffer, rows);
}

bool CScanner::IsFeeding() { return mScanThread && mScanThread->GetState() != kStoppedThreadState; }

UInt8 CScanner::GetNegaPosiMode() { return mNegative; }

// Resets the counters and the scan error but keeps the geometry from SetScanParam, so parameters
// may be set before this call.
OSErr CScanner::PrepareScan(bool preview) {
  mScanning = 1;
  mPreScan = preview ? 1 : 0;
  mLinesRead = 0;
  mRowsReceived = 0;
  mScanError = 0;
  return noErr;
}

OSErr CScanner::ContinueScan(SInt32, UInt8*) { return noErr; }

// The row buffer and the scan error survive this call: rows still waiting can be read, and the
// result can still be asked for. The phase listener stays as well; only the scan callback is
// dropped.
void CScanner::FinishScan() {
  mScanning = 0;
  mMultiScan = 0;
  mScanCallback = nullptr;
  mScanCallbackData = nullptr;
}

void CScanner::GetBasicResolution(SInt16& x, SInt16& y) { x = y = 600; }

void CScanner::GetPreScanDPI(UInt32& resolution, SInt8, UInt8) { resolution = 75; }

SInt16 CScanner::SetScanError(SInt16 error) {
  mScanError = error;
  return error;
}

SInt16 CScanner::GetScanError() { return mScanError; }

void CScanner::ClearScanError() { mScanError = 0; }

UInt32 CScanner::GetBandPixel(bool preview) { return preview ? 10 : 1; }

void CScanner::SetStartPercentVal(UInt32 percent) { mPercent = percent; }

UInt32 CScanner::GetStartPercentVal() { return mPercent; }

OSErr CScanner::DoTestScanner() { return noErr; }

OSErr CScanner::SetLampOffCount(SInt32) { return noErr; }

OSErr CScanner::DoCalibration() { return noErr; }

void CScanner::GetDeviceName(UInt8* name) {
  // The name is cut at 255 bytes, so with seven spaces and the closing zero at most 263 bytes are
  // written, within the kDeviceNameSize + 8 the caller provides.
  std::size_t n = strnlen(mDeviceName, kDeviceNameSize - 1);
  std::memcpy(name, mDeviceName, n);
  std::memset(name + n, ' ', 7);
  name[n + 7] = 0;
}

void CScanner::CloseDriver() {}

UInt8 CScanner::IsEnableFAU() { return mEnableFAU; }

void CScanner::GetScanInfo(SScanInfo* info) { *info = mScanInfo; }

void CScanner::SetScanInfo(SScanInfo* info) { mScanInfo = *info; }

OSErr CScanner::StartPreview(bool preview) {
  if (OSErr err = PrepareScan(preview)) return err;
  // Multiplied in 64 bits, so that a large area cannot wrap to a small number and pass the size
  // checks below.
  UInt64 bytes = UInt64(GetImageWidthBytes()) * ConvertCoord_<UInt32>(mOutputArea.Height());
  // Rows are read back only after the device wrote them, so the last
  // preview's block serves again as it is when it is about this size.
  if (mPreviewRows && bytes <= mPreviewRowsBytes && mPreviewRowsBytes - bytes <= bytes / 8)
    return noErr;
  // The old block is given up before the new one is requested, so the two never need memory
  // together. Pointer and size are cleared at once, so a failed allocation leaves no stale block
  // for the next preview to reuse.
  kDisposePtr(mPreviewRows);
  mPreviewRows = nullptr;
  mPreviewRowsBytes = 0;
  // The allocation takes a 32-bit size here. A larger preview skips it, keeps the null pointer and
  // ends in the same out-of-memory error.
  if (bytes <= 0xFFFFFFFFu)
    mPreviewRows = reinterpret_cast<UInt8*>(kNewPtrUncleared(UInt32(bytes)));
  if (mPreviewRows) mPreviewRowsBytes = bytes;
  if (!mPreviewRows) {
    ShowMessage(memFullErr);
    return SetScanError(memFullErr);
  }
  return noErr;
}

// The buffer is rebuilt for every final scan, because its row size and capacity follow the current
// output settings. Rows left from the scan before are lost here.
OSErr CScanner::StartScan() {
  if (OSErr err = PrepareScan(false)) return err;
  delete mImageBuffer;
  mImageBuffer = nullptr;
  CreateImageBuffer();
  return noErr;
}

void CScanner::GetUploadAGData(void*) {}

void CScanner::GetDownloadAGData(void*) {}

void CScanner::SetDownloadAGData(void*) {}

OSErr CScanner::ChangeTheLamp(bool, UInt32, UInt8) { return noErr; }

void CScanner::GetBookScanArea(UInt32* resolution, TRect<UInt32>* area) {
  *resolution = 75;
  area->SetRect(0, 0, 5104, 7016);
}

void CScanner::GetFilmScanArea(UInt32* resolution, TRect<UInt32>* area) {
  *resolution = 75;
  area->SetRect(0, 0, 2952, 2830);
}

OSErr CScanner::ExamineFilmRotate(CImage*) { return noErr; }

OSErr CScanner::AutoDetectImage() { return noErr; }

OSErr CScanner::GetBasicImage(UInt8*, const TRect<UInt32>&, SInt32, UInt8, EColorMode) {
  return noErr;
}

OSErr CScanner::GetInterfaceMode(EInterfaceMode& mode) {
  mode = kInterfaceUSB1;
  return noErr;
}

OSErr CScanner::DoForcedCalibration() { return noErr; }

UInt32 CScanner::GetStartTrest() { return 0; }

void CScanner::GetActualResolution(const SScanParam& param, UInt32& x, UInt32& y, bool) {
  x = param.xResolution > 0 ? ConvertCoord_<UInt32>(param.xResolution) : 0;
  y = param.yResolution > 0 ? ConvertCoord_<UInt32>(param.yResolution) : 0;
}

// The buffer is full until the memory transfer on the main thread drains
// it: hand the turn on and try again, unless the scan has ended meanwhile.
bool CScanner::AppendImageData(UInt8* row) {
  // The pointer is read afresh on each turn, since StartScan and StartMultiScan replace the
  // buffer. A row that fits is taken even when an error is already recorded; the error counts only
  // after a failed try. Having no buffer at all gives the same answer as an ended scan.
  while (mImageBuffer) {
    if (mImageBuffer->Append(row)) return false;
    CThread::Yield();
    if (GetScanError() != 0) return true;
  }
  return true;
}

bool CScanner::AppendImageData(UInt8* rows, UInt32* count) {
  while (mImageBuffer) {
    if (mImageBuffer->Append(rows, count)) return false;
    CThread::Yield();
    if (GetScanError() != 0) return true;
  }
  return true;
}

// The divisions are whole-number ones, so bits has to be a full depth for the mode: grey below 8
// or colour below 24 gives 0 bytes. For 100 pixels, 48-bit colour gives 100 * 2 * 3 = 600 bytes,
// and black and white gives 107 / 8 = 13, the last byte partly filled.
UInt32 CScanner::LineBytes(UInt8 mode, UInt8 bits, UInt32 width) {
  switch (mode) {
    case kModeGray:
      return width * (bits / 8);
    case kModeColor:
      return width * (bits / 24) * 3;
    case kModeBW:
      return (width + 7) / 8;
    default:
      return 0;
  }
}

// Works LineBytes backwards to get the width from a line size: 600 bytes of 48-bit colour are 600
// / 3 / 2 = 100 pixels. In black and white the result is always a multiple of 8, so 13 bytes
// become 104 pixels. A depth too small for the mode gives width 0 instead of a division by zero.
OSErr CScanner::ResetImageInfo(UInt32 bytesPerLine, UInt32 lines) {
  mScanInfo.bytesPerLine = bytesPerLine;
  mScanInfo.height = lines;
  const UInt32 bits = mScanInfo.bitsPerPixel;
  switch (mScanInfo.colorMode) {
    case kModeGray:
      mScanInfo.width = bits / 8 ? bytesPerLine / (bits / 8) : 0;
      break;
    case kModeColor:
      mScanInfo.width = bits / 24 ? bytesPerLine / 3 / (bits / 24) : 0;
      break;
    case kModeBW:
      mScanInfo.width = double(bytesPerLine) * 8;
      break;
    default:
      break;
  }
  return noErr;
}

// param must point to an SScanParam; the cast cannot check it. Its fields are copied, so the
// record itself is not needed after the call.
void CScanner::SetScanParam(void* param, bool preview, UInt32 x, UInt32 y) {
  const SScanParam& p = *static_cast<const SScanParam*>(param);
  mOutputXRes = p.xResolution > 0 ? ConvertCoord_<UInt32>(p.xResolution) : 0;
  mOutputYRes = p.yResolution > 0 ? ConvertCoord_<UInt32>(p.yResolution) : 0;
  mOutputArea = p.area;
  mOrientation = p.orientation;
  mColorMode = p.colorMode;
  mBitsPerPixel = p.bitsPerPixel;
  mDescreen = p.descreen;
  mUnsharpMask = p.unsharpMask;
  mRemoveDust = SInt16(p.removeDust);
  mMirror = p.mirror;
  mColorSetting = SInt16(p.colorSetting);
  mThreshold = p.threshold;
  mDeviceFlag = p.deviceFlag;
  mNegative = p.negative;
  std::copy(std::begin(p.deviceOptions), std::end(p.deviceOptions), mDeviceOptions);
  mScanInfo.film = p.film;
  mScanInfo.filmType = p.filmType;
  mScanInfo.infrared = p.infrared != 0 ? 1 : 0;

  if (x != 0 && y != 0) {
    mScanInfo.xResolution = x;
    mScanInfo.yResolution = y;
  } else {
    GetActualResolution(p, mScanInfo.xResolution, mScanInfo.yResolution, preview);
  }

  // The area comes in output pixels and is restated at the device resolution, so this must follow
  // the choice of xResolution and yResolution above.
  const double ox = mOutputXRes, oy = mOutputYRes;
  const double dx = mScanInfo.xResolution, dy = mScanInfo.yResolution;
  mScanInfo.left = ConvertRes_(p.area.left, ox, dx);
  mScanInfo.top = ConvertRes_(p.area.top, oy, dy);
  mScanInfo.width = ConvertRes_(p.area.Width(), ox, dx);
  mScanInfo.height = ConvertRes_(p.area.Height(), oy, dy);

  mScanInfo.colorMode = p.deviceColorMode;
  mScanInfo.bitsPerPixel = p.deviceBitsPerPixel;
  const UInt32 width = ConvertCoord_<UInt32>(mScanInfo.width);
  mScanInfo.bytesPerLine = LineBytes(mScanInfo.colorMode, mScanInfo.bitsPerPixel, width);
  mScanInfo.threshold = 128;
  if (mScanInfo.colorMode == kModeBW) {
    // A black and white line fills whole bytes, so the width grows to match: 850 pixels need 107
    // bytes and become 856.
    mScanInfo.width = double(mScanInfo.bytesPerLine) * 8;
    // The flow row is looked up at this moment, so it has to be selected before the parameters are
    // set; with none selected, the threshold passes through unchanged.
    mScanInfo.threshold = DeviceThreshold(p.threshold, CScanFlow::Current());
  }
}

// Only the low byte of threshold counts. The remapping bends the scale upward in two straight
// pieces that keep its ends: 0 stays 0, 127 becomes 127 * 142 / 128 = 140, 128 becomes 113 + 29 =
// 142, and 255 becomes 226 + 29 = 255. Nothing exceeds 255, so the final cast loses nothing.
UInt8 CScanner::DeviceThreshold(SInt16 threshold, const SScanFlow* flow) {
  UInt32 t = UInt8(threshold);
  if (flow && flow->grayToBW == 2) t = t > 127 ? t * 113 / 127 + 29 : t * 142 / 128;
  return UInt8(t);
}

// x and y are the device resolutions, not a position. Colour mode and depth are left as they were
// and decide the line size, so they must already be set.
void CScanner::SetMultiScanParam(UInt32 x, UInt32 y, UInt32 width, UInt32 height,
                                 UInt32 resolution) {
  mScanInfo.xResolution = x;
  mScanInfo.yResolution = y;
  mOutputXRes = mOutputYRes = resolution;
  mScanInfo.left = mScanInfo.top = 0;
  mScanInfo.width = width;
  mScanInfo.height = height;
  mScanInfo.bytesPerLine = LineBytes(mScanInfo.colorMode, mScanInfo.bitsPerPixel, width);
}

void CScanner::StartMultiScan() {
  // The qualified call runs the base version even when the device class overrides PrepareScan.
  CScanner::PrepareScan(false);
  mMultiScan = 1;
  delete mImageBuffer;
  mImageBuffer = nullptr;
  CreateImageBuffer();
}

// Never call this from the thread it waits for: that thread would keep yielding and never reach
// the stopped state.
void CScanner::WaitThreadClosed(bool preview) {
  CThread* thread = preview ? static_cast<CThread*>(mPreviewThread) : mScanThread;
  if (!thread) return;
  while (thread->GetState() != kStoppedThreadState) CThread::Yield(thread);
}

// Rows of at most 2 MB in all, but always room for one row (a wider row
// would make the scan thread wait forever) and never a division by an empty
// row.
void CScanner::CreateImageBuffer() {
  const UInt32 width = ConvertCoord_<UInt32>(mOutputArea.Width());
  const UInt32 height = ConvertCoord_<UInt32>(mOutputArea.Height());
  UInt32 rowBytes;
  if (mColorMode == kModeBW) {
    rowBytes = (width + 7) / 8;
  } else {
    UInt32 pixelBytes =
        mColorMode == kModeGray ? (mBitsPerPixel < 9 ? 1 : 2) : (mBitsPerPixel < 25 ? 3 : 6);
    rowBytes = width * pixelBytes;
  }
  // A row of 5100 pixels in 24-bit colour takes 15300 bytes, so the buffer holds 2097152 / 15300 =
  // 137 rows, or fewer if the image is shorter. A row over 2 MB divides to 0, which the next line
  // raises to 1.
  UInt32 capacity = rowBytes ? std::min(height, kImageBufferBytes / rowBytes) : height;
  capacity = std::max<UInt32>(capacity, 1);
  // The old pointer is overwritten without being freed, so callers delete the previous buffer
  // first.
  mImageBuffer = new CImageBuffer(rowBytes, capacity);
}

UInt32 CScanner::GetImageWidthBytes() {
  return LineBytes(mColorMode, mBitsPerPixel, ConvertCoord_<UInt32>(mOutputArea.Width()));
}

void CScanner::SetPreviewImage(CImage* image) {
  mPreviewImage = image;
  mRowsReceived = 0;
}

void CScanner::SetScanCallbackProc(ScanCallbackProc proc, void* data) {
  mScanCallback = proc;
  mScanCallbackData = data;
}

void CScanner::SetPhaseProgressProc(PhaseProgressProc proc, void* data) {
  mPhaseProgress = proc;
  mPhaseProgressData = data;
}

// The listener always gets a total of at least 1 and a done no greater than it, so it can divide
// without checks: 120 of 100 arrives as 100 of 100.
void CScanner::ReportPhase(EScanPhase phase, UInt32 done, UInt32 total) {
  if (total == 0) total = 1;
  if (mPhaseProgress) mPhaseProgress(phase, std::min(done, total), total, mPhaseProgressData);
}

namespace {

// Only the three addresses are kept, so a later change to a table's contents is seen by whoever
// loads it.
void Store3(UInt16* (&to)[3], UInt16* r, UInt16* g, UInt16* b) {
  to[0] = r;
  to[1] = g;
  to[2] = b;
}

void Load3(UInt16* const (&from)[3], UInt16** r, UInt16** g, UInt16** b) {
  *r = from[0];
  *g = from[1];
  *b = from[2];
}

}  // namespace

void CScanner::SetDownload1stGamma(UInt16* r, UInt16* g, UInt16* b) {
  Store3(mFirstGamma, r, g, b);
}
void CScanner::SetDownload2ndGamma(UInt16* r, UInt16* g, UInt16* b) {
  Store3(mSecondGamma, r, g, b);
}
void CScanner::SetUserGamma(UInt16* r, UInt16* g, UInt16* b) { Store3(mUserGamma, r, g, b); }
void CScanner::GetUserGamma(UInt16** r, UInt16** g, UInt16** b) { Load3(mUserGamma, r, g, b); }
void CScanner::SetSTADGamma(UInt16* r, UInt16* g, UInt16* b) { Store3(mSTADGamma, r, g, b); }
void CScanner::GetSTADGamma(UInt16** r, UInt16** g, UInt16** b) { Load3(mSTADGamma, r, g, b); }

// A null profile leaves the stored one in place, and finalOnly has an effect only together with a
// destination profile.
void CScanner::SetCMProf(EProfileType type, const SCMMProfInfo* profile, UInt8 finalOnly) {
  if (!profile) return;
  if (type == kProfileSource) {
    mSourceProfile = *profile;
  } else if (type == kProfileDestination) {
    mDestinationProfile = *profile;
    mDestinationFinalOnly = finalOnly;
  }
}

// The result points into this object, so a later SetCMProf changes what it shows. The final-only
// flag starts at 1, so previews get no destination profile until one is set with finalOnly 0.
const SCMMProfInfo* CScanner::GetCMProf(EProfileType type, UInt8 forPreview) const {
  if (type == kProfileSource) return &mSourceProfile;
  if (type == kProfileDestination) {
    return mDestinationFinalOnly && forPreview ? nullptr : &mDestinationProfile;
  }
  return nullptr;
}

void CScanner::GetDriverInfo(UInt8* revision, UInt8* connection) {
  std::memcpy(revision, mFirmwareRevision, sizeof mFirmwareRevision);
  std::memcpy(connection, mConnectionType, sizeof mConnectionType);
}

// Type 0 is the 32-bit value at the start; types 1 to 8 are the bytes at
// offsets 4, 6, ... 18.
SInt32 CScanner::GetDeviceType(EDeviceType type) {
  if (type < kDeviceTypeValue || type > kDeviceField8) return 0;
  Handle h = GetResource(Fcc("VXtp"), 128);
  if (!h) return 0;
  const Size size = GetHandleSize(h);
  // p points straight into the resource's memory, so the handle stays locked while it is read, and
  // the value is copied out before the release.
  HLock(h);
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  SInt32 value = 0;
  if (type == kDeviceTypeValue) {
    if (size >= 4) value = SInt32(vx::LoadBe32(p));
  } else {
    const Size offset = 2 + 2 * Size(type);
    // A resource too short to hold the field answers 0, the same as a missing one; type 8 needs at
    // least 19 bytes.
    if (size > offset) value = p[offset];
  }
  HUnlock(h);
  ReleaseResource(h);
  return value;
}
