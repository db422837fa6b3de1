// TRPFontManager::TextWidth of an 80-character text with the font's handler cached.
#include <benchmark/benchmark.h>

#include "report/output/RpFontCache.h"

namespace {

void TextWidth80(benchmark::State& state)
{
  ampwise::TFont font;
  font.SetName("Arial");
  font.PixelsPerInch = 600;
  font.SetHeight(-83);
  const ampwise::AnsiString text = "The quick brown fox jumps over the lazy dog, 0123456789 times; the end of line.!";
  ampwise::TRPFontManager& manager = ampwise::FontManager();
  manager.TextWidth(font, text);  // measures the font once
  for (auto _ : state)
    benchmark::DoNotOptimize(manager.TextWidth(font, text));
  state.SetLabel(std::to_string(text.size()) + " characters");
}
BENCHMARK(TextWidth80);

}  // namespace
