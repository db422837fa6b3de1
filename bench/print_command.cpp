// The Print command of the main window with the built layout: from the menu click to page 1 drawn
// in the report preview (closed there by the scripted modal-form service) for a sheet of three
// lines and one of all 499 lines, and the peak resident memory that 50 Prints in a row add after
// the first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "ProcessMemory.h"
#include "app/SumoraFormUnit.h"
#include "platform/core/Hooks.h"
#include "platform/core/KernelObjects.h"
#include "platform/core/Locale.h"
#include "platform/graphics/PrinterBackendCups.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScriptedServices.h"
#include "report/output/RpFormPreview.h"
#include "report/output/RpForms.h"
#include "report/render/RpRenderPreview.h"
#include "report/project/RpDeda.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

TApplication& App()
{
  static int argc = 1;
  static char name[] = "bench_print_command";
  static char* argv[] = {name, nullptr};
  // Kernel objects of its own, so that another program's data system does not hold the run up.
  static const bool isolated = SetKernelObjectNamespace("bpc" + std::to_string(getpid()) + "-");
  (void)isolated;
  static TApplication application(argc, argv);
  InstallReportWindows();  // as the program does: the preview is the report system's window
  return application;
}

// The main window with a sheet of `lines` used lines, the totals' percentages filled in.
struct TSheet {
  // The application first: it installs its own modal-form service, which the scripted one replaces.
  TApplication& Application = App();
  TLocaleGuard Locale{"en_US"};
  TScriptedMessageBox Boxes;
  TScriptedModalForms Forms;
  std::unique_ptr<TSumoraForm> Form;

  explicit TSheet(int lines)
  {
    Form = std::make_unique<TSumoraForm>(nullptr);
    Form->RvProject->SetProjectFile(AMPWISE_REPORT_DDP);
    if (lines == 3) {
      Line(1, "2 Nights x 4 Persons x 140 EUR", "=");
      Line(2, "3 x 15", "=");
      Line(3, "", "Sum");
    } else {
      for (int row = 1; row <= lines; ++row)
        Line(row, (std::to_string(row) + " x 3.25").c_str(), row % 10 == 0 ? "Sum" : "=");
    }
    Form->SumoraFrame->SetPercentTexts("10", "20");
    Form->FileName = "/home/user/trip.bxq";
  }

  void Line(int row, const char* text, const char* mark)
  {
    Form->SumoraFrame->SetCells(1, row, text);
    Form->SumoraFrame->SetCells(2, row, mark);
  }

  // One Print; the time from the click to the preview showing page 1. Fails the benchmark when the
  // preview did not come up at page 1 or a message was shown.
  double Print(benchmark::State& state)
  {
    Clock::time_point drawn{};
    bool atPageOne = false;
    Forms.Answer([&](TCustomForm& form) {
      drawn = Clock::now();
      if (auto* preview = dynamic_cast<TDedaPreviewForm*>(&form))
        atPageOne = preview->RvRenderPreview()->CurrentPage() == 1;
      return mrCancel;
    });
    const Clock::time_point start = Clock::now();
    Guarded([&] { Form->DruckenMenuClick(nullptr); });
    if (!atPageOne || !Boxes.Shown().empty()) {
      state.SkipWithError(Boxes.Shown().empty() ? "the preview did not show page 1" : Boxes.Shown().back().Text.c_str());
      return 0;
    }
    return std::chrono::duration<double>(drawn - start).count();
  }
};

void PrintToFirstPage(benchmark::State& state)
{
  TSheet sheet(static_cast<int>(state.range(0)));
  for (auto _ : state)
    state.SetIterationTime(sheet.Print(state));
}

// Peak resident memory after the first Print and after 49 more: the growth in kB.
void PrintFiftyTimes(benchmark::State& state)
{
  TSheet sheet(3);
  for (auto _ : state) {
    sheet.Print(state);
    const long first = bench::StatusKB("VmHWM");
    for (int i = 1; i < 50; ++i)
      sheet.Print(state);
    state.counters["peak_rss_growth_kB"] = static_cast<double>(bench::StatusKB("VmHWM") - first);
  }
}

// As PrintToFirstPage, through the spooler's printer back-end, as the program prints: with the
// spooler CUPS_SERVER names (none reachable gives no printer). bench/print_spooler.sh compares
// the two.
void PrintToFirstPageThroughTheSpooler(benchmark::State& state)
{
  static const bool cups = (UseCupsPrinterBackend(), true);
  (void)cups;
  TSheet sheet(static_cast<int>(state.range(0)));
  for (auto _ : state)
    state.SetIterationTime(sheet.Print(state));
}

}  // namespace

BENCHMARK(PrintToFirstPage)->Arg(3)->Arg(499)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PrintFiftyTimes)->Unit(benchmark::kMillisecond)->Iterations(1);
// Last: it leaves the spooler back-end in place.
BENCHMARK(PrintToFirstPageThroughTheSpooler)->Arg(10)->Arg(499)->UseManualTime()->Unit(benchmark::kMillisecond);
