// TCanvas on a QImage: GDI edge rules, text placement, background, clipping, mapping and pictures.
#include "platform/graphics/Canvas.h"

#include <memory>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/graphics/Graphic.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/GuiApplication.h"

namespace ampwise {
namespace {

using test::CommandOutput;

// A white image with a canvas on it.
struct Surface {
  QImage Image{120, 120, QImage::Format_RGB32};
  TCanvas Canvas{&Image};
  Surface() { Image.fill(Qt::white); }
  ~Surface() { Canvas.Release(); }

  TColor At(int x, int y) { return Canvas.Pixel(x, y); }
  // Bounding box of the pixels darker than mid grey; empty when there are none.
  TRect Dark()
  {
    Canvas.Release();
    TRect box{Image.width(), Image.height(), -1, -1};
    for (int y = 0; y < Image.height(); ++y) {
      for (int x = 0; x < Image.width(); ++x) {
        if (qGray(Image.pixel(x, y)) < 128) {
          box.Left = std::min(box.Left, x);
          box.Top = std::min(box.Top, y);
          box.Right = std::max(box.Right, x + 1);
          box.Bottom = std::max(box.Bottom, y + 1);
        }
      }
    }
    return box;
  }
};

// Glyph runs need an application object; without one the canvas draws the same glyphs as outlines.
// The text tests run both ways.
class TextDrawing : public testing::TestWithParam<bool> {
protected:
  void SetUp() override
  {
    if (GetParam())
      FApp = test::GuiApplicationIfNone();
  }
  void TearDown() override { FApp.reset(); }

  std::unique_ptr<QGuiApplication> FApp;
};

struct Probe {
  int x, y;
  TColor expected;
};

void CheckProbes(Surface& s, const std::vector<Probe>& probes)
{
  for (const Probe& p : probes)
    EXPECT_EQ(s.At(p.x, p.y), p.expected) << "at " << p.x << "," << p.y;
}

TEST(Canvas, RectangleEllipseAndLineKeepGdiEdges)
{
  Surface s;
  s.Canvas.Brush().SetColor(clRed);
  s.Canvas.Rectangle(10, 10, 30, 20);
  s.Canvas.Ellipse(40, 10, 80, 30);
  s.Canvas.MoveTo(10, 50);
  s.Canvas.LineTo(30, 50);
  s.Canvas.MoveTo(5, 60);
  s.Canvas.LineTo(5, 70);
  s.Canvas.MoveTo(90, 90);
  s.Canvas.LineTo(100, 100);
  s.Canvas.LineTo(100, 100);  // empty: nothing
  CheckProbes(s, {
    // rectangle: outline on the first and the last pixel inside, right and bottom edges excluded
    {10, 15, clBlack}, {29, 15, clBlack}, {30, 15, clWhite}, {9, 15, clWhite},
    {20, 10, clBlack}, {20, 19, clBlack}, {20, 20, clWhite}, {20, 9, clWhite}, {20, 15, clRed},
    // ellipse
    {60, 20, clRed}, {40, 20, clBlack}, {79, 20, clBlack}, {80, 20, clWhite}, {39, 20, clWhite},
    {60, 10, clBlack}, {60, 29, clBlack}, {60, 30, clWhite}, {41, 11, clWhite},
    // lines stop before their end point
    {10, 50, clBlack}, {29, 50, clBlack}, {30, 50, clWhite}, {5, 60, clBlack}, {5, 69, clBlack}, {5, 70, clWhite},
    {90, 90, clBlack}, {99, 99, clBlack}, {100, 100, clWhite},
  });
  EXPECT_EQ(s.Canvas.PenPos(), Point(100, 100));
}

TEST(Canvas, PenWidthStyleAndClearPen)
{
  Surface s;
  s.Canvas.Brush().SetColor(clRed);
  s.Canvas.Pen().SetWidth(3);
  s.Canvas.Rectangle(10, 10, 30, 30);  // centred on the edge pixels
  s.Canvas.Pen().SetStyle(psInsideFrame);
  s.Canvas.Rectangle(40, 10, 60, 30);  // kept inside the box
  s.Canvas.Pen().SetStyle(psClear);
  s.Canvas.Rectangle(70, 10, 90, 30);  // no outline: one pixel less on the right and bottom
  CheckProbes(s, {
    {8, 20, clWhite}, {9, 20, clBlack}, {11, 20, clBlack}, {12, 20, clRed}, {30, 20, clBlack}, {31, 20, clWhite},
    {39, 20, clWhite}, {40, 20, clBlack}, {42, 20, clBlack}, {43, 20, clRed}, {59, 20, clBlack}, {60, 20, clWhite},
    {70, 20, clRed}, {88, 20, clRed}, {89, 20, clWhite}, {80, 28, clRed}, {80, 29, clWhite},
  });
}

TEST(Canvas, ArcsRunCounterClockwise)
{
  Surface s;
  // From the radial at 3 o'clock to the one at 12 o'clock: the upper right quarter only.
  s.Canvas.Arc(10, 10, 51, 51, 60, 30, 30, 0);
  TRect dark = s.Dark();
  EXPECT_GE(dark.Left, 29);
  EXPECT_LE(dark.Bottom, 32);
  EXPECT_GT(dark.Right, 45);
  // The other way round: three quarters, reaching the left and the bottom.
  Surface t;
  t.Canvas.Arc(10, 10, 51, 51, 30, 0, 60, 30);
  TRect rest = t.Dark();
  EXPECT_LE(rest.Left, 11);
  EXPECT_GE(rest.Bottom, 49);
  // A pie fills its wedge.
  Surface u;
  u.Canvas.Brush().SetColor(clBlue);
  u.Canvas.Pie(10, 10, 51, 51, 60, 30, 30, 0);
  EXPECT_EQ(u.At(38, 22), clBlue);
  EXPECT_EQ(u.At(22, 38), clWhite);
}

TEST(Canvas, ClippingMappingAndFloodFill)
{
  Surface s;
  s.Canvas.Brush().SetColor(clGreen);
  s.Canvas.IntersectClipRect(Rect(20, 20, 40, 40));
  s.Canvas.FillRect(Rect(0, 0, 100, 100));
  CheckProbes(s, {{20, 20, clGreen}, {39, 39, clGreen}, {40, 39, clWhite}, {19, 30, clWhite}});
  EXPECT_EQ(s.Canvas.ClipRect(), Rect(20, 20, 40, 40));
  s.Canvas.SelectClipRect(nullptr);

  // Two logical units per pixel.
  s.Canvas.SetMapMode(MM_ANISOTROPIC);
  s.Canvas.SetWindowExt(200, 200);
  s.Canvas.SetViewportExt(100, 100);
  s.Canvas.Brush().SetColor(clBlue);
  s.Canvas.FillRect(Rect(100, 100, 160, 140));
  EXPECT_EQ(s.Canvas.LPtoDP(Point(100, 100)), Point(50, 50));
  EXPECT_EQ(s.At(100, 100), clBlue);  // pixels are addressed in logical units too
  s.Canvas.SetMapMode(MM_TEXT);
  CheckProbes(s, {{50, 50, clBlue}, {79, 69, clBlue}, {80, 60, clWhite}, {60, 70, clWhite}});

  // A closed outline filled up to its border.
  s.Canvas.Brush().SetStyle(bsClear);
  s.Canvas.Rectangle(0, 80, 20, 100);
  s.Canvas.Brush().SetColor(clYellow);
  s.Canvas.FloodFill(10, 90, clBlack, fsBorder);
  CheckProbes(s, {{10, 90, clYellow}, {1, 81, clYellow}, {0, 90, clBlack}, {25, 90, clWhite}});
  s.Canvas.Brush().SetColor(clRed);
  s.Canvas.FloodFill(10, 90, clYellow, fsSurface);
  EXPECT_EQ(s.At(18, 98), clRed);
}

TEST(Canvas, XorPenTwiceRestores)
{
  Surface s;
  s.Canvas.Brush().SetStyle(bsClear);
  s.Canvas.Pen().SetMode(pmXor);
  s.Canvas.Pen().SetColor(clWhite);
  s.Canvas.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(s.At(10, 15), clBlack);
  s.Canvas.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(s.At(10, 15), clWhite);
  s.Canvas.DrawFocusRect(Rect(30, 30, 40, 40));
  EXPECT_EQ(s.At(30, 30), clBlack);
  EXPECT_EQ(s.At(31, 30), clWhite);
  s.Canvas.DrawFocusRect(Rect(30, 30, 40, 40));
  EXPECT_EQ(s.At(30, 30), clWhite);

  // A rectangle reaching far beyond the image keeps the dots where the whole outline puts them, at
  // the cost of the visible edges only.
  s.Canvas.DrawFocusRect(Rect(-999999, 50, 60, 100000050));
  EXPECT_EQ(s.At(0, 50), clWhite);
  EXPECT_EQ(s.At(1, 50), clBlack);
  EXPECT_EQ(s.At(59, 51), clWhite);
  EXPECT_EQ(s.At(59, 52), clBlack);
}

TEST_P(TextDrawing, TextLandsInItsMeasuredCell)
{
  Surface s;
  s.Canvas.Font().SetName("Arial");
  s.Canvas.Font().SetHeight(-20);
  s.Canvas.Brush().SetStyle(bsClear);
  s.Canvas.TextOut(10, 10, "Hello");
  TSize extent = s.Canvas.TextExtent("Hello");
  TRect dark = s.Dark();
  ASSERT_LT(dark.Left, dark.Right);
  EXPECT_GE(dark.Left, 10);
  EXPECT_LE(dark.Right, 10 + extent.cx + 1);
  EXPECT_GE(dark.Top, 10);
  EXPECT_LE(dark.Bottom, 10 + s.Canvas.GetTextMetrics().tmAscent + 1);
  EXPECT_EQ(s.Canvas.PenPos(), Point(10 + extent.cx, 10));

  // Baseline and centre alignment around (60, 80).
  Surface t;
  t.Canvas.Font().SetName("Arial");
  t.Canvas.Font().SetHeight(-20);
  t.Canvas.Brush().SetStyle(bsClear);
  t.Canvas.SetTextAlign(TA_BASELINE | TA_CENTER);
  t.Canvas.TextOut(60, 80, "HH");
  TRect centred = t.Dark();
  EXPECT_EQ(centred.Bottom, 80);  // H stands on the baseline
  EXPECT_NEAR((centred.Left + centred.Right) / 2.0, 60, 2);
}

// A filled cell, then its text clipped to it, as controls paint captions: the fill's brush and
// background must not follow the text.
TEST_P(TextDrawing, TextAfterAFillLandsWhereItIsPlaced)
{
  Surface s;
  s.Canvas.Brush().SetStyle(bsSolid);
  s.Canvas.Brush().SetColor(clBtnFace);
  s.Canvas.FillRect(Rect(0, 0, 120, 120));
  s.Canvas.Font().SetName("Arial");
  s.Canvas.Font().SetHeight(-20);
  s.Canvas.SetBkMode(TRANSPARENT);
  const TSize extent = s.Canvas.TextExtent("TT");
  s.Canvas.TextRect(Rect(20, 30, 100, 60), 100 - extent.cx, 35, "TT");
  TRect dark = s.Dark();
  ASSERT_LT(dark.Left, dark.Right);
  EXPECT_GE(dark.Left, 100 - extent.cx);
  EXPECT_LE(dark.Right, 100);
  EXPECT_GE(dark.Top, 35);
}

TEST_P(TextDrawing, EscapementTurnsTextCounterClockwise)
{
  Surface s;
  TLogFont log = s.Canvas.Font().LogFont();
  log.lfFaceName = "Arial";
  log.lfHeight = -20;
  log.lfEscapement = 900;
  s.Canvas.Font().SetLogFont(log);
  s.Canvas.Brush().SetStyle(bsClear);
  s.Canvas.TextOut(50, 100, "Hello");
  TRect dark = s.Dark();
  ASSERT_LT(dark.Left, dark.Right);
  EXPECT_LE(dark.Bottom, 101);  // above the origin
  EXPECT_LT(dark.Top, 100 - 40);  // running upwards over the text's width
  EXPECT_GE(dark.Left, 49);  // the glyph tops face left of the baseline at x = 50 + ascent
  EXPECT_LE(dark.Right, 50 + s.Canvas.GetTextMetrics().tmAscent + 1);
}

TEST_P(TextDrawing, BackgroundFollowsTheBrushUntilSetExplicitly)
{
  Surface s;
  s.Canvas.Font().SetName("Arial");
  s.Canvas.Font().SetHeight(-20);
  EXPECT_EQ(s.Canvas.BkMode(), OPAQUE);
  EXPECT_EQ(s.Canvas.BkColor(), 0xFFFFFF);
  s.Canvas.Brush().SetColor(clYellow);  // solid: opaque in yellow
  s.Canvas.TextOut(10, 10, "i");
  EXPECT_EQ(s.At(10, 11), clYellow);
  s.Canvas.SetBkMode(TRANSPARENT);
  s.Canvas.TextOut(10, 50, "i");
  EXPECT_EQ(s.At(10, 51), clWhite);
  s.Canvas.SetBkMode(OPAQUE);
  s.Canvas.SetBkColor(clAqua);
  TRect box = Rect(60, 60, 100, 90);
  s.Canvas.Font().SetColor(clRed);
  s.Canvas.ExtTextOut(62, 62, ETO_OPAQUE | ETO_CLIPPED, &box, "WWWWWWWW", nullptr);
  EXPECT_EQ(s.At(99, 89), clAqua);
  EXPECT_EQ(s.At(100, 70), clWhite);  // clipped at the box
}

INSTANTIATE_TEST_SUITE_P(Canvas, TextDrawing, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "GlyphRuns" : "Outlines";
                         });

// Without an application object a line of text is filled as one path of its glyph outlines. The
// canvas may put the glyphs into that path in any order, but the pixels must stay those of the
// path built left to right and filled whole: where neighbouring glyphs share a pixel its coverage
// is their sum, not one glyph blended over the other.
TEST(Canvas, OutlineTextHasThePixelsOfItsGlyphsFilledAsOnePath)
{
  if (QCoreApplication::instance())
    GTEST_SKIP() << "an application object draws glyph runs instead";
  const std::string lines[] = {std::string(80, 'x'), "Sphinx of black quartz, judge my vow: ffi WAVE 1.234,50"};
  for (const char* name : {"Arial", "Times New Roman", "Courier New"}) {
    for (const std::string& text : lines) {
      for (int height : {-11, -13}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(height) + " " + text);
        QImage drawn(720, 40, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        QImage expected = drawn;
        const int x = 7, y = 9;
        {
          TCanvas canvas(&drawn);
          canvas.Font().SetName(name);
          canvas.Font().SetHeight(height);
          canvas.SetBkMode(TRANSPARENT);
          canvas.TextOut(x, y, text);
          canvas.Release();

          auto font = canvas.SizedFont();
          ASSERT_EQ(font->PpemX(), font->Ppem());  // unstretched: glyph positions are the pen's
          const TSizedFont::Run run = font->Layout(text);
          const TFontFace& face = font->Face();
          const double scale = font->Ppem() / face.UnitsPerEm();
          QPainterPath all;
          double pen = 0;
          for (size_t i = 0; i < run.Glyphs.size(); ++i) {
            all.addPath(QTransform(scale, 0, 0, -scale, pen, font->Ascent()).map(FontService().GlyphOutline(face, run.Glyphs[i])));
            pen += run.Advances[i];
          }
          QPainter painter(&expected);
          painter.setTransform(QTransform::fromTranslate(x, y));
          painter.setRenderHint(QPainter::Antialiasing, true);
          painter.fillPath(all, Qt::black);
        }
        int differing = 0, inked = 0;
        for (int row = 0; row < drawn.height(); ++row) {
          for (int col = 0; col < drawn.width(); ++col) {
            differing += drawn.pixel(col, row) != expected.pixel(col, row);
            inked += drawn.pixel(col, row) != qRgb(255, 255, 255);
          }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 200);
      }
    }
  }
}

using PdfPages = TextDrawing;

TEST_P(PdfPages, GlyphRunsBecomeRealTextOnEachPage)
{
  std::string path = testing::TempDir() + "/ampwise_canvas_test.pdf";
  {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(600);
    TCanvas canvas(&writer);
    canvas.Font().SetName("Arial");
    canvas.Font().PixelsPerInch = 600;
    canvas.Font().SetSize(12);
    canvas.Brush().SetStyle(bsClear);
    EXPECT_EQ(canvas.GetDeviceCaps(LOGPIXELSX), 600);
    canvas.TextOut(600, 600, "Ampwise first page");
    writer.newPage();
    canvas.Rectangle(600, 1200, 1800, 1800);
    canvas.TextOut(600, 600, "Second page \xC6");
    canvas.Release();
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(bytes.starts_with("%PDF"));
  if (CommandOutput("command -v pdftotext").empty())
    GTEST_SKIP() << "pdftotext not installed";
  std::string text = CommandOutput("pdftotext -layout '" + path + "' -");
  EXPECT_NE(text.find("Ampwise first page"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page \u00c6"), std::string::npos) << text;
  EXPECT_NE(text.find('\f'), std::string::npos);  // two pages
  if (!CommandOutput("command -v qpdf").empty()) {
    EXPECT_NE(CommandOutput("qpdf --check '" + path + "' 2>&1").find("No syntax or stream encoding errors"), std::string::npos);
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Canvas, PdfPages, testing::Values(true),
                         [](const testing::TestParamInfo<bool>&) { return "GlyphRuns"; });

TEST(Canvas, MeasureCanvasMeasuresAndDrawsNothing)
{
  TMeasureCanvas canvas(600);
  canvas.Font().SetName("Arial");
  canvas.Font().SetSize(10);
  EXPECT_EQ(canvas.Font().Height(), -83);
  EXPECT_EQ(canvas.GetDeviceCaps(LOGPIXELSY), 600);
  TFontSpec spec = canvas.Font().Spec();
  EXPECT_EQ(canvas.TextWidth("Ampwise"), FontService().FontForHeight(spec, -83)->TextWidth("Ampwise"));
  canvas.Rectangle(0, 0, 10, 10);
  canvas.TextOut(0, 0, "nothing to see");
  EXPECT_EQ(canvas.Pixel(0, 0), -1);
  TTextMetric tm = canvas.GetTextMetrics();
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // set: variable pitch
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  canvas.Font().SetName("Courier New");
  EXPECT_FALSE(canvas.GetTextMetrics().tmPitchAndFamily & TMPF_FIXED_PITCH);
}

TEST(Canvas, DrawAndStretchDrawBitmapsWithTheCopyMode)
{
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  bitmap.Canvas().Brush().SetColor(clRed);
  bitmap.Canvas().FillRect(Rect(0, 0, 4, 4));
  bitmap.Canvas().SetPixel(0, 0, clBlue);

  Surface s;
  s.Canvas.Draw(10, 10, bitmap);
  s.Canvas.StretchDraw(Rect(20, 20, 28, 28), bitmap);
  CheckProbes(s, {{10, 10, clBlue}, {13, 13, clRed}, {14, 14, clWhite}, {21, 21, clBlue}, {27, 27, clRed}, {28, 27, clWhite}});
  // SRCAND keeps only what both have.
  s.Canvas.Brush().SetColor(clYellow);
  s.Canvas.FillRect(Rect(40, 40, 44, 44));
  s.Canvas.CopyMode = cmSrcAnd;
  s.Canvas.Draw(40, 40, bitmap);
  EXPECT_EQ(s.At(41, 41), clRed);  // yellow AND red
  EXPECT_EQ(s.At(40, 40), clBlack);  // yellow AND blue
  // CopyRect from another canvas.
  Surface t;
  t.Canvas.CopyMode = cmSrcCopy;
  t.Canvas.CopyRect(Rect(0, 0, 4, 4), s.Canvas, Rect(10, 10, 14, 14));
  EXPECT_EQ(t.At(0, 0), clBlue);
  EXPECT_EQ(t.At(3, 3), clRed);
}

}  // namespace
TEST(Canvas, ScrollDCMovesThePixelsInsideTheClipAndReturnsWhatIsLeftOpen)
{
  struct Case {
    int Dx, Dy;
    TRect Uncovered;
  } cases[] = {{0, 5, {10, 10, 50, 15}},  {0, -5, {10, 45, 50, 50}}, {3, 0, {10, 10, 13, 50}},
               {-3, 0, {47, 10, 50, 50}}, {2, -4, {10, 10, 50, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Dx << "," << c.Dy);
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
      QImage image(60, 60, format);
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
          image.setPixel(x, y, qRgb(x * 4, y * 4, (x * 7 + y * 13) & 0xFF));
      const QImage before = image.copy();
      TCanvas canvas(&image);
      const TRect scroll{10, 10, 50, 50};
      EXPECT_EQ(canvas.ScrollDC(c.Dx, c.Dy, scroll, scroll), c.Uncovered);
      canvas.Release();
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
          const int fromX = x - c.Dx, fromY = y - c.Dy;
          const bool moved = x >= 10 && x < 50 && y >= 10 && y < 50 && fromX >= 10 && fromX < 50 &&
                             fromY >= 10 && fromY < 50;
          const QRgb want = moved ? before.pixel(fromX, fromY) : before.pixel(x, y);
          ASSERT_EQ(image.pixel(x, y), want) << x << "," << y << " format " << format;
        }
      }
    }
  }
}

}  // namespace ampwise
