// The rich-text document model: building a long text at its end, inserting paragraphs in the middle
// of one (every insertion renumbers the paragraphs behind it), clearing, and the memory the model
// takes per character. Bounds: 100,000 paragraphs of 80 characters within 150 ms and clearing them
// within 50 ms (the median of five runs each), 10,000 middle insertions into 10,000 paragraphs
// within MiddleInsertionFactor times the same insertions at the text's end (medians of five runs),
// peak RSS growth at most 1.25 times the model's bytes plus 8 MB, and no large block held once the
// text is gone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/ProcessMemory.h"
#include "richtext/model/WPLineBlocks.h"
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

// How many times the 10,000 insertions at the end of a text the same insertions in its middle may
// take (measured at load 30: 1,100 to 1,600 times, 0.9 to 1.1 ms against 1.1 to 1.4 s).
constexpr double MiddleInsertionFactor = 4000;
// The anchor is a millisecond: its mean over this many texts.
constexpr int AnchorRepeats = 10;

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

// The seconds `count` new paragraphs take, made by NewParagraph in a text of `size` paragraphs:
// each right after paragraph `after` (counted from 0) with `atEnd` false, else each after the last.
double InsertParagraphs(int size, int after, int count, bool atEnd)
{
  TBenchText text(nullptr);
  AppendParagraphs(text, size);
  TParagraph* at = text.FirstPar();
  for (int i = 0; i < (atEnd ? size : after) && at->Next; ++i)
    at = at->Next;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    TParagraph* p = at;
    text.NewParagraph(p, 0);
    if (atEnd)
      at = p;
  }
  const double seconds = bench::Seconds(start);
  text.Clear();
  return seconds;
}

// 10,000 paragraphs inserted in the middle of 10,000, each right after the same paragraph: every
// insertion renumbers the paragraphs behind it (5,000 growing to 15,000), about 10^8 steps in all.
// Its anchor, timed beside it in the same run, is the same 10,000 insertions at the end of the
// text, where nothing is renumbered; the bound is a multiple of the anchor, so that a loaded or
// slower machine moves both.
void Insert10000InTheMiddle(benchmark::State& state)
{
  std::vector<double> middle, end;
  for (auto _ : state) {
    middle.push_back(InsertParagraphs(10000, 5000, 10000, false));
    state.PauseTiming();
    double atEnd = 0;
    for (int i = 0; i < AnchorRepeats; ++i)
      atEnd += InsertParagraphs(10000, 0, 10000, true);
    end.push_back(atEnd / AnchorRepeats);
    state.ResumeTiming();
  }
  const double anchor = MedianMs(end);
  state.counters["at_end_ms"] = anchor;
  bench::AtMost(state, "median_ms", MedianMs(middle), MiddleInsertionFactor * anchor);
}
BENCHMARK(Insert10000InTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(5);

// One build of the long text: the model's bytes per character and the peak RSS growth against its
// bound; then, with the text gone, the resident memory left behind and the large blocks the model
// still holds, which must be none.
void ModelMemory(benchmark::State& state)
{
  for (auto _ : state) {
    ResetPeakRSS();
    const long before = StatusKB("VmRSS");
    const size_t blocksBefore = TWPLineBlocks::HeldBytes();
    testing_support::TRichTextModelSize size;
    long peak = 0;
    {
      TBenchText text(nullptr);
      AppendParagraphs(text, 100000);
      peak = StatusKB("VmHWM");
      size = testing_support::RichTextModelSize(text);
      state.counters["blocks_MB"] = static_cast<double>(TWPLineBlocks::HeldBytes()) / (1024.0 * 1024.0);
    }
    const long after = StatusKB("VmRSS");
    const size_t blocksLeft = TWPLineBlocks::HeldBytes() - std::min(blocksBefore, TWPLineBlocks::HeldBytes());
    const double growth = static_cast<double>(peak - before) * 1024.0;
    const double bound = 1.25 * static_cast<double>(size.Bytes) + 8.0 * 1024 * 1024;
    state.counters["model_MB"] = static_cast<double>(size.Bytes) / (1024.0 * 1024.0);
    state.counters["bytes_per_char"] = static_cast<double>(size.Bytes) / static_cast<double>(size.Characters);
    state.counters["rss_growth_MB"] = growth / (1024.0 * 1024.0);
    state.counters["rss_bound_MB"] = bound / (1024.0 * 1024.0);
    state.counters["rss_left_MB"] = static_cast<double>(after - before) / 1024.0;
    state.counters["blocks_left_MB"] = static_cast<double>(blocksLeft) / (1024.0 * 1024.0);
    if (growth > bound)
      state.SkipWithError("peak RSS growth above its bound");
    else if (blocksLeft > 0)
      state.SkipWithError("large blocks still held after the text is gone");
  }
}
BENCHMARK(ModelMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
