// The font facade: unbound values, bound reads and writes through the engine's current attribute,
// assignment to and from fonts as one undo level, and the published properties.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphics.h"
#include "richtext/engine/EngineTestSupport.h"

namespace ampwise {
namespace {

using test::InputText;

constexpr TColor Red = 0x0000FF;
constexpr TColor Blue = 0xFF0000;

const TAttr& AttrAt(const TParagraph* par, int pos)
{
  return par->FirstLine->Attrs[pos];
}

TEST(WPFont, UnboundFacadeHoldsValues)
{
  TWPFont f;
  f.SetSize(0);
  f.SetName("");
  f.SetColor(Red);
  f.UseBKColor = false;
  f.SetBKColor(Blue);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.GetName(), "");
  EXPECT_EQ(f.GetColor(), Red);
  EXPECT_EQ(f.GetBKColor(), Blue);
  f.Clear();
  EXPECT_EQ(f.GetName(), "Arial");
  EXPECT_EQ(f.GetSize(), 11);
  EXPECT_EQ(f.GetColor(), TWPFont::NoColor);
  EXPECT_EQ(f.GetBKColor(), TWPFont::NoColor);
  EXPECT_EQ(f.GetStyle(), WrtStyle());
  EXPECT_EQ(f.Charset(), -1);
}

TEST(WPFont, BoundSettersChangeTheSelectionAndLeaveItForValuesThatGiveNothing)
{
  InputText t;
  TParagraph* par = t.AddPar("abcdef");
  // Undo keeps the font table as it is: the font is in it before.
  t.Text.Header().AddFontName("Times New Roman");
  t.Text.SetSelPosLen(1, 3);
  TWPFont& f = t.Text.TextFont;

  // Values that give nothing: no change, no undo level.
  const std::string before = t.Rtf();
  const uint32_t levels = t.Text.UndoStack()->LevelCounter();
  f.SetSize(0);
  f.SetSize(-3);
  f.SetName("");
  f.SetColor(TWPFont::NoColor);
  f.SetBKColor(TWPFont::NoColor);
  EXPECT_EQ(t.Rtf(), before);
  EXPECT_EQ(t.Text.UndoStack()->LevelCounter(), levels);
  EXPECT_EQ(f.GetSize(), 10);  // read back from the attribute, not the 0 given

  t.ExpectUndoRestores([&] { f.SetSize(14); });
  EXPECT_EQ(AttrAt(par, 0).Size, 10);
  EXPECT_EQ(AttrAt(par, 1).Size, 14);
  EXPECT_EQ(AttrAt(par, 3).Size, 14);
  EXPECT_EQ(AttrAt(par, 4).Size, 10);

  // Undo and redo drop the selection: it is made again before each change.
  t.Text.SetSelPosLen(1, 3);
  t.ExpectUndoRestores([&] { f.SetName("Times New Roman"); });
  EXPECT_EQ(t.Text.Header().Font(AttrAt(par, 2).Font).Name, "Times New Roman");
  EXPECT_EQ(AttrAt(par, 0).Font, t.Courier);
  EXPECT_EQ(f.GetName(), "Times New Roman");

  t.Text.SetSelPosLen(1, 3);
  t.ExpectUndoRestores([&] { f.SetColor(Red); });
  EXPECT_EQ(f.GetColor(), Red);
  EXPECT_NE(AttrAt(par, 2).Color, AttrAt(par, 0).Color);

  t.Text.SetSelPosLen(1, 3);
  t.ExpectUndoRestores([&] { f.SetStyle(WrtStyle{afsItalic}); });
  EXPECT_TRUE(AttrAt(par, 1).Style.Contains(afsItalic));
  EXPECT_FALSE(AttrAt(par, 4).Style.Contains(afsItalic));
  EXPECT_TRUE(f.GetStyle().Contains(afsItalic));
  t.Check();
}

TEST(WPFont, BackgroundReadsNoColourUnlessUsed)
{
  InputText t;
  TParagraph* par = t.AddPar("abc");
  t.Text.SetSelPosLen(0, 3);
  TWPFont& f = t.Text.TextFont;
  f.SetBKColor(Blue);
  EXPECT_EQ(f.GetBKColor(), TWPFont::NoColor);  // UseBKColor is false, whatever the attribute holds
  EXPECT_NE(AttrAt(par, 1).Background, 0);
  f.UseBKColor = true;
  EXPECT_EQ(f.GetBKColor(), Blue);
  f.UseBKColor = false;
}

TEST(WPFont, SixteenColourModeKeepsTheOtherNibble)
{
  InputText t;
  TParagraph* par = t.AddPar("abc");
  t.Text.Use256Colors = false;
  TTextHeader& h = t.Text.Header();
  for (int i = 0; i < 16; ++i)
    h.Palette[static_cast<size_t>(i)].Used = false;
  h.Palette[0] = {0, 0, 0, true};
  h.Palette[3] = {0xFF, 0, 0, true};     // red
  h.Palette[5] = {0, 0, 0xFF, true};     // blue
  for (int i = 0; i < 3; ++i)
    par->FirstLine->Attrs[i].Color = 0x00;
  t.Text.SetSelPosLen(0, 2);
  TWPFont& f = t.Text.TextFont;
  f.UseBKColor = true;
  f.SetBKColor(Blue);
  EXPECT_EQ(AttrAt(par, 0).Color, 0x50);
  f.SetColor(Red);
  EXPECT_EQ(AttrAt(par, 1).Color, 0x53);
  EXPECT_EQ(AttrAt(par, 2).Color, 0x00);
  EXPECT_EQ(f.GetColor(), Red);
  EXPECT_EQ(f.GetBKColor(), Blue);
  t.Check();
}

TEST(WPFont, AssigningAFontIsOneUndoLevelAndSetsOnlyItsStyles)
{
  InputText t;
  TParagraph* par = t.AddPar("abcdef");
  t.Text.Header().AddFontName("Times New Roman");
  for (int i = 0; i < 6; ++i)
    par->FirstLine->Attrs[i].Style = WrtStyle{afsItalic};
  t.Text.SetSelPosLen(1, 3);
  TFont font;
  font.SetName("Times New Roman");
  font.SetSize(16);
  font.SetColor(Red);
  font.SetStyle(fsBold | fsUnderline);
  t.ExpectUndoRestores([&] { t.Text.TextFont.Assign(&font); });
  const TAttr& a = AttrAt(par, 2);
  EXPECT_TRUE(a.Style.Contains(afsBold));
  EXPECT_TRUE(a.Style.Contains(afsUnderline));
  EXPECT_FALSE(a.Style.Contains(afsItalic));
  EXPECT_FALSE(a.Style.Contains(afsStrikeOut));
  EXPECT_EQ(a.Size, 16);
  EXPECT_EQ(t.Text.Header().Font(a.Font).Name, "Times New Roman");
  EXPECT_EQ(AttrAt(par, 0).Style, WrtStyle{afsItalic});
  EXPECT_EQ(AttrAt(par, 4).Style, WrtStyle{afsItalic});

  // And back: the bound facade into a font, and into an unbound facade.
  t.Text.SetSelPosLen(2, 0);
  TFont out;
  out.Assign(&t.Text.TextFont);
  EXPECT_EQ(out.Name(), "Times New Roman");
  EXPECT_EQ(out.Size(), 16);
  EXPECT_EQ(out.Color(), Red);
  EXPECT_EQ(out.Style(), fsBold | fsUnderline);
  TWPFont copy;
  copy.Assign(&t.Text.TextFont);
  EXPECT_EQ(copy.GetName(), "Times New Roman");
  EXPECT_EQ(copy.GetSize(), 16);
  EXPECT_EQ(copy.GetColor(), Red);
  EXPECT_TRUE(copy.GetStyle().Contains(afsBold));

  // An unbound facade onto the bound one is one undo level as well.
  copy.SetSize(20);
  t.Text.SetSelPosLen(0, 6);
  t.ExpectUndoRestores([&] { t.Text.TextFont.Assign(&copy); });
  EXPECT_EQ(AttrAt(par, 0).Size, 20);
  EXPECT_EQ(AttrAt(par, 5).Size, 20);

  TPersistent unrelated;
  EXPECT_THROW(copy.Assign(&unrelated), EConvertError);
}

// Setting the style (directly or from a font) changes the character formatting of each selected
// character and nothing that marks text as a link, hidden or an RTF code (the bookmark mark is
// measured from the bookmark's codes).
TEST(WPFont, StylesLeaveLinksHiddenTextAndCodesAlone)
{
  struct Case {
    const char* name;
    WrtStyle marks;  // of characters 1-2; 0, 3 and 4 are plain
  };
  const Case cases[] = {{"hyperlink", {afsHyperLink}},
                        {"hidden link target", {afsHyperLink, afsHidden}},
                        {"RTF code", {afsIsRTFCode, afsHidden}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputText t;
    TParagraph* par = t.AddPar("abcde");
    for (int i = 1; i <= 2; ++i)
      par->FirstLine->Attrs[i].Style = c.marks + afsSuper;
    t.Text.SetSelPosLen(0, 4);
    TFont font;
    font.SetName("Courier New");
    font.SetStyle(fsBold);
    t.ExpectUndoRestores([&] { t.Text.TextFont.Assign(&font); });
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const WrtStyle s = AttrAt(par, i).Style;
      EXPECT_TRUE(s.Contains(afsBold));
      EXPECT_FALSE(s.Contains(afsSuper));
      for (TOneWrtStyle mark : {afsHyperLink, afsHidden, afsIsRTFCode, afsBookmark})
        EXPECT_EQ(s.Contains(mark), i >= 1 && i <= 2 && c.marks.Contains(mark));
    }
    // The cursor's own marks stay with a style set for the selection, and a style naming a mark
    // does not give it to the selection.
    t.Text.SetSelPosLen(0, 4);
    t.ExpectUndoRestores([&] { t.Text.TextFont.SetStyle(WrtStyle{afsItalic, afsSub, afsHidden, afsHyperLink}); });
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const WrtStyle s = AttrAt(par, i).Style;
      EXPECT_TRUE(s.Contains(afsItalic));
      EXPECT_TRUE(s.Contains(afsSub));
      EXPECT_FALSE(s.Contains(afsBold));
      for (TOneWrtStyle mark : {afsHyperLink, afsHidden, afsIsRTFCode, afsBookmark})
        EXPECT_EQ(s.Contains(mark), i >= 1 && i <= 2 && c.marks.Contains(mark));
    }
    EXPECT_FALSE(AttrAt(par, 4).Style.Contains(afsItalic));
  }
}

TEST(WPFont, PublishedProperties)
{
  TClass cls = TWPFont::StaticClass();
  const char* names[] = {"Color", "BKColor", "Name", "Size", "Style", "UseBKColor"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(GetPropInfo(cls, name), nullptr);
  }
  TWPFont f;
  SetOrdProp(&f, GetPropInfo(cls, "Style"), WrtStyle{afsBold, afsUnderline}.ToBits());
  SetStrProp(&f, GetPropInfo(cls, "Name"), "Courier New");
  SetOrdProp(&f, GetPropInfo(cls, "UseBKColor"), 1);
  EXPECT_EQ(f.GetStyle(), (WrtStyle{afsBold, afsUnderline}));
  EXPECT_EQ(f.GetName(), "Courier New");
  EXPECT_TRUE(f.UseBKColor);
  EXPECT_EQ(GetOrdProp(&f, GetPropInfo(cls, "Size")), 11);
  EXPECT_EQ(GetOrdProp(&f, GetPropInfo(cls, "Color")), TWPFont::NoColor);
}

}  // namespace
}  // namespace ampwise
