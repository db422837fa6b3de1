// The grid frame on an offscreen form: typing, calculating, status hints, row numbers, keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <memory>
#include <string>

#include "app/SumoraBasisFrameUnit.h"
#include "platform/core/Locale.h"
#include "platform/gui/Application.h"
#include "platform/gui/BasicControls.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

using test::SendKey;
using test::TypeKeys;

// A shown form holding the frame, a status bar with two panels and an edit after the frame.
class SumoraBasisFrameTest : public ::testing::Test {
protected:
  // SendKey and TypeKeys name no target control, so the tests rely on the focus that is given to
  // the grid as the last step here. The form is shown and made the active window before that.
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 700, 460);
    Frame = new TSumoraBasisFrame(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetBounds(0, 0, 600, 400);
    Status = new TStatusBar(Form.get());
    Status->SetParent(Form.get());
    Status->Panels()->Add();
    Status->Panels()->Add();
    Frame->StatusBar = Status;
    After = new TCustomEdit(Form.get());
    After->SetParent(Form.get());
    After->SetBounds(610, 10, 80, 21);
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Frame->StringGrid->SetFocus();
  }

  void TearDown() override
  {
    // The frame, the status bar and the edit are constructed with the form as owner and are not
    // deleted here. The raw pointers to them must not be used after this reset.
    Form.reset();
    Application->ProcessMessages();
  }

  const AnsiString& Cell(int col, int row) const { return Frame->Cells(col, row); }

  std::unique_ptr<TForm> Form;
  TSumoraBasisFrame* Frame = nullptr;
  TStatusBar* Status = nullptr;
  TCustomEdit* After = nullptr;
};

TEST_F(SumoraBasisFrameTest, TypedLineIsCalculatedByF5InBothLocales)
{
  for (auto [locale, forty] : {std::pair{"de_DE", "          40,00"}, std::pair{"en_US", "          40.00"}}) {
    SCOPED_TRACE(locale);
    TLocaleGuard guard(locale);
    // The first locale's pass ends in column 3 with results on the sheet. Clearing brings the
    // cursor back to row 1, column 1, so the second pass types into the same cell.
    Frame->ClearGrid();
    Frame->StringGrid->SetFocus();
    TypeKeys("2 x 20");
    EXPECT_EQ(Cell(1, 1), "2 x 20");
    EXPECT_TRUE(Frame->Modified);
    SendKey(Qt::Key_Tab);
    EXPECT_EQ(Frame->StringGrid->Col(), 2);
    // The first panel shows row:column, so one Tab from the home cell gives "1:2".
    EXPECT_EQ(Status->Panels()->Items(0)->Text(), "1:2");
    EXPECT_EQ(Status->Panels()->Items(1)->Text(), "'=' or 'Sum' ");
    TypeKeys("=");
    SendKey(Qt::Key_F5);
    EXPECT_EQ(Cell(3, 1), forty);
    EXPECT_DOUBLE_EQ(Frame->Total, 40);
    EXPECT_TRUE(Frame->ResultsShown);

    Frame->StringGrid->SetCol(3);
    EXPECT_EQ(Status->Panels()->Items(0)->Text(), "1:3");
    EXPECT_EQ(Status->Panels()->Items(1)->Text(), "Here you can see the Result");
  }
}

TEST_F(SumoraBasisFrameTest, ColumnOneHintIsPickedByTheRandomSource)
{
  TLocaleGuard guard("de_DE");
  const char* hints[] = {"Calculation (ie. 5 Persons x 12,00 EUR x 8 Hrs)",
                         "Calculation (ie. 2 Nights x 4 Persons x 40,00 EUR)",
                         "Calculation (ie. 2 Tickets x 4 Persons x 20,00 EUR)"};
  for (uint32_t value : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(value);
    Frame->NextRandom = [value] { return value; };
    // Going to column 2 first makes the step back to column 1 a real change of column, which picks
    // a hint anew. The random value is taken modulo 3, so 5 gives hints[2], the Tickets text.
    Frame->StringGrid->SetCol(2);
    Frame->StringGrid->SetCol(1);
    EXPECT_EQ(Status->Panels()->Items(1)->Text(), hints[value % 3]);
  }
  // Without a status bar nothing is shown.
  Frame->StatusBar = nullptr;
  // The test still holds its own pointer to the bar. The panel keeping "1:1" although the cursor
  // is now in row 7 proves that nothing was written.
  Frame->StringGrid->SetRow(7);
  EXPECT_EQ(Status->Panels()->Items(0)->Text(), "1:1");
}

TEST_F(SumoraBasisFrameTest, TypedKeyEmptiesResultsAndProgramWriteDoesNot)
{
  Frame->SetCells(3, 5, "r");
  Frame->SetCells(5, 5, "h");
  Frame->ResultsShown = true;
  Frame->Modified = false;

  // This write goes through the grid control, not the frame, and still reaches the cell store that
  // Cell reads. It must leave the results and both flags alone.
  Frame->StringGrid->SetCells(1, 2, "written");
  EXPECT_EQ(Cell(1, 2), "written");
  EXPECT_EQ(Cell(3, 5), "r");
  EXPECT_TRUE(Frame->ResultsShown);
  EXPECT_FALSE(Frame->Modified);

  // The key goes to row 1 while the results stand in row 5, so the emptying is shown to reach
  // beyond the edited row.
  TypeKeys("7");
  EXPECT_EQ(Cell(1, 1), "7");
  EXPECT_EQ(Cell(3, 5), "");
  EXPECT_EQ(Cell(5, 5), "");
  EXPECT_FALSE(Frame->ResultsShown);
  EXPECT_TRUE(Frame->Modified);
}

TEST_F(SumoraBasisFrameTest, CtrlTabLeavesTheGridAlsoWhileEditing)
{
  SendKey(Qt::Key_Tab, Qt::ControlModifier);
  Application->ProcessMessages();
  EXPECT_EQ(Form->ActiveControl(), After);

  Frame->StringGrid->SetFocus();
  // Typing opens the cell editor, so this second Ctrl+Tab starts from inside it. The typed "1"
  // must survive the loss of focus.
  TypeKeys("1");
  ASSERT_TRUE(Frame->StringGrid->EditorMode());
  SendKey(Qt::Key_Tab, Qt::ControlModifier);
  Application->ProcessMessages();
  EXPECT_EQ(Form->ActiveControl(), After);
  EXPECT_EQ(Cell(1, 1), "1");
}

TEST_F(SumoraBasisFrameTest, RowNumbersHeadersAndColumnWidths)
{
  Frame->StringGrid->Repaint();
  EXPECT_EQ(Cell(0, 1), "  1");
  EXPECT_EQ(Cell(0, 9), "  9");
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_EQ(Frame->StringGrid->Cells(3, 0), "       Result");
  EXPECT_EQ(Frame->StringGrid->RowCount(), 500);
  EXPECT_EQ(Frame->StringGrid->ColCount(), 4);

  Frame->SetWidth(800);
  EXPECT_EQ(Frame->StringGrid->Width(), 800);
  // Column 1 takes the width that the others leave: 800 - 244 = 556. All four add up to 776, which
  // leaves 24 pixels of the grid free.
  const int widths[] = {40, 800 - 244, 60, 120};
  for (int col = 0; col < 4; ++col)
    EXPECT_EQ(Frame->StringGrid->ColWidths(col), widths[col]) << col;
}

TEST_F(SumoraBasisFrameTest, ActionsShortcutsAndPopupMenu)
{
  EXPECT_EQ(ShortCutToText(Frame->KalkulierenAction->ShortCut()), "F5");
  EXPECT_EQ(ShortCutToText(Frame->ZeileEinfuegenAction->ShortCut()), "Ctrl+I");
  EXPECT_EQ(ShortCutToText(Frame->ZeileLoeschenAction->ShortCut()), "Ctrl+L");
  TMenuItem* items = Frame->PopupMenu->Items();
  ASSERT_EQ(items->Count(), 4);
  EXPECT_EQ(items->Items(0)->Caption(), "Kalkulieren");
  EXPECT_TRUE(items->Items(1)->IsLine());
  EXPECT_EQ(items->Items(2)->Caption(), "Zeile einf\xFCgen");
  EXPECT_EQ(items->Items(3)->Caption(), "Zeile l\xF6schen");

  Frame->SetCells(1, 1, "a");
  Frame->SetCells(4, 1, "hidden");
  Frame->StringGrid->SetRow(1);
  // Inserting at row 1 pushes "a" down to row 2, together with column 4, which lies outside the
  // grid's four visible columns (0 to 3). Ctrl+L then deletes the empty row 1 and brings "a" back.
  SendKey('I', Qt::ControlModifier);
  EXPECT_EQ(Cell(1, 2), "a");
  EXPECT_EQ(Cell(4, 2), "hidden");
  SendKey('L', Qt::ControlModifier);
  EXPECT_EQ(Cell(1, 1), "a");
  EXPECT_TRUE(Frame->Modified);

  // A full sheet refuses a line, through the action as through the frame.
  Frame->SetCells(1, TSumoraSheet::LastRow, "last");
  EXPECT_THROW(Frame->ZeileEinfuegenAction->Execute(), Exception);
  EXPECT_EQ(Cell(1, TSumoraSheet::LastRow), "last");
  EXPECT_EQ(Cell(1, 1), "a");
}

TEST_F(SumoraBasisFrameTest, ClearGridEmptiesFiveColumnsAndGoesHome)
{
  // Columns 4 and 5 exist in the cell store but not in the grid, so they are written and read
  // through the frame.
  for (int col = 1; col <= 5; ++col)
    Frame->SetCells(col, 6, "x");
  Frame->StringGrid->SetRow(6);
  Frame->StringGrid->SetCol(3);
  Frame->ClearGrid();
  for (int col = 1; col <= 5; ++col)
    EXPECT_EQ(Cell(col, 6), "") << col;
  EXPECT_EQ(Frame->StringGrid->Row(), 1);
  EXPECT_EQ(Frame->StringGrid->Col(), 1);
  EXPECT_EQ(Status->Panels()->Items(0)->Text(), "1:1");
  EXPECT_TRUE(Frame->ResultsShown);
  EXPECT_FALSE(Frame->Modified);
}

}  // namespace
}  // namespace ampwise
