// Cooperative threads.
//
// Each thread is a real thread, but exactly one of them runs at a time: the
// one holding the baton. A thread gives the baton away only at a yield (or by
// stopping itself, or by ending), so code between yields runs alone and
// shared state needs no locks. Scheduling is deterministic: with no target,
// the baton goes to the next ready thread in creation order after the
// caller, the application thread counting as the first.
//
// The application thread is the host's thread that first calls into this
// layer. Threads are created suspended or ready; a new thread does not run
// until something yields to it.
#pragma once

#include "platform/MacTypes.h"

using ThreadID = unsigned long;
using ThreadState = UInt16;
using ThreadStyle = UInt32;
using ThreadOptions = UInt32;
using ThreadEntryProcPtr = void* (*)(void* threadParam);

enum : ThreadID { kNoThreadID = 0, kCurrentThreadID = 1, kApplicationThreadID = 2 };
enum : ThreadState { kReadyThreadState = 0, kStoppedThreadState = 1, kRunningThreadState = 2 };
enum : ThreadStyle { kCooperativeThread = 1 };
enum : ThreadOptions {
  kNewSuspend = 1 << 0,
  kUsePremadeThread = 1 << 1,
  kCreateIfNeeded = 1 << 2,
  kFPUNotNeeded = 1 << 3,
  kExactMatchThread = 1 << 4,
};

// Creates a thread that will call entry(param). With kNewSuspend it is
// stopped, else ready. threadResult (optional) receives entry's result when it
// returns. Errors: paramErr for a bad style or entry, memFullErr when no
// thread can be made.
OSErr NewThread(ThreadStyle style, ThreadEntryProcPtr entry, void* param, Size stackSize,
                ThreadOptions options, void** threadResult, ThreadID* threadMade);

// Runs the target thread now; returns when the baton comes back to the
// caller. threadProtocolErr when the target is stopped or is the caller,
// threadNotFoundErr when it does not exist.
OSErr YieldToThread(ThreadID target);

// Passes the baton to the next ready thread (creation order, wrapping); returns
// at once when no other thread is ready.
OSErr YieldToAnyThread();

OSErr GetCurrentThread(ThreadID* current);
OSErr GetThreadState(ThreadID thread, ThreadState* state);

// Makes a thread ready or stopped. A thread that stops itself gives the baton
// to suggested (when ready) or to the next ready thread, and waits until it is
// made ready and yielded to again.
OSErr SetThreadState(ThreadID thread, ThreadState newState, ThreadID suggested);

// Ends a thread. Disposing of another thread unwinds it at the yield where it
// waits (its destructors run) before this call returns; a thread that never
// ran never calls its entry. A thread disposing of itself does not return.
OSErr DisposeThread(ThreadID thread, void* threadResult, Boolean recycleThread);

namespace vx {

// The application's turn. The host's thread inside the source and the
// source's own pump thread are both the application thread to the
// scheduler, so they take turns: a triplet, or one pump pass, holds it from
// start to end. Recursive on one thread. A cooperative thread never takes
// it: it runs only inside the turn of the thread that yielded to it.
void TakeBaton();
// Takes it only if no other thread holds it; true when taken.
bool TryTakeBaton();
void GiveBaton();

class StBaton {
 public:
  StBaton() { TakeBaton(); }
  ~StBaton() { GiveBaton(); }
  StBaton(const StBaton&) = delete;
  StBaton& operator=(const StBaton&) = delete;
};

// Thrown inside a thread that is being disposed of while it waits for the
// baton; it unwinds that thread's stack. Code must let it pass.
struct ThreadDisposed {};

// Number of cooperative threads other than the application thread.
int LiveThreadCount();

// Of those, the threads that are not suspended: a worker kept suspended
// until its next job (a window's sound or scan worker) has nothing to do.
int ReadyThreadCount();

}  // namespace vx
