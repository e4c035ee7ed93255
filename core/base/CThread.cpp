#include "core/base/CThread.h"

#include <exception>
#include <new>

#include "core/base/MemoryBlocks.h"
#include "platform/classlib/LException.h"

TArray<CThread*> CThread::sThreads;
ThreadEntryProcPtr CThread::sEntryProc = nullptr;
ThreadID CThread::sMainThreadID = kNoThreadID;

void* CThread::operator new(std::size_t size) {
  void* p = kNewPtr(UInt32(size));
  if (!p) throw std::bad_alloc();
  return p;
}

void CThread::operator delete(void* p) { kDisposePtr(p); }

void* CThread::Entry(void* object) {
  try {
    static_cast<CThread*>(object)->Run();
  } catch (const std::exception&) {
    // A worker's failure ends the worker, not the host application.
  }
  return nullptr;
}

CThread::CThread(ThreadOptions options, Size stackSize) {
  if (!sEntryProc) sEntryProc = &CThread::Entry;
  OSErr err = NewThread(kCooperativeThread, sEntryProc, this, stackSize, options, nullptr,
                        &mThreadID);
  if (err != noErr) {
    if (sThreads.GetCount() == 0) sEntryProc = nullptr;
    throw LException(err);
  }
  sThreads.AddItem(this);
}

CThread::~CThread() = default;

void CThread::DeleteThread() {
  ThreadID id = mThreadID;
  ThreadID self = kNoThreadID;
  GetCurrentThread(&self);
  sThreads.Remove(this);
  if (sThreads.GetCount() == 0) sEntryProc = nullptr;
  if (id == self) {
    delete this;
    DisposeThread(id, nullptr, false);  // does not return
    return;
  }
  // The thread unwinds first, while the object its frames use still lives. A
  // worker whose body already returned has no thread left to dispose of.
  DisposeThread(id, nullptr, false);
  delete this;
}

void CThread::Suspend() { ThrowIfOSErr_(SetThreadState(mThreadID, kStoppedThreadState, kNoThreadID)); }

void CThread::Resume() { ThrowIfOSErr_(SetThreadState(mThreadID, kReadyThreadState, kNoThreadID)); }

ThreadState CThread::GetState() {
  ThreadState state = kStoppedThreadState;
  ThrowIfOSErr_(GetThreadState(mThreadID, &state));
  return state;
}

void CThread::Yield(CThread* target) {
  if (target) {
    YieldToThread(target->mThreadID);
    return;
  }
  ThreadID self = kNoThreadID;
  GetCurrentThread(&self);
  TArrayIterator<CThread*> it(sThreads);
  CThread* t;
  while (it.Next(t)) {
    if (t->mThreadID == self) continue;
    // A worker whose body has returned is gone from the scheduler: skip it.
    ThreadState state;
    if (GetThreadState(t->mThreadID, &state) != noErr || state == kStoppedThreadState) continue;
    YieldToThread(t->mThreadID);
  }
  ThreadID main = sMainThreadID != kNoThreadID ? sMainThreadID : ThreadID(kApplicationThreadID);
  if (self != main) YieldToThread(main);
}

void CThread::CleanupThreads() {
  while (sThreads.GetCount() > 0) sThreads[1]->DeleteThread();
  sMainThreadID = kNoThreadID;
}

void CThread::SetMainThreadID(ThreadID id) {
  if (id == kNoThreadID) GetCurrentThread(&id);
  sMainThreadID = id;
}
