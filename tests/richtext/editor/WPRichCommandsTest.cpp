// The rich-text component's tool-bar dispatch, row by row through a recording tool bar, its list
// choices, the ruler's reports and the zoom steps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingToolCtrl.h"
#include "PrinterGuard.h"
#include "RichHarness.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Hooks.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "platform/gui/FindDialogs.h"
#include "platform/gui/InputQuery.h"
#include "platform/gui/Screen.h"
#include "platform/gui/ScriptedServices.h"
#include "richtext/editor/WPPrTab1.h"
#include "richtext/editor/WPRichAttr.h"

namespace ampwise::test {
namespace {

namespace fs = std::filesystem;

// An editor with the recording tool bar bound to it.
class Dispatch : public testing::Test {
protected:
  Dispatch() : Rich(H.Rich()), Bar(new TRecordingToolCtrl(&H.Form())) { Rich.SetToolBar(Bar); }

  // A text the user has not changed yet.
  void Load(const std::string& text)
  {
    Rich.SetAsString(text);
    Rich.SetModified(false);
    H.pump();
  }
  // The attribute of character `i` of the first paragraph's first line.
  const TAttr& AttrAt(int i) const { return Rich.FirstPar()->FirstLine->Attrs[i]; }
  // Works on the first line of the first paragraph only, and without a bounds check, so `i` must
  // stay below that line's length.
  bool HasStyle(int i, TOneWrtStyle style) const { return AttrAt(i).Style.Contains(style); }
  // The high byte of the group picks the tick word and the number picks the bit in it: for 0x300
  // and 11 this tests bit 11 (0x800) of `IconTicked(3)`. The shift is on a 32-bit value, so the
  // number must lie between 0 and 31.
  bool Ticked(int group, int number) const { return (Rich.IconTicked(group >> 8) & (1u << number)) != 0; }
  TParagraph* Par(int index) const
  {
    // Walks the `Next` links, so index 0 is the first paragraph. The result is null when the text
    // has too few paragraphs, and most callers dereference it at once.
    TParagraph* par = Rich.FirstPar();
    while (par && index-- > 0)
      par = par->Next;
    return par;
  }

  // Must stay the first member: members are initialised in declaration order, and both `Rich` and
  // `Bar` are set up from `H`.
  RichHarness H;
  TWPRichText& Rich;
  TRecordingToolCtrl* Bar;  // owned by the form
};

// ---------------------------------------------------------------------------------------------
// The machinery.

TEST_F(Dispatch, TableHasOneRowPerIconAndDirection)
{
  for (const TWPIconCommand& row : WPIconCommands()) {
    SCOPED_TRACE(testing::Message() << std::hex << row.Group << "/" << std::dec << row.Number << " " << row.Press);
    // Comparing addresses, not contents, also rules out duplicate keys: of two rows with the same
    // group, number and direction, the lookup could return only one, and the other would fail
    // here.
    EXPECT_EQ(WPFindIconCommand(row.Group, row.Number, row.Press), &row);
    EXPECT_GE(row.Group, 0x100u);
    EXPECT_LE(row.Group, 0xA00u);
    // Numbers start at 1 and end at 31 because each icon has one bit in a 32-bit tick word.
    EXPECT_GE(row.Number, 1u);
    EXPECT_LE(row.Number, 31u);
    EXPECT_NE(row.Run, nullptr);
    if (row.Group == 0x800) {
      EXPECT_TRUE(row.Press) << "a release of group 0x800 arrives as a press";
    }
  }
}

TEST_F(Dispatch, OutOfRangeIconsAndLockedOrHandledReportsDoNothing)
{
  Load("Hello world");
  Rich.SetSelPosLen(0, 5);
  H.pump();
  // Loading and selecting may already have reported ticks, so both records are emptied to make the
  // checks below speak only of the reports that follow.
  Bar->Ticks.clear();
  Bar->Enables.clear();
  struct Case {
    int group, number;
  };
  // Each pair breaks one limit: 0x1000 and -0x100 lie outside the groups 0x100 to 0xA00, and 0, 32
  // and -2 outside the numbers 1 to 31. The second half of each pair is otherwise a usable value.
  for (const Case& c : {Case{0x1000, 2}, Case{-0x100, 2}, Case{0x100, 0}, Case{0x100, 32}, Case{0x100, -2}}) {
    SCOPED_TRACE(testing::Message() << c.group << "/" << c.number);
    // An unchanged `wptIconSel` says only that nobody reset the report. Some commands that do run
    // leave it so too, which is why the ticks are checked as well.
    EXPECT_EQ(Bar->Press(c.group, c.number), wptIconSel);
  }
  EXPECT_TRUE(Bar->Ticks.empty());

  // The lock is a counter, so each increment needs its decrement. While it is above zero, icon
  // presses, list choices and edit-state events must all pass without effect; the checks after the
  // decrement need it back at its old value.
  ++Rich.ToolBarLockCount;
  EXPECT_EQ(Bar->Press(0x100, 2), wptIconSel);
  EXPECT_EQ(Bar->Choose(wptSize, "", 30), wptSize);
  Rich.DoEditStateEvent(&Rich, true, true);
  EXPECT_TRUE(Bar->Ticks.empty());
  EXPECT_TRUE(Bar->Enables.empty());
  EXPECT_FALSE(HasStyle(0, afsBold));
  EXPECT_FALSE(Rich.GetModified());
  --Rich.ToolBarLockCount;

  // A report already handled elsewhere.
  TWpSelNr none = wptNone;
  // The report comes in with the kind `wptNone`, the value that handled commands leave behind, so
  // the bold icon 0x100/2 must not act on it.
  Rich.OnToolBarIconSelection(Bar, none, "", 0x100, 2, 0);
  EXPECT_FALSE(HasStyle(0, afsBold));

  // An icon without a row is only ticked and unticked.
  EXPECT_EQ(Bar->Press(0xB00, 3), wptIconSel);
  EXPECT_TRUE(Ticked(0xB00, 3));
  EXPECT_EQ(Bar->Press(0xB00, 3), wptIconSel);
  EXPECT_FALSE(Ticked(0xB00, 3));
  EXPECT_FALSE(Rich.GetModified());
}

TEST_F(Dispatch, PoppingIconIsUntickedAlsoWhenTheCommandRaises)
{
  // Nothing links the environment to the editor here; constructing it is enough for the print icon
  // to reach its `OnPrint` handler.
  TZOZerizEnviroment environment(nullptr);
  environment.OnPrint = [](TObject*, TWPCustomRichText*) { throw Exception("no printer"); };
  Load("Text");
  // The exception travels through the dispatch to the caller, so the untick has to happen while
  // the stack unwinds and not only after a normal return.
  EXPECT_THROW(Bar->Press(0x500, 1), Exception);
  EXPECT_FALSE(Ticked(0x500, 1));
  // `Ticked` reads the editor's own bits, while this reads what the tool bar was last told. Both
  // must say the icon is up.
  EXPECT_EQ(*TRecordingToolCtrl::Last(Bar->Ticks, 0x500, 1), (TRecordingToolCtrl::Icon{0x500, 1, false}));

  TWPCustomRichText* printed = nullptr;
  environment.OnPrint = [&](TObject* sender, TWPCustomRichText* rich) {
    EXPECT_EQ(sender, &environment);
    printed = rich;
  };
  EXPECT_EQ(Bar->Press(0x500, 1), wptNone);
  EXPECT_EQ(printed, &Rich);
  EXPECT_FALSE(Ticked(0x500, 1));
}

// ---------------------------------------------------------------------------------------------
// Character styles: press adds, release removes; both reset the report and change the text.

TEST_F(Dispatch, StyleIconsAddOnPressAndRemoveOnRelease)
{
  struct Case {
    int number;
    TOneWrtStyle style;
  };
  for (const Case& c : {Case{2, afsBold}, Case{3, afsItalic}, Case{4, afsUnderline}, Case{5, afsHyperLink},
                        Case{6, afsStrikeOut}, Case{10, afsIsRTFCode}, Case{11, afsProtected}}) {
    SCOPED_TRACE(c.number);
    Load("Hello world");
    // Five characters from 0 cover indexes 0 to 4. Index 5 is the space, and index 6, the "w",
    // serves below as the character that must stay untouched.
    Rich.SetSelPosLen(0, 5);
    int changes = 0;
    // The handler holds a reference to a local of this loop pass, so it is cleared at the end of
    // the pass before `changes` goes out of scope.
    Rich.OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(Bar->Press(0x100, c.number), wptNone);
    EXPECT_TRUE(HasStyle(0, c.style));
    EXPECT_TRUE(HasStyle(4, c.style));
    EXPECT_FALSE(HasStyle(6, c.style));
    EXPECT_TRUE(Rich.GetModified());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Ticked(0x100, c.number));

    // The selection is set again so that the release acts on the same five characters whatever the
    // press did to the selection.
    Rich.SetSelPosLen(0, 5);
    EXPECT_EQ(Bar->Release(0x100, c.number), wptNone);
    EXPECT_FALSE(HasStyle(0, c.style)) << "protected text is freed while protection is ignored";
    EXPECT_FALSE(HasStyle(4, c.style));
    // Taking `afsProtected` off needs protection to be ignored for a moment. The flag must be down
    // again afterwards, or later edits could change protected text.
    EXPECT_FALSE(Rich.Memo()->IgnoreProtection);
    Rich.OnChange = nullptr;
  }
}

TEST_F(Dispatch, SuperAndSubscriptExcludeEachOther)
{
  Load("Hello world");
  Rich.SetSelPosLen(0, 5);
  // Subscript is set first so that the superscript press has something to displace.
  Bar->Press(0x100, 8);
  EXPECT_TRUE(HasStyle(0, afsSub));
  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Press(0x100, 7), wptNone);
  EXPECT_TRUE(HasStyle(0, afsSuper));
  EXPECT_FALSE(HasStyle(0, afsSub));
  // Only icon 7 was pressed, yet the bar must also be told that icon 8 is up, since its style has
  // just been removed.
  EXPECT_EQ(*TRecordingToolCtrl::Last(Bar->Ticks, 0x100, 8), (TRecordingToolCtrl::Icon{0x100, 8, false}));
  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Release(0x100, 7), wptNone);
  EXPECT_FALSE(HasStyle(0, afsSuper));

  Rich.SetSelPosLen(0, 5);
  Bar->Press(0x100, 8);
  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Release(0x100, 8), wptNone);
  EXPECT_FALSE(HasStyle(0, afsSub));
}

TEST_F(Dispatch, PlainIconRemovesEveryStyleAndHideIconAlternates)
{
  Load("{\\rtf1\\ansi \\b\\i\\ul Hello\\b0\\i0\\ulnone  world}");
  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Press(0x100, 1), wptNone);
  EXPECT_TRUE(AttrAt(0).Style.Empty());
  EXPECT_TRUE(AttrAt(4).Style.Empty());

  Rich.SetSelPosLen(6, 5);
  Bar->Press(0x100, 9);
  EXPECT_TRUE(HasStyle(6, afsHidden));
  Rich.SetSelPosLen(6, 5);
  // This is a second press, not a release: icon 9 takes the hidden style off again when pressed
  // over hidden text.
  Bar->Press(0x100, 9);
  EXPECT_FALSE(HasStyle(6, afsHidden));
  EXPECT_FALSE(HasStyle(10, afsHidden));
}

// ---------------------------------------------------------------------------------------------
// Read-only editors and the opening rule.

TEST_F(Dispatch, ReadOnlyEditorRefusesTextChangingIconsAndListChoices)
{
  Load("Hello world.\rSecond");
  Rich.SetReadOnly(true);
  int changes = 0;
  Rich.OnChange = [&](TObject*) { ++changes; };
  // The RTF form is compared because it also shows changed attributes and paragraph properties,
  // which the plain text would hide.
  const std::string before = H.rtf();

  Rich.SetSelPosLen(0, 5);
  // The refused style command still resets the report to `wptNone`, so the return value does not
  // tell whether the text was changed.
  EXPECT_EQ(Bar->Press(0x100, 2), wptNone);
  EXPECT_FALSE(HasStyle(0, afsBold));
  for (int number : {6, 7}) {
    SCOPED_TRACE(number);
    Bar->Press(0x900, number);
  }
  Rich.SetSelPosLen(0, 5);
  Bar->Press(0x300, 11);
  Bar->Press(0xA00, 2, "Name");
  Bar->Press(0x200, 4);
  Bar->Press(0x700, 1);
  EXPECT_EQ(H.rtf(), before);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(Rich.GetModified());
  EXPECT_FALSE(Ticked(0x300, 11)) << "a refused command still pops";

  // The error is reset first so that the code read below can only come from the list choice.
  Rich.SetLastError(ecOK);
  // A refused list choice gives its kind back unchanged, unlike the refused bold icon above, and
  // tells of the refusal through the last error.
  EXPECT_EQ(Bar->Choose(wptSize, "", 30), wptSize);
  EXPECT_EQ(Rich.GetLastError(), ecNoChangeAllowed);
  // Pins the numeric value, so that inserting or reordering error codes shows up here.
  EXPECT_EQ(static_cast<int>(ecNoChangeAllowed), 4);
  EXPECT_EQ(H.rtf(), before);
}

// ---------------------------------------------------------------------------------------------
// Alignment, protection, keeping together, outlines.

TEST_F(Dispatch, ParagraphIconsChangeTheCursorParagraph)
{
  struct Case {
    int group, number;
    bool press;
    std::function<bool(const TParagraph&)> holds;
  };
  // The order matters because the text is not reloaded between rows, and each row must really
  // change something to set the modified flag. Left alignment comes after centre for that reason,
  // and each release follows the press it undoes.
  const Case cases[] = {
      {0x200, 2, true, [](const TParagraph& p) { return p.Align == paralRight; }},
      {0x200, 3, true, [](const TParagraph& p) { return p.Align == paralBlock; }},
      {0x200, 4, true, [](const TParagraph& p) { return p.Align == paralCenter; }},
      {0x200, 1, true, [](const TParagraph& p) { return p.Align == paralLeft; }},
      {0x700, 1, true, [](const TParagraph& p) { return p.Prop.Contains(parIsProtected); }},
      {0x700, 1, false, [](const TParagraph& p) { return !p.Prop.Contains(parIsProtected); }},
      {0x700, 2, true, [](const TParagraph& p) { return p.Prop.Contains(paprKeep); }},
      {0x700, 2, false, [](const TParagraph& p) { return !p.Prop.Contains(paprKeep); }},
      {0x900, 1, true, [](const TParagraph& p) { return p.NumberStyle > 0; }},
      {0x900, 5, true, [](const TParagraph& p) { return p.Prop.Contains(paprIsOutline); }},
      {0x900, 5, false, [](const TParagraph& p) { return !p.Prop.Contains(paprIsOutline); }},
  };
  Load("First\rSecond\rThird");
  // "First" and its paragraph end take positions 0 to 5, so 8 lies inside "Second", which is
  // `Par(1)`.
  Rich.SetCPPosition(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.group << "/" << std::dec << c.number << " " << c.press);
    Rich.SetModified(false);
    const TWpSelNr kind = c.press ? Bar->Press(c.group, c.number) : Bar->Release(c.group, c.number);
    // Unlike the character styles, these icons do not reset the report to `wptNone`, although the
    // command has run.
    EXPECT_NE(kind, wptNone);
    H.pump();
    EXPECT_TRUE(c.holds(*Par(1)));
    EXPECT_TRUE(Rich.GetModified());
  }
}

TEST_F(Dispatch, NumberingIconStartsContinuesAndEndsNumbers)
{
  Load("One\rTwo\rThree");
  Rich.SetCPPosition(0);
  Bar->Press(0x900, 2);
  H.pump();
  EXPECT_EQ(Rich.CurrAttr()->GetOutlineStyle(), wp_1);
  // Kept so that the second paragraph can be compared with the very same style number, not just
  // with some numbering.
  const int numbered = Par(0)->NumberStyle;
  EXPECT_GT(numbered, 0);

  // The next paragraph continues the style of the one before.
  Rich.SetCPPosition(5);
  H.pump();
  Bar->Press(0x900, 2);
  H.pump();
  EXPECT_EQ(Par(1)->NumberStyle, numbered);

  // Pressed over numbers it ends them.
  Bar->Press(0x900, 2);
  H.pump();
  EXPECT_EQ(Par(1)->NumberStyle, 0);
  // Ending the numbers reaches only the cursor paragraph; the one before keeps its style.
  EXPECT_EQ(Par(0)->NumberStyle, numbered);
}

TEST_F(Dispatch, LevelIconsPopAndChangeOutlineLevels)
{
  Load("One\rTwo");
  Rich.SetCPPosition(0);
  Bar->Press(0x900, 1);
  H.pump();
  // One level step is made before the level is read, so that the checks rest on differences alone:
  // another press of icon 3 gives `before + 1`, and icon 4 brings back `before`.
  EXPECT_EQ(Bar->Press(0x900, 3), wptIconSel);
  H.pump();
  const int before = Par(0)->NumberLevel;
  EXPECT_GT(before, 0);
  Bar->Press(0x900, 3);
  H.pump();
  EXPECT_FALSE(Ticked(0x900, 3));
  EXPECT_EQ(Par(0)->NumberLevel, before + 1);
  Bar->Press(0x900, 4);
  H.pump();
  EXPECT_EQ(Par(0)->NumberLevel, before);
  EXPECT_FALSE(Ticked(0x900, 4));
}

TEST_F(Dispatch, DocumentLevelIconsMoveTheCursorParagraphAndPop)
{
  Load("One\rTwo");
  Rich.SetCPPosition(0);
  const int before = Par(0)->OutlineLevel;
  // The change shows without a pump, and it must reach the cursor paragraph alone: `Par(1)` keeps
  // the old level.
  EXPECT_EQ(Bar->Press(0x900, 6), wptIconSel);
  EXPECT_NE(Par(0)->OutlineLevel, before) << "one level deeper";
  EXPECT_EQ(Par(1)->OutlineLevel, before);
  EXPECT_TRUE(Rich.GetModified());
  EXPECT_FALSE(Ticked(0x900, 6));
  Bar->Press(0x900, 7);
  EXPECT_EQ(Par(0)->OutlineLevel, before);
  EXPECT_FALSE(Ticked(0x900, 7));
}

// ---------------------------------------------------------------------------------------------
// Editing icons.

TEST_F(Dispatch, EditIconsCopyCutPasteSelectAndDelete)
{
  Load("Hello world");
  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Press(0x300, 1), wptNone);
  EXPECT_EQ(H.clipboardText(), "Hello");
  EXPECT_FALSE(Ticked(0x300, 1));

  // Six characters take the space along, so cutting leaves "world". Pasting at its end, position
  // 5, gives "worldHello ", whose 11 characters are the length expected from select-all further
  // down.
  Rich.SetSelPosLen(0, 6);
  EXPECT_EQ(Bar->Press(0x300, 2), wptNone);
  EXPECT_EQ(H.text(), "world");
  Rich.SetCPPosition(5);
  EXPECT_EQ(Bar->Press(0x300, 3), wptNone);
  EXPECT_EQ(H.text(), "worldHello ");

  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Press(0x300, 5), wptNone);
  EXPECT_EQ(H.selLength(), 0);
  // Releasing either the select-all icon or icon 5 drops the selection, so a fresh one is made for
  // each.
  for (int number : {4, 5}) {
    Rich.SetSelPosLen(0, 5);
    EXPECT_EQ(Bar->Release(0x300, number), wptNone);
    EXPECT_EQ(H.selLength(), 0);
  }

  EXPECT_EQ(Bar->Press(0x300, 4), wptNone);
  EXPECT_EQ(H.selStart(), 0);
  EXPECT_EQ(H.selLength(), 11);
  Rich.SetSelPosLen(0, 0);

  EXPECT_EQ(Bar->Press(0x300, 10), wptIconSel);
  EXPECT_FALSE(Ticked(0x300, 10));
  EXPECT_EQ(H.text(), "worldHello ");

  // Delete only with a selection.
  Rich.SetCPPosition(3);
  EXPECT_EQ(Bar->Press(0x300, 11), wptIconSel);
  EXPECT_EQ(H.text(), "worldHello ");
  Rich.SetSelPosLen(0, 5);
  Bar->Press(0x300, 11);
  EXPECT_EQ(H.text(), "Hello ");
  EXPECT_FALSE(Ticked(0x300, 11));
}

TEST_F(Dispatch, FindAndReplaceIconsOpenTheSharedDialogsUnlessReadOnly)
{
  TScriptedFindDialogs dialogs;
  Load("Find me");
  // The two dialogs are shared globals that may be null or still open from elsewhere. Closing them
  // first makes the visibility checks speak of this test, and closing them last leaves none open
  // for the next.
  auto closeBoth = [] {
    for (TFindDialog* dialog : {static_cast<TFindDialog*>(FFindDialog), static_cast<TFindDialog*>(FReplaceDialog)})
      if (dialog)
        dialog->CloseDialog();
  };
  closeBoth();
  Rich.SetReadOnly(true);
  Bar->Press(0x300, 6);
  Bar->Press(0x300, 7);
  // A dialog that does not exist yet counts as not shown, so the pointer is tested before
  // `Visible`.
  EXPECT_FALSE(FFindDialog && FFindDialog->Visible());
  EXPECT_FALSE(FReplaceDialog && FReplaceDialog->Visible());
  EXPECT_FALSE(Ticked(0x300, 7));

  Rich.SetReadOnly(false);
  EXPECT_EQ(Bar->Press(0x300, 6), wptIconSel);
  ASSERT_NE(FFindDialog, nullptr);
  EXPECT_TRUE(FFindDialog->Visible());
  EXPECT_FALSE(Ticked(0x300, 6));
  Bar->Press(0x300, 7);
  ASSERT_NE(FReplaceDialog, nullptr);
  EXPECT_TRUE(FReplaceDialog->Visible());
  // Opening the replace dialog must close the find dialog; the two are not shown together.
  EXPECT_FALSE(FFindDialog->Visible());
  closeBoth();
}

TEST_F(Dispatch, SpellIconsStartTheProgramsCheckerInTheirModes)
{
  Load("Ths is a tset");
  std::vector<TWPStartSpellcheckMode> modes;
  Rich.OnStartSpellCheck = [&](TObject* sender, TWPStartSpellcheckMode mode) {
    EXPECT_EQ(sender, &Rich);
    modes.push_back(mode);
  };
  EXPECT_EQ(Bar->Press(0x300, 8), wptIconSel);
  EXPECT_FALSE(Ticked(0x300, 8));
  Bar->Press(0x300, 14);
  EXPECT_FALSE(Ticked(0x300, 14));
  Bar->Press(0x300, 13);
  EXPECT_TRUE(Ticked(0x300, 13)) << "spelling as you go stays ticked";
  EXPECT_EQ(Bar->Release(0x300, 13), wptNone);
  // Comparing the whole list checks order and count at once: three presses and one release make
  // exactly four calls, and the release is what sends the stop mode.
  EXPECT_EQ(modes, (std::vector<TWPStartSpellcheckMode>{wpStartSpellCheck, wpStartThesuarus, wpStartSpellAsYouGo,
                                                         wpStopSpellAsYouGo}));
}

TEST_F(Dispatch, LinkIconAsksForTheAddress)
{
  TScriptedInputQuery query;
  // The answer is queued before the press, because the command asks for it before `Press` returns.
  query.Answer("http://new.org");
  Load("{\\rtf1\\ansi a{\\uldb site}{\\v http://old.org} b}");
  // "a" is at 0 and "site" at 1 to 4, so the cursor stands inside the link text.
  Rich.SetCPPosition(2);
  EXPECT_EQ(Bar->Press(0xA00, 3), wptIconSel);
  ASSERT_EQ(query.Shown().size(), 1u);
  EXPECT_EQ(query.Shown()[0].Value, "http://old.org");
  // The address is hidden text directly after the link text, and the plain text includes it. Only
  // that part is replaced; "site" and the rest stay.
  EXPECT_EQ(H.text(), "asitehttp://new.org b");
  EXPECT_FALSE(Ticked(0xA00, 3));
}

TEST_F(Dispatch, TableIconOpensThePickerBelowTheReportingButton)
{
  // A fixed screen keeps the picker's position independent of the display the test runs on.
  TFixedScreen screen(4000, 3000, {900, 800});
  TScriptedModalForms forms;
  Load("Intro");
  Rich.SetCPPosition(5);
  forms.Answer(mrCancel);
  EXPECT_EQ(Bar->Press(0x800, 1), wptIconSel);
  ASSERT_EQ(forms.Shown().size(), 1u);
  EXPECT_EQ(forms.Shown()[0].ClassName, "TWPTableSelect");
  EXPECT_EQ(H.text(), "Intro");
  EXPECT_FALSE(Ticked(0x800, 1));

  auto* button = new TPanel(&H.Form());
  button->SetParent(&H.Form());
  button->SetBounds(30, 5, 20, 20);
  TPoint shown;
  // The callback runs while the picker is up, which lets the test note the position before the
  // form is closed with `mrOk`.
  forms.Answer([&](TCustomForm& form) {
    shown = {form.Left(), form.Top()};
    return mrOk;
  });
  Bar->Press(0x800, 1, "", button);
  // The point {0, 20} in the button's own coordinates is its lower left corner. Converted to
  // screen coordinates, it is where the picker's upper left corner must be.
  const TPoint corner = button->ClientToScreen({0, button->Height()});
  EXPECT_EQ(shown.X, corner.X);
  EXPECT_EQ(shown.Y, corner.Y);
  EXPECT_TRUE(Rich.GetActivePar()->Prop.Contains(paprIsTable)) << "the cursor in the new table";
}

TEST_F(Dispatch, UndoAndRedoIconsPop)
{
  Load("");
  Rich.SetEditOptions(Rich.GetEditOptions() + wpActivateRedo);
  H.type("abc");
  EXPECT_EQ(Bar->Press(0x300, 9), wptIconSel);
  // Checks only that undo changed the text, leaving open how many characters one step takes. The
  // single redo below must still bring back all of "abc".
  EXPECT_NE(H.text(), "abc");
  EXPECT_FALSE(Ticked(0x300, 9));
  EXPECT_EQ(Bar->Press(0x300, 12), wptIconSel);
  EXPECT_EQ(H.text(), "abc");
  EXPECT_FALSE(Ticked(0x300, 12));
}

// ---------------------------------------------------------------------------------------------
// Files.

class DispatchFiles : public Dispatch {
protected:
  DispatchFiles()
  {
    // The process id and the test name together keep parallel runs and other tests out of this
    // directory. A leftover of the same name is removed first, so each test starts with an empty
    // one.
    Dir = fs::temp_directory_path() / ("dispatch-" + std::to_string(::getpid()) + "-" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  ~DispatchFiles() override { fs::remove_all(Dir); }
  std::string Path(const std::string& name) const { return (Dir / name).string(); }

  fs::path Dir;
  TScriptedFileDialogs Dialogs;
  TScriptedMessageBox Boxes;
};

TEST_F(DispatchFiles, NewAndOpenAskBeforeAModifiedTextIsReplaced)
{
  for (int number : {2, 3}) {
    SCOPED_TRACE(number);
    Load("Changed text");
    Rich.SetModified(true);
    Boxes.Answer(mrCancel);
    // Counted before the press, so that an equal count afterwards proves that no file dialog came
    // up.
    const size_t dialogs = Dialogs.Shown().size();
    EXPECT_EQ(Bar->Press(0x400, number), wptNone);
    EXPECT_EQ(H.text(), "Changed text");
    EXPECT_EQ(Dialogs.Shown().size(), dialogs) << "no file is opened over the unsaved text";
    EXPECT_FALSE(Ticked(0x400, number));
  }
  // One question for each of the two icons, and none asked twice.
  EXPECT_EQ(Boxes.Shown().size(), 2u);

  // Unmodified: new clears, open loads.
  Load("Old");
  Bar->Press(0x400, 2);
  EXPECT_EQ(H.text(), "");
  {
    // The stream is a temporary that is destroyed at the end of the statement, which writes out
    // and closes the file before the editor opens it.
    std::ofstream(Path("in.txt")) << "From file";
  }
  Dialogs.Answer(Path("in.txt"));
  EXPECT_EQ(Bar->Press(0x400, 3), wptNone);
  EXPECT_EQ(H.text(), "From file");
  // A modified text the user lets go is replaced.
  Rich.SetModified(true);
  Boxes.Answer(mrNo);
  Bar->Press(0x400, 2);
  EXPECT_EQ(H.text(), "");
}

TEST_F(DispatchFiles, SaveAndCloseClearsOnlyWhatThisSaveStored)
{
  TZOZerizEnviroment environment(nullptr);
  bool stop = true;
  // The handler takes `stop` by reference, so the same handler first blocks the save and, once
  // `stop` is false, lets it go on to the file dialog.
  environment.OnSave = [&](TObject*, TWPCustomRichText*, bool& abort) { abort = stop; };

  Load("Unsaved");
  Rich.SetModified(true);
  // The command must judge this save by its own outcome. If it looked at an error code left at
  // `ecOK`, it would take the aborted save for a stored one and clear "Unsaved".
  Rich.SetLastError(ecOK);  // an earlier command succeeded
  EXPECT_EQ(Bar->Press(0x400, 5), wptNone);
  EXPECT_EQ(H.text(), "Unsaved");
  EXPECT_TRUE(Rich.GetModified());

  stop = false;
  Dialogs.Cancel();
  Bar->Press(0x400, 5);
  EXPECT_EQ(H.text(), "Unsaved") << "the save dialog was cancelled";

  Dialogs.Answer(Path("out"), 2);  // the text filter, after RTF
  Bar->Press(0x400, 5);
  EXPECT_EQ(H.text(), "");
  // The answered path had no extension; `.TXT` is added according to the chosen filter.
  EXPECT_TRUE(fs::exists(Path("out.TXT")));
  EXPECT_FALSE(Ticked(0x400, 5));

  Load("Again");
  Dialogs.Answer(Path("again"), 2);
  // Icon 4 saves and keeps the text, whereas icon 5 above clears it after a successful save.
  EXPECT_EQ(Bar->Press(0x400, 4), wptNone);
  EXPECT_TRUE(fs::exists(Path("again.TXT")));
  EXPECT_EQ(H.text(), "Again");
}

// ---------------------------------------------------------------------------------------------
// Printing.

// The recording printer backend with one printer, made before the editor.
struct RecordingPrinter {
  RecordingPrinter() : Guard(Make(Backend)) {}
  static std::unique_ptr<TPrinterBackend> Make(TRecordingPrinterBackend*& backend)
  {
    auto made = std::make_unique<TRecordingPrinterBackend>();
    TRecordedPrinter office;
    office.Name = "Office";
    office.DpiX = office.DpiY = 150;
    made->AddPrinter(office);
    made->SetDefaultPrinter("Office");
    // Taken before ownership leaves with the returned pointer. It is only borrowed and must not be
    // used after the backend is gone.
    backend = made.get();
    return made;
  }
  // Must be declared before `Guard`. `Make` fills it in while `Guard` is being initialised;
  // declared later, its own `nullptr` initialiser would run afterwards and wipe the pointer.
  TRecordingPrinterBackend* Backend = nullptr;
  test::TTestPrinterBackend Guard;
};

// The order of the bases is what counts: the printer is set up before `Dispatch` builds its
// editor, and it is taken down only after the editor is gone.
class DispatchPrint : public RecordingPrinter, public Dispatch {};

TEST_F(DispatchPrint, PrintIconsPrintOrOpenTheirDialogsAndPop)
{
  Load("Printed text");
  EXPECT_EQ(Bar->Press(0x500, 1), wptNone);
  EXPECT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_FALSE(Ticked(0x500, 1));

  TScriptedPrintDialog print;
  print.Cancel();
  EXPECT_EQ(Bar->Press(0x500, 9), wptNone);
  EXPECT_EQ(print.Shown().size(), 1u);
  EXPECT_FALSE(Ticked(0x500, 9));

  TScriptedPrinterSetup setup;
  setup.Cancel();
  EXPECT_EQ(Bar->Press(0x500, 2), wptNone);
  EXPECT_EQ(setup.Shown().size(), 1u);
  EXPECT_FALSE(Ticked(0x500, 2));
  // Still the one job from the first icon: neither the cancelled print dialog nor the cancelled
  // setup printed anything.
  EXPECT_EQ(Backend->Jobs().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The view.

TEST_F(Dispatch, ZoomStepsInAndOut)
{
  struct Case {
    int from;
    int number;  // 5 in, 6 out
    int to;
  };
  // In and out are not inverses: 200 goes in to 220, but 220 goes out to 150. Values between steps
  // are moved as well, such as 95 to 100, and the ends hold, so 1000 stays 1000 and 10 stays 10.
  for (const Case& c : {Case{95, 5, 100}, Case{100, 5, 120}, Case{200, 5, 220}, Case{210, 5, 250},
                        Case{990, 5, 1000}, Case{999, 5, 1000}, Case{1000, 5, 1000}, Case{100, 6, 80},
                        Case{220, 6, 150}, Case{15, 6, 10}, Case{10, 6, 10}, Case{120, 6, 100}}) {
    SCOPED_TRACE(testing::Message() << c.from << (c.number == 5 ? " in" : " out"));
    Rich.SetZooming(c.from);
    EXPECT_EQ(Bar->Press(0x500, c.number), wptNone);
    EXPECT_EQ(Rich.GetZooming(), c.to);
    EXPECT_FALSE(Ticked(0x500, c.number));
  }
}

TEST_F(Dispatch, AutoZoomIconsSwitchAndReleaseGoesBackTo100)
{
  Load("Text");
  struct Case {
    int number;
    TWPAutoZoom mode;
  };
  for (const Case& c : {Case{3, wpAutoZoomWidth}, Case{4, wpAutoZoomFullPage}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Bar->Press(0x500, c.number), wptIconSel);
    EXPECT_EQ(Rich.GetAutoZoom(), c.mode);
    // A second press, not a release, switches the automatic mode off.
    Bar->Press(0x500, c.number);
    EXPECT_EQ(Rich.GetAutoZoom(), wpAutoZoomOff);
    // 150 is set first so that the return to 100 on release is a visible change.
    Rich.SetZooming(150);
    EXPECT_EQ(Bar->Release(0x500, c.number), wptIconDeSel);
    EXPECT_EQ(Rich.GetZooming(), 100);
  }
}

TEST_F(Dispatch, PageIconsMoveThroughThePages)
{
  Load("{\\rtf1\\ansi One\\page Two\\page Three}");
  Rich.SetCPPosition(0);
  H.pump();
  // Pages count from 0, so the two `\page` breaks give pages 0 to 2.
  ASSERT_EQ(Rich.GetPageNumber(), 0);
  EXPECT_EQ(Bar->Press(0x500, 7), wptNone);
  EXPECT_EQ(Rich.GetPageNumber(), 1);
  Bar->Press(0x500, 7);
  EXPECT_EQ(Rich.GetPageNumber(), 2);
  Bar->Press(0x500, 8);
  EXPECT_EQ(Rich.GetPageNumber(), 1);
  EXPECT_FALSE(Ticked(0x500, 8));
}

// ---------------------------------------------------------------------------------------------
// Table borders.

TEST_F(Dispatch, BorderIconsSetTheCellBordersPressedOrReleased)
{
  Load("{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row\\pard After}");
  Rich.SetCPPosition(0);
  H.pump();
  // The first cell's text is the first paragraph. The pointer is kept through the whole test,
  // while the border commands change the lines in place.
  TParagraph* cell = Par(0);
  ASSERT_TRUE(cell->Prop.Contains(paprIsTable));
  auto has = [&](TOneBorderType line) { return cell->Border.Lines.Contains(line); };

  EXPECT_EQ(Bar->Press(0x800, 15), wptIconSel);
  EXPECT_TRUE(has(BlLeft) && has(BlTop) && has(BlRight) && has(BLBottom));
  EXPECT_FALSE(Ticked(0x800, 15));
  Bar->Press(0x800, 2);
  EXPECT_FALSE(has(BlLeft) || has(BlTop) || has(BlRight) || has(BLBottom));
  EXPECT_FALSE(Ticked(0x800, 2));

  struct Case {
    int number;
    TOneBorderType line;
  };
  // The numbers do not follow the order of the sides: 5 is the bottom line and 6 the right one.
  for (const Case& c : {Case{3, BlLeft}, Case{4, BlTop}, Case{6, BlRight}, Case{5, BLBottom}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Bar->Press(0x800, c.number), wptIconSel);
    EXPECT_TRUE(has(c.line));
    EXPECT_EQ(Bar->Release(0x800, c.number), wptIconSel) << "the kind is forced to a press";
    EXPECT_FALSE(has(c.line));
  }
  // Icon 17 sets all four lines like icon 15, but it is its release that takes them away.
  Bar->Press(0x800, 17);
  EXPECT_TRUE(has(BlLeft) && has(BlTop) && has(BlRight) && has(BLBottom));
  Bar->Release(0x800, 17);
  EXPECT_FALSE(has(BlLeft) || has(BlTop) || has(BlRight) || has(BLBottom));
}

TEST_F(Dispatch, InnerBorderIconDrawsTheLinesBetweenSelectedCellsOnly)
{
  Load("{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row"
       "\\trowd\\cellx2000\\cellx4000\\pard\\intbl c\\cell d\\cell\\row\\pard After}");
  Rich.SetCPPosition(0);
  Rich.Memo()->SelectThisRow(Par(0), 2);
  H.pump();
  // The expected lines below hold only if all four cells are selected, so the test stops here
  // otherwise.
  ASSERT_EQ(Rich.Memo()->SelectedCellCount, 4);
  // Left and top lines of the four cells, row by row.
  auto inner = [&] {
    std::vector<std::pair<bool, bool>> lines;
    for (int i = 0; i < 4; ++i)
      lines.emplace_back(Par(i)->Border.Lines.Contains(BlLeft), Par(i)->Border.Lines.Contains(BlTop));
    return lines;
  };
  using TLines = std::vector<std::pair<bool, bool>>;
  EXPECT_EQ(Bar->Press(0x800, 16), wptIconSel);
  // The cells are a, b, c, d, each as left and top. An inner line belongs to the cell right of it
  // or below it: b gets a left line, c a top line, d both, and a none, since its left and top are
  // the table's outer edge.
  EXPECT_EQ(inner(), (TLines{{false, false}, {true, false}, {false, true}, {true, true}}));
  EXPECT_TRUE(Ticked(0x800, 16)) << "the inner-border icon stays down";
  EXPECT_EQ(Bar->Release(0x800, 16), wptIconSel);
  EXPECT_EQ(inner(), (TLines{{false, false}, {false, false}, {false, false}, {false, false}}));
  EXPECT_FALSE(Ticked(0x800, 16));
  EXPECT_FALSE(Par(4)->Border.Lines.Contains(BlTop)) << "the text after the table keeps its lines";
}

TEST_F(Dispatch, TableIconsChangeRowsColumnsAndCellsAndPop)
{
  const char* const table =
      "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row"
      "\\trowd\\cellx2000\\cellx4000\\pard\\intbl c\\cell d\\cell\\row\\pard After}";
  // Counts table paragraphs, which equals the number of cells as long as each cell holds a single
  // paragraph, as it does here.
  auto cells = [&] {
    int count = 0;
    for (TParagraph* par = Rich.FirstPar(); par; par = par->Next)
      count += par->Prop.Contains(paprIsTable) ? 1 : 0;
    return count;
  };
  struct Case {
    int number;
    int cellsAfter;  // -1: not counted
    bool selects;
  };
  // From two rows of two cells, adding a row or a column gives 6 and removing one gives 2. Icons 7
  // and 12 keep the 4 cells and only select.
  for (const Case& c : {Case{8, 6, false}, Case{9, 2, false}, Case{11, 6, false}, Case{10, 2, false},
                        Case{7, 4, true}, Case{12, 4, true}}) {
    SCOPED_TRACE(c.number);
    // Reloaded for each case, so that all of them start from four cells.
    Load(table);
    Rich.SetCPPosition(0);
    H.pump();
    ASSERT_EQ(cells(), 4);
    EXPECT_EQ(Bar->Press(0x800, c.number), wptIconSel);
    H.pump();
    EXPECT_EQ(cells(), c.cellsAfter);
    EXPECT_EQ(Rich.IsSelected(), c.selects);
    EXPECT_FALSE(Ticked(0x800, c.number));
  }

  // Cells split and joined again.
  Load(table);
  Rich.SetCPPosition(0);
  H.pump();
  Bar->Press(0x800, 13);
  H.pump();
  EXPECT_EQ(cells(), 5);
  Rich.SetCPPosition(0);
  // Icon 7 makes the selection that the joining icon 14 then works on.
  Bar->Press(0x800, 7);
  H.pump();
  Bar->Press(0x800, 14);
  H.pump();
  EXPECT_FALSE(Ticked(0x800, 14));
  EXPECT_LT(cells(), 5);

  // Outside a table nothing changes.
  Load("Plain");
  Bar->Press(0x800, 8);
  EXPECT_EQ(H.text(), "Plain");
}

TEST_F(Dispatch, NumberingReleaseAndInsertPointIcons)
{
  Load("One\rTwo");
  Rich.SetCPPosition(0);
  H.pump();
  for (int number : {1, 2, 3, 4}) {
    SCOPED_TRACE(number);
    // Numbers are started anew for each case, by icon 2 for case 2 and by icon 1 for the rest, so
    // that each release has numbers to end.
    Bar->Press(0x900, number == 2 ? 2 : 1);
    H.pump();
    ASSERT_GT(Par(0)->NumberStyle, 0);
    EXPECT_EQ(Bar->Release(0x900, number), wptIconDeSel);
    H.pump();
    EXPECT_EQ(Par(0)->NumberStyle, 0);
  }

  Rich.SetCPPosition(3);
  EXPECT_EQ(Bar->Press(0xA00, 2, "Name"), wptIconSel);
  EXPECT_FALSE(Ticked(0xA00, 2));
  const TLine& line = *Par(0)->FirstLine;
  // Three characters of "One" and six of "<Name>" make 9. The length is asserted before the
  // characters and attributes are read by index.
  ASSERT_EQ(line.Length, 9);
  EXPECT_EQ(std::string(line.Chars, 9), "One<Name>");
  // The opening mark at 3 carries the insert-point style, and the name that begins at 4 is
  // automatic text.
  EXPECT_TRUE(line.Attrs[3].Style.Contains(afsIsInsertpoint));
  EXPECT_TRUE(line.Attrs[4].Style.Contains(afsAutomatic));
  std::string name, text;
  // Position 4 is just behind the opening mark. The text read from there runs through the closing
  // mark, hence "Name>".
  Rich.SetCPPosition(4);
  ASSERT_TRUE(Rich.ReadFieldAtCP(name, text));
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(text, "Name>");

  // A text field object named by the text.
  const int objects = Rich.TextObjects()->Count();
  Rich.SetCPPosition(0);
  EXPECT_EQ(Bar->Press(0xA00, 1, "PAGE"), wptIconSel);
  EXPECT_EQ(Rich.TextObjects()->Count(), objects + 1);
  EXPECT_FALSE(Ticked(0xA00, 1));
}

// ---------------------------------------------------------------------------------------------
// List choices, rulers and the edit state.

TEST_F(Dispatch, ListChoicesChangeTheSelectionAndResetTheKind)
{
  Load("Hello world");
  Rich.SetSelPosLen(0, 5);
  // A choice carries both a text and a number: size, colours and alignment use the number, the
  // font name uses the text.
  EXPECT_EQ(Bar->Choose(wptSize, "", 20), wptNone);
  EXPECT_EQ(AttrAt(0).Size, 20);
  EXPECT_NE(AttrAt(6).Size, 20);
  EXPECT_TRUE(Rich.GetModified());

  Rich.SetSelPosLen(0, 5);
  EXPECT_EQ(Bar->Choose(wptName, "Courier New", 0), wptNone);
  // The attribute stores a font index, which the header turns into a name.
  EXPECT_EQ(std::string(Rich.GetHeader()->Font(AttrAt(0).Font).Name), "Courier New");

  Rich.SetSelPosLen(0, 5);
  Bar->Choose(wptColor, "", 3);
  EXPECT_EQ(Rich.CurrAttr()->GetColor(), 3);

  for (int align : {1, 3, 2, 0}) {
    SCOPED_TRACE(align);
    Bar->Choose(wptParAlign, "", align);
    H.pump();
    EXPECT_EQ(Par(0)->Align, align);
  }
  // A number outside the four tried above must end as left alignment.
  Bar->Choose(wptParAlign, "", 7);
  EXPECT_EQ(Par(0)->Align, static_cast<int>(paralLeft));

  EXPECT_EQ(Bar->Choose(wptParColor, "", 5), wptNone);
  H.pump();
  EXPECT_EQ(Rich.CurrAttr()->GetParColor(), 5);
  // Choosing a paragraph colour also sets the shading to 100.
  EXPECT_EQ(Rich.CurrAttr()->GetParShading(), 100);

  // Nothing for a handled report.
  EXPECT_EQ(Bar->Choose(wptNone, "", 30), wptNone);
  EXPECT_EQ(AttrAt(0).Size, 20);
}

TEST_F(Dispatch, RulerReportsFocusTheEditorAndTabsReachTheParagraph)
{
  Load("Tabs\rOther");
  Rich.SetCPPosition(0);
  H.pump();
  TTextHeader& header = *Rich.GetHeader();
  header.AddTab(1440, tkLeft);
  // `AddTab` leaves the mask of the new tab here. It is copied so that the paragraphs can be
  // compared with it after the ruler's reports.
  const uint64_t bits = header.TabBitsScratch;
  ASSERT_NE(bits, 0u);
  Rich.SetModified(false);
  // With `false` the tab is added to the cursor paragraph, with `true` it is taken off again.
  // Masking with `bits` keeps other tabs out of the comparison.
  Rich.OnTabChange(nullptr, false, &header);
  EXPECT_EQ(Par(0)->TabBits & bits, bits);
  EXPECT_EQ(Par(1)->TabBits & bits, 0u);
  EXPECT_TRUE(Rich.GetModified());
  Rich.OnTabChange(nullptr, true, &header);
  EXPECT_EQ(Par(0)->TabBits & bits, 0u);

  // Starts as something other than `wptNone`, so that the reset, made through the reference, can
  // be seen.
  TWpSelNr kind = wptPage;
  Rich.OnRulerSelection(nullptr, kind, 0, 0, false);
  EXPECT_EQ(kind, wptNone);
}

}  // namespace
}  // namespace ampwise::test
