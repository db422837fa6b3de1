// A tool bar for tests: it reports icon clicks and list choices to the editor it is bound to, as a
// visible tool bar does, and records what the editor shows on it.
#pragma once

#include <string>
#include <vector>

#include "richtext/editor/WPEditClass.h"

namespace ampwise::test {

class TRecordingToolCtrl : public TWPCustomToolCtrl {
public:
  explicit TRecordingToolCtrl(TComponent* owner) : TWPCustomToolCtrl(owner) {}

  void SetFPPaletteEntries(const TWPPaletteEntries* entries) override { FPaletteEntries = entries; }
  void SelectIcon(int, int group, int number) override { Ticks.push_back({group, number, true}); }
  void DeselectIcon(int, int group, int number) override { Ticks.push_back({group, number, false}); }
  void EnableIcon(int, int group, int number, bool enabled) override { Enables.push_back({group, number, enabled}); }
  void UpdateSelection(TWpSelNr typ, const AnsiString& str, int num) override
  {
    Selections.push_back({typ, std::string(str), num});
  }
  void PerformAll(unsigned, int, int) override {}

  // Reports to the bound editor (nothing without one) and returns the kind as the editor left it.
  // `sender` is what the report names as its sender (the bar itself by default).
  TWpSelNr Press(int group, int number, const std::string& text = "", TObject* sender = nullptr);
  TWpSelNr Release(int group, int number, const std::string& text = "", TObject* sender = nullptr);
  TWpSelNr Choose(TWpSelNr typ, const std::string& text, int number);

  struct Icon {
    int Group, Number;
    bool On;
    bool operator==(const Icon&) const = default;
  };
  struct Selection {
    TWpSelNr Typ;
    std::string Text;
    int Num;
  };
  // The last report of that icon in `list`; nil when there was none.
  static const Icon* Last(const std::vector<Icon>& list, int group, int number);

  std::vector<Icon> Ticks, Enables;
  std::vector<Selection> Selections;

private:
  TWpSelNr Report(TWpSelNr typ, int group, int number, const std::string& text, TObject* sender);
};

}  // namespace ampwise::test
