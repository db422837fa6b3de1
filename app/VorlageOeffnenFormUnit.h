// TVorlageOeffnenForm: the question whether a template opens as a new calculation or as itself.
#pragma once

#include "platform/gui/DialogControls.h"
#include "platform/gui/Forms.h"

namespace ampwise {

// Created once and shown with ShowModal; the caller reads RadioGroup's ItemIndex afterwards (0: a
// new, unnamed calculation; 1: the template itself), which stays as chosen for the next showing.
// Only "Ok" (or Enter) ends it: the form has no close button, Escape does nothing and a close request
// of the window manager is refused.
class TVorlageOeffnenForm : public TForm {
public:
  explicit TVorlageOeffnenForm(TComponent* owner);
  AnsiString ClassName() const override { return "TVorlageOeffnenForm"; }

  TRadioGroup* RadioGroup;
  TButton* OKButton;

protected:
  void DoClose(TCloseAction& action) override;
};

}  // namespace ampwise
