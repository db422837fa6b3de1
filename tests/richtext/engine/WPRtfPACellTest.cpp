#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineTestSupport.h"

namespace ampwise::test {
namespace {

using Cells = std::vector<std::pair<int, int>>;  // width, start

Cells Row(const LayoutText& t, TParagraph* any)
{
  Cells cells;
  for (TParagraph* p = t.MoveToFirstCell(any); p; p = p->Next) {
    cells.emplace_back(p->Cell->Width, p->Cell->Start);
    if (!p->Prop.Contains(paprIsLeftPar))
      break;
  }
  return cells;
}

// A text 9000 twips wide: a paragraph, then the table rows the test adds.
struct TableText : LayoutText {
  TableText()
  {
    Text.Header().SetRightMargin(1800);
    Text.UpdateResolution();
    AddPar("before");
  }
};

TEST(WPRtfPACell, CellWidthInTwips)
{
  TableText t;
  TParagraph* row = t.AddRow({128, 127});
  t.Text.ReformatAll();
  EXPECT_EQ(t.Text.GetTableCellWidth(row), 4518);
  EXPECT_EQ(t.Text.GetTableCellWidth(t.Text.FirstPar()), 9000);
  t.Text.TableList.SetItemLeft(static_cast<int>(row->Cell->TableNr), 500);
  t.Text.TableList.SetItemRight(static_cast<int>(row->Cell->TableNr), 500);
  EXPECT_EQ(t.Text.GetTableCellWidth(row), 4016);
  // Insets wider than the text leave the cell no width, never a negative one.
  t.Text.TableList.SetItemLeft(static_cast<int>(row->Cell->TableNr), 6000);
  t.Text.TableList.SetItemRight(static_cast<int>(row->Cell->TableNr), 6000);
  EXPECT_EQ(t.Text.GetTableCellWidth(row), 0);
  t.Check();
}

TEST(WPRtfPACell, DraggingABorder)
{
  TableText t;
  TParagraph* row = t.AddRow({100, 100, 55});
  t.Text.ReformatAll();
  const int w = t.Text.ParBorderRight(row, true) - t.Text.ParBorderLeft(row, true);
  // Past the neighbour's whole width: nothing moves.
  EXPECT_EQ(t.Text.Set_CellWidth(row, w * 3, false), 0);
  EXPECT_EQ(Row(t, row), (Cells{{100, 0}, {100, 100}, {55, 200}}));
  // Half a share less rounds to one share; wider takes whole shares only.
  t.ExpectUndoRestores([&] { EXPECT_LT(t.Text.Set_CellWidth(row, w / 2, false), 0); });
  t.Text.Undo();
  t.Text.ReformatAll();
  ASSERT_EQ(Row(t, row), (Cells{{100, 0}, {100, 100}, {55, 200}}));
  EXPECT_GT(t.Text.Set_CellWidth(row, w + w / 10 + w / 200, false), 0);
  EXPECT_EQ(Row(t, row), (Cells{{110, 0}, {90, 110}, {55, 200}}));
  t.Check();
}

// An application event that fails while the row is laid out again leaves the editor scrolling and
// no longer resizing.
TEST(WPRtfPACell, AFailingLayoutAfterADragPutsTheOptionsBack)
{
  TableText t;
  TParagraph* row = t.AddRow({100, 155}, {"one two", "three"});
  t.Text.ReformatAll();
  const TWPEditOptions options = t.Text.EditOptions;
  ASSERT_FALSE(options.Contains(wpNoVertScrolling));
  t.Text.OnSpellCheckWord = [](TObject*, const AnsiString&, TSpellCheckResult&, int*, int, int&) {
    throw std::runtime_error("speller gone");
  };
  const int w = t.Text.ParBorderRight(row, true) - t.Text.ParBorderLeft(row, true);
  EXPECT_THROW(t.Text.Set_CellWidth(row, w / 2, false), std::runtime_error);
  EXPECT_EQ(t.Text.EditOptions, options);
  EXPECT_FALSE(t.Text.TableResizingActive);
  t.Text.OnSpellCheckWord = nullptr;
}

TEST(WPRtfPACell, ColumnDragStopsAtTheFirstDifferentCell)
{
  TableText t;
  TParagraph* r0 = t.AddRow({100, 155});
  TParagraph* r1 = t.AddRow({100, 155});
  TParagraph* r2 = t.AddRow({120, 135});
  TParagraph* r3 = t.AddRow({100, 155});
  t.Text.ReformatAll();
  const int w = t.Text.ParBorderRight(r1, true) - t.Text.ParBorderLeft(r1, true);
  t.Text.Set_CellWidth(r1, w + w / 5 + w / 200, true);
  EXPECT_EQ(Row(t, r0), (Cells{{120, 0}, {135, 120}}));
  EXPECT_EQ(Row(t, r1), (Cells{{120, 0}, {135, 120}}));
  EXPECT_EQ(Row(t, r2), (Cells{{120, 0}, {135, 120}}));  // unchanged: it differed
  EXPECT_EQ(Row(t, r3), (Cells{{100, 0}, {155, 100}}));  // beyond the different row
  t.Check();
}

TEST(WPRtfPACell, SettingAWidthByValue)
{
  struct Case {
    std::vector<int> widths;
    int cell, twips;
    Cells expected;
  };
  const Case cases[] = {
      // 4500 of 9000 twips is 127.5 shares: 128; the growth comes from the cells after the first.
      {{85, 85, 85}, 0, 4500, {{128, 0}, {42, 128}, {85, 170}}},
      // Narrower: the last cell closes the row.
      {{85, 85, 85}, 1, 1000, {{85, 0}, {28, 85}, {142, 113}}},
      // At most what the cells before leave; never negative.
      {{100, 100, 55}, 1, 20000, {{100, 0}, {155, 100}, {0, 255}}},
      {{100, 100, 55}, 2, -500, {{100, 0}, {100, 100}, {55, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twips);
    TableText t;
    TParagraph* row = t.AddRow(c.widths);
    t.Text.ReformatAll();
    TParagraph* cell = row;
    for (int i = 0; i < c.cell; ++i)
      cell = cell->Next;
    t.ExpectUndoRestores([&] { t.Text.SetTableCellWidth(cell, c.twips); });
    t.Text.Undo();
    t.Text.SetTableCellWidth(cell, c.twips);
    EXPECT_EQ(Row(t, row), c.expected);
    t.Text.ReformatAll();
    t.Check();
  }
}

TEST(WPRtfPACell, InsetsAsWideAsTheTextChangeNothing)
{
  TableText t;
  TParagraph* row = t.AddRow({100, 155});
  t.Text.TableList.SetItemLeft(static_cast<int>(row->Cell->TableNr), 5000);
  t.Text.TableList.SetItemRight(static_cast<int>(row->Cell->TableNr), 4000);
  t.Text.ReformatAll();
  t.Text.SetTableCellWidth(row, 3000);
  EXPECT_EQ(Row(t, row), (Cells{{100, 0}, {155, 100}}));
  t.Check();
}

TEST(WPRtfPACell, SelectingColumnsAndRows)
{
  TableText t;
  TParagraph* r0 = t.AddRow({100, 155}, {"a", "b"});
  TParagraph* r1 = t.AddRow({100, 155}, {"c", "d"});
  TParagraph* r2 = t.AddRow({90, 165}, {"e", "f"});
  t.Text.ReformatAll();
  t.Text.SelectThisColumn(r1->Next);
  EXPECT_EQ(t.Text.SelectedCellCount, 2);
  EXPECT_TRUE(r0->Next->Prop.Contains(paprIsSelected));
  EXPECT_TRUE(r1->Next->Prop.Contains(paprIsSelected));
  EXPECT_FALSE(r2->Next->Prop.Contains(paprIsSelected));
  EXPECT_EQ(t.Text.BlockStartPar, r0->Next);
  EXPECT_EQ(t.Text.BlockEndPar, r1->Next);
  t.Check();

  t.Text.SelectThisRow(r1, 5);  // runs out at the table's end
  EXPECT_EQ(t.Text.SelectedCellCount, 4);
  EXPECT_FALSE(r0->Prop.Contains(paprIsSelected));
  EXPECT_TRUE(r2->Next->Prop.Contains(paprIsSelected));
  EXPECT_EQ(t.Text.BlockStartPar, r1);
  EXPECT_EQ(t.Text.BlockEndPar, r2->Next);
  EXPECT_EQ(t.Text.BlockEndPos, 1);
  t.Check();

  t.Text.SelectThisColumn(t.Text.FirstPar());  // outside tables: the cell selection goes
  EXPECT_EQ(t.Text.SelectedCellCount, 0);
  EXPECT_FALSE(r1->Prop.Contains(paprIsSelected));
  t.Check();
}

TEST(WPRtfPACell, MovingByRows)
{
  TableText t;
  TParagraph* r0 = t.AddRow({100, 155}, {"abc", "de"});
  TParagraph* r1 = t.AddRow({50, 50, 155}, {"x", "y", "zzzz"});
  TParagraph* after = t.AddPar("after");
  t.Text.ReformatAll();
  auto at = [&](TParagraph* par, int pos) {
    t.Text.CPPar = par;
    t.Text.CPLine = par->FirstLine;
    t.Text.CPPosition = pos;
  };
  at(r0->Next, 2);
  EXPECT_TRUE(t.Text.MoveOneRow(false));  // start 100 lies in the third cell [100, 255)
  EXPECT_EQ(t.Text.CPPar, r1->Next->Next);
  EXPECT_EQ(t.Text.CPPosition, 2);
  EXPECT_FALSE(t.Text.MoveOneRow(false));  // the last row: nothing
  EXPECT_EQ(t.Text.CPPar, r1->Next->Next);
  at(r1->Next, 0);
  EXPECT_TRUE(t.Text.MoveOneRow(true));  // start 50 lies in the first cell [0, 100)
  EXPECT_EQ(t.Text.CPPar, r0);
  at(after, 4);
  EXPECT_TRUE(t.Text.MoveOneRow(true));  // into the table above: its last row's first cell
  EXPECT_EQ(t.Text.CPPar, r1);
  EXPECT_EQ(t.Text.CPPosition, 1);
  t.Check();
}

TEST(WPRtfPACell, InsertingARowCopiesEveryCell)
{
  TableText t;
  TParagraph* row = t.AddRow({60, 100, 95}, {"a", "b", "c"});
  row->Next->Border.Lines = {BlEnabled, BLBox};
  row->Next->Border.Width = 3;
  t.AddPar("after");
  t.Text.CPPar = row->Next;
  t.Text.CPLine = row->Next->FirstLine;
  t.ExpectUndoRestores([&] { t.Text.InsertRow(row->Next); });
  t.Text.Undo();
  t.Text.InsertRow(row->Next);
  TParagraph* copy = row->Next->Next->Next;
  EXPECT_EQ(Row(t, copy), (Cells{{60, 0}, {100, 60}, {95, 160}}));
  EXPECT_EQ(copy->Next->Border.Lines, (TBorderType{BlEnabled, BLBox}));
  EXPECT_EQ(copy->Next->Border.Width, 3);
  EXPECT_EQ(copy->FirstLine->Length, 0);
  EXPECT_EQ(t.Text.CPPar, copy);  // the cursor was in the given cell
  t.Check();
}

TEST(WPRtfPACell, InsertingARowOfMoreThanAHundredCells)
{
  TableText t;
  TParagraph* row = t.AddRow(std::vector<int>(120, 0));
  t.Text.ReformatAll();
  t.Text.InsertRow(row);
  TParagraph* copy = row;
  for (int i = 0; i < 120; ++i)
    copy = copy->Next;
  EXPECT_EQ(Row(t, copy), Row(t, row));
  EXPECT_EQ(Row(t, copy).size(), 120u);
  t.Check();
}

}  // namespace
}  // namespace ampwise::test
