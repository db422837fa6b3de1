// Exports opened by real PDF readers: text extraction in reading order, the font list, the image
// list, and each character's origin, size and colour as a second parser places it.
// GCC 12 reports members of std::function inside std::regex as maybe uninitialized when it
// inlines the pattern compiler at -O2; the warning is a known false positive of that compiler.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include <QBuffer>
#include <QImage>

#include "RpRenderPDFFixtures.h"
#include "report/render/RpRenderCanvas.h"
#include "tests/support/PdfFonts.h"

namespace ampwise::test {
namespace {

// A PDF in a scratch file for the readers; removed with the object.
class TPdfFile {
public:
  explicit TPdfFile(const std::string& pdf)
    : FPath(std::filesystem::temp_directory_path() /
            ("ampwise-pdf-reader-" + std::to_string(getpid()) + "-" + std::to_string(++Counter()) + ".pdf"))
  {
    std::ofstream(FPath, std::ios::binary) << pdf;
  }
  ~TPdfFile() { std::filesystem::remove(FPath); }
  std::string Path() const { return FPath.string(); }

  // The output of `tool arguments FILE trailing`, expecting exit 0.
  std::string Run(const std::string& tool, const std::string& arguments, const std::string& trailing = "") const
  {
    std::string output;
    EXPECT_EQ(RunCommand(tool + " " + arguments + " " + Path() + " " + trailing, output), 0) << output;
    return output;
  }

private:
  static int& Counter()
  {
    static int n = 0;
    return n;
  }
  std::filesystem::path FPath;
};

TEST(PdfReaders, TextComesOutInReadingOrder)
{
  AMPWISE_REQUIRE_TOOL("pdftotext");
  TPdfHarness h;
  h.Font("Arial", 14, fsBold);
  h.Render.CenterText("Quarterly Report", 4.25, 1);
  h.Font("Arial", 10);
  for (int line = 1; line <= 5; ++line) {
    const double y = 1.5 + line * 0.25;
    h.Render.LeftText("North " + std::to_string(line), 1, y);
    h.Render.LeftText("South " + std::to_string(line), 4.5, y);
    h.Render.RightText(std::to_string(line * 1250) + ".00", 7.5, y);
  }
  h.Render.LeftText("\x80\xC4\xD6\xDC\xDF", 1, 4);  // euro sign and umlauts in the code page
  const TPdfFile file(h.Finish());
  const std::string text = file.Run("pdftotext", "-layout -enc UTF-8", "-");
  std::regex order("Quarterly Report[^]*North 1 +South 1 +1250\\.00\n[^]*North 2 +South 2 +2500\\.00\n[^]*"
                   "North 5 +South 5 +6250\\.00\n[^]*\xE2\x82\xAC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F");
  EXPECT_TRUE(std::regex_search(text, order)) << text;
}

// Right-aligned amounts arrive as block texts a fraction of a point narrower than the measured
// word, the sheet's results padded in front with blanks; each stays one word in every reader.
TEST(PdfReaders, BlockAmountsStayWholeInEveryReader)
{
  AMPWISE_REQUIRE_TOOL("pdftotext");
  AMPWISE_REQUIRE_TOOL("mutool");
  AMPWISE_REQUIRE_TOOL("gs");
  TPdfHarness h;
  h.Font("Courier New", 10);
  const char* amounts[] = {"1.25", "319,60", "1,388.75", "       9,760.00"};
  double y = 1;
  for (const char* amount : amounts) {
    const double width = h.Render.MeasureText(amount, 10) - 0.12 / 72 * (std::strlen(amount) - 1);
    h.Render.BlockText(amount, 7.5 - width, y += 0.25, width);
  }
  const TPdfFile file(h.Finish());
  std::string gsText;
  EXPECT_EQ(RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " + file.Path(), gsText), 0)
      << gsText;
  const std::string texts[] = {file.Run("pdftotext", "-layout -enc UTF-8", "-"),
                               file.Run("mutool", "draw -q -F txt -o -"), gsText};
  for (const std::string& text : texts)
    for (const char* amount : amounts) {
      const std::string word = std::string(amount).substr(std::string(amount).find_first_not_of(' '));
      EXPECT_TRUE(std::regex_search(text, std::regex("(^|\\s)" + std::regex_replace(word, std::regex("\\."), "\\.") + "(\\s|$)")))
          << word << " is not one word in:\n" << text;
    }
}

TEST(PdfReaders, FontList)
{
  AMPWISE_REQUIRE_TOOL("pdffonts");
  struct Case {
    const char* font;
    bool embed;
    const char* row;  // name, type, encoding, emb, sub, uni
  };
  const Case cases[] = {{"Arial", false, "Helvetica +Type 1 +WinAnsi +no +no +no"},
                        {"Liberation Sans", true, "[A-Z]{6}\\+LiberationSans +TrueType +WinAnsi +yes +yes +no"},
                        {"Liberation Sans", false, "LiberationSans +TrueType +WinAnsi +no +no +no"}};
  for (const Case& c : cases) {
    TPdfHarness h([&](TRvRenderPDF& r) { r.EmbedFonts = c.embed; });
    h.Font(c.font, 10);
    h.Render.LeftText("Fonts", 1, 1);
    const TPdfFile file(h.Finish());
    const std::string list = file.Run("pdffonts", "");
    EXPECT_TRUE(std::regex_search(list, std::regex(c.row))) << list;
  }
}

TEST(PdfReaders, ImageList)
{
  AMPWISE_REQUIRE_TOOL("pdfimages");
  TPdfHarness h;
  TBitmap small;
  small.SetSize(40, 20);
  TBitmap tall;
  tall.SetSize(7, 90);
  h.Render.PrintBitmapRect(1, 1, 3, 2, small);
  h.Render.PrintBitmapRect(1, 3, 2, 5, tall);
  h.Render.StretchDraw(TRect{72, 432, 216, 504}, small);
  const TPdfFile file(h.Finish());
  const std::string list = file.Run("pdfimages", "-list");
  std::smatch m;
  std::vector<std::string> rows;
  const std::regex row("\\n +1 +\\d+ +image +(\\d+) +(\\d+) +(rgb +3|gray +1) +8 +image ");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back((*it)[1].str() + "x" + (*it)[2].str());
  EXPECT_EQ(rows, (std::vector<std::string>{"40x20", "7x90", "600x300"})) << list;
}

// A 16 x 8 PNG: the left half fully transparent black, the right half red at half opacity.
std::string TranslucentPng()
{
  QImage image(16, 8, QImage::Format_ARGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      image.setPixel(x, y, x < 8 ? qRgba(0, 0, 0, 0) : qRgba(255, 0, 0, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The colour of the pixel at (x, y) of a picture file a reader drew.
QRgb PixelOf(const std::string& path, int x, int y)
{
  const QImage image(QString::fromStdString(path));
  EXPECT_FALSE(image.isNull()) << path;
  return image.isNull() ? 0 : image.pixel(x, y);
}

// A picture with transparency keeps it: its alpha goes in as a soft mask (PDF 1.4), so a blue
// rectangle below shows through the transparent half and blends with the half-transparent red.
// A PDF whose header is out before the first such picture names the version in its catalog.
TEST(PdfReaders, TransparentPictureShowsWhatLiesBelow)
{
  const std::string png = TranslucentPng();
  const std::string snapshot = PdfPage([&](TSnapshotBuilder& b) {
    ByteRecord(b, ndrPenStyle, psClear);
    Int32Record(b, ndrBrushColor, clBlue);
    Floats(b, ndrFillRect, {0.5, 0.5, 3.5, 2.5});
    b.E().Byte(ndrPrintImageRect);
    b.E().Int32(static_cast<int32_t>(png.size()));
    b.E().Raw(png);
    b.Str("PNG");
    for (double v : {1.0, 1.0, 3.0, 2.0})
      b.E().Single(v);
  });
  const std::string pdf = ExportPdf(snapshot, [](TRvRenderPDF& r) {
    r.OnDecodeImage = [](TObject*, TStream& stream, const AnsiString&, TBitmap& bitmap) {
      const std::string bytes = stream.ReadString(stream.Remaining());
      bitmap.SetImage(QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "PNG"));
    };
  });
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\r\n")) << pdf.substr(0, 10);
  EXPECT_NE(pdf.find("/SMask "), std::string::npos);

  AMPWISE_REQUIRE_TOOL("pdfimages");
  AMPWISE_REQUIRE_TOOL("pdftoppm");
  AMPWISE_REQUIRE_TOOL("mutool");
  const TPdfFile file(pdf);
  const std::string list = file.Run("pdfimages", "-list");
  EXPECT_TRUE(std::regex_search(list, std::regex("\\n +1 +\\d+ +image +16 +8 +(rgb +3|gray +1) +8 +image "))) << list;
  EXPECT_TRUE(std::regex_search(list, std::regex("\\n +1 +\\d+ +smask +16 +8 +gray +1 +8 +image "))) << list;
  const std::string base = file.Path().substr(0, file.Path().size() - 4);
  std::string output;
  ASSERT_EQ(RunCommand("pdftoppm -r 72 -png -singlefile " + file.Path() + " " + base + "-poppler", output), 0) << output;
  ASSERT_EQ(RunCommand("mutool draw -q -r 72 -o " + base + "-mupdf.png " + file.Path() + " 1", output), 0) << output;
  for (const char* reader : {"poppler", "mupdf"}) {
    SCOPED_TRACE(reader);
    const std::string picture = base + "-" + reader + ".png";
    // At 72 pixels per inch the picture covers (72, 72) to (216, 144); its halves meet at x = 144.
    const QRgb through = PixelOf(picture, 108, 108), blended = PixelOf(picture, 180, 108);
    const QRgb outside = PixelOf(picture, 50, 50);
    std::filesystem::remove(picture);
    auto near = [](QRgb got, int r, int g, int b) {
      return std::abs(qRed(got) - r) <= 24 && std::abs(qGreen(got) - g) <= 24 && std::abs(qBlue(got) - b) <= 24;
    };
    EXPECT_TRUE(near(outside, 0, 0, 255)) << std::hex << outside;
    EXPECT_TRUE(near(through, 0, 0, 255)) << std::hex << through;
    EXPECT_TRUE(near(blended, 128, 0, 127)) << std::hex << blended;
  }

  // The header is out (the first 256 KB went out before the picture came): the catalog says 1.4.
  // The same picture made opaque on white saves the same BMP bytes, yet is a picture of its own.
  TPdfHarness h;
  for (int i = 0; i < 8000; ++i)
    h.Render.Rectangle(1, 1 + i / 8000.0, 2, 2);
  h.NewPage();
  TBitmap bitmap, onWhite;
  bitmap.SetImage(QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG"));
  onWhite.SetImage(OverWhite(bitmap.Image()));
  ASSERT_EQ(onWhite.SaveToBytes(), bitmap.SaveToBytes());
  h.Render.PrintBitmapRect(1, 1, 3, 2, onWhite);
  h.Render.PrintBitmapRect(1, 3, 3, 4, bitmap);
  const std::string late = h.Finish();
  EXPECT_TRUE(late.starts_with("%PDF-1.3\r\n"));
  EXPECT_NE(PdfObject(late, 1).find("/Version /1.4\r\n"), std::string::npos) << PdfObject(late, 1);
  EXPECT_NE(late.find("/Name /G2\r\n"), std::string::npos);
  EXPECT_NE(late.find("/SMask "), std::string::npos);
  EXPECT_EQ(late.find("/SMask "), late.rfind("/SMask "));
}

// Document information beyond ASCII reads back in every reader as it was meant: Windows-1252
// through PDFDocEncoding, UTF-16 where that has no code, a CR kept.
TEST(PdfReaders, DocumentInformationKeepsItsCharacters)
{
  AMPWISE_REQUIRE_TOOL("pdfinfo");
  TPdfHarness h;
  h.Render.DocInfo()->Title = "Preis \x80 12 \x96 M\xFCller";
  h.Render.DocInfo()->Author = "\x8Akoda (\x84quoted\x93)";
  h.Render.DocInfo()->Subject = "line\rtwo";
  h.Render.DocInfo()->KeyWords = "soft\xADhyphen \x88";  // no PDFDocEncoding code: UTF-16
  const std::string pdf = h.Finish();
  EXPECT_NE(pdf.find("/Subject (line\\rtwo)"), std::string::npos);
  EXPECT_NE(pdf.find("/Keywords <FEFF0073006F0066007400AD00680079007000680065006E002002C6>"), std::string::npos);
  const TPdfFile file(pdf);
  const std::string info = file.Run("pdfinfo", "-enc UTF-8");
  for (const char* line : {"Title: +Preis \xE2\x82\xAC 12 \xE2\x80\x93 M\xC3\xBCller\n",
                           "Author: +\xC5\xA0koda \\(\xE2\x80\x9Equoted\xE2\x80\x9C\\)\n",
                           "Keywords: +soft\xC2\xADhyphen \xCB\x86\n"})
    EXPECT_TRUE(std::regex_search(info, std::regex(line))) << line << info;
}

// Each character of a page as the second parser places it: "c x y size colour".
std::vector<std::string> Characters(const TPdfFile& file)
{
  const std::string xml = file.Run("mutool", "draw -F stext -o -");
  std::vector<std::string> chars;
  std::string font, colour;
  const std::regex element("<(font) name=\"[^\"]*\" size=\"([^\"]*)\"|<char [^>]*x=\"([^\"]*)\" y=\"([^\"]*)\" "
                           "color=\"([^\"]*)\" c=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched)
      font = m[2].str();
    else
      chars.push_back(m[6].str() + " " + m[3].str() + " " + m[4].str() + " " + font + " " + m[5].str());
  }
  return chars;
}

TEST(PdfReaders, CharacterPlacementSizeAndColour)
{
  AMPWISE_REQUIRE_TOOL("mutool");
  TPdfHarness h;
  h.Render.LeftText("A(B)", 1, 2);
  h.Conv.Font().SetColor(0x0000FF);
  h.Font("Courier New", 12);
  h.Render.LeftText("C", 1, 3);
  h.Font("Arial", 10, 0, 90);
  h.Render.LeftText("U", 5, 5);
  const TPdfFile file(h.Finish());
  const std::vector<std::string> chars = Characters(file);
  ASSERT_EQ(chars.size(), 6u) << ::testing::PrintToString(chars);
  EXPECT_EQ(chars[0], "A 72 144 10 #000000");
  EXPECT_EQ(chars[1].substr(0, 9), "( 78.67 1");  // after the width of "A" (0.667 em)
  EXPECT_EQ(chars[4], "C 72 216 12 #ff0000");
  // Rotated a quarter turn: the origin is the point itself.
  EXPECT_EQ(chars[5], "U 360 360 10 #ff0000");
}

// Half-point sizes keep their half; superscript and subscript are smaller, as the reader measured
// them, and raised or lowered, so the next text does not touch them.
TEST(PdfReaders, HalfPointAndScriptSizes)
{
  AMPWISE_REQUIRE_TOOL("mutool");
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) {
    PdfFont(b, "Arial", 10.5);
    b.Left("x", 1, 2);
    ByteRecord(b, ndrFontSuperscript, 1);
    b.Left("2", 2, 2);
    ByteRecord(b, ndrFontSuperscript, 0);
    ByteRecord(b, ndrFontSubscript, 1);
    b.Left("i", 3, 2);
    ByteRecord(b, ndrFontSubscript, 0);
    b.Left("y", 4, 2);
  });
  const std::string pdf = ExportPdf(snapshot);
  const std::string drawing = PdfDrawing(pdf);
  EXPECT_NE(drawing.find("/F1 10.5 Tf\r\n72.0000 648.0000 Td\r\n(x) Tj"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find("/F1 6.3 Tf\r\n3.5000 Ts\r\n144.0000 648.0000 Td\r\n(2) Tj\r\n0 Ts\r\n"), std::string::npos)
    << drawing;
  const std::vector<std::string> chars = Characters(TPdfFile(pdf));
  ASSERT_EQ(chars.size(), 4u) << ::testing::PrintToString(chars);
  EXPECT_EQ(chars[0], "x 72 144 10.5 #000000");
  EXPECT_EQ(chars[1], "2 144 140.5 6.3 #000000");
  EXPECT_TRUE(chars[2].starts_with("i 216 146.09") || chars[2].starts_with("i 216 146.1 ")) << chars[2];
  EXPECT_EQ(chars[3], "y 288 144 10.5 #000000");
}

// The canvas renderer drawing a snapshot into a white Letter page picture at `dpi` pixels per inch.
class TPagePicture : public TRvRenderCanvas {
public:
  explicit TPagePicture(int dpi) : TRvRenderCanvas(nullptr), FDpi(dpi), FImage(dpi * 17 / 2, dpi * 11, QImage::Format_RGB32)
  {
    FImage.fill(Qt::white);
    FCanvas.SetDevice(&FImage);
  }
  ~TPagePicture() override { FCanvas.SetDevice(nullptr); }
  TCanvas* GetCanvas() override { return &FCanvas; }
  double GetXDPI() override { return FDpi; }
  double GetYDPI() override { return FDpi; }
  // Plays the stream and saves the page as a greyscale PGM.
  void Save(const std::string& snapshot, const std::string& path)
  {
    TMemoryStream in;
    in.WriteBuffer(snapshot.data(), static_cast<int64_t>(snapshot.size()));
    in.SetPosition(0);
    RenderStream(&in);
    FCanvas.Release();
    ASSERT_TRUE(FImage.convertToFormat(QImage::Format_Grayscale8).save(QString::fromStdString(path), "PGM"));
  }

private:
  int FDpi;
  QImage FImage;
  TCanvas FCanvas;
};

// The PDF's page 1 as poppler and as MuPDF draw it, each compared with the canvas renderer's
// picture of the same snapshot (the printer's drawing code) by ink_compare.py.
void ComparePictures(const std::string& snapshot, const std::string& mode, const std::string& shifts = "", int dpi = 96,
                     const std::function<void(TRvRenderPDF&)>& setup = {})
{
  AMPWISE_REQUIRE_TOOL("pdftoppm");
  AMPWISE_REQUIRE_TOOL("mutool");
  const TPdfFile file(ExportPdf(snapshot, setup));
  const std::string base = file.Path().substr(0, file.Path().size() - 4);
  std::string output;
  ASSERT_EQ(RunCommand("pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile " + file.Path() + " " + base + "-poppler", output), 0)
    << output;
  ASSERT_EQ(RunCommand("mutool draw -q -r " + std::to_string(dpi) + " -c gray -o " + base + "-mupdf.pgm " + file.Path() + " 1", output), 0)
    << output;
  TPagePicture picture(dpi);
  picture.Save(snapshot, base + "-canvas.pgm");
  for (const char* reader : {"poppler", "mupdf"}) {
    SCOPED_TRACE(reader);
    const int status = RunCommand("python3 " AMPWISE_SOURCE_DIR "/tests/tools/ink_compare.py " + mode + " " + base +
                                    "-" + reader + ".pgm " + base + "-canvas.pgm " + shifts,
                                  output);
    EXPECT_EQ(status, 0) << output;
    std::filesystem::remove(base + "-" + reader + ".pgm");
  }
  std::filesystem::remove(base + "-canvas.pgm");
}

TEST(PdfReaders, ShapesLookAsOnTheCanvas)
{
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) {
    Int32Record(b, ndrBrushColor, 0x404040);
    Floats(b, ndrPenWidth, {1 / 96.0});
    Floats(b, ndrMoveTo, {1, 1});
    Floats(b, ndrLineTo, {3, 1.5});
    Floats(b, ndrRectangle, {1, 2, 2, 3});
    Floats(b, ndrPenWidth, {2 / 96.0});
    Int32Record(b, ndrBrushColor, clWhite);
    Floats(b, ndrRectangle, {3, 2, 4, 3});
    Floats(b, ndrEllipse, {5, 2, 6, 3});
    Floats(b, ndrRoundRect, {1, 4, 2, 5, 0.3, 0.3});
    Floats(b, ndrArc, {3, 4, 4, 5, 4, 4.5, 3.5, 4});
    Int32Record(b, ndrBrushColor, 0x202020);
    Floats(b, ndrChord, {5, 4, 6, 5, 6, 4.5, 3.5, 4});
    Floats(b, ndrPie, {1, 6, 2, 7, 2, 6.5, 1.5, 6});
    b.E().Byte(ndrPolygon);
    b.E().Int16(2);
    for (double v : {3.0, 7.0, 4.0, 7.0, 3.5, 6.0})
      b.E().Single(v);
    ByteRecord(b, ndrPenStyle, psClear);
    Floats(b, ndrFillRect, {5, 6, 6, 7});
    b.E().Byte(ndrPrintBitmapRect);
    TBitmap bitmap;
    bitmap.SetSize(20, 20);
    bitmap.Canvas().Brush().SetColor(clBlack);
    bitmap.Canvas().FillRect(TRect{0, 0, 10, 20});
    bitmap.Canvas().Release();
    PdfGraphic(b, gkBitmap, bitmap.SaveToBytes());
    for (double v : {1.0, 8.0, 3.0, 10.0})
      b.E().Single(v);
  });
  ComparePictures(snapshot, "shapes");
}

// Arcs, chords and pies in boxes wider or taller than square follow the box's ellipse, as the printer
// draws them.
TEST(PdfReaders, ArcsInOblongBoxesLookAsOnTheCanvas)
{
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) {
    Int32Record(b, ndrBrushColor, 0x404040);
    Floats(b, ndrPenWidth, {2 / 96.0});
    Floats(b, ndrArc, {1, 1, 4, 2, 4, 1.5, 1, 1.5});
    Floats(b, ndrArc, {5, 1, 6, 4, 5.5, 4, 5.5, 1});
    Floats(b, ndrChord, {1, 3, 4, 4, 4, 3, 1, 4});
    Floats(b, ndrPie, {1, 5, 4, 6, 4, 5.5, 2.5, 6});
    Floats(b, ndrPie, {5, 5, 6, 8, 6, 5, 5, 6.5});
  });
  ComparePictures(snapshot, "shapes");
}

// Every text kind at its place: left, right and centred texts, underlined and struck-out ones and
// a clipped text in a box start and end where the printer draws them (no line is shifted).
TEST(PdfReaders, TextLinesLookAsOnTheCanvas)
{
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) {
    PdfFont(b, "Arial", 12);
    b.Left("Arial line of text 123", 1, 1);
    PdfFont(b, "Times New Roman", 18);
    b.Left("Times New Roman, larger", 1, 2);
    PdfFont(b, "Courier New", 10);
    b.Left("Courier New text", 2, 3);
    PdfFont(b, "Arial", 36);
    b.Left("Wall", 0.05, 4.5);
    PdfFont(b, "Arial", 10);
    b.Text(ndrRightText, "Right 12", 7.5, 5.5);
    b.Text(ndrCenterText, "Centre", 4.25, 6);
    ByteRecord(b, ndrFontUnderline, 1);
    b.Left("Underlying gap", 1, 6.5);  // descenders join the rule to its text
    ByteRecord(b, ndrFontUnderline, 0);
    ByteRecord(b, ndrFontStrikeOut, 1);
    b.Left("Struck out", 3, 7);
    ByteRecord(b, ndrFontStrikeOut, 0);
    PdfFont(b, "Courier New", 12);
    ByteRecord(b, ndrPenStyle, psClear);
    ByteRecord(b, ndrBrushStyle, bsClear);
    b.E().Byte(ndrTextRect);
    for (double v : {1.0, 8.0, 2.5, 8.5})
      b.E().Single(v);
    b.E().Single(1);
    b.E().Single(8.3);
    b.Str("MMMMMMMMMMMMMMMMMMMMMMMM");  // runs past the box
  });
  // At 144 pixels per inch the canvas's whole-pixel advances stay within the comparison's limits.
  ComparePictures(snapshot, "lines", "0 0 0 0 0 0 0 0 0", 144);
}
// Japanese and Korean lines, and lines mixing Latin with them, come back whole from every reader:
// the installed face is embedded as a CID font (also for a face name that is not installed, whose
// text the font service draws with an installed face of the charset), its glyphs advance by the
// face's own widths (a full-width glyph 1 em), and Ghostscript keeps every line.
TEST(PdfReaders, JapaneseAndKoreanLinesKeepTheirGlyphsAndWidths)
{
  for (const char* face : {"IPAGothic", "NanumGothic"})
    if (FontService().ResolveFace({face})->FamilyName() != face && !InCI())
      GTEST_SKIP() << "fonts-ipafont-gothic or fonts-nanum is not installed";
  AMPWISE_REQUIRE_TOOL("pdftotext");
  AMPWISE_REQUIRE_TOOL("pdffonts");
  AMPWISE_REQUIRE_TOOL("gs");
  struct Line {
    const char* face;
    int charset;
    const char* bytes;  // in the charset's code page
    const char* utf8;
  };
  const Line lines[] = {
    {"IPAGothic", SHIFTJIS_CHARSET, "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88"},
    {"NanumGothic", HANGEUL_CHARSET, "\xC7\xD1\xB1\xB9\xBE\xEE\xC5\xD8\xBD\xBA\xC6\xAE",
     "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8"},
    // Latin and Japanese in one text, in a face name that is not installed.
    {"MS Gothic", SHIFTJIS_CHARSET, "Sum\x8D\x87\x8C\x76", "Sum\xE5\x90\x88\xE8\xA8\x88"},
    {"Gulim", HANGEUL_CHARSET, "No\xC7\xD1\xB1\xB9", "No\xED\x95\x9C\xEA\xB5\xAD"},
  };
  const std::string snapshot = PdfPage([&](TSnapshotBuilder& b) {
    double y = 1.5;
    for (const Line& line : lines) {
      ByteRecord(b, ndrFontCharset, ANSI_CHARSET);
      PdfFont(b, "Arial", 20);
      b.Left("Line", 1, y);  // a Latin text before it on the same line
      ByteRecord(b, ndrFontCharset, line.charset);
      PdfFont(b, line.face, 20);
      b.Left(line.bytes, 2.5, y);
      y += 1;
    }
  });
  const std::string pdf = ExportPdf(snapshot);
  const TPdfFile file(pdf);

  const std::string text = file.Run("pdftotext", "-layout -enc UTF-8", "-");
  const std::string bbox = file.Run("pdftotext", "-bbox -enc UTF-8", "-");
  std::string gsText;
  EXPECT_EQ(RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " + file.Path(), gsText), 0)
    << gsText;
  for (const Line& line : lines) {
    SCOPED_TRACE(line.face);
    EXPECT_TRUE(std::regex_search(text, std::regex(std::string("Line +") + line.utf8 + "\n"))) << text;
    EXPECT_NE(gsText.find(line.utf8), std::string::npos) << gsText;
    // The text's width as the readers place it is the width the report was laid out with.
    std::smatch m;
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">" +
                          std::string(line.utf8) + "</word>");
    ASSERT_TRUE(std::regex_search(bbox, m, word)) << bbox;
    const TSizedFont& face = *FontService().Font({line.face, false, false, line.charset}, 1000);
    EXPECT_NEAR(std::stod(m[1].str()), 180, 0.1);
    EXPECT_NEAR(std::stod(m[2].str()) - std::stod(m[1].str()), face.TextWidth(line.bytes) / 1000.0 * 20, 0.2);
  }
  // Full-width glyphs of the Japanese face advance by 1 em: seven of them at 20 pt take 140 pt.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(bbox, m, std::regex("xMin=\"180.000000\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">" +
                                                    std::string(lines[0].utf8))));
  EXPECT_NEAR(std::stod(m[1].str()), 320, 0.1);

  const std::string fonts = file.Run("pdffonts", "");
  for (const char* name : {"IPAGothic", "NanumGothic", "MSGothic", "Gulim"}) {
    EXPECT_TRUE(PdfFontEmbedded(fonts, name)) << name << "\n" << fonts;
    EXPECT_TRUE(std::regex_search(fonts, std::regex(std::string("[A-Z]{6}\\+") + name + " +CID TrueType ")))
      << name << "\n" << fonts;
  }
  // Subsets: the faces are several megabytes each.
  EXPECT_LT(pdf.size(), 100u * 1024);
  // The embedded glyphs are those the printer draws.
  ComparePictures(snapshot, "shapes");
}

// Symbol and ZapfDingbats text shows the symbols the printer draws (the reader's own faces of those
// names), also with embedding on: nothing of ours is embedded under their names.
TEST(PdfReaders, SymbolFontsShowTheirSymbols)
{
  if (FontService().ResolveFace({"Symbol"})->FamilyName() != "Standard Symbols PS" && !InCI())
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) {
    PdfFont(b, "Symbol", 28);
    b.Left("abgd", 1, 1.5);
    b.Left("\xA5\xC5\xD6", 4, 1.5);
    PdfFont(b, "ZapfDingbats", 28);
    b.Left("3n4", 1, 3);
  });
  for (bool embed : {false, true}) {
    SCOPED_TRACE(embed);
    ComparePictures(snapshot, "shapes", "", 96, [&](TRvRenderPDF& r) { r.EmbedFonts = embed; });
  }
}

// An embedded font program cut down to the glyphs used draws them as the whole face does.
TEST(PdfReaders, EmbeddedSubsetDrawsAsTheCanvas)
{
  const std::string snapshot = PdfPage([](TSnapshotBuilder& b) {
    // Short words: the canvas rounds each advance to its pixels, which adds up along a line.
    PdfFont(b, "Liberation Sans", 28);
    b.Left("Subset", 1, 1.5);
    b.Left("0123", 4, 1.5);
    b.Left("\xC4\xD6@", 1, 2.5);
    PdfFont(b, "Liberation Serif", 28);
    ByteRecord(b, ndrFontItalic, 1);
    b.Left("fi fl", 1, 3.5);
    b.Left("\xE9\x80", 4, 3.5);
  });
  ComparePictures(snapshot, "shapes", "", 96, [](TRvRenderPDF& r) { r.EmbedFonts = true; });
}

// A snapshot with every record the writer makes (pies, chords and arcs among them) draws in poppler
// without a complaint; the other readers see it in ExportPdf.
TEST(PdfReaders, EveryWriterRecordDrawsWithoutComplaint)
{
  AMPWISE_REQUIRE_TOOL("pdftoppm");
  std::ifstream in(AMPWISE_SOURCE_DIR "/fuzz/corpus/RPConverter/writer_every_record.ndr", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string snapshot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TPdfFile file(ExportPdf(snapshot));
  const std::string root = file.Path() + "-page";
  EXPECT_EQ(file.Run("pdftoppm", "-r 36 -gray -singlefile", root), "");
  std::filesystem::remove(root + ".pgm");
}

}  // namespace
}  // namespace ampwise::test
