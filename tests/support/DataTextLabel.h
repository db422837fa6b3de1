// Report data tests print what they read: a label prints a data text with PrintJustify on a page
// printed once per row of its data view, and the pages come back as text through the snapshot
// reader and the text exporter.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Streams.h"
#include "platform/graphics/PrinterBackend.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpDevice.h"
#include "report/output/RpFiler.h"
#include "report/project/RvData.h"
#include "report/project/RvProj.h"
#include "report/render/RpRender.h"
#include "report/render/RpRenderText.h"

namespace ampwise::test {

class TDataTextLabel : public TDedaComponent {
public:
  explicit TDataTextLabel(TComponent* owner) : TDedaComponent(owner) {}
  TDedaBaseDataView* DataView = nullptr;
  AnsiString DataText;

  void PrintSelf(TBaseReport* report) override
  {
    report->PrintJustify(EvaluateDataText(this, DataView, DataText), 1, pjLeft, 0, 6);
  }
};

// Prints `label` on one page per row of its view (the label's project counts as printing) and
// returns the text export of the pages.
inline std::string PrintPerRow(TDataTextLabel& label)
{
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  FreeGlobalDevice();
  TMemoryStream stream;
  {
    TRvNDRWriter writer(nullptr);
    writer.SetStreamMode(smUser);
    writer.SetStream(&stream);
    TDedaProjectManager* project = label.Project();
    writer.OnPrint = [&](TObject*) {
      if (project) {
        project->Printing = true;
        project->ReportOutput = &writer;
      }
      TDedaBaseDataView* view = label.DataView;
      bool first = true;
      for (view->First(); !view->Eof(); view->Next()) {
        if (!first)
          writer.NewPage();
        first = false;
        writer.SetFont("Arial", 10);
        writer.GotoXY(1, 1);
        label.PrintSelf(&writer);
      }
      if (project) {
        project->Printing = false;
        project->ReportOutput = nullptr;
      }
    };
    writer.Execute();
  }
  TRvRenderText text(nullptr);
  TMemoryStream out;
  text.SetOutputStream(&out);
  stream.SetPosition(0);
  TRPConverter(stream, text).Generate(0);
  FreeGlobalDevice();
  return std::string(out.Bytes());
}

}  // namespace ampwise::test
