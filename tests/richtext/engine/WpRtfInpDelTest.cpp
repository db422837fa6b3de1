#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/core/Streams.h"
#include "richtext/engine/WpRtfInp.h"
#include "support/RichTextDump.h"
#include "support/RtfLoad.h"

namespace ampwise::test {
namespace {

using testing_support::PlainText;
using InputText = BasicLayoutText<TWPRTFTextInput>;

// Selects from flat position `from` to `to` (either order) and lays the text out.
void Select(InputText& t, int from, int to)
{
  t.Text.ReformatAll();
  t.Text.SetSelPosLen(std::min(from, to), std::abs(to - from));
  if (to < from) {
    std::swap(t.Text.BlockStartPar, t.Text.BlockEndPar);
    std::swap(t.Text.BlockStartLine, t.Text.BlockEndLine);
    std::swap(t.Text.BlockStartPos, t.Text.BlockEndPos);
    t.Text.BlockOrder = false;
  }
}

TEST(WpRtfInpDel, ABlankAfterTheWordGoesWithItByKey)
{
  struct Case {
    bool byKey, dontDeleteExtraSpace;
    const char* expected;
  };
  for (const Case c : {Case{true, false, "one three"}, Case{true, true, "one  three"}, Case{false, false, "one  three"}}) {
    InputText t;
    t.AddPar("one two three");
    if (c.dontDeleteExtraSpace)
      t.Text.EditOptions += wpDontDeleteExtraSpace;
    Select(t, 4, 7);
    t.ExpectUndoRestores([&] { EXPECT_TRUE(t.Text.DeleteSelection(c.byKey)); });
    EXPECT_EQ(PlainText(t.Text), c.expected);
    EXPECT_EQ(t.Text.CPPosition, 4);
    EXPECT_EQ(t.Text.BlockStartPar, nullptr);
  }
}

TEST(WpRtfInpDel, ReversedSelectionsDeleteTheSameText)
{
  struct Case {
    int from, to;
    const char* expected;
  };
  const Case cases[] = {
      {1, 3, "ad\nefgh\nijkl"},         // one line
      {2, 7, "abgh\nijkl"},             // two paragraphs
      {0, 10, "ijkl"},                  // from a paragraph start over a whole paragraph
      {3, 12, "abckl"},                 // three paragraphs, joined
      {0, 14, ""},                      // everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string forward;
    for (bool reversed : {false, true}) {
      InputText t;
      t.AddPar("abcd");
      t.AddPar("efgh");
      t.AddPar("ijkl");
      Select(t, reversed ? c.to : c.from, reversed ? c.from : c.to);
      t.ExpectUndoRestores([&] { EXPECT_TRUE(t.Text.DeleteSelection(false)); });
      EXPECT_EQ(PlainText(t.Text), c.expected);
      const std::string rtf = t.Rtf();
      if (reversed) {
        EXPECT_EQ(rtf, forward);
      }
      forward = rtf;
    }
  }
}

TEST(WpRtfInpDel, FromParagraphStartToParagraphStartTakesTheEndsProperties)
{
  InputText t;
  TParagraph* a = t.AddPar("alpha");
  a->IndentLeft = 100;
  t.AddPar("middle");
  TParagraph* b = t.AddPar("beta");
  b->IndentLeft = 700;
  b->IndentFirst = -200;
  b->Align = paralCenter;
  b->Color = 3;
  b->Shading = 40;
  b->NumberStyle = 2;
  b->TabBits = 5;
  Select(t, 0, 13);
  t.ExpectUndoRestores([&] { EXPECT_TRUE(t.Text.DeleteSelection(false)); });
  EXPECT_EQ(PlainText(t.Text), "beta");
  TParagraph* p = t.Text.FirstPar();
  EXPECT_EQ(p->IndentLeft, 700);
  EXPECT_EQ(p->IndentFirst, -200);
  EXPECT_EQ(p->Align, paralCenter);
  EXPECT_EQ(p->Color, 3);
  EXPECT_EQ(p->Shading, 40);
  EXPECT_EQ(p->NumberStyle, 2);
  EXPECT_EQ(p->TabBits, 5u);
}

TEST(WpRtfInpDel, TablesBetweenTheEnds)
{
  struct Case {
    const char* name;
    int from, to;
    const char* expected;
    int cellsLeft;
  };
  // "before" 0-6, cells "ab" 7-9, "cd" 10-12, "ef" 13-15, "gh" 16-18, "after" 19-24.
  const Case cases[] = {
      // Into the last cell, partly: the rows stay, only the text goes.
      {"into the last cell", 3, 16, "bef\n\n\n\ngh\nafter", 4},
      // Around the whole table: it goes with the text.
      {"around the table", 3, 22, "befer", 0},
      // From the start of the first cell to the end of the last one: the rows go.
      {"whole rows", 7, 18, "before\n\nafter", 0},
      // From the start of the second row into the text after it.
      {"last row and text", 13, 21, "before\nab\ncd\nter", 2},
      // Within one row: its structure stays.
      {"inside a row", 8, 11, "before\na\nd\nef\ngh\nafter", 4},
      // From a row's start to the start of the next row (Shift+Down): the row goes, the next stays.
      {"row to the next row's start", 7, 13, "before\nef\ngh\nafter", 2},
      {"text and row to the next row's start", 0, 13, "ef\ngh\nafter", 2},
      {"text to the first row's start", 0, 7, "ab\ncd\nef\ngh\nafter", 4},
      // Ending at the start of a row's second cell is no whole row: the rows stay.
      {"row to a second cell's start", 7, 16, "before\n\n\n\ngh\nafter", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    t.AddPar("before");
    t.AddRow({0, 0}, {"ab", "cd"});
    t.AddRow({0, 0}, {"ef", "gh"});
    t.AddPar("after");
    Select(t, c.from, c.to);
    t.ExpectUndoRestores([&] { EXPECT_TRUE(t.Text.DeleteSelection(false)); });
    EXPECT_EQ(PlainText(t.Text), c.expected);
    int cells = 0;
    for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      cells += p->Prop.Contains(paprIsTable) ? 1 : 0;
    EXPECT_EQ(cells, c.cellsLeft);
  }
}

// Removing everything before a row that starts a page makes that row the text's first, whose page
// break the layout drops: Undo gives it back with the rows.
TEST(WpRtfInpDel, UndoGivesBackThePageBreakOfTheRowThatBecameFirst)
{
  InputText t;
  t.Text.EditOptions += TWPEditOptions{wpActivateUndo, wpActivateRedo};
  t.AddPar("before");
  t.AddRow({0, 0}, {"ab", "cd"});
  TParagraph* second = t.AddRow({0, 0}, {"ef", "gh"});
  second->Prop.Include(paprNewPage);
  t.AddPar("after");
  Select(t, 0, 13);
  const std::string before = t.Rtf();
  ASSERT_NE(before.find("\\page"), std::string::npos);
  EXPECT_TRUE(t.Text.DeleteSelection(false));
  t.Text.ReformatAll();
  EXPECT_EQ(PlainText(t.Text), "ef\ngh\nafter");
  EXPECT_FALSE(t.Text.FirstPar()->Prop.Contains(paprNewPage));
  t.Text.Undo();
  t.Text.ReformatAll();
  EXPECT_EQ(t.Rtf(), before);
  t.Check();
}

// A cut from the text before a table into a numbered cell's second line leaves that cell's first
// line empty until it is broken again: it is broken with the room of its number, as a full layout
// breaks it.
TEST(WpRtfInpDel, ACellCutAtItsStartKeepsTheRoomOfItsNumber)
{
  InputText t;
  t.AddPar("before");
  TParagraph* cell = t.AddRow({40, 215}, {"outline level one two", "x"});
  cell->NumberStyle = static_cast<int16_t>(t.Text.NumberStyles().AddNumberStyle(wp_1, "", ".", "", 360, 0, false, 0, 0));
  Select(t, 3, 17);
  ASSERT_NE(cell->FirstLine->Next, nullptr);
  ASSERT_LT(cell->FirstLine->Length, 10);
  EXPECT_TRUE(t.Text.DeleteSelection(false));
  t.Text.ReformatText(true);
  const std::string incremental = edit_script::LayoutShape(t.Text);
  t.Text.ReformatAll();
  EXPECT_EQ(incremental, edit_script::LayoutShape(t.Text));
  t.Check();
}

TEST(WpRtfInpDel, ProtectedTextStopsTheDeletion)
{
  InputText t;
  TParagraph* par = t.AddPar("abcdefgh");
  for (int i = 1; i < 4; ++i)
    par->FirstLine->Attrs[i].Style.Include(afsProtected);
  t.Text.ProtectedProp += ppProtected;
  t.Text.EditOptions += wpActivateUndo;
  Select(t, 2, 6);  // the first selected character and the one before it are protected
  const std::string before = t.Rtf();
  EXPECT_FALSE(t.Text.DeleteSelection(false));
  EXPECT_EQ(PlainText(t.Text), "abcdefgh");
  EXPECT_EQ(t.Text.CPPosition, 2);
  EXPECT_EQ(t.Rtf(), before);
  EXPECT_FALSE(t.Text.UndoStack()->CanUndo());
  t.Check();

  // The whole protected run with unprotected ends around it goes.
  Select(t, 0, 5);
  EXPECT_TRUE(t.Text.DeleteSelection(false));
  EXPECT_EQ(PlainText(t.Text), "fgh");
  t.Check();
}

class TCellOwner : public TComponent, public TWPTextOwner {
public:
  TCellOwner() : TComponent(nullptr) {}
  bool DeleteParSelection() override
  {
    ++Calls;
    return true;
  }
  int Calls = 0;
};

TEST(WpRtfInpDel, SelectedCellsAreTheControlsToDelete)
{
  TCellOwner owner;
  InputText t(rm1440, 100, &owner);
  TParagraph* row = t.AddRow({0, 0}, {"ab", "cd"});
  t.Text.ReformatAll();
  t.Text.SelectThisRow(row, 1);
  EXPECT_TRUE(t.Text.DeleteSelection(true));
  EXPECT_EQ(owner.Calls, 1);
  EXPECT_EQ(PlainText(t.Text), "ab\ncd");
  // An incomplete selection deletes nothing.
  t.Text.ClearAllSelectionFlags();
  t.Text.ClearSelection();
  EXPECT_FALSE(t.Text.DeleteSelection(true));
  t.Check();
}

TEST(WpRtfInpDel, ObjectsAndCodesGoWithTheText)
{
  InputText t;
  TTextObj* picture = t.Text.ObjReferenceList.Add(new TWPObjectBase(nullptr));
  const int pictureNr = t.Text.ObjReferenceList.FindReference(picture);
  const int mark = t.Text.ObjReferenceList.AddUnique("m", wpcoBookMark);
  TParagraph* a = t.AddPar("a\x02" "bc\x01");
  TParagraph* b = t.AddPar("d\x03" "e");
  a->FirstLine->Attrs[1].Style.Include(afsIsObject);
  a->FirstLine->Attrs[1].Reference = static_cast<uint32_t>(mark);
  a->FirstLine->Attrs[4].Style.Include(afsIsObject);
  a->FirstLine->Attrs[4].Reference = static_cast<uint32_t>(pictureNr);
  b->FirstLine->Attrs[1].Style.Include(afsIsObject);
  b->FirstLine->Attrs[1].Reference = static_cast<uint32_t>(mark);
  // The code end and the picture go: the code start goes with its end.
  Select(t, 3, 8);
  t.ExpectUndoRestores([&] { EXPECT_TRUE(t.Text.DeleteSelection(false)); });
  EXPECT_EQ(PlainText(t.Text), "ab" "e");
}

TEST(WpRtfInpDel, CuttingOffFromAParagraph)
{
  InputText t;
  t.AddPar("one");
  TParagraph* two = t.AddPar("two");
  two->Border.Lines = {BlEnabled, BLBox};
  two->Color = 4;
  t.AddRow({0, 0}, {"x", "y"});
  t.AddPar("three");
  t.Text.ReformatAll();
  t.Text.DeleteFromPar(two);
  EXPECT_EQ(PlainText(t.Text), "one\n");
  EXPECT_EQ(t.Text.CPPar, two);
  EXPECT_TRUE(two->Border.Lines.Empty());
  EXPECT_EQ(two->Color, 0);
  t.Text.ReformatAll();
  t.Check();
}

}  // namespace
}  // namespace ampwise::test

namespace ampwise::test {
namespace {

// Random selections over paragraphs, two tables and a code pair: after every deletion the text
// is sound, tables stay paired, and undo and redo give the RTF before and after.
TEST(WpRtfInpDel, RandomSelections)
{
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 60; ++round) {
    InputText t;
    const int mark = t.Text.ObjReferenceList.AddUnique("m", wpcoBookMark);
    TParagraph* first = t.AddPar("one two\x02 three");
    first->FirstLine->Attrs[7].Style.Include(afsIsObject);
    first->FirstLine->Attrs[7].Reference = static_cast<uint32_t>(mark);
    t.AddRow({0, 0}, {"a", "bb"});
    t.AddRow({100, 155}, {"ccc", ""});
    TParagraph* middle = t.AddPar("four\x03 five");
    middle->FirstLine->Attrs[4].Style.Include(afsIsObject);
    middle->FirstLine->Attrs[4].Reference = static_cast<uint32_t>(mark);
    t.AddRow({0}, {"single"});
    t.AddPar("six seven");
    t.Text.ReformatAll();
    int length = 0;
    for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      length += t.Text.GetParLength(p) + 1;
    const int from = next(length), to = next(length);
    SCOPED_TRACE(std::to_string(from) + " " + std::to_string(to));
    Select(t, from, to);
    const bool byKey = next(2) == 0;
    t.ExpectUndoRestores([&] { t.Text.DeleteSelection(byKey); });
    int starts = 0, ends = 0;
    for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      for (TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          if (l->Attrs[i].Style.Contains(afsIsObject)) {
            starts += l->Chars[i] == 2;
            ends += l->Chars[i] == 3;
          }
    EXPECT_EQ(starts, ends);
  }
}

// The header that prints on a page (from 0) of the laid-out text, "-" for none.
std::string HeaderOn(InputText& t, int page)
{
  TWPSpecialTextProperty* item = t.Text.FindSpecialText(page, wpIsHeader, false);
  if (!item || item->Empty())
    return "-";
  return std::string(item->FirstPar()->FirstLine->Chars, item->FirstPar()->FirstLine->Length);
}

// Deleting the paragraph end before a section joins the sections (the first one's header prints
// on both pages); Undo brings the section and its header back.
TEST(WpRtfInpDel, UndoBringsADeletedSectionBreakBack)
{
  InputText t;
  testing_support::LoadRtf(t.Text, "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\header First\\par}\\f0 one\\par"
                                   "\\sect{\\header Second\\par}two}");
  t.Text.ReformatAll();
  ASSERT_TRUE(t.Text.HasSections());
  EXPECT_EQ(HeaderOn(t, 0), "First");
  EXPECT_EQ(HeaderOn(t, 1), "Second");

  Select(t, 3, 4);
  t.ExpectUndoRestores([&] { EXPECT_TRUE(t.Text.DeleteSelection(false)); });
  EXPECT_EQ(PlainText(t.Text), "onetwo");
  EXPECT_FALSE(t.Text.HasSections());
  t.Text.Undo();
  t.Text.ReformatAll();
  EXPECT_EQ(PlainText(t.Text), "one\ntwo");
  ASSERT_TRUE(t.Text.HasSections());
  EXPECT_EQ(HeaderOn(t, 0), "First");
  EXPECT_EQ(HeaderOn(t, 1), "Second");

  // A paragraph split inside the section's first paragraph leaves the start where it was.
  TParagraph* second = t.Text.FirstPar()->Next;
  t.Text.CPPar = second;
  t.Text.CPLine = second->FirstLine;
  t.Text.CPPosition = 1;
  ASSERT_TRUE(t.Text.BreakParagraphAt(second, second->FirstLine, 1));
  EXPECT_NE(second->SectionID, 0);
  EXPECT_EQ(second->Next->SectionID, 0);
}

}  // namespace
}  // namespace ampwise::test
