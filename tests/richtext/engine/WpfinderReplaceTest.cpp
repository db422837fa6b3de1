// Replacing every hit: the text after ReplaceAll equals a plain replacement of the same characters,
// in paragraphs of one line and in laid-out paragraphs of several (where hits cross line ends),
// undo gives the text back, and the cursor keeps its character behind a replaced hit.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/Wpfinder.h"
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
    for (bool laidOut : {false, true}) {
      std::mt19937 rng(seed);
      InputText t;
      t.Text.EditOptions += wpActivateUndo;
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
      SCOPED_TRACE(testing::Message() << "seed " << seed << " laid out " << laidOut << " pattern '" << pattern
                                      << "' by '" << by << "'");
      int count = 0;
      const std::string want = ReplacedFlat(flat, pattern, by, count);
      TWPTextFinder f;
      f.Bind(&t.Text);
      f.MatchMode = wpmtMatchCase;
      ASSERT_EQ(f.ReplaceAll(pattern, by), count);
      ASSERT_EQ(PlainText(t.Text), want);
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

}  // namespace
}  // namespace ampwise
