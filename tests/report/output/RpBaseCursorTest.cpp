// TBaseReport: cursor, margins and section, line heights and line movement, columns and the
// position stack and slots.
#include <gtest/gtest.h>

#include "report/output/RpBaseTestReport.h"

namespace ampwise {
namespace {

using test::TTestReport;

// A report with margins 0.25, 0.5, 0.25, 0.4 on the 8.5 x 11 page without printers; `body` runs
// inside its run.
void InRun(TTestReport& report, const std::function<void()>& body)
{
  report.SetMarginLeft(0.25);
  report.SetMarginTop(0.5);
  report.SetMarginRight(0.25);
  report.SetMarginBottom(0.4);
  // The handler holds `body` by reference, and callers pass a temporary, so it is valid only until
  // this function returns. Execute therefore has to be called here and not again by the test
  // afterwards.
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

TEST(RpBaseCursor, MarginsGiveTheSection)
{
  TTestReport report;
  InRun(report, [&] {
    EXPECT_DOUBLE_EQ(report.GetSectionLeft(), 0.25);
    // Right and bottom edges are the page size less the margin: 8.5 - 0.25 = 8.25 and 11 - 0.4 =
    // 10.6.
    EXPECT_DOUBLE_EQ(report.GetSectionRight(), 8.25);
    EXPECT_DOUBLE_EQ(report.GetSectionTop(), 0.5);
    EXPECT_DOUBLE_EQ(report.GetSectionBottom(), 10.6);
    EXPECT_DOUBLE_EQ(report.MarginBottom(), 0.4);
    // Home: line 1 of column 1.
    EXPECT_EQ(report.LineNum(), 1);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 0.25);
    EXPECT_DOUBLE_EQ(report.GetYPos(), 0.5 + report.GetLineHeight() - report.GetDescentHeight());

    // Moving a section edge drags the cursor along only when the edge passes it. Left edge 0.5
    // leaves x at 1.0, while 2.0 pushes it to 2.0. The edge set last wins even if the edges cross:
    // right edge 1.5 pulls x back to 1.5 although the left edge is still 2.0. Top and bottom do
    // the same with y.
    report.SetXPos(1.0);
    report.SetSectionLeft(0.5);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 1.0);
    report.SetSectionLeft(2.0);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 2.0);
    report.SetSectionRight(1.5);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 1.5);
    report.SetYPos(5.0);
    report.SetSectionTop(6.0);
    EXPECT_DOUBLE_EQ(report.GetYPos(), 6.0);
    report.SetSectionBottom(5.5);
    EXPECT_DOUBLE_EQ(report.GetYPos(), 5.5);
    report.ResetSection();
    EXPECT_DOUBLE_EQ(report.GetSectionLeft(), 0.25);
    EXPECT_DOUBLE_EQ(report.GetSectionBottom(), 10.6);
  });
  // The page without printers is set in user units too.
  report.SetUnits(unMM);
  report.SetNoPrinterPageWidth(215.9);
  // Margins are read in the units in force, so this is one inch: 215.9 - 25.4 = 190.5.
  report.SetMarginRight(25.4);
  EXPECT_DOUBLE_EQ(report.GetSectionRight(), 190.5);
}

TEST(RpBaseCursor, PageWithoutPrintersStaysTheSamePageInEveryUnit)
{
  // The Letter page without printers, read and given margins in other units than inches.
  struct Case {
    TPrintUnits Units;
    double Width, Height, Margin, Right, Bottom;
  };
  // Each row is 8.5 x 11 inches with a one inch margin, which puts the right edge at 7.5 inches
  // and the bottom at 10. In points that is 7.5 * 72 = 540 and 10 * 72 = 720.
  for (const Case& c : {Case{unMM, 215.9, 279.4, 25.4, 190.5, 254.0}, Case{unCM, 21.59, 27.94, 2.54, 19.05, 25.4},
                        Case{unPoint, 612.0, 792.0, 72.0, 540.0, 720.0}}) {
    SCOPED_TRACE(static_cast<int>(c.Units));
    TTestReport report;
    report.SetUnits(c.Units);
    EXPECT_NEAR(report.GetPageWidth(), c.Width, 1e-9);
    EXPECT_NEAR(report.GetPageHeight(), c.Height, 1e-9);
    EXPECT_NEAR(report.NoPrinterPageWidth(), c.Width, 1e-9);
    report.SetMarginRight(c.Margin);
    report.SetMarginBottom(c.Margin);
    EXPECT_NEAR(report.GetSectionRight(), c.Right, 1e-9);
    EXPECT_NEAR(report.GetSectionBottom(), c.Bottom, 1e-9);
  }
  // A paper size given in millimetres without printers is that size whatever the units later.
  TTestReport report;
  report.SetUnits(unMM);
  EXPECT_TRUE(report.SetPaperSize(0, 210.0, 297.0));
  report.SetUnits(unInch);
  EXPECT_NEAR(report.GetPageWidth(), 210.0 / 25.4, 1e-9);
  EXPECT_NEAR(report.GetPageHeight(), 297.0 / 25.4, 1e-9);
}

TEST(RpBaseCursor, LineHeights)
{
  TTestReport report;
  InRun(report, [&] {
    EXPECT_DOUBLE_EQ(report.GetLineHeight(), 10.0 / 60.0);
    report.SetLineHeightMethod(lhmLinesPerInch);
    report.LF();
    EXPECT_DOUBLE_EQ(report.GetLineHeight(), 1.0 / 6.0);
    // Zero and negative values are ignored, so the earlier 6 stays.
    report.SetLinesPerInch(0);
    report.SetLinesPerInch(-2);
    EXPECT_EQ(report.LinesPerInch(), 6);
    // A new lines-per-inch value shows in the line height at once, with no line movement in
    // between.
    report.SetLinesPerInch(8);
    EXPECT_DOUBLE_EQ(report.GetLineHeight(), 1.0 / 8.0);

    // Setting a height explicitly also switches the method to lhmUser, after which the larger font
    // no longer affects the height, even across LF.
    report.SetLineHeight(0.25);
    EXPECT_EQ(report.LineHeightMethod(), lhmUser);
    report.SetFont("Arial", 20);
    double y = report.GetYPos();
    report.LF();
    EXPECT_DOUBLE_EQ(report.GetLineHeight(), 0.25);
    EXPECT_DOUBLE_EQ(report.GetYPos(), y + 0.25);

    // From 10 to the section bottom at 10.6 is 0.6, and 0.6 / 0.25 = 2.4 is reported as 3, not cut
    // to 2.
    report.SetFontBottom(10);
    EXPECT_EQ(report.LinesLeft(), 3);
    report.SetColumns(2, 0);
    // Column 1 has its 3 lines left plus a full column 2: 10.1 / 0.25 = 40.4, counted as 40, which
    // makes 43.
    report.SetFontBottom(10);
    EXPECT_EQ(report.ColumnLinesLeft(), 43);
    report.SetColumnNum(2);
    EXPECT_EQ(report.ColumnLinesLeft(), 3);
    // Below the section bottom the counts stop at 0 and do not go negative.
    report.SetFontBottom(10.7);
    EXPECT_EQ(report.LinesLeft(), 0);
    EXPECT_EQ(report.ColumnLinesLeft(), 0);

    // The line height is a divisor here. With room left, 0.6 / 0 raises EZeroDivide; exactly at
    // the bottom, 0 / 0 raises EInvalidOp instead.
    report.SetLineHeight(0);
    report.SetFontBottom(10);
    EXPECT_THROW(report.LinesLeft(), EZeroDivide);
    report.SetFontBottom(10.6);
    EXPECT_THROW(report.LinesLeft(), EInvalidOp);
  });
}

TEST(RpBaseCursor, FontLineGeometry)
{
  TTestReport report;
  InRun(report, [&] {
    // A fixed line height keeps the later font change from altering anything but ascent and
    // descent.
    report.SetLineHeight(0.3);
    const double ascent = report.GetAscentHeight();
    const double descent = report.GetDescentHeight();
    ASSERT_GT(ascent, 0.0);
    ASSERT_GT(descent, 0.0);
    struct Case {
      const char* name;
      void (TBaseReport::*set)(double);
      double (TBaseReport::*get)() const;
      double baseline;  // the baseline after setting 2.0
    };
    // Every setter ends up placing the baseline, and its getter must lead back to 2.0. The
    // baseline sits one descent above the line bottom, so a line top of 2.0 gives 2.0 + 0.3 -
    // descent, and the middle uses half the height, 0.15.
    const Case cases[] = {
        {"FontTop", &TBaseReport::SetFontTop, &TBaseReport::GetFontTop, 2.0 + ascent},
        {"FontBaseline", &TBaseReport::SetFontBaseline, &TBaseReport::GetFontBaseline, 2.0},
        {"FontBottom", &TBaseReport::SetFontBottom, &TBaseReport::GetFontBottom, 2.0 - descent},
        {"LineTop", &TBaseReport::SetLineTop, &TBaseReport::GetLineTop, 2.0 + 0.3 - descent},
        {"LineMiddle", &TBaseReport::SetLineMiddle, &TBaseReport::GetLineMiddle, 2.0 + 0.15 - descent},
        {"LineBottom", &TBaseReport::SetLineBottom, &TBaseReport::GetLineBottom, 2.0 - descent},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      (report.*c.set)(2.0);
      EXPECT_DOUBLE_EQ(report.GetYPos(), c.baseline);
      EXPECT_DOUBLE_EQ((report.*c.get)(), 2.0);
    }

    // A font change moves the line geometry only at the next line movement.
    report.SetFontTop(2.0);
    report.SetFont("Arial", 30);
    EXPECT_DOUBLE_EQ(report.GetFontTop(), 2.0);
    double lineTop = report.GetLineTop();
    // AdjustLine takes up the new font while holding the line top still, so the baseline shifts by
    // the change in descent.
    report.AdjustLine();
    EXPECT_GT(report.GetAscentHeight(), ascent);
    EXPECT_DOUBLE_EQ(report.GetLineTop(), lineTop);
    EXPECT_NE(report.GetFontTop(), 2.0);

    report.SetSectionTop(1.0);
    // Line n has its bottom at section top + n * line height, here 1.0 + 0.9 = 1.9, and its
    // baseline one descent higher.
    report.SetLineNum(3);
    EXPECT_DOUBLE_EQ(report.GetYPos(), 1.0 + 3 * 0.3 - report.GetDescentHeight());
    report.GotoHeader();
    EXPECT_DOUBLE_EQ(report.GetYPos(), 1.0 + 0.3 - report.GetDescentHeight());
    report.GotoFooter();
    EXPECT_DOUBLE_EQ(report.GetYPos(), 10.6 - report.GetDescentHeight());
    report.SetFontBaseline(4.0);
    report.SetTopOfPage();
    EXPECT_DOUBLE_EQ(report.GetSectionTop(), 4.0 + report.GetDescentHeight());
    EXPECT_EQ(report.LineNum(), 0);
    EXPECT_DOUBLE_EQ(report.GetLineBottom(), report.GetSectionTop());
  });
}

TEST(RpBaseCursor, Columns)
{
  TTestReport report;
  int newColumns = 0;
  report.OnNewColumn = [&](TObject*) { ++newColumns; };
  InRun(report, [&] {
    // Two gaps of 0.25 leave 7.5 of the 8.0 section width, so columns are 2.5 wide and column 2
    // starts at 0.25 + 2.5 + 0.25 = 3.0.
    report.SetColumns(3, 0.25);
    EXPECT_EQ(report.Columns(), 3);
    EXPECT_EQ(newColumns, 1);
    report.SetColumnNum(2);
    EXPECT_DOUBLE_EQ(report.GetColumnStart(), 3.0);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 3.0);
    EXPECT_DOUBLE_EQ(report.GetColumnWidth(), 2.5);
    EXPECT_DOUBLE_EQ(report.GetColumnEnd(), 5.5);
    report.CR();
    EXPECT_DOUBLE_EQ(report.GetXPos(), 3.0);

    report.SetColumns(0, 0);
    EXPECT_EQ(report.Columns(), 1);

    // Three columns of 2 with two gaps take 7.0 of the 8.0; a fourth would need 9.5.
    report.SetColumnWidth(2, 0.5);
    EXPECT_EQ(report.Columns(), 3);
    // A width larger than the section gives 0 columns, so callers cannot rely on at least one; a
    // negative width gives 1.
    report.SetColumnWidth(9, 0);
    EXPECT_EQ(report.Columns(), 0);
    report.SetColumnWidth(-1, 0);
    EXPECT_EQ(report.Columns(), 1);

    report.ClearColumns();
    EXPECT_EQ(report.Columns(), 1);
    EXPECT_DOUBLE_EQ(report.GetColumnWidth(), 8.0);
    // Five equals the two SetColumns and three SetColumnWidth calls.
    EXPECT_EQ(newColumns, 5);

    // The right edge now meets the left one, so both section width and column width are zero.
    report.SetSectionRight(0.25);
    EXPECT_THROW(report.SetColumnWidth(0, 0), EInvalidOp);
    report.ResetSection();
  });
}

TEST(RpBaseCursor, SoftLineFlowsThroughColumns)
{
  TTestReport report;
  int newColumns = 0, endOfSection = 0, pages = 0;
  InRun(report, [&] {
    // Handlers are installed inside the run, so events raised before the body starts are not
    // counted.
    report.OnNewColumn = [&](TObject*) { ++newColumns; };
    report.OnEndOfSection = [&](TObject*) { ++endOfSection; };
    report.OnNewPage = [&](TObject*) { ++pages; };
    report.SetLineHeight(0.5);
    report.SetColumns(2, 0);
    // Drops the event that SetColumns itself raised.
    newColumns = 0;
    report.SetFontBottom(10.5);  // the last line of column 1
    ASSERT_EQ(report.LinesLeft(), 1);
    report.NewLine();
    EXPECT_EQ(newColumns, 1);
    EXPECT_EQ(endOfSection, 0);
    EXPECT_EQ(report.ColumnNum(), 2);
    EXPECT_EQ(report.LineNum(), 1);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 4.25);

    report.SetFontBottom(10.5);
    // In the last column there is nowhere to flow: the line moves on to 10.5 + 0.5 = 11.0, past
    // the section bottom, and only OnEndOfSection fires, without a new page.
    report.SoftLine();
    EXPECT_EQ(newColumns, 1);
    EXPECT_EQ(endOfSection, 1);
    EXPECT_DOUBLE_EQ(report.GetFontBottom(), 11.0);

    report.NewColumn();  // past the last column: a new page
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(report.CurrentPage(), 2);
    EXPECT_EQ(report.Columns(), 2);  // columns last until changed
    EXPECT_EQ(newColumns, 2);        // the page starts in columns
  });
}

TEST(RpBaseCursor, PositionStackAndSlots)
{
  TTestReport report;
  InRun(report, [&] {
    report.GotoXY(1, 2);
    EXPECT_TRUE(report.PushPos());
    EXPECT_TRUE(report.SavePos(10));
    report.GotoXY(3, 4);
    EXPECT_TRUE(report.PopPos());
    EXPECT_DOUBLE_EQ(report.GetXPos(), 1);
    EXPECT_DOUBLE_EQ(report.GetYPos(), 2);
    // Popping an empty stack fails and leaves the cursor where it was.
    EXPECT_FALSE(report.PopPos());
    EXPECT_DOUBLE_EQ(report.GetXPos(), 1);
    // Valid slots run from 1 to 10, so 0 and 11 are refused.
    EXPECT_FALSE(report.SavePos(0));
    EXPECT_FALSE(report.RestorePos(11));
    report.GotoXY(3, 4);
    EXPECT_TRUE(report.RestorePos(10));
    EXPECT_DOUBLE_EQ(report.GetYPos(), 2);
    // An unused slot in range still succeeds and moves the cursor to 0, 0, outside the section and
    // not pulled back to its edges.
    EXPECT_TRUE(report.RestorePos(1));  // never saved
    EXPECT_EQ(report.GetXPos(), 0.0);
    EXPECT_EQ(report.GetYPos(), 0.0);
  });
}

}  // namespace
}  // namespace ampwise
