// TCanvas painting on QPainter: devices, clipping, shapes, text and pictures.
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <mutex>
#include <numbers>
#include <set>

#include <QCoreApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/Region.h"

namespace ampwise {

namespace {

// Carries out the drawing calls of TCanvas with a QPainter on a Qt paint device. A typical method
// calls Changing, gets the painter from Begin, sets pen and brush with SetupShape, maps logical
// coordinates to device pixels, draws and calls Changed. The painter, the clip region in device
// pixels and the cached glyph fonts live in a TPaint that is made on first need. The painter may
// stay active between calls, so methods that write to an image's pixels directly call Release
// first.
QColor ToQColor(int32_t rgb)
{
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Halves go up: 2.5 gives 3 and -2.5 gives -2. Infinities and NaN become 0, and the clamp keeps
// the cast within the range of int.
int RoundToInt(double v)
{
  if (!std::isfinite(v))
    return 0;
  return static_cast<int>(std::clamp(std::floor(v + 0.5), -1e9, 1e9));
}

// Also false for a painter without an engine, so it is asked after Begin. Where it is false,
// callers paint plainly or leave the step out.
bool SupportsRasterOps(QPainter& painter)
{
  return painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

// Modes not listed paint plainly. For pmBlack and pmWhite, SetupShape replaces the pen's colour
// instead.
QPainter::CompositionMode PenComposition(TPenMode mode)
{
  switch (mode) {
  case pmNot: return QPainter::RasterOp_NotDestination;
  case pmNotCopy: return QPainter::RasterOp_NotSource;
  case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
  case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
  case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
  case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
  case pmMerge: return QPainter::RasterOp_SourceOrDestination;
  case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
  case pmMask: return QPainter::RasterOp_SourceAndDestination;
  case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
  case pmXor: return QPainter::RasterOp_SourceXorDestination;
  case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
  default: return QPainter::CompositionMode_SourceOver;
  }
}

// Returns false and leaves `mode` alone when the operation has no counterpart here; DrawImage then
// copies the picture plainly.
bool RopComposition(TCopyMode rop, QPainter::CompositionMode& mode)
{
  switch (rop) {
  case cmSrcCopy: mode = QPainter::CompositionMode_Source; return true;
  case cmSrcAnd: mode = QPainter::RasterOp_SourceAndDestination; return true;
  case cmSrcPaint: mode = QPainter::RasterOp_SourceOrDestination; return true;
  case cmSrcInvert: mode = QPainter::RasterOp_SourceXorDestination; return true;
  case cmSrcErase: mode = QPainter::RasterOp_SourceAndNotDestination; return true;
  case cmNotSrcCopy: mode = QPainter::RasterOp_NotSource; return true;
  case cmNotSrcErase: mode = QPainter::RasterOp_NotSourceAndNotDestination; return true;
  case cmMergePaint: mode = QPainter::RasterOp_NotSourceOrDestination; return true;
  default: return false;
  }
}


// GDI's dash patterns of one-pixel pens, in pixels.
QList<qreal> DashPattern(TPenStyle style)
{
  // Lengths alternate between dash and gap, so psDashDot is 9 on, 6 off, 3 on, 6 off. Qt counts
  // them in pen widths, so they are pixels for thin pens, the case SetupShape uses them for. An
  // empty list means a solid line.
  switch (style) {
  case psDash: return {18, 6};
  case psDot: return {3, 3};
  case psDashDot: return {9, 6, 3, 6};
  case psDashDotDot: return {9, 3, 3, 3, 3, 3};
  default: return {};
  }
}

}  // namespace


// A canvas's painting state. Every one is listed, so that the glyph fonts they cache can be let go
// while the Qt application still exists: a QRawFont released later (a canvas in a static object,
// such as the process's printer, ends only after main returns) reaches into Qt's per-thread font
// data, which ends with the application, and that crashed at exit. The list is a never-freed
// object, as canvases still end during static destruction.
struct TCanvas::TPaint {
  TPaint();
  ~TPaint();
  TPaint(const TPaint&) = delete;
  TPaint& operator=(const TPaint&) = delete;

  // Called before a glyph font is cached: makes sure the running application's end releases it.
  static void WatchApplication();

  // The object outlives the end of a painting session; Begin starts it again on the device.
  std::unique_ptr<QPainter> Painter;
  // Ordered by face and then by size, so the sizes of one face are neighbours, which RawFont uses.
  // A null entry records a font that could not be loaded, so that it is not tried again while the
  // entry lasts.
  std::map<std::pair<const TFontFace*, double>, std::unique_ptr<QRawFont>> RawFonts;
  // Null means no clipping, while an empty region lets nothing through.
  std::unique_ptr<QRegion> Clip;

private:
  struct TRegistry {
    std::mutex Lock;
    std::set<TPaint*> Live;
    const QCoreApplication* Watched = nullptr;  // the application whose end releases the fonts
  };
  static TRegistry& Registry();
  // Runs while the application object ends (a Qt post routine): every canvas drops its glyph
  // fonts; a canvas that draws text again under a later application loads them anew.
  static void ReleaseGlyphFonts();
};

TCanvas::TPaint::TRegistry& TCanvas::TPaint::Registry()
{
  static auto* registry = new TRegistry;
  return *registry;
}

TCanvas::TPaint::TPaint()
{
  std::lock_guard<std::mutex> lock(Registry().Lock);
  Registry().Live.insert(this);
}

TCanvas::TPaint::~TPaint()
{
  // The entry is removed in the destructor's body, before the members are destroyed, so
  // ReleaseGlyphFonts cannot come upon a half-destroyed state.
  std::lock_guard<std::mutex> lock(Registry().Lock);
  Registry().Live.erase(this);
}

void TCanvas::TPaint::ReleaseGlyphFonts()
{
  std::lock_guard<std::mutex> lock(Registry().Lock);
  for (TPaint* paint : Registry().Live)
    paint->RawFonts.clear();
  // Forgetting the application lets WatchApplication register again under a later one, even if
  // that is created at the same address.
  Registry().Watched = nullptr;
}

void TCanvas::TPaint::WatchApplication()
{
  const QCoreApplication* application = QCoreApplication::instance();
  std::lock_guard<std::mutex> lock(Registry().Lock);
  // The routine is registered once per application, not once per cached font. Without an
  // application there is nothing to watch.
  if (application && Registry().Watched != application) {
    qAddPostRoutine(ReleaseGlyphFonts);
    Registry().Watched = application;
  }
}

// The Qt side of a canvas as a table of functions: ending an active painter, deleting the painting
// state, getting at the QImage behind a device (null for other devices) and answering queries for
// device properties. The entries must stay in the order in which TPaintOps declares its members.
const TCanvas::TPaintOps TCanvas::QtPaintOps = {
    [](TPaint& paint) {
      if (paint.Painter && paint.Painter->isActive())
        paint.Painter->end();
    },
    [](TPaint* paint) { delete paint; },
    [](QPaintDevice* device) {
      return device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    },
    [](QPaintDevice* device, int index) {
      switch (index) {
      case LOGPIXELSX: return device->logicalDpiX();
      case LOGPIXELSY: return device->logicalDpiY();
      case HORZRES: return device->width();
      case VERTRES: return device->height();
      case BITSPIXEL: return device->depth();
      // A paged device, such as a PDF writer, counts as a printer even when its type is not
      // Printer.
      case TECHNOLOGY:
        return device->devType() == QInternal::Printer || dynamic_cast<QPagedPaintDevice*>(device) ? DT_RASPRINTER
                                                                                                   : DT_RASDISPLAY;
      default: return 0;
      }
    },
};

TCanvas::TPaint& TCanvas::Paint()
{
  if (!FPaint) {
    // Set together with the state, because the table holds the function that deletes it.
    FPaintOps = &QtPaintOps;
    FPaint = new TPaint;
  }
  return *FPaint;
}

const QRegion* TCanvas::Clip() const
{
  // Asks without creating: a canvas that has no painting state yet has no clip either.
  return FPaint ? FPaint->Clip.get() : nullptr;
}

TCanvas::TCanvas(QPaintDevice* device) : TCanvas()
{
  FPaintOps = &QtPaintOps;
  FDevice = device;
}


void TCanvas::InstallPainting()
{
  InstalledPaintOps() = &QtPaintOps;
}



// Returns the painter in a known state, in device pixels, or null when there is no device, the
// device has no area or painting cannot start. Callers then skip the drawing.
QPainter* TCanvas::Begin()
{
  if (!FDevice || FDevice->width() <= 0 || FDevice->height() <= 0)
    return nullptr;
  std::unique_ptr<QPainter>& painter = Paint().Painter;
  if (!painter)
    painter = std::make_unique<QPainter>();
  if (!painter->isActive() && !painter->begin(FDevice))
    return nullptr;
  QPainter& p = *painter;
  // The painter may still be active from an earlier call, so what other methods alter is set back
  // here. The pen is not: a method that needs one sets it itself.
  p.resetTransform();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setOpacity(1.0);
  // Shapes set an opaque background for hatched brushes; left on, Qt would paint it behind glyph
  // runs as well, over text drawn earlier in the same cell.
  p.setBackgroundMode(Qt::TransparentMode);
  p.setBrush(Qt::NoBrush);
  ApplyClip(p);
  return &p;
}

void TCanvas::ApplyClip(QPainter& painter)
{
  // Applied at each Begin, since the region may have changed in the meantime and DrawText narrows
  // the painter's clip for its own call.
  if (Clip())
    painter.setClipRegion(*Clip());
  else
    painter.setClipping(false);
}




















// A logical rectangle in device pixels, normalised.
static QRect DeviceRect(const TCanvas& canvas, const TRect& r)
{
  // Both corners are mapped and then sorted, so a reversed rectangle or a flipped axis still gives
  // a size of 0 or more. Right and bottom are exclusive: (10, 10, 20, 15) at scale 1 is 10 x 5
  // pixels.
  TPoint a = canvas.LPtoDP({r.Left, r.Top});
  TPoint b = canvas.LPtoDP({r.Right, r.Bottom});
  int l = std::min(a.X, b.X), rr = std::max(a.X, b.X), t = std::min(a.Y, b.Y), bb = std::max(a.Y, b.Y);
  return QRect(l, t, rr - l, bb - t);
}

static TRect FromQRect(const QRect& r)
{
  // QRect's right() is left + width - 1, so the exclusive edges are computed from the size.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TCanvas::IntersectClipRect(const TRect& rect)
{
  // The rectangle is mapped now, so a later change of origin or scale does not move the clip.
  QRect r = DeviceRect(*this, rect);
  std::unique_ptr<QRegion>& clip = Paint().Clip;
  if (clip)
    *clip &= QRegion(r);
  else
    clip = std::make_unique<QRegion>(r);
}

void TCanvas::ExcludeClipRect(const TRect& rect)
{
  QRect r = DeviceRect(*this, rect);
  std::unique_ptr<QRegion>& clip = Paint().Clip;
  // Without a clip there is nothing to subtract from, so the whole device area is taken first or,
  // with no device, a very large square around the origin.
  if (!clip) {
    QRect all = FDevice ? QRect(0, 0, FDevice->width(), FDevice->height()) : QRect(-1000000, -1000000, 2000000, 2000000);
    clip = std::make_unique<QRegion>(all);
  }
  *clip -= QRegion(r);
}

void TCanvas::SelectClipRect(const TRect* rect)
{
  // A rectangle replaces the old clip and does not intersect with it. Null removes clipping and
  // creates no painting state for that.
  if (rect)
    Paint().Clip = std::make_unique<QRegion>(DeviceRect(*this, *rect));
  else if (FPaint)
    FPaint->Clip.reset();
}

bool TCanvas::GetClipRegion(TRegion& region) const
{
  region = TRegion();
  // False means unclipped; true with an empty region means that nothing can be drawn. The
  // rectangles handed out are in device pixels.
  if (!Clip())
    return false;
  for (const QRect& r : *Clip())
    region.Unite(TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  return true;
}

void TCanvas::SetClipRegion(const TRegion* region)
{
  if (!region) {
    if (FPaint)
      FPaint->Clip.reset();
    return;
  }
  // The region is taken as device pixels, unlike the rectangles of the other clip methods. An
  // empty region gives an empty clip, not the absence of one.
  auto clip = std::make_unique<QRegion>();
  for (const TRect& r : region->Rects())
    *clip += QRegion(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
  Paint().Clip = std::move(clip);
}

bool TCanvas::HasClipRegion() const
{
  return Clip() != nullptr;
}

TRect TCanvas::ClipRect() const
{
  QRect box = FDevice ? QRect(0, 0, FDevice->width(), FDevice->height()) : QRect();
  if (Clip())
    box = FDevice ? Clip()->boundingRect() & box : Clip()->boundingRect();
  // The corners are sorted again after mapping back, since an axis may run the other way in
  // logical units.
  TPoint a = DPtoLP({box.left(), box.top()});
  TPoint b = DPtoLP({box.left() + box.width(), box.top() + box.height()});
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}



// Pen and brush of a shape on the painter; the pen's raster mode applies to both, as in GDI.
void TCanvas::SetupShape(QPainter& painter, bool fill)
{
  // Where the engine has no raster operations the mode is passed over and the shape is painted
  // plainly.
  QPainter::CompositionMode mode = PenComposition(FPen->Mode());
  if (mode != QPainter::CompositionMode_SourceOver && SupportsRasterOps(painter))
    painter.setCompositionMode(mode);
  if (PenVisible()) {
    int32_t color = FPen->Mode() == pmBlack ? 0 : FPen->Mode() == pmWhite ? 0xFFFFFF : ColorToRGB(FPen->Color());
    int width = DevicePenWidth();
    QPen pen(ToQColor(color));
    pen.setWidth(width);
    // Thin pens need flat caps, because DrawThinLine counts on them to leave out the end pixel.
    // Wider pens get round caps and joins and no dashes.
    if (width <= 1) {
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
      QList<qreal> dashes = DashPattern(FPen->Style());
      if (!dashes.isEmpty())
        pen.setDashPattern(dashes);
    } else {
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
    }
    painter.setPen(pen);
  } else {
    painter.setPen(Qt::NoPen);
  }
  if (!fill || FBrush->Style() == bsClear) {
    painter.setBrush(Qt::NoBrush);
    return;
  }
  // A bitmap takes precedence over the brush's colour and pattern, though not over bsClear.
  if (FBrush->Bitmap() && !FBrush->Bitmap()->Empty()) {
    painter.setBrush(QBrush(FBrush->Bitmap()->Image()));
    return;
  }
  // Indexed by the brush style's value, so the order has to match that enumeration.
  static const Qt::BrushStyle styles[] = {Qt::SolidPattern,  Qt::NoBrush,      Qt::HorPattern, Qt::VerPattern,
                                          Qt::FDiagPattern,  Qt::BDiagPattern, Qt::CrossPattern,
                                          Qt::DiagCrossPattern};
  painter.setBrush(QBrush(ToQColor(ColorToRGB(FBrush->Color())), styles[FBrush->Style()]));
  // In OPAQUE mode the gaps of a hatch are filled with FBkColor. Begin switches this off again for
  // the next drawing.
  painter.setBackgroundMode(FBkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
  painter.setBackground(QBrush(ToQColor(FBkColor)));
}


// A one-pixel line from a to b without its last pixel, as GDI draws it: an aliased cosmetic line
// with flat caps between integer points leaves out its end point.
static void DrawThinLine(QPainter& p, QPoint a, QPoint b)
{
  // A line of no length draws nothing, as its one pixel is the end point that is left out.
  if (a != b)
    p.drawLine(a, b);
}

void TCanvas::LineTo(int x, int y)
{
  TPoint from = FPenPos;
  // The pen position moves even if the line is not drawn, for example with an invisible pen.
  FPenPos = {x, y};
  if (!PenVisible())
    return;
  Changing();
  if (QPainter* p = Begin()) {
    SetupShape(*p, false);
    TPoint a = LPtoDP(from), b = LPtoDP({x, y});
    if (DevicePenWidth() <= 1) {
      // In OPAQUE mode the gaps of a dashed line show the background colour: a solid line in
      // FBkColor goes underneath first.
      if (FPen->Style() != psSolid && FPen->Style() != psInsideFrame && FBkMode == OPAQUE) {
        QPen back = p->pen();
        back.setStyle(Qt::SolidLine);
        back.setColor(ToQColor(FBkColor));
        QPen front = p->pen();
        p->setPen(back);
        DrawThinLine(*p, {a.X, a.Y}, {b.X, b.Y});
        p->setPen(front);
      }
      DrawThinLine(*p, {a.X, a.Y}, {b.X, b.Y});
    } else {
      // The half pixel moves the line to the pixel centres, so that a wide pen spreads evenly to
      // both sides.
      p->drawLine(QPointF(a.X + 0.5, a.Y + 0.5), QPointF(b.X + 0.5, b.Y + 0.5));
    }
  }
  Changed();
}

void TCanvas::Polyline(const std::vector<TPoint>& points)
{
  if (points.empty())
    return;
  // Recorded before the device or the pen is looked at, so a recorder gets the points even when
  // nothing is painted.
  if (Recorder)
    Recorder->RecordPolyline(*this, points);
  Changing();
  if (QPainter* p = Begin(); p && PenVisible() && points.size() > 1) {
    SetupShape(*p, false);
    if (DevicePenWidth() <= 1) {
      // The pixel that one segment leaves out is the first one of the next, so corners are painted
      // once, which matters for inverting pens, and just the end of the whole line stays open.
      for (size_t i = 1; i < points.size(); ++i) {
        TPoint a = LPtoDP(points[i - 1]), b = LPtoDP(points[i]);
        DrawThinLine(*p, {a.X, a.Y}, {b.X, b.Y});
      }
    } else {
      // One path for all points gives a wide pen round joins at the corners; separate lines would
      // overlap there.
      QPainterPath path;
      for (size_t i = 0; i < points.size(); ++i) {
        TPoint d = LPtoDP(points[i]);
        if (i == 0)
          path.moveTo(d.X + 0.5, d.Y + 0.5);
        else
          path.lineTo(d.X + 0.5, d.Y + 0.5);
      }
      p->drawPath(path);
    }
  }
  Changed();
}

void TCanvas::Polygon(const std::vector<TPoint>& points)
{
  if (points.size() < 2)
    return;
  Changing();
  if (QPainter* p = Begin()) {
    SetupShape(*p, true);
    QPolygonF polygon;
    for (const TPoint& pt : points) {
      TPoint d = LPtoDP(pt);
      polygon << QPointF(d.X + 0.5, d.Y + 0.5);
    }
    p->drawPolygon(polygon, FPolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  }
  Changed();
}

namespace {
enum ShapeKind { ShapeRectangle, ShapeEllipse, ShapeRoundRect, ShapeArc, ShapeChord, ShapePie };

// The parametric angle in degrees (counter-clockwise on screen) of the radial through (x, y).
double RadialAngle(const QRectF& box, double x, double y)
{
  // Dividing by the radii turns the ellipse into a circle, which gives the angle that arcTo works
  // with. In a box 200 wide and 100 high, the radial from the centre to the top right corner is at
  // 45 degrees, though it looks like about 27. y is negated because it grows downwards. A flat box
  // gives 0.
  double rx = box.width() / 2, ry = box.height() / 2;
  if (rx <= 0 || ry <= 0)
    return 0;
  double cx = box.center().x(), cy = box.center().y();
  return std::atan2(-(y - cy) / ry, (x - cx) / rx) * 180 / std::numbers::pi;
}
}  // namespace

// Draws a shape in the box (x1, y1, x2, y2): radials[0..3] are the arc end points (device),
// radials[0..1] the corner size of a rounded rectangle.
void TCanvas::DrawShape(int x1, int y1, int x2, int y2, int kind, const int* radials)
{
  Changing();
  QPainter* p = Begin();
  if (!p) {
    // Changing has been announced, so Changed follows on the early exits too.
    Changed();
    return;
  }
  QRect box = DeviceRect(*this, {x1, y1, x2, y2});
  const double l = box.left(), t = box.top(), r = box.left() + box.width(), b = box.top() + box.height();
  const bool pen = PenVisible();
  const int width = DevicePenWidth();
  // The pen's centre line; without a pen the filled area loses its right and bottom pixel.
  QRectF line;
  // For a box from 0 to 100: without a pen the shape spans 0 to 99, with a one-pixel pen the line
  // runs from 0.5 to 99.5, and with a psInsideFrame pen of 10 from 5 to 95, so that its ink ends
  // at the edges of the box.
  if (!pen)
    line = QRectF(l, t, r - l - 1, b - t - 1);
  else if (FPen->Style() == psInsideFrame && width > 1)
    line = QRectF(l + width / 2.0, t + width / 2.0, r - l - width, b - t - width);
  else
    line = QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
  // Reached with an empty box, or with a psInsideFrame pen wider than the box.
  if (line.width() < 0 || line.height() < 0) {
    Changed();
    return;
  }
  // An arc is an open line and has nothing to fill.
  SetupShape(*p, kind != ShapeArc);
  QPainterPath path;
  switch (kind) {
  case ShapeRectangle:
    path.addRect(line);
    break;
  case ShapeEllipse:
    path.addEllipse(line);
    break;
  case ShapeRoundRect: {
    // The corner size is the full width and height of the corner's ellipse in logical units, hence
    // the scaling and halving: 20 gives a radius of 10 at scale 1. It is capped at half the side.
    double rx = std::min(std::abs(radials[0] * ScaleX()) / 2, line.width() / 2);
    double ry = std::min(std::abs(radials[1] * ScaleY()) / 2, line.height() / 2);
    path.addRoundedRect(line, rx, ry);
    break;
  }
  default: {
    double start = RadialAngle(line, radials[0] + 0.5, radials[1] + 0.5);
    double end = RadialAngle(line, radials[2] + 0.5, radials[3] + 0.5);
    double sweep = end - start;
    // Arcs run counter-clockwise from start to end, so the sweep must be positive: from 90 to 0
    // degrees it is 270. Equal angles give a full turn.
    while (sweep <= 0)
      sweep += 360;
    // A pie starts at the centre, and closing it draws the second radius.
    if (kind == ShapePie) {
      path.moveTo(line.center());
      path.arcTo(line, start, sweep);
      path.closeSubpath();
    } else {
      // Starting on the arc itself avoids a line leading to it from the path's origin.
      path.arcMoveTo(line, start);
      path.arcTo(line, start, sweep);
      if (kind == ShapeChord)
        path.closeSubpath();
    }
    break;
  }
  }
  p->drawPath(path);
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
  DrawShape(x1, y1, x2, y2, ShapeRectangle, nullptr);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight)
{
  int corner[2] = {cornerWidth, cornerHeight};
  DrawShape(x1, y1, x2, y2, ShapeRoundRect, corner);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
  DrawShape(x1, y1, x2, y2, ShapeEllipse, nullptr);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
  // The two points give directions from the centre and need not lie on the ellipse. They are
  // mapped here because DrawShape takes them in device pixels, while it maps the box itself.
  TPoint s = LPtoDP({x3, y3}), e = LPtoDP({x4, y4});
  int radials[4] = {s.X, s.Y, e.X, e.Y};
  DrawShape(x1, y1, x2, y2, ShapeArc, radials);
}

void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
  TPoint s = LPtoDP({x3, y3}), e = LPtoDP({x4, y4});
  int radials[4] = {s.X, s.Y, e.X, e.Y};
  DrawShape(x1, y1, x2, y2, ShapeChord, radials);
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
  TPoint s = LPtoDP({x3, y3}), e = LPtoDP({x4, y4});
  int radials[4] = {s.X, s.Y, e.X, e.Y};
  DrawShape(x1, y1, x2, y2, ShapePie, radials);
}

void TCanvas::FillRect(const TRect& rect)
{
  // Leaves before Changing, so a clear brush causes no change: a bitmap keeps its loaded bytes.
  if (FBrush->Style() == bsClear)
    return;
  Changing();
  if (QPainter* p = Begin()) {
    p->setPen(Qt::NoPen);
    SetupShape(*p, true);
    // SetupShape has put the shape's pen and raster mode on the painter; a filled rectangle uses
    // neither, so both are taken back.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setPen(Qt::NoPen);
    p->drawRect(QRectF(DeviceRect(*this, rect)));
  }
  Changed();
}

void TCanvas::FrameRect(const TRect& rect)
{
  Changing();
  if (QPainter* p = Begin()) {
    QRect r = DeviceRect(*this, rect);
    if (r.width() > 0 && r.height() > 0) {
      // The frame is four strips of one pixel inside the rectangle, in the brush's colour; its
      // style and bitmap are not consulted.
      QBrush brush(ToQColor(ColorToRGB(FBrush->Color())));
      p->fillRect(QRect(r.left(), r.top(), r.width(), 1), brush);
      p->fillRect(QRect(r.left(), r.top() + r.height() - 1, r.width(), 1), brush);
      p->fillRect(QRect(r.left(), r.top(), 1, r.height()), brush);
      p->fillRect(QRect(r.left() + r.width() - 1, r.top(), 1, r.height()), brush);
    }
  }
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect)
{
  Changing();
  if (QPainter* p = Begin()) {
    QRect r = DeviceRect(*this, rect);
    // Where the device cannot invert pixels nothing is drawn, since a second call could not remove
    // the frame again.
    if (r.width() > 0 && r.height() > 0 && SupportsRasterOps(*p)) {
      // Every other pixel along the outline (clockwise from the top left) inverted, so drawing it
      // twice removes it. Only the stretches of the outline on the device are walked, so a huge
      // rectangle costs no more than the device's own edges.
      const int64_t left = r.left(), top = r.top(), right = left + r.width() - 1, bottom = top + r.height() - 1;
      const int64_t width = FDevice->width(), height = FDevice->height();
      p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      auto dot = [&](int64_t index, int64_t x, int64_t y) {
        if (index % 2 == 0)
          p->fillRect(QRect(static_cast<int>(x), static_cast<int>(y), 1, 1), Qt::white);
      };
      // Counts for numbering the outline without gaps. For 5 x 4 pixels the top has indices 0 to
      // 4, the right side 5 to 7, the bottom 8 to 11 and the left side 12 and 13. The index
      // follows from a pixel's position, so the pattern stays the same when part of the outline is
      // off the device.
      const int64_t topCount = right - left + 1, rightCount = bottom - top;
      const int64_t bottomCount = bottom > top ? right - left : 0;
      if (top >= 0 && top < height) {
        for (int64_t x = std::max<int64_t>(left, 0); x <= std::min(right, width - 1); ++x)
          dot(x - left, x, top);
      }
      if (right >= 0 && right < width) {
        for (int64_t y = std::max(top + 1, int64_t{0}); y <= std::min(bottom, height - 1); ++y)
          dot(topCount + (y - top - 1), right, y);
      }
      if (bottom > top && bottom >= 0 && bottom < height) {
        for (int64_t x = std::min(right - 1, width - 1); x >= std::max<int64_t>(left, 0); --x)
          dot(topCount + rightCount + (right - 1 - x), x, bottom);
      }
      if (right > left && left >= 0 && left < width) {
        for (int64_t y = std::min(bottom - 1, height - 1); y > std::max(top, int64_t{-1}); --y)
          dot(topCount + rightCount + bottomCount + (bottom - 1 - y), left, y);
      }
    }
  }
  Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style)
{
  QImage* image = Image();
  if (!image || image->isNull())
    return;
  TPoint start = LPtoDP({x, y});
  const int w = image->width(), h = image->height();
  if (start.X < 0 || start.Y < 0 || start.X >= w || start.Y >= h)
    return;
  if (Clip() && !Clip()->contains(QPoint(start.X, start.Y)))
    return;
  Changing();
  // The painter has to end before the image is converted or its pixels are written directly.
  Release();
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32 &&
      image->format() != QImage::Format_ARGB32_Premultiplied)
    *image = image->convertToFormat(QImage::Format_RGB32);
  const uint32_t border = static_cast<uint32_t>(ColorToRGB(color));
  // ColorToRGB has red in the lowest byte and the image has blue there, so the two are swapped:
  // 0x0000FF becomes 0xFF0000.
  const uint32_t target = ((border & 0xFF) << 16) | (border & 0xFF00) | ((border >> 16) & 0xFF);
  const int32_t fillRgb = ColorToRGB(FBrush->Color());
  const uint32_t fill = 0xFF000000u | (static_cast<uint32_t>(GetRValue(fillRgb)) << 16) |
                        (static_cast<uint32_t>(GetGValue(fillRgb)) << 8) | GetBValue(fillRgb);
  // Marks what has been filled. Without it a fill colour that passes the test itself, such as
  // filling a surface with its own colour, would be visited again without end.
  std::vector<bool> done(static_cast<size_t>(w) * static_cast<size_t>(h), false);
  auto inside = [&](int px, int py) {
    if (done[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)])
      return false;
    if (Clip() && !Clip()->contains(QPoint(px, py)))
      return false;
    uint32_t c = reinterpret_cast<const uint32_t*>(image->constScanLine(py))[px] & 0xFFFFFF;
    // fsSurface spreads over pixels of the given colour; otherwise the fill spreads until it meets
    // that colour.
    return style == fsSurface ? c == target : c != target;
  };
  std::vector<QPoint> stack{QPoint(start.X, start.Y)};
  while (!stack.empty()) {
    QPoint pt = stack.back();
    stack.pop_back();
    int py = pt.y();
    int left = pt.x();
    // A waiting start point may have been filled from another side since it was put on the stack.
    if (!inside(left, py))
      continue;
    while (left > 0 && inside(left - 1, py))
      --left;
    int right = pt.x();
    while (right + 1 < w && inside(right + 1, py))
      ++right;
    auto* line = reinterpret_cast<uint32_t*>(image->scanLine(py));
    for (int px = left; px <= right; ++px) {
      line[px] = fill;
      done[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)] = true;
    }
    for (int ny : {py - 1, py + 1}) {
      if (ny < 0 || ny >= h)
        continue;
      for (int px = left; px <= right; ++px) {
        // Only the first pixel of a fillable stretch is stored, as taking it up again fills the
        // whole stretch. If the span covers 3 to 9 and the next row is open at 3 to 5 and 8 to 9,
        // the points 3 and 8 are stored.
        if (inside(px, ny) && (px == left || !inside(px - 1, ny)))
          stack.emplace_back(px, ny);
      }
    }
  }
  Changed();
}

TColor TCanvas::Pixel(int x, int y) const
{
  const QImage* image = Image();
  TPoint d = LPtoDP({x, y});
  // -1 stands for a point outside the image or a device that is not an image.
  if (!image || d.X < 0 || d.Y < 0 || d.X >= image->width() || d.Y >= image->height())
    return -1;
  QRgb c = image->pixel(d.X, d.Y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
  QImage* image = Image();
  TPoint d = LPtoDP({x, y});
  if (!image || d.X < 0 || d.Y < 0 || d.X >= image->width() || d.Y >= image->height())
    return;
  if (Clip() && !Clip()->contains(QPoint(d.X, d.Y)))
    return;
  // Announced after the checks, so a pixel that is not written causes no change. Release then ends
  // any active painter before the image is written.
  Changing();
  Release();
  int32_t rgb = ColorToRGB(color);
  image->setPixel(d.X, d.Y, qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
  Changed();
}









void TCanvas::TextOut(int x, int y, std::string_view text)
{
  ExtTextOut(x, y, 0, nullptr, text, nullptr);
  // With TA_UPDATECP DrawText has already moved the pen position; otherwise it is placed after the
  // text here.
  if (!(FTextAlign & TA_UPDATECP))
    MoveTo(x + TextWidth(text), y);
}

void TCanvas::TextRect(const TRect& rect, int x, int y, std::string_view text)
{
  unsigned options = ETO_CLIPPED | (FBrush->Style() != bsClear ? ETO_OPAQUE : 0);
  ExtTextOut(x, y, options, &rect, text, nullptr);
}

void TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* rect, std::string_view text, const int* dx)
{
  // Recorded before drawing, because DrawText may move FPenPos, the position to be recorded.
  if (Recorder)
    Recorder->RecordText(*this, (FTextAlign & TA_UPDATECP) ? FPenPos : TPoint{x, y}, options, text);
  Changing();
  DrawText(x, y, options, rect, text, dx);
  Changed();
}

// Returns the glyph font for a face and size, loading it at most once while it stays cached, or
// null when there is none. The cache owns it, and clearing the cache ends it, so callers use the
// pointer at once and do not keep it.
const QRawFont* TCanvas::RawFont(const TSizedFont& font)
{
  auto key = std::make_pair(&font.Face(), font.Ppem());
  if (auto it = Paint().RawFonts.find(key); it != Paint().RawFonts.end())
    return it->second.get();
  // Clearing comes before the new entry is made, so the font about to be returned is not affected.
  if (Paint().RawFonts.size() > 64)
    Paint().RawFonts.clear();
  std::unique_ptr<QRawFont> raw;
  const TFontFace& face = font.Face();
  // Another size of a face already loaded is that font scaled: loading the file and asking the
  // font database again would give the same font at a far higher price.
  auto sameFace = Paint().RawFonts.lower_bound(std::make_pair(&face, -1.0));
  // -1 sorts before real sizes, so the search lands on the first cached size of this face, if
  // there is one.
  if (sameFace != Paint().RawFonts.end() && sameFace->first.first == &face && sameFace->second) {
    raw = std::make_unique<QRawFont>(*sameFace->second);
    raw->setPixelSize(font.Ppem());
  } else if (face.FaceIndex() == 0) {
    // The file itself gives the glyphs we measured. The application's font database gives the same
    // file with its name attached, which PDF output needs to embed the font and keep text as text:
    // taken when its head table shows it is the same file.
    QRawFont file(QString::fromStdString(face.FileName()), font.Ppem(), QFont::PreferNoHinting);
    if (file.isValid()) {
      QFont request(QString::fromStdString(face.FamilyName()));
      request.setStyleStrategy(QFont::NoFontMerging);
      request.setHintingPreference(QFont::PreferNoHinting);
      request.setWeight(static_cast<QFont::Weight>(std::clamp(face.Weight(), 100, 900)));
      request.setItalic(face.IsItalic());
      request.setPixelSize(std::max(1, RoundToInt(font.Ppem())));
      QRawFont named = QRawFont::fromFont(request);
      if (named.isValid() && named.fontTable("head") == file.fontTable("head")) {
        named.setPixelSize(font.Ppem());
        raw = std::make_unique<QRawFont>(named);
      } else {
        raw = std::make_unique<QRawFont>(file);
      }
    }
  }
  // Read before the move below empties `raw`. It is null for a face whose index is not 0, unless a
  // cached size could be scaled, and for a file that cannot be loaded; DrawText then falls back to
  // outlines.
  const QRawFont* result = raw.get();
  TPaint::WatchApplication();
  Paint().RawFonts[key] = std::move(raw);
  return result;
}

// Lays the text out as glyphs with advances, places them along a baseline in unrotated text space
// and lets a transform do the scaling and rotation. Backgrounds come first, then the glyphs as a
// glyph run or as filled outlines, and last the underline and strike-out.
void TCanvas::DrawText(int x, int y, unsigned options, const TRect* rect, std::string_view text, const int* dx)
{
  auto font = SizedFont();
  TSizedFont::Run run = font->Layout(text);
  // `dx` has one width per byte of text, and a glyph that stands for several bytes gets their sum:
  // byte counts 1 and 2 with widths 8, 5, 4 give advances 8 and 9.
  if (dx) {
    size_t at = 0;
    for (size_t i = 0; i < run.Advances.size(); ++i) {
      int advance = 0;
      for (int k = 0; k < run.ByteCounts[i]; ++k)
        advance += dx[at++];
      run.Advances[i] = advance;
    }
  }
  int total = 0;
  for (int a : run.Advances)
    total += a;

  const bool updateCP = (FTextAlign & TA_UPDATECP) != 0;
  TPoint origin = updateCP ? FPenPos : TPoint{x, y};
  // Each alignment is a two-bit field and has to be compared as a whole: TA_CENTER contains the
  // bit of TA_RIGHT.
  const unsigned horizontal = FTextAlign & 6;
  const unsigned vertical = FTextAlign & 24;
  const int u0 = horizontal == TA_RIGHT ? -total : horizontal == TA_CENTER ? -(total / 2) : 0;
  // Distance from the reference point down to the baseline: one ascent for top alignment, and
  // minus one descent when the point is the bottom of the text.
  const int baseline = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? -font->Descent() : font->Ascent();
  // The escapement is in tenths of a degree, counter-clockwise: 900 gives pi / 2, text running
  // upwards.
  const double angle = FFont->Escapement() * std::numbers::pi / 1800;
  const double cosA = std::cos(angle), sinA = std::sin(angle);
  if (updateCP) {
    // Right-aligned text moves the position back to its start, and centred text leaves it. This is
    // done before Begin, so the position is right even where nothing can be painted.
    int move = horizontal == TA_RIGHT ? -total : horizontal == TA_CENTER ? 0 : total;
    FPenPos = {origin.X + RoundToInt(move * cosA), origin.Y - RoundToInt(move * sinA)};
  }

  QPainter* p = Begin();
  if (!p)
    return;
  if (rect && (options & ETO_OPAQUE))
    p->fillRect(DeviceRect(*this, *rect), ToQColor(FBkColor));
  if (rect && (options & ETO_CLIPPED)) {
    QRegion clip(DeviceRect(*this, *rect));
    if (Clip())
      clip &= *Clip();
    p->setClipRegion(clip);
  }
  // Checked this late because an empty text still fills its rectangle.
  if (text.empty())
    return;

  // Text space: u along the baseline, v downwards across it, in logical units from the origin.
  const double sx = ScaleX(), sy = ScaleY();
  const double ox = (origin.X - FWinOrgX) * sx + FVpOrgX;
  const double oy = (origin.Y - FWinOrgY) * sy + FVpOrgY;
  // At 90 degrees and scale 1, the point (10, 0) of text space lands 10 pixels above the origin.
  const QTransform toDevice(sx * cosA, -sy * sinA, sx * sinA, sy * cosA, ox, oy);

  if (FBkMode == OPAQUE) {
    p->setTransform(toDevice);
    p->fillRect(QRectF(u0, baseline - font->Ascent(), total, font->Height()), ToQColor(FBkColor));
  }

  const TFontFace& face = font->Face();
  const double stretch = font->Ppem() > 0 ? font->PpemX() / font->Ppem() : 1;
  QTransform glyphSpace = QTransform::fromScale(stretch, 1);
  if (font->SimulatedItalic()) {
    const double k = 0.2;  // slant of a simulated italic
    // Shifts points in proportion to their height above the baseline: 10 units up move 2 to the
    // right. The k * baseline term keeps the baseline itself in place.
    glyphSpace *= QTransform(1, 0, -k, 1, k * baseline, 0);
  }
  glyphSpace *= toDevice;
  const QColor color = ToQColor(FTextColor);

  std::vector<double> positions(run.Glyphs.size());
  double pen = u0;
  for (size_t i = 0; i < run.Glyphs.size(); ++i) {
    // glyphSpace stretches the positions along with the glyphs, so they are divided beforehand: at
    // a stretch of 2, a pen at 30 is stored as 15 and ends up at 30.
    positions[i] = pen / stretch;
    pen += run.Advances[i];
  }

  const QRawFont* raw = nullptr;
  // Glyph runs need a GUI application. Simulated bold takes the outlines, as those can be stroked
  // to thicken them.
  if (!font->SimulatedBold() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && font->Ppem() > 0)
    raw = RawFont(*font);
  if (raw) {
    QGlyphRun glyphs;
    glyphs.setRawFont(*raw);
    QList<quint32> indexes;
    QList<QPointF> points;
    for (size_t i = 0; i < run.Glyphs.size(); ++i) {
      indexes.append(run.Glyphs[i]);
      points.append(QPointF(positions[i], baseline));
    }
    glyphs.setGlyphIndexes(indexes);
    glyphs.setPositions(points);
    p->setTransform(glyphSpace);
    p->setPen(color);
    p->drawGlyphRun(QPointF(0, 0), glyphs);
  } else if (font->Ppem() > 0) {
    // Outlines of the same file, when no application object can render glyph runs.
    const double scale = font->Ppem() / face.UnitsPerEm();
    // The glyphs go into the path right to left on the device. The painter's antialiasing
    // rasteriser keeps each scanline's cells in a list sorted by x and searches it from the left
    // for every new cell, so a long line added left to right costs the square of its glyph count;
    // right to left each new cell is found at the front. The cells' sums, and so the pixels, do
    // not depend on the order.
    const size_t count = run.Glyphs.size();
    const bool leftToRight = glyphSpace.m11() >= 0;
    QPainterPath all;
    for (size_t k = 0; k < count; ++k) {
      const size_t i = leftToRight ? count - 1 - k : k;
      QPainterPath outline = FontService().GlyphOutline(face, run.Glyphs[i]);
      if (outline.isEmpty())
        continue;
      // Outlines are in font units with y upwards, so they are scaled and flipped: at 2048 units
      // per em, a size of 16 gives 1/128.
      QTransform place(scale, 0, 0, -scale, positions[i], baseline);
      all.addPath(place.map(outline));
    }
    p->setTransform(glyphSpace);
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillPath(all, color);
    if (font->SimulatedBold())
      p->strokePath(all, QPen(color, std::max(1.0, font->Ppem() / 32)));
    p->setRenderHint(QPainter::Antialiasing, false);
  }

  // The lines use the plain text transform, without slant or stretch, so u0 and the total advance
  // fit as they are.
  p->setTransform(toDevice);
  const double scale = font->Ppem() / face.UnitsPerEm();
  if (FFont->Style() & fsUnderline) {
    double thickness = std::max(1, RoundToInt(face.UnderlineThickness() * scale));
    // The position is measured upwards from the baseline to the middle of the line. For a scaled
    // position of -2, a thickness of 2 and a baseline at 20, the top is 20 + 2 - 1 = 21.
    double top = baseline - RoundToInt(face.UnderlinePosition() * scale) - thickness / 2;
    p->fillRect(QRectF(u0, std::round(top), total, thickness), color);
  }
  if (FFont->Style() & fsStrikeOut) {
    double thickness = std::max(1, RoundToInt(face.StrikeoutSize() * scale));
    double top = baseline - RoundToInt(face.StrikeoutPosition() * scale);
    p->fillRect(QRectF(u0, top, total, thickness), color);
  }
  p->resetTransform();
}



void TCanvas::DrawImage(const TRect& dest, const QImage& image, const TRect* source, TCopyMode rop, bool lossy)
{
  if (image.isNull())
    return;
  Changing();
  if (QPainter* p = Begin()) {
    QRect target = DeviceRect(*this, dest);
    // Without a source rectangle the whole image is drawn.
    QRect from = source ? QRect(source->Left, source->Top, source->Width(), source->Height()) : image.rect();
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    bool raster = SupportsRasterOps(*p);
    if (rop == cmBlackness || rop == cmWhiteness) {
      p->fillRect(target, rop == cmBlackness ? Qt::black : Qt::white);
    } else if (rop == cmDstInvert) {
      // Inverting depends on what is already on the device; without raster operations the area
      // stays as it is.
      if (raster) {
        p->setCompositionMode(QPainter::RasterOp_NotDestination);
        p->fillRect(target, Qt::white);
      }
    } else if (rop == cmPatCopy) {
      p->fillRect(target, ToQColor(ColorToRGB(FBrush->Color())));
    } else {
      // An image with an alpha channel is blended whatever the raster operation. Opaque ones use
      // the operation where it has a counterpart and the engine supports it, and are copied
      // otherwise.
      if (image.hasAlphaChannel())
        mode = QPainter::CompositionMode_SourceOver;
      else if (!RopComposition(rop, mode) || (!raster && mode != QPainter::CompositionMode_Source))
        mode = QPainter::CompositionMode_Source;
      // For an opaque image blending gives the same result as copying, so it can stand in on
      // engines without raster operations.
      if (mode == QPainter::CompositionMode_Source && !raster)
        mode = QPainter::CompositionMode_SourceOver;
      p->setCompositionMode(mode);
      const bool lossless = p->testRenderHint(QPainter::LosslessImageRendering);
      // Tells output such as PDF whether the picture may be compressed with loss. Begin does not
      // reset this hint and the painter may stay active, so the old value is put back afterwards.
      p->setRenderHint(QPainter::LosslessImageRendering, !lossy);
      p->drawImage(QRectF(target), image, QRectF(from));
      p->setRenderHint(QPainter::LosslessImageRendering, lossless);
    }
  }
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source)
{
  QImage* image = canvas.Image();
  if (!image)
    return;
  QRect from = DeviceRect(canvas, source);
  // Copying within one image goes through a copy, because source and destination may overlap. Two
  // canvases on the same image count as well.
  if (&canvas == this || image == Image()) {
    Release();
    QImage copy = image->copy(from);
    TRect whole{0, 0, copy.width(), copy.height()};
    DrawImage(dest, copy, &whole, CopyMode);
    return;
  }
  // Ends the source's painter so that its drawing is complete in the image before it is read.
  canvas.Release();
  TRect part = FromQRect(from);
  DrawImage(dest, *image, &part, CopyMode);
}

// Moves the pixels of the scroll area that stay inside the clip and returns the part left to be
// repainted. The rectangles are taken as device pixels, without mapping.
TRect TCanvas::ScrollDC(int dx, int dy, const TRect& scroll, const TRect& clip)
{
  const QRect area = QRect(scroll.Left, scroll.Top, scroll.Right - scroll.Left, scroll.Bottom - scroll.Top) &
                     QRect(clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top);
  if (area.isEmpty())
    return {};
  auto toRect = [](const QRect& r) {
    return r.isEmpty() ? TRect{} : TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  };
  QImage* image = Image();
  // Pixels of other devices cannot be moved, so the whole area is reported for repainting.
  if (!image)
    return toRect(area);
  Release();
  const QRect bounds = image->rect();
  const QRect source = QRect(scroll.Left, scroll.Top, scroll.Right - scroll.Left, scroll.Bottom - scroll.Top) & bounds;
  // What is moved must come from inside the image and land inside the area. Scrolling the columns
  // 0 to 100 by -10 moves pixels to 0 to 90, and the strip from 90 to 100 is returned.
  const QRect target = source.translated(dx, dy) & area & bounds;
  if (!target.isEmpty() && image->depth() >= 8 && image->depth() % 8 == 0) {
    // Moved in place, row by row in the order that reads every row before it is overwritten.
    const QRect from = target.translated(-dx, -dy);
    const int bytes = image->depth() / 8;
    const qsizetype stride = image->bytesPerLine();
    uchar* bits = image->bits();
    const size_t rowBytes = static_cast<size_t>(target.width()) * static_cast<size_t>(bytes);
    // memmove, because with dy = 0 the source and target of a row can overlap.
    auto moveRow = [&](int y) {
      std::memmove(bits + (target.top() + y) * stride + target.left() * bytes,
                   bits + (from.top() + y) * stride + from.left() * bytes, rowBytes);
    };
    if (dy > 0)
      for (int y = target.height() - 1; y >= 0; --y)
        moveRow(y);
    else
      for (int y = 0; y < target.height(); ++y)
        moveRow(y);
  } else if (!target.isEmpty()) {
    // With less than a byte per pixel, rows cannot be moved as bytes, so the painter copies them
    // from a separate image.
    const QImage moved = image->copy(target.translated(-dx, -dy));
    QPainter painter(image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target.topLeft(), moved);
  }
  // A diagonal scroll uncovers an L-shaped part; its bounding box is then the whole area.
  return toRect(QRegion(area).subtracted(QRegion(target)).boundingRect());
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source, TColor color)
{
  if (bitmap.Empty())
    return;
  // In this format the top byte of a pixel is 0xFF, as in the values qRgb makes, so whole pixels
  // can be compared. Writing through scanLine detaches the copy and leaves the bitmap's own image
  // alone.
  QImage copy = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  const int32_t key = ColorToRGB(color);
  const QRgb from = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  const int32_t brush = ColorToRGB(FBrush->Color());
  const QRgb to = qRgb(GetRValue(brush), GetGValue(brush), GetBValue(brush));
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      if (line[x] == from)
        line[x] = to;
    }
  }
  DrawImage(dest, copy, &source, cmSrcCopy);
}


}  // namespace ampwise
