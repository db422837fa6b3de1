// The edit control's text and position interface: positions, the CP walk, the cursor line and word,
// the whole text and the selection, logical paragraphs, hyperlinks and the header and footer guard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "richtext/editor/WPPrintPos.h"
#include "richtext/editor/WpWinCtr.h"
#include "support/RichTextChecker.h"

namespace ampwise {
namespace {

// A shown form holding one edit control of 300 x 200 pixels.
class EditHost {
public:
  EditHost()
  {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Edit = new TWPCustomRtfEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 300, 200);
    Form->Show();
    Application->ProcessMessages();
  }
  ~EditHost() { EXPECT_EQ(testing_support::CheckRichText(*Edit->Memo()), ""); }

  // Loads plain text; paragraphs are separated by CR LF.
  void Load(const std::string& text) const { Edit->SetText(text); }
  std::vector<std::string> Lines(const TParagraph* par) const
  {
    std::vector<std::string> out;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      out.emplace_back(l->Chars, l->Length);
    return out;
  }
  void Style(int from, int to, TOneWrtStyle style) const
  {
    Edit->SetSelPosLen(from, to - from);
    Edit->Memo()->TextStyle(WrtStyle{style}, true);
    Edit->SetSelPosLen(0, 0);
  }

  std::unique_ptr<TForm> Form;
  TWPCustomRtfEdit* Edit = nullptr;
};

TEST(WpWinCtrText, PositionsStepOverParagraphEnds)
{
  EditHost h;
  h.Load("ab\r\ncd");
  TWPRTFTextInput& e = *h.Edit->Memo();
  // Forward from the start: a, b, end of the first paragraph, c, d, end of the text.
  TParagraph* par = e.FirstPar();
  TLine* line = par->FirstLine;
  int pos = 0;
  std::string walked(1, WPGetChar(line, pos));
  while (WPIncPos(par, line, pos))
    walked += WPGetChar(line, pos);
  EXPECT_EQ(walked, "ab\rcd\r");
  EXPECT_EQ(par, e.FirstPar()->Next);
  EXPECT_EQ(pos, 2);
  std::string back;
  while (WPDecPos(par, line, pos))
    back += WPGetChar(line, pos);
  EXPECT_EQ(back, "dc\rba");

  // The CP walk is the same over the cursor and reports each move.
  h.Edit->SetCPPosition(0);
  std::vector<TParagraph*> told;
  h.Edit->PositionChangeHook = [&](TParagraph* p, TAttr* attr) {
    EXPECT_EQ(attr, nullptr);
    told.push_back(p);
  };
  std::string cp(h.Edit->CPChar(), 1);
  while (h.Edit->CPMoveNext())
    cp += *h.Edit->CPChar();
  EXPECT_EQ(cp, "ab\rcd\r");
  EXPECT_EQ(told.size(), 5u);
  EXPECT_FALSE(h.Edit->CPMoveDownPar());
  EXPECT_TRUE(h.Edit->CPMoveUpPar());
  EXPECT_EQ(h.Edit->GetCPPosition(), 0);
  EXPECT_FALSE(h.Edit->CPMoveUpLine());
  EXPECT_TRUE(h.Edit->CPMoveDownLine());
  EXPECT_EQ(h.Edit->GetCPParNr(), 1);
}

TEST(WpWinCtrText, PositionEdgeCases)
{
  EditHost h;
  EXPECT_EQ(h.Edit->GetText(), "");

  h.Load("one\r\n\r\ntwo\r\nthree");
  h.Edit->SetCPPosition(7);
  h.Edit->SetCPPosition(-5);
  EXPECT_EQ(h.Edit->GetCPPosition(), 0);
  EXPECT_EQ(h.Edit->GetPositionOf(2, 1), 6);
  EXPECT_EQ(h.Edit->GetPositionOf(4, 0), -1);
  EXPECT_EQ(h.Edit->GetPositionOf(-1, 0), -1);

  // A paragraph after an empty one starts a logical paragraph, one after a non-empty one does not.
  TParagraph* p = h.Edit->Memo()->FirstPar();
  EXPECT_TRUE(h.Edit->IsLogicalParagraphStart(p));
  EXPECT_TRUE(h.Edit->IsLogicalParagraphStart(p->Next->Next));
  EXPECT_FALSE(h.Edit->IsLogicalParagraphStart(p->Next->Next->Next));
  h.Edit->SetCPPosition(12);  // in "three"
  EXPECT_EQ(h.Edit->CPLogicalParagraphStart(), 5);
  EXPECT_EQ(h.Edit->CPLogicalParagraphEnd(), 14);
  h.Edit->SetCPPosition(1);
  EXPECT_EQ(h.Edit->CPLogicalParagraphEnd(), 5);
}

TEST(WpWinCtrText, SetCPLineReplacesOnlyTheCursorLine)
{
  EditHost h;
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "word" + std::to_string(i) + " ";
  h.Load(text);
  TParagraph* par = h.Edit->Memo()->FirstPar();
  const std::vector<std::string> before = h.Lines(par);
  ASSERT_GE(before.size(), 3u);
  h.Edit->SetCPLineNr(2);
  ASSERT_EQ(h.Edit->GetCPLine(), before[2]);
  h.Edit->SetCPLine("NEW ");
  const std::string expected = before[0] + before[1] + "NEW " + [&] {
    std::string rest;
    for (size_t i = 3; i < before.size(); ++i)
      rest += before[i];
    return rest;
  }();
  EXPECT_EQ(h.Edit->GetCPPar(), expected);
}

// A string longer than one storage line holds is kept whole by both setters; the text around a
// replaced line stays.
TEST(WpWinCtrText, SetCPLineAndSetCPParKeepLongStrings)
{
  EditHost h;
  h.Load("one\r\nshort\r\nthree");
  TWPRTFTextInput& engine = *h.Edit->Memo();
  auto parText = [&](int n) {
    std::string out;
    for (const TLine* l = engine.ParagraphByNumber(n, false)->FirstLine; l; l = l->Next)
      out.append(l->Chars, l->Length);
    return out;
  };
  const std::string big = std::string(70000, 'L') + "end";
  h.Edit->SetCPParNr(1);
  h.Edit->SetCPLine(big);
  std::string text = parText(1);
  EXPECT_EQ(text.size(), big.size());
  EXPECT_TRUE(text == big);
  h.Edit->SetCPParNr(1);
  h.Edit->SetCPPar(big + "!");
  text = parText(1);
  EXPECT_EQ(text.size(), big.size() + 1);
  EXPECT_TRUE(text == big + "!");
  EXPECT_EQ(parText(0), "one");
  EXPECT_EQ(parText(2), "three");
  EXPECT_EQ(testing_support::CheckRichText(engine), "");
}

TEST(WpWinCtrText, SetCPWordReplacesTheWordAtTheCursor)
{
  struct Case {
    const char* text;
    int cursor;
    const char* word;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"hello world", 8, "world", "", "hello"},          // the blank before goes with the word
      {"hello world", 5, "hello", "howdy", "howdy world"},  // on the delimiter: the word before it
      {"hello world", 0, "hello", "", " world"},         // no delimiter before the first word
      {"hello world", 7, "world", "world", "hello world"},  // the same word changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + std::string(" @") + std::to_string(c.cursor) + " -> " + c.replacement);
    EditHost h;
    h.Load(c.text);
    h.Edit->SetCPPosition(c.cursor);
    EXPECT_EQ(h.Edit->GetCPWord(), c.word);
    h.Edit->SetCPWord(c.replacement);
    EXPECT_EQ(h.Edit->GetText(), c.expected);
  }
}

TEST(WpWinCtrText, WordStartBelongsToItsControlAndParagraph)
{
  EditHost a;
  EditHost b;
  a.Load("alpha beta gamma");
  b.Load("one two");
  a.Edit->SetCPPosition(8);  // in "beta"
  EXPECT_EQ(a.Edit->GetCPWord(), "beta");
  b.Edit->SetCPPosition(0);
  EXPECT_EQ(b.Edit->GetCPWord(), "one");
  a.Edit->SetCPWord("BETA");
  EXPECT_EQ(a.Edit->GetText(), "alpha BETA gamma");
  EXPECT_EQ(b.Edit->GetText(), "one two");

  // After the text changed in front of the word, the word at the cursor is still the one replaced.
  a.Edit->SetCPPosition(13);  // in "gamma"
  EXPECT_EQ(a.Edit->GetCPWord(), "gamma");
  a.Edit->SetCPPosition(0);
  a.Edit->Memo()->ExInput("xx", false);
  a.Edit->SetCPPosition(15);  // "gamma" moved by two
  a.Edit->SetCPWord("G");
  EXPECT_EQ(a.Edit->GetText(), "xxalpha BETA G");
}

TEST(WpWinCtrText, SetSelTextReplacesTheSelectionAndSelectsTheNewText)
{
  EditHost h;
  h.Load("abcdefgh");
  h.Edit->SetSelPosLen(2, 3);
  EXPECT_EQ(h.Edit->GetSelText(), "cde");
  h.Edit->SetSelText("new");
  EXPECT_EQ(h.Edit->GetText(), "abnewfgh");
  EXPECT_EQ(h.Edit->GetSelStart(), 2);
  EXPECT_EQ(h.Edit->GetSelLength(), 3);
  EXPECT_EQ(h.Edit->GetSelText(), "new");

  // The whole string goes in, not only its first 255 characters.
  std::string long300;
  for (int i = 0; i < 300; ++i)
    long300 += static_cast<char>('a' + i % 26);
  h.Edit->SetSelText(long300);
  EXPECT_EQ(h.Edit->GetText(), "ab" + long300 + "fgh");
  EXPECT_EQ(h.Edit->GetSelLength(), 300);

  // Without a selection the text goes in at the cursor.
  h.Load("abc");
  h.Edit->SetCPPosition(1);
  h.Edit->SetSelText("X");
  EXPECT_EQ(h.Edit->GetText(), "aXbc");
}

// One SetSelText is one undo level: undo gives back the old selection's text, never the state
// between deleting it and typing the new text, and redo puts the new text back whole.
TEST(WpWinCtrText, SetSelTextIsOneUndoLevel)
{
  EditHost h;
  TWPRTFTextInput& e = *h.Edit->Memo();
  e.EditOptions.Include(wpActivateRedo);
  const struct {
    const char* name;
    int selStart, selLength;
    const char* value;
    const char* after;
  } cases[] = {
      {"in one paragraph", 6, 5, "there", "Hello there\r\nsecond"},
      {"across paragraphs", 3, 9, "p", "Helpsecond"},
      {"at the cursor", 5, 0, ",", "Hello, world\r\nsecond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.Load("Hello world\r\nsecond");
    h.Edit->ClearUNDOBuffer();
    h.Edit->SetSelPosLen(c.selStart, c.selLength);
    h.Edit->SetSelText(c.value);
    ASSERT_EQ(h.Edit->GetText(), c.after);
    h.Edit->Undo();
    EXPECT_EQ(h.Edit->GetText(), "Hello world\r\nsecond");
    EXPECT_FALSE(e.UndoStack()->CanUndo()) << "nothing of the call is left to undo";
    h.Edit->Redo();
    EXPECT_EQ(h.Edit->GetText(), c.after);
    EXPECT_FALSE(e.UndoStack()->CanRedo());
  }
}

TEST(WpWinCtrText, RefusedChangesLeaveTheTextAlone)
{
  EditHost h;
  h.Load("abcdefgh");
  TWPRTFTextInput& e = *h.Edit->Memo();
  TLine* line = e.FirstPar()->FirstLine;
  for (int i = 1; i < 4; ++i)
    line->Attrs[i].Style.Include(afsProtected);
  e.ProtectedProp += ppProtected;
  const AnsiString before = h.Edit->GetAsString();
  h.Edit->SetSelPosLen(2, 4);
  h.Edit->SetSelText("new");
  EXPECT_EQ(h.Edit->GetText(), "abcdefgh");
  EXPECT_EQ(h.Edit->GetAsString(), before);

  // A read-only control takes nothing and says why for the buffer form.
  e.ProtectedProp -= ppProtected;
  h.Edit->SetReadOnly(true);
  h.Edit->SetSelPosLen(5, 1);
  h.Edit->SetSelText("x");
  h.Edit->SetSelTextBuf("y");
  EXPECT_EQ(h.Edit->GetLastError(), ecNoChangeAllowed);
  EXPECT_EQ(h.Edit->GetText(), "abcdefgh");
  // Nor does it delete: not by the program's call, not by the message.
  h.Edit->SetSelPosLen(0, 4);
  h.Edit->ClearSelection();
  h.Edit->Perform(WM_CLEAR);
  h.Edit->SetSelectionAsString("");
  EXPECT_EQ(h.Edit->GetText(), "abcdefgh");

  // Editable, the message deletes the selection and reports the change.
  h.Edit->SetReadOnly(false);
  h.Edit->SetModified(false);
  h.Edit->SetSelPosLen(0, 4);
  h.Edit->Perform(WM_CLEAR);
  EXPECT_EQ(h.Edit->GetText(), "efgh");
  EXPECT_TRUE(h.Edit->GetModified());
}

TEST(WpWinCtrText, SetSelTextReportsItsChangeAfterTheTextChanged)
{
  EditHost h;
  std::vector<std::string> seen;  // the text at every change event
  h.Edit->OnChange = [&](TObject*) { seen.push_back(h.Edit->GetText()); };
  struct Case {
    const char* name;
    int selStart, selLength;
    const char* value;
    bool protectedSelection;
    const char* text;  // "" : no change event
  };
  const Case cases[] = {
      {"replaced", 2, 3, "new", false, "abnewfgh"},
      {"typed at the cursor", 2, 0, "X", false, "abXcdefgh"},
      {"deleted", 2, 3, "", false, "abfgh"},
      {"nothing to delete", 2, 0, "", false, ""},
      {"refused", 2, 4, "new", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.Load("abcdefgh");
    TWPRTFTextInput& e = *h.Edit->Memo();
    if (c.protectedSelection) {
      for (int i = 1; i < 4; ++i)
        e.FirstPar()->FirstLine->Attrs[i].Style.Include(afsProtected);
      e.ProtectedProp += ppProtected;
    }
    h.Edit->SetSelPosLen(c.selStart, c.selLength);
    h.Edit->SetModified(false);
    seen.clear();
    h.Edit->SetSelText(c.value);
    e.ProtectedProp -= ppProtected;
    if (*c.text) {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), c.text) << "the last report comes after the change";
      EXPECT_EQ(h.Edit->GetText(), c.text);
      EXPECT_TRUE(h.Edit->GetModified());
    } else {
      EXPECT_TRUE(seen.empty());
      EXPECT_FALSE(h.Edit->GetModified());
    }
  }
  h.Edit->OnChange = nullptr;
}

TEST(WpWinCtrText, TextBuffersNeverOverrun)
{
  EditHost h;
  h.Load("ab\r\ncd");
  EXPECT_EQ(h.Edit->GetTextLen(), 6);
  EXPECT_EQ(h.Edit->GetText(), "ab\r\ncd");
  char small[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(h.Edit->GetTextBuf(small, 3), 2);
  EXPECT_STREQ(small, "ab");
  h.Edit->SetSelPosLen(1, 4);
  char sel[3] = {'#', '#', '#'};
  EXPECT_EQ(h.Edit->GetSelTextBuf(sel, 3), 2);
  EXPECT_STREQ(sel, "b\r");
  char par[8];
  EXPECT_EQ(h.Edit->GetParText(1, par, sizeof par), 2);
  EXPECT_STREQ(par, "cd");
}

// The control hands the model its one current attribute: every new character gets it, and the
// model reads nothing beyond it (a per-character read runs past the attribute on the stack).
TEST(WpWinCtrText, PutAndInsertParTextUseTheCurrentAttribute)
{
  EditHost h;
  h.Load("ab\r\ncd");
  TWPRTFTextInput& e = *h.Edit->Memo();
  e.ActAttr.Size = 23;
  h.Edit->PutParText(1, "replaced", 8);
  e.ActAttr.Size = 23;  // PutPar made the replaced line's first attribute current
  h.Edit->InsertParText(0, "first", 5);
  EXPECT_EQ(h.Edit->GetText(), "first\r\nab\r\nreplaced");
  for (const int n : {0, 2}) {
    const TLine* line = e.ParagraphByNumber(n, false)->FirstLine;
    for (int i = 0; i < line->Length; ++i)
      EXPECT_EQ(line->Attrs[i].Size, 23) << n << ":" << i;
  }
}

TEST(WpWinCtrText, ReadHyperlinkGivesTheVisibleTextAndTheTarget)
{
  EditHost h;
  h.Load("see LINKurl end");
  h.Style(4, 11, afsHyperLink);
  h.Style(8, 11, afsHidden);
  h.Edit->SetCPPosition(6);  // the third character of the link
  AnsiString text, target;
  ASSERT_TRUE(h.Edit->ReadHyperlink(text, target));
  EXPECT_EQ(text, "LINK");
  EXPECT_EQ(target, "url");
  h.Edit->SetCPPosition(1);
  EXPECT_FALSE(h.Edit->ReadHyperlink(text, target));
}

TEST(WpWinCtrText, HeaderAndFooterAssignmentsNeedTheBody)
{
  EditHost h;
  EditHost source;
  h.Load("body");
  source.Load("head");
  h.Edit->SetWorkOnText(wpFooter);
  ASSERT_EQ(h.Edit->GetWorkOnText(), wpFooter);
  EXPECT_THROW(h.Edit->AssignToHeader(source.Edit->Memo()), EWPEngineModeError);
  EXPECT_THROW(h.Edit->AssignFooterTo(source.Edit->Memo()), EWPEngineModeError);
  h.Edit->SetWorkOnText(wpBody);
  EXPECT_FALSE(h.Edit->CheckForHeader(h.Edit->GetHeaderFooterTextRange()));
  h.Edit->AssignToHeader(source.Edit->Memo());
  EXPECT_TRUE(h.Edit->CheckForHeader(h.Edit->GetHeaderFooterTextRange()));
}

TEST(WpWinCtrText, CountersAndPagesAsText)
{
  EditHost h;
  EXPECT_TRUE(h.Edit->IsEmpty());
  EXPECT_EQ(h.Edit->GetPagesAsString(0, 1, "ANSI"), "");
  h.Load("one two\r\n\r\nthree");
  EXPECT_FALSE(h.Edit->IsEmpty());
  EXPECT_EQ(h.Edit->CountParagraphs(), 3);
  EXPECT_EQ(h.Edit->CountWords(), 3);
  EXPECT_EQ(h.Edit->GetMaxParLength(), 7);
  EXPECT_TRUE(h.Edit->IsPlainParProps());
  EXPECT_GT(h.Edit->GetMaxParWidth(), 0);
  EXPECT_GT(h.Edit->GetMaxCharHeight(), 0);
  EXPECT_LE(h.Edit->GetMinCharHeight(), h.Edit->GetMaxCharHeight());
  const AnsiString pages = h.Edit->GetPagesAsString(0, 1, "ANSI");
  EXPECT_EQ(pages.find('\0'), AnsiString::npos);
  EXPECT_EQ(pages.substr(0, 16), "one two\r\n\r\nthree");
}

}  // namespace
}  // namespace ampwise
