// What report controls look like in a designer: texts, memos, shapes and bar codes painted onto a
// bitmap canvas at 100 pixels per inch, children cut at their container's box, and the sizing
// handles of a selected control.
#include <gtest/gtest.h>

#include <functional>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "report/project/RvCsBars.h"
#include "report/project/RvCsDraw.h"
#include "report/project/RvCsStd.h"
#include "report/project/RvProj.h"

namespace ampwise {
namespace {

constexpr TColor Red = 0x0000FF;
constexpr TColor Blue = 0xFF0000;

// A page and a white 500 x 300 bitmap at 100 pixels per inch: a page inch is 100 pixels.
class DesignPaint : public testing::Test {
protected:
  DesignPaint()
  {
    Project.NewProject();
    Page = Project.CurrentReport->FirstPage();
    Bitmap.SetSize(500, 300);
    Canvas().SetPixelsPerInch(100);
    Clear();
  }

  void Clear()
  {
    Canvas().Brush().SetColor(clWhite);
    Canvas().Brush().SetStyle(bsSolid);
    Canvas().FillRect(TRect{0, 0, 500, 300});
  }

  TCanvas& Canvas() { return Bitmap.Canvas(); }
  TColor At(int x, int y) { return Canvas().Pixel(x, y); }

  // The pixels of the rectangle (right and bottom excluded) that are not white.
  int Marked(const TRect& r, const std::function<bool(TColor)>& counts = [](TColor c) { return c != clWhite; })
  {
    int count = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        count += counts(At(x, y)) ? 1 : 0;
    return count;
  }

  template <class T>
  T* Add(double left, double top, double right, double bottom, TDedaComponent* parent = nullptr)
  {
    auto* control = new T(Page);
    control->SetParent(parent ? parent : Page);
    control->SetBoundsRect(left, top, right, bottom);
    return control;
  }

  TDedaProjectManager Project{nullptr};
  TDedaPage* Page = nullptr;
  TBitmap Bitmap;
};

TEST_F(DesignPaint, ATextIsDrawnInItsFontAndCutAtItsBox)
{
  auto* text = Add<TDedaText>(0.5, 0.5, 0.8, 0.5);
  text->Font()->SetName("Arial");
  text->Font()->SetSize(24);  // a third of an inch high
  text->SetText("WWWWWWWW");
  text->Paint(&Canvas());
  EXPECT_GT(Marked(TRect{50, 50, 80, 84}), 50) << "the letters inside the box";
  EXPECT_EQ(Marked(TRect{80, 40, 300, 100}), 0) << "nothing past the right edge";
  EXPECT_EQ(Marked(TRect{0, 0, 50, 300}), 0);

  // Right-justified in a wider box, a short text ends at the right edge; hidden, nothing is drawn.
  auto* right = Add<TDedaText>(2.0, 1.5, 3.0, 1.5);
  right->Font()->SetSize(24);
  right->SetFontJustify(pjRight);
  right->SetText("I");
  right->Paint(&Canvas());
  EXPECT_EQ(Marked(TRect{200, 150, 280, 184}), 0);
  EXPECT_GT(Marked(TRect{280, 150, 300, 184}), 0);
  auto* hidden = Add<TDedaText>(3.5, 0.5, 4.5, 0.5);
  hidden->SetText("WWW");
  hidden->SetVisible(false);
  hidden->Paint(&Canvas());
  EXPECT_EQ(Marked(TRect{350, 40, 450, 100}), 0);
}

TEST_F(DesignPaint, AMemoShowsItsLinesWrappedAtItsBoxAndCutAtItsBottom)
{
  // 150 x 70 pixels; a letter of Courier New 12 is 10 pixels wide, so 14 letters fit on a line.
  auto* memo = Add<TDedaMemo>(0.5, 0.5, 2.0, 1.2);
  memo->Font()->SetName("Courier New");
  memo->Font()->SetSize(12);
  memo->SetText("WWWW WWWW WWWW WWWW\r\nWWWW\r\n\r\nWWWW");
  memo->Paint(&Canvas());
  const int height = Canvas().TextHeight("Wg");
  ASSERT_GE(height, 18);  // the fifth line starts below the box
  ASSERT_LT(height, 23);  // the fourth line starts inside it
  auto band = [&](int line, int left, int right) {
    return TRect{left, 50 + line * height + 2, right, 50 + line * height + height - 4};
  };
  EXPECT_GT(Marked(band(0, 170, 190)), 0) << "three words on the first line";
  EXPECT_EQ(Marked(band(0, 195, 500)), 0);
  EXPECT_GT(Marked(band(1, 50, 90)), 0) << "the fourth word wraps";
  EXPECT_EQ(Marked(band(1, 95, 500)), 0);
  EXPECT_GT(Marked(band(2, 50, 90)), 0) << "the second paragraph";
  EXPECT_EQ(Marked(TRect{0, 50 + 3 * height, 500, 300}), 0) << "an empty paragraph, then the box's bottom";
  EXPECT_EQ(Marked(TRect{0, 0, 50, 300}), 0);
}

// Lines as a designer breaks a memo's text, in character widths of a fixed-pitch font.
TEST(DesignPaintWrap, BreaksAtLineEndsAndBetweenWordsThatFit)
{
  TMeasureCanvas canvas(120);
  canvas.Font().SetName("Courier New");
  canvas.Font().SetSize(10);
  const int cell = canvas.TextWidth("0");
  ASSERT_EQ(canvas.TextWidth("0123456789"), 10 * cell);
  struct Case {
    const char* text;
    double width;  // in characters
    size_t maxLines;
    std::vector<AnsiString> lines;
  };
  const Case cases[] = {
      {"one two three", 9.5, 9, {"one two", "three"}},
      {"one two three", 13, 9, {"one two three"}},
      {"one   two", 4, 9, {"one", "two"}},  // the blanks at a wrap go
      {"a\r\nb\nc\rd", 9, 9, {"a", "b", "c", "d"}},
      {"x\r\n", 9, 9, {"x", ""}},
      {"", 9, 9, {""}},
      {"abcdefghijklmno pq", 9.5, 9, {"abcdefghijklmno", "pq"}},  // a long word keeps a line of its own
      {" abcdefghijklmno", 9.5, 9, {" abcdefghijklmno"}},
      {"one two three four", 4, 2, {"one", "two"}},
      {"one\ntwo", 9, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapForPaint(canvas, c.text, static_cast<int>(c.width * cell), c.maxLines), c.lines);
  }
}

TEST_F(DesignPaint, ShapesUseTheirPenAndBrushInsideTheirBox)
{
  auto* rectangle = Add<TDedaRectangle>(1.0, 0.5, 2.0, 1.0);
  rectangle->SetBackColor(Red);
  rectangle->SetForeColor(Blue);
  rectangle->SetLineWidth(3);
  rectangle->Paint(&Canvas());
  EXPECT_EQ(At(150, 75), Red);
  EXPECT_EQ(At(100, 75), Blue) << "the border starts at the box's left edge";
  EXPECT_EQ(At(199, 75), Blue);
  EXPECT_EQ(At(98, 75), clWhite);
  EXPECT_EQ(At(201, 75), clWhite);

  auto* ellipse = Add<TDedaEllipse>(2.5, 0.5, 3.5, 1.5);
  ellipse->SetFillStyle(fsClear);
  ellipse->Paint(&Canvas());
  EXPECT_EQ(At(300, 100), clWhite) << "a clear brush leaves the inside";
  EXPECT_GT(Marked(TRect{248, 95, 254, 105}, [](TColor c) { return c == clBlack; }), 0) << "its left end";
  EXPECT_EQ(At(252, 52), clWhite) << "the corner of the box is outside the ellipse";

  auto* line = Add<TDedaLine>(4.0, 0.5, 4.5, 1.0);
  line->NESW = true;
  line->Paint(&Canvas());
  EXPECT_EQ(At(425, 75), clBlack);
  EXPECT_EQ(At(410, 60), clWhite) << "a NESW line runs from the bottom left to the top right";
}

TEST_F(DesignPaint, ABarCodeShowsBarsAndItsReadableLine)
{
  auto* code = new TDedaCode39BarCode(Page);
  code->SetParent(Page);
  code->SetText("AB");
  code->SetLeft(0.5);
  code->SetTop(1.0);
  code->SetHeight(1.0);
  code->Font()->SetSize(10);
  code->Paint(&Canvas());
  const TRect box = code->PaintRect(&Canvas());
  ASSERT_GT(box.Width(), 30);
  // Along a row through the bars, dark and light alternate: one change per bar edge.
  int changes = 0;
  for (int x = box.Left; x < box.Right; ++x)
    changes += (At(x, box.Top + 10) == clBlack) != (At(x + 1, box.Top + 10) == clBlack) ? 1 : 0;
  EXPECT_GE(changes, 20);
  EXPECT_EQ(Marked(TRect{0, 0, box.Left, 300}), 0);
  // The readable line takes the bottom of the box: its letters darken far fewer pixels than bars.
  auto black = [](TColor c) { return c == clBlack; };
  const int barRows = Marked(TRect{box.Left, box.Top + 2, box.Right, box.Top + 10}, black);
  const int textRows = Marked(TRect{box.Left, box.Bottom - 10, box.Right, box.Bottom - 2}, black);
  EXPECT_GT(textRows, 0);
  EXPECT_LT(textRows, barRows / 2);

  code->SetPrintReadable(false);
  Clear();
  code->Paint(&Canvas());
  EXPECT_NEAR(Marked(TRect{box.Left, box.Bottom - 10, box.Right, box.Bottom - 2}, black), barRows, barRows / 20)
      << "without the readable line the bars fill the box";
}

TEST_F(DesignPaint, ChildrenAreCutAtTheirContainerAndHandlesMarkASelectedControl)
{
  auto* section = Add<TDedaSection>(1.0, 1.0, 2.0, 2.0);
  auto* inside = Add<TDedaRectangle>(0.5, 0.5, 3.0, 3.0, section);  // far past the section's box
  inside->SetBackColor(Red);
  section->Paint(&Canvas());
  EXPECT_EQ(At(199, 199), Red);
  EXPECT_EQ(At(201, 199), clWhite);
  EXPECT_EQ(At(199, 201), clWhite);
  EXPECT_FALSE(Canvas().HasClipRegion()) << "the clip is put back";

  Clear();
  auto* shape = Add<TDedaRectangle>(3.0, 1.0, 4.0, 2.0);
  shape->PaintHandles(&Canvas());
  for (auto [x, y] : {std::pair{300, 100}, {350, 100}, {400, 100}, {300, 150}, {400, 150}, {300, 200},
                      {350, 200}, {400, 200}})
    EXPECT_EQ(At(x, y), clBlack) << x << "," << y;
  EXPECT_EQ(Marked(TRect{0, 0, 500, 300}), 8 * TDedaControl::HandlePixels * TDedaControl::HandlePixels);

  // A text has handles on its left and right edges only.
  Clear();
  auto* text = Add<TDedaText>(0.5, 0.5, 1.5, 0.5);
  text->Font()->SetSize(30);  // half an inch high
  text->PaintHandles(&Canvas());
  EXPECT_EQ(At(50, 75), clBlack);
  EXPECT_EQ(At(150, 75), clBlack);
  EXPECT_EQ(Marked(TRect{0, 0, 500, 300}), 2 * TDedaControl::HandlePixels * TDedaControl::HandlePixels);
}

}  // namespace
}  // namespace ampwise
