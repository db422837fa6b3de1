// Helpers of the benchmarks that hold figures against absolute bounds: wall-clock seconds since a
// moment, a check of a figure against its bound that prints both and remembers a miss, and the
// exit status of a benchmark program (1 when any bound was missed), which scripts/bench collects.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace ampwise::bench {

// The bounds missed so far in this process, one line each.
inline std::vector<std::string>& Misses()
{
  static std::vector<std::string> misses;
  return misses;
}

// Remembers a missed bound, for the summary and the exit status.
inline void Missed(const std::string& what, double value, double bound)
{
  Misses().push_back(what + ": " + std::to_string(value) + " against " + std::to_string(bound));
}

// Ends the benchmark with an error that names the figure and its bound; the run's main counts it
// as a miss.
inline void Fail(benchmark::State& state, const std::string& what, double value, double bound)
{
  static std::string message;
  message = what + ": " + std::to_string(value) + " against " + std::to_string(bound);
  state.SkipWithError(message.c_str());
}

// For programs that print their own figures: the text to put after a figure, remembering the miss.
inline const char* Over(bool over, const std::string& what = "a figure", double value = 0, double bound = 0)
{
  if (!over)
    return "";
  Missed(what, value, bound);
  return " OVER THE BOUND";
}

// A figure that must stay at or below `bound` (`AtMost`) or at or above it (`AtLeast`): shown as
// the counters `name` and `name_bound`; a miss ends the benchmark with an error naming both.
inline bool AtMost(benchmark::State& state, const std::string& name, double value, double bound)
{
  state.counters[name] = value;
  state.counters[name + "_bound"] = bound;
  if (value <= bound)
    return true;
  Fail(state, name + " above its bound", value, bound);
  return false;
}

inline bool AtLeast(benchmark::State& state, const std::string& name, double value, double bound)
{
  state.counters[name] = value;
  state.counters[name + "_bound"] = bound;
  if (value >= bound)
    return true;
  Fail(state, name + " below its bound", value, bound);
  return false;
}

// The benchmark library first times a benchmark on one, ten, a hundred iterations to choose how
// many to run, and reports only the run that follows. In those short probes one preemption or the
// first call's allocations decide the figure, so a bound is held only on a run of at least
// `ProbeSeconds` (the reported run lasts the minimum time, 0.5 s unless asked otherwise); a shorter
// one shows its figure and passes.
inline constexpr double ProbeSeconds = 0.1;

inline bool AtMostOverRun(benchmark::State& state, double runSeconds, const std::string& name, double value, double bound)
{
  if (runSeconds >= ProbeSeconds)
    return AtMost(state, name, value, bound);
  state.counters[name] = value;
  state.counters[name + "_bound"] = bound;
  return true;
}

inline bool AtLeastOverRun(benchmark::State& state, double runSeconds, const std::string& name, double value, double bound)
{
  if (runSeconds >= ProbeSeconds)
    return AtLeast(state, name, value, bound);
  state.counters[name] = value;
  state.counters[name + "_bound"] = bound;
  return true;
}

// The exit status of a program that printed its own figures: 1 when a bound was missed, after
// listing the misses on standard error.
inline int ExitStatus()
{
  for (const std::string& miss : Misses())
    std::fprintf(stderr, "missed bound: %s\n", miss.c_str());
  return Misses().empty() ? 0 : 1;
}

// Objects a benchmark keeps for the whole run (the application object, a form). They are freed in
// reverse order once every benchmark has run, before main returns: freed by exit handlers instead,
// they outlive Qt's own statics made after them, and their destructors crash.
inline std::vector<std::function<void()>>& RunEnd()
{
  static std::vector<std::function<void()>> calls;
  return calls;
}

template <class T, class... Args>
T& KeepForRun(Args&&... args)
{
  T* object = new T(std::forward<Args>(args)...);
  RunEnd().push_back([object] { delete object; });
  return *object;
}

// Seconds of the steady clock since `from`.
inline double Seconds(std::chrono::steady_clock::time_point from)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace ampwise::bench
