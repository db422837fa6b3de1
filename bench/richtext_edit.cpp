// Editing primitives of the rich-text model. Bounds: DeleteSection of 30,000 characters inside one
// 60,000-character line under 5 ms; 100,000 PutCharAt at line ends in insert mode under 50 ms;
// FastAddText of 100,000 paragraphs under 0.2 s (the first in fresh memory under 1 s); FastAddTable of 10,000 four-cell rows under 0.1 s;
// DeleteSection across 1,000 paragraphs of 100 characters under 20 ms. Each program run checks them
// on the mean time of the measured part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "richtext/model/WPRtfTxt.h"

namespace {

using namespace ampwise;

class TBenchText : public TWPRTFText {
public:
  using TWPRTFText::TWPRTFText;
  void ReadChar(TAttr&, char&, TParagraph*&) override {}
  void WriteChar(TAttr&, char, TParagraph*&) override {}
};

TParagraph* LastPar(TWPRTFText& text)
{
  TParagraph* p = text.FirstPar();
  while (p->Next)
    p = p->Next;
  return p;
}

void AddParagraphs(TWPRTFText& text, int count, int length)
{
  TParProps props;
  props.Text = std::string(static_cast<size_t>(length), 'x');
  TParagraph* par = LastPar(text);
  for (int i = 0; i < count; ++i)
    text.FastAddText(par, props);
}

// The timed parts of a benchmark's iterations, held against a bound on their mean: over a run long
// enough to count (see AtMostOverRun), or over every run for a benchmark of a fixed iteration count.
class TTimedParts {
public:
  void Start() { FStart = std::chrono::steady_clock::now(); }
  void Stop()
  {
    const double seconds = bench::Seconds(FStart);
    if (FCount == 0)
      FFirst = seconds;
    FSeconds += seconds;
    ++FCount;
  }
  void Check(benchmark::State& state, double boundMs, bool everyRun = false) const
  {
    if (FCount == 0)
      return;
    const double mean = FSeconds * 1000 / static_cast<double>(FCount);
    if (everyRun)
      bench::AtMost(state, "mean_ms", mean, boundMs);
    else
      bench::AtMostOverRun(state, FSeconds, "mean_ms", mean, boundMs);
  }
  double FirstMs() const { return FFirst * 1000; }

private:
  std::chrono::steady_clock::time_point FStart;
  double FSeconds = 0;
  double FFirst = 0;
  int64_t FCount = 0;
};

void DeleteSectionInOneLine(benchmark::State& state)
{
  TTimedParts timed;
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 1, 60000);
    TParagraph* par = text->FirstPar();
    TLine* line = par->FirstLine;
    state.ResumeTiming();
    timed.Start();
    text->DeleteSection(par, par, line, line, 15000, 45000);
    timed.Stop();
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  timed.Check(state, 5);
}
BENCHMARK(DeleteSectionInOneLine)->Unit(benchmark::kMicrosecond);

void PutCharAtLineEnds(benchmark::State& state)
{
  TTimedParts timed;
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 1000, 1);
    std::vector<TParagraph*> pars;
    for (TParagraph* p = text->FirstPar(); p; p = p->Next)
      pars.push_back(p);
    state.ResumeTiming();
    timed.Start();
    // 100 characters typed at the end of each of 1,000 lines of one character.
    for (TParagraph* p : pars)
      for (int i = 0; i < 100; ++i)
        text->PutCharAt(p, p->FirstLine, p->FirstLine->Length, 'a', nullptr);
    timed.Stop();
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  timed.Check(state, 50);
}
BENCHMARK(PutCharAtLineEnds)->Unit(benchmark::kMillisecond);

// Five builds. The first runs in memory the process never had: about 2 kB a paragraph of 80
// characters (a 20-byte attribute slot a character), 200 MB that the system clears before handing
// it out, which is most of that build's time; its bound is 1 s. The others follow a text that gave
// the same amount back, which the system hands out again far faster, and hold the bound of 0.2 s on
// their mean.
void FastAddText100000(benchmark::State& state)
{
  TTimedParts first, others;
  for (auto _ : state) {
    TTimedParts& timed = first.FirstMs() == 0 ? first : others;
    timed.Start();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 100000, 80);
    timed.Stop();
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  if (bench::AtMost(state, "first_ms", first.FirstMs(), 1000))
    others.Check(state, 200, true);
}
BENCHMARK(FastAddText100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void FastAddTable10000(benchmark::State& state)
{
  TTimedParts timed;
  for (auto _ : state) {
    timed.Start();
    auto text = std::make_unique<TBenchText>(nullptr);
    std::vector<TParProps> row(4);
    for (TParProps& cell : row)
      cell.Text = "cell text";
    TParagraph* par = text->FirstPar();
    for (int i = 0; i < 10000; ++i)
      text->FastAddTable(par, 4, row.data());
    timed.Stop();
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  timed.Check(state, 100, true);
}
BENCHMARK(FastAddTable10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void DeleteSectionAcross1000Paragraphs(benchmark::State& state)
{
  TTimedParts timed;
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 1002, 100);
    TParagraph* first = text->FirstPar();
    TParagraph* last = LastPar(*text);
    state.ResumeTiming();
    timed.Start();
    text->DeleteSection(first, last, first->FirstLine, last->FirstLine, 50, 50);
    timed.Stop();
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  timed.Check(state, 20);
}
BENCHMARK(DeleteSectionAcross1000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace
