// The PDF exporter's graphics: the page's written-state cache, paths for lines, rectangles,
// ellipses, arcs and polygons, hatch brushes as tiling patterns, and pictures as images (lossless,
// or the JPEG they came as).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/HashBytes.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/PictureSupport.h"
#include "report/render/RpRenderPDF.h"

namespace ampwise {

namespace {

// 4 (sqrt 2 - 1) / 3: the control offset of a quarter ellipse as a share of its radius.
constexpr double Kappa = 4.0 * (std::numbers::sqrt2 - 1.0) / 3.0;

// Every style other than clear and solid counts as a hatch, which SyncState paints through the
// pattern colour space instead of a plain rg colour.
bool IsHatch(TBrushStyle style) { return style != bsClear && style != bsSolid; }

// The drawing methods ask this before they write anything, so a NaN or infinite coordinate skips
// the whole shape and never leaves half a path in the content stream. PenWidth is tested along
// with the points wherever SyncState may write it.
bool Finite(std::initializer_list<double> values)
{
  for (double v : values)
    if (!std::isfinite(v))
      return false;
  return true;
}

// The dash arrays are fixed lengths that do not grow with the pen width. Solid and clear pens both
// fall to the default, an empty array, which also cancels a dash set earlier.
const char* DashText(TPenStyle style)
{
  switch (style) {
  case psDash: return "[13 6] 0 d\r\n";
  case psDot: return "[2] 0 d\r\n";
  case psDashDot: return "[8 4 1 4] 0 d\r\n";
  case psDashDotDot: return "[10 3 2 2 2 3] 0 d\r\n";
  default: return "[] 0 d\r\n";
  }
}

// The names must stand in the order of the TBrushStyle values, since the style is the index.
// FindPattern uses the name as the first part of its cache key.
const char* BrushStyleName(TBrushStyle style)
{
  static const char* const names[] = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                      "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
  return style < 8 ? names[style] : "bsSolid";
}

// Strokes for one 8 x 8 tile. A diagonal is drawn three times: once through the tile and once past
// each of the two corners it misses, because the line of a neighbouring tile spills half its width
// over those corners. The parts outside the tile are cut by the clip FindPattern sets. The default
// case is the diagonal cross, both sets together.
const char* HatchLines(TBrushStyle style)
{
  switch (style) {
  case bsHorizontal: return "0 4 m\r\n8 4 l\r\n";
  case bsVertical: return "4 0 m\r\n4 8 l\r\n";
  case bsFDiagonal: return "0 0 m\r\n8 -8 l\r\n0 8 m\r\n8 0 l\r\n8 8 m\r\n16 0 l\r\n";
  case bsBDiagonal: return "0 0 m\r\n8 8 l\r\n0 -8 m\r\n8 0 l\r\n0 8 m\r\n8 16 l\r\n";
  case bsCross: return "0 4 m\r\n8 4 l\r\n4 0 m\r\n4 8 l\r\n";
  default:
    return "0 0 m\r\n8 -8 l\r\n0 8 m\r\n8 0 l\r\n8 8 m\r\n16 0 l\r\n"
           "0 0 m\r\n8 8 l\r\n0 -8 m\r\n8 0 l\r\n0 8 m\r\n8 16 l\r\n";
  }
}

int64_t Int(int64_t value) { return value; }

// The pixel size a picture of `width` x `height` pixels is rasterised at: lowered in proportion
// until it fits MaxRasterSide a side and `maxPixels` (at most MaxRasterPixels) in all; 0 x 0 for an
// empty one.
std::pair<int, int> RasterSize(double width, double height, int64_t maxPixels)
{
  // The clamp also lifts a zero or negative limit to 1, so the division and the loop below have a
  // usable bound.
  maxPixels = std::clamp<int64_t>(maxPixels, 1, TRvRenderPDF::MaxRasterPixels);
  // Written as a negated comparison so that NaN is refused too, along with the negative sizes an
  // inverted rectangle gives.
  if (!(width >= 0.5) || !(height >= 0.5))
    return {0, 0};
  double scale = 1.0;
  scale = std::min(scale, TRvRenderPDF::MaxRasterSide / width);
  scale = std::min(scale, TRvRenderPDF::MaxRasterSide / height);
  // The area shrinks with the square of the scale, hence the root: 3000 x 2000 with a limit of
  // 1,500,000 gives 0.5 and so 1500 x 1000, if the side limit allows it.
  scale = std::min(scale, std::sqrt(static_cast<double>(maxPixels) / (width * height)));
  // A reduced size is rounded down so that it does not climb back over the limit; an unreduced one
  // goes to the nearest pixel. The side limits are already in the scale, so the product fits an
  // int.
  int w = static_cast<int>(std::floor(width * scale + (scale < 1.0 ? 0.0 : 0.5)));
  int h = static_cast<int>(std::floor(height * scale + (scale < 1.0 ? 0.0 : 0.5)));
  w = std::clamp(w, 1, TRvRenderPDF::MaxRasterSide);
  h = std::clamp(h, 1, TRvRenderPDF::MaxRasterSide);
  // Raising a side to 1 can break the pixel limit again for very thin pictures. For 10000 x 1 and
  // a limit of 100 the scale is 0.1, the height goes from 0 up to 1, and the longer side is then
  // lowered until 100 x 1 is left.
  while (static_cast<int64_t>(w) * h > maxPixels)
    (w > h ? w : h) -= 1;
  return {w, h};
}

}  // namespace

// ---- Objects ------------------------------------------------------------------------------------

void TRPPDFPatternResource::WriteObject()
{
  FOwner.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  FOwner.PrintLn("<<");
  FOwner.PrintLn(">>");
  FOwner.PrintLn("endobj");
  FOwner.PrintLn("");
}

// The box and the steps are all 8, so tiles meet without gap or overlap; they have to match the 8
// x 8 cell that HatchLines and the clip in FindPattern assume. PaintType 1 means the tile carries
// its own colour, which is why there is one pattern for each colour. The numbers of this object
// and of its resource must be set before this runs.
void TRPPDFPattern::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Pattern");
  r.PrintLn("/PatternType 1");
  r.PrintLn("/PaintType 1");
  r.PrintLn("/TilingType 1");
  r.PrintLn("/BBox [0 0 8 8]");
  r.PrintLn("/XStep 8");
  r.PrintLn("/YStep 8");
  r.PrintLnF("/Resources %d 0 R", {Int(Resource->ObjectNumber)});
  // The length covers Content alone; the line end PrintLn adds after it is not part of the stream
  // data.
  r.PrintLnF("/Length %d", {Int(static_cast<int64_t>(Content.size()))});
  r.PrintLn(">>");
  r.PrintLn("stream");
  r.PrintLn(Content);
  r.PrintLn("endstream");
  r.PrintLn("endobj");
  r.PrintLn("");
}

// Samples.Data goes out exactly as encoded, and the filter only names how: DCTDecode for JPEG
// data, FlateDecode for the rest. One component is written as grey and any other count as RGB.
// Transparency is a separate object, referred to by number, so the mask must be numbered before
// the image is written.
void TRPPDFXObject::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /XObject");
  r.PrintLn("/Subtype /Image");
  r.PrintLn("/Name /" + Name);
  r.PrintLnF("/Width %d /Height %d ", {Int(Width), Int(Height)});
  r.PrintLn("/BitsPerComponent 8");
  if (Mask)
    r.PrintLnF("/SMask %d 0 R", {Int(Mask->ObjectNumber)});
  r.PrintLnF(std::string(Samples.Components == 1 ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB") +
                 " /Length %d /Filter [/" + (Samples.Jpeg ? "DCTDecode" : "FlateDecode") + " ]",
             {Int(static_cast<int64_t>(Samples.Data.size()))});
  r.PrintLn(">>");
  r.PrintLn("stream");
  r.Print(Samples.Data);
  r.PrintLn("endstream");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFSoftMask::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /XObject");
  r.PrintLn("/Subtype /Image");
  r.PrintLnF("/Width %d /Height %d ", {Int(Width), Int(Height)});
  r.PrintLn("/BitsPerComponent 8");
  r.PrintLnF("/ColorSpace /DeviceGray /Length %d /Filter [/FlateDecode ]", {Int(static_cast<int64_t>(Data.size()))});
  r.PrintLn(">>");
  r.PrintLn("stream");
  r.Print(Data);
  r.PrintLn("endstream");
  r.PrintLn("endobj");
  r.PrintLn("");
}

// ---- State --------------------------------------------------------------------------------------

double TRvRenderPDF::PY(double y) const { return (FCurrentPage->PageHeight - y) * 72.0; }

// Without a converter the styles default to solid, so shapes drawn directly are both outlined and
// filled.
TPenStyle TRvRenderPDF::ReaderPenStyle() const { return Converter ? Converter->Pen().Style() : psSolid; }

TBrushStyle TRvRenderPDF::ReaderBrushStyle() const { return Converter ? Converter->Brush().Style() : bsSolid; }

// Lines pass false so that the page's brush colour stays as it was and no needless rg is written
// for them. Without a converter the colours already set on the page are kept.
void TRvRenderPDF::TakeColors(bool brush)
{
  if (!Converter)
    return;
  FCurrentPage->PenColor = Converter->Pen().Color();
  if (brush)
    FCurrentPage->BrushColor = Converter->Brush().Color();
}

void TRvRenderPDF::SyncState() { SyncState(ReaderPenStyle(), ReaderBrushStyle()); }

// Brings the content stream to the wanted pen, brush and width, writing only what differs from
// page.Written. Each operator written must be recorded there, or later shapes are painted with
// stale state. The caller follows with its path and then PaintPath, passing the same two styles.
void TRvRenderPDF::SyncState(TPenStyle penStyle, TBrushStyle brushStyle)
{
  TRPPDFPage& page = *FCurrentPage;
  TPDFWrittenState& w = page.Written;
  std::string& c = Content();
  if (!w.PenStyleWritten || w.PenStyle != penStyle) {
    c += DashText(penStyle);
    w.PenStyleWritten = true;
    w.PenStyle = penStyle;
  }
  if (!w.PenColorWritten || w.PenColor != page.PenColor) {
    c += ColorToPDF(page.PenColor) + " RG\r\n";
    w.PenColorWritten = true;
    w.PenColor = page.PenColor;
    w.FontColorWritten = false;
  }
  bool brushColorWritten = false;
  if (!w.BrushColorWritten || w.BrushColor != page.BrushColor) {
    c += ColorToPDF(page.BrushColor) + " rg\r\n";
    w.BrushColorWritten = true;
    w.BrushColor = page.BrushColor;
    // Text and shapes share the fill colour, so writing one makes the other unknown. WriteText
    // does the reverse, and so BrushColorWritten and FontColorWritten do not both hold after
    // either write.
    w.FontColorWritten = false;
    brushColorWritten = true;
  }
  // "rg" leaves the pattern colour space, so a hatch is chosen again after it.
  if (!w.BrushStyleWritten || w.BrushStyle != brushStyle || (IsHatch(brushStyle) && brushColorWritten)) {
    if (IsHatch(brushStyle)) {
      // The pattern is registered with the page as well, since scn finds it by name in the page's
      // resources.
      TRPPDFPattern* pattern = FindPattern(brushStyle, page.BrushColor);
      UseResource(page.Patterns, pattern);
      c += "/Pattern cs\r\n/" + pattern->Name + " scn\r\n";
    } else if (w.BrushStyleWritten && IsHatch(w.BrushStyle)) {
      // Leaving a hatch needs the RGB space back even if the brush colour is unchanged: the cache
      // then holds the right colour, but the fill is still the pattern. The first solid brush of a
      // page needs none of this, as its rg has just been written.
      c += "/DeviceRGB cs\r\n" + ColorToPDF(page.PenColor) + " RG\r\n" + ColorToPDF(page.BrushColor) + " rg\r\n";
    }
    w.BrushStyleWritten = true;
    w.BrushStyle = brushStyle;
  }
  // PenWidth is in inches and the operator takes points: 0.01 becomes 0.72.
  if (!w.WidthWritten || w.Width != PenWidth) {
    AppendFixed(c, PenWidth * 72.0);
    c += " w ";
    w.WidthWritten = true;
    w.Width = PenWidth;
  }
  // The move has to come last. PDF allows no colour, dash or width operators between the start of
  // a path and its painting, so everything above must be out before the path begins.
  FlushMove();
}

// The b operator closes the path before filling and stroking, and f closes it for the fill, but S
// strokes it as it stands. That is why ArcShape adds its own h for an outline without a fill. With
// both styles clear nothing is written and the path would stay open, so callers return before that
// case.
void TRvRenderPDF::PaintPath(TPenStyle penStyle, TBrushStyle brushStyle)
{
  const bool pen = penStyle != psClear;
  const bool brush = brushStyle != bsClear;
  if (pen && brush)
    Content() += "b\r\n";
  else if (brush)
    Content() += "f\r\n";
  else if (pen)
    Content() += "S\r\n";
}

void TRvRenderPDF::FlushMove()
{
  if (FCurrentPage->MovePending) {
    Content() += FCurrentPage->PendingMove;
    FCurrentPage->MovePending = false;
  }
}

// Used before texts and pictures. The waiting point is lost, so a LineTo after one of them needs a
// new MoveTo.
void TRvRenderPDF::DropMove() { FCurrentPage->MovePending = false; }

// Writes the move at once, for shapes that build their own path after SyncState; MoveTo only
// stores one. Like the other Write helpers it checks nothing, so the caller must have tested the
// page and the values.
void TRvRenderPDF::WriteMove(double x, double y)
{
  std::string& c = Content();
  AppendFixed(c, PX(x));
  c += ' ';
  AppendFixed(c, PY(y));
  c += " m\r\n";
}

void TRvRenderPDF::WriteLine(double x, double y)
{
  std::string& c = Content();
  AppendFixed(c, PX(x));
  c += ' ';
  AppendFixed(c, PY(y));
  c += " l ";
}

void TRvRenderPDF::WriteCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
  std::string& c = Content();
  for (double v : {PX(x1), PY(y1), PX(x2), PY(y2), PX(x3)}) {
    AppendFixed(c, v);
    c += ' ';
  }
  AppendFixed(c, PY(y3));
  c += " c\r\n";
}

void TRvRenderPDF::WriteRectPath(double x1, double y1, double x2, double y2)
{
  std::string& c = Content();
  // The page measures y downwards and PDF upwards, so the path starts at the top edge and its
  // height is negative for y2 > y1. On a page 11 inches high, y from 1 to 2 gives a start of 720
  // and a height of -72.
  for (double v : {PX(x1), PY(y1), (x2 - x1) * 72.0, (y1 - y2) * 72.0}) {
    AppendFixed(c, v);
    c += ' ';
  }
  c += "re ";
}

// ---- Shapes -------------------------------------------------------------------------------------
// A shape whose pen and brush are both clear writes nothing, so that no path is left unpainted; a
// move waiting before it stays waiting.

void TRvRenderPDF::MoveTo(double x, double y)
{
  if (!FInDocument || !FCurrentPage || !Finite({x, y}))
    return;
  std::string move;
  AppendFixed(move, PX(x));
  move += ' ';
  AppendFixed(move, PY(y));
  move += " m\r\n";
  FCurrentPage->PendingMove = std::move(move);
  FCurrentPage->MovePending = true;
}

void TRvRenderPDF::LineTo(double x, double y)
{
  if (!FInDocument || !FCurrentPage || !Finite({x, y, PenWidth}))
    return;
  TakeColors(false);
  const TPenStyle pen = ReaderPenStyle();
  if (pen == psClear)
    return;
  // The brush is passed as clear since a line has no fill. If a hatch was active this also ends it
  // in the cache, and the next hatched shape selects its pattern again.
  SyncState(pen, bsClear);
  WriteLine(x, y);
  PaintPath(pen, bsClear);
}

void TRvRenderPDF::Rectangle(double x1, double y1, double x2, double y2)
{
  if (!FInDocument || !FCurrentPage || !Finite({x1, y1, x2, y2, PenWidth}))
    return;
  TakeColors(true);
  const TPenStyle pen = ReaderPenStyle();
  const TBrushStyle brush = ReaderBrushStyle();
  if (pen == psClear && brush == bsClear)
    return;
  SyncState(pen, brush);
  WriteRectPath(x1, y1, x2, y2);
  PaintPath(pen, brush);
}

// The rectangle is in whole 1/72 inch units, unlike the inches of Rectangle. It is painted with a
// clear pen whatever the reader's pen is, so the fill has no outline. The width is still tested
// because SyncState may write it.
void TRvRenderPDF::FillRect(const TRect& rect)
{
  if (!FInDocument || !FCurrentPage || !Finite({PenWidth}))
    return;
  TakeColors(true);
  const TBrushStyle brush = ReaderBrushStyle();
  if (brush == bsClear)
    return;
  SyncState(psClear, brush);
  WriteRectPath(rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0);
  PaintPath(psClear, brush);
}

namespace {

// The axis points and control offsets of an ellipse in a box, inset by `f`.
struct TEllipseBox {
  double Left, Right, Top, Bottom, MidX, MidY, OffsetX, OffsetY;
};

// The minimum and maximum keep Left <= Right and Top <= Bottom when the corners come in the other
// order. The offsets are the quarter-ellipse control distances: a half width of 1 gives about
// 0.5523.
TEllipseBox EllipseBox(double x1, double y1, double x2, double y2, double f)
{
  TEllipseBox e;
  e.Left = std::min(x1 + f, x2 - f);
  e.Right = std::max(x1 + f, x2 - f);
  e.Top = std::min(y1 + f, y2 - f);
  e.Bottom = std::max(y1 + f, y2 - f);
  e.MidX = (e.Left + e.Right) / 2;
  e.MidY = (e.Top + e.Bottom) / 2;
  e.OffsetX = (e.MidX - e.Left) * Kappa;
  e.OffsetY = (e.MidY - e.Top) * Kappa;
  return e;
}

}  // namespace

void TRvRenderPDF::Ellipse(double x1, double y1, double x2, double y2)
{
  if (!FInDocument || !FCurrentPage || !Finite({x1, y1, x2, y2, PenWidth}))
    return;
  TakeColors(true);
  const TPenStyle pen = ReaderPenStyle();
  const TBrushStyle brush = ReaderBrushStyle();
  if (pen == psClear && brush == bsClear)
    return;
  // FrameMode 0 moves the path in by half the pen, so that the outline stays within the box, and 2
  // moves it out by as much; other modes centre the pen on the edge. With a pen of 0.02 and x from
  // 1 to 3, mode 0 gives a path from 1.01 to 2.99.
  const double f = FrameMode == 0 ? PenWidth / 2 : FrameMode == 2 ? -PenWidth / 2 : 0.0;
  const TEllipseBox e = EllipseBox(x1, y1, x2, y2, f);
  SyncState(pen, brush);
  // Four quarter curves, from the top over right, bottom and left back to the top, so the path
  // ends where it began and needs no closing operator.
  WriteMove(e.MidX, e.Top);
  WriteCurve(e.MidX + e.OffsetX, e.Top, e.Right, e.MidY - e.OffsetY, e.Right, e.MidY);
  WriteCurve(e.Right, e.MidY + e.OffsetY, e.MidX + e.OffsetX, e.Bottom, e.MidX, e.Bottom);
  WriteCurve(e.MidX - e.OffsetX, e.Bottom, e.Left, e.MidY + e.OffsetY, e.Left, e.MidY);
  WriteCurve(e.Left, e.MidY - e.OffsetY, e.MidX - e.OffsetX, e.Top, e.MidX, e.Top);
  PaintPath(pen, brush);
}

void TRvRenderPDF::RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight)
{
  if (!FInDocument || !FCurrentPage || !Finite({x1, y1, x2, y2, cornerWidth, cornerHeight, PenWidth}))
    return;
  TakeColors(true);
  const TPenStyle pen = ReaderPenStyle();
  const TBrushStyle brush = ReaderBrushStyle();
  if (pen == psClear && brush == bsClear)
    return;
  const double f = FrameMode == 0 ? PenWidth / 2 : FrameMode == 2 ? -PenWidth / 2 : 0.0;
  // Only the top left corner's ellipse is computed. The other corners are the same ellipse shifted
  // by dx and dy, the lengths of the straight edges: a box of 4 x 2 with corners of 1 x 0.5 has dx
  // = 3 and dy = 1.5, which puts the right side at 1 + 3 = 4.
  const TEllipseBox e = EllipseBox(x1, y1, x1 + cornerWidth, y1 + cornerHeight, f);
  const double dx = x2 - x1 - cornerWidth;
  const double dy = y2 - y1 - cornerHeight;
  SyncState(pen, brush);
  WriteMove(e.MidX, e.Top);
  WriteLine(e.MidX + dx, e.Top);
  WriteCurve(e.MidX + e.OffsetX + dx, e.Top, e.Right + dx, e.MidY - e.OffsetY, e.Right + dx, e.MidY);
  WriteLine(e.Right + dx, e.MidY + dy);
  WriteCurve(e.Right + dx, e.MidY + e.OffsetY + dy, e.MidX + e.OffsetX + dx, e.Bottom + dy, e.MidX + dx, e.Bottom + dy);
  WriteLine(e.MidX, e.Bottom + dy);
  WriteCurve(e.MidX - e.OffsetX, e.Bottom + dy, e.Left, e.MidY + e.OffsetY + dy, e.Left, e.MidY + dy);
  WriteLine(e.Left, e.MidY);
  WriteCurve(e.Left, e.MidY - e.OffsetY, e.MidX - e.OffsetX, e.Top, e.MidX, e.Top);
  PaintPath(pen, brush);
}

// Points 3 and 4 only give directions from the centre; they need not lie on the ellipse. The arc
// runs counterclockwise on the page from the first to the second, split into at most four Bezier
// curves. It writes its own move and leaves the path unpainted for ArcShape to finish.
void TRvRenderPDF::ArcPath(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  Content() += "% arc code\r\n";
  const double cx = (x1 + x2) / 2;
  const double cy = (y1 + y2) / 2;
  // The arc lies on the box's ellipse, as the printer draws it: a circle only in a square box.
  const double rx = std::fabs(x2 - x1) / 2;
  const double ry = std::fabs(y2 - y1) / 2;
  // Angles are in degrees, counterclockwise as seen on the page, with y negated because it grows
  // downwards. A point straight right of the centre gives 360 and not 0, straight above gives 90.
  // The x == cx case is taken apart to avoid dividing by zero.
  auto angle = [&](double x, double y) {
    const double degrees = 180.0 / std::numbers::pi;
    if (x > cx) {
      double v = 360 - std::atan((y - cy) / (x - cx)) * degrees;
      return v > 360 ? v - 360 : v;
    }
    if (x == cx)
      return y >= cy ? 270.0 : 90.0;
    return 180 - std::atan((y - cy) / (x - cx)) * degrees;
  };
  // A ray at angle a meets the ellipse at the parameter t with tan t = (rx / ry) tan a, in a's
  // quadrant; the segments below are built on the parameter, then scaled by rx and ry.
  auto parameter = [&](double a) {
    if (rx == ry)
      return a;
    const double radians = a * std::numbers::pi / 180.0;
    const double t = std::atan2(rx * std::sin(radians), ry * std::cos(radians)) * 180.0 / std::numbers::pi;
    // atan2 answers within -180..180, so whole turns are added to bring t next to a. With rx = 2,
    // ry = 1 and a = 200, t is about -143.95 and becomes 216.05.
    return t + 360.0 * std::round((a - t) / 360.0);
  };
  const double s = parameter(angle(x3, y3));
  const double e = parameter(angle(x4, y4));
  // Start and end at one angle make the whole ellipse, as the printer draws it.
  double sweep = e - s;
  if (sweep <= 0)
    sweep += 360;
  // When the end angle is below the start, the curves are written backwards, from the arc's end to
  // its start. From 360 to 90 the sweep is -270 + 360 = 90, and the path runs from the top point
  // down to the right one. The ink is the same, and the closing lines of a pie or chord work from
  // either end.
  const double d = s <= e ? 1.0 : -1.0;
  // No curve spans more than 90 degrees, which keeps the Bezier close to the ellipse. A sweep of
  // 200 gives three curves with a half angle of about 33.3. The sweep is above 0 here, so sigma is
  // not zero in the division below.
  const int n = std::clamp(static_cast<int>(std::ceil(sweep / 90.0)), 1, 4);
  const double halfDegrees = sweep / (2 * n);
  const double phi = halfDegrees * std::numbers::pi / 180.0;
  const double c = std::cos(phi);
  const double sigma = std::sin(phi);
  struct TPoint2 {
    double X, Y;
  };
  // Builds curve j around the x axis of a unit circle, turns it to its middle angle t, then scales
  // by rx and ry; y is subtracted because the page's y grows downwards. Adjoining curves share
  // their end points, so only the first one needs a move.
  auto segment = [&](int j, TPoint2 (&out)[4]) {
    const double t = (s + (2 * j - 1) * halfDegrees) * std::numbers::pi / 180.0;
    const double k = (1 - c) * (c - 3) / (3 * sigma);
    const TPoint2 local[4] = {{c, -d * sigma}, {(4 - c) / 3, d * k}, {(4 - c) / 3, -d * k}, {c, d * sigma}};
    for (int i = 0; i < 4; ++i) {
      const double xr = local[i].X * std::cos(t) - local[i].Y * std::sin(t);
      const double yr = local[i].X * std::sin(t) + local[i].Y * std::cos(t);
      out[i] = {cx + rx * xr, cy - ry * yr};
    }
  };
  TPoint2 p[4];
  if (e >= s) {
    segment(1, p);
    WriteMove(p[0].X, p[0].Y);
    for (int j = 1; j <= n; ++j) {
      segment(j, p);
      WriteCurve(p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y);
    }
  } else {
    segment(n, p);
    WriteMove(p[0].X, p[0].Y);
    for (int j = n; j >= 1; --j) {
      segment(j, p);
      WriteCurve(p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y);
    }
  }
}

void TRvRenderPDF::ArcShape(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                            bool filled, bool toCentre)
{
  if (!FInDocument || !FCurrentPage || !Finite({x1, y1, x2, y2, x3, y3, x4, y4, PenWidth}))
    return;
  // An arc has no fill: it leaves the brush colour alone and is painted with a clear brush, so
  // PaintPath strokes it without joining its ends.
  TakeColors(filled);
  const TPenStyle pen = ReaderPenStyle();
  const TBrushStyle brush = filled ? ReaderBrushStyle() : bsClear;
  if (pen == psClear && brush == bsClear)
    return;
  SyncState(pen, brush);
  ArcPath(x1, y1, x2, y2, x3, y3, x4, y4);
  // For a pie the path goes on from the last arc point to the centre; closing it draws the second
  // radius back to the first point. A chord skips this and closes straight across.
  if (toCentre)
    WriteLine((x1 + x2) / 2, (y1 + y2) / 2);
  // A pie or chord is a closed shape also when only its outline is drawn ("b" and "f" close it).
  if (filled && brush == bsClear)
    Content() += "h\r\n";
  PaintPath(pen, brush);
}

void TRvRenderPDF::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  ArcShape(x1, y1, x2, y2, x3, y3, x4, y4, false, false);
}

void TRvRenderPDF::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  ArcShape(x1, y1, x2, y2, x3, y3, x4, y4, true, false);
}

void TRvRenderPDF::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  ArcShape(x1, y1, x2, y2, x3, y3, x4, y4, true, true);
}

// highIndex is the last point drawn, itself included. All points are tested before the first is
// written, so one bad value drops the whole line. Every point is reached with a line, the first
// too, so the path begins at the move that SyncState flushes.
void TRvRenderPDF::Polyline(const std::vector<TFloatPoint>& points, int highIndex)
{
  if (!FInDocument || !FCurrentPage || highIndex < 0 || static_cast<size_t>(highIndex) >= points.size() ||
      !Finite({PenWidth}))
    return;
  for (int i = 0; i <= highIndex; ++i)
    if (!Finite({points[static_cast<size_t>(i)].X, points[static_cast<size_t>(i)].Y}))
      return;
  TakeColors(false);
  const TPenStyle pen = ReaderPenStyle();
  if (pen == psClear)
    return;
  SyncState(pen, bsClear);
  for (int i = 0; i <= highIndex; ++i) {
    WriteLine(points[static_cast<size_t>(i)].X, points[static_cast<size_t>(i)].Y);
    if (i % 4 == 3)
      Content() += "\r\n";
  }
  PaintPath(pen, bsClear);
}

// Like Polyline, it takes highIndex as inclusive and starts from the waiting move, which therefore
// has to be set beforehand with MoveTo.
void TRvRenderPDF::Polygon(const std::vector<TFloatPoint>& points, int highIndex)
{
  if (!FInDocument || !FCurrentPage || highIndex < 0 || static_cast<size_t>(highIndex) >= points.size() ||
      !Finite({PenWidth}))
    return;
  for (int i = 0; i <= highIndex; ++i)
    if (!Finite({points[static_cast<size_t>(i)].X, points[static_cast<size_t>(i)].Y}))
      return;
  TakeColors(true);
  const TPenStyle pen = ReaderPenStyle();
  const TBrushStyle brush = ReaderBrushStyle();
  if (pen == psClear && brush == bsClear)
    return;
  SyncState(pen, brush);
  for (int i = 0; i <= highIndex; ++i)
    WriteLine(points[static_cast<size_t>(i)].X, points[static_cast<size_t>(i)].Y);
  PaintPath(pen, brush);
}

// ---- Patterns -----------------------------------------------------------------------------------

TRPPDFPattern* TRvRenderPDF::FindPattern(TBrushStyle style, TColor color)
{
  static const char* const hex = "0123456789ABCDEF";
  AnsiString key = BrushStyleName(style);
  const uint32_t value = color < 0 ? 0u : static_cast<uint32_t>(color);
  for (int shift = 28; shift >= 0; shift -= 4)
    key += hex[(value >> shift) & 15];
  if (auto it = FPatternIndex.find(key); it != FPatternIndex.end())
    return it->second;
  auto pattern = std::make_unique<TRPPDFPattern>(*this);
  pattern->Name = 'P' + std::to_string(FPatterns.size() + 1);  // a char: GCC 12 warns falsely (-Wrestrict)
  // The tile clips to its own 8 x 8 square before the strokes of HatchLines, which reach beyond
  // it, and q and Q keep its settings inside.
  pattern->Content = "q\r\n" + ColorToPDF(color) + " RG\r\n1 i\r\n0 0 8 8 re\r\nW n\r\n1 J 0 j 0.5 w 10 M []0 d\r\n" +
                     HatchLines(style) + "S Q";
  TRPPDFPattern* result = pattern.get();
  FPatterns.push_back(std::move(pattern));
  FPatternIndex[key] = result;
  return result;
}

// ---- Pictures -----------------------------------------------------------------------------------

int TRvRenderPDF::PixelsAcross(double inches) const
{
  const double pixels = std::ceil(std::fabs(inches) * std::max(MetafileDPI, 1));
  return pixels >= 1 && pixels < MaxRasterSide ? static_cast<int>(pixels) : pixels >= 1 ? MaxRasterSide : 1;
}

TRPPDFXObject* TRvRenderPDF::ImageFor(const TBitmap& bitmap, int width, int height)
{
  // An empty bitmap gives no image, which PlaceImage accepts. The test also has to precede the
  // clamps below, whose upper bound must not fall under 1.
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
    return nullptr;
  // A picture is encoded at no more pixels than MetafileDPI gives the area it covers.
  width = std::clamp(width, 1, bitmap.Width());
  // A bitmap is never enlarged: 400 pixels over an area worth 750 stay 400, and the viewer scales
  // them up.
  height = std::clamp(height, 1, bitmap.Height());
  return CachedImage(bitmap, width, height,
                     [&] { return PictureSupport().BitmapImage(bitmap, width, height, ImageQuality); });
}

// The image of the graphic being drawn at `width` x `height` pixels: the one made before for the
// same graphic record, or for a graphic of the same kind and bytes, at the same size; else a new one
// of the samples `encode` gives. A picture stored again on every page is so written once.
TRPPDFXObject* TRvRenderPDF::CachedImage(const TGraphic& graphic, int width, int height,
                                         const std::function<TImageSamples()>& encode)
{
  // The record's offset identifies the graphic cheaply: a hit here avoids saving and hashing the
  // bytes. Without a converter, or with a negative offset, only the content lookup below applies.
  const int64_t source = Converter ? Converter->GraphicOffset : -1;
  const auto key = std::make_tuple(source, width, height);
  if (source >= 0)
    if (auto it = FImageIndex.find(key); it != FImageIndex.end())
      return it->second;
  // Two 64-bit hashes of the bytes under different seeds, with the kind and the byte count: a
  // fast digest that two different pictures do not share by accident.
  // A bitmap's saved bytes hold no transparency: its alpha is part of what it is.
  const std::string bytes = graphic.SaveToBytes() + PictureSupport().Transparency(graphic);
  const auto contentKey = std::make_tuple(static_cast<int>(graphic.Kind()), bytes.size(),
                                          HashBytes(bytes, 0x5A17),
                                          HashBytes(bytes, 0x2B93C4D1),
                                          width, height);
  TRPPDFXObject* result = nullptr;
  if (auto it = FImageContentIndex.find(contentKey); it != FImageContentIndex.end()) {
    result = it->second;
  } else {
    auto image = std::make_unique<TRPPDFXObject>(*this);
    image->Samples = encode();
    image->Width = width;
    image->Height = height;
    // The alpha is moved out of the samples into a mask of the same pixel size, which the image
    // owns and refers to when written.
    if (!image->Samples.Alpha.empty()) {
      image->Mask = std::make_unique<TRPPDFSoftMask>(*this);
      image->Mask->Data = std::move(image->Samples.Alpha);
      image->Mask->Width = width;
      image->Mask->Height = height;
      UseSoftMasks();
    }
    image->Name = 'G' + std::to_string(FImages.size() + 1);  // a char: GCC 12 warns falsely (-Wrestrict)
    result = image.get();
    FImages.push_back(std::move(image));
    FImageContentIndex[contentKey] = result;
  }
  // Also done when the content was found under another record, so that the next drawing of this
  // record takes the short way.
  if (source >= 0)
    FImageIndex[key] = result;
  return result;
}

// An image fills the unit square, so the matrix scales it to the area and moves it to the lower
// left corner, y2 being the bottom edge. The q and Q pair undoes the matrix, and as nothing else
// is set in between, the written-state cache stays true.
void TRvRenderPDF::PlaceImage(TRPPDFXObject* image, double x1, double y1, double x2, double y2)
{
  if (!image)
    return;
  DropMove();
  UseResource(FCurrentPage->Images, image);
  // "%.4f 0 0 %.4f %.4f %.4f cm": width, height, left and bottom in points.
  std::string& c = Content();
  c += "q\r\n";
  AppendFixed(c, (x2 - x1) * 72.0);
  c += " 0 0 ";
  AppendFixed(c, (y2 - y1) * 72.0);
  c += ' ';
  AppendFixed(c, x1 * 72.0);
  c += ' ';
  AppendFixed(c, PY(y2));
  c += " cm\r\n/" + image->Name + " Do\r\nQ\r\n";
}

void TRvRenderPDF::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap)
{
  if (!FInDocument || !FCurrentPage || !Finite({x1, y1, x2, y2}))
    return;
  PlaceImage(ImageFor(bitmap, PixelsAcross(x2 - x1), PixelsAcross(y2 - y1)), x1, y1, x2, y2);
}

// One pixel counts as 1/72 inch before scaling: 144 pixels at a scale of 0.5 cover 1 inch.
void TRvRenderPDF::PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap)
{
  const double x2 = x + bitmap.Width() / 72.0 * scaleX;
  const double y2 = y + bitmap.Height() / 72.0 * scaleY;
  if (!FInDocument || !FCurrentPage || !Finite({x, y, x2, y2}))
    return;
  PlaceImage(ImageFor(bitmap, PixelsAcross(x2 - x), PixelsAcross(y2 - y)), x, y, x2, y2);
}

// A graphic rasterised into a bitmap of `width` x `height` pixels, as an image.
TRPPDFXObject* TRvRenderPDF::RasterImage(TGraphic& graphic, int width, int height)
{
  return CachedImage(graphic, width, height,
                     [&] { return PictureSupport().RasterImage(graphic, width, height); });
}

void TRvRenderPDF::StretchDraw(const TRect& rect, TGraphic& graphic)
{
  if (!FInDocument || !FCurrentPage)
    return;
  const double dpi = MetafileDPI;
  // A raster costs no more than the page holds at the export's resolution, however far the
  // rectangle reaches beyond it.
  const auto [width, height] = RasterSize(std::nearbyint((static_cast<double>(rect.Right) - rect.Left) / 72.0 * dpi),
                                          std::nearbyint((static_cast<double>(rect.Bottom) - rect.Top) / 72.0 * dpi),
                                          PagePicturePixels(PageWidth, PageHeight, PictureDPI()));
  if (width == 0)
    return;
  PlaceImage(RasterImage(graphic, width, height), rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0,
             rect.Bottom / 72.0);
}

void TRvRenderPDF::Draw(double x, double y, TGraphic& graphic)
{
  if (!FInDocument || !FCurrentPage || !Finite({x, y}))
    return;
  const auto [width, height] =
      RasterSize(graphic.Width(), graphic.Height(), PagePicturePixels(PageWidth, PageHeight, PictureDPI()));
  if (width == 0)
    return;
  // The placed size comes from the graphic's own dimensions at 72 to the inch, not from the
  // raster, so a lowered pixel count costs detail but does not change the size on the page.
  PlaceImage(RasterImage(graphic, width, height), x, y, x + graphic.Width() / 72.0, y + graphic.Height() / 72.0);
}

}  // namespace ampwise
