/*
 * Answers the messages of the final-scan thread: the start message makes two device passes through
 * Scan and hands both files to the library, and the later ones open, read and delete the repaired
 * file. One stream, mStream, serves the files in turn, so each must be closed before the next is
 * set. The scan info held by the scanner changes between the passes and, on success, ends as the
 * geometry of the visible file. Errors travel as return codes inside and become exceptions in
 * ExecuteSelf. The passes and the repair share the progress range up to 80 percent.
 */
#include "core/device/CMurlOneAttachment.h"

#include <algorithm>
#include <cmath>

#include "core/base/CThread.h"
#include "core/base/DriverFiles.h"
#include "core/base/MemoryBlocks.h"
#include "core/base/OrvelParam.h"
#include "core/base/Values.h"
#include "core/device/CPreviewThread.h"
#include "core/device/CScanThread.h"
#include "core/device/CScanner.h"
#include "core/image/Resampling.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LFileStream.h"
#include "platform/memory/Memory.h"
#include "platform/time/Ticks.h"

CMurlOneAttachment* CMurlOneAttachment::sCurMurlObj = nullptr;
CMurlOneAttachment::ExecuteProc CMurlOneAttachment::sExecute = &Murl1Execute;

namespace {

// Names as the file calls take them: a length byte, then the characters.
constexpr UInt8 kVisibleName[] = "\x0c~VisFile.tmp";
constexpr UInt8 kInfraredName[] = "\x0b~IrFile.tmp";
// The array size counts the length byte and the closing zero as well, so 12 characters make 14
// bytes.
static_assert(kVisibleName[0] == sizeof kVisibleName - 2 &&
              kInfraredName[0] == sizeof kInfraredName - 2);

constexpr UInt32 kYieldTicks = 30;
constexpr OSErr kCancelled = -128;
constexpr UInt32 kBudgetBelow2400 = 10485760;
constexpr UInt32 kBudgetFrom2400 = 20971520;

OSErr MemoryError() { return MemError() ? MemError() : OSErr(memFullErr); }

OSErr TempFileSpec(ConstStr255Param name, FSSpec& fileSpec) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (OSErr err = kFindTempFolder(&vRefNum, &dirID)) return err;
  OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &fileSpec);
  // A file that does not exist yet is the normal case here: the specification is still filled in
  // and Scan creates the file.
  return err == fnfErr ? OSErr(noErr) : err;
}

// A rectangle from one resolution to another: each side scaled, rounded,
// never below 0.
TRect<UInt32> ToResolution(UInt32 from, const TRect<UInt32>& r, UInt32 to) {
  auto side = [&](UInt32 v) {
    if (from == 0) return 0u;
    return UInt32(std::max(0.0, std::round(double(v) * to / from)));
  };
  TRect<UInt32> out;
  out.top = side(r.top);
  out.left = side(r.left);
  out.bottom = side(r.bottom);
  out.right = side(r.right);
  return out;
}

// The infrared file lives only while the start hook runs, whatever ends it.
class StDeleteFile {
 public:
  explicit StDeleteFile(const FSSpec& fileSpec) : fileSpec_(fileSpec) {}
  // The result is ignored, as the file may not exist when the visible pass has already failed.
  ~StDeleteFile() { FSpDelete(&fileSpec_); }
  StDeleteFile(const StDeleteFile&) = delete;
  StDeleteFile& operator=(const StDeleteFile&) = delete;

 private:
  FSSpec fileSpec_;
};

}  // namespace

CMurlOneAttachment::CMurlOneAttachment(CScanner* scanner)
    : LAttachment(msg_AnyMessage, true), mScanner(scanner), mStream(new LFileStream) {
  sCurMurlObj = this;
}

CMurlOneAttachment::~CMurlOneAttachment() {
  // A newer attachment may have taken the static over; its entry must stay.
  if (sCurMurlObj == this) sCurMurlObj = nullptr;
  delete mStream;
}

OSErr CMurlOneAttachment::MapStatus(UInt8 status) {
  switch (status) {
    case 0:
    case 2:
    case 3:
    case 21:  // too small for the filter: the file stands as scanned
      return noErr;
    case 1:  // stopped because the progress callback asked: the user's cancel
      return kCancelled;
    case 80:
      return memFullErr;
    default:
      return kErrFilmDustRemoval;
  }
}

void CMurlOneAttachment::ExecuteSelf(MessageT message, void* param) {
  // The host does its own work by default. Only the start and the spool read switch that off,
  // because here they replace the device's work.
  SetExecuteHost(true);
  if (!mScanner->IsFAUMode() || mScanner->GetMurlSetting() == kRemoveDustOff) return;
  switch (message) {
    case kScanHookStart:
      SetExecuteHost(false);
      ThrowIfOSErr_(HandleStartScan());
      break;
    case kScanHookBeforeSpool:
      // The fork stays open from here to the end message, so the spool reads follow one another
      // from the file's start.
      mStream->SetSpecifier(mVisibleFile);
      mStream->OpenDataFork(fsRdPerm);
      break;
    case kScanHookSpoolRead: {
      SetExecuteHost(false);
      auto* hook = static_cast<SScanHookParam*>(param);
      ThrowIfOSErr_(HandleReadScan(hook->lines, hook->bytesPerLine, hook->buffer));
      break;
    }
    case kScanHookEnd:
      mStream->CloseDataFork();
      FSpDelete(&mVisibleFile);
      break;
    default:
      break;
  }
}

// Runs the visible pass, the infrared pass and the repair in that order. Exceptions are turned
// into the returned code, and the infrared file is deleted on every way out.
OSErr CMurlOneAttachment::HandleStartScan() {
  FSSpec infrared{};
  if (OSErr err = TempFileSpec(kVisibleName, mVisibleFile)) return err;
  if (OSErr err = TempFileSpec(kInfraredName, infrared)) return err;
  StDeleteFile deleteInfrared(infrared);
  try {
    SScanInfo info;
    mScanner->GetScanInfo(&info);
    info.infrared = 0;
    mScanner->SetScanInfo(&info);

    // The visible pass makes its pixels square towards the higher resolution.
    SScanInfo visible = info;
    // Negative sizes are raised to 0 before the conversion to an unsigned number.
    const UInt32 width = ConvertCoord_<UInt32>(std::max(info.width, 0.0));
    const UInt32 lines = ConvertCoord_<UInt32>(std::max(info.height, 0.0));
    UInt32 targetWidth = width, targetLines = lines;
    // Only the lower axis is enlarged. A scan of 2400 by 1200 dpi with 3000 lines is read as 3000
    // lines and written as 6000. The device still scans with info; visible describes the file and
    // reaches the scanner only after the infrared pass.
    if (info.yResolution < info.xResolution) {
      targetLines = ConvertRes_(lines, info.yResolution, info.xResolution);
      visible.yResolution = info.xResolution;
    } else if (info.xResolution < info.yResolution) {
      targetWidth = ConvertRes_(width, info.xResolution, info.yResolution);
      visible.xResolution = info.yResolution;
      visible.bytesPerLine = targetWidth * info.bitsPerPixel / 8;
    }
    visible.width = targetWidth;
    visible.height = targetLines;
    if (OSErr err = Scan(width, lines, targetWidth, targetLines, info.colorMode, info.bitsPerPixel,
                         false, mVisibleFile))
      return err;

    // The infrared pass: 0.05 inch more on each side, at most at 1200 dpi,
    // zoomed to the widened size at the scan's resolution.
    SScanInfo ir;
    mScanner->GetScanInfo(&ir);
    // At 2400 dpi the left edge moves out by 120 pixels and the width grows by 240.
    ir.left -= ir.xResolution / 20;
    ir.width += ir.xResolution / 10;
    // The widened size is kept as the zoom target before the resolution may be lowered below.
    UInt32 irTargetWidth = ConvertCoord_<UInt32>(std::max(ir.width, 0.0));
    UInt32 irTargetLines = ConvertCoord_<UInt32>(std::max(ir.height, 0.0));
    UInt32 irWidth = irTargetWidth, irLines = irTargetLines;
    SInt32 irX = 0, irY = 0;
    CScanner::GetScanResolution(CScanner::sMurlIrResolutions, CScanner::sNumOfMurlIrResolutions, 1,
                                SInt32(ir.yResolution), irX, irY);
    // Without a usable infrared resolution, or with one equal to the scan's, the pass runs
    // unscaled and needs no zoom. From 2400 to 1200 dpi a width of 2640 is scanned as 1320 and
    // zoomed back.
    if (irX > 0 && irY > 0 && (UInt32(irX) != ir.xResolution || UInt32(irY) != ir.yResolution)) {
      irWidth = ConvertRes_(irTargetWidth, ir.xResolution, UInt32(irX));
      irLines = ConvertRes_(irTargetLines, ir.yResolution, UInt32(irY));
      // The left edge can be below 0 once the margin is taken off, so the edges are scaled as
      // double values.
      ir.left = ConvertRes_(ir.left, double(ir.xResolution), double(irX));
      ir.top = ConvertRes_(ir.top, double(ir.yResolution), double(irY));
      ir.xResolution = UInt32(irX);
      ir.yResolution = UInt32(irY);
      ir.width = irWidth;
      ir.height = irLines;
    }
    ir.colorMode = 1;
    ir.bitsPerPixel = 8;
    // One channel of 8 bits makes a row exactly as many bytes as pixels.
    ir.bytesPerLine = UInt32(ir.width);
    ir.infrared = 1;
    mScanner->SetScanInfo(&ir);
    OSErr err = Scan(irWidth, irLines, irTargetWidth, irTargetLines, 1, 8, true, infrared);
    // Set before the error is looked at, so the scanner does not keep the infrared settings after
    // a failed pass. The rest of the scan then takes its sizes from the file it will read.
    mScanner->SetScanInfo(&visible);
    if (err != noErr) return err;

    // Read after both passes have moved the percentage on. Starting from 0, the visible pass ends
    // at 40 and the infrared one at 70, which leaves the library 10 percent.
    mProgressBase = std::min<UInt32>(mScanner->GetStartPercentVal(), 80);
    mProgressSpan = 80 - mProgressBase;

    UInt32 areaResolution = 0;
    TRect<UInt32> area;
    mScanner->GetFilmScanArea(&areaResolution, &area);
    const TRect<UInt32> area2400 = ToResolution(areaResolution, area, 2400);

    const UInt32 x = visible.xResolution;
    tagDUST_IMAGE_INFO visibleInfo{};
    visibleInfo.width = targetWidth;
    visibleInfo.lines = targetLines;
    visibleInfo.xResolution = x;
    visibleInfo.yResolution = visible.yResolution;
    visibleInfo.bytesPerLine = visible.bytesPerLine;
    // The position counts from the origin of the film area's coordinates: the area's own left
    // edge, brought from 2400 dpi to x, is added to the left edge of the scan.
    visibleInfo.xPosition =
        ConvertCoord_<UInt32>(std::max(visible.left, 0.0)) + ConvertRes_(area2400.left, 2400u, x);
    visibleInfo.channels = visible.colorMode == 2 ? 3 : 1;
    // Bits are given per channel: 48 over three channels is 16, 24 is 8.
    visibleInfo.bits = UInt8(visible.bitsPerPixel / visibleInfo.channels);
    visibleInfo.layout = 1;
    visibleInfo.inverted = visible.filmType == 0 || visible.filmType == 2 ? 1 : 0;
    tagDUST_IMAGE_INFO irInfo{};
    // 120 pixels at 1200 dpi are 0.1 inch, the two margins of the infrared pass together; the
    // position below goes back by one of them, 60 pixels.
    irInfo.width = visibleInfo.width + ConvertRes_(120u, 1200u, x);
    irInfo.lines = visibleInfo.lines;
    irInfo.xResolution = x;
    irInfo.yResolution = visibleInfo.yResolution;
    irInfo.bytesPerLine = irInfo.width;
    irInfo.xPosition = visibleInfo.xPosition - ConvertRes_(60u, 1200u, x);
    irInfo.channels = 1;
    irInfo.bits = 8;

    // The two scales run in opposite directions: setting 0 becomes level 2, setting 2 becomes
    // level 0.
    const UInt8 level = UInt8(2 - std::clamp<SInt32>(mScanner->GetMurlSetting(), 0, 2));
    const UInt32 budget =
        x < 2400 && visible.yResolution < 2400 ? kBudgetBelow2400 : kBudgetFrom2400;
    StReadParamFile param;
    if (param.GetError() != noErr) return param.GetError();
    if (!param.GetData()) return MemoryError();
    UInt8 name[CScanner::kDeviceNameSize + 8] = {};
    mScanner->GetDeviceName(name);
    // Both files were closed by Scan. The call works on the visible file in place and reports
    // through MurlProgressProc while it runs.
    const UInt8 status = sExecute(
        &mVisibleFile, &visibleInfo, &infrared, &irInfo, budget, param.GetData(),
        param.GetDataSize(), reinterpret_cast<const char*>(name), level, 10, &MurlProgressProc);
    err = MapStatus(status);
    // A cancel that stopped the library is the scan's answer, not a failure
    // of the repair.
    if (err != noErr && mScanner->GetScanError() != noErr) err = mScanner->GetScanError();
    return err;
  } catch (const LException& e) {
    return OSErr(e.GetErrorCode());
  }
}

// Reads the device row by row into file, with the zoom in between when the sizes differ. On
// success the file is left closed and complete; on failure it is deleted and a started scan is
// finished.
OSErr CMurlOneAttachment::Scan(UInt32 sourceWidth, UInt32 sourceLines, UInt32 targetWidth,
                               UInt32 targetLines, UInt32 colorMode, UInt32 bits, UInt8 infrared,
                               const FSSpec& file) {
  const bool zoom = targetWidth != sourceWidth || targetLines != sourceLines;
  UInt32 depth;
  if (colorMode == 1)
    depth = bits == 16 ? 16 : 8;
  else if (colorMode == 2)
    depth = bits == 48 ? 48 : 24;
  else
    return -1;
  const UInt32 sourceBytes = sourceWidth * bits / 8, targetBytes = targetWidth * bits / 8;
  Ptr block = nullptr;
  kZoomInfo* zoomInfo = nullptr;
  OSErr err = noErr;
  bool started = false;
  try {
    // A file left under this name would make the creation fail.
    FSpDelete(&file);
    ThrowIfOSErr_(FSpCreate(&file, Fcc("????"), Fcc("????"), smSystemScript));
    mStream->SetSpecifier(file);
    mStream->OpenDataFork(fsRdWrPerm);
    // The block holds a device row and then the zoomed rows made from it, so it takes the larger
    // of the two sizes. The 1 keeps the request above zero for an empty width.
    block = kNewPtr(std::max<UInt32>({sourceBytes, targetBytes, 1}));
    if (!block) ThrowOSErr_(MemoryError());
    {
      // The main thread is held only during the device call; it has to be ready again when the
      // loop yields.
      StStopMainThread stop(CThread::GetMainThreadID());
      ThrowIfOSErr_(mScanner->StartScan());
      // From here on a failure must also finish the scan.
      started = true;
    }
    if (zoom)
      ThrowIfOSErr_(OSErr(kImg_ZoomOpen(&zoomInfo, SInt32(targetWidth), SInt32(targetLines),
                                        SInt32(sourceWidth), SInt32(sourceLines), SInt32(depth))));
    const UInt32 start = std::min<UInt32>(mScanner->GetStartPercentVal(), 80);
    // From a start of 0 the visible pass gets 80 * 40 / 80 = 40 percent; from 40 the infrared pass
    // gets 40 * 30 / 40 = 30.
    const UInt32 span = infrared ? (80 - start) * 30 / 40 : (80 - start) * 40 / 80;
    auto write = [&](const void* row) {
      StreamSize count = targetBytes;
      OSErr e = mStream->PutBytes(row, count);
      // A short write without an error code would leave a truncated row, so it counts as a
      // failure.
      if (e == noErr && count != StreamSize(targetBytes)) e = ioErr;
      ThrowIfOSErr_(e);
    };
    mYieldedOnce = false;
    for (UInt32 done = 0; done < sourceLines; ++done) {
      const UInt32 now = TickCount();
      // The signed difference stays right when the tick count wraps around. The flag makes the
      // first row yield whatever deadline an earlier pass left.
      if (!mYieldedOnce || SInt32(now - mYieldDeadline) >= 0) {
        CThread::Yield();
        mYieldedOnce = true;
        mYieldDeadline = TickCount() + kYieldTicks;
      }
      // Tested right after the yield, the moment when another thread can have recorded a cancel.
      if (mScanner->GetScanError() != noErr) ThrowOSErr_(kCancelled);
      OSErr readErr;
      {
        StStopMainThread stop(CThread::GetMainThreadID());
        readErr = mScanner->ContinueScan(1, reinterpret_cast<UInt8*>(block));
      }
      if (readErr != noErr) {
        // Recorded in the scanner too, where other threads look for the scan's error.
        mScanner->SetScanError(readErr);
        ThrowOSErr_(readErr);
      }
      // Counting done + 1 brings the last row exactly to start + span.
      mScanner->SetStartPercentVal(start + (done + 1) * span / sourceLines);
      if (!zoomInfo) {
        write(block);
        continue;
      }
      SInt32 ready = 0;
      // One row sent can make no row, one or several. It must be sent before the reads, as they
      // overwrite the same block.
      ThrowIfOSErr_(OSErr(kImg_ZoomSend(zoomInfo, block, &ready)));
      while (ready > 0) {
        ThrowIfOSErr_(OSErr(kImg_ZoomRead(zoomInfo, block, &ready)));
        write(block);
      }
    }
    // A last chance for a cancel to come in before the pass counts as finished.
    CThread::Yield();
    if (mScanner->GetScanError() != noErr) ThrowOSErr_(kCancelled);
    mScanner->FinishScan();
    // Cleared so that the cleanup below does not finish the scan a second time.
    started = false;
  } catch (const LException& e) {
    err = OSErr(e.GetErrorCode());
  }
  if (err != noErr && started) mScanner->FinishScan();
  kDisposePtr(block);
  kImg_ZoomClose(&zoomInfo);
  // Closed before the deletion, since an open file cannot be deleted, and to free the stream for
  // the next file.
  mStream->CloseDataFork();
  if (err != noErr) FSpDelete(&file);
  return err;
}

OSErr CMurlOneAttachment::HandleReadScan(UInt32 lines, UInt32 bytesPerLine, UInt8* buffer) {
  // Widened before the multiplication so that a large request is not cut to 32 bits.
  const StreamSize want = StreamSize(lines) * bytesPerLine;
  StreamSize count = want;
  OSErr err = mStream->GetBytes(buffer, count);
  if (err == noErr && count != want) err = eofErr;
  return err;
}

UInt8 CMurlOneAttachment::MurlProgressProc(UInt8 percent) {
  // With no attachment alive the answer is 0, which lets the library go on.
  return sCurMurlObj ? sCurMurlObj->MurlProgressSelf(percent) : 0;
}

UInt8 CMurlOneAttachment::MurlProgressSelf(UInt8 percent) {
  // With a base of 70 and a span of 10, the library's 50 percent shows as 75; values above 100
  // count as 100.
  mScanner->SetStartPercentVal(mProgressBase + mProgressSpan * std::min<UInt8>(percent, 100) / 100);
  const SInt16 error = mScanner->GetScanError();
  // Any recorded error stops the library, also one whose low byte is 0.
  return error == 0 ? 0 : (UInt8(error) ? UInt8(error) : 1);
}
