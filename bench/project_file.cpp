// The project file: a report of 20 pages of 250 text controls (5,000 components) saved to memory
// with LZW blocks and loaded back. Reports the file size and the heap taken per component after
// loading.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

#include "bench/DedaBenchTree.h"
#include "platform/core/Streams.h"

namespace {

using namespace ampwise;
using namespace ampwise::bench;

// Builds one synthetic project that both benchmarks use: saving times Save on it repeatedly, while
// loading saves it once and then reads those bytes into an empty project in each pass. Prepare
// runs before any project is made. Heap use is sampled around the load with the clock stopped.
std::unique_ptr<TDedaProjectManager> MakeProject()
{
  auto project = std::make_unique<TDedaProjectManager>(nullptr);
  project->NewProject();
  TDedaReport* report = project->CurrentReport;
  // Removes the page a new project starts with, so that only the pages from AddPages are counted
  // and saved.
  delete report->FirstPage();
  AddPages(report);
  for (int i = 0; i < report->ChildCount(); ++i)
    report->AddPage(static_cast<TDedaPage*>(report->GetChild(i)));
  return project;
}

std::string Save(TDedaProjectManager& project)
{
  TMemoryStream stream;
  project.SaveToStream(stream);
  return std::string(stream.Bytes());
}

void BM_SaveProject(benchmark::State& state)
{
  Prepare();
  auto project = MakeProject();
  size_t bytes = 0;
  for (auto _ : state)
    bytes = Save(*project).size();
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * ComponentCount);
}

void BM_LoadProject(benchmark::State& state)
{
  Prepare();
  std::string file;
  {
    // The source project is gone at the end of this block; only its saved bytes remain for the
    // loop.
    auto source = MakeProject();
    file = Save(*source);
  }
  double heapPerComponent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto project = std::make_unique<TDedaProjectManager>(nullptr);
    TMemoryStream stream;
    stream.WriteString(file);
    stream.SetPosition(0);
    // Sampled after the stream is filled, so the file's own copy does not count towards the loaded
    // components.
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    project->LoadFromStream(stream);
    state.PauseTiming();
    heapPerComponent = static_cast<double>(mallinfo2().uordblks - before) / ComponentCount;
    // Freed while the clock is stopped, so destruction is not timed as loading.
    project.reset();
    state.ResumeTiming();
  }
  state.counters["heap_bytes_per_component"] = heapPerComponent;
  state.SetItemsProcessed(state.iterations() * ComponentCount);
}

BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

}  // namespace
