// The program the preview's X-server check drives: two runs with the report windows on a recording
// printer that makes one copy by itself. It logs the distinct status-bar and zoom texts of the
// preview, the name field of a file dialog while it has the keyboard focus (as "name field TEXT",
// again each time it gets the focus), whether a run was aborted or previewed, and the print jobs; it leaves the second run's
// snapshot as run.ndr in the current folder. The plain-text and PDF exporters are there for the
// preview's Save As.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "platform/core/Exceptions.h"
#include "platform/gui/Application.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFormPreview.h"
#include "report/output/RpForms.h"
#include "report/output/RpSystem.h"
#include "report/render/RpRenderPDF.h"
#include "report/render/RpRenderText.h"

using namespace ampwise;

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
    return 2;
  }
  const std::string logPath = argv[1];
  TApplication application(argc, argv);
  application.SetTitle("Ampwise");
  std::ofstream log(logPath);
  auto line = [&](const std::string& text) { log << text << std::endl; };

  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  auto& backend = static_cast<TRecordingPrinterBackend&>(PrinterBackend());
  TRecordedPrinter laser;
  laser.Name = "Laser";
  laser.MaxCopies = 1;
  backend.AddPrinter(laser);
  backend.SetDefaultPrinter("Laser");
  FreeGlobalDevice();
  InstallReportWindows();
  TRvRenderText text(nullptr);
  TRvRenderPDF pdf(nullptr);

  // The preview's texts as they change.
  std::string lastStatus, lastZoom, lastFieldText;
  QLineEdit* lastField = nullptr;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* preview = dynamic_cast<TDedaPreviewForm*>(TControl::FromWidget(widget));
      if (!preview || !widget->isVisible())
        continue;
      if (preview->sbarMain->SimpleText() != lastStatus)
        line("status " + (lastStatus = preview->sbarMain->SimpleText()));
      if (preview->ZoomEdit->Text() != lastZoom)
        line("zoom " + (lastZoom = preview->ZoomEdit->Text()));
    }
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field || !qobject_cast<QFileDialog*>(field->window())) {
      lastField = nullptr;
      return;
    }
    const std::string text = field->text().toStdString();
    if (field != lastField || text != lastFieldText)
      line("name field " + text);
    lastField = field;
    lastFieldText = text;
  });
  watch.start(10);

  int result = 0;
  try {
    // A long report whose status window the user cancels.
    TRvSystem first(nullptr);
    first.SystemSetups &= ~ssAllowSetup;
    first.TitleStatus = "Report Status";
    first.OnPreviewShow = [&](TObject*) { line("preview 1"); };
    first.OnPrint = [](TObject* sender) {
      auto& report = *static_cast<TBaseReport*>(sender);
      for (int page = 1; page <= 20000 && !report.Aborted(); ++page) {
        report.PrintLn("long " + std::to_string(page));
        ::usleep(2000);
        report.NewPage();
      }
    };
    try {
      first.Execute();
    } catch (const EAbort&) {
    }
    line(first.Aborted() ? "run 1 aborted" : "run 1 complete");

    // Five pages to a maximised preview.
    TRvSystem second(nullptr);
    second.SystemSetups &= ~ssAllowSetup;
    second.TitleStatus = "Report Status";
    second.TitleSetup = "Output Options";
    second.TitlePreview = "Report Preview";
    second.SystemPreview()->FormState = wsMaximized;
    second.OnPreviewShow = [&](TObject*) { line("preview 2"); };
    second.OnAfterPreviewPrint = [&](TObject* sender) {
      auto& printer = *static_cast<TRvRenderPrinter*>(sender);
      line("printed pages " + std::to_string(printer.FirstPage) + "-" + std::to_string(printer.LastPage) +
           " selection '" + printer.Selection + "' copies " + std::to_string(printer.Copies));
    };
    second.OnPrint = [](TObject* sender) {
      auto& report = *static_cast<TBaseReport*>(sender);
      for (int page = 1; page <= 5; ++page) {
        report.PrintLn("text" + std::to_string(page));
        if (page < 5)
          report.NewPage();
      }
    };
    second.OverridePreview = [&](TRvSystem* system, TOverrideMode mode, TForm*& form) {
      if (mode == 1) {
        TStream& stream = *system->RunSnapshotStream();
        std::string bytes(static_cast<size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        std::ofstream("run.ndr", std::ios::binary) << bytes;
      }
      system->PreviewHandler(system, mode, form);
    };
    second.Execute();
    for (const TRecordedJob& job : backend.Jobs())
      line("job pages " + std::to_string(job.Pages.size()) + " copies " +
           std::to_string((job.DevMode.dmFields & DM_COPIES) ? job.DevMode.dmCopies : 1) +
           (job.Ended ? " ended" : " open"));
  } catch (const std::exception& e) {
    line(std::string("error ") + e.what());
    result = 1;
  }
  FreeGlobalDevice();
  return result;
}
