/*
 * Shows a status text above a single button, which either aborts the report being written or marks
 * the window as closed.
 */
#include "report/output/RpFormStatus.h"

#include "report/output/RpSystem.h"

namespace ampwise {

TRpStatusForm::TRpStatusForm(TComponent* owner) : TForm(owner)
{
  SetName("RpStatusForm");
  SetCaption("Report Status");
  SetBorderStyle(bsDialog);
  SetBorderIcons(0);
  SetPosition(poScreenCenter);
  Font()->SetName("System");
  Font()->SetHeight(-13);
  SetClientWidth(361);
  SetClientHeight(113);

  StatusLabel = new TLabel(this);
  StatusLabel->SetName("StatusLabel");
  StatusLabel->SetParent(this);
  StatusLabel->SetAutoSize(false);
  StatusLabel->SetAlignment(taCenter);
  StatusLabel->SetBounds(8, 16, 345, 49);
  StatusLabel->SetCaption("");

  CancelButton = new TButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetParent(this);
  CancelButton->SetBounds(144, 78, 75, 25);
  CancelButton->SetCaption("Cancel");
  // The button is both default and cancel, so Enter and Esc both press it.
  CancelButton->SetDefault(true);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
  CancelButton->OnClick = [this](TObject* sender) { CancelButtonClick(sender); };
}

void TRpStatusForm::CancelButtonClick(TObject*)
{
  // The button's modal result decides its meaning: as created, a click aborts the current writer,
  // if there is one; once it is changed, a click only sets FormClosed.
  if (CancelButton->ModalResult() == mrCancel) {
    if (ReportSystem && ReportSystem->CurrentWriter())
      ReportSystem->CurrentWriter()->Abort();
  } else {
    FormClosed = true;
  }
}

}  // namespace ampwise
