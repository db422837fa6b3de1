// Helpers of the benchmarks that hold figures against absolute bounds: wall-clock seconds since a
// moment, and ending a benchmark with an error that names the figure and its bound.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace ampwise::bench {

// Ends the benchmark with an error that names the figure and its bound.
inline void Fail(benchmark::State& state, const std::string& what, double value, double bound)
{
  static std::string message;
  message = what + ": " + std::to_string(value) + " against " + std::to_string(bound);
  state.SkipWithError(message.c_str());
}

// Seconds of the steady clock since `from`.
inline double Seconds(std::chrono::steady_clock::time_point from)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace ampwise::bench
