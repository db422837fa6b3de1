// TBaseReport::TruncateText cutting 2,000 characters to 1 inch on the render device, against one
// TextWidth of the same text (the "ratio" counter: truncation time over measuring time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "tests/report/output/RpBaseTestReport.h"

namespace {

// Built on the first call and then shared. The sentence has 45 characters, so 45 copies give
// 2,025, which are cut to 2,000.
const std::string& Text()
{
  static const std::string text = [] {
    std::string s;
    while (s.size() < 2000)
      s += "The quick brown fox jumps over the lazy dog. ";
    s.resize(2000);
    return s;
  }();
  return text;
}

void TruncateText2000(benchmark::State& state)
{
  ampwise::test::TTestReport report;
  // The whole measurement runs inside the print handler, so text is measured while the report is
  // executing. The captured references stay valid because Execute is called below, in the same
  // scope.
  report.OnPrint = [&](ampwise::TObject*) {
    const std::string& text = Text();
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    constexpr int measures = 200;
    // Averaging 200 calls keeps the clock's resolution from distorting the cost of one
    // measurement.
    for (int i = 0; i < measures; ++i)
      benchmark::DoNotOptimize(report.TextWidth(text));
    double measure = std::chrono::duration<double>(Clock::now() - start).count() / measures;
    double total = 0;
    int64_t count = 0;
    for (auto _ : state) {
      auto begin = Clock::now();
      ampwise::AnsiString cut;
      report.TruncateText(text, 1.0, cut);
      benchmark::DoNotOptimize(cut);
      total += std::chrono::duration<double>(Clock::now() - begin).count();
      ++count;
    }
    // Mean truncation time over mean measuring time: 40 us per cut against 10 us per TextWidth
    // gives 4.
    state.counters["ratio"] = total / static_cast<double>(count) / measure;
  };
  report.Execute();
  state.SetLabel("2000 characters to 1 inch");
}
BENCHMARK(TruncateText2000)->Unit(benchmark::kMicrosecond);

}  // namespace
