// Cursor movement of the editing engine: every move mode, wrapped lines, hidden text, word
// classes, selections and the lines they repaint, paging, and moves with edit areas.
#include <QImage>

#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using test::Cursor;
using test::InputText;

// Puts the cursor at a position of paragraph `index` as a click there would: the place vertical
// moves aim at follows it.
void Place(TWPRTFTextInput& e, int index, int pos)
{
  TParagraph* p = e.ParagraphByNumber(index, true);
  TLine* l = p->FirstLine;
  while (l->Next && pos >= l->Length) {
    pos -= l->Length;
    l = l->Next;
  }
  e.CPPar = p;
  e.CPLine = l;
  e.CPPosition = pos;
  e.DesiredX = e.GetXFromCP_Log(p, l, pos);
}

TEST(WpRtfInpMove, WordClasses)
{
  const std::pair<uint8_t, bool> cases[] = {{'.', true}, {'5', false}, {'A', false}, {'[', false}, {0xE9, false},
                                            {' ', true}, {'a', false}, {'@', true}};
  for (const auto& [ch, delimiter] : cases)
    EXPECT_EQ(WPWordDelimiterArray[ch], delimiter) << static_cast<int>(ch);
}

// Three short paragraphs on a wide page: no line wraps.
struct ThreePars {
  ThreePars()
  {
    t.AddPar("Hello world.");
    t.AddPar("foo bar");
    t.AddPar("x");
    t.Text.ReformatAll();
  }
  InputText t;
};

TEST(WpRtfInpMove, EveryMoveMode)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    TWPMoveMode mode;
    std::pair<int, int> from, to;
  };
  const Case cases[] = {
      {wpmLStart, {1, 4}, {1, 0}},       {wpmLEnd, {1, 0}, {1, 7}},          {wpmHome, {1, 4}, {0, 0}},
      {wpmEnd, {0, 3}, {2, 1}},          {wpmCLeft, {1, 4}, {1, 3}},         {wpmCLeft, {1, 0}, {0, 12}},
      {wpmCLeft, {0, 0}, {0, 0}},        {wpmCRight, {1, 3}, {1, 4}},        {wpmCRight, {0, 12}, {1, 0}},
      {wpmCRight, {2, 1}, {2, 1}},       {wpmCUp, {1, 4}, {0, 4}},           {wpmCUp, {0, 4}, {0, 4}},
      {wpmCDown, {0, 4}, {1, 4}},        {wpmCDown, {1, 6}, {2, 1}},         {wpmWLeft, {1, 6}, {1, 4}},
      {wpmWLeft, {0, 12}, {0, 11}},      {wpmWLeft, {1, 0}, {0, 12}},        {wpmWRight, {0, 0}, {0, 6}},
      {wpmWRight, {0, 6}, {0, 11}},      {wpmWRight, {0, 11}, {0, 12}},      {wpmWRight, {0, 12}, {1, 0}},
      {wpmTopLine, {2, 0}, {0, 0}},      {wpmBottomLine, {0, 5}, {2, 1}},    {wpmPagUp, {1, 3}, {1, 3}},
      {wpmPagDown, {1, 3}, {1, 3}},      {wpmStartOfSelection, {1, 3}, {1, 3}}, {wpmEndOfSelection, {1, 3}, {1, 3}},
      {wpmFieldStart, {1, 3}, {1, 3}},   {wpmFieldEnd, {1, 3}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " from " << c.from.first << "," << c.from.second);
    ThreePars d;
    TWPRTFTextInput& e = d.t.Text;
    e.SetScreenWidth(600);
    e.SetScreenHeight(400);
    Place(e, c.from.first, c.from.second);
    e.c_move(c.mode, false);
    EXPECT_EQ(Cursor(e), c.to);
    EXPECT_EQ(e.BlockStartPar, nullptr);
    d.t.Check();
  }
}

TEST(WpRtfInpMove, WrappedLinesAndHiddenText)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  e.Header().SetLogPageWidth(4000);
  t.AddPar("aaaa bbbb cccc dddd");
  TParagraph* hidden = t.AddPar("aHHb");
  for (int i : {1, 2})
    hidden->FirstLine->Attrs[i].Style += afsHidden;
  e.ReformatAll();
  TParagraph* par = e.FirstPar();
  TLine* first = par->FirstLine;
  ASSERT_NE(first->Next, nullptr);
  // From before the last character of a wrapped line to the start of the next line, and on.
  e.CPPar = par;
  e.CPLine = first;
  e.CPPosition = first->Length - 1;
  e.c_right(1, false, true);
  EXPECT_EQ(e.CPLine, first->Next);
  EXPECT_EQ(e.CPPosition, 0);
  // Walking right through the paragraph never stops at the end of a line that goes on.
  e.c_move(wpmHome, false);
  for (int i = 0; i < 19; ++i) {
    e.c_right(1, false, true);
    EXPECT_FALSE(e.CPLine->Next && e.CPPosition == e.CPLine->Length) << i;
  }
  EXPECT_EQ(Cursor(e), std::make_pair(0, 19));
  // And back to the start in as many steps.
  for (int i = 0; i < 19; ++i)
    e.c_left(1, false, true);
  EXPECT_EQ(Cursor(e), std::make_pair(0, 0));

  // Hidden characters go in the same step as their visible neighbour.
  ASSERT_EQ(hidden->FirstLine->Attrs[1].Width, 0);
  Place(e, 1, 0);
  e.c_right(1, false, true);
  EXPECT_EQ(Cursor(e), std::make_pair(1, 1));
  e.c_right(1, false, true);
  EXPECT_EQ(Cursor(e), std::make_pair(1, 4));
  e.c_left(1, false, true);
  EXPECT_EQ(Cursor(e), std::make_pair(1, 3));
  e.c_left(1, false, true);
  EXPECT_EQ(Cursor(e), std::make_pair(1, 0));
  t.Check();
}

TEST(WpRtfInpMove, SelectionsByShiftMoves)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  ThreePars d;
  TWPRTFTextInput& e = d.t.Text;
  // A shift move from a fresh cursor makes the old cursor the start and marks one character.
  Place(e, 1, 2);
  e.c_move(wpmCRight, true);
  EXPECT_EQ(e.BlockStartPar, e.FirstPar()->Next);
  EXPECT_EQ(e.BlockStartPos, 2);
  EXPECT_EQ(e.BlockEndPos, 3);
  EXPECT_TRUE(e.BlockOrder);
  EXPECT_TRUE(e.CPLine->State.Contains(listIsSelected));
  d.t.Check();
  // Back over the start: reversed, and the ends in text order are found.
  e.c_move(wpmCLeft, true);
  e.c_move(wpmCLeft, true);
  EXPECT_FALSE(e.BlockOrder);
  EXPECT_EQ(e.BlockEndPos, 1);
  e.c_move(wpmEndOfSelection, false);
  EXPECT_EQ(Cursor(e), std::make_pair(1, 2));
  e.c_move(wpmStartOfSelection, false);
  EXPECT_EQ(Cursor(e), std::make_pair(1, 1));
  // Up into the first paragraph: its line is marked; marking without a paragraph drops the selection.
  Place(e, 1, 1);
  e.c_move(wpmCUp, true);
  EXPECT_TRUE(e.FirstPar()->FirstLine->State.Contains(listIsSelected));
  e.Mark_Selection(nullptr, nullptr, 0, false, true);
  EXPECT_EQ(e.BlockEndPar, nullptr);
  for (TParagraph* p = e.FirstPar(); p; p = p->Next)
    EXPECT_FALSE(p->FirstLine->State.Contains(listIsSelected));
  d.t.Check();
}

// Marking that covers a cell's whole last line becomes a selection of that cell; a part of the line
// or a plain paragraph stays a text selection; nothing is marked while the layout locks the
// selection.
TEST(WpRtfInpMove, MarkingACellsWholeLastLineSelectsTheCell)
{
  struct Case {
    const char* name;
    int paragraph, from, to;
    int cells;
  };
  const Case cases[] = {{"whole cell line", 1, 0, 3, 1},
                        {"whole cell line backwards", 1, 3, 0, 1},
                        {"part of the cell line", 1, 0, 2, 0},
                        {"to the end from inside", 1, 1, 3, 0},
                        {"whole plain line", 0, 0, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    t.AddPar("before");
    t.AddRow({0, 0}, {"abc", "de"});
    t.Text.ReformatAll();
    TParagraph* par = t.Text.ParagraphByNumber(c.paragraph, true);
    t.Text.Mark_Selection(par, par->FirstLine, c.from, false, false);
    t.Text.Mark_Selection(par, par->FirstLine, c.to, true, false);
    EXPECT_EQ(t.Text.SelectedCellCount, c.cells);
    EXPECT_EQ(par->Prop.Contains(paprIsSelected), c.cells > 0);
    t.Check();
  }

  InputText t;
  TParagraph* par = t.AddPar("abcdef");
  t.Text.ReformatAll();
  t.Text.SelectionLocked = true;
  t.Text.Mark_Selection(par, par->FirstLine, 1, false, false);
  t.Text.Mark_Selection(par, par->FirstLine, 4, true, false);
  EXPECT_EQ(t.Text.BlockStartPar, nullptr);
  EXPECT_FALSE(par->FirstLine->State.Contains(listIsSelected));
  t.Text.SelectionLocked = false;
  t.Text.Mark_Selection(par, par->FirstLine, 1, false, false);
  t.Text.Mark_Selection(par, par->FirstLine, 4, true, false);
  EXPECT_TRUE(par->FirstLine->State.Contains(listIsSelected));
  t.Check();
}

TEST(WpRtfInpMove, ShiftMovesRepaintOnlyTheLinesWhoseMarksChange)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  QImage image(500, 400, QImage::Format_ARGB32);
  image.fill(Qt::white);
  TCanvas canvas(&image);
  canvas.SetPixelsPerInch(96);
  InputText t(rmNormal);
  TWPRTFTextInput& e = t.Text;
  e.SetCanvas(&canvas);
  for (int i = 0; i < 6; ++i)
    t.AddPar("line " + std::to_string(i));
  e.SetScreenWidth(500);
  e.SetScreenHeight(400);
  e.ReformatAll();
  std::vector<const TLine*> painted;
  e.OnDrawText = [&](TWPRTFTextPaint*, const TWPDrawTextEventPar& par, const TRect&, int, int, const char*) {
    if (par.Mode == wdtStartLine)
      painted.push_back(par.Line);
  };
  auto line = [&](int index) { return e.ParagraphByNumber(index, false)->FirstLine; };
  struct Step {
    TWPMoveMode mode;
    std::vector<int> lines;  // paragraphs whose line is painted
  };
  const Step steps[] = {
      {wpmCDown, {1, 2}},  // 1 and 2 get marks
      {wpmCDown, {2, 3}},  // 3 gets its mark, the old end line shows less
      {wpmCUp, {2, 3}},    // 3 loses it
      {wpmCRight, {2}},    // the end moves inside line 2
  };
  Place(e, 1, 2);
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.mode));
    painted.clear();
    e.c_move(s.mode, true);
    std::vector<const TLine*> expected;
    for (int i : s.lines)
      expected.push_back(line(i));
    std::sort(painted.begin(), painted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(painted, expected);
  }
  t.Check();
}

TEST(WpRtfInpMove, SpreadsheetMovesGoByRows)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("above");
  t.AddRow({0, 0, 0}, {"a1", "b1", "c1"});
  t.AddRow({0, 0, 0}, {"a2", "b2", "c2"});
  e.ReformatAll();
  // Paragraph by paragraph without the option, cell by cell in the column with it.
  Place(e, 2, 1);
  e.c_move(wpmCDown, false);
  EXPECT_EQ(Cursor(e).first, 3);
  e.EditOptions += wpSpreadsheetCursorMovement;
  Place(e, 2, 1);
  e.c_move(wpmCDown, false);
  EXPECT_EQ(Cursor(e).first, 5);
  e.c_move(wpmCUp, false);
  EXPECT_EQ(Cursor(e), std::make_pair(2, 1));
  // Out of the first row up: the (empty) paragraph above the table.
  e.c_move(wpmCUp, false);
  EXPECT_EQ(Cursor(e).first, 1);
  t.Check();
}

TEST(WpRtfInpMove, Paging)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t(rmNormal);
  TWPRTFTextInput& e = t.Text;
  for (int i = 0; i < 40; ++i)
    t.AddPar("paragraph " + std::to_string(i));
  e.SetScreenWidth(400);
  e.SetScreenHeight(160);
  e.ReformatAll();
  const int lineHeight = e.FirstPar()->FirstLine->Height;
  // Without moving the cursor: page down scrolls by a view, page up near the top only to the top.
  Place(e, 0, 2);
  e.c_move(wpmPagDown, false);
  EXPECT_EQ(e.TopOffset, e.VisibleHeightLayout);
  e.TopOffset = lineHeight;
  e.c_move(wpmPagUp, false);
  EXPECT_EQ(e.TopOffset, 0);
  EXPECT_EQ(Cursor(e), std::make_pair(0, 2));
  // With the cursor: it goes a view's height of lines down and the view follows it.
  e.EditOptions += wpMoveCPOnPageUpDown;
  e.c_move(wpmPagDown, false);
  const int moved = Cursor(e).first;
  EXPECT_EQ(moved, (e.VisibleHeightLayout + lineHeight - 1) / lineHeight);
  EXPECT_EQ(Cursor(e).second, 2);
  e.c_move(wpmPagUp, false);
  EXPECT_EQ(Cursor(e), std::make_pair(0, 2));
  EXPECT_EQ(e.TopOffset, 0);
  t.Check();
}

TEST(WpRtfInpMove, MovesWithEditAreas)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  InputText t;
  TWPRTFTextInput& e = t.Text;
  t.AddPar("ab\xab" "cd\xbb" "ef\xab" "gh\xbb" "ij");
  e.ReformatAll();
  e.ProtectedProp += ppAllExceptForEditFields;
  // Positions: 3 starts the first area, 5 is its closing delimiter; 9 starts the second, 11 ends it.
  const std::pair<int, int> inside[] = {{3, 1}, {4, 4}, {5, 2 | 4}, {9, 1}, {11, 2 | 4}};
  for (const auto& [pos, bits] : inside) {
    Place(e, 0, pos);
    EXPECT_EQ(e.c_InEditArea(), bits) << pos;
  }
  for (int pos : {0, 1, 2, 6, 7, 8, 12, 13}) {
    Place(e, 0, pos);
    EXPECT_EQ(e.c_InEditArea(), 0) << pos;
  }
  struct Case {
    TWPMoveMode mode;
    int from, to;
  };
  const Case cases[] = {
      {wpmCRight, 4, 5}, {wpmCRight, 5, 9}, {wpmCRight, 11, 11}, {wpmCLeft, 9, 5},       {wpmCLeft, 3, 3},
      {wpmLStart, 11, 9}, {wpmLEnd, 3, 5},  {wpmFieldStart, 4, 3}, {wpmFieldEnd, 9, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " from " << c.from);
    Place(e, 0, c.from);
    e.c_move(c.mode, false);
    EXPECT_EQ(Cursor(e), std::make_pair(0, c.to));
  }
  // c_NextEditArea from the text's start and c_PrevEditArea from its end.
  EXPECT_EQ(e.c_NextEditArea(nullptr, nullptr, 0), 1);
  EXPECT_EQ(Cursor(e), std::make_pair(0, 3));
  EXPECT_EQ(e.c_PrevEditArea(nullptr, nullptr, 0), 1);
  EXPECT_EQ(Cursor(e), std::make_pair(0, 11));
  EXPECT_EQ(e.c_NextEditArea(e.CPPar, e.CPLine, e.CPPosition), -1);
  // A selection inside one area is in it; one across two areas is not.
  Place(e, 0, 3);
  e.c_move(wpmCRight, true);
  EXPECT_EQ(e.c_BlockInEditArea(), 1);
  e.BlockStartPos = 3;
  Place(e, 0, 10);
  EXPECT_EQ(e.c_BlockInEditArea(), 0);
  t.Check();
}

// An edit box whose neighbour takes the cursor when it leaves the box.
class NeighbourOwner : public TComponent, public TWPTextOwner {
public:
  NeighbourOwner() : TComponent(nullptr) {}
  bool EditBoxCursorLeaves(bool up, TObject*& next, char ch) override
  {
    Asked.push_back(std::string(up ? "up " : "down ") + std::to_string(static_cast<int>(ch)));
    next = Next;
    return true;
  }
  void _SetFocusAndInput(bool toEnd, int, char ch, TObject*) override
  {
    Received.push_back(std::string(toEnd ? "end " : "start ") + std::to_string(static_cast<int>(ch)));
  }
  TObject* Next = nullptr;
  std::vector<std::string> Asked, Received;
};

TEST(WpRtfInpMove, CursorLeavesTheBoxForItsNeighbour)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  NeighbourOwner owner, neighbour;
  owner.Next = &neighbour;
  InputText t(rm1440, 100, &owner);
  TWPRTFTextInput& e = t.Text;
  t.AddPar("one");
  t.AddPar("two");
  e.ReformatAll();
  // Without the mode nobody is asked.
  Place(e, 0, 0);
  e.c_move(wpmCUp, false);
  EXPECT_TRUE(owner.Asked.empty());
  e.EditBoxModes.Include(wpemCheckCursorMovement);
  e.c_move(wpmCUp, false);
  e.c_move(wpmCLeft, false);
  e.input("\b");
  Place(e, 1, 3);
  e.c_move(wpmCDown, false);
  e.c_move(wpmCRight, false);
  const std::vector<std::string> asked = {"up 0", "up 0", "up 8", "down 0", "down 0"};
  EXPECT_EQ(owner.Asked, asked);
  const std::vector<std::string> received = {"end 0", "end 0", "end 8", "start 0", "start 0"};
  EXPECT_EQ(neighbour.Received, received);
  // The text stays as it was and the cursor where it was.
  EXPECT_EQ(Cursor(e), std::make_pair(1, 3));
  EXPECT_EQ(e.FirstPar()->FirstLine->Length, 3);
  t.Check();
}

}  // namespace
}  // namespace ampwise
