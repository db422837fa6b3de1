// What the finder reads and formats of a hit: only the characters it matched, never the hidden
// text and codes it passed over inside the hit, in one line and across a line end.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "richtext/engine/EngineTestSupport.h"
#include "richtext/engine/Wpfinder.h"

namespace ampwise {
namespace {

// Moves the characters from `at` on into a second line of the paragraph.
void MoveTailToSecondLine(test::InputText& t, TParagraph* par, int at)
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

TEST(WpfinderFound, TextAndAttributeOfTheMatchedCharactersOnly)
{
  // "one wo" hidden "HI" "r" code "d" code "s words": the search sees "one words words".
  const std::string chars = "one woHIr\2d\3s words";
  const int passedOver[] = {6, 7, 9, 11};
  for (int split : {0, 5, 8}) {
    SCOPED_TRACE(testing::Message() << "split " << split);
    test::InputText t;
    TParagraph* par = t.AddPar(chars);
    TAttr* a = par->FirstLine->Attrs;
    for (int i : {6, 7})
      a[i].Style += WrtStyle{afsHidden, afsProtected};
    for (int i : {9, 11}) {
      a[i].Style += WrtStyle{afsIsObject, afsIsInsertpoint};
      a[i].Reference = 7;
    }
    if (split)
      MoveTailToSecondLine(t, par, split);

    TWPTextFinder f;
    f.Bind(&t.Text);
    f.MatchMode = wpmtMatchCase;
    f.SkipStyles = (1 << afsProtected) | (1 << afsIsInsertpoint);
    ASSERT_TRUE(f.Next("words"));
    ASSERT_EQ(f.GetFoundPos(), 4);
    ASSERT_EQ(f.GetFoundLen(), 9);
    EXPECT_EQ(f.GetFoundText(), "words");

    TAttr red = t.Text.ActAttr;
    red.Color = 5;
    f.SetFoundAttr(red);
    std::string colours;
    for (const TLine* l = par->FirstLine; l; l = l->Next)
      for (int i = 0; i < l->Length; ++i)
        colours += static_cast<char>('0' + l->Attrs[i].Color);
    EXPECT_EQ(colours, "0000550050505000000");
    int at = 0;
    for (const TLine* l = par->FirstLine; l; at += l->Length, l = l->Next)
      for (int i : passedOver)
        if (i >= at && i < at + l->Length) {
          EXPECT_TRUE(l->Attrs[i - at].Style.Contains(afsProtected) || l->Attrs[i - at].Style.Contains(afsIsObject)) << i;
          EXPECT_EQ(l->Attrs[i - at].Reference, i >= 9 ? 7u : 0u) << i;
        }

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
