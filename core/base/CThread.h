// Base of every worker thread (preview, final scan, sound, multi-crop,
// thumbnails): a cooperative thread that runs only when another thread
// yields to it. All live workers are listed so that idle time can give each
// a turn and the controller can end them all.
#pragma once

#include <cstddef>

#include "platform/MacTypes.h"
#include "platform/classlib/TArray.h"
#include "platform/threads/Threads.h"

class CThread {
 public:
  // Creates the thread (options 5 = suspended, create if needed); throws
  // LException with the scheduler's error.
  CThread(ThreadOptions options, Size stackSize);

  virtual void DeleteThread();
  virtual void Suspend();
  virtual void Resume();
  virtual ThreadState GetState();  // 0 ready, 1 stopped, 2 running
  virtual ~CThread();
  virtual void Run() = 0;

  ThreadID GetThreadID() const { return mThreadID; }

  // With a target: run it and come back. Without: give every other listed
  // thread that is not stopped a turn, then return to the main thread.
  static void Yield(CThread* target = nullptr);
  static void CleanupThreads();
  static void SetMainThreadID(ThreadID id = 0);
  static ThreadID GetMainThreadID() { return sMainThreadID; }
  static TArray<CThread*>& GetThreads() { return sThreads; }
  static ThreadEntryProcPtr GetEntryProc() { return sEntryProc; }

  // Worker objects start zero-filled, from the framework's block allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

 protected:
  ThreadID mThreadID = kNoThreadID;

 private:
  static void* Entry(void* object);
  static TArray<CThread*> sThreads;
  static ThreadEntryProcPtr sEntryProc;
  static ThreadID sMainThreadID;
};
