// Outline levels and numbering styles and texts.
#include <gtest/gtest.h>

#include <random>

#include "WPModelCheck.h"

namespace ampwise {
namespace {

// ---------------------------------------------------------------------------------------------
// Numbering

int ParseRoman(const std::string& text)
{
  // A character outside the lower-case digits counts -100000, so a single stray letter, an
  // upper-case one included, pushes the total far out of 1..3999 and the comparison fails.
  auto value = [](char c) {
    switch (c) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return -100000;
    }
  };
  int total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int v = value(text[i]);
    // A digit smaller than its right neighbour is subtracted: "xciv" gives -10 + 100 - 1 + 5 = 94.
    // The size test comes first so that the last digit, which has no neighbour, is simply added.
    total += i + 1 < text.size() && value(text[i + 1]) > v ? -v : v;
  }
  return total;
}

// Reads the letters as base 26 with digits 1 to 26 and no zero, which is why "z" (26) is followed
// by "aa" (1 * 26 + 1 = 27) and "zz" (26 * 26 + 26 = 702) by "aaa". Lower case only; an empty text
// gives 0.
int ParseLetters(const std::string& text)
{
  int n = 0;
  for (char c : text)
    n = n * 26 + (c - 'a' + 1);
  return n;
}

TEST(NumberTextTest, Examples)
{
  struct Case {
    int number;
    TWPNumberStyle style;
    const char* expected;
  };
  // The edges of each style: decimal prints zero and negative numbers, while letters and Roman
  // numerals have no form for them and give an empty text. Above 3999 the Roman form just repeats
  // "m". Bullets and "none" give no text whatever the number.
  const Case cases[] = {
      {28, wp_lg_a, "AB"}, {4, wp_i, "iv"},    {49, wp_lg_i, "XLIX"}, {100, wp_i, "c"},     {0, wp_1, "0"},
      {-3, wp_1, "-3"},    {26, wp_a, "z"},    {27, wp_a, "aa"},      {52, wp_a, "az"},     {702, wp_a, "zz"},
      {703, wp_a, "aaa"},  {0, wp_a, ""},      {-1, wp_lg_i, ""},     {4000, wp_i, "mmmm"}, {1994, wp_lg_i, "MCMXCIV"},
      {40, wp_i, "xl"},    {90, wp_i, "xc"},   {5, wp_bullet, ""},    {5, wp_none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(WPMakeNumberText(c.number, c.style), c.expected);
  }
}

// Parsing back proves that the texts are distinct and have the right value, not that they are the
// usual form: "iiii" would also parse to 4. The subtractive forms are pinned by the examples
// above.
TEST(NumberTextTest, EveryNumberParsesBack)
{
  for (int n = 1; n <= 3999; ++n) {
    ASSERT_EQ(ParseRoman(WPMakeNumberText(n, wp_i)), n);
    ASSERT_EQ(ParseLetters(WPMakeNumberText(n, wp_a)), n);
  }
}

using NumberStyleTest = TModelTest;

TEST_F(NumberStyleTest, NewStylesAndLookups)
{
  TWPRTFNumberingStyleCollection& styles = text.NumberStyles();
  // The collection starts with default styles; without this their numbers would take part in the
  // numbering checked next.
  styles.Clear();
  for (int i = 0; i < 5; ++i)
    static_cast<TWPRTFNumberingStyle*>(styles.Add())->Number = i + 1;
  // New styles start at 20 even though only 1 to 5 are taken. Once 25 is in use the next is 26, so
  // the number follows the highest one and gaps such as 21 are not filled.
  EXPECT_EQ(styles.AddStyle()->Number, 20);
  static_cast<TWPRTFNumberingStyle*>(styles.Add())->Number = 25;
  EXPECT_EQ(styles.AddStyle()->Number, 26);

  text.NumberStyles().InitOutlineStyles(false);
  // With -1 as the number the second argument selects the outline level; with a real number, as
  // for style 4 below, the style is looked up by that number.
  EXPECT_EQ(styles.FindNumberStyle(-1, 3)->Group, 1);
  EXPECT_EQ(styles.FindNumberStyle(-1, 3)->LevelInGroup, 3);

  // The simple "1." style of the outline set matches whatever size is asked without one.
  EXPECT_EQ(styles.AddNumberStyle(wp_1, "", ".", "", 0, 0, false, 0, 0), 6);
  // No style ends in "]" yet, so this one is created, with a number from 20 up. The calls after it
  // show the matching: size 0 accepts the size 12 style, while another size or another font name
  // makes a new style.
  const int n = styles.AddNumberStyle(wp_1, "", "]", "", 0, 12, false, 0, 0);
  EXPECT_GE(n, 20);
  EXPECT_EQ(styles.AddNumberStyle(wp_1, "", "]", "", 0, 0, false, 0, 0), n);
  EXPECT_NE(styles.AddNumberStyle(wp_1, "", "]", "", 0, 10, false, 0, 0), n);
  EXPECT_NE(styles.AddNumberStyle(wp_1, "", "]", "arial", 0, 12, false, 0, 0), n);
  // Level 0 ends up at level 9 of the group, whereas group 0 is refused with null. A group and
  // level that exist already return the same object instead of a second one.
  EXPECT_EQ(styles.AddOutlineStyle(1, 0), styles.FindNumberStyle(-1, 9));
  EXPECT_EQ(styles.AddOutlineStyle(0, 1), nullptr);
  TWPRTFNumberingStyle* added = styles.AddOutlineStyle(7, 2);
  EXPECT_EQ(added->Group, 7);
  EXPECT_EQ(styles.AddOutlineStyle(7, 2), added);
  EXPECT_EQ(styles.FindBasicStyle(wp_lg_i, 1), styles.FindNumberStyle(-1, 1));

  TWPRTFNumberingStyle* simple = styles.FindNumberStyle(4, 0);
  EXPECT_EQ(simple->DisplayName(), "4  \"I.\"  <reserved number not locked>");
  TWPRTFNumberingStyle* copy = styles.AddStyle();
  // Assign carries the number over as well: the copy came from AddStyle with a number of its own
  // but is displayed as 4 afterwards. Locking then changes both the mark after the number and the
  // remark at the end.
  copy->Assign(simple);
  copy->Locked = 1;
  EXPECT_EQ(copy->DisplayName(), "4= \"I.\"  <reserved number >");
  EXPECT_NE(styles.FindNumberStyle(-1, 2)->DisplayName().find("\"A.\" <in group 1>  I. A. 1. a) (i) (a)"),
            AnsiString::npos);
}

// ---------------------------------------------------------------------------------------------
// Outline levels

class OutlineTest : public TModelTest {
protected:
  // One paragraph per level; returns the keys.
  std::vector<int> Build(const std::vector<int>& levels)
  {
    // Needs a document with a single paragraph, since paragraphs behind the first would stay at
    // the end. NewParagraph moves par on to the paragraph it creates, so each level lands on the
    // newest one. Levels run downwards: 0 is the top and -2 lies two steps deeper.
    std::vector<int> keys;
    TParagraph* par = text.FirstPar();
    for (size_t i = 0; i < levels.size(); ++i) {
      if (i > 0)
        text.NewParagraph(par, 10);
      par->OutlineLevel = levels[i];
      keys.push_back(static_cast<int>(par->SerialID));
    }
    text.RenumberIndexes();
    return keys;
  }
  std::vector<int> Levels() const
  {
    std::vector<int> levels;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      levels.push_back(p->OutlineLevel);
    return levels;
  }
  std::string Hidden() const
  {
    std::string flags;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      flags += p->Prop.Contains(papxHidden) ? 'h' : '.';
    return flags;
  }
};

TEST_F(OutlineTest, Navigation)
{
  const std::vector<int> k = Build({0, -1, -2, -1, 0});
  const int before = text.CPPar->SerialID;
  // 0 is no paragraph's key, and a failed move must leave the cursor alone. LEVELChild uses the
  // same 0 to say that there is no child.
  EXPECT_FALSE(text.LEVELMoveTo(0));
  EXPECT_EQ(static_cast<int>(text.CPPar->SerialID), before);
  ASSERT_TRUE(text.LEVELMoveTo(k[0]));
  EXPECT_EQ(text.LEVELChild(), k[1]);
  // The deeper paragraphs between are skipped: from the first top-level paragraph the next is the
  // fifth. LEVELPrev skips likewise, from the fourth over the -2 paragraph to the second.
  EXPECT_EQ(text.LEVELNext(), k[4]);
  text.LEVELMoveTo(k[3]);
  EXPECT_EQ(text.LEVELNext(), k[4]);  // the last child's next is the next shallower paragraph
  EXPECT_EQ(text.LEVELPrev(), k[1]);
  EXPECT_EQ(text.LEVELParent(), k[0]);
  text.LEVELMoveTo(k[2]);
  EXPECT_EQ(text.LEVELLevel(), 2);
  EXPECT_TRUE(text.LEVEL());
  EXPECT_EQ(text.LEVELChild(), 0);
  // Moving up goes to the parent and moving down to the first child. At level 0 there is no
  // parent, so the move up reports false.
  EXPECT_TRUE(text.LEVELMoveLevelUp());
  EXPECT_EQ(static_cast<int>(text.CPPar->SerialID), k[1]);
  text.LEVELMoveTo(k[0]);
  EXPECT_FALSE(text.LEVELMoveLevelUp());
  EXPECT_TRUE(text.LEVELMoveLevelDown());
  EXPECT_EQ(static_cast<int>(text.CPPar->SerialID), k[1]);
}

TEST_F(OutlineTest, DecOnTopLevelStaysAtZero)
{
  Build({0, -1});
  text.LEVELMoveTo(static_cast<int>(text.FirstPar()->SerialID));
  // Dec moves towards the top and is stopped at 0; Inc goes one deeper. Neither takes the child
  // along, so after Inc both paragraphs stand at -1.
  text.LEVELDec();
  EXPECT_EQ(Levels(), (std::vector<int>{0, -1}));
  text.LEVELInc();
  EXPECT_EQ(Levels(), (std::vector<int>{-1, -1}));
}

TEST_F(OutlineTest, CollapseHidesTheBranchUpToTheNextTopLevel)
{
  const std::vector<int> k = Build({0, -1, -2, -1, 0, -1});
  text.LEVELMoveTo(k[0]);
  text.LEVELCollapse();
  // The collapsed paragraph itself stays visible, and the branch of the second top-level paragraph
  // is not touched.
  EXPECT_EQ(Hidden(), ".hhh..");
  EXPECT_TRUE(text.GetLEVELCollapsed());
  text.LEVELExpand(false);
  EXPECT_EQ(Hidden(), "......");
}

TEST_F(OutlineTest, InsertChildAdoptsTheChildren)
{
  const std::vector<int> k = Build({0, -1, -1, 0});
  const int added = text.LEVELInsertChild(k[0]);
  // The new paragraph goes right behind its parent at -1, and the two former children drop from -1
  // to -2 to become its own.
  EXPECT_EQ(Levels(), (std::vector<int>{0, -1, -2, -2, 0}));
  EXPECT_EQ(static_cast<int>(text.FirstPar()->Next->SerialID), added);
  text.LEVELMoveTo(added);
  EXPECT_EQ(text.LEVELChild(), k[1]);
  // Unlike the insertion, adding a child changes no other level, and it leaves the cursor in the
  // new paragraph.
  const int child = text.LEVELAddChild(k[3]);
  EXPECT_EQ(child, static_cast<int>(text.CPPar->SerialID));
  EXPECT_EQ(Levels(), (std::vector<int>{0, -1, -2, -2, 0, -1}));
  // Deletes the whole branch, four paragraphs, and leaves the second top-level paragraph with its
  // added child.
  text.LEVELDelete(k[0]);
  EXPECT_EQ(Levels(), (std::vector<int>{0, -1}));
}

TEST_F(OutlineTest, CollapseThenExpandRestoresTheFlagsOnRandomTrees)
{
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    text.Clear();
    std::vector<int> levels{0};
    const int count = 2 + static_cast<int>(random() % 12);
    // Each level differs from the one before by at most one and stays within -6..0. The cast keeps
    // the sum signed; with the generator's unsigned result a negative level would wrap.
    for (int i = 1; i < count; ++i)
      levels.push_back(std::max(-6, std::min(0, levels.back() + static_cast<int>(random() % 3) - 1)));
    Build(levels);
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      if (random() % 3 == 0)
        p->Prop += papxCollapsed;
    // The collapse marks were set directly, so the hidden flags have to be brought in line with
    // them before the snapshot is taken.
    text.LEVELRefresh();
    std::vector<uint32_t> before;
    // Only these two flags are compared; other property bits may change on the way.
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      before.push_back(p->Prop.ToBits() & TParProp{papxHidden, papxCollapsed}.ToBits());
    // An expanded paragraph with children.
    std::vector<TParagraph*> candidates;
    // A collapsed paragraph would come out of the round trip expanded and could not match the
    // snapshot, so only expanded ones qualify.
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      if (!p->Prop.Contains(papxCollapsed) && p->Next && p->Next->OutlineLevel < p->OutlineLevel)
        candidates.push_back(p);
    if (candidates.empty())
      continue;
    TParagraph* chosen = candidates[random() % candidates.size()];
    text.LEVELMoveTo(static_cast<int>(chosen->SerialID));
    text.LEVELCollapse();
    text.LEVELExpand(false);
    std::vector<uint32_t> after;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      after.push_back(p->Prop.ToBits() & TParProp{papxHidden, papxCollapsed}.ToBits());
    // Expanding must not open collapsed paragraphs further down: in 0, -1, -2 with the middle one
    // collapsed, the last has to stay hidden after the first was collapsed and expanded.
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace ampwise
