// Hit testing: the line at a y, the position nearest to an x and back, paragraph tops.
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using test::LayoutText;

TEST(WPRtfPAHitTest, PositionsOfACourierLine)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TParagraph* par = t.AddPar("abcdef");
  par->IndentLeft = 720;
  t.Text.ReformatAll();
  TLine* line = par->FirstLine;
  ASSERT_EQ(line->Attrs[0].Width, 120);
  struct Case {
    int x, pos;
  };
  for (const Case& c : {Case{INT_MIN, 0}, Case{0, 0}, Case{779, 0}, Case{780, 1}, Case{899, 1}, Case{900, 2},
                        Case{INT_MAX, 6}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(t.Text.GetCpFrom_LogX(par, line, c.x), c.pos);
  }
  EXPECT_EQ(t.Text.GetXFromCP_Log(par, line, 0), 720);
  EXPECT_EQ(t.Text.GetXFromCP_Log(par, line, 2), 960);
  EXPECT_EQ(t.Text.GetXFromCP_Log(par, line, -5), 720);
  EXPECT_EQ(t.Text.GetXFromCP_Log(par, line, INT_MAX), 720 + 6 * 120);
  // At the area edge the text starts one pixel in.
  par->IndentLeft = 0;
  t.Text.ReformatAll();
  EXPECT_EQ(t.Text.GetXFromCP_Log(par, par->FirstLine, 0), t.Text.PixelUnit);
  t.Check();
}

TEST(WPRtfPAHitTest, LinesFromYAndParagraphTops)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  t.AddPar("first");
  TParagraph* second = t.AddPar("second   ");
  t.Text.ReformatAll();
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  EXPECT_TRUE(t.Text.Get_Lin_from_Y(par, line, 0, INT_MIN));
  EXPECT_EQ(line, t.Text.FirstPar()->FirstLine);
  EXPECT_TRUE(t.Text.Get_Lin_from_Y(par, line, 0, second->FirstLine->Top + 1));
  EXPECT_EQ(par, second);
  EXPECT_FALSE(t.Text.Get_Lin_from_Y(par, line, 0, INT_MAX));
  EXPECT_EQ(line, second->FirstLine);
  // Trailing blanks take no width.
  EXPECT_EQ(t.Text.Get_LineWidth(second->FirstLine), 6 * 120);

  EXPECT_EQ(t.Text.GetYFromPar(1), second->FirstLine->Top);
  EXPECT_EQ(t.Text.GetYFromPar(7), 0);
  EXPECT_EQ(t.Text.GetYFromPar(-1), 0);
  // An edit above moves the paragraph; the cached answer goes with the next layout.
  TParagraph* first = t.Text.FirstPar();
  first->SpaceAfter = 2000;
  first->Prop.Include(paprMustReformat);
  t.Text.ReformatAll();
  EXPECT_EQ(t.Text.GetYFromPar(1), second->FirstLine->Top);
  t.Check();
}

// A plain text keeps no widths: its characters take the font's table, a tab reaches its stop.
TEST(WPRtfPAHitTest, PlainLinesTakeTheFontsWidths)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rm1440);
  TWPRTFTextPaint& e = t.Text;
  e.ActAttr.Font = static_cast<uint8_t>(e.Header().AddFontName("Arial"));
  e.FirstPar()->EndAttr = e.ActAttr;
  e.SetMemoryFormat(fmPlainText);
  TParagraph* par = t.AddPar("iW\tx");
  par->IndentLeft = 720;
  e.ReformatAll();
  TLine* line = par->FirstLine;
  ASSERT_EQ(line->Attrs, nullptr);
  e.SetGlobalVar(&e.ActAttr);
  const std::array<int, 256> widths = e.CurrentMetrics()->Widths;
  ASSERT_NE(widths['i'], widths['W']);
  std::vector<int> x;
  for (int pos = 0; pos <= 4; ++pos)
    x.push_back(e.GetXFromCP_Log(par, line, pos));
  EXPECT_EQ(x[1] - x[0], widths['i']);
  EXPECT_EQ(x[2] - x[1], widths['W']);
  EXPECT_EQ(x[3] - x[0], 720);  // the default stop at one inch from the area's edge
  EXPECT_EQ(x[4] - x[3], widths['x']);
  for (int pos = 0; pos <= 4; ++pos) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(e.GetCpFrom_LogX(par, line, x[static_cast<size_t>(pos)] + 1), pos);
  }
  EXPECT_EQ(e.Get_LineWidth(line), widths['i'] + widths['W'] + widths[' '] + widths['x']);
  t.Check();
}

TEST(WPRtfPAHitTest, CellsOfARow)
{
  LayoutText t(rm1440);
  t.AddPar("above");
  // Three cells of 2, 5 and 3 lines of exactly 300 twips.
  TParagraph* first = t.AddRow({0, 0, 0}, {"a\nb", "a\nb\nc\nd\ne", "a\nb\nc"});
  const std::array<TParagraph*, 3> cells{first, first->Next, first->Next->Next};
  for (TParagraph* cell : cells)
    cell->SpaceBetween = -300;
  TParagraph* below = t.AddPar("below");
  t.Text.ReformatAll();
  // The fourth line of the middle cell: its y hits that line in the middle cell, the last line of
  // the shorter cells beside it.
  const TLine* fourth = cells[1]->FirstLine->Next->Next->Next;
  ASSERT_NE(fourth, nullptr);
  const int y = fourth->Top + 10;
  struct Case {
    int cell;
    const TLine* line;
  };
  for (const Case& c : {Case{0, cells[0]->FirstLine->Next}, Case{1, fourth}, Case{2, t.Text.Get_LastLine(cells[2])}}) {
    SCOPED_TRACE(c.cell);
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    const int x = t.Text.GetXFromCP_Log(cells[c.cell], cells[c.cell]->FirstLine, 1);
    EXPECT_TRUE(t.Text.Get_Lin_from_Y(par, line, x, y));
    EXPECT_EQ(par, cells[c.cell]);
    EXPECT_EQ(line, c.line);
  }
  // Below the row the next paragraph.
  TParagraph* par = nullptr;
  TLine* line = nullptr;
  EXPECT_TRUE(t.Text.Get_Lin_from_Y(par, line, 5000, below->FirstLine->Top + 1));
  EXPECT_EQ(par, below);

  // Blanks at the end of a cell count while the cursor stands after them.
  TLine* end = t.Text.Get_LastLine(cells[2]);
  const int cWidth = t.Text.Get_LineWidth(end);
  t.Text.SetStringAt(cells[2], end, end->Length, 0, "  ");
  end = t.Text.Get_LastLine(cells[2]);  // the paragraph was broken again
  t.Text.CPPar = cells[1];
  t.Text.CPLine = cells[1]->FirstLine;
  t.Text.CPPosition = 0;
  EXPECT_EQ(t.Text.Get_LineWidth(end), cWidth);
  t.Text.CPPar = cells[2];
  t.Text.CPLine = end;
  t.Text.CPPosition = end->Length;
  EXPECT_EQ(t.Text.Get_LineWidth(end), 3 * cWidth);

  // On the canvas the cells lie side by side across the text width.
  int x = -1, width = -1;
  t.Text.GetParScreenXW(below, x, width);
  EXPECT_EQ(x, t.Text.XBorder);
  EXPECT_EQ(width, t.Text.TextWidthLayout);
  int left = 0, right = 0;
  t.Text.TableList.GetLeftRight(static_cast<int>(first->Cell->TableNr), left, right);
  const int inner = t.Text.TextWidthTwips - left - right;
  int cellEnd = t.Text.XBorder + left;
  for (TParagraph* cell : cells) {
    t.Text.GetParScreenXW(cell, x, width);
    EXPECT_NEAR(x, cellEnd, 1);
    EXPECT_NEAR(width, inner / 3, 2);
    cellEnd = x + width;
  }
  t.Check();
}

// A cell's place on a pixel canvas rounds its twips as MulDiv does; insets wider than the text leave
// the cells no width.
TEST(WPRtfPAHitTest, CellsOnAPixelCanvas)
{
  LayoutText t(rmNormal);
  TParagraph* row = t.AddRow({100, 155}, {"a", "b"});
  t.Text.ReformatAll();
  ASSERT_EQ(t.Text.TextWidthTwips, 9360);
  int x = -1, width = -1;
  t.Text.GetParScreenXW(row->Next, x, width);
  const int start = 100 * 9360 / 255;  // 3670 twips, 244.67 pixels at 96 per inch
  EXPECT_EQ(x, t.Text.XBorder + 245);
  EXPECT_EQ(width, MulDiv(9360 - start, 96, 1440));
  t.Text.TableList.SetItemLeft(static_cast<int>(row->Cell->TableNr), 6000);
  t.Text.TableList.SetItemRight(static_cast<int>(row->Cell->TableNr), 6000);
  t.Text.GetParScreenXW(row->Next, x, width);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(x, t.Text.XBorder + MulDiv(6000, 96, 1440));
}

// In the page view the gaps between pages belong to the lines beside them; heights are summed
// within pages.
TEST(WPRtfPAHitTest, PageGapsAndHeights)
{
  LayoutText t(rm1440);
  for (int i = 0; i < 60; ++i)
    t.AddPar("line " + std::to_string(i))->SpaceBetween = -300;
  t.Text.SetLayoutMode(wplayLayout);
  t.Text.ReformatAll();
  std::vector<std::pair<TParagraph*, TLine*>> lines;
  for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
    lines.emplace_back(p, p->FirstLine);
  size_t second = 1;
  while (second < lines.size() && !lines[second].second->State.Contains(listAutoNewPage))
    ++second;
  ASSERT_LT(second + 2, lines.size());
  TLine* endOfFirst = lines[second - 1].second;
  TLine* startOfSecond = lines[second].second;
  ASSERT_GT(endOfFirst->LayoutValues[1] + startOfSecond->LayoutValues[0], 0);

  TParagraph* par = nullptr;
  TLine* line = nullptr;
  EXPECT_TRUE(t.Text.Get_Lin_from_Y(par, line, 0, endOfFirst->Top + endOfFirst->Height + 1));
  EXPECT_EQ(line, endOfFirst);
  EXPECT_TRUE(t.Text.Get_Lin_from_Y(par, line, 0, startOfSecond->Top - 1));
  EXPECT_EQ(line, startOfSecond);

  // Every line from its own y, walking down, up and again after a paragraph went.
  auto expectEveryLine = [&] {
    for (bool down : {true, false})
      for (size_t k = 0; k < lines.size(); ++k) {
        const size_t i = down ? k : lines.size() - 1 - k;
        SCOPED_TRACE(i);
        ASSERT_TRUE(t.Text.Get_Lin_from_Y(par, line, 0, lines[i].second->Top + 1));
        ASSERT_EQ(line, lines[i].second);
      }
  };
  expectEveryLine();
  t.Text.FreeParagraph(lines[10].first);
  t.Text.RenumberIndexes();
  t.Text.ReformatAll();
  lines.clear();
  for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
    lines.emplace_back(p, p->FirstLine);
  expectEveryLine();
  second = 1;
  while (!lines[second].second->State.Contains(listAutoNewPage))
    ++second;
  startOfSecond = lines[second].second;

  EXPECT_EQ(t.Text.GetOffsetToPageStart(lines[0].first, lines[0].second, false), 0);
  EXPECT_EQ(t.Text.GetOffsetToPageStart(lines[2].first, lines[2].second, false), 600);
  EXPECT_EQ(t.Text.GetOffsetToPageStart(lines[second].first, startOfSecond, false), 0);
  EXPECT_EQ(t.Text.GetOffsetToPageStart(lines[second + 2].first, lines[second + 2].second, false), 600);
  EXPECT_EQ(t.Text.GetOffsetToPageStart(lines[second + 2].first, lines[second + 2].second, true),
            600 + startOfSecond->LayoutValues[0]);

  struct Case {
    int first, last, height;
  };
  for (const Case& c : {Case{0, 3, 900}, Case{4, 4, 300}, Case{4, 2, 300}, Case{-1, 5, 0}, Case{100000, 100001, 0},
                        Case{0, INT_MAX, lines.back().second->Top + 300 - lines[0].second->Top}}) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.last);
    EXPECT_EQ(t.Text.GetTextHeightFromTo(c.first, c.last), c.height);
  }
  t.Check();
}

// The text's rectangle: as wide as its widest line with the room alignment gives it.
TEST(WPRtfPAHitTest, TextBounds)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  LayoutText t(rmNormal);
  TWPRTFTextPaint& e = t.Text;
  e.XBorder = 2;
  e.YBorder = 3;
  TParagraph* left = t.AddPar("abc   ");
  TParagraph* wide = t.AddPar("abcdefghij");
  e.ReformatAll();
  const int room = e.ParBorderRight(left, false) - e.ParBorderLeft(left, false);
  const int bottom = e.Get_LastLine(wide)->Top + e.Get_LastLine(wide)->Height;
  struct Case {
    TParAlign align;
    int width;
  };
  const int widest = e.Get_LineWidth(wide->FirstLine);
  const int small = e.Get_LineWidth(left->FirstLine);
  ASSERT_EQ(small, 3 * widest / 10);
  for (const Case& c : {Case{paralLeft, widest}, Case{paralCenter, small + (room - small) / 2}, Case{paralRight, room},
                        Case{paralBlock, room}}) {
    SCOPED_TRACE(static_cast<int>(c.align));
    left->Align = c.align;
    left->Prop.Include(paprMustReformat);
    e.ReformatAll();
    TRect r;
    EXPECT_EQ(e.GetTextBounds(r), 3 + bottom);
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Top, 3);
    EXPECT_EQ(r.Right, 2 + std::max(widest, c.width) + e.LeftPageArea);
    EXPECT_EQ(r.Bottom, 3 + bottom);
  }
  t.Check();
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(WPRtfPAView, SetSelPosLenClampsAndOrders)
{
  test::LayoutText t(rm1440);
  t.AddPar("abc");
  TParagraph* second = t.AddPar("defg");
  t.Text.ReformatAll();
  TWPRTFTextPaint& e = t.Text;
  struct Case {
    int pos, len;
    bool selected;
    int from, to;  // flat positions
  };
  for (const Case& c : {Case{1, 3, true, 1, 4}, Case{5, -3, true, 2, 5}, Case{-7, 2, true, 0, 2},
                        Case{0, 0, false, 0, 0}, Case{6, INT_MAX, true, 6, 8}, Case{INT_MIN, INT_MIN, false, 0, 0},
                        Case{INT_MAX, INT_MAX, false, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.pos << " " << c.len);
    e.SetSelPosLen(c.pos, c.len);
    ASSERT_EQ(e.Selected(), c.selected);
    if (c.selected) {
      int a = 0, b = 0, d = 0;
      e.InternGetPosition(a, d, d, d, e.BlockStartPar, e.BlockStartLine, e.BlockStartPos);
      e.InternGetPosition(b, d, d, d, e.BlockEndPar, e.BlockEndLine, e.BlockEndPos);
      EXPECT_EQ(a, c.from);
      EXPECT_EQ(b, c.to);
    }
    t.Check();
  }
  e.SetSelPosLen(4, 100);
  EXPECT_EQ(e.BlockEndPar, second);
  EXPECT_EQ(e.BlockEndPos, 4);
}

}  // namespace
}  // namespace ampwise
