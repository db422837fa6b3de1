// Merge tokens over a text whose paragraphs break into several lines: every token becomes a field
// wherever the lines break, and no selection is left.
#include <gtest/gtest.h>

#include <string>

#include "RichHarness.h"

namespace ampwise::test {
namespace {

// The text with each insert point as "[name=display]" in place of its field, "|" between
// paragraphs; also counts the lines and those still marked as selected.
std::string Merged(TWPCustomRichText& rich, int& lines, int& marked)
{
  TWPRTFTextInput& e = *rich.Memo();
  std::string out;
  lines = marked = 0;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
      ++lines;
      marked += l->State.Contains(listIsSelected) || l->State.Contains(listIsInverted);
      for (int i = 0; i < l->Length; ++i) {
        const TAttr* a = l->Attrs ? &l->Attrs[i] : nullptr;
        if (a && a->Style.Contains(afsIsInsertpoint)) {
          const int n = static_cast<int>(a->Reference);
          out += "[" + std::string(e.InsertpointList.GetAString(n)) + "=" +
                 std::string(e.InsertpointList.GetItemDisplay(n)) + "]";
        } else if (!a || !a->Style.Contains(afsAutomatic)) {
          out += l->Chars[i];
        }
      }
    }
    if (par->Next)
      out += "|";
  }
  return out;
}

TEST(WPRichTokensTest, TokensOnAndAcrossLineBreaks)
{
  // Long paragraphs: they break into lines, tokens fall on and across the breaks.
  RichHarness h;
  TWPRichText& rich = h.Rich();
  std::string words;
  for (int i = 0; i < 40; ++i)
    words += "<<P" + std::to_string(i) + ">>x" + std::string(static_cast<size_t>(i % 4), ' ');
  h.type("first " + words + "\r" + words + "<<Last~Shown>>");
  int lines = 0;
  for (const TLine* l = rich.Memo()->FirstPar()->FirstLine; l; l = l->Next)
    ++lines;
  ASSERT_GE(lines, 3);
  rich.SetSelPosLen(20, 30);

  rich.ReplaceTokens("<<", ">>");

  std::string fields;
  for (int i = 0; i < 40; ++i)
    fields += "[P" + std::to_string(i) + "=P" + std::to_string(i) + "]x" + std::string(static_cast<size_t>(i % 4), ' ');
  const std::string expected =
      "first " + fields + "|" + fields + "[Last=Shown]";
  int marked = 0;
  EXPECT_EQ(Merged(rich, lines, marked), expected);
  EXPECT_EQ(marked, 0);
  TWPRTFTextInput& e = *rich.Memo();
  EXPECT_EQ(e.BlockStartPar, nullptr);
  // The cursor follows the last field.
  TParagraph* last = e.FirstPar();
  while (last->Next)
    last = last->Next;
  EXPECT_EQ(e.CPPar, last);
  EXPECT_EQ(e.CPPosition, e.CPLine->Length);
  h.check("tokens");
}

}  // namespace
}  // namespace ampwise::test
