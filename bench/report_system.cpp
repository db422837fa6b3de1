// The report system's run against the snapshot writer's alone on the dense 1,000-page report (no
// windows, snapshot in memory), the preview renderer's page steps on a fixed view at zoom 100, and
// the CPU the modeless preview's wait takes while idle. A page step is timed without the application
// object and with it (the path a user of the program gets); each within 25 ms.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>

#include <QElapsedTimer>

#include "DenseReport.h"
#include "bench/BoundCheck.h"
#include "platform/gui/Application.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpSystem.h"
#include "report/render/RpRenderPreview.h"

namespace {

using namespace ampwise;

constexpr int Pages = 1000;

// A printer that is always there, as on a desk.
struct Printer {
  Printer() : Guard(std::make_unique<TRecordingPrinterBackend>())
  {
    auto& backend = static_cast<TRecordingPrinterBackend&>(PrinterBackend());
    TRecordedPrinter laser;
    laser.Name = "Laser";
    backend.AddPrinter(laser);
    backend.SetDefaultPrinter("Laser");
    FreeGlobalDevice();
  }
  ~Printer() { FreeGlobalDevice(); }
  TPrinterBackendGuard Guard;
};

void WriterExecute(benchmark::State& state)
{
  Printer printer;
  for (auto _ : state) {
    TMemoryStream stream;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.OnPrint = [&](TObject*) { bench::DensePages(writer, Pages); };
    writer.Execute();
    benchmark::DoNotOptimize(stream.Size());
  }
}

void SystemExecute(benchmark::State& state)
{
  Printer printer;
  TRvSystem system(nullptr);
  system.SystemSetups &= ~ssAllowSetup;
  system.OnPrint = [](TObject* sender) { bench::DensePages(*static_cast<TRvNDRWriter*>(sender), Pages); };
  for (auto _ : state) {
    system.Execute();
    benchmark::DoNotOptimize(system.SystemFiler()->Stream()->Size());
  }
}

// A view of fixed figures that shows nothing.
class TFixedView : public TRvPreviewView {
public:
  TFixedView() : TRvPreviewView(nullptr) {}
  int Width() override { return 800; }
  int Height() override { return 600; }
  TColor Color() override { return clWhite; }
  int PixelsPerInch() override { return 96; }
  int VertScrollBarWidth() override { return 16; }
  int HorzScrollBarHeight() override { return 16; }
  int BorderWidth() override { return 4; }
  int BorderHeight() override { return 4; }
  TPoint ScrollPosition() override { return FPosition; }
  void SetScrollPosition(TPoint position) override { FPosition = position; }
  void PlacePage(const TBitmap&, int, int, int, int) override {}
  void PageDrawn(const TBitmap&) override {}

private:
  TPoint FPosition{0, 0};
};

TStream& DenseSnapshot()
{
  static TMemoryStream stream;
  if (stream.Size() == 0) {
    Printer printer;
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    writer.OnPrint = [&](TObject*) { bench::DensePages(writer, Pages); };
    writer.Execute();
  }
  return stream;
}

// The bound of a page step on the dense report, with the application object present (the glyphs
// come from the font engine) and without one (a program without a GUI: glyphs filled as outlines).
constexpr double PageBoundMs = 25;

TApplication& TheApplication()
{
  static int argc = 1;
  static char name[] = "bench_report_system";
  static char* argv[] = {name, nullptr};
  // Freed before main returns, while Qt's own statics still exist.
  static TApplication& application = ampwise::bench::KeepForRun<TApplication>(argc, argv);
  return application;
}

// The runs without the application object come first: once made, it stays for the rest of the run.
void PreviewLastPage(benchmark::State& state)
{
  if (state.range(0) == 1)
    TheApplication();
  TFixedView view;
  TRvRenderPreview render(nullptr);
  render.SetView(&view);
  render.SetZoomFactor(100);
  render.RenderStream(&DenseSnapshot());
  QElapsedTimer timer;
  timer.start();
  int64_t pages = 0;
  for (auto _ : state) {
    render.RenderPage(Pages);
    ++pages;
  }
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  ampwise::bench::AtMostOverRun(state, seconds, "ms_per_page", seconds * 1e3 / static_cast<double>(pages), PageBoundMs);
}

void PreviewNextPage(benchmark::State& state)
{
  if (state.range(0) == 1)
    TheApplication();
  TFixedView view;
  TRvRenderPreview render(nullptr);
  render.SetView(&view);
  render.SetZoomFactor(100);
  render.RenderStream(&DenseSnapshot());
  QElapsedTimer timer;
  qint64 steps = 0;
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render.RenderPage(500);
    state.ResumeTiming();
    timer.start();
    render.NextPage();
    steps += timer.nsecsElapsed();
    ++pages;
  }
  const double seconds = static_cast<double>(steps) / 1e9;
  ampwise::bench::AtMostOverRun(state, seconds, "ms_per_page", seconds * 1e3 / static_cast<double>(pages), PageBoundMs);
}

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The modeless preview's wait with nothing happening for 2 seconds: the CPU it took.
void IdleWait(benchmark::State& state)
{
  TApplication& application = TheApplication();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double before = CpuSeconds();
    application.WaitWhile([&] { return timer.elapsed() < 2000; });
    state.counters["cpu_ms"] = (CpuSeconds() - before) * 1000.0;
  }
}

}  // namespace

BENCHMARK(WriterExecute)->Unit(benchmark::kMillisecond);
BENCHMARK(SystemExecute)->Unit(benchmark::kMillisecond);
// Argument 0: no application object; 1: with one, as in the program.
BENCHMARK(PreviewLastPage)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewNextPage)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewLastPage)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PreviewNextPage)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleWait)->Unit(benchmark::kMillisecond)->Iterations(1);
