// A second running program for tests of what separate programs share or keep apart: this test
// binary started again (fork and exec, so nothing of the caller's process is inherited but its
// environment), running one test in a role, and talking to its starter by lines over two pipes.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ampwise::test {

// The environment variable that names the role of a started program.
inline constexpr const char* SecondProgramRoleVariable = "AMPWISE_TEST_ROLE";
// The started program writes its lines to this descriptor and reads the starter's from the next.
inline constexpr int SecondProgramOut = 3;
inline constexpr int SecondProgramIn = 4;

// The role this process was started in; empty for a test run as usual.
inline std::string SecondProgramRole()
{
  const char* role = std::getenv(SecondProgramRoleVariable);
  return role ? role : "";
}

// Reads one line ("\n" not kept) from `fd` within `seconds`; false on time-out or end of input.
inline bool ReadLineFrom(int fd, std::string& line, int seconds)
{
  line.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR)
      continue;
    if (polled <= 0)
      return false;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    if (c == '\n')
      return true;
    line.push_back(c);
  }
}

inline bool WriteLineTo(int fd, const std::string& line)
{
  const std::string bytes = line + "\n";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// In the started program: the starter's lines and the answers to it.
inline bool ReadFromStarter(std::string& line, int seconds = 30) { return ReadLineFrom(SecondProgramIn, line, seconds); }
inline bool WriteToStarter(const std::string& line) { return WriteLineTo(SecondProgramOut, line); }

class TSecondProgram {
public:
  // Starts this binary running only the test `suiteDotName` with the role `role`.
  TSecondProgram(const std::string& suiteDotName, const std::string& role)
  {
    int toStarter[2], toProgram[2];
    if (pipe2(toStarter, O_CLOEXEC) != 0)
      return;
    if (pipe2(toProgram, O_CLOEXEC) != 0) {
      close(toStarter[0]);
      close(toStarter[1]);
      return;
    }
    // Everything the child needs is made before fork(): after it only async-signal-safe calls.
    const std::string filter = "--gtest_filter=" + suiteDotName;
    const std::string roleEntry = std::string(SecondProgramRoleVariable) + "=" + role;
    // The test runner's sharding is not passed on: the second program runs its one test whole.
    auto passedOn = [](const std::string& entry) {
      for (const std::string name : {std::string(SecondProgramRoleVariable), std::string("GTEST_TOTAL_SHARDS"),
                                     std::string("GTEST_SHARD_INDEX")})
        if (entry.rfind(name + "=", 0) == 0)
          return false;
      return true;
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
      if (passedOn(*entry))
        entries.emplace_back(*entry);
    entries.push_back(roleEntry);
    std::vector<char*> envp;
    for (std::string& entry : entries)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    std::string argument0 = "second-program";
    char* argv[] = {argument0.data(), const_cast<char*>(filter.c_str()), nullptr};

    FPid = fork();
    if (FPid == 0) {
      // Moved above the two numbers first, so that neither dup2() can overwrite the other pipe.
      const int out = fcntl(toStarter[1], F_DUPFD, 10);
      const int in = fcntl(toProgram[0], F_DUPFD, 10);
      if (out < 0 || in < 0 || dup2(out, SecondProgramOut) < 0 || dup2(in, SecondProgramIn) < 0)
        _exit(126);
      execve(self, argv, envp.data());
      _exit(127);
    }
    close(toStarter[1]);
    close(toProgram[0]);
    FFromProgram = toStarter[0];
    FToProgram = toProgram[1];
    if (FPid < 0) {
      Close();
      FPid = -1;
    }
  }

  ~TSecondProgram()
  {
    Close();
    if (FPid > 0)
      Wait(10);
  }

  TSecondProgram(const TSecondProgram&) = delete;
  TSecondProgram& operator=(const TSecondProgram&) = delete;

  bool Started() const { return FPid > 0; }
  bool Send(const std::string& line) { return FToProgram >= 0 && WriteLineTo(FToProgram, line); }
  // The program's next line, or "" when none came within `seconds`.
  std::string Receive(int seconds = 30)
  {
    std::string line;
    if (FFromProgram < 0 || !ReadLineFrom(FFromProgram, line, seconds))
      return "";
    return line;
  }

  // The program's exit code, or -1 when it had not ended within `seconds` (it is then killed) or
  // did not end by exiting.
  int Wait(int seconds)
  {
    if (FPid <= 0)
      return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(FPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
        FPid = 0;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FPid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Ends the program at once, as a crash would.
  void Kill()
  {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      int status = 0;
      waitpid(FPid, &status, 0);
      FPid = 0;
    }
  }

private:
  void Close()
  {
    if (FToProgram >= 0)
      close(FToProgram);
    if (FFromProgram >= 0)
      close(FFromProgram);
    FToProgram = FFromProgram = -1;
  }

  pid_t FPid = -1;
  int FFromProgram = -1;
  int FToProgram = -1;
};

}  // namespace ampwise::test
