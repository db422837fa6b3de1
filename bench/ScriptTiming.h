// Timing helpers of the script benchmarks: thread CPU time for our interpreter, and lua5.4 run on a
// script that prints its own os.clock time and result.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace ampwise::bench {

inline double ThreadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Best of three runs of `lua5.4 script`, which prints "<seconds> <result>"; -1 when Lua is missing
// or prints something else.
inline double Lua(const char* script, long long& result)
{
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const std::string command = std::string("lua5.4 ") + script + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf %lld", &seconds, &result) != 2)
      seconds = -1;
    pclose(pipe);
    if (seconds < 0)
      return -1;
    best = best < 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

}  // namespace ampwise::bench
