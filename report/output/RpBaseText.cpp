// TBaseReport: tab stops, box lines, text measurement and the memo and tab print operations.
// FIXME: only the entry points stand: the tab state is empty (no stops, no buffered box lines),
// TextWidth measures plain text only, and PrintMemo prints nothing until the memo buffer exists.
#include "report/output/RpBase.h"

namespace ampwise {

void TBaseReport::ResetTabs() {}

void TBaseReport::ClearTabs()
{
  ResetTabs();
}

bool TBaseReport::PushTabs()
{
  return false;
}

bool TBaseReport::PopTabs()
{
  return false;
}

void TBaseReport::Tab(int leftWidth, int rightWidth, int topWidth, int bottomWidth, int shade)
{
  CheckPrinting();
}

void TBaseReport::PrintTab(const AnsiString& text)
{
  CheckPrinting();
}

void TBaseReport::FlushBoxLines() {}

void TBaseReport::ClearBoxLines() {}

double TBaseReport::TextWidth(const AnsiString& text)
{
  CheckPrinting();
  int pixels = 1;
  if (!text.empty()) {
    SelectFont();
    try {
      pixels = GetDevice()->TextWidth(text);
    } catch (...) {
      DeselectFont();
      throw;
    }
    DeselectFont();
  }
  return InchToUser(pixels * FScaleX / (FXDPI * 100.0));
}

void TBaseReport::PrintMemo(TMemoBuf* memoBuf, int lines, bool tabPrefix)
{
  CheckPrinting();
}

}  // namespace ampwise
