// Timing helpers of the script benchmarks: thread CPU time for our interpreter, lua5.4 run on a
// script that prints its own os.clock time and result, and the comparison of the two runs.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "report/script/RvScriptModule.h"

namespace ampwise::bench {

inline double ThreadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Thread CPU seconds of one run of the module's code from its start.
inline double ExecuteSeconds(TRCPUModule& module)
{
  std::unique_ptr<TDedaSuspendState> slot;
  const double start = ThreadSeconds();
  module.Execute(0, slot);
  return ThreadSeconds() - start;
}

// Best of `runs` runs of `lua5.4 script`, which prints "<seconds> <result>"; -1 when Lua is missing
// or prints something else.
inline double Lua(const char* script, long long& result, int runs = 3)
{
  double best = -1;
  for (int i = 0; i < runs; ++i) {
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

// Runs the Lua anchor `script` of a kernel our interpreter ran in `ourSeconds` with `ourResult`,
// records both times and results as counters, and gives Lua's time; 0 (the run skipped with the
// reason) when Lua did not run or computed another result, so no bound can be checked.
inline double LuaAnchorSeconds(benchmark::State& state, const char* script, double ourSeconds, long long ourResult,
                               double luaSeconds, long long lua)
{
  state.counters["ours_s"] = ourSeconds;
  state.counters["ours_result"] = static_cast<double>(ourResult);
  state.counters["lua_s"] = luaSeconds;
  state.counters["lua_result"] = static_cast<double>(lua);
  if (luaSeconds <= 0) {
    state.SkipWithError("lua5.4 did not run the anchor script: the bound cannot be checked");
    return 0;
  }
  if (ourResult != lua) {
    state.SkipWithError("our result differs from Lua's");
    return 0;
  }
  return luaSeconds;
}

// As above, with our run (`ours` gives its seconds and sets its result) and Lua's taken in turns,
// three of each, the best of each side kept: on a loaded machine a slow spell then falls on both
// sides rather than on whichever ran through it. Gives our best time in `ourSeconds`.
//
// Both sides run on the one processor this thread is on (Lua inherits the thread's affinity): the
// processors of a virtual machine can differ in speed by half, and a comparison of one side on a
// fast one with the other on a slow one says nothing about the interpreters.
template <class Ours>
double InterleavedAnchorSeconds(benchmark::State& state, const char* script, Ours&& ours, double& ourSeconds,
                                long long& ourResult)
{
  struct TPinned {
    cpu_set_t Before{};
    bool Pinned = false;
    TPinned()
    {
      const int cpu = sched_getcpu();
      if (cpu < 0 || sched_getaffinity(0, sizeof Before, &Before) != 0)
        return;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      Pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~TPinned()
    {
      if (Pinned)
        sched_setaffinity(0, sizeof Before, &Before);
    }
  } pinned;
  state.counters["cpu"] = sched_getcpu();
  ourSeconds = 1e30;
  double luaSeconds = -1;
  long long lua = 0;
  for (int i = 0; i < 3; ++i) {
    ourSeconds = std::min(ourSeconds, ours(ourResult));
    const double seconds = luaSeconds == -2 ? -1 : Lua(script, lua, 1);
    if (seconds < 0)
      luaSeconds = -2;  // missing: no more tries
    else
      luaSeconds = luaSeconds < 0 ? seconds : std::min(luaSeconds, seconds);
  }
  return LuaAnchorSeconds(state, script, ourSeconds, ourResult, luaSeconds < 0 ? -1 : luaSeconds, lua);
}

}  // namespace ampwise::bench
