// The final-scan thread. The controller resumes it through CScanner::Scan on
// the first memory transfer; one resumption runs one scan, start to end:
// the device image is spooled whole into "~VXTemp.tmp" in the temporary
// folder and the device stopped, then the spool is read back in bands of 24
// to 64 rows, each band resampled, run through the final steps the current
// scan-flow row selects and appended to the scanner's row buffer, which the
// transfer drains meanwhile. The thread then records the result as the
// scanner's scan error and suspends itself.
//
// Attachments take stages over through six hook messages (below); a hook
// answers false to do a stage itself, and may set the record's cancel flag.
// The static state of the band steps assumes one final scan at a time.
#pragma once

#include "core/base/CThread.h"
#include "core/image/FImage.h"
#include "platform/classlib/LAttachment.h"

class CForkStream;
class CScanner;

// A final scan without a scan-flow row for its kind, film and colour mode:
// nothing would say which steps the rows need, so the scan is refused.
constexpr OSErr kErrNoScanFlow = -20080;

// Hook messages of a final scan.
enum : MessageT {
  kScanHookStart = 10001,  // SScanHookParam; instead of CScanner::StartScan
  kScanHookBeforeSpool =
      10002,                   // no parameter; instead of spooling (then rows come from the device)
  kScanHookSpoolRead = 10003,  // SScanHookParam with lines, bytes, buffer: one device read
  kScanHookBandRead = 10004,   // the same: the rows of a band
  kScanHookBandSteps = 10005,  // SScanHookParam: the final steps of a band (selector in lines)
  kScanHookEnd = 10006,        // SScanHookParam: the end, also after an error
};

// The record of a hook message; zeroed before every hook.
struct SScanHookParam {
  UInt32 lines;  // 10003, 10004: lines to read; 10005: low byte the reduced-steps selector
  UInt32 bytesPerLine;
  UInt8* buffer;
  SInt32 reserved;
  UInt8 cancel;  // set by a hook: the scan ends with -128 unless something else failed
};

// Reduced-steps selector bits of hook 10005.
enum : UInt8 { kReducedScale = 0x01, kReducedDescreen = 0x02 };

// One image geometry.
struct SImageInfo {
  UInt32 depth = 0;  // bits per pixel: 1, 8, 16, 24, 48
  UInt32 xResolution = 0;
  UInt32 yResolution = 0;
  UInt32 width = 0;   // pixels
  UInt32 height = 0;  // lines
  UInt32 rowBytes = 0;
  UInt32 bytesPerPixel = 0;  // 0 in black and white
};

// Depth, bytes per pixel and row bytes from a colour mode (0 black and
// white, 1 grey, 2 colour), bits per pixel and the width already in info;
// any other colour mode leaves info unchanged.
void SetImageInfo(UInt8 colorMode, UInt32 bits, SImageInfo& info);

class CScanThread : public CThread, public LAttachable {
 public:
  CScanThread(CScanner* scanner, Size stackSize);
  ~CScanThread() override;

  void Run() override;

  void SetDocmenType(UInt16 type) { mDocumentType = type; }
  void SetUSMRmsFlag(bool flag) { mUSMFlag = flag ? 1 : 0; }
  void SetFilmModeParam(bool film, UInt32 param) {
    mFilmMode = film ? 1 : 0;
    mFilmParam = film ? param : 0;
  }
  bool IsReadingFromSpool() const { return mReadingFromSpool != 0; }

  // Rows per band for the source geometry: 512 KB of rows, a multiple of
  // 16, from 24 to 64.
  UInt32 CalcBandPixel() const;

 protected:
  // The stages of a run; each answers 0 or an error.
  OSErr ReadImage(const SImageInfo& source);
  OSErr MakeScaleInfo();
  OSErr MakeFinalImage(const SImageInfo& band, UInt32& rows, UInt32 lineOffset);
  OSErr Scale(const SImageInfo& to, kZoomInfo* zoom);
  OSErr DoFinalImageProcessing(UInt32 bandCount, UInt32 bandIndex);
  OSErr MultiDescreenAndScale(UInt32 bandCount, UInt32 bandIndex, UInt8 selector);
  OSErr SetImage();
  OSErr GetImageData(UInt32 lines, UInt8* buffer, UInt32 rowBytes);
  // x ratio in the high word, y ratio in the low word.
  UInt32 GetDescreenScaleRatio() const;
  void FreeBufferMemory();
  void DeleteTempFiles();
  void SendPercentVal(UInt32 percent);
  bool CheckAbort();

 private:
  OSErr RunScan();
  OSErr ProcessBands();
  void FillBandState();
  // Yields to the other threads when the 30-tick deadline has passed.
  void YieldWhenDue();

  CScanner* mScanner;
  UInt8 mReadingFromSpool = 0;
  SImageInfo mSourceInfo;
  SImageInfo mDestinationInfo;
  UInt16 mDocumentType = 0;
  kZoomInfo* mFirstZoom = nullptr;
  kZoomInfo* mSecondZoom = nullptr;
  FImage* mBandImage = nullptr;
  SFinalBandState mBandState;
  UInt8 mFilmMode = 0;
  UInt32 mFilmParam = 1;
  UInt8 mUSMFlag = 0;
  CForkStream* mSpool = nullptr;
  UInt32 mYieldDeadline = 0;
  bool mYieldedOnce = false;
};
