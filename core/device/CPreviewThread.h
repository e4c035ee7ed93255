// The preview worker: starts the device, reads the preview band by band into
// the preview rows block, stores and renders each band in the preview image
// and announces it at once (message 10000 with the rows); (0, 0) ends the
// preview. Failures it cannot show while messages are silenced go to the
// controller as message 1800.
#pragma once

#include "core/base/CThread.h"

class CScanner;

// Sent with (first row, end row) of the rows now stored; (0, 0) at the end.
constexpr SInt32 kMsgPreviewRows = 10000;
// Posted with (error, 0): show this error to the user.
constexpr SInt32 kMsgShowError = 1800;

class CPreviewThread : public CThread {
 public:
  CPreviewThread(CScanner* scanner, Size stackSize);
  void Run() override;

 private:
  // One preview, from the device start to the end message.
  void RunOnce();
  CScanner* mScanner;
};

// Keeps the host's main thread from running while a worker talks to the
// device. It stops the thread only when it is ready to run, and restores
// only what it changed: on the main thread itself it does nothing.
class StStopMainThread {
 public:
  explicit StStopMainThread(unsigned long threadID);
  ~StStopMainThread();
  StStopMainThread(const StStopMainThread&) = delete;
  StStopMainThread& operator=(const StStopMainThread&) = delete;

 private:
  UInt8 mStoppedHere = 0;
  ThreadState mSavedState = 0;
  ThreadID mThreadID = 0;
};
