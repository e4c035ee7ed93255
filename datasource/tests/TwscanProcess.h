// twscan run as a child process by the tests that drive the built source the
// way a user's script does.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace dstest
