// The text finder over an editing engine: hits by case, whole words, wildcard, skipped styles and
// attribute filters, positions across paragraphs, searching backwards, replacing, and a check
// against a plain search of the same characters.
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/InputState.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/Wpfinder.h"
#include "support/RichTextDump.h"

namespace ampwise {
namespace {

using test::InputText;
using Hits = std::vector<std::pair<int, int>>;
using testing_support::PlainText;

// Each call appends one paragraph, and a paragraph end takes one position of its own, so {"abc",
// "d"} puts 'd' at position 4.
void AddPars(InputText& t, const std::vector<std::string>& pars)
{
  for (const auto& p : pars)
    t.AddPar(p);
}

// Every hit of repeated Next from the start.
Hits AllNext(TWPTextFinder& f, const std::string& pattern)
{
  // Next continues from the previous hit, so the search has to be rewound first. The cap of 1000
  // ends the loop if the finder ever stops advancing. The two checks after it then fail, because a
  // search that still hits keeps its position.
  Hits hits;
  f.ToStart();
  while (f.Next(pattern) && hits.size() < 1000)
    hits.emplace_back(f.GetFoundPos(), f.GetFoundLen());
  EXPECT_EQ(f.GetFoundPos(), 0) << "no hit leaves no position";
  EXPECT_EQ(f.GetFoundLen(), 0);
  return hits;
}

// Gives the characters [from, from + count) of the paragraph the style.
void Style(TParagraph* par, int from, int count, TOneWrtStyle style)
{
  // Indexes the first line only, so the paragraph must not be broken into lines yet and from +
  // count must stay within that line.
  for (int i = from; i < from + count; ++i)
    par->FirstLine->Attrs[i].Style += style;
}

TEST(Wpfinder, HitsByOption)
{
  // The last table row searches for 300 equal characters among near misses: a run broken by 'r' at
  // its 281st character, the real run starting at 301 (300 characters and a blank before it), and
  // a run one character short.
  const std::string long300(300, 'q');
  const std::string near300 = std::string(280, 'q') + "r" + std::string(19, 'q');
  const struct {
    std::vector<std::string> pars;
    std::string pattern;
    TWPMatchChar mode;
    bool wholeWord;
    char wildCard;
    Hits expected;
  } cases[] = {
      {{"xAb"}, "ab", wpmtNormal, false, 0, {{1, 2}}},
      {{"xAb"}, "ab", wpmtMatchCase, false, 0, {}},
      {{"abc", "d"}, "d", wpmtNormal, false, 0, {{4, 1}}},
      {{"abc ab x ab"}, "ab", wpmtNormal, true, 0, {{4, 2}, {9, 2}}},
      {{"abc ab x ab"}, "ab", wpmtNormal, false, 0, {{0, 2}, {4, 2}, {9, 2}}},
      {{"xabbc ac", "ac"}, "a*c", wpmtNormal, false, '*', {{1, 4}, {6, 2}, {9, 2}}},
      {{"ab", "c"}, "a*c", wpmtNormal, false, '*', {}},  // never across a paragraph end
      {{"a?c abc"}, "a?c", wpmtNormal, false, '?', {{0, 3}, {4, 3}}},
      {{"aaa"}, "aa", wpmtNormal, false, 0, {{0, 2}}},  // the search goes on after a hit
      {{near300 + " " + long300 + " " + long300.substr(0, 299)}, long300, wpmtMatchCase, false, 0, {{301, 300}}},
  };
  for (const auto& c : cases) {
    InputText t;
    AddPars(t, c.pars);
    TWPTextFinder f;
    f.Bind(&t.Text);
    f.MatchMode = c.mode;
    f.WholeWord = c.wholeWord;
    f.WildCard = c.wildCard;
    f.BlankDelimiter = true;
    EXPECT_EQ(AllNext(f, c.pattern), c.expected) << c.pattern.substr(0, 20) << " in " << c.pars[0].substr(0, 20);
  }
}

TEST(Wpfinder, SkippedStylesAndAttributeFilter)
{
  InputText t;
  TParagraph* par = t.AddPar("aXb ab ab");
  // The hidden style alone would not make the search pass over 'X'. The bold style set next does,
  // as the mask names it.
  Style(par, 1, 1, afsHidden);  // not in the mask's eight styles
  Style(par, 1, 1, afsBold);
  Style(par, 7, 2, afsItalic);
  TWPTextFinder f;
  f.Bind(&t.Text);
  f.SkipStyles = 1 << afsBold;
  // The first hit is 3 long for a pattern of 2, because its span includes the passed-over 'X' at
  // position 1.
  EXPECT_EQ(AllNext(f, "ab"), (Hits{{0, 3}, {4, 2}, {7, 2}}));
  f.SkipStyles = 0;
  f.FilterTests = wpfaItalic;
  EXPECT_EQ(AllNext(f, "ab"), (Hits{{7, 2}}));
  TAttr attr;
  // AllNext ended on a failed search that cleared position and length, yet the attribute of the
  // last hit is still expected here.
  f.GetFoundAttr(attr);
  EXPECT_TRUE(attr.Style.Contains(afsItalic));
  // This replaces the italic test instead of adding to it. No character has size 99, so nothing is
  // found.
  f.FilterTests = wpfaSize;
  f.FilterAttr.Size = 99;
  EXPECT_EQ(AllNext(f, "ab"), Hits{});
}

TEST(Wpfinder, BackwardsFromTheEnd)
{
  InputText t;
  AddPars(t, {"ab ab", "xab", "a-b"});
  TWPTextFinder f;
  f.Bind(&t.Text);
  // Prev walks towards the start, so it begins behind the last character. The paragraphs start at
  // 0, 6 and 10, which puts the hit in "xab" at 7, and "a-b" matches only once the wildcard is
  // set.
  f.ToEnd();
  Hits hits;
  while (f.Prev("ab") && hits.size() < 10)
    hits.emplace_back(f.GetFoundPos(), f.GetFoundLen());
  EXPECT_EQ(hits, (Hits{{7, 2}, {3, 2}, {0, 2}}));
  f.WildCard = '*';
  f.ToEnd();
  ASSERT_TRUE(f.Prev("a*b"));
  EXPECT_EQ(std::make_pair(f.GetFoundPos(), f.GetFoundLen()), std::make_pair(10, 3));
}

TEST(Wpfinder, WordsWithTheWildcardAlone)
{
  InputText t;
  AddPars(t, {"it's  a dog'", "end"});
  TWPTextFinder f;
  f.Bind(&t.Text);
  // With nothing but the wildcard as pattern, a hit runs up to the terminator or the paragraph
  // end. The double blank yields no empty word, and the apostrophes stay part of their words.
  f.WildCard = '*';
  f.WordTerminator = ' ';
  f.BlankDelimiter = true;
  std::vector<std::string> words;
  f.ToStart();
  while (f.Next("*") && words.size() < 10)
    words.push_back(f.GetFoundText());
  EXPECT_EQ(words, (std::vector<std::string>{"it's", "a", "dog'", "end"}));
}

TEST(Wpfinder, ReplacingAndReformatting)
{
  // In the first row "a" becomes "aa" with a count of 3, which shows that inserted text is not
  // searched again. The second row leaves the first paragraph empty but keeps its paragraph end.
  // The last two rows use a pattern of 257 characters, once missing only its final 'x' and once
  // matching the whole paragraph.
  const struct {
    std::vector<std::string> pars;
    std::string pattern, replacement, expected;
    int count;
  } cases[] = {
      {{"a b a a"}, "a", "aa", "aa b aa aa", 3},
      {{"Ab", "xab"}, "ab", "", "\nx", 2},
      {{std::string(300, 'q')}, std::string(256, 'q') + "x", "-", std::string(300, 'q'), 0},
      {{std::string(256, 'q') + "x"}, std::string(256, 'q') + "x", "-", "-", 1},
  };
  for (const auto& c : cases) {
    InputText t;
    AddPars(t, c.pars);
    TWPTextFinder f;
    f.Bind(&t.Text);
    EXPECT_EQ(f.ReplaceAll(c.pattern, c.replacement), c.count);
    EXPECT_EQ(PlainText(t.Text), c.expected);
    t.Text.ReformatAll();
    t.Check();
  }
  InputText t;
  t.AddPar("one two");
  TWPTextFinder f;
  f.Bind(&t.Text);
  f.SetFoundText("x");  // no hit: nothing changes
  ASSERT_TRUE(f.Next("TWO"));
  // The found text comes from the document, not from the pattern, hence the lower case.
  EXPECT_EQ(f.GetFoundText(), "two");
  // Starts from the attribute of the 't' at position 4, so bold is the only difference applied to
  // the hit.
  TAttr bold = t.Text.FirstPar()->FirstLine->Attrs[4];
  bold.Style += afsBold;
  f.SetFoundAttr(bold);
  // The hit stays current after being replaced: its length becomes 5, and the new characters take
  // the bold attribute of the old ones, giving four plain and five bold.
  f.SetFoundText("three");
  EXPECT_EQ(PlainText(t.Text), "one three");
  EXPECT_EQ(f.GetFoundLen(), 5);
  t.Text.ReformatAll();
  t.Check();
  const TLine* l = t.Text.FirstPar()->FirstLine;
  std::string styled;
  for (const TLine* x = l; x; x = x->Next)
    for (int i = 0; i < x->Length; ++i)
      styled += x->Attrs[i].Style.Contains(afsBold) ? 'B' : '.';
  EXPECT_EQ(styled, "....BBBBB");
}

// A finder whose character comparison also takes '-' for a blank.
class TDashFinder : public TWPTextFinder {
public:
  // The extra rule ignores the match mode. Other pairs go to the base comparison, which still
  // applies it.
  bool CompareChar(char textChar, char patternChar, const TAttr* textAttr, const TAttr* refAttr) override
  {
    if (textChar == '-' && patternChar == ' ')
      return true;
    return TWPTextFinder::CompareChar(textChar, patternChar, textAttr, refAttr);
  }
};

TEST(Wpfinder, AnOverriddenComparisonIsAskedForEveryCharacter)
{
  InputText t;
  AddPars(t, {"a-b a b", "A-B"});
  TDashFinder f;
  f.Bind(&t.Text);
  EXPECT_EQ(AllNext(f, "a b"), (Hits{{0, 3}, {4, 3}, {8, 3}}));
  // "A-B" at position 8 drops out now, since its letters differ in case, while "a-b" still matches
  // through the override.
  f.MatchMode = wpmtMatchCase;
  EXPECT_EQ(AllNext(f, "a b"), (Hits{{0, 3}, {4, 3}}));
}

TEST(Wpfinder, EscapeStopsReplacingAtTheNextThirtieth)
{
  // Escape is looked at after every 30 replacements only; pressed from its second look on, the
  // replacing stops after 60 of the 100 hits.
  const struct {
    // Number of looks at the key that still find it up. With 1, the look after 30 replacements
    // passes and the one after 60 stops the run, which is already in the second paragraph. Without
    // a press there are looks after 30, 60 and 90.
    int escapeAfterQueries;  // -1: never pressed
    int count, queries;
  } cases[] = {{0, 30, 1}, {1, 60, 2}, {-1, 100, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escapeAfterQueries);
    InputText t;
    AddPars(t, {std::string(50, 'a'), std::string(50, 'a')});
    TScriptedInputState input;
    if (c.escapeAfterQueries >= 0)
      input.PressAfter(EscapeKeyCode, c.escapeAfterQueries);
    TWPTextFinder f;
    f.Bind(&t.Text);
    EXPECT_EQ(f.ReplaceAll("a", "b"), c.count);
    EXPECT_EQ(input.Queries(EscapeKeyCode), c.queries);
    const std::string text = PlainText(t.Text);
    // The text starts out with 'a' only, so every 'b' is one replacement.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), c.count);
    t.Text.ReformatAll();
    t.Check();
  }
}

// A plain search over the paragraphs joined by '\n' (the end position), following the same
// rules: hits do not overlap, a wildcard hit is the shortest within one paragraph.
Hits Reference(const std::string& flat, const std::string& pattern, bool matchCase, bool wholeWord, char wild)
{
  auto low = [&](char c) { return matchCase ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // Characters below 33 include both the blank and '\n', so a paragraph end also bounds a word.
  auto delim = [&](int i) { return static_cast<unsigned char>(flat[static_cast<size_t>(i)]) < 33; };
  const int n = static_cast<int>(flat.size());
  // Tests one part of the pattern at position i. With whole words on, each part needs a delimiter
  // or text end on both sides, so both halves of a wildcard pattern must be words themselves.
  auto matchAt = [&](const std::string& part, int i) {
    const int m = static_cast<int>(part.size());
    // A part is empty when the wildcard stands first or last in the pattern. It matches at any
    // position, without the whole-word test.
    if (m == 0)
      return true;
    if (i + m > n)
      return false;
    if (wholeWord && i > 0 && !delim(i - 1))
      return false;
    for (int j = 0; j < m; ++j) {
      const char c = flat[static_cast<size_t>(i + j)];
      if (c == '\n')
        return false;
      // Only the first wildcard splits the pattern. A further one is left in the second part and
      // stands for exactly one character, so "a**" finds 'a' and the character after it.
      if (!(wild && part[static_cast<size_t>(j)] == wild) && low(c) != low(part[static_cast<size_t>(j)]))
        return false;
    }
    return !wholeWord || i + m == n || delim(i + m);
  };
  // Without a wildcard the pattern is one literal part, and a '*' in it is an ordinary character.
  const size_t w = wild ? pattern.find(wild) : std::string::npos;
  const std::string first = w == std::string::npos ? pattern : pattern.substr(0, w);
  const std::string second = w == std::string::npos ? "" : pattern.substr(w + 1);
  Hits hits;
  int p = 0;
  while (p < n) {
    bool hit = false;
    for (int i = p; i < n && !hit; ++i) {
      if (!matchAt(first, i))
        continue;
      if (w == std::string::npos) {
        hits.emplace_back(i, first.size());
        p = i + static_cast<int>(first.size());
        hit = true;
        break;
      }
      // Tries the second part at the nearest position first, which makes the hit the shortest. k
      // may reach n so that an empty second part can match at the very end of the text.
      for (int k = i + static_cast<int>(first.size()); k <= n; ++k) {
        if (matchAt(second, k)) {
          hits.emplace_back(i, k + static_cast<int>(second.size()) - i);
          p = k + static_cast<int>(second.size());
          hit = true;
          break;
        }
        // Checked after the match attempt, so an empty second part may still end the hit right at
        // the paragraph end.
        if (k == n || flat[static_cast<size_t>(k)] == '\n')
          break;
      }
      if (!hit) {
        // A later start in this paragraph would search only a remainder of the same stretch, so it
        // cannot succeed either. The loop's ++i then steps over the '\n'. In the last paragraph
        // find returns npos, which becomes -1 and ends the search.
        i = static_cast<int>(flat.find('\n', static_cast<size_t>(i)));  // on to the next paragraph
        if (i < 0)
          break;
      }
    }
    if (!hit)
      break;
  }
  return hits;
}

TEST(Wpfinder, NextAgreesWithAPlainSearch)
{
  const std::string alphabet = "aAbB c";
  for (unsigned seed = 1; seed <= 12; ++seed) {
    // A fixed seed per round makes a failure repeatable from the seed in its message.
    std::mt19937 rng(seed);
    auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
    InputText t;
    std::string flat;
    const int pars = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < pars; ++p) {
      std::string chars;
      const int len = static_cast<int>(rng() % 400);
      for (int i = 0; i < len; ++i)
        chars += pick(alphabet);
      t.AddPar(chars);
      flat += (p ? "\n" : "") + chars;
    }
    t.Text.ReformatAll();  // long paragraphs break into several lines
    // Guards the test's own purpose: if the layout left long lines, hits across line ends would go
    // untested.
    for (const TParagraph* p = t.Text.FirstPar(); p; p = p->Next)
      if (static_cast<int>(p->FirstLine->Length) > 150)
        ADD_FAILURE() << "seed " << seed << ": a paragraph kept in one long line";
    for (int round = 0; round < 20; ++round) {
      std::string pattern;
      const int len = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < len; ++i)
        pattern += pick("aAb*");
      // A lone '*' taken as wildcard would give Reference two empty parts and a hit of length 0,
      // and its outer loop would never advance.
      if (pattern == "*" || pattern.find_first_not_of('*') == std::string::npos)
        pattern = "a";
      // The three bits switch match case (1), whole words (2) and the wildcard (4), so 5 is match
      // case with wildcard. Each combination gets a new finder and carries over no state.
      for (int options = 0; options < 8; ++options) {
        const bool matchCase = options & 1, wholeWord = options & 2;
        const char wild = (options & 4) ? '*' : 0;
        TWPTextFinder f;
        f.Bind(&t.Text);
        f.BlankDelimiter = true;
        f.MatchMode = matchCase ? wpmtMatchCase : wpmtNormal;
        f.WholeWord = wholeWord;
        f.WildCard = wild;
        const Hits want = Reference(flat, pattern, matchCase, wholeWord, wild);
        ASSERT_EQ(AllNext(f, pattern), want) << "seed " << seed << " pattern " << pattern << " options " << options;
      }
    }
  }
}

}  // namespace
}  // namespace ampwise
