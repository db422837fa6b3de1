// A tool bar of speed buttons for the window check: each button reports its icon (group, number)
// as pressed to the editor bound to the bar, with the button itself as Sender, so a command that
// opens a pop-up below its icon (the table picker) finds it.
#pragma once

#include <vector>

#include "platform/gui/Buttons.h"
#include "richtext/editor/WPEditClass.h"

namespace ampwise {

class TButtonBar : public TWPCustomToolCtrl {
public:
  explicit TButtonBar(TComponent* owner);
  AnsiString ClassName() const override { return "TButtonBar"; }

  // Appends a button named `name` for icon (group, number) of the dispatch.
  TSpeedButton* AddIcon(const AnsiString& name, const AnsiString& caption, int group, int number);
  const std::vector<TSpeedButton*>& Buttons() const { return FButtons; }

  void SetFPPaletteEntries(const TWPPaletteEntries* entries) override { FPaletteEntries = entries; }
  void SelectIcon(int, int, int) override {}
  void DeselectIcon(int, int, int) override {}
  void EnableIcon(int, int, int, bool) override {}
  void UpdateSelection(TWpSelNr, const AnsiString&, int) override {}
  void PerformAll(unsigned, int, int) override {}

private:
  std::vector<TSpeedButton*> FButtons;
};

}  // namespace ampwise
