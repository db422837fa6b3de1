// Benchmarks of the sheet's calculation: a full recalculation and the evaluator's longest shapes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/SumoraCalculation.h"
#include "bench/BoundCheck.h"
#include "platform/core/Locale.h"

using namespace ampwise;

namespace {

// `head`, `count` times `piece`, then `tail`.
std::string Shape(std::string_view head, std::string_view piece, int count, std::string_view tail = {})
{
  std::string text(head);
  for (int i = 0; i < count; ++i)
    text += piece;
  text += tail;
  return text;
}

// `lines` "=" lines in ten blocks, each block followed by a "Sum" row.
void FillSheet(TSumoraSheet& sheet, int lines)
{
  static const char* const samples[] = {
      "2 Nights x 4 Persons x 40,50 EUR",
      "1.234,50 + 16%",
      "(12,5 + 3) x 2 Hrs",
      "3 x 1.250,- EUR",
      "100 - 10% + 19%",
      "5 Persons x 12,00 EUR x 8 Hrs",
      "(1.000 + 250,75) x 1,5",
  };
  // Rounded up, so the last block may be shorter: 489 lines give 498 / 10 = 49 a block, nine full
  // blocks and one of 48. The test for the last line in the loop closes that short block, and the
  // sheet takes 499 rows.
  int perBlock = (lines + 9) / 10;
  int row = 1;
  for (int line = 0; line < lines; ++line) {
    sheet.SetCells(1, row, samples[line % std::size(samples)]);
    sheet.SetCells(2, row, "=");
    ++row;
    if ((line + 1) % perBlock == 0 || line + 1 == lines) {
      sheet.SetCells(2, row, "Sum");
      ++row;
    }
  }
}

void Recalculate(benchmark::State& state)
{
  TLocaleGuard locale("de_DE");
  TSumoraSheet sheet;
  FillSheet(sheet, static_cast<int>(state.range(0)));
  const auto start = std::chrono::steady_clock::now();
  int64_t runs = 0;
  for (auto _ : state) {
    sheet.Calculate();
    benchmark::DoNotOptimize(sheet.Total);
    ++runs;
  }
  // The bound: the 489-line sheet within 200 us a calculation (wall clock, the timing loop's own).
  if (state.range(0) == 489 && runs > 0) {
    // The clock is read once for the whole loop and divided by the runs: 0.5 s over 5,000 runs is
    // 100 us a calculation, against a bound of 200.
    const double seconds = ampwise::bench::Seconds(start);
    ampwise::bench::AtMostOverRun(state, seconds, "us_per_calculation", seconds * 1e6 / static_cast<double>(runs), 200);
  }
}
BENCHMARK(Recalculate)->Arg(49)->Arg(245)->Arg(489)->Unit(benchmark::kMicrosecond);

// The parts of a recalculation of the 489-line sheet: normalising its lines, evaluating them; the
// rest of Recalculate/489 is the cells (marks, results, sums).
std::vector<std::string> SheetLines(bool normalized)
{
  // The sheet is filled but not calculated, so column 1 still holds the sample texts. The test for
  // "=" in column 2 leaves out the "Sum" rows, so 489 of the 499 filled rows are returned.
  TSumoraSheet sheet;
  FillSheet(sheet, 489);
  std::vector<std::string> lines;
  for (int row = 1; row < TSumoraSheet::RowCount; ++row)
    if (sheet.Cells(2, row) == "=")
      lines.push_back(normalized ? NormalizeLine(sheet.Cells(1, row)) : sheet.Cells(1, row));
  return lines;
}

void RecalculatePart_Normalize(benchmark::State& state)
{
  TLocaleGuard locale("de_DE");
  const std::vector<std::string> lines = SheetLines(false);
  for (auto _ : state)
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(NormalizeLine(line));
}
BENCHMARK(RecalculatePart_Normalize)->Unit(benchmark::kMicrosecond);

void RecalculatePart_Evaluate(benchmark::State& state)
{
  TLocaleGuard locale("de_DE");
  // The lines are normalised here, outside the timing, so the loop measures the evaluator alone.
  const std::vector<std::string> lines = SheetLines(true);
  for (auto _ : state)
    for (const std::string& line : lines) {
      double value = 0;
      benchmark::DoNotOptimize(EvaluateExpression(line, AngleRadians, value));
      benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(RecalculatePart_Evaluate)->Unit(benchmark::kMicrosecond);

// No locale guard is set here: the captured texts consist of digits, plus signs and brackets,
// without any separator.
void Evaluate(benchmark::State& state, std::string text)
{
  for (auto _ : state) {
    double value = 0;
    benchmark::DoNotOptimize(EvaluateExpression(text, AngleRadians, value));
    benchmark::DoNotOptimize(value);
  }
}
// 32,767 times "1+" and a final "1" make 65,535 characters; the brackets below come to the same
// length, nested 32,767 deep.
BENCHMARK_CAPTURE(Evaluate, long_sum, Shape("", "1+", 32767, "1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Evaluate, deep_brackets, Shape("", "(", 32767, "1") + Shape("", ")", 32767))
    ->Unit(benchmark::kMillisecond);
// All 16,001 signs stand together after the first "1", and the 16,000 groups "(2)" follow with no
// operator between them: 64,002 characters.
BENCHMARK_CAPTURE(Evaluate, signs_stepped_over, Shape("1", "+", 16001) + Shape("", "(2)", 16000))
    ->Unit(benchmark::kMillisecond);

void NormalizeRepeatedPercentages(benchmark::State& state)
{
  TLocaleGuard locale("de_DE");
  // "1" followed by thirteen times "+1%", 40 characters in all.
  std::string line = Shape("1", "+1%", 13);
  for (auto _ : state)
    benchmark::DoNotOptimize(NormalizeLine(line));
}
BENCHMARK(NormalizeRepeatedPercentages)->Unit(benchmark::kMillisecond);

}  // namespace
