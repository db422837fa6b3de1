// Keys and typed characters of the edit control, through the harness's key events, and the
// programmatic input interface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <string>

#include "EditorHarness.h"

namespace ampwise::test {
namespace {

// A paragraph break takes one flat position although the text holds "\r\n" for it: "one two" fills
// 0 to 6, 7 is the end of its line, and the end of the whole text is 18. The cursor and selection
// numbers in the rows below count this way.
const char TwoPars[] = "one two\r\nthree four";  // "three" starts at flat position 8
// A row of two cells ("a" at 0, "b" at 2) and the paragraph "after" (at 4).
const char TableDoc[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row"
    "\\pard after\\par}";

std::string ManyPars()
{
  std::string doc;
  for (int i = 0; i < 80; ++i)
    doc += "line " + std::to_string(i) + "\r\n";
  return doc + "end";
}

// These counters sit outside the rows because the handlers that raise them and the checks that
// read them are separate lambdas. Prepare zeroes the first three; PagedDownTo is written by the
// Page Up row itself before it is read.
int CtrlTabs = 0, ShiftTabs = 0, Words = 0, PagedDownTo = 0;

// One row of the table: Prepare brings the editor into the state before the key, Act sends the
// key, Expect compares the result. Rows fill the fields by position, so a new field belongs at the
// end, and a row that needs a late field has to spell out the ones before it.
struct KeyCase {
  const char* Name;
  std::string Doc;
  // The cursor is placed before a selection is made, so in rows with a selection the position
  // after the key follows from the selection and not from this number.
  int Cursor = 0;
  // Zero is a valid start, so only a negative SelStart means that no selection is made.
  int SelStart = -1, SelLength = 0;  // a selection made before the key
  // Add is applied before Remove, on top of the options the engine starts with. A row with both
  // sets empty therefore tests the defaults.
  TWPEditOptions Add, Remove;
  std::function<void(EditorHarness&)> Act;
  // The text is compared in every row, so a key that must not edit repeats Doc here.
  std::string Text;          // expected text
  int ExpCursor = -1;        // -1: not checked
  // With -1 the length below is not compared either. With an expected length of 0 the start is not
  // compared, only the length.
  int ExpSelStart = -1;      // -1: not checked
  int ExpSelLength = 0;
  // Runs last in Expect, for results other than text, cursor and selection, such as the clipboard
  // or an event count.
  std::function<void(EditorHarness&)> Check = nullptr;
  // Runs at the end of Prepare, after the counters are zeroed, so what it types or presses already
  // fires the counting handlers.
  std::function<void(EditorHarness&)> Before = nullptr;
};

// Loads the text first and then sets options, cursor and selection on it, so that each step works
// on the row's own document. The row's Before comes last and finds everything else in place.
void Prepare(EditorHarness& h, const KeyCase& c)
{
  TWPCustomRtfEdit& edit = h.Edit();
  TWPRTFTextInput& e = h.Engine();
  edit.SetAsString(c.Doc);
  e.EditOptions += c.Add;
  e.EditOptions -= c.Remove;
  e.SetCPPosition(c.Cursor);
  // Gives Up and Down a column to keep, taken from where the cursor now stands. From 10, two
  // characters into the second paragraph, Up is expected at 2, two characters into the first.
  e.DesiredX = e.GetXFromCP_Log(e.CPPar, e.CPLine, e.CPPosition);
  e.ShowCursor();
  if (c.SelStart >= 0)
    e.SetSelPosLen(c.SelStart, c.SelLength);
  // The counters outlive a row, so without this a second Tab row would start from the count of the
  // one before.
  CtrlTabs = ShiftTabs = Words = 0;
  edit.CtrlTabPressed = [](TObject*) { ++CtrlTabs; };
  edit.ShiftTabPressed = [](TObject*) { ++ShiftTabs; };
  // Adds 1 when CompletingWord is on during the event and 100 when it is off. An expected total of
  // 1 thus proves both that the event fired once and that the flag was set: two good calls give 2,
  // one call without the flag gives 100.
  edit.AfterCompleteWordEvent = [&edit](TObject*, char&) { Words += edit.CompletingWord ? 1 : 100; };
  h.pump();
  if (c.Before)
    c.Before(h);
}

// Compares the text always and the cursor and selection only where the row names them. All
// comparisons are non-fatal, so one run reports each difference of a row.
void Expect(EditorHarness& h, const KeyCase& c)
{
  EXPECT_EQ(h.text(), c.Text);
  if (c.ExpCursor >= 0) {
    EXPECT_EQ(h.cursor(), c.ExpCursor);
  }
  if (c.ExpSelStart >= 0) {
    EXPECT_EQ(h.selLength(), c.ExpSelLength);
    // An empty selection has no meaningful start. The Home row, for one, expects start 0 and
    // length 0 while its cursor is at 8.
    if (c.ExpSelLength > 0) {
      EXPECT_EQ(h.selStart(), c.ExpSelStart);
    }
  }
  if (c.Check)
    c.Check(h);
}

// Returns the action instead of sending the key, because the rows are built before any harness
// exists. The key and shift state are captured by value, as the closure is called long after this
// function has returned.
auto Key(uint16_t vk, TShiftState shift = TShiftState())
{
  return [vk, shift](EditorHarness& h) { h.key(vk, shift); };
}
// Serves both as the action of a row and as its Before step, for instance to type the "X" that an
// undo row then takes back. The closure owns its copy of the text.
auto Type(std::string text)
{
  return [text](EditorHarness& h) { h.type(text); };
}
// Meant for Before: the text is loaded and the cursor placed while the engine can still be written
// to, and only the key itself meets the read-only state.
auto ReadOnly(bool value)
{
  return [value](EditorHarness& h) { h.Engine().ReadOnly = value; };
}
// Paragraphs are numbered from 0, so after Ctrl+Enter inside the first paragraph the new page
// belongs to number 1. A missing paragraph gives false, which fails the expectation instead of
// dereferencing null.
bool NewPageAt(EditorHarness& h, int par)
{
  TParagraph* p = h.Engine().ParagraphByNumber(par, false);
  return p && p->Prop.Contains(paprNewPage);
}

// Named as sets so that they can be passed to Key directly; rows with two modifiers join one of
// them with a further flag, as in Ctrl | ssShift.
const TShiftState Shift = ssShift, Ctrl = ssCtrl, Alt = ssAlt;

// Every row of the key-down table and of the character table.
std::vector<KeyCase> KeyCases()
{
  // The empty set stands in the Add and Remove places of rows that leave the options alone.
  const TWPEditOptions none;
  return {
      // Backspace
      {"Backspace refused by Changing", TwoPars, 3, -1, 0, none, none, Key(VK_BACK), TwoPars, 3, -1, 0, nullptr,
       ReadOnly(true)},
      {"Backspace deletes the character before the cursor", TwoPars, 3, -1, 0, none, none, Key(VK_BACK),
       "on two\r\nthree four", 2},
      {"Ctrl+Backspace deletes the word left", TwoPars, 7, -1, 0, none, none, Key(VK_BACK, Ctrl),
       "one \r\nthree four", 4},
      {"Ctrl+Backspace at a paragraph start deletes across the break", TwoPars, 8, -1, 0, none, none,
       Key(VK_BACK, Ctrl), "one twothree four", 7},
      {"Alt+Backspace undoes with wpActivateUndoHotkey", TwoPars, 3, -1, 0, none, none, Key(VK_BACK, Alt), TwoPars,
       -1, -1, 0, nullptr, Type("X")},
      {"Alt+Backspace without wpActivateUndoHotkey deletes a character", TwoPars, 3, -1, 0, none,
       {wpActivateUndoHotkey}, Key(VK_BACK, Alt), "on two\r\nthree four"},
      {"Alt+Shift+Backspace redoes with wpActivateRedoHotkey", TwoPars, 3, -1, 0,
       {wpActivateRedo, wpActivateRedoHotkey}, none, Key(VK_BACK, Alt | ssShift), "oneX two\r\nthree four", -1, -1,
       0, nullptr, [](EditorHarness& h) {
         // Redo needs something undone: the X is typed and taken back here, so the key under test
         // has to bring back "oneX two". Undo itself works because wpActivateUndoHotkey is among
         // the default options.
         h.type("X");
         h.key(VK_BACK, Alt);
       }},
      // Tab
      {"Tab types a tab", TwoPars, 3, -1, 0, none, none, Key(VK_TAB), "one\t two\r\nthree four", 4},
      {"Shift+Tab fires ShiftTabPressed", TwoPars, 3, -1, 0, none, none, Key(VK_TAB, Shift), TwoPars, 3, -1, 0,
       [](EditorHarness&) { EXPECT_EQ(ShiftTabs, 1); }},
      {"Ctrl+Tab fires CtrlTabPressed", TwoPars, 3, -1, 0, none, none, Key(VK_TAB, Ctrl), TwoPars, 3, -1, 0,
       [](EditorHarness&) { EXPECT_EQ(CtrlTabs, 1); }},
      {"Tab does nothing outside a table with wpNoEditOutsideTable", TwoPars, 3, -1, 0, {wpNoEditOutsideTable}, none,
       Key(VK_TAB), TwoPars, 3},
      {"Tab in a cell moves to the next cell", TableDoc, 0, -1, 0, none, none, Key(VK_TAB), "a\r\nb\r\nafter\r\n", 2},
      {"Shift+Tab in a cell moves to the previous cell", TableDoc, 3, -1, 0, none, none, Key(VK_TAB, Shift),
       "a\r\nb\r\nafter\r\n", 0},
      {"Ctrl+Tab in a cell types a tab", TableDoc, 1, -1, 0, none, none, Key(VK_TAB, Ctrl), "a\t\r\nb\r\nafter\r\n", 2},
      // Enter
      {"Enter types a paragraph break", TwoPars, 3, -1, 0, none, none, Key(VK_RETURN), "one\r\n two\r\nthree four",
       4},
      {"Shift+Enter types a line break", TwoPars, 3, -1, 0, none, none, Key(VK_RETURN, Shift),
       "one\n two\r\nthree four", 4},
      {"Ctrl+Enter types a page break", TwoPars, 3, -1, 0, none, none, Key(VK_RETURN, Ctrl),
       "one\r\n two\r\nthree four", 4, -1, 0, [](EditorHarness& h) { EXPECT_TRUE(NewPageAt(h, 1)); }},
      {"Enter does nothing outside a table with wpNoEditOutsideTable", TwoPars, 3, -1, 0, {wpNoEditOutsideTable},
       none, Key(VK_RETURN), TwoPars, 3},
      // Page Up and Page Down
      {"Ctrl+Page Down scrolls without moving the cursor", ManyPars(), 0, -1, 0, none, none, Key(VK_NEXT, Ctrl),
       ManyPars(), 0, -1, 0, [](EditorHarness& h) { EXPECT_GT(h.topOffset(), 0); }},
      {"Page Down moves the cursor a page", ManyPars(), 0, -1, 0, none, none, Key(VK_NEXT), ManyPars(), -1, -1, 0,
       [](EditorHarness& h) { EXPECT_GT(h.cursor(), 20); }},
      {"Ctrl+Page Up scrolls back without moving the cursor", ManyPars(), 0, -1, 0, none, none, Key(VK_PRIOR, Ctrl),
       ManyPars(), 0, -1, 0, [](EditorHarness& h) { EXPECT_EQ(h.topOffset(), 0); },
       [](EditorHarness& h) {
         // Scrolls down first, since at the top of the text a key that did nothing would also
         // leave the offset at 0.
         h.key(VK_NEXT, Ctrl);
         // A failing ASSERT in a lambda leaves only the lambda. The row goes on to its key and its
         // checks, but the failure stays recorded.
         ASSERT_GT(h.topOffset(), 0);
       }},
      {"Page Up moves the cursor back a page", ManyPars(), 0, -1, 0, none, none, Key(VK_PRIOR), ManyPars(), -1, -1, 0,
       [](EditorHarness& h) { EXPECT_LT(h.cursor(), PagedDownTo); },
       [](EditorHarness& h) {
         // Two pages down leave room for a full page up. The position reached is kept, and the
         // check asks only for a smaller one, because the size of a page depends on the layout.
         h.key(VK_NEXT);
         h.key(VK_NEXT);
         PagedDownTo = h.cursor();
       }},
      // End and Home
      {"End drops the selection and goes to the line end", TwoPars, 0, 0, 2, none, none, Key(VK_END), TwoPars, 7, 0,
       0},
      {"Ctrl+End goes to the end of the text", TwoPars, 0, -1, 0, none, none, Key(VK_END, Ctrl), TwoPars, 18},
      {"Shift+End selects to the line end", TwoPars, 4, -1, 0, none, none, Key(VK_END, Shift), TwoPars, 7, 4, 3},
      {"Home goes to the line start", TwoPars, 12, -1, 0, none, none, Key(VK_HOME), TwoPars, 8, 0, 0},
      {"Ctrl+Home goes to the start of the text", TwoPars, 12, -1, 0, none, none, Key(VK_HOME, Ctrl), TwoPars, 0},
      {"Shift+Home selects to the line start", TwoPars, 12, -1, 0, none, none, Key(VK_HOME, Shift), TwoPars, 8, 8,
       4},
      // Left and Right
      {"Left moves one character and drops the selection", TwoPars, 0, 4, 3, none, none, Key(VK_LEFT), TwoPars, 6, 0,
       0},
      {"Ctrl+Left moves one word", TwoPars, 7, -1, 0, none, none, Key(VK_LEFT, Ctrl), TwoPars, 4},
      {"Shift+Left extends the selection", TwoPars, 7, -1, 0, none, none, Key(VK_LEFT, Shift), TwoPars, 6, 6, 1},
      {"Right moves one character", TwoPars, 3, -1, 0, none, none, Key(VK_RIGHT), TwoPars, 4},
      {"Ctrl+Right moves one word", TwoPars, 0, -1, 0, none, none, Key(VK_RIGHT, Ctrl), TwoPars, 4},
      {"Shift+Right extends the selection", TwoPars, 0, -1, 0, none, none, Key(VK_RIGHT, Shift), TwoPars, 1, 0, 1},
      // Up and Down
      {"Up moves a line up", TwoPars, 10, -1, 0, none, none, Key(VK_UP), TwoPars, 2},
      {"Shift+Up on the first line selects to the start", TwoPars, 3, -1, 0, none, none, Key(VK_UP, Shift), TwoPars,
       0, 0, 3},
      {"Down moves a line down", TwoPars, 0, -1, 0, none, none, Key(VK_DOWN), TwoPars, 8},
      {"Shift+Down on the last line selects to the end", TwoPars, 10, -1, 0, none, none, Key(VK_DOWN, Shift),
       TwoPars, 18, 10, 8},
      // Insert
      {"Insert toggles insert mode", TwoPars, 0, -1, 0, none, none, Key(VK_INSERT), TwoPars, 0, -1, 0,
       [](EditorHarness& h) { EXPECT_FALSE(h.Engine().Inserting); }},
      {"Insert keeps insert mode with wpAlwaysInsert", TwoPars, 0, -1, 0, {wpAlwaysInsert}, none, Key(VK_INSERT),
       TwoPars, 0, -1, 0, [](EditorHarness& h) { EXPECT_TRUE(h.Engine().Inserting); }},
      {"Ctrl+Insert copies", TwoPars, 0, 4, 3, none, none, Key(VK_INSERT, Ctrl), TwoPars, -1, 4, 3,
       [](EditorHarness& h) { EXPECT_EQ(h.clipboardText(), "two"); }},
      {"Shift+Insert pastes", TwoPars, 0, -1, 0, none, none, Key(VK_INSERT, Shift), "zip one two\r\nthree four", 4,
       -1, 0, nullptr, [](EditorHarness& h) { h.ClipboardDouble().SetAsText("zip"); }},
      // Delete
      {"Delete deletes the character at the cursor", TwoPars, 3, -1, 0, none, none, Key(VK_DELETE),
       "onetwo\r\nthree four", 3},
      {"Ctrl+Delete deletes the word right", TwoPars, 0, -1, 0, none, none, Key(VK_DELETE, Ctrl),
       "two\r\nthree four", 0},
      {"Shift+Delete cuts the selection", TwoPars, 0, 4, 3, none, none, Key(VK_DELETE, Shift), "one \r\nthree four",
       4, -1, 0, [](EditorHarness& h) { EXPECT_EQ(h.clipboardText(), "two"); }},
      {"Delete refused by Changing", TwoPars, 3, -1, 0, none, none, Key(VK_DELETE), TwoPars, 3, -1, 0, nullptr,
       ReadOnly(true)},
      {"Delete does nothing outside a table with wpNoEditOutsideTable", TwoPars, 3, -1, 0, {wpNoEditOutsideTable},
       none, Key(VK_DELETE), TwoPars, 3},
      // Ctrl+minus
      {"Ctrl+minus sets a hyphenation point with wpUseHyphenation", TwoPars, 9, -1, 0, {wpUseHyphenation}, none,
       Key(VK_OEM_MINUS, Ctrl), TwoPars, 9, -1, 0,
       [](EditorHarness& h) {
         // Cursor 9 is one character into "three", which starts at 8, so the mark is expected on
         // index 1, the "h". The point is a style on that character and not a character of its
         // own, which is why the row expects unchanged text.
         TLine* line = h.Engine().ParagraphByNumber(1, false)->FirstLine;
         EXPECT_TRUE(line->Attrs[1].Style.Contains(afsHyphen));
       }},
      {"Ctrl+minus does nothing without wpUseHyphenation", TwoPars, 9, -1, 0, none, none, Key(VK_OEM_MINUS, Ctrl),
       TwoPars, 9, -1, 0,
       [](EditorHarness& h) {
         // Looks at the same character as the row above, so the two rows differ only in the
         // option.
         TLine* line = h.Engine().ParagraphByNumber(1, false)->FirstLine;
         EXPECT_FALSE(line->Attrs[1].Style.Contains(afsHyphen));
       }},
      // Characters
      {"Ctrl+A selects the whole text", TwoPars, 3, -1, 0, none, none, Key('A', Ctrl), TwoPars, -1, 0, 18},
      {"Ctrl+Shift+A does nothing", TwoPars, 3, -1, 0, none, none, Key('A', Ctrl | ssShift), TwoPars, 3, 0, 0},
      {"Ctrl+C copies", TwoPars, 0, 0, 3, none, none, Key('C', Ctrl), TwoPars, -1, 0, 3,
       [](EditorHarness& h) { EXPECT_EQ(h.clipboardText(), "one"); }},
      {"Ctrl+V pastes", TwoPars, 8, -1, 0, none, none, Key('V', Ctrl), "one two\r\nzip three four", 12, -1, 0, nullptr,
       [](EditorHarness& h) { h.ClipboardDouble().SetAsText("zip"); }},
      {"Ctrl+X cuts", TwoPars, 0, 0, 4, none, none, Key('X', Ctrl), "two\r\nthree four", 0, -1, 0,
       [](EditorHarness& h) { EXPECT_EQ(h.clipboardText(), "one "); }},
      {"Ctrl+Z undoes with wpActivateUndoHotkey", TwoPars, 3, -1, 0, none, none, Key('Z', Ctrl), TwoPars, -1, -1, 0,
       nullptr, Type("X")},
      {"Ctrl+Z does nothing without wpActivateUndoHotkey", TwoPars, 3, -1, 0, none, {wpActivateUndoHotkey},
       Key('Z', Ctrl), "oneX two\r\nthree four", -1, -1, 0, nullptr, Type("X")},
      {"Ctrl+Y redoes with wpActivateRedoHotkey", TwoPars, 3, -1, 0, {wpActivateRedo, wpActivateRedoHotkey}, none,
       Key('Y', Ctrl), "oneX two\r\nthree four", -1, -1, 0, nullptr,
       [](EditorHarness& h) {
         // Typing and undoing leaves one step to redo; Ctrl+Y must restore the X.
         h.type("X");
         h.key('Z', Ctrl);
       }},
      {"Escape drops the selection", TwoPars, 0, 0, 3, none, none, Key(VK_ESCAPE), TwoPars, -1, 0, 0},
      {"Other control characters are ignored", TwoPars, 3, -1, 0, none, none, Key('B', Ctrl), TwoPars, 3},
      {"A character is typed", TwoPars, 3, -1, 0, none, none, Type("x"), "onex two\r\nthree four", 4},
      {"A typed character replaces the selection", TwoPars, 0, 0, 3, none, none, Type("x"), "x two\r\nthree four",
       1},
      {"A typed character does nothing outside a table with wpNoEditOutsideTable", TwoPars, 3, -1, 0,
       {wpNoEditOutsideTable}, none, Type("x"), TwoPars, 3},
      {"Backspace is not blocked outside a table with wpNoEditOutsideTable", TwoPars, 3, -1, 0,
       {wpNoEditOutsideTable}, none, Key(VK_BACK), "on two\r\nthree four", 2},
      {"A typed delimiter completes the word first", TwoPars, 3, -1, 0, none, none, Type(" "),
       "one  two\r\nthree four", 4, -1, 0,
       [](EditorHarness& h) {
         // A total of 1 means one event, fired while CompletingWord was on; the handler set in
         // Prepare would have added 100 otherwise.
         EXPECT_EQ(Words, 1);
         // The flag covers only the event. It has to be off again once the delimiter has been
         // typed.
         EXPECT_FALSE(h.Edit().CompletingWord);
       }},
  };
}

// Every row gets a harness of its own, so text, options, read-only state and undo steps cannot
// leak into the next one. The trace puts the row's name into each failure message, which is the
// only way to tell the rows apart there.
TEST(WpWinCtrKeysTest, EveryKeyOfBothTables)
{
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.Name);
    EditorHarness h;
    Prepare(h, c);
    c.Act(h);
    Expect(h, c);
  }
}

// The same keys as Qt delivers them from a keyboard; Shift+Enter needs the Shift key's state.
TEST(WpWinCtrKeysTest, RealQtKeyEvents)
{
  // Smaller than KeyCase: these rows need no options, selection or extra checks, as they test only
  // that Qt's events arrive as the right keys.
  struct QtCase {
    const char* Name;
    int Cursor;
    Qt::Key QtKey;
    Qt::KeyboardModifiers Modifiers;
    std::string Text;
    int ExpCursor;
  };
  // For Ctrl+Enter only the text and cursor are compared here, and they would be the same for a
  // plain Enter; the new page itself is checked in the key table. Ctrl+A is recognised by its
  // cursor, which ends behind the selected text at 18.
  const QtCase cases[] = {
      {"Backspace", 3, Qt::Key_Backspace, Qt::NoModifier, "on two\r\nthree four", 2},
      {"Ctrl+Backspace", 7, Qt::Key_Backspace, Qt::ControlModifier, "one \r\nthree four", 4},
      {"Delete", 3, Qt::Key_Delete, Qt::NoModifier, "onetwo\r\nthree four", 3},
      {"Ctrl+Delete", 0, Qt::Key_Delete, Qt::ControlModifier, "two\r\nthree four", 0},
      {"Tab", 3, Qt::Key_Tab, Qt::NoModifier, "one\t two\r\nthree four", 4},
      {"Enter", 3, Qt::Key_Return, Qt::NoModifier, "one\r\n two\r\nthree four", 4},
      {"Shift+Enter", 3, Qt::Key_Return, Qt::ShiftModifier, "one\n two\r\nthree four", 4},
      {"Ctrl+Enter", 3, Qt::Key_Return, Qt::ControlModifier, "one\r\n two\r\nthree four", 4},
      {"End", 0, Qt::Key_End, Qt::NoModifier, TwoPars, 7},
      {"Ctrl+End", 0, Qt::Key_End, Qt::ControlModifier, TwoPars, 18},
      {"Home", 12, Qt::Key_Home, Qt::NoModifier, TwoPars, 8},
      {"Ctrl+Home", 12, Qt::Key_Home, Qt::ControlModifier, TwoPars, 0},
      {"Left", 3, Qt::Key_Left, Qt::NoModifier, TwoPars, 2},
      {"Ctrl+Right", 0, Qt::Key_Right, Qt::ControlModifier, TwoPars, 4},
      {"Up", 10, Qt::Key_Up, Qt::NoModifier, TwoPars, 2},
      {"Down", 0, Qt::Key_Down, Qt::NoModifier, TwoPars, 8},
      {"Ctrl+A", 3, Qt::Key_A, Qt::ControlModifier, TwoPars, 18},
      {"Letter", 3, Qt::Key_X, Qt::NoModifier, "onex two\r\nthree four", 4},
  };
  for (const QtCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EditorHarness h;
    h.Edit().SetAsString(TwoPars);
    TWPRTFTextInput& e = h.Engine();
    e.SetCPPosition(c.Cursor);
    // Needed by the Up and Down rows, which would otherwise have no column set from this cursor.
    e.DesiredX = e.GetXFromCP_Log(e.CPPar, e.CPLine, e.CPPosition);
    h.pump();
    // The modifiers given to keyClick travel only inside the Qt event. The harness keeps a key
    // state of its own, so Shift is set there as well before the event is sent.
    h.InputState().SetKeyState(VK_SHIFT, (c.Modifiers & Qt::ShiftModifier) ? KeyDownBit : 0);
    // Sends a press and a release to the widget itself, so the path from the Qt event to the
    // control's key handling is covered too. Key_X without Shift produces the lower-case "x" that
    // the last row expects.
    QTest::keyClick(h.Edit().Widget(), c.QtKey, c.Modifiers);
    // Shift goes up again before the pump, so anything handled from the queue does not see it
    // held.
    h.InputState().SetKeyState(VK_SHIFT, 0);
    h.pump();
    EXPECT_EQ(h.text(), c.Text);
    EXPECT_EQ(h.cursor(), c.ExpCursor);
  }
}

TEST(WpWinCtrKeysTest, KeysDoNothingWhileGloballyDisabledOrUnfocused)
{
  EditorHarness h;
  h.Edit().SetAsString(TwoPars);
  h.Engine().SetCPPosition(3);
  // A global flag, not a property of this editor. It is cleared again before the first check,
  // because left on it would reach the tests that run after this one.
  WP_Global_Disable = true;
  h.type("x");
  // One typed character and one editing key, as the two take different routes into the control.
  h.key(VK_BACK);
  WP_Global_Disable = false;
  EXPECT_EQ(h.text(), TwoPars);

  // KeyDown takes the key by reference and may change it, so it needs a variable.
  uint16_t key = VK_BACK;
  // A hidden control cannot hold the focus. The key is then handed straight to KeyDown, so it is
  // the control that has to refuse it and not the delivery of events.
  h.Edit().SetVisible(false);
  h.Edit().KeyDown(key, TShiftState());
  EXPECT_EQ(h.text(), TwoPars);
}

TEST(WpWinCtrKeysTest, MenuKeyOpensTheWordMenuAtTheCursor)
{
  EditorHarness h;
  h.Edit().SetAsString(TwoPars);
  // Position 5 is inside "two", which starts at 4 and is 3 long; the handler must get the bounds
  // of the whole word and not the cursor.
  h.Engine().SetCPPosition(5);
  std::string word;
  std::vector<std::pair<int, int>> points;
  // Checks on each call that the menu is asked for as a right click on the word, and keeps the
  // points so that the scrolled call can be compared with the first.
  h.Edit().OnMouseDownRight = [&](TObject*, TMouseButton button, TShiftState, int x, int y, int pos, int len,
                                  AnsiString& text, TAttr&) {
    EXPECT_EQ(button, mbRight);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(len, 3);
    word = text;
    points.emplace_back(x, y);
  };
  uint16_t key = 93;
  h.Edit().KeyDown(key, TShiftState());
  EXPECT_EQ(word, "two");
  // Zero means that the key was used up. The variable has to be set again before each further
  // call.
  EXPECT_EQ(key, 0);
  // The point is the caret's in the window: scrolled right and down, the menu moves left and up
  // by the scrolled amounts (layout units), and stays at the caret.
  ASSERT_EQ(points.size(), 1u);
  // The cursor is inside the line, so its x must be above 0; this also rules out a point that was
  // never filled in.
  EXPECT_GT(points[0].first, 0);
  // The offsets are set directly, with no real scrolling, so the second point can differ from the
  // first only through them.
  h.Engine().LeftOffset = 30;
  h.Engine().TopOffset = 20;
  key = 93;
  h.Edit().KeyDown(key, TShiftState());
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].first, points[0].first - 30);
  EXPECT_EQ(points[1].second, points[0].second - 20);
  h.Engine().LeftOffset = 0;
  h.Engine().TopOffset = 0;

  // With no handler there is no menu to open, and the key must stay as it was instead of being
  // swallowed.
  h.Edit().OnMouseDownRight = nullptr;
  key = 93;
  h.Edit().KeyDown(key, TShiftState());
  EXPECT_EQ(key, 93);
}

TEST(WpWinCtrKeysTest, DeleteRemovesTheSelectedObject)
{
  EditorHarness h;
  h.Edit().SetAsString(TwoPars);
  h.Engine().SetCPPosition(3);
  // The object goes to the text's list with the unique_ptr, so the test keeps only the number. A
  // result above 0 means that it was inserted.
  const int number = h.Edit().TextObjects()->Insert(std::make_unique<TWPOHorzLine>(nullptr));
  ASSERT_GT(number, 0);
  h.pump();
  h.Engine().SelectTextObject(h.Edit().TextObjects()->TextObjectGet(number));
  // Fatal on purpose: with no object selected, Delete would act on the character at the cursor and
  // the checks below would say nothing about objects.
  ASSERT_NE(h.Engine().SelectedTextObj, nullptr);
  h.key(VK_DELETE);
  // An inserted object takes a character of its own in the text, so equality with the original
  // text shows that its place went too.
  EXPECT_EQ(h.text(), TwoPars);
  // The entry must also leave the list; looking up its number then gives null.
  EXPECT_EQ(h.Edit().TextObjects()->TextObjectGet(number), nullptr);
}

// Ctrl+Delete removes the next word and the blanks on one side of it: one blank stays between
// the words around it. Ctrl+Backspace likewise with the word before.
TEST(WpWinCtrKeysTest, CtrlDeleteAndCtrlBackspaceLeaveOneBlank)
{
  // One starting cursor, the key pressed with Ctrl, and the whole text left afterwards.
  struct Case {
    int cursor;
    uint16_t key;
    const char* expected;
  };
  // In "one two three" the words start at 0, 4 and 8, with blanks at 3 and 7. Removing only "two"
  // would leave both blanks side by side, so one of them has to go with it from every starting
  // point. In the key table "one " keeps its blank, as no word follows there on the line.
  const Case cases[] = {
      {3, VK_DELETE, "one three"},  // after "one": the blank and "two"
      {4, VK_DELETE, "one three"},  // at "two": "two" and its blank
      {7, VK_DELETE, "one two"},    // after "two": the blank and "three"
      {7, VK_BACK, "one three"},    // after "two"
      {8, VK_BACK, "one three"},    // at "three": "two" and its blank
  };
  for (const Case& c : cases) {
    // Cursor 7 occurs with both keys, so the trace names the key as well.
    SCOPED_TRACE(std::to_string(c.cursor) + (c.key == VK_DELETE ? " Delete" : " Backspace"));
    EditorHarness h;
    h.Edit().SetAsString("one two three");
    h.pump();
    h.Engine().SetCPPosition(c.cursor);
    h.key(c.key, ssCtrl);
    EXPECT_EQ(h.text(), c.expected);
  }
}

// A selection made with Shift+Down and Shift+Right across rows whose cells differ (a merged cell
// in the last row) deletes with Delete exactly what GetSelText names.
TEST(WpWinCtrKeysTest, DeletingASelectionAcrossRowsRemovesWhatIsSelected)
{
  EditorHarness h(500, 300);
  h.Edit().SetAsString("{\\rtf1\\ansi Items\\par"
                       "\\trowd\\cellx1500\\cellx3500\\cellx5000\\intbl GC-100\\cell Garden chair\\cell 89.00\\cell\\row"
                       "\\trowd\\cellx1500\\cellx3500\\cellx5000\\intbl GT-200\\cell Garden table\\cell 149.00\\cell\\row"
                       "\\trowd\\cellx3500\\cellx5000\\intbl Total\\cell 238.00\\cell\\row"
                       "\\pard After\\par}");
  h.pump();
  TWPRTFTextInput& e = h.Engine();
  // Goes to the paragraph after "Items", the first cell of the first row. Paragraph, line and
  // position describe the cursor together, so all three are set.
  e.CPPar = e.FirstPar()->Next;
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
  // The first step reaches the second row and the next one the last row, whose first cell spans
  // two columns of the rows above. One step right must then take in "Total" as a whole.
  h.key(VK_DOWN, ssShift);
  h.key(VK_DOWN, ssShift);
  h.key(VK_RIGHT, ssShift);
  // Read before Delete, as it is the measure of what the key may remove.
  const std::string selected = h.Edit().GetSelText();
  EXPECT_NE(selected.find("GC-100"), std::string::npos) << selected;
  EXPECT_NE(selected.find("Total"), std::string::npos) << "the merged cell is selected whole: " << selected;
  h.key(VK_DELETE);
  const std::string left = h.text();
  // What was not selected stays.
  for (const char* kept : {"Items", "89.00", "149.00", "238.00", "After"})
    EXPECT_NE(left.find(kept), std::string::npos) << kept << " was not selected and went: " << left;
  // Cuts the selected text at its line breaks and checks that no piece is left. Runs of "\r\n" are
  // skipped together, so empty pieces never occur: "GC-100\r\nGT-200" gives the ranges 0 to 6 and
  // 8 to 14. For the last piece `to` is npos, and the next search from there ends the loop.
  for (size_t from = 0; (from = selected.find_first_not_of("\r\n", from)) != std::string::npos;) {
    const size_t to = selected.find_first_of("\r\n", from);
    const std::string piece = selected.substr(from, to == std::string::npos ? std::string::npos : to - from);
    EXPECT_EQ(left.find(piece), std::string::npos) << piece << " was selected and stays";
    from = to;
  }
}

// Typing never continues hidden text, programmatic input keeps it.
TEST(WpWinCtrKeysTest, HiddenCurrentAttribute)
{
  EditorHarness h;
  h.Edit().SetAsString("ab");
  h.Engine().SetCPPosition(2);
  // Both styles are forced onto the writing attribute, as if the cursor had just left hidden text
  // or an object.
  h.Engine().ActAttr.Style.Include(afsHidden);
  h.Engine().ActAttr.Style.Include(afsIsObject);
  h.type("c");
  TLine* line = h.Engine().FirstPar()->FirstLine;
  // Fatal, because the next line reads the attribute of the third character.
  ASSERT_EQ(line->Length, 3);
  EXPECT_FALSE(line->Attrs[2].Style.Contains(afsHidden));

  // Set once more, so that InputText starts from the same hidden state that typing did.
  h.Engine().ActAttr.Style.Include(afsHidden);
  h.Edit().InputText("d");
  // The line is fetched again after the edit instead of relying on the pointer from before it.
  line = h.Engine().FirstPar()->FirstLine;
  ASSERT_EQ(line->Length, 4);
  EXPECT_TRUE(line->Attrs[3].Style.Contains(afsHidden));
  // The mark for programmatic input must not outlast the call, or characters typed later would be
  // treated as programmatic too.
  EXPECT_FALSE(h.Engine().ProgrammaticInput);
}

// The link is stored as two runs in the line itself: the visible text with the link style, then
// the target with the hidden style. Neither run carries the style of the other.
TEST(WpWinCtrKeysTest, InputHyperlinkIsVisibleTextFollowedByItsHiddenTarget)
{
  EditorHarness h;
  h.Edit().SetAsString("see ");
  h.Engine().SetCPPosition(4);
  h.Edit().InputHyperlink("here", "http://x");
  h.pump();
  const TLine* line = h.Engine().FirstPar()->FirstLine;
  // "see " fills 0 to 3, "here" 4 to 7 and the target's eight characters 8 to 15. The assertion is
  // fatal because the loops below index the attributes by these ranges.
  ASSERT_EQ(std::string(line->Chars, line->Length), "see herehttp://x");
  for (int i = 4; i < 8; ++i) {
    EXPECT_TRUE(line->Attrs[i].Style.Contains(afsHyperLink)) << i;
    EXPECT_FALSE(line->Attrs[i].Style.Contains(afsHidden)) << i;
  }
  for (int i = 8; i < 16; ++i) {
    EXPECT_TRUE(line->Attrs[i].Style.Contains(afsHidden)) << i;
    EXPECT_FALSE(line->Attrs[i].Style.Contains(afsHyperLink)) << i;
  }
  // The writing attribute must be free of both styles, so that text entered after the link is
  // neither hidden nor part of it.
  EXPECT_FALSE(h.Engine().ActAttr.Style.Contains(afsHidden));
  EXPECT_FALSE(h.Engine().ActAttr.Style.Contains(afsHyperLink));
}

// The steps build on each other: each one starts from the text and cursor that the last one left,
// so a change in one expected text carries through to the ones below.
TEST(WpWinCtrKeysTest, ProgrammaticTextOperations)
{
  EditorHarness h;
  TWPCustomRtfEdit& edit = h.Edit();
  edit.SetAsString(TwoPars);
  h.Engine().SetCPPosition(3);
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };

  // A lone "\r" is enough for a paragraph break. The text before it, the break and the text after
  // it count as one change.
  edit.InputText("AB\rC");
  EXPECT_EQ(h.text(), "oneAB\r\nC two\r\nthree four");
  EXPECT_EQ(changes, 1);

  // Two breaks go in at the cursor behind "C": an empty paragraph appears, and " two" moves down
  // into the one after it.
  edit.InputLines(2);
  EXPECT_EQ(h.text(), "oneAB\r\nC\r\n\r\n two\r\nthree four");

  // Both insertions happen inside one update and the text is read only after its end. Q lands
  // behind "xy", so the cursor has to advance even while the update is open.
  edit.BeginUpdate();
  edit.InputString("xy");
  edit.InsertTextAtCP("Q", nullptr);
  edit.EndUpdate();
  h.pump();
  EXPECT_EQ(h.text(), "oneAB\r\nC\r\n\r\nxyQ two\r\nthree four");

  // The cursor stands behind "xyQ"; three back puts it before the "x", and deleting two characters
  // leaves the "Q".
  h.Engine().SetCPPosition(h.Engine().GetCPPosition() - 3);
  edit.DeleteTextAtCP(2);
  edit.Refresh();
  h.pump();
  EXPECT_EQ(h.text(), "oneAB\r\nC\r\n\r\nQ two\r\nthree four");

  // Empties the paragraph "Q two" but keeps the paragraph itself, so one more empty line stays
  // before "three four".
  edit.DeleteParagraphText();
  h.pump();
  EXPECT_EQ(h.text(), "oneAB\r\nC\r\n\r\n\r\nthree four");

  // Read-only holds for the programmatic interface as well as for keys.
  h.Engine().ReadOnly = true;
  edit.InputText("no");
  EXPECT_EQ(h.text(), "oneAB\r\nC\r\n\r\n\r\nthree four");
}

TEST(WpWinCtrKeysTest, DeleteMarkedCharacters)
{
  EditorHarness h;
  h.Edit().SetAsString("abc\r\ndef");
  TParagraph* first = h.Engine().FirstPar();
  // Marks the "b" of the first paragraph and, below, the "d" of the second. Marking alone removes
  // nothing.
  first->FirstLine->Attrs[1].Style.Include(afsDelete);
  first->Next->FirstLine->Attrs[0].Style.Include(afsDelete);
  // The cursor selects the paragraph that DeleteMarkedCharInPar works on, here the first.
  h.Engine().SetCPPosition(0);
  h.Edit().DeleteMarkedCharInPar();
  // Only what is marked for layout: laying out the second paragraph would drop its marked
  // character as well.
  h.Edit().RefreshExt(true);
  h.pump();
  EXPECT_EQ(h.text(), "ac\r\ndef");
  // Independent of the cursor, which is still in the first paragraph, while the remaining mark is
  // in the second.
  h.Edit().DeleteMarkedCharInAllPar();
  h.Edit().Refresh();
  h.pump();
  EXPECT_EQ(h.text(), "ac\r\nef");
}

// The writing attribute comes from the character before the cursor, without the styles typing
// must not continue.
TEST(WpWinCtrKeysTest, WritingAttributeAtTheCursor)
{
  EditorHarness h;
  h.Edit().SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 a{\\b b} c\\par}");
  TWPRTFTextInput& e = h.Engine();
  // Places the cursor, lets GetCharAttr work out the writing attribute and returns a copy, since
  // the next call overwrites ActAttr.
  auto at = [&](int position) {
    e.SetCPPosition(position);
    h.Edit().GetCharAttr();
    return e.ActAttr;
  };
  // The text is "ab c" with only the "b" bold. At 2 the bold "b" is before the cursor; at 1 it is
  // behind it, and the plain "a" decides.
  EXPECT_TRUE(at(2).Style.Contains(afsBold));
  EXPECT_FALSE(at(1).Style.Contains(afsBold));
  // After the blank before "c" the attribute of "c" counts.
  EXPECT_FALSE(at(3).Style.Contains(afsBold));

  TLine* line = e.FirstPar()->FirstLine;
  // The styles are put directly on the "a", the character that at(1) takes its attribute from.
  line->Attrs[0].Style.Include(afsMisSpelled);
  line->Attrs[0].Style.Include(afsAutomatic);
  EXPECT_FALSE(at(1).Style.Contains(afsMisSpelled));
  EXPECT_FALSE(at(1).Style.Contains(afsAutomatic));
}

// At the start of a wrapped line the character before the cursor ends the line above: a bold word
// broken across two lines goes on bold there. At a paragraph's start the character at the cursor
// counts.
TEST(WpWinCtrKeysTest, WritingAttributeAtTheStartOfAWrappedLine)
{
  EditorHarness h;
  TWPRTFTextInput& e = h.Engine();
  // A word too long for one line breaks where the line is full; a bold run of exactly that length
  // then ends the first line.
  h.Edit().SetAsString(("{\\rtf1\\ansi{\\b " + std::string(240, 'b') + "}\\par}").c_str());
  h.pump();
  // How many bold letters fill a line depends on font and width, so the number is measured and not
  // written down.
  const int full = e.FirstPar()->FirstLine->Length;
  ASSERT_GT(full, 0);
  // If all 240 letters fitted, nothing would have wrapped and the length would not be that of a
  // full line.
  ASSERT_LT(full, 240);
  h.Edit().SetAsString(
      ("{\\rtf1\\ansi{\\b " + std::string(static_cast<size_t>(full), 'b') + "}" + std::string(120, 'p') + "\\par}")
          .c_str());
  h.pump();
  TParagraph* par = e.FirstPar();
  TLine* second = par->FirstLine->Next;
  ASSERT_NE(second, nullptr);
  // Confirms that the wrap falls exactly where bold ends. With the plain start of the second line,
  // checked next, a bold result can only come from the line above.
  ASSERT_EQ(par->FirstLine->Length, full);
  ASSERT_FALSE(second->Attrs[0].Style.Contains(afsBold));

  // The line is set directly, because at a wrap one flat position could mean the end of the upper
  // line or the start of the lower one.
  e.CPPar = par;
  e.CPLine = second;
  e.CPPosition = 0;
  h.Edit().GetCharAttr();
  EXPECT_TRUE(e.ActAttr.Style.Contains(afsBold));

  // Here no character comes before the cursor, so the bold first letter of the paragraph has to
  // supply the attribute.
  e.CPLine = par->FirstLine;
  e.CPPosition = 0;
  h.Edit().GetCharAttr();
  EXPECT_TRUE(e.ActAttr.Style.Contains(afsBold));
}

}  // namespace
}  // namespace ampwise::test
