// twscan run as a child process by the tests that drive the built source the
// way a user's script does.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datasource/tests/PrivateBundle.h"

extern char** environ;

namespace dstest {

// Runs the program with these arguments, in this process's environment, its
// standard output and error both into log; its exit status (-1 when it did
// not run or did not exit) and, in said, what it wrote.
inline int RunLogged(std::vector<std::string> args, const std::string& log, std::string* said) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&io, 1, 2);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  int status = -1;
  if (error == 0 && waitpid(pid, &status, 0) != pid) status = -1;
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  *said = text.str();
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A twscan test's set-up: its scratch folder (TMPDIR, with a slash) and a
// copy of the built bundle in its test root, whose guard is this test's
// alone, with the emulated scanner as the transport. False when the copy
// could not be made.
inline bool PrepareScanOnEmulator(const char* built, const char* emulator, std::string* dir,
                                  std::string* bundle) {
  *dir = std::string(std::getenv("TMPDIR")) + "/";
  const std::filesystem::path scratch(std::getenv("VELLUMIX_TEST_ROOT"));
  const std::filesystem::path copy = scratch / std::filesystem::path(built).filename();
  *bundle = copy.string();
  setenv("VELLUMIX_TRANSPORT", emulator, 1);
  return CopyPrivateBundle(built, copy, scratch);
}

// The arguments of a scan without the window of an 8-bit colour image of
// `area` (1/2400 inch: left, top, width, length) at `dpi`, with one private
// capability set, into `file`.
inline std::vector<std::string> RgbScanArgs(const std::string& twscan, const std::string& bundle,
                                            int dpi, const std::string& area,
                                            const std::string& capability,
                                            const std::string& file) {
  return {
      twscan, "--ds",   bundle, "--res", std::to_string(dpi), "--pixeltype", "rgb",   "--bitdepth",
      "8",    "--area", area,   "--cap", capability,          "--no-ui",     "--out", file};
}

}  // namespace dstest
