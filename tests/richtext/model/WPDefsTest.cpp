/*
 * Checks the basic definitions of the rich text model: unit conversions, lookup tables, paragraph
 * and attribute records, message texts and character attributes. The largest part works on a
 * document header, whose tab, font and colour tables have fixed sizes and hand out slot numbers,
 * so the tests follow which slot is found, filled or freed. Change callbacks are checked by
 * counting or recording their calls. Tests that alter shared settings put them back through guards
 * or by hand.
 */
#include "richtext/model/WPDefs.h"

#include <gtest/gtest.h>

namespace ampwise {
namespace {

// These checks run at compile time. The sets are stored as bits numbered by the order of their
// enumerations, so moving afsIsObject from bit 17 or listIsInverted from bit 7 stops the build.
static_assert(sizeof(WrtStyle) == 4 && sizeof(TBorderType) == 2 && sizeof(TWPStyleElementsChar) == 1);
static_assert(sizeof(TLinState) == 2 && sizeof(TAttrWhat) == 2 && sizeof(TProtectProp) == 2);
static_assert(WrtStyle{afsIsObject}.ToBits() == 1u << 17 && TLinState{listIsInverted}.ToBits() == 128);

TEST(WPDefs, TwipsConversionsRoundHalvesToEven)
{
  // 2.54 cm is one inch, 1440 twips. 1 cm is 566.93 and rounds to 567; 29.7 cm is 16837.8 and
  // rounds to 16838.
  EXPECT_EQ(WPCentimeterToTwips(2.54), 1440);
  EXPECT_EQ(WPCentimeterToTwips(1), 567);
  EXPECT_EQ(WPCentimeterToTwips(21), 11906);
  EXPECT_EQ(WPCentimeterToTwips(29.7), 16838);
  EXPECT_EQ(WPInchToTwips(0.5), 720);
  EXPECT_EQ(WPInchToTwips(0.5 / 1440 * 1), 0);   // half a twip goes to the even 0
  EXPECT_EQ(WPInchToTwips(1.5 / 1440), 2);       // one and a half to 2
  EXPECT_EQ(WPInchToPixel(1.5, 96), 144);
  EXPECT_EQ(WPCentimeterToPixel(2.54, 96), 96);
  EXPECT_DOUBLE_EQ(WPTwipsToInch(720), 0.5);
  EXPECT_NEAR(WPTwipsToCentimeter(567), 1.0001, 1e-4);
}

TEST(WPDefs, HiddenTargetsAndTables)
{
  TParagraph a, b, c;
  a.Next = &b;
  b.Prev = &a;
  b.Next = &c;
  c.Prev = &b;
  // Two different flags hide a paragraph, and the search must pass over both kinds.
  a.Prop += paprHidden;
  b.Prop += papxHidden;
  EXPECT_TRUE(WPHasNonHiddenTarget(&a, true));    // reaches c
  EXPECT_FALSE(WPHasNonHiddenTarget(&b, false));  // only hidden ones before
  EXPECT_TRUE(WPHasNonHiddenTarget(&c, false));   // visible itself
  EXPECT_FALSE(WPHasNonHiddenTarget(nullptr, true));
  EXPECT_EQ(WPMax(3, -4), 3);
  EXPECT_EQ(WPMin(3, -4), -4);
  // The list items are integers stored in pointers. The comparison orders them by value and never
  // follows them.
  EXPECT_LT(WPListIntItemCompare(reinterpret_cast<void*>(2), reinterpret_cast<void*>(5)), 0);

  EXPECT_TRUE(WPWordDelimiterArray[' ']);
  EXPECT_FALSE(WPWordDelimiterArray['5']);
  EXPECT_FALSE(WPWordDelimiterArray['A']);
  // The table gives a digit's value already shifted into the high half of a byte: b is 11, so
  // 0xB0.
  EXPECT_EQ(FWPT_HexCharValueHI['b'], 0xB0);
  EXPECT_FALSE(FWPT_IsHexChar['g']);
  EXPECT_EQ(TabsRef[31], 0x80000000u);
  EXPECT_EQ(WPPageSettings[wp_DinA4].PaperID, 9);
  EXPECT_EQ(WPSSStyleColors[7].Name, "red");
}

TEST(WPDefs, RecordCopiesDropOwnedPointers)
{
  TParagraph source;
  TLine line;
  TWPCell cell;
  source.FirstLine = &line;
  source.Cell = &cell;
  source.Next = &source;
  source.IndentLeft = 360;
  TParagraph copy;
  // Plain values are copied but the links are cleared. Otherwise two paragraphs would share one
  // line and one cell, and the copy would point into the source's chain.
  WPCopyParagraphRecord(copy, source);
  EXPECT_EQ(copy.IndentLeft, 360);
  EXPECT_EQ(copy.FirstLine, nullptr);
  EXPECT_EQ(copy.Cell, nullptr);
  EXPECT_EQ(copy.Next, nullptr);

  TAttr a, b;
  a.Width = 10;  // caches never count
  b.Height = 3;
  EXPECT_TRUE(WPSameAttrForOutput(a, b));
  b.Background = 1;
  EXPECT_FALSE(WPSameAttrForOutput(a, b));
}

// The header as a document sets it up: inches and a layout resolution.
class HeaderTest : public ::testing::Test {
protected:
  // RecalcLayout comes last because it works from the values set before it. At 1440 units to the
  // inch a layout unit equals a twip, so layout sizes below can be compared with twips directly.
  void SetUp() override
  {
    header.UsedUnit = UnitIn;
    header.LayoutResX = header.LayoutResY = 1440;
    header.RecalcLayout();
  }
  TTextHeader header;
};

TEST_F(HeaderTest, RoundTwipsToTheGridAndTheTextWidth)
{
  EXPECT_EQ(header.PageWidth() - header.LeftMargin() - header.RightMargin(), 8480);
  // In inches the grid is 90: 50 is nearer to 90 than to 0, and 140 goes to 180. Near the right
  // edge the text width wins: 8420 would round to 8460 on the grid but becomes 8480.
  struct Case {
    int x, expected;
  } cases[] = {{3, 0}, {50, 90}, {100, 90}, {140, 180}, {8420, 8480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(header.RoundTwips(c.x), c.expected);
  }
  header.UsedUnit = UnitCm;  // grid 144
  EXPECT_EQ(header.RoundTwips(100), 144);
  header.RoundTabs = false;
  EXPECT_EQ(header.RoundTwips(100), 100);
}

TEST_F(HeaderTest, TabStops)
{
  // 50 is rounded to 90 before it is stored, and the return value is the slot number.
  EXPECT_EQ(header.AddTab(50, tkLeft), 0);
  EXPECT_EQ(header.Tab(0).Pos, 90);
  EXPECT_EQ(header.AddTab(60, tkLeft), 0);  // rounds to the same stop
  EXPECT_EQ(header.TabBitsScratch, 1u);
  EXPECT_EQ(header.AddTab(60, tkRight), 1);  // another kind is another stop
  // ExactTab turns rounding off for one AddTab only, so it must be set again before each exact
  // stop.
  header.ExactTab = true;
  EXPECT_EQ(header.AddTab(50, tkLeft), 2);
  EXPECT_EQ(header.Tab(2).Pos, 50);
  EXPECT_FALSE(header.ExactTab);  // AddTab resets it
  // TabOrder maps a sorted place to a slot. The slots themselves stay where they are, so the stop
  // at 50 keeps slot 2 although it sorts first.
  EXPECT_EQ(header.TabOrder(0), 2);  // 50 sorts first
  // Position 0 marks a free slot, as the removal below shows, so it cannot be a stop.
  EXPECT_EQ(header.AddTab(0, tkLeft), -1);
  EXPECT_EQ(header.AddTab(200, tkAll), 3);
  EXPECT_EQ(header.Tab(3).Kind, tkLeft);  // the default kind

  int x = 60;
  EXPECT_EQ(header.FindTab(x, tkAll), 0);
  EXPECT_EQ(x, 90);  // the caller's value was rounded
  // The last argument is a set of slots, one bit each. With no bit nothing matches; with bit 0
  // slot 0 does.
  EXPECT_EQ(header.FindMatchingTab(90, tkLeft, 0), -1);
  EXPECT_EQ(header.FindMatchingTab(90, tkLeft, 1), 0);

  // Removing a stop frees its slot without moving the others, so AllTabs then gives the bits of
  // slots 1 to 3.
  header.RemoveTab(90, tkLeft);
  EXPECT_EQ(header.Tab(0).Pos, 0);
  header.AllTabs();
  EXPECT_EQ(header.TabBitsScratch, 0b1110u);
}

TEST_F(HeaderTest, FullTabTableAsksTheCallbackOnce)
{
  header.RoundTabs = false;
  for (int i = 0; i < WPTabCount; ++i)
    ASSERT_EQ(header.AddTab(100 + i, tkLeft), i);
  EXPECT_EQ(header.AddTab(5000, tkLeft), -1);  // a 65th stop without callback
  EXPECT_EQ(header.Tab(0).Pos, 100);

  int calls = 0;
  // The callback frees a slot while AddTab is waiting for one. Position 105 was the sixth stop, in
  // slot 5, so the new stop lands there.
  header.OnTabOverflow = [&] {
    ++calls;
    int x = 105;
    header.ExactTab = true;
    header.RemoveTab(x, tkLeft);
  };
  EXPECT_EQ(header.AddTab(5000, tkLeft), 5);
  EXPECT_EQ(calls, 1);
  // Position 105 is already gone, so the callback frees nothing. AddTab gives up after one call
  // instead of asking again.
  EXPECT_EQ(header.AddTab(6000, tkLeft), -1);  // the callback frees nothing this time
  EXPECT_EQ(calls, 2);
}

TEST_F(HeaderTest, PageLayout)
{
  header.SetMarginHeader(200);
  EXPECT_EQ(header.MarginHeader(), 200);  // stored only
  header.SetTopMargin(1440);
  // Setting the top margin brings the header margin along, so the 200 stored before does not last.
  EXPECT_EQ(header.MarginHeader(), 254);

  header.SetPageSize(wp_Letter);
  int changes = 0;
  // The callback is attached after the paper size is set, so that change is not counted.
  header.OnPageChange = [&](bool) { ++changes; };
  header.SetLandscape(true);
  EXPECT_EQ(changes, 1);
  // Landscape swaps only the logical size. PageWidth keeps the portrait width of 12240, while the
  // logical and layout widths become 15840.
  EXPECT_EQ(header.GetLogPageWidth(), 15840);
  EXPECT_EQ(header.PageWidth(), 12240);
  EXPECT_EQ(header.LayoutPageWidth, 15840);
  header.SetPageWidth(11906);  // the paper's portrait width
  // In landscape the portrait width is the logical height. 11906 by 15840 fits no known paper, so
  // the size becomes wp_Custom.
  EXPECT_EQ(header.GetLogPageHeight(), 11906);
  EXPECT_EQ(header.DefaultPageSize(), wp_Custom);

  header.SetDefaultPageSize(wp_DinA4);
  EXPECT_EQ(header.DefaultPageWidth, 11906);
  EXPECT_EQ(header.DefaultPageHeight, 16838);
  header.DefaultLandscape = true;
  // Clear takes over the defaults, both the paper and its direction, so the A4 height 16838
  // becomes the logical width.
  header.Clear();
  EXPECT_TRUE(header.Landscape());
  EXPECT_EQ(header.GetLogPageWidth(), 16838);

  header.BeginUpdate();
  header.SetLeftMargin(100);
  EXPECT_EQ(changes, 2);  // the lock holds the notification back
  header.EndUpdate();
  EXPECT_EQ(changes, 3);
}

TEST_F(HeaderTest, Fonts)
{
  // Symbol gets charset 2 although 0 was asked for.
  EXPECT_EQ(header.AddFontNameCharset("Symbol", 0), 0);
  EXPECT_EQ(header.Font(0).Charset, 2);
  // The entry made with charset -1 is found again by a request for charset 0, and the name matches
  // in any case.
  EXPECT_EQ(header.AddFontNameCharset("arial", -1), 1);
  EXPECT_EQ(header.AddFontNameCharset("Arial", 0), 1);
  EXPECT_EQ(header.AddFontNameCharset("Courier", 0), 2);
  EXPECT_EQ(header.AddFontNameCharset("Courier", 1), 3);  // another charset
  {
    // With charsets unchecked the name alone decides, so the first Courier, entry 2, is returned
    // for charset 7.
    TWPSettingGuard<bool> guard(WPDontCheckFontCharsets, true);
    EXPECT_EQ(header.AddFontNameCharset("courier", 7), 2);
  }
  for (int i = 4; i < WPFontTableSize; ++i)
    header.AddFontName("F" + std::to_string(i));
  // 0 is also the number of the first font, so a caller cannot tell a full table from a find of
  // entry 0 by the result.
  EXPECT_EQ(header.AddFontName("Full"), 0);  // a full table gives 0

  // Out-of-range indexes change nothing (a negative one used to write before the table).
  header.SetFontCharset(-1, 2);
  header.SetFontCharset(255, 2);
  header.SetFontCharset(1, 5);
  EXPECT_EQ(header.Font(1).Charset, 5);
  EXPECT_EQ(header.Font(0).Charset, 2);

  header.Clear();
  EXPECT_EQ(header.Font(0).Name, "Symbol");  // entry 0 keeps its name
  EXPECT_TRUE(header.Font(1).Name.empty());
}

TEST_F(HeaderTest, MatchingColors)
{
  int index = -5;
  EXPECT_TRUE(header.FindMatchingColor(0x000000, true, false, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(header.FindMatchingColor(0x0000F0, true, false, index));  // distance 225 to red
  EXPECT_EQ(index, 1);
  // No entry is near enough, so a new one is made. The repeated call must find that entry and not
  // add another.
  EXPECT_TRUE(header.FindMatchingColor(0x123456, true, false, index));
  EXPECT_EQ(index, 17);  // entry 16 is never taken
  EXPECT_TRUE(header.FindMatchingColor(0x123456, true, false, index));
  EXPECT_EQ(index, 17);
  EXPECT_EQ(header.AddColor(0x654321), 18);
  EXPECT_TRUE(header.FindMatchingColor(clBtnFace, true, false, index));  // system colours are resolved
  const int32_t face = ColorToRGB(clBtnFace);
  EXPECT_EQ(header.Palette[static_cast<size_t>(index)].Red, GetRValue(face));
  EXPECT_EQ(header.Palette[static_cast<size_t>(index)].Blue, GetBValue(face));

  // 16-colour mode with a full palette: the nearest entry.
  EXPECT_TRUE(header.FindMatchingColor(0x123456, false, false, index));
  // The search stays within entries 0 to 15, although entry 17 holds exactly this colour.
  EXPECT_GE(index, 0);
  EXPECT_LT(index, 16);
}

TEST_F(HeaderTest, AssignCopiesFontsTabsAndLayout)
{
  header.AddFontName("Arial");
  // 720 is eight steps of the 90 grid, so rounding leaves it unchanged.
  header.AddTab(720, tkCenter);
  header.SetLeftMargin(500);
  header.Palette[20].Used = true;
  TTextHeader copy;
  copy.Assign(&header);
  EXPECT_EQ(copy.Font(0).Name, "Arial");
  EXPECT_EQ(copy.Tab(0).Pos, 720);
  EXPECT_EQ(copy.Tab(0).Kind, tkCenter);
  EXPECT_EQ(copy.LeftMargin(), 500);
  EXPECT_TRUE(copy.Palette[20].Used);
}

TEST(WPDefs, MessagesAndUndoNames)
{
  EXPECT_EQ(WPLoadStr(meTextNotFound), "Text not found");
  EXPECT_EQ(WPLoadStr(38), "Text not found");
  EXPECT_EQ(WPLoadStr(3), "");
  EXPECT_EQ(WPLoadStr(meutNone), "");
  EXPECT_EQ(WPLoadStr(meTkCenter), "Right");  // texts follow TTabKind's order
  EXPECT_EQ(WPLoadStr(85), "Error in Report Template!");
  EXPECT_EQ(WPLoadStr(86), "");
  EXPECT_EQ(WPUndoString(wputRedo), "Changes");
  EXPECT_EQ(WPUndoString(wputDeleteObject), "Change Graphic");
  EXPECT_EQ(WPUndoString(wputChangeStyleSheet), "Update Style");
  // The undo menu's alignment entry reads as a word.
  EXPECT_EQ(WPUndoString(wputChangeAlignment), "Alignment Modification");
  EXPECT_STREQ(WPVCLStringName(meutChangeAlignment), "meutChangeAlignment");
}

TEST(WPDefs, LocalisationHooks)
{
  // Loading writes into the shared string table, which no guard covers, so it is put back by hand
  // at the end. The ASSERTs that may leave early stand before the first load.
  const auto saved = FWPVCLStrings;
  TWPSettingGuard<TWPEditUnit> unit(GlobalValueUnit);
  TWPSettingGuard<decltype(WPLangSaveString)> saveHook(WPLangSaveString);
  TWPSettingGuard<decltype(WPLangLoadString)> loadHook(WPLangLoadString);

  std::vector<std::pair<AnsiString, AnsiString>> seen;
  WPLangSaveString = [&](const AnsiString& key, const AnsiString& text, int) { seen.emplace_back(key, text); };
  ASSERT_TRUE(WPLocalSaveVCLStrings);
  WPLocalSaveVCLStrings();
  // One call for each text, 0 to 85. The key is the prefix WPString/ followed by the identifier's
  // name.
  ASSERT_EQ(seen.size(), 86u);
  EXPECT_EQ(seen[13], (std::pair<AnsiString, AnsiString>{"WPString/meReady", "Ready"}));

  struct Case {
    const char* text;
    TWPEditUnit expected;
  } cases[] = {{"cm", euCm}, {"Inch", euInch}, {"xyz", euInch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the unit's key is answered; false reports that there is no text for the others.
    WPLangLoadString = [&](const AnsiString& key, AnsiString& text, int&) {
      if (key != "WPString/meDefaultUnit_INCH_or_CM")
        return false;
      text = c.text;
      return true;
    };
    WPLocalLoadVCLStrings();
    // The loaded text is stored as it came, even xyz, which names no unit.
    EXPECT_EQ(FWPVCLStrings[0], c.text);
    EXPECT_EQ(GlobalValueUnit, c.expected);
  }
  FWPVCLStrings = saved;
}

TEST(WPDefs, CharacterAttrCallbacks)
{
  TCharacterAttr attr(afsHyperLink);
  std::vector<std::pair<uint32_t, bool>> calls;
  // Records which kind was changed and whether the text must be laid out again.
  attr.OnChange = [&](WrtStyle kinds, bool reformat) { calls.emplace_back(kinds.ToBits(), reformat); };
  const uint32_t kind = WrtStyle{afsHyperLink}.ToBits();

  attr.SetBold(tsTRUE);
  attr.SetBold(tsTRUE);  // unchanged: no call
  attr.SetStrikeOut(tsTRUE);
  attr.SetUseUnderlineColor(true);  // Underline is tsIgnore: stored silently
  EXPECT_TRUE(attr.UseUnderlineColor());
  attr.SetDoubleUnderline(true);
  EXPECT_EQ(attr.Underline(), tsTRUE);
  attr.SetUseUnderlineColor(false);  // now with a callback
  attr.SetTextColor(0x0000FF);
  EXPECT_TRUE(attr.UseTextColor());
  attr.SetHidden(true);
  // Only bold and hidden ask for a new layout. The repeated SetBold and the underline colour set
  // while Underline was tsIgnore are missing, so eight setter calls leave six entries.
  EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, bool>>{
                       {kind, true}, {kind, false}, {kind, false}, {kind, false}, {kind, false}, {kind, true}}));

  calls.clear();
  attr.SetHotTextColor(0);  // equal to the old colour, still activates the hot style
  EXPECT_TRUE(attr.HotStyleIsActive());
  EXPECT_TRUE(attr.UseHotTextColor());
  attr.SetHotEffect(wpeffPopup);
  EXPECT_EQ(attr.HotEffectColor(), clBtnFace);
  // The setters of the hot style do not report through OnChange.
  EXPECT_TRUE(calls.empty());

  TCharacterAttr copy(afsBookmark);
  copy.Assign(&attr);
  // Assign copies the values but not the kind, which stays as the constructor set it.
  EXPECT_EQ(copy.Kind(), afsBookmark);
  EXPECT_EQ(copy.Bold(), tsTRUE);
  EXPECT_TRUE(copy.Hidden());
  EXPECT_FALSE(copy.DoubleUnderline());  // not copied
  EXPECT_EQ(copy.HotEffect(), wpeffNone);
}

}  // namespace
}  // namespace ampwise
