// Editing primitives of the rich-text model. Bounds: DeleteSection of 30,000 characters inside one
// 60,000-character line under 5 ms; 100,000 PutCharAt at line ends in insert mode under 50 ms;
// FastAddText of 100,000 paragraphs under 0.2 s; FastAddTable of 10,000 four-cell rows under 0.1 s;
// DeleteSection across 1,000 paragraphs of 100 characters under 20 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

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

void DeleteSectionInOneLine(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 1, 60000);
    TParagraph* par = text->FirstPar();
    TLine* line = par->FirstLine;
    state.ResumeTiming();
    text->DeleteSection(par, par, line, line, 15000, 45000);
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(DeleteSectionInOneLine)->Unit(benchmark::kMicrosecond);

void PutCharAtLineEnds(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 1000, 1);
    std::vector<TParagraph*> pars;
    for (TParagraph* p = text->FirstPar(); p; p = p->Next)
      pars.push_back(p);
    state.ResumeTiming();
    // 100 characters typed at the end of each of 1,000 lines of one character.
    for (TParagraph* p : pars)
      for (int i = 0; i < 100; ++i)
        text->PutCharAt(p, p->FirstLine, p->FirstLine->Length, 'a', nullptr);
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(PutCharAtLineEnds)->Unit(benchmark::kMillisecond);

void FastAddText100000(benchmark::State& state)
{
  for (auto _ : state) {
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 100000, 80);
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FastAddText100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void FastAddTable10000(benchmark::State& state)
{
  for (auto _ : state) {
    auto text = std::make_unique<TBenchText>(nullptr);
    std::vector<TParProps> row(4);
    for (TParProps& cell : row)
      cell.Text = "cell text";
    TParagraph* par = text->FirstPar();
    for (int i = 0; i < 10000; ++i)
      text->FastAddTable(par, 4, row.data());
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FastAddTable10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void DeleteSectionAcross1000Paragraphs(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    auto text = std::make_unique<TBenchText>(nullptr);
    AddParagraphs(*text, 1002, 100);
    TParagraph* first = text->FirstPar();
    TParagraph* last = LastPar(*text);
    state.ResumeTiming();
    text->DeleteSection(first, last, first->FirstLine, last->FirstLine, 50, 50);
    state.PauseTiming();
    text.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(DeleteSectionAcross1000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace
