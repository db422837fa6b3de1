// Text copied from another document keeps its fonts as that document describes them: name,
// character set, family and pitch, in the target's font table and in the RTF written from it; and
// its colours, in 16-colour mode too.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "WPModelCheck.h"
#include "richtext/model/WPRtfIO.h"
#include "richtext/model/WpReader.h"
#include "richtext/model/WPwrtRTF.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

using testing_support::LoadRtf;

TEST(WPRtfIOFontMap, AppendedTextKeepsFamilyAndCharset)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  // A serif face no machine has, so the family is all a reader can fall back by; a name the
  // target holds already without a family; a name it holds with a family of its own.
  TWPRTFTextIo source(nullptr);
  LoadRtf(source,
                    "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fprq2\\fcharset238 Nonesuch Serif;}"
                    "{\\f2\\fmodern\\fprq1 Plainname;}{\\f3\\fscript Ownfamily;}}"
                    "\\f1 a\\f2 b\\f3 c\\par}");
  TWPRTFTextIo target(nullptr);
  LoadRtf(target, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil Plainname;}{\\f2\\fdecor Ownfamily;}}"
                            "\\f0 x\\f1 y\\f2 z\\par}");
  ASSERT_EQ(target.Header().Font(target.Header().AddFontName("Plainname")).PitchAndFamily, 0);

  target.FastAppendSource = &source;
  target.FastAppendText(source.FirstPar(), nullptr);
  target.FastAppendSource = nullptr;
  ASSERT_EQ(PlainText(target), "xyz|abc|");
  const TLine* appended = target.FirstPar()->Next->FirstLine;
  const struct {
    const char* name;
    int charset;
    uint8_t pitchAndFamily;
  } expected[] = {
      {"Nonesuch Serif", 238, FF_ROMAN | 2},
      {"Plainname", -1, FF_MODERN | 1},
      {"Ownfamily", -1, FF_SCRIPT},  // an entry of its own: the target's keeps its family
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    const TWPFontEntry& font = target.Header().Font(appended->Attrs[i].Font);
    EXPECT_EQ(font.Name, expected[i].name);
    EXPECT_EQ(font.Charset, expected[i].charset);
    EXPECT_EQ(font.PitchAndFamily, expected[i].pitchAndFamily);
  }

  EXPECT_EQ(target.Header().Font(target.FirstPar()->FirstLine->Attrs[2].Font).PitchAndFamily, FF_DECORATIVE);
  // A font of the target's name in another charset is no font of the target's either.
  TWPRTFTextIo cyrillic(nullptr);
  LoadRtf(cyrillic, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset204 Plainname;}}\\f0 \\'c0\\par}");
  target.FastAppendSource = &cyrillic;
  target.FastAppendText(cyrillic.FirstPar(), nullptr);
  target.FastAppendSource = nullptr;
  const TParagraph* last = target.FirstPar();
  while (last->Next && last->Next->FirstLine->Length > 0)
    last = last->Next;
  EXPECT_EQ(target.Header().Font(last->FirstLine->Attrs[0].Font).Charset, 204);
  EXPECT_EQ(target.Header().Font(target.FirstPar()->FirstLine->Attrs[1].Font).Charset, -1);

  TMemoryStream stream;
  target.TextSaveFormat = "RTF";
  target.SaveToStream(stream);
  const std::string saved(stream.Bytes());
  EXPECT_NE(saved.find("\\froman\\fprq2\\fcharset238 Nonesuch Serif;"), std::string::npos) << saved.substr(0, 400);
  EXPECT_EQ(CheckModel(target), "");
}

// In 16-colour mode a character's byte holds text (low half) and background (high half) colour and a
// border byte two sides: each half goes through the map to the target's palette.
TEST(WPRtfIOFontMap, SixteenColourTextKeepsItsColours)
{
  TWPRTFTextIo source(nullptr);
  TWPRTFTextIo target(nullptr);
  source.Use256Colors = target.Use256Colors = false;
  // The source holds at 3 and 5 what the target holds at 9 and 12.
  source.Header().Palette[3] = target.Header().Palette[9];
  source.Header().Palette[5] = target.Header().Palette[12];
  source.Header().Palette[3].Used = source.Header().Palette[5].Used = true;
  TParagraph* par = source.FirstPar();
  source.SetBufferAt(par, par->FirstLine, 0, 0, "ab", 2, &source.ActAttr);
  par->FirstLine->Attrs[1].Color = 0x53;
  par->Border.Colors[0] = 0x35;
  par->Color = 0x50;
  target.FastAppendSource = &source;
  target.FastAppendText(source.FirstPar(), nullptr);
  target.FastAppendSource = nullptr;
  TParagraph* copy = target.FirstPar();
  while (copy->Next)
    copy = copy->Next;
  ASSERT_EQ(std::string(copy->FirstLine->Chars, copy->FirstLine->Length), "ab");
  auto rgb = [&](int index) {
    const TWPPaletteEntry& e = target.Header().Palette[static_cast<size_t>(index)];
    return (e.Red << 16) | (e.Green << 8) | e.Blue;
  };
  const int c3 = rgb(9), c5 = rgb(12);
  ASSERT_NE(c3, rgb(3));
  ASSERT_NE(c5, rgb(5));
  const uint8_t color = copy->FirstLine->Attrs[1].Color;
  EXPECT_EQ(rgb(color & 15), c3);
  EXPECT_EQ(rgb(color >> 4), c5);
  EXPECT_EQ(rgb(copy->Border.Colors[0] & 15), c5);
  EXPECT_EQ(rgb(copy->Border.Colors[0] >> 4), c3);
  EXPECT_EQ(rgb(copy->Color >> 4), c5);
  EXPECT_EQ(copy->FirstLine->Attrs[0].Color, 0);
}

// Characters in the unnamed first font slot (a new text, plain text, RTF without a font table) keep
// their font when fonts arrive: appended text, a symbol field.
TEST(WPRtfIOFontMap, ArrivingFontsLeaveTheDefaultSlotAlone)
{
  InitWpReaderUnit();
  InitWPwrtRTFUnit();
  auto fontOf = [](TWPRTFTextIo& t, int n) {
    TParagraph* p = t.FirstPar();
    return t.Header().Font(p->FirstLine->Attrs[n].Font).Name;
  };
  TWPRTFTextIo source(nullptr);
  LoadRtf(source, "{\\rtf1{\\fonttbl{\\f0 Courier New;}}x}");
  {
    TWPRTFTextIo target(nullptr);
    LoadRtf(target, "{\\rtf1 own}");
    ASSERT_EQ(fontOf(target, 0), "");
    target.FastAppendSource = &source;
    target.FastAppendText(source.FirstPar(), nullptr);
    target.FastAppendSource = nullptr;
    EXPECT_NE(fontOf(target, 0), "Courier New");
    EXPECT_EQ(target.Header().Font(target.FirstPar()->Next->FirstLine->Attrs[0].Font).Name, "Courier New");
  }
  {
    TWPRTFTextIo target(nullptr);
    LoadRtf(target, "{\\rtf1\\fs20 {\\field{\\*\\fldinst{SYMBOL 65 \\\\f \"Symbol\" \\\\s 14}}{\\fldrslt{A}}}x}");
    ASSERT_EQ(PlainText(target).substr(0, 2), "Ax");
    EXPECT_EQ(fontOf(target, 0), "Symbol");
    EXPECT_NE(fontOf(target, 1), "Symbol");
  }
}

}  // namespace
}  // namespace ampwise
