// A long memo in the band engine: one memo of about 1 MB of text in a split band of a region 10 in
// high, over a few hundred pages into a snapshot writer in memory. The figures are the times of
// the first and the last 100 pages and their ratio: a memo that measured its whole rest again at
// every question of the engine would make the last pages as slow as the first or worse, and the
// whole run quadratic in the text's length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "report/output/RpFiler.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvUnits.h"
#include "tests/report/project/RvCsRptFixtures.h"

namespace {

using namespace ampwise;

struct TWorld {
  TWorld()
  {
    InitReportProjectUnits();
    RunRegistrationProcs("*");
  }
  test::TBandRunEnvironment Environment{"bmemo" + std::to_string(getpid()) + "-"};
};

void BM_LongMemo(benchmark::State& state)
{
  static TWorld world;
  test::TBandReport r;
  r.Region->SetBoundsRect(0.5, 0.5, 8.0, 10.5);
  TDedaBand* band = r.AddBand("Body", 1.0);
  band->AllowSplit = true;
  auto* memo = new TDedaMemo(r.Page);
  memo->SetParent(band);
  memo->SetBoundsRect(0, 0, 5.0, 1.0);
  std::string text;
  for (int paragraph = 0; text.size() < 1000000; ++paragraph)
    text += "Paragraph " + std::to_string(paragraph) +
            " of a long memo that wraps over two lines of the region, so that every page holds a "
            "few dozen of them and the whole text runs over several hundred pages.\r\n";
  memo->SetText(text);

  double first = 0, last = 0;
  int pages = 0;
  for (auto _ : state) {
    std::vector<std::chrono::steady_clock::time_point> starts;
    TMemoryStream stream;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.OnNewPage = [&](TObject*) { starts.push_back(std::chrono::steady_clock::now()); };
    starts.push_back(std::chrono::steady_clock::now());
    r.Report->RunReport(&writer);
    starts.push_back(std::chrono::steady_clock::now());
    pages = static_cast<int>(starts.size()) - 1;
    auto span = [&](size_t from, size_t to) {
      return std::chrono::duration<double, std::milli>(starts[to] - starts[from]).count();
    };
    if (starts.size() > 201) {
      first = span(0, 100);
      last = span(starts.size() - 101, starts.size() - 1);
    }
  }
  state.counters["pages"] = pages;
  state.counters["first100_ms"] = first;
  state.counters["last100_ms"] = last;
  state.counters["last_over_first"] = first > 0 ? last / first : 0;
}
BENCHMARK(BM_LongMemo)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
