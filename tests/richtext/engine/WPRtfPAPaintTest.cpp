// The painter on an offscreen image: ink inside the character cells, alignment and justification
// through the draw-text hook, selection and printing backgrounds, the misspelling line.
#include <QImage>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using test::LayoutText;

using test::PaintedText;

struct HookRun {
  TWPDrawTextEventMode Mode;
  TRect Cell;
  std::string Text;
};

std::vector<HookRun> RecordRuns(TWPRTFTextPaint& text)
{
  std::vector<HookRun> runs;
  text.OnDrawText = [&runs](TWPRTFTextPaint*, const TWPDrawTextEventPar& p, const TRect& r, int, int length,
                            const char* chars) {
    runs.push_back({p.Mode, r, chars ? std::string(chars, static_cast<size_t>(length)) : std::string()});
  };
  text.Paint();
  text.OnDrawText = nullptr;
  return runs;
}

TEST(WPRtfPAPaint, WordInkLiesInItsCells)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TParagraph* par = t.Layout.AddPar("Hello brave world");
  t.Layouted();
  t.Layout.Text.Paint();
  TLine* line = par->FirstLine;
  const std::vector<bool> ink = t.InkColumns(line);
  int x = t.TextLeft(par, line);
  for (int i = 0; i < line->Length; ++i) {
    const int w = line->Attrs[i].Width;
    SCOPED_TRACE(i);
    bool any = false;
    for (int k = x; k < x + w; ++k)
      any = any || ink[static_cast<size_t>(k)];
    if (line->Chars[i] == ' ') {
      // Nothing between words (one pixel of slack each side).
      for (int k = x + 1; k < x + w - 1; ++k)
        EXPECT_FALSE(ink[static_cast<size_t>(k)]) << k;
    } else {
      EXPECT_TRUE(any);
    }
    x += w;
  }
  // No ink after the last cell nor before the first.
  for (int k = x + 1; k < t.Image.width(); ++k)
    ASSERT_FALSE(ink[static_cast<size_t>(k)]) << k;
  for (int k = 0; k < t.TextLeft(par, line) - 1; ++k)
    ASSERT_FALSE(ink[static_cast<size_t>(k)]) << k;
  t.Layout.Check();
}

TEST(WPRtfPAPaint, AlignmentAndJustifiedGaps)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  for (TParAlign align : {paralLeft, paralCenter, paralRight}) {
    SCOPED_TRACE(static_cast<int>(align));
    PaintedText t;
    TParagraph* par = t.Layout.AddPar("one two");
    par->Align = align;
    t.Layouted();
    const auto runs = RecordRuns(t.Layout.Text);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs.front().Mode, wdtStartLine);
    EXPECT_EQ(runs.back().Mode, wdtEndLine);
    const TRect text = runs.front().Cell;
    const TRect chars = runs[1].Cell;
    EXPECT_EQ(runs[1].Text, "one two");
    const int free = text.Width() - chars.Width();
    const int expected = align == paralLeft ? 0 : align == paralCenter ? free / 2 : free;
    EXPECT_EQ(chars.Left - text.Left, expected);
  }

  // Justified: every stretchable blank is a run of its own, width per space, the first
  // remainder ones one more.
  PaintedText t;
  std::string words;
  for (int i = 0; i < 40; ++i)
    words += "ab cde ";
  TParagraph* par = t.Layout.AddPar(words);
  par->Align = paralBlock;
  t.Layouted();
  TLine* line = par->FirstLine;
  ASSERT_NE(line->Next, nullptr);
  ASSERT_GT(line->JustifyExtra + line->JustifyRest, 0);
  const int space = line->Attrs[2].Width;
  const auto runs = RecordRuns(t.Layout.Text);
  int rest = line->JustifyRest;
  int seen = 0;
  for (const HookRun& r : runs) {
    if (r.Mode == wdtEndLine)
      break;
    if (r.Mode != wdtChar)
      continue;
    if (r.Text == " ") {
      const int expected = space + line->JustifyExtra + (rest > 0 ? 1 : 0);
      if (rest > 0)
        --rest;
      EXPECT_EQ(r.Cell.Width(), expected) << seen;
      ++seen;
    } else {
      EXPECT_EQ(r.Text.find(' '), std::string::npos);
    }
  }
  EXPECT_GT(seen, 5);
  t.Layout.Check();
}

TEST(WPRtfPAPaint, SelectionFillsExactlyTheSelectedCells)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  TParagraph* par = t.Layout.AddPar("abcdefgh");
  t.Layouted();
  TLine* line = par->FirstLine;
  TWPRTFTextPaint& e = t.Layout.Text;
  e.BlockStartPar = e.BlockEndPar = par;
  e.BlockStartLine = e.BlockEndLine = line;
  e.BlockStartPos = 5;  // selected backwards: 2..5
  e.BlockEndPos = 2;
  e.Paint();
  const TColor highlight = ColorToRGB(clHighlight);
  const int left = t.TextLeft(par, line);
  const int from = left + line->Attrs[0].Width + line->Attrs[1].Width;
  const int to = from + line->Attrs[2].Width + line->Attrs[3].Width + line->Attrs[4].Width;
  const int y = line->Top + 1;
  EXPECT_NE(t.At(from - 1, y), highlight);
  EXPECT_EQ(t.At(from, y), highlight);
  EXPECT_EQ(t.At(to - 1, y), highlight);
  EXPECT_NE(t.At(to, y), highlight);

  // Printing: white, no selection, no misspelling line.
  line->Attrs[6].Style.Include(afsMisSpelled);
  line->Attrs[7].Style.Include(afsMisSpelled);
  auto countRed = [&] {
    int red = 0;
    for (int x = 0; x < t.Image.width(); ++x)
      for (int yy = line->Top; yy < line->Top + line->Height + 4; ++yy)
        if (t.At(x, yy) == 255)
          ++red;
    return red;
  };
  t.Image.fill(Qt::white);
  e.Paint();
  EXPECT_GT(countRed(), 2);

  t.Image.fill(Qt::white);
  e.PaintMode = WPPaintModePrinting;
  e.Paint_line(par, line);
  int highlighted = 0;
  for (int x = 0; x < t.Image.width(); ++x)
    if (t.At(x, y) == highlight)
      ++highlighted;
  EXPECT_EQ(highlighted, 0);
  EXPECT_EQ(countRed(), 0);
  EXPECT_TRUE(t.Ink(left + line->Attrs[0].Width / 2, line->Top + line->Base - 3) ||
              t.InkColumns(line)[static_cast<size_t>(left + 2)]);
  t.Layout.Check();
}

TEST(WPRtfPAPaint, AreaPaintSkipsLinesOutsideAndFillsBelow)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  for (int i = 0; i < 40; ++i)
    t.Layout.AddPar("line");
  t.Layouted();
  TWPRTFTextPaint& e = t.Layout.Text;
  e.Paint();
  const int visibleLines = e.PaintedLines;
  EXPECT_GT(visibleLines, 5);
  EXPECT_LT(visibleLines, 40);
  e.Paint_lRec(0, 0, 16, 600);
  EXPECT_LE(e.PaintedLines, 2);
  // Below the last paragraph: the control colour.
  e.TopOffset = t.Layout.Text.FirstPar()->FirstLine->Top + 100000;
  t.Image.fill(Qt::black);
  e.Paint();
  EXPECT_EQ(e.PaintedLines, 0);
  EXPECT_EQ(t.At(10, 10), ColorToRGB(clWindow));
  // Painting off, waiting or empty areas draw nothing.
  e.PaintMode.Include(prWait);
  t.Image.fill(Qt::black);
  e.Paint();
  EXPECT_EQ(t.At(10, 10), RGB(0, 0, 0));
  t.Layout.Check();
}

TEST(WPRtfPAPaint, ShortStringsAreCut)
{
  char dest[WPPaintShortString + 1];
  const std::string longText(300, 'n');
  WPCopyShortString(dest, longText);
  EXPECT_EQ(std::string(dest), longText.substr(0, 128));
  WPCopyShortString(dest, "abc");
  EXPECT_EQ(std::string(dest), "abc");
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfPAPaintMarks, ParagraphEndMarkOnTheScreenOnly)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  PaintedText t;
  t.Layout.AddPar("");
  TParagraph* par = t.Layout.Text.FirstPar();
  t.Layouted();
  TLine* line = par->FirstLine;
  auto inkCount = [&] {
    int count = 0;
    for (bool b : t.InkColumns(line))
      count += b ? 1 : 0;
    return count;
  };
  t.Layout.Text.Paint();
  EXPECT_EQ(inkCount(), 0);
  t.Layout.Text.ViewOptions.Include(wpShowCR);
  t.Layout.Text.Paint();
  const std::vector<bool> ink = t.InkColumns(line);
  const int left = t.TextLeft(par, line);
  const auto first = std::find(ink.begin(), ink.end(), true) - ink.begin();
  EXPECT_GT(inkCount(), 2);
  EXPECT_GE(first, left - 1);
  EXPECT_LE(first, left + 3);
  // Printing shows no mark.
  t.Image.fill(Qt::white);
  t.Layout.Text.PaintMode = WPPaintModePrinting;
  t.Layout.Text.Paint_line(par, line);
  EXPECT_EQ(inkCount(), 0);
  t.Layout.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfPAPaintMarks, DoubleZoomDoublesTheInk)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  auto firstAndLastInk = [](int zoom) {
    PaintedText t(zoom);
    TParagraph* par = t.Layout.AddPar("Wide words");
    t.Layouted();
    t.Layout.Text.Paint();
    int first = -1, last = -1;
    for (int x = 0; x < t.Image.width(); ++x)
      for (int y = 0; y < t.Image.height(); ++y)
        if (t.Ink(x, y)) {
          if (first < 0)
            first = x;
          last = x;
          break;
        }
    const int left = t.TextLeft(par, par->FirstLine);
    return std::make_pair(first - left * zoom / 100, last - first);
  };
  const auto normal = firstAndLastInk(100);
  const auto doubled = firstAndLastInk(200);
  EXPECT_NEAR(doubled.first, normal.first * 2, 2);
  EXPECT_NEAR(doubled.second, normal.second * 2, 3);
}

}  // namespace
}  // namespace ampwise
