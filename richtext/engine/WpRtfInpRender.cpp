// Rich text kept as an invisible engine by a host: created and reloaded from streams, flowed over
// several boxes, and drawn into any canvas rectangle, also turned. Drawing goes through the
// painter's draw-text hook: the engine paints onto a small bitmap of its own while a rendering
// procedure draws every text run and border line onto the target canvas.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphic.h"
#include "richtext/engine/WpRtfInp.h"

namespace ampwise {

namespace {

TWPRTFTextInput* AsEngine(TObject* object)
{
  return dynamic_cast<TWPRTFTextInput*>(object);
}

// Whole degrees into 1 .. 360: 0 is 360, negative angles count back from 360.
int NormalizeAngle(int64_t degrees)
{
  const int angle = static_cast<int>(((degrees % 360) + 360) % 360);
  return angle == 0 ? 360 : angle;
}

int RoundToInt(double value)
{
  return static_cast<int>(std::clamp<int64_t>(Round(value), INT_MIN, INT_MAX));
}

// How a rendering call turns the points it draws.
enum class TTurning : uint8_t {
  AboutOrigin,      // about a given origin, the offsets added to the rectangle's top-left
  AboutTextCorner,  // about the text's top-left, placed at the rectangle corner the angle gives
};

// What one rendering call draws with; each call has its own, so a rendering started from inside
// another (a hook that renders) leaves the outer one's alone.
struct TRenderContext {
  TCanvas* Target = nullptr;
  TRect Rect;
  int Angle = 360;  // whole degrees, 1 .. 360
  int OriginX = 0, OriginY = 0;
  int Zoom = 100;
  TWPRTFTextInput* Engine = nullptr;
  TTurning Turning = TTurning::AboutOrigin;

  double Z() const { return Zoom / 100.0; }
  double Theta() const { return Angle / 360.0 * 2 * std::numbers::pi; }
};

// (dx, dy) turned by theta counter-clockwise on the screen and scaled: [[r sin(theta + phi)] z] and
// [[r cos(theta + phi)] z] with phi = arctan(dx / dy), both negated above the centre. On the
// horizontal axis phi is a right angle towards dx, so that points left of the centre stay left.
TPoint TurnedOffset(int64_t dx, int64_t dy, double theta, double z)
{
  const double x = static_cast<double>(dx), y = static_cast<double>(dy);
  const double r = std::sqrt(x * x + y * y);
  const double phi = dy != 0 ? std::atan(x / y) : (dx < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2);
  int ox = RoundToInt(RoundToInt(r * std::sin(theta + phi)) * z);
  int oy = RoundToInt(RoundToInt(r * std::cos(theta + phi)) * z);
  if (dy < 0) {
    ox = -ox;
    oy = -oy;
  }
  return Point(ox, oy);
}

// Where the point (x, y) of the rendered text lands on the target canvas.
TPoint TurnPoint(const TRenderContext& ctx, int x, int y)
{
  if (ctx.Turning == TTurning::AboutOrigin) {
    const TPoint o = TurnedOffset(static_cast<int64_t>(x) - ctx.OriginX, static_cast<int64_t>(y) - ctx.OriginY,
                                  ctx.Theta(), ctx.Z());
    return Point(ctx.OriginX + ctx.Rect.Left + o.X, ctx.OriginY + ctx.Rect.Top + o.Y);
  }
  const TRect& r = ctx.Rect;
  const TPoint corner = ctx.Angle == 90    ? Point(r.Left, r.Bottom)
                        : ctx.Angle == 180 ? Point(r.Right, r.Bottom)
                        : ctx.Angle == 270 ? Point(r.Right, r.Top)
                                           : Point(r.Left, r.Top);
  const TPoint o = TurnedOffset(x, y, ctx.Theta(), ctx.Z());
  return Point(corner.X + o.X, corner.Y + o.Y);
}

// The two ends of a border line of the element rectangle `e` (mode wdtHLine top, wdtVLine left,
// wdtHBLine bottom, wdtVRLine right) on the target canvas.
std::vector<TPoint> BorderLine(const TRenderContext& ctx, TWPDrawTextEventMode mode, const TRect& e, int y, int length)
{
  if (ctx.Turning == TTurning::AboutOrigin) {
    switch (mode) {
    case wdtHLine:
      return {TurnPoint(ctx, e.Left, e.Top), TurnPoint(ctx, e.Right, e.Top)};
    case wdtVLine:
      return {TurnPoint(ctx, e.Left + 1, e.Top), TurnPoint(ctx, e.Left + 1, e.Bottom)};
    case wdtHBLine:
      return {TurnPoint(ctx, e.Left, e.Bottom), TurnPoint(ctx, e.Right, e.Bottom)};
    default:
      return {TurnPoint(ctx, e.Right - 1, e.Top), TurnPoint(ctx, e.Right - 1, e.Bottom)};
    }
  }
  const double z = ctx.Z();
  if (ctx.Angle == 360) {
    auto at = [&](int x, int y, int shiftX) {
      return Point(RoundToInt(x * z) + shiftX + ctx.Rect.Left, RoundToInt(y * z) + ctx.Rect.Top);
    };
    switch (mode) {
    case wdtHLine:
      return {at(e.Left, e.Top, 0), at(e.Right, e.Top, 0)};
    case wdtVLine:
      return {at(e.Left, e.Top, 1), at(e.Left, e.Bottom, 1)};
    case wdtHBLine:
      return {at(e.Left, e.Bottom, 0), at(e.Right, e.Bottom, 0)};
    default:
      return {at(e.Right, e.Top, -1), at(e.Right, e.Bottom, -1)};
    }
  }
  const TPoint s = TurnPoint(ctx, e.Left, y);
  const int n = RoundToInt(length * z);
  TPoint end;
  switch (ctx.Angle) {
  case 90:
    end = mode == wdtVLine ? Point(s.X + n, s.Y) : Point(s.X, s.Y - n);
    break;
  case 180:
    end = mode == wdtHLine ? Point(s.X - n, s.Y) : Point(s.X, s.Y - n);
    break;
  case 270:
    end = mode == wdtVLine ? Point(s.X - n, s.Y) : Point(s.X, s.Y + n);
    break;
  default:
    end = mode == wdtHLine ? Point(s.X + n, s.Y) : Point(s.X, s.Y + n);
    break;
  }
  return {s, end};
}

// The rendering procedure: text runs and the four border lines are drawn onto the target canvas,
// every other element draws nothing.
void DrawElement(const TRenderContext& ctx, const TWPDrawTextEventPar& par, const TRect& rect, int length,
                 const char* text)
{
  TCanvas& c = *ctx.Target;
  switch (par.Mode) {
  case wdtChar: {
    if (!text || length <= 0)
      return;
    TLogFont lf;
    lf.lfHeight = -RoundToInt(par.Size * ctx.Z());
    lf.lfWidth = 0;
    lf.lfEscapement = lf.lfOrientation = ctx.Angle * 10;
    lf.lfWeight = (par.Style & 2) ? 700 : 400;
    lf.lfItalic = (par.Style & 1) != 0;
    lf.lfUnderline = (par.Style & 4) != 0;
    lf.lfStrikeOut = (par.Style & 32) != 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = 4;   // TrueType
    lf.lfClipPrecision = 16;  // angles
    lf.lfQuality = 2;        // proof
    lf.lfPitchAndFamily = 4;
    lf.lfFaceName = par.FontName;
    if (lf.lfFaceName.empty() && par.Attr)
      lf.lfFaceName = ctx.Engine->Header().Font(par.Attr->Font).Name;
    const TColor color =
        ctx.Engine->Canvas() ? ctx.Engine->Canvas()->Font().Color() : static_cast<TColor>(clWindowText);
    TFont saved;
    saved.Assign(&c.Font());
    const int bkMode = c.SetBkMode(TRANSPARENT);
    c.Font().SetLogFont(lf);
    c.Font().SetColor(color);
    c.SetTextColor(color);
    const TPoint start = TurnPoint(ctx, rect.Left, par.Y);
    c.SetTextAlign(TA_BASELINE | TA_UPDATECP);
    c.MoveTo(start.X, start.Y);
    c.ExtTextOut(start.X, start.Y, 0, nullptr, std::string_view(text, static_cast<size_t>(length)), nullptr);
    c.SetTextAlign(0);
    c.Font().Assign(&saved);
    c.SetBkMode(bkMode);
    return;
  }
  case wdtHLine:
  case wdtVLine:
  case wdtHBLine:
  case wdtVRLine: {
    TPen saved;
    saved.Assign(&c.Pen());
    c.Pen().SetStyle(psSolid);
    c.Pen().SetWidth(par.LineWidth);
    c.Pen().SetColor(par.Color);
    c.Polyline(BorderLine(ctx, par.Mode, rect, par.Y, par.Length));
    c.Pen().Assign(&saved);
    return;
  }
  default:
    return;
  }
}

// The engine's hook, canvas and view as they were before a rendering call, put back when it ends,
// also by an exception. The engine paints onto a 100 x 100 bitmap of the target's resolution
// meanwhile.
class TRenderScope {
public:
  TRenderScope(TWPRTFTextInput& engine, const TRenderContext& ctx)
      : FEngine(engine), FHook(engine.OnDrawText), FCanvas(engine.Canvas()), FTopOffset(engine.TopOffset),
        FTarget(*ctx.Target), FTargetBkMode(ctx.Target->BkMode())
  {
    FBitmap.SetSize(100, 100);
    FBitmap.Canvas().SetPixelsPerInch(ctx.Target->GetDeviceCaps(LOGPIXELSY));
    FTarget.SetBkMode(TRANSPARENT);
    engine.SetCanvas(&FBitmap.Canvas());
    engine.OnDrawText = [&ctx](TWPRTFTextPaint*, const TWPDrawTextEventPar& par, const TRect& rect, int,
                               int length, const char* text) { DrawElement(ctx, par, rect, length, text); };
  }
  TRenderScope(const TRenderScope&) = delete;
  TRenderScope& operator=(const TRenderScope&) = delete;
  ~TRenderScope()
  {
    FEngine.OnDrawText = std::move(FHook);
    FEngine.TopOffset = FTopOffset;
    FTarget.SetBkMode(FTargetBkMode);
    try {
      FEngine.SetCanvas(FCanvas);
    } catch (...) {
      // Putting the canvas back measures again; a failure there leaves no canvas rather than the
      // bitmap that is about to go.
      FEngine.SetCanvas(nullptr);
    }
  }

private:
  TWPRTFTextInput& FEngine;
  TWPDrawTextEvent FHook;
  TCanvas* FCanvas;
  int FTopOffset;
  TCanvas& FTarget;
  int FTargetBkMode;
  TBitmap FBitmap;
};

int IndexOf(const TWPRTFTextInput& e, const TParagraph* par)
{
  int index = 0;
  for (const TParagraph* p = e.FirstPar(); p && p != par; p = p->Next)
    ++index;
  return index;
}

bool AnyParMustReformat(const TWPRTFTextInput& e)
{
  for (const TParagraph* p = e.FirstPar(); p; p = p->Next)
    if (p->Prop.Contains(paprMustReformat))
      return true;
  return false;
}

// The rectangle (width and height exchanged at 90 and 270 degrees) becomes the visible size in
// pixels and the text is fitted to its width.
void TakeVisibleSize(TWPRTFTextInput& e, const TRect& rect, int angle, int pixelsPerInch)
{
  int w = rect.Width(), h = rect.Height();
  if (angle == 90 || angle == 270)
    std::swap(w, h);
  e.VisibleWidth = std::max(w, 0);
  e.VisibleHeight = std::max(h, 0);
  e.TextWidthScreen = e.VisibleWidth;
  e.TextWidthTwips = MulDiv(e.VisibleWidth, 1440, pixelsPerInch > 0 ? pixelsPerInch : 96);
  e.SetFitToWindowHorz(true);
}

// Lays the text out again when the view changed what its lines hold.
void LayoutIfPending(TWPRTFTextInput& e)
{
  e.UpdateResolution();
  e.UpdatePageInfo(false);
  if (AnyParMustReformat(e))
    e.ReformatAll();
}

// Prepares a suspended engine (prWait); false when it stays suspended.
bool Prepared(TWPRTFTextInput& e, TCanvas* canvas, const TRect& rect, int angle, int zoom, bool fullSize)
{
  if (e.PaintMode.Contains(prWait))
    WPFOnCanvasToRTFObject(&e, canvas, rect, angle, zoom, 0, fullSize);
  return !e.PaintMode.Contains(prWait) && canvas;
}

}  // namespace

TWPRTFTextInput* WPFOnCreateRTFObject(TComponent* owner, TStream* stream, void* data)
{
  (void)data;
  auto engine = std::make_unique<TWPRTFTextInput>(owner);
  // Suspended until a canvas is prepared.
  engine->PaintMode = WPPaintModeWait;
  engine->ViewOptions.Exclude(wpShowInvisibleText);
  engine->PaintMode.Exclude(prShowHidden);
  engine->RenderIntoObject = true;
  if (stream)
    engine->LoadFromStream(*stream);
  return engine.release();
}

void WPFOnUpdateRTFObject(TObject* engine, TStream* stream, void* data)
{
  (void)data;
  TWPRTFTextInput* e = AsEngine(engine);
  if (!e || !stream)
    return;
  stream->SetPosition(0);
  e->Clear();
  e->LoadFromStream(*stream);
}

bool WPFOnLoadRTFSection(TObject* engine, TStream* section, TStream* overflow, int& start, TObject* from,
                         int& usedHeight)
{
  usedHeight = 0;
  TWPRTFTextInput* e = AsEngine(engine);
  if (!e)
    return false;
  // Without a canvas of its own the engine measures at the screen's resolution meanwhile.
  TMeasureCanvas measure(e->ScreenPixelsPerInch);
  struct TCanvasBack {
    TWPRTFTextInput& Engine;
    bool Borrowed;
    ~TCanvasBack()
    {
      if (Borrowed)
        Engine.SetCanvas(nullptr);
    }
  } canvasBack{*e, e->Canvas() == nullptr};
  if (canvasBack.Borrowed)
    e->SetCanvas(&measure);

  if (auto* stream = dynamic_cast<TStream*>(from)) {
    e->Clear();
    stream->SetPosition(0);
    e->LoadFromStream(*stream);
  } else if (auto* source = dynamic_cast<TWPRTFTextIo*>(from)) {
    source->SetPosition(std::max(start, 0), 0, 0, 0);
    if (!source->CPPar || !source->CPLine)
      return false;
    e->Clear();
    e->Header().Assign(&source->Header());
    e->Header().ReCalculateTabs();
    struct TAppendBack {
      TWPRTFTextInput& Engine;
      ~TAppendBack()
      {
        Engine.FastAppendSource = nullptr;
        Engine.FastAppendHeightLimit = 0;
      }
    } appendBack{*e};
    e->FastAppendSource = source;
    e->FastAppendHeightLimit = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(source->CPLine->Top) + e->VisibleHeightLayout + 1, 1, INT32_MAX));
    e->FastAppendText(source->CPPar, source->CPLine);
    e->DeleteTextAt(e->FirstPar(), 0, source->CPPosition);
  } else {
    return false;
  }

  e->SetPaintMode(WPPaintMode{prOnlyPaintLine});
  e->ReformatAll();

  // Lines from the start of the text until one reaches the box's bottom (3 pixels kept free) after
  // at least one character.
  const int64_t limit = static_cast<int64_t>(e->VisibleHeightLayout) - e->ScreenToTwip(3);
  int64_t counted = 0;
  TParagraph* stopPar = nullptr;
  TLine* stopLine = nullptr;
  int64_t lastBottom = 0;
  for (TParagraph* p = e->FirstPar(); p && !stopLine; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      const int64_t bottom = static_cast<int64_t>(l->Top) + l->Height;
      lastBottom = bottom;
      if (bottom >= limit && counted > 0) {
        stopPar = p;
        stopLine = l;
        break;
      }
      counted += l->Length;
      if (!l->Next && p->Next)
        ++counted;
    }
  // A table row stays whole: the box ends before the row, or after it when the row starts the text.
  if (stopPar && stopPar->Prop.Contains(paprIsTable)) {
    TParagraph* rowStart = stopPar;
    while (rowStart->Prev && rowStart->Prop.Contains(paprIsRightPar))
      rowStart = rowStart->Prev;
    TParagraph* next = rowStart;
    if (rowStart->Prev) {
      stopPar = rowStart;
    } else {
      while (next->Next && next->Prop.Contains(paprIsLeftPar))
        next = next->Next;
      stopPar = next->Next;
    }
    stopLine = stopPar ? stopPar->FirstLine : nullptr;
    counted = 0;
    if (stopPar)
      for (TParagraph* p = e->FirstPar(); p != stopPar; p = p->Next)
        counted += e->GetParLength(p) + 1;
  }
  // Characters from the stop on, up to the end of the text.
  int64_t rest = 0;
  int posInPar = 0;
  if (stopLine) {
    for (TLine* l = stopPar->FirstLine; l != stopLine; l = l->Next)
      posInPar += l->Length;
    rest = e->GetParLength(stopPar) - posInPar;
    for (TParagraph* p = stopPar->Next; p; p = p->Next)
      rest += 1 + e->GetParLength(p);
  }

  bool result = false;
  if (stopLine) {
    const int from = static_cast<int>(std::min<int64_t>(counted, INT_MAX));
    e->SetSelPosLen(from, static_cast<int>(std::min<int64_t>(rest, INT_MAX - from)));
    if (overflow)
      e->SaveSelectionToStream(*overflow);
    e->ClearSelection();
    result = rest > 0;
    if (result) {
      if (stopPar->Next) {
        e->DeleteFromPar(stopPar->Next);
        e->DeletePar(IndexOf(*e, stopPar->Next));
      }
      if (posInPar > 0 || !stopPar->Prev) {
        e->DeleteTextAt(stopPar, posInPar, e->GetParLength(stopPar) - posInPar);
      } else {
        const int index = IndexOf(*e, stopPar);
        e->DeleteFromPar(stopPar);
        e->DeletePar(index);
      }
      e->CPPar = e->FirstPar();
      e->CPLine = e->CPPar->FirstLine;
      e->CPPosition = 0;
    }
  }
  start = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(start) + counted, INT_MIN, INT_MAX));
  if (section) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(section))
      memory->Clear();
    e->SaveToStream(*section);
  }
  usedHeight = e->TwipToScreen(static_cast<int>(std::clamp<int64_t>(lastBottom, 0, INT_MAX)));
  return result;
}

void WPFOnCanvasToRTFObject(TObject* engine, TCanvas* canvas, const TRect& rect, int angle, int zoom, int reserved,
                            bool fullSize)
{
  (void)reserved;
  TWPRTFTextInput* e = AsEngine(engine);
  if (!e)
    return;
  e->SetPaintMode(WPPaintMode{prOnlyPaintLine, prWait});
  TakeVisibleSize(*e, rect, NormalizeAngle(angle), canvas ? canvas->Font().PixelsPerInch : e->ScreenPixelsPerInch);
  if (!canvas || !canvas->Device())
    return;
  e->SetCanvas(canvas);
  e->LeftOffset = 0;
  e->TopOffset = 0;
  e->SetZooming(fullSize ? 100 : zoom);
  e->SetPaintMode(WPPaintMode{prOnlyPaintLine, prNoCursor, prNoScrolling, prIgnoreHeight});
  if (AnyParMustReformat(*e))
    e->ReformatAll();
}

int WPFOnRenderRTFObject(TObject* engine, TCanvas* canvas, const TRect& rect, int angle, int zoom, int reserved,
                         bool fullSize, void* hostData)
{
  (void)reserved;
  (void)hostData;
  TWPRTFTextInput* e = AsEngine(engine);
  if (!e || !Prepared(*e, canvas, rect, angle, zoom, fullSize))
    return 0;
  TRenderContext ctx;
  ctx.Target = canvas;
  ctx.Rect = rect;
  ctx.Angle = NormalizeAngle(angle);
  ctx.Zoom = fullSize ? 100 : zoom;
  ctx.Engine = e;
  ctx.Turning = TTurning::AboutTextCorner;
  TRenderScope scope(*e, ctx);
  e->LeftOffset = 0;
  e->TopOffset = 0;
  TakeVisibleSize(*e, rect, ctx.Angle, canvas->Font().PixelsPerInch);
  e->SetZooming(ctx.Zoom);
  LayoutIfPending(*e);
  const int64_t limit = static_cast<int64_t>(e->VisibleHeightLayout) - e->ScreenToTwip(3);
  for (TParagraph* p = e->FirstPar(); p; p = p->Next)
    for (TLine* l = p->FirstLine; l; l = l->Next) {
      e->Paint_line(p, l);
      if (static_cast<int64_t>(l->Top) + l->Height >= limit)
        return 0;
    }
  return 0;
}

bool WPRenderRTFRotated(TObject* engine, TCanvas* canvas, const TRect& rect, float angle, int zoom, int& line,
                        bool fullSize, int originX, int originY, TObject* hostObject)
{
  (void)hostObject;
  TWPRTFTextInput* e = AsEngine(engine);
  if (!e)
    return false;
  const int degrees = NormalizeAngle(Round(angle));
  if (!Prepared(*e, canvas, rect, degrees, zoom, fullSize))
    return false;
  TRenderContext ctx;
  ctx.Target = canvas;
  ctx.Rect = rect;
  ctx.Angle = degrees;
  ctx.OriginX = originX;
  ctx.OriginY = originY;
  ctx.Zoom = 100;
  ctx.Engine = e;
  ctx.Turning = TTurning::AboutOrigin;
  TRenderScope scope(*e, ctx);
  e->LeftOffset = 0;
  e->TopOffset = 0;
  e->SetZooming(fullSize ? 100 : zoom);
  LayoutIfPending(*e);

  // The first line to paint: `line` lines of the text skipped.
  line = std::max(line, 0);
  TParagraph* par = e->FirstPar();
  TLine* first = par ? par->FirstLine : nullptr;
  for (int n = 0; first && n < line; ++n)
    if (!first->Next) {
      par = par->Next;
      first = par ? par->FirstLine : nullptr;
    } else {
      first = first->Next;
    }
  if (!first)
    return false;
  const int top = first->Top;
  e->TopOffset = top;
  // Every call paints its first line, even one taller than the rectangle, so that a caller
  // looping while text remains always comes to the end.
  const int64_t limit = static_cast<int64_t>(rect.Height()) - 3;
  bool painted = false;
  for (TLine* l = first; par; par = par->Next, l = par ? par->FirstLine : nullptr)
    for (; l; l = l->Next) {
      if (painted && static_cast<int64_t>(l->Top) - top + l->Height >= limit)
        return true;
      e->Paint_line(par, l);
      painted = true;
      ++line;
    }
  return false;
}

}  // namespace ampwise
