// Find and replace through the shared dialogs (scripted) and by program, the spell checker's word
// walk, and creating, reading, changing and deleting hyperlinks.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "RichHarness.h"
#include "platform/core/Hooks.h"
#include "platform/gui/FindDialogs.h"
#include "platform/gui/InputQuery.h"
#include "richtext/editor/WPRich.h"

namespace ampwise {
namespace {

// Links in RTF: \uldb marks the visible text, \v the stamp after it.
class RichFind : public testing::Test {
protected:
  // The dialogs live in globals, so each test frees the ones it opened. This body runs before the
  // members are destroyed, so the harness and the scripted dialogs still exist here; deleting a
  // null pointer does nothing, which covers tests that opened no dialog.
  ~RichFind() override
  {
    delete FFindDialog;
    delete FReplaceDialog;
  }

  void Load(const std::string& rtfOrText) { Rich.SetAsString(rtfOrText); }
  // Per character of paragraph `n`: 'L' visible link, 'H' hidden, 'B' both, '.' neither.
  std::string Marks(int n = 0) const
  {
    // The string runs on across the paragraph's wrapped lines, so an index in it is an offset in
    // the paragraph, not in a line. A missing paragraph gives an empty string, and a line without
    // attributes gives dots.
    std::string marks;
    const TParagraph* par = H.Engine().ParagraphByNumber(n, false);
    for (const TLine* line = par ? par->FirstLine : nullptr; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i) {
        const bool link = line->Attrs && line->Attrs[i].Style.Contains(afsHyperLink);
        const bool hidden = line->Attrs && line->Attrs[i].Style.Contains(afsHidden);
        marks.push_back(link && hidden ? 'B' : link ? 'L' : hidden ? 'H' : '.');
      }
    return marks;
  }
  std::pair<int, int> Selection() const { return {H.selStart(), H.selLength()}; }

  // Rich is a reference obtained from H, and members are initialised in declaration order, so H
  // has to stay above it.
  test::RichHarness H;
  TWPRichText& Rich = H.Rich();
  TScriptedFindDialogs Dialogs;
  TScriptedMessageBox Boxes;
};

// ---- Dialogs ----

TEST_F(RichFind, FindDialogSearchesDownThenUpFromTheCursor)
{
  Load("ab cd ab cd ab");
  // The hits lie at 0, 6 and 12. Position 3 is past the first one, so the downward search has to
  // find 6 and not 0.
  Rich.SetCPPosition(3);
  Rich.FindDialog();
  ASSERT_NE(FFindDialog, nullptr);
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].Title, "Find");
  EXPECT_TRUE(Dialogs.Shown()[0].Options.Contains(frDown));

  // A downward hit leaves the cursor behind the word, at 6 + 2 = 8, and so the same search
  // repeated goes on to 12 instead of finding 6 again.
  FFindDialog->UserFind("ab", {frDown});
  EXPECT_EQ(Selection(), std::make_pair(6, 2));
  EXPECT_EQ(H.cursor(), 8);
  FFindDialog->UserFind("ab", {frDown});
  EXPECT_EQ(Selection(), std::make_pair(12, 2));
  FFindDialog->UserFind("ab", {});  // up: the hit before, cursor at its start
  EXPECT_EQ(Selection(), std::make_pair(6, 2));
  EXPECT_EQ(H.cursor(), 6);
  FFindDialog->UserFind("ab", {});
  EXPECT_EQ(Selection(), std::make_pair(0, 2));
  EXPECT_TRUE(Boxes.Shown().empty());
}

TEST_F(RichFind, NotFoundShowsABoxOwnedByTheDialogWithoutCaption)
{
  Load("alpha beta");
  // A selection is made first so that the test can show that a failed search leaves it alone.
  Rich.SetSelPosLen(0, 5);
  Rich.FindDialog();
  FFindDialog->UserFind("gamma", {frDown});
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  const TMessageBoxRequest& box = Boxes.Shown()[0];
  EXPECT_EQ(box.Text, "Text not found");
  EXPECT_TRUE(box.Caption.empty());
  // An empty caption alone could also mean that none was set. This flag tells the two apart: it is
  // true here and false for the component's own box below.
  EXPECT_TRUE(box.CaptionAsGiven);
  EXPECT_EQ(box.Owner, FFindDialog);
  EXPECT_EQ(box.Buttons, mbOK);
  EXPECT_EQ(Selection(), std::make_pair(0, 5));  // unchanged
  EXPECT_TRUE(Rich.IgnoringMouse() || Rich.FocusOnNextPress());

  Rich.ShowMessage("Done");  // the component's own box: the application's title
  ASSERT_EQ(Boxes.Shown().size(), 2u);
  EXPECT_EQ(Boxes.Shown()[1].Text, "Done");
  EXPECT_FALSE(Boxes.Shown()[1].CaptionAsGiven);
  EXPECT_EQ(Boxes.Shown()[1].Owner, nullptr);
}

TEST_F(RichFind, EachDialogClosesTheOtherAndTheFocusedEditorGetsTheEvents)
{
  Rich.FindDialog();
  Rich.ReplaceDialog();
  EXPECT_FALSE(FFindDialog->Visible());
  ASSERT_NE(FReplaceDialog, nullptr);
  EXPECT_TRUE(FReplaceDialog->Visible());
  EXPECT_EQ(Dialogs.Shown().back().Title, "Replace");
  // Unlike the Find dialog, which opens with frDown set, this one starts with no options.
  EXPECT_TRUE(Dialogs.Shown().back().Options.Empty());
  EXPECT_EQ(FReplaceDialog->Editor, &Rich);

  {
    // The second editor lives in its own block, so its destructor runs before the checks that
    // follow the block. Taking the focus is what moves the dialog from Rich to it.
    TWPRichText other(&H.Form());
    other.SetParent(&H.Form());
    other.SetFocusValues(true);
    EXPECT_EQ(FReplaceDialog->Editor, &other);
  }  // freeing the editor clears the events that point at it
  EXPECT_EQ(FReplaceDialog->Editor, nullptr);
  EXPECT_FALSE(FReplaceDialog->OnReplace);
}

TEST_F(RichFind, ReplaceAllCoversTheWholeTextAndCounts)
{
  Load("cat cat dog\r\ncat");
  // A paragraph end counts as one position, so 12 is the start of the last "cat", with two hits
  // before it. A count of 3 therefore proves that replacing all does not begin at the cursor.
  Rich.SetCPPosition(12);
  Rich.SetModified(false);
  Rich.ReplaceDialog();
  FReplaceDialog->UserReplace("cat", "bird", {}, true);
  EXPECT_EQ(H.text(), "bird bird dog\r\nbird");
  EXPECT_EQ(Rich.GetFinder()->ReplaceCount, 3);
  EXPECT_TRUE(Rich.GetModified());
  EXPECT_FALSE(Rich.IsSelected());
}

// The replaced words are measured at once: the widths the screen shows them with are those a
// fresh layout gives, with no further edit.
TEST_F(RichFind, ReplaceAllMeasuresTheReplacedWords)
{
  Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 iii mmm iii\\par iii}");
  H.pump();
  Rich.ReplaceDialog();
  FReplaceDialog->UserReplace("iii", "WWWWW", {}, true);
  H.pump();
  EXPECT_EQ(H.text(), "WWWWW mmm WWWWW\r\nWWWWW");
  // Collects the width of each character in document order, with -1 where a line has no
  // attributes. Comparing two such lists checks the number of characters as well as their widths.
  auto widths = [&] {
    std::vector<int> out;
    for (const TParagraph* p = H.Engine().FirstPar(); p; p = p->Next)
      for (const TLine* l = p->FirstLine; l; l = l->Next)
        for (int i = 0; i < l->Length; ++i)
          out.push_back(l->Attrs ? l->Attrs[i].Width : -1);
    return out;
  };
  // These widths must be copied before ReformatAll, which lays the text out afresh; taken
  // afterwards, the comparison would hold even if the replacement had left old widths behind.
  const std::vector<int> shown = widths();
  H.Engine().ReformatAll();
  EXPECT_EQ(shown, widths());
}

// Replacing all is one undo level, from the dialog as through the finder: undo takes back every
// replacement (and not the typing before them), redo puts them all back.
TEST_F(RichFind, ReplaceAllIsOneUndoLevel)
{
  H.Engine().EditOptions.Include(wpActivateRedo);
  for (bool dialog : {true, false}) {
    SCOPED_TRACE(dialog ? "dialog" : "finder");
    Load("cat cat dog\r\ncat");
    // Both passes share one editor, so the undo levels of the first pass are dropped before the
    // second counts its own.
    Rich.ClearUNDOBuffer();
    // Position 11 is the end of the first paragraph, right after "dog". The "!" typed there makes
    // the earlier undo level that must survive the first undo.
    Rich.SetCPPosition(11);
    H.type("!");
    ASSERT_EQ(H.text(), "cat cat dog!\r\ncat");
    if (dialog) {
      Rich.ReplaceDialog();
      FReplaceDialog->UserReplace("cat", "bird", {}, true);
    } else {
      TWPTextFinder* finder = Rich.GetFinder();
      // Typing left the cursor in the middle of the text, behind two of the hits. The finder is
      // sent to the start explicitly, a step the dialog's replace-all does not ask of its caller.
      finder->ToStart();
      EXPECT_EQ(finder->ReplaceAll("cat", "bird"), 3);
    }
    ASSERT_EQ(H.text(), "bird bird dog!\r\nbird");
    Rich.Undo();
    EXPECT_EQ(H.text(), "cat cat dog!\r\ncat");
    Rich.Redo();
    EXPECT_EQ(H.text(), "bird bird dog!\r\nbird");
    // The redo put the replacements back, so two undos are needed now: the first removes them
    // again, the second removes the "!".
    Rich.Undo();
    Rich.Undo();
    EXPECT_EQ(H.text(), "cat cat dog\r\ncat") << "the typing before is its own level";
  }
}

TEST_F(RichFind, ReplaceTakesTheSelectionOnlyWhenItIsTheLastHit)
{
  Load("foo bar foo bar");
  Rich.SetCPPosition(0);
  Rich.ReplaceDialog();
  // With empty options the Find dialog searches upward, but here the hit at 0 is found from cursor
  // 0, so in the Replace dialog a missing frDown does not mean up.
  FReplaceDialog->UserFind("foo", {});
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  FReplaceDialog->UserReplace("foo", "X", {}, false);  // the hit selected: replaced
  EXPECT_EQ(H.text(), "X bar foo bar");

  Rich.SetSelPosLen(2, 3);  // "bar", selected by the user after the hit
  FReplaceDialog->UserReplace("foo", "X", {}, false);
  EXPECT_EQ(H.text(), "X bar X bar");  // the next hit, not the selection

  // No "foo" is left, so the text stays as it is and the not-found box appears, this time owned by
  // the Replace dialog. It is the first box of the test, as the earlier calls each had a hit.
  FReplaceDialog->UserReplace("foo", "X", {}, false);
  EXPECT_EQ(H.text(), "X bar X bar");
  ASSERT_EQ(Boxes.Shown().size(), 1u);
  EXPECT_EQ(Boxes.Shown()[0].Owner, FReplaceDialog);
}

TEST_F(RichFind, ReplacingByTextHoldingTheSearchMovesOn)
{
  Load("a b a");
  Rich.SetCPPosition(0);
  Rich.ReplaceDialog();
  // Nothing is selected at first, so the first call replaces the hit at the cursor directly. The
  // second has to continue behind the inserted "aa"; starting inside it would give "aaa b a".
  for (int i = 0; i < 2; ++i)
    FReplaceDialog->UserReplace("a", "aa", {}, false);
  EXPECT_EQ(H.text(), "aa b aa");
}

// ---- Find by program ----

TEST_F(RichFind, FindAndFindNextInBothDirections)
{
  Load("one two one two");
  EXPECT_TRUE(Rich.Find("two", false));
  EXPECT_EQ(Selection(), std::make_pair(4, 3));
  EXPECT_EQ(H.cursor(), 7);
  EXPECT_TRUE(Rich.FindNext());
  EXPECT_EQ(Selection(), std::make_pair(12, 3));
  // The search does not wrap: after the hit at 12 there is no further "two", although one stands
  // at 4.
  EXPECT_FALSE(Rich.FindNext());

  // The second argument chooses upward. The nearest "one" before the last hit is at 8, the cursor
  // goes to the start of the hit, and FindNext keeps the direction and reaches 0.
  EXPECT_TRUE(Rich.Find("one", true));
  EXPECT_EQ(Selection(), std::make_pair(8, 3));
  EXPECT_EQ(H.cursor(), 8);
  EXPECT_TRUE(Rich.FindNext());
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  EXPECT_FALSE(Rich.Find("three", false));
}

// ---- Spell check ----

TEST_F(RichFind, StartSpellCheckClearsMarksOnStopAndCallsTheHandlerElseTheHook)
{
  Load("{\\rtf1\\ansi ab cd\\par}");
  TParagraph* par = H.Engine().FirstPar();
  par->FirstLine->Attrs[0].Style.Include(afsMisSpelled).Include(afsWasChecked);
  // The paragraph end has its own attribute outside the line's characters, so a cleanup that
  // walked just the characters would miss this mark.
  par->EndAttr.Style.Include(afsMisSpelled);

  std::vector<TWPStartSpellcheckMode> hook;
  // With no handler on the editor yet, the start request reaches this global hook, and starting
  // leaves the existing marks in place.
  WPONStartSpellcheck = [&](TObject*, TWPStartSpellcheckMode mode) { hook.push_back(mode); };
  Rich.StartSpellCheck(wpStartSpellCheck);
  EXPECT_TRUE(par->FirstLine->Attrs[0].Style.Contains(afsMisSpelled));

  std::vector<TWPStartSpellcheckMode> handler;
  Rich.OnStartSpellCheck = [&](TObject* sender, TWPStartSpellcheckMode mode) {
    EXPECT_EQ(sender, &Rich);
    handler.push_back(mode);
  };
  Rich.StartSpellCheck(wpStopSpellAsYouGo);
  // The hook is global and its lambda refers to a local vector, so it must be cleared before the
  // test returns. It was still installed during the stop call, which shows that the editor's
  // handler takes precedence.
  WPONStartSpellcheck = nullptr;
  EXPECT_FALSE(par->FirstLine->Attrs[0].Style.Contains(afsMisSpelled));
  EXPECT_FALSE(par->FirstLine->Attrs[0].Style.Contains(afsWasChecked));
  EXPECT_FALSE(par->EndAttr.Style.Contains(afsMisSpelled));
  EXPECT_EQ(hook, std::vector<TWPStartSpellcheckMode>{wpStartSpellCheck});
  EXPECT_EQ(handler, std::vector<TWPStartSpellcheckMode>{wpStopSpellAsYouGo});
}

TEST_F(RichFind, TheWordWalkReplacesWordsAndEndsWithAnEmptyWord)
{
  Load("Ths is, a tset\r\nand tree.");
  Rich.Spell_FromStart();
  std::vector<std::string> words;
  for (AnsiString word = Rich.Spell_GetNextWord(); !word.empty(); word = Rich.Spell_GetNextWord()) {
    words.push_back(word);
    if (word == "Ths" || word == "tset")
      Rich.Spell_ReplaceWord("[" + word + "]");
  }
  EXPECT_EQ(words, (std::vector<std::string>{"Ths", "is", "a", "tset", "and", "tree"}));
  EXPECT_EQ(H.text(), "[Ths] is, a [tset]\r\nand tree.");
  EXPECT_EQ(Rich.Spell_GetNextWord(), "");
}

TEST_F(RichFind, SelectingAWordContinuesTheWalkFromTheCursor)
{
  Load("one two three");
  Rich.Spell_FromStart();
  EXPECT_EQ(Rich.Spell_GetNextWord(), "one");
  Rich.Spell_SelectWord();
  EXPECT_EQ(Selection(), std::make_pair(0, 3));
  Rich.Spell_ReplaceWord("XXX");  // not after a selection: the user works on it
  EXPECT_EQ(H.text(), "one two three");
  // Position 8 is the start of "three". The walk goes on from there and not from "two", which
  // would have followed the last word it returned.
  Rich.SetCPPosition(8);
  Rich.Spell_FromCursorPos();
  EXPECT_EQ(Rich.Spell_GetNextWord(), "three");
}

// ---- Hyperlinks ----

TEST_F(RichFind, TypedAddressesBecomeLinks)
{
  struct Case {
    const char* text;
    const char* marks;
  };
  for (const Case& c : {
           Case{"see www.example today", "....................."},
           Case{"go www.example.com now", "...LLLLLLLLLLLLLLL...."},
           Case{"(a.b@example.org)", ".LLLLLLLLLLLLLLL."},
           Case{"x http://s.org/a?b mailto:me@x.de;", "..LLLLLLLLLLLLLL...LLLLLLLLLLLLLL."},
       }) {
    SCOPED_TRACE(c.text);
    Load(std::string("{\\rtf1\\ansi ") + c.text + "}");
    Rich.CreateHyperlinkFromURL();
    EXPECT_EQ(Marks(), c.marks);
    EXPECT_EQ(H.text(), c.text);
  }
}

TEST_F(RichFind, HiddenCharactersInsideAnAddressKeepTheirAttributes)
{
  // The address is recognised across the hidden X, which splits it into 6 and 9 visible
  // characters. X itself stays 'H' and does not become 'B'.
  Load("{\\rtf1\\ansi www.ex{\\v X}ample.com}");
  Rich.CreateHyperlinkFromURL();
  EXPECT_EQ(Marks(), "LLLLLLHLLLLLLLLL");
}

TEST_F(RichFind, AddressesAreLinkedAfterACompletedWordWithTheOption)
{
  Rich.SetEditOptions(Rich.GetEditOptions() + wpAutoDetectHyperlinks);
  H.type("Visit www.example.com today");
  EXPECT_EQ(Marks(), "......LLLLLLLLLLLLLLL......");
}

TEST_F(RichFind, EnumHyperlinksGivesTextStampPositionAndLength)
{
  Load("{\\rtf1\\ansi ab\\par x{\\uldb site}{\\v http://s.org}\\par {\\uldb ends}\\par}");
  std::vector<std::tuple<std::string, std::string, int, int>> links;
  Rich.EnumHyperlinks([&](const AnsiString& text, const AnsiString& url, int pos, int len) {
    links.emplace_back(text, url, pos, len);
  });
  using Link = std::tuple<std::string, std::string, int, int>;
  // The paragraph end takes one position, so "site" starts at 2 + 1 + 1 = 4. Its length covers
  // text and stamp, 4 + 12 = 16, and the next link starts after another paragraph end, at 21. A
  // link without a stamp reports an empty address and the length of its text.
  EXPECT_EQ(links, (std::vector<Link>{Link{"site", "http://s.org", 4, 16}, Link{"ends", "", 21, 4}}));
}

TEST_F(RichFind, DeleteHyperlinkKeepsOrDropsTheText)
{
  for (bool withText : {false, true}) {
    SCOPED_TRACE(withText);
    Load("{\\rtf1\\ansi a{\\uldb site}{\\v http://s.org} b}");
    Rich.SetCPPosition(3);  // inside the link's text
    Rich.DeleteHyperlink(withText);
    // The stamp goes in both cases, because hidden characters are part of H.text(). The flag
    // decides just whether the visible "site" goes with it.
    EXPECT_EQ(H.text(), withText ? "a b" : "asite b");
    EXPECT_EQ(Marks(), withText ? "..." : ".......");
  }
  Load("{\\rtf1\\ansi plain}");
  // With the cursor on plain text there is no link to delete, so even asking to drop the text
  // changes nothing.
  Rich.SetCPPosition(1);
  Rich.DeleteHyperlink(true);
  EXPECT_EQ(H.text(), "plain");
}

TEST_F(RichFind, EditHyperlinkAsksWithTheStampAndSetsTheNewOne)
{
  TScriptedInputQuery query;
  // The answer has to be queued before EditHyperlink, which asks for the address and applies it
  // within the same call.
  query.Answer("http://new.org");
  Load("{\\rtf1\\ansi a{\\uldb site}{\\v http://old.org} b}");
  Rich.SetCPPosition(2);
  Rich.EditHyperlink();
  ASSERT_EQ(query.Shown().size(), 1u);
  EXPECT_EQ(query.Shown()[0].Caption, "Hyperlink");
  EXPECT_EQ(query.Shown()[0].Prompt, "URL");
  EXPECT_EQ(query.Shown()[0].Value, "http://old.org");
  TParagraph* par = H.Engine().FirstPar();
  // Index 1 is the "s" of "site", a visible character of the link; the address is read from the
  // hidden stamp that follows the text.
  EXPECT_EQ(Rich.ReadHyperLinkURL(par, par->FirstLine, 1), "http://new.org");
  EXPECT_EQ(Rich.ReadHyperLinkText(par, par->FirstLine, 1), "site");
  EXPECT_EQ(H.text(), "asitehttp://new.org b");
  EXPECT_EQ(Marks(), ".LLLLHHHHHHHHHHHHHH..");
}

TEST_F(RichFind, ModifyingALinkFromInsideReplacesAllOfIt)
{
  // Two links one after the other: the second is changed from its middle; the first link's stamp
  // stays whole.
  Load("{\\rtf1\\ansi {\\uldb one}{\\v u1}{\\uldb two}{\\v u2}.}");
  Rich.SetCPPosition(6);  // the "w" of "two"
  Rich.ModifyThisHyperlink("NEW", "u3");
  // The "t" before the cursor is replaced too, so the start of the link is searched backwards.
  // That search must stop at the hidden "u1", since the two links touch with no plain character
  // between them.
  EXPECT_EQ(H.text(), "oneu1NEWu3.");
  EXPECT_EQ(Marks(), "LLLHHLLLHH.");

  Load("{\\rtf1\\ansi x{\\uldb link}{\\v u}}");
  Rich.SetCPPosition(3);
  EXPECT_TRUE(Rich.ModifyHyperlinkStyle("Bold", "u4", {afsBold}, {}));
  EXPECT_EQ(H.text(), "xBoldu4");
  EXPECT_TRUE(H.Engine().FirstPar()->FirstLine->Attrs[1].Style.Contains(afsBold));
  Rich.SetCPPosition(0);
  EXPECT_FALSE(Rich.ModifyHyperlink("no", "no"));  // no link character: nothing changes
  EXPECT_EQ(H.text(), "xBoldu4");
}

}  // namespace
}  // namespace ampwise
