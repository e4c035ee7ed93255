#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "datasource/tests/SourceFixture.h"

using namespace dstest;

namespace {

// Another host process using the same source, driven through a pipe: each
// command byte runs one triplet and answers its return and condition codes.
class RemoteHost {
 public:
  enum Command : char { kOpen = 'o', kStatus = 's', kClose = 'c', kVanish = 'x', kQuit = 'q' };

  RemoteHost(DSENTRYPROC entry, bool asAnotherUser = false) {
    int toChild[2], toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(toParent[0]);
      if (asAnotherUser && geteuid() == 0) {
        // Root may signal anyone: the other user's view needs another user.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      }
      Serve(entry, toChild[0], toParent[1]);
    }
    close(toChild[0]);
    close(toParent[1]);
    commands_ = toChild[1];
    answers_ = toParent[0];
  }

  ~RemoteHost() {
    if (pid_ > 0 && !gone_) Do(kQuit);
    close(commands_);
    close(answers_);
    Reap();
  }

  // The triplet's return code and, for status, the condition code.
  std::pair<TW_UINT16, TW_UINT16> Do(Command c) {
    TW_UINT16 answer[2] = {0xFFFF, 0xFFFF};
    if (write(commands_, &c, 1) != 1 || read(answers_, answer, sizeof answer) != sizeof answer)
      ADD_FAILURE() << "the other host did not answer " << c;
    if (c == kVanish || c == kQuit) Reap();
    return {answer[0], answer[1]};
  }

  pid_t pid() const { return pid_; }

 private:
  [[noreturn]] static void Serve(DSENTRYPROC entry, int in, int out) {
    TW_IDENTITY host = HostIdentity();
    TW_IDENTITY source{};
    source.Id = 9;
    for (char c; read(in, &c, 1) == 1;) {
      TW_UINT16 answer[2] = {TWRC_SUCCESS, 0};
      switch (c) {
        case kOpen:
          answer[0] = entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source);
          break;
        case kStatus: {
          TW_STATUS status{0xEEEE, 0};
          answer[0] = entry(&host, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
          answer[1] = status.ConditionCode;
          break;
        }
        case kClose:
          answer[0] = entry(&host, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
          break;
        default:  // vanish without closing, or quit
          if (write(out, answer, sizeof answer) != sizeof answer) _exit(3);
          _exit(0);
      }
      if (write(out, answer, sizeof answer) != sizeof answer) _exit(3);
    }
    _exit(0);
  }

  void Reap() {
    if (pid_ > 0 && !gone_) waitpid(pid_, nullptr, 0);
    gone_ = true;
  }

  pid_t pid_ = -1;
  bool gone_ = false;
  int commands_ = -1;
  int answers_ = -1;
};

class GuardTest : public SourceFixture {
 protected:
  void SetUp() override {
    SourceFixture::SetUp();
    unsetenv("VELLUMIX_TEST_TPM_LOG");  // several processes: nobody records
    UseFramework(VX_TEST_DOMAIN);
    Load();
  }
};

const std::pair<TW_UINT16, TW_UINT16> kSuccess{TWRC_SUCCESS, 0};
const std::pair<TW_UINT16, TW_UINT16> kFailure{TWRC_FAILURE, 0};

}  // namespace

TEST_F(GuardTest, SecondHostIsRefusedWhileTheFirstHoldsTheSource) {
  RemoteHost first(entry), second(entry);
  ASSERT_EQ(first.Do(RemoteHost::kOpen), kSuccess);
  GuardBlock block{};
  ASSERT_TRUE(ReadGuard(&block));
  EXPECT_EQ(block.inUse, 1);
  EXPECT_EQ(block.holder, first.pid());

  EXPECT_EQ(second.Do(RemoteHost::kOpen), kFailure);
  EXPECT_EQ(second.Do(RemoteHost::kStatus),
            (std::pair<TW_UINT16, TW_UINT16>{TWRC_SUCCESS, TWCC_MAXCONNECTIONS}));
  ASSERT_TRUE(ReadGuard(&block));  // the refusal changed nothing
  EXPECT_EQ(block.inUse, 1);
  EXPECT_EQ(block.holder, first.pid());

  ASSERT_EQ(first.Do(RemoteHost::kClose), kSuccess);
  ASSERT_EQ(second.Do(RemoteHost::kOpen), kSuccess);
  ASSERT_TRUE(ReadGuard(&block));
  EXPECT_EQ(block.holder, second.pid());
  ASSERT_EQ(second.Do(RemoteHost::kClose), kSuccess);
  first.Do(RemoteHost::kQuit);
  second.Do(RemoteHost::kQuit);
  EXPECT_FALSE(ReadGuard(nullptr));  // removed with its last user
}

TEST_F(GuardTest, ClaimOfAHostThatEndedIsTakenOver) {
  pid_t gone;
  {
    RemoteHost first(entry);
    ASSERT_EQ(first.Do(RemoteHost::kOpen), kSuccess);
    gone = first.pid();
    first.Do(RemoteHost::kVanish);  // ends without closing the source
  }
  GuardBlock block{};
  ASSERT_TRUE(ReadGuard(&block));
  EXPECT_EQ(block.inUse, 1);
  EXPECT_EQ(block.holder, gone);

  RemoteHost second(entry);
  ASSERT_EQ(second.Do(RemoteHost::kOpen), kSuccess);
  ASSERT_TRUE(ReadGuard(&block));
  EXPECT_EQ(block.holder, second.pid());
  ASSERT_EQ(second.Do(RemoteHost::kClose), kSuccess);
}

// A holder of another user cannot be signalled (EPERM): it still holds the
// source. Process 1 belongs to root, and a test run as root asks as nobody.
TEST_F(GuardTest, HolderOfAnotherUserStillHoldsTheSource) {
  // The other user must reach the copied bundle: every folder above it that
  // keeps others out is opened.
  constexpr fs::perms kReach = fs::perms::others_exec | fs::perms::others_read;
  for (fs::path p = bundle; p.has_relative_path(); p = p.parent_path())
    if ((fs::status(p).permissions() & kReach) != kReach)
      fs::permissions(p, kReach, fs::perm_options::add);
  int id = shmget(GuardKey(), sizeof(GuardBlock), IPC_CREAT | 0666);
  ASSERT_NE(id, -1);
  auto* block = static_cast<GuardBlock*>(shmat(id, nullptr, 0));  // the holder stays attached
  ASSERT_NE(block, reinterpret_cast<GuardBlock*>(-1));
  *block = GuardBlock{1, {0, 0, 0}, 1};

  {
    RemoteHost other(entry, /*asAnotherUser=*/true);
    EXPECT_EQ(other.Do(RemoteHost::kOpen), kFailure);
    EXPECT_EQ(other.Do(RemoteHost::kStatus),
              (std::pair<TW_UINT16, TW_UINT16>{TWRC_SUCCESS, TWCC_MAXCONNECTIONS}));
  }
  EXPECT_EQ(block->inUse, 1);
  EXPECT_EQ(block->holder, 1);
  shmdt(block);
}

// The host shows no alert for a refusal, so the source says on the standard
// error stream why it did not open and what to do.
TEST_F(GuardTest, ARefusedOpeningTellsWhy) {
  int id = shmget(GuardKey(), sizeof(GuardBlock), IPC_CREAT | 0666);
  ASSERT_NE(id, -1);
  auto* block = static_cast<GuardBlock*>(shmat(id, nullptr, 0));
  ASSERT_NE(block, reinterpret_cast<GuardBlock*>(-1));
  *block = GuardBlock{1, {0, 0, 0}, 1};  // process 1 lives as long as the machine

  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenDs(), TWRC_FAILURE);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Status(), TWCC_MAXCONNECTIONS);
  EXPECT_NE(told.find("in use by another application"), std::string::npos) << told;
  EXPECT_NE(told.find("then try again"), std::string::npos) << told;
  shmdt(block);
}
