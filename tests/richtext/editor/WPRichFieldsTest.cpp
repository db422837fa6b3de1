// The rich-text component's fields: inserting them, merge tokens, removing and reading fields,
// moving to them and the clean-ups after a merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "RichHarness.h"
#include "platform/core/Lists.h"

namespace ampwise::test {
namespace {

// The text with its fields visible: an insert point shows as "[name]", a run of automatic text in
// parentheses, a code pair as "<name>" .. "</name>", a single code as "<name/>", paragraphs are separated by "|" and table cells end with "#".
std::string Fields(TWPCustomRichText& rich)
{
  // Text is read straight from the engine's paragraphs, lines and attribute arrays, because fields
  // and codes are single characters whose meaning lies in their attribute, not in the character
  // itself.
  TWPRTFTextInput& e = *rich.Memo();
  std::string out;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    // The state starts anew for each paragraph but runs on across its lines, so automatic text
    // that wraps still shows as one pair of parentheses.
    bool automatic = false;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i) {
        // Attrs can be null for a line, so each look at a style tests the pointer first; such a
        // line counts as plain text.
        const bool isAuto = l->Attrs && l->Attrs[i].Style.Contains(afsAutomatic);
        // Closing comes before opening and before the character itself is written. In "(Smith)b"
        // the parenthesis closes when the loop reaches "b", the first character without the style.
        if (automatic && !isAuto)
          out += ")";
        if (isAuto && !automatic)
          out += "(";
        automatic = isAuto;
        const char c = l->Chars[i];
        if (l->Attrs && l->Attrs[i].Style.Contains(afsIsInsertpoint)) {
          // For an insert point, Reference is a number in InsertpointList. The point does not
          // carry the automatic style itself, which is why its name stands before the parenthesis,
          // as in "[Name](Smith)".
          out += "[" + std::string(e.InsertpointList.GetAString(static_cast<int>(l->Attrs[i].Reference))) + "]";
        } else if (l->Attrs && l->Attrs[i].Style.Contains(afsIsObject) && c >= 1 && c <= 3) {
          // For codes, Reference is a number in ObjReferenceList instead. The character tells the
          // kind: 2 opens, 3 closes, 1 stands alone. A number without data shows as "?" rather
          // than crashing the test.
          const TTextObj* obj = e.ObjReferenceList.GetData(static_cast<int>(l->Attrs[i].Reference));
          const std::string name = obj ? std::string(obj->CName) : "?";
          out += c == 2 ? "<" + name + ">" : c == 3 ? "</" + name + ">" : "<" + name + "/>";
        } else
          out += l->Chars[i];
      }
    // Automatic text that reaches the end of the paragraph has no following character to close it,
    // so it is closed here.
    if (automatic)
      out += ")";
    if (par->Prop.Contains(paprIsTable))
      out += "#";
    // The separator goes between paragraphs only, so a trailing "|" in an expected string means
    // that an empty last paragraph follows.
    if (par->Next)
      out += "|";
  }
  return out;
}

TEST(WPRichFieldsTest, InputFieldsInsertAnInsertPointWithItsTextUnlessRefused)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("ab");
  int changes = 0;
  rich.OnChange = [&](TObject*) { ++changes; };
  // The result is the number of the new insert point in InsertpointList; 0 is kept for a refusal.
  // The lookups below rely on that number.
  const int number = rich.InputField('C', "Smith", "Name");
  EXPECT_GT(number, 0);
  EXPECT_EQ(Fields(rich), "ab[Name](Smith)");
  // The insert point and its text go in as one edit, so the handler runs once per field and not
  // once per part.
  EXPECT_EQ(changes, 1);
  // A second field takes the next number even though it has a different name.
  EXPECT_EQ(rich.InputFieldEx('C', "Main St", "Street", "cmd", 3), number + 1);
  EXPECT_EQ(rich.Memo()->InsertpointList.GetItemDisplay(number + 1), "Main St");
  EXPECT_EQ(rich.Memo()->InsertpointList.GetItemFormat(number + 1), 3);
  h.check("fields");

  // With the editor read-only the call returns 0, leaves the text alone and raises no change
  // event: the count of 2 comes from the two earlier insertions.
  rich.SetReadOnly(true);
  EXPECT_EQ(rich.InputField('C', "x", "Other"), 0);
  EXPECT_EQ(Fields(rich), "ab[Name](Smith)[Street](Main St)");
  EXPECT_EQ(changes, 2);
}

TEST(WPRichFieldsTest, EditFieldSitsBetweenTheDelimitersAndItsTextEndsSelected)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("x");
  rich.InputEditField("Area", "fill", true);
  const std::string name = "[Area]";
  EXPECT_EQ(Fields(rich), "x" + name + "(fill)" + name);
  // "x" is at 0 and the opening delimiter at 1, so the field's text begins at 2. The four selected
  // characters are "fill" without either delimiter.
  EXPECT_EQ(h.selStart(), 2);
  EXPECT_EQ(h.selLength(), 4);
  // One undo level takes the whole field back.
  rich.Undo();
  // Both delimiters, the text and the selection made at the end belong to that one step; only the
  // typed "x" is left.
  EXPECT_EQ(Fields(rich), "x");
  h.check("edit field");
}

TEST(WPRichFieldsTest, ReplaceTokensTurnsTokensIntoFields)
{
  struct Case {
    const char* text;
    const char* open;
    const char* close;
    const char* expected;
  };
  // The part before "~" becomes the name and the part after it the display text; without "~" the
  // name serves as both. A blank or empty name leaves the token as typed, and so does an empty
  // delimiter. With equal delimiters the pairs are taken from the left: in "#X#Y#" the first two
  // marks enclose X, and the last one has no partner and stays.
  const Case cases[] = {
      {"Dear <<Name~Your name>>!", "<<", ">>", "Dear [Name](Your name)!"},
      {"a << >> b", "<<", ">>", "a << >> b"},
      {"<<>>", "<<", ">>", "<<>>"},
      {"<<A>><<B>> <<C>>", "<<", ">>", "[A](A)[B](B) [C](C)"},
      {"#X#Y#", "#", "#", "[X](X)Y#"},
      {"one <<A>>|two <<B>>", "<<", ">>", "one [A](A)|two [B](B)"},
      {"<<A>>", "", ">>", "<<A>>"},
      {"<<A>>", "<<", "", "<<A>>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RichHarness h;
    TWPRichText& rich = h.Rich();
    std::string text = c.text;
    // The table writes paragraph ends as "|" to match what Fields prints; the editor needs a
    // carriage return to start a paragraph.
    for (char& ch : text)
      if (ch == '|')
        ch = '\r';
    h.type(text);
    rich.ReplaceTokens(c.open, c.close);
    EXPECT_EQ(Fields(rich), c.expected);
    h.check("tokens");
  }
}

TEST(WPRichFieldsTest, TokenGivesTheNameAndTheDisplayTextAndKeepsTheTokensAttribute)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("Dear <<Name~Your name>>");
  // "Dear " fills positions 0 to 4, so this selects just the opening "<<". Bold is put on the
  // delimiter alone, to show that the field takes its attribute from there.
  rich.SetSelPosLen(5, 2);
  TAttr bold = *rich.CPAttr();
  bold.Style += afsBold;
  rich.SetWritingMode(bold);
  // The selection is dropped and the cursor put at the start, so the replacement begins with no
  // part of the token selected.
  rich.SetSelPosLen(0, 0);
  rich.ReplaceTokens("<<", ">>");
  TWPRTFTextInput& e = *rich.Memo();
  TStringList names;
  rich.GetFields(&names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Name");
  const int number = e.InsertpointList.FindString("Name");
  EXPECT_EQ(e.InsertpointList.GetItemDisplay(number), "Your name");
  // The lookup by name ignores case: "name" finds the field called "Name".
  EXPECT_EQ(rich.ReadFieldText("name"), "Your name");
  const TLine* line = e.FirstPar()->FirstLine;
  // An assertion that ends the test is needed here, since the attributes at 5 and 6 are read
  // without further checks.
  ASSERT_GT(line->Length, 6);
  EXPECT_TRUE(line->Attrs[5].Style.Contains(afsIsInsertpoint));
  // Position 5 is the insert point and 6 the "Y" of the display text, which has become bold
  // although only the "<<" was bold before.
  EXPECT_TRUE(line->Attrs[6].Style.Contains(afsBold));
  // A field already there is not converted again.
  rich.ReplaceTokens("[", "]");
  // The brackets in the expected text are written by Fields to mark the insert point.
  EXPECT_EQ(Fields(rich), "Dear [Name](Your name)");
}

TEST(WPRichFieldsTest, DeleteFieldsKeepsTheTextAndOneUndoRestoresTheFields)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("a");
  rich.InputField('C', "Smith", "Name");
  h.type("b");
  rich.InputEditField("Area", "in", false);
  rich.DeleteFields();
  // The insert points go, including both delimiters of the edit field, and the automatic style
  // goes too: otherwise "Smith" would still show in parentheses.
  EXPECT_EQ(Fields(rich), "aSmithbin");
  h.check("deleted");
  rich.Undo();
  // A single undo has to bring back three insert points and the automatic style of two runs,
  // although they lie in different places.
  EXPECT_EQ(Fields(rich), "a[Name](Smith)b[Area](in)[Area]");
  h.check("undone");
}

TEST(WPRichFieldsTest, ReplaceCharactersReplacesFiltersAndDeletes)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("a-b-c;d");
  // Only "a-" at positions 0 and 1 becomes bold; the second "-" at 3 stays plain, so that the
  // filter has something to leave out.
  rich.SetSelPosLen(0, 2);
  TAttr bold = *rich.CPAttr();
  bold.Style += afsBold;
  rich.SetWritingMode(bold);
  rich.SetSelPosLen(0, 0);

  // A first search character of 0 makes the whole call do nothing: the second pair, "-" to "+", is
  // not carried out either.
  rich.ReplaceCharacters(0, 'x', '-', '+', WrtStyle(), WrtStyle(), WrtStyle());
  EXPECT_EQ(Fields(rich), "a-b-c;d");
  // Only bold characters pass the filter; they become italic and lose bold.
  rich.ReplaceCharacters('-', '=', 'a', 'A', WrtStyle{afsBold}, WrtStyle{afsItalic}, WrtStyle{afsBold});
  // Both pairs are replaced in one pass, but only under the filter: "a-" turns into "A=" while the
  // plain "-" after "b" stays.
  EXPECT_EQ(Fields(rich), "A=b-c;d");
  const TLine* line = rich.Memo()->FirstPar()->FirstLine;
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsItalic));
  EXPECT_FALSE(line->Attrs[1].Style.Contains(afsBold));
  // A new character 0 deletes.
  rich.ReplaceCharacters('-', 0, ';', ' ', WrtStyle(), WrtStyle(), WrtStyle());
  // The empty filter lets plain characters through, so the remaining "-" is removed and ";"
  // becomes a blank in the same call.
  EXPECT_EQ(Fields(rich), "A=bc d");
  h.check("replaced");
}

TEST(WPRichFieldsTest, ReadingFieldsAndMovingToThem)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  h.type("x ");
  rich.InputField('C', "Smith", "Name");
  h.type(" y\r");
  rich.InputField('C', "Bay St", "Street");
  h.type(" z");
  // The positions used below follow from this text: "x " is 0 and 1, the point of Name 2, "Smith"
  // 3 to 7, " y" 8 and 9, the paragraph end 10, and the point of Street 11.
  ASSERT_EQ(Fields(rich), "x [Name](Smith) y|[Street](Bay St) z");

  TStringList names;
  // The old entry shows that GetFields empties the list before filling it; otherwise the count
  // would be 3.
  names.Add("old");
  rich.GetFields(&names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Name");
  EXPECT_EQ(names[1], "Street");
  EXPECT_EQ(rich.GetFieldName(1), "Name");

  TParagraph* second = e.FirstPar()->Next;
  // A position on the insert point itself already counts as that field. In the first paragraph,
  // position 1 lies before the point at 2 and gives an empty name, while 5 lies in "Smith".
  EXPECT_EQ(rich.GetPreviousFieldName(second, second->FirstLine, 0), "Street");
  EXPECT_EQ(rich.GetPreviousFieldName(e.FirstPar(), e.FirstPar()->FirstLine, 1), "");
  EXPECT_EQ(rich.GetPreviousFieldName(e.FirstPar(), e.FirstPar()->FirstLine, 5), "Name");

  // The cursor is behind both fields here. With true the search still finds Street; with false it
  // looks onward from the cursor, so from 11 the field Name at 2 is not found and the cursor does
  // not move.
  EXPECT_TRUE(rich.MoveToField("street", true));
  EXPECT_EQ(h.cursor(), 11);
  EXPECT_FALSE(rich.MoveToField("Name", false));
  EXPECT_EQ(h.cursor(), 11);

  rich.SetCPPosition(0);
  EXPECT_EQ(rich.MoveToNextField(false), "Name");
  EXPECT_EQ(h.cursor(), 2);
  // The cursor already stands on the point of Name. That field is passed over, so repeated calls
  // advance instead of returning the same one.
  EXPECT_EQ(rich.MoveToNextField(false), "Street");
  EXPECT_EQ(h.cursor(), 11);
  // At the last field: the cursor stays and the result is empty.
  EXPECT_EQ(rich.MoveToNextField(false), "");
  EXPECT_EQ(h.cursor(), 11);
  // True reverses the direction: from Street at 11 the next field back is Name.
  EXPECT_EQ(rich.MoveToNextField(true), "Name");

  AnsiString name, text;
  // Position 5 is in the middle of "Smith"; the cursor need not stand on the insert point for the
  // field to be read.
  rich.SetCPPosition(5);
  EXPECT_TRUE(rich.ReadFieldAtCP(name, text));
  EXPECT_EQ(name, "Name");
  EXPECT_EQ(text, "Smith");
  rich.SetCPPosition(0);
  EXPECT_FALSE(rich.ReadFieldAtCP(name, text));
  h.check("read");
}

TEST(WPRichFieldsTest, SelectAndDeleteTheFieldAtTheCursor)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("a");
  rich.InputField('C', "Smith", "Name");
  rich.InputField('C', "Jo", "Name");
  rich.InputEditField("Area", "in", false);
  h.type("b");
  // Here the first Name is at 1 with its text at 2 to 6, the second Name at 7 with "Jo" at 8 and
  // 9, and Area spans 10 to 13 with its delimiters.
  ASSERT_EQ(Fields(rich), "a[Name](Smith)[Name](Jo)[Area](in)[Area]b");

  rich.SetCPPosition(4);
  EXPECT_TRUE(rich.SelectFieldAtCP());
  EXPECT_EQ(h.selStart(), 1);
  // The point and five letters make six. The selection ends before the second field, although it
  // has the same name and follows directly.
  EXPECT_EQ(h.selLength(), 6);
  // Not with a selection, and not outside fields.
  EXPECT_FALSE(rich.SelectFieldAtCP());
  // The previous selection has to go first, since an existing one makes SelectFieldAtCP refuse and
  // would hide the reason tested next.
  rich.SetSelPosLen(0, 0);
  rich.SetCPPosition(0);
  EXPECT_FALSE(rich.SelectFieldAtCP());

  // Inside the edit field: the area from its opening to its closing delimiter.
  rich.SetCPPosition(11);
  EXPECT_TRUE(rich.SelectFieldAtCP());
  EXPECT_EQ(h.selStart(), 10);
  EXPECT_EQ(h.selLength(), 4);
  rich.SetSelPosLen(0, 0);

  // Position 8 is in the second Name, and deleting it removes its three characters 7 to 9. The
  // opening delimiter of Area moves down to 7.
  rich.SetCPPosition(8);
  EXPECT_TRUE(rich.DeleteFieldAtCP());
  EXPECT_EQ(Fields(rich), "a[Name](Smith)[Area](in)[Area]b");
  // The same number now points at the "i" inside Area, so this call removes the edit field with
  // both delimiters.
  rich.SetCPPosition(8);
  EXPECT_TRUE(rich.DeleteFieldAtCP());
  EXPECT_EQ(Fields(rich), "a[Name](Smith)b");
  h.check("deleted");
}

TEST(WPRichFieldsTest, DeleteTrailingSpaceRemovesBlankParagraphsAndCutsTrailingBlanks)
{
  // The flag decides whether a field without text counts as blank. With true the field and the
  // blank paragraphs go, back to "Text"; with false the field stops the cut, and only the two
  // blanks after it are removed.
  for (const bool ignore : {true, false}) {
    SCOPED_TRACE(ignore);
    RichHarness h;
    TWPRichText& rich = h.Rich();
    h.type("Text  \r \r ");
    rich.InputField('C', "", "Name");
    h.type("  ");
    ASSERT_EQ(Fields(rich), "Text  | | [Name]  ");
    EXPECT_TRUE(rich.DeleteTrailingSpace(ignore));
    EXPECT_EQ(Fields(rich), ignore ? "Text" : "Text  | | [Name]");
    h.check("trailing");
    // A second call finds nothing left to cut and reports that with false.
    EXPECT_EQ(rich.DeleteTrailingSpace(ignore), false);
  }
}

TEST(WPRichFieldsTest, DeleteParWithEmptyFieldsKeepsTheTableAbove)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  h.type("Head\rrow\r");
  rich.InputField('C', "", "Zip");
  // Paragraph, line and position together make up the cursor. They are set as a group, so that the
  // table is made at "row" and not at the field at the end.
  e.CPPar = e.FirstPar()->Next;
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
  rich.CreateTable(1, 2, nullptr, true);
  const std::string before = Fields(rich);
  ASSERT_NE(before.find('#'), std::string::npos);
  // How the table prints is not fixed by this test, so the expected text is cut from the state
  // before. The six characters are the separator and "[Zip]".
  ASSERT_EQ(before.substr(before.size() - 6), "|[Zip]");
  rich.DeleteParWithEmptyFields();
  EXPECT_EQ(Fields(rich), before.substr(0, before.size() - 6));
  h.check("after table");
}

TEST(WPRichFieldsTest, DeleteParWithEmptyFieldsRemovesParagraphsOfEmptyFieldsOnly)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("Dear ");
  rich.InputField('C', "Jo", "Name");
  h.type("\r ");
  rich.InputField('C', "", "Street");
  h.type(" \rCity\r");
  rich.InputField('C', "", "Zip");
  ASSERT_EQ(Fields(rich), "Dear [Name](Jo)| [Street] |City|[Zip]");
  rich.DeleteParWithEmptyFields();
  // Blanks around an empty field do not save its paragraph. "Dear" stays because its field has
  // text, and "City" because it is text. The last paragraph goes together with the break before
  // it.
  EXPECT_EQ(Fields(rich), "Dear [Name](Jo)|City");
  h.check("removed");
}

TEST(WPRichFieldsTest, DeleteLeadingSpaceKeepsTheCursorOnItsText)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("  \r  Text");
  // Two blanks, a paragraph end and two more blanks put "T" at 5, so 7 is before the "x".
  rich.SetCPPosition(7);
  rich.DeleteLeadingSpace();
  EXPECT_EQ(Fields(rich), "Text");
  // Five positions before the cursor are gone, so 7 becomes 2 and the cursor is still before the
  // "x".
  EXPECT_EQ(h.cursor(), 2);
  h.check("leading");
}

TEST(WPRichFieldsTest, BookmarksAroundTheSelectionAreFoundSelectedAndDeleted)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("one two three");
  rich.SetSelPosLen(4, 3);
  rich.BookmarkInput("Mark");
  EXPECT_EQ(Fields(rich), "one <Mark>two</Mark> three");
  h.check("bookmark");

  TStringList names;
  rich.BookmarkGetList(&names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Mark");

  // The name is matched without regard to case. True selects the inner text only, from 5 with
  // length 3; false includes both codes, from 4 with length 5.
  EXPECT_TRUE(rich.BookmarkSelect("mark", true));
  EXPECT_EQ(h.selStart(), 5);
  EXPECT_EQ(h.selLength(), 3);
  EXPECT_TRUE(rich.BookmarkSelect("Mark", false));
  EXPECT_EQ(h.selStart(), 4);
  EXPECT_EQ(h.selLength(), 5);
  EXPECT_FALSE(rich.BookmarkSelect("Other", false));
  rich.SetSelPosLen(0, 0);

  rich.SetCPPosition(6);
  EXPECT_EQ(rich.BookmarkAtCP(), "Mark");
  rich.SetCPPosition(1);
  EXPECT_EQ(rich.BookmarkAtCP(), "");
  // The cursor lands before the opening code at 4, not on the first letter at 5.
  EXPECT_TRUE(rich.BookmarkMoveTo("Mark"));
  EXPECT_EQ(h.cursor(), 4);

  // Codes only: the text stays.
  rich.BookmarkDelete("Mark", true, false);
  EXPECT_EQ(Fields(rich), "one two three");
  rich.BookmarkGetList(&names);
  EXPECT_EQ(names.Count(), 0);
  h.check("codes deleted");

  // With the text: the codes go along unless only the inner text is asked for.
  rich.SetSelPosLen(4, 3);
  rich.BookmarkInput("Mark");
  // The second argument keeps the deletion to the inside, so the empty pair remains and can still
  // be found by the next call.
  rich.BookmarkDelete("Mark", true, true);
  EXPECT_EQ(Fields(rich), "one <Mark></Mark> three");
  rich.BookmarkDelete("Mark", false, true);
  // Both blanks that surrounded the bookmark stay.
  EXPECT_EQ(Fields(rich), "one  three");
  h.check("text deleted");
}

TEST(WPRichFieldsTest, EmptyBookmarkGoesAtTheCursor)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("ab");
  rich.SetCPPosition(1);
  rich.BookmarkInput("Here");
  EXPECT_EQ(Fields(rich), "a<Here></Here>b");
  // The codes take positions 1 and 2 and the cursor ends behind them. Selecting the inside then
  // gives an empty selection at 2, between the codes.
  EXPECT_EQ(h.cursor(), 3);
  EXPECT_TRUE(rich.BookmarkSelect("Here", true));
  EXPECT_EQ(h.selLength(), 0);
  EXPECT_EQ(h.cursor(), 2);
  h.check("empty bookmark");
}

TEST(WPRichFieldsTest, CodesAroundTheSelectionAndSingleCodes)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  h.type("abc");
  rich.SetSelPosLen(1, 1);
  rich.InputCode(wpcoCommand, "Cmd", "name", 7);
  EXPECT_EQ(Fields(rich), "a<Cmd>b</Cmd>c");
  // The text is now "a", the opening code, "b", the closing code and "c", so 4 is just behind the
  // closing code.
  rich.SetCPPosition(4);
  rich.InputSingleCode(wpcoReference, "Ref", "", 0);
  EXPECT_EQ(Fields(rich), "a<Cmd>b</Cmd><Ref/>c");
  h.check("codes");

  TList tags;
  ASSERT_TRUE(rich.GetCodeTags(&tags, wpcoCommand, "cmd"));
  ASSERT_EQ(tags.Count(), 1);
  // The list stores item numbers in its pointer slots, not addresses. They are converted back and
  // must not be dereferenced.
  const int number = static_cast<int>(reinterpret_cast<intptr_t>(tags[0]));
  EXPECT_EQ(e.ObjReferenceList.GetData(number)->Tag, 7);
  EXPECT_EQ(e.ObjReferenceList.GetData(number)->Name, "name");

  rich.SetCPPosition(2);
  TList open;
  // With a list the open codes are put into it and the result is 0; without a list the result is
  // the number of the open code, or 0 if none of that kind is open.
  EXPECT_EQ(rich.OpenCodesAtCP(&open, wpcoCommand), 0);
  EXPECT_EQ(open.Count(), 1);
  EXPECT_EQ(rich.OpenCodesAtCP(nullptr, wpcoCommand), number);
  EXPECT_EQ(rich.OpenCodesAtCP(nullptr, wpcoBookMark), 0);
  EXPECT_TRUE(rich.SelectCode("Cmd", wpcoCommand, true));
  EXPECT_EQ(h.selStart(), 2);
  EXPECT_EQ(h.selLength(), 1);
}

// Headings "One" and "Two" (outline paragraphs) below an empty first paragraph and a body line.
void MakeHeadings(RichHarness& h)
{
  // This gives five paragraphs: an empty one, "One", "body", "Two" and an empty last one.
  h.type("\rOne\rbody\rTwo\r");
  TWPRTFTextInput& e = h.Engine();
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    // An empty line may have no character array, and building a string from a null pointer is not
    // allowed.
    const std::string text = par->FirstLine->Chars ? std::string(par->FirstLine->Chars, par->FirstLine->Length) : "";
    if (text == "One" || text == "Two") {
      par->Prop += paprIsOutline;
      // Only "Two" is indented, so that a test can tell whether a contents entry took over its
      // heading's indent.
      par->IndentLeft = text == "Two" ? 360 : 0;
    }
  }
  // The cursor returns to the empty first paragraph, so that a table of contents made next goes
  // above the headings.
  e.CPPar = e.FirstPar();
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
}

TEST(WPRichFieldsTest, TableOfContentsListsTheHeadingsOnceAndIsReplacedWhenMadeAgain)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  MakeHeadings(h);
  EXPECT_EQ(rich.CreateTableOfContents("TOC", {}, nullptr, "Contents"), 2);
  const std::string first = Fields(rich);
  // Each entry holds the heading's text, a tab and a single code with the name of the bookmark put
  // around that heading; the shared name ties the two together. "body" is not an outline paragraph
  // and gets neither.
  EXPECT_EQ(first, "<TOC>Contents|One\t<_TOC2/>|Two\t<_TOC4/>|</TOC>|<_TOC2>One</_TOC2>|body|<_TOC4>Two</_TOC4>|")
      << first;
  h.check("contents");
  // The entry of "Two" takes the heading's indent and the right tab.
  TParagraph* entry = h.Engine().FirstPar()->Next->Next;
  EXPECT_EQ(entry->IndentLeft, 360);
  EXPECT_NE(entry->TabBits, 0u);

  rich.SetCPPosition(0);
  EXPECT_EQ(rich.CreateTableOfContents("TOC", {}, nullptr, "Contents"), 2);
  // Equal text means that the old table was replaced rather than joined by a second one, and that
  // the headings kept their bookmarks and names.
  EXPECT_EQ(Fields(rich), first);
  h.check("again");
}

TEST(WPRichFieldsTest, BookmarkForceInParNamesANewBookmarkAfterItsItem)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("Head");
  TWPRTFTextInput& e = h.Engine();
  // This is read before the call, because the name is built from the number that the new item will
  // get.
  const int next = e.ObjReferenceList.Highest() + 1;
  const AnsiString name = rich.BookmarkForceInPar(e.FirstPar(), "_TOC%d");
  EXPECT_EQ(name, "_TOC" + std::to_string(next));
  EXPECT_EQ(Fields(rich), "<" + name + ">Head</" + name + ">");
  // A paragraph that already has a bookmark returns its name; the other pattern is ignored and no
  // second pair is added.
  EXPECT_EQ(rich.BookmarkForceInPar(e.FirstPar(), "_X%d"), name);
  EXPECT_EQ(rich.BookmarkFirstInPar(e.FirstPar()), name);
  h.check("forced");
  // The given text needs to match only the beginning of the name, in either case; the codes go and
  // the heading's text stays.
  rich.BookmarkDeleteInPar("_toc", e.FirstPar());
  EXPECT_EQ(Fields(rich), "Head");
  h.check("deleted");
}

TEST(WPRichFieldsTest, FootnotesAreListedAndFoundForwardAndBackward)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("ab");
  const int first = rich.FootNoteInsert('*', 1, "First note");
  ASSERT_GT(first, 0);
  h.type("cd");
  const int second = rich.FootNoteInsert('+', 2, "Second note");
  ASSERT_GT(second, 0);
  h.type("e");
  EXPECT_EQ(h.text(), "ab*cd+e");
  h.check("footnotes");

  TStringList list;
  rich.FootnoteGetList(&list, true, true);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "*1) First note");
  EXPECT_EQ(list[1], "+2) Second note");
  // The object slot of each entry carries the footnote's number, the same value that
  // FootNoteInsert returned.
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.Objects(1)), second);

  // Both variables are input and output. A number of 0 accepts any footnote, while a set number
  // looks for that one only.
  int number = 0, position = 0;
  EXPECT_TRUE(rich.FootnoteFindNext(number, position));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(number, first);
  // The assignment yields the variable itself, so number is reset and still passed by reference.
  // The position stays at 2 from the last hit, and the search goes on behind it to 5.
  EXPECT_TRUE(rich.FootnoteFindNext(number = 0, position));
  EXPECT_EQ(position, 5);
  EXPECT_FALSE(rich.FootnoteFindNext(number = 0, position));
  // The search backward starts before the given position: from 5 it finds the mark at 2, not the
  // one at 5.
  EXPECT_TRUE(rich.FootnoteFindPrior(number = 0, position = 5));
  EXPECT_EQ(position, 2);
  number = second;
  position = 0;
  // From position 0 the first footnote at 2 is passed over, because number now names the second.
  EXPECT_TRUE(rich.FootnoteFindNext(number, position));
  EXPECT_EQ(position, 5);

  rich.SetCPPosition(2);
  auto* data = static_cast<TWPFootnoteData*>(rich.FootNoteAtCP());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Text, "First note");
  rich.SetCPPosition(0);
  EXPECT_EQ(rich.FootNoteAtCP(), nullptr);
}

TEST(WPRichFieldsTest, CallForCurrentCharsAndParagraphsVisitTheSelection)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("abc\rdef\rghi");
  std::string seen;
  auto chars = [&](TWPCustomRichText*, const AnsiString& s, int n, TParagraph* par, TLine*, int, char* ch, TAttr* attr) {
    EXPECT_EQ(s, "s");
    EXPECT_EQ(n, 3);
    EXPECT_NE(attr, nullptr);
    // A call may come without a character or paragraph; "-" and "!" record that, so one string
    // shows both what was visited and how.
    seen += ch ? *ch : '-';
    if (!par)
      seen += "!";
  };
  rich.SetSelPosLen(1, 5);
  // The five selected positions are "b", "c", the paragraph end, "d" and "e". The paragraph end is
  // not visited, which leaves four calls.
  EXPECT_EQ(rich.CallForCurrentChars("s", 3, chars), 4);
  EXPECT_EQ(seen, "bcde");
  int pars = 0;
  auto paragraphs = [&](TWPCustomRichText*, const AnsiString&, int, TParagraph*) { ++pars; };
  EXPECT_EQ(rich.CallForCurrentParagraphs("s", 3, paragraphs), 2);
  EXPECT_EQ(pars, 2);

  rich.SetSelPosLen(0, 0);
  seen.clear();
  EXPECT_EQ(rich.CallForCurrentChars("s", 3, chars), 1);
  // Without a selection the callback runs once with an attribute but with neither character nor
  // paragraph.
  EXPECT_EQ(seen, "-!");
  EXPECT_EQ(rich.CallForCurrentParagraphs("s", 3, paragraphs), 1);
}

TEST(WPRichFieldsTest, SkipEmptyLinesStopsAtTextOrAtTheLastParagraph)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("a\r\r\rb\r\r");
  // Position 2 is the first of two empty paragraphs after "a"; the text "b" begins at 4.
  rich.SetCPPosition(2);
  rich.SkipEmptyLines();
  EXPECT_EQ(h.cursor(), 4);
  rich.SetCPPosition(6);
  rich.SkipEmptyLines();
  // No text follows the empty paragraph at 6, so the cursor stops at the last paragraph, at 7.
  EXPECT_EQ(h.cursor(), 7);
}

TEST(WPRichFieldsTest, FieldObjectsAreInsertedAsCharacters)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  rich.InputTextField(wpoPageNumber);
  rich.InputTagField("b", "Tag", true, false);
  const TLine* line = e.FirstPar()->FirstLine;
  // Each field takes up one character in the line, so they are found at index 0 and 1; what they
  // are is in the object behind the reference.
  ASSERT_EQ(line->Length, 2);
  auto* page = dynamic_cast<TWPObjectField*>(e.ObjReferenceList.GetItemObject(static_cast<int>(line->Attrs[0].Reference)));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->FieldName, "PAGE");
  EXPECT_EQ(e.ObjReferenceList.GetData(static_cast<int>(line->Attrs[0].Reference))->Typ, wpotChar);
  auto* tag = dynamic_cast<TWPTagField*>(e.ObjReferenceList.GetItemObject(static_cast<int>(line->Attrs[1].Reference)));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetCode(), "<Tag>");
  EXPECT_EQ(tag->GetTag(), "b");
  EXPECT_EQ(tag->BoxOpt, (TWPObjectFieldFrameOpt{wpfoCornersRight, wpfoBackColor, wpfoFrameColor}));
  h.check("objects");
}

TEST(WPRichFieldsTest, TableOfContentsIsNotTypedIntoATableCell)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  MakeHeadings(h);
  // The third paragraph is "body", so the table is made between the two headings.
  e.CPPar = e.FirstPar()->Next->Next;
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
  rich.CreateTable(1, 2, nullptr, true);
  e.CPPar = e.FirstPar();
  // The walk ends at the first table paragraph, or at the last paragraph if there is none; the
  // assertion below tells the two apart.
  while (e.CPPar->Next && !e.CPPar->Prop.Contains(paprIsTable))
    e.CPPar = e.CPPar->Next;
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
  const std::string before = Fields(rich);
  ASSERT_TRUE(e.CPPar->Prop.Contains(paprIsTable));
  // There are headings to list, but with the cursor in a cell the call returns 0 and leaves the
  // text as it was, without adding bookmarks.
  EXPECT_EQ(rich.CreateTableOfContents("TOC", {}, nullptr, "Contents"), 0);
  EXPECT_EQ(Fields(rich), before);
  h.check("in a cell");
}

TEST(WPRichFieldsTest, BookmarkAtAPointOfTheDocument)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  h.type("one two three");
  rich.SetSelPosLen(4, 3);
  rich.BookmarkInput("Mark");
  h.pump();
  TParagraph* par = e.FirstPar();
  TLine* line = par->FirstLine;
  const int ppi = e.ScreenPixelsPerInch;
  // Layout units to twips of the document.
  auto twips = [&](int layout) { return e.Rm1440 ? layout : layout * 1440 / ppi; };
  // The extra 20 twips put the point inside the line and the character rather than on their edge.
  const int y = twips(line->Top) + 20;
  AnsiString name;
  int number = 0;
  // Index 6 is the "w" of "two", since the opening code takes index 4. Index 1, used at the end,
  // is in "one" and outside the bookmark.
  EXPECT_TRUE(rich.BookmarkAtXY(twips(e.GetXFromCP_Log(par, line, 6)) + 20, y, name, number));
  EXPECT_EQ(name, "Mark");
  EXPECT_GT(number, 0);
  EXPECT_EQ(rich.BookmarkAtParLin(par, line, 6), number);
  EXPECT_FALSE(rich.BookmarkAtXY(twips(e.GetXFromCP_Log(par, line, 1)) + 20, y, name, number));
}

TEST(WPRichFieldsTest, ScrollToPositionPutsTheCursorLineAtThePoint)
{
  RichHarness h(400, 200);
  TWPRichText& rich = h.Rich();
  TWPRTFTextInput& e = *rich.Memo();
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "line\r";
  h.type(text);
  // Each paragraph takes five positions, four letters and its end, so 150 is the start of the 31st
  // line.
  rich.ScrollToPosition(30 * 5, 0, 10);
  EXPECT_EQ(h.cursor(), 150);
  // The line's top is to appear 10 pixels below the upper edge of the view, so that distance is
  // converted to layout units and taken off; the offset does not go below 0.
  EXPECT_EQ(e.TopOffset, std::max(0, e.CPLine->Top - e.ScreenToTwip(10)));
  EXPECT_GT(e.TopOffset, 0);
  EXPECT_EQ(e.LeftOffset, std::max(0, e.GetXFromCP_Log(e.CPPar, e.CPLine, 0)));
  // Never left of the text's start.
  rich.ScrollToPosition(0, 300, 50);
  // The first line cannot be moved 50 pixels down or its start 300 pixels to the right, as both
  // offsets would be negative; they stop at 0.
  EXPECT_EQ(e.TopOffset, 0);
  EXPECT_EQ(e.LeftOffset, 0);
}

}  // namespace
}  // namespace ampwise::test
