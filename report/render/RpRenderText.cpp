#include "report/render/RpRenderText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

#include "platform/core/CodePage.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpSnapshotFormat.h"

namespace ampwise {

namespace {

// The widest line and the longest page of the grid.
constexpr double MaxGridCell = 4096.0;

// Texts whose ends lie this close on paper (inches) touch: pieces of one word, no blank between.
constexpr double Touching = 0.02;

const char* const FormFeedText = "\f";

// The 1-based grid cell of `value` (in cells): rounded as the grid rounds, limited to 1..4096.
int32_t Cell(double value)
{
  value += 0.4999;
  if (std::isnan(value))
    return 1;
  return static_cast<int32_t>(Round(std::clamp(value, 1.0, MaxGridCell)));
}

// `text` with every control character as a blank: a line break or carriage return inside a text
// would break or overprint its line.
AnsiString Printable(AnsiString text)
{
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = ' ';
  return text;
}

AnsiString Plain(const AnsiString& text)
{
  if (text.find(NDRRunOpen) == AnsiString::npos)
    return text;
  AnsiString plain;
  TRPRender::StripFormatting(text, plain);
  return plain;
}

using TPlaced = TRvRenderText::TPlaced;

// The first cell of a text on a grid of `pitch` cells per inch.
int32_t StartCell(const TPlaced& t, double pitch, double leftBorder)
{
  const double n = static_cast<double>(t.Text.size());
  const double at = (t.X - leftBorder) * pitch;
  return Cell(t.Align == 2 ? at - n : t.Align == 1 ? at - n / 2 : at);
}

int64_t EndCell(const TPlaced& t, int32_t start) { return start + static_cast<int64_t>(t.Text.size()); }

// For texts sorted by their left edge on paper: the smallest start cell from each position on, and
// the text it belongs to, with the second smallest so that a text can leave itself out.
struct TSuffixMin {
  std::vector<int32_t> First, Second;
  std::vector<size_t> FirstText;

  TSuffixMin(const std::vector<size_t>& sorted, const std::vector<int32_t>& starts)
      : First(sorted.size() + 1, INT32_MAX), Second(sorted.size() + 1, INT32_MAX), FirstText(sorted.size() + 1, SIZE_MAX)
  {
    for (size_t i = sorted.size(); i-- > 0;) {
      const int32_t s = starts[sorted[i]];
      First[i] = First[i + 1];
      Second[i] = Second[i + 1];
      FirstText[i] = FirstText[i + 1];
      if (s < First[i]) {
        Second[i] = First[i];
        First[i] = s;
        FirstText[i] = sorted[i];
      } else if (s < Second[i]) {
        Second[i] = s;
      }
    }
  }
  // The smallest start of the texts from position `from` on, `self` left out.
  int32_t Least(size_t from, size_t self) const { return FirstText[from] == self ? Second[from] : First[from]; }
};

// The first position in `sorted` (by left edge on paper) whose text starts at or right of `edge`.
size_t FirstFrom(const std::vector<size_t>& sorted, const std::vector<TPlaced>& texts, double edge)
{
  return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), edge,
                                              [&](size_t i, double e) { return texts[i].PaperLeft < e; }) -
                             sorted.begin());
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

double TRvRenderText::PaperWidth(const AnsiString& text) const
{
  double width = Converter ? Converter->TextWidth(text) : static_cast<double>(Plain(text).size()) / CPI;
  return std::isfinite(width) && width > 0 ? width : 0.0;
}

void TRvRenderText::Place(const AnsiString& text, double x, double y, int align, double paperWidth)
{
  // A text of blanks shows nothing, and would only push its neighbours aside.
  if (text.find_first_not_of(' ') == AnsiString::npos || !std::isfinite(x) || !std::isfinite(y))
    return;
  TPlaced t;
  t.Text = Printable(text);
  t.X = x;
  t.Y = y;
  t.Align = align;
  t.PaperLeft = align == 2 ? x - paperWidth : align == 1 ? x - paperWidth / 2 : x;
  t.PaperRight = t.PaperLeft + paperWidth;
  FTexts.push_back(std::move(t));
}

void TRvRenderText::LeftText(const AnsiString& text, double x, double y) { Place(Plain(text), x, y, 0, PaperWidth(text)); }

void TRvRenderText::CenterText(const AnsiString& text, double x, double y)
{
  Place(Plain(text), x, y, 1, PaperWidth(text));
}

void TRvRenderText::RightText(const AnsiString& text, double x, double y)
{
  Place(Plain(text), x, y, 2, PaperWidth(text));
}

void TRvRenderText::AdvanceRightText(double& x, double& y, double width, const AnsiString& text)
{
  AdvancePos(x, y, width);
  RightText(text, x, y);
}

void TRvRenderText::BlockText(const AnsiString& text, double x, double y, double width)
{
  AnsiString rest = Plain(text);
  const double paper = PaperWidth(text);
  const int n = CountInnerSpaces(rest);
  // A single word or amount has no gap to widen: it is written whole where the block starts.
  if (n == 0) {
    Place(rest, x, y, 0, paper);
    return;
  }
  // Each blank of the text becomes `step` cells, so that the last word ends at X + width on the
  // grid of CPI; proportional text is often wider in characters than its block, and its words still
  // keep a blank between them (also when the width is not finite).
  const double step = (width * CPI - static_cast<double>(rest.size())) / n + 1;
  AnsiString line, word;
  GetNextWord(rest, word);
  line = word;
  while (!rest.empty()) {
    AnsiString spaces;
    GetLeadingSpaces(rest, spaces);
    GetNextWord(rest, word);
    if (spaces.empty() && word.empty())
      break;
    // The line is kept within the grid's width.
    const double room = std::max(MaxGridCell - static_cast<double>(line.size()), 1.0);
    const double gap = static_cast<double>(spaces.size()) * step;
    line.append(gap >= 1 ? static_cast<size_t>(Round(std::min(gap, room))) : 1, ' ');
    line += word;
  }
  Place(line, x, y, 0, std::isfinite(width) ? std::max(width, paper) : paper);
}

void TRvRenderText::DocBegin()
{
  if (!OutputStream())
    OpenOutputFile(OutputFileName);
}

void TRvRenderText::DocEnd() { CloseOutput(); }

void TRvRenderText::PageEnd()
{
  const std::vector<TPlaced> texts = std::move(FTexts);
  FTexts.clear();
  const size_t count = texts.size();

  // Lines: one per printed line, in the order of their baselines.
  std::vector<size_t> byY(count);
  for (size_t i = 0; i < count; ++i)
    byY[i] = i;
  std::stable_sort(byY.begin(), byY.end(), [&](size_t a, size_t b) { return texts[a].Y < texts[b].Y; });
  const bool gridLines = LPI > 0 && std::isfinite(LPI);
  const double sameLine = gridLines ? 0.5 / LPI : HUGE_VAL;
  const double nextLine = gridLines ? 2 / LPI : HUGE_VAL;
  std::vector<int64_t> lineOf(count);
  int64_t line = 0;
  double lineY = 0;
  for (size_t k = 0; k < count; ++k) {
    const double y = texts[byY[k]].Y;
    if (k == 0 || y - lineY >= sameLine) {
      const int64_t grid = Cell((y - TopBorder) * (gridLines ? LPI : 0));
      line = k == 0 ? grid : y - lineY < nextLine ? line + 1 : std::max(grid, line + 1);
      lineY = y;
    }
    lineOf[byY[k]] = line;
  }
  std::map<int64_t, std::vector<size_t>> lines;
  for (size_t i = 0; i < count; ++i)
    lines[lineOf[i]].push_back(i);

  // Columns: the first pitch from CPI on at which fewest texts are in another's way.
  std::vector<size_t> byLeft(count);
  for (size_t i = 0; i < count; ++i)
    byLeft[i] = i;
  std::stable_sort(byLeft.begin(), byLeft.end(),
                   [&](size_t a, size_t b) { return texts[a].PaperLeft < texts[b].PaperLeft; });
  std::vector<std::vector<size_t>> lineByLeft;
  for (const auto& [number, members] : lines) {
    std::vector<size_t> sorted = members;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return texts[a].PaperLeft < texts[b].PaperLeft; });
    lineByLeft.push_back(std::move(sorted));
  }
  std::vector<int32_t> starts(count);
  auto inTheWay = [&](double pitch) {
    for (size_t i = 0; i < count; ++i)
      starts[i] = StartCell(texts[i], pitch, LeftBorder);
    std::vector<bool> blocked(count, false);
    // No text reaches the first cell of one that stands right of it on paper, on any line.
    const TSuffixMin right(byLeft, starts);
    for (size_t i = 0; i < count; ++i) {
      const size_t from = FirstFrom(byLeft, texts, texts[i].PaperRight - Touching);
      if (right.Least(from, i) < EndCell(texts[i], starts[i]))
        blocked[i] = true;
    }
    // On one line, texts apart on paper keep a blank between them.
    for (const std::vector<size_t>& sorted : lineByLeft) {
      const TSuffixMin apart(sorted, starts);
      for (size_t i : sorted) {
        const size_t from = FirstFrom(sorted, texts, texts[i].PaperRight + Touching);
        if (apart.Least(from, i) < EndCell(texts[i], starts[i]) + 1)
          blocked[i] = true;
      }
    }
    return std::count(blocked.begin(), blocked.end(), true);
  };
  double pitch = CPI;
  if (count > 0 && CPI > 0 && std::isfinite(CPI)) {
    std::ptrdiff_t fewest = PTRDIFF_MAX;
    for (int step = 0; step <= 10 && fewest > 0; ++step) {
      const double candidate = CPI * (1 + step / 10.0);
      const std::ptrdiff_t blocked = inTheWay(candidate);
      if (blocked < fewest) {
        fewest = blocked;
        pitch = candidate;
      }
    }
  }
  for (size_t i = 0; i < count; ++i)
    starts[i] = StartCell(texts[i], pitch, LeftBorder);

  // The lines, each text at its cell or right behind the text before it.
  AnsiString out;
  int64_t written = 0;
  for (const auto& [number, members] : lines) {
    for (; written + 1 < number; ++written)
      out += "\r\n";
    std::vector<size_t> order = members;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return starts[a] < starts[b]; });
    AnsiString text;
    int64_t next = 1;
    const TPlaced* previous = nullptr;
    for (size_t i : order) {
      const TPlaced& t = texts[i];
      int64_t column = starts[i];
      const bool touches = previous && std::abs(t.PaperLeft - previous->PaperRight) <= Touching;
      if (column < next + (previous && !touches ? 1 : 0))
        column = previous && !touches ? next + 1 : next;
      text.append(static_cast<size_t>(column - next), ' ');
      text += t.Text;
      next = column + static_cast<int64_t>(t.Text.size());
      previous = &t;
    }
    out += AnsiToUtf8(text);
    out += "\r\n";
    written = number;
  }
  if (FormFeed)
    out += FormFeedText;
  Print(out);
}

void TRvRenderText::RenderToFile(TStream* stream, const TFileName& fileName)
{
  RenderToNamedFile(stream, fileName);
}

}  // namespace ampwise
