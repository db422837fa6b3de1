/*
 * Builds table rows out of ordinary paragraphs and checks widths, texts, cursor, selection and
 * undo while cells are split, merged and deleted. A cell is a paragraph with a Cell record;
 * paprIsLeftPar says that another cell follows in the row and paprIsRightPar that one comes
 * before, so a middle cell carries both. Rows are appended through FastAddTable, which moves the
 * paragraph passed to it on to the row's last cell. Later tests cover undo records and the
 * attributes of a selection, and random table and code operations close the file. The consistency
 * checker runs after the table tests and after each random step.
 */
#include <gtest/gtest.h>

#include <random>

#include "TestText.h"
#include "richtext/model/WPObj.h"
#include "support/RichTextChecker.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using testing_support::CheckRichText;
using testing_support::PlainText;

class TableTest : public ::testing::Test {
protected:
  // Runs after each test body, so a test that looks only at widths or texts still fails when it
  // leaves the chain broken.
  void TearDown() override { EXPECT_EQ(CheckRichText(text), ""); }

  // One row of cells through the reader's builder; widths 0 share the row.
  TParagraph* AddRow(std::vector<int> widths, std::vector<const char*> texts = {})
  {
    // Cells without a text get an empty one. The row goes behind the last paragraph, or into it
    // when the document is still empty, and the returned paragraph is the row's last cell.
    std::vector<TParProps> props(widths.size());
    for (size_t i = 0; i < widths.size(); ++i) {
      props[i].CellWidth = widths[i];
      props[i].Text = i < texts.size() ? texts[i] : "";
    }
    TParagraph* par = Last();
    text.FastAddTable(par, static_cast<int>(props.size()), props.data());
    return par;
  }
  TParagraph* Last()
  {
    TParagraph* p = text.FirstPar();
    while (p->Next)
      p = p->Next;
    return p;
  }
  // Takes any cell of the row and returns pairs of width and start. It must be a cell, since an
  // ordinary paragraph has no Cell to read.
  std::vector<std::pair<int, int>> Row(TParagraph* any)
  {
    // This mark means that a cell stands to the left, so going back while it is set ends at the
    // row's first cell. The walk forward then stops at the first cell without the other mark.
    while (any->Prop.Contains(paprIsRightPar))
      any = any->Prev;
    std::vector<std::pair<int, int>> cells;
    for (TParagraph* p = any; p; p = p->Next) {
      cells.emplace_back(p->Cell->Width, p->Cell->Start);
      if (!p->Prop.Contains(paprIsLeftPar))
        break;
    }
    return cells;
  }

  // Declared before the text, which takes its address, and so destroyed after it.
  TTestOwner owner;
  TTestText text{&owner};
};

TEST_F(TableTest, RowWidths)
{
  using Cells = std::vector<std::pair<int, int>>;
  // A full row is 255 wide. Cells of width 0 share what is left, and the odd units go to the first
  // ones: 255 over four cells gives 64, 64, 64 and 63.
  struct Case {
    std::vector<int> widths;
    Cells cells;
  } cases[] = {
      {{0, 0, 0}, {{85, 0}, {85, 85}, {85, 170}}},
      {{0, 0}, {{128, 0}, {127, 128}}},
      {{0, 0, 0, 0}, {{64, 0}, {64, 64}, {64, 128}, {63, 192}}},
      {{100, 100}, {{100, 0}, {155, 100}}},  // the last cell completes the row
      {{300, -5}, {{255, 0}, {0, 255}}},     // out-of-range widths are clamped
  };
  for (const Case& c : cases) {
    text.Clear();
    EXPECT_EQ(Row(AddRow(c.widths)), c.cells);
    EXPECT_EQ(CheckRichText(text), "");
  }
  text.Clear();
  text.TableList.Add("T", "", 0, 0, 0);
  TParagraph* row = AddRow({0, 0}, {"a", "b"});
  // The row joins the table added to the list just before.
  EXPECT_EQ(text.FirstPar()->Cell->TableNr, 1u);
  EXPECT_TRUE(text.FirstPar()->Prop.Contains(paprIsLeftPar));
  EXPECT_TRUE(row->Prop.Contains(paprIsRightPar));
  AddRow({0}, {"c"});  // a second row after the first row's last cell
  EXPECT_EQ(PlainText(text), "a\nb\nc");
}

TEST_F(TableTest, CreateSplitAndDelete)
{
  TParagraph* par = text.FirstPar();
  text.CreateTableCWidth(par, 4, 2, nullptr, true);
  // Four columns and two rows make eight cells, and the original paragraph stays behind them as
  // the ninth.
  EXPECT_EQ(text.Count_Par(text.FirstPar(), nullptr), 9);
  // Here each column gets 255 / 4 rounded down, 63, and the remaining three units are not handed
  // out, unlike in the rows built by FastAddTable.
  EXPECT_EQ(Row(text.FirstPar()), (std::vector<std::pair<int, int>>{{63, 0}, {63, 63}, {63, 126}, {63, 189}}));
  EXPECT_FALSE(par->Prop.Contains(paprIsTable));  // the paragraph after the table
  EXPECT_TRUE(text.FirstPar()->Border.Lines.Contains(BlTop));

  text.Clear();
  TParagraph* one = AddRow({0}, {"text"});
  text.SplitCell(one, true);
  // The left half is rounded down, 255 / 2 = 127, and the right one takes the other 128, so the
  // row keeps its full width.
  EXPECT_EQ(Row(one), (std::vector<std::pair<int, int>>{{127, 0}, {128, 127}}));
  EXPECT_EQ(PlainText(text), "\ntext");  // swapped: the text went right
  // Deleting the last cell of a row merges it into its left neighbour.
  text.DeleteCell(one->Next);
  // Merging adds the widths again, 127 + 128 = 255, and the surviving cell counts the merge.
  EXPECT_EQ(Row(one), (std::vector<std::pair<int, int>>{{255, 0}}));
  EXPECT_EQ(PlainText(text), "text");
  EXPECT_EQ(one->Cell->MergeCount, 1);
  // A one-cell row becomes a normal paragraph.
  text.DeleteCell(one);
  EXPECT_FALSE(one->Prop.Contains(paprIsTable));
  EXPECT_EQ(one->Cell, nullptr);

  // A normal paragraph split becomes a row of two.
  text.SplitCell(one, false);
  EXPECT_EQ(Row(one), (std::vector<std::pair<int, int>>{{127, 0}, {128, 127}}));
  TParagraph* after = one;
  // DeleteTable takes its argument by reference and moves it on to what follows the first cell.
  // That first paragraph outlives the call and merely loses its table flag, so the pointer to it
  // can still be used.
  EXPECT_EQ(text.DeleteTable(after), nullptr);
  EXPECT_EQ(after, one->Next);
  EXPECT_FALSE(one->Prop.Contains(paprIsTable));
}

TEST_F(TableTest, DeleteCellMovesTheCursorOut)
{
  TParagraph* left = AddRow({0, 0, 0}, {"a", "b", "c"});
  left = text.FirstPar();
  TParagraph* middle = left->Next;
  text.CPPar = middle;
  text.CPLine = middle->FirstLine;
  text.CPPosition = 1;
  text.BlockStartPar = middle;
  text.BlockStartLine = middle->FirstLine;
  // With a cell to its right, the deleted cell is the one that survives: the neighbour is merged
  // into it and goes away. The cursor and the start of the selection stood in that neighbour and
  // must be moved, or they would point to a paragraph no longer in the document. The width becomes
  // 85 + 85 = 170.
  text.DeleteCell(left);  // merges "b" into "a"
  EXPECT_EQ(text.CPPar, left);
  EXPECT_EQ(text.BlockStartPar, left);
  EXPECT_EQ(PlainText(text), "ab\nc");
  EXPECT_EQ(left->Cell->Width, 170);
}

// Deleting a paragraph in a cell (the cursor paragraph, or one by number) removes the cell and
// keeps the row whole: it merges with its neighbour, which keeps both texts and takes the width,
// the row keeps its first and last marks, and one Undo gives the row back.
TEST_F(TableTest, DeleteParagraphInACellRemovesTheCell)
{
  using Cells = std::vector<std::pair<int, int>>;
  // The result DeleteParagraph must give is hadNext, whether a cell followed in the row. Deleting
  // the second or the last cell ends in the same row, because the last one has no right neighbour
  // and merges to the left instead.
  struct Case {
    int cell;
    bool hadNext;
    Cells cells;
    std::string plain;
  } cases[] = {
      {0, true, {{170, 0}, {85, 170}}, "ab\nc"},
      {1, true, {{85, 0}, {170, 85}}, "a\nbc"},
      {2, false, {{85, 0}, {170, 85}}, "a\nbc"},
  };
  for (const bool byNumber : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.cell) + (byNumber ? " DeletePar" : " DeleteParagraph"));
      text.Clear();
      text.EditOptions += wpActivateUndo;
      // Drops the records of the previous round. AddRow records nothing, as the builder's undo
      // switch is off, so the single Undo below takes back just the deletion.
      text.UndoClear();
      AddRow({0, 0, 0}, {"a", "b", "c"});
      TParagraph* doomed = text.FirstPar();
      for (int i = 0; i < c.cell; ++i)
        doomed = doomed->Next;
      // DeleteParagraph works on the cursor paragraph. DeletePar goes by number, but the cursor is
      // placed there as well, so that both ways must leave it in a valid cell.
      text.CPPar = doomed;
      text.CPLine = doomed->FirstLine;
      text.CPPosition = 1;
      if (byNumber)
        text.DeletePar(c.cell);
      else
        EXPECT_EQ(text.DeleteParagraph(), c.hadNext);
      EXPECT_EQ(Row(text.FirstPar()), c.cells);
      EXPECT_EQ(PlainText(text), c.plain);
      // Of two remaining cells the first may only point right and the second only left; a leftover
      // mark would tie the row to paragraphs outside it.
      EXPECT_TRUE(text.FirstPar()->Prop.Contains(paprIsLeftPar));
      EXPECT_FALSE(text.FirstPar()->Prop.Contains(paprIsRightPar));
      EXPECT_TRUE(text.FirstPar()->Next->Prop.Contains(paprIsRightPar));
      EXPECT_FALSE(text.FirstPar()->Next->Prop.Contains(paprIsLeftPar));
      EXPECT_TRUE(text.CPPar && text.CPPar->Prop.Contains(paprIsTable));
      text.Undo();
      EXPECT_EQ(Row(text.FirstPar()), (Cells{{85, 0}, {85, 85}, {85, 170}}));
      EXPECT_EQ(PlainText(text), "a\nb\nc");
    }

  // A one-cell row becomes a normal paragraph that keeps its text; Undo makes it a cell again.
  for (const bool byNumber : {false, true}) {
    SCOPED_TRACE(byNumber);
    text.Clear();
    text.EditOptions += wpActivateUndo;
    text.UndoClear();
    AddRow({0}, {"only"});
    text.CPPar = text.FirstPar();
    text.CPLine = text.CPPar->FirstLine;
    if (byNumber)
      text.DeletePar(0);
    else
      EXPECT_FALSE(text.DeleteParagraph());
    // There is no neighbour to merge with, so only the cell goes and the paragraph with its text
    // stays.
    EXPECT_FALSE(text.FirstPar()->Prop.Contains(paprIsTable));
    EXPECT_EQ(PlainText(text), "only");
    text.Undo();
    EXPECT_TRUE(text.FirstPar()->Prop.Contains(paprIsTable));
    EXPECT_EQ(Row(text.FirstPar()), (Cells{{255, 0}}));
  }
}

TEST_F(TableTest, SelectCellsIsARectangle)
{
  AddRow({100, 55, 100}, {"a", "b", "c"});
  AddRow({50, 100, 105}, {"d", "e", "f"});
  TParagraph* b = text.FirstPar()->Next;
  // Steps over "c" and "d" to reach the second cell of the second row.
  TParagraph* e = b->Next->Next->Next;
  EXPECT_TRUE(text.SelectCells(e, b));  // either order; columns 50..155
  std::string selected;
  for (TParagraph* p = text.FirstPar(); p; p = p->Next)
    if (p->Prop.Contains(paprIsSelected))
      selected += p->FirstLine->Chars;
  // A cell counts only when it lies wholly inside the columns: "f" (150..255) overlaps them by
  // five units and is left out as well.
  EXPECT_EQ(selected, "be");  // "a" (0..100) and "d" (0..50) stick out
  EXPECT_EQ(text.SelectedCellCount, 2);
  text.DeleteCells();
  EXPECT_EQ(text.SelectedCellCount, 0);
  // Without a second cell nothing is selected and the call reports it.
  EXPECT_FALSE(text.SelectCells(text.FirstPar(), nullptr));
}

TEST_F(TableTest, PropertiesAndFastText)
{
  TParagraph* par = text.FirstPar();
  TParagraphProperty prop;
  // Options names the properties to be applied.
  prop.Options = {ppoIndentleft, ppoSpaceafter, ppoTabsList, ppoCellAlign, ppoMultSpacing};
  prop.IndentLeft = 100000;  // beyond 16 bits: clamped
  prop.SpaceAfter = -100000;
  // Slots 1 and 2 stay empty. Only the filled slots become tab stops, and they take the two lowest
  // bits of the paragraph's tab mask.
  prop.TabPos[0] = 720;
  prop.TabPos[3] = 1440;
  prop.TabKind[3] = tkRight;
  prop.VertBottom = true;
  text.ApplyPProp(par, prop);
  EXPECT_EQ(par->IndentLeft, 32767);
  EXPECT_EQ(par->SpaceAfter, -32768);
  EXPECT_EQ(par->TabBits, 0b11u);
  EXPECT_TRUE(par->Prop.Contains(paprVertAlBottom));
  EXPECT_TRUE(par->Prop.Contains(paprMultSpacing));

  TParProps props;
  props.Text = "first";
  text.FastAddText(par, props);
  EXPECT_EQ(par, text.FirstPar());  // the empty document's paragraph is reused
  // More characters than the 16-bit count of one line can hold.
  props.Text = std::string(70000, 'x');
  props.PageBreak = true;
  text.FastAddText(par, props);
  EXPECT_TRUE(par->Prop.Contains(paprNewPage));
  EXPECT_EQ(text.GetParLength(par), 70000);  // spread over lines, not cut
  props.Text = "more";
  props.PageBreak = false;
  // Appends to the current paragraph where FastAddText starts a new one, hence 70000 + 4
  // characters in the same paragraph.
  text.FastInputText(par, props);
  EXPECT_EQ(text.GetParLength(par), 70004);

  int freed = 0;
  // Counts its destructions, which shows at the end that the document owns the object and frees it
  // exactly once.
  struct TObj : TWPObjectBase {
    TObj(int& f) : TWPObjectBase(nullptr), Freed(f) {}
    ~TObj() override { ++Freed; }
    int& Freed;
  };
  TParProps object;
  object.Object = new TObj(freed);
  text.FastAddText(par, object);
  // In the text an object is the single character 1 with the object style, and the attribute's
  // Reference is the key of its entry in the reference list.
  EXPECT_EQ(PlainText(text).back(), '\x01');
  EXPECT_TRUE(par->FirstLine->Attrs[0].Style.Contains(afsIsObject));
  const TTextObj* data = text.ObjReferenceList.GetData(static_cast<int>(par->FirstLine->Attrs[0].Reference));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Width, 1001);  // no size of its own: what its contents need
  EXPECT_EQ(data->Height, 721);
  // An object with a size in twips of its own keeps that size in its entry.
  TParProps sized;
  auto* own = new TWPObject(nullptr);
  own->SetWidthTW(1000);
  own->SetHeightTW(500);
  sized.Object = own;
  text.FastAddText(par, sized);
  data = text.ObjReferenceList.GetData(static_cast<int>(par->FirstLine->Attrs[0].Reference));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Width, 1000);
  EXPECT_EQ(data->Height, 500);
  text.Clear();
  EXPECT_EQ(freed, 1);
}

// A document that lists the undo records it is asked to keep.
class TUndoText : public TTestText {
public:
  using TTestText::TTestText;
  std::vector<std::pair<TParagraph*, TWPUndoType>> Records;

protected:
  // Only notes the call and does not pass it on, so nothing is really saved and this text cannot
  // undo these steps.
  void SaveUndoRecord(TParagraph* par, TWPUndoType type, TWPUndoKind) override { Records.emplace_back(par, type); }
};

TEST(BulkUndo, TableRowsRecordOnlyWhenSwitchedOn)
{
  TTestOwner owner;
  TUndoText text(&owner);
  std::vector<TParProps> row(3);
  TParagraph* par = text.FirstPar();
  text.FastAddTable(par, 3, row.data());
  TParProps props;
  props.Text = "after";
  text.FastAddText(par, props);
  text.FastInputText(par, props);
  EXPECT_TRUE(text.Records.empty());  // readers build without undo

  TUndoText recorded(&owner);
  recorded.FastBuildUndo = true;
  par = recorded.FirstPar();
  recorded.FastAddTable(par, 3, row.data());  // reuses the empty paragraph
  TParagraph* second = par;
  recorded.FastAddTable(par, 2, row.data());  // after a cell: every cell is new
  std::vector<std::pair<TParagraph*, TWPUndoType>> expected;
  // The first cell reuses the empty paragraph, so undo has to put that paragraph back. The other
  // four cells are new, two in the first row and two in the second, and undo only has to delete
  // them.
  expected.emplace_back(recorded.FirstPar(), wpuReplacePar);
  for (TParagraph* p = recorded.FirstPar()->Next; p; p = p->Next)
    expected.emplace_back(p, wpuDeletePar);
  EXPECT_EQ(recorded.Records, expected);
  EXPECT_EQ(expected.size(), 5u);
  // par stood on the last cell of the first row after the first call, which is the third record.
  EXPECT_EQ(second, expected[2].first);

  recorded.Records.clear();
  // Suspending wins over the builder's switch: the row is added without a record.
  recorded.UndoSuspended = true;
  recorded.FastAddTable(par, 2, row.data());
  EXPECT_TRUE(recorded.Records.empty());
  EXPECT_EQ(CheckRichText(text), "");
  EXPECT_EQ(CheckRichText(recorded), "");
}

TEST(BulkUndo, DeleteMarkedChar)
{
  TTestOwner owner;
  TUndoText text(&owner);
  TParagraph* par = text.FirstPar();
  // The preparation itself may leave a reformat mark and records behind. Both are cleared last, so
  // what is found afterwards comes from DeleteMarkedChar alone. A negative index marks no
  // character.
  auto reset = [&](const char* chars, int marked) {
    SetLineText(text, par->FirstLine, chars);
    if (marked >= 0)
      par->FirstLine->Attrs[marked].Style += afsDelete;
    par->Prop -= paprMustReformat;
    text.Records.clear();
  };
  struct Case {
    int marked;
    bool suspended;
    const char* left;
    size_t records;
  };
  // Both conditions in all four combinations: the marked character goes whether or not undo is
  // suspended, and a record appears only when something is removed while undo runs.
  for (const Case& c : {Case{-1, false, "abc", 0}, Case{1, false, "ac", 1}, Case{-1, true, "abc", 0},
                        Case{1, true, "ac", 0}}) {
    SCOPED_TRACE(testing::Message() << "marked " << c.marked << " suspended " << c.suspended);
    reset("abc", c.marked);
    text.UndoSuspended = c.suspended;
    text.DeleteMarkedChar(par);
    EXPECT_EQ(PlainText(text), c.left);
    // The paragraph needs a new layout when a character went, suspended undo or not, and must not
    // be reformatted for nothing.
    EXPECT_EQ(par->Prop.Contains(paprMustReformat), c.marked >= 0);
    ASSERT_EQ(text.Records.size(), c.records);
    // The first record may be read only after the size check has passed.
    if (c.records) {
      EXPECT_EQ(text.Records[0], std::make_pair(par, wpuReplaceParText));
    }
  }
  EXPECT_EQ(CheckRichText(text), "");
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

TEST(BlockAttr, CursorAndSelection)
{
  TTestOwner owner;
  TTestText text(&owner);
  TParagraph* first = text.FirstPar();
  SetLineText(text, first->FirstLine, "abc");
  TParagraph* second = first;
  text.NewParagraph(second, 4);
  SetLineText(text, second->FirstLine, "de");
  second->IndentLeft = 360;
  // Bold goes to "b" and the other font to "a", so a selection that starts at "b" sees the one but
  // not the other.
  first->FirstLine->Attrs[1].Style += afsBold;
  first->FirstLine->Attrs[0].Font = 2;
  first->FirstLine->Attrs[0].Color = 5;

  text.CPPar = first;
  text.CPLine = first->FirstLine;
  text.CPPosition = 0;
  TWPBlockAttribute block;
  // No selection is set yet, so the attribute comes from the character at the cursor, "a".
  text.GetBlockAttr(block, true);
  EXPECT_EQ(block.Font, 2);
  EXPECT_EQ(block.Color, 5);
  EXPECT_EQ(text.ActAttr.Font, 2);  // the current attribute follows
  EXPECT_FALSE(block.FontVaries);
  EXPECT_TRUE(block.StyleAbsent.Contains(afsBold));

  // A selection given end first: "bc" and "d".
  text.BlockStartPar = second;
  text.BlockStartLine = second->FirstLine;
  text.BlockStartPos = 1;
  text.BlockEndPar = first;
  text.BlockEndLine = first->FirstLine;
  text.BlockEndPos = 1;
  text.GetBlockAttr(block, true);
  EXPECT_TRUE(block.StylePresent.Contains(afsBold));
  EXPECT_FALSE(block.StyleAbsent.Contains(afsBold));  // absent means absent from every character
  EXPECT_TRUE(block.StyleAbsent.Contains(afsItalic));
  EXPECT_TRUE(block.StyleVaries);
  // The differing font sits on "a", just before the selection; reporting it here would mean that
  // the range began one character too early.
  EXPECT_FALSE(block.FontVaries);
  // The selection touches both paragraphs, and only the second one is indented by 360.
  EXPECT_TRUE(block.ParVaries.Contains(wpchIndentLeft));
  EXPECT_FALSE(block.ParVaries.Contains(wpchAlign));

  text.Use256Colors = false;  // 16 colours: text in the low nibble, background in the high one
  // Set on "b", the first selected character: 0x35 splits into text colour 5 and background 3.
  first->FirstLine->Attrs[1].Color = 0x35;
  text.GetBlockAttr(block, true);
  EXPECT_EQ(block.Color, 5);
  EXPECT_EQ(block.Background, 3);
  EXPECT_EQ(CheckRichText(text), "");
}

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// Random table and code operations: the document stays consistent and every code start keeps its end.
class RandomTablesAndCodes : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomTablesAndCodes, KeepPairsAndChains)
{
  std::mt19937 random(GetParam());
  // Gives 0 for an empty range instead of dividing by zero.
  auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
  TTestOwner owner;
  TTestText text(&owner);
  text.EditOptions += wpObjectDeletion;
  std::string log;
  auto nth = [&](int n) {
    TParagraph* p = text.FirstPar();
    while (n-- > 0 && p->Next)
      p = p->Next;
    return p;
  };
  for (int step = 0; step < 300; ++step) {
    const int count = text.Count_Par(text.FirstPar(), nullptr);
    TParagraph* par = nth(pick(count));
    TLine* line = par->FirstLine;
    // The position may equal the length, so insertions and breaks at the very end of a line are
    // tried as well.
    const int pos = pick(line->Length + 1);
    switch (pick(7)) {
    case 0: {
      std::vector<TParProps> row(static_cast<size_t>(pick(3) + 1));
      for (TParProps& cell : row)
        cell.Text = "c" + std::to_string(step);
      // nth stops at the end of the chain, so asking for one too many yields the last paragraph,
      // where the row is appended.
      TParagraph* last = nth(count);
      text.FastAddTable(last, static_cast<int>(row.size()), row.data());
      log += "row ";
      break;
    }
    case 1:
      text.SplitCell(par, pick(2) == 0);
      log += "split ";
      break;
    case 2:
      text.DeleteCell(par);
      log += "delcell ";
      break;
    case 3: {
      // A code pair around a piece of one line.
      const int ref = text.ObjReferenceList.AddUnique("code" + std::to_string(step), wpcoCommand);
      // Start and end share one attribute; the common Reference is what lets the end be found from
      // the start.
      TAttr code = text.ActAttr;
      code.Style += afsIsObject;
      code.Reference = static_cast<uint32_t>(ref);
      const int end = pos + pick(line->Length - pos + 1);
      // The end goes in first, because a start put in at pos would shift it by one: with pos 1 and
      // end 3 in "abcd", character 3 goes before "d" and then character 2 before "b". If the end
      // cannot be put in, the start is left out too, so no start is made without its partner.
      if (text.PutCharAt(par, line, end, 3, &code))
        text.PutCharAt(par, line, pos, 2, &code);
      log += "code ";
      break;
    }
    case 4:
      text.DeleteCharAt(par, line, pos);
      log += "delchar ";
      break;
    case 5:
      text.BreakParagraphAt(par, line, pos);
      log += "break ";
      break;
    case 6:
      text.PutCharAt(par, line, pos, static_cast<char>('a' + pick(26)), nullptr);
      log += "put ";
      break;
    }
    ASSERT_EQ(CheckRichText(text), "") << log;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          // A start whose end was deleted is marked for the caller to remove.
          if (l->Chars[i] == 2 && l->Attrs[i].Style.Contains(afsIsObject) && !l->Attrs[i].Style.Contains(afsDelete)) {
            // The search gets copies, so it cannot disturb the three loops around it.
            TParagraph* fp = p;
            TLine* fl = l;
            int fpos = i;
            ASSERT_NE(text.FindCode(true, fp, fl, fpos, l->Attrs[i].Reference), nullptr) << log;
          }
  }
}

// Fixed seeds give the same sequences on each run, so a failure can be repeated by its seed.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomTablesAndCodes, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace ampwise
