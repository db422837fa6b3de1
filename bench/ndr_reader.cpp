// The snapshot reader on the writer benchmark's dense stream (1,000 pages): played whole into a
// renderer that draws nothing and into the plain-text exporter writing to memory, and its last page
// alone. Reports pages per second.
#include <benchmark/benchmark.h>

#include "DenseReport.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderText.h"

namespace {

using namespace ampwise;

constexpr int Pages = 1000;

// The dense stream, written once.
TMemoryStream& DenseStream()
{
  static TMemoryStream stream;
  if (stream.Size() == 0) {
    TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
    FreeGlobalDevice();
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.OnPrint = [&](TObject*) { bench::DensePages(writer, Pages); };
    writer.Execute();
    FreeGlobalDevice();
  }
  return stream;
}

void IntoEmptyRenderer(benchmark::State& state)
{
  TMemoryStream& stream = DenseStream();
  TRPRender render(nullptr);
  for (auto _ : state) {
    stream.SetPosition(0);
    TRPConverter(stream, render).Generate(0);
  }
  state.counters["pages_per_second"] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate);
}

void IntoTextExporter(benchmark::State& state)
{
  TMemoryStream& stream = DenseStream();
  for (auto _ : state) {
    TRvRenderText text(nullptr);
    TMemoryStream out;
    text.SetOutputStream(&out);
    stream.SetPosition(0);
    TRPConverter(stream, text).Generate(0);
    benchmark::DoNotOptimize(out.Size());
  }
  state.counters["pages_per_second"] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate);
}

void LastPageAlone(benchmark::State& state)
{
  TMemoryStream& stream = DenseStream();
  TRPRender render(nullptr);
  for (auto _ : state) {
    stream.SetPosition(0);
    TRPConverter(stream, render).Generate(Pages);
  }
}

BENCHMARK(IntoEmptyRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(IntoTextExporter)->Unit(benchmark::kMillisecond);
BENCHMARK(LastPageAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
