// The drawing components: the pen each one hands the report, the style rule of wide lines and the
// shapes they print, read back from the written page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/project/RvCsDraw.h"
#include "report/project/RvProj.h"
#include "tests/report/project/RvCsTestReport.h"

namespace ampwise {
namespace {

using test::TPenLogWriter;
using test::TRecordingRender;

TEST(RvCsDraw, ReportPenFollowsWidthAndType)
{
  struct Case {
    double Width;
    TLineWidthType Type;
    TPenStyle Style;
    std::string Pen;
  } cases[] = {
      {0, wtPixels, psSolid, "0 5 0 4"},         // clear, whatever the pen
      {2.5, wtPixels, psSolid, "255 0 2 4"},     // halves to even
      {7.2, wtPoints, psSolid, "255 0 -11000 4"},  // a tenth of an inch
      {1, wtPixels, psDot, "255 2 1 4"},
  };
  // The guard is constructed before the loop, so one instance covers the cases together while each
  // gets a new line, writer and stream.
  test::TReportTestGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pen);
    TDedaLine line(nullptr);
    line.SetForeColor(255);
    // The style goes in before the type and width because setting those can turn it solid. The
    // dotted case has a width of 1 pixel, which is not wide, so psDot survives and reaches the pen
    // as style 2.
    line.SetLineStyle(c.Style);
    line.SetLineWidthType(c.Type);
    line.SetLineWidth(c.Width);
    TPenLogWriter writer;
    TMemoryStream stream;
    test::RunWriter(writer, stream, [&] { line.PrintSelf(&writer); });
    // Stops the test before back() is called on an empty vector, which would be undefined. Only
    // the last pen is compared, so pens logged earlier do not matter.
    ASSERT_FALSE(writer.Pens.empty());
    EXPECT_EQ(writer.Pens.back(), c.Pen);
  }
}

TEST(RvCsDraw, WideOrPointLinesTurnSolidOnlyWhenTheWidthComesLast)
{
  TDedaLine line(nullptr);
  line.SetLineStyle(psDash);
  line.SetLineWidth(2);
  EXPECT_EQ(line.GetLineStyle(), psSolid);

  TDedaLine other(nullptr);
  // The rule acts when the width is set, not when the style is: a dash chosen afterwards stays,
  // even at width 2.
  other.SetLineWidth(2);
  other.SetLineStyle(psDash);
  EXPECT_EQ(other.GetLineStyle(), psDash);

  TDedaRectangle points(nullptr);
  points.SetLineStyle(psDot);
  points.SetLineWidthType(wtPoints);
  EXPECT_EQ(points.GetLineStyle(), psSolid) << "a width in points is always solid";
}

TEST(RvCsDraw, ShapesPrintAtTheirBox)
{
  test::TReportTestGuard guard;
  TDedaProjectManager project(nullptr);
  TDedaLine line(&project);
  line.SetBoundsRect(1, 1, 3, 2);
  TDedaLine nesw(&project);
  nesw.SetBoundsRect(1, 1, 3, 2);
  // Same box as the line before, but drawn from the bottom left to the top right: 1 2 to 3 1
  // instead of 1 1 to 3 2.
  nesw.NESW = true;
  TDedaRectangle square(&project);
  square.SetBoundsRect(1, 3, 2, 4);
  square.HRadius = 0.1;  // without VRadius the corners stay square
  TDedaRectangle rounded(&project);
  rounded.SetBoundsRect(1, 3, 2, 4);
  rounded.HRadius = 0.1;
  // The page receives the corner's full width and height, twice the radii: 0.1 and 0.2 are played
  // as 0.2 and 0.4.
  rounded.VRadius = 0.2;
  TDedaEllipse ellipse(&project);
  ellipse.SetBoundsRect(2, 5, 4, 6);
  // The ellipse must stay last in the print order, because BrushStyle is read after the whole page
  // has played and so shows the last brush set.
  ellipse.SetFillStyle(fsClear);

  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  TRecordingRender render;
  test::RunWriter(writer, stream, [&] {
    for (TDedaControl* c : std::initializer_list<TDedaControl*>{&line, &nesw, &square, &rounded, &ellipse})
      c->PrintSelf(&writer);
  });
  render.Play(stream);
  EXPECT_EQ(render.Log, (std::vector<std::string>{"page", "MoveTo 1 1", "LineTo 3 2", "MoveTo 1 2", "LineTo 3 1",
                                                   "Rectangle 1 3 2 4", "RoundRect 1 3 2 4 0.2 0.4",
                                                   "Ellipse 2 5 4 6"}));
  EXPECT_EQ(render.BrushStyle, bsClear) << "fsClear prints only the border";

  EXPECT_EQ(TDedaHLine(nullptr).GetHeight(), 0);
  EXPECT_EQ(TDedaVLine(nullptr).GetWidth(), 0);
}

// The fill in force at each shape as the page plays it: "clear", or "solid" and the colour.
class TFillRender : public TRecordingRender {
public:
  std::vector<std::string> Fills;
  void BrushChanged(const TBrush& brush) override
  {
    // Fill() reads the inherited BrushStyle, which this class does not set itself, so the base has
    // to see each brush change too.
    TRecordingRender::BrushChanged(brush);
    FColor = brush.Color();
  }
  // The shape calls carry no brush, so each records the state left by the latest BrushChanged.
  // They do not forward to the base, so these shapes are recorded in Fills alone.
  void Rectangle(double x1, double y1, double x2, double y2) override { Fill(); }
  void Ellipse(double x1, double y1, double x2, double y2) override { Fill(); }

private:
  void Fill() { Fills.push_back(BrushStyle == bsClear ? "clear" : std::to_string(BrushStyle) + " " + std::to_string(FColor)); }
  TColor FColor = 0;
};

TEST(RvCsDraw, EachShapeKeepsItsOwnFillWhenTheColourChangesToo)
{
  test::TReportTestGuard guard;
  TDedaProjectManager project(nullptr);
  // Neighbours differ in both style and colour, except the third and fourth, which share 0x00FF00
  // and differ in style alone. A brush change lost between two shapes would show up as a repeated
  // or mixed entry in Fills.
  struct {
    int Style;
    TColor Color;
  } shapes[] = {{fsClear, 0xFFFFFF}, {fsSolid, 0x0000FF}, {fsClear, 0x00FF00}, {fsCross, 0x00FF00}, {fsSolid, 0x123456}};
  // Declared after the project, so the controls are destroyed first, while their owner still
  // exists.
  std::vector<std::unique_ptr<TDedaSurface>> controls;
  for (const auto& s : shapes) {
    controls.push_back(std::make_unique<TDedaEllipse>(&project));
    controls.back()->SetBoundsRect(1, 1, 2, 2);
    controls.back()->SetBackColor(s.Color);
    controls.back()->SetFillStyle(s.Style);
  }
  TRvNDRWriter writer(nullptr);
  TMemoryStream stream;
  test::RunWriter(writer, stream, [&] {
    for (auto& c : controls)
      c->PrintSelf(&writer);
  });
  TFillRender render;
  render.Play(stream);
  // Colours appear in decimal: 0x0000FF is 255, 0x00FF00 is 65280 and 0x123456 is 1193046.
  EXPECT_EQ(render.Fills, (std::vector<std::string>{"clear", "0 255", "clear", std::to_string(bsCross) + " 65280",
                                                     "0 1193046"}));
}

TEST(RvCsDraw, NewShapesSizesAndColours)
{
  EXPECT_EQ(TDedaVLine(nullptr).GetWidth(), 0);
  TDedaSquare fresh(nullptr);
  EXPECT_EQ(fresh.GetBackColor(), 0xFFFFFF);
  EXPECT_EQ(fresh.GetForeColor(), 0);
}

TEST(RvCsDraw, DesignerDragsOfLines)
{
  TDedaProjectManager project(nullptr);
  auto* page = new TDedaPage(&project);
  // A diagonal line: its end dragged across the other along one axis turns its direction.
  auto* line = new TDedaLine(page);
  line->SetBoundsRect(1, 1, 3, 2);
  // The right end moves from x 3 to 0, past the left end at 1, so the box now spans 0 to 1. The
  // result is the handle that the dragged end has become, and the next drag continues with it.
  EXPECT_EQ(line->DragHandle(7, 0, 1.5), 5);
  EXPECT_TRUE(line->NESW);
  EXPECT_DOUBLE_EQ(line->GetLeft(), 0);
  EXPECT_DOUBLE_EQ(line->GetRight(), 1);
  // x 4 passes the other end at 1 and y 0 passes it vertically, so the two turns cancel out.
  EXPECT_EQ(line->DragHandle(5, 4, 0), 2);  // both axes: the direction stays
  EXPECT_TRUE(line->NESW);

  // Horizontal and vertical lines change only along their direction.
  auto* across = new TDedaHLine(page);
  across->SetBoundsRect(1, 2, 3, 2);
  // The y of 6 is ignored and only the right end follows, to 5.
  EXPECT_EQ(across->DragHandle(7, 5, 6), 7);
  EXPECT_DOUBLE_EQ(across->GetTop(), 2);
  EXPECT_DOUBLE_EQ(across->GetHeight(), 0);
  EXPECT_DOUBLE_EQ(across->GetRight(), 5);
  auto* down = new TDedaVLine(page);
  down->SetBoundsRect(2, 1, 2, 3);
  // Here the x of 7 is ignored and the top follows to 0.5.
  EXPECT_EQ(down->DragHandle(0, 7, 0.5), 0);
  EXPECT_DOUBLE_EQ(down->GetLeft(), 2);
  EXPECT_DOUBLE_EQ(down->GetWidth(), 0);
  EXPECT_DOUBLE_EQ(down->GetTop(), 0.5);
  EXPECT_FALSE(down->NESW);
}

}  // namespace
}  // namespace ampwise
