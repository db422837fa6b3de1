// Printing onto canvases: the view-state guard of print calls, the print preprocessor, text into a
// rectangle (Print_xywh, PrintRect), rotated text and line printing.
#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Region.h"
#include "richtext/editor/WPPrint.h"

namespace ampwise {

// ---------------------------------------------------------------------------------------------
// The view-state guard.

TWPPrintViewSaver::TWPPrintViewSaver(TWPRTFTextInput& engine)
    : FEngine(engine),
      FPaintMode(engine.PaintMode),
      FFitToWindowHorz(engine.FitToWindowHorz),
      FTopOffset(engine.TopOffset),
      FLeftOffset(engine.LeftOffset),
      FCanvas(engine.Canvas()),
      FVisibleWidth(engine.VisibleWidth),
      FVisibleHeight(engine.VisibleHeight),
      FLogWidth(engine.LogWidth),
      FLogHeight(engine.LogHeight),
      FXBorder(engine.XBorder),
      FYBorder(engine.YBorder),
      FLeftPageArea(engine.LeftPageArea),
      FRightPageArea(engine.RightPageArea),
      FZoom(engine.Zoom),
      FDeviceResX(engine.Header().DeviceResX),
      FDeviceResY(engine.Header().DeviceResY),
      FLayoutResX(engine.Header().LayoutResX),
      FLayoutResY(engine.Header().LayoutResY),
      FReferenceCanvas(engine.ReferenceCanvas),
      FDrawOnForeignDC(engine.DrawOnForeignDC),
      FForeignCanvas(engine.ForeignCanvas),
      FClipRect(engine.ClipRect),
      FClipActive(engine.ClipActive),
      FUpdateLock(engine.UpdateLock),
      FLockedUpdates(engine.LockedUpdates),
      FScreenUpdatesOff(engine.ScreenUpdatesOff),
      FKeepBreaks(engine.KeepBreaks),
      FCurrentPageNumber(engine.CurrentPageNumber)
{
}

TWPPrintViewSaver::~TWPPrintViewSaver()
{
  try {
    Restore();
  } catch (...) {
    // A destructor may run while an exception unwinds; the values are back even when the final
    // layout failed.
  }
}

void TWPPrintViewSaver::Restore()
{
  if (FRestored)
    return;
  FRestored = true;
  TWPRTFTextInput& e = FEngine;
  // Nothing lays out or paints while the values go back.
  e.PaintMode = WPPaintModeWait;
  e.SetCanvas(FCanvas);
  e.PaintMode = WPPaintModeWait;
  e.Zoom = FZoom;
  e.FitToWindowHorz = FFitToWindowHorz;
  e.VisibleWidth = FVisibleWidth;
  e.VisibleHeight = FVisibleHeight;
  e.LogWidth = FLogWidth;
  e.LogHeight = FLogHeight;
  e.XBorder = FXBorder;
  e.YBorder = FYBorder;
  e.LeftPageArea = FLeftPageArea;
  e.RightPageArea = FRightPageArea;
  TTextHeader& h = e.Header();
  h.DeviceResX = FDeviceResX;
  h.DeviceResY = FDeviceResY;
  h.LayoutResX = FLayoutResX;
  h.LayoutResY = FLayoutResY;
  e.ReferenceCanvas = FReferenceCanvas;
  e.DrawOnForeignDC = FDrawOnForeignDC;
  e.ForeignCanvas = FForeignCanvas;
  e.ClipRect = FClipRect;
  e.ClipActive = FClipActive;
  e.UpdateLock = FUpdateLock;
  e.LockedUpdates = FLockedUpdates;
  e.ScreenUpdatesOff = FScreenUpdatesOff;
  e.KeepBreaks = FKeepBreaks;
  e.CurrentPageNumber = FCurrentPageNumber;
  e.TopOffset = FTopOffset;
  e.LeftOffset = FLeftOffset;
  // The fonts were measured for the other device.
  e.ClearMetricsCache();
  if (FPaintMode.Contains(prWait)) {
    // The engine lays the text out again when it leaves the suspended mode.
    e.PaintMode = FPaintMode;
    for (TParagraph* par = e.FirstPar(); par; par = par->Next)
      par->Prop.Include(paprMustReformat);
    return;
  }
  // Leaving the suspended mode measures the canvas again, lays the text out for it and repaints.
  e.SetPaintMode(FPaintMode);
  e.TopOffset = FTopOffset;
  e.LeftOffset = FLeftOffset;
}

// ---------------------------------------------------------------------------------------------
// The preprocessor.

TWPCustomPrintPreprocessor::~TWPCustomPrintPreprocessor()
{
  SetEditBox(nullptr);
}

void TWPCustomPrintPreprocessor::SetEditBox(TWPCustomRtfEditPrint* value)
{
  if (FEditBox) {
    TWPCustomRtfEditPrint* old = FEditBox;
    FEditBox = nullptr;
    if (old->PrintEngine() && old->PrintEngine()->Preprocessor == this)
      old->PrintEngine()->Preprocessor = nullptr;
    if (old->Engine())
      old->Engine()->OnPaginate = nullptr;
    old->RemoveFreeNotification(this);
  }
  if (!value)
    return;
  FEditBox = value;
  value->FreeNotification(this);
  if (value->PrintEngine())
    value->PrintEngine()->Preprocessor = this;
  if (TWPRTFTextInput* text = value->Engine())
    text->OnPaginate = [this, text](int state) { BeforeAfterApplyPageBreaks(text, state != 0); };
}

TClass TWPCustomPrintPreprocessor::StaticClass()
{
  using TPre = TWPCustomPrintPreprocessor;
  return DefineClass<TPre, TComponent>("TWPCustomPrintPreprocessor", [](TPropertyBuilder<TPre>& p) {
    p.Property(
        "EditBox", ClassTypeInfo<TComponent>(), [](TPre& c) -> TComponent* { return c.EditBox(); },
        [](TPre& c, TComponent* v) { c.SetEditBox(dynamic_cast<TWPCustomRtfEditPrint*>(v)); });
  });
}

void TWPCustomPrintPreprocessor::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  // The control goes away with its engines: nothing of it is touched any more.
  if (operation == TOperation::opRemove && component == FEditBox)
    FEditBox = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Text into a rectangle.

namespace {

[[noreturn]] void RaiseWrongScreenMode(const TWPCustomRtfEditPrint& control)
{
  throw EWPEngineModeError(WPLoadStr(meWrongScreenmode) + control.Name());
}

WPPaintMode XYWHPaintMode(TWPPrint_XYWH_Mode options)
{
  WPPaintMode mode{prOnlyPaintLine, prNoCursor, prNoScrolling, prIgnoreHeight};
  if (options.Contains(pmIgnoreZooming))
    mode += prIgnoreZooming;
  if (options.Contains(pmUsePaper))
    mode += prUsePaper;
  if (options.Contains(pmWhiteTransparent))
    mode += prWhiteIsTransparent;
  if (options.Contains(pmAllTransparent)) {
    mode += prTransparent;
    mode += prAllTransparent;
  }
  if (!options.Contains(pmUseBKColor)) {
    mode += prIgnoreDefaultBKColor;
    mode += prUsePaper;
  }
  return mode;
}

// Hands the engine to `canvas` with a view of w x h pixels whose text starts x pixels right of the
// canvas's edge, the text as wide as the view. Output stays suspended while the values change;
// `mode` then measures the canvas and lays the text out for it.
void TakeView(TWPRTFTextInput& e, TCanvas* canvas, int x, int y, int w, int h, WPPaintMode mode)
{
  e.PaintMode = WPPaintMode{prOnlyPaintLine, prWait};
  e.SetCanvas(canvas);
  e.PaintMode = WPPaintMode{prOnlyPaintLine, prWait};
  e.FitToWindowHorz = true;
  e.XBorder = x;
  e.YBorder = y;
  e.VisibleWidth = std::max(w, 0);
  e.VisibleHeight = std::max(h, 0);
  e.TopOffset = 0;
  e.LeftOffset = 0;
  e.SetPaintMode(mode);
}

// A place in the text: a line of a paragraph.
struct TLinePlace {
  TParagraph* Par = nullptr;
  TLine* Line = nullptr;
  explicit operator bool() const { return Line != nullptr; }
  bool LastOfPar() const { return Line && !Line->Next; }
  void Next()
  {
    if (!Line)
      return;
    if (Line->Next) {
      Line = Line->Next;
      return;
    }
    for (Par = Par->Next; Par && !Par->FirstLine; Par = Par->Next) {
    }
    Line = Par ? Par->FirstLine : nullptr;
  }
};

TLinePlace FirstLineOf(TParagraph* par)
{
  while (par && !par->FirstLine)
    par = par->Next;
  return TLinePlace{par, par ? par->FirstLine : nullptr};
}

bool IsEmptyLine(const TLinePlace& place)
{
  if (WPIsCell(place.Par))
    return false;
  for (int i = 0; i < place.Line->Length; ++i)
    if (static_cast<unsigned char>(place.Line->Chars[i]) > 32)
      return false;
  return true;
}

bool BeginsPage(const TLinePlace& place)
{
  return place.Line->State.Contains(listAutoNewPage) ||
         (place.Line == place.Par->FirstLine && place.Par->Prop.Contains(paprNewPage));
}

// Applies the zoom mapping to a canvas while it paints and puts its map mode back afterwards.
class TMapModeKeeper {
public:
  TMapModeKeeper(TWPRTFTextInput& e, TCanvas* canvas) : FCanvas(canvas), FMode(canvas ? canvas->MapMode() : 0)
  {
    if (canvas && !e.PaintMode.Contains(prIgnoreZooming))
      e.SetThisViewPort(true);
  }
  ~TMapModeKeeper()
  {
    if (FCanvas && FCanvas->MapMode() != FMode)
      FCanvas->SetMapMode(FMode);
  }
  TMapModeKeeper(const TMapModeKeeper&) = delete;
  TMapModeKeeper& operator=(const TMapModeKeeper&) = delete;

private:
  TCanvas* FCanvas;
  int FMode;
};

// Clips a canvas to a rectangle for a scope, putting its clip region back afterwards.
class TClipKeeper {
public:
  TClipKeeper(TCanvas* canvas, const TRect& rect, bool clip) : FCanvas(clip ? canvas : nullptr)
  {
    if (!FCanvas)
      return;
    FHadClip = FCanvas->GetClipRegion(FSaved);
    FCanvas->IntersectClipRect(rect);
  }
  ~TClipKeeper()
  {
    if (FCanvas)
      FCanvas->SetClipRegion(FHadClip ? &FSaved : nullptr);
  }
  TClipKeeper(const TClipKeeper&) = delete;
  TClipKeeper& operator=(const TClipKeeper&) = delete;

private:
  TCanvas* FCanvas;
  TRegion FSaved;
  bool FHadClip = false;
};

}  // namespace

int TWPCustomRtfEditPrint::Print_xywh(TCanvas* canvas, int x, int y, int w, int h, int start, TWPPrintMode mode)
{
  TWPRTFTextInput& e = *FEngine;
  if (e.Rm1440)
    RaiseWrongScreenMode(*this);
  if (mode == wpFastPrintInit) {
    if (FFastPrint.Saver)
      FFastPrint.Saver->Restore();
    FFastPrint.Saver = std::make_unique<TWPPrintViewSaver>(e);
    TakeView(e, canvas, x, y, w, h, WPPaintMode{prOnlyPaintLine, prNoCursor, prNoScrolling, prIgnoreHeight});
    BackgroundChange(this);
    FFastPrint.Width = w;
    return 0;
  }
  if (mode == wpFastPrintExit) {
    // The guard gives the control its canvas, view and layout back.
    std::unique_ptr<TWPPrintViewSaver> saver = std::move(FFastPrint.Saver);
    if (saver)
      saver->Restore();
    return 0;
  }
  if (!canvas)
    return 0;

  std::unique_ptr<TWPPrintViewSaver> saver;
  const WPPaintMode paintMode = XYWHPaintMode(Print_xywh_Mode);
  if (!FFastPrint.Saver) {
    saver = std::make_unique<TWPPrintViewSaver>(e);
    TakeView(e, canvas, x, y, w, h, paintMode);
  } else {
    if (canvas != e.Canvas()) {
      e.PaintMode.Include(prWait);
      e.SetCanvas(canvas);
    }
    e.XBorder = x;
    e.YBorder = y;
    const bool relayout = w != FFastPrint.Width || e.PaintMode.Contains(prWait);
    e.VisibleWidth = std::max(w, 0);
    e.VisibleHeight = std::max(h, 0);
    if (relayout) {
      FFastPrint.Width = w;
      e.PaintMode.Include(prWait);
    }
    // Leaving the suspended mode lays the text out for the canvas and the new width.
    e.SetPaintMode(paintMode);
  }

  // Where printing starts.
  const bool byChars = Print_xywh_Mode.Contains(pmUseCharacterPosition);
  TLinePlace place = FirstLineOf(e.FirstPar());
  int skippedInFirstLine = 0;  // characters of the first line before the start
  if (Print_xywh_Mode.Contains(pmUseParagraphNumbers) && !byChars) {
    TParagraph* par = e.FirstPar();
    for (int i = 0; i < start && par; ++i)
      par = par->Next;
    place = FirstLineOf(par);
  } else if (byChars) {
    // A start inside a line prints that line from its beginning: the text is never changed for
    // printing (no character 10 is put in to split it). The count starts at the start all the
    // same, so that start + result is where a following call goes on.
    int rest = std::max(start, 0);
    while (place) {
      const int size = place.Line->Length + (place.LastOfPar() ? 1 : 0);
      if (rest < size)
        break;
      rest -= size;
      place.Next();
    }
    skippedInFirstLine = rest;
  } else {
    for (int i = 0; i < start && place; ++i)
      place.Next();
  }
  if (!place) {
    FLastPrintedY = y;
    return 0;
  }

  const bool calcOnly = mode == wpPrintCalc;
  TMapModeKeeper mapping(e, calcOnly ? nullptr : canvas);
  const int64_t limit = e.ScreenToTwip(std::max(h, 0));
  if (Print_xywh_Mode.Contains(pmSkipBlankLines))
    while (place && IsEmptyLine(place))
      place.Next();
  int result = 0;
  int64_t bottom = 0;
  if (place) {
    const int top = place.Line->Top;
    e.TopOffset = top - e.ScreenToTwip(y);
    const bool pageBreaks = Print_xywh_Mode.Contains(pmUsePageBreaks);
    bool first = true;
    for (; place; place.Next()) {
      TLine* line = place.Line;
      const int64_t lineBottom = static_cast<int64_t>(line->Top) - top + line->Height;
      if (!first) {
        if (pageBreaks ? BeginsPage(place) : lineBottom > limit)
          break;
      }
      if (!calcOnly)
        e.Paint_line(place.Par, line);
      bottom = std::max(bottom, lineBottom);
      result += byChars ? line->Length + (place.LastOfPar() ? 1 : 0) - (first ? skippedInFirstLine : 0) : 1;
      first = false;
    }
  }
  FLastPrintedY = y + e.TwipToScreen(static_cast<int>(std::min<int64_t>(bottom, INT32_MAX / 4)));
  return result;
}

void TWPCustomRtfEditPrint::BeginPrintRect(int startParagraph)
{
  FPrintRectActive = true;
  FPrintRectPar = std::max(startParagraph, 0);
}

int TWPCustomRtfEditPrint::EndPrintRect()
{
  FPrintRectActive = false;
  return FPrintRectPar;
}

int TWPCustomRtfEditPrint::PrintRect(TCanvas* canvas, int zoom, const TRect& rect, int startParagraph, int count,
                                     bool measureOnly)
{
  TWPRTFTextInput& e = *FEngine;
  if (e.Rm1440)
    RaiseWrongScreenMode(*this);
  if (zoom <= 0)
    zoom = e.Zoom;
  if (FPrintRectActive)
    startParagraph = FPrintRectPar;
  startParagraph = std::max(startParagraph, 0);
  TParagraph* par = e.FirstPar();
  for (int i = 0; i < startParagraph && par; ++i)
    par = par->Next;
  if (!par || !canvas)
    return 0;

  TWPPrintViewSaver saver(e);
  WPPaintMode mode = saver.SavedPaintMode();
  mode -= prWait;
  mode += WPPaintMode{prTransparent, prIgnoreZooming, prOnlyPaintLine, prIgnoreSelections};
  // Layout units become pixels of the canvas at the zoom: the resolution carries the zoom.
  e.Zoom = 100;
  TakeView(e, canvas, rect.Left, rect.Top, rect.Width(), rect.Height(), mode);
  const int resX = std::max(1, canvas->GetDeviceCaps(LOGPIXELSX) * zoom / 100);
  const int resY = std::max(1, canvas->GetDeviceCaps(LOGPIXELSY) * zoom / 100);
  if (resX != e.Header().LayoutResX || resY != e.Header().LayoutResY) {
    e.SetXYPixelsPerInch(resX, resY);
    e.ReformatAll();
  }
  TClipKeeper clip(canvas, rect, !measureOnly && PrintEngine()->ClipLines);
  TLinePlace first = FirstLineOf(par);
  if (!first)
    return 0;
  e.TopOffset = first.Line->Top - rect.Top;

  int used = 0;
  int remaining = count;
  int next = startParagraph;
  bool stop = false;
  for (; par && !stop; par = par->Next) {
    const bool table = par->Prop.Contains(paprIsTable);
    const bool rightNeighbour = WPIsCell(par) && WPRightCell(par);
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (!table && used + line->Height > rect.Height()) {
        stop = true;
        break;
      }
      if (!measureOnly)
        e.Paint_line(par, line);
      if (!rightNeighbour)
        used += line->Height;
    }
    if (stop)
      break;
    ++next;
    if (FPrintRectActive)
      FPrintRectPar = next;
    if (remaining == 1)
      break;
    --remaining;
  }
  return used;
}

bool TWPCustomRtfEditPrint::DrawRotated(TCanvas* canvas, float angle, int x, int y, int height, int originX,
                                        int originY, int& line)
{
  TWPRTFTextInput& e = *FEngine;
  TWPPrintViewSaver saver(e);
  const TRect rect = Rect(x, y, x + e.VisibleWidth, y + height);
  return WPRenderRTFRotated(&e, canvas, rect, angle, 100, line, false, originX, originY, nullptr);
}

// ---------------------------------------------------------------------------------------------
// A page onto a canvas.

bool TWPPrinterEngine::PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int pageIndex, TWPPrintPageModes modes,
                                         int zoom)
{
  TWPRTFTextInput* text = PrintedText();
  if (!text)
    return false;
  TWPRTFTextInput& t = *text;
  // Nothing while the engine changes its zoom, is busy otherwise or lays out.
  if (t.Busy || t.ZoomUpdating || t.ReformatRunning || t.InFullReformat)
    return false;

  TWPPrintViewSaver saver(t);
  TWPSettingGuard<TWPRTFTextPaint::TWPPrintingState> printingState(t.PrintingState);
  TWPSettingGuard<TWPRTFTextInput*> printedText(Text, text);
  const TTextHeader& h = t.Header();
  int pageHeight = h.GetLogPageHeight(), topMargin = h.TopMargin(), bottomMargin = h.BottomMargin();
  if (t.OnMeasurePage)
    t.OnMeasurePage(FOwner, pageIndex, pageHeight, topMargin, bottomMargin);

  const bool intern = modes.Contains(ppmInternPrintPageOnly);
  TCanvas* target = intern ? t.Canvas() : canvas;
  // The resolution the page is measured in: the printer's on its canvas, else the screen's.
  int resX = 96, resY = 96;
  if (target) {
    const bool printer = WPTPrinterWrapper && WPIsPrinting > 0 && target == WPTPrinterWrapper->GetCanvas();
    resX = printer ? target->GetDeviceCaps(LOGPIXELSX) : std::max(1, t.ScreenPixelsPerInch);
    resY = printer ? target->GetDeviceCaps(LOGPIXELSY) : std::max(1, t.ScreenPixelsPerInch);
  }
  auto px = [](int twips, int res) { return MulDiv(twips, res, 1440); };
  const int pageW = px(h.GetLogPageWidth(), resX), pageH = px(pageHeight, resY);
  const int textW = px(h.GetLogPageWidth() - h.LeftMargin() - h.RightMargin(), resX);
  const int textH = px(pageHeight - topMargin - bottomMargin, resY);

  // The zoom that fits the page (with its margins) or its text area into the rectangle.
  if (intern) {
    zoom = saver.SavedZoom();
  } else if (modes.Contains(ppmStretchWidth) || modes.Contains(ppmStretchHeight)) {
    const bool borders = modes.Contains(ppmUseBorders);
    auto fit = [](int room, int size) {
      return size > 0 ? static_cast<int>(std::min<int64_t>(static_cast<int64_t>(room) * 100 / size, 100000)) : 100;
    };
    const int byWidth = fit(rect.Width(), borders ? pageW : textW);
    const int byHeight = fit(rect.Height(), borders ? pageH : textH);
    if (modes.Contains(ppmStretchWidth) && modes.Contains(ppmStretchHeight))
      zoom = std::min(byWidth, byHeight);
    else
      zoom = modes.Contains(ppmStretchWidth) ? byWidth : byHeight;
  }
  if (zoom < 1)
    zoom = 100;
  auto zoomed = [zoom](int pixels) { return static_cast<int>(static_cast<int64_t>(pixels) * zoom / 100); };
  PageOnCanvasZoom = zoom;
  PageOnCanvasTextWidth = zoomed(textW);
  PageOnCanvasTextHeight = zoomed(textH);
  PageOnCanvasRect = Rect(0, 0, pageW, pageH);
  if (!target)
    return false;

  // Where the text area lies on the canvas (device pixels).
  int left = rect.Left, top = rect.Top;
  if (intern) {
    left = zoomed(px(h.LeftMargin() - PhysicalOffsetX, resX));
    top = zoomed(px(topMargin - PhysicalOffsetY, resY));
  } else if (modes.Contains(ppmUseBorders)) {
    left += zoomed(px(h.LeftMargin() - PhysicalOffsetX, resX));
    top += zoomed(px(topMargin - PhysicalOffsetY, resY));
  }
  WPPaintMode mode{prOnlyPaintLine, prHideAutoNewPage, prHideManualPage, prIgnoreLeftOffset, prWhiteIsTransparent,
                   prUsePaper};
  if (modes.Contains(ppmIgnoreSelection) && !intern)
    mode += prIgnoreSelections;
  if (modes.Contains(ppmDrawSmallAsBlock))
    mode += prDrawSmallAsBlock;

  const int canvasResX = std::max(1, target->GetDeviceCaps(LOGPIXELSX));
  const int canvasResY = std::max(1, target->GetDeviceCaps(LOGPIXELSY));
  // In rmNormal layout units become device pixels at the zoom (the resolution carries it); in
  // rm1440 the text stays in twips and the canvas's mapping shows it at the zoom, positions given
  // in the engine's screen pixels.
  int toScreenX = canvasResX, toScreenY = canvasResY;
  t.PaintMode = WPPaintMode{prOnlyPaintLine, prWait};
  t.SetCanvas(target);
  t.PaintMode = WPPaintMode{prOnlyPaintLine, prWait};
  t.FitToWindowHorz = false;
  t.TopOffset = 0;
  t.LeftOffset = 0;
  t.XBorder = 0;
  t.YBorder = 0;
  t.VisibleWidth = zoomed(pageW);
  t.VisibleHeight = zoomed(pageH);
  if (t.Rm1440) {
    t.Zoom = zoom;
    t.SetPaintMode(mode);
    toScreenX = toScreenY = std::max(1, t.ScreenPixelsPerInch);
  } else {
    t.Zoom = 100;
    t.SetPaintMode(mode + prIgnoreZooming);
    const int rx = std::max(1, zoomed(resX)), ry = std::max(1, zoomed(resY));
    if (h.LayoutResX != rx || h.LayoutResY != ry)
      t.SetXYPixelsPerInch(rx, ry);
    toScreenX = toScreenY = 1;
  }
  TMapModeKeeper mapping(t, target);
  auto screenX = [&](int device) { return t.Rm1440 ? MulDiv(device, toScreenX, canvasResX) : device; };
  auto screenY = [&](int device) { return t.Rm1440 ? MulDiv(device, toScreenY, canvasResY) : device; };

  PrintResX = t.Rm1440 ? canvasResX : std::max(1, zoomed(resX));
  PrintResY = t.Rm1440 ? canvasResY : std::max(1, zoomed(resY));
  PrintOrigin = Point(screenX(left), screenY(top));
  PrintTextWidth = screenX(PageOnCanvasTextWidth);
  PrintTextHeight = screenY(PageOnCanvasTextHeight);
  PrintPageRect = Rect(0, 0, zoomed(pageW), zoomed(pageH));
  FillPreprocessor(target, PrintResX, PrintResY, left, top, PageOnCanvasTextWidth, PageOnCanvasTextHeight);
  TWPPrintedPageSteps steps;
  steps.Events = modes.Contains(ppmUseEvents);
  const bool painted = PaintPrintedPage(pageIndex, steps);
  if (painted && modes.Contains(ppmPrintFrame) && !intern) {
    // A dotted frame around the text area, in device pixels whatever the mapping.
    const int mapMode = target->MapMode();
    target->SetMapMode(MM_TEXT);
    target->Pen().SetColor(clBtnShadow);
    target->Pen().SetStyle(psDot);
    target->Pen().SetWidth(1);
    target->Brush().SetStyle(bsClear);
    target->Rectangle(left, top, left + PageOnCanvasTextWidth, top + PageOnCanvasTextHeight);
    target->Pen().SetStyle(psSolid);
    target->SetMapMode(mapMode);
  }
  return painted;
}

// ---------------------------------------------------------------------------------------------
// Line printing.

TWPRTFTextInput* TWPPrinterEngine::PrintedText() const
{
  if (Text)
    return Text;
  return FOwner ? FOwner->Engine() : nullptr;
}

namespace {

// Measures the buffer's characters with the engine's current fonts, scaled by zoom / 100.
void MeasureBuffer(TWPRTFTextInput& e, TWPPrintLineBuffer& b, int zoom)
{
  b.Width = b.Ascent = b.Descent = 0;
  for (size_t i = 0; i < b.Chars.size(); ++i) {
    TAttr& attr = b.Attrs[i];
    e.SetGlobalVar(&attr);
    const TWPFontMetrics* m = e.CurrentMetrics();
    if (!m) {
      attr.Width = 0;
      continue;
    }
    const int width = MulDiv(m->Widths[static_cast<unsigned char>(b.Chars[i])], zoom, 100);
    attr.Width = static_cast<decltype(attr.Width)>(std::max(width, 0));
    b.Width += width;
    b.Ascent = std::max(b.Ascent, MulDiv(m->Base, zoom, 100));
    b.Descent = std::max(b.Descent, MulDiv(m->Height - m->Base, zoom, 100));
  }
}

// Points the buffer's one-line paragraph at its characters.
void LinkBuffer(TWPPrintLineBuffer& b)
{
  b.Par = TParagraph();
  b.Line = TLine();
  b.Par.FirstLine = &b.Line;
  if (!b.Attrs.empty())
    b.Par.EndAttr = b.Attrs.back();
  b.Line.Chars = b.Chars.data();
  b.Line.Attrs = b.Attrs.empty() ? nullptr : b.Attrs.data();
  b.Line.Length = static_cast<uint16_t>(b.Chars.size());
  b.Line.Capacity = static_cast<uint16_t>(b.Chars.size());
  b.Line.Height = WPSaturate16(static_cast<int64_t>(b.Ascent) + b.Descent);
  b.Line.Base = WPSaturate16(b.Ascent);
}

}  // namespace

void TWPPrinterEngine::Initialize(TCanvas* canvas, int position, int count, int zoom)
{
  TWPPrintLineBuffer& b = PrintLine;
  b.Canvas = canvas;
  b.Position = position;
  b.Count = count;
  b.Zoom = zoom;
  b.Chars.clear();
  b.Attrs.clear();
  TWPRTFTextInput* e = PrintedText();
  if (!e) {
    b.Width = b.Ascent = b.Descent = 0;
    LinkBuffer(b);
    return;
  }
  if (zoom <= 0)
    zoom = e->Zoom;
  // Flat positions: every character of a line, and the end of each paragraph, count one.
  const int from = std::max(position, 0);
  const int64_t to = static_cast<int64_t>(from) + std::max(count, 0);
  const size_t most = static_cast<size_t>(std::min<int64_t>(to - from, WPMaxLineChars));
  int64_t flat = 0;
  for (TParagraph* par = e->FirstPar(); par && flat < to && b.Chars.size() < most; par = par->Next) {
    for (TLine* line = par->FirstLine; line && flat < to; line = line->Next) {
      if (flat + line->Length <= from) {
        flat += line->Length;
        continue;
      }
      for (int i = 0; i < line->Length && flat < to && b.Chars.size() < most; ++i, ++flat)
        if (flat >= from) {
          b.Chars.push_back(line->Chars[i]);
          b.Attrs.push_back(line->Attrs ? line->Attrs[i] : par->EndAttr);
        }
    }
    if (flat >= from && flat < to && to - flat >= 2 && b.Chars.size() < most) {
      b.Chars.push_back(' ');
      b.Attrs.push_back(b.Attrs.empty() ? par->EndAttr : b.Attrs.back());
    }
    ++flat;
  }
  MeasureBuffer(*e, b, zoom);
  LinkBuffer(b);
}

void TWPPrinterEngine::MeasureLine(TCanvas* canvas, int position, int count, int zoom, TRect& rect)
{
  const TWPPrintLineBuffer& b = PrintLine;
  if (b.Canvas != canvas || b.Position != position || b.Count != count || b.Zoom != zoom)
    Initialize(canvas, position, count, zoom);
  rect.Right = rect.Left + b.Width;
  rect.Bottom = rect.Top + b.Ascent + b.Descent;
}

void TWPPrinterEngine::PaintLine(TCanvas* canvas, int position, int count, int zoom, const TRect& rect)
{
  TWPRTFTextInput* e = PrintedText();
  if (!e || !canvas)
    return;
  TWPPrintLineBuffer& b = PrintLine;
  if (b.Canvas != canvas || b.Position != position || b.Count != count || b.Zoom != zoom)
    Initialize(canvas, position, count, zoom);
  if (b.Chars.empty())
    return;
  if (zoom <= 0)
    zoom = e->Zoom;
  TWPPrintViewSaver saver(*e);
  WPPaintMode mode = saver.SavedPaintMode();
  mode -= prWait;
  mode += WPPaintMode{prTransparent, prIgnoreZooming, prOnlyPaintLine, prIgnoreParagraphFormat};
  // The resolutions carry the zoom; only the copied line is measured for them, so the text's own
  // layout stays as it is.
  e->PaintMode = WPPaintModeWait;
  e->SetCanvas(canvas);
  e->PaintMode = WPPaintMode{prOnlyPaintLine, prWait, prIgnoreZooming};
  e->Zoom = 100;
  e->SetXYPixelsPerInch(std::max(1, canvas->GetDeviceCaps(LOGPIXELSX) * zoom / 100),
                        std::max(1, canvas->GetDeviceCaps(LOGPIXELSY) * zoom / 100));
  e->PaintMode = mode;
  e->TextWidthLayout = rect.Width();
  e->ClipActive = false;
  MeasureBuffer(*e, b, 100);
  LinkBuffer(b);
  e->TopOffset = -rect.Top;
  e->LeftOffset = -rect.Left;
  {
    TClipKeeper clip(canvas, rect, ClipLines);
    e->Paint_line(&b.Par, &b.Line);
  }
  saver.Restore();
  // The buffer keeps what MeasureLine reports at the zoom asked for.
  Initialize(canvas, position, count, b.Zoom);
}

}  // namespace ampwise
