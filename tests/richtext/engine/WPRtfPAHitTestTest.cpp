// Hit testing: the line at a y, the position nearest to an x and back, paragraph tops.
#include <climits>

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
