// The main of the benchmark programs built on the benchmark library: runs the benchmarks asked
// for, frees what they kept for the run, lists every benchmark that ended with an error (a missed
// bound or a failure) and exits 1 when there was one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"

namespace {

class TMissReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override
  {
    for (const Run& run : runs)
      if (run.error_occurred)
        ampwise::bench::Misses().push_back(run.benchmark_name() + ": " + run.error_message);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  TMissReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto& ends = ampwise::bench::RunEnd();
  while (!ends.empty()) {
    auto end = std::move(ends.back());
    ends.pop_back();
    end();
  }
  return ampwise::bench::ExitStatus();
}
