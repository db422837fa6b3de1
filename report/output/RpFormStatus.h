// TRpStatusForm: the small window that shows the progress of a report run with its Cancel (or Ok)
// button.
#pragma once

#include "platform/gui/BasicControls.h"
#include "platform/gui/DialogControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {

class TRvSystem;

class TRpStatusForm : public TForm {
public:
  explicit TRpStatusForm(TComponent* owner);
  AnsiString ClassName() const override { return "TRpStatusForm"; }

  TLabel* StatusLabel;
  TButton* CancelButton;

  // The system whose run the window shows (not owned).
  TRvSystem* ReportSystem = nullptr;
  // Set by the button in its "Ok" state; ends the wait for it.
  bool FormClosed = false;

  // With the button's modal result mrCancel: aborts the system's running writer; otherwise marks
  // the window done.
  void CancelButtonClick(TObject* sender);
};

}  // namespace ampwise
