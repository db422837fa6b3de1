/*
 * Checks codes, which are start and end characters in a line that point to an entry of the object
 * list, together with objects, style names and character attributes. Most tests build a few
 * one-line paragraphs with such characters, call one operation and compare the answer or the
 * changed attributes. The object list is shared by all paragraphs of a text, and a character
 * refers to it by number, so entries are added before the paragraphs that use them. The fixture
 * runs a consistency check over the text after each of its tests. The last test does without the
 * fixture, as it needs an owner that answers questions about objects.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestText.h"
#include "platform/core/CodePage.h"
#include "support/RichTextChecker.h"

namespace ampwise {
namespace {

using testing_support::CheckRichText;

class CodesTest : public ::testing::Test {
protected:
  void SetUp() override { text.EditOptions += wpObjectDeletion; }
  void TearDown() override { EXPECT_EQ(CheckRichText(text), ""); }

  // Paragraphs of one line; "<" and ">" become the start and end of a code of `reference`, "*" an
  // object character of it.
  TParagraph* Build(std::initializer_list<std::pair<const char*, int>> paragraphs)
  {
    // The text already has its first paragraph, which takes the first entry. For the others
    // NewParagraph moves last on to the paragraph it has added.
    TParagraph* last = nullptr;
    for (const auto& [chars, reference] : paragraphs) {
      if (!last)
        last = text.FirstPar();
      else
        text.NewParagraph(last, 10);
      SetLineText(text, last->FirstLine, chars);
      TLine* line = last->FirstLine;
      for (int i = 0; i < line->Length; ++i) {
        const char c = line->Chars[i];
        if (c != '<' && c != '>' && c != '*')
          continue;
        // The characters are 2 for a start, 3 for an end and 1 for an object. All marks of one
        // paragraph get the same reference, so a test that mixes references in a line has to set
        // them by hand.
        line->Chars[i] = c == '<' ? 2 : c == '>' ? 3 : 1;
        line->Attrs[i].Style += afsIsObject;
        line->Attrs[i].Reference = static_cast<uint32_t>(reference);
      }
    }
    return text.FirstPar();
  }

  // Declared before the text, which keeps a pointer to it, and therefore destroyed after it.
  TTestOwner owner;
  TTestText text{&owner};
};

TEST_F(CodesTest, InsideCodeNrSkipsClosedPairs)
{
  const int outer = text.ObjReferenceList.AddUnique("outer", wpcoCommand);
  const int closed = text.ObjReferenceList.AddUnique("closed", wpcoCommand);
  const int other = text.ObjReferenceList.AddUnique("mark", wpcoBookMark);
  TParagraph* first = Build({{"a<b", outer}, {"c", 0}});
  TParagraph* second = first->Next;
  // "c" then a closed pair and another kind's pair, then the position.
  SetLineText(text, second->FirstLine, "c<x>y<z");
  TLine* line = second->FirstLine;
  // Build gives a line a single reference, so this line is marked by hand: the closed pair at 1
  // and 3, and the start of the bookmark at 5.
  for (int i : {1, 3}) {
    line->Chars[i] = i == 1 ? 2 : 3;
    line->Attrs[i].Style += afsIsObject;
    line->Attrs[i].Reference = static_cast<uint32_t>(closed);
  }
  line->Chars[5] = 2;
  line->Attrs[5].Style += afsIsObject;
  line->Attrs[5].Reference = static_cast<uint32_t>(other);

  // From position 6 the search goes back past the bookmark, which is of another kind, and past the
  // closed pair, and finds the start in the previous paragraph that is still open.
  EXPECT_EQ(text.InsideCodeNr(second, line, 6, wpcoCommand, nullptr), outer);
  // wpcoNone accepts each kind, so the nearest open start wins.
  EXPECT_EQ(text.InsideCodeNr(second, line, 6, wpcoNone, nullptr), other);
  TList all;
  // With a list the result is 0 and the numbers go into the list instead.
  EXPECT_EQ(text.InsideCodeNr(second, line, 6, wpcoNone, &all), 0);
  EXPECT_EQ(all.Count(), 2);  // innermost first
  EXPECT_EQ(reinterpret_cast<intptr_t>(all[0]), other);
  EXPECT_EQ(text.InsideCodeNr(second, line, 2, wpcoCommand, nullptr), closed);
  EXPECT_EQ(text.InsideCodeNr(second, line, 3, wpcoCommand, nullptr), closed);  // on its end
  // Position 0 lies before the start character at 1, so it is not inside the code.
  EXPECT_EQ(text.InsideCodeNr(first, first->FirstLine, 0, wpcoCommand, nullptr), 0);

  EXPECT_EQ(text.FindCodeInPar(second, wpcoBookMark), other);
  EXPECT_EQ(text.FindCodeInPar(second, wpcoReference), 0);
  TList pars, positions, references;
  // Three codes for four marks in two paragraphs: the end of the closed pair is not counted again.
  // They come in text order, so index 2 is the bookmark at position 5.
  EXPECT_EQ(text.FindCodesFromTagList(&pars, nullptr, &positions, &references, nullptr), 3);
  EXPECT_EQ(reinterpret_cast<intptr_t>(references[2]), other);
  EXPECT_EQ(reinterpret_cast<intptr_t>(positions[2]), 5);
  TList filter;
  filter.Add(reinterpret_cast<void*>(static_cast<intptr_t>(closed)));
  EXPECT_EQ(text.FindCodesFromTagList(nullptr, nullptr, nullptr, nullptr, &filter), 1);
}

TEST_F(CodesTest, PageReferenceTexts)
{
  const int bookmark = text.ObjReferenceList.AddUnique("Intro", wpcoBookMark);
  TParagraph* first = Build({{"x", 0}, {"y<z>", bookmark}});
  // Pages count from 0, so the texts below show 3.
  first->Next->FirstLine->Page = 2;
  TTextObj reference;
  reference.Typ = wpotCode;
  reference.CodeKind = wpcoReference;
  // Differs in case from the bookmark's name "Intro" and still has to find it.
  reference.CName = "intro";
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {{"", "3"}, {"p. %d", "p. 3"}, {"%s", "3"}, {"%d%d", "3"}, {"%1000000d", "3"}};
  // Only a format with a single plain %d is used as given. "%s", a second %d or a huge width gives
  // just the number, so the string never acts as a free format.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    reference.Name = c.format;
    EXPECT_EQ(text.GetObjectText(&reference, nullptr, nullptr, 0, 1), c.expected);
  }
  reference.CName = "missing";
  EXPECT_EQ(text.GetObjectText(&reference, nullptr, nullptr, 0, 1), "[?]");
  text.ViewOptions += wpShowReferenceObjects;
  reference.Name = "%d";
  EXPECT_EQ(text.GetObjectText(&reference, nullptr, nullptr, 0, 1), "<PAGEREF missing> %d");
  text.ViewOptions -= wpShowReferenceObjects;
  text.OnReferenceGetText = [](TObject*, const AnsiString& name, bool& done, AnsiString& t, TTextObj*,
                               const AnsiString&) {
    // Setting done makes the handler's text the result, even though the bookmark is missing.
    done = true;
    t = "see " + name;
  };
  EXPECT_EQ(text.GetObjectText(&reference, nullptr, nullptr, 0, 1), "see missing");

  // Codes show their name; a handler may change it.
  TTextObj* mark = text.ObjReferenceList.GetData(bookmark);
  EXPECT_EQ(text.GetObjectText(mark, nullptr, nullptr, 0, 2), "Intro");
  text.OnCodeGetText = [](TObject*, AnsiString& t, int, TLine*, TParagraph*, TTextObj*, bool isEnd, bool,
                          const AnsiString&, const AnsiString&) { t = isEnd ? "]" : "[" + t; };
  // The last argument is the character in question: 2 asks for the start of the code and 3 for its
  // end, which is how the handler learns which bracket to give.
  EXPECT_EQ(text.GetObjectText(mark, nullptr, nullptr, 0, 3), "]");
  TTextObj picture;
  EXPECT_EQ(text.GetObjectText(&picture, nullptr, nullptr, 0, 1), "");
  EXPECT_EQ(text.GetObjectText(nullptr, nullptr, nullptr, 0, 1), "");
}

TEST_F(CodesTest, StyleNamesAndCharacterValues)
{
  EXPECT_EQ(text.GetStyleNrForName("Heading"), 1);
  EXPECT_EQ(text.GetStyleNrForName("heading"), 1);
  EXPECT_EQ(text.GetStyleNrForName("Body"), 2);
  EXPECT_EQ(text.GetStyleNrForName(""), 0);
  EXPECT_EQ(text.GetStyleNameForNr(1), "heading");
  EXPECT_EQ(text.GetStyleNameForNr(3), "");
  EXPECT_EQ(AnsiLowerCase("\xC4rger ABC", 1252), "\xE4rger abc");

  TParagraph* par = Build({{"abc", 0}, {"d", 0}});
  par->StyleNr = 1;
  par->StyleElements += wpseIndentLeft;
  text.StyleReplace("HEADING", "Body");
  // The name to be replaced is found whatever its case. The indent mark set above is cleared along
  // with the change of style.
  EXPECT_EQ(par->StyleNr, 2);
  EXPECT_TRUE(par->StyleElements.Empty());

  TLine* line = par->FirstLine;
  // Runs up to and including Length, because a line has one more attribute than it has characters.
  for (int i = 0; i <= line->Length; ++i) {
    line->Attrs[i].Style += afsBold;
    line->Attrs[i].Font = 3;
  }
  // One character with another size is enough to take the size out of the values that all
  // characters share.
  line->Attrs[1].Size = 14;
  TAttr attr;
  TWPStyleElementsChar elements;
  text.FindEqualCharAttr(1, 0, attr, elements, par);
  EXPECT_EQ(elements, (TWPStyleElementsChar{wpseFontBold, wpseFontFont}));
  EXPECT_TRUE(attr.Style.Contains(afsBold));
  text.FindEqualCharAttr(3, 0, attr, elements, par);
  // The font all characters have is 3, the same as the first argument now, so it no longer counts
  // as a value of its own.
  EXPECT_EQ(elements, TWPStyleElementsChar{wpseFontBold});

  TAttr styleAttr;
  styleAttr.Size = 14;
  // Marks the values that differ from the style. Character 0 has another size and gets the size
  // mark, character 1 has 14 like the style and does not, and both are bold while the style is
  // not.
  text.LockDiffCharAttr(styleAttr, {wpseFontSize, wpseFontBold}, par);
  EXPECT_TRUE(line->Attrs[0].Style.Contains(afsParStyleSize));
  EXPECT_FALSE(line->Attrs[1].Style.Contains(afsParStyleSize));
  EXPECT_TRUE(line->Attrs[1].Style.Contains(afsParStyleBold));
}

TEST_F(CodesTest, ObjectsAndWords)
{
  int freed = 0;
  struct TObj : TWPObjectBase {
    TObj(int& f) : TWPObjectBase(nullptr), Freed(f) {}
    ~TObj() override { ++Freed; }
    int& Freed;
  };
  auto* object = new TObj(freed);
  text.ObjReferenceList.Add(object);
  const int n = text.ObjReferenceList.Current()->Number;
  TParagraph* par = Build({{"ab", 0}, {"c*", n}});
  // Building the paragraphs left these marks set; they are cleared so that a mark found later
  // comes from ObjectSetBounds.
  par->Prop -= paprMustReformat;
  par->Next->Prop -= paprMustReformat;
  const int reformats = text.Reformats;
  text.ObjectSetBounds(object, 500, 600);
  EXPECT_EQ(text.ObjReferenceList.GetData(n)->Width, 500);
  EXPECT_FALSE(par->Prop.Contains(paprMustReformat));
  EXPECT_TRUE(par->Next->Prop.Contains(paprMustReformat));  // only where the object stands
  EXPECT_EQ(text.Reformats, reformats + 1);

  text.IncListRefs(par->Next->FirstLine);
  EXPECT_EQ(text.ObjReferenceList.Find(n)->RefCount, 2);
  text.DecListRefs(par->Next->FirstLine);
  EXPECT_EQ(text.ObjReferenceList.Find(n)->RefCount, 1);

  SetLineText(text, par->FirstLine, "one two, three");
  std::vector<AnsiString> words;
  text.OnIsWordDelimiter = [](char c) { return c == ','; };
  text.OnWord = [&](const AnsiString& w) {
    words.push_back(w);
    // Returning false stops the enumeration. That happens at the third word, so the second
    // paragraph is not reported.
    return words.size() < 3;
  };
  text.EnumWords();
  EXPECT_EQ(words, (std::vector<AnsiString>{"one", "two", "three"}));
}

TEST(TextObjects, CheckPropertiesAndGraphicIds)
{
  // The control asks again about objects named "again" and swaps the object named "swap".
  struct TOwner : TTestOwner {
    bool CheckObjectProperties(TWPObjectBase*& object, bool& callAgain) override
    {
      // The flag has to come in as false for each object, even right after one that set it to
      // true.
      EXPECT_FALSE(callAgain);
      Linked.push_back(object->TextObj ? object->TextObj->Name : AnsiString("-"));
      callAgain = object->Name() == "again";
      if (object->Name() == "swap") {
        // The owner keeps the object it has swapped out and deletes it at the end, while the new
        // one takes its place in the list.
        Replaced.reset(object);
        object = new TWPObjectBase(nullptr);
      }
      return true;
    }
    std::vector<AnsiString> Linked;
    std::unique_ptr<TWPObjectBase> Replaced;
  } owner;
  TTestText text{&owner};
  auto add = [&](const char* name) {
    auto* object = new TWPObjectBase(nullptr);
    object->SetName(name);
    object->GraphicID = 7;
    TTextObj* data = text.ObjReferenceList.Add(object);
    data->Name = name;
    return object;
  };
  TWPObjectBase* plain = add("plain");
  TWPObjectBase* again = add("again");
  add("swap");
  text.ObjReferenceList.AddUnique("code", wpcoBookMark);  // no object: nothing to ask

  text.TxtObjCheckProperties();
  EXPECT_EQ(owner.Linked, (std::vector<AnsiString>{"plain", "again", "swap"}));
  EXPECT_TRUE(plain->PropertiesChecked);
  EXPECT_FALSE(again->PropertiesChecked);
  EXPECT_EQ(plain->TextObj, nullptr);  // linked only while asked
  // The third entry added has the number 3, and it now leads to the new object, which counts as
  // asked without a second call.
  TWPObjectBase* swapped = text.ObjReferenceList.GetItemObject(3);
  ASSERT_NE(swapped, owner.Replaced.get());
  EXPECT_TRUE(swapped->PropertiesChecked);

  owner.Linked.clear();
  text.TxtObjCheckProperties();
  // Only the object that asked for it is offered again; the others are marked as checked and
  // passed over.
  EXPECT_EQ(owner.Linked, (std::vector<AnsiString>{"again"}));

  text.TxtObjClearGraphicIDs();
  EXPECT_EQ(plain->GraphicID, -1);
  EXPECT_EQ(again->GraphicID, -1);

  // Without a handler every object counts as asked.
  TTestText alone{nullptr};
  auto* object = new TWPObjectBase(nullptr);
  alone.ObjReferenceList.Add(object);
  alone.TxtObjCheckProperties();
  EXPECT_TRUE(object->PropertiesChecked);
}

}  // namespace
}  // namespace ampwise
