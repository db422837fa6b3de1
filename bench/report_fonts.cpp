// TBaseReport font switches in a run on the render device: SetFont, then SelectFontIfChanged, among
// three fonts whose device fonts are cached after their first use.
#include <benchmark/benchmark.h>

#include "tests/report/output/RpBaseTestReport.h"

namespace {

void FontSwitch(benchmark::State& state)
{
  ampwise::test::TTestReport report;
  report.OnPrint = [&](ampwise::TObject*) {
    static const char* const names[] = {"Arial", "Times New Roman", "Courier New"};
    static const double sizes[] = {10, 12, 9};
    // The run's start made the device font of the default record (10/72 inch, not Arial 10's
    // 83 pixels); the switches make three more.
    const int before = report.FontCacheCount();
    int i = 0;
    for (auto _ : state) {
      report.SetFont(names[i], sizes[i]);
      report.SelectFontIfChanged();
      i = i == 2 ? 0 : i + 1;
    }
    state.counters["fonts_made"] = report.FontCacheCount() - before;
  };
  report.Execute();
  state.SetLabel("one SetFont and SelectFontIfChanged per iteration");
}
BENCHMARK(FontSwitch)->Iterations(100000);

}  // namespace
