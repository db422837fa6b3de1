// The snapshot reader on the writer benchmark's dense stream (1,000 pages): played whole into a
// renderer that draws nothing and into the plain-text, HTML and RTF exporters writing to memory
// (the HTML colour files go to a temporary folder), and its last page alone. Reports pages per
// second; the RTF exporter at least 4,000.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "DenseReport.h"
#include "bench/BoundCheck.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderHTML.h"
#include "report/render/RpRenderRTF.h"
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

void IntoHTMLExporter(benchmark::State& state)
{
  TMemoryStream& stream = DenseStream();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ndr_reader_html_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (auto _ : state) {
    TRvRenderHTML html(nullptr);
    html.CacheDir = folder.string();
    html.OutputFileName = (folder / "page.html").string();
    TMemoryStream out;
    html.SetOutputStream(&out);
    stream.SetPosition(0);
    TRPConverter(stream, html).Generate(0);
    benchmark::DoNotOptimize(out.Size());
  }
  std::filesystem::remove_all(folder);
  state.counters["pages_per_second"] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate);
}

int64_t ExportRTF(TMemoryStream& stream)
{
  TRvRenderRTF rtf(nullptr);
  TMemoryStream out;
  rtf.SetOutputStream(&out);
  stream.SetPosition(0);
  TRPConverter(stream, rtf).Generate(0);
  return out.Size();
}

void IntoRTFExporter(benchmark::State& state)
{
  TMemoryStream& stream = DenseStream();
  ExportRTF(stream);  // fonts and the converter's caches are loaded before the timing
  const auto start = std::chrono::steady_clock::now();
  int64_t runs = 0;
  for (auto _ : state) {
    const int64_t bytes = ExportRTF(stream);
    benchmark::DoNotOptimize(bytes);
    state.counters["bytes"] = static_cast<double>(bytes);
    ++runs;
  }
  // The bound: 4,000 pages a second (wall clock, the timing loop's own).
  const double seconds = bench::Seconds(start);
  bench::AtLeastOverRun(state, seconds, "pages_per_second", static_cast<double>(Pages * runs) / seconds, 4000);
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
BENCHMARK(IntoHTMLExporter)->Unit(benchmark::kMillisecond);
BENCHMARK(IntoRTFExporter)->Unit(benchmark::kMillisecond);
BENCHMARK(LastPageAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
