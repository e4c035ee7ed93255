// One baton, passed under one mutex: a thread runs only while `current`
// names it. Every switch sets `current`, wakes the thread it names alone
// (a wake of every waiter would cost each of them a trip through the
// kernel at every switch) and waits until it comes back. The wake goes out
// with the mutex let go: a thread woken while the mutex is held blocks on it
// at once, and the switch goes through the kernel twice.

#include "platform/threads/Threads.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct ThreadRec {
  ThreadID id = 0;
  ThreadState state = kReadyThreadState;
  ThreadEntryProcPtr entry = nullptr;
  void* param = nullptr;
  void** result = nullptr;
  pthread_t os{};
  bool started = false;
  bool disposedByOther = false;
  bool disposingSelf = false;
  ThreadID returnTo = kApplicationThreadID;
  // Only this thread waits on it; shared, so that a switch may still wake
  // it after letting go of the mutex, when the thread may have ended.
  std::shared_ptr<std::condition_variable> wake = std::make_shared<std::condition_variable>();
};

struct Scheduler {
  std::mutex m;
  std::condition_variable applicationWake;  // the application's turn
  ThreadID current = kApplicationThreadID;
  ThreadID nextId = kApplicationThreadID + 1;
  std::vector<ThreadID> order{kApplicationThreadID};  // creation order
  std::map<ThreadID, ThreadRec*> threads;             // workers only
};

// The application's turn (Threads.h), never destroyed, like the scheduler.
std::recursive_mutex& Turn() {
  static auto* turn = new std::recursive_mutex;
  return *turn;
}

Scheduler& S() {
  static Scheduler* s = new Scheduler;  // threads may outlive static destruction
  return *s;
}

thread_local ThreadID tSelf = kNoThreadID;

ThreadID Self() { return tSelf == kNoThreadID ? kApplicationThreadID : tSelf; }

ThreadRec* Find(Scheduler& s, ThreadID id) {
  auto it = s.threads.find(id);
  return it == s.threads.end() ? nullptr : it->second;
}

bool IsReady(Scheduler& s, ThreadID id) {
  if (id == kApplicationThreadID) return true;
  ThreadRec* r = Find(s, id);
  return r && r->state == kReadyThreadState && !r->disposedByOther;
}

ThreadID NextReady(Scheduler& s, ThreadID after) {
  auto pos = std::find(s.order.begin(), s.order.end(), after);
  size_t start = pos == s.order.end() ? 0 : size_t(pos - s.order.begin()) + 1;
  for (size_t i = 0; i < s.order.size(); ++i) {
    ThreadID id = s.order[(start + i) % s.order.size()];
    if (id != after && IsReady(s, id)) return id;
  }
  return kNoThreadID;
}

// Wakes the thread `id` names, so that it sees whether the baton is its.
// More than one host thread may wait as the application.
void Wake(Scheduler& s, ThreadID id) {
  if (id == kApplicationThreadID) {
    s.applicationWake.notify_all();
  } else if (ThreadRec* r = Find(s, id)) {
    r->wake->notify_one();
  }
}

// Gives the baton to `to` and blocks until it comes back to `self`.
// Returns false when `self` is being disposed of meanwhile.
bool SwitchTo(Scheduler& s, std::unique_lock<std::mutex>& lk, ThreadID self, ThreadID to) {
  ThreadRec* target = Find(s, to);
  if (target) target->returnTo = self;
  s.current = to;
  const std::shared_ptr<std::condition_variable> targetWake = target ? target->wake : nullptr;
  lk.unlock();
  if (targetWake) {
    targetWake->notify_one();
  } else if (to == kApplicationThreadID) {
    s.applicationWake.notify_all();
  }
  lk.lock();
  ThreadRec* me = Find(s, self);
  std::condition_variable& wake = me ? *me->wake : s.applicationWake;
  wake.wait(lk, [&] { return s.current == self || (me && me->disposedByOther); });
  return !(me && me->disposedByOther);
}

void Unwind(std::unique_lock<std::mutex>& lk) {
  lk.unlock();
  if (std::uncaught_exceptions() == 0) throw vx::ThreadDisposed{};
}

void* ThreadMain(void* arg) {
  auto* rec = static_cast<ThreadRec*>(arg);
  Scheduler& s = S();
  tSelf = rec->id;
  {
    std::unique_lock<std::mutex> lk(s.m);
    rec->wake->wait(lk, [&] { return s.current == rec->id || rec->disposedByOther; });
    rec->started = !rec->disposedByOther;
  }
  if (rec->started) {
    try {
      void* r = rec->entry(rec->param);
      if (rec->result) *rec->result = r;
    } catch (const vx::ThreadDisposed&) {
    }
  }
  std::unique_lock<std::mutex> lk(s.m);
  s.threads.erase(rec->id);
  s.order.erase(std::find(s.order.begin(), s.order.end(), rec->id));
  bool joined = rec->disposedByOther;
  if (!joined) {
    // The thread ended by itself: the baton returns to whoever ran it.
    s.current = IsReady(s, rec->returnTo) ? rec->returnTo : kApplicationThreadID;
    pthread_detach(pthread_self());
  }
  delete rec;
  if (!joined) Wake(s, s.current);
  return nullptr;
}

}  // namespace

OSErr NewThread(ThreadStyle style, ThreadEntryProcPtr entry, void* param, Size stackSize,
                ThreadOptions options, void** threadResult, ThreadID* threadMade) {
  if (threadMade) *threadMade = kNoThreadID;
  if (style != kCooperativeThread || !entry) return paramErr;
  Scheduler& s = S();
  auto* rec = new ThreadRec;
  rec->entry = entry;
  rec->param = param;
  rec->result = threadResult;
  rec->state = (options & kNewSuspend) ? kStoppedThreadState : kReadyThreadState;
  std::unique_lock<std::mutex> lk(s.m);
  rec->id = s.nextId++;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Real stacks are cheap address space; instrumented builds need more than
  // the sizes the workers ask for.
  size_t minimum = size_t(4) << 20;
  pthread_attr_setstacksize(&attr, std::max(size_t(stackSize > 0 ? stackSize : 0), minimum));
  int rc = pthread_create(&rec->os, &attr, ThreadMain, rec);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete rec;
    return memFullErr;
  }
  s.threads[rec->id] = rec;
  s.order.push_back(rec->id);
  if (threadMade) *threadMade = rec->id;
  return noErr;
}

OSErr YieldToThread(ThreadID target) {
  Scheduler& s = S();
  std::unique_lock<std::mutex> lk(s.m);
  ThreadID self = Self();
  if (target == kCurrentThreadID) target = self;
  if (target != kApplicationThreadID && !Find(s, target)) return threadNotFoundErr;
  if (target == self || !IsReady(s, target)) return threadProtocolErr;
  if (!SwitchTo(s, lk, self, target)) Unwind(lk);
  return noErr;
}

OSErr YieldToAnyThread() {
  Scheduler& s = S();
  std::unique_lock<std::mutex> lk(s.m);
  ThreadID self = Self();
  ThreadID next = NextReady(s, self);
  if (next == kNoThreadID) return noErr;
  if (!SwitchTo(s, lk, self, next)) Unwind(lk);
  return noErr;
}

OSErr GetCurrentThread(ThreadID* current) {
  if (current) *current = Self();
  return noErr;
}

OSErr GetThreadState(ThreadID thread, ThreadState* state) {
  Scheduler& s = S();
  std::unique_lock<std::mutex> lk(s.m);
  ThreadID self = Self();
  if (thread == kCurrentThreadID) thread = self;
  if (thread == self) {
    *state = kRunningThreadState;
    return noErr;
  }
  if (thread == kApplicationThreadID) {
    *state = kReadyThreadState;
    return noErr;
  }
  ThreadRec* r = Find(s, thread);
  if (!r) return threadNotFoundErr;
  *state = r->state;
  return noErr;
}

OSErr SetThreadState(ThreadID thread, ThreadState newState, ThreadID suggested) {
  Scheduler& s = S();
  std::unique_lock<std::mutex> lk(s.m);
  ThreadID self = Self();
  if (thread == kCurrentThreadID) thread = self;
  if (newState != kReadyThreadState && newState != kStoppedThreadState) return paramErr;
  if (thread == kApplicationThreadID) {
    return newState == kReadyThreadState ? OSErr(noErr) : OSErr(threadProtocolErr);
  }
  ThreadRec* r = Find(s, thread);
  if (!r) return threadNotFoundErr;
  r->state = newState;
  if (thread == self && newState == kStoppedThreadState) {
    ThreadID next =
        (suggested != kNoThreadID && IsReady(s, suggested)) ? suggested : NextReady(s, self);
    if (next == kNoThreadID) next = kApplicationThreadID;
    if (!SwitchTo(s, lk, self, next)) Unwind(lk);
  }
  return noErr;
}

OSErr DisposeThread(ThreadID thread, void* threadResult, Boolean /*recycleThread*/) {
  Scheduler& s = S();
  std::unique_lock<std::mutex> lk(s.m);
  ThreadID self = Self();
  if (thread == kCurrentThreadID) thread = self;
  if (thread == kApplicationThreadID) return threadProtocolErr;
  ThreadRec* r = Find(s, thread);
  if (!r) return threadNotFoundErr;
  if (thread == self) {
    if (r->result) *r->result = threadResult;
    r->result = nullptr;
    lk.unlock();
    throw vx::ThreadDisposed{};
  }
  r->disposedByOther = true;
  pthread_t os = r->os;
  r->wake->notify_one();
  lk.unlock();
  // The disposed thread unwinds alone while this one waits for it.
  pthread_join(os, nullptr);
  return noErr;
}

namespace vx {

void TakeBaton() {
  if (tSelf == kNoThreadID) Turn().lock();
}

bool TryTakeBaton() { return tSelf != kNoThreadID || Turn().try_lock(); }

void GiveBaton() {
  if (tSelf == kNoThreadID) Turn().unlock();
}

int LiveThreadCount() {
  Scheduler& s = S();
  std::lock_guard<std::mutex> g(s.m);
  return int(s.threads.size());
}

int ReadyThreadCount() {
  Scheduler& s = S();
  std::lock_guard<std::mutex> g(s.m);
  return int(std::count_if(s.threads.begin(), s.threads.end(), [](const auto& t) {
    return t.second->state != kStoppedThreadState && !t.second->disposedByOther;
  }));
}

}  // namespace vx
