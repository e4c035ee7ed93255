/*
 * Runs one preview each time the thread is resumed: it starts the device, reads bands into the
 * scanner's preview block, passes them to the image for processing and announces each finished
 * band by a message. The scanner's error is the shared stop signal: other threads set it, the loop
 * tests it after yielding, and the thread writes its own failures there. StStopMainThread keeps
 * the main thread from being scheduled during device work.
 */
#include "core/device/CPreviewThread.h"

#include <algorithm>

#include "core/base/BundleResources.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "platform/time/Ticks.h"

namespace {

constexpr UInt32 kYieldTicks = 30;
constexpr OSErr kNoPreviewImage = paramErr;

void Post(SInt32 message, unsigned long p1) {
  if (CMessageSender* sender = CMessageSender::GetCurrentSender())
    sender->PostMessage(nullptr, message, p1, 0, 0);
}

void Send(SInt32 message, unsigned long p1, unsigned long p2) {
  if (CMessageSender* sender = CMessageSender::GetCurrentSender())
    sender->SendMessage(nullptr, message, p1, p2);
}

}  // namespace

// A thread ID of 0 stands for the application's main thread.
StStopMainThread::StStopMainThread(unsigned long threadID)
    : mThreadID(threadID == 0 ? ThreadID(kApplicationThreadID) : ThreadID(threadID)) {
  ThreadState state = kStoppedThreadState;
  // Only a ready thread is stopped. Inside another guard it is already stopped, so the inner guard
  // leaves it alone and the outer one restores it.
  if (GetThreadState(mThreadID, &state) == noErr && state == kReadyThreadState) {
    mSavedState = state;
    if (SetThreadState(mThreadID, kStoppedThreadState, kNoThreadID) == noErr) mStoppedHere = 1;
  }
}

StStopMainThread::~StStopMainThread() {
  if (mStoppedHere) SetThreadState(mThreadID, mSavedState, kNoThreadID);
}

CPreviewThread::CPreviewThread(CScanner* scanner, Size stackSize)
    : CThread(kNewSuspend | kCreateIfNeeded, stackSize), mScanner(scanner) {}

void CPreviewThread::Run() {
  for (;;) {
    RunOnce();
    // After one preview the thread sleeps here; resuming it starts the next round.
    Suspend();
  }
}

void CPreviewThread::RunOnce() {
  StCurResAndSetVXResFile resources;
  mScanner->ClearScanError();
  CImage* image = nullptr;
  mScanner->GetPreviewImage(&image);

  OSErr error = noErr;
  {
    StDisableErr silent;
    StStopMainThread stop(CThread::GetMainThreadID());
    // A missing image is turned into an error before the device is touched.
    error = image ? mScanner->StartPreview(image->GetImageClass() != 2) : kNoPreviewImage;
  }
  if (error != noErr) Post(kMsgShowError, UInt32(SInt32(error)));

  if (error == noErr) {
    SScanInfo info;
    mScanner->GetScanInfo(&info);
    const UInt32 rowsPerRead = std::max<UInt32>(mScanner->GetBandPixel(true), 1);
    const UInt32 bytesPerLine = info.bytesPerLine;
    UInt32 linesLeft = UInt32(info.height);
    // The typed null picks the overload that returns the block.
    UInt8* block = mScanner->GetPreviewImage(static_cast<SInt16*>(nullptr));
    // The device's rows must fit the block the output size gave.
    if (UInt64(bytesPerLine) * linesLeft > mScanner->GetPreviewRowsBytes()) error = memFullErr;

    const UInt32 start = TickCount();
    while (TickCount() == start) CThread::Yield();
    UInt32 deadline = 0;
    UInt32 stored = 0;
    while (error == noErr && linesLeft > 0) {
      if (TickCount() > deadline) {
        CThread::Yield();
        deadline = TickCount() + kYieldTicks;
      }
      error = mScanner->GetScanError();
      if (error == noErr) {
        StStopMainThread stop(CThread::GetMainThreadID());
        const UInt32 n = std::min(linesLeft, rowsPerRead);
        // Bands lie one behind the other: with 16 rows stored, the next band starts 16 *
        // bytesPerLine bytes into the block.
        error = mScanner->ContinueScan(SInt32(n), block + std::size_t(stored) * bytesPerLine);
        if (error == noErr) {
          linesLeft -= n;
          const UInt32 first = stored, end = stored + n;
          // The end row is exclusive: a first band of 16 rows is 0 to 16.
          error = image->SetRawData(long(first), long(end), block);
          if (error == noErr) error = image->ImageProcessing(long(first), long(end), 0, 1);
          if (error == noErr) {
            // The rows are counted only after processing, and before the message, so its receiver
            // finds them in the count.
            stored = end;
            mScanner->AddPreviewRows(n);
            if (linesLeft == 0) mScanner->FinishScan();
            Send(kMsgPreviewRows, first, end);
          } else {
            ShowMessage(error);
          }
        }
      }
      // Ends the loop as well, as its condition tests the same error.
      if (error != noErr) mScanner->SetScanError(error);
    }
  }

  mScanner->SetScanError(error);
  // Reached on every path, also when the start failed; after a complete preview the scan was
  // already finished with its last band.
  mScanner->FinishScan();
  // An empty range tells the receiver that no more rows follow, after success and failure alike.
  Send(kMsgPreviewRows, 0, 0);
}
