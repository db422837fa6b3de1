// The edit control's operations for programs: locks, undo, merging, building in bulk, tables,
// drawing onto a canvas, fonts and tabs.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EditorHarness.h"
#include "PrinterGuard.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PrinterBackend.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "richtext/editor/WpWinCtr.h"

namespace ampwise::test {
namespace {

// `count` paragraphs "line N".
AnsiString Lines(int count)
{
  AnsiString text;
  for (int i = 0; i < count; ++i)
    text += (i ? "\r\nline " : "line ") + std::to_string(i);
  return text;
}

// Reads only the first laid-out line, so a paragraph that wraps gives just its beginning. The
// paragraph must already have a line, as FirstLine is used without a check.
std::string FirstLineText(TParagraph* par)
{
  return std::string(par->FirstLine->Chars, par->FirstLine->Length);
}

TEST(WpWinCtrOpsTest, UpdateBracketHoldsOutputUntilTheLastEndUpdate)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  edit.SetAsString("start");
  edit.Refresh();

  edit.BeginUpdate();
  edit.BeginUpdate();
  // Taken after the Refresh and inside the bracket, so the difference seen later comes only from
  // the typing and from the last EndUpdate.
  const int broken = e.ParsBroken;
  // The cursor still stands before "start", and the \r splits the paragraph there; that is why the
  // text ends up as "ab\r\ncdstart".
  edit.InputString("ab\rcd");
  edit.EndUpdate();
  EXPECT_EQ(edit.UpdateDepth(), 1);
  EXPECT_TRUE(e.PaintMode.Contains(prWait));
  EXPECT_TRUE(e.UpdateLock);
  EXPECT_TRUE(e.FastMode);
  // Nothing is laid out while the bracket is open.
  EXPECT_EQ(e.ParsBroken, broken);

  // The depth goes from 1 to 0 here. This is the call that frees the engine and lays out what was
  // typed, so ParsBroken may rise only now.
  edit.EndUpdate();
  EXPECT_EQ(edit.UpdateDepth(), 0);
  EXPECT_FALSE(e.PaintMode.Contains(prWait));
  EXPECT_FALSE(e.UpdateLock);
  EXPECT_FALSE(e.FastMode);
  EXPECT_GT(e.ParsBroken, broken);
  h.pump();
  EXPECT_EQ(h.text(), "ab\r\ncdstart");

  // Unmatched ends leave the depth at 0 and the engine free.
  edit.EndUpdate();
  edit.EndUpdate();
  EXPECT_EQ(edit.UpdateDepth(), 0);
  EXPECT_FALSE(e.UpdateLock);
  // A new bracket must count from 0 again: had the two stray ends taken the depth to -2, it would
  // read -1 here.
  edit.BeginUpdate();
  EXPECT_EQ(edit.UpdateDepth(), 1);
  edit.EndUpdate();
  EXPECT_EQ(edit.UpdateDepth(), 0);
}

// Refresh lays out every paragraph again, also one nothing marked for it (here its characters
// grew behind the engine's back); RefreshExt(true) only what is marked.
TEST(WpWinCtrOpsTest, RefreshLaysOutEveryParagraphUnlessAskedNotTo)
{
  EditorHarness h;
  std::string words;
  for (int i = 0; i < 40; ++i)
    words += "word ";
  h.Edit().SetAsString(("{\\rtf1\\ansi\\fs20 " + words + "\\par}").c_str());
  h.pump();
  // Counts the lines of the first paragraph by walking its chain. The text is one paragraph of 40
  // words, long enough to wrap, so the count shows whether it was laid out again.
  auto lines = [&] {
    int n = 0;
    for (TLine* l = h.Engine().FirstPar()->FirstLine; l; l = l->Next)
      ++n;
    return n;
  };
  // Writes the size straight into the stored attributes of each character. No engine method is
  // called, so nothing marks the paragraph as changed.
  auto grow = [&](int points) {
    for (TLine* l = h.Engine().FirstPar()->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        l->Attrs[i].Size = static_cast<uint8_t>(points);
  };
  const int before = lines();
  ASSERT_GT(before, 1);
  grow(30);
  h.Edit().RefreshExt(true);
  EXPECT_EQ(lines(), before);
  h.Edit().Refresh();
  const int grown = lines();
  EXPECT_GT(grown, before);
  // RTF counts \fs in half points, so \fs20 is 10 points. Going back to that size must bring back
  // the first line count.
  grow(10);
  h.Edit().Refresh();
  EXPECT_EQ(lines(), before);
}

TEST(WpWinCtrOpsTest, ScreenLockRestoresOrKeepsTheScrollPosition)
{
  // The window is kept low so that 60 lines don't fit and a page down has somewhere to go.
  EditorHarness h(300, 120);
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  edit.SetAsString(Lines(60));
  edit.Refresh();
  h.pump();
  ASSERT_EQ(h.topOffset(), 0);

  // The order matters: the restoring pass puts the view back to 0, and the second pass then leaves
  // it scrolled. The checks after the loop so start from an offset other than 0, where a wrong
  // jump to the top would show.
  for (bool restore : {true, false}) {
    SCOPED_TRACE(restore);
    const int before = h.topOffset();
    edit.LockScreen();
    edit.LockScreen();
    EXPECT_TRUE(edit.GetNoScreenOutput());
    // Scrolls the engine while output is off. The offset moves all the same, and only the
    // outermost unlock decides whether that move is kept.
    e.VNowScroll(scPageDown, 0);
    const int scrolled = h.topOffset();
    ASSERT_GT(scrolled, before);
    edit.UnLockScreen(restore);
    EXPECT_TRUE(edit.GetNoScreenOutput()) << "an inner unlock keeps the lock";
    edit.UnLockScreen(restore);
    EXPECT_FALSE(edit.GetNoScreenOutput());
    EXPECT_EQ(h.topOffset(), restore ? before : scrolled);
  }

  // An unlock without a lock neither goes below 0 nor moves the view.
  const int now = h.topOffset();
  edit.UnLockScreen(true);
  EXPECT_EQ(edit.ScreenLockDepth(), 0);
  EXPECT_EQ(h.topOffset(), now);
  edit.LockScreen();
  EXPECT_EQ(edit.ScreenLockDepth(), 1);
  edit.UnLockScreen(false);
  EXPECT_EQ(edit.ScreenLockDepth(), 0);

  // A lock taken while output was already off leaves it off.
  edit.SetNoScreenOutput(true);
  edit.LockScreen();
  edit.UnLockScreen(false);
  EXPECT_TRUE(edit.GetNoScreenOutput());
  // Switching output back on puts the offsets of the moment it went off back.
  e.VNowScroll(scPageDown, 0);
  // The earlier offset still holds as the expected value: between reading it and switching output
  // off, only a lock and an unlock that keeps the position took place.
  edit.SetNoScreenOutput(false);
  EXPECT_FALSE(edit.GetNoScreenOutput());
  EXPECT_EQ(h.topOffset(), now);
}

// Records the lines the engine starts to paint.
struct TLineRecorder {
  std::vector<std::string> Lines;
  // The handler captures this recorder by address, so it must be taken off the engine before the
  // recorder goes out of scope.
  void Attach(TWPRTFTextInput& e)
  {
    e.OnDrawText = [this](TWPRTFTextPaint*, const TWPDrawTextEventPar& p, const TRect&, int, int, const char*) {
      // The event comes with different modes; only the start of a line is recorded, and Length
      // bounds the copy of its characters.
      if (p.Mode == wdtStartLine)
        Lines.push_back(std::string(p.Line->Chars, p.Line->Length));
    };
  }
};

TEST(WpWinCtrOpsTest, DrawPaintsTheAskedLinesOntoAForeignCanvas)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  // The name is set because the error message at the end of the test contains it.
  edit.SetName("Editor1");
  edit.SetAsString(Lines(10));
  edit.SetScreenResMode(rm1440);
  edit.Refresh();
  h.pump();
  TBitmap image;
  image.SetSize(400, 400);
  // Draw works on the engine's own state, so mode, canvas, offset and zoom are noted here and must
  // be the same after painting onto the bitmap.
  const uint32_t modeBefore = e.PaintMode.ToBits();
  TCanvas* canvasBefore = e.Canvas();
  const int topBefore = e.TopOffset;
  const int zoomBefore = e.Zoom;

  TLineRecorder recorder;
  recorder.Attach(e);
  EXPECT_EQ(edit.Draw(&image.Canvas(), 0, 0, 0, 2, 5), 5);
  EXPECT_EQ(recorder.Lines, (std::vector<std::string>{"line 2", "line 3", "line 4"}));
  EXPECT_EQ(e.PaintMode.ToBits(), modeBefore);
  EXPECT_EQ(e.Canvas(), canvasBefore);
  EXPECT_EQ(e.TopOffset, topBefore);
  EXPECT_EQ(e.Zoom, zoomBefore);
  EXPECT_EQ(image.Canvas().TextAlign(), 0u);

  // To the end of the text: 0 tells that nothing is left.
  recorder.Lines.clear();
  EXPECT_EQ(edit.Draw(&image.Canvas(), 0, 0, 0, 8, 0), 0);
  EXPECT_EQ(recorder.Lines, (std::vector<std::string>{"line 8", "line 9"}));
  // A height limit stops before the first line that would end below it.
  recorder.Lines.clear();
  const int height = e.FirstPar()->FirstLine->Height;
  // The limit is two and a half lines. With a height of 240 it is 600: the lines end at 240, 480
  // and 720, so the third no longer fits and the result is 2.
  EXPECT_EQ(edit.Draw(&image.Canvas(), 0, 0, height * 5 / 2, 0, 0), 2);
  EXPECT_EQ(recorder.Lines.size(), 2u);
  // A line that does not exist.
  EXPECT_EQ(edit.Draw(&image.Canvas(), 0, 0, 0, 10, 0), -1);
  // The recorder is declared after the harness and so is destroyed before it; clearing the handler
  // keeps the engine from calling into a dead object.
  e.OnDrawText = nullptr;

  edit.SetScreenResMode(rmNormal);
  // A plain EXPECT_THROW would check the type only. Catching the error by hand lets the test
  // compare its message too.
  try {
    edit.Draw(&image.Canvas(), 0, 0, 0, 0, 3);
    ADD_FAILURE() << "Draw in rmNormal";
  } catch (const EWPEngineModeError& error) {
    EXPECT_EQ(std::string(error.what()), "Wrong ScreenResMode in object Editor1");
  }
}

TEST(WpWinCtrOpsTest, FastAppendCopiesAnotherControlButNeverItself)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("a");
  THarnessEdit other(nullptr);
  other.SetAsString("x\r\ny\r\nz");

  try {
    edit.FastAppendText(&edit);
    ADD_FAILURE() << "appended to itself";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), "cannot append text to <self>");
  }
  EXPECT_THROW(edit.FastAppendActiveLine(&edit), EWPEngineModeError);
  EXPECT_THROW(edit.FastAppendTextWithParID(&edit, 1), EWPEngineModeError);
  // The refused calls must not leave the control registered as its own source.
  EXPECT_EQ(h.Engine().FastAppendSource, nullptr);

  edit.FastAppendText(&other);
  edit.Refresh();
  EXPECT_EQ(h.text(), "a\r\nx\r\ny\r\nz");
  EXPECT_EQ(h.Engine().FastAppendSource, nullptr);

  // Only the paragraphs with the ParID.
  edit.SetAsString("a");
  // The first and third paragraphs get the ID and the middle one does not, so "x" and "z" arrive
  // and "y" is passed over.
  other.Memo()->FirstPar()->ParID = 7;
  other.Memo()->FirstPar()->Next->Next->ParID = 7;
  edit.FastAppendTextWithParID(&other, 7);
  edit.Refresh();
  EXPECT_EQ(h.text(), "a\r\nx\r\nz");
  EXPECT_FALSE(h.Engine().AlwaysNewParOnAppend);

  // The other's cursor line, which then moves on.
  edit.SetAsString("a");
  // "x" takes position 0 and its paragraph break position 1, so 2 is the start of "y".
  other.Memo()->SetCPPosition(2);
  EXPECT_TRUE(edit.FastAppendActiveLine(&other));
  edit.Refresh();
  EXPECT_EQ(h.text(), "a\r\ny");
}

TEST(WpWinCtrOpsTest, CopiedPropertiesDoNotKeepTheSourceAlive)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString("a");
  // Held by pointer so that it can be destroyed in the middle of the test, while the control that
  // copied from it lives on.
  auto source = std::make_unique<THarnessEdit>(nullptr);
  source->Memo()->Header().SetLeftMargin(720);
  edit.FastCopyProperties(source.get());
  EXPECT_EQ(h.Engine().Header().LeftMargin(), 720);
  EXPECT_EQ(h.Engine().FastAppendSource, nullptr);

  // The source is gone; appending from a third text must not reach it.
  source.reset();
  THarnessEdit other(nullptr);
  other.SetAsString("x");
  // Appends through the engine directly, without a control that would set a source first; a
  // pointer left over from the copying would be used here. The control's own append follows, hence
  // two "x" paragraphs in the result.
  h.Engine().FastAppendText(other.Memo()->FirstPar(), nullptr);
  edit.FastAppendText(&other);
  edit.Refresh();
  EXPECT_EQ(h.text(), "a\r\nx\r\nx");
}

TEST(WpWinCtrOpsTest, BuildingParagraphsInBulk)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  edit.BeginUpdate();
  TParProps props;
  props.Text = "one";
  edit.FastAddText(props);
  EXPECT_EQ(e.CPLine, e.CPPar->FirstLine);
  // Starts a new paragraph, moves the cursor into it and returns its first line, so the text added
  // next lands there and not behind "one".
  TLine* line = edit.FastInputParagraph();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line, e.CPPar->FirstLine);
  props.Text = "two";
  edit.FastInputText(props);
  edit.FastSetPageBreak(true);
  EXPECT_TRUE(e.CPPar->Prop.Contains(paprNewPage));
  edit.EndUpdate();
  EXPECT_EQ(h.text(), "one\r\ntwo");

  // Splitting at the cursor: the cursor goes to the start of the second half.
  e.SetCPPosition(1);
  EXPECT_TRUE(edit.FastInsertParagraph());
  // CPPosition does not count from the start of the text, where this place would be 2 after "o"
  // and its break; it is 0 at the start of the second half.
  EXPECT_EQ(e.CPPosition, 0);
  EXPECT_EQ(FirstLineText(e.CPPar), "ne");
  edit.Refresh();
  EXPECT_EQ(h.text(), "o\r\nne\r\ntwo");

  // A reset paragraph keeps its text and its place.
  e.CPPar->IndentLeft = 500;
  e.CPPar->Align = paralRight;
  // Works on the paragraph with the cursor, "ne", whose indent and alignment were just changed by
  // hand.
  edit.FastResetParagraph();
  EXPECT_EQ(e.CPPar->IndentLeft, 0);
  EXPECT_EQ(e.CPPar->Align, 0);
  edit.Refresh();
  EXPECT_EQ(h.text(), "o\r\nne\r\ntwo");
}

TEST(WpWinCtrOpsTest, SetTabPosBeyondTheWritingWidthOnlyReportsAChange)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  edit.SetAsString("a\tb");
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };
  const TTextHeader& header = e.Header();
  // The writing width is the page width less both side margins. The stop tried next lies 100 units
  // beyond it, so it is refused, yet OnChange still fires once.
  const int width = header.PageWidth() - header.LeftMargin() - header.RightMargin();

  EXPECT_FALSE(edit.SetTabPos(width + 100, tkLeft, false));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e.CPPar->TabBits, 0u);
  // The paragraph's bits alone would not show a position left behind in the header's table, so
  // each entry of the table is looked at.
  for (int i = 0; i < WPTabCount; ++i)
    EXPECT_NE(header.Tab(i).Pos, width + 100);

  // The stop is added, also with forAll.
  EXPECT_TRUE(edit.SetTabPos(1440, tkLeft, true));
  EXPECT_EQ(changes, 2);
  // Without a stop set here, the check that tkAll clears the bits would pass for nothing.
  ASSERT_NE(e.CPPar->TabBits, 0u);
  // tkAll takes every stop away.
  EXPECT_TRUE(edit.SetTabPos(0, tkAll, false));
  EXPECT_EQ(e.CPPar->TabBits, 0u);
  EXPECT_EQ(changes, 3);
}

TEST(WpWinCtrOpsTest, MergeTextForKeepsTheCursor)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  edit.SetAsString("first\r\nDear ");
  e.SetCPPosition(12);
  ASSERT_EQ(e.InsertField('[', "old", "name", "", "", 0), 1);
  // "first" and its break take positions 0 to 5, so the second paragraph starts at 6 and 8 lies
  // two characters into "Dear ". GetPosition must report just that after the merge: paragraph 1,
  // counted from 0, and position 2.
  e.SetCPPosition(8);
  edit.Refresh();
  std::vector<std::string> asked;
  // Notes each name the merge asks for and answers with "Bob", which replaces the field's old
  // content "old".
  e.OnMailMergeGetText = [&](TObject*, const AnsiString& name, TWPMMInsertTextContents* c) {
    asked.push_back(name);
    c->SetStringValue("Bob");
  };

  edit.MergeTextFor(0, 0);
  EXPECT_EQ(asked, std::vector<std::string>{"name"});
  EXPECT_NE(h.text().find("Dear [Bob"), std::string::npos) << h.text();
  int flat = 0, line = 0, par = 0, pos = 0;
  edit.GetPosition(flat, line, par, pos);
  EXPECT_EQ(par, 1);
  EXPECT_EQ(pos, 2);

  // By name, the first entry of the list included.
  asked.clear();
  // The field was inserted as "name", so this also shows that names are matched without regard to
  // case.
  edit.MergeTextForName("NAME");
  EXPECT_EQ(asked, std::vector<std::string>{"name"});
  edit.GetPosition(flat, line, par, pos);
  EXPECT_EQ(par, 1);
  EXPECT_EQ(pos, 2);

  // The skip level of a merge handler never falls below 0.
  edit.MergeCopyText(true);
  EXPECT_EQ(e.MergeSkipLevel, 0);
  // True lowers the level and false raises it. The call before had nothing to lower at 0, so this
  // one gives 1 and not 0.
  edit.MergeCopyText(false);
  EXPECT_EQ(e.MergeSkipLevel, 1);
}

TEST(WpWinCtrOpsTest, CompatibleFontSizeIsInLayoutUnits)
{
  EditorHarness h;
  EXPECT_EQ(h.Engine().ScreenPixelsPerInch, 96);
  // Each point becomes 15 units: 12 gives 180 and, below, 10 gives 150. The minus sign follows the
  // Windows font convention, where a negative height means the character height without the
  // internal leading.
  EXPECT_EQ(h.Edit().GetCompatibleFontSize(12), -180);
  TBitmap image;
  image.SetSize(10, 10);
  h.Edit().SetCompatibleFontSize(&image.Canvas(), 10);
  EXPECT_EQ(image.Canvas().Font().Height(), -150);
}

TEST(WpWinCtrOpsTest, ExtendedTableStoresBorderSpacingInPointsAndItsColour)
{
  // The spacing is divided by 20, rounded and held within a byte: 110 / 20 = 5.5 becomes 6, 5099 /
  // 20 = 254.95 becomes 255, 6000 / 20 = 300 is cut to 255, and -40 is raised to 0.
  struct Case {
    int spacing;
    uint8_t stored;
  } cases[] = {{0, 0}, {100, 5}, {110, 6}, {5099, 255}, {6000, 255}, {-40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    // A fresh control for each case, so that the first paragraph is a cell of this case's table
    // and the count below finds its 2 x 3 cells alone.
    EditorHarness h;
    TWPRTFTextInput& e = h.Engine();
    h.Edit().SetAsString("");
    h.Edit().CreateExtTable(2, 3, nullptr, true, c.spacing, 0, 4);
    TParagraph* cell = e.FirstPar();
    ASSERT_TRUE(WPIsCell(cell));
    int cells = 0;
    for (TParagraph* p = cell; p; p = p->Next)
      cells += WPIsCell(p) ? 1 : 0;
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(cell->Border.Spacing, c.stored);
    EXPECT_EQ(cell->Border.Colors[0], 4);
    EXPECT_EQ(cell->Border.Colors[3], 4);
  }
}

TEST(WpWinCtrOpsTest, UndoStackSharedBetweenTwoControls)
{
  // Declared before both harnesses and so destroyed after them; the controls use the stack without
  // owning it.
  TWPUndoStack stack(nullptr);
  // The first control ends before the second: its harness starts last.
  EditorHarness second;
  auto first = std::make_unique<EditorHarness>();
  first->Edit().SetUndoStack(&stack);
  second.Edit().SetUndoStack(&stack);
  // Redo has to be switched on in the second engine's options, since the test calls it below.
  second.Engine().EditOptions.Include(wpActivateRedo);
  EXPECT_EQ(first->Edit().GetUndoStack(), &stack);

  // Typed as a program does: two harnesses share the keyboard.
  first->Edit().InputText("ab");
  second.Edit().InputText("xy");
  ASSERT_GT(stack.UndoCount(), 0);
  // The control's Undo takes back its own typing through the shared stack.
  second.Edit().Undo();
  second.pump();
  EXPECT_EQ(second.text(), "");
  second.Edit().Redo();
  second.pump();
  EXPECT_EQ(second.text(), "xy");

  // A control that leaves takes its records with it; the other one goes on.
  const int before = stack.UndoCount();
  first.reset();
  EXPECT_LT(stack.UndoCount(), before);
  // The second control must still be able to record and undo after the first has gone: only the
  // "z" is taken back, and "xy" stays.
  second.Edit().InputText("z");
  second.Edit().Undo();
  second.pump();
  EXPECT_EQ(second.text(), "xy");

  // Back on its own stack.
  second.Edit().SetUndoStack(nullptr);
  // A null stack doesn't leave the control without undo but gives it another stack. Its records
  // leave the shared one, which is then empty because the first control's went before.
  EXPECT_NE(second.Edit().GetUndoStack(), &stack);
  EXPECT_EQ(stack.UndoCount(), 0);
}

TEST(WpWinCtrOpsTest, SuspendedUndoKeepsNothingAndClearingEmptiesTheStack)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPUndoStack* stack = edit.GetUndoStack();
  edit.InputText("a");
  ASSERT_GT(stack->UndoCount(), 0);
  edit.ClearUNDOBuffer();
  EXPECT_EQ(stack->UndoCount(), 0);

  edit.SuspendUndo(true);
  // Counted after the call that suspends, so that whatever this call itself does to the stack does
  // not enter the comparison.
  const int suspended = stack->UndoCount();
  edit.InputText("bc");
  EXPECT_EQ(stack->UndoCount(), suspended);
  edit.SuspendUndo(false);
  edit.InputText("d");
  EXPECT_GT(stack->UndoCount(), suspended);
}

TEST(WpWinCtrOpsTest, FontsGoBetweenTheControlFontAndTheCurrentAttribute)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  TFont font;
  font.SetName("Courier New");
  font.SetSize(14);
  font.SetStyle(fsBold | fsUnderline);
  edit.ApplyFont(&font);
  // The attribute holds a font number, not a name; GetFontName turns it back into the name.
  EXPECT_EQ(std::string(edit.GetFontName(e.ActAttr.Font)), "Courier New");
  EXPECT_EQ(e.ActAttr.Size, 14);
  EXPECT_TRUE(e.ActAttr.Style.Contains(afsBold));
  EXPECT_TRUE(e.ActAttr.Style.Contains(afsUnderline));
  EXPECT_FALSE(e.ActAttr.Style.Contains(afsItalic));

  // A blank name and size 0 leave the attribute's font and size.
  TFont blank;
  blank.SetName(" ");
  blank.SetHeight(0);
  edit.ApplyFont(&blank);
  EXPECT_EQ(std::string(edit.GetFontName(e.ActAttr.Font)), "Courier New");
  EXPECT_EQ(e.ActAttr.Size, 14);
  // The style has no "leave as it is" value: a font without styles takes bold away, although name
  // and size were kept.
  EXPECT_FALSE(e.ActAttr.Style.Contains(afsBold));

  // Applied again because the blank font removed bold, which is expected in the control's font
  // below.
  edit.ApplyFont(&font);
  TFont* shown = edit.UpdateFontValues();
  // The result is the control's own font object, brought up to date, and not a new one for the
  // caller to free.
  EXPECT_EQ(shown, edit.Font());
  EXPECT_EQ(std::string(shown->Name()), "Courier New");
  EXPECT_EQ(shown->Size(), 14);
  EXPECT_TRUE(shown->Style() & fsBold);

  EXPECT_EQ(edit.GetFontNr("Courier New"), e.ActAttr.Font);
  // Numbers outside the font table give an empty name instead of an error.
  EXPECT_EQ(std::string(edit.GetFontName(-1)), "");
  EXPECT_EQ(std::string(edit.GetFontName(255)), "");
}

TEST(WpWinCtrOpsTest, PageOnCanvasGoesThroughThePrinterEngineAndKeepsTheMapMode)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetName("Editor1");
  edit.SetAsString(Lines(5));
  edit.Refresh();
  TBitmap image;
  image.SetSize(300, 400);
  // The map mode is checked beforehand, as the same check after printing means something only if
  // it started as MM_TEXT.
  ASSERT_EQ(image.Canvas().MapMode(), MM_TEXT);
  const TWPPrintPageModes modes{ppmUseBorders, ppmStretchWidth};
  ASSERT_TRUE(edit.PrintPageOnCanvas(&image.Canvas(), Rect(0, 0, 300, 400), 0, modes, 0));
  EXPECT_EQ(image.Canvas().MapMode(), MM_TEXT);
  const TWPPrinterEngine& printer = *edit.PrintEngine();
  EXPECT_EQ(printer.Text, edit.Memo());
  EXPECT_EQ(std::string(printer.ControlName), "Editor1");
  EXPECT_GT(edit.PageOnCanvasZoom, 0);
  // The control's fields are copies of the printer engine's results and must agree with them after
  // the call.
  EXPECT_EQ(edit.PageOnCanvasZoom, printer.PageOnCanvasZoom);
  EXPECT_EQ(edit.PageOnCanvasTextWidth, printer.PageOnCanvasTextWidth);
  EXPECT_EQ(edit.PageOnCanvasTextHeight, printer.PageOnCanvasTextHeight);
}

// Print hands the control's events, text and name to the printer engine; a first page of 0 is 1;
// the fixed-1440 mode prints page by page as well.
TEST(WpWinCtrOpsTest, PrintForwardsToThePrinterEngine)
{
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter office;
  office.Name = "Office";
  backend->AddPrinter(office);
  backend->SetDefaultPrinter("Office");
  // Taken before the backend is moved into the guard, which owns it from then on. The pointer is
  // good for as long as the guard lives.
  TRecordingPrinterBackend* recorder = backend.get();
  test::TTestPrinterBackend guard(std::move(backend));

  // Created after the guard, so the control is destroyed before the printer context closes.
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetName("Editor1");
  edit.SetAsString("{\\rtf1\\ansi Page 1\\page Page 2\\page Page 3\\par}");
  h.pump();
  std::vector<int> printed;
  // The header event reports the page number, so the list shows which pages were printed and in
  // which order.
  edit.PrintHeader = [&](TObject*, TCanvas*, int, int, int, int, int page, int) { printed.push_back(page); };

  edit.PrintPages(0, 2);
  EXPECT_EQ(printed, (std::vector<int>{1, 2}));
  EXPECT_EQ(edit.PrintEngine()->Text, edit.Memo());
  EXPECT_EQ(std::string(edit.PrintEngine()->ControlName), "Editor1");

  printed.clear();
  edit.Print();
  EXPECT_EQ(printed, (std::vector<int>{1, 2, 3}));

  edit.SetScreenResMode(rm1440);
  edit.Print();
  // One job each for PrintPages and the two Print calls. The last is the one in the fixed mode,
  // and it must hold all three pages and be ended properly.
  ASSERT_EQ(recorder->Jobs().size(), 3u);
  EXPECT_EQ(recorder->Jobs().back().Pages.size(), 3u);
  EXPECT_TRUE(recorder->Jobs().back().Ended);
}

}  // namespace
}  // namespace ampwise::test
