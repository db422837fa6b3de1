// TBaseReport: tab stops and their lists, cell boxes and shading, and the merged box lines of a page.
#include <gtest/gtest.h>

#include <memory>

#include "report/output/RpBaseTestReport.h"

namespace ampwise {
namespace {

using test::TTestReport;

struct TDrawnLine {
  double X1, Y1, X2, Y2;
  int Width;
  TColor Color;
};

struct TDrawnRect {
  double X1, Y1, X2, Y2;
  TColor BrushColor;
  TBrushStyle BrushStyle;
  TPenStyle PenStyle;
  int BkMode;
};

// A test report whose lines go through the box-line buffer, as the snapshot writer's do, and that
// records the lines and cell fills it draws.
class TBoxReport : public TTestReport {
public:
  std::vector<TDrawnLine> Lines;
  std::vector<TDrawnRect> Rects;

  void MoveTo(double x, double y) override
  {
    CheckPrinting();
    BoxLineMoveTo(x, y);
  }
  void LineTo(double x, double y) override
  {
    CheckPrinting();
    double startX = FLastLineX - GetOriginX();
    double startY = FLastLineY - GetOriginY();
    if (NoBufferLine() || !AddBoxLine(x, y)) {
      const TPen& pen = GetCanvas().Pen();
      Lines.push_back({startX, startY, x, y, pen.Width(), pen.Color()});
      Calls.push_back("Line");
    }
    if (NoBufferLine())
      BoxLineMoveTo(x, y);
  }
  void TabRectangle(double x1, double y1, double x2, double y2) override
  {
    CheckPrinting();
    TCanvas& canvas = GetCanvas();
    Rects.push_back({x1, y1, x2, y2, canvas.Brush().Color(), canvas.Brush().Style(), canvas.Pen().Style(), canvas.BkMode()});
  }

  std::weak_ptr<TTabList> CurrentList() const { return FTabList; }
  bool TabActive() const { return FTabActive; }
};

void InRun(TTestReport& report, const std::function<void()>& body)
{
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

void ExpectLine(const TDrawnLine& line, double x1, double y1, double x2, double y2)
{
  EXPECT_NEAR(line.X1, x1, 1e-9);
  EXPECT_NEAR(line.Y1, y1, 1e-9);
  EXPECT_NEAR(line.X2, x2, 1e-9);
  EXPECT_NEAR(line.Y2, y2, 1e-9);
}

TEST(RpBaseTabs, SetTabPlacesStopsAfterEachOther)
{
  TBoxReport report;
  report.SetMarginLeft(0.5);
  for (double width : {1.0, 2.0, 1.0})
    report.SetTab(-1, pjLeft, width, 0, 0, 0);
  EXPECT_DOUBLE_EQ(report.TabStart(1), 0.5);
  EXPECT_DOUBLE_EQ(report.TabStart(2), 1.5);
  EXPECT_DOUBLE_EQ(report.TabStart(3), 3.5);
  EXPECT_EQ(report.TabStart(4), 0.0);  // missing
  EXPECT_EQ(report.TabStart(0), 0.0);  // no current stop yet
  EXPECT_EQ(report.TabWidth(-1), 0.0);

  // The margin is hundredths of an inch whatever the unit; width 0 drops box, margin and shade.
  report.ClearTabs();
  report.SetUnits(unMM);
  report.SetTab(25.4, pjLeft, 50.8, 10, 15, 20);
  report.SetTab(-1, pjLeft, 0, 10, 15, 20);
  EXPECT_NEAR(report.TabStart(1), 1.1 * 25.4, 1e-9);
  EXPECT_NEAR(report.TabEnd(1), 2.9 * 25.4, 1e-9);
  EXPECT_NEAR(report.TabWidth(1), 1.8 * 25.4, 1e-9);
  EXPECT_NEAR(report.TabStart(2), 3 * 25.4, 1e-9);
  EXPECT_EQ(report.TabWidth(2), 0.0);
  EXPECT_NEAR(report.TabEnd(2), 3 * 25.4, 1e-9);
}

TEST(RpBaseTabs, TabListsAreSharedByTheirHolders)
{
  TBoxReport report;
  EXPECT_FALSE(report.PushTabs());  // no list
  EXPECT_FALSE(report.PopTabs());
  EXPECT_FALSE(report.SaveTabs(1));
  report.SetTab(1, pjLeft, 1, 0, 0, 0);
  std::weak_ptr<TTabList> first = report.CurrentList();

  EXPECT_TRUE(report.PushTabs());
  report.ClearTabs();
  report.SetTab(5, pjLeft, 1, 0, 0, 0);
  EXPECT_DOUBLE_EQ(report.TabStart(1), 5.0);
  EXPECT_TRUE(report.PopTabs());
  EXPECT_DOUBLE_EQ(report.TabStart(1), 1.0);
  EXPECT_EQ(report.TabStart(2), 0.0);
  EXPECT_EQ(report.CurrentList().lock(), first.lock());
  EXPECT_FALSE(report.PopTabs());

  // A stop added while a slot holds the list shows in the slot.
  EXPECT_FALSE(report.SaveTabs(0));
  EXPECT_FALSE(report.SaveTabs(11));
  EXPECT_TRUE(report.SaveTabs(3));
  report.SetTab(-1, pjLeft, 1, 0, 0, 0);
  report.ClearTabs();
  EXPECT_FALSE(first.expired());  // the slot still holds it
  EXPECT_FALSE(report.RestoreTabs(11));
  EXPECT_TRUE(report.RestoreTabs(3));
  EXPECT_DOUBLE_EQ(report.TabStart(2), 2.0);
  EXPECT_TRUE(report.RestoreTabs(4));  // an empty slot: no list
  EXPECT_EQ(report.TabStart(1), 0.0);

  EXPECT_TRUE(report.RestoreTabs(3));
  EXPECT_TRUE(report.SaveTabs(7));
  report.ClearAllTabs();
  EXPECT_TRUE(first.expired());
}

TEST(RpBaseTabs, TabListsSurviveTheStartOfARun)
{
  TBoxReport report;
  report.SetTab(2, pjRight, 1, 0, 0, 0);
  InRun(report, [&] {
    EXPECT_DOUBLE_EQ(report.TabStart(1), 2.0);
    report.Tab(-32768, -32768, -32768, -32768, -32768);
    EXPECT_TRUE(report.TabActive());
    EXPECT_DOUBLE_EQ(report.TabStart(0), 2.0);
    report.Tab(-32768, -32768, -32768, -32768, -32768);  // past the last stop
    EXPECT_FALSE(report.TabActive());
    EXPECT_EQ(report.TabStart(0), 0.0);
    report.NewLine();  // starts at the first stop again
    report.Tab(-32768, -32768, -32768, -32768, -32768);
    EXPECT_DOUBLE_EQ(report.TabStart(0), 2.0);
  });
  EXPECT_THROW(report.Tab(0, 0, 0, 0, 0), EReportPrinter);
  EXPECT_THROW(report.FinishTabBox(1), EReportPrinter);
}

TEST(RpBaseTabs, CollinearSegmentsOfOnePenMerge)
{
  TBoxReport report;
  InRun(report, [&] {
    report.SetPen(clBlack, psSolid, 2, pmCopy);
    report.MoveTo(1, 1);
    report.LineTo(2, 1);
    report.MoveTo(2.00005, 1);
    report.LineTo(3, 1);
    report.MoveTo(1.5, 1);  // contained: adds nothing
    report.LineTo(2.5, 1);
    report.MoveTo(1, 2);
    report.LineTo(2, 2);
    report.SetPen(clBlack, psSolid, 3, pmCopy);
    report.LineTo(3, 2);  // another width: stays apart
    report.MoveTo(1, 3);
    report.LineTo(2, 4);  // a diagonal is drawn at once
    EXPECT_EQ(report.Lines.size(), 1u);
    report.MoveTo(5, 1);
    report.LineTo(5, 2);
    report.LineTo(5, 2.00009);  // within the tolerance of the first: nothing added
    report.MoveTo(5, 4);
    report.LineTo(5, 3);
    report.MoveTo(6, 0);
    report.LineTo(6, 9);
    report.MoveTo(6, 1);  // within the newer one: it swallows nothing, nothing is added
    report.LineTo(6, 2);
  });
  // The flush: verticals, then horizontals, newest first, each in its own pen.
  ASSERT_EQ(report.Lines.size(), 7u);
  ExpectLine(report.Lines[0], 1, 3, 2, 4);
  ExpectLine(report.Lines[1], 6, 0, 6, 9);
  ExpectLine(report.Lines[2], 5, 3, 5, 4);
  ExpectLine(report.Lines[3], 5, 1, 5, 2);
  ExpectLine(report.Lines[4], 2, 2, 3, 2);
  EXPECT_EQ(report.Lines[4].Width, 3);
  ExpectLine(report.Lines[5], 1, 2, 2, 2);
  EXPECT_EQ(report.Lines[5].Width, 2);
  ExpectLine(report.Lines[6], 1, 1, 3, 1);
  EXPECT_EQ(report.Lines[6].Width, 2);
  EXPECT_EQ(report.Calls.back(), "EndDoc");
  EXPECT_EQ(report.Calls[report.Calls.size() - 3], "Line");  // before the page ended
}

TEST(RpBaseTabs, BufferedLinesCarryTheOriginAndEndWithThePage)
{
  TBoxReport report;
  InRun(report, [&] {
    report.SetOriginX(1);
    report.MoveTo(0, 1);
    report.LineTo(1, 1);
    report.SetOriginX(0);
    report.MoveTo(2, 1);
    report.LineTo(3, 1);  // touches the first, drawn at origin 1
    report.NewPage();
    EXPECT_EQ(report.Lines.size(), 1u);
    ExpectLine(report.Lines[0], 1, 1, 3, 1);
  });
  EXPECT_EQ(report.Lines.size(), 1u);
}

TEST(RpBaseTabs, CellBordersOfNeighboursAndRowsAreDrawnOnce)
{
  TBoxReport report;
  report.SetTab(0.5, pjLeft, 1, 0, 15, 0);
  report.SetTab(-1, pjLeft, 1, 0, 15, 0);
  double top = 0;
  double lineHeight = 0;
  InRun(report, [&] {
    report.SetLineHeight(0.25);
    report.NewLine();
    top = report.GetLineTop();
    lineHeight = report.GetLineHeight();
    for (int row = 0; row < 2; ++row) {
      report.Print("\ta\tb");
      report.NewLine();
    }
    EXPECT_TRUE(report.Lines.empty());
  });
  ASSERT_EQ(report.Lines.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    const TDrawnLine& line = report.Lines[static_cast<size_t>(i)];
    EXPECT_EQ(line.X1, line.X2);
    EXPECT_NEAR(std::min(line.Y1, line.Y2), top, 1e-9);
    EXPECT_NEAR(std::max(line.Y1, line.Y2), top + 2 * lineHeight, 1e-9);
  }
  for (int i = 3; i < 6; ++i) {
    const TDrawnLine& line = report.Lines[static_cast<size_t>(i)];
    EXPECT_EQ(line.Y1, line.Y2);
    EXPECT_NEAR(std::min(line.X1, line.X2), 0.5, 1e-9);
    EXPECT_NEAR(std::max(line.X1, line.X2), 2.5, 1e-9);
  }
  EXPECT_EQ(report.Count("TextLeft a"), 2);
}

TEST(RpBaseTabs, TabDrawsBordersAndShadeAsItsArgumentsSay)
{
  TBoxReport report;
  report.SetTab(1, pjLeft, 2, 0, 15, 30);
  InRun(report, [&] {
    report.SetTabColor(clRed);
    report.SetLineHeight(0.5);
    report.NewLine();
    report.SetPen(clBlue, psDot, 1, pmCopy);
    report.GetCanvas().Brush().SetColor(clGreen);

    report.Tab(0, 0, 0, 0, 0);  // nothing at all
    report.ResetTabs();
    EXPECT_TRUE(report.Rects.empty());

    report.Tab(-1, 0, 0, 0, 50);  // only the left border, in a pen of 1/100 inch
    report.ResetTabs();
    ASSERT_EQ(report.Rects.size(), 1u);
    const TDrawnRect& rect = report.Rects[0];
    EXPECT_EQ(rect.BrushColor, ShadeToColor(clRed, 50));
    EXPECT_EQ(rect.BrushStyle, bsSolid);
    EXPECT_EQ(rect.PenStyle, psClear);
    EXPECT_EQ(rect.BkMode, TRANSPARENT);
    EXPECT_DOUBLE_EQ(rect.X1, 1.0);
    EXPECT_DOUBLE_EQ(rect.X2, 3.0);
    EXPECT_NEAR(rect.Y2 - rect.Y1, 0.5, 1e-12);
    // The canvas is as it was.
    EXPECT_EQ(report.GetCanvas().Brush().Color(), clGreen);
    EXPECT_EQ(report.GetCanvas().Pen().Color(), clBlue);
    EXPECT_EQ(report.GetCanvas().Pen().Style(), psDot);

    report.Tab(-32768, -32768, -32768, -32768, -32768);  // the stop's own shade and borders
    ASSERT_EQ(report.Rects.size(), 2u);
    EXPECT_EQ(report.Rects[1].BrushColor, ShadeToColor(clRed, 30));
  });
  // Left border drawn once in the black 6-pixel pen, then four borders in the canvas pen; the left
  // ones do not merge (other pen).
  ASSERT_EQ(report.Lines.size(), 5u);
  int black = 0;
  for (const TDrawnLine& line : report.Lines)
    black += line.Width == 6 && line.Color == clBlack ? 1 : 0;
  EXPECT_EQ(black, 1);
}

TEST(RpBaseTabs, FinishTabBoxDrawsTheTopOfEveryCell)
{
  TBoxReport report;
  report.SetTab(1, pjLeft, 1, 0, 0, 0);
  report.SetTab(-1, pjLeft, 1, 0, 0, 0);
  report.SetTab(-1, pjLeft, 0, 0, 0, 0);  // no cell
  InRun(report, [&] {
    report.SetTabShade(40);  // the shade of Tab's shade argument 0 is none
    report.FinishTabBox(-2);
    EXPECT_FALSE(report.TabActive());
  });
  ASSERT_EQ(report.Lines.size(), 1u);
  EXPECT_NEAR(std::min(report.Lines[0].X1, report.Lines[0].X2), 1.0, 1e-9);
  EXPECT_NEAR(std::max(report.Lines[0].X1, report.Lines[0].X2), 3.0, 1e-9);
  EXPECT_EQ(report.Lines[0].Width, 12);
  EXPECT_TRUE(report.Rects.empty());
}

}  // namespace
}  // namespace ampwise
