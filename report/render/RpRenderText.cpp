#include "report/render/RpRenderText.h"

#include <algorithm>
#include <cmath>

#include "platform/core/TypInfo.h"
#include "report/output/RpSnapshotFormat.h"

namespace ampwise {

namespace {

// The widest line and the longest page the exporter lays out.
constexpr double MaxGridCell = 4096.0;

const char* const FormFeedText = "\f";

// A 1-based grid cell of `value` (already in cells); false when it is not finite.
bool GridCell(double value, int32_t& cell)
{
  value += 0.4999;
  if (!std::isfinite(value))
    return false;
  value = std::clamp(value, 1.0, MaxGridCell);
  cell = static_cast<int32_t>(Round(value));
  return true;
}

}  // namespace

TClass TRvRenderText::StaticClass()
{
  return DefineClass<TRvRenderText, TRPRenderStream>("TRvRenderText", [](TPropertyBuilder<TRvRenderText>& p) {
    p.Property("TopBorder", TypeInfoDouble(), &TRvRenderText::TopBorder, &TRvRenderText::TopBorder);
    p.Property("LeftBorder", TypeInfoDouble(), &TRvRenderText::LeftBorder, &TRvRenderText::LeftBorder);
    p.Property("CPI", TypeInfoDouble(), &TRvRenderText::CPI, &TRvRenderText::CPI);
    p.Property("LPI", TypeInfoDouble(), &TRvRenderText::LPI, &TRvRenderText::LPI);
    p.Property("FormFeed", TypeInfoBoolean(), &TRvRenderText::FormFeed, &TRvRenderText::FormFeed).Default(1);
  });
}

TRvRenderText::TRvRenderText(TComponent* owner) : TRPRenderStream(owner)
{
  SetDisplayName("Plain Text (TXT)");
  SetFileExtension("*.txt");
}

double TRvRenderText::TextWidth(const AnsiString& text) const { return static_cast<double>(text.size()) / CPI; }

int TRvRenderText::BlankCount(double width) const
{
  double blank = 1.0 / CPI;
  if (!(blank > 0.0) || !std::isfinite(blank))
    return 0;
  double n = width / blank;
  if (!std::isfinite(n))
    return 0;
  return static_cast<int>(Round(std::clamp(n, 0.0, MaxGridCell)));
}

void TRvRenderText::LeftText(const AnsiString& text, double x, double y)
{
  if (text.find(NDRRunOpen) != AnsiString::npos) {
    AnsiString plain;
    StripFormatting(text, plain);
    if (!plain.empty())
      PlaceText(plain, x, y);
    return;
  }
  PlaceText(text, x, y);
}

void TRvRenderText::PlaceText(const AnsiString& text, double x, double y)
{
  int32_t column = 0;
  int32_t line = 0;
  if (!std::isfinite(x) || !std::isfinite(y) || !GridCell((x - LeftBorder) * CPI, column) ||
      !GridCell((y - TopBorder) * LPI, line))
    return;
  if (FLines.size() < static_cast<size_t>(line))
    FLines.resize(static_cast<size_t>(line));
  auto& items = FLines[static_cast<size_t>(line - 1)];
  auto at = std::find_if(items.begin(), items.end(), [column](const TTextItem& item) { return item.Column > column; });
  items.insert(at, TTextItem{column, text});
}

void TRvRenderText::CenterText(const AnsiString& text, double x, double y)
{
  if (text.empty())
    return;
  AnsiString plain;
  StripFormatting(text, plain);
  LeftText(plain, x - TextWidth(plain) / 2, y);
}

void TRvRenderText::RightText(const AnsiString& text, double x, double y)
{
  if (text.empty())
    return;
  AnsiString plain;
  StripFormatting(text, plain);
  LeftText(plain, x - TextWidth(plain), y);
}

void TRvRenderText::AdvanceRightText(double& x, double& y, double width, const AnsiString& text)
{
  int blanks = BlankCount(width - TextWidth(text));
  if (blanks > 0) {
    AnsiString gap(static_cast<size_t>(blanks), ' ');
    LeftText(gap, x, y);
    AdvancePos(x, y, TextWidth(gap));
  }
  AdvancePos(x, y, TextWidth(text));
  RightText(text, x, y);
}

void TRvRenderText::BlockText(const AnsiString& text, double x, double y, double width)
{
  AnsiString rest;
  StripFormatting(text, rest);
  const int n = CountInnerSpaces(rest);
  // A single word or amount has no gap to widen: it is written whole where the block starts.
  if (n == 0) {
    LeftText(rest, x, y);
    return;
  }
  const double step = (width - TextWidth(rest)) / n + TextWidth(" ");
  AnsiString word;
  GetNextWord(rest, word);
  LeftText(word, x, y);
  AdvancePos(x, y, TextWidth(word));
  while (!rest.empty()) {
    AnsiString spaces;
    GetLeadingSpaces(rest, spaces);
    GetNextWord(rest, word);
    // Proportional text is often wider in characters than its block: the words still keep a blank
    // between them (also when the width is not finite).
    const double spread = static_cast<double>(spaces.size()) * step;
    const double gap = spread >= TextWidth(" ") ? spread : TextWidth(" ");
    AdvanceRightText(x, y, TextWidth(word) + gap, word);
  }
}

void TRvRenderText::DocBegin()
{
  if (!OutputStream())
    OpenOutputFile(OutputFileName);
}

void TRvRenderText::DocEnd() { CloseOutput(); }

void TRvRenderText::PageEnd()
{
  AnsiString out;
  for (const auto& items : FLines) {
    int32_t next = 1;
    for (const TTextItem& item : items) {
      if (item.Column > next) {
        out.append(static_cast<size_t>(item.Column - next), ' ');
      } else if (item.Column < next) {
        out += '\r';
        out.append(static_cast<size_t>(item.Column - 1), ' ');
      }
      out += item.Text;
      next = item.Column + static_cast<int32_t>(std::min<size_t>(item.Text.size(), size_t{1} << 30));
    }
    out += "\r\n";
  }
  if (FormFeed)
    out += FormFeedText;
  FLines.clear();
  Print(out);
}

void TRvRenderText::RenderToFile(TStream* stream, const TFileName& fileName)
{
  RenderToNamedFile(stream, fileName);
}

}  // namespace ampwise
