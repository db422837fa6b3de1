// Component records: 20 pages of 250 text controls (5,000 components, each with a font, a string
// list and a reference to its neighbour) written and read through TDedaWriter/TDedaReader, side by
// side with the class library's TWriter/TReader on the same tree. Reports the bytes written and the
// heap taken per component after reading.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/ComponentStream.h"
#include "platform/core/Streams.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "report/project/RvUnits.h"
#include "bench/DedaBenchTree.h"

namespace {

using namespace ampwise;
using namespace ampwise::bench;

// A project with the pages as global pages.
std::unique_ptr<TDedaProjectManager> MakeProject()
{
  auto project = std::make_unique<TDedaProjectManager>(nullptr);
  AddPages(project.get());
  return project;
}

// The cast is unchecked, so every child of the project has to be a page. The order of the children
// matters too: records are matched to pages by index alone.
std::vector<TDedaPage*> Pages(TDedaProjectManager& project)
{
  std::vector<TDedaPage*> pages;
  for (int i = 0; i < project.ChildCount(); ++i)
    pages.push_back(static_cast<TDedaPage*>(project.GetChild(i)));
  return pages;
}

// Gives one record per page, in page order. The bytes are copied into the result because each
// page's stream ends with its pass of the loop.
std::vector<std::string> WriteDeda(TDedaProjectManager& project)
{
  std::vector<std::string> out;
  for (TDedaPage* page : Pages(project)) {
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    page->SaveToHelper(&helper);
    out.emplace_back(stream.Bytes());
  }
  return out;
}

std::vector<std::string> WritePlatform(TDedaProjectManager& project)
{
  std::vector<std::string> out;
  for (TDedaPage* page : Pages(project)) {
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteRootComponent(page);
    out.emplace_back(stream.Bytes());
  }
  return out;
}

// A project of empty pages named like the source's.
std::unique_ptr<TDedaProjectManager> EmptyPages()
{
  // Has to yield as many pages as the source project, in the same order, since the readers put
  // record i into page i.
  auto project = std::make_unique<TDedaProjectManager>(nullptr);
  for (int p = 0; p < PageCount; ++p) {
    auto* page = new TDedaPage(project.get());
    page->SetName("Page" + std::to_string(p + 1));
    page->SetParent(project.get());
  }
  return project;
}

void ReadDeda(TDedaProjectManager& project, const std::vector<std::string>& records)
{
  std::vector<TDedaPage*> pages = Pages(project);
  for (size_t i = 0; i < records.size(); ++i) {
    TMemoryStream stream;
    stream.WriteString(records[i]);
    // Writing the record leaves the position at its end; without the rewind the reader would find
    // nothing to read.
    stream.SetPosition(0);
    TStreamHelper helper(&stream);
    TDedaReader reader(&helper);
    reader.ReadProjectItem(pages[i]);
  }
  // Called once after the last page, when the components of all pages exist for references to be
  // resolved against. It runs inside the timed part of BM_Read, so its cost counts as reading.
  project.ResolveForwardRefs();
}

void ReadPlatform(TDedaProjectManager& project, const std::vector<std::string>& records)
{
  std::vector<TDedaPage*> pages = Pages(project);
  for (size_t i = 0; i < records.size(); ++i) {
    TMemoryStream stream;
    stream.WriteString(records[i]);
    stream.SetPosition(0);
    TReader reader(stream);
    reader.ReadRootComponent(pages[i]);
  }
}

size_t Total(const std::vector<std::string>& records)
{
  size_t total = 0;
  for (const std::string& r : records)
    total += r.size();
  return total;
}

template <class Write>
void BM_Write(benchmark::State& state, Write write)
{
  Prepare();
  auto project = MakeProject();
  size_t bytes = 0;
  // Copying the bytes out of the streams and adding up their sizes is timed as well, for both
  // writers alike.
  for (auto _ : state)
    bytes = Total(write(*project));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * ComponentCount);
}

template <class Write, class Read>
void BM_Read(benchmark::State& state, Write write, Read read)
{
  Prepare();
  // The source project lives only in this block, so it is freed before the measurements and just
  // the records remain.
  std::vector<std::string> records;
  {
    auto source = MakeProject();
    records = write(*source);
  }
  double heapPerComponent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs fresh pages, because reading fills them. They are built with the clock
    // stopped and before the heap is sampled, so neither the time nor the bytes include them.
    auto project = EmptyPages();
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    read(*project, records);
    state.PauseTiming();
    // The growth of the heap in use, spread over the components: 10,000,000 bytes over 5,000
    // components would be 2,000 each. The counter keeps the figure of the last iteration.
    heapPerComponent = static_cast<double>(mallinfo2().uordblks - before) / ComponentCount;
    // Freed while the clock is stopped, so the teardown is not measured as reading; the clock has
    // to run again before the loop takes its next step.
    project.reset();
    state.ResumeTiming();
  }
  state.counters["heap_bytes_per_component"] = heapPerComponent;
  state.SetItemsProcessed(state.iterations() * ComponentCount);
}

BENCHMARK_CAPTURE(BM_Write, deda, WriteDeda)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, platform, WritePlatform)->Unit(benchmark::kMillisecond);
// Each reader is paired with the writer of its own format, as the records of one are not meant for
// the other.
BENCHMARK_CAPTURE(BM_Read, deda, WriteDeda, ReadDeda)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, platform, WritePlatform, ReadPlatform)->Unit(benchmark::kMillisecond);

}  // namespace
