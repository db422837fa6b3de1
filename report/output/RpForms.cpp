/*
 * Supplies the setup, status and preview windows of a report run as one kit of three handlers.
 * Each handler is called with a mode that picks the step: 0 creates the window and hands it out
 * through `form`, 1 prepares and shows it, 2 waits for the user in the status and preview windows,
 * 3 deletes it and nulls `form`. The kit has no fields, so the caller's `form` pointer carries a
 * window from one step to the next.
 */
#include "report/output/RpForms.h"

#include "platform/gui/Application.h"
#include "report/output/RpFormPreview.h"
#include "report/output/RpFormSetup.h"
#include "report/output/RpFormStatus.h"
#include "report/output/RpSystem.h"

namespace ampwise {

namespace {

class TReportWindows : public TReportWindowKit {
public:
  void SetupHandler(TRvSystem& system, TOverrideMode mode, TForm*& form) override
  {
    switch (mode) {
    case 0: {
      auto* setup = new TRPSetupForm(&system);
      setup->SetCaption(system.TitleSetup);
      setup->ReportSystem = &system;
      form = setup;
      break;
    }
    case 1:
      // A result other than mrOk aborts the run; without a form the run simply goes on.
      if (form && form->ShowModal() != mrOk)
        system.SetAborted(true);
      break;
    case 3:
      delete form;
      form = nullptr;
      break;
    default:
      break;
    }
  }

  void StatusHandler(TRvSystem& system, TOverrideMode mode, TForm*& form) override
  {
    auto* status = dynamic_cast<TRpStatusForm*>(form);
    switch (mode) {
    case 0:
      status = new TRpStatusForm(&system);
      status->SetCaption(system.TitleStatus);
      status->ReportSystem = &system;
      form = status;
      break;
    case 1:
      if (!status)
        break;
      if (TRvNDRWriter* writer = system.CurrentWriter())
        writer->SetStatusLabel(status->StatusLabel);
      status->CancelButton->SetCaption(Translate("Cancel"));
      status->ShowBlocking();
      break;
    case 2:
      if (!status || !(system.SystemOptions & soWaitForOK))
        break;
      status->CancelButton->SetCaption(Translate("Ok"));
      status->CancelButton->SetModalResult(mrOk);
      // Ends when FormClosed is set or when the window is no longer visible, so hiding it does not
      // leave the run waiting.
      if (Application)
        Application->WaitWhile([status] { return !status->FormClosed && status->Visible(); });
      break;
    case 3:
      // The writer may still point to this window's label, so the label is taken back before the
      // window goes; a label set from elsewhere is left alone.
      if (TRvNDRWriter* writer = system.CurrentWriter(); writer && status && writer->StatusLabel() == status->StatusLabel)
        writer->SetStatusLabel(nullptr);
      delete form;
      form = nullptr;
      break;
    default:
      break;
    }
  }

  void PreviewHandler(TRvSystem& system, TOverrideMode mode, TForm*& form) override
  {
    auto* preview = dynamic_cast<TDedaPreviewForm*>(form);
    TSystemPreview& settings = *system.SystemPreview();
    switch (mode) {
    case 0:
      preview = new TDedaPreviewForm(&system);
      preview->SetCaption(system.TitlePreview);
      preview->SetWidth(settings.FormWidth);
      preview->SetHeight(settings.FormHeight);
      preview->SetWindowState(settings.FormState);
      preview->ReportSystem = &system;
      preview->AfterPreviewPrintEvent = system.OnAfterPreviewPrint;
      form = preview;
      break;
    case 1: {
      if (!preview)
        break;
      TRvRenderPreview& render = *preview->RvRenderPreview();
      for (TRPRender* r : {static_cast<TRPRender*>(&render), static_cast<TRPRender*>(preview->RvRenderPrinter())}) {
        r->MacroData().Assign(system.UserMacros());
        r->OnDecodeImage = system.OnDecodeImage;
      }
      // The stored settings go in first, so OnPreviewSetup can override them.
      settings.CopyTo(render);
      if (system.OnPreviewSetup)
        system.OnPreviewSetup(&render);
      // This run's snapshot: its file, or else its stream.
      preview->InputFileName = system.RunSnapshotFile();
      preview->InputStream = system.RunSnapshotStream();
      preview->InitPreview();
      if (system.SystemOptions & soPreviewModal)
        preview->ShowModal();
      else
        preview->Show();
      break;
    }
    case 2:
      // A modal preview has already held up the run in mode 1; a modeless one must be waited for
      // here, before mode 3 deletes it.
      if (preview && !(system.SystemOptions & soPreviewModal) && Application)
        Application->WaitWhile([preview] { return preview->Visible(); });
      break;
    case 3:
      if (preview && (system.SystemFiler()->StreamMode == smFile || system.SystemFiler()->StreamMode == smTempFile))
        preview->ReleaseStream();
      delete form;
      form = nullptr;
      break;
    default:
      break;
    }
  }
};

}  // namespace

void InstallReportWindows()
{
  // Static, because SetReportWindowKit receives its address and the kit must outlive the call.
  static TReportWindows kit;
  SetReportWindowKit(&kit);
}

}  // namespace ampwise
