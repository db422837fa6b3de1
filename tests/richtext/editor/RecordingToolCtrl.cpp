/*
 * Passes a test's icon clicks and list choices to the bound editor, where pressing and releasing
 * differ only in the kind they send. List choices take the editor's separate entry and name the
 * bar as sender in every case.
 */
#include "RecordingToolCtrl.h"

namespace ampwise::test {

TWpSelNr TRecordingToolCtrl::Report(TWpSelNr typ, int group, int number, const std::string& text, TObject* sender)
{
  if (TWPCustomRtfEditClass* editor = RTFEdit())
    editor->OnToolBarIconSelection(sender ? sender : this, typ, AnsiString(text), group, number, 0);
  return typ;
}

TWpSelNr TRecordingToolCtrl::Press(int group, int number, const std::string& text, TObject* sender)
{
  return Report(wptIconSel, group, number, text, sender);
}

TWpSelNr TRecordingToolCtrl::Release(int group, int number, const std::string& text, TObject* sender)
{
  return Report(wptIconDeSel, group, number, text, sender);
}

TWpSelNr TRecordingToolCtrl::Choose(TWpSelNr typ, const std::string& text, int number)
{
  if (TWPCustomRtfEditClass* editor = RTFEdit())
    editor->OnToolBarSelection(this, typ, AnsiString(text), number);
  return typ;
}

const TRecordingToolCtrl::Icon* TRecordingToolCtrl::Last(const std::vector<Icon>& list, int group, int number)
{
  // Walks from the newest entry back. The pointer returned refers into `list`, so it may dangle
  // once more reports are recorded there.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->Group == group && it->Number == number)
      return &*it;
  return nullptr;
}

}  // namespace ampwise::test
