/*
 * Draws lines, rectangles and ellipses in two ways: PrintSelf sends page coordinates to a report,
 * and PaintSelf sends pixels to a design canvas. Both paths first load the same pen, and filled
 * shapes the same brush, which the two base classes own, so one property change reaches print and
 * design alike. The published setters that change the look store the value and then ask for a
 * repaint. Horizontal and vertical lines reuse the general line and only pin one axis while it is
 * dragged. InitRvCsDrawUnit queues the procedure that makes the seven shapes known to the
 * component registry.
 */
#include "report/project/RvCsDraw.h"

#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"

namespace ampwise {

namespace {

const TTypeInfo* PenStyleType()
{
  // Static, because the returned pointer goes into property tables that outlive this call.
  static const TTypeInfo t = EnumTypeInfo(
      "TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"});
  return &t;
}

const TTypeInfo* LineWidthTypeType()
{
  static const TTypeInfo t = EnumTypeInfo("TLineWidthType", {"wtPoints", "wtPixels"});
  return &t;
}

const TTypeInfo* FillStyleType()
{
  // The names follow TDedaFillStyle value by value, from fsSolid at 0 to fsNone at 8, so a change
  // to one list has to be made in the other.
  static const TTypeInfo t = EnumTypeInfo("TDedaFillStyle", {"fsSolid", "fsClear", "fsHorizontal", "fsVertical",
                                                             "fsFDiagonal", "fsBDiagonal", "fsCross", "fsDiagCross",
                                                             "fsNone"});
  return &t;
}

// Cursor and the box, published by every drawing class.
template <class C>
void PublishBox(TPropertyBuilder<C>& p)
{
  p.Property("Cursor", TypeInfoInteger(), &C::Cursor, &C::Cursor).Default(0);
  p.Property("Left", TypeInfoExtended(), &C::GetLeft, &C::SetLeft);
  p.Property("Top", TypeInfoExtended(), &C::GetTop, &C::SetTop);
  p.Property("Width", TypeInfoExtended(), &C::GetWidth, &C::SetWidth);
  p.Property("Height", TypeInfoExtended(), &C::GetHeight, &C::SetHeight);
}

// The pen under the names of a line.
template <class C>
void PublishLine(TPropertyBuilder<C>& p)
{
  p.Property("Color", TypeInfoInteger(), &C::GetForeColor, &C::SetForeColor).Default(0);
  PublishBox(p);
  p.Property("LineStyle", PenStyleType(), &C::GetLineStyle, &C::SetLineStyle).Default(psSolid);
  p.Property("LineWidth", TypeInfoExtended(), &C::GetLineWidth, &C::SetLineWidth);
  p.Property("LineWidthType", LineWidthTypeType(), &C::GetLineWidthType, &C::SetLineWidthType).Default(wtPixels);
  // NESW is a plain field, so the setter is written out here to add the repaint that a bare
  // assignment would miss.
  p.Property("NESW", TypeInfoBoolean(), &C::NESW, [](C& c, bool v) {
    c.NESW = v;
    c.Invalidate();
  });
}

// The pen under the names of a border, and the brush.
template <class C>
void PublishSurface(TPropertyBuilder<C>& p)
{
  // These names reach the same pen members as Color, LineStyle and LineWidth of a line, so the
  // rule that a wide line turns solid holds for borders too.
  p.Property("BorderColor", TypeInfoInteger(), &C::GetForeColor, &C::SetForeColor).Default(0);
  p.Property("BorderStyle", PenStyleType(), &C::GetLineStyle, &C::SetLineStyle).Default(psSolid);
  p.Property("BorderWidth", TypeInfoExtended(), &C::GetLineWidth, &C::SetLineWidth);
  p.Property("BorderWidthType", LineWidthTypeType(), &C::GetLineWidthType, &C::SetLineWidthType).Default(wtPixels);
  // White is also the colour that the TDedaSurface constructor gives its brush; the two have to
  // agree.
  p.Property("FillColor", TypeInfoInteger(), &C::GetBackColor, &C::SetBackColor).Default(0xFFFFFF);
  p.Property("FillStyle", FillStyleType(), &C::GetFillStyle, &C::SetFillStyle);
  PublishBox(p);
}

template <class C>
void PublishRadii(TPropertyBuilder<C>& p)
{
  // Setting one radius alone leaves the corners square, since drawing asks for both to be
  // non-zero.
  p.Property("HRadius", TypeInfoExtended(), &C::HRadius, [](C& c, double v) {
    c.HRadius = v;
    c.Invalidate();
  });
  p.Property("VRadius", TypeInfoExtended(), &C::VRadius, [](C& c, double v) {
    c.VRadius = v;
    c.Invalidate();
  });
}

void RegisterRvCsDrawComponents()
{
  // The two base classes are left out of the list and are reached only as parents of these seven.
  static const TClass classes[] = {TDedaLine::StaticClass(),      TDedaHLine::StaticClass(),
                                   TDedaVLine::StaticClass(),     TDedaRectangle::StaticClass(),
                                   TDedaSquare::StaticClass(),    TDedaEllipse::StaticClass(),
                                   TDedaCircle::StaticClass()};
  RegisterDedaComponents("Graphics", Translate("Drawing"), "RvCsDraw", classes);
}

}  // namespace

// ---- TDedaGraphicBase ----

TClass TDedaGraphicBase::StaticClass()
{
  // No properties are published at this level: descendants publish the same pen under line names
  // or under border names.
  return DefineDedaClass<TDedaGraphicBase, TDedaControl>("TDedaGraphicBase");
}

TDedaGraphicBase::TDedaGraphicBase(TComponent* owner) : TDedaControl(owner), FPen(std::make_unique<TPen>()) {}

TDedaGraphicBase::~TDedaGraphicBase() = default;

void TDedaGraphicBase::SetForeColor(TColor value)
{
  FPen->SetColor(value);
  Invalidate();
}

void TDedaGraphicBase::MakeWideLineSolid()
{
  // Called from the two width setters but not from SetLineStyle, so a dash chosen after the width
  // stays. A dashed pen turns solid at 1.5 pixels or at 0.5 points, and keeps its dash at 1.0
  // pixel.
  if (FPen->Style() != psSolid && (FLineWidth > 1.0 || FLineWidthType != wtPixels))
    FPen->SetStyle(psSolid);
}

void TDedaGraphicBase::SetLineWidth(double value)
{
  FLineWidth = value;
  MakeWideLineSolid();
  Invalidate();
}

void TDedaGraphicBase::SetLineWidthType(int value)
{
  FLineWidthType = static_cast<TLineWidthType>(value);
  MakeWideLineSolid();
  Invalidate();
}

void TDedaGraphicBase::SetLineStyle(int value)
{
  FPen->SetStyle(static_cast<TPenStyle>(value));
  Invalidate();
}

void TDedaGraphicBase::SetReportPen(TBaseReport* report)
{
  // Points are coded as a negative number beyond -10000: 1 point is 10000 / 72, rounded to 139,
  // and is sent as -10139. Positive values are left for pixels, so the sign tells the two units
  // apart.
  if (FLineWidth == 0)
    report->SetPen(0, psClear, 0, pmCopy);
  else if (FLineWidthType == wtPixels)
    report->SetPen(FPen->Color(), FPen->Style(), static_cast<int>(Round(FLineWidth)), FPen->Mode());
  else
    report->SetPen(FPen->Color(), FPen->Style(), -static_cast<int>(Round(FLineWidth * 10000 / 72) + 10000),
                   FPen->Mode());
}

int TDedaGraphicBase::SetCanvasPen(TCanvas* canvas)
{
  TPen& pen = canvas->Pen();
  // The whole pen is copied first; done later, it would overwrite the style and width set below.
  pen.Assign(FPen.get());
  if (FLineWidth == 0) {
    // The pen keeps a width of 1 but draws nothing, and the returned 0 tells SetCanvasPenAndBrush
    // not to shrink the box.
    pen.SetStyle(psClear);
    pen.SetWidth(1);
    return 0;
  }
  // Pixels are screen pixels whatever the zoom; points follow the canvas's resolution.
  const int width = std::max(1, FLineWidthType == wtPixels ? InchesToPixels(FLineWidth, 1)
                                                           : InchesToPixels(FLineWidth / 72, PaintPixelsPerInchX(*canvas)));
  // At 96 pixels per inch, 2.25 points are 0.03125 inch and so 3 pixels; the lower bound of 1
  // keeps a hairline visible.
  pen.SetWidth(width);
  return width;
}

// ---- TDedaSurface ----

TClass TDedaSurface::StaticClass() { return DefineDedaClass<TDedaSurface, TDedaGraphicBase>("TDedaSurface"); }

TDedaSurface::TDedaSurface(TComponent* owner) : TDedaGraphicBase(owner), FBrush(std::make_unique<TBrush>())
{
  // Black border and white fill match the defaults declared in PublishSurface.
  Pen().SetColor(0);
  FBrush->SetColor(0xFFFFFF);
}

TDedaSurface::~TDedaSurface() = default;

void TDedaSurface::SetBackColor(TColor value)
{
  FBrush->SetColor(value);
  Invalidate();
}

void TDedaSurface::SetFillStyle(int value)
{
  FFillStyle = value;
  // The first eight fill styles are cast straight to brush styles, so their order must agree with
  // TBrushStyle. fsNone and values out of range give a clear brush, while FFillStyle keeps what
  // was set for GetFillStyle to return.
  FBrush->SetStyle(value >= fsSolid && value <= fsDiagCross ? static_cast<TBrushStyle>(value) : bsClear);
  Invalidate();
}

void TDedaSurface::SetReportPenAndBrush(TBaseReport* report)
{
  SetReportPen(report);
  // The snapshot writer restates a clear style after a colour, so the brush goes over whole.
  report->GetCanvas().Brush().Assign(FBrush.get());
}

TRect TDedaSurface::SetCanvasPenAndBrush(TCanvas* canvas)
{
  const int width = SetCanvasPen(canvas);
  canvas->Brush().Assign(FBrush.get());
  TRect box = PaintRect(canvas);
  // Half the width, rounded down: a 5 pixel pen moves each side in by 2, so a box from 10 to 110
  // becomes 12 to 108. Widths 0 and 1 leave it unchanged.
  const int inset = width / 2;
  box.Left += inset;
  box.Top += inset;
  box.Right -= inset;
  box.Bottom -= inset;
  return box;
}

// ---- lines ----

TClass TDedaLine::StaticClass()
{
  return DefineDedaClass<TDedaLine, TDedaGraphicBase>("TDedaLine", [](TPropertyBuilder<TDedaLine>& p) { PublishLine(p); });
}

TDedaLine::TDedaLine(TComponent* owner) : TDedaGraphicBase(owner) { SetBoundsRect(0, 0, 1, 1); }

void TDedaLine::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  SetReportPen(report);
  if (NESW) {
    report->MoveTo(PageLeft(), PageBottom());
    report->LineTo(PageRight(), PageTop());
  } else {
    report->MoveTo(PageLeft(), PageTop());
    report->LineTo(PageRight(), PageBottom());
  }
}

void TDedaLine::PaintSelf(TCanvas* canvas)
{
  if (!IsVisible())
    return;
  // The returned width is not needed, because a line runs between the corners of the box without
  // an inset.
  SetCanvasPen(canvas);
  const TRect box = PaintRect(canvas);
  // The line goes from left to right either way; NESW only swaps the vertical ends.
  canvas->MoveTo(box.Left, NESW ? box.Bottom : box.Top);
  canvas->LineTo(box.Right, NESW ? box.Top : box.Bottom);
}

int TDedaLine::DragHandle(int handle, double x, double y)
{
  // The handle that comes back can differ from the one passed in, which is how a drag across the
  // opposite side is noticed.
  const int result = TDedaControl::DragHandle(handle, x, y);
  // Handles 0-2 are the top row, 0, 3 and 5 the left column.
  const auto row = [](int h) { return h < 3 ? 0 : h < 5 ? 1 : 2; };
  const auto column = [](int h) { return h == 0 || h == 3 || h == 5 ? 0 : h == 1 || h == 6 ? 1 : 2; };
  // Handle 7 dragged over the top edge comes back as 2: the row changes, the column does not, and
  // the direction flips. Dragged over both edges it comes back as 0, and the line keeps its
  // direction.
  if (handle >= 0 && handle <= 7 && (row(result) != row(handle)) != (column(result) != column(handle))) {
    NESW = !NESW;
    Invalidate();
  }
  return result;
}

TClass TDedaHLine::StaticClass() { return DefineDedaClass<TDedaHLine, TDedaLine>("TDedaHLine"); }

TDedaHLine::TDedaHLine(TComponent* owner) : TDedaLine(owner) { SetBoundsRect(0, 0, 1, 0); }

void TDedaHLine::ConstrainPoint(double& x, double& y)
{
  // Pins y to the line's own position and lets x through unchanged.
  y = PageTop();
}

void TDedaHLine::ConstrainRect(double& left, double& top, double& right, double& bottom)
{
  // Both edges are rebuilt from the current top and height, so only left and right can change.
  top = PageTop();
  bottom = top + GetHeight();
}

TClass TDedaVLine::StaticClass() { return DefineDedaClass<TDedaVLine, TDedaLine>("TDedaVLine"); }

TDedaVLine::TDedaVLine(TComponent* owner) : TDedaLine(owner) { SetBoundsRect(0, 0, 0, 1); }

void TDedaVLine::ConstrainPoint(double& x, double& y)
{
  x = PageLeft();
}

void TDedaVLine::ConstrainRect(double& left, double& top, double& right, double& bottom)
{
  // The counterpart of the horizontal line: the horizontal edges are rebuilt, and top and bottom
  // pass through.
  left = PageLeft();
  right = left + GetWidth();
}

// ---- shapes ----

TClass TDedaRectangle::StaticClass()
{
  return DefineDedaClass<TDedaRectangle, TDedaSurface>("TDedaRectangle", [](TPropertyBuilder<TDedaRectangle>& p) {
    PublishSurface(p);
    PublishRadii(p);
  });
}

TDedaRectangle::TDedaRectangle(TComponent* owner) : TDedaSurface(owner) { SetBoundsRect(0, 0, 2, 1); }

void TDedaRectangle::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  SetReportPenAndBrush(report);
  // RoundRect takes the full width and height of the corner ellipse, hence the doubling: a radius
  // of 0.25 is passed as 0.5.
  if (HRadius != 0 && VRadius != 0)
    report->RoundRect(PageLeft(), PageTop(), PageRight(), PageBottom(), 2 * HRadius, 2 * VRadius);
  else
    report->Rectangle(PageLeft(), PageTop(), PageRight(), PageBottom());
}

void TDedaRectangle::PaintSelf(TCanvas* canvas)
{
  if (!IsVisible())
    return;
  const TRect box = SetCanvasPenAndBrush(canvas);
  // The radii follow the canvas's resolution on each axis: 0.125 doubled is 0.25 inch, or 24
  // pixels at 96 per inch.
  if (HRadius != 0 && VRadius != 0)
    canvas->RoundRect(box.Left, box.Top, box.Right, box.Bottom,
                      InchesToPixels(2 * HRadius, PaintPixelsPerInchX(*canvas)),
                      InchesToPixels(2 * VRadius, PaintPixelsPerInchY(*canvas)));
  else
    canvas->Rectangle(box);
}

TClass TDedaSquare::StaticClass() { return DefineDedaClass<TDedaSquare, TDedaRectangle>("TDedaSquare"); }

TDedaSquare::TDedaSquare(TComponent* owner) : TDedaRectangle(owner) { SetBoundsRect(0, 0, 1, 1); }

TClass TDedaEllipse::StaticClass()
{
  return DefineDedaClass<TDedaEllipse, TDedaSurface>("TDedaEllipse",
                                                    [](TPropertyBuilder<TDedaEllipse>& p) { PublishSurface(p); });
}

TDedaEllipse::TDedaEllipse(TComponent* owner) : TDedaSurface(owner) { SetBoundsRect(0, 0, 2, 1); }

void TDedaEllipse::PrintSelf(TBaseReport* report)
{
  if (!IsVisible())
    return;
  SetReportPenAndBrush(report);
  report->Ellipse(PageLeft(), PageTop(), PageRight(), PageBottom());
}

void TDedaEllipse::PaintSelf(TCanvas* canvas)
{
  if (!IsVisible())
    return;
  // Evaluating the argument also sets the canvas's pen and brush, so both are in place before the
  // ellipse is drawn.
  canvas->Ellipse(SetCanvasPenAndBrush(canvas));
}

TClass TDedaCircle::StaticClass() { return DefineDedaClass<TDedaCircle, TDedaEllipse>("TDedaCircle"); }

TDedaCircle::TDedaCircle(TComponent* owner) : TDedaEllipse(owner) { SetBoundsRect(0, 0, 1, 1); }

void InitRvCsDrawUnit()
{
  // A second call does nothing; without the flag the registration procedure would be queued twice.
  static bool done = false;
  if (!done) {
    done = true;
    AddRegistrationProc("RVCL", RegisterRvCsDrawComponents);
  }
}

}  // namespace ampwise
