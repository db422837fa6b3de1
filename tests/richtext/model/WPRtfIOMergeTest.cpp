/*
 * Runs the mail merge on small documents and checks what becomes of the fields, the text around
 * them and the cursor. A test writes its document with Build, which also registers the field
 * names, installs a handler through Answer or by hand, calls MergeText and compares Shown() or the
 * saved RTF. The map fields links Build to later checks by holding the insertpoint number of a
 * name, and asked records the order in which the handler was called. A test that builds an
 * unrelated second document clears the text and fields together, so that Build adds the names
 * anew.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "WPModelCheck.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfIO.h"

namespace ampwise {
namespace {

// Text of a document to build: '[' starts a field (the name follows up to ':', its automatic text
// up to ']'); '}' is a field end character; '|' separates paragraphs.
class MergeTest : public TModelTest {
protected:
  // Characters and attributes gather in two parallel buffers, one attribute per character, until a
  // '|' or the end of the spec turns them into a paragraph. "[f:ab]c" becomes four characters: the
  // field start, an automatic 'a' and 'b', and a plain 'c'. The ']' leaves no character behind, so
  // only the end of the automatic style shows where the field's text stops.
  void Build(std::string_view spec)
  {
    TParagraph* par = text.FirstPar();
    std::string chars;
    std::vector<TAttr> attrs;
    // The attributes are written after FastAddText, over those it gave. This relies on par then
    // pointing to the paragraph just filled and on its first line holding every character of the
    // buffer.
    auto flush = [&] {
      TParProps props;
      props.Text = chars;
      text.FastAddText(par, props);
      for (size_t i = 0; i < attrs.size(); ++i)
        par->FirstLine->Attrs[i] = attrs[i];
      chars.clear();
      attrs.clear();
    };
    for (size_t i = 0; i < spec.size(); ++i) {
      // Starting from ActAttr lets a test set a style there before Build and have it on the field
      // start and on the field's text alike.
      TAttr attr = text.ActAttr;
      if (spec[i] == '|') {
        flush();
        continue;
      }
      if (spec[i] == '}') {
        attr.Style += afsIsInsertpoint;
        chars += static_cast<char>(WPEditFieldEnd);
        attrs.push_back(attr);
        continue;
      }
      if (spec[i] != '[') {
        chars += spec[i];
        attrs.push_back(attr);
        continue;
      }
      // A field in the spec needs both a ':' and a ']' after its '['. The first ':' ends the name,
      // so a name cannot contain one.
      const size_t colon = spec.find(':', i);
      const size_t close = spec.find(']', colon);
      const std::string name(spec.substr(i + 1, colon - i - 1));
      // A name used twice shares one entry: in "[a:1] [b:2]|[a:3]" both a fields carry the same
      // Reference.
      if (!fields.count(name))
        fields[name] = text.InsertpointList.Add(name, "cmd " + name, "display", 7);
      attr.Style += afsIsInsertpoint;
      attr.Reference = static_cast<uint32_t>(fields[name]);
      chars += static_cast<char>(WPEditFieldStart);
      attrs.push_back(attr);
      TAttr automatic = text.ActAttr;
      automatic.Style += afsAutomatic;
      for (size_t k = colon + 1; k < close; ++k) {
        chars += spec[k];
        attrs.push_back(automatic);
      }
      // Leaves i on the ']' so that the loop's own step goes on behind it.
      i = close;
    }
    // The last paragraph has no '|' behind it. "a|b" thus gives two paragraphs, and "x [a:old]||"
    // three, the last two empty.
    flush();
    text.RenumberIndexes();
  }
  // The text with fields shown as "[", automatic characters in "()"-less form and paragraph ends "|".
  std::string Shown()
  {
    std::string out;
    for (TParagraph* par = text.FirstPar(); par; par = par->Next) {
      if (par != text.FirstPar())
        out += '|';
      for (TLine* line = par->FirstLine; line; line = line->Next)
        for (int i = 0; i < line->Length; ++i) {
          const char ch = line->Chars[i];
          // The field end has the insertpoint style too, so it must be tested before the style or
          // it would show as '['.
          if (static_cast<uint8_t>(ch) == WPEditFieldEnd)
            out += '}';
          else if (line->Attrs[i].Style.Contains(afsIsInsertpoint))
            out += '[';
          else if (ch == 10)
            out += "\\n";
          else
            out += ch;
        }
    }
    return out;
  }
  // Answers by field name: the options and the new text.
  struct TAnswer {
    TWPMailMergeContinueOptions Options;
    AnsiString Text;
  };
  void Answer(std::map<std::string, TAnswer> answers)
  {
    // The handler holds its own copy of the answers and stays installed until another replaces it,
    // also across text.Clear(). A name without an answer is noted in asked and its contents are
    // left untouched.
    text.OnMailMergeGetText = [this, answers](TObject*, const AnsiString& name, TWPMMInsertTextContents* c) {
      asked.push_back(name);
      auto it = answers.find(name);
      if (it == answers.end())
        return;
      c->SetStringValue(it->second.Text);
      c->Options += it->second.Options;
    };
  }

  std::map<std::string, int> fields;
  // Nothing empties this between merges, so after a second MergeText it holds the names of both
  // passes.
  std::vector<std::string> asked;
};

TEST_F(MergeTest, TextWithoutFieldsIsUnchanged)
{
  Build("plain|text");
  const std::string before = Save(text, "RTF");
  Answer({});
  text.MergeText();
  EXPECT_EQ(Save(text, "RTF"), before);
  EXPECT_TRUE(asked.empty());
}

// The clean-up after a merge drops empty lines, the first line of a later paragraph too, without
// joining that paragraph to the one before it.
TEST_F(MergeTest, EmptyLinesGoAndParagraphsStay)
{
  Build("a|b|[f:x]c");
  for (TParagraph* par = text.FirstPar()->Next; par; par = par->Next) {
    TLine* line = par->FirstLine;
    text.NewLine(line, 4);  // an empty line after the first, then the first emptied into it
    // After the swap the new empty line comes first and line points to the one with the
    // characters. Both outer ends must be null and the two must point at each other, which the
    // CheckModel call below confirms before the merge runs.
    std::swap(par->FirstLine, line);
    par->FirstLine->Prev = nullptr;
    par->FirstLine->Next = line;
    line->Prev = par->FirstLine;
    line->Next = nullptr;
  }
  ASSERT_EQ(CheckModel(text, false), "");
  // The cursor is put into the empty line that the merge will drop; afterwards it must stand in
  // the line that became the first.
  text.CPPar = text.FirstPar()->Next;
  text.CPLine = text.CPPar->FirstLine;
  text.CPPosition = 0;
  Answer({{"f", {{}, "y"}}});
  text.MergeText();
  EXPECT_EQ(Shown(), "a|b|[yc");
  // Shown() joins the lines of a paragraph without a mark, so a leftover empty line would not show
  // there and is looked for here.
  for (TParagraph* par = text.FirstPar(); par; par = par->Next)
    EXPECT_EQ(par->FirstLine->Next, nullptr);
  EXPECT_EQ(text.CPPar, text.FirstPar()->Next);
  EXPECT_EQ(text.CPLine, text.CPPar->FirstLine);
}

TEST_F(MergeTest, PlainAnswersReplaceTheAutomaticText)
{
  struct Case {
    const char* doc;
    TAnswer answer;
    // The field start stays as '[' and the automatic text behind it is exchanged: "Dear
    // [name:old], bye" keeps its comma because that is not automatic. With mmDeleteUntilFieldEnd
    // the plain "keep" goes as well, up to the '}', which stays.
    const char* expected;
  } cases[] = {
      {"Dear [name:old], bye", {{}, "Bob"}, "Dear [Bob, bye"},
      {"[name:x]", {{}, "a\rb\r"}, "[a\\nb"},      // CR a line break, the trailing one dropped
      {"[name:x]", {{}, "a\r\nb\r\n"}, "[a\\nb"},  // line feeds dropped
      {"[name:old]   word", {{mmSkipSpacesBehind}, "N"}, "[Nword"},
      {"[name:old]   word", {{}, "N"}, "[N   word"},
      {"[name:] x", {{mmMergeTrim}, "  \r\n t \r\n"}, "[t x"},
      {"[name:old]keep}rest", {{mmDeleteUntilFieldEnd}, "N"}, "[N}rest"},
      {"[name:old] x", {{}, "<html>bold"}, "[ x"},  // no HTML reader: dropped
      {"[name:old] x", {{mmNoChange}, "N"}, "[old x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    text.Clear();
    fields.clear();
    Build(c.doc);
    Answer({{"name", c.answer}});
    text.MergeText();
    EXPECT_EQ(Shown(), c.expected);
    EXPECT_EQ(CheckModel(text), "");
  }
  // Inserted characters are automatic, with the field's attribute otherwise.
  text.Clear();
  fields.clear();
  text.ActAttr.Style += afsBold;
  Build("[name:old]");
  Answer({{"name", {{}, "Bob"}}});
  text.MergeText();
  // Index 0 is the field start, so index 1 is the 'B' of "Bob". Its bold comes from ActAttr by way
  // of the field.
  const TAttr& attr = text.FirstPar()->FirstLine->Attrs[1];
  EXPECT_TRUE(attr.Style.Contains(afsAutomatic));
  EXPECT_TRUE(attr.Style.Contains(afsBold));
  EXPECT_FALSE(attr.Style.Contains(afsIsInsertpoint));
}

TEST_F(MergeTest, NoChangeKeepsEverythingUpToTheNextField)
{
  Build("[a:one] plain [b:two]|[a:three]");
  const std::string before = Save(text, "RTF");
  Answer({{"a", {{mmNoChange}, ""}}, {"b", {{mmNoChange}, ""}}});
  text.MergeText();
  EXPECT_EQ(Save(text, "RTF"), before);
  // The handler is asked once per field in document order, not once per name, so a comes up twice.
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "a"}));

  Answer({{"a", {{mmNoChange}, ""}}, {"b", {{}, "B"}}});
  text.MergeText();
  EXPECT_EQ(Shown(), "[one plain [B|[three");
}

TEST_F(MergeTest, EmptyParagraphsGoExceptTheLastAndCells)
{
  Build("[f:x]|middle|[f:y]");
  // Both f fields end up empty. The first paragraph goes, while the last has nothing but its field
  // either and still stays.
  Answer({{"f", {{mmDeleteEmptyParagraph}, ""}}});
  text.MergeText();
  EXPECT_EQ(Shown(), "middle|[");

  text.Clear();
  fields.clear();
  Build("[f:x]");
  TParagraph* cell = text.FirstPar();
  cell->Prop += paprIsTable;
  cell->Cell = new TWPCell();
  // Adds a paragraph behind the cell, so that the cell is kept for being a cell and not for being
  // the last paragraph. The handler set above still answers.
  Build("after");
  text.MergeText();
  EXPECT_EQ(Shown(), "[|after");
}

TEST_F(MergeTest, StopNowLeavesTheRest)
{
  Build("[a:1] [b:2]|[a:3]");
  Answer({{"a", {{mmStopNow}, "X"}}, {"b", {{}, "B"}}});
  text.MergeText();
  // The "X" given along with mmStopNow is not inserted either: the field that stops the merge
  // keeps its "1".
  EXPECT_EQ(Shown(), "[1 [2|[3");
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(MergeTest, MergeFromInsideAHandlerDoesNothing)
{
  Build("[a:1] [a:2]");
  int calls = 0;
  text.OnMailMergeGetText = [&](TObject*, const AnsiString&, TWPMMInsertTextContents* c) {
    ++calls;
    // The inner call must return without asking for any field; otherwise the handler would call
    // itself without end. Two fields therefore give exactly two calls.
    text.MergeText();
    c->SetStringValue("x");
  };
  text.MergeText();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Shown(), "[x [x");
  EXPECT_FALSE(text.MergeRunning);
}

TEST_F(MergeTest, RtfAnswerKeepsItsRunsAsAutomaticText)
{
  Build("x [f:old] y");
  Answer({{"f", {{}, "{\\rtf1\\ansi {\\b bold} plain}"}}});
  text.MergeText();
  EXPECT_EQ(Shown(), "x [bold plain y");
  const TLine* line = text.FirstPar()->FirstLine;
  // In "x [bold plain y" index 3 is the 'b' of "bold" and 9 the 'l' of "plain". Index 13 is the
  // first character behind the field's text.
  EXPECT_TRUE(line->Attrs[3].Style.Contains(afsBold));
  EXPECT_TRUE(line->Attrs[3].Style.Contains(afsAutomatic));
  EXPECT_FALSE(line->Attrs[9].Style.Contains(afsBold));
  EXPECT_TRUE(line->Attrs[9].Style.Contains(afsAutomatic));
  EXPECT_FALSE(line->Attrs[13].Style.Contains(afsAutomatic));  // "y"

  // Two paragraphs of RTF: the rest of the line goes on in the second; a second merge finds the
  // whole field text again.
  Answer({{"f", {{}, "{\\rtf1\\ansi one\\par two}"}}});
  text.MergeText();
  EXPECT_EQ(Shown(), "x [one|two y");
  text.MergeText();
  EXPECT_EQ(Shown(), "x [one|two y");
}

TEST_F(MergeTest, SecondMergeWithTheSameAnswersChangesNothing)
{
  Build("[a:1] t [b:]|[a:] [c:old]");
  Answer({{"a", {{}, "A\rA"}}, {"b", {{mmSkipSpacesBehind}, "B"}}, {"c", {{mmNoChange}, ""}}});
  text.MergeText();
  const std::string once = Save(text, "RTF");
  text.MergeText();
  EXPECT_EQ(Save(text, "RTF"), once);

  // A field at the end of its paragraph takes every empty automatic paragraph after it at once.
  text.Clear();
  fields.clear();
  Build("x [a:old]||");
  // The automatic style on the paragraph ends marks the two empty paragraphs as part of the
  // field's text. If one merge took away just one of them, the second merge would change the text
  // again.
  for (TParagraph* par = text.FirstPar()->Next; par; par = par->Next)
    par->EndAttr.Style += afsAutomatic;
  text.MergeText();
  EXPECT_EQ(Shown(), "x [A\\nA");
  text.MergeText();
  EXPECT_EQ(Shown(), "x [A\\nA");
}

TEST_F(MergeTest, ObjectAnswers)
{
  Build("[o:old] [t:old]");
  TWPRTFTextIo other(nullptr);
  Load(other, "from another text");
  other.TextSaveFormat = "ANSI";
  text.OnMailMergeGetText = [&](TObject*, const AnsiString& name, TWPMMInsertTextContents* c) {
    if (name == "o") {
      auto* object = new TWPObject(nullptr);
      object->SetWidthTW(1000);
      object->SetHeightTW(500);
      c->SetObj(object);
    } else
      c->SetObj(&other);
    // Neither branch sets this option, so it has to come from SetObj, for an object and for
    // another text alike.
    EXPECT_TRUE(c->Options.Contains(mmInsertObject));
  };
  text.MergeText();
  const TLine* line = text.FirstPar()->FirstLine;
  // The line starts with the field start of o, then one character of code 1 that stands for the
  // object, a space and the field start of t. The object itself is found through the Reference of
  // that character's attribute.
  ASSERT_EQ(line->Chars[1], 1);
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsIsObject));
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsAutomatic));
  EXPECT_NE(dynamic_cast<TWPObject*>(text.ObjReferenceList.GetItemObject(static_cast<int>(line->Attrs[1].Reference))),
            nullptr);
  // The entry has the object's own size in twips.
  const TTextObj* entry = text.ObjReferenceList.GetItemReference(static_cast<int>(line->Attrs[1].Reference));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Width, 1000);
  EXPECT_EQ(entry->Height, 500);
  EXPECT_EQ(std::string(line->Chars + 2, line->Length - 2), " \xAB" + std::string("from another text"));
}

TEST_F(MergeTest, OldTextOfAField)
{
  Build("[f:ab]c|[g:xy]|z");
  // Makes the 'b' of "ab" bold. The old text of f then has mixed attributes and is not plain,
  // while that of g is.
  text.FirstPar()->FirstLine->Attrs[2].Style += afsBold;
  std::vector<std::string> old;
  std::vector<bool> plain;
  text.OnMailMergeGetText = [&](TObject*, const AnsiString& name, TWPMMInsertTextContents* c) {
    old.push_back(c->GetOldText());
    plain.push_back(c->GetOldIsPlain());
    EXPECT_EQ(c->Command, "cmd " + name);
    EXPECT_EQ(c->Format, 7);
    EXPECT_EQ(c->Display, "display");
    // An unknown writer name must raise an error that repeats the name. Once it is cleared, the
    // same call delivers RTF.
    c->WriterClass = "TNoSuchWriter";
    try {
      c->GetOldRTFText();
      ADD_FAILURE() << "no error for a missing writer";
    } catch (const EWPIOClassError& e) {
      EXPECT_EQ(std::string(e.Message()), "Text-Writer class not found TNoSuchWriter");
    }
    c->WriterClass.clear();
    EXPECT_NE(c->GetOldRTFText().find("\\rtf"), std::string::npos);
    c->Options += mmNoChange;
  };
  text.MergeText();
  EXPECT_EQ(old, (std::vector<std::string>{"ab", "xy"}));
  EXPECT_EQ(plain, (std::vector<bool>{false, true}));
  // The fields still hold their old text because the handler answered with mmNoChange. A field is
  // found with 0 or with the field start character; another character, or a number no field has,
  // gives an empty string.
  EXPECT_EQ(text.ReadInsertpointText(0, fields["g"]), "xy");
  EXPECT_EQ(text.ReadInsertpointText(static_cast<char>(WPEditFieldStart), fields["f"]), "ab");
  EXPECT_EQ(text.ReadInsertpointText('q', fields["f"]), "");
  EXPECT_EQ(text.ReadInsertpointText(0, 99), "");
}

TEST_F(MergeTest, NoChangePassVisitsEveryEntryOfTheName)
{
  Build("[a:1] [A:2] [b:3]");  // "A" is the entry directly after "a"
  const std::string before = Save(text, "RTF");
  std::vector<int> seen;
  text.OnMailMergeGetText = [&](TObject*, const AnsiString&, TWPMMInsertTextContents* c) {
    seen.push_back(c->Reference);
    c->SetStringValue("changed");
  };
  text.MergeTextNoChange("a");
  // The names are matched without regard to case, so "a" reaches the entry "A" too, and an empty
  // name reaches all three. The value the handler sets is dropped, as the unchanged RTF shows.
  EXPECT_EQ(seen, (std::vector<int>{fields["a"], fields["A"]}));
  seen.clear();
  text.MergeTextNoChange("");
  EXPECT_EQ(seen, (std::vector<int>{fields["a"], fields["A"], fields["b"]}));
  EXPECT_EQ(Save(text, "RTF"), before);
}

}  // namespace
}  // namespace ampwise
