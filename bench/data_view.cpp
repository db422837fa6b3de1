// Report data through an in-process data view: 100,000 rows of 10 columns (5 texts, 5 floats with
// display texts) walked with Next and read with AsString of every field, side by side with the
// provider alone writing the same rows through its HandleGetRow. Reports rows per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/core/KernelObjects.h"
#include "report/project/RpCon.h"
#include "report/project/RvData.h"
#include "report/project/RvDataField.h"
#include "report/project/RvProj.h"

namespace {

using namespace ampwise;

// Two of the three benchmarks read through a data view and the third calls the provider directly,
// so the gap between the first two rates is what the view adds. Attach gives each provider the
// same handlers, and the rows are computed from RowIndex instead of being stored. In each
// benchmark the kernel object prefix is set before any provider or data system exists. The forked
// case splits the two sides into separate processes and times single calls of Next instead of
// whole passes.
constexpr int32_t Rows = 100000;
constexpr int Columns = 10;

struct TSetup {
  // The process id in the prefix keeps two runs at the same time from meeting at each other's
  // kernel objects.
  TSetup() { SetKernelObjectNamespace("bdv" + std::to_string(getpid()) + "-"); }
};

// The row handler keeps a reference to texts, so the vector must outlive the provider; callers
// declare it first, which destroys it last.
void Attach(TRvCustomConnection& provider, const std::vector<AnsiString>& texts)
{
  provider.SetName("BenchCon");
  provider.OnOpen = [](TRvCustomConnection* c) {
    c->RowIndex = 0;
    c->RowCount = Rows;
  };
  provider.OnGetCols = [](TRvCustomConnection* c) {
    for (int i = 0; i < Columns; ++i)
      c->WriteFieldDef("C" + std::to_string(i), i < 5 ? dtString : dtFloat, 12, "", "");
  };
  provider.OnGetRow = [&texts](TRvCustomConnection* c) {
    const int32_t row = c->RowIndex;
    // Neighbouring fields get neighbouring texts, wrapping at the end: with 97 texts, row 96 takes
    // text 96 for field 0 and text 0 for field 1.
    for (int i = 0; i < 5; ++i)
      c->WriteStringValue(texts[(row + i) % texts.size()], texts[(row + i) % texts.size()]);
    for (int i = 0; i < 5; ++i)
      c->WriteFloatValue("1,234.5" + std::to_string(i), 1234.5 + i + row);
  };
}

std::vector<AnsiString> Texts()
{
  std::vector<AnsiString> texts;
  for (int i = 0; i < 97; ++i)
    texts.push_back("Customer name " + std::to_string(i * 7919));
  return texts;
}

void BM_ViewReadsRows(benchmark::State& state)
{
  static TSetup setup;
  CreateDataSystem();
  const std::vector<AnsiString> texts = Texts();
  TRvCustomConnection provider(nullptr);
  Attach(provider, texts);
  int64_t rows = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // Project, view and fields are built anew in each pass, so their setup counts in the measured
    // time.
    TDedaProjectManager project(nullptr);
    auto* view = new TDedaDataView(&project);
    view->SetName("V");
    view->SetConnectionName("BenchCon");
    std::vector<TDedaDataField*> fields;
    for (int i = 0; i < Columns; ++i) {
      TDedaDataField* field = i < 5 ? static_cast<TDedaDataField*>(new TDedaStringField(view))
                                    : static_cast<TDedaDataField*>(new TDedaFloatField(view));
      field->SetParent(view);
      field->SetFieldName("C" + std::to_string(i));
      fields.push_back(field);
    }
    for (view->First(); !view->Eof(); view->Next()) {
      for (TDedaDataField* field : fields)
        bytes += field->AsString().size();
      ++rows;
    }
    view->AfterReport();
  }
  // Keeps the summed lengths in use, so the compiler cannot drop the reads as dead code.
  benchmark::DoNotOptimize(bytes);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  FreeDataSystem();
}
BENCHMARK(BM_ViewReadsRows)->Unit(benchmark::kMillisecond);

void BM_ProviderWritesRows(benchmark::State& state)
{
  static TSetup setup;
  const std::vector<AnsiString> texts = Texts();
  TRvCustomConnection provider(nullptr);
  Attach(provider, texts);
  TDataConsumerBuffer consumer;
  consumer.Open();
  // Opening and the column definitions are played by hand on this thread before the timing; each
  // request is complete before the provider handles it.
  for (int32_t command : {int32_t(dcOpen), int32_t(dcGetCols)}) {
    consumer.BeginRequest(command);
    consumer.EndRequest();
    provider.BeginReply();
    provider.HandleRequest();
  }
  int64_t rows = 0;
  for (auto _ : state) {
    for (int32_t row = 0; row < Rows; ++row) {
      // No view moves the cursor here, so the loop sets the RowIndex that the row handler reads.
      provider.RowIndex = row;
      provider.BeginReply();
      provider.HandleGetRow();
      ++rows;
    }
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProviderWritesRows)->Unit(benchmark::kMillisecond);

// One row per command to a provider in a forked process: the median round trip of Next.
void BM_ForkedRoundTrip(benchmark::State& state)
{
  // Must come before fork: the child inherits this prefix, while one built from its own process id
  // would differ and the two sides would not share names.
  static TSetup setup;
  const std::vector<AnsiString> texts = Texts();
  THandle ready = CreateNamedEvent("BenchReady");
  const pid_t child = fork();
  if (child == 0) {
    TRvCustomConnection provider(nullptr);
    Attach(provider, texts);
    provider.SetRuntimeVisibility(rtEndUser);
    // Signalled only once the handlers and the visibility are set, as the parent waits for this
    // before it opens the view.
    SetKernelEvent(ready);
    std::this_thread::sleep_for(std::chrono::seconds(120));
    // Leaves without running the exit handlers and static destructors copied from the parent, and
    // keeps the child out of the benchmark code below.
    _exit(0);
  }
  WaitForKernelObject(ready, 10000);
  CloseNamedEvent(ready);
  CreateDataSystem();
  std::vector<double> micros;
  {
    // The inner block destroys the project and its view before FreeDataSystem runs.
    TDedaProjectManager project(nullptr);
    auto* view = new TDedaDataView(&project);
    view->SetName("V");
    view->SetConnectionName("BenchCon");
    for (int i = 0; i < Columns; ++i) {
      TDedaDataField* field = i < 5 ? static_cast<TDedaDataField*>(new TDedaStringField(view))
                                    : static_cast<TDedaDataField*>(new TDedaFloatField(view));
      field->SetParent(view);
      field->SetFieldName("C" + std::to_string(i));
    }
    DataSystem->GainControl();
    view->First();
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      view->Next();
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    view->AfterReport();
    DataSystem->ReleaseControl();
  }
  // The child would otherwise sleep out its 120 seconds; waitpid then reaps it so that no zombie
  // stays.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  FreeDataSystem();
  std::sort(micros.begin(), micros.end());
  // With 2,000 samples this takes index 1000 of the sorted times, the upper of the two middle
  // ones.
  if (!micros.empty())
    state.counters["median_us"] = micros[micros.size() / 2];
}
// The fixed 2,000 steps stay well inside the 100,000 rows, so no timed Next runs into the end.
BENCHMARK(BM_ForkedRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
