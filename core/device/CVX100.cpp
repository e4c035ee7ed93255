#include "core/device/CVX100.h"

#include <cstring>

#include "core/base/ShowMessage.h"
#include "core/device/CMurlOneAttachment.h"
#include "core/device/CScanThread.h"
#include "platform/classlib/LException.h"
#include "platform/time/Ticks.h"

namespace {

constexpr int kMaskingWords = 27;

}  // namespace

CVX100::CVX100() = default;

CVX100::~CVX100() = default;

// The device, then the film dust-removal attachment on the final-scan
// thread, which owns it (once, however often the scanner is initialised).
OSErr CVX100::Initialize() {
  if (OSErr err = CDevScanner::Initialize()) return err;
  CScanThread* thread = GetScanThread();
  if (!thread) return noErr;
  TArrayIterator<LAttachment*> it(thread->GetAttachmentsList());
  LAttachment* attachment = nullptr;
  while (it.Next(attachment))
    if (dynamic_cast<CMurlOneAttachment*>(attachment)) return noErr;
  thread->AddAttachment(new CMurlOneAttachment(this));
  return noErr;
}

OSErr CVX100::PrepareScan(bool preview) {
  try {
    PrepareDevice(false, 0, preview);
    return GetScanError();
  } catch (const std::exception& e) {
    const auto* l = dynamic_cast<const LException*>(&e);
    const OSErr code = OSErr(l ? l->GetErrorCode() : memFullErr);
    FinishScan();
    ShowMessage(code);
    SetScanError(code);
    return GetScanError();
  }
}

// An infrared pass keeps the read-start time of the visible pass before it.
OSErr CVX100::StartScan() {
  const OSErr result = CDevScanner::StartScan();
  if (!mScanInfo.infrared) ResetStartTrest();
  return result;
}

OSErr CVX100::ReadScan(SInt32 lines, UInt8* buffer) {
  if (mReadStart == 0) mReadStart = TickCount();
  return CDevScanner::ReadScan(lines, buffer);
}

void CVX100::MakeScanParam(SCANPARAMETER& param) {
  CDevScanner::MakeScanParam(param);
  param.continuous = 0;
}

// The three linear terms of each row of nine coefficients, high byte first.
void CVX100::MakeMaskParam(UInt16* table) {
  std::memset(table, 0, kMaskingWords * sizeof(UInt16));
  const bool infraredPass = mScanInfo.film && mScanInfo.infrared;
  for (int i = 0; i < 9; ++i) {
    UInt16 value = 2730;
    if (!infraredPass) value = mDownloadMasking ? mDownloadMasking[(i / 3) * 9 + i % 3] : 0;
    auto* bytes = reinterpret_cast<UInt8*>(&table[i]);
    bytes[0] = UInt8(value >> 8);
    bytes[1] = UInt8(value);
  }
}

OSErr CVX100::ExamineFilmRotate(CImage*) { return 3; }
