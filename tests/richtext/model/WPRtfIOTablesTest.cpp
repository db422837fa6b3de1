/*
 * Checks the table functions of the text model: walking rows and cells, calculating cell commands,
 * balancing the lines of a row, drawing borders and emptying or deleting selected cells. Tests
 * append rows and paragraphs with AddRow and AddText, then find cells again with Cell, counted
 * from zero. Many save the text as RTF first, change it and expect Undo to give the same RTF back,
 * which is why the fixture turns undo on. Calculation goes through global hooks that a test
 * installs and TearDown removes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestText.h"
#include "WPModelCheck.h"
#include "platform/core/Locale.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {
namespace {

// The defaults let a test write {"1"} for a cell that has a text but neither name nor command.
struct TCell {
  const char* Text = "";
  const char* Name = "";
  const char* Command = "";
};

class TablesTest : public TModelTest {
protected:
  void SetUp() override { text.EditOptions += wpActivateUndo; }
  void TearDown() override
  {
    // The hooks are global and some hold references to local variables of a test. Left in place,
    // they would be called by a later test after those variables are gone.
    _WPInitCalcFormula = nullptr;
    _WPCalcFormula = nullptr;
    _WPReadValueFromText = nullptr;
    TModelTest::TearDown();
  }
  // In a fresh text this is the empty paragraph the text starts with. The first row or text added
  // fills it, so tests can take FirstPar() for their first cell.
  TParagraph* Last()
  {
    TParagraph* p = text.FirstPar();
    while (p->Next)
      p = p->Next;
    return p;
  }
  // Appends a row of cells and returns its first cell.
  TParagraph* AddRow(const std::vector<TCell>& cells)
  {
    std::vector<TParProps> props(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      props[i].Text = cells[i].Text;
      props[i].CellName = cells[i].Name;
      props[i].CellCommand = cells[i].Command;
    }
    TParagraph* par = Last();
    text.FastAddTable(par, static_cast<int>(props.size()), props.data());
    // The cells of a row are neighbouring paragraphs, and FastAddTable leaves par on the last of
    // them. A row of three cells takes two steps back to its first.
    for (size_t i = 1; i < cells.size(); ++i)
      par = par->Prev;
    text.RenumberIndexes();
    return par;
  }
  TParagraph* AddText(const char* chars)
  {
    TParProps props;
    props.Text = chars;
    TParagraph* par = Last();
    text.FastAddText(par, props);
    text.RenumberIndexes();
    return par;
  }
  // A 3 x 3 table of the digits 1 .. 9 after a paragraph "x"; its first cell.
  TParagraph* ThreeByThree()
  {
    // The paragraphs "x" and "y" around the table give the walks something to stop at on both
    // sides, and keep a row added later out of this table.
    AddText("x");
    TParagraph* first = AddRow({{"1"}, {"2"}, {"3"}});
    AddRow({{"4"}, {"5"}, {"6"}});
    AddRow({{"7"}, {"8"}, {"9"}});
    AddText("y");
    return first;
  }
  // The start may be any cell of the table. Row and column have to exist, since a walk past the
  // end yields null.
  TParagraph* Cell(TParagraph* first, int row, int col)
  {
    return text.MoveToColInRow(text.MoveToRowInTable(first, row), col);
  }
  // Lines are joined without a separator, so a cell reads the same however its text is broken.
  static std::string Chars(const TParagraph* par)
  {
    std::string s;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      s.append(l->Chars, l->Length);
    return s;
  }
};

TEST_F(TablesTest, RowAndColumnWalks)
{
  TParagraph* first = ThreeByThree();
  TParagraph* single = AddRow({{"only"}});
  TParagraph* x = text.FirstPar();
  EXPECT_EQ(Chars(first), "1");

  EXPECT_EQ(text.GetTableColCount(first->Next), 3);
  EXPECT_EQ(text.GetTableColCount(single), 1);
  EXPECT_EQ(text.GetTableColCount(x), 0);
  EXPECT_EQ(text.GetTableRowCount(Cell(first, 1, 1)), 3);
  EXPECT_EQ(text.GetTableRowCount(x), 0);
  EXPECT_EQ(text.GetRowNumberInTable(first->Next), 0);
  EXPECT_EQ(text.GetRowNumberInTable(Cell(first, 2, 2)), 2);
  EXPECT_EQ(text.GetRowNumberInTable(x), -1);
  EXPECT_EQ(text.GetColNumberInRow(Cell(first, 1, 2)), 2);
  EXPECT_EQ(text.GetColNumberInRow(x), -1);
  EXPECT_EQ(Chars(Cell(first, 1, 2)), "6");

  EXPECT_EQ(text.MoveToRowInTable(Cell(first, 2, 1), 0), first);
  // A negative row number ends at the first row, but one past the last row gives null. For columns
  // both directions give null.
  EXPECT_EQ(text.MoveToRowInTable(Cell(first, 2, 1), -3), first);
  EXPECT_EQ(text.MoveToRowInTable(first, 5), nullptr);
  EXPECT_EQ(text.MoveToRowInTable(x, 0), nullptr);
  EXPECT_EQ(text.MoveToColInRow(Cell(first, 1, 2), 3), nullptr);
  EXPECT_EQ(text.MoveToColInRow(first, -1), nullptr);
  // MoveToPriorRow and MoveToNextRow end at the first cell of the row whatever column they start
  // from; MoveToCellNextRow keeps the column.
  EXPECT_EQ(text.MoveToPriorRow(Cell(first, 1, 2)), first);
  EXPECT_EQ(text.MoveToPriorRow(first->Next), nullptr);
  EXPECT_EQ(text.MoveToPriorRow(x), nullptr);
  EXPECT_EQ(text.MoveToNextRow(Cell(first, 2, 0)), nullptr);  // "y" follows
  EXPECT_EQ(Chars(text.MoveToNextRow(first->Next)), "4");

  bool newPage = false;
  EXPECT_EQ(Chars(text.MoveToCellNextRow(first->Next, newPage)), "5");
  EXPECT_FALSE(newPage);
  // The page break is set on the first cell of the last row, yet it must be reported for a walk in
  // the third column, from "6" to "9".
  Cell(first, 2, 0)->Prop += paprNewPage;
  EXPECT_EQ(Chars(text.MoveToCellNextRow(Cell(first, 1, 2), newPage)), "9");
  EXPECT_TRUE(newPage);
  EXPECT_EQ(text.MoveToCellNextRow(Cell(first, 2, 2), newPage), nullptr);
}

TEST_F(TablesTest, CellCommandNamesAreDistinctAndKeepTheList)
{
  AddRow({{"1", "a", "sum(a)"}, {"2", "A", "SUM(A)"}, {"3", "", ""}});
  AddRow({{"4", "b", "sum(a)"}});
  TStringList names;
  names.Add("old");
  text.GetCellCommandNames(false, &names);
  // Names that differ only in case count once and keep their first spelling, and cells without a
  // name add nothing. The entry "old" shows that the list is added to and not cleared.
  EXPECT_EQ(names.Text(), "old\r\na\r\nb\r\n");
  TStringList commands;
  text.GetCellCommandNames(true, &commands);
  EXPECT_EQ(commands.Text(), "sum(a)\r\n");
}

// A small add-on: a command is a "+"-separated list of cell names; "boom" raises.
void InstallAdder(std::vector<std::string>* variables)
{
  _WPInitCalcFormula = [variables](TWPRTFTextIo*, TStrings* list) {
    for (int i = 0; i < list->Count(); ++i)
      variables->push_back(list->Strings(i));
  };
  _WPCalcFormula = [](TWPRTFTextIo* t, const AnsiString& command, AnsiString& result, double& value, int) {
    if (command == "boom")
      throw EConvertError("bad formula");
    // Returning false declines the command, and the cell then keeps its text.
    if (command == "skip")
      return false;
    value = 0;
    size_t start = 0;
    while (start <= command.size()) {
      // For the last name find gives npos, which min turns into the length. With "a+b" the pieces
      // are 0 to 1 and 2 to 3; start then becomes 4, beyond the length of 3, and the loop ends.
      const size_t end = std::min(command.find('+', start), command.size());
      int count = 0;
      value += t->GetValueForVar(command.substr(start, end - start), count);
      start = end + 1;
    }
    result = FloatToStr(value);
    return true;
  };
}

TEST_F(TablesTest, RecalcTextComputesCellsAndUndoesInOneStep)
{
  AddRow({{"1", "a"}, {"2", "b"}, {"old", "", "a+b"}});
  const std::string before = Save(text, "RTF");
  EXPECT_TRUE(text.RecalcText());  // no add-on: nothing changes
  EXPECT_EQ(Save(text, "RTF"), before);
  EXPECT_EQ(text.UndoStack()->UndoCount(), 0);

  std::vector<std::string> variables;
  InstallAdder(&variables);
  text.StartUndolevel();  // as the editor brackets a command
  EXPECT_TRUE(text.RecalcText());
  text.EndUndolevel();
  // The init hook gets one entry per named cell with a start value of zero. The third cell has a
  // command but no name and is not listed.
  EXPECT_EQ(variables, (std::vector<std::string>{"a:=0.0", "b:=0.0"}));
  TParagraph* sum = text.FirstPar()->Next->Next;
  EXPECT_EQ(Chars(sum), "3");
  EXPECT_EQ(WPCellValue(*sum->Cell), 3.0);
  EXPECT_TRUE(sum->Prop.Contains(paprMustReformat));
  EXPECT_EQ(text.CalcPar, nullptr);
  EXPECT_GE(text.CalcValueCount, 2);
  // One step must bring back both the text "old" and the cell's stored value. As sum is used again
  // below, the undo has to keep this paragraph and not put a new one in its place.
  text.Undo();
  EXPECT_EQ(Save(text, "RTF"), before);
  EXPECT_EQ(WPCellValue(*sum->Cell), 0.0);
}

// A result longer than one line holds goes on in further lines of the cell; none is cut or lost.
TEST_F(TablesTest, LongResultIsKeptWholeAndUndone)
{
  for (size_t length : {size_t{65530}, size_t{65531}, size_t{70000}}) {
    TWPRTFTextIo t(nullptr);
    TCheckAtEnd check{t};
    t.EditOptions += wpActivateUndo;
    TParagraph* par = t.FirstPar();
    std::vector<TParProps> props(2);
    props[0].Text = "1";
    props[1].Text = "old";
    props[1].CellCommand = "c";
    t.FastAddTable(par, 2, props.data());
    t.RenumberIndexes();
    std::string result(length, '9');
    // A last digit unlike the others makes a lost or misplaced tail show up.
    result.back() = '7';
    _WPInitCalcFormula = [](TWPRTFTextIo*, TStrings*) {};
    _WPCalcFormula = [&](TWPRTFTextIo*, const AnsiString&, AnsiString& r, double& value, int) {
      r = result;
      value = 1;
      return true;
    };
    // Looks the cell up by its command each time, so the check does not depend on a paragraph
    // pointer taken before the calculation or the undo.
    auto computed = [&t] {
      TParagraph* p = t.FirstPar();
      while (p && !(p->Cell && p->Cell->Command == "c"))
        p = p->Next;
      return p ? Chars(p) : std::string("(none)");
    };
    t.StartUndolevel();
    EXPECT_TRUE(t.RecalcText());
    t.EndUndolevel();
    // Comparing inside EXPECT_TRUE keeps a failure message down to the two lengths instead of
    // printing tens of thousands of digits.
    EXPECT_TRUE(computed() == result) << length << ": " << computed().size();
    t.Undo();
    EXPECT_EQ(computed(), "old") << length;
  }
}

TEST_F(TablesTest, FailingCellIsSelectedAndTheOthersGoOn)
{
  std::vector<std::string> variables;
  InstallAdder(&variables);
  AddRow({{"1", "a"}, {"x", "", "boom"}, {"y", "", "skip"}, {"z", "", "a+a"}});
  // The result is false because "boom" raises, but the cells behind it are still worked out: "a+a"
  // gives 1 + 1 = 2.
  EXPECT_FALSE(text.RecalcText());
  TParagraph* failed = text.FirstPar()->Next;
  EXPECT_TRUE(failed->Prop.Contains(paprIsSelected));
  EXPECT_EQ(text.SelectedCellCount, 1);
  EXPECT_EQ(text.CPPar, failed);
  EXPECT_EQ(Chars(failed), "x");
  EXPECT_EQ(Chars(failed->Next), "y");  // the add-on declined
  EXPECT_EQ(Chars(failed->Next->Next), "2");
}

TEST_F(TablesTest, ValuesOfNeighbouringCells)
{
  TParagraph* first = AddRow({{"1"}, {"2"}, {"3"}});
  AddRow({{"10"}, {"20"}, {"text"}});
  // CalcPar is the cell from which the neighbours are counted, here the "2". One step left is 1,
  // one step of -1 goes right to 3, and two steps either way leave the row and give 0.
  text.CalcPar = first->Next;
  EXPECT_EQ(text.GetLeftParValue(1), 1.0);
  EXPECT_EQ(text.GetLeftParValue(2), 0.0);  // only one cell to the left
  EXPECT_EQ(text.GetLeftParValue(-1), 3.0);
  EXPECT_EQ(text.GetLeftParValue(-2), 0.0);
  // From the "20" one row up in the same column is 2; two rows up there is no row, so the value is
  // 0.
  text.CalcPar = Cell(first, 1, 1);
  EXPECT_EQ(text.GetPreviousRowValue(1), 2.0);
  EXPECT_EQ(text.GetPreviousRowValue(2), 0.0);
  text.CalcPar = nullptr;

  bool ok = true;
  EXPECT_EQ(text.GetParValue(Cell(first, 1, 2), ok), 0.0);
  EXPECT_FALSE(ok);
  // The same cell that gave no number above is read again with a hook installed. The hook must
  // receive the cell's Format, and its 42 and its true are passed on to the caller.
  Cell(first, 1, 2)->Cell->Format = 7;
  int format = -1;
  _WPReadValueFromText = [&](TWPRTFTextIo*, const AnsiString& cellText, double& value, int f) {
    format = f;
    value = cellText == "text" ? 42 : 0;
    return cellText == "text";
  };
  EXPECT_EQ(text.GetParValue(Cell(first, 1, 2), ok), 42.0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(format, 7);
}

TEST_F(TablesTest, ParValueFollowsTheLocale)
{
  // German writes the decimal sign as a comma, so "1,5" has to be read as one and a half.
  TLocaleGuard locale("de_DE");
  AddText("1,5");
  bool ok = false;
  EXPECT_EQ(text.GetParValue(text.FirstPar(), ok), 1.5);
  EXPECT_TRUE(ok);
}

TEST_F(TablesTest, BalancingSpreadsTheLinesOfARow)
{
  TParagraph* first = AddRow({{""}, {""}});
  auto fill = [&](TParagraph* par, int lines, char mark) {
    TLine* line = par->FirstLine;
    for (int i = 0; i < lines; ++i) {
      // A cell starts with one line, so NewLine is needed from the second on. Four lines from 'a'
      // read "abcd", one letter per line, which lets the check follow each line to its cell.
      if (i > 0)
        text.NewLine(line, 4);
      const char chars[2] = {static_cast<char>(mark + i), 0};
      SetLineText(text, line, chars);
      line->Height = 100;
    }
  };
  // NewLine links a line after `line`: the paragraph's chain grows from its first line.
  fill(first, 4, 'a');
  fill(first->Next, 2, 'A');
  text.CPPar = first->Next;
  text.CPLine = first->Next->FirstLine;
  text.CPPosition = 1;
  // All six lines are 100 high, 600 together, so two cells get 300 each. The 'd' moves to the
  // front of the second cell, before 'A' and 'B', and the order of the text is kept.
  text.TableBalanceText(first);
  EXPECT_EQ(Chars(first), "abc");
  EXPECT_EQ(Chars(first->Next), "dAB");
  EXPECT_EQ(text.CPPar, first->Next);  // the cursor follows its line

  TParagraph* empty = AddRow({{""}, {""}, {""}});
  text.TableBalanceText(empty);  // nothing to spread: every cell keeps one empty line
  EXPECT_EQ(Chars(empty) + Chars(empty->Next) + Chars(empty->Next->Next), "");
  text.TableBalanceText(text.FirstPar()->Next->Next);  // not a cell: no change
}

TEST_F(TablesTest, BordersOfParagraphs)
{
  AddText("a");
  TParagraph* a = text.FirstPar();
  AddText("b");
  AddText("c");
  a->Border.Lines = TBorderType{BlEnabled, BlLeft, BlTop, BLBox};
  text.CPPar = a;
  text.CPLine = a->FirstLine;
  text.SetCellBorders(tsFALSE, tsFALSE, tsFALSE, tsFALSE, tsFALSE);
  EXPECT_TRUE(a->Border.Lines.Empty());

  // A selection that ends at the start of "c" covers "a" and "b".
  text.BlockStartPar = a;
  text.BlockStartLine = a->FirstLine;
  text.BlockEndPar = a->Next->Next;
  text.BlockEndLine = a->Next->Next->FirstLine;
  text.BlockEndPos = 0;
  // The first and third arguments stand for the left and right lines, and tsIgnore leaves the
  // others as they are. The last paragraph covered also gets BlFinish.
  text.SetCellBorders(tsTRUE, tsIgnore, tsTRUE, tsIgnore, tsIgnore);
  EXPECT_EQ(a->Border.Lines.ToBits(), (TBorderType{BlEnabled, BlLeft, BlRight}).ToBits());
  EXPECT_EQ(a->Next->Border.Lines.ToBits(), (TBorderType{BlEnabled, BlLeft, BlRight, BlFinish}).ToBits());
  EXPECT_TRUE(a->Next->Next->Border.Lines.Empty());
  EXPECT_TRUE(a->StyleElements.Contains(wpseBrdLines));
  text.Undo();
  EXPECT_TRUE(a->Border.Lines.Empty());
  EXPECT_TRUE(a->Next->Border.Lines.Empty());
}

TEST_F(TablesTest, BordersOfASelectedBlock)
{
  TParagraph* first = ThreeByThree();
  const std::string before = Save(text, "RTF");
  ASSERT_TRUE(text.SelectCells(first, Cell(first, 2, 2)));
  // An edge between two cells is stored once, as the top or left line of the cell below or to the
  // right. Only the last column therefore gets a right line and only the last row a bottom line.
  text.SetCellBorders(tsTRUE, tsTRUE, tsTRUE, tsTRUE, tsTRUE);
  using B = TBorderType;
  const uint16_t expected[3][3] = {
      {B{BlEnabled, BlTop, BlLeft}.ToBits(), B{BlEnabled, BlTop, BlLeft}.ToBits(),
       B{BlEnabled, BlTop, BlLeft, BlRight}.ToBits()},
      {B{BlEnabled, BlTop, BlLeft}.ToBits(), B{BlEnabled, BlTop, BlLeft}.ToBits(),
       B{BlEnabled, BlTop, BlLeft, BlRight}.ToBits()},
      {B{BlEnabled, BlTop, BlLeft, BLBottom}.ToBits(), B{BlEnabled, BlTop, BlLeft, BLBottom}.ToBits(),
       B{BlEnabled, BlTop, BlLeft, BlRight, BLBottom}.ToBits()},
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(Cell(first, r, c)->Border.Lines.ToBits(), expected[r][c]) << r << "," << c;
  text.Undo();
  EXPECT_EQ(Save(text, "RTF"), before);

  // The two left columns only: the right edge goes to the unselected neighbour's left line.
  text.NewUndolevel();
  ASSERT_TRUE(text.SelectCells(first, Cell(first, 2, 1)));
  text.SetCellBorders(tsIgnore, tsIgnore, tsTRUE, tsIgnore, tsIgnore);
  EXPECT_FALSE(Cell(first, 1, 1)->Border.Lines.Contains(BlRight));
  EXPECT_TRUE(Cell(first, 1, 2)->Border.Lines.Contains(BlLeft));
  EXPECT_FALSE(Cell(first, 1, 0)->Border.Lines.Contains(BlRight));
  text.Undo();
  EXPECT_EQ(Save(text, "RTF"), before);
}

TEST_F(TablesTest, EmptySelectedParagraphsKeepsProtectedOnesWhenAsked)
{
  TParagraph* first = AddRow({{"a"}, {"b"}, {"c"}});
  // A link on the character and the automatic style on the paragraph end must both go when the
  // cell is emptied, or text typed there later could take them on.
  first->FirstLine->Attrs[0].Style += afsHyperLink;
  first->EndAttr.Style += afsAutomatic;
  const std::string before = Save(text, "RTF");
  first->Prop += paprIsSelected;
  first->Next->Prop += TParProp{paprIsSelected, parIsProtected};
  text.SelectedCellCount = 2;
  text.ProtectedProp = TProtectProp{ppParProtected, ppProtectSelectedTextToo};
  EXPECT_TRUE(text.EmptySelectedParagraphs());
  EXPECT_EQ(Chars(first), "");
  EXPECT_FALSE(first->EndAttr.Style.Contains(afsAutomatic));
  EXPECT_FALSE(first->FirstLine->Attrs[0].Style.Contains(afsHyperLink));
  EXPECT_EQ(Chars(first->Next), "b");
  EXPECT_EQ(text.SelectedCellCount, 0);
  // These flags were set by hand after the RTF was saved, so they are taken off by hand before the
  // comparison.
  first->Prop -= paprIsSelected;
  first->Next->Prop -= TParProp{paprIsSelected, parIsProtected};
  text.Undo();
  EXPECT_EQ(Save(text, "RTF"), before);
  EXPECT_FALSE(text.EmptySelectedParagraphs());  // nothing selected
}

// Stands in for the real deletion and removes nothing. It notes whether DeletingRows was set
// during the call and whether a paragraph still had its selection flag then.
class TRowDeletingText : public TWPRTFTextIo {
public:
  using TWPRTFTextIo::TWPRTFTextIo;
  bool DeleteSelection(bool) override
  {
    SwitchSeen = DeletingRows;
    for (TParagraph* p = FirstPar(); p; p = p->Next)
      FlagsLeft |= p->Prop.Contains(paprIsSelected);
    return true;
  }
  bool SwitchSeen = false;
  bool FlagsLeft = false;
};

TEST(TablesRowDeletion, DeletesTheSelectionWithTheSwitchSet)
{
  TRowDeletingText text(nullptr);
  EXPECT_FALSE(text.DeleteSelectedRow());  // no selected cell
  // A cell selected by hand needs the table flag, a Cell and a matching SelectedCellCount.
  // SwitchSeen starts as false, so the test also fails if DeleteSelection is not called at all.
  text.FirstPar()->Prop += TParProp{paprIsTable, paprIsSelected};
  text.FirstPar()->Cell = new TWPCell();
  text.SelectedCellCount = 1;
  EXPECT_TRUE(text.DeleteSelectedRow());
  EXPECT_TRUE(text.SwitchSeen);
  EXPECT_FALSE(text.FlagsLeft);
  EXPECT_FALSE(text.DeletingRows);
}

}  // namespace
}  // namespace ampwise
