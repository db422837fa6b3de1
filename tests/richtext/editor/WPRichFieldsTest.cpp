// The rich-text component's fields: inserting them, merge tokens, removing and reading fields,
// moving to them and the clean-ups after a merge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RichHarness.h"
#include "platform/core/Lists.h"

namespace ampwise::test {
namespace {

// The text with its fields visible: an insert point shows as "[name]", a run of automatic text in
// parentheses, paragraphs are separated by "|" and table cells end with "#".
std::string Fields(TWPCustomRichText& rich)
{
  TWPRTFTextInput& e = *rich.Memo();
  std::string out;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    bool automatic = false;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i) {
        const bool isAuto = l->Attrs && l->Attrs[i].Style.Contains(afsAutomatic);
        if (automatic && !isAuto)
          out += ")";
        if (isAuto && !automatic)
          out += "(";
        automatic = isAuto;
        if (l->Attrs && l->Attrs[i].Style.Contains(afsIsInsertpoint))
          out += "[" + std::string(e.InsertpointList.GetAString(static_cast<int>(l->Attrs[i].Reference))) + "]";
        else
          out += l->Chars[i];
      }
    if (automatic)
      out += ")";
    if (par->Prop.Contains(paprIsTable))
      out += "#";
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
  const int number = rich.InputField('C', "Smith", "Name");
  EXPECT_GT(number, 0);
  EXPECT_EQ(Fields(rich), "ab[Name](Smith)");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rich.InputFieldEx('C', "Main St", "Street", "cmd", 3), number + 1);
  EXPECT_EQ(rich.Memo()->InsertpointList.GetItemDisplay(number + 1), "Main St");
  EXPECT_EQ(rich.Memo()->InsertpointList.GetItemFormat(number + 1), 3);
  h.check("fields");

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
  EXPECT_EQ(h.selStart(), 2);
  EXPECT_EQ(h.selLength(), 4);
  // One undo level takes the whole field back.
  rich.Undo();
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
  const Case cases[] = {
      {"Dear <<Name~Your name>>!", "<<", ">>", "Dear [Name](Name)!"},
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
  rich.SetSelPosLen(5, 2);
  TAttr bold = *rich.CPAttr();
  bold.Style += afsBold;
  rich.SetWritingMode(bold);
  rich.SetSelPosLen(0, 0);
  rich.ReplaceTokens("<<", ">>");
  TWPRTFTextInput& e = *rich.Memo();
  TStringList names;
  rich.GetFields(&names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Name");
  const int number = e.InsertpointList.FindString("Name");
  EXPECT_EQ(e.InsertpointList.GetItemDisplay(number), "Your name");
  EXPECT_EQ(rich.ReadFieldText("name"), "Name");
  const TLine* line = e.FirstPar()->FirstLine;
  ASSERT_GT(line->Length, 6);
  EXPECT_TRUE(line->Attrs[5].Style.Contains(afsIsInsertpoint));
  EXPECT_TRUE(line->Attrs[6].Style.Contains(afsBold));
  // A field already there is not converted again.
  rich.ReplaceTokens("[", "]");
  EXPECT_EQ(Fields(rich), "Dear [Name](Name)");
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
  EXPECT_EQ(Fields(rich), "aSmithbin");
  h.check("deleted");
  rich.Undo();
  EXPECT_EQ(Fields(rich), "a[Name](Smith)b[Area](in)[Area]");
  h.check("undone");
}

TEST(WPRichFieldsTest, ReplaceCharactersReplacesFiltersAndDeletes)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("a-b-c;d");
  rich.SetSelPosLen(0, 2);
  TAttr bold = *rich.CPAttr();
  bold.Style += afsBold;
  rich.SetWritingMode(bold);
  rich.SetSelPosLen(0, 0);

  rich.ReplaceCharacters(0, 'x', '-', '+', WrtStyle(), WrtStyle(), WrtStyle());
  EXPECT_EQ(Fields(rich), "a-b-c;d");
  // Only bold characters pass the filter; they become italic and lose bold.
  rich.ReplaceCharacters('-', '=', 'a', 'A', WrtStyle{afsBold}, WrtStyle{afsItalic}, WrtStyle{afsBold});
  EXPECT_EQ(Fields(rich), "A=b-c;d");
  const TLine* line = rich.Memo()->FirstPar()->FirstLine;
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsItalic));
  EXPECT_FALSE(line->Attrs[1].Style.Contains(afsBold));
  // A new character 0 deletes.
  rich.ReplaceCharacters('-', 0, ';', ' ', WrtStyle(), WrtStyle(), WrtStyle());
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
  ASSERT_EQ(Fields(rich), "x [Name](Smith) y|[Street](Bay St) z");

  TStringList names;
  names.Add("old");
  rich.GetFields(&names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Name");
  EXPECT_EQ(names[1], "Street");
  EXPECT_EQ(rich.GetFieldName(1), "Name");

  TParagraph* second = e.FirstPar()->Next;
  EXPECT_EQ(rich.GetPreviousFieldName(second, second->FirstLine, 0), "Street");
  EXPECT_EQ(rich.GetPreviousFieldName(e.FirstPar(), e.FirstPar()->FirstLine, 1), "");
  EXPECT_EQ(rich.GetPreviousFieldName(e.FirstPar(), e.FirstPar()->FirstLine, 5), "Name");

  EXPECT_TRUE(rich.MoveToField("street", true));
  EXPECT_EQ(h.cursor(), 11);
  EXPECT_FALSE(rich.MoveToField("Name", false));
  EXPECT_EQ(h.cursor(), 11);

  rich.SetCPPosition(0);
  EXPECT_EQ(rich.MoveToNextField(false), "Name");
  EXPECT_EQ(h.cursor(), 2);
  EXPECT_EQ(rich.MoveToNextField(false), "Street");
  EXPECT_EQ(h.cursor(), 11);
  // At the last field: the cursor stays and the result is empty.
  EXPECT_EQ(rich.MoveToNextField(false), "");
  EXPECT_EQ(h.cursor(), 11);
  EXPECT_EQ(rich.MoveToNextField(true), "Name");

  AnsiString name, text;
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
  ASSERT_EQ(Fields(rich), "a[Name](Smith)[Name](Jo)[Area](in)[Area]b");

  rich.SetCPPosition(4);
  EXPECT_TRUE(rich.SelectFieldAtCP());
  EXPECT_EQ(h.selStart(), 1);
  EXPECT_EQ(h.selLength(), 6);
  // Not with a selection, and not outside fields.
  EXPECT_FALSE(rich.SelectFieldAtCP());
  rich.SetSelPosLen(0, 0);
  rich.SetCPPosition(0);
  EXPECT_FALSE(rich.SelectFieldAtCP());

  // Inside the edit field: the area from its opening to its closing delimiter.
  rich.SetCPPosition(11);
  EXPECT_TRUE(rich.SelectFieldAtCP());
  EXPECT_EQ(h.selStart(), 10);
  EXPECT_EQ(h.selLength(), 4);
  rich.SetSelPosLen(0, 0);

  rich.SetCPPosition(8);
  EXPECT_TRUE(rich.DeleteFieldAtCP());
  EXPECT_EQ(Fields(rich), "a[Name](Smith)[Area](in)[Area]b");
  rich.SetCPPosition(8);
  EXPECT_TRUE(rich.DeleteFieldAtCP());
  EXPECT_EQ(Fields(rich), "a[Name](Smith)b");
  h.check("deleted");
}

TEST(WPRichFieldsTest, DeleteTrailingSpaceRemovesBlankParagraphsAndCutsTrailingBlanks)
{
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
  e.CPPar = e.FirstPar()->Next;
  e.CPLine = e.CPPar->FirstLine;
  e.CPPosition = 0;
  rich.CreateTable(1, 2, nullptr, true);
  const std::string before = Fields(rich);
  ASSERT_NE(before.find('#'), std::string::npos);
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
  EXPECT_EQ(Fields(rich), "Dear [Name](Jo)|City");
  h.check("removed");
}

TEST(WPRichFieldsTest, DeleteLeadingSpaceKeepsTheCursorOnItsText)
{
  RichHarness h;
  TWPRichText& rich = h.Rich();
  h.type("  \r  Text");
  rich.SetCPPosition(7);
  rich.DeleteLeadingSpace();
  EXPECT_EQ(Fields(rich), "Text");
  EXPECT_EQ(h.cursor(), 2);
  h.check("leading");
}

}  // namespace
}  // namespace ampwise::test
