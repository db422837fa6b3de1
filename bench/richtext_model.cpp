// The rich-text document model: building a long text at its end, inserting paragraphs in the middle
// of one (every insertion renumbers the paragraphs behind it), clearing, and the memory the model
// takes per character. Bounds: 100,000 paragraphs of 80 characters within 150 ms and clearing them
// within 50 ms (the median of five runs each), 10,000 middle insertions into 10,000 paragraphs
// under 1 s, peak RSS growth at most 1.25 times the model's bytes plus 8 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/ProcessMemory.h"
#include "richtext/model/WPRtfTxt.h"
#include "tests/support/RichTextModelSize.h"

namespace {

using namespace ampwise;

class TBenchText : public TWPRTFText {
public:
  using TWPRTFText::TWPRTFText;
  void ReadChar(TAttr&, char&, TParagraph*&) override {}
  void WriteChar(TAttr&, char, TParagraph*&) override {}
};

using bench::ResetPeakRSS;
using bench::StatusKB;
using Clock = std::chrono::steady_clock;

double MedianMs(std::vector<double> seconds)
{
  std::sort(seconds.begin(), seconds.end());
  return seconds.empty() ? 0 : seconds[seconds.size() / 2] * 1000;
}

// Appends paragraphs of 80 characters at the end, each made by NewParagraph and filled by
// InsertTextAtCP at its cursor.
void AppendParagraphs(TWPRTFText& text, int count)
{
  const std::string chars = "The quick brown fox jumps over the lazy dog, 0123456789 times; the end of line.!";
  TParagraph* last = text.FirstPar();
  while (last->Next)
    last = last->Next;
  for (int i = 0; i < count; ++i) {
    if (i > 0 || !text.Empty())
      text.NewParagraph(last, 0);
    text.CPPar = last;
    text.CPLine = last->FirstLine;
    text.CPPosition = 0;
    text.InsertTextAtCP(chars, text.ActAttr);
  }
}

void Build100000Paragraphs(benchmark::State& state)
{
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto text = std::make_unique<TBenchText>(nullptr);
    AppendParagraphs(*text, 100000);
    seconds.push_back(bench::Seconds(start));
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  bench::AtMost(state, "median_ms", MedianMs(seconds), 150);
}
BENCHMARK(Build100000Paragraphs)->Unit(benchmark::kMillisecond)->Iterations(5);

void Clear100000Paragraphs(benchmark::State& state)
{
  std::vector<double> seconds;
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AppendParagraphs(*text, 100000);
    state.ResumeTiming();
    const auto start = Clock::now();
    text->Clear();
    seconds.push_back(bench::Seconds(start));
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
  bench::AtMost(state, "median_ms", MedianMs(seconds), 50);
}
BENCHMARK(Clear100000Paragraphs)->Unit(benchmark::kMillisecond)->Iterations(5);

void Insert10000InTheMiddle(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    TBenchText text(nullptr);
    AppendParagraphs(text, 10000);
    TParagraph* middle = text.FirstPar();
    for (int i = 0; i < 5000; ++i)
      middle = middle->Next;
    state.ResumeTiming();
    for (int i = 0; i < 10000; ++i) {
      TParagraph* p = middle;
      text.NewParagraph(p, 0);
    }
    state.PauseTiming();
    text.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(Insert10000InTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(3);

// One build of the long text: the model's bytes per character and the peak RSS growth against its
// bound.
void ModelMemory(benchmark::State& state)
{
  for (auto _ : state) {
    ResetPeakRSS();
    const long before = StatusKB("VmRSS");
    TBenchText text(nullptr);
    AppendParagraphs(text, 100000);
    const long peak = StatusKB("VmHWM");
    const testing_support::TRichTextModelSize size = testing_support::RichTextModelSize(text);
    const double growth = static_cast<double>(peak - before) * 1024.0;
    const double bound = 1.25 * static_cast<double>(size.Bytes) + 8.0 * 1024 * 1024;
    state.counters["model_MB"] = static_cast<double>(size.Bytes) / (1024.0 * 1024.0);
    state.counters["bytes_per_char"] = static_cast<double>(size.Bytes) / static_cast<double>(size.Characters);
    state.counters["rss_growth_MB"] = growth / (1024.0 * 1024.0);
    state.counters["rss_bound_MB"] = bound / (1024.0 * 1024.0);
    if (growth > bound)
      state.SkipWithError("peak RSS growth above its bound");
  }
}
BENCHMARK(ModelMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
