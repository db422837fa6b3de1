// Snapshot streams played into the PDF exporter: one stream per shape, hatch, picture kind and text
// kind, and the damaged ones (a page of no size, a NaN coordinate, an empty bitmap, a huge stretched
// picture). Every export must pass the structure check and the readers. With AMPWISE_PDF_SEEDS set
// to a folder, the streams are also written there as the fuzz target's seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "RpRenderPDFFixtures.h"

namespace ampwise::test {
namespace {

// Builds a set of named snapshot streams in memory, plays each through the exporter and checks the
// resulting PDFs. Seeds makes the streams, mostly through a local helper that wraps a drawing
// callback in a page, and the test exports them one by one in that order. General checks run on
// each PDF inside the loop. The PDFs are also kept by stream name, because the checks after the
// loop look up particular ones.
std::string Bmp(int width, int height)
{
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  // The top left quarter is painted so that the picture is not one plain colour: 5 by 9 gets a 2
  // by 4 blue corner. A side of 0 or 1 would halve to nothing, so such a bitmap is saved
  // unpainted.
  if (width > 1 && height > 1) {
    bitmap.Canvas().Brush().SetColor(clBlue);
    bitmap.Canvas().FillRect(TRect{0, 0, width / 2, height / 2});
    bitmap.Canvas().Release();
  }
  return bitmap.SaveToBytes();
}

void Rect4(TSnapshotBuilder& b, uint8_t code, double x1, double y1, double x2, double y2) { Floats(b, code, {x1, y1, x2, y2}); }

// The name is both the key of the exported PDF and the stem of the seed file, so it must be
// unique. Only the pointer is kept, which is why names are string literals.
struct Seed {
  const char* name;
  std::string bytes;
};

std::vector<Seed> Seeds()
{
  std::vector<Seed> seeds;
  auto page = [&](const char* name, const std::function<void(TSnapshotBuilder&)>& draw) {
    seeds.push_back({name, PdfPage(draw)});
  };
  page("shapes", [](TSnapshotBuilder& b) {
    Floats(b, ndrMoveTo, {1, 1});
    Floats(b, ndrLineTo, {2, 1});
    Rect4(b, ndrRectangle, 1, 1.5, 2, 2);
    Rect4(b, ndrEllipse, 3, 1, 4, 2);
    Floats(b, ndrRoundRect, {5, 1, 6, 2, 0.3, 0.3});
    Floats(b, ndrArc, {1, 3, 2, 4, 2, 3.5, 1.5, 3});
    Floats(b, ndrChord, {3, 3, 4, 4, 4, 3.5, 3.5, 3});
    Floats(b, ndrPie, {5, 3, 6, 4, 6, 3.5, 3.5, 4});
    Rect4(b, ndrFillRect, 1, 5, 2, 6);
    b.E().Byte(ndrPolygon);
    // The count is the index of the last point, not the number of points: 2 stands before three x,
    // y pairs here, and 4 before five pairs in the polyline.
    b.E().Int16(2);
    for (double v : {3.0, 5.0, 4.0, 5.0, 3.5, 6.0})
      b.E().Single(v);
    b.E().Byte(ndrPolyline);
    b.E().Int16(4);
    for (double v : {5.0, 5.0, 6.0, 5.0, 6.0, 6.0, 5.0, 6.0, 5.0, 5.5})
      b.E().Single(v);
  });
  page("pens_and_frames", [](TSnapshotBuilder& b) {
    for (uint8_t style = psSolid; style <= psInsideFrame; ++style) {
      ByteRecord(b, ndrPenStyle, style);
      Floats(b, ndrPenWidth, {style / 72.0});
      ByteRecord(b, ndrSetFrameMode, static_cast<uint8_t>(style % 3));
      // One row per style, with a gap between rows: style 3 spans 4 to 4.8.
      Rect4(b, ndrEllipse, 1, 1 + style, 3, 1.8 + style);
    }
  });
  page("hatches", [](TSnapshotBuilder& b) {
    for (uint8_t style = bsSolid; style <= bsDiagCross; ++style) {
      ByteRecord(b, ndrBrushStyle, style);
      // Adding one keeps a style of 0 from turning the colour black; style 2 gives 0x306090.
      Int32Record(b, ndrBrushColor, 0x102030 * (style + 1));
      Rect4(b, ndrRectangle, 1, 1 + style, 3, 1.8 + style);
    }
  });
  page("pictures", [](TSnapshotBuilder& b) {
    b.E().Byte(ndrPrintBitmapRect);
    PdfGraphic(b, gkBitmap, Bmp(8, 6));
    // The comma operator runs left to right, so the numbers enter the stream as written. They
    // follow the graphic, and ndrDraw below takes two instead of four.
    b.E().Single(1), b.E().Single(1), b.E().Single(2), b.E().Single(2);
    b.E().Byte(ndrPrintBitmap);
    PdfGraphic(b, gkBitmap, Bmp(5, 9));
    b.E().Single(3), b.E().Single(1), b.E().Single(1), b.E().Single(2);
    b.E().Byte(ndrStretchDraw);
    PdfGraphic(b, gkBitmap, Bmp(4, 4));
    b.E().Single(1), b.E().Single(3), b.E().Single(2), b.E().Single(3.5);
    b.E().Byte(ndrDraw);
    PdfGraphic(b, gkBitmap, Bmp(16, 16));
    b.E().Single(4), b.E().Single(4);
  });
  page("texts", [](TSnapshotBuilder& b) {
    // The brackets here and the backslash that ends the right-aligned text must both be escaped in
    // a PDF string.
    b.Left("left (text)", 1, 1);
    b.Text(ndrCenterText, "centre", 4.25, 1.5);
    b.Text(ndrRightText, "right\\", 7.5, 2);
    ByteRecord(b, ndrFontUnderline, 1);
    ByteRecord(b, ndrFontStrikeOut, 1);
    b.Left("underlined", 1, 3);
    // Font settings stay in force for later texts, so each is switched back before the next case.
    ByteRecord(b, ndrFontUnderline, 0);
    ByteRecord(b, ndrFontStrikeOut, 0);
    b.E().Byte(ndrFontRotation);
    b.E().Int16(45);
    b.Left("rotated", 2, 5);
    b.E().Byte(ndrFontRotation);
    b.E().Int16(0);
    b.E().Byte(ndrBlockText);
    b.E().Single(6);
    b.Str("block text of words");
    b.E().Single(1);
    b.E().Single(4);
    // A single word has no gaps between words to widen, so the exporter spaces its letters
    // instead.
    b.E().Byte(ndrBlockText);
    b.E().Single(6.5);
    b.Str("word");
    b.E().Single(1);
    b.E().Single(4);
    b.E().Byte(ndrTextRect);
    for (double v : {1.0, 7.0, 2.0, 7.3, 1.0, 7.2})
      b.E().Single(v);
    b.Str("clipped text");
    Rect4(b, ndrRectangle, 1, 8, 2, 9);
    PdfFont(b, "Courier New", 12);
    ByteRecord(b, ndrFontBold, 1);
    b.Left("courier", 1, 9.5);
    PdfFont(b, "Odd(Name)#1", 9);
    b.Left("odd", 4, 9.5);
  });
  page("shift_jis", [](TSnapshotBuilder& b) {
    ByteRecord(b, ndrFontCharset, SHIFTJIS_CHARSET);
    PdfFont(b, "MS Mincho", 10);
    // Plain letters are enough: the charset, not the text, calls for the Type0 font checked at the
    // end.
    b.Left("abc", 1, 1);
  });
  page("nan_coordinate", [](TSnapshotBuilder& b) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Rect4(b, ndrRectangle, nan, 1, 2, 2);
    Floats(b, ndrLineTo, {nan, 1});
    b.Left("nan", nan, 1);
    // The one sound rectangle, which must survive the damaged records before it.
    Rect4(b, ndrRectangle, 1, 1, 2, 2);
  });
  page("empty_bitmap", [](TSnapshotBuilder& b) {
    b.E().Byte(ndrPrintBitmapRect);
    PdfGraphic(b, gkBitmap, Bmp(0, 0));
    b.E().Single(1), b.E().Single(1), b.E().Single(2), b.E().Single(2);
    b.Left("after", 1, 3);
  });
  page("huge_stretch", [](TSnapshotBuilder& b) {
    b.E().Byte(ndrStretchDraw);
    PdfGraphic(b, gkBitmap, Bmp(2, 2));
    b.E().Single(0), b.E().Single(0), b.E().Single(300), b.E().Single(200);
  });
  {
    // A page whose header gives it no size.
    TSnapshotBuilder b;
    // The header is written field by field because this page needs zeros in it.
    b.FileHeader(1);
    b.E().Byte(ndrPageHeader);
    b.E().Int32(0);
    b.E().Int32(0);
    b.Count(1);
    b.E().Single(0);
    b.E().Single(0);
    b.Left("no size", 1, 1);
    b.EndPage();
    seeds.push_back({"zero_size_page", b.Bytes()});
  }
  seeds.push_back({"five_pages", PagedStream(5)});
  return seeds;
}

TEST(PdfSnapshot, EveryKindOfRecordGivesAValidFile)
{
  const char* seedDir = std::getenv("AMPWISE_PDF_SEEDS");
  std::map<std::string, std::string> pdfs;
  for (const Seed& seed : Seeds()) {
    SCOPED_TRACE(seed.name);
    const std::string pdf = ExportPdf(seed.bytes);
    EXPECT_EQ(PathOperatorProblem(PdfContent(pdf)), "");
    EXPECT_EQ(pdf.find("NAN"), std::string::npos);
    pdfs[seed.name] = pdf;
    // The folder must already exist, since ofstream does not create it and reports nothing here.
    // Binary mode keeps the bytes unchanged.
    if (seedDir)
      std::ofstream(std::filesystem::path(seedDir) / (std::string(seed.name) + ".ndr"), std::ios::binary) << seed.bytes;
  }
  // The damaged ones are mended.
  EXPECT_NE(PdfObject(pdfs["zero_size_page"], 4).find("/MediaBox [0 0 612.0000 792.0000]"), std::string::npos);
  // Equal first and last positions mean no more than one rectangle was drawn, so the NaN one added
  // none.
  EXPECT_EQ(PdfDrawing(pdfs["nan_coordinate"]).find("re"), PdfDrawing(pdfs["nan_coordinate"]).rfind("re"));
  EXPECT_EQ(pdfs["empty_bitmap"].find("/XObject"), std::string::npos);
  // Finding the later text shows that playback went on past the empty picture.
  EXPECT_NE(PdfContent(pdfs["empty_bitmap"]).find("(after) Tj"), std::string::npos);
  const std::string& pictures = pdfs["pictures"];
  EXPECT_NE(pictures.find("/Name /G4"), std::string::npos);
  EXPECT_NE(pdfs["shift_jis"].find("/Subtype /Type0"), std::string::npos);
}

}  // namespace
}  // namespace ampwise::test
