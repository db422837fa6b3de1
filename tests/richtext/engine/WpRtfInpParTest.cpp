/*
 * Drives the paragraph-formatting calls of TWPRTFTextInput on small texts built in memory:
 * alignment, indents, spacing, borders, tabs, numbering levels, page size and tables. A test picks
 * its target through a selection or through the cursor fields, makes the change inside
 * ExpectUndoRestores, then reads the paragraph fields directly. Those reads need the helper to
 * leave the change applied. The closing random test mixes the same calls from a fixed seed, so a
 * failing round can be repeated.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "richtext/engine/WpRtfInp.h"
#include "support/RichTextDump.h"

namespace ampwise::test {
namespace {

using testing_support::PlainText;
using InputText = BasicLayoutText<TWPRTFTextInput>;

// Character positions count one for each paragraph end: A starts at 0, B at 6 and C at 11. The
// selections in the tests are built on these numbers.
struct ThreePars : InputText {
  ThreePars()
  {
    A = AddPar("alpha");
    B = AddPar("beta");
    C = AddPar("gamma");
    Text.ReformatAll();
  }
  // Makes par the target of the next call. The selection goes first, since the setters work on
  // selected paragraphs when there are some. FirstLine must exist, which the constructor's
  // ReformatAll sees to.
  void AtCursor(TParagraph* par)
  {
    Text.ClearSelection();
    Text.CPPar = par;
    Text.CPLine = par->FirstLine;
    Text.CPPosition = 0;
  }
  TParagraph* A;
  TParagraph* B;
  TParagraph* C;
};

TEST(WpRtfInpPar, ASelectionThatOnlyTouchesAParagraphStartLeavesIt)
{
  ThreePars t;
  t.Text.SetSelPosLen(2, 4);  // from the middle of A to position 0 of B
  EXPECT_EQ(t.Text.IgnorePar(), t.B);
  t.ExpectUndoRestores([&] { t.Text.Set_ParAlign(paralRight); });
  EXPECT_EQ(t.A->Align, paralRight);
  EXPECT_EQ(t.B->Align, paralLeft);
  EXPECT_TRUE(t.A->StyleElements.Contains(wpseAlign));
}

TEST(WpRtfInpPar, Indents)
{
  struct Case {
    int first, left, right;
    int expectedFirst, expectedLeft, expectedRight;
  };
  // An argument of -1000 or of 65000 and more leaves its indent at the 0 it had. 64999 still
  // counts as a value and is cut to 32767, so the last row pins both sides of that limit.
  const Case cases[] = {
      {-1000, 720, 70000, 0, 720, 0},          // only the left indent
      {40000, -1000, -1000, 32767, 0, 0},      // kept within 16 bits
      {-40000, 64999, 65000, -32768, 32767, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // A new text for each row, so an expected 0 means untouched and not left over from the row
    // before.
    ThreePars t;
    t.AtCursor(t.B);
    t.ExpectUndoRestores([&] { t.Text.Set_ParIndent(false, c.first, c.left, c.right); });
    EXPECT_EQ(t.B->IndentFirst, c.expectedFirst);
    EXPECT_EQ(t.B->IndentLeft, c.expectedLeft);
    EXPECT_EQ(t.B->IndentRight, c.expectedRight);
    EXPECT_EQ(t.A->IndentLeft, 0);
  }
}

TEST(WpRtfInpPar, Spacing)
{
  ThreePars t;
  // Undo is switched on before the empty change; otherwise CanUndo would be false for the wrong
  // reason.
  t.Text.EditOptions += wpActivateUndo;
  // 0 to 12 ends one character inside C, so all three paragraphs belong to the selection. Ending
  // at 11 would only touch C's start.
  t.Text.SetSelPosLen(0, 12);
  // Relative by nothing: no change and no undo step.
  t.Text.Set_ParSpacing(true, 0, 0, 0, false);
  EXPECT_FALSE(t.Text.UndoStack()->CanUndo());
  // The multiple flag comes back with undo.
  t.ExpectUndoRestores([&] { t.Text.Set_ParSpacing(false, 120, 480, -1000, true); });
  EXPECT_EQ(t.A->SpaceBefore, 120);
  EXPECT_EQ(t.C->SpaceBetween, 480);
  EXPECT_TRUE(t.C->Prop.Contains(paprMultSpacing));
  t.Text.Undo();
  EXPECT_FALSE(t.C->Prop.Contains(paprMultSpacing));
  // Relative sums stop at the 16-bit limits.
  t.Text.SetSelPosLen(0, 12);
  t.ExpectUndoRestores([&] { t.Text.Set_ParSpacing(true, 30000, 0, -40000, false); });
  t.Text.SetSelPosLen(0, 12);
  // The first call took SpaceBefore from 0 to 30000; this one would make 60000 and stops at 32767.
  // SpaceAfter met its lower limit at the first call already and has to stay there.
  t.Text.Set_ParSpacing(true, 30000, 0, -40000, false);
  EXPECT_EQ(t.A->SpaceBefore, 32767);
  EXPECT_EQ(t.A->SpaceAfter, -32768);
  t.Check();
}

TEST(WpRtfInpPar, SpacingInATableChangesWholeRows)
{
  InputText t;
  TParagraph* r0 = t.AddRow({0, 0}, {"a", "b"});
  TParagraph* r1 = t.AddRow({0, 0}, {"c", "d"});
  t.AddPar("after");
  t.Text.ReformatAll();
  // The cursor stands in the paragraph after r0 and nothing is selected, yet r0 must get the 60 as
  // well, while r1 in the next row keeps 0.
  t.Text.CPPar = r0->Next;
  t.Text.CPLine = r0->Next->FirstLine;
  t.ExpectUndoRestores([&] { t.Text.Set_ParSpacing(false, 60, -1000, -1000, false); });
  EXPECT_EQ(r0->SpaceBefore, 60);
  EXPECT_EQ(r0->Next->SpaceBefore, 60);
  EXPECT_EQ(r1->SpaceBefore, 0);
}

TEST(WpRtfInpPar, BordersAndTabs)
{
  ThreePars t;
  t.AtCursor(t.A);
  t.A->Border.Lines = {BlEnabled, BLBox};
  t.Text.SetSelPosLen(7, 3);  // B only
  t.ExpectUndoRestores(
      [&] { t.Text.Set_ParBorder({BlEnabled, BlTop, BLBottom}, 2, 1, 2, 3, 4, 6000); });
  EXPECT_EQ(t.B->Border.Spacing, 255);  // 6000 twips are 300 points: the byte's limit
  EXPECT_EQ(t.B->Border.Width, 2);
  // The call takes its colours as left, right, top, bottom, but they are stored in another order:
  // the third argument, 3, lands at index 1 and the second, 2, at index 2.
  EXPECT_EQ(t.B->Border.Colors[0], 1);  // left, top, right, bottom
  EXPECT_EQ(t.B->Border.Colors[1], 3);
  EXPECT_EQ(t.B->Border.Colors[2], 2);
  EXPECT_EQ(t.B->Border.Colors[3], 4);
  EXPECT_TRUE(t.A->Border.Lines.Contains(BlFinish));  // the group above ends before B

  // Four words of 16 bits, lowest first: 0x0005 sets bits 0 and 2, and 0x8000 in the last word
  // sets bit 48 + 15 = 63.
  const unsigned short tabs[4] = {0x0005, 0, 0, 0x8000};
  t.Text.SetSelPosLen(7, 3);
  t.ExpectUndoRestores([&] { t.Text.Set_ParTabs(tabs, false); });
  EXPECT_EQ(t.B->TabBits, 0x8000000000000005u);
  const unsigned short clear[4] = {0x0001, 0, 0, 0};
  t.Text.SetSelPosLen(7, 3);
  // With true the given bits are removed: 5 without bit 0 leaves 4, and bit 63 stays.
  t.Text.Set_ParTabs(clear, true);
  EXPECT_EQ(t.B->TabBits, 0x8000000000000004u);
  t.Check();
}

TEST(WpRtfInpPar, CopyingPropertiesFromAModel)
{
  ThreePars t;
  TParagraph model;
  model.IndentLeft = 400;
  model.Color = 5;
  model.Align = paralBlock;
  model.Prop = {paprKeep, paprMultSpacing};
  model.SpaceBetween = 480;
  // Only the top side is marked as changed, so the expected border has BlTop and no other side,
  // and the colour 7 shows up at index 1.
  TWPExtParOptions ext;
  ext.Sides[brdTop].Visible = true;
  ext.Sides[brdTop].Changed = {wpbrcVisible, wpbrcColor};
  ext.Sides[brdTop].Color = 7;
  t.Text.SetSelPosLen(0, 12);
  t.ExpectUndoRestores([&] {
    // The set names which of the model's fields are copied; the model's other values have no
    // effect.
    EXPECT_TRUE(t.Text.ApplyParChanges(model, ext,
                                       {wpchIndentLeft, wpchColor, wpchAlign, wpchParKeep, wpchMultSpaceBetween,
                                        wpchSpaceBetween, wpchBrdLinesVisible, wpchBrdLines}));
  });
  for (TParagraph* p : {t.A, t.B, t.C}) {
    EXPECT_EQ(p->IndentLeft, 400);
    EXPECT_EQ(p->Color, 5);
    EXPECT_EQ(p->Shading, 100);  // a colour with no shading shows fully
    EXPECT_EQ(p->Align, paralBlock);
    EXPECT_TRUE(p->Prop.Contains(paprKeep));
    EXPECT_TRUE(p->Prop.Contains(paprMultSpacing));
    EXPECT_EQ(p->Border.Lines, (TBorderType{BlEnabled, BlTop}));
    EXPECT_EQ(p->Border.Colors[1], 7);
    EXPECT_TRUE(p->StyleElements.Contains(wpseIndentLeft));
  }
  // A read-only text refuses the change and reports it by returning false.
  t.Text.ReadOnly = true;
  EXPECT_FALSE(t.Text.ApplyParChanges(model, ext, {wpchIndentRight}));
}

TEST(WpRtfInpPar, OutlineLevels)
{
  ThreePars t;
  t.Text.NumberStyles().InitOutlineStyles(false);
  // The outline styles have to be created first, because the result of the search is dereferenced
  // at once.
  const int level9 = t.Text.NumberStyles().FindNumberStyle(-1, 9)->Number;
  t.B->NumberStyle = static_cast<int16_t>(level9);
  t.B->NumberLevel = 9;
  t.A->IndentLeft = 300;
  t.C->IndentLeft = 200;  // no numbering: moves between indent stops
  TParagraph model;
  TWPExtParOptions ext;
  t.AtCursor(t.B);
  t.ExpectUndoRestores([&] { t.Text.ApplyParChanges(model, ext, {wpchIncNumberLevel}); });
  EXPECT_EQ(t.B->NumberLevel, 9);  // no deeper level
  t.AtCursor(t.C);
  t.Text.ApplyParChanges(model, ext, {wpchIncNumberLevel});
  EXPECT_EQ(t.C->IndentLeft, 300);  // the next stop: A's indent
  EXPECT_EQ(t.C->IndentFirst, 0);
  // Four steps are enough to come down from 300. The further steps must stay at 0 and not push the
  // indent below it.
  for (int i = 0; i < 4; ++i) {
    t.Text.ApplyParChanges(model, ext, {wpchDecNumberLevel});
    EXPECT_GE(t.C->IndentLeft, 0);
  }
  EXPECT_EQ(t.C->IndentLeft, 0);
  t.Check();
}

TEST(WpRtfInpPar, PageSizeAndCellValues)
{
  ThreePars t;
  TTextHeader& h = t.Text.Header();
  const int width = h.PageWidth(), left = h.LeftMargin();
  int pageChanges = 0;
  const auto previous = h.OnPageChange;
  // The handler found here is called on from the new one, so counting does not cut off whoever
  // listened before.
  h.OnPageChange = [&](bool changed) {
    ++pageChanges;
    if (previous)
      previous(changed);
  };
  t.Text.Set_PageSize(-1000, -1000, -1000, -1000, -1000, -1000);
  EXPECT_EQ(h.PageWidth(), width);
  EXPECT_EQ(pageChanges, 1);  // one begin and end of an update
  t.Text.Set_PageSize(1000, -1000, -1000, -1000, 11000, -1000);
  EXPECT_EQ(pageChanges, 2);
  EXPECT_EQ(h.PageWidth(), 11000);
  EXPECT_EQ(h.LeftMargin(), 1000);
  // Shows that the margin of 1000 came from the call and was not there from the start.
  EXPECT_NE(left, 1000);

  InputText cells;
  TParagraph* row = cells.AddRow({0, 0}, {"1", "2"});
  cells.Text.ReformatAll();
  cells.Text.SelectThisRow(row, 1);
  // Neither flag covers the command, so "SUM" is ignored and Command stays empty.
  cells.Text.Set_CellProp("total", "SUM", 3, {wpscSetName, wpscSetFormat});
  EXPECT_EQ(row->Next->Cell->Name, "total");
  EXPECT_EQ(row->Next->Cell->Command, "");
  EXPECT_EQ(row->Next->Cell->Format, 3u);
  cells.ExpectUndoRestores([&] { cells.Text.Set_TableLeftRight(false, 300, -1000); });
  EXPECT_EQ(cells.Text.TableList.GetItemLeft(static_cast<int>(row->Cell->TableNr)), 300);
  cells.Check();
}

TEST(WpRtfInpPar, TurningAParagraphIntoATable)
{
  ThreePars t;
  t.AtCursor(t.B);
  // This indent has to reappear as the left edge of the new table.
  t.B->IndentLeft = 100;
  t.ExpectUndoRestores([&] { t.Text.Set_Table(3, 2, nullptr, true); });
  // Looked up again through A, as the change may have put other paragraphs after it. The assertion
  // comes before the first use of its Cell.
  TParagraph* first = t.A->Next;
  ASSERT_TRUE(first->Prop.Contains(paprIsTable));
  EXPECT_EQ(t.Text.GetTableColCount(first), 3);
  EXPECT_EQ(t.Text.GetTableRowCount(first), 2);
  EXPECT_TRUE(first->Border.Lines.Contains(BlEnabled));
  EXPECT_FALSE(t.Text.CPPar->Prop.Contains(paprIsTable));
  EXPECT_EQ(t.Text.TableList.GetItemLeft(static_cast<int>(first->Cell->TableNr)), 100);
  // Undo takes the table flags and the cell back (the paragraph's properties record).
  t.Text.Undo();
  EXPECT_FALSE(t.B->Prop.Contains(paprIsTable));
  EXPECT_EQ(PlainText(t.Text), "alpha\nbeta\ngamma");

  // Fewer than one column or row, or inside a table: nothing.
  const std::string before = t.Rtf();
  t.AtCursor(t.B);
  t.Text.Set_Table(0, 3, nullptr, false);
  t.Text.Set_Table(3, 0, nullptr, false);
  EXPECT_EQ(t.Rtf(), before);
  t.Check();
}

}  // namespace
}  // namespace ampwise::test

namespace ampwise::test {
namespace {

// Random property changes on random selections of a text with a table: after each the text is
// sound, tables stay paired, and undo and redo give the RTF before and after.
TEST(WpRtfInpPar, RandomChanges)
{
  // The seed runs on through the rounds, so each round differs but the whole sequence repeats. The
  // shift drops the low bits, which repeat quickly in such a generator.
  uint32_t seed = 777;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 60; ++round) {
    InputText t;
    t.Text.NumberStyles().InitOutlineStyles(false);
    t.AddPar("one two");
    TParagraph* row = t.AddRow({0, 0, 0}, {"a", "bb", "c"});
    t.AddRow({0, 0, 0}, {"d", "", "e"});
    TParagraph* numbered = t.AddPar("three");
    numbered->NumberStyle = 3;
    t.AddPar("four five");
    t.Text.ReformatAll();
    int length = 0;
    for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      length += t.Text.GetParLength(p) + 1;
    const int from = next(length), to = next(length);
    t.Text.SetSelPosLen(std::min(from, to), std::abs(to - from));
    // Equal ends give an empty selection, so the cursor decides the target: a paragraph of the
    // table or the numbered one.
    if (from == to)
      t.Text.CPPar = next(2) ? row->Next : numbered;
    t.Text.CPLine = t.Text.CPPar->FirstLine;
    t.Text.CPPosition = 0;
    // Gives 0 to 9; 9 has no case of its own and reaches the default, Set_Table.
    const int action = next(10);
    SCOPED_TRACE(std::to_string(action) + ": " + std::to_string(from) + " " + std::to_string(to));
    TParagraph model;
    model.IndentLeft = 500;
    model.Color = 2;
    model.Shading = 30;
    model.NumberStyle = 2;
    model.NumberLevel = 3;
    model.Border.Lines = {BlEnabled, BLBox};
    TWPExtParOptions ext;
    const unsigned short tabs[4] = {3, 0, 0, 0};
    t.ExpectUndoRestores([&] {
      switch (action) {
      case 0: t.Text.Set_ParIndent(false, -300, 40000, 100); break;
      case 1: t.Text.Set_ParSpacing(next(2), 100, 480, 50, next(2)); break;
      case 2: t.Text.Set_ParBorder({BlEnabled, BlTop}, 3, 1, 2, 3, 4, 100); break;
      case 3: t.Text.ApplyParChanges(model, ext, {wpchIndentLeft, wpchColor, wpchShading, wpchBrdStyle, wpchNumber}); break;
      case 4: t.Text.ApplyParChanges(model, ext, {next(2) ? wpchIncNumberLevel : wpchDecNumberLevel, wpchNumberLevel}); break;
      case 5: t.Text.TextStyle({afsBold, afsSub}, next(2)); break;
      case 6: t.Text.Set_ParTabs(tabs, next(2)); break;
      case 7: t.Text.Set_ParAlign(paralCenter); break;
      case 8: t.Text.InsertRow(row->Next); break;
      default: t.Text.Set_Table(2, 2, nullptr, true); break;
      }
    });
  }
}

}  // namespace
}  // namespace ampwise::test
