// The string grid: its stores, the current cell and selection, keys, the in-place editor, scrolling,
// drawing and column sizing.
#include "platform/gui/Grids.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "support/KeyInput.h"

namespace ampwise {
namespace {

using test::SendKey;
using test::TypeKeys;

// A shown form with a 6 x 100 grid that takes tabs and edits; its events are logged.
class GridsTest : public ::testing::Test {
protected:
  // The form is shown and activated and its events are handled before the grid takes the focus,
  // because the tests send their keys to whatever has it.
  void SetUp() override
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 420, 300);
    Grid = new TStringGrid(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 400, 200);
    Grid->SetColCount(6);
    Grid->SetRowCount(100);
    Grid->SetOptions(Grid->Options() | goEditing | goTabs | goColSizing);
    // Logged as "col,row=text", for example "1,1=ab".
    Grid->OnSetEditText = [this](TObject*, int col, int row, const AnsiString& value) {
      Edits.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + value);
    };
    Form->Show();
    QApplication::setActiveWindow(Form->Widget());
    Application->ProcessMessages();
    Grid->SetFocus();
  }

  // The form goes first and takes the grid it owns with it. Handling the events afterwards keeps
  // anything still queued out of the next test.
  void TearDown() override
  {
    Form.reset();
    Application->ProcessMessages();
  }

  std::pair<int, int> Current() const { return {Grid->Col(), Grid->Row()}; }

  std::unique_ptr<TForm> Form;
  // Owned by Form, so it dangles once Form is reset.
  TStringGrid* Grid = nullptr;
  std::vector<std::string> Edits;
};

TEST(StringGridCells, GrowOnWriteAndRejectNegativeIndexes)
{
  TStringGridCells cells;
  // Reading a cell that was never stored gives an empty text and no error, however far out it
  // lies.
  EXPECT_EQ(cells.Cell(40, 7), "");
  cells.SetCell(9, 3, "far");
  cells.SetCell(2, 1000, "");  // an empty text never allocates
  EXPECT_EQ(cells.Cell(9, 3), "far");
  EXPECT_EQ(cells.Cell(8, 3), "");
  // Only negative indexes raise, in reading as in writing, and for the column as for the row.
  EXPECT_THROW((void)cells.Cell(-1, 0), ERangeError);
  EXPECT_THROW(cells.SetCell(0, -2, "x"), ERangeError);
}

TEST_F(GridsTest, ProgramWritesNeverFireTheEditEvent)
{
  Grid->SetCells(1, 1, "program");
  // The grid has columns 0 to 5. A text for column 7 is stored all the same and can be read back.
  Grid->SetCells(7, 1, "beyond the columns");
  EXPECT_EQ(Grid->Cells(7, 1), "beyond the columns");
  // The current cell starts at 1,1, the first one that is not fixed, so F2 opens the editor there.
  SendKey(Qt::Key_F2);
  ASSERT_TRUE(Grid->EditorMode());
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "program");
  // A program write into the cell being edited shows in the editor, still without the event.
  Grid->SetCells(1, 1, "again");
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "again");
  EXPECT_TRUE(Edits.empty());
}

TEST_F(GridsTest, TypingEditsTheCellKeystrokeByKeystroke)
{
  Grid->SetCells(1, 1, "old");
  // Without an open editor the first key opens one and replaces "old". Each key then writes the
  // cell and fires the event at once, not only when the edit ends.
  TypeKeys("ab");
  EXPECT_EQ(Edits, (std::vector<std::string>{"1,1=a", "1,1=ab"}));
  EXPECT_EQ(Grid->Cells(1, 1), "ab");
  SendKey(Qt::Key_Backspace);
  EXPECT_EQ(Grid->Cells(1, 1), "a");
  // Return closes the editor and gives the focus back to the grid; pressed again there, it opens
  // the editor on the same cell.
  SendKey(Qt::Key_Return);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Form->ActiveControl(), Grid);
  // Down from inside the editor moves the current cell and closes the editor.
  SendKey(Qt::Key_Return);
  ASSERT_TRUE(Grid->EditorMode());
  SendKey(Qt::Key_Down);
  EXPECT_EQ(Current(), std::make_pair(1, 2));
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Grid->Cells(1, 1), "a");
}

TEST_F(GridsTest, EscapeEndsTheEditWithTheTextTheCellHadBefore)
{
  Grid->SetCells(1, 1, "old");
  TypeKeys("new");  // typing replaces the text
  ASSERT_EQ(Grid->Cells(1, 1), "new");
  SendKey(Qt::Key_Escape);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Grid->Cells(1, 1), "old");
  EXPECT_EQ(Edits, (std::vector<std::string>{"1,1=n", "1,1=ne", "1,1=new"})) << "restoring fires no edit event";
  EXPECT_EQ(Form->ActiveControl(), Grid);

  // An edit opened with F2 and then changed goes back to the text at F2, not at the last Enter.
  SendKey(Qt::Key_F2);
  // Three backspaces take "old" away before "x" is typed, and Return keeps the result.
  TypeKeys("\b\b\bx");
  SendKey(Qt::Key_Return);
  EXPECT_EQ(Grid->Cells(1, 1), "x");
  SendKey(Qt::Key_F2);
  // Escape undoes only this edit: the cell goes back to "x", the text at the latest F2, and not to
  // "old".
  TypeKeys("yz");
  SendKey(Qt::Key_Escape);
  EXPECT_EQ(Grid->Cells(1, 1), "x");
  SendKey(Qt::Key_F2);
  EXPECT_EQ(Grid->InplaceEditor()->Text(), "x");
}

TEST_F(GridsTest, PastedLineBreaksBecomeBlanksInTheCell)
{
  Grid->SetCells(1, 1, "ab");
  SendKey(Qt::Key_F2);
  // Home and Right put the caret between "a" and "b", so the paste has text on both sides.
  SendKey(Qt::Key_Home);
  SendKey(Qt::Key_Right);
  // Holds both kinds of line break. "\r\n" has to become one blank, not two, which gives "2 x 20 =
  // X".
  QGuiApplication::clipboard()->setText("2 x 20\n=\r\nX");
  SendKey(Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
  EXPECT_EQ(Grid->Cells(1, 1), "a2 x 20 = Xb");
  TypeKeys("!");  // the caret stays after the pasted text
  EXPECT_EQ(Grid->Cells(1, 1), "a2 x 20 = X!b");
  // A paste counts as one change and fires one event, whatever its length.
  EXPECT_EQ(Edits, (std::vector<std::string>{"1,1=a2 x 20 = Xb", "1,1=a2 x 20 = X!b"}));
}

TEST_F(GridsTest, RightClickMakesTheCellUnderThePointerCurrent)
{
  std::vector<std::string> asked;
  Grid->OnSelectCell = [&](TObject*, int col, int row, bool&) {
    asked.push_back(std::to_string(col) + "," + std::to_string(row));
  };
  int popups = 0;
  std::pair<int, int> atPopup;
  auto* popup = new TPopupMenu(Form.get());
  popup->OnPopup = [&](TObject*) {
    ++popups;
    // Taken inside OnPopup, to show that the cell was already current when the menu was about to
    // open.
    atPopup = Current();
  };
  Grid->SetPopupMenu(popup);
  // Clicks two pixels inside the cell's corner and hides the menu again, so that the next click
  // does not meet an open one.
  auto rightClick = [&](int col, int row) {
    const TRect rect = Grid->CellRect(col, row);
    const QPoint at(rect.Left + 2, rect.Top + 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Grid->Widget()->mapToGlobal(at));
    QApplication::sendEvent(Grid->Widget(), &event);
    popup->QtMenu()->hide();
  };
  rightClick(3, 4);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(atPopup, std::make_pair(3, 4)) << "the cell is current before the menu shows";
  EXPECT_EQ(asked, (std::vector<std::string>{"3,4"}));
  // The menu still opens over a fixed row or column, so popups reaches 3, but the current cell and
  // the selection stay.
  rightClick(0, 2);  // a fixed cell leaves the current one
  rightClick(2, 0);
  EXPECT_EQ(popups, 3);
  EXPECT_EQ(Current(), std::make_pair(3, 4));
  EXPECT_EQ(Grid->Selection(), (TGridRect{3, 4, 3, 4}));
  // The keyboard's menu key opens the menu where the current cell is.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), Grid->Widget()->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(Grid->Widget(), &key);
  popup->QtMenu()->hide();
  EXPECT_EQ(Current(), std::make_pair(3, 4));
}

TEST_F(GridsTest, KeysMoveTheCurrentCellWithinTheScrolledCells)
{
  // Col and Row are where the current cell has to be after the key. Each step starts where the one
  // before ended, so their order matters.
  struct Step {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int Col;
    int Row;
  };
  // Column 0 and row 0 are fixed, so the keys move within columns 1 to 5 and rows 1 to 99. Tab and
  // Backtab depend on goTabs, set in SetUp().
  const Step steps[] = {
      {Qt::Key_Left, Qt::NoModifier, 1, 1},     // fixed column: stays
      {Qt::Key_Up, Qt::NoModifier, 1, 1},       // fixed row: stays
      {Qt::Key_Right, Qt::NoModifier, 2, 1},
      {Qt::Key_End, Qt::NoModifier, 5, 1},
      {Qt::Key_Tab, Qt::NoModifier, 1, 2},      // Tab wraps to the next row
      {Qt::Key_Backtab, Qt::ShiftModifier, 5, 1},
      {Qt::Key_Home, Qt::NoModifier, 1, 1},
      {Qt::Key_End, Qt::ControlModifier, 1, 99},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1},
      {Qt::Key_PageDown, Qt::NoModifier, 1, 1 + Grid->VisibleRowCount()},
  };
  for (const Step& step : steps) {
    SendKey(step.Key, step.Modifiers);
    EXPECT_EQ(Current(), std::make_pair(step.Col, step.Row)) << step.Key;
  }
}

TEST_F(GridsTest, SelectCellCanRefuseAndShiftExtendsTheSelection)
{
  std::vector<std::string> asked;
  Grid->OnSelectCell = [&](TObject*, int col, int row, bool& canSelect) {
    asked.push_back(std::to_string(col) + "," + std::to_string(row));
    // Refuses row 3 only. SetRow() asks the handler just as the keys do, hence "1,2" in the log
    // before the refused "1,3".
    canSelect = row != 3;
  };
  Grid->SetRow(2);
  SendKey(Qt::Key_Down);
  EXPECT_EQ(Current(), std::make_pair(1, 2));
  EXPECT_EQ(asked, (std::vector<std::string>{"1,2", "1,3"}));

  SendKey(Qt::Key_Right, Qt::ShiftModifier);
  SendKey(Qt::Key_Right, Qt::ShiftModifier);
  // Shift keeps the start at column 1 while the current cell goes on to column 3. Left without
  // Shift then moves from 3 to 2 and shrinks the selection to that one cell.
  EXPECT_EQ(Grid->Selection(), (TGridRect{1, 2, 3, 2}));
  SendKey(Qt::Key_Left);
  EXPECT_EQ(Grid->Selection(), (TGridRect{2, 2, 2, 2}));
  // The program gets an exception where a key would simply stay: column 0 is fixed, and row 100 is
  // one past the last.
  EXPECT_THROW(Grid->SetCol(0), ERangeError);
  EXPECT_THROW(Grid->SetRow(100), ERangeError);
}

TEST_F(GridsTest, ScrollingKeepsTheCurrentRowInView)
{
  Grid->SetRow(80);
  EXPECT_GE(80, Grid->TopRow());
  EXPECT_LT(80, Grid->TopRow() + Grid->VisibleRowCount());
  // Row 1 is scrolled out of view by now, and a cell that is not visible has an empty rectangle.
  EXPECT_TRUE(Grid->CellRect(1, 1).IsEmpty());
  const TRect rect = Grid->CellRect(2, 80);
  ASSERT_FALSE(rect.IsEmpty());
  int col = 0;
  int row = 0;
  // MouseToCell() has to undo CellRect(): a point just inside the cell's rectangle leads back to
  // 2,80.
  ASSERT_TRUE(Grid->MouseToCell(rect.Left + 1, rect.Top + 1, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(2, 80));
  // The header row stays where it is.
  EXPECT_EQ(Grid->CellRect(2, 0).Top, 0);
  // Too large a row is cut back so that the last page stays full: with 8 visible rows the top row
  // would be 92, as 92 + 8 = 100.
  Grid->SetTopRow(1000);
  EXPECT_EQ(Grid->TopRow() + Grid->VisibleRowCount(), Grid->RowCount());
}

TEST_F(GridsTest, CellsAreDrawnWithTheirStates)
{
  std::vector<std::pair<int, int>> fixed;
  TGridDrawState current = 0;
  Grid->OnDrawCell = [&](TObject*, int col, int row, const TRect&, TGridDrawState state) {
    if (state & gdFixed)
      fixed.emplace_back(col, row);
    if (col == Grid->Col() && row == Grid->Row())
      current = state;
  };
  // Repaint() draws before it returns, so the handler has filled both variables when the checks
  // read them.
  Grid->Repaint();
  EXPECT_NE(std::find(fixed.begin(), fixed.end(), std::make_pair(0, 0)), fixed.end());
  EXPECT_NE(std::find(fixed.begin(), fixed.end(), std::make_pair(3, 0)), fixed.end());
  EXPECT_NE(std::find(fixed.begin(), fixed.end(), std::make_pair(0, 4)), fixed.end());
  // Compared as a whole, so no further state bit may be set on the current cell.
  EXPECT_EQ(current, gdSelected | gdFocused);
}

TEST_F(GridsTest, ColumnBordersInTheHeaderAreDraggedToSize)
{
  const int border = Grid->CellRect(1, 0).Right;
  QTest::mousePress(Grid->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(border, 5));
  QTest::mouseMove(Grid->Widget(), QPoint(border + 30, 5));
  QTest::mouseRelease(Grid->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(border + 30, 5));
  // The column was 64 wide, and the border was dragged 30 pixels to the right.
  EXPECT_EQ(Grid->ColWidths(1), 64 + 30);
  // A click on a cell makes it current; a second click opens the editor.
  const TRect cell = Grid->CellRect(3, 2);
  QTest::mouseClick(Grid->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.Left + 3, cell.Top + 3));
  EXPECT_EQ(Current(), std::make_pair(3, 2));
  EXPECT_FALSE(Grid->EditorMode());
  QTest::mouseClick(Grid->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.Left + 3, cell.Top + 3));
  EXPECT_TRUE(Grid->EditorMode());
}

}  // namespace
}  // namespace ampwise
