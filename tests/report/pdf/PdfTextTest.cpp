// The PDF exporter's texts and fonts: base font names, font objects from the real font files,
// embedding, and the text operators with rotation, underline, block and clipped text.
// GCC 12 reports members of std::function inside std::regex as maybe uninitialized when it
// inlines the pattern compiler at -O2; the warning is a known false positive of that compiler.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <regex>

#include <filesystem>
#include <fstream>

#include "RpRenderPDFFixtures.h"
#include "platform/graphics/FontProgram.h"

namespace ampwise::test {
namespace {

// The text of the first object that holds `needle`.
std::string ObjectWith(const std::string& pdf, const std::string& needle)
{
  for (const auto& [number, offset] : PdfXRef(pdf)) {
    const std::string object = PdfObject(pdf, number);
    if (object.find(needle) != std::string::npos)
      return object;
  }
  return {};
}

int IntAfter(const std::string& text, const std::string& key)
{
  const size_t at = text.find(key);
  return at == std::string::npos ? -99999 : std::atoi(text.c_str() + at + key.size());
}

TEST(PdfText, BaseFontNames)
{
  struct Case {
    const char* name;
    TFontStyles style;
    int charset;
    const char* base;
  };
  const Case cases[] = {
    {"Arial", fsBold | fsItalic, ANSI_CHARSET, "Helvetica-BoldOblique"},
    {"arial", 0, ANSI_CHARSET, "Helvetica"},
    {"Courier New", fsItalic, ANSI_CHARSET, "Courier-Oblique"},
    {"Courier", fsBold, ANSI_CHARSET, "Courier-Bold"},
    {"Times New Roman", fsBold, ANSI_CHARSET, "Times-Bold"},
    {"TimesRoman", 0, ANSI_CHARSET, "Times-Roman"},
    {"Times New Roman", fsBold | fsItalic, ANSI_CHARSET, "Times-BoldItalic"},
    {"Symbol", fsBold, ANSI_CHARSET, "Symbol"},
    {"ZapfDingbats", fsItalic, ANSI_CHARSET, "ZapfDingbats"},
    {"Book Antiqua", fsBold, ANSI_CHARSET, "BookAntiqua,Bold"},
    {"Liberation Serif", fsItalic, ANSI_CHARSET, "LiberationSerif,Italic"},
    {"MS Mincho", 0, SHIFTJIS_CHARSET, "#4D#53#4D#69#6E#63#68#6F"},
    {"Gulim", fsBold, HANGEUL_CHARSET, "#47#75#6C#69#6D#2C#42#6F#6C#64"},
  };
  TRvRenderPDF render(nullptr);
  for (const Case& c : cases)
    EXPECT_EQ(render.MapFontName(c.name, c.style, c.charset), c.base) << c.name;
}

TEST(PdfText, EncodingOfSimpleFonts)
{
  const std::pair<TPDFFontEncoding, const char*> cases[] = {{feMacRomanEncoding, "MacRomanEncoding"},
                                                             {feMacExpertEncoding, "MacExpertEncoding"},
                                                             {feWinAnsiEncoding, "WinAnsiEncoding"},
                                                             {fePDFDocEncoding, "PDFDocEncoding"},
                                                             {feStandardEncoding, "StandardEncoding"}};
  for (const auto& [encoding, name] : cases) {
    TPdfHarness h([&](TRvRenderPDF& r) { r.FontEncoding = encoding; });
    h.Render.LeftText("a", 1, 1);
    h.Font("ZapfDingbats", 10);
    h.Render.LeftText("a", 1, 2);
    const std::string pdf = h.Finish();
    EXPECT_NE(PdfObject(pdf, 7).find(std::string("/BaseFont /Helvetica\r\n/Encoding /") + name + "\r\n"), std::string::npos);
    // A symbol font's codes are its own glyphs': it has no encoding.
    EXPECT_NE(PdfObject(pdf, 8).find("/Subtype /Type1\r\n/Name /F2\r\n/BaseFont /ZapfDingbats\r\n>>"), std::string::npos);
  }
}

TEST(PdfText, LeftTextOperators)
{
  struct Case {
    const char* font;
    double x;
    const char* td;
  };
  for (const Case& c : {Case{"Arial", 1, "72.0000 648.0000 Td"}, Case{"Courier New", 1, "72.0000 648.0000 Td"},
                        Case{"Times New Roman", 2, "144.0000 648.0000 Td"}})
  {
    TPdfHarness h;
    h.Font(c.font, 10);
    h.Render.LeftText("A(B)", c.x, 2);
    const std::string pdf = h.Finish();
    EXPECT_EQ(PdfDrawing(pdf),
              std::string("BT\r\n0 0 0 rg\r\n/F1 0010 Tf\r\n") + c.td + "\r\n(A\\(B\\)) Tj\r\nET\r\n")
      << c.font;
  }
}

TEST(PdfText, SizesShareOneFontAndColourIsWrittenOnChange)
{
  TPdfHarness h;
  h.Font("Arial", 10);
  h.Render.LeftText("a", 1, 1);
  h.Font("Arial", 14);
  h.Render.LeftText("b", 1, 2);
  h.Conv.Font().SetColor(0x0000FF);
  h.Render.LeftText("c", 1, 3);
  const std::string pdf = h.Finish();
  ASSERT_EQ(h.Render.Fonts().size(), 0u);  // released at the end
  const std::string drawing = PdfDrawing(pdf);
  EXPECT_EQ(drawing, "BT\r\n0 0 0 rg\r\n/F1 0010 Tf\r\n72.0000 720.0000 Td\r\n(a) Tj\r\nET\r\n"
                     "BT\r\n/F1 0014 Tf\r\n72.0000 648.0000 Td\r\n(b) Tj\r\nET\r\n"
                     "BT\r\n1 0 0 rg\r\n/F1 0014 Tf\r\n72.0000 576.0000 Td\r\n(c) Tj\r\nET\r\n");
  EXPECT_EQ(PdfObject(pdf, 7).find("/F2"), std::string::npos);
}

TEST(PdfText, RotatedTextHasAMatrixAndNoUnderline)
{
  TPdfHarness h;
  h.Font("Arial", 10, fsUnderline, 90);
  h.Render.LeftText("up", 1, 2);
  const std::string pdf = h.Finish();
  EXPECT_EQ(PdfDrawing(pdf), "BT\r\n0 0 0 rg\r\n/F1 0010 Tf\r\n72.0000 648.0000 Td\r\n"
                             "0.0000 1.0000 -1.0000 0.0000 72.0000 648.0000 Tm\r\n(up) Tj\r\nET\r\n");
}

TEST(PdfText, CentredAndRightTextEndWhereMeasured)
{
  TPdfHarness h;
  const double w = h.Render.MeasureText("Total", 10);
  EXPECT_NEAR(w, FontService().Font({"Arial"}, 1000)->TextWidth("Total") / 1000.0 * 10 / 72, 1e-12);
  h.Render.RightText("Total", 4, 2);
  h.Render.CenterText("Total", 4, 3);
  const std::string drawing = PdfDrawing(h.Finish());
  std::string right, centre;
  TRvRenderPDF::AppendFixed(right, (4 - w) * 72);
  TRvRenderPDF::AppendFixed(centre, (4 - w / 2) * 72);
  EXPECT_NE(drawing.find(right + " 648.0000 Td"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find(centre + " 576.0000 Td"), std::string::npos) << drawing;
}

// A negative rotation is the same turn as its positive remainder: centred and right text move back
// along the rotated baseline, not sideways.
TEST(PdfText, NegativeRotationsMoveBackAlongTheBaseline)
{
  // The origin of the text matrix: the last two numbers of the "Tm" line.
  auto origin = [](int rotation, bool centred) {
    TPdfHarness h;
    h.Font("Arial", 10, 0, rotation);
    if (centred)
      h.Render.CenterText("Total", 4, 2);
    else
      h.Render.RightText("Total", 4, 2);
    const std::string drawing = PdfDrawing(h.Finish(rotation == -90));  // the readers once
    const size_t end = drawing.find(" Tm\r\n");
    EXPECT_NE(end, std::string::npos) << drawing;
    size_t start = drawing.rfind("Td\r\n", end) + 4;
    for (int skip = 0; skip < 4; ++skip)
      start = drawing.find(' ', start) + 1;
    return drawing.substr(start, end - start);
  };
  for (bool centred : {false, true}) {
    for (auto [negative, positive] : {std::pair{-90, 270}, {-270, 90}, {-180, 180}, {-45, 315}}) {
      SCOPED_TRACE(std::to_string(negative) + (centred ? " centred" : " right"));
      EXPECT_EQ(origin(negative, centred), origin(positive, centred));
    }
  }
  // Reading downwards, right-aligned text starts its width above the point.
  TPdfHarness h;
  const double w = h.Render.MeasureText("Total", 10);
  std::string expected = "288.0000 ";
  TRvRenderPDF::AppendFixed(expected, (11 - (2 - w)) * 72);
  EXPECT_EQ(origin(-90, false), expected);
}

TEST(PdfText, BlockWordIsLetterSpacedOverTheWidth)
{
  // One text piece whose character spacing puts each letter where a piece of its own would stand:
  // "c" ends at the right edge of the width.
  TPdfHarness h;
  h.Render.BlockText("abc", 1, 2, 3);
  const double spacing = (3 - h.Render.MeasureText("abc", 10)) / 2 * 72;
  const std::string drawing = PdfDrawing(h.Finish());
  std::string expected = "72.0000 648.0000 Td\r\n";
  TRvRenderPDF::AppendFixed(expected, spacing);
  expected += " Tc\r\n(abc) Tj\r\n0 Tc\r\nET";
  EXPECT_NE(drawing.find(expected), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find("( b)"), std::string::npos) << drawing;
}

// Blanks in front of a block word keep their width, as the letter-spaced pieces leave them: only
// the gaps between the word's letters widen, so the word starts after the blanks and ends at the
// right edge, and a single letter after blanks stays where it is.
TEST(PdfText, BlanksInFrontOfABlockWordKeepTheirWidth)
{
  {
    TPdfHarness h;
    h.Render.BlockText("  abc", 1, 2, 3);
    const double blanks = h.Render.MeasureText("  ", 10);
    const double spacing = (3 - h.Render.MeasureText("  abc", 10)) / 2 * 72;
    const std::string drawing = PdfDrawing(h.Finish());
    std::string expected;
    TRvRenderPDF::AppendFixed(expected, (1 + blanks) * 72);
    expected += " 648.0000 Td\r\n";
    TRvRenderPDF::AppendFixed(expected, spacing);
    expected += " Tc\r\n(abc) Tj\r\n0 Tc\r\nET";
    EXPECT_NE(drawing.find(expected), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("72.0000 648.0000 Td\r\n(  ) Tj"), std::string::npos) << drawing;
  }
  TPdfHarness h;
  h.Render.BlockText("  5", 1, 2, 3);
  const std::string drawing = PdfDrawing(h.Finish());
  EXPECT_NE(drawing.find("72.0000 648.0000 Td\r\n(  5) Tj"), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find(" Tc"), std::string::npos) << drawing;
}

TEST(PdfText, TrueTypeFontFromTheLiberationFiles)
{
  TPdfHarness h;
  h.Font("Liberation Sans", 10);
  h.Render.LeftText("A", 1, 1);
  h.Font("Liberation Mono", 10);
  h.Render.LeftText("A", 1, 2);
  h.Font("Liberation Serif", 10, fsItalic);
  h.Render.LeftText("A", 1, 3);
  const std::string pdf = h.Finish();

  const std::string sans = ObjectWith(pdf, "/BaseFont /LiberationSans\r\n");
  ASSERT_NE(sans, "");
  EXPECT_NE(sans.find("/Subtype /TrueType\r\n/Name /F1\r\n"), std::string::npos);
  EXPECT_NE(sans.find("/Encoding /WinAnsiEncoding\r\n/FirstChar 32\r\n/LastChar 255\r\n/Widths ["), std::string::npos);
  // 224 widths; lines end after codes 39, 49, ... 249.
  const std::string widths = sans.substr(sans.find("/Widths [") + 9, sans.find("]") - sans.find("/Widths [") - 9);
  std::vector<std::vector<int>> lines(1);
  for (size_t at = 0; at < widths.size();) {
    if (widths.compare(at, 2, "\r\n") == 0) {
      lines.emplace_back();
      at += 2;
      continue;
    }
    const size_t blank = widths.find(' ', at);
    lines.back().push_back(std::atoi(widths.c_str() + at));
    at = blank + 1;
  }
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines.front().size(), 8u);
  EXPECT_EQ(lines.back().size(), 6u);
  for (size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_EQ(lines[i].size(), 10u) << i;
  EXPECT_EQ(lines[3][5], 667);  // "A", code 65

  const std::string descriptor = ObjectWith(pdf, "/FontName /LiberationSans\r\n");
  EXPECT_EQ(IntAfter(descriptor, "/MissingWidth "), 278);
  EXPECT_EQ(IntAfter(descriptor, "/Flags "), 32);
  EXPECT_EQ(IntAfter(descriptor, "/ItalicAngle "), 0);
  EXPECT_EQ(descriptor.find("/FontFile2"), std::string::npos);
  EXPECT_EQ(IntAfter(ObjectWith(pdf, "/FontName /LiberationMono\r\n"), "/Flags "), 33);
  const std::string serif = ObjectWith(pdf, "/FontName /LiberationSerif,Italic\r\n");
  EXPECT_EQ(IntAfter(serif, "/Flags "), 98);  // serif, non-symbolic, italic
  EXPECT_EQ(IntAfter(serif, "/ItalicAngle "), -16);
  // Numbering: three fonts of two objects each after the procedure set (6).
  EXPECT_EQ(PdfObject(pdf, 7).substr(0, 9), "7 0 obj\r\n");
  EXPECT_NE(PdfObject(pdf, 8).find("/Type /FontDescriptor"), std::string::npos);
  EXPECT_NE(PdfObject(pdf, 13).find("/CreationDate"), std::string::npos);
}

// A copy of Liberation Sans under another family name whose OS/2 fsType says "restricted".
std::string RestrictedFontCopy(const std::filesystem::path& dir)
{
  const std::filesystem::path copy = dir / "restricted.ttf";
  std::string output;
  const int status =
    RunCommand("python3 " AMPWISE_SOURCE_DIR "/tests/tools/font_patch.py " +
                 FontService().ResolveFace({"Liberation Sans"})->FileName() + " " + copy.string() + " --fstype 2 --rename Liberation=Restricted",
               output);
  EXPECT_EQ(status, 0) << output;
  return copy.string();
}

TEST(PdfText, EmbeddedFontFileIsASubset)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ampwise-pdf-embed-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  FontService().AddFontFile(RestrictedFontCopy(dir));
  ASSERT_FALSE(OutlineMetrics(*FontService().Font({"Restricted Sans"}, 1000)).AllowsEmbedding);
  ASSERT_TRUE(OutlineMetrics(*FontService().Font({"Liberation Sans"}, 1000)).AllowsEmbedding);

  TPdfHarness h([](TRvRenderPDF& r) { r.EmbedFonts = true; });
  h.Font("Restricted Sans", 10);
  h.Render.LeftText("no file", 1, 1);
  h.Font("Liberation Sans", 10);
  h.Render.LeftText("file", 1, 2);
  const std::string pdf = h.Finish();
  // 7 Restricted Sans and 8 its descriptor; 9 Liberation Sans, 10 descriptor, 11 font file; 12 info.
  EXPECT_NE(PdfObject(pdf, 7).find("/BaseFont /RestrictedSans"), std::string::npos);
  EXPECT_EQ(PdfObject(pdf, 8).find("/FontFile2"), std::string::npos);
  EXPECT_NE(PdfObject(pdf, 10).find("/FontFile2 11 0 R\r\n"), std::string::npos);
  EXPECT_NE(PdfObject(pdf, 12).find("/CreationDate"), std::string::npos);

  // The font program holds the glyphs of "file" only (PdfReaders draws them).
  const std::string fontFile = FontService().ResolveFace({"Liberation Sans"})->FileName();
  const std::string object = PdfObject(pdf, 11);
  const std::string program = PdfStream(object);
  const auto size = std::to_string(program.size());
  EXPECT_TRUE(object.starts_with("11 0 obj\r\n<< /Length " + size + " /Length1 " + size + " >>\r\nstream\r\n"));
  EXPECT_TRUE(program.starts_with(std::string("\0\1\0\0", 4)));
  EXPECT_LT(program.size(), std::filesystem::file_size(fontFile) / 4);
  const std::string font = PdfObject(pdf, 9);
  const size_t nameAt = font.find("/BaseFont /") + 11;
  const std::string subsetName = font.substr(nameAt, font.find("\r\n", nameAt) - nameAt);
  const std::regex tagged("[A-Z]{6}[+]LiberationSans");
  EXPECT_TRUE(std::regex_match(subsetName, tagged)) << subsetName;
  EXPECT_NE(PdfObject(pdf, 10).find("/FontName /" + subsetName + "\r\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Japanese and Korean text is written in Type0 fonts over the installed face of the charset (also
// for a face name that is not installed), embedded as CIDs of its glyphs in order of first use; a
// face without the charset's glyphs is not embedded and its text goes through the charset's CMap.
TEST(PdfText, JapaneseAndKoreanGetType0Fonts)
{
  for (const char* face : {"IPAGothic", "NanumGothic"})
    if (FontService().ResolveFace({face})->FamilyName() != face && !InCI())
      GTEST_SKIP() << "fonts-ipafont-gothic or fonts-nanum is not installed";
  TPdfHarness h;
  h.Conv.Font().SetCharset(SHIFTJIS_CHARSET);
  h.Font("MS Mincho", 10);
  h.Render.LeftText("ab\x82\xA0" "a", 1, 1);  // hiragana a after two letters
  h.Conv.Font().SetCharset(HANGEUL_CHARSET);
  h.Font("Gulim", 10, fsBold);
  h.Render.LeftText("abc", 1, 2);
  h.Conv.Font().SetCharset(SHIFTJIS_CHARSET);
  h.Font("Arial", 10);  // Liberation Sans: no kana
  h.Render.LeftText("\x82\xA0", 1, 3);
  h.Conv.Font().SetCharset(HANGEUL_CHARSET);
  h.Font("Arial", 10);  // the same face in another charset: a font of its own
  h.Render.LeftText("\xB0\xA1", 1, 4);
  const std::string pdf = h.Finish();
  EXPECT_NE(PdfObject(pdf, 20).find("/Name /F4\r\n/BaseFont /#41#72#69#61#6C\r\n/Encoding /KSCms-UHC-H\r\n"),
            std::string::npos)
    << PdfObject(pdf, 20);
  EXPECT_NE(PdfObject(pdf, 17).find("/Encoding /90msp-RKSJ-H\r\n/DescendantFonts [ 18 0 R ]\r\n>>"), std::string::npos)
    << PdfObject(pdf, 17);
  EXPECT_NE(PdfObject(pdf, 18).find("/Ordering (Japan1)/Supplement 2 >>\r\n/DW 1000\r\n/W [\r\n1 ["), std::string::npos)
    << PdfObject(pdf, 18);
  EXPECT_EQ(PdfObject(pdf, 19).find("/FontFile2"), std::string::npos);
  EXPECT_NE(PdfDrawing(pdf).find("(\x82\xA0) Tj"), std::string::npos);
  EXPECT_NE(PdfDrawing(pdf).find("<0001000200030001> Tj"), std::string::npos) << PdfDrawing(pdf);
  const std::regex type0("7 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type0\r\n/Name /F1\r\n"
                         "/BaseFont /[A-Z]{6}\\+#4D#53#4D#69#6E#63#68#6F\r\n/Encoding /Identity-H\r\n"
                         "/DescendantFonts \\[ 8 0 R \\]\r\n/ToUnicode 11 0 R\r\n>>");
  EXPECT_TRUE(std::regex_search(PdfObject(pdf, 7), type0)) << PdfObject(pdf, 7);
  const std::string descendant = PdfObject(pdf, 8);
  for (const char* entry : {"/Subtype /CIDFontType2\r\n", "/FontDescriptor 9 0 R\r\n",
                            "/CIDSystemInfo << /Registry (Adobe)/Ordering (Identity)/Supplement 0 >>\r\n",
                            "/DW 1000\r\n", "/W [ 1 [500 500 1000] ]\r\n", "/CIDToGIDMap /Identity\r\n"})
    EXPECT_NE(descendant.find(entry), std::string::npos) << entry << descendant;
  const std::string descriptor = PdfObject(pdf, 9);
  EXPECT_NE(descriptor.find("/Style << /Panose <"), std::string::npos);
  EXPECT_NE(descriptor.find("00000000000000>>>\r\n/FontFile2 10 0 R\r\n>>\r\nendobj"), std::string::npos) << descriptor;
  // The program holds .notdef and the three glyphs under their CIDs, without a character map.
  const std::string program = PdfStream(PdfObject(pdf, 10));
  EXPECT_TRUE(program.starts_with(std::string("\0\1\0\0", 4)));
  EXPECT_EQ(program.find("cmap"), std::string::npos);
  EXPECT_LT(program.size(), 20000u);
  const std::string toUnicode = PdfStream(PdfObject(pdf, 11));
  EXPECT_NE(toUnicode.find("3 beginbfchar\r\n<0001> <0061>\r\n<0002> <0062>\r\n<0003> <3042>\r\nendbfchar"),
            std::string::npos)
    << toUnicode;
  EXPECT_NE(PdfObject(pdf, 12).find("/Encoding /Identity-H\r\n"), std::string::npos);
  EXPECT_NE(PdfObject(pdf, 12).find("#47#75#6C#69#6D#2C#42#6F#6C#64\r\n"), std::string::npos);
}

TEST(PdfText, OddFaceNamesAreEscapedInNames)
{
  TPdfHarness h;
  h.Font("Odd(Name)#1", 10);
  h.Render.LeftText("x", 1, 1);
  const std::string pdf = h.Finish();
  EXPECT_NE(PdfObject(pdf, 7).find("/BaseFont /Odd#28Name#29#231\r\n"), std::string::npos);
  EXPECT_NE(PdfObject(pdf, 8).find("/FontName /Odd#28Name#29#231\r\n"), std::string::npos);
}

TEST(PdfText, UnderlineAndStrikeOutInFontColourWithASolidPen)
{
  for (TPenStyle pen : {psSolid, psClear, psDash}) {
    TPdfHarness h;
    h.Conv.Pen().SetStyle(pen);
    h.Conv.Pen().SetColor(0x00FF00);
    h.Conv.Font().SetColor(0x0000FF);
    h.Font("Arial", 10, fsUnderline | fsStrikeOut);
    h.Render.PenWidth = 0.02;
    h.Render.LeftText("rule", 1, 2);
    const double end = (1 + h.Render.MeasureText("rule", 10)) * 72;
    h.Render.MoveTo(1, 5);
    h.Render.LineTo(2, 5);
    const std::string drawing = PdfDrawing(h.Finish());
    // The path stops half the width short of each end: the projecting caps reach the text's ends.
    auto rule = [&](double width, double y) {
      std::string text;
      TRvRenderPDF::AppendFixed(text, width * 72);
      text += " w ";
      TRvRenderPDF::AppendFixed(text, 72 + width * 36);
      text += ' ';
      TRvRenderPDF::AppendFixed(text, (11 - y) * 72);
      text += " m\r\n";
      TRvRenderPDF::AppendFixed(text, end - width * 36);
      text += ' ';
      TRvRenderPDF::AppendFixed(text, (11 - y) * 72);
      return text + " l S\r\n";
    };
    EXPECT_NE(drawing.find("ET\r\n[] 0 d\r\n1 0 0 RG\r\n"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find(rule(11 * 0.0014, 2 + 1.5 * 11 * 0.0014)), std::string::npos) << drawing;
    EXPECT_NE(drawing.find(rule(11 * 0.0006, 2 - 10 / 72.0 * 0.22)), std::string::npos) << drawing;
    // The next shape writes its own pen again.
    if (pen != psClear) {
      EXPECT_NE(drawing.find("0 1 0 RG\r\n"), std::string::npos) << drawing;
    }
    EXPECT_EQ(PathOperatorProblem(drawing), "");
  }
}

}  // namespace
}  // namespace ampwise::test
