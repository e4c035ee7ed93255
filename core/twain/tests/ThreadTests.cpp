/*
 * Checks the cooperative threads from the main thread: each Worker writes its name to gLog once a
 * turn and yields, so the log shows who ran and in what order. A Worker is made suspended and runs
 * after a Resume and a yield of the main thread. The fixture empties the log and names the main
 * thread first, and its cleanup takes away the workers the tests leave.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/CThread.h"

namespace {

std::vector<std::string> gLog;

class Worker : public CThread {
 public:
  Worker(std::string name, int rounds)
      : CThread(kNewSuspend | kCreateIfNeeded, 0x10000), name_(std::move(name)), rounds_(rounds) {}
  void Run() override {
    for (int i = 0; i < rounds_; ++i) {
      gLog.push_back(name_);
      CThread::Yield();
    }
    for (;;) CThread::Yield();  // workers stay until deleted
  }

 private:
  std::string name_;
  int rounds_;
};

class CThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    CThread::SetMainThreadID();
  }
  void TearDown() override { CThread::CleanupThreads(); }
};

}  // namespace

TEST_F(CThreadTest, CreatedSuspendedAndRunOnlyAfterResume) {
  auto* a = new Worker("a", 3);
  EXPECT_EQ(a->GetState(), kStoppedThreadState);
  CThread::Yield();
  EXPECT_TRUE(gLog.empty());
  a->Resume();
  EXPECT_TRUE(gLog.empty());
  CThread::Yield();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a"}));
}

TEST_F(CThreadTest, StoppedThreadIsSkippedAndEveryReadyOneRunsOnce) {
  auto* a = new Worker("a", 5);
  auto* b = new Worker("b", 5);
  auto* c = new Worker("c", 5);
  a->Resume();
  b->Resume();
  c->Resume();
  // b was ready already; suspending it before the yield must still keep it out of the round.
  b->Suspend();
  CThread::Yield();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a", "c"}));
  b->Resume();
  gLog.clear();
  CThread::Yield();
  EXPECT_EQ(gLog, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CThreadTest, WorkerYieldWithNobodyElseReadyReturnsToMain) {
  auto* a = new Worker("a", 2);
  a->Resume();
  // a has a second round left, so one entry shows that its yield came back here.
  CThread::Yield(a);  // a runs once and hands back to the main thread
  EXPECT_EQ(gLog, (std::vector<std::string>{"a"}));
}

TEST_F(CThreadTest, CleanupEmptiesTheListAndResetsTheMainThread) {
  new Worker("a", 1);
  (new Worker("b", 1))->Resume();
  CThread::Yield();
  EXPECT_NE(CThread::GetEntryProc(), nullptr);
  CThread::CleanupThreads();
  EXPECT_EQ(CThread::GetThreads().GetCount(), 0);
  EXPECT_EQ(CThread::GetEntryProc(), nullptr);
  EXPECT_EQ(CThread::GetMainThreadID(), kNoThreadID);
  EXPECT_EQ(vx::LiveThreadCount(), 0);
  new Worker("c", 1);
  EXPECT_NE(CThread::GetEntryProc(), nullptr);
}
