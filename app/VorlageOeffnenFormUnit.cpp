/*
 * Builds a two-choice dialog in code; the button's modal result is what DoClose later checks to
 * decide whether a modal showing may end.
 */
#include "app/VorlageOeffnenFormUnit.h"

namespace ampwise {

TVorlageOeffnenForm::TVorlageOeffnenForm(TComponent* owner) : TForm(owner)
{
  SetName("VorlageOeffnenForm");
  SetCaption("Open File");
  SetBorderStyle(bsDialog);
  SetBorderIcons(0);
  SetPosition(poScreenCenter);
  SetClientWidth(443);
  SetClientHeight(113);

  RadioGroup = new TRadioGroup(this);
  RadioGroup->SetName("RadioGroup");
  RadioGroup->SetParent(this);
  RadioGroup->SetBounds(8, 8, 337, 97);
  RadioGroup->SetCaption("Datei");
  RadioGroup->Items()->Add("Open new calculation");
  RadioGroup->Items()->Add("Open template");
  // Comes after both Add calls, so that index 0 has an item to select.
  RadioGroup->SetItemIndex(0);

  OKButton = new TButton(this);
  OKButton->SetName("OKButton");
  OKButton->SetParent(this);
  OKButton->SetBounds(360, 16, 75, 25);
  OKButton->SetCaption("Ok");
  OKButton->SetDefault(true);
  // DoClose lets a modal showing end with this result only.
  OKButton->SetModalResult(mrOk);
}

void TVorlageOeffnenForm::DoClose(TCloseAction& action)
{
  // Closing by any other way than "Ok" (the window manager's close, which cancels) is refused.
  if (ModalResult() != mrOk && Modal())
    action = caNone;
  // Runs last so the base receives the caNone set above; a non-modal close passes its action
  // unchanged.
  TForm::DoClose(action);
}

}  // namespace ampwise
