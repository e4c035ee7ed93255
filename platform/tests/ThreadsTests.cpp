#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/Threads.h"

namespace {

std::vector<std::string> gTrace;

struct Worker {
  std::string name;
  int steps;
};

void* Body(void* p) {
  auto* w = static_cast<Worker*>(p);
  for (int i = 0; i < w->steps; ++i) {
    gTrace.push_back(w->name + std::to_string(i));
    YieldToAnyThread();
  }
  return p;
}

ThreadID Make(Worker& w, ThreadOptions options, void** result = nullptr) {
  ThreadID id = kNoThreadID;
  EXPECT_EQ(NewThread(kCooperativeThread, Body, &w, 0, options, result, &id), noErr);
  return id;
}

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { gTrace.clear(); }
};

}  // namespace

TEST_F(ThreadsTest, SuspendedThreadRunsOnlyWhenResumedAndYieldedTo) {
  Worker a{"a", 2};
  ThreadID id = Make(a, kNewSuspend | kCreateIfNeeded);
  ThreadState st;
  ASSERT_EQ(GetThreadState(id, &st), noErr);
  EXPECT_EQ(st, kStoppedThreadState);
  EXPECT_EQ(YieldToThread(id), threadProtocolErr);
  YieldToAnyThread();
  EXPECT_TRUE(gTrace.empty());

  ASSERT_EQ(SetThreadState(id, kReadyThreadState, kNoThreadID), noErr);
  EXPECT_TRUE(gTrace.empty()) << "resuming does not run it";
  YieldToAnyThread();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"a0"}));
  YieldToAnyThread();
  YieldToAnyThread();  // a ends and hands the baton back
  EXPECT_EQ(gTrace, (std::vector<std::string>{"a0", "a1"}));
  EXPECT_EQ(vx::LiveThreadCount(), 0);
}

TEST_F(ThreadsTest, RoundRobinInCreationOrderOneAtATime) {
  Worker a{"a", 2}, b{"b", 2};
  void* ra = nullptr;
  Make(a, 0, &ra);
  Make(b, 0);
  for (int i = 0; i < 100 && vx::LiveThreadCount() > 0; ++i) YieldToAnyThread();
  ASSERT_EQ(vx::LiveThreadCount(), 0) << "the workers did not end";
  // a yields to b, b yields to the application thread, which starts the next round.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"a0", "b0", "a1", "b1"}));
  EXPECT_EQ(ra, &a) << "the entry's result is kept";
}

TEST_F(ThreadsTest, DisposingAWaitingThreadUnwindsItsStack) {
  static bool destroyed;
  destroyed = false;
  struct Guard {
    ~Guard() { destroyed = true; }
  };
  auto body = [](void*) -> void* {
    Guard g;
    for (;;) YieldToAnyThread();
  };
  ThreadID id;
  ASSERT_EQ(NewThread(kCooperativeThread, body, nullptr, 0, 0, nullptr, &id), noErr);
  YieldToThread(id);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(DisposeThread(id, nullptr, false), noErr);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(vx::LiveThreadCount(), 0);
  EXPECT_EQ(DisposeThread(id, nullptr, false), threadNotFoundErr);
}

TEST_F(ThreadsTest, NeverStartedThreadIsDisposedWithoutRunning) {
  Worker a{"a", 1};
  ThreadID id = Make(a, kNewSuspend);
  EXPECT_EQ(DisposeThread(id, nullptr, false), noErr);
  EXPECT_TRUE(gTrace.empty());
}

TEST_F(ThreadsTest, ThreadStoppingItselfWaitsForResume) {
  static ThreadID self;
  auto body = [](void*) -> void* {
    GetCurrentThread(&self);
    gTrace.push_back("before");
    SetThreadState(kCurrentThreadID, kStoppedThreadState, kNoThreadID);
    gTrace.push_back("after");
    return nullptr;
  };
  ThreadID id;
  ASSERT_EQ(NewThread(kCooperativeThread, body, nullptr, 0, 0, nullptr, &id), noErr);
  YieldToAnyThread();
  EXPECT_EQ(self, id);
  YieldToAnyThread();
  EXPECT_EQ(gTrace, (std::vector<std::string>{"before"}));
  SetThreadState(id, kReadyThreadState, kNoThreadID);
  YieldToThread(id);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"before", "after"}));
}

// The application's turn between outside threads (the host's and the
// source's pump thread): one holds it at a time, the holder may take it
// again, and a cooperative thread running inside the holder's turn never
// waits for it.
TEST_F(ThreadsTest, TheApplicationsTurnIsHeldByOneOutsideThreadAtATime) {
  vx::StBaton held;
  {
    vx::StBaton again;  // recursive on the holder
  }
  std::atomic<int> taken{-1};
  std::thread other([&] {
    taken = vx::TryTakeBaton() ? 1 : 0;
    if (taken == 1) vx::GiveBaton();
  });
  other.join();
  EXPECT_EQ(taken, 0);

  static bool workerTook;
  workerTook = false;
  auto body = [](void*) -> void* {
    vx::StBaton inside;  // would deadlock if a worker waited for the turn
    workerTook = vx::TryTakeBaton();
    vx::GiveBaton();
    return nullptr;
  };
  ThreadID id = kNoThreadID;
  ASSERT_EQ(NewThread(kCooperativeThread, body, nullptr, 0, 0, nullptr, &id), noErr);
  ASSERT_EQ(YieldToThread(id), noErr);
  EXPECT_TRUE(workerTook);
}

TEST_F(ThreadsTest, TheTurnGivenBackIsFreeForAnotherThread) {
  { vx::StBaton held; }
  std::atomic<bool> taken{false};
  std::thread other([&] {
    taken = vx::TryTakeBaton();
    if (taken) vx::GiveBaton();
  });
  other.join();
  EXPECT_TRUE(taken);
}
