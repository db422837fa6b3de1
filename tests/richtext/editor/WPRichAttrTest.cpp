// The current-attributes object of the rich-text component: batched changes, numbering, colours,
// tables, tabs, the toolbar and icon updates, and clearing the formatting of a whole text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RichHarness.h"
#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "richtext/editor/WPRichAttr.h"
#include "richtext/model/WPObj.h"
#include "richtext/model/WPRtfTxt.h"

namespace ampwise {
namespace {

using test::RichHarness;

// Follows the Next links from the first paragraph, so index 0 is the first one and an index past
// the end gives null. Table cells lie on the same chain and are counted one by one. Callers use
// the result without a test, so they may only ask for paragraphs the loaded text has.
TParagraph* ParAt(TWPRTFTextInput& engine, int index)
{
  TParagraph* par = engine.FirstPar();
  for (int i = 0; par && i < index; ++i)
    par = par->Next;
  return par;
}

// Counts the chain ParAt walks, so its valid indexes run from 0 to this count less 1.
int ParCount(TWPRTFTextInput& engine)
{
  int n = 0;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    ++n;
  return n;
}

// Puts the cursor at the start of a paragraph and lets the current attributes follow.
void MoveTo(RichHarness& h, TParagraph* par)
{
  // The cursor is set through the engine's fields, and the line and position must belong to the
  // paragraph set with them; par must not be null. Any selection is dropped, so tests that need
  // one select after this call.
  TWPRTFTextInput& e = h.Engine();
  e.ClearSelection();
  e.CPPar = par;
  e.CPLine = par->FirstLine;
  e.CPPosition = 0;
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  // Nothing else here tells the attributes object that the cursor moved, so it is refreshed by
  // hand. The update calls can raise the component's change events: tests either attach their
  // counters after moving or allow for the events.
  attr.ForceUpdate(true, true);
  attr.ParagraphUpdate(nullptr);
  attr.CharUpdate(nullptr);
}

// Every character's attribute with the character, in text order.
struct CharAttr {
  char Ch;
  // A copy, so a list taken before a change can be compared with one taken after it.
  TAttr Attr;
};
std::vector<CharAttr> Chars(TWPRTFTextInput& engine)
{
  // Nothing is added between lines or paragraphs, so one index runs through the whole text: in
  // "first" followed by "second", indexes 0 to 4 are the first word and 5 is the "s" of the
  // second.
  std::vector<CharAttr> out;
  for (TParagraph* par = engine.FirstPar(); par; par = par->Next)
    for (TLine* line = par->FirstLine; line; line = line->Next)
      for (int i = 0; i < line->Length; ++i)
        out.push_back({line->Chars[i], line->Attrs[i]});
  return out;
}

// A tool bar that records the values the component shows in its lists.
class TRecordingToolBar : public TWPCustomToolCtrl {
public:
  explicit TRecordingToolBar(TComponent* owner) : TWPCustomToolCtrl(owner) {}
  void SetFPPaletteEntries(const TWPPaletteEntries* entries) override { FPaletteEntries = entries; }
  void SelectIcon(int, int, int) override {}
  void DeselectIcon(int, int, int) override {}
  void EnableIcon(int, int, int, bool) override {}
  void UpdateSelection(TWpSelNr typ, const AnsiString& str, int num) override
  {
    // The text is copied into a string, so the record stays readable after the caller's own string
    // is gone.
    Selections.push_back({typ, std::string(str), num});
  }
  void PerformAll(unsigned, int, int) override {}

  struct Selection {
    TWpSelNr Typ;
    std::string Text;
    int Num;
  };
  // Entries pile up in the order of the calls and nothing clears them, so older values stay in
  // front of newer ones.
  std::vector<Selection> Selections;
  // Searches from the back, so the value shown last wins; null means the list of that kind was not
  // updated. The pointer leads into the vector and does not outlast the next UpdateSelection,
  // which may move the entries.
  const Selection* Find(TWpSelNr typ) const
  {
    for (auto it = Selections.rbegin(); it != Selections.rend(); ++it)
      if (it->Typ == typ)
        return &*it;
    return nullptr;
  }
};

TEST(WPRichAttr, SettersBetweenBeginAndEndUpdateApplyAsOneBatch)
{
  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi first\\par second}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  // Comes before the handler is attached, so that events raised by moving the cursor are not
  // counted in parEvents.
  MoveTo(h, ParAt(h.Engine(), 0));
  int parEvents = 0;
  h.Rich().OnParagraphAttrChange = [&](TObject* sender, TWPSetModeControl* a) {
    EXPECT_EQ(sender, &h.Rich());
    EXPECT_EQ(a, &attr);
    ++parEvents;
  };
  // Selects the five characters of "first" for the bold style; the indent goes to the paragraph as
  // a whole.
  h.Engine().SetSelPos(0);
  h.Engine().SetSelLen(5);

  attr.BeginUpdate();
  attr.SetIndentLeft(720);
  attr.AddStyle(WrtStyle{afsBold});
  // While the update count is above 0 the text must stay as it was; both setters reach it in
  // EndUpdate.
  EXPECT_EQ(ParAt(h.Engine(), 0)->IndentLeft, 0);
  EXPECT_FALSE(Chars(h.Engine())[0].Attr.Style.Contains(afsBold));
  attr.EndUpdate();

  // Two setters, one event: the paragraph event belongs to the batch and not to the single value.
  EXPECT_EQ(parEvents, 1);
  EXPECT_EQ(ParAt(h.Engine(), 0)->IndentLeft, 720);
  EXPECT_EQ(attr.GetIndentLeft(), 720);
  EXPECT_TRUE(Chars(h.Engine())[0].Attr.Style.Contains(afsBold));
  // Index 5 is the first character after the selection, so it shows that the style stopped at the
  // selection's end.
  EXPECT_FALSE(Chars(h.Engine())[5].Attr.Style.Contains(afsBold));
  EXPECT_EQ(ParAt(h.Engine(), 1)->IndentLeft, 0);

  // Extra EndUpdate calls never take the counter below 0: the next setter applies at once.
  attr.EndUpdate();
  attr.EndUpdate();
  EXPECT_EQ(attr.UpdateCount(), 0);
  attr.SetIndentRight(360);
  EXPECT_EQ(ParAt(h.Engine(), 0)->IndentRight, 360);
  EXPECT_EQ(parEvents, 2);
  h.check("batch");
}

TEST(WPRichAttr, NumberingStylesAreSharedAndOutlineLevelsClamped)
{
  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi one\\par two\\par three}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  TWPRTFTextInput& e = h.Engine();

  MoveTo(h, ParAt(e, 0));
  attr.SetOutlineStyle(wp_bullet);
  // The number is kept to show that a second paragraph asking for the same kind of numbering gets
  // this style again and not a new one, even with an unnumbered paragraph between them.
  const int first = ParAt(e, 0)->NumberStyle;
  ASSERT_GT(first, 0);
  EXPECT_EQ(attr.GetOutlineStyle(), wp_bullet);
  MoveTo(h, ParAt(e, 2));
  attr.SetOutlineStyle(wp_bullet);
  EXPECT_EQ(ParAt(e, 2)->NumberStyle, first);
  EXPECT_EQ(ParAt(e, 1)->NumberStyle, 0);
  attr.SetOutlineStyle(wp_none);
  EXPECT_EQ(ParAt(e, 2)->NumberStyle, 0);

  // Levels run from 1 to 9: 0 and -3 are raised to 1, 12 is lowered to 9, and 5 passes unchanged.
  const struct {
    int asked, level;
  } levels[] = {{0, 1}, {12, 9}, {-3, 1}, {5, 5}};
  for (const auto& c : levels) {
    SCOPED_TRACE(c.asked);
    TWPRTFNumberingStyle* style = attr.GetOutlineStyles(c.asked);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Group, 1);
    EXPECT_EQ(style->LevelInGroup, c.level);
    // Compares pointers: asking the engine for the same group and level must hand back the
    // existing style, not an equal second one.
    EXPECT_EQ(style, e.NumberStyles().AddOutlineStyle(1, c.level));
  }

  // A level on an unnumbered paragraph takes the outline style of that level.
  MoveTo(h, ParAt(e, 1));
  attr.SetOutlineLevel(3);
  EXPECT_EQ(ParAt(e, 1)->NumberStyle, attr.GetOutlineStyles(3)->Number);
  EXPECT_EQ(attr.GetOutlineLevel(), 3);
  h.check("numbering");
}

TEST(WPRichAttr, SizeOfAnAttributeWithoutSizeReadsTheDefault)
{
  RichHarness h;
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  // Size 0 stands for "no size set". The getter reads ActAttr at the time of the call, so no text
  // or cursor move is needed here.
  h.Engine().ActAttr.Size = 0;
  EXPECT_EQ(attr.GetSize(), DefaultFontSize);
  h.Engine().ActAttr.Size = 17;
  EXPECT_EQ(attr.GetSize(), 17);
}

TEST(WPRichAttr, ColorToNrWithAFullPalette)
{
  RichHarness h;
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  TTextHeader& header = h.Engine().Header();
  // A palette with room: a new colour takes entry 17, a known one its entry.
  EXPECT_EQ(attr.ColorToNr(RGB(10, 200, 120), true), 17);
  EXPECT_EQ(attr.NrToColor(17), RGB(10, 200, 120));
  EXPECT_EQ(attr.ColorToNr(RGB(10, 200, 120), true), 17);

  // Every entry a grey, all used but 16, which new colours never take: red is far from all.
  for (int i = 0; i < 256; ++i)
    header.Palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                              static_cast<uint8_t>(i), i != 16};
  // With false the palette is left alone and the nearest entry is given. For a grey i the squared
  // distance to red is (255-i)² + 2i², smallest at i = 85: 170² + 2·85² = 43350, against 43353 for
  // both 84 and 86.
  EXPECT_EQ(attr.ColorToNr(RGB(255, 0, 0), false), 85);
  try {
    // With true the colour wants an entry of its own. Entry 16 is the one left unused, but it is
    // not given out, so the call has to throw.
    attr.ColorToNr(RGB(255, 0, 0), true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidWPColor& e) {
    EXPECT_STREQ(e.what(), "All colors in palette in use");
  }
}

// In 16-colour mode one byte holds two colours: text low and background high for characters, the
// four border sides in two bytes; in 256-colour mode each has its own byte.
TEST(WPRichAttr, ColoursAndBorderSidesInBothColourModes)
{
  for (bool use256 : {true, false}) {
    SCOPED_TRACE(use256);
    RichHarness h;
    h.Rich().SetAsString("{\\rtf1\\ansi text}");
    TWPRTFTextInput& e = h.Engine();
    e.Use256Colors = use256;
    TWPSetModeControl& attr = *h.Rich().CurrAttr();
    TParagraph* par = ParAt(e, 0);
    // Left and bottom are visible, while all four sides get a colour below. This keeps the two
    // apart: the top side has a colour to read and still counts as not visible.
    par->Border.Lines = TBorderType{BlEnabled, BlLeft, BLBottom};
    if (use256) {
      const uint8_t colors[4] = {1, 2, 3, 4};
      std::copy(colors, colors + 4, par->Border.Colors);
    } else {
      // The low half of each byte comes first: 0x21 holds 1 for left and 2 for right, 0x43 holds 3
      // for top and 4 for bottom.
      par->Border.Colors[0] = 0x21;
      par->Border.Colors[1] = 0x43;
    }
    MoveTo(h, par);
    EXPECT_EQ(attr.GetLineColor(brdLeft), 1);
    // The modes also store the sides in different orders: left, top, right, bottom with a byte
    // each, but left, right, top, bottom when packed. Colour 2 is therefore the top in one mode
    // and the right in the other.
    EXPECT_EQ(attr.GetLineColor(use256 ? brdTop : brdRight), 2);
    EXPECT_EQ(attr.GetLineColor(use256 ? brdRight : brdTop), 3);
    EXPECT_EQ(attr.GetLineColor(brdBottom), 4);
    EXPECT_TRUE(attr.GetLineVisible(brdLeft));
    EXPECT_FALSE(attr.GetLineVisible(brdTop));

    e.SetSelPos(0);
    e.SetSelLen(4);
    attr.BeginUpdate();
    attr.SetColor(5);
    attr.SetBKColor(3);
    attr.SetParColor(6);
    attr.EndUpdate();
    const TAttr a = Chars(e)[0].Attr;
    // Packed, text colour 5 and background 3 give 3·16 + 5 = 0x35, and the separate background
    // byte stays 0. The paragraph colour 6 goes into the high half of its byte, which makes 0x60.
    EXPECT_EQ(a.Color, use256 ? 5 : 0x35);
    EXPECT_EQ(a.Background, use256 ? 3 : 0);
    EXPECT_EQ(par->Color, use256 ? 6 : 0x60);
    // Reads the attributes again from the text, so the getters have to unpack what was stored and
    // cannot just return what the setters were given.
    MoveTo(h, par);
    EXPECT_EQ(attr.GetColor(), 5);
    EXPECT_EQ(attr.GetBKColor(), 3);
    EXPECT_EQ(attr.GetParColor(), 6);
  }
}

// A table of two rows of two cells between two paragraphs; every cell has a top border.
void LoadTable(RichHarness& h)
{
  // Paragraph indexes after loading: 0 is "before", 1 and 2 are the first row, 3 and 4 the second
  // row, 5 is "after". The tests below rely on these numbers.
  h.Rich().SetAsString("{\\rtf1\\ansi before\\par"
                       "\\trowd\\cellx2000\\cellx4000\\intbl a\\cell\\intbl b\\cell\\row"
                       "\\trowd\\cellx2000\\cellx4000\\intbl c\\cell\\intbl d\\cell\\row"
                       "\\pard after}");
  for (TParagraph* par = h.Engine().FirstPar(); par; par = par->Next)
    if (WPIsCell(par))
      par->Border.Lines = TBorderType{BlEnabled, BlTop};
}

TEST(WPRichAttr, SplitTable)
{
  {
    SCOPED_TRACE("last row");
    RichHarness h;
    LoadTable(h);
    TWPRTFTextInput& e = h.Engine();
    ASSERT_EQ(ParCount(e), 6);
    MoveTo(h, ParAt(e, 4));
    // There is no row below the cursor to split off, so the result is false and the paragraphs and
    // cursor stay. The call still has an effect: the cells of the cursor's row, 3 and 4, get a
    // bottom border.
    EXPECT_FALSE(h.Rich().CurrAttr()->SplitTable());
    EXPECT_EQ(ParCount(e), 6);
    EXPECT_EQ(e.CPPar, ParAt(e, 4));
    for (int i = 1; i <= 4; ++i)
      EXPECT_EQ(ParAt(e, i)->Border.Lines.Contains(BLBottom), i >= 3) << i;
  }
  {
    SCOPED_TRACE("first row");
    RichHarness h;
    LoadTable(h);
    TWPRTFTextInput& e = h.Engine();
    MoveTo(h, ParAt(e, 2));
    EXPECT_TRUE(h.Rich().CurrAttr()->SplitTable());
    ASSERT_EQ(ParCount(e), 7);
    // The new paragraph goes in after the cursor's row, so the second row moves from indexes 3 and
    // 4 to 4 and 5. It must be no cell and carry no border, or the two tables would still look
    // joined.
    TParagraph* gap = ParAt(e, 3);
    EXPECT_FALSE(WPIsCell(gap));
    EXPECT_TRUE(gap->Border.Lines.Empty());
    EXPECT_EQ(e.CPPar, gap);
    EXPECT_EQ(e.CPPosition, 0);
    // The upper part now ends at this row and is closed with a bottom border; the lower part keeps
    // its lines.
    EXPECT_TRUE(ParAt(e, 1)->Border.Lines.Contains(BLBottom));
    EXPECT_FALSE(ParAt(e, 4)->Border.Lines.Contains(BLBottom));
    h.check("split");
  }
  {
    SCOPED_TRACE("outside a table");
    RichHarness h;
    LoadTable(h);
    MoveTo(h, ParAt(h.Engine(), 0));
    EXPECT_FALSE(h.Rich().CurrAttr()->SplitTable());
    EXPECT_EQ(ParCount(h.Engine()), 6);
  }
}

TEST(WPRichAttr, CellAndTableValuesAreEmptyOutsideTables)
{
  RichHarness h;
  LoadTable(h);
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  TWPRTFTextInput& e = h.Engine();
  MoveTo(h, ParAt(e, 0));
  attr.SetTableName("ignored");
  EXPECT_EQ(attr.GetCellName(), "");
  EXPECT_EQ(attr.GetTableName(), "");
  EXPECT_EQ(attr.GetCellFormat(), 0);
  EXPECT_EQ(attr.GetVertAlignment(), paralVertTop);
  // Both start at 1, so the sum of 0 shows that the call clears them even when it returns false.
  int left = 1, right = 1;
  EXPECT_FALSE(attr.GetTableLeftRight(left, right));
  EXPECT_EQ(left + right, 0);

  MoveTo(h, ParAt(e, 2));
  attr.SetCellName("B1");
  attr.SetTableName("Prices");
  attr.SetVertAlignment(paralVertBottom);
  EXPECT_EQ(attr.GetCellName(), "B1");
  EXPECT_EQ(attr.GetTableName(), "Prices");
  EXPECT_EQ(attr.GetVertAlignment(), paralVertBottom);
  EXPECT_TRUE(attr.GetTableLeftRight(left, right));
  // The neighbouring cell in the same row: a cell name belongs to one cell, while the table name
  // is found from the other cell too.
  MoveTo(h, ParAt(e, 1));
  EXPECT_EQ(attr.GetCellName(), "");
  EXPECT_EQ(attr.GetTableName(), "Prices");
}

TEST(WPRichAttr, TabsFollowTheCursorParagraph)
{
  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi one\\par two}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  MoveTo(h, ParAt(h.Engine(), 0));
  // Added in falling order on purpose: tabs are numbered from 1 by position, so 1440 becomes tab 1
  // although it came second. Adding with tkAll makes a left tab.
  attr.AddTab(2880, tkRight);
  attr.AddTab(1440, tkAll);
  ASSERT_EQ(attr.GetTabCount(), 2);
  EXPECT_EQ(attr.GetTabPosition(1), 1440);
  EXPECT_EQ(attr.GetTabKind(1), tkLeft);
  EXPECT_EQ(attr.GetTabPosition(2), 2880);
  EXPECT_EQ(attr.GetTabKind(2), tkRight);
  // Numbers outside 1 to the count are allowed and give position 0 and kind tkAll.
  EXPECT_EQ(attr.GetTabPosition(3), 0);
  EXPECT_EQ(attr.GetTabKind(0), tkAll);

  MoveTo(h, ParAt(h.Engine(), 1));
  EXPECT_EQ(attr.GetTabCount(), 0);
  MoveTo(h, ParAt(h.Engine(), 0));
  // Here tkAll matches a tab of whatever kind at the position, so the left tab goes and the right
  // one at 2880 stays.
  attr.DeleteTab(1440, tkAll);
  ASSERT_EQ(attr.GetTabCount(), 1);
  EXPECT_EQ(attr.GetTabPosition(1), 2880);
  attr.ClearAllTabs();
  EXPECT_EQ(attr.GetTabCount(), 0);
  EXPECT_EQ(ParAt(h.Engine(), 0)->TabBits, 0u);
}

TEST(WPRichAttr, UpdatesTickIconsAndFillTheToolBar)
{
  RichHarness h;
  // The form is the bar's owner, so the test does not delete it.
  auto* bar = new TRecordingToolBar(&h.Form());
  h.Rich().SetToolBar(bar);
  h.Rich().SetAsString("{\\rtf1\\ansi\\qc{\\b\\i bold} plain\\par\\pard\\box\\brdrs x}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  int charEvents = 0;
  h.Rich().OnCharacterAttrChange = [&](TObject*, TWPSetModeControl*) { ++charEvents; };

  MoveTo(h, ParAt(h.Engine(), 0));
  // Bit n of the mask is icon n of the group. Group 2 is compared as a whole mask, which also
  // proves that the icons of the other alignments are off.
  const int ticked = h.Rich().IconTicked(1);
  EXPECT_TRUE(ticked & (1 << 2));   // bold
  EXPECT_TRUE(ticked & (1 << 3));   // italic
  EXPECT_FALSE(ticked & (1 << 4));  // underline
  EXPECT_EQ(h.Rich().IconTicked(2), 1u << 4);  // centred
  EXPECT_EQ(charEvents, 1);
  ASSERT_NE(bar->Find(wptParAlign), nullptr);
  EXPECT_EQ(bar->Find(wptParAlign)->Num, 1);
  ASSERT_NE(bar->Find(wptName), nullptr);
  EXPECT_EQ(bar->Find(wptName)->Text, std::string(attr.GetFontName()));

  MoveTo(h, ParAt(h.Engine(), 1));
  EXPECT_FALSE(h.Rich().IconTicked(1) & (1 << 2));
  EXPECT_EQ(h.Rich().IconTicked(2), 1u << 1);  // left
  const uint32_t borders = h.Rich().IconTicked(8);
  for (int icon : {3, 4, 5, 6, 16, 17})
    EXPECT_TRUE(borders & (1u << icon)) << icon;
  // Icon 1 of group 0x800 is for text outside tables, 7 to 16 for cells.
  EXPECT_FALSE(h.Rich().IconDisabled(8) & (1u << 1));
  EXPECT_TRUE(h.Rich().IconDisabled(8) & (1u << 7));
  // Detaches the bar while both it and the component still exist.
  h.Rich().SetToolBar(nullptr);
}

TEST(WPRichAttr, AssignCopiesTheValuesAsOneBatch)
{
  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi\\li360\\ri200\\sb120\\qr source\\par\\pard target}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  MoveTo(h, ParAt(h.Engine(), 0));
  // A second attributes object that is not the component's own. QuickUpdate fills it from the
  // source paragraph and from ActAttr, which is why the cursor has to stand in that paragraph
  // first.
  TWPSetModeControl copy;
  copy.SetEngine(&h.Engine());
  copy.QuickUpdate(ParAt(h.Engine(), 0), &h.Engine().ActAttr);
  int parEvents = 0;
  h.Rich().OnParagraphAttrChange = [&](TObject*, TWPSetModeControl*) { ++parEvents; };

  MoveTo(h, ParAt(h.Engine(), 1));
  // Moving the cursor may have raised the event already; only the assignment is to be counted.
  parEvents = 0;
  h.Rich().SetCurrAttr(&copy);
  EXPECT_EQ(parEvents, 1);
  const TParagraph* target = ParAt(h.Engine(), 1);
  EXPECT_EQ(target->IndentLeft, 360);
  EXPECT_EQ(target->IndentRight, 200);
  EXPECT_EQ(target->SpaceBefore, 120);
  EXPECT_EQ(target->Align, paralRight);
  EXPECT_EQ(attr.UpdateCount(), 0);
  // An object of another class cannot be assigned and must raise an error instead of being passed
  // over.
  EXPECT_THROW(attr.Assign(&h.Engine().DefaultFont), EConvertError);
}

TEST(WPRichAttr, PublishedProperties)
{
  const char* names[] = {"Style",        "Alignment",   "VertAlignment", "Color",       "BKColor",
                         "FontName",     "FontNr",      "Size",          "OutlineLevel", "OutlineStyle",
                         "NumberStyle",  "NumberStart", "ExNumberStyle", "OutlineMode", "ParColor",
                         "ParShading",   "IndentLeft",  "IndentRight",   "IndentFirst", "SpaceBefore",
                         "SpaceAfter",   "SpaceBetween", "MultSpaceBetween", "ParId",  "StyleName",
                         "CellName",     "CellCommand", "CellFormat",    "TableName",   "ParProtect",
                         "ParKeep",      "ParKeepNext"};
  const auto& props = TWPSetModeControl::StaticClass()->Properties();
  // The list fixes both the number and the order of the published properties, so a new one has to
  // be entered here at its place. The sizes are asserted first because the loop indexes names by
  // the other list.
  ASSERT_EQ(props.size(), std::size(names));
  for (size_t i = 0; i < props.size(); ++i)
    EXPECT_EQ(props[i]->Name, names[i]);

  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi text}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  MoveTo(h, ParAt(h.Engine(), 0));
  // Setting by name has to go the same way as the setter: the value arrives in the cursor's
  // paragraph, not just in the attributes object.
  SetOrdProp(&attr, GetPropInfo(&attr, "SpaceAfter"), 240);
  SetOrdProp(&attr, GetPropInfo(&attr, "Alignment"), paralBlock);
  EXPECT_EQ(ParAt(h.Engine(), 0)->SpaceAfter, 240);
  EXPECT_EQ(GetOrdProp(&attr, GetPropInfo(&attr, "Alignment")), paralBlock);
}

// After clearing, the formatting is gone but what each special character is stays, so that
// objects, fields, links and footnotes are written and read back.
TEST(WPRichAttr, ClearAttributesKeepsSpecialCharactersThroughSaveAndLoad)
{
  TWPObjectField field(nullptr);
  field.FieldName = "PAGE";
  TMemoryStream data;
  field.Save(&data);
  // The saved object goes into the RTF text as hex digits, high half of each byte first: a byte
  // 0x4f becomes "4f".
  std::string hex;
  for (uint8_t b : std::string_view(data.Bytes())) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                       "\\li720\\sb240\\qc\\f1\\fs32\\b\\i\\ul\\cf1\\highlight2 "
                       "{\\field{\\*\\fldinst{MERGEFIELD Name }}{\\fldrslt{abc}}}"
                       "{\\field{\\*\\fldinst{ HYPERLINK \"http://x\" }}{\\fldrslt{site}}}"
                       "{\\*\\bkmkstart here}m{\\*\\bkmkend here}"
                       "o{\\*\\zozeriz{" + hex + "}}"
                       "{\\v hid}{\\protect pro}"
                       "{\\cs16\\super 1{\\*\\footnote\\wpfnnr1 \\pard\\plain{\\cs16\\super 1} The note.}}"
                       "\\par}");
  TWPRTFTextInput& e = h.Engine();
  const std::vector<CharAttr> before = Chars(e);
  ASSERT_FALSE(before.empty());

  // Each -1 means "leave it": font and size stay as they were, and paragraphs of every style are
  // cleared.
  h.Rich().CurrAttr()->ClearAttributes(-1, -1, -1);
  h.check("cleared");

  const std::vector<CharAttr> after = Chars(e);
  ASSERT_EQ(after.size(), before.size());
  const WrtStyle formatting{afsBold, afsItalic, afsUnderline, afsStrikeOut, afsSuper, afsSub};
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(i);
    const TAttr& a = after[i].Attr;
    const TAttr& b = before[i].Attr;
    EXPECT_FALSE(a.Style.Intersects(formatting));
    EXPECT_EQ(a.Color, 0);
    EXPECT_EQ(a.Background, 0);
    EXPECT_EQ(a.Font, b.Font);
    EXPECT_EQ(a.Size, b.Size);
    // The reference ties a character to its entry in the engine's lists; without it an object or a
    // field would lose its data on saving.
    EXPECT_EQ(a.Reference, b.Reference);
    // The two paragraph-style flags are formatting as well and must be gone afterwards, so they
    // are taken out of the expected value only.
    const WrtStyle kinds = b.Style - formatting - WrtStyle{afsParStyleBold, afsParStyleItalic};
    EXPECT_EQ(a.Style - formatting, kinds);
  }
  const TParagraph* par = e.FirstPar();
  EXPECT_EQ(par->IndentLeft, 0);
  EXPECT_EQ(par->SpaceBefore, 0);
  EXPECT_EQ(par->Align, paralLeft);
  EXPECT_TRUE(par->Prop.Contains(paprMustReformat));

  // Written and read into a second component.
  const std::string rtf = h.rtf();
  RichHarness back;
  back.Rich().SetAsString(AnsiString(rtf));
  TWPRTFTextInput& b = back.Engine();
  EXPECT_GT(b.InsertpointList.FindString("Name"), 0) << rtf;
  EXPECT_EQ(b.FootnoteList.GetItemNumber(1), 1) << rtf;
  // One matching character is enough for each flag, so they are gathered over the whole text and
  // tested after the loop.
  bool link = false, object = false, bookmark = false;
  for (const CharAttr& c : Chars(b)) {
    link = link || c.Attr.Style.Contains(afsHyperLink);
    if (c.Attr.Style.Contains(afsIsObject)) {
      // For object characters the reference is the key into ObjReferenceList; the entry gives
      // either the embedded object or, through CName, the bookmark's name.
      TTextObj* code = b.ObjReferenceList.GetItemReference(static_cast<int>(c.Attr.Reference));
      ASSERT_NE(code, nullptr);
      object = object || dynamic_cast<TWPObjectField*>(code->Obj) != nullptr;
      bookmark = bookmark || code->CName == "here";
    }
    EXPECT_FALSE(c.Attr.Style.Contains(afsBold));
  }
  EXPECT_TRUE(link) << rtf;
  EXPECT_TRUE(object) << rtf;
  EXPECT_TRUE(bookmark) << rtf;
  back.check("read back");
}

TEST(WPRichAttr, ClearAttributesOfOneStyleSetsFontAndSize)
{
  RichHarness h;
  // Both paragraphs have the same indent and bold text and differ only in the style, so whatever
  // differs after the call comes from the style filter.
  h.Rich().SetAsString("{\\rtf1\\ansi{\\stylesheet{\\s1 Heading;}}\\pard\\s1\\li500{\\b head}\\par\\pard\\li500{\\b body}}");
  TWPRTFTextInput& e = h.Engine();
  const int heading = e.GetStyleNrForName("Heading");
  ASSERT_GT(heading, 0);
  ASSERT_EQ(ParAt(e, 0)->StyleNr, heading);
  // Font 0 and size 20 are set on the cleared characters, and only paragraphs of the style
  // "Heading" are touched.
  h.Rich().CurrAttr()->ClearAttributes(0, 20, heading);
  const TLine* headLine = ParAt(e, 0)->FirstLine;
  const TLine* bodyLine = ParAt(e, 1)->FirstLine;
  EXPECT_FALSE(headLine->Attrs[0].Style.Contains(afsBold));
  EXPECT_EQ(headLine->Attrs[0].Size, 20);
  EXPECT_EQ(headLine->Attrs[0].Font, 0);
  EXPECT_EQ(ParAt(e, 0)->IndentLeft, 0);
  EXPECT_TRUE(bodyLine->Attrs[0].Style.Contains(afsBold));
  EXPECT_EQ(ParAt(e, 1)->IndentLeft, 500);
  // The paragraph that kept its formatting is marked for reformatting as well.
  EXPECT_TRUE(ParAt(e, 1)->Prop.Contains(paprMustReformat));
}

TEST(WPRichAttr, ProtectionAndNumberStart)
{
  RichHarness h;
  h.Rich().SetAsString("{\\rtf1\\ansi one\\par two}");
  TWPSetModeControl& attr = *h.Rich().CurrAttr();
  TWPRTFTextInput& e = h.Engine();
  MoveTo(h, ParAt(e, 0));
  attr.SetParProtect(true);
  EXPECT_TRUE(ParAt(e, 0)->Prop.Contains(parIsProtected));
  EXPECT_TRUE(attr.GetParProtect());
  // Has to work on a paragraph that is protected at this moment, and the engine's ProtectionOff
  // must read false afterwards.
  attr.SetParProtect(false);
  EXPECT_FALSE(ParAt(e, 0)->Prop.Contains(parIsProtected));
  EXPECT_FALSE(e.ProtectionOff);

  attr.SetNumberStart(4);
  EXPECT_EQ(ParAt(e, 0)->NumberStart, 4);
  EXPECT_EQ(attr.GetNumberStart(), 4);
  // A single undo step takes the start number back to 0.
  h.Rich().Undo();
  EXPECT_EQ(ParAt(e, 0)->NumberStart, 0);
}

}  // namespace
}  // namespace ampwise
