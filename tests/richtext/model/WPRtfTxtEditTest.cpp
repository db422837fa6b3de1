#include <gtest/gtest.h>

#include <random>

#include "TestText.h"
#include "platform/core/Hooks.h"
#include "support/RichTextChecker.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using testing_support::CheckRichText;
using testing_support::PlainText;

class EditTest : public ::testing::Test {
protected:
  void SetUp() override { text.ActAttr.Width = 10; }  // laid-out characters
  void TearDown() override { EXPECT_EQ(CheckRichText(text), ""); }

  void Fill(std::initializer_list<const char*> paragraphs)
  {
    text.Clear();
    text.ActAttr.Width = 10;
    TParagraph* last = nullptr;
    for (const char* p : paragraphs) {
      if (!last)
        last = text.FirstPar();
      else
        text.NewParagraph(last, 10);
      SetLineText(text, last->FirstLine, p);
    }
    text.SetCPPosition(0);
  }
  TParagraph* Par(int n) { return text.ParagraphByNumber(n, false); }
  static std::string LineText(const TLine* line) { return std::string(line->Chars, line->Length); }

  TTestOwner owner;
  TTestText text{&owner};
};

TEST_F(EditTest, SetBufferAt)
{
  struct Case {
    int pos, count;
    const char* replacement;
    const char* expected;
    int result;
  } cases[] = {
      {1, 3, "12345", "a12345ef", 2},
      {1, 3, "", "aef", -3},
      {4, 100, "", "abcd", 0},
      {2, 2, "XY", "abXYef", 0},
      {6, 0, "gh", "abcdefgh", 2},
      {0, 0, "", "abcdef", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Fill({"abcdef"});
    TLine* line = text.FirstPar()->FirstLine;
    TAttr bold = text.ActAttr;
    bold.Style += afsBold;
    EXPECT_EQ(text.SetBufferAt(text.FirstPar(), line, c.pos, c.count, c.replacement,
                               static_cast<int>(std::strlen(c.replacement)), &bold),
              c.result);
    EXPECT_EQ(LineText(line), c.expected);
    EXPECT_EQ(line->Chars[line->Length], 0);
    EXPECT_EQ(CheckRichText(text), "");
  }
  // Attributes move with their characters; nil takes the attribute at the position.
  Fill({"abcdef"});
  TLine* line = text.FirstPar()->FirstLine;
  line->Attrs[5].Font = 7;
  text.SetBufferAt(text.FirstPar(), line, 1, 1, "xyz", 3, nullptr);
  EXPECT_EQ(line->Attrs[7].Font, 7);  // "f" moved from 5 to 7
  text.SetStringAt(text.FirstPar(), line, 0, 0, "Q");
  EXPECT_EQ(PlainText(text), "Qaxyzcdef");
}

TEST_F(EditTest, PutCharAt)
{
  Fill({"abc", "de"});
  TParagraph* par = text.FirstPar();
  text.Inserting = false;
  EXPECT_TRUE(text.PutCharAt(par, par->FirstLine, 1, 'X', nullptr));
  EXPECT_EQ(PlainText(text), "aXc\nde");
  text.Inserting = true;
  EXPECT_TRUE(text.PutCharAt(par, nullptr, 3, '!', nullptr));  // paragraph position at the end
  EXPECT_TRUE(text.PutCharAt(par, par->FirstLine, 0, '>', nullptr));
  EXPECT_EQ(PlainText(text), ">aXc!\nde");

  // A cell merged from too many cells refuses with one beep.
  TRecordingBeep beeps;
  TParagraph* cell = par->Next;
  cell->Prop += paprIsTable;
  cell->Cell = new TWPCell();
  cell->Cell->MergeCount = 240;
  EXPECT_FALSE(text.PutCharAt(cell, cell->FirstLine, 0, 'z', nullptr));
  EXPECT_EQ(beeps.Sounds().size(), 1u);
  cell->Cell->MergeCount = 239;
  EXPECT_TRUE(text.PutCharAt(cell, cell->FirstLine, 0, 'z', nullptr));

  // A line at the largest capacity is halved to take a further character, wherever it goes; a
  // cursor in the other half stays on its character.
  const int full = WPMaxLineCapacity - 2;
  TLine* line = par->FirstLine;
  for (const int at : {5, full / 2, full / 2 + 1, full}) {
    SCOPED_TRACE(at);
    while (par->FirstLine->Next)
      text.DelLine(par, par->FirstLine->Next);
    line = par->FirstLine;
    ASSERT_TRUE(text.ReAllocLine(line, WPMaxLineCapacity - 1));
    std::memset(line->Chars, 'q', full);
    line->Length = static_cast<uint16_t>(full);
    line->Chars[line->Length] = 0;
    line->Chars[full - 1] = 'e';
    text.CPPar = par;
    text.CPLine = line;
    text.CPPosition = full - 1;
    EXPECT_TRUE(text.PutCharAt(par, line, at, 'x', nullptr));
    std::string chars;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      chars += LineText(l);
    std::string want(full, 'q');
    want[full - 1] = 'e';
    want.insert(static_cast<size_t>(at), 1, 'x');
    EXPECT_TRUE(chars == want) << chars.size();
    if (at <= full / 2)  // the cursor's half moved to a line of its own
      EXPECT_EQ(text.CPLine->Chars[text.CPPosition], 'e');
  }
  while (par->FirstLine->Next)
    text.DelLine(par, par->FirstLine->Next);
  line = par->FirstLine;
  std::memset(line->Chars, 'q', full);
  line->Length = static_cast<uint16_t>(full);
  line->Chars[line->Length] = 0;
  // A text the line cannot take goes on in lines of their own, the line's characters behind it.
  EXPECT_EQ(text.SetBufferAt(par, line, 0, 0, "xyz", 3, nullptr), 3);
  std::string chars;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    chars += LineText(l);
  EXPECT_TRUE(chars == "xyz" + std::string(WPMaxLineCapacity - 2, 'q')) << chars.size();
}

TEST_F(EditTest, InsertDeleteAndReadAtParagraphPositions)
{
  Fill({"hello"});
  TParagraph* par = text.FirstPar();
  text.InsertTextAt(par, 2, "XY", nullptr);
  EXPECT_EQ(PlainText(text), "heXYllo");
  text.InsertTextAt(par, 0, "<", nullptr);
  EXPECT_EQ(PlainText(text), "<heXYllo");
  EXPECT_EQ(par->FirstLine->Attrs[0].Font, 0);  // nil: a zero attribute
  char buffer[16];
  EXPECT_EQ(text.GetTextAt(par, 2, 4, buffer), 4);
  EXPECT_STREQ(buffer, "eXYl");
  EXPECT_EQ(text.GetTextAt(par, 6, 100, buffer), 2);
  EXPECT_STREQ(buffer, "lo");
  EXPECT_EQ(text.GetTextAt(par, 0, 0, buffer), 0);
  EXPECT_STREQ(buffer, "");
  text.DeleteTextAt(par, 2, 3);
  EXPECT_EQ(PlainText(text), "<hllo");
  text.DeleteTextAt(par, 99, 1);
  EXPECT_EQ(PlainText(text), "<hllo");

  TAttr red = text.ActAttr;
  red.Color = 3;
  red.Size = 0;
  par->FirstLine->Attrs[0].Size = 14;
  text.ChangeAttrAt(par, 0, 2, &red);
  EXPECT_EQ(par->FirstLine->Attrs[0].Color, 3);
  EXPECT_EQ(par->FirstLine->Attrs[0].Size, 14);  // size 0 keeps the character's own

  // A text longer than a line holds goes into several lines, not cut.
  const std::string long_(70000, 'w');
  text.InsertTextAt(par, 1, long_.c_str(), nullptr);
  EXPECT_EQ(text.GetParLength(par), 70005);
  EXPECT_EQ(PlainText(text), "<" + long_ + "hllo");
}

TEST_F(EditTest, GetBufNeverWritesPastMax)
{
  Fill({"ab", "c"});
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(text.GetBuf(buffer, nullptr, 8), 5);
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\r\nc\0", 6));
  EXPECT_EQ(text.GetBuf(nullptr, nullptr, 0), 5);

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(text.GetBuf(buffer, nullptr, 3), 2);  // the pair does not fit
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0#", 4));

  TAttr attrs[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(text.GetBuf(buffer, attrs, 8), 4);  // one CR between paragraphs
  EXPECT_EQ(std::string(buffer, 4), "ab\rc");
  EXPECT_EQ(attrs[2].Width, 10);

  // A zero width alone leaves no character out, laid out or not (a tab ending on its stop, text
  // clipped without word wrap); hidden text without width is left out.
  TParagraph* first = text.FirstPar();
  first->FirstLine->Attrs[1].Width = 0;
  first->Prop -= paprMustReformat;
  EXPECT_EQ(text.GetBuf(buffer, nullptr, 8), 5);
  EXPECT_EQ(std::string(buffer, 5), "ab\r\nc");
  first->Prop += paprMustReformat;
  EXPECT_EQ(text.GetBuf(buffer, nullptr, 8), 5);
  first->FirstLine->Attrs[1].Style += afsHidden;
  EXPECT_EQ(text.GetBuf(buffer, nullptr, 8), 4);
  first->Prop -= paprMustReformat;
  EXPECT_EQ(text.GetBuf(buffer, nullptr, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "a\r\nc");
}

TEST_F(EditTest, DeleteCharAt)
{
  Fill({"ab", "cd", "", "ef"});
  TParagraph* first = text.FirstPar();
  text.CPPar = Par(1);
  text.CPLine = Par(1)->FirstLine;
  text.CPPosition = 1;
  EXPECT_TRUE(text.DeleteCharAt(first, first->FirstLine, 2));  // paragraph end: joins
  EXPECT_EQ(PlainText(text), "abcd\n\nef");
  EXPECT_EQ(text.CPPar, first);
  EXPECT_EQ(text.GetCPPosition(), 3);  // the cursor stays before "d"
  text.DeleteCharAt(Par(1), Par(1)->FirstLine, 0);  // an empty paragraph between two goes
  EXPECT_EQ(PlainText(text), "abcd\nef");
  text.DeleteCharAt(first, first->FirstLine, 0);
  EXPECT_EQ(PlainText(text), "bcd\nef");
  text.DeleteCharAt(Par(1), Par(1)->FirstLine, 2);  // the end of the text: nothing
  EXPECT_EQ(PlainText(text), "bcd\nef");

  // Inside a table cell the paragraph end is kept.
  first->Prop += paprIsTable;
  TLine* last = text.Get_LastLine(first);
  text.DeleteCharAt(first, last, last->Length);
  EXPECT_EQ(PlainText(text), "bcd\nef");
  first->Prop -= paprIsTable;

  // At the end of a line the next line's first character goes and the lines join.
  Fill({"abc"});
  text.SetCPPosition(1);
  text.InsertTextAtCP("XY", text.ActAttr);  // lines "a" "XY" "bc"
  TLine* a = text.FirstPar()->FirstLine;
  text.DeleteCharAt(text.FirstPar(), a, 1);
  EXPECT_EQ(PlainText(text), "aYbc");
  EXPECT_EQ(LineText(a), "aY");
}

TEST_F(EditTest, DeletingACodeStartRemovesItsEnd)
{
  Fill({"x", "y"});
  const int ref = text.ObjReferenceList.AddUnique("mark", wpcoBookMark);
  TAttr code = text.ActAttr;
  code.Style += afsIsObject;
  code.Reference = static_cast<uint32_t>(ref);
  TParagraph* first = text.FirstPar();
  TParagraph* second = first->Next;
  EXPECT_TRUE(text.PutCharAt(first, first->FirstLine, 0, 2, &code));
  EXPECT_TRUE(text.PutCharAt(second, second->FirstLine, 1, 3, &code));
  // A nested pair with the same reference inside: the outer end is the partner.
  EXPECT_TRUE(text.PutCharAt(first, first->FirstLine, 2, 2, &code));
  EXPECT_TRUE(text.PutCharAt(second, second->FirstLine, 0, 3, &code));

  TParagraph* p = first;
  TLine* line = first->FirstLine;
  int pos = 0;
  ASSERT_NE(text.FindCode(true, p, line, pos, static_cast<uint32_t>(ref)), nullptr);
  EXPECT_EQ(p, second);
  EXPECT_EQ(pos, 2);
  p = second;
  line = second->FirstLine;
  pos = 2;
  ASSERT_NE(text.FindCode(false, p, line, pos, static_cast<uint32_t>(ref)), nullptr);
  EXPECT_EQ(p, first);
  EXPECT_EQ(pos, 0);

  text.EditOptions += wpObjectDeletion;
  text.DeleteCharAt(first, first->FirstLine, 0);
  EXPECT_EQ(PlainText(text), "x\x02\n\x03y");
  EXPECT_TRUE(text.CodesDeleted);
}

TEST_F(EditTest, BreakParagraphAt)
{
  Fill({"abc"});
  TParagraph* par = text.FirstPar();
  text.CPPar = par;
  text.CPLine = par->FirstLine;
  text.CPPosition = 2;
  EXPECT_TRUE(text.BreakParagraphAt(par, par->FirstLine, 0));
  EXPECT_EQ(PlainText(text), "\nabc");
  EXPECT_EQ(text.CPPar, par->Next);  // the cursor follows its characters
  EXPECT_EQ(text.GetCPPosition(), 3);
  EXPECT_TRUE(text.BreakParagraphAt(par->Next, par->Next->FirstLine, 2));
  EXPECT_EQ(PlainText(text), "\nab\nc");
  EXPECT_EQ(text.GetParCount(), 3);
  text.ProtectedProp += ppParProtected;
  par->Prop += parIsProtected;
  EXPECT_FALSE(text.BreakParagraphAt(par, par->FirstLine, 0));
}

TEST_F(EditTest, ParagraphNumbers)
{
  Fill({"one", "two"});
  char buffer[8];
  EXPECT_EQ(text.GetPar(1, buffer, 8), 3);
  EXPECT_STREQ(buffer, "two");
  EXPECT_EQ(text.GetPar(1, buffer, 3), 1);  // at most size - 2
  EXPECT_EQ(text.GetPar(5, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(text.GetParLen(0), 3);
  EXPECT_EQ(text.GetParLen(9), 0);
  EXPECT_EQ(text.Count_Char(text.FirstPar()), 6);

  // The current attribute itself may be the one given.
  text.ActAttr.Size = 27;
  text.PutPar(1, "TWO", 3, &text.ActAttr);
  EXPECT_EQ(Par(1)->FirstLine->Attrs[0].Size, 27);
  EXPECT_EQ(Par(1)->FirstLine->Attrs[2].Size, 27);
  text.PutPar(7, "last", 4, nullptr);
  text.InsertPar(0, "zero", 4, nullptr);
  text.InsertPar(1, "mid", 3, nullptr);
  EXPECT_EQ(PlainText(text), "zero\none\nmid\nlast");  // after paragraph 1
  text.SetCPPosition(10);  // in "mid"
  text.DeletePar(2);
  EXPECT_EQ(PlainText(text), "zero\none\nlast");
  EXPECT_EQ(text.CPPar, Par(2));  // the start of the next paragraph
  text.DeletePar(0);
  text.DeletePar(0);
  text.DeletePar(0);
  EXPECT_EQ(PlainText(text), "");  // the only paragraph stays, emptied
  EXPECT_EQ(text.GetWordFromLinePos(text.FirstPar()->FirstLine, 0), "");

  Fill({"  hello, world"});
  EXPECT_EQ(text.GetWordFromLinePos(text.FirstPar()->FirstLine, 0), "hello");
  EXPECT_EQ(text.GetWordFromLinePos(text.FirstPar()->FirstLine, 7), "world");
}

// A text longer than one line holds goes on in further lines of the paragraph, whole, for both
// PutPar and InsertPar; every character takes the one attribute given.
TEST_F(EditTest, LongParagraphTextIsKeptWhole)
{
  std::string big(70000, 'x');
  for (size_t i = 0; i < big.size(); i += 997)
    big[i] = static_cast<char>('a' + i % 26);
  TAttr attr = text.ActAttr;
  attr.Size = 31;
  for (const bool insert : {false, true}) {
    SCOPED_TRACE(insert);
    Fill({"one", "two"});
    if (insert)
      text.InsertPar(0, big.data(), static_cast<int>(big.size()), &attr);
    else
      text.PutPar(0, big.data(), static_cast<int>(big.size()), &attr);
    TParagraph* par = Par(0);
    std::string got;
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
      got += LineText(l);
      for (int i = 0; i < l->Length; ++i)
        ASSERT_EQ(l->Attrs[i].Size, 31) << i;
    }
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
    EXPECT_NE(par->FirstLine->Next, nullptr);
    EXPECT_EQ(PlainText(text).substr(big.size()), insert ? "\none\ntwo" : "\ntwo");
  }
  // The line primitives too: the new text and then the rest of the line, with the result telling
  // how many characters came in; the cursor behind the replaced run stays on its character.
  struct Case {
    int pos, count;
    bool string;
  } cases[] = {{1, 0, false}, {0, 4, false}, {3, 1, true}, {5, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos * 10 + c.count);
    Fill({"abcde", "two"});
    TParagraph* par = Par(0);
    text.CPLine = par->FirstLine;
    text.CPPosition = 5;
    int result = 0;
    if (c.string)
      text.SetStringAt(par, par->FirstLine, c.pos, c.count, big);
    else
      result = text.SetBufferAt(par, par->FirstLine, c.pos, c.count, big.data(), static_cast<int>(big.size()), &attr);
    std::string got;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      got += LineText(l);
    const std::string before = "abcde";
    EXPECT_TRUE(got == before.substr(0, c.pos) + big + before.substr(c.pos + c.count)) << got.size();
    if (!c.string)
      EXPECT_EQ(result, static_cast<int>(big.size()) - c.count);
    if (c.pos + c.count < 5)
      EXPECT_EQ(text.CPLine->Chars[text.CPPosition], 0);  // the end of "abcde"
    EXPECT_EQ(LineText(Par(1)->FirstLine), "two");
  }
}

TEST_F(EditTest, ProtectionOptions)
{
  struct Case {
    TProtectProps option;
    TOneWrtStyle style;
  } cases[] = {{ppProtected, afsProtected},
               {ppIsInsertpoint, afsIsInsertpoint},
               {ppAutomatic, afsAutomatic},
               {ppHidden, afsHidden}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.option));
    Fill({"abc"});
    TLine* line = text.FirstPar()->FirstLine;
    line->Attrs[1].Style += c.style;
    text.Inserting = false;
    EXPECT_FALSE(text.IsProtected(text.FirstPar(), line, 1));
    text.ProtectedProp = {c.option};
    EXPECT_TRUE(text.IsProtected(text.FirstPar(), line, 1));
    EXPECT_FALSE(text.IsProtected(text.FirstPar(), line, 0));
    text.ProtectionOff = true;
    EXPECT_FALSE(text.IsProtected(text.FirstPar(), line, 1));
    text.ProtectionOff = false;
  }
  // Insert points are editable in insert mode, unless the document says otherwise.
  Fill({"abc"});
  text.FirstPar()->FirstLine->Attrs[1].Style += afsIsInsertpoint;
  text.ProtectedProp = {ppIsInsertpoint};
  text.Inserting = true;
  EXPECT_FALSE(text.IsProtected(text.FirstPar(), text.FirstPar()->FirstLine, 1));
  text.ProtectInsertpointsAlways = true;
  EXPECT_TRUE(text.IsProtected(text.FirstPar(), text.FirstPar()->FirstLine, 1));
  text.ProtectedProp = {ppIsInvisible};
  text.FirstPar()->FirstLine->Attrs[2].Width = 0;
  EXPECT_TRUE(text.IsProtected(text.FirstPar(), text.FirstPar()->FirstLine, 2));

  // The end of the text.
  Fill({"ab"});
  TLine* line = text.FirstPar()->FirstLine;
  text.ProtectedProp = {ppProtected, ppNoEditAfterProtection};
  EXPECT_FALSE(text.IsProtected(text.FirstPar(), line, 2));
  line->Attrs[1].Style += afsProtected;
  std::vector<AnsiString> reported;
  text.OnProtectedChange = [&](TObject*, const AnsiString& s, int) { reported.push_back(s); };
  EXPECT_TRUE(text.IsProtected(text.FirstPar(), line, 2));
  EXPECT_EQ(reported, std::vector<AnsiString>{"b"});
  text.ProtectedProp += ppAllowEditAtTextEnd;
  EXPECT_FALSE(text.IsProtected(text.FirstPar(), line, 2));

  // A protected paragraph reports its first line.
  reported.clear();
  text.ProtectedProp = {ppParProtected};
  text.FirstPar()->Prop += parIsProtected;
  EXPECT_TRUE(text.IsProtected(text.FirstPar(), line, 0));
  EXPECT_EQ(reported, std::vector<AnsiString>{"ab"});
}

TEST(EditProtection, LongRunsOfProtectedEmptyLinesDoNotRecurse)
{
  TTestOwner owner;
  TTestText text(&owner);
  TParagraph* par = text.FirstPar();
  TLine* line = par->FirstLine;
  line->Attrs[0].Style += afsProtected;
  for (int i = 0; i < 200000; ++i) {
    text.NewLine(line, 0);
    line->Attrs[0].Style += afsProtected;
  }
  SetLineText(text, line, "x");
  line->Attrs[0].Style += afsProtected;  // the answer comes from the last line
  text.ProtectedProp = {ppProtected};
  EXPECT_TRUE(text.IsProtected(par, par->FirstLine, 0));
  EXPECT_EQ(CheckRichText(text), "");
}

// Random primitives on plain paragraphs against a list of strings.
class RandomPrimitives : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomPrimitives, MatchAReferenceText)
{
  std::mt19937 random(GetParam());
  auto pick = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(n)); };
  TTestOwner owner;
  TTestText text(&owner);
  text.ActAttr.Width = 10;
  std::vector<std::string> model{""};
  std::string log;
  auto reference = [&] {
    std::string joined;
    for (size_t i = 0; i < model.size(); ++i)
      joined += (i ? "\n" : "") + model[i];
    return joined;
  };
  for (int step = 0; step < 500; ++step) {
    const int n = pick(static_cast<int>(model.size()));
    TParagraph* par = text.ParagraphByNumber(n, false);
    std::string& m = model[static_cast<size_t>(n)];
    const int pos = pick(static_cast<int>(m.size()) + 1);
    switch (pick(8)) {
    case 0: {
      const char ch = static_cast<char>('a' + pick(26));
      text.PutCharAt(par, nullptr, pos, ch, nullptr);
      m.insert(static_cast<size_t>(pos), 1, ch);
      log += "put ";
      break;
    }
    case 1: {
      const std::string s(static_cast<size_t>(pick(5) + 1), static_cast<char>('A' + pick(26)));
      text.InsertTextAt(par, pos, s.c_str(), nullptr);
      m.insert(static_cast<size_t>(pos), s);
      log += "insert ";
      break;
    }
    case 2: {
      const int count = pick(4) + 1;
      text.DeleteTextAt(par, pos, count);
      m.erase(static_cast<size_t>(pos), static_cast<size_t>(count));
      log += "deltext ";
      break;
    }
    case 3: {
      int p = pos;
      TLine* line = par->FirstLine;
      while (line->Next && p >= line->Length) {
        p -= line->Length;
        line = line->Next;
      }
      text.DeleteCharAt(par, line, p);
      const bool atParEnd = pos == static_cast<int>(m.size());
      if (!atParEnd) {
        // At a line end inside the paragraph the next line's first character goes.
        m.erase(static_cast<size_t>(pos), 1);
      } else if (static_cast<size_t>(n) + 1 < model.size()) {
        m += model[static_cast<size_t>(n) + 1];
        model.erase(model.begin() + n + 1);
      }
      log += "delchar ";
      break;
    }
    case 4: {
      int p = pos;
      TLine* line = par->FirstLine;
      while (line->Next && p > line->Length) {
        p -= line->Length;
        line = line->Next;
      }
      text.BreakParagraphAt(par, line, p);
      std::string rest = m.substr(static_cast<size_t>(pos));
      m.erase(static_cast<size_t>(pos));
      model.insert(model.begin() + n + 1, rest);
      log += "break ";
      break;
    }
    case 5: {
      const std::string s = "s" + std::to_string(step);
      text.SetBufferAt(par, par->FirstLine, 0, pick(par->FirstLine->Length + 1), s.c_str(),
                       static_cast<int>(s.size()), nullptr);
      // Only the first line is touched: rebuild the reference from the paragraph.
      char buffer[4096];
      text.GetTextAt(par, 0, 4000, buffer);
      m = buffer;
      log += "setbuf ";
      break;
    }
    case 7: {
      // From (n, pos) to a place in the same or a later paragraph.
      const int n2 = n + pick(std::min<int>(3, static_cast<int>(model.size()) - n));
      std::string& m2 = model[static_cast<size_t>(n2)];
      const int pos2 = n2 == n ? pos + pick(static_cast<int>(m.size()) - pos + 1) : pick(static_cast<int>(m2.size()) + 1);
      auto place = [&](TParagraph* p, int at, int& inLine) {
        TLine* l = p->FirstLine;
        while (l->Next && at > l->Length) {
          at -= l->Length;
          l = l->Next;
        }
        inLine = at;
        return l;
      };
      int p1 = 0, p2 = 0;
      TParagraph* par2 = text.ParagraphByNumber(n2, false);
      TLine* l1 = place(par, pos, p1);
      TLine* l2 = place(par2, pos2, p2);
      if (l1 == l2 && p2 < p1)
        break;
      text.DeleteSection(par, par2, l1, l2, p1, p2);
      const std::string tail = m2.substr(static_cast<size_t>(pos2));
      m.erase(static_cast<size_t>(pos));
      m += tail;
      if (n2 != n)
        model.erase(model.begin() + n + 1, model.begin() + n2 + 1);
      log += "delsection ";
      break;
    }
    case 6:
      if (model.size() > 1) {
        text.DeletePar(n);
        model.erase(model.begin() + n);
        log += "delpar ";
      }
      break;
    }
    ASSERT_EQ(CheckRichText(text), "") << log;
    ASSERT_EQ(PlainText(text), reference()) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPrimitives, ::testing::Values(1u, 7u, 99u, 5u, 2024u, 31337u));

}  // namespace
}  // namespace ampwise

namespace ampwise {
namespace {

// A separate chain of paragraphs as a paste would bring it.
TParagraph* Chain(TWPRTFText& text, std::initializer_list<const char*> paragraphs)
{
  TParagraph* head = nullptr;
  TParagraph* last = nullptr;
  for (const char* p : paragraphs) {
    text.NewParagraph(last, 10);
    if (!head)
      head = last;
    SetLineText(text, last->FirstLine, p);
  }
  return head;
}

TEST_F(EditTest, InsertParAt)
{
  // One paragraph into the middle of a line.
  Fill({"abcdef", "z"});
  TParagraph* par = text.FirstPar();
  TLine* line = par->FirstLine;
  int pos = 3;
  EXPECT_TRUE(text.InsertParAt(par, line, pos, Chain(text, {"XY"})));
  EXPECT_EQ(PlainText(text), "abcXYdef\nz");
  EXPECT_EQ(par, text.FirstPar());
  EXPECT_EQ(LineText(line), "def");
  EXPECT_EQ(pos, 0);

  // Several paragraphs at the start: the target takes the first one's properties, the last one
  // continues with the target's.
  Fill({"abc", "z"});
  par = text.FirstPar();
  par->IndentLeft = 111;
  line = par->FirstLine;
  pos = 0;
  TParagraph* chain = Chain(text, {"1", "2", "3"});
  chain->IndentLeft = 222;
  EXPECT_TRUE(text.InsertParAt(par, line, pos, chain));
  EXPECT_EQ(PlainText(text), "1\n2\n3abc\nz");
  EXPECT_EQ(text.FirstPar()->IndentLeft, 222);
  EXPECT_EQ(par, Par(2));
  EXPECT_EQ(par->IndentLeft, 111);
  EXPECT_EQ(LineText(line), "abc");

  // At the end of the text: no rest line, the variables end after the inserted text.
  Fill({"ab"});
  par = text.FirstPar();
  line = par->FirstLine;
  pos = 2;
  EXPECT_TRUE(text.InsertParAt(par, line, pos, Chain(text, {"c", "d"})));
  EXPECT_EQ(PlainText(text), "abc\nd");
  EXPECT_EQ(LineText(line), "d");
  EXPECT_EQ(pos, 1);

  // Into a table cell: the paragraphs become one text with line breaks.
  Fill({"[]"});
  par = text.FirstPar();
  par->Prop += paprIsTable;
  line = par->FirstLine;
  pos = 1;
  EXPECT_FALSE(text.InsertParAt(par, line, pos, Chain(text, {"a", "b"})));
  EXPECT_EQ(PlainText(text), "[a\nb]");
  EXPECT_EQ(text.GetParCount(), 1);
  par->Prop -= paprIsTable;

  // A table into a table overwrites the cells.
  text.Clear();
  std::vector<TParProps> row(2);
  row[0].Text = "a";
  row[1].Text = "b";
  par = text.FirstPar();
  text.FastAddTable(par, 2, row.data());
  TParagraph* source = Chain(text, {"X", "Y"});
  source->Prop = {paprIsTable, paprIsLeftPar};
  source->Next->Prop = {paprIsTable, paprIsRightPar};
  text.CPPar = text.FirstPar()->Next;  // in the replaced text
  text.CPLine = text.CPPar->FirstLine;
  text.CPPosition = 1;
  par = text.FirstPar();
  line = par->FirstLine;
  pos = 0;
  EXPECT_FALSE(text.InsertParAt(par, line, pos, source));
  EXPECT_EQ(PlainText(text), "X\nY");
}

}  // namespace
}  // namespace ampwise
