// The snapshot writer on dense text: 1,000 pages of 60 lines of 80 characters, a font change on every
// line and a box line every ten lines, without printers, into memory and into a file. Reports pages
// per second and bytes per page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/graphics/PrinterBackendRecording.h"
#include "DenseReport.h"
#include "report/output/RpFiler.h"

namespace {

using namespace ampwise;

constexpr int Pages = 1000;

void Snapshot(benchmark::State& state, TStreamMode mode)
{
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  FreeGlobalDevice();
  std::string path = (std::filesystem::temp_directory_path() / "ampwise-bench-snapshot.ndr").string();
  int64_t bytes = 0;
  for (auto _ : state) {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(mode);
    writer.SetFileName(path);
    writer.OnPrint = [&](TObject*) { bench::DensePages(writer, Pages); };
    writer.Execute();
    bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  }
  std::filesystem::remove(path);
  FreeGlobalDevice();
  state.counters["pages_per_second"] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / Pages;
}

void ToMemory(benchmark::State& state) { Snapshot(state, smMemory); }
void ToFile(benchmark::State& state) { Snapshot(state, smFile); }

BENCHMARK(ToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(ToFile)->Unit(benchmark::kMillisecond);

}  // namespace
