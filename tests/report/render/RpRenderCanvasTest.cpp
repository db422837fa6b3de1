// The canvas renderer: snapshot streams played onto an image canvas, checked by pixel probes and by
// the text calls the renderer makes.
#include <gtest/gtest.h>

#include <map>

#include <QImage>

#include "RenderFixtures.h"
#include "platform/graphics/Graphic.h"
#include "report/render/RpRenderCanvas.h"

namespace ampwise {
namespace {

using test::TSnapshotBuilder;

// A canvas renderer drawing on a white image at a chosen resolution; it logs its text calls with
// the font they are drawn in.
class TImageRender : public TRvRenderCanvas {
public:
  TImageRender(int dpi, int width, int height) : TRvRenderCanvas(nullptr), FDpi(dpi), FImage(width, height, QImage::Format_RGB32)
  {
    FImage.fill(Qt::white);
    FCanvas.SetDevice(&FImage);
  }

  TCanvas* GetCanvas() override { return &FCanvas; }
  double GetXDPI() override { return FDpi; }
  double GetYDPI() override { return FDpi; }

  struct TTextCall {
    std::string Kind;
    std::string Text;
    double X = 0, Y = 0;
    TLogFont Font;
  };
  std::vector<TTextCall> Texts;

  void LeftText(const AnsiString& text, double x, double y) override
  {
    Log("Left", text, x, y);
    TRvRenderCanvas::LeftText(text, x, y);
  }
  void RightText(const AnsiString& text, double x, double y) override
  {
    Log("Right", text, x, y);
    TRvRenderCanvas::RightText(text, x, y);
  }

  void Play(const std::string& bytes)
  {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    RenderStream(&stream);
  }

  QRgb Pixel(int x, int y)
  {
    FCanvas.Release();
    return FImage.pixel(x, y) & 0xFFFFFF;
  }
  bool Dark(int x, int y) { return qGray(Pixel(x, y)) < 128; }
  TCanvas& Canvas() { return FCanvas; }

private:
  void Log(const char* kind, const AnsiString& text, double x, double y)
  {
    Texts.push_back({kind, text, x, y, CurrentFont() ? *CurrentFont() : TLogFont{}});
  }

  double FDpi;
  QImage FImage;
  TCanvas FCanvas;
};

// A one-page stream whose page holds the records `body` appends.
template <class F>
std::string OnePage(F body)
{
  TSnapshotBuilder b;
  b.FileHeader(1);
  b.Page(1);
  body(b.E());
  b.EndPage();
  return b.Bytes();
}

void Font(TNDREncoder& e, double heightInches, TColor color = clBlack)
{
  e.Byte(ndrFontName);
  e.String("Arial");
  e.Byte(ndrFontColor);
  e.Int32(color);
  e.Byte(ndrFontHeight);
  e.Single(heightInches);
  e.Single(0);
}

constexpr QRgb Red = 0xFF0000;

TEST(RpRenderCanvas, OutlineFollowsFrameModeAndPen)
{
  // A box from 1 to 2 inches at 100 pixels per inch: L' = 100, R' = 200.
  struct Case {
    const char* Name;
    uint8_t FrameMode;
    TPenStyle Style;
    int Width;  // pixels
    std::vector<int> Dark;
  };
  const Case cases[] = {
      {"inside, 3 px", 0, psSolid, 3, {100, 101, 102, 198, 199, 200}},
      {"centred, 3 px", 1, psSolid, 3, {99, 100, 101, 199, 200, 201}},
      {"outside, 3 px", 2, psSolid, 3, {97, 98, 99, 201, 202, 203}},
      {"inside, 1 px", 0, psSolid, 1, {100, 200}},
      {"outside, 1 px", 2, psSolid, 1, {99, 201}},
      {"inside frame pen, outside mode", 2, psInsideFrame, 3, {100, 101, 102, 198, 199, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageRender render(100, 300, 300);
    render.Play(OnePage([&](TNDREncoder& e) {
      e.Byte(ndrSetFrameMode);
      e.Byte(c.FrameMode);
      e.Byte(ndrPenStyle);
      e.Byte(c.Style);
      e.Byte(ndrPenWidth);
      e.Single(c.Width / 100.0);
      e.Byte(ndrBrushStyle);
      e.Byte(bsClear);
      e.Byte(ndrRectangle);
      e.Point(1, 1);
      e.Point(2, 2);
      e.Byte(ndrEllipse);  // the same box, below: its widest row is the box's middle
      e.Point(1, 2.1);
      e.Point(2, 2.9);
    }));
    std::vector<int> dark;
    for (int x = 90; x <= 210; ++x)
      if (render.Dark(x, 150))
        dark.push_back(x);
    EXPECT_EQ(dark, c.Dark);
    EXPECT_TRUE(render.Dark(c.Dark.front(), 250) || render.Dark(c.Dark.front() + 1, 250));
    EXPECT_FALSE(render.Dark(c.Dark.front() - 1, 250));
  }

  // Without a pen the filled box covers L' to R'.
  TImageRender render(100, 300, 300);
  render.Play(OnePage([](TNDREncoder& e) {
    e.Byte(ndrPenStyle);
    e.Byte(psClear);
    e.Byte(ndrBrushColor);
    e.Int32(clRed);
    e.Byte(ndrRectangle);
    e.Point(1, 1);
    e.Point(2, 2);
  }));
  std::vector<int> red;
  for (int x = 90; x <= 210; ++x)
    if (render.Pixel(x, 150) == Red)
      red.push_back(x);
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(red.front(), 100);
  EXPECT_EQ(red.back(), 200);
  EXPECT_EQ(red.size(), 101u);
}

// The box of the dark pixels in a band of rows.
struct TBox {
  int Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
};
TBox InkBox(TImageRender& render, int top, int bottom, int width)
{
  TBox box;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < width; ++x)
      if (render.Pixel(x, y) != 0xFFFFFF) {
        box.Left = std::min(box.Left, x);
        box.Right = std::max(box.Right, x);
        box.Top = std::min(box.Top, y);
        box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

TEST(RpRenderCanvas, TextStandsOnItsBaselinePoint)
{
  TImageRender render(100, 300, 330);
  render.Play(OnePage([](TNDREncoder& e) {
    Font(e, 0.5, clRed);  // 50 pixels
    for (auto [code, y] : {std::pair{ndrCenterText, 1.0}, {ndrLeftText, 2.0}, {ndrRightText, 3.0}}) {
      e.Byte(code);
      e.Single(y);
      e.String("H");
      e.Single(1.0);
    }
  }));
  const TBox centre = InkBox(render, 40, 110, 300);
  const TBox left = InkBox(render, 140, 210, 300);
  const TBox right = InkBox(render, 240, 310, 300);
  // The capital stands on the baseline: its lowest row is the one above it.
  EXPECT_EQ(centre.Bottom, 99);
  EXPECT_EQ(left.Bottom, 199);
  EXPECT_EQ(right.Bottom, 299);
  EXPECT_GT(centre.Bottom - centre.Top, 30);
  EXPECT_NEAR((centre.Left + centre.Right) / 2.0, 100, 2);
  EXPECT_GE(left.Left, 100);
  EXPECT_LE(left.Left, 106);
  EXPECT_LE(right.Right, 100);
  EXPECT_GE(right.Right, 94);
  // Drawn in the font's colour.
  EXPECT_EQ(render.Pixel(left.Left + 1, left.Bottom - 10), Red);
}

TEST(RpRenderCanvas, FontIsBuiltFromTheSnapshotFontRecord)
{
  // A 10-point font on a 600-pixel-per-inch canvas.
  TImageRender render(600, 10, 10);
  render.Play(OnePage([](TNDREncoder& e) {
    auto text = [&](const char* t) {
      e.Byte(ndrLeftText);
      e.Single(0.01);
      e.String(t);
      e.Single(0.01);
    };
    Font(e, 10 / 72.0);
    text("plain");
    e.Byte(ndrFontSuperscript);
    e.Byte(1);
    text("superscript");
    e.Byte(ndrFontSuperscript);
    e.Byte(0);
    e.Byte(ndrFontRotation);
    e.Int16(90);
    e.Byte(ndrFontBold);
    e.Byte(1);
    e.Byte(ndrFontPitch);
    e.Byte(fpFixed);
    text("turned");
  }));
  ASSERT_EQ(render.Texts.size(), 3u);
  const TLogFont& plain = render.Texts[0].Font;
  EXPECT_EQ(plain.lfHeight, -83);
  EXPECT_EQ(plain.lfEscapement, 0);
  EXPECT_EQ(plain.lfWeight, 400);
  EXPECT_EQ(plain.lfFaceName, "Arial");
  EXPECT_EQ(plain.lfPitchAndFamily, 0);
  EXPECT_EQ(render.Texts[1].Font.lfHeight, -50);
  const TLogFont& turned = render.Texts[2].Font;
  EXPECT_EQ(turned.lfHeight, -83);
  EXPECT_EQ(turned.lfEscapement, 900);
  EXPECT_EQ(turned.lfWeight, 700);
  EXPECT_EQ(turned.lfPitchAndFamily, 1);
  // The font lives until the document ends.
  EXPECT_EQ(render.CurrentFont(), nullptr);
}

TEST(RpRenderCanvas, BlockTextEndsAtTheWidth)
{
  struct Case {
    const char* Text;
    double X, Y, Width;
    int16_t Rotation;
    std::vector<std::string> Pieces;
    double EndX, EndY;
  };
  const Case cases[] = {
      {"aa bb  cc", 0.5, 1, 2.5, 0, {"aa", " bb", "  cc"}, 3, 1},
      {"ab cd", 1, 2, 1, 90, {"ab", " cd"}, 1, 1},  // along the rotation: up the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TImageRender render(100, 350, 250);
    render.Play(OnePage([&](TNDREncoder& e) {
      Font(e, 0.2);
      e.Byte(ndrFontRotation);
      e.Int16(c.Rotation);
      e.Byte(ndrBlockText);
      e.Single(c.Y);
      e.String(c.Text);
      e.Single(c.X);
      e.Single(c.Width);
    }));
    std::vector<std::string> pieces;
    for (const auto& call : render.Texts)
      pieces.push_back(call.Text);
    EXPECT_EQ(pieces, c.Pieces);
    ASSERT_FALSE(render.Texts.empty());
    EXPECT_EQ(render.Texts.front().Kind, "Left");
    EXPECT_NEAR(render.Texts.front().X, c.X, 1e-6);
    EXPECT_EQ(render.Texts.back().Kind, "Right");
    EXPECT_NEAR(render.Texts.back().X, c.EndX, 1e-6);
    EXPECT_NEAR(render.Texts.back().Y, c.EndY, 1e-6);
  }
  // A single word or amount has no gap to widen: it is drawn whole, left-aligned where the block
  // starts, its leading blanks included.
  for (const char* text : {"ab", "   534.00"}) {
    SCOPED_TRACE(text);
    TImageRender render(100, 350, 250);
    render.Play(OnePage([&](TNDREncoder& e) {
      Font(e, 0.2);
      e.Byte(ndrBlockText);
      e.Single(1);
      e.String(text);
      e.Single(1);
      e.Single(2);
    }));
    ASSERT_EQ(render.Texts.size(), 1u);
    EXPECT_EQ(render.Texts[0].Kind, "Left");
    EXPECT_EQ(render.Texts[0].Text, text);
    EXPECT_NEAR(render.Texts[0].X, 1, 1e-6);
  }
}

std::string SolidBitmap(QRgb color, int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  TBitmap bitmap;
  bitmap.SetImage(image);
  return bitmap.SaveToBytes();
}

void Graphic(TNDREncoder& e, const std::string& bytes)
{
  e.Byte(gkBitmap);
  e.Int32(static_cast<int32_t>(bytes.size()));
  e.Raw(bytes);
}

// The word boxes of the ink on the rows from `top` to `bottom`: runs of inked columns, split where
// more than `gap` columns stay blank. Inches.
std::vector<std::pair<double, double>> InkWords(TImageRender& render, int width, int top, int bottom, int gap, double dpi)
{
  std::vector<bool> ink(static_cast<size_t>(width), false);
  for (int x = 0; x < width; ++x)
    for (int y = top; y <= bottom && !ink[static_cast<size_t>(x)]; ++y)
      ink[static_cast<size_t>(x)] = qGray(render.Pixel(x, y)) < 160;
  std::vector<std::pair<double, double>> words;
  int start = -1, last = -1;
  for (int x = 0; x < width; ++x) {
    if (!ink[static_cast<size_t>(x)])
      continue;
    if (start < 0 || x - last - 1 > gap) {
      if (start >= 0)
        words.emplace_back(start / dpi, (last + 1) / dpi);
      start = x;
    }
    last = x;
  }
  if (start >= 0)
    words.emplace_back(start / dpi, (last + 1) / dpi);
  return words;
}

TEST(RpRenderCanvas, FormattedSegmentsNeitherOverlapNorDriftAtAnyResolution)
{
  // A memo line of italic, plain and bold runs at 0.5 inch, baseline 0.5 inch, Arial 10 points: 12
  // words. At 96 dpi the font is 13 pixels for 13.3, so a long segment drawn there ends short of
  // where a measure at another resolution puts the next one.
  const std::string line = "\1I1\4Payment is due within\1I0\4 30 days \1B1\4of the invoice\1B0\4 by bank transfer";
  constexpr size_t Words = 12;
  const std::string page = OnePage([&](TNDREncoder& e) {
    Font(e, 10.0 / 72);
    e.Byte(ndrLeftText);
    e.Single(0.5);
    e.String(line);
    e.Single(0.5);
  });
  const double blank = 0.278 * 10 / 72;  // one blank of Arial 10 points, inches
  std::map<int, std::vector<std::pair<double, double>>> words;
  for (int dpi : {96, 200, 600}) {
    SCOPED_TRACE(dpi);
    const int width = 5 * dpi;
    TImageRender render(dpi, width, dpi);
    render.Play(page);
    // A gap of more than 0.6 blank separates two words; letters stand closer.
    words[dpi] = InkWords(render, width, dpi * 3 / 8, dpi * 9 / 16, static_cast<int>(blank * dpi * 0.6), dpi);
    ASSERT_EQ(words[dpi].size(), Words) << "words that overlap or touch count as one";
    for (size_t i = 1; i < Words; ++i)
      EXPECT_GT(words[dpi][i].first, words[dpi][i - 1].second) << i;
  }
  for (int dpi : {96, 200}) {
    SCOPED_TRACE(dpi);
    for (size_t i = 1; i < Words; ++i) {
      const double gap = words[dpi][i].first - words[dpi][i - 1].second;
      const double fine = words[600][i].first - words[600][i - 1].second;
      EXPECT_NEAR(gap, fine, blank) << i;
    }
  }
}

TEST(RpRenderCanvas, BitmapsAreCopiedOrCombinedWithWhatIsThere)
{
  const std::string yellow = SolidBitmap(qRgb(255, 255, 0), 10, 10);
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    TImageRender render(100, 300, 300);
    render.Play(OnePage([&](TNDREncoder& e) {
      e.Byte(ndrBrushColor);
      e.Int32(RGB(0, 255, 255));  // cyan under the picture
      e.Byte(ndrFillRect);
      e.Point(0.5, 0.5);
      e.Point(2, 2);
      e.Byte(ndrTransparentBitmaps);
      e.Byte(transparent);
      e.Byte(ndrPrintBitmap);
      Graphic(e, yellow);
      e.Point(1, 1);
      e.Single(2);  // 20 x 20 pixels
      e.Single(2);
      e.Byte(ndrTransparentBitmaps);
      e.Byte(0);
      e.Byte(ndrPrintBitmapRect);
      Graphic(e, yellow);
      e.Point(1.5, 1.5);
      e.Point(1.6, 1.6);
    }));
    // Yellow AND cyan is green.
    EXPECT_EQ(render.Pixel(110, 110), transparent ? 0x00FF00u : 0xFFFF00u);
    EXPECT_EQ(render.Pixel(100, 100), transparent ? 0x00FF00u : 0xFFFF00u);
    EXPECT_EQ(render.Pixel(119, 119), transparent ? 0x00FF00u : 0xFFFF00u);
    EXPECT_EQ(render.Pixel(120, 110), 0x00FFFFu);
    EXPECT_EQ(render.Pixel(110, 120), 0x00FFFFu);
    EXPECT_EQ(render.Pixel(150, 150), 0xFFFF00u);
    EXPECT_EQ(render.Pixel(159, 159), 0xFFFF00u);
    EXPECT_EQ(render.Pixel(160, 155), 0x00FFFFu);
  }
}

TEST(RpRenderCanvas, BrushPatternIsUsedAndDroppedWithTheDocument)
{
  const std::string red = SolidBitmap(qRgb(255, 0, 0), 8, 8);
  TImageRender render(100, 300, 300);
  render.Play(OnePage([&](TNDREncoder& e) {
    e.Byte(ndrBrushBitmap);
    e.Byte(1);
    Graphic(e, red);
    e.Byte(ndrFillRect);
    e.Point(1, 1);
    e.Point(2, 2);
  }));
  EXPECT_EQ(render.Pixel(150, 150), Red);
  EXPECT_EQ(render.Pixel(99, 150), 0xFFFFFFu);
  // The converter's pattern is gone with it; the canvas brush must not point to it.
  EXPECT_EQ(render.Canvas().Brush().Bitmap(), nullptr);
  render.Canvas().FillRect({0, 0, 10, 10});
}

TEST(RpRenderCanvas, TextRectIsClippedAndTakesTheFontColour)
{
  TImageRender render(100, 300, 300);
  render.Play(OnePage([](TNDREncoder& e) {
    Font(e, 0.5, clRed);
    e.Byte(ndrBrushStyle);
    e.Byte(bsClear);
    e.Byte(ndrTextRect);
    e.Point(1, 1);
    e.Point(1.2, 2);
    e.Point(1, 1.5);
    e.String("HHHH");
  }));
  const TBox ink = InkBox(render, 0, 299, 300);
  EXPECT_GE(ink.Left, 100);
  EXPECT_EQ(ink.Right, 119);  // cut at the rectangle's right edge
  EXPECT_EQ(ink.Bottom, 149);
  EXPECT_EQ(render.Pixel(ink.Left + 1, 140), Red);
}

TEST(RpRenderCanvas, FocusRectangleFarOutsideKeepsItsVisibleDots)
{
  // Edges far outside the canvas are not walked pixel by pixel; the dots inside stay where the
  // whole outline puts them.
  for (TRect rect : {TRect{-1001, 10, 50, 41}, TRect{5, -999, 3000, 60}, TRect{-4, -3, 250, 3302}}) {
    SCOPED_TRACE(rect.Left);
    TImageRender render(100, 300, 300);
    render.DrawFocusRect(rect);
    QImage whole(300, 300, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
      TCanvas canvas(&whole);
      canvas.DrawFocusRect(rect);
    }
    int differing = 0, dots = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) {
        dots += (whole.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        differing += render.Pixel(x, y) != (whole.pixel(x, y) & 0xFFFFFF);
      }
    EXPECT_GT(dots, 10);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace ampwise
