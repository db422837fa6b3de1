// The font service: face resolution, face list, charsets, metrics and byte-to-glyph mapping.
#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QPainterPath>

#include "FontTestSupport.h"
#include "platform/core/Locale.h"

namespace ampwise {
namespace {

using test::SfntReader;

// Checks the font service by asking it for faces, sized fonts and outlines and comparing the
// answers with literal numbers, or with values SfntReader works out from the same font file. A
// test typically builds a spec, has it resolved to a face or sized font, and measures bytes
// through that. FontService() gives access to shared state: a file added through one call is found
// by the next, and no test here removes what it added. Tests that expect literal widths of
// installed fonts call the pin macro first.
const std::string SansPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// The std::string wrapper makes + join text; two bare literals could not be added.
const std::string SymbolFixture = std::string(AMPWISE_TEST_DATA) + "/fonts/SymbolTest.ttf";
const std::string LongNameFixture = std::string(AMPWISE_TEST_DATA) + "/fonts/LongNameTest.ttf";

// Pitch and Family keep the defaults of TFontSpec; tests that need them set the fields on the
// returned copy.
TFontSpec Spec(const char* name, int charset = ANSI_CHARSET, bool bold = false, bool italic = false)
{
  TFontSpec spec;
  spec.Name = name;
  spec.Charset = charset;
  spec.Bold = bold;
  spec.Italic = italic;
  return spec;
}

TEST(FontService, ArialMetricsAtHeight600MatchTheFontTables)
{
  // The macro expands to a return from the enclosing function, so it has to stand in the test body
  // itself, ahead of the measurements.
  AMPWISE_REQUIRE_PINNED_FONTS();
  auto font = FontService().FontForHeight(Spec("Arial"), -600);
  EXPECT_EQ(font->Face().FileName(), SansPath);

  EXPECT_EQ(font->TextWidth("A"), 400);
  EXPECT_EQ(font->TextWidth("W"), 566);
  EXPECT_EQ(font->TextWidth(" "), 167);
  EXPECT_EQ(font->TextWidth("AW"), 966);  // sum of rounded advances, no kerning
  EXPECT_EQ(font->Ascent(), 543);
  EXPECT_EQ(font->Descent(), 127);
  // Ascent plus descent less the em height: 543 + 127 - 600 = 70.
  EXPECT_EQ(font->InternalLeading(), 70);

  // The same values from an independent reading of hmtx, OS/2 and cmap.
  SfntReader sfnt(test::ReadFile(SansPath));
  ASSERT_TRUE(sfnt.Valid());
  for (char c : std::string("AW ?x")) {
    SCOPED_TRACE(c);
    // The byte can serve directly as the code point because these characters are ASCII, where code
    // page 1252 and Unicode agree. The cast keeps a char from being sign-extended.
    EXPECT_EQ(font->CharWidth(static_cast<uint8_t>(c)),
              sfnt.Scaled(sfnt.Advance(sfnt.Glyph(static_cast<uint8_t>(c))), 600));
  }
  EXPECT_EQ(font->Ascent(), sfnt.Scaled(sfnt.WinAscent(), 600));
  EXPECT_EQ(font->Descent(), sfnt.Scaled(sfnt.WinDescent(), 600));
  EXPECT_EQ(font->ExternalLeading(), sfnt.Scaled(sfnt.LineGap(), 600));
}

TEST(FontService, BytesMapThroughTheCodePageOfTheCharset)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  SfntReader sfnt(test::ReadFile(SansPath));
  struct Case {
    int charset;
    uint8_t byte;
    uint32_t code;
    // -1 means there is no literal width for the case; it is then checked against the font tables
    // alone.
    int expected;
  } cases[] = {
    {ANSI_CHARSET, 0xC6, 0x00C6, 600},  // Æ
    {RUSSIAN_CHARSET, 0xC6, 0x0416, 554},  // Ж
    {GREEK_CHARSET, 0xC1, 0x0391, -1},  // Α
    {EASTEUROPE_CHARSET, 0x8A, 0x0160, -1},  // Š
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    auto font = FontService().FontForHeight(Spec("Arial", c.charset), -600);
    int width = font->CharWidth(c.byte);
    // The service gets the byte and the reader gets the code point, so the widths agree when the
    // charset's code page leads to the right character. Byte 0xC6 shows the difference: 600 as Æ,
    // 554 as Ж.
    EXPECT_EQ(width, sfnt.Scaled(sfnt.Advance(sfnt.Glyph(c.code)), 600));
    if (c.expected >= 0) {
      EXPECT_EQ(width, c.expected);
    }
  }
  // DEFAULT_CHARSET follows the locale object's ANSI code page.
  {
    // The font has to be requested while the guard is alive. 554 is the width of Ж from the
    // Russian case above, and the block ends the guard before the checks that follow.
    TLocaleGuard russian("ru_RU");
    EXPECT_EQ(FontService().FontForHeight(Spec("Arial", DEFAULT_CHARSET), -600)->CharWidth(0xC6), 554);
  }
  EXPECT_EQ(CodePageOfCharset(DEFAULT_CHARSET), GetACP());
  // 99 is none of the Windows charset constants; such a value gets 1252, whatever the locale.
  EXPECT_EQ(CodePageOfCharset(99), 1252);
}

TEST(FontService, PositiveHeightIsTheCellHeight)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // The negative height is the em size, the reference for the cell height below. It fits the width
  // at 600: 683 x 600 / 1024 = 400.2, rounded to 400.
  EXPECT_EQ(FontService().FontForHeight(Spec("Arial"), -1024)->TextWidth("A"), 683);
  // A cell height covers ascent plus descent, so the em comes out smaller: 1144 for the cell
  // leaves 1024 for the em, and "A" is as wide as at -1024.
  auto cell = FontService().FontForHeight(Spec("Arial"), 1144);
  EXPECT_EQ(cell->TextWidth("A"), 683);
  EXPECT_DOUBLE_EQ(cell->Ppem(), 1024);
}

TEST(FontService, DoubleBytePairsMeasureAsOneCharacterAndUnmappedBytesTakeNotdef)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  SfntReader sfnt(test::ReadFile(SansPath));
  // Glyph 0 is .notdef in an sfnt font, so its advance is the width expected for anything the face
  // cannot map.
  int notdef = sfnt.Scaled(sfnt.Advance(0), 600);
  // Liberation Sans has no kana: the pair 82 A0 (U+3042) is one .notdef, no fallback face.
  auto japanese = FontService().FontForHeight(Spec("Arial", SHIFTJIS_CHARSET), -600);
  EXPECT_EQ(japanese->TextWidth("\x82\xA0"), notdef);
  // The literal is split because a hex escape takes as many hex digits as follow: "\xA0A" would be
  // read as one escape. 800 is the two A's at 400.
  EXPECT_EQ(japanese->TextWidth("A\x82\xA0" "A"), notdef + 800);
  // Three bytes give two glyphs, one for "A" and one for the pair.
  EXPECT_EQ(japanese->Layout("A\x82\xA0").Glyphs.size(), 2u);
  // A lead byte at the end stands alone.
  EXPECT_EQ(japanese->TextWidth("\x82"), japanese->CharWidth(0x82));
  // 0x81 is undefined in code page 1252.
  auto western = FontService().FontForHeight(Spec("Arial"), -600);
  EXPECT_EQ(western->CharWidth(0x81), notdef);
  EXPECT_EQ(western->TextWidth(""), 0);
}

TEST(FontService, AbcWidthsAddUpToTheAdvance)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  auto font = FontService().FontForHeight(Spec("Arial"), -600);
  TABC abc[256];
  // Both ends of the range are included, so 0 to 255 fills exactly the 256 entries of the array.
  ASSERT_TRUE(font->CharABCWidths(0, 255, abc));
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(abc[b].abcA + static_cast<int>(abc[b].abcB) + abc[b].abcC, font->CharWidth(static_cast<uint8_t>(b))) << b;
  // The sum alone would also hold if the whole advance were put into abcA or abcC; this makes sure
  // that "A" has a black box.
  EXPECT_GT(abc['A'].abcB, 0u);
  // 256 is no byte value, and a range up to it would need a 257th entry; the call has to refuse
  // it.
  EXPECT_FALSE(font->CharABCWidths(0, 256, abc));
}

TEST(FontService, FacesWithoutGlyfGetPlainAdvancesButNoAbcWidths)
{
  // The process id keeps test processes running at the same time from writing the same file.
  const std::string path = testing::TempDir() + "AmpwiseCffTest-" + std::to_string(::getpid()) + ".otf";
  {
    // The inner block closes the stream, so the font is completely written before the service
    // opens it.
    std::ofstream out(path, std::ios::binary);
    out << test::MakeCffFont("Ampwise Cff Test");
  }
  FontService().AddFontFile(path);
  std::remove(path.c_str());  // the service has read the tables it needs

  // The generated font has 1000 units per em, so at size 1000 the expected widths are the font
  // units themselves: "A A" is 600 + 250 + 600 = 1450.
  auto cff = FontService().Font(Spec("Ampwise Cff Test"), 1000);
  EXPECT_EQ(cff->Face().FileName(), path);
  EXPECT_FALSE(cff->Face().IsTrueType());
  EXPECT_EQ(cff->CharWidth('A'), 600);
  EXPECT_EQ(cff->CharWidth(' '), 250);
  EXPECT_EQ(cff->CharWidth('B'), 500);  // .notdef
  EXPECT_EQ(cff->TextWidth("A A"), 1450);
  EXPECT_EQ(cff->Ascent(), 800);
  EXPECT_EQ(cff->Descent(), 200);
  TABC abc[256];
  // The same range succeeds for Arial; here the face has no glyf table to take glyph boxes from.
  EXPECT_FALSE(cff->CharABCWidths(0, 255, abc));
}

TEST(FontService, CharsetsComeFromTheCodePageRangeOrTheSymbolCmap)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  // Vectors compare in order, so the sequence counts too. It follows the OS/2 code page bits from
  // 0 to 8, without bit 6 (Arabic, 178).
  EXPECT_EQ(FontService().FaceCharsets("Arial"), (std::vector<int>{0, 238, 204, 161, 162, 177, 186, 163}));

  FontService().AddFontFile(SymbolFixture);
  EXPECT_EQ(FontService().FaceCharsets("Ampwise Symbol Test"), std::vector<int>{SYMBOL_CHARSET});
  SfntReader sfnt(test::ReadFile(SymbolFixture));
  // Encoding 0 selects the symbol subtable (3,0); the reader's default of 1 would look in the
  // Unicode one.
  uint32_t glyph = sfnt.Glyph(0xF041, 0);
  // If the fixture lacked this glyph, both width checks below would compare with .notdef and prove
  // nothing about the mapping.
  ASSERT_NE(glyph, 0u);
  // Byte 0x41 is U+F041 whatever charset is asked for; bytes the cmap lacks take .notdef.
  for (int charset : {SYMBOL_CHARSET, ANSI_CHARSET, RUSSIAN_CHARSET}) {
    auto font = FontService().Font(Spec("Ampwise Symbol Test", charset), 1000);
    EXPECT_TRUE(font->Face().IsSymbol());
    // The advance is compared without Scaled, which relies on the fixture having 1000 units per
    // em.
    EXPECT_EQ(font->CharWidth(0x41), sfnt.Advance(glyph));
    EXPECT_EQ(font->CharWidth(0x42), sfnt.Advance(0));
  }
}

TEST(FontService, FaceListIsSortedAndHoldsEachNameOnce)
{
  std::vector<AnsiString> fonts = FontService().GetFonts();
  // Counts without regard to case, so a second entry spelled "ARIAL" would fail the test.
  EXPECT_EQ(std::count_if(fonts.begin(), fonts.end(), [](const AnsiString& f) { return SameText(f, "Arial"); }), 1);
  for (const char* name : {"Courier New", "MS Sans Serif", "Times New Roman"})
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), name), fonts.end()) << name;
  // Strictly less, not less or equal: neighbours that compare equal are duplicates, so one pass
  // checks both order and uniqueness.
  for (size_t i = 1; i < fonts.size(); ++i)
    EXPECT_LT(CompareText(fonts[i - 1], fonts[i]), 0) << fonts[i - 1] << " / " << fonts[i];
}

TEST(FontService, NamesMatchCaseInsensitivelyOnTheirFirst31Bytes)
{
  auto arial = FontService().ResolveFace(Spec("Arial"));
  // Compares the returned pointers, so both spellings have to lead to the same face object, not
  // just to the same file.
  EXPECT_EQ(FontService().ResolveFace(Spec("aRIAL")), arial);

  FontService().AddFontFile(LongNameFixture);
  auto face = FontService().ResolveFace(Spec("AMPWISE SYMBOL TEST WITH A VERY LONG FAMILY NAME"));
  EXPECT_EQ(face->FileName(), LongNameFixture);
  // Only the first 31 bytes count.
  EXPECT_EQ(FontService().ResolveFace(Spec("Ampwise Symbol Test With A VeryDifferent End"))->FileName(), LongNameFixture);
  // This name has 30 bytes, one short of the 31 that end with "Very", so a mere prefix of the name
  // must not match.
  EXPECT_NE(FontService().ResolveFace(Spec("Ampwise Symbol Test With A Ver"))->FileName(), LongNameFixture);
}

TEST(FontService, MissingStylesAreSimulatedAndUnknownNamesFallBack)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    const char* name;
    bool bold, italic;
    const char* file;
    bool simulatedBold, simulatedItalic;
  } cases[] = {
    {"Arial", true, true, "LiberationSans-BoldItalic.ttf", false, false},
    {"MS Sans Serif", false, true, "DejaVuSans.ttf", false, true},
    {"MS Sans Serif", true, true, "DejaVuSans-Bold.ttf", false, true},
    {"No Such Face Anywhere", false, false, "DejaVuSans.ttf", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both flags start as true, so a false result shows that ResolveFace wrote them.
    bool simBold = true, simItalic = true;
    auto face = FontService().ResolveFace(Spec(c.name, 0, c.bold, c.italic), &simBold, &simItalic);
    EXPECT_TRUE(face->FileName().ends_with(c.file)) << face->FileName();
    // A real style file is preferred to simulation: bold italic "MS Sans Serif" takes the bold
    // file and simulates the slant alone.
    EXPECT_EQ(simBold, c.simulatedBold);
    EXPECT_EQ(simItalic, c.simulatedItalic);
  }
  TFontSpec fixed = Spec("No Such Face Anywhere");
  // For an unknown name the pitch steers the fallback: fixed pitch gives Liberation Mono where the
  // table above got DejaVu Sans.
  fixed.Pitch = fpFixed;
  EXPECT_TRUE(FontService().ResolveFace(fixed)->FileName().ends_with("LiberationMono-Regular.ttf"));
  EXPECT_TRUE(FontService().ResolveFace(Spec("Courier New"))->IsFixedPitch());
}

// The Mac and PostScript names of the metric-compatible faces, unknown names by their family, and
// the symbol names to the installed symbol faces (fonts-urw-base35), never to a text face.
TEST(FontService, AliasesFamiliesAndSymbolFaces)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  struct Case {
    const char* name;
    uint8_t family;
    const char* file;
  } cases[] = {
    {"Times", FF_DONTCARE, "LiberationSerif-Regular.ttf"},
    {"Helvetica", FF_DONTCARE, "LiberationSans-Regular.ttf"},
    {"courier", FF_DONTCARE, "LiberationMono-Regular.ttf"},
    {"Palatino", FF_ROMAN, "LiberationSerif-Regular.ttf"},
    {"Palatino", FF_SWISS, "LiberationSans-Regular.ttf"},
    {"Palatino", FF_MODERN, "LiberationMono-Regular.ttf"},
    {"Palatino", FF_DONTCARE, "DejaVuSans.ttf"},
  };
  for (const Case& c : cases) {
    // "Palatino" occurs with several families, so the name alone would not tell which case failed.
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.family));
    TFontSpec spec = Spec(c.name);
    spec.Family = c.family;
    EXPECT_TRUE(FontService().ResolveFace(spec)->FileName().ends_with(c.file)) << FontService().ResolveFace(spec)->FileName();
  }
  // The family travels with a font through its GDI description.
  TFont font;
  TLogFont log = font.LogFont();
  log.lfFaceName = "Palatino";
  // GDI packs two values in this byte: the pitch in the low two bits (2 is variable) and the
  // family in the high four. Spec().Family must therefore come back without the 2.
  log.lfPitchAndFamily = FF_ROMAN | 2;
  font.SetLogFont(log);
  EXPECT_EQ(font.Spec().Family, FF_ROMAN);
  EXPECT_EQ(font.LogFont().lfPitchAndFamily, FF_ROMAN | 2);

  for (const auto& [name, family] : {std::pair{"Symbol", "Standard Symbols PS"}, std::pair{"ZapfDingbats", "D050000L"}}) {
    SCOPED_TRACE(name);
    const auto face = FontService().ResolveFace(Spec(name));
    // Without the symbol fonts the test is skipped here, after the checks above have run. With CI
    // set it goes on, and the comparison below fails instead.
    if (face->FamilyName() != family && !std::getenv("CI"))
      GTEST_SKIP() << family << " is not installed (fonts-urw-base35)";
    EXPECT_EQ(face->FamilyName(), family);
    // Byte 0x61 draws the face's own glyph there (alpha, a dingbat), not .notdef.
    const auto sized = FontService().Font(Spec(name), 1000);
    EXPECT_NE(sized->Layout("a").Glyphs[0], 0u);
    EXPECT_GT(sized->CharWidth('a'), 0);
  }
}

TEST(FontService, ConcurrentMeasurementAgrees)
{
  const std::string text = "The quick brown fox jumps over the lazy dog";
  // Measured before a thread starts, so the reference value cannot be affected by concurrent use.
  int expected = FontService().FontForHeight(Spec("Times New Roman"), -37)->TextWidth(text);
  std::vector<std::thread> threads;
  // Sized in advance so that the threads write to separate elements and the vector never
  // reallocates; no lock is needed.
  std::vector<int> results(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it. The 50 rounds run through 30
    // heights, -20 to -49, so a thread also asks again for sizes it has already used.
    threads.emplace_back([&, t] {
      // Other fonts and sizes are made meanwhile, so lookups and insertions interleave.
      for (int i = 0; i < 50; ++i)
        FontService().FontForHeight(Spec(t % 2 ? "Arial" : "Courier New", t % 3), -(20 + (i + t) % 30))->TextWidth(text);
      results[t] = FontService().FontForHeight(Spec("Times New Roman"), -37)->TextWidth(text);
    });
  }
  // The threads refer to text and results by reference, so they have to end before these are read
  // or go out of scope.
  for (auto& thread : threads)
    thread.join();
  for (int r : results)
    EXPECT_EQ(r, expected);
}

// Outlines belong to their face, not to the place the face object lies at: a face made where a
// freed one lay draws its own glyphs. Only the outlines used last are kept, and one that went comes
// back as it was.
TEST(FontService, GlyphOutlinesBelongToTheirFaceAndAreBounded)
{
  const auto sans = FontService().ResolveFace(Spec("Arial"));
  const auto serif = FontService().ResolveFace(Spec("Times New Roman"));
  const auto wide = FontService().ResolveFace(Spec("MS Sans Serif"));
  ASSERT_TRUE(sans && serif && wide);
  ASSERT_NE(sans->Serial(), serif->Serial());
  const uint32_t glyph = FontService().Font(Spec("Arial"), 100)->Layout("g").Glyphs.at(0);
  // Kept as copies, so the reference outlines outlast whatever the service drops later.
  const QPainterPath sansOutline = FontService().GlyphOutline(*sans, glyph);
  const QPainterPath serifOutline = FontService().GlyphOutline(*serif, glyph);
  ASSERT_FALSE(sansOutline.isEmpty());
  // The same glyph index must look different in the two faces, or the address test below could not
  // tell a stale outline from the right one.
  ASSERT_FALSE(serifOutline == sansOutline);

  // Stack storage for placement new puts both faces at the same address for certain. The
  // destructors are called by hand, and there is nothing to free.
  alignas(TFontFace) unsigned char room[sizeof(TFontFace)];
  auto* first = new (room) TFontFace(*sans);
  EXPECT_EQ(FontService().GlyphOutline(*first, glyph), sansOutline);
  first->~TFontFace();
  auto* second = new (room) TFontFace(*serif);
  EXPECT_EQ(FontService().GlyphOutline(*second, glyph), serifOutline) << "the outline of the face that lay there before";
  second->~TFontFace();

  // Counts requests across all three faces, since one face may have too few glyphs to pass the
  // limit by 300.
  size_t asked = 0;
  for (const auto& face : {sans, serif, wide})
    for (uint32_t g = 0; g < static_cast<uint32_t>(face->GlyphCount()) && asked < TFontService::GlyphOutlineLimit + 300;
         ++g, ++asked) {
      FontService().GlyphOutline(*face, g);
      ASSERT_LE(FontService().GlyphOutlinesKept(), TFontService::GlyphOutlineLimit);
    }
  // If the faces ran out of glyphs early, the limit might never have been reached and the check
  // below would mean little.
  ASSERT_EQ(asked, TFontService::GlyphOutlineLimit + 300) << "the faces have too few glyphs for the bound";
  EXPECT_EQ(FontService().GlyphOutlinesKept(), TFontService::GlyphOutlineLimit);
  // More outlines were asked for than are kept, beginning with this face, so this one may have to
  // be built anew; it must equal the first copy either way.
  EXPECT_EQ(FontService().GlyphOutline(*sans, glyph), sansOutline);
}

}  // namespace
}  // namespace ampwise
