// The PDF exporter's document: header, objects and their numbering, cross-reference table,
// information dictionary, compression handler and file output.
#include <cmath>
#include <iomanip>
#include <random>
#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>
#include <fstream>
#include <limits>

#include "RpRenderPDFFixtures.h"

namespace ampwise::test {
namespace {

// Exports small documents through TRvRenderPDF, mostly by way of TPdfHarness, and compares the
// bytes written with exact strings. Objects are numbered in writing order: catalog 1, outlines 2,
// page tree 3, then a page and its content stream for each page, then the procedure set, the fonts
// and the information dictionary. The expected numbers rest on that order, so an object added or
// moved in the exporter shifts them. The last test runs a stored snapshot through RenderToFile
// instead and looks at the files left on disk.
TEST(PdfDocument, ComponentDefaults)
{
  TRvRenderPDF render(nullptr);
  EXPECT_EQ(render.DisplayName(), "Adobe Acrobat (PDF)");
  EXPECT_EQ(render.FileExtension(), "*.pdf");
  EXPECT_FALSE(render.UseCompression);
  EXPECT_FALSE(render.EmbedFonts);
  EXPECT_EQ(render.ImageQuality, 90);
  EXPECT_EQ(render.MetafileDPI, 300);
  EXPECT_EQ(render.FontEncoding, feWinAnsiEncoding);
  EXPECT_EQ(render.DocInfo()->Creator, "Deda (www.dalquin.example)");
  EXPECT_EQ(render.DocInfo()->Producer, "Dalquin Designs");
  // The report system's file output finds the exporter by its name and pattern.
  TStringList list;
  ListActiveRenderers(list);
  EXPECT_GE(list.IndexOf("Adobe Acrobat (PDF)"), 0);
  EXPECT_NE(BuildRenderFilter().find("Adobe Acrobat (PDF)|*.pdf"), AnsiString::npos);
}

TEST(PdfDocument, FormatUsesAPoint)
{
  EXPECT_EQ(TRvRenderPDF::FormatPDF("%.4f", {1.5}), "1.5000");
  // 128 / 255 is 0.50196..., which three significant digits turn into 0.502; the next line shows
  // that trailing zeros are dropped.
  EXPECT_EQ(TRvRenderPDF::FormatPDF("%.3g", {128 / 255.0}), "0.502");
  EXPECT_EQ(TRvRenderPDF::FormatPDF("%.3g", {1.0}), "1");
  // For an integer the precision is a minimum digit count, so 10 is padded with zeros to four
  // digits.
  EXPECT_EQ(TRvRenderPDF::FormatPDF("%.4d", {int64_t(10)}), "0010");
  EXPECT_EQ(TRvRenderPDF::ColorToPDF(0x808080), "0.502 0.502 0.502");
  // A TColor keeps red in its lowest byte, so 0x0000FF is pure red and comes out first in PDF's
  // red, green, blue order.
  EXPECT_EQ(TRvRenderPDF::ColorToPDF(0x0000FF), "1 0 0");
  EXPECT_EQ(TRvRenderPDF::ColorToPDF(clBtnFace), "0 0 0");  // system colours count as black
}

TEST(PdfDocument, FixedNumbersMatchFormat)
{
  // Covers zero, both signs, halves of the fourth decimal, negatives that round to zero and a
  // value too large for a scaled 32-bit integer.
  for (double v : {0.0, 1.0, -1.0, 69.25, 648.0, 0.00005, -0.00005, 0.00015, 123456.78905, 1e-9, -2.5e-5,
                   612.0, 791.99999999, 1e13 + 0.5, 3.14159265})
  {
    std::string fixed;
    TRvRenderPDF::AppendFixed(fixed, v);
    EXPECT_EQ(fixed, TRvRenderPDF::FormatPDF("%.4f", {v})) << v;
  }
  // Random values, most of them near a half unit of the last decimal (typed decimals ending in 5,
  // and such values one step of the double either side), and points of a page in inches x 72.
  std::mt19937_64 random(55);
  std::uniform_int_distribution<int64_t> tenths(-2'000'000'000, 2'000'000'000);
  std::uniform_real_distribution<double> anywhere(-2e5, 2e5);
  int mismatches = 0;
  // Stops after ten mismatches so that a broken formatter doesn't flood the log.
  for (int i = 0; i < 100'000 && mismatches < 10; ++i) {
    double v = 0;
    switch (i % 4) {
    // Puts a 5 in the fifth decimal: 123 gives 1235 / 100000 = 0.01235, halfway between 0.0123 and
    // 0.0124. The double nearest to it decides which way it rounds.
    case 0: v = (static_cast<double>(tenths(random)) * 10 + 5) / 100000; break;
    // Bit 3 of i picks the neighbour above or below, so both sides of the half are tried.
    case 1: v = std::nextafter((static_cast<double>(tenths(random)) * 10 + 5) / 100000, (i & 8) ? 1e9 : -1e9); break;
    case 2: v = anywhere(random); break;
    // Mathematically this is 792 - 2n, but the divisions by 72 and 7 may leave a rounding error in
    // the last bits, as converted page coordinates do.
    case 3: v = 792 - static_cast<double>(tenths(random) % 1000) * 14 / 72.0 * 72.0 / 7; break;
    }
    std::string fixed;
    TRvRenderPDF::AppendFixed(fixed, v);
    const AnsiString expected = TRvRenderPDF::FormatPDF("%.4f", {v});
    if (fixed != expected) {
      ++mismatches;
      // Seventeen significant digits identify a double exactly, so the failing value can be copied
      // into the list above.
      ADD_FAILURE() << std::setprecision(17) << v << ": " << fixed << " instead of " << expected;
    }
  }
}

TEST(PdfDocument, EmptyDocumentHasOneLetterPage)
{
  // With false the harness starts no page of its own; the letter page checked below comes from
  // finishing a document that has none.
  TPdfHarness h({}, false);
  const std::string pdf = h.Finish();
  // The header is 19 bytes. The four bytes above 127 in its second line mark the file as binary
  // for programs that transfer it.
  EXPECT_EQ(pdf.substr(0, 19), "%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n\r\n");
  // The length of 5 counts "2 J" and its line end.
  EXPECT_EQ(PdfObject(pdf, 5), "5 0 obj\r\n<< /Length 5 >>\r\nstream\r\n2 J\r\nendstream\r\nendobj\r\n\r\n");
  EXPECT_NE(PdfObject(pdf, 4).find("/MediaBox [0 0 612.0000 792.0000]\r\n"), std::string::npos);
  EXPECT_EQ(PdfObject(pdf, 3), "3 0 obj\r\n<<\r\n/Type /Pages\r\n/Count 1\r\n/Kids [ 4 0 R ] \r\n>>\r\nendobj\r\n\r\n");
  EXPECT_EQ(PdfObject(pdf, 6), "6 0 obj\r\n[/PDF /Text]\r\nendobj\r\n\r\n");
}

TEST(PdfDocument, TwoPagesWithOneFontAreNumberedInWritingOrder)
{
  TPdfHarness h;
  h.Render.DocInfo()->Title = "a(b)c\\d";
  h.Render.LeftText("one", 1, 1);
  // Width comes before height, in inches: 11 x 8.5 gives the 792 x 612 media box of object 6.
  h.NewPage(11, 8.5);
  h.Render.LeftText("two", 1, 1);
  const std::string pdf = h.Finish();

  EXPECT_EQ(PdfObject(pdf, 1), "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 3 0 R\r\n>>\r\nendobj\r\n\r\n");
  EXPECT_EQ(PdfObject(pdf, 2), "2 0 obj\r\n<<\r\n/Type /Outlines\r\n/Count 0\r\n>>\r\nendobj\r\n\r\n");
  EXPECT_NE(PdfObject(pdf, 3).find("/Count 2\r\n/Kids [ 4 0 R 6 0 R ] \r\n"), std::string::npos);
  // Both pages use the same font, so their resources are identical and point to one font object,
  // 9.
  const std::string page = "/Type /Page\r\n/Parent 3 0 R\r\n/Resources <<\r\n/Font <<\r\n/F1 9 0 R \r\n>>\r\n"
                           "/ProcSet 8 0 R\r\n>>\r\n";
  EXPECT_EQ(PdfObject(pdf, 4), "4 0 obj\r\n<<\r\n" + page + "/MediaBox [0 0 612.0000 792.0000]\r\n/Contents 5 0 R\r\n>>\r\nendobj\r\n\r\n");
  EXPECT_EQ(PdfObject(pdf, 6), "6 0 obj\r\n<<\r\n" + page + "/MediaBox [0 0 792.0000 612.0000]\r\n/Contents 7 0 R\r\n>>\r\nendobj\r\n\r\n");
  EXPECT_EQ(PdfObject(pdf, 9), "9 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Name /F1\r\n/BaseFont /Helvetica\r\n"
                               "/Encoding /WinAnsiEncoding\r\n>>\r\nendobj\r\n\r\n");
  const std::string info = PdfObject(pdf, 10);
  // Parentheses delimit a PDF string and the backslash escapes, so all three are written with a
  // backslash before them.
  EXPECT_TRUE(info.starts_with("10 0 obj\r\n<<\r\n/Title (a\\(b\\)c\\\\d)\r\n/Creator (Deda \\(www.dalquin.example\\))\r\n"
                               "/Producer (Dalquin Designs)\r\n/CreationDate (D:"))
    << info;
  EXPECT_EQ(info.find("/Author"), std::string::npos);
  // Skips "(D:" and the 14 digits of date and time, which change with each run, and checks that
  // nothing follows them inside the string.
  EXPECT_EQ(info.substr(info.find("(D:") + 3 + 14), ")\r\n>>\r\nendobj\r\n\r\n");

  // The line break in front keeps the search from matching the end of "startxref"; adding 2 steps
  // over it to the table itself.
  const size_t xref = pdf.rfind("\r\nxref\r\n") + 2;
  EXPECT_EQ(pdf.substr(xref, 32), "xref\r\n0 11\r\n0000000000 65535 f\r\n");
  // The first 32 bytes are the two heading lines of 6 bytes each and the 20-byte free entry. Ten
  // more entries of 20 bytes follow, one per object, so the size in the trailer is 11.
  EXPECT_EQ(pdf.substr(xref + 32 + 10 * 20),
            "\r\ntrailer\r\n<<\r\n/Size 11\r\n/Root 1 0 R\r\n/Info 10 0 R\r\n>>\r\n\r\nstartxref\r\n" +
              std::to_string(xref) + "\r\n%%EOF\r\n");
}

TEST(PdfDocument, CompressionGoesThroughTheHandler)
{
  struct Case {
    bool use;
    bool handler;
    const char* method;  // what the handler leaves
    const char* filter;  // expected filter line, empty for none
  };
  // The switch or the handler alone leaves the stream plain; both are needed. The last case shows
  // that the filter name is taken from the handler as it stands.
  const Case cases[] = {{false, true, "FlateDecode", ""},
                        {true, false, "FlateDecode", ""},
                        {true, true, "FlateDecode", "/Filter [/FlateDecode]"},
                        {true, true, "X", "/Filter [/X]"}};
  for (const Case& c : cases) {
    TPdfHarness h([&](TRvRenderPDF& r) {
      r.UseCompression = c.use;
      if (c.handler)
        r.OnCompress = [&](TStream& in, TStream& out, AnsiString& method) {
          std::string bytes(static_cast<size_t>(in.Size()), '\0');
          in.ReadBuffer(bytes.data(), in.Size());
          const QByteArray packed = qCompress(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
          out.WriteBuffer(packed.constData() + 4, packed.size() - 4);  // a zlib stream without Qt's length
          method = c.method;
        };
    });
    h.Render.LeftText("compressed", 1, 1);
    // No reader can decode a filter called X, so that case passes false to Finish.
    const std::string pdf = h.Finish(c.method == std::string("FlateDecode"));
    const std::string content = PdfObject(pdf, 5);
    if (*c.filter) {
      EXPECT_NE(content.find(std::string("\r\n") + c.filter + "\r\n>>\r\nstream\r\n"), std::string::npos) << content;
      // The plain text must be gone, which shows that the handler's output was written and not
      // just the filter line.
      EXPECT_EQ(content.find("(compressed)"), std::string::npos);
    } else {
      EXPECT_EQ(content.find("/Filter"), std::string::npos);
      EXPECT_NE(content.find("(compressed) Tj"), std::string::npos);
    }
  }
}

// Sizes that are no number, or lie outside the 3 to 14,400 units readers accept (damaged
// snapshots), get letter; the readers at hand open the file (Finish).
TEST(PdfDocument, PageSizesThatAreNoNumberOrPastTheLimitsGetLetter)
{
  TPdfHarness h({}, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first eight sizes each have at least one bad side, and that replaces both sides with
  // letter. The last two are valid: 200 inches is 14400 units and 3 / 72 inch is 3 units, so both
  // limits are themselves allowed.
  const double sizes[][2] = {{0, 11},    {nan, 11},   {8.5, -1}, {std::numeric_limits<double>::infinity(), 3},
                             {1e-30, 11}, {60000, 11}, {8.5, 1e7}, {8.5, 2.0 / 72}, {4, 6}, {200, 3.0 / 72}};
  for (const auto& size : sizes) {
    h.Render.PageWidth = size[0];
    h.Render.PageHeight = size[1];
    h.Render.PageBegin();
    h.Render.PageEnd();
  }
  const std::string pdf = h.Finish();
  // Each page takes two object numbers starting at 4, so page n is object 2n + 2: page 8 is 18,
  // and the valid pages 9 and 10 are 20 and 22.
  for (int page = 1; page <= 8; ++page)
    EXPECT_NE(PdfObject(pdf, 2 * page + 2).find("/MediaBox [0 0 612.0000 792.0000]"), std::string::npos) << page;
  EXPECT_NE(PdfObject(pdf, 20).find("/MediaBox [0 0 288.0000 432.0000]"), std::string::npos);
  EXPECT_NE(PdfObject(pdf, 22).find("/MediaBox [0 0 14400.0000 3.0000]"), std::string::npos);
}

TEST(PdfDocument, RenderToFileAddsTheExtensionAndKeepsTheOldFileOnFailure)
{
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ampwise-pdf-file-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) { b.Left("saved", 1, 1); });
  TMemoryStream in;
  in.WriteBuffer(snapshot.data(), static_cast<int64_t>(snapshot.size()));
  {
    TRvRenderPDF render(nullptr);
    // Writing left the stream at its end, and each export reads it through, so it is rewound
    // before every use.
    in.SetPosition(0);
    render.RenderToFile(&in, (dir / "out").string());
    in.SetPosition(0);
    // A name that already has an extension is kept, even when it isn't .pdf.
    render.RenderToFile(&in, (dir / "named.doc").string());
  }
  ASSERT_TRUE(std::filesystem::exists(dir / "out.pdf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "named.doc"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  std::ifstream file(dir / "out.pdf", std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(PdfContent(pdf).find("(saved) Tj"), std::string::npos);
  ExpectReadersAccept(pdf);

  // A handler that fails at document end leaves the file that was there.
  {
    TRvRenderPDF render(nullptr);
    render.UseCompression = true;
    // The handler runs only with UseCompression on, and its exception has to reach the caller of
    // RenderToFile.
    render.OnCompress = [](TStream&, TStream&, AnsiString&) { throw EReportPrinter("no space"); };
    in.SetPosition(0);
    EXPECT_THROW(render.RenderToFile(&in, (dir / "out.pdf").string()), EReportPrinter);
  }
  std::ifstream again(dir / "out.pdf", std::ios::binary);
  // The file must still hold the first export byte for byte, neither emptied nor partly
  // overwritten.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), pdf);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ampwise::test
