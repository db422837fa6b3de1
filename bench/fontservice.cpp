// Benchmarks of the font service: the widths of a 10,000-word text in Arial 10 points at 600 pixels per
// inch (height -83), the first time and from the cache, and one cached 10-character width.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/FontService.h"

using namespace ampwise;

namespace {

// 10,000 words of 1 to 10 lower-case letters from a fixed linear congruential sequence.
const std::vector<std::string>& Words()
{
  static const std::vector<std::string> words = [] {
    std::vector<std::string> result;
    uint32_t state = 12345;
    auto next = [&] {
      state = state * 1103515245u + 12345u;
      return (state >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 10000; ++i) {
      std::string word(1 + next() % 10, 'a');
      for (char& c : word)
        c = static_cast<char>('a' + next() % 26);
      result.push_back(std::move(word));
    }
    return result;
  }();
  return words;
}

TFontSpec Arial()
{
  TFontSpec spec;
  spec.Name = "Arial";
  spec.Charset = ANSI_CHARSET;
  return spec;
}

int64_t MeasureAll()
{
  int64_t total = 0;
  for (const std::string& word : Words())
    total += FontService().FontForHeight(Arial(), -83)->TextWidth(word);
  return total;
}

// The first pass opens the face, builds its byte map and the sized font: one iteration only, and
// registered first so that nothing before it has warmed the cache.
void BM_TextWidthsFirst(benchmark::State& state)
{
  Words();
  for (auto _ : state)
    benchmark::DoNotOptimize(MeasureAll());
}
BENCHMARK(BM_TextWidthsFirst)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TextWidthsCached(benchmark::State& state)
{
  MeasureAll();
  for (auto _ : state)
    benchmark::DoNotOptimize(MeasureAll());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words().size()));
}
BENCHMARK(BM_TextWidthsCached)->Unit(benchmark::kMillisecond);

// One lookup of the cached font and the width of ten characters; the target is below 200 ns.
void BM_CachedTenCharacterWidth(benchmark::State& state)
{
  const TFontSpec spec = Arial();
  FontService().FontForHeight(spec, -83);
  for (auto _ : state)
    benchmark::DoNotOptimize(FontService().FontForHeight(spec, -83)->TextWidth("Ampwise 10"));
}
BENCHMARK(BM_CachedTenCharacterWidth);

}  // namespace
