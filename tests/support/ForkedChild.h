// Child processes for tests of what crosses processes: a body run in a fork()ed child, and its exit
// code collected within a time limit so a stuck child cannot hang the test run.
#pragma once

#include <csignal>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ampwise::test {

// Runs `body` in a fork()ed child; its result is the child's exit code.
inline pid_t SpawnChild(const std::function<int()>& body)
{
  pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  return pid;
}

// The child's exit code, or -1 when it has not ended within `seconds` (it is then killed) or did
// not end by exiting.
inline int ReapChild(pid_t pid, int seconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ampwise::test
