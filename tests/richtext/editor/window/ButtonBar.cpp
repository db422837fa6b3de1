/*
 * Lays speed buttons out in a row and passes each click to the editor bound at that moment.
 */
#include "ButtonBar.h"

namespace ampwise {

TButtonBar::TButtonBar(TComponent* owner) : TWPCustomToolCtrl(owner)
{
  SetHeight(30);
}

TSpeedButton* TButtonBar::AddIcon(const AnsiString& name, const AnsiString& caption, int group, int number)
{
  auto* button = new TSpeedButton(this);
  button->SetName(name);
  button->SetParent(this);
  // Uses the count before the push_back below, so the third button starts at 4 + 2 * 64 = 132.
  button->SetBounds(4 + static_cast<int>(FButtons.size()) * 64, 3, 60, 24);
  button->SetCaption(caption);
  button->OnClick = [this, group, number](TObject* sender) {
    // With no editor bound, a click does nothing.
    if (TWPCustomRtfEditClass* editor = RTFEdit()) {
      TWpSelNr kind = wptIconSel;
      editor->OnToolBarIconSelection(sender, kind, "", group, number, 0);
    }
  };
  FButtons.push_back(button);
  return button;
}

}  // namespace ampwise
