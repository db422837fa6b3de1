// Replacing every hit: the text after ReplaceAll equals a plain replacement of the same characters,
// in paragraphs of one line and in laid-out paragraphs of several (where hits cross line ends),
// undo gives the text back, the cursor keeps its character behind a replaced hit, and characters
// the search passed over inside a hit survive its replacement and stay out of its text and format.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/Wpfinder.h"
#include "richtext/model/WPLineBlocks.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using test::InputText;
using testing_support::PlainText;

// Replaces the hits left to right; the search goes on after each replacement.
std::string ReplacedFlat(const std::string& flat, const std::string& pattern, const std::string& by, int& count)
{
  std::string out;
  size_t from = 0;
  count = 0;
  for (size_t at = flat.find(pattern); at != std::string::npos; at = flat.find(pattern, from)) {
    out.append(flat, from, at - from);
    out += by;
    from = at + pattern.size();
    ++count;
  }
  out.append(flat, from, std::string::npos);
  return out;
}

TEST(WpfinderReplace, ReplaceAllAgreesWithAPlainReplacementAndUndoes)
{
  const std::vector<std::string> replacements = {"", "x", "ab", "XYZW", "abab"};
  for (unsigned seed = 1; seed <= 10; ++seed) {
    for (int variant = 0; variant < 4; ++variant) {
      // Laid out or not; in large blocks or on the heap (a replace-all grows lines of a text in
      // blocks into blocks, also after the layout ended its bulk building).
      const bool laidOut = variant % 2 == 1;
      const bool blocks = variant >= 2;
      std::mt19937 rng(seed);
      InputText t;
      t.Text.EditOptions += wpActivateUndo;
      if (blocks)
        t.Text.LineBlocksFrom = 0;
      std::string flat;
      const int pars = 1 + static_cast<int>(rng() % 4);
      for (int p = 0; p < pars; ++p) {
        std::string chars;
        const int len = static_cast<int>(rng() % 500);
        for (int i = 0; i < len; ++i)
          chars += "ab c"[rng() % 4];
        t.AddPar(chars);
        flat += (p ? "\n" : "") + chars;
      }
      if (laidOut)
        t.Text.ReformatAll();  // long paragraphs break into several lines
      const std::string pattern = rng() % 2 ? "ab" : "b a";
      const std::string& by = replacements[rng() % replacements.size()];
      SCOPED_TRACE(testing::Message() << "seed " << seed << " laid out " << laidOut << " blocks " << blocks
                                      << " pattern '" << pattern << "' by '" << by << "'");
      std::vector<const TLine*> inBlocks;
      for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
          if (TWPLineBlocks::InBlock(l->Attrs))
            inBlocks.push_back(l);
      int count = 0;
      const std::string want = ReplacedFlat(flat, pattern, by, count);
      TWPTextFinder f;
      f.Bind(&t.Text);
      f.MatchMode = wpmtMatchCase;
      ASSERT_EQ(f.ReplaceAll(pattern, by), count);
      ASSERT_EQ(PlainText(t.Text), want);
      // A line in a block that grew stays in one.
      for (TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
          if (std::find(inBlocks.begin(), inBlocks.end(), l) != inBlocks.end())
            EXPECT_TRUE(TWPLineBlocks::InBlock(l->Attrs)) << "a line grown on the heap";
      t.Text.ReformatAll();
      t.Check();
      if (count > 0) {
        t.Text.Undo();
        EXPECT_EQ(PlainText(t.Text), flat);
        t.Text.ReformatAll();
        t.Check();
      }
    }
  }
}

TEST(WpfinderReplace, TheCursorKeepsItsCharacterBehindAHit)
{
  for (const char* by : {"", "x", "longer"}) {
    SCOPED_TRACE(by);
    InputText t;
    TParagraph* par = t.AddPar("one two three");
    t.Text.CPPar = par;
    t.Text.CPLine = par->FirstLine;
    t.Text.CPPosition = 10;  // before "ree"
    TWPTextFinder f;
    f.Bind(&t.Text);
    f.MatchMode = wpmtMatchCase;
    ASSERT_EQ(f.ReplaceAll("two", by), 1);
    const TLine* line = t.Text.CPLine;
    ASSERT_NE(line, nullptr);
    ASSERT_LE(t.Text.CPPosition, static_cast<int>(line->Length));
    EXPECT_EQ(std::string(line->Chars + t.Text.CPPosition), "ree");
  }
}

// Characters of the first paragraph as text, with the styles and references that tell a passed-over
// character from a found one.
struct ParChars {
  std::string Chars;
  std::vector<std::pair<uint32_t, uint32_t>> Attrs;  // style bits, reference
  bool operator==(const ParChars&) const = default;
};

void PrintTo(const ParChars& p, std::ostream* os)
{
  *os << testing::PrintToString(p.Chars) << " " << testing::PrintToString(p.Attrs);
}

ParChars ReadPar(const TParagraph* par)
{
  ParChars out;
  for (const TLine* l = par->FirstLine; l; l = l->Next)
    for (int i = 0; i < l->Length; ++i) {
      out.Chars += l->Chars[i];
      out.Attrs.emplace_back(l->Attrs[i].Style.ToBits(), l->Attrs[i].Reference);
    }
  return out;
}

// Moves the characters from `at` on into a line of their own behind the first.
void SplitFirstLine(InputText& t, TParagraph* par, int at)
{
  TLine* first = par->FirstLine;
  const int rest = first->Length - at;
  TLine* second = first;
  t.Text.NewLine(second, rest);
  std::memcpy(second->Chars, first->Chars + at, static_cast<size_t>(rest) + 1);
  std::copy(first->Attrs + at, first->Attrs + first->Length + 1, second->Attrs);
  second->Length = static_cast<uint16_t>(rest);
  first->Length = static_cast<uint16_t>(at);
  first->Chars[at] = 0;
}

// "one wo" hidden "HI" "r" code "d" code "s words", the first line ending at `split` (0: one
// line); a finder that passes over the hidden text and the codes sees "one words words".
TParagraph* AddParWithPassedOverChars(InputText& t, int split)
{
  TParagraph* par = t.AddPar(std::string("one woHIr\2d\3s words"));
  TAttr* a = par->FirstLine->Attrs;
  for (int i : {6, 7})
    a[i].Style += WrtStyle{afsHidden, afsProtected};
  for (int i : {9, 11}) {
    a[i].Style += WrtStyle{afsIsObject, afsIsInsertpoint};
    a[i].Reference = 7;
  }
  if (split)
    SplitFirstLine(t, par, split);
  return par;
}

void PassOverHiddenTextAndCodes(TWPTextFinder& f)
{
  f.MatchMode = wpmtMatchCase;
  f.SkipStyles = (1 << afsProtected) | (1 << afsIsInsertpoint);
}

// A hit over characters the search passes over (hidden text, a paired code) loses only the found
// characters: the passed-over ones stay behind the replacement with their attributes, whether the
// hit lies in one line or its first found characters cross a line end, and undo gives the old
// paragraph back.
TEST(WpfinderReplace, PassedOverCharactersInsideAHitStay)
{
  for (int split : {0, 5}) {
    for (bool all : {false, true}) {
      for (const char* by : {"XY", ""}) {
        SCOPED_TRACE(testing::Message() << "split " << split << " all " << all << " by '" << by << "'");
        InputText t;
        t.Text.EditOptions += wpActivateUndo;
        TParagraph* par = AddParWithPassedOverChars(t, split);
        const ParChars old = ReadPar(par);
        TWPTextFinder f;
        f.Bind(&t.Text);
        PassOverHiddenTextAndCodes(f);
        if (all) {
          ASSERT_EQ(f.ReplaceAll("words", by), 2);
        } else {
          ASSERT_TRUE(f.Next("words"));
          ASSERT_EQ(std::make_pair(f.GetFoundPos(), f.GetFoundLen()), std::make_pair(4, 9));
          f.SetFoundText(by);
        }
        const std::string rep = by;
        ParChars want;
        want.Chars = "one " + rep + "HI\2\3 " + (all ? rep : std::string("words"));
        for (size_t i = 0; i < old.Attrs.size(); ++i)
          if (i < 4 || (i >= 13 && !all))
            want.Attrs.push_back(old.Attrs[i]);
          else if (i == 4)
            want.Attrs.insert(want.Attrs.end(), rep.size(), old.Attrs[4]);
          else if (i == 6 || i == 7 || i == 9 || i == 11 || i == 13)
            want.Attrs.push_back(old.Attrs[i]);
        if (all)
          want.Attrs.insert(want.Attrs.end(), rep.size(), old.Attrs[14]);
        EXPECT_EQ(ReadPar(t.Text.FirstPar()), want);
        t.Text.ReformatAll();
        t.Check();
        t.Text.Undo();
        EXPECT_EQ(ReadPar(t.Text.FirstPar()), old);
      }
    }
  }
}

// The found text and a new attribute of such a hit cover the found characters alone: the
// passed-over ones keep their styles and references.
TEST(WpfinderReplace, FoundTextAndAttributeLeaveOutPassedOverCharacters)
{
  for (int split : {0, 5, 8}) {
    SCOPED_TRACE(testing::Message() << "split " << split);
    InputText t;
    TParagraph* par = AddParWithPassedOverChars(t, split);
    const ParChars old = ReadPar(par);
    TWPTextFinder f;
    f.Bind(&t.Text);
    PassOverHiddenTextAndCodes(f);
    ASSERT_TRUE(f.Next("words"));
    ASSERT_EQ(std::make_pair(f.GetFoundPos(), f.GetFoundLen()), std::make_pair(4, 9));
    EXPECT_EQ(f.GetFoundText(), "words");

    TAttr red = t.Text.ActAttr;
    red.Color = 5;
    f.SetFoundAttr(red);
    std::string colours;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        colours += static_cast<char>('0' + l->Attrs[i].Color);
    EXPECT_EQ(colours, "0000550050505000000");
    const ParChars now = ReadPar(par);
    for (size_t i : {6, 7, 9, 11})
      EXPECT_EQ(now.Attrs[i], old.Attrs[i]) << i;

    // Without passed-over styles the hit is every character of its span.
    f.SkipStyles = 0;
    ASSERT_TRUE(f.Next("words"));
    EXPECT_EQ(f.GetFoundPos(), 14);
    EXPECT_EQ(f.GetFoundText(), "words");
    t.Text.ReformatAll();
    t.Check();
  }
}

}  // namespace
}  // namespace ampwise
