// The snapshot reader on the writer benchmark's dense stream (1,000 pages): played whole into a
// renderer that draws nothing and into the plain-text, HTML and RTF exporters writing to memory
// (the HTML colour files go to a temporary folder), and its last page alone. Reports pages per
// second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "DenseReport.h"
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

void IntoRTFExporter(benchmark::State& state)
{
  TMemoryStream& stream = DenseStream();
  for (auto _ : state) {
    TRvRenderRTF rtf(nullptr);
    TMemoryStream out;
    rtf.SetOutputStream(&out);
    stream.SetPosition(0);
    TRPConverter(stream, rtf).Generate(0);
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
BENCHMARK(IntoHTMLExporter)->Unit(benchmark::kMillisecond);
BENCHMARK(IntoRTFExporter)->Unit(benchmark::kMillisecond);
BENCHMARK(LastPageAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
