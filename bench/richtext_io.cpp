// Rich-text load and save: loading 20 MB of plain text from a file (at least 60 MB/s, no heap
// reserved beforehand; peak RSS growth at most 1.2 times the model's bytes plus 16 MB; the model's
// bytes per character shown, and beside the load the time this process takes to get as many bytes
// of fresh memory, which the load cannot go below), saving it to a ".TXT" file (within 264 ms, the median of three, and
// at most the time of saving it to a memory stream plus 1.2 times the time the save helper alone
// takes for the same bytes, measured in the same run), and Assign and FastAppendText of a 1 MB
// rich text with tables and objects (each under 0.1 s).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/ProcessMemory.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"
#include "tests/support/RichTextModelSize.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

using bench::Fail;
using bench::FreshMemorySeconds;
using bench::ResetPeakRSS;
using bench::Seconds;
using bench::StatusKB;

std::string Folder()
{
  static const std::string folder = [] {
    std::string pattern = "/tmp/ampwise-bench-io-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      std::abort();
    return pattern;
  }();
  return folder;
}

// 20 MB of lines of 40 to 119 characters, CR LF after each.
const std::string& PlainText()
{
  static const std::string text = [] {
    const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ";
    std::string out;
    out.reserve(20 * 1024 * 1024 + 200);
    unsigned seed = 1;
    while (out.size() < 20u * 1024 * 1024) {
      seed = seed * 1103515245u + 12345u;
      const size_t length = 40 + (seed >> 16) % 80;
      for (size_t i = 0; i < length; ++i)
        out += words[(i + (seed >> 8)) % words.size()];
      out += "\r\n";
    }
    return out;
  }();
  return text;
}

std::string PlainFile()
{
  static const std::string path = [] {
    const std::string p = Folder() + "/plain.txt";
    std::ofstream(p, std::ios::binary) << PlainText();
    return p;
  }();
  return path;
}

void LoadPlainTextFile(benchmark::State& state)
{
  const std::string path = PlainFile();
  for (auto _ : state) {
    ResetPeakRSS();
    const long before = StatusKB("VmRSS");
    const auto start = Clock::now();
    TWPRTFTextIo text(nullptr);
    text.TextLoadFormat = "ANSI";
    text.LoadFromFile(path);
    const double seconds = Seconds(start);
    const long peak = StatusKB("VmHWM");
    const testing_support::TRichTextModelSize size = testing_support::RichTextModelSize(text);
    const double mbPerSecond = static_cast<double>(PlainText().size()) / (1024.0 * 1024.0) / seconds;
    const double growth = static_cast<double>(peak - before) * 1024.0;
    const double bound = 1.2 * static_cast<double>(size.Bytes) + 16.0 * 1024 * 1024;
    const double freshSeconds = FreshMemorySeconds(size.Bytes);
    state.counters["load_ms"] = seconds * 1000;
    state.counters["fresh_memory_ms"] = freshSeconds * 1000;
    state.counters["MB_per_s"] = mbPerSecond;
    state.counters["model_MB"] = static_cast<double>(size.Bytes) / (1024.0 * 1024.0);
    state.counters["bytes_per_char"] = static_cast<double>(size.Bytes) / static_cast<double>(size.Characters);
    state.counters["rss_growth_MB"] = growth / (1024.0 * 1024.0);
    state.counters["rss_bound_MB"] = bound / (1024.0 * 1024.0);
    const std::string figures = " (model " + std::to_string(size.Bytes / 1048576) + " MB, RSS growth " +
                                std::to_string(static_cast<long>(growth / 1048576)) + " MB, bound " +
                                std::to_string(static_cast<long>(bound / 1048576)) + " MB; load " +
                                std::to_string(static_cast<long>(seconds * 1000)) + " ms, as many bytes of " +
                                "fresh memory alone " + std::to_string(static_cast<long>(freshSeconds * 1000)) + " ms)";
    if (mbPerSecond < 60)
      Fail(state, "loading MB/s below its bound" + figures, mbPerSecond, 60);
    else if (growth > bound)
      Fail(state, "peak RSS growth above its bound (MB)", growth / 1048576, bound / 1048576);
  }
}
BENCHMARK(LoadPlainTextFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void SaveToFileTXT(benchmark::State& state)
{
  TWPRTFTextIo text(nullptr);
  text.TextLoadFormat = "ANSI";
  text.LoadFromFile(PlainFile());
  const std::string target = Folder() + "/saved.TXT";
  std::vector<double> saves;
  bool relativeMissed = false;
  for (auto _ : state) {
    // The parts measured side by side in the same run.
    auto start = Clock::now();
    TMemoryStream memory;
    text.TextSaveFormat = "ANSI";
    text.SaveToStream(memory);
    const double memorySeconds = Seconds(start);
    const std::string bytes(memory.Bytes());
    start = Clock::now();
    SaveFile(Folder() + "/helper.TXT", bytes);
    const double helperSeconds = Seconds(start);
    text.TextSaveFormat = "AUTO";
    start = Clock::now();
    text.SaveToFile(target);
    const double fileSeconds = Seconds(start);
    const double bound = memorySeconds + 1.2 * helperSeconds;
    state.counters["save_ms"] = fileSeconds * 1000;
    state.counters["memory_ms"] = memorySeconds * 1000;
    state.counters["helper_ms"] = helperSeconds * 1000;
    state.counters["bound_ms"] = bound * 1000;
    saves.push_back(fileSeconds);
    if (fileSeconds > bound && !relativeMissed) {
      relativeMissed = true;
      Fail(state, "saving to a file above its bound (ms)", fileSeconds * 1000, bound * 1000);
    }
  }
  std::sort(saves.begin(), saves.end());
  const double median = saves.empty() ? 0 : saves[saves.size() / 2] * 1000;
  if (!relativeMissed)
    bench::AtMost(state, "median_save_ms", median, 264);
  else
    state.counters["median_save_ms"] = median;
}
BENCHMARK(SaveToFileTXT)->Unit(benchmark::kMillisecond)->Iterations(3);

// About 1 MB of rich text: paragraphs with runs in two fonts, a table of 3 x 4 cells every 50
// paragraphs, a horizontal rule object every 100 paragraphs.
void BuildRichText(TWPRTFTextIo& text)
{
  const std::string chars = "The quick brown fox jumps over the lazy dog, 0123456789 times; the end of line.!";
  TAttr bold = text.ActAttr;
  bold.Style.Include(afsBold);
  bold.Font = static_cast<uint8_t>(text.Header().AddFontName("Courier New"));
  TParagraph* last = text.FirstPar();
  int characters = 0;
  for (int i = 0; characters < 1024 * 1024; ++i) {
    if (i > 0)
      text.NewParagraph(last, 0);
    text.CPPar = last;
    text.CPLine = last->FirstLine;
    text.CPPosition = 0;
    text.InsertTextAtCP(chars, text.ActAttr);
    text.ChangeAttrAt(last, 4, 11, &bold);
    characters += static_cast<int>(chars.size());
    if (i % 100 == 99) {
      auto* rule = new TWPOHorzLine(nullptr);
      TTextObj* ref = text.ObjReferenceList.Add(rule);
      ref->Width = 2000;
      ref->Height = 40;
      rule->TextObj = ref;
      rule->RTFText = &text;
      TAttr object = text.ActAttr;
      object.Style.Include(afsIsObject);
      object.Reference = static_cast<uint32_t>(text.ObjReferenceList.FindReference(ref));
      text.InsertTextAtCP(std::string(1, '\1'), object);
    }
    if (i % 50 == 49) {
      text.CreateTableCWidth(last, 3, 4, nullptr, true);
      while (last->Next)
        last = last->Next;
    }
  }
}

TWPRTFTextIo& RichSource()
{
  static TWPRTFTextIo* text = [] {
    auto* t = new TWPRTFTextIo(nullptr);
    BuildRichText(*t);
    return t;
  }();
  return *text;
}

void AssignRichText(benchmark::State& state)
{
  TWPRTFTextIo& source = RichSource();
  for (auto _ : state) {
    TWPRTFTextIo target(nullptr);
    const auto start = Clock::now();
    target.Assign(&source);
    const double seconds = Seconds(start);
    state.counters["s"] = seconds;
    if (seconds >= 0.1)
      Fail(state, "Assign of 1 MB at or above its bound (s)", seconds, 0.1);
  }
}
BENCHMARK(AssignRichText)->Unit(benchmark::kMillisecond)->Iterations(5);

void FastAppendRichText(benchmark::State& state)
{
  TWPRTFTextIo& source = RichSource();
  for (auto _ : state) {
    TWPRTFTextIo target(nullptr);
    const auto start = Clock::now();
    target.FastAppendSource = &source;
    target.FastAppendText(source.FirstPar(), nullptr);
    target.FastAppendSource = nullptr;
    const double seconds = Seconds(start);
    state.counters["s"] = seconds;
    if (seconds >= 0.1)
      Fail(state, "FastAppendText of 1 MB at or above its bound (s)", seconds, 0.1);
  }
}
BENCHMARK(FastAppendRichText)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
