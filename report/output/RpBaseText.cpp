// TBaseReport: text output and justification, fixed tabs, text measurement, truncation, macros and
// printing a memo buffer.
#include <cmath>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "report/output/RpBase.h"
#include "report/output/RpBaseDetail.h"
#include "report/output/RpMemo.h"
#include "report/output/RpRPTF.h"

namespace ampwise {

using namespace rpbase_detail;

namespace {

constexpr int TabUnset = -32768;
// Text holding this carries report codes that the snapshot reader resolves at playback.
constexpr std::string_view ReportCodeMarker = "\375$RPC";

}  // namespace

// ---- Printing -----------------------------------------------------------------------------------

void TBaseReport::PrintJustify(const AnsiString& text, double x, TPrintJustify justify, double margin, double width)
{
  switch (justify) {
  case pjCenter:
    DrawTextCenter(text, x + width / 2.0);
    return;
  case pjRight:
    DrawTextRight(text, x + width - margin);
    return;
  case pjBlock:
    DrawTextBlock(text, x + margin, width - 2.0 * margin);
    return;
  default:
    break;
  }
  double p = x + margin;
  size_t start = 0;
  size_t tab = text.find('\t');
  if (tab != AnsiString::npos) {
    double fixedTab = UserToInch(FFixedTabWidth);
    // Formatting runs in one piece carry on into the next: the font stack stays as it is.
    bool noPushPopFont = FNoPushPopFont;
    FNoPushPopFont = true;
    try {
      for (; tab != AnsiString::npos; tab = text.find('\t', start)) {
        if (tab > start) {
          DrawTextLeft(text.substr(start, tab - start), p);
          p = FXPos;
        }
        // 0.001 inch: a piece ending exactly on a tab position goes on to the following one.
        p = x + fixedTab * (std::trunc(Divide(p - x + 0.001, fixedTab)) + 1.0);
        start = tab + 1;
      }
    } catch (...) {
      FNoPushPopFont = noPushPopFont;
      throw;
    }
    FNoPushPopFont = noPushPopFont;
  }
  DrawTextLeft(text.substr(start), p);
}

void TBaseReport::PrintAtTab(const AnsiString& text)
{
  if (FTabActive && FTabList && FCurrentTab >= 0 && FCurrentTab < static_cast<int>(FTabList->size())) {
    const TTabStop stop = (*FTabList)[static_cast<size_t>(FCurrentTab)];
    TPrintJustify justify = FTabJustify == 4 ? stop.Justify : static_cast<TPrintJustify>(FTabJustify);
    FTabActive = false;
    PrintJustify(text, stop.Position + (FColumnNum - 1) * FColumnWidth, justify, stop.Margin, stop.Width);
    return;
  }
  PrintJustify(text, FXPos, pjLeft, 0.0, 0.0);
}

void TBaseReport::Print(const AnsiString& text)
{
  size_t start = 0;
  for (size_t tab = text.find('\t'); tab != AnsiString::npos; tab = text.find('\t', start)) {
    if (tab > start)
      PrintAtTab(text.substr(start, tab - start));
    Tab(TabUnset, TabUnset, TabUnset, TabUnset, TabUnset);
    start = tab + 1;
  }
  PrintAtTab(text.substr(start));
}

void TBaseReport::PrintLn(const AnsiString& text)
{
  Print(text);
  NewLine();
}

void TBaseReport::PrintLeft(const AnsiString& text, double x)
{
  PrintJustify(text, UserToInch(x), pjLeft, 0.0, 0.0);
}

void TBaseReport::PrintCenter(const AnsiString& text, double x)
{
  PrintJustify(text, UserToInch(x), pjCenter, 0.0, 0.0);
}

void TBaseReport::PrintRight(const AnsiString& text, double x)
{
  PrintJustify(text, UserToInch(x), pjRight, 0.0, 0.0);
}

void TBaseReport::PrintBlock(const AnsiString& text, double x, double width)
{
  PrintJustify(text, UserToInch(x), pjBlock, 0.0, UserToInch(width));
}

void TBaseReport::PrintXY(double x, double y, const AnsiString& text)
{
  SetYPos(y);
  PrintJustify(text, UserToInch(x), pjLeft, 0.0, 0.0);
}

void TBaseReport::PrintHeader(const AnsiString& text, TPrintJustify justify)
{
  GotoHeader();
  PrintJustify(text, FSectionLeft, justify, 0.0, FSectionRight - FSectionLeft);
}

void TBaseReport::PrintFooter(const AnsiString& text, TPrintJustify justify)
{
  GotoFooter();
  PrintJustify(text, FSectionLeft, justify, 0.0, FSectionRight - FSectionLeft);
}

void TBaseReport::PrintCharJustify(const AnsiString& text, char ch, double x)
{
  double inches = UserToInch(x);
  size_t at = text.find(ch);
  if (at == AnsiString::npos) {
    PrintJustify(text, inches, pjRight, 0.0, 0.0);
    return;
  }
  PrintJustify(text.substr(0, at), inches, pjRight, 0.0, 0.0);
  PrintJustify(text.substr(at), inches, pjLeft, 0.0, 0.0);
}

void TBaseReport::PrintTab(const AnsiString& text)
{
  Tab(TabUnset, TabUnset, TabUnset, TabUnset, TabUnset);
  AnsiString cut;
  TruncateText(text, TabWidth(0), cut);
  Print(cut);
}

void TBaseReport::PrintMemo(TMemoBuf* memoBuf, int lines, bool tabPrefix)
{
  CheckPrinting();
  if (!memoBuf)
    return;
  memoBuf->SetBaseReport(this);
  memoBuf->PrintLines(lines, tabPrefix);
}

// ---- Measuring and truncating -------------------------------------------------------------------

double TBaseReport::TextWidth(const AnsiString& text)
{
  CheckPrinting();
  int pixels = 1;
  if (text.find(RPTFPrefix) != AnsiString::npos) {
    pixels = RPTFTextWidth(*this, text);
  } else if (!text.empty()) {
    SelectFont();
    try {
      // The device font SelectFont made: its height, its width and the smaller sub- and superscript.
      pixels = FSelectedFont && FSelectedFont->Font ? GetDevice()->TextWidth(text, *FSelectedFont->Font)
                                                    : GetDevice()->TextWidth(text);
    } catch (...) {
      DeselectFont();
      throw;
    }
    DeselectFont();
  }
  return InchToUser(Divide(pixels * FScaleX, FXDPI * 100.0));
}

void TBaseReport::TruncateText(const AnsiString& text, double width, AnsiString& result)
{
  result = text;
  if (text.find(ReportCodeMarker) != AnsiString::npos)
    return;
  if (text.empty() || TextWidth(text) <= width)
    return;

  // The lengths the text passes through when it is shortened one step at a time: trailing runs
  // go whole, then one character (a double-byte character's two bytes). Removing never widens a
  // text, so the first length that fits is found by a search over them.
  const int length = Length(text);
  std::vector<bool> trail(static_cast<size_t>(length) + 1, false);  // 1-based: a trail byte
  const int codePage = GetACP();
  if (IsDoubleByteCodePage(codePage)) {
    // As the byte-type test scans: a lead byte takes the byte after it as its trail byte.
    for (int i = 1; i <= length; ++i) {
      if (IsLeadByte(static_cast<unsigned char>(text[static_cast<size_t>(i - 1)]), codePage) && i < length)
        trail[static_cast<size_t>(++i)] = true;
    }
  }
  auto removeOne = [&](int n) { return n - (trail[static_cast<size_t>(n)] ? 2 : 1); };
  std::vector<int> cuts{length};
  int n = length;
  while (n > 0) {
    while (n > 0 && text[static_cast<size_t>(n - 1)] == RPTFSuffix) {
      while (n > 0 && text[static_cast<size_t>(n - 1)] != RPTFPrefix)
        --n;
      if (n > 0)
        n = removeOne(n);
    }
    if (n > 0)
      n = removeOne(n);
    cuts.push_back(std::max(n, 0));
  }
  // cuts[0] does not fit; the last cut is empty, where shortening stops in any case.
  size_t low = 1;
  size_t high = cuts.size() - 1;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (cuts[middle] == 0 || TextWidth(text.substr(0, static_cast<size_t>(cuts[middle]))) <= width)
      high = middle;
    else
      low = middle + 1;
  }
  result = text.substr(0, static_cast<size_t>(cuts[low]));
}

// ---- Macros -------------------------------------------------------------------------------------

void TBaseReport::Macro(uint8_t id, AnsiString& result)
{
  if (GetOutputKind() == 2 && id != 12) {
    result = AnsiString(ReportCodeMarker) + "M" + Format("%.2d", {static_cast<int64_t>(id)});
    return;
  }
  static const char* const dateFormats[] = {"ddddd", "dddddd", "mm/dd/yy", "dd/mm/yy", "t", "tt", "hh:nn ampm", "hh:nn"};
  if (id <= 7) {
    result = FormatDateTime(dateFormats[id], FReportDateTime);
    return;
  }
  switch (id) {
  case 8: result = IntToStr(FFirstPage); return;
  case 9: result = IntToStr(FLastPage); return;
  case 10: result = IntToStr(FTotalPages); return;
  case 11: result = IntToStr(FCurrentPage); return;
  case 12: result = IntToStr(GetRelativePage()); return;
  case 13: result = GetDeviceName(); return;
  case 14: result = GetDriverName(); return;
  case 15: result = GetPort(); return;
  default: break;
  }
  result.clear();
  if (id >= 16 && id <= 35 && id - 16 < FMacroData->Count())
    result = FMacroData->Strings(id - 16);
}

// ---- Font record --------------------------------------------------------------------------------

void TBaseReport::SetFontRecord(const TFontRecord& record)
{
  ApplyFontRecord(record);
  if (record.Width != FFont.Width) {
    FFont.Width = record.Width;
    MarkFontChanged();
  }
}

}  // namespace ampwise
