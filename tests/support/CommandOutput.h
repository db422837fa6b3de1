// Running a shell command and capturing what it prints.
#pragma once

#include <cstdio>
#include <string>

namespace ampwise::test {

// Output of a command, empty when it cannot run.
inline std::string CommandOutput(const std::string& command)
{
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace ampwise::test
