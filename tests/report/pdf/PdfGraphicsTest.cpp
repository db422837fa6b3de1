// The PDF exporter's graphics: the written-state cache, shapes and their paths, arcs, hatch patterns
// and pictures, with the moves that wait for their path and the operations a damaged snapshot drops.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>

#include <QByteArray>
#include <QImage>

#include "RpRenderPDFFixtures.h"
#include "platform/graphics/JpegCodec.h"

namespace ampwise::test {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

int Count(const std::string& text, const std::string& needle)
{
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

TEST(PdfGraphics, RectanglePaintByPenAndBrush)
{
  struct Case {
    TPenStyle pen;
    TBrushStyle brush;
    const char* drawing;
  };
  const Case cases[] = {
    {psSolid, bsSolid, "[] 0 d\r\n0 0 0 RG\r\n1 1 1 rg\r\n0.0000 w 72.0000 720.0000 72.0000 -36.0000 re b\r\n"},
    {psSolid, bsClear, "[] 0 d\r\n0 0 0 RG\r\n1 1 1 rg\r\n0.0000 w 72.0000 720.0000 72.0000 -36.0000 re S\r\n"},
    {psClear, bsSolid, "[] 0 d\r\n0 0 0 RG\r\n1 1 1 rg\r\n0.0000 w 72.0000 720.0000 72.0000 -36.0000 re f\r\n"},
    {psClear, bsClear, ""},
  };
  for (const Case& c : cases) {
    TPdfHarness h;
    h.Conv.Pen().SetStyle(c.pen);
    h.Conv.Brush().SetStyle(c.brush);
    h.Render.Rectangle(1, 1, 2, 1.5);
    EXPECT_EQ(PdfDrawing(h.Finish()), c.drawing) << c.pen << " " << c.brush;
  }
}

TEST(PdfGraphics, StateIsWrittenOncePerPage)
{
  TPdfHarness h;
  h.Render.Rectangle(1, 1, 2, 2);
  h.Render.Rectangle(3, 3, 4, 4);
  h.NewPage();
  h.Render.Rectangle(1, 1, 2, 2);
  h.Conv.Pen().SetStyle(psDash);
  h.Conv.Pen().SetColor(0x808080);
  h.Render.PenWidth = 1 / 72.0;
  h.Render.Rectangle(1, 1, 2, 2);
  const std::string pdf = h.Finish();
  EXPECT_EQ(Count(PdfContent(pdf, 1), "RG"), 1);
  EXPECT_EQ(Count(PdfContent(pdf, 1), " w "), 1);
  const std::string second = PdfContent(pdf, 2);
  EXPECT_EQ(second.substr(second.find("re b") + 6),
            "[13 6] 0 d\r\n0.502 0.502 0.502 RG\r\n1.0000 w 72.0000 720.0000 72.0000 -72.0000 re b\r\n");
}

TEST(PdfGraphics, HatchBrushesBecomePatterns)
{
  TPdfHarness h;
  h.Conv.Brush().SetStyle(bsCross);
  h.Conv.Brush().SetColor(0x0000FF);
  h.Render.Rectangle(1, 1, 2, 2);
  h.Render.Rectangle(2, 2, 3, 3);  // the same pattern
  h.Conv.Brush().SetStyle(bsSolid);
  h.Render.Rectangle(3, 3, 4, 4);
  h.Conv.Brush().SetStyle(bsDiagCross);
  h.Render.Rectangle(4, 4, 5, 5);
  const std::string pdf = h.Finish();
  const std::string drawing = PdfDrawing(pdf);
  EXPECT_EQ(drawing,
            "[] 0 d\r\n0 0 0 RG\r\n1 0 0 rg\r\n/Pattern cs\r\n/P1 scn\r\n0.0000 w 72.0000 720.0000 72.0000 -72.0000 re b\r\n"
            "144.0000 648.0000 72.0000 -72.0000 re b\r\n"
            "/DeviceRGB cs\r\n0 0 0 RG\r\n1 0 0 rg\r\n216.0000 576.0000 72.0000 -72.0000 re b\r\n"
            "/Pattern cs\r\n/P2 scn\r\n288.0000 504.0000 72.0000 -72.0000 re b\r\n");
  EXPECT_NE(PdfObject(pdf, 4).find("/Pattern <<\r\n/P1 7 0 R \r\n/P2 9 0 R \r\n>>\r\n"), std::string::npos);
  const std::string cross = "q\r\n1 0 0 RG\r\n1 i\r\n0 0 8 8 re\r\nW n\r\n1 J 0 j 0.5 w 10 M []0 d\r\n"
                            "0 4 m\r\n8 4 l\r\n4 0 m\r\n4 8 l\r\nS Q";
  EXPECT_EQ(PdfObject(pdf, 7), "7 0 obj\r\n<<\r\n/Type /Pattern\r\n/PatternType 1\r\n/PaintType 1\r\n/TilingType 1\r\n"
                               "/BBox [0 0 8 8]\r\n/XStep 8\r\n/YStep 8\r\n/Resources 8 0 R\r\n/Length " +
                                 std::to_string(cross.size()) + "\r\n>>\r\nstream\r\n" + cross +
                                 "\r\nendstream\r\nendobj\r\n\r\n");
  EXPECT_EQ(PdfObject(pdf, 8), "8 0 obj\r\n<<\r\n>>\r\nendobj\r\n\r\n");
}

TEST(PdfGraphics, ArcCurvesBySweep)
{
  struct Case {
    double endX, endY;  // the end point on a circle of radius 1 about (2, 2); the start is (3, 2)
    int curves;
  };
  // (3, 2) lies at 360 degrees; the sweep runs counter-clockwise to the end's angle. An end at the
  // start's angle is the whole circle, as the printer draws it.
  const Case cases[] = {{3, 2, 4}, {2, 1, 1}, {1, 2, 2}, {2, 3, 3}, {2.7071, 2.7071, 4}, {3, 2.0001, 4}};
  for (const Case& c : cases) {
    TPdfHarness h;
    h.Render.Arc(1, 1, 3, 3, 3, 2, c.endX, c.endY);
    const std::string drawing = PdfDrawing(h.Finish());
    EXPECT_NE(drawing.find("% arc code\r\n"), std::string::npos);
    EXPECT_EQ(Count(drawing, " c\r\n"), c.curves) << c.endX << "," << c.endY << "\n" << drawing;
    EXPECT_TRUE(drawing.ends_with("S\r\n"));
    EXPECT_EQ(PathOperatorProblem(drawing), "");
  }
  // A quarter from the top (90 degrees) to the left (180): one curve from (2, 1) to (1, 2).
  TPdfHarness h;
  h.Render.Arc(1, 1, 3, 3, 2, 0.5, 0, 2);
  const std::string drawing = PdfDrawing(h.Finish());
  EXPECT_NE(drawing.find("144.0000 720.0000 m\r\n"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find(" 72.0000 648.0000 c\r\nS\r\n"), std::string::npos) << drawing;
}

// In a box that is not square the arc follows the box's ellipse: it stays inside the box and ends
// where the rays through the start and end points meet the ellipse.
TEST(PdfGraphics, ArcsInAnOblongBoxFollowItsEllipse)
{
  struct Point {
    double X, Y;
  };
  struct Case {
    double x1, y1, x2, y2, x3, y3, x4, y4;
    Point Start, End;  // on the ellipse
  };
  const Case cases[] = {
      {1, 1, 3, 2, 3, 1.5, 1, 1.5, {3, 1.5}, {1, 1.5}},  // wide box, upper half
      {1, 1, 2, 3, 1.5, 3, 1.5, 1, {1.5, 3}, {1.5, 1}},  // tall box, right half
      // Corner to corner: the rays meet the ellipse at 45 and 225 degrees of its parameter.
      {1, 1, 3, 2, 3, 1, 1, 2, {2 + std::sqrt(0.5), 1.5 - std::sqrt(0.125)}, {2 - std::sqrt(0.5), 1.5 + std::sqrt(0.125)}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    TPdfHarness h;
    h.Render.Arc(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4);
    const std::string drawing = PdfDrawing(h.Finish());
    EXPECT_EQ(PathOperatorProblem(drawing), "");
    // The path: its move, then the control and end points of each curve, in inches from the top left.
    std::vector<Point> points;
    std::vector<double> numbers;
    const size_t from = drawing.find("% arc code\r\n");
    ASSERT_NE(from, std::string::npos) << drawing;
    std::istringstream words(drawing.substr(from + 12));
    for (std::string word; words >> word;) {
      if (word == "m" || word == "c") {
        for (size_t k = 0; k + 1 < numbers.size(); k += 2)
          points.push_back({numbers[k] / 72, 11 - numbers[k + 1] / 72});
      }
      if (word.find_first_not_of("-.0123456789") == std::string::npos)
        numbers.push_back(std::stod(word));
      else
        numbers.clear();
    }
    ASSERT_EQ(points.size() % 3, 1u) << drawing;
    ASSERT_GE(points.size(), 4u) << drawing;
    // The curves stay in the box (within the Bezier approximation's error).
    for (size_t k = 0; k + 3 < points.size(); k += 3) {
      for (double t = 0; t <= 1.0; t += 0.125) {
        const double u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const double x = b0 * points[k].X + b1 * points[k + 1].X + b2 * points[k + 2].X + b3 * points[k + 3].X;
        const double y = b0 * points[k].Y + b1 * points[k + 1].Y + b2 * points[k + 2].Y + b3 * points[k + 3].Y;
        EXPECT_TRUE(x > c.x1 - 1e-3 && x < c.x2 + 1e-3 && y > c.y1 - 1e-3 && y < c.y2 + 1e-3) << x << "," << y;
      }
    }
    // Its ends are the two points on the ellipse, in either order.
    Point first = points.front(), last = points.back();
    if (std::fabs(first.X - c.Start.X) + std::fabs(first.Y - c.Start.Y) > 1e-3)
      std::swap(first, last);
    EXPECT_NEAR(first.X, c.Start.X, 1e-3);
    EXPECT_NEAR(first.Y, c.Start.Y, 1e-3);
    EXPECT_NEAR(last.X, c.End.X, 1e-3);
    EXPECT_NEAR(last.Y, c.End.Y, 1e-3);
  }
}

TEST(PdfGraphics, PieChordEllipseAndRoundRectArePaintedPaths)
{
  TPdfHarness h;
  h.Render.Pie(1, 1, 3, 3, 3, 2, 2, 1);
  h.Render.Chord(1, 1, 3, 3, 3, 2, 2, 1);
  h.Render.Ellipse(1, 1, 3, 2);
  h.Render.RoundRect(1, 1, 3, 2, 0.5, 0.5);
  const std::string drawing = PdfDrawing(h.Finish());
  EXPECT_NE(drawing.find(" c\r\n144.0000 648.0000 l b\r\n"), std::string::npos) << drawing;  // pie to the centre
  EXPECT_EQ(Count(drawing, " b\r\n") + Count(drawing, "\r\nb\r\n"), 4) << drawing;
  // The ellipse starts at the top of its box's middle.
  EXPECT_NE(drawing.find("144.0000 720.0000 m\r\n"), std::string::npos);
  EXPECT_EQ(PathOperatorProblem(drawing), "");
}

// Pie, chord and arc with start and end at one angle draw the whole ellipse; every path starts with
// its move (a pie's line to the centre had no current point), and pies and chords drawn as outlines
// only are closed like the filled ones. The readers at hand see each file (Finish).
TEST(PdfGraphics, WholeEllipseArcsAndClosedOutlines)
{
  enum { ArcShape, ChordShape, PieShape };
  struct Case {
    int shape;
    TBrushStyle brush;
    double x4, y4;  // the end point; the start is (3, 2)
    int curves;
    const char* ending;  // of the drawing
  };
  const Case cases[] = {
      {PieShape, bsSolid, 3, 2, 4, " c\r\n144.0000 648.0000 l b\r\n"},
      {PieShape, bsClear, 3, 2, 4, " c\r\n144.0000 648.0000 l h\r\nS\r\n"},
      {ChordShape, bsSolid, 3, 2, 4, " c\r\nb\r\n"},
      {ChordShape, bsClear, 2, 1, 1, " c\r\nh\r\nS\r\n"},
      {PieShape, bsClear, 2, 1, 1, " c\r\n144.0000 648.0000 l h\r\nS\r\n"},
      {ArcShape, bsSolid, 3, 2, 4, " c\r\nS\r\n"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    TPdfHarness h;
    h.Conv.Brush().SetStyle(c.brush);
    if (c.shape == PieShape)
      h.Render.Pie(1, 1, 3, 3, 3, 2, c.x4, c.y4);
    else if (c.shape == ChordShape)
      h.Render.Chord(1, 1, 3, 3, 3, 2, c.x4, c.y4);
    else
      h.Render.Arc(1, 1, 3, 3, 3, 2, c.x4, c.y4);
    const std::string drawing = PdfDrawing(h.Finish());
    const size_t from = drawing.find("% arc code\r\n");
    ASSERT_NE(from, std::string::npos) << drawing;
    const size_t firstOperator = drawing.find_first_of("mlc", from + 12);
    ASSERT_NE(firstOperator, std::string::npos) << drawing;
    EXPECT_EQ(drawing[firstOperator], 'm') << drawing;
    EXPECT_EQ(Count(drawing, " c\r\n"), c.curves) << drawing;
    EXPECT_TRUE(drawing.ends_with(c.ending)) << drawing;
    EXPECT_EQ(PathOperatorProblem(drawing), "");
  }
}

TEST(PdfGraphics, MovesWaitForTheirPath)
{
  TPdfHarness h;
  h.Render.MoveTo(1, 1);
  h.Render.PenWidth = 0.05;
  h.Render.LineTo(2, 1);
  h.Render.MoveTo(1, 2);  // a bare move, then text
  h.Render.LeftText("t", 1, 2);
  h.Render.MoveTo(1, 3);
  h.Conv.Pen().SetColor(0x0000FF);
  std::vector<TFloatPoint> points = {{1, 3}, {2, 3}, {2, 4}, {1, 4}, {1, 5}};
  h.Render.Polyline(points, 4);
  h.Render.MoveTo(1, 6);
  h.Conv.Brush().SetColor(0x00FF00);
  h.Render.Polygon(points, 2);
  h.Render.MoveTo(5, 5);  // left open at the page end
  const std::string drawing = PdfDrawing(h.Finish());
  EXPECT_EQ(PathOperatorProblem(drawing), "") << drawing;
  EXPECT_TRUE(drawing.starts_with("[] 0 d\r\n0 0 0 RG\r\n1 1 1 rg\r\n3.6000 w 72.0000 720.0000 m\r\n144.0000 720.0000 l S\r\n"))
    << drawing;
  EXPECT_EQ(drawing.find("504.0000 m"), std::string::npos);  // the bare move before the text
  EXPECT_NE(drawing.find("1 0 0 RG\r\n1 1 1 rg\r\n72.0000 576.0000 m\r\n72.0000 576.0000 l 144.0000 576.0000 l 144.0000 504.0000 l "
                         "72.0000 504.0000 l \r\n72.0000 432.0000 l S\r\n"),
            std::string::npos)
    << drawing;
  EXPECT_NE(drawing.find("0 1 0 rg\r\n72.0000 360.0000 m\r\n72.0000 576.0000 l 144.0000 576.0000 l 144.0000 504.0000 l b\r\n"),
            std::string::npos)
    << drawing;
}

TEST(PdfGraphics, TextRectKeepsTheStateCacheTrue)
{
  TPdfHarness h;
  h.Render.PenWidth = 0.05;
  h.Conv.Pen().SetColor(0x0000FF);
  h.Conv.Brush().SetColor(0x00FF00);
  h.Render.TextRect(TRect{72, 72, 216, 144}, 1, 1.5, "clipped");
  h.Render.Rectangle(1, 3, 2, 4);
  const std::string drawing = PdfDrawing(h.Finish());
  const size_t close = drawing.find(" Q \r\n");
  ASSERT_NE(close, std::string::npos) << drawing;
  EXPECT_TRUE(drawing.starts_with(" q \r\n[] 0 d\r\n1 0 0 RG\r\n0 1 0 rg\r\n0.0000 w 72.0000 720.0000 144.0000 -72.0000 re W n \r\nBT\r\n"))
    << drawing;
  // After " Q " the rectangle writes the colours, dash and width that " Q " took back.
  EXPECT_EQ(drawing.substr(close + 5), "[] 0 d\r\n1 0 0 RG\r\n0 1 0 rg\r\n3.6000 w 72.0000 576.0000 72.0000 -72.0000 re b\r\n");
  EXPECT_EQ(PathOperatorProblem(drawing), "");
}

// Text in a box with a clear pen and brush, the usual state of text, is clipped all the same.
TEST(PdfGraphics, TextRectClipsWithoutAFrame)
{
  TPdfHarness h;
  h.Conv.Pen().SetStyle(psClear);
  h.Conv.Brush().SetStyle(bsClear);
  h.Render.TextRect(TRect{72, 72, 216, 144}, 1, 1.5, "clipped");
  const std::string drawing = PdfDrawing(h.Finish());
  EXPECT_TRUE(drawing.starts_with(" q \r\n72.0000 720.0000 144.0000 -72.0000 re W n \r\nBT\r\n")) << drawing;
  EXPECT_TRUE(drawing.ends_with("ET\r\n Q \r\n")) << drawing;
  EXPECT_EQ(PathOperatorProblem(drawing), "");
}

TEST(PdfGraphics, NonFiniteOperationsAreDropped)
{
  TPdfHarness h;
  h.Render.Rectangle(NaN, 1, 2, 2);
  h.Render.MoveTo(1, std::numeric_limits<double>::infinity());
  h.Render.LineTo(NaN, 1);
  h.Render.Ellipse(1, 1, NaN, 2);
  h.Render.Arc(1, 1, 2, 2, NaN, 1, 2, 2);
  h.Render.LeftText("lost", NaN, 1);
  std::vector<TFloatPoint> points = {{1, 1}, {NaN, 2}};
  h.Render.Polygon(points, 1);
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  h.Render.PrintBitmapRect(1, 1, NaN, 2, bitmap);
  h.Render.PenWidth = NaN;
  h.Render.Rectangle(1, 1, 2, 2);
  const std::string pdf = h.Finish();
  EXPECT_EQ(PdfDrawing(pdf), "");
  EXPECT_EQ(pdf.find("NAN"), std::string::npos);
  EXPECT_EQ(pdf.find("INF"), std::string::npos);
}

// Pictures are stored losslessly (Flate): the samples read back are the bitmap's pixels. A picture
// decoded from a JPEG keeps its JPEG bytes (DCT) at its own size and is encoded again when drawn
// smaller.
TEST(PdfGraphics, PicturesBecomeImagesLosslessOrAsTheirJpeg)
{
  TPdfHarness h;
  TBitmap bitmap;
  bitmap.SetSize(40, 20);
  bitmap.Canvas().Brush().SetColor(clRed);
  bitmap.Canvas().FillRect(TRect{0, 0, 20, 20});
  bitmap.Canvas().Release();
  TBitmap photo;
  const std::string jpeg = EncodeJpeg(bitmap, 80);
  photo.SetImage(QImage::fromData(QByteArray(jpeg.data(), static_cast<qsizetype>(jpeg.size())), "JPG"));
  photo.SetJpegSource(jpeg);
  h.Render.PrintBitmapRect(1, 1, 3, 2, bitmap);
  h.Render.PrintBitmap(1, 3, 2, 2, bitmap);  // the same bitmap at the same pixel size: the same image
  TBitmap empty;
  h.Render.PrintBitmapRect(1, 1, 3, 2, empty);
  h.Render.StretchDraw(TRect{72, 360, 216, 432}, bitmap);  // 2 x 1 inches at 300 dpi
  h.Render.StretchDraw(TRect{0, 0, 0, 72}, bitmap);        // empty
  h.Render.Draw(4, 4, bitmap);
  h.Render.PrintBitmapRect(5, 1, 6, 2, photo);
  h.Render.PrintBitmapRect(5, 3, 5 + 1.0 / 64, 3 + 1.0 / 64, photo);  // 5 x 5 pixels at 300 dpi
  const std::string pdf = h.Finish();
  const std::string drawing = PdfDrawing(pdf);
  EXPECT_EQ(drawing,
            "q\r\n144.0000 0 0 72.0000 72.0000 648.0000 cm\r\n/G1 Do\r\nQ\r\n"
            "q\r\n80.0000 0 0 40.0000 72.0000 536.0000 cm\r\n/G1 Do\r\nQ\r\n"
            "q\r\n144.0000 0 0 72.0000 72.0000 360.0000 cm\r\n/G2 Do\r\nQ\r\n"
            "q\r\n40.0000 0 0 20.0000 288.0000 484.0000 cm\r\n/G1 Do\r\nQ\r\n"
            "q\r\n72.0000 0 0 72.0000 360.0000 648.0000 cm\r\n/G3 Do\r\nQ\r\n"
            "q\r\n1.1250 0 0 1.1250 360.0000 574.8750 cm\r\n/G4 Do\r\nQ\r\n");
  EXPECT_NE(PdfObject(pdf, 6).find("[/PDF /Text /ImageB /ImageC /ImageI]"), std::string::npos);
  const std::string g1 = PdfObject(pdf, 7);
  const std::string flate = PdfStream(g1);
  EXPECT_TRUE(g1.starts_with("7 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Name /G1\r\n/Width 40 /Height 20 \r\n"
                             "/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB /Length " +
                             std::to_string(flate.size()) + " /Filter [/FlateDecode ]\r\n>>\r\nstream\r\n"))
    << g1;
  // A zlib stream of 40 x 20 RGB samples: red on the left half, white on the right.
  QByteArray sized(4, '\0');
  sized[2] = static_cast<char>(2400 >> 8);
  sized[3] = static_cast<char>(2400 & 0xFF);
  const QByteArray samples = qUncompress(sized + QByteArray(flate.data(), static_cast<qsizetype>(flate.size())));
  ASSERT_EQ(samples.size(), 2400);
  for (int i = 0; i < 800; ++i) {
    const bool red = i % 40 < 20;
    ASSERT_EQ(static_cast<uint8_t>(samples[3 * i]), 255) << i;
    ASSERT_EQ(static_cast<uint8_t>(samples[3 * i + 1]), red ? 0 : 255) << i;
  }
  EXPECT_NE(PdfObject(pdf, 8).find("/Width 600 /Height 300 "), std::string::npos);
  const std::string g3 = PdfObject(pdf, 9);
  EXPECT_NE(g3.find("/Width 40 /Height 20 \r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB /Length " +
                    std::to_string(jpeg.size()) + " /Filter [/DCTDecode ]"),
            std::string::npos)
      << g3;
  EXPECT_EQ(PdfStream(g3), jpeg);
  const std::string g4 = PdfObject(pdf, 10);
  EXPECT_NE(g4.find("/Width 5 /Height 5 "), std::string::npos) << g4;
  EXPECT_NE(g4.find("/Filter [/DCTDecode ]"), std::string::npos) << g4;
  EXPECT_TRUE(PdfStream(g4).starts_with("\xFF\xD8"));
  EXPECT_NE(PdfObject(pdf, 4).find("/XObject <<\r\n/G1 7 0 R\r\n/G2 8 0 R\r\n/G3 9 0 R\r\n/G4 10 0 R\r\n>>\r\n"),
            std::string::npos);
}

TEST(PdfGraphics, HugeStretchDrawIsRasterisedWithinBounds)
{
  TPdfHarness h;
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  h.Render.StretchDraw(TRect{0, 0, 72 * 200, 72 * 100}, bitmap);  // 60,000 x 30,000 at 300 dpi
  h.Render.StretchDraw(TRect{0, 0, 72 * 300, 72}, bitmap);        // 90,000 x 300
  const std::string pdf = h.Finish(false);
  EXPECT_EQ(PdfStructureProblem(pdf), "");
  for (int number : {7, 8}) {
    const std::string image = PdfObject(pdf, number);
    const int width = std::atoi(image.c_str() + image.find("/Width ") + 7);
    const int height = std::atoi(image.c_str() + image.find("/Height ") + 8);
    EXPECT_LE(width, 65500);
    EXPECT_LE(height, 65500);
    EXPECT_LE(int64_t(width) * height, int64_t(64) * 1024 * 1024);
    EXPECT_GT(int64_t(width) * height, 0);
  }
}

}  // namespace
}  // namespace ampwise::test
