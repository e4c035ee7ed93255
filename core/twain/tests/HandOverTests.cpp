#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/twain/ButtonManagerHandOver.h"
#include "core/twain/CIop.h"
#include "platform/appleevents/AppleEvents.h"
#include "platform/time/Ticks.h"

namespace fs = std::filesystem;

namespace {

// A running button manager as the process lookup sees it: a copy of sleep
// inside "NAME.app" of type "APPL" and creator "QLB%".
class RunningManager {
 public:
  explicit RunningManager(const std::string& name) {
    fs::path app = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "apps" / (name + ".app");
    fs::create_directories(app / "Contents/MacOS");
    std::ofstream(app / "Contents/Info") << "identifier = com.test.buttons\nexecutable = agent\n"
                                         << "type = APPL\nsignature = QLB%\n";
    fs::path exe = app / "Contents/MacOS/agent";
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    pid_ = fork();
    if (pid_ == 0) {
      execl(exe.c_str(), "agent", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    for (int i = 0; i < 500 && fs::read_symlink(link).string() != exe.string(); ++i) usleep(10000);
  }
  ~RunningManager() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// The button manager's receiving end: records every event, answers those
// that want an answer (unless it is told to stay silent).
class Peer {
 public:
  Peer(const std::string& name, bool answers) : answers_(answers) {
    EXPECT_EQ(listener_.Open(name), noErr);
    if (answers_) thread_ = std::thread([this] { Serve(); });
  }
  ~Peer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // Waits (real time) for events sent without waiting for an answer.
  std::vector<std::string> EventsAfter(size_t count) {
    for (int i = 0; i < 200 && Events().size() < count; ++i) usleep(5000);
    return Events();
  }

 private:
  void Serve() {
    while (!stop_) {
      vx::AppleEventListener::Event e;
      if (listener_.Receive(20, &e) != noErr) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(FourCC(e.eventClass) + "/" + FourCC(e.eventID) + (e.wantsReply ? "?" : ""));
      }
      listener_.Reply(true);
    }
  }
  static std::string FourCC(OSType c) {
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
  }

  vx::AppleEventListener listener_;
  bool answers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class TestIop : public CIop {
 public:
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override { CIop::SetUICloseFlag(0); }
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  TestIop iop;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(HandOverTest, BothButtonManagersAreToldAndTheClosedWindowChangesTheClosingEvent) {
  RunningManager first("PanelKeyAgent"), second("PanelKeyAgent Model 2");
  Peer one("PanelKeyAgent", true), two("PanelKeyAgent Model 2", true);
  {
    UInt8 ok = 0;
    StBMInit guard(&ok);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(guard.IsConnected());
    EXPECT_EQ(one.Events(), (Events{"QVX%/VXOp?"}));
    EXPECT_EQ(two.Events(), (Events{"QVX%/VXOp?"}));
    CIop::SetUICloseFlag(1);  // the user closes the main window
  }
  EXPECT_EQ(one.EventsAfter(2), (Events{"QVX%/VXOp?", "QVX%/VXcl"}));
  EXPECT_EQ(two.EventsAfter(2), (Events{"QVX%/VXOp?", "QVX%/VXcl"}));
  {
    StBMInit guard;  // "VXOp" clears the choice again
    EXPECT_EQ(CIop::sUICloseFlag, 0);
  }
  EXPECT_EQ(one.EventsAfter(4), (Events{"QVX%/VXOp?", "QVX%/VXcl", "QVX%/VXOp?", "QVX%/VXCl"}));
}

TEST_F(HandOverTest, AButtonManagerThatNeverAnswersCostsTheTimeOutAndFailsTheHandOver) {
  RunningManager running("PanelKeyAgent");
  Peer silent("PanelKeyAgent", false);
  const UInt32 start = vx::PeekTickCount();
  UInt8 ok = 1;
  {
    StBMInit guard(&ok);
    EXPECT_FALSE(guard.IsConnected());
  }
  EXPECT_EQ(ok, 0);
  const UInt32 spent = vx::PeekTickCount() - start;
  EXPECT_GE(spent, kBMOpenTimeoutTicks);
  EXPECT_LT(spent, kBMOpenTimeoutTicks + 60);
}

TEST_F(HandOverTest, NoListeningButtonManagerIsNotAnError) {
  {
    UInt8 ok = 0;
    StBMInit guard(&ok);  // none runs
    EXPECT_EQ(ok, 1);
  }
  RunningManager running("PanelKeyAgent");  // runs, but does not listen
  UInt8 ok = 0;
  StBMInit guard(&ok);
  EXPECT_EQ(ok, 1);
}

TEST(AppleEvents, NamesStayInTheirFolderAndOnlyTheUsersOwnFolderServes) {
  Boolean reply = false;
  EXPECT_EQ(vx::SendAppleEvent("../x", kBMEventClass, kBMOpenEvent, true, 10, &reply), paramErr);
  EXPECT_EQ(vx::SendAppleEvent("", kBMEventClass, kBMOpenEvent, true, 10, &reply), paramErr);
  EXPECT_EQ(vx::SendAppleEvent("Nobody", kBMEventClass, kBMOpenEvent, true, 10, &reply), connectionInvalid);
  vx::AppleEventListener listener;
  EXPECT_EQ(listener.Open("a/b"), paramErr);
  ASSERT_EQ(listener.Open("Somebody"), noErr);
  const std::string folder = vx::AppleEventFolder(false);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // A folder others may enter is closed again.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(vx::AppleEventFolder(false), folder);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}
