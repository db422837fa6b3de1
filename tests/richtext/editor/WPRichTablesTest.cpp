// Table commands of the rich-text component: building tables with borders and a header, rows and
// their bottom line with undo, columns, cells, moving in a table and the quick sum.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RichHarness.h"

namespace ampwise::test {
namespace {

using TRows = std::vector<std::vector<TParagraph*>>;

// The rows of the table that starts at or after `from` (the first table of the text for nil).
TRows TableRows(TWPCustomRichText& rich, TParagraph* from = nullptr)
{
  // With no `from` the search starts at the first paragraph. Paragraphs outside a table are
  // skipped, so `from` may lie in the text before the wanted table.
  TParagraph* par = from ? from : rich.FirstPar();
  while (par && !WPIsCell(par))
    par = par->Next;
  TRows rows;
  // The loop stops at the first paragraph that is no cell, so tables further down are left out. In
  // a text without a table `par` is null here, and the empty result rests on WPIsCell answering
  // false for it.
  for (; WPIsCell(par); par = par->Next) {
    // A cell without paprIsRightPar is the first of its row. The test for an empty list covers a
    // start in the middle of a row, where back() would otherwise have no row to return.
    if (!par->Prop.Contains(paprIsRightPar) || rows.empty())
      rows.emplace_back();
    rows.back().push_back(par);
  }
  return rows;
}

std::string ParText(TParagraph* par)
{
  std::string s;
  // A wrapped paragraph is spread over several lines, so they are joined. Each line's characters
  // are taken by Length and not up to a terminator.
  for (TLine* line = par->FirstLine; line; line = line->Next)
    s.append(line->Chars, line->Length);
  return s;
}

int ParagraphCount(TWPCustomRichText& rich)
{
  int count = 0;
  for (TParagraph* par = rich.FirstPar(); par; par = par->Next)
    ++count;
  return count;
}

std::vector<int> Widths(const std::vector<TParagraph*>& row)
{
  std::vector<int> widths;
  for (TParagraph* cell : row)
    widths.push_back(cell->Cell->Width);
  return widths;
}

std::vector<int> Borders(const std::vector<TParagraph*>& row)
{
  // The line set of each cell is returned as a bit mask. In the expected values 8 is added only in
  // the last row and 32 only in the last cell of a row: 21 becomes 29 at the bottom, 53 at the
  // right and 61 in the corner.
  std::vector<int> borders;
  for (TParagraph* cell : row)
    borders.push_back(cell->Border.Lines.ToBits());
  return borders;
}

void PutCursor(TWPCustomRichText& rich, TParagraph* par)
{
  // Paragraph, line and position have to agree, so all three are set together. The fields are
  // written directly, which leaves any selection as it is.
  rich.Memo()->CPPar = par;
  rich.Memo()->CPLine = par->FirstLine;
  rich.Memo()->CPPosition = 0;
}

// Three rows of two cells, made with borders, followed by "End".
void LoadBorderedTable(RichHarness& h)
{
  TWPRichText& rich = h.Rich();
  // The return typed before "End" makes an empty paragraph, and c_left goes back into it. The
  // table is therefore built in front of "End", its first cell is the first paragraph of the text,
  // and a normal paragraph follows it.
  rich.SetAsString("End");
  PutCursor(rich, rich.FirstPar());
  rich.Memo()->input("\r");
  rich.Memo()->c_left(1, false, false);
  // Columns come first, then rows. The header texts take up the first of the three rows, so the
  // other two stay empty and look alike to ParText.
  rich.AddTableWithHeader(2, 3, {"a", "b"}, true);
  h.pump();
}

TEST(WPRichTablesTest, AddTableGivesSharesOfTheRowAndBordersByEdge)
{
  // The widths of a row share 255 parts, and the remainder goes one each to the leftmost cells:
  // 255 / 3 is 85 exactly, while 255 / 7 is 36 with 3 left over, which gives three cells of 37 and
  // four of 36.
  struct Case {
    int cols, rows;
    bool borders;
    std::vector<int> widths;
    std::vector<std::vector<int>> borderRows;
  } cases[] = {
      {3, 2, true, {85, 85, 85}, {{21, 21, 53}, {29, 29, 61}}},
      {7, 1, false, {37, 37, 37, 36, 36, 36, 36}, {{0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    RichHarness h;
    h.Rich().SetAsString("");
    h.Rich().AddTable(c.cols, c.rows, c.borders);
    h.pump();
    const TRows rows = TableRows(h.Rich());
    ASSERT_EQ(rows.size(), c.borderRows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(Widths(rows[r]), c.widths);
      EXPECT_EQ(Borders(rows[r]), c.borderRows[r]);
    }
    // A paragraph follows the table, and the cursor is there.
    TParagraph* after = rows.back().back()->Next;
    // The assertion has to stop the test here, as the next check reads through the pointer.
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(after->Prop.Contains(paprIsTable));
    EXPECT_EQ(h.Engine().CPPar, after);
  }
}

TEST(WPRichTablesTest, AddTableLimitsColumnsAndAddsNothingWithoutColumnsOrRows)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  rich.SetAsString("x");
  // Zero in either direction and negative counts are all refused. The single paragraph "x" has to
  // remain the only one, so not even an empty paragraph may be added.
  for (auto [cols, rows] : {std::pair{0, 2}, {2, 0}, {-1, -1}}) {
    rich.AddTable(cols, rows, true);
    EXPECT_EQ(ParagraphCount(rich), 1) << cols << " x " << rows;
  }
  EXPECT_EQ(h.text(), "x");

  // 150 columns are cut to 100. Each cell then gets 2 of the 255 parts, and the 55 left over go to
  // the first 55 cells.
  rich.AddTable(150, 1, false);
  h.pump();
  const TRows rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), 100u);
  EXPECT_EQ(rows[0][0]->Cell->Width, 3);   // 255 mod 100 cells get one more
  EXPECT_EQ(rows[0][99]->Cell->Width, 2);
}

TEST(WPRichTablesTest, HeaderFillsTheFirstRowAndOneUndoTakesTheTableBack)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  rich.SetAsString("Top");
  h.pump();
  // The cursor goes behind "Top" first, so the table follows that paragraph instead of splitting
  // it.
  rich.Memo()->c_move(wpmEnd, false);
  // Two header texts for three columns: the third header cell has to stay empty, and nothing may
  // spill into the second row.
  rich.AddTableWithHeader(3, 2, {"Name", "Size"}, false);
  h.pump();
  const TRows rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(ParText(rows[0][0]), "Name");
  EXPECT_EQ(ParText(rows[0][1]), "Size");
  EXPECT_EQ(ParText(rows[0][2]), "");
  EXPECT_EQ(ParText(rows[1][0]), "");
  EXPECT_EQ(ParText(rich.FirstPar()), "Top");

  // A single Undo has to take back the table together with its header texts, and also any
  // paragraph that was added for it.
  rich.Undo();
  h.pump();
  EXPECT_TRUE(TableRows(rich).empty());
  EXPECT_EQ(h.text(), "Top");
}

TEST(WPRichTablesTest, RowsAddedBelowATableJoinItAndMoveItsBottomLine)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  TRows rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 3u);
  // The table number is kept to show later that the new row joined this table and did not start a
  // second one next to it.
  const uint32_t table = rows[0][0]->Cell->TableNr;
  // The cursor on an empty paragraph right below the table.
  PutCursor(rich, rows.back().back()->Next);
  // The same steps as in LoadBorderedTable, now on "End": they leave an empty paragraph directly
  // below the table with the cursor in it. The assertion below makes sure of that before the row
  // is added.
  rich.Memo()->input("\r");
  rich.Memo()->c_left(1, false, false);
  ASSERT_EQ(ParText(h.Engine().CPPar), "");
  rich.AddTable(2, 1, true);
  h.pump();

  rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 4u);
  // The former last row gives up its bottom line (29 to 21, 61 to 53), and the added row carries
  // it instead.
  EXPECT_EQ(Borders(rows[2]), (std::vector<int>{21, 53}));
  EXPECT_EQ(Borders(rows[3]), (std::vector<int>{29, 61}));
  EXPECT_EQ(rows[3][0]->Cell->TableNr, table);
}

TEST(WPRichTablesTest, InsertAndDeleteRowAtTheLastRowMoveTheBottomLineAndUndoInOneStep)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  // The whole RTF text is the reference for both undo checks, so borders and cell properties are
  // compared along with the text.
  const std::string before = h.rtf();
  TRows rows = TableRows(rich);
  PutCursor(rich, rows[2][1]);

  ASSERT_TRUE(rich.InsertRow());
  h.pump();
  // The rows are collected again after each change, because the earlier list knows nothing of the
  // inserted row.
  rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Borders(rows[2]), (std::vector<int>{21, 53}));
  EXPECT_EQ(Borders(rows[3]), (std::vector<int>{29, 61}));
  rich.Undo();
  h.pump();
  EXPECT_EQ(h.rtf(), before);

  // The list from before Undo still holds the row that was just taken out, so it must not be used
  // to place the cursor.
  rows = TableRows(rich);
  PutCursor(rich, rows[2][0]);
  ASSERT_TRUE(rich.DeleteRow());
  h.pump();
  rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 2u);
  // The middle row had no bottom line before. With the last row gone it has to take that line
  // over.
  EXPECT_EQ(Borders(rows[1]), (std::vector<int>{29, 61}));
  EXPECT_EQ(ParText(rich.FirstPar()), "a");
  // substr throws when the text has fewer than three characters, so a lost "End" shows up either
  // as a difference or as an exception.
  EXPECT_EQ(h.text().substr(h.text().size() - 3), "End");
  rich.Undo();
  h.pump();
  EXPECT_EQ(h.rtf(), before);
}

TEST(WPRichTablesTest, DeleteRowInsideTheTableKeepsTheRestAndTheTextAfterIt)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  TRows rows = TableRows(rich);
  // The second and third rows have no text to tell them apart, so a cell name marks the row that
  // is to go.
  rows[1][0]->Cell->Name = "middle";
  PutCursor(rich, rows[1][1]);
  ASSERT_TRUE(rich.DeleteRow());
  h.pump();
  rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows)
    EXPECT_NE(row[0]->Cell->Name, "middle");
  // The remaining second row is the former last one and keeps its bottom line.
  EXPECT_EQ(Borders(rows[1]), (std::vector<int>{29, 61}));
  TParagraph* after = rows.back().back()->Next;
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->Prop.Contains(paprIsTable));
}

TEST(WPRichTablesTest, DeleteTableLeavesTheTextAroundItAndUndoBringsItBack)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  const std::string before = h.rtf();
  PutCursor(rich, TableRows(rich)[1][1]);
  ASSERT_TRUE(rich.DeleteTable());
  h.pump();
  EXPECT_TRUE(TableRows(rich).empty());
  EXPECT_EQ(h.text(), "End");
  // The cursor is no longer in a table, so the second call is refused. It must not leave an undo
  // step of its own, since the single Undo below has to bring the table back.
  EXPECT_FALSE(rich.DeleteTable());
  rich.Undo();
  h.pump();
  EXPECT_EQ(h.rtf(), before);
}

TEST(WPRichTablesTest, RowCommandsRefuseOutsideATableAndWhenChangingRefuses)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  const std::string before = h.rtf();
  // First the cursor stands in the paragraph after the table, where every command has to answer
  // false.
  PutCursor(rich, TableRows(rich).back().back()->Next);
  EXPECT_FALSE(rich.InTable());
  EXPECT_FALSE(rich.InsertRow());
  EXPECT_FALSE(rich.DeleteRow());
  EXPECT_FALSE(rich.InsertColumn());
  EXPECT_FALSE(rich.DeleteColumn());
  EXPECT_FALSE(rich.QuickSum(false));

  // Now the cursor is inside the table, so the refusals below can come only from the read-only
  // state.
  PutCursor(rich, TableRows(rich)[1][0]);
  EXPECT_TRUE(rich.InTable());
  rich.SetReadOnly(true);
  EXPECT_FALSE(rich.InsertRow());
  EXPECT_FALSE(rich.DeleteRow());
  rich.SetReadOnly(false);
  h.pump();
  // One comparison at the end covers both groups of refused commands.
  EXPECT_EQ(h.rtf(), before);
}

// Every command that changes a table asks first (a read-only text stays as it is) and reports
// the change (closing then asks whether to save).
TEST(WPRichTablesTest, TableCommandsChangeNothingReadOnlyAndMarkTheTextModified)
{
  // The return values are dropped on purpose of the signature: the test judges a command by the
  // RTF text and the modified flag. Commands that work on several cells make their selection
  // inside the lambda, so it is made anew in each of the two runs.
  struct Case {
    const char* name;
    std::function<void(TWPRichText&)> command;
  };
  const Case cases[] = {
      {"DeleteTable", [](TWPRichText& r) { r.DeleteTable(); }},
      {"InsertColumn", [](TWPRichText& r) { r.InsertColumn(); }},
      {"DeleteColumn", [](TWPRichText& r) { r.DeleteColumn(); }},
      {"SplitCells", [](TWPRichText& r) { r.SelectThisRow(); r.SplitCells(); }},
      {"CombineCells", [](TWPRichText& r) { r.SelectThisRow(); r.CombineCells(); }},
      {"DeleteCells", [](TWPRichText& r) { r.SelectThisColumn(); r.DeleteCells(); }},
      {"DeleteThisRow", [](TWPRichText& r) { r.DeleteThisRow(); }},
      {"BalanceCells", [](TWPRichText& r) { r.BalanceCells(true); }},
      {"SetTableCellWidth", [](TWPRichText& r) { r.SetTableCellWidth(50); }},
      {"QuickSum", [](TWPRichText& r) { r.SelectThisRow(); r.QuickSum(false); }},
      {"AddTable", [](TWPRichText& r) { r.AddTable(2, 1, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichHarness h;
    TWPRichText& rich = h.Rich();
    LoadBorderedTable(h);
    const std::string before = h.rtf();
    PutCursor(rich, TableRows(rich)[1][0]);
    rich.SetReadOnly(true);
    c.command(rich);
    // A command may have left its row or column selected although it changed nothing. The
    // selection is removed so that it cannot influence the second run.
    rich.HideSelection();
    h.pump();
    EXPECT_EQ(h.rtf(), before);
    // The second run indexes the row in the middle, so a table with another row count ends this
    // case. `continue` lets the remaining commands still be tested, which a fatal assertion would
    // not.
    if (TableRows(rich).size() != 3u) {
      ADD_FAILURE() << "the table was changed";
      continue;
    }

    rich.SetReadOnly(false);
    // Building the table may already have marked the text as modified. Without this reset the last
    // check could pass without the command reporting anything.
    rich.SetModified(false);
    PutCursor(rich, TableRows(rich)[1][0]);
    c.command(rich);
    h.pump();
    EXPECT_TRUE(rich.GetModified());
  }
}

// The cells of a new table keep their text away from the left and right border lines, and the
// padding is saved with the table.
TEST(WPRichTablesTest, NewTableCellsHavePadding)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  TParagraph* cell = TableRows(rich)[0][0];
  TWPRTFTextInput& e = h.Engine();
  // Measures where the text of the cell starts. The text is formatted again on each call, so a
  // padding changed in between is taken into account.
  auto textLeft = [&] {
    e.ReformatAll();
    TWPPaintLineOpt opt;
    e.CalcLeftRightArea(opt, 0, cell->FirstLine, cell, 0);
    return opt.Text.Left;
  };
  const int padded = textLeft();
  ASSERT_NE(cell->Cell, nullptr);
  // The padding is remembered because the field is overwritten below and is needed again for the
  // search in the RTF text.
  const int16_t padding = cell->Cell->PaddingLeft;
  EXPECT_GT(padding, 0);
  EXPECT_GT(cell->Cell->PaddingRight, 0);
  cell->Cell->PaddingLeft = -1;
  // `padded` was measured with the padding in place, and textLeft() measures again without it.
  // Half of the padding, converted to layout units, is enough as the difference, so rounding does
  // not matter.
  EXPECT_GE(padded - textLeft(), e.LayoutX(padding) / 2) << "the text starts at the cell's edge";
  // The value goes back before the RTF text is written, or \clpadl would not carry the original
  // padding.
  cell->Cell->PaddingLeft = padding;
  EXPECT_NE(h.rtf().find("\\clpadl" + std::to_string(padding)), std::string::npos);
}

// Merged cells keep their texts apart by a blank; undo gives both cells back as they were.
TEST(WPRichTablesTest, CombinedCellsKeepABlankBetweenTheirTexts)
{
  // The cells are combined once from the cursor in the first cell alone and once with the row
  // selected.
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    RichHarness h;
    TWPRichText& rich = h.Rich();
    // The undo option is added to the options already set, which stay in force.
    rich.SetEditOptions(rich.GetEditOptions() + TWPEditOptions{wpActivateUndo});
    rich.SetAsString("End");
    PutCursor(rich, rich.FirstPar());
    rich.Memo()->input("\r");
    rich.Memo()->c_left(1, false, false);
    rich.AddTableWithHeader(3, 1, {"Qty", "Item", ""}, true);
    h.pump();
    const std::string before = h.rtf();
    PutCursor(rich, TableRows(rich)[0][0]);
    if (selected)
      rich.SelectThisRow();
    rich.CombineCells();
    h.pump();
    const TRows rows = TableRows(rich);
    ASSERT_EQ(rows.size(), 1u);
    // Both ways give the same text. With the row selected the empty third cell must not add a
    // blank at the end.
    EXPECT_EQ(ParText(rows[0][0]), selected ? "Qty Item" : "Qty Item");
    rich.Undo();
    h.pump();
    EXPECT_EQ(h.rtf(), before);
  }
}

TEST(WPRichTablesTest, ColumnsAreSplitAndDeletedInEveryRow)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  // The cursor is in the middle row, yet every row has to gain a cell, the ones above and below
  // included.
  PutCursor(rich, TableRows(rich)[1][1]);
  ASSERT_TRUE(rich.InsertColumn());
  h.pump();
  TRows rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows)
    EXPECT_EQ(row.size(), 3u);
  EXPECT_EQ(rich.TableColCount(), 3);

  PutCursor(rich, TableRows(rich)[0][0]);
  ASSERT_TRUE(rich.DeleteColumn());
  h.pump();
  rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows)
    EXPECT_EQ(row.size(), 2u);
  // "b" as the first text shows two things: the column with "a" was the one deleted, and the
  // column inserted before that went to the right of "b", not to its left.
  EXPECT_EQ(ParText(rows[0][0]), "b") << "the first column's text went with it";
}

TEST(WPRichTablesTest, SplittingACellThatEndsTheTextKeepsItsTextAndAddsAParagraph)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  // Nothing follows \row, so the last cell may be the last paragraph of the text. That is the case
  // this test needs.
  rich.SetAsString("{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row}");
  h.pump();
  TParagraph* last = rich.FirstPar();
  while (last->Next)
    last = last->Next;
  // If the text ends with a normal paragraph after all, the case cannot be set up, and the test is
  // skipped rather than failed.
  if (!WPIsCell(last))
    GTEST_SKIP() << "the reader ends the text with a paragraph after the table";
  PutCursor(rich, last);
  rich.SplitCells();
  h.pump();
  const TRows rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 3u);
  // The split cell keeps its text and the new cell comes after it, as the third in the row.
  EXPECT_EQ(ParText(rows[0][1]), "b");
  TParagraph* after = rows[0].back()->Next;
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->Prop.Contains(paprIsTable));
}

TEST(WPRichTablesTest, CursorMovesByTableNameColumnAndRow)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  const TRows rows = TableRows(rich);
  // The table is looked up by the number stored in its first cell. Only its name is set, for the
  // search by name below.
  h.Engine().TableList.FindTable(static_cast<int>(rows[0][0]->Cell->TableNr))->Name = "Prices";
  PutCursor(rich, rows.back().back()->Next);
  EXPECT_EQ(rich.GetTableRowNumber(), -1);
  EXPECT_FALSE(rich.MoveToTable("Costs"));
  // Upper and lower case make no difference to the name, and the cursor lands in the table's first
  // cell.
  ASSERT_TRUE(rich.MoveToTable("PRICES"));
  EXPECT_EQ(h.Engine().CPPar, rows[0][0]);

  // Rows and columns are counted from 0, so 2 is the last of the three rows. Outside a table the
  // row number was -1.
  rich.SetTableRowNumber(2);
  EXPECT_EQ(h.Engine().CPPar, rows[2][0]);
  rich.SetTableColNumber(1);
  EXPECT_EQ(h.Engine().CPPar, rows[2][1]);
  EXPECT_EQ(rich.GetTableRowNumber(), 2);
  EXPECT_EQ(rich.GetTableColNumber(), 1);
  // Row 7 and column 5 do not exist. Each call has to be ignored and not moved to the nearest
  // cell.
  rich.SetTableRowNumber(7);
  rich.SetTableColNumber(5);
  EXPECT_EQ(h.Engine().CPPar, rows[2][1]) << "a cell that does not exist leaves the cursor";
  EXPECT_EQ(rich.TableRowCount(), 3);
  EXPECT_EQ(rich.TableColCount(), 2);

  // Two columns share 255 parts as 128 and 127, and the cursor is in the second one.
  EXPECT_EQ(rich.GetTableCellWidth(), 127);
  rich.SetTableColNumber(0);
  rich.SetTableCellWidth(55);
  EXPECT_EQ(rows[2][0]->Cell->Width, 55);
  // The neighbour takes up the difference, so the row keeps its total: 255 - 55 = 200.
  EXPECT_EQ(rows[2][1]->Cell->Width, 200);
}

TEST(WPRichTablesTest, RowsBetweenBeginTableAndEndTableFormOneNamedTable)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  rich.SetAsString("");
  rich.BeginUpdate();
  // Each FastAddTable call adds one row. Between BeginTable and EndTable the rows go to the same
  // named table instead of starting a new one each time.
  rich.BeginTable("Rows", 0, 0, 0);
  TParProps cells[2];
  for (int row = 0; row < 3; ++row) {
    cells[0].Text = "r" + std::to_string(row);
    rich.FastAddTable(2, cells);
  }
  rich.EndTable();
  // Checked before EndUpdate, so it is EndTable itself that has to switch KeepCurrent off.
  EXPECT_FALSE(h.Engine().TableList.KeepCurrent);
  rich.EndUpdate();
  h.pump();
  const TRows rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 3u);
  // The search starts from the last row. Reaching the first cell by name shows that the rows
  // belong to one table.
  PutCursor(rich, rows[2][1]);
  ASSERT_TRUE(rich.MoveToTable("rows"));
  EXPECT_EQ(h.Engine().CPPar, rows[0][0]);
  EXPECT_EQ(ParText(rows[2][0]), "r2");
}

TEST(WPRichTablesTest, DeleteThisRowTakesTheCursorRowOut)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  LoadBorderedTable(h);
  rich.SetModified(false);
  TRows rows = TableRows(rich);
  // The second and third rows are both empty, so the name tells afterwards which of them was
  // removed.
  rows[1][1]->Cell->Name = "gone";
  PutCursor(rich, rows[1][1]);
  rich.DeleteThisRow();
  h.pump();
  rows = TableRows(rich);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1][1]->Cell->Name, "gone");
  EXPECT_TRUE(rich.GetModified());
}

TEST(WPRichTablesTest, QuickSumNamesTheNumericCellsAndSumsIntoTheLast)
{
  // In each case the first three cells of a four-column table are selected. Numeric cells before
  // the last get a common name, and the last selected cell gets that name as its Command while its
  // own name stays empty. "12 kg" is not numeric, so that cell gets no name and keeps its text.
  struct Case {
    const char* name;
    bool reuse;
    std::vector<const char*> names;  // of the three selected cells before
    std::vector<const char*> texts;
    std::vector<const char*> namesAfter;
    std::vector<const char*> commandsAfter;
  } cases[] = {
      {"a common name is kept", true, {"price", "price", ""}, {"1", "2", "3"},
       {"price", "price", ""}, {"", "", "price"}},
      {"a free number is taken", false, {"", "", ""}, {"1", "2", "3"},
       {"QUICKSUM1", "QUICKSUM1", ""}, {"", "", "QUICKSUM1"}},
      {"two names make a new one", true, {"a", "b", ""}, {"1", "2", "3"},
       {"QUICKSUM1", "QUICKSUM1", ""}, {"", "", "QUICKSUM1"}},
      {"a unit in letters is no number", false, {"", "", ""}, {"1", "12 kg", "3"},
       {"QUICKSUM1", "", ""}, {"", "", "QUICKSUM1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RichHarness h;
    TWPRichText& rich = h.Rich();
    rich.SetAsString("");
    rich.AddTable(4, 2, false);
    h.pump();
    const TRows rows = TableRows(rich);
    // QUICKSUM0 is taken by a cell in the unselected second row, so a new name has to be
    // QUICKSUM1.
    rows[1][0]->Cell->Name = "QUICKSUM0";
    for (int i = 0; i < 3; ++i) {
      rows[0][i]->Cell->Name = c.names[i];
      PutCursor(rich, rows[0][i]);
      rich.Memo()->input(c.texts[i]);
      rows[0][i]->Prop.Include(paprIsSelected);
    }
    // The selection is built by hand: the count has to match the three cells that were given
    // paprIsSelected above.
    rich.Memo()->SelectedCellCount = 3;
    ASSERT_TRUE(rich.QuickSum(c.reuse));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rows[0][i]->Cell->Name, c.namesAfter[i]) << i;
      EXPECT_EQ(rows[0][i]->Cell->Command, c.commandsAfter[i]) << i;
    }
    EXPECT_EQ(ParText(rows[0][1]), c.texts[1]);
    EXPECT_EQ(ParText(rows[0][2]).find('3'), std::string::npos) << "the last numeric cell lost its text";
    EXPECT_TRUE(rich.GetModified());
  }
}

// A table added at the end of the text stays in view with the cursor below it, in every layout,
// after a text shorter than the view and after one longer: in the page views the cursor's line is
// the page's last, and the rest of the page below it scrolled the new table out of the view.
TEST(WPRichTablesTest, ATableAddedAtTheEndStaysInView)
{
  // Three layouts with two text lengths give six runs, each with its own harness.
  for (const TWPLayoutMode mode : {wplayNormal, wplayLayout, wplayFullLayout}) {
    for (const int lines : {5, 40}) {
      SCOPED_TRACE("layout " + std::to_string(mode) + ", " + std::to_string(lines) + " lines before");
      RichHarness h;
      TWPRichText& rich = h.Rich();
      rich.SetLayoutMode(mode);
      std::string text;
      for (int i = 1; i <= lines; ++i)
        text += "Line " + std::to_string(i) + "\r\n";
      rich.SetAsString(text + "Last");
      h.pump();
      // The view first follows the cursor to the end of the text, so the table is added at a view
      // that has already settled.
      rich.Memo()->c_move(wpmEnd, false);
      h.pump();
      rich.AddTable(3, 3, true);
      h.pump();
      const TRows rows = TableRows(rich);
      ASSERT_EQ(rows.size(), 3u);
      const int top = h.topOffset();
      // Line positions count from the top of the text, so the visible part runs from the scroll
      // offset to that offset plus the height of the view.
      const int bottom = top + h.Engine().VisibleHeight;
      const TLine* first = rows.front().front()->FirstLine;
      const TLine* last = rows.back().front()->FirstLine;
      EXPECT_GE(first->Top, top) << "the first row is above the view";
      EXPECT_LE(last->Top + last->Height, bottom) << "the last row is below the view";
      const TCaretState caret = h.caret();
      EXPECT_TRUE(caret.Visible);
      // Unlike the lines, the caret is measured from the top of the view, so its limits are 0 and
      // VisibleHeight without the scroll offset.
      EXPECT_GE(caret.Y, 0);
      EXPECT_LE(caret.Y + caret.Height, h.Engine().VisibleHeight);
    }
  }
}

}  // namespace
}  // namespace ampwise::test
