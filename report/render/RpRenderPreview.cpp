/*
 * Plays one page at a time into an off-screen bitmap sized by screen resolution and zoom, and
 * shows it through a view. RenderPage clamps the page number and hands over to the base class;
 * PageBegin then sizes the bitmap, paints frame, rulers and grid and places it in the view, and
 * PageEnd finishes the pixels and asks for a repaint. PageBegin also fixes the ruler offsets used
 * by XToDevice and YToDevice, and stores the border and bar sizes that the page-width zoom needs.
 * The busy flag spans PageBegin to PageEnd, with DocEnd clearing it when PageEnd was not reached.
 */
#include "report/render/RpRenderPreview.h"

#include <QImage>
#include <string>

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "report/output/RpDefine.h"

namespace ampwise {

namespace {

constexpr int RulerSize = 20;
constexpr TColor RulerColor = 0x80FFFF;   // RGB 255, 255, 128
constexpr TColor CornerColor = 0xC0C0C0;  // silver
constexpr double DefaultScreenDPI = 96.0;

// A rectangle filled and outlined in one colour.
void SolidBox(TCanvas& canvas, int x1, int y1, int x2, int y2, TColor fill, TColor outline)
{
  // Every attribute is set, because the canvas may still carry whatever pen and brush the previous
  // drawing left.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(fill);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetMode(pmCopy);
  canvas.Pen().SetColor(outline);
  canvas.Rectangle(x1, y1, x2, y2);
}

const TTypeInfo* MarginMethodType()
{
  // The names keep the order of the enumerators in the header. Being static, the object outlives
  // the call, so its address can be returned.
  static const TTypeInfo t = EnumTypeInfo("TMarginMethod", {"mmScaled", "mmFixed"});
  return &t;
}

const TTypeInfo* RulerTypeType()
{
  static const TTypeInfo t =
      EnumTypeInfo("TRulerType", {"rtNone", "rtHorizCm", "rtVertCm", "rtBothCm", "rtHorizIn", "rtVertIn", "rtBothIn"});
  return &t;
}

}  // namespace

TClass TRvRenderPreview::StaticClass()
{
  // ZoomFactor, Monochrome and ShadowDepth go through their setters, so assigning them here has
  // the same side effects as in code: a new zoom fires its event or redraws. Plain fields such as
  // MarginPercent or RulerType are only stored and take effect at the next page drawn or zoom
  // computed.
  return DefineClass<TRvRenderPreview, TRvRenderCanvas>("TRvRenderPreview", [](TPropertyBuilder<TRvRenderPreview>& p) {
    p.Property("Active", TypeInfoBoolean(), &TRvRenderPreview::Active, &TRvRenderPreview::SetActive).Default(0);
    p.Property("ZoomFactor", TypeInfoDouble(), &TRvRenderPreview::ZoomFactor, &TRvRenderPreview::SetZoomFactor);
    p.Property("ZoomInc", TypeInfoInteger(), &TRvRenderPreview::ZoomInc, &TRvRenderPreview::ZoomInc).Default(10);
    p.Property("Monochrome", TypeInfoBoolean(), &TRvRenderPreview::Monochrome, &TRvRenderPreview::SetMonochrome)
        .Default(0);
    p.Property("ShadowDepth", TypeInfoInteger(), &TRvRenderPreview::ShadowDepth, &TRvRenderPreview::SetShadowDepth)
        .Default(0);
    p.Property("MarginMethod", MarginMethodType(), &TRvRenderPreview::MarginMethod, &TRvRenderPreview::MarginMethod)
        .Default(mmFixed);
    p.Property("MarginPercent", TypeInfoDouble(), &TRvRenderPreview::MarginPercent, &TRvRenderPreview::MarginPercent);
    p.Property("RulerType", RulerTypeType(), &TRvRenderPreview::RulerType, &TRvRenderPreview::RulerType)
        .Default(0);
    p.Property("GridPen", ClassTypeInfo<TPen>(), [](TRvRenderPreview& r) { return &r.GridPen(); },
               [](TRvRenderPreview& r, const TPen* pen) {
                 // A null pen is ignored, since SetGridPen needs an object to copy from.
                 if (pen)
                   r.SetGridPen(*pen);
               });
    p.Property("GridHoriz", TypeInfoDouble(), &TRvRenderPreview::GridHoriz, &TRvRenderPreview::GridHoriz);
    p.Property("GridVert", TypeInfoDouble(), &TRvRenderPreview::GridVert, &TRvRenderPreview::GridVert);
    p.Property("PageInc", TypeInfoInteger(), &TRvRenderPreview::PageInc, &TRvRenderPreview::PageInc).Default(1);
  });
}

TRvRenderPreview::TRvRenderPreview(TComponent* owner)
    : TRvRenderCanvas(owner), FGridPen(std::make_unique<TPen>()), FBitmap(std::make_unique<TBitmap>())
{
  SetActive(false);
}

TRvRenderPreview::~TRvRenderPreview() = default;

// ---- properties --------------------------------------------------------------------------------

void TRvRenderPreview::SetView(TRvPreviewView* value)
{
  // Leaving early for the same view keeps its free notification registered exactly as it is.
  if (value == FView)
    return;
  if (FView)
    RemoveFreeNotification(FView);
  FView = value;
  if (FView)
    FreeNotification(FView);
}

void TRvRenderPreview::Notification(TComponent* component, TOperation operation)
{
  TRvRenderCanvas::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FView)
    FView = nullptr;
}

void TRvRenderPreview::SetZoomFactor(double value)
{
  // For example, -2 asks for the page width, -1 for the whole page, 0 becomes 10 and 250 becomes
  // 200. The two fitted zooms are not held to 10..200. The test after them is written as "not
  // above 0" so that it catches NaN as well.
  if (value <= -1.9)
    FZoomFactor = ZoomPageWidthFactor();
  else if (value < 0)
    FZoomFactor = ZoomPageFactor();
  else
    FZoomFactor = std::min(std::max(value, 10.0), 200.0);
  // A view smaller than its shadow, rulers and margins fits no page: the smallest zoom instead of
  // one at or below 0, where no page can be drawn.
  if (!(FZoomFactor > 0))
    FZoomFactor = 10;
  // With a handler assigned nothing is redrawn here; the new zoom becomes visible once a page is
  // played again.
  ZoomChangeEvent();
  if (!OnZoomChange)
    RedrawPage();
}

void TRvRenderPreview::SetMonochrome(bool value)
{
  // Monochrome and shadow exclude each other: each setter switches the other off, so the last one
  // assigned wins. Neither redraws the page.
  FMonochrome = value;
  if (value)
    FShadowDepth = 0;
}

void TRvRenderPreview::SetShadowDepth(int32_t value)
{
  FShadowDepth = std::max(value, 0);
  if (FShadowDepth > 0)
    FMonochrome = false;
}

void TRvRenderPreview::ZoomOut()
{
  // The guard keeps the argument above 0, as a negative one would be taken for a request to fit
  // the page. At zoom 15 and step 10 the result 5 is raised to 10; at zoom 10 nothing happens.
  if (FZoomFactor > ZoomInc)
    SetZoomFactor(FZoomFactor - ZoomInc);
}

void TRvRenderPreview::PageChangeEvent()
{
  if (OnPageChange)
    OnPageChange(this);
}

void TRvRenderPreview::ZoomChangeEvent()
{
  if (OnZoomChange)
    OnZoomChange(this);
}

// ---- pages -------------------------------------------------------------------------------------

int32_t TRvRenderPreview::GetPages()
{
  // FPageCount is refreshed in PageBegin and is 0 before the first page, which callers must read
  // as "not known".
  if (Converter && Converter->PageCount > 0)
    return Converter->PageCount;
  return FPageCount;
}

void TRvRenderPreview::RenderPage(int page)
{
  // A handler of the page or zoom event asking for a page while one is drawn would read the
  // snapshot stream under the running converter.
  if (Rendering())
    return;
  // With 4 pages, 9 becomes 4 and -3 becomes 1; with an unknown count only the lower limit
  // applies.
  const int32_t pages = GetPages();
  if (pages > 0 && page > pages)
    page = pages;
  // Stored before the page is played, so a page event handler already reads the new number.
  FCurrentPage = std::max(page, 1);
  TRvRenderCanvas::RenderPage(FCurrentPage);
}

void TRvRenderPreview::NextPage()
{
  const int32_t pages = GetPages();
  // Added in 64 bits, so a large PageInc cannot overflow. With 5 pages and PageInc 2, page 4 leads
  // to 6, which wraps to page 1; the excess is not carried over. From page 1 a step past the end
  // does nothing.
  int64_t page = int64_t{FCurrentPage} + PageInc;
  if (page > pages) {
    if (FCurrentPage == 1)
      return;
    page = 1;
  }
  RenderPage(static_cast<int>(page));
}

void TRvRenderPreview::PrevPage()
{
  const int32_t pages = GetPages();
  // Stepping before page 1 goes to the last page, whatever the excess: page 2 of 5 with PageInc 3
  // gives -1 and so page 5. Already on the last page, nothing is redrawn.
  const int64_t page = int64_t{FCurrentPage} - PageInc;
  if (page > 0)
    RenderPage(static_cast<int>(page));
  else if (FCurrentPage != pages)
    RenderPage(pages);
}

// ---- resolution and zoom -----------------------------------------------------------------------

double TRvRenderPreview::GetXDPI() { return FView ? FView->PixelsPerInch() : DefaultScreenDPI; }

// The view reports a single resolution, which serves both axes.
double TRvRenderPreview::GetYDPI() { return GetXDPI(); }

// At 96 DPI, zoom 50 and a 20 pixel ruler, x = 2 inches gives 96 + 20 = 116.
int TRvRenderPreview::XToDevice(double x) { return DeviceUnits(GetXDPI() * x * FZoomFactor / 100) + FRulerLeft; }

int TRvRenderPreview::YToDevice(double y) { return DeviceUnits(GetYDPI() * y * FZoomFactor / 100) + FRulerTop; }

std::optional<TLogFont> TRvRenderPreview::LayoutFont(const TFontRecord& record)
{
  // The field is changed directly, because SetZoomFactor would fire the event or redraw. It has to
  // be put back on an exception too, or everything after would be drawn at 100 percent.
  const double zoom = FZoomFactor;
  FZoomFactor = 100;
  std::optional<TLogFont> font;
  try {
    font = LogFontOf(record);
  } catch (...) {
    FZoomFactor = zoom;
    throw;
  }
  FZoomFactor = zoom;
  return font;
}

int TRvRenderPreview::RulerWidthFor(TRulerType type, bool left) const
{
  using enum TRulerType;
  if (left)
    return type == rtVertCm || type == rtBothCm || type == rtVertIn || type == rtBothIn ? RulerSize : 0;
  return type == rtHorizCm || type == rtBothCm || type == rtHorizIn || type == rtBothIn ? RulerSize : 0;
}

int TRvRenderPreview::MarginPixels(double zoom)
{
  // EInvalidOp for a margin no scroll box can hold.
  const double margin = static_cast<double>(Round(GetXDPI() * PageWidth * MarginPercent / 100));
  // The margin is rounded at 100 percent first and scaled afterwards. An 8.5 inch page at 96 DPI
  // with 5 percent gives 40.8, so 41 pixels; at zoom 200 mmScaled makes that 82 while mmFixed
  // keeps 41. The page width decides the margin on all four sides.
  return CheckedInt32(MarginMethod == mmScaled ? static_cast<double>(Round(margin * zoom / 100)) : margin);
}

double TRvRenderPreview::ZoomPageFactor()
{
  // Without a view or a page size there is nothing to fit, so the current zoom is returned and
  // SetZoomFactor leaves it unchanged.
  if (!FView || PageWidth <= 0 || PageHeight <= 0)
    return FZoomFactor;
  const double s = FShadowDepth;
  const double rl = RulerWidthFor(RulerType, true);
  const double rt = RulerWidthFor(RulerType, false);
  const double dx = GetXDPI();
  const double dy = GetYDPI();
  const double m = MarginPercent;
  // Shadow and rulers keep their pixel size at any zoom, so they come off the space before it is
  // divided by the page size. An 8 by 10 inch page at 96 DPI without extras or margin, in a 388 by
  // 724 view, gives 384/768 = 0.5 and 720/960 = 0.75; the smaller wins, so 50 percent.
  const double a = FView->Width() - s - rl - 4;
  const double b = FView->Height() - s - rt - 4;
  double zx = 0;
  double zy = 0;
  if (MarginMethod == mmFixed) {
    // Fixed margins do not depend on the zoom, so both sides are subtracted as pixels.
    const double g = 2.0 * static_cast<double>(Round(dx * PageWidth * m / 100));
    zx = (a - g) / (dx * PageWidth);
    zy = (b - g) / (dy * PageHeight);
  } else {
    // Scaled margins grow with the page, so they belong to the divisor; m / 50 is twice m percent,
    // for two sides. The height adds a share of the page width, as MarginPixels does.
    zx = a / (dx * PageWidth * (m / 50 + 1));
    zy = b / (dy * PageHeight + dx * PageWidth * m / 50);
  }
  return 100 * std::min(zx, zy);
}

double TRvRenderPreview::ZoomPageWidthFactor()
{
  if (!FView || PageWidth <= 0 || PageHeight <= 0)
    return FZoomFactor;
  const double s = FShadowDepth;
  const double rl = RulerWidthFor(RulerType, true);
  const double rt = RulerWidthFor(RulerType, false);
  const double dx = GetXDPI();
  const double dy = GetYDPI();
  const double m = MarginPercent;
  const double a = FView->Width() - s - rl;
  // Border and bar sizes are those measured by the last PageBegin, and 0 before it.
  const double bx = FBorderWidth;
  const double margin = static_cast<double>(Round(dx * PageWidth * m / 100));
  // First try, as if no vertical bar showed. A 772 pixel view with a border of 4 and an 8 inch
  // page at 96 DPI without margin gives 768/768 = 1.
  double z = MarginMethod == mmFixed ? (a - (bx + 2 * margin)) / (dx * PageWidth)
                                     : (a - bx) / (dx * PageWidth * (m / 50 + 1));
  const double g = MarginMethod == mmFixed ? margin : static_cast<double>(Round(margin * z));
  // If the page at that zoom is taller than the view, a vertical bar will appear and its width
  // must come off too: with a 16 pixel bar the example becomes 752/768, about 97.9 percent.
  if (FView->Height() - s - rt - FBorderHeight < z * dy * PageHeight + 2 * g) {
    const double vb = FVertBarWidth;
    z = MarginMethod == mmFixed ? (a - (bx + 2 * g + vb)) / (dx * PageWidth)
                                : (a - bx - vb) / (dx * PageWidth * (m / 50 + 1));
  }
  return 100 * z;
}

// ---- drawing -----------------------------------------------------------------------------------

void TRvRenderPreview::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap)
{
  GetCanvas()->StretchDraw(Rect(XToDevice(x1), YToDevice(y1), XToDevice(x2), YToDevice(y2)), bitmap);
}

void TRvRenderPreview::PageBegin()
{
  TRvRenderCanvas::PageBegin();
  if (!FView || !FView->Ready())
    RaiseReportError(Translate("ScrollBox must be assigned for RenderPreview component"));
  // Kept so that GetPages can still answer when there is no converter.
  FPageCount = Converter ? Converter->PageCount : FPageCount;

  FVertBarWidth = FView->VertScrollBarWidth();
  FHorzBarHeight = FView->HorzScrollBarHeight();
  FBorderWidth = FView->BorderWidth();
  FBorderHeight = FView->BorderHeight();

  if (FMonochrome)
    FShadowDepth = 0;
  // Taken once per page, so coordinates stay consistent even if RulerType is assigned while the
  // page is drawn.
  FRulerLeft = RulerWidthFor(RulerType, true);
  FRulerTop = RulerWidthFor(RulerType, false);

  if (!FBusy) {
    FView->BeginBusy();
    FBusy = true;
  }
  // Runs before shadow, zoom and page size are read below, so a handler's changes to those still
  // count for this page.
  PageChangeEvent();
  if (!FView)  // the handler took the scroll box away
    RaiseReportError(Translate("ScrollBox must be assigned for RenderPreview component"));
  // The box is placed from its origin and scrolled back only after PlacePage has set the new
  // range.
  const TPoint scroll = FView->ScrollPosition();
  FView->SetScrollPosition(TPoint{0, 0});

  const int s = FShadowDepth;
  // An 8 inch page at 96 DPI and zoom 50, with shadow 4 and a left ruler, is 384 + 4 + 20 = 408
  // pixels wide.
  const int width = DeviceUnits(GetXDPI() * PageWidth * FZoomFactor / 100) + s + FRulerLeft;
  const int height = DeviceUnits(GetYDPI() * PageHeight * FZoomFactor / 100) + s + FRulerTop;
  FBitmap->Canvas().Release();
  // Emptied first, so the pixel format changes while there is no old page to convert.
  FBitmap->SetSize(0, 0);
  FBitmap->SetPixelFormat(FMonochrome ? pf1bit : pf24bit);
  FBitmap->SetSize(width, height);

  {
    // The page's own drawing starts from the canvas state the snapshot left, not from the frame's.
    TCanvas& canvas = FBitmap->Canvas();
    TPen pen;
    pen.Assign(&canvas.Pen());
    TBrush brush;
    brush.Assign(&canvas.Brush());
    TFont font;
    font.Assign(&canvas.Font());
    // The order matters: the frame fills the whole bitmap, ticks and grid go on top of it, and the
    // page's own content follows over all three.
    PaintFrame();
    PaintRulers();
    PaintGrid();
    canvas.Pen().Assign(&pen);
    canvas.Brush().Assign(&brush);
    canvas.Font().Assign(&font);
  }

  const int margin = MarginPixels(FZoomFactor);
  // The sums are made in double, so CheckedInt32 sees the true value and not an overflowed int. A
  // width of 408 with margin 41 gives a range of 490.
  FView->PlacePage(*FBitmap, margin, margin, CheckedInt32(width + 2.0 * margin), CheckedInt32(height + 2.0 * margin));
  FView->SetScrollPosition(scroll);
}

void TRvRenderPreview::PageEnd()
{
  TRvRenderCanvas::PageEnd();
  if (FView) {
    TCanvas& canvas = FBitmap->Canvas();
    canvas.Release();
    if (FMonochrome) {
      // A one-bit page: every pixel black or white.
      QImage image = FBitmap->Image();
      for (int y = 0; y < image.height(); ++y) {
        // Reading the line as QRgb relies on 32 bits per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
          line[x] = qGray(line[x]) < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      }
      FBitmap->SetImage(image);
      FBitmap->SetPixelFormat(pf1bit);
    }
    FView->PageDrawn(*FBitmap);
  }
  if (FBusy) {
    // Cleared before the view is told, so DocEnd does not end the same busy state twice.
    FBusy = false;
    if (FView)
      FView->EndBusy();
  }
}

void TRvRenderPreview::DocEnd()
{
  TRvRenderCanvas::DocEnd();
  // A page that failed half-way leaves no hourglass behind.
  if (FBusy) {
    FBusy = false;
    if (FView)
      FView->EndBusy();
  }
}

void TRvRenderPreview::PaintFrame()
{
  TCanvas& canvas = FBitmap->Canvas();
  const int w = FBitmap->Width();
  const int h = FBitmap->Height();
  const int s = FShadowDepth;
  const int rl = FRulerLeft;
  const int rt = FRulerTop;
  const TColor boxColor = FView->Color();
  if (s > 0) {
    // The shadow is shifted right and down by s, so the strips at the bottom left and top right
    // stay in the box colour and the rest is black.
    SolidBox(canvas, 0, h - s, s + rl, h, boxColor, boxColor);
    SolidBox(canvas, w - s, s + rt, w, h, clBlack, clBlack);
    SolidBox(canvas, w - s, 0, w, s + rt, boxColor, boxColor);
    SolidBox(canvas, s + rl, h - s, w, h, clBlack, clBlack);
  }
  if (rl > 0 && rt > 0)
    SolidBox(canvas, 0, 0, rl, rt, CornerColor, CornerColor);
  // Rulers cast a shadow too. With s = 4 and rl = 20 the bottom strip was box coloured from 0 to
  // 24; this blackens 4 to 24 and leaves the first 4 pixels.
  if (s > 0) {
    if (rt > 0)
      SolidBox(canvas, w - s, s, w, rt + s, clBlack, clBlack);
    if (rl > 0)
      SolidBox(canvas, s, h - s, rl + s, h, clBlack, clBlack);
  }
  // Each band reaches one pixel into the page box, which is drawn last and covers the overlap with
  // its own outline.
  if (rl > 0)
    SolidBox(canvas, 0, rt, rl + 1, h - s, RulerColor, clBlack);
  if (rt > 0)
    SolidBox(canvas, rl, 0, w - s, rt + 1, RulerColor, clBlack);
  SolidBox(canvas, rl, rt, w - s, h - s, clWhite, clBlack);
}

void TRvRenderPreview::PaintRulers()
{
  using enum TRulerType;
  if (FRulerLeft == 0 && FRulerTop == 0)
    return;
  const bool inches = RulerType == rtHorizIn || RulerType == rtVertIn || RulerType == rtBothIn;
  // Steps per labelled unit: eighths of an inch, or millimetres in a centimetre.
  const int steps = inches ? 8 : 10;
  TCanvas& canvas = FBitmap->Canvas();
  const int w = FBitmap->Width();
  const int h = FBitmap->Height();
  const int s = FShadowDepth;
  canvas.Pen().SetColor(clBlack);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  canvas.Font().SetName("Arial");
  canvas.Font().SetSize(7);
  canvas.Font().SetColor(clBlack);
  canvas.Font().SetStyle(0);
  canvas.Brush().SetStyle(bsClear);
  // Labels are drawn without a background so they do not blot out ticks beneath them; the old mode
  // is put back at the end.
  const int oldMode = canvas.SetBkMode(TRANSPARENT);

  // Step 12 in inches is 12 % 8 = 4, a half inch, length 15; step 25 in millimetres is also a half
  // unit, length 15. The longest, 18, stays inside the 20 pixel ruler.
  auto tickLength = [&](int64_t k) {
    if (inches) {
      switch (k % 8) {
        case 0: return 18;
        case 4: return 15;
        case 2:
        case 6: return 10;
        default: return 5;
      }
    }
    return k % 10 == 0 ? 18 : k % 10 == 5 ? 15 : 5;
  };
  // Ticks closer than a quarter pixel would only blacken the band: then every second (fifth) one
  // is drawn, and so on, always the longer ones. A page of more than 10^12 steps, which no
  // snapshot describes sensibly, gets no ticks at all.
  auto strideFor = [&](double step, int farEdge) -> int64_t {
    if (!(step > 0) || farEdge / step > 1e12)
      return 0;
    // In millimetres the stride runs 1, 5, 10, 20: a step of 0.02 pixels stops at 20, which gives
    // 0.4. In inches it simply doubles.
    int64_t stride = 1;
    while (stride * step < 0.25)
      stride = stride == 1 && !inches ? 5 : stride * 2;
    return stride;
  };
  // Calls `tick` (position, step number) for every tick from one step inside `origin` while the
  // position is before `farEdge`.
  auto eachTick = [&](int origin, double step, int farEdge, const auto& tick) {
    // Stride 0 means no ticks. Each position is computed from k and not added up, so rounding
    // errors do not accumulate.
    const int64_t stride = strideFor(step, farEdge);
    for (int64_t k = stride; stride > 0 && Round(origin + static_cast<double>(k) * step) <= farEdge - 1; k += stride)
      tick(static_cast<int>(Round(origin + static_cast<double>(k) * step)), k);
  };
  // Whole units, cut to three characters: step 24 in inches reads 3, and unit 1234 would read 123.
  auto label = [&](int64_t k) { return AnsiString(std::to_string(k / steps).substr(0, 3)); };

  if (FRulerTop > 0 && PageWidth > 0) {
    // Derived from the bitmap's real page area, so the scale matches the page as drawn: 384 pixels
    // for 8 inches is 48 per inch, 6 per eighth.
    const double perInch = (w - s - FRulerLeft) / PageWidth;
    eachTick(FRulerLeft, inches ? perInch / 8 : perInch / 25.4, w - s, [&](int px, int64_t k) {
      canvas.MoveTo(px, FRulerTop);
      canvas.LineTo(px, FRulerTop - tickLength(k));
      if (k % steps == 0) {
        const AnsiString text = label(k);
        // The number stands left of its tick with a pixel between them.
        canvas.TextOut(px - 1 - canvas.TextWidth(text), 0, text);
      }
    });
  }
  if (FRulerLeft > 0 && PageHeight > 0) {
    const double perInch = (h - s - FRulerTop) / PageHeight;
    eachTick(FRulerTop, inches ? perInch / 8 : perInch / 25.4, h - s, [&](int py, int64_t k) {
      canvas.MoveTo(FRulerLeft, py);
      canvas.LineTo(FRulerLeft - tickLength(k), py);
      if (k % steps == 0) {
        const AnsiString text = label(k);
        // On the left ruler the number stands above its tick.
        canvas.TextOut(2, py - 1 - canvas.TextHeight(text), text);
      }
    });
  }
  canvas.SetBkMode(oldMode);
}

void TRvRenderPreview::PaintGrid()
{
  TCanvas& canvas = FBitmap->Canvas();
  const int w = FBitmap->Width();
  const int h = FBitmap->Height();
  const int s = FShadowDepth;
  if (GridHoriz <= 0 && GridVert <= 0)
    return;
  // Lines closer than a pixel would only paint the page over: no grid then.
  canvas.Pen().Assign(FGridPen.get());
  if (GridHoriz > 0) {
    // Half an inch at 96 DPI and zoom 50 is 24 pixels, so with a 20 pixel ruler the lines fall at
    // 44, 68 and so on. Counting from 1 and stopping short of the edges spares the page outline.
    const double step = GetYDPI() * GridHoriz * FZoomFactor / 100;
    for (int k = 1; step >= 1 && Round(FRulerTop + k * step) < h - s; ++k) {
      const int py = static_cast<int>(Round(FRulerTop + k * step));
      canvas.MoveTo(FRulerLeft + 1, py);
      canvas.LineTo(w - s - 1, py);
    }
  }
  if (GridVert > 0) {
    const double step = GetXDPI() * GridVert * FZoomFactor / 100;
    for (int k = 1; step >= 1 && Round(FRulerLeft + k * step) < w - s; ++k) {
      const int px = static_cast<int>(Round(FRulerLeft + k * step));
      canvas.MoveTo(px, FRulerTop + 1);
      canvas.LineTo(px, h - s - 1);
    }
  }
}

}  // namespace ampwise
