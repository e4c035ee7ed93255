// Film dust and scratch removal inside an ordinary final scan. An
// attachment on the final-scan thread: for a film scan with dust removal on
// it takes the start of the scan over, scans the film once in visible light
// into "~VisFile.tmp" and once in infrared, a little wider, into
// "~IrFile.tmp", lets the dust-removal library repair the visible file in
// place from the infrared one, and then feeds the repaired visible rows to
// the thread's spool in place of the device, so the rest of the scan runs
// unchanged. Every other scan passes its hooks untouched.
//
// The library's progress callback finds the attachment through a static
// (the one made last), so one dust-removal scan runs at a time.
#pragma once

#include "correction/dustremoval/DustRemoval.h"
#include "platform/classlib/LAttachment.h"
#include "platform/files/Files.h"

class CScanner;
class LFileStream;

// The dust-removal library answered a status that leaves the visible file
// unrepaired or damaged: the scan stops rather than deliver it.
constexpr OSErr kErrFilmDustRemoval = -20081;

class CMurlOneAttachment : public LAttachment {
 public:
  using ExecuteProc = UInt8 (*)(const FSSpec*, const tagDUST_IMAGE_INFO*, const FSSpec*,
                                const tagDUST_IMAGE_INFO*, UInt32, const void*, UInt32, const char*,
                                UInt16, UInt16, DustProgressProc);

  explicit CMurlOneAttachment(CScanner* scanner);
  ~CMurlOneAttachment() override;

  // The two passes and the repair: 0 or an error.
  OSErr HandleStartScan();
  // One device pass into file: the device's width and lines, the file's
  // width and lines (a zoom between them when they differ), colour mode,
  // bits per pixel and whether it is the infrared pass.
  OSErr Scan(UInt32 sourceWidth, UInt32 sourceLines, UInt32 targetWidth, UInt32 targetLines,
             UInt32 colorMode, UInt32 bits, UInt8 infrared, const FSSpec& file);
  // Lines of the repaired visible file: 0 or the read error (a short read
  // included).
  OSErr HandleReadScan(UInt32 lines, UInt32 bytesPerLine, UInt8* buffer);

  static UInt8 MurlProgressProc(UInt8 percent);
  UInt8 MurlProgressSelf(UInt8 percent);
  static CMurlOneAttachment* GetCurrentMurlObject() { return sCurMurlObj; }

  // The library's status as the scan takes it: 0, -128 (stopped at the
  // user's request), -108 or the driver's dust-removal error.
  static OSErr MapStatus(UInt8 status);

  // The library entry the attachment calls; tests put a double in its place.
  static ExecuteProc sExecute;

 protected:
  void ExecuteSelf(MessageT message, void* param) override;

 private:
  CScanner* mScanner;
  LFileStream* mStream;
  FSSpec mVisibleFile{};
  UInt32 mProgressBase = 0;
  UInt32 mProgressSpan = 0;
  UInt32 mYieldDeadline = 0;
  bool mYieldedOnce = false;

  static CMurlOneAttachment* sCurMurlObj;
};
