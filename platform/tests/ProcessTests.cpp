/*
 * Checks the Process Manager calls against real processes: the test's own and children it forks,
 * kills and reaps. Serial numbers come from GetCurrentProcess, from a process id, or from a walk
 * with GetNextProcess, and are then compared or looked up. The front process and the system
 * version are settings shared by the whole test process, so tests that change them also undo the
 * change. Walk checks allow for unrelated processes starting and ending meanwhile.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "platform/process/Processes.h"

namespace {

// Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
// returns one. After a failure the caller gets whatever the call left in psn.
ProcessSerialNumber Current() {
  ProcessSerialNumber psn{};
  EXPECT_EQ(GetCurrentProcess(&psn), noErr);
  return psn;
}

// False means either different processes or a failed call; pass err to tell the two apart.
bool Same(const ProcessSerialNumber& a, const ProcessSerialNumber& b, OSErr* err = nullptr) {
  Boolean same = false;
  OSErr e = SameProcess(&a, &b, &same);
  if (err) *err = e;
  return e == noErr && same;
}

}  // namespace

TEST(Processes, OwnProcessIsInFrontUntilATestNamesAnother) {
  ProcessSerialNumber me = Current();
  ProcessSerialNumber front{};
  ASSERT_EQ(GetFrontProcess(&front), noErr);
  EXPECT_TRUE(Same(me, front));
  EXPECT_TRUE(Same(me, ProcessSerialNumber{0, kCurrentProcess}));

  // Process 1 serves as a running process other than the test itself.
  ProcessSerialNumber init = vx::ProcessSerialNumberOf(1);
  vx::SetFrontProcess(&init);
  ASSERT_EQ(GetFrontProcess(&front), noErr);
  EXPECT_FALSE(Same(me, front));
  // Null withdraws the named process, so the test's own is in front again for whatever runs next.
  vx::SetFrontProcess(nullptr);
  ASSERT_EQ(GetFrontProcess(&front), noErr);
  EXPECT_TRUE(Same(me, front));
}

TEST(Processes, SameProcessTellsProcessesApartAndRefusesEndedOnes) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must never return into the test framework: it sleeps until killed, and _exit would
  // end it without running the parent's exit handlers.
  if (child == 0) {
    pause();
    _exit(0);
  }
  ProcessSerialNumber other = vx::ProcessSerialNumberOf(child);
  OSErr err = noErr;
  EXPECT_FALSE(Same(Current(), other, &err));
  EXPECT_EQ(err, noErr);
  EXPECT_TRUE(Same(other, other));

  kill(child, SIGKILL);
  // Reaping matters: until then a killed child lingers as a zombie and its process id still
  // exists.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(Same(other, other, &err));
  EXPECT_EQ(err, procNotFound);
  EXPECT_FALSE(Same(Current(), ProcessSerialNumber{0, kNoProcess}, &err));
  EXPECT_EQ(err, procNotFound);
  Boolean same;
  EXPECT_EQ(SameProcess(nullptr, &other, &same), paramErr);
}

TEST(Processes, SystemVersionIsASetting) {
  SInt32 v = 0;
  // Cleared first, so that a value inherited from the shell cannot hide the default.
  unsetenv("VELLUMIX_SYSTEM_VERSION");
  ASSERT_EQ(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 0x1040);
  setenv("VELLUMIX_SYSTEM_VERSION", "0x1028", 1);
  ASSERT_EQ(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 0x1028);
  setenv("VELLUMIX_SYSTEM_VERSION", "ten", 1);  // unreadable: the default
  ASSERT_EQ(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 0x1040);
  // The variable still holds unreadable text here, so 0x1030 can come from this call alone.
  vx::SetSystemVersion(0x1030);
  ASSERT_EQ(Gestalt(gestaltSystemVersion, &v), noErr);
  EXPECT_EQ(v, 0x1030);
  vx::SetSystemVersion(0);
  unsetenv("VELLUMIX_SYSTEM_VERSION");
  EXPECT_EQ(Gestalt(Fcc("cpuf"), &v), gestaltUndefSelectorErr);
  // Colour matching handles 48-bit pixels.
  ASSERT_EQ(Gestalt(Fcc("cmtc"), &v), noErr);
  EXPECT_EQ(v, 0x260);
}

TEST(Processes, TheWalkFindsThisProcessWithItsExecutablesName) {
  ProcessSerialNumber me = Current();
  ProcessSerialNumber psn{0, kNoProcess};
  bool found = false;
  UInt32 last = 0;
  while (GetNextProcess(&psn) == noErr) {
    // Strictly rising ids also prove that no process is answered twice.
    EXPECT_GT(psn.lowLongOfPSN, last) << "in process id order";
    last = psn.lowLongOfPSN;
    if (psn.lowLongOfPSN == me.lowLongOfPSN) found = true;
  }
  EXPECT_TRUE(found);
  // Past the end the walk does not start over. Tests running side by side
  // start processes meanwhile, so one started since may come next.
  const OSErr again = GetNextProcess(&psn);
  if (again == noErr)
    EXPECT_GT(psn.lowLongOfPSN, last) << "started over";
  else
    EXPECT_EQ(again, procNotFound) << "still at the end";
  EXPECT_EQ(GetNextProcess(nullptr), paramErr);

  Str255 name = {0};
  ProcessInfoRec info{};
  // The record's size and the name buffer are inputs and must be set before the call.
  info.processInfoLength = sizeof info;
  info.processName = name;
  ASSERT_EQ(GetProcessInformation(&me, &info), noErr);
  // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, with no
  // terminator to rely on.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "process_tests");
  EXPECT_EQ(info.processType, kUnknownProcessCode) << "not in an application bundle";
  EXPECT_EQ(info.processSignature, kUnknownProcessCode);
  EXPECT_EQ(info.processNumber.lowLongOfPSN, me.lowLongOfPSN);
  // An id so high that no running process has it.
  ProcessSerialNumber ended = vx::ProcessSerialNumberOf(0x7FFFFFF0);
  EXPECT_EQ(GetProcessInformation(&ended, &info), procNotFound);
}

// A process that ends while a walk goes on is not answered, and the walk
// goes on past it to the next one. The walk stands on a child of this test:
// other processes come and go between the children while tests run side by
// side.
TEST(Processes, AProcessThatEndsDuringTheWalkIsSkipped) {
  pid_t child[3];
  for (pid_t& pid : child) {
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(60);  // gone even when a failed assertion leaves it behind
      pause();
      _exit(0);
    }
  }
  // Process ids can wrap around, so fork order need not be id order, which is the order the walk
  // follows.
  std::sort(std::begin(child), std::end(child));
  const pid_t before = child[0], ends = child[1], stays = child[2];
  ProcessSerialNumber psn{0, kNoProcess};
  while (GetNextProcess(&psn) == noErr && pid_t(psn.lowLongOfPSN) < before) {
  }
  ASSERT_EQ(pid_t(psn.lowLongOfPSN), before);
  // Ended and reaped while the walk stands on the child before it, so the next step has to cope
  // with the gap.
  kill(ends, SIGKILL);
  waitpid(ends, nullptr, 0);
  do {
    ASSERT_EQ(GetNextProcess(&psn), noErr);
    ASSERT_NE(pid_t(psn.lowLongOfPSN), ends);
  } while (pid_t(psn.lowLongOfPSN) < ends);
  // An unrelated process may lie between the two, but the walk cannot pass a child that is still
  // alive.
  EXPECT_LE(pid_t(psn.lowLongOfPSN), stays);
  for (pid_t pid : {before, stays}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

