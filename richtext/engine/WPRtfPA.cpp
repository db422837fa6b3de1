// TWPRTFTextPaint: resolution and zoom, font metrics, measuring, line breaking and reformatting.
#include "richtext/engine/WPRtfPA.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/RestoreOnExit.h"
#include "platform/core/SysUtils.h"
#include "richtext/model/WPObj.h"

namespace ampwise {

namespace {


// Codes 1 to 3 stand for an object, or the start or end of a code, when afsIsObject is set. The
// same byte without the style is measured like an ordinary character, so callers must test both
// before they look at Reference.
bool IsObjectChar(char ch, const TAttr& attr)
{
  return ch >= 1 && ch <= 3 && attr.Style.Contains(afsIsObject);
}

// Follows the nesting of bookmark codes over one character (`ref` its code object or nil) and sets
// its bookmark mark: characters inside a bookmark and the closing code itself are marked. Answers
// whether the character opens a bookmark.
bool TrackBookmark(const TTextObj* ref, char ch, int& open, TAttr& a)
{
  bool opening = false, closing = false;
  if (ref && ref->Typ == wpotCode && ref->CodeKind == wpcoBookMark) {
    if (ch == 2) {
      ++open;
      opening = true;
    } else if (ch == 3) {
      // A stray closing code leaves the nesting at 0. If it went to -1, the next opening code
      // would bring it back to 0 and the characters of that bookmark would stay unmarked.
      open = std::max(0, open - 1);
      closing = true;
    }
  }
  // With one bookmark open, the closing code lowers the count from 1 to 0 and is still marked
  // through `closing`; the character after it is not.
  if (open > 0 || closing)
    a.Style.Include(afsBookmark);
  else
    a.Style.Exclude(afsBookmark);
  return opening;
}

// The index is cut to its low eight bits, so it stays within 0 to 255. Red goes into the lowest
// byte and blue into the third: pure red gives 0x0000FF, pure blue 0xFF0000.
TColor PaletteColor(const TTextHeader& header, int index)
{
  const TWPPaletteEntry& e = header.Palette[static_cast<size_t>(index & 255)];
  return static_cast<TColor>(e.Red | (e.Green << 8) | (e.Blue << 16));
}

}  // namespace

TWPRTFTextPaint::TWPRTFTextPaint(TComponent* owner) : TWPRTFTextIo(owner)
{
  Zoom = 100;
  Header().OnPageChange = [this](bool) { UpdatePageInfo(false); };
}

TWPRTFTextPaint::~TWPRTFTextPaint()
{
  // The callback holds `this`. It is taken out before the base classes are torn down, so a page
  // change during that time can't reach a half-destroyed object.
  Header().OnPageChange = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Resolution, viewports and zoom.

void TWPRTFTextPaint::SetCanvas(TCanvas* canvas)
{
  // Setting the same canvas again costs nothing. A null canvas passes this test on purpose, so the
  // waiting mode is set even if there was no canvas before.
  if (canvas == FCanvas && canvas)
    return;
  FCanvas = canvas;
  if (!canvas) {
    PaintMode = WPPaintModeWait;
    return;
  }
  CanvasInit();
}

void TWPRTFTextPaint::CanvasInit()
{
  // The cached widths were measured on the former canvas, so they go even if the initialisation
  // below has to wait.
  ClearMetricsCache();
  if (!FCanvas || PaintMode.Contains(prWait))
    return;
  DeviceTechnology = FCanvas->GetDeviceCaps(TECHNOLOGY);
  UpdateResolution();
  // The empty table line's height is measured at zoom 100 with the default font. The real zoom is
  // put back before the lines are placed, since the placing must work with it.
  const int zoom = Zoom;
  Zoom = 100;
  TAttr attr;
  attr.Size = static_cast<uint8_t>(DefaultFontSize);
  SetCanvasAttr(attr, nullptr, 0, nullptr);
  EmptyTableLineHeight = FCanvas->TextHeight("A");
  Zoom = zoom;
  Set_TopOffset(nullptr);
}

// Sets the resolution from the zoom, then converts the visible size and moves the paragraph
// rectangles to match. A zoom of 0 or less becomes 1, because the 1440 mode divides by it.
void TWPRTFTextPaint::UpdateResolution()
{
  if (Rm1440) {
    if (Zoom <= 0)
      Zoom = 1;
    // The zoom is divided out here and multiplied back in SetXYPixelsPerInch: zoom 200 gives 720
    // here and 720 * 200 / 100 = 1440 there. With prIgnoreZooming neither step happens, and the
    // result is 1440 as well.
    const int z = PaintMode.Contains(prIgnoreZooming) ? 1440 : MulDiv(1440, 100, Zoom);
    TwipsPer1440 = z;
    SetXYPixelsPerInch(z, z);
    PixelUnit = ScreenToTwip(1);
  } else {
    if (Zoom <= 0)
      Zoom = 1;
    PixelUnit = 1;
    SetXYPixelsPerInch(FCanvas ? FCanvas->GetDeviceCaps(LOGPIXELSX) : ScreenPixelsPerInch,
                       FCanvas ? FCanvas->GetDeviceCaps(LOGPIXELSY) : ScreenPixelsPerInch);
  }
  VisibleWidthLayout = ScreenToTwip(VisibleWidth);
  VisibleHeightLayout = ScreenToTwip(VisibleHeight);
  ZoomedScreenRes = ScreenPixelsPerInch * Zoom / 100;
  UpdateAllParRects();
}

// Keeps two resolutions. Outside the 1440 mode the layout resolution leaves the zoom out while the
// device resolution includes it: 96 dpi at zoom 150 gives 96 and 144. Fonts are measured with the
// layout value, so character widths there don't depend on the zoom.
void TWPRTFTextPaint::SetXYPixelsPerInch(int x, int y)
{
  const int fallback = Rm1440 ? 1440 : ScreenPixelsPerInch;
  if (x == 0)
    x = fallback;
  if (y == 0)
    y = fallback;
  const bool ignoreZoom = PaintMode.Contains(prIgnoreZooming);
  // The lower bound matters at tiny zooms: 96 * 1 / 100 is 0 in whole numbers, and a resolution of
  // 0 must not reach the divisions that use it.
  const int zx = std::max(1, ignoreZoom ? x : x * Zoom / 100);
  const int zy = std::max(1, ignoreZoom ? y : y * Zoom / 100);
  TTextHeader& h = Header();
  h.LayoutResX = Rm1440 ? zx : x;
  h.LayoutResY = Rm1440 ? zy : y;
  const bool changed = h.DeviceResX != zx || h.DeviceResY != zy;
  h.DeviceResX = zx;
  h.DeviceResY = zy;
  ThirdResolution = zy;
  if (Rm1440) {
    ThirdResolution = 1440;
    if (FCanvas)
      FCanvas->Font().PixelsPerInch = h.DeviceResY;
    // The 1440 mode uses the vertical value for both directions, so a device with unequal
    // resolutions can't stretch the text.
    h.DeviceResX = h.DeviceResY;
  } else if (FCanvas && !KeepMapping) {
    FCanvas->Font().PixelsPerInch = zy;
  }
  // In the waiting mode the new resolution is stored but nothing is laid out with it.
  if (PaintMode.Contains(prWait))
    return;
  if (h.DeviceResX == 0)
    h.DeviceResX = 96;
  h.ReCalculateTabs();
  h.RecalcLayout();
  UpdatePageInfo(false);
  // A running full reformat is excluded because ReformatAll would otherwise be entered again from
  // within itself.
  if (changed && !InFullReformat && !Rm1440)
    ReformatAll();
}

void TWPRTFTextPaint::SetNormalViewPort(TCanvas* canvas)
{
  if (!canvas || KeepMapping)
    return;
  // MM_TEXT makes one logical unit one device pixel. With KeepMapping the mapping belongs to the
  // caller and stays as it is.
  canvas->SetMapMode(MM_TEXT);
}

// Scales the canvas by its mapping mode when the zoom can't be ignored. ExplicitScale and the 1440
// mode need the mapping even at zoom 100, so they override the early exit.
void TWPRTFTextPaint::SetThisViewPort(bool force)
{
  if (!FCanvas)
    return;
  const bool notNeeded = Zoom == 100 || Zoom == 0 || DrawOnForeignDC || RenderIntoObject || DrawingThroughBitmap;
  if (notNeeded && !ExplicitScale && !Rm1440)
    return;
  if (DrawOnForeignDC && ForeignCanvas)
    SetCompatibleViewport(ForeignCanvas);
  else if (force || FCanvas->MapMode() != MM_ANISOTROPIC)
    SetCompatibleViewport(FCanvas);
}

void TWPRTFTextPaint::SetCompatibleViewport(TCanvas* canvas)
{
  if (!canvas)
    return;
  const int px = canvas->GetDeviceCaps(LOGPIXELSX);
  const int py = canvas->GetDeviceCaps(LOGPIXELSY);
  // Windows ignores viewport and window extents in MM_TEXT, so the mapping mode has to be set
  // before them.
  canvas->SetMapMode(MM_ANISOTROPIC);
  canvas->SetViewportExt(px, py);
  canvas->SetViewportOrg(0, 0);
  if (Rm1440) {
    const int z = TwipsPer1440 > 0 ? TwipsPer1440 : 1440;
    canvas->SetWindowExt(z, z);
  } else if (ExplicitScale) {
    canvas->SetWindowExt(static_cast<int>(std::lround(px * ScaleX)), static_cast<int>(std::lround(py * ScaleY)));
  } else {
    const int zoom = std::max(1, Zoom);
    // The window extent shrinks as the zoom grows: at 96 dpi and zoom 200 it is 48 units over 96
    // pixels, so one unit covers two pixels. In the 1440 mode the same zoom gives 720 units over
    // 96 pixels.
    canvas->SetWindowExt(px * 100 / zoom, py * 100 / zoom);
  }
}

// Works out the space around the text and the width available to its lines. It marks paragraphs
// when that width changed but breaks lines itself only if `repaint` is set, so other callers must
// follow with a reformat.
void TWPRTFTextPaint::UpdatePageInfo(bool repaint)
{
  const TTextHeader& h = Header();
  const int ppiZoom = ScreenPixelsPerInch * std::max(1, Zoom);
  auto area = [&](TWPLayoutMargin margin, int marginTwips, int base) {
    if (PaintMode.Contains(prOnlyPaintLine))
      return 0;
    if (!LayoutMargins.Contains(margin))
      return base;
    if (FitToWindowHorz)
      return 2 * base;
    // 144000 is 1440 twips per inch times 100 percent. A margin of 1440 twips at 96 dpi and zoom
    // 150 gives 1440 * 14400 / 144000 = 144 pixels, plus the base area. One combined division
    // avoids rounding twice.
    return MulDiv(marginTwips, ppiZoom, 144000) + base;
  };
  LeftPageArea = area(wpmaLeft, h.LeftMargin(), BaseLeftArea);
  RightPageArea = area(wpmaRight, h.RightMargin(), BaseRightArea);
  const int oldWidth = TextWidthLayout;
  // When fitting to the window the width starts from the visible area and the twips are derived
  // from it; otherwise both come from the page measurements in the header.
  if (FitToWindowHorz) {
    TextWidthLayout = VisibleWidthLayout - ScreenToTwip(LeftPageArea + RightPageArea);
    TextWidthTwips = MulDiv(TextWidthLayout, 1440, h.LayoutResY > 0 ? h.LayoutResY : 96);
  } else {
    TextWidthTwips = h.GetLogPageWidth() - h.LeftMargin() - h.RightMargin();
    TextWidthLayout = h.LayoutTextWidth - ScreenToTwip(2);
  }
  TextWidthScreen = Rm1440 ? TwipToScreen(TextWidthLayout) : TextWidthLayout;
  // The old width is compared so that calls that change nothing, such as the one at the start of
  // ReformatText, don't cause every paragraph to be broken again.
  if (TextWidthLayout != oldWidth)
    for (TParagraph* p = FirstPar(); p; p = p->Next)
      p->Prop.Include(paprMustReformat);
  UpdateClipRect();
  if (repaint) {
    ReformatAll();
    Repaint();
  }
  OwnerControl().DoChangePageSize();
}

void TWPRTFTextPaint::UpdateClipRect()
{
  ClipActive = ClipRect.Left != 0 || ClipRect.Top != 0;
  if (Rm1440)
    ClipRectLayout = TRect{ScreenToTwip(ClipRect.Left), ScreenToTwip(ClipRect.Top), ScreenToTwip(ClipRect.Right),
                           ScreenToTwip(ClipRect.Bottom)};
  else
    ClipRectLayout = ClipRect;
}

void TWPRTFTextPaint::Clear()
{
  // The stamp tells whatever counted positions in the text that it has to count again.
  ++TextChangeStamp;
  ActAttr = TAttr();
  for (TWPPaletteEntry& e : Header().Palette)
    e.Used = false;
  TWPRTFTextIo::Clear();
  MoveObjects();
}

// Modes other than rm1440 are treated alike, so a switch between two of them does nothing. Rm1440
// must be set before UpdateResolution, which chooses its branch by it, and the widths measured in
// the former units have to go.
void TWPRTFTextPaint::SetScreenResMode(TWPScreenResMode mode)
{
  const bool rm = mode == rm1440;
  if (rm == Rm1440)
    return;
  Rm1440 = rm;
  ClearMetricsCache();
  UpdateResolution();
  // UpdateResolution renews VisibleWidthLayout after its own inner call of UpdatePageInfo. This
  // second call is what gives the fit-to-window width from the new value.
  UpdatePageInfo(false);
}

void TWPRTFTextPaint::SetLayoutMode(TWPLayoutMode mode)
{
  switch (mode) {
  case wplayNormal: LayoutMargins = {}; break;
  case wplayPageGap: LayoutMargins = {wpmaPageGap}; break;
  case wplayLayout: LayoutMargins = {wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaDrawFrame}; break;
  case wplayFullLayout:
    LayoutMargins = {wpmaTop, wpmaBottom, wpmaLeft, wpmaRight, wpmaDrawFrame, wpmaHeader, wpmaFooter};
    break;
  case wplayShowManualPageBreaks: LayoutMargins = {wpmaPageGap, wpmaOnlyManualPBreaks}; break;
  default: LayoutMargins = {}; break;
  }
  // The page areas move every paragraph's edges.
  for (TParagraph* p = FirstPar(); p; p = p->Next)
    p->Prop.Include(paprMustReformat);
  UpdatePageInfo(false);
  // Margins don't change the size of characters, so the lines are broken again without measuring.
  // UpdatePageInfo has to come first, as it supplies the new line width.
  ReformatText(false);
  Set_TopOffset(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Font metrics.

void TWPRTFTextPaint::ClearMetricsCache()
{
  FMetrics.clear();
  FCurrent = -1;
  ClearFontCache();
}

// Puts colours and font of `attr` on the canvas, with the special-text style on top of the
// character's own. Sizes are set in layout resolution, so what is measured afterwards is in layout
// units. Without a canvas nothing happens.
void TWPRTFTextPaint::SetCanvasAttr(const TAttr& attr, TParagraph* par, int pos, TLine* line)
{
  if (!FCanvas)
    return;
  const TTextHeader& h = Header();
  // Text colour.
  const int colorIndex = Use256Colors ? attr.Color : (attr.Color & 15);
  TColor color = PaletteColor(h, colorIndex);
  // Index 0 with a black palette entry means the default colour and follows the system's window
  // text colour. Painting a single line in the 1440 mode keeps real black.
  if (colorIndex == 0 && color == clBlack && !(Rm1440 && PaintMode.Contains(prOnlyPaintLine)))
    color = wpClWindowText;
  // The governing special-text attribute.
  const TCharacterAttr* special = GetSpecialTextStyle(attr);
  if (special && special->UseTextColor())
    color = special->TextColor();
  // Background.
  const int background = Use256Colors ? attr.Background : (attr.Color >> 4);
  // Background index 0 means no background of its own. The brush is then transparent over paper or
  // for a single line, and otherwise takes the control's colour or white.
  if (background != 0) {
    FCanvas->Brush().SetColor(PaletteColor(h, background));
    FCanvas->Brush().SetStyle(bsSolid);
  } else if (PaintMode.Contains(prUsePaper) || PaintMode.Contains(prOnlyPaintLine)) {
    FCanvas->Brush().SetStyle(bsClear);
  } else {
    FCanvas->Brush().SetColor(PaintMode.Contains(prIgnoreDefaultBKColor) ? clWhite : Color());
  }
  if (special && special->UseBackgroundColor())
    FCanvas->Brush().SetColor(special->BackgroundColor());
  // Font.
  TFont& font = FCanvas->Font();
  const TWPFontEntry& entry = h.Font(attr.Font == 255 ? 0 : attr.Font);
  AnsiString name = entry.Name.empty() ? AnsiString("Arial") : entry.Name;
  if (font.Name() != name)
    font.SetName(name);
  // Negative means the charset is still open; 0 and 1 are ANSI and default. These three cases ask
  // for DEFAULT_CHARSET and leave the choice to the font mapper.
  const uint8_t charset = static_cast<uint8_t>(entry.Charset < 2 ? DEFAULT_CHARSET : entry.Charset);
  if (font.Charset() != charset)
    font.SetCharset(charset);
  // A name the font service does not know falls back by the family and pitch the font was read with.
  const uint8_t family = entry.PitchAndFamily & 0xF0;
  if (font.Family() != family)
    font.SetFamily(family);
  const int pitchBits = entry.PitchAndFamily & 0x03;
  const TFontPitch pitch = pitchBits == 1 ? fpFixed : pitchBits == 2 ? fpVariable : fpDefault;
  if (font.Pitch() != pitch)
    font.SetPitch(pitch);
  // A three-state value overrides the character when it is true or false; its third state lets the
  // character's own setting through.
  auto apply = [](TThreeState state, bool value) { return state == tsTRUE ? true : state == tsFALSE ? false : value; };
  bool bold = attr.Style.Contains(afsBold);
  bool italic = attr.Style.Contains(afsItalic);
  bool strike = attr.Style.Contains(afsStrikeOut);
  bool super = attr.Style.Contains(afsSuper) || attr.Style.Contains(afsIsFootnote);
  bool sub = attr.Style.Contains(afsSub);
  if (special) {
    bold = apply(special->Bold(), bold);
    italic = apply(special->Italic(), italic);
    strike = apply(special->StrikeOut(), strike);
    super = apply(special->SuperScript(), super);
    sub = apply(special->SubScript(), sub);
  }
  // A font can't be raised and lowered at once: when both are set, superscript wins.
  if (super)
    sub = false;
  TFontStyles styles = 0;
  if (bold)
    styles |= fsBold;
  if (italic)
    styles |= fsItalic;
  if (strike)
    styles |= fsStrikeOut;
  if (font.Style() != styles)
    font.SetStyle(styles);
  const int size = attr.Size ? attr.Size : DefaultFontSize;
  const int resY = Rm1440 ? 1440 : (h.LayoutResY > 0 ? h.LayoutResY : 96);
  // A negative height asks for the character height without internal leading. 12 points at 96 dpi
  // give -16, and superscript or subscript cuts that to -10.
  int height = -MulDiv(size, resY, 72);
  // Merge command paragraphs have one fixed height whatever the character size. At least 1 is kept
  // because a font height of 0 would select the default size.
  if (par && (par->Prop.Contains(paprIsMergeCommandStart) || par->Prop.Contains(paprIsMergeCommandEnd)))
    height = -std::max(1, LayoutY(MergeCommandHeight));
  if (super || sub)
    height = height * 2 / 3;
  if (font.Height() != height)
    font.SetHeight(height);
  font.SetColor(color);
  // MeasureEntry reads widths from the reference canvas when there is one, so that canvas must
  // carry the same font.
  if (ReferenceCanvas)
    ReferenceCanvas->Font().Assign(&font);
}

// Answers the capital for a byte, or the byte itself. In the symbol and double-byte charsets a
// byte need not be a Latin letter, so it is left alone. Charsets from 2 up convert a to z; the
// accented letters below belong to the Western code page.
uint8_t WPCapitalOf(uint8_t ch, int charset)
{
  if (charset == SYMBOL_CHARSET || charset == SHIFTJIS_CHARSET || charset == HANGEUL_CHARSET ||
      charset == GB2312_CHARSET || charset == CHINESEBIG5_CHARSET)
    return ch;
  if (ch >= 'a' && ch <= 'z')
    return static_cast<uint8_t>(ch - 32);
  if (charset >= 2)
    return ch;
  // Small and capital accented letters lie 32 apart, so 0xE9 becomes 0xC9. 0xF7 is the division
  // sign and has no capital.
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)
    return static_cast<uint8_t>(ch - 32);
  switch (ch) {
    case 0x9A:  // s, z with caron, oe
    case 0x9C:
    case 0x9E:
      return static_cast<uint8_t>(ch - 16);
    case 0xFF:  // y with diaeresis
      return 0x9F;
    default:
      return ch;
  }
}

// Fills one cache entry from the first source available: the reference canvas, the printer scaled
// down to layout units, or the canvas itself. FCanvas must be set, since it is dereferenced
// without a test; SetGlobalVar checks it before calling.
void TWPRTFTextPaint::MeasureEntry(TWPFontMetrics& entry, const TAttr& attr)
{
  ++FontMeasureCount;
  SetCanvasAttr(attr, nullptr, 0, nullptr);
  const TTextHeader& h = Header();
  TCanvas& canvas = *FCanvas;
  auto widthsOf = [](TCanvas& c, std::array<int, 256>& widths) {
    // Where the device can't give the widths as a table, the characters are measured one by one,
    // and code 0 gets no width.
    if (c.GetCharWidth(0, 255, widths.data()))
      return;
    widths[0] = 0;
    for (int ch = 1; ch < 256; ++ch) {
      const char text[1] = {static_cast<char>(ch)};
      widths[static_cast<size_t>(ch)] = c.TextWidth(std::string_view(text, 1));
    }
  };
  bool charStream = false;
  if (ReferenceCanvas) {
    widthsOf(*ReferenceCanvas, entry.Widths);
    TTextMetric tm;
    if (ReferenceCanvas->TryGetTextMetrics(tm)) {
      entry.Height = tm.tmHeight + tm.tmExternalLeading;
      entry.Base = tm.tmAscent;
    }
  } else if (WYSIWYG && WPPrinterHDC != 0 && PrinterCanvasPX > 0 && PrinterCanvasPY > 0) {
    TCanvas& printer = WPPrinterCanvas();
    TFont& pf = printer.Font();
    pf.Assign(&canvas.Font());
    const int size = attr.Size ? attr.Size : DefaultFontSize;
    // The font is measured at printer size and scaled back, so lines break as they will on paper.
    // 12 points at 600 dpi give a height of -100; a printed height of 115 then becomes 115 * 96 /
    // 600 = 18 layout units.
    int height = Rm1440 ? MulDiv(canvas.Font().Height(), PrinterCanvasPY, h.LayoutResY > 0 ? h.LayoutResY : 1440)
                        : -MulDiv(size, PrinterCanvasPY, 72);
    if (attr.Style.Contains(afsSuper) || attr.Style.Contains(afsSub))
      height = height * 2 / 3;
    pf.SetHeight(height);
    std::array<int, 256> raw{};
    const int resX = h.LayoutResX > 0 ? h.LayoutResX : 96;
    const int resY = h.LayoutResY > 0 ? h.LayoutResY : 96;
    if (printer.GetCharWidth(0, 255, raw.data())) {
      for (int i = 0; i < 256; ++i)
        entry.Widths[static_cast<size_t>(i)] = raw[static_cast<size_t>(i)] * resY / PrinterCanvasPX;
    } else {
      for (int ch = 0; ch < 256; ++ch) {
        const char text[1] = {static_cast<char>(ch)};
        entry.Widths[static_cast<size_t>(ch)] = printer.TextWidth(std::string_view(text, 1)) * resX / PrinterCanvasPX + 1;
      }
    }
    TTextMetric tm = printer.GetTextMetrics();
    entry.Height = (tm.tmHeight + tm.tmExternalLeading) * resY / PrinterCanvasPY;
    entry.Base = (tm.tmAscent + tm.tmExternalLeading) * resY / PrinterCanvasPY;
  } else {
    widthsOf(canvas, entry.Widths);
    TTextMetric tm;
    if (canvas.TryGetTextMetrics(tm)) {
      entry.Height = tm.tmHeight + tm.tmExternalLeading;
      entry.Base = tm.tmAscent + tm.tmExternalLeading;
    } else if (DeviceTechnology == DT_CHARSTREAM) {
      entry.Height = entry.Widths['A'];
      entry.Base = entry.Height * 2 / 5;
      charStream = true;
    } else {
      entry.Height = canvas.TextHeight("A");
      entry.Base = entry.Height * 4 / 5;
    }
  }
  if (!ReferenceCanvas && !charStream) {
    // The absolute height depends on the size alone, not on the font: 24 twips per point, which is
    // 1.2 times the size. 10 points are 240 twips, or 16 units at 96 dpi.
    if (ViewOptions.Contains(wpUseAbsoluteFontHeight))
      entry.Height = MulDiv((attr.Size ? attr.Size : DefaultFontSize) * 24, h.LayoutResY > 0 ? h.LayoutResY : 96, 1440);
    if (attr.Style.Contains(afsItalic))
      entry.Widths[39] = entry.Widths[39] * 5 / 4;
    entry.Widths[160] = entry.Widths[32];
  }
  entry.Widths[128] = entry.Widths['C'];
  // Capitals take their capital's room; small capitals that of the capital at the smaller size.
  const bool smallCaps = attr.Style.Contains(afsSmallCaps) && !attr.Style.Contains(afsCaps);
  if (attr.Style.Contains(afsCaps) || smallCaps) {
    const int charset = h.Font(attr.Font == 255 ? 0 : attr.Font).Charset;
    // The table is changed in place. That works because a capital is its own capital: its width
    // isn't replaced, so it doesn't matter whether the loop has passed it yet.
    for (int ch = 1; ch < 256; ++ch) {
      const uint8_t capital = WPCapitalOf(static_cast<uint8_t>(ch), charset);
      if (capital != ch)
        entry.Widths[static_cast<size_t>(ch)] =
            smallCaps ? entry.Widths[capital] * WPSmallCapsFifths / 5 : entry.Widths[capital];
    }
  }
  entry.Modified = false;
}

// Makes the font of `attr` current: finds or measures its cache entry, sets the canvas font and
// publishes height, base and space width. Code that reads CurrentFontHeight or CurrentMetrics
// depends on the latest call, so any call in between changes what it sees.
void TWPRTFTextPaint::SetGlobalVar(TAttr* attr)
{
  if (!FCanvas || !attr)
    return;
  TTextHeader& h = Header();
  const int size = attr->Size ? attr->Size : DefaultFontSize;
  const uint32_t style = attr->Style.ToBits() & WPMetricStyleMask;
  auto matches = [&](const TWPFontMetrics& e) {
    // An entry that an event handler changed doesn't match, so its scaled widths are not used or
    // scaled a second time. The resolution is part of the key because widths are in layout units.
    return !e.Modified && e.Font == attr->Font && e.Size == size && e.ResX == h.LayoutResX && e.Style == style;
  };
  ++FStamp;
  int found = -1;
  // Neighbouring text often has the same font, so the current entry is tried before the list is
  // searched.
  if (FCurrent >= 0 && matches(FMetrics[static_cast<size_t>(FCurrent)]))
    found = FCurrent;
  for (size_t i = 0; found < 0 && i < FMetrics.size(); ++i)
    if (matches(FMetrics[i]))
      found = static_cast<int>(i);
  TAttr measured = *attr;
  measured.Size = static_cast<uint8_t>(std::clamp(size, 0, 255));
  if (found < 0) {
    // Probe the charset of a font whose charset is still open.
    const int fontIndex = attr->Font == 255 ? 0 : attr->Font;
    if (h.Font(fontIndex).Charset < 0 && !h.Font(fontIndex).Name.empty()) {
      TFont probe;
      probe.SetName(h.Font(fontIndex).Name);
      probe.SetCharset(DEFAULT_CHARSET);
      probe.SetHeight(10);
      FCanvas->Font().Assign(&probe);
      // The charset the system really chose is stored in the header. The font is then no longer
      // open, and the probe isn't repeated for it if the result is 0 or more.
      h.SetFontCharset(fontIndex, FCanvas->GetTextMetrics().tmCharSet);
    }
    const size_t capacity = static_cast<size_t>(std::max(1, FontCacheCount()));
    // A full cache gives up the entry with the lowest stamp, the one used longest ago. The
    // reference is taken after the list has grown, since growing can move the entries.
    if (FMetrics.size() < capacity) {
      FMetrics.emplace_back();
      found = static_cast<int>(FMetrics.size() - 1);
    } else {
      found = 0;
      for (size_t i = 1; i < FMetrics.size(); ++i)
        if (FMetrics[i].Stamp < FMetrics[static_cast<size_t>(found)].Stamp)
          found = static_cast<int>(i);
    }
    TWPFontMetrics& e = FMetrics[static_cast<size_t>(found)];
    e = TWPFontMetrics();
    e.Font = attr->Font;
    e.Size = size;
    e.ResX = h.LayoutResX;
    e.Style = style;
    e.Charset = std::max(0, h.Font(fontIndex).Charset);
    MeasureEntry(e, measured);
  } else {
    // The canvas is set even for a cached entry, because colours are not part of the key and the
    // canvas may hold another font.
    SetCanvasAttr(measured, nullptr, 0, nullptr);
  }
  TWPFontMetrics& e = FMetrics[static_cast<size_t>(found)];
  e.Stamp = FStamp;
  FCurrent = found;
  if (OnMeasureChar) {
    // The handler has to clear `ignore` for its factors to count. A factor of 1.5 turns a width of
    // 10 into 15, and the entry is then marked so that later lookups measure afresh.
    bool ignore = true;
    double widthMul = 1, heightMul = 1;
    OnMeasureChar(Owner(), ignore, widthMul, heightMul, *attr);
    if (!ignore) {
      e.Height = static_cast<int>(std::lround(e.Height * heightMul));
      e.Base = static_cast<int>(std::lround(e.Base * heightMul));
      if (widthMul != 1)
        for (int& w : e.Widths)
          w = static_cast<int>(std::lround(w * widthMul));
      e.Modified = true;
    }
  }
  CurrentFontHeight = e.Height;
  CurrentFontBase = e.Base;
  CurrentSpaceWidth = e.Widths[32];
  // The record holds the widths at 0 to 255, the height at 257 and the base at 260, so it needs
  // room for at least 261 values.
  int32_t* record = FontCacheRecord();
  for (int i = 0; i < 256; ++i)
    record[i] = e.Widths[static_cast<size_t>(i)];
  record[257] = e.Height;
  record[260] = e.Base;
}

// Without an attribute the one at the cursor is used, or ActAttr if the cursor has none. The width
// is a plain sum over bytes. The call also leaves the measured font current, so a caller in the
// middle of a measuring loop must set its own again.
int TWPRTFTextPaint::TextWidth(const TAttr* attr, std::string_view text)
{
  TAttr a = attr ? *attr : (CPLine && CPLine->Attrs && CPPosition <= CPLine->Length ? CPLine->Attrs[CPPosition] : ActAttr);
  SetGlobalVar(&a);
  const TWPFontMetrics* m = CurrentMetrics();
  if (!m)
    return 0;
  int width = 0;
  for (char c : text)
    width += m->Widths[static_cast<unsigned char>(c)];
  return width;
}

// Sources are asked in order: test mode, the application's event, the rule that ANSI text has no
// lead bytes, and last the charset's code page. The answer is returned and also stored in `flag`.
bool TWPRTFTextPaint::DBCSIsDBCSLeadByte(bool& flag, unsigned char ch, const TAttr& attr, int charset)
{
  if (DBCSTestMode)
    flag = ch == 'a';
  else if (OnIsLeadByte)
    flag = OnIsLeadByte(ch, attr, charset);
  else if (DBCSMode.Contains(wpdb_OnlyNotANSIChar) && (charset == ANSI_CHARSET || charset == DEFAULT_CHARSET))
    flag = false;
  else
    flag = IsLeadByte(ch, CodePageOfCharset(charset));
  return flag;
}

int TWPRTFTextPaint::GetNumberExtra(TParagraph* par, TLine* line)
{
  if (!par || PaintMode.Contains(prIgnoreParagraphFormat) || !line || line != par->FirstLine)
    return 0;
  // Lines about to be broken again may start empty although the paragraph has characters (a cut
  // at its start): the paragraph's first character decides, as it will once the lines are broken.
  const TLine* chars = line;
  while (chars->Length == 0 && chars->Next)
    chars = chars->Next;
  // An empty paragraph gets room for its number only while the cursor is in its line.
  if (chars->Length == 0 && CPLine != line)
    return 0;
  if (par->Align == paralCenter || par->Align == paralRight)
    return 0;
  TWPRTFNumberingStyle* style = nullptr;
  const AnsiString text = GetNumberText(par, style);
  if (!style && text.empty())
    return 0;
  int room = style ? LayoutX(style->Indent) : 0;
  if (par->IndentFirst < 0)
    room = std::max(room, LayoutX(-par->IndentFirst));
  TAttr attr = chars->Attrs && chars->Length > 0 ? chars->Attrs[0] : par->EndAttr;
  if (style && !style->Font.empty())
    attr.Font = static_cast<uint8_t>(Header().AddFontName(style->Font.c_str()));
  if (style && style->Size > 0)
    attr.Size = static_cast<uint8_t>(std::clamp(style->Size, 1, 255));
  // The widest of three values wins: the style's indent, the hanging first-line indent and the
  // number's own text. With 20, 24 and 31 layout units the text starts at 31, so a long number
  // doesn't run into it.
  return std::max(room, TextWidth(&attr, text));
}

// ---------------------------------------------------------------------------------------------
// Measuring a paragraph.

// Whether the byte at i leads a two-byte character of the font `m` measures: its code page is a
// double-byte one, the byte is a lead byte there and the next byte is in the same font, size
// and style (so the pair is drawn together).
bool TWPRTFTextPaint::StartsDoubleBytePair(const TWPFontMetrics& m, const TLine* line, int i) const
{
  const int codePage = CodePageOfCharset(m.Charset);
  if (!IsDoubleByteCodePage(codePage) || !IsLeadByte(static_cast<unsigned char>(line->Chars[i]), codePage))
    return false;
  // The caller guarantees that i + 1 lies within the line. The size at i was already replaced if
  // it was 0, but the next one may still be 0, so the same default is applied before the two are
  // compared.
  const TAttr& a = line->Attrs[i];
  const TAttr& next = line->Attrs[i + 1];
  return !IsObjectChar(line->Chars[i + 1], next) && !next.Style.Intersects(HiddenStyles) && next.Font == a.Font &&
         (next.Size ? next.Size : std::clamp(DefaultFontSize, 1, 255)) == a.Size && (next.Style.ToBits() & WPMetricStyleMask) == (a.Style.ToBits() & WPMetricStyleMask);
}

// Collects the styles whose characters take no room. InitializePar tests this set for each
// character, so it must be up to date before measuring; Reformat and ReformatAll call this first.
// Deleted text stays hidden even when invisible text is shown.
void TWPRTFTextPaint::InitHiddenTextAttrStyle()
{
  HiddenStyles = WrtStyle{afsDelete};
  if (ViewOptions.Contains(wpShowInvisibleText))
    return;
  if (HideInsertpoints || InsertPointAttr().Hidden())
    HiddenStyles.Include(afsIsInsertpoint);
  if (HideAutomatic || AutomaticTextAttr().Hidden())
    HiddenStyles.Include(afsAutomatic);
  if (HyperlinkTextAttr().Hidden())
    HiddenStyles.Include(afsHyperLink);
  if (ProtectedTextAttr().Hidden())
    HiddenStyles.Include(afsProtected);
  if (BookmarkTextAttr().Hidden())
    HiddenStyles.Include(afsBookmark);
  if (HiddenTextAttr().Hidden() && !PaintMode.Contains(prShowHidden))
    HiddenStyles.Include(afsHidden);
}

// Measures the characters of a paragraph and gives its lines their height and base. Lines are not
// broken here; the paragraph is marked for that at the end. A null paragraph just makes the font
// of ActAttr current.
void TWPRTFTextPaint::InitializePar(TParagraph* par)
{
  if (!par) {
    SetGlobalVar(&ActAttr);
    return;
  }
  if (Measuring || UpdateLock || !FCanvas || WPParIsHidden(par) || PaintMode.Contains(prWait) || FastMode)
    return;
  // The guards of a pass are restored however it ends: an application's event (measuring, field
  // texts, spell check, hyphenation, vertical range) may throw, and a guard left set would stop all
  // later layout and typing.
  TRestoreOnExit<bool> measuring(Measuring, true);
  ++ParsMeasured;
  par->Prop.Exclude(paprHasBookmark);
  par->Prop.Exclude(paprHasFields);
  // Whether the text holds floating objects is looked up again at the next paint when this
  // paragraph's mark may change.
  const bool hadGraphics = par->Prop.Contains(paprHasGraphics);
  if (hadGraphics)
    FFloatingKnown.First = nullptr;
  par->Prop.Exclude(paprHasGraphics);
  // WalkBookmarks hands in the nesting, which saves the search backwards. Clearing
  // FBookmarkCarryPar tells it that measuring really took place, so this must stay behind the
  // guards above.
  int bookmarks = FBookmarkCarryPar == par ? FBookmarkCarry : BookmarkNestingBefore(par);
  FBookmarkCarryPar = nullptr;
  const bool noRTF = par->Prop.Contains(paprNoRTF);
  const TAttr* first = par->FirstLine && par->FirstLine->Attrs && par->FirstLine->Length > 0 ? &par->FirstLine->Attrs[0] : nullptr;
  bool trailFirst = false;
  for (TLine* line = par->FirstLine; line; line = line->Next) {
    int height = 0, base = 0;
    if (!line->Attrs) {
      SetGlobalVar(&ActAttr);
    } else {
      TAttr runKey;
      bool haveRun = false;
      // A character of a double-byte code page is two bytes: the lead byte takes the pair's
      // width and the trail byte none, as the pair is drawn as one glyph. (The editor's own
      // double-byte mode marks and measures pairs below instead.)
      const bool pairsByCharset = !DBCSMode.Contains(wpdb_Enabled);
      bool trailOfPair = false;
      for (int i = 0; i < line->Length; ++i) {
        TAttr& a = line->Attrs[i];
        // A paragraph without RTF takes the format of its first character throughout. The format
        // is written into the characters, so it remains after the mark is gone.
        if (noRTF && first && &a != first) {
          a.Font = first->Font;
          a.Size = first->Size;
          a.Style = first->Style;
          a.Color = first->Color;
          a.Background = first->Background;
        }
        if (a.Size == 0)
          a.Size = static_cast<uint8_t>(std::clamp(DefaultFontSize, 1, 255));
        // The cache is asked only where font, size or a style that affects widths changes. A
        // change of colour alone goes on with the same metrics.
        if (!haveRun || runKey.Font != a.Font || runKey.Size != a.Size ||
            (runKey.Style.ToBits() & WPMetricStyleMask) != (a.Style.ToBits() & WPMetricStyleMask)) {
          SetGlobalVar(&a);
          runKey = a;
          haveRun = true;
        }
        const TWPFontMetrics* m = CurrentMetrics();
        const unsigned char ch = static_cast<unsigned char>(line->Chars[i]);
        int w = m ? m->Widths[ch] : 0, h = CurrentFontHeight, b = CurrentFontBase;
        // The bookmark mark is set before the hidden test: hidden bookmarks measure by this walk's
        // nesting, not by the mark an earlier walk or an insertion left.
        const bool objectChar = IsObjectChar(line->Chars[i], a);
        TTextObj* ref = objectChar ? ObjReferenceList.GetItemReference(static_cast<int>(a.Reference)) : nullptr;
        if (TrackBookmark(ref, line->Chars[i], bookmarks, a))
          par->Prop.Include(paprHasBookmark);
        // An object learns where its character stands: a field's text and an object's background
        // depend on its paragraph and line.
        if (ref && ref->Typ == wpotChar && ref->Obj) {
          ref->Obj->BackgroundPar = par;
          ref->Obj->BackgroundLine = line;
          if (auto* field = dynamic_cast<TWPObjectField*>(ref->Obj)) {
            field->Par = par;
            field->Line = line;
            field->CharCounter = i;
          }
        }
        if (a.Style.Intersects(HiddenStyles)) {
          w = h = b = 0;
        } else if (objectChar) {
          // A character whose object is missing takes no width but keeps the font's height, so the
          // line doesn't collapse.
          if (!ref) {
            w = 0;
          } else if (ref->Typ == wpotPar || ref->Typ == wpotPage) {
            // These objects are not measured in the line: the character is just an anchor, one
            // unit wide. If anchors are shown it gets 10 by 16 pixels at 96 dpi, scaled to the
            // layout resolution.
            w = 1;
            if (ViewOptions.Contains(wpShowObjectAnchors)) {
              w = MulDiv(10, Header().LayoutResX > 0 ? Header().LayoutResX : 96, 96);
              h = MulDiv(16, Header().LayoutResY > 0 ? Header().LayoutResY : 96, 96);
            }
            par->Prop.Include(paprHasGraphics);
            if (!hadGraphics)
              FFloatingKnown.First = nullptr;
          } else if (ref->Typ == wpotCode) {
            const AnsiString text = GetObjectText(ref, par, line, i, line->Chars[i]);
            int textWidth = 0;
            if (m)
              for (char c : text)
                textWidth += m->Widths[static_cast<unsigned char>(c)];
            if (ref->CodeKind == wpcoReference) {
              w = std::max(1, textWidth);
            } else if (ref->CodeKind == wpcoBookMark) {
              // Code marks take their text plus 14 units when shown and no width otherwise. A
              // reference keeps at least one unit even when its text is empty.
              w = ViewOptions.Contains(wpShowBookmarkCodes) ? textWidth + 14 : 0;
            } else {
              w = ViewOptions.Contains(wpShowEmbeddedCodes) ? textWidth + 14 : 0;
            }
          } else if (auto* field = dynamic_cast<TWPObjectField*>(ref->Obj)) {
            // A field measures its text in the character's font unless it reports its own size.
            AnsiString fieldText;
            // The text is fetched before the field is asked for its size. A negative width or
            // height means the field has none of its own, and the font's values are used for that
            // direction.
            field->GetFieldText(true, fieldText);
            const int width = field->ContentsWidth();
            if (width >= 0) {
              w = LayoutX(width);
            } else {
              w = 0;
              if (m)
                for (char c : fieldText)
                  w += m->Widths[static_cast<unsigned char>(c)];
            }
            const int fieldHeight = field->ContentsHeight();
            if (fieldHeight >= 0)
              h = b = LayoutY(fieldHeight);
            par->Prop.Include(paprHasFields);
          } else if (auto* object = dynamic_cast<TWPObject*>(ref->Obj)) {
            w = object->UsePageWidth ? (VisibleWidth > 0 ? ScreenToTwip(VisibleWidth) : TextWidthLayout)
                                     : LayoutX(object->GetWidthTW());
            // Height and base are equal, so the object stands on the baseline with nothing below
            // it.
            h = b = LayoutY(object->GetHeightTW());
          } else {
            // Sized by its reference entry, twips.
            w = LayoutX(ref->Width);
            h = b = LayoutY(ref->Height);
          }
        } else if (m && a.Style.Contains(afsIsInsertpoint) && (ch == WPEditFieldStart || ch == WPEditFieldEnd)) {
          const AnsiString& alias = ch == WPEditFieldStart ? WPEditFieldStartAlias : WPEditFieldEndAlias;
          if (!alias.empty())
            w = m->Widths[static_cast<unsigned char>(alias[0])];
        }
        const bool plainChar = !objectChar && !a.Style.Intersects(HiddenStyles);
        if (trailOfPair) {
          trailOfPair = false;
          if (plainChar)
            w = 0;
        } else if (pairsByCharset && plainChar && m && i + 1 < line->Length && StartsDoubleBytePair(*m, line, i)) {
          // A pair is measured as one glyph on the canvas, since the byte table has no width for
          // it, so its font must be selected first. If the glyph is 16 wide, the lead byte stores
          // 16 and the trail byte 0, and the sum is right.
          SetCanvasAttr(a, nullptr, 0, nullptr);
          TCanvas& measure = ReferenceCanvas ? *ReferenceCanvas : *FCanvas;
          w = measure.TextWidth(std::string_view(line->Chars + i, 2));
          trailOfPair = true;
        }
        // The stored values have 16 bits. Larger ones are held at the limit, where a plain cast
        // would wrap round and make a huge object look small.
        a.Width = WPSaturate16(w);
        a.Height = WPSaturate16(h);
        a.Base = WPSaturate16(b);
        height = std::max(height, h);
        base = std::max(base, b);
      }
      if (DBCSMode.Contains(wpdb_Enabled)) {
        // Marks from an earlier pass are removed first, as an edit may have shifted which bytes
        // form pairs.
        for (int i = 0; i < line->Length; ++i) {
          line->Attrs[i].Style.Exclude(afsDBCSOne);
          line->Attrs[i].Style.Exclude(afsDBCSTwo);
        }
        int i = 0;
        // The trail byte of a pair whose lead byte ended the line before.
        if (trailFirst && line->Length > 0) {
          line->Attrs[0].Style.Include(afsDBCSTwo);
          if (DBCSMode.Contains(wpdb_CalcCharWidth) && FCanvas)
            line->Attrs[0].Width = 1;
          trailFirst = false;
          i = 1;
        }
        for (; i < line->Length; ++i) {
          TAttr& a = line->Attrs[i];
          const int charset = Header().Font(a.Font == 255 ? 0 : a.Font).Charset;
          bool lead = false;
          if (!DBCSIsDBCSLeadByte(lead, static_cast<unsigned char>(line->Chars[i]), a, std::max(0, charset)) || !lead)
            continue;
          // Storage lines may end between the two bytes of a pair (text set or read in chunks, a
          // long input split while it runs): the trail byte is then the next line's first one.
          const TLine* trailLine = line;
          int trail = i + 1;
          if (trail >= line->Length) {
            trailLine = line->Next;
            while (trailLine && trailLine->Length == 0)
              trailLine = trailLine->Next;
            trail = 0;
            // A lead byte at the end of the paragraph has no partner and stays unmarked.
            if (!trailLine || !trailLine->Attrs)
              break;
          }
          a.Style.Include(afsDBCSOne);
          if (DBCSMode.Contains(wpdb_CalcCharWidth) && FCanvas) {
            SetCanvasAttr(a, par, i, line);
            const char pair[2] = {line->Chars[i], trailLine->Chars[trail]};
            a.Width = WPSaturate16(FCanvas->TextWidth(std::string_view(pair, 2)));
          }
          if (trailLine != line) {
            trailFirst = true;
            break;
          }
          line->Attrs[trail].Style.Include(afsDBCSTwo);
          if (DBCSMode.Contains(wpdb_CalcCharWidth) && FCanvas)
            line->Attrs[trail].Width = 1;
          // The trail byte is stepped over. Its value can also lie in the lead range and would
          // then start a false pair.
          ++i;
        }
      }
    }
    // A line is at least as high as the current font, so one with hidden text alone keeps a
    // height. A paragraph's single empty line with attributes is left out and goes into LineHeight
    // with 0.
    if (line->Length > 0 || line != par->FirstLine || line->Next || !line->Attrs) {
      height = std::max(height, CurrentFontHeight);
      base = std::max(base, CurrentFontBase);
    }
    line->Height = WPSaturate16(height);
    line->Base = WPSaturate16(base);
    LineHeight(par, line);
  }
  par->Prop.Include(paprMustReformat);
  FBookmarkCarry = bookmarks;
}

// Moves `open` from the start of the paragraph to its end, measuring on the way if asked.
// InitializePar clears FBookmarkCarryPar once it accepts the paragraph; if it is still set, a
// guard refused and the nesting is counted without measuring.
void TWPRTFTextPaint::WalkBookmarks(TParagraph* par, int& open, bool measure)
{
  if (measure) {
    FBookmarkCarryPar = par;
    FBookmarkCarry = open;
    InitializePar(par);
    if (FBookmarkCarryPar != par) {
      open = FBookmarkCarry;
      return;
    }
    FBookmarkCarryPar = nullptr;  // not measured
  }
  open = BookmarkNestingAfter(par, open);
}

// The nesting at the paragraph's end, given the nesting at its start. Without an open bookmark and
// without a start code in it nothing needs counting.
int TWPRTFTextPaint::BookmarkNestingAfter(TParagraph* par, int open)
{
  if (open == 0 && !par->Prop.Contains(paprHasBookmark))
    return 0;
  for (const TLine* line = par->FirstLine; line; line = line->Next) {
    if (!line->Attrs)
      continue;
    for (int i = 0; i < line->Length; ++i) {
      if (!IsObjectChar(line->Chars[i], line->Attrs[i]) || line->Chars[i] == 1)
        continue;
      const TTextObj* ref = ObjReferenceList.GetItemReference(static_cast<int>(line->Attrs[i].Reference));
      // A start followed by a second start and one end gives 1, 2, 1, so the next paragraph begins
      // inside a bookmark.
      if (ref && ref->Typ == wpotCode && ref->CodeKind == wpcoBookMark)
        open = line->Chars[i] == 2 ? open + 1 : std::max(0, open - 1);
    }
  }
  return open;
}

// The nesting carried into a paragraph: back to the last paragraph that surely ends outside every
// bookmark (no start code, its last character not marked), then counted forward.
int TWPRTFTextPaint::BookmarkNestingBefore(TParagraph* par)
{
  auto mayEndInside = [](const TParagraph* p) {
    if (p->Prop.Contains(paprHasBookmark))
      return true;
    const TLine* last = nullptr;
    for (const TLine* l = p->FirstLine; l; l = l->Next)
      if (l->Length > 0)
        last = l;
    return !last || (last->Attrs && last->Attrs[last->Length - 1].Style.Contains(afsBookmark));
  };
  TParagraph* from = par;
  // Empty paragraphs can't prove anything and are passed over. The search ends at the first
  // paragraph of the text at the latest, where the nesting is 0.
  while (from->Prev && mayEndInside(from->Prev))
    from = from->Prev;
  int open = 0;
  for (TParagraph* p = from; p != par; p = p->Next)
    open = BookmarkNestingAfter(p, open);
  return open;
}

void TWPRTFTextPaint::ReInitializePar(TParagraph* par, TLine* line)
{
  if (!par)
    return;
  // Fields may show page-dependent text: they are measured again before the lines are painted.
  if (par->Prop.Contains(paprHasFields))
    InitializePar(par);
  recalculate_par(par);
}

// Renews the bookmark marks without measuring and without touching the paragraph flags. The
// nesting goes in and comes out, so a later call can continue with it.
int TWPRTFTextPaint::ReapplyBookAttr(TParagraph* first, int open)
{
  for (TParagraph* par = first; par; par = par->Next) {
    for (TLine* line = par->FirstLine; line; line = line->Next) {
      if (!line->Attrs)
        continue;
      for (int i = 0; i < line->Length; ++i) {
        TAttr& a = line->Attrs[i];
        const TTextObj* ref = IsObjectChar(line->Chars[i], a)
                                  ? ObjReferenceList.GetItemReference(static_cast<int>(a.Reference))
                                  : nullptr;
        TrackBookmark(ref, line->Chars[i], open, a);
      }
    }
  }
  return open;
}

void TWPRTFTextPaint::UpdateParRects(TParagraph* par)
{
  if (!par)
    return;
  for (TParObject* o = par->Objects; o; o = o->Next) {
    if (auto* rect = dynamic_cast<TParRectObject*>(o)) {
      rect->Left = ParBorderLeft(par, false);
      rect->Right = ParBorderRight(par, false);
    }
  }
}

void TWPRTFTextPaint::UpdateAllParRects()
{
  for (TParagraph* par = FirstPar(); par; par = par->Next)
    if (par->Objects)
      UpdateParRects(par);
}

void TWPRTFTextPaint::GetParText(TParagraph* par, AnsiString& text)
{
  text.clear();
  if (!par)
    return;
  TWPRTFNumberingStyle* style = nullptr;
  text = GetNumberText(par, style);
  for (const TLine* line = par->FirstLine; line; line = line->Next)
    for (int i = 0; i < line->Length; ++i)
      if (static_cast<unsigned char>(line->Chars[i]) >= 32)
        text += line->Chars[i];
}

void TWPRTFTextPaint::GetParDescription(TParagraph* par, AnsiString& text)
{
  int index = 0;
  // Counts from 0. For a null paragraph, or one that isn't in this text, the result is the number
  // of paragraphs.
  for (TParagraph* p = FirstPar(); p && p != par; p = p->Next)
    ++index;
  text = IntToStr(index);
}

// ---------------------------------------------------------------------------------------------
// Reformatting.

TDoRefresh TWPRTFTextPaint::ReformatPar(TParagraph* par)
{
  TDoRefresh refresh = refreshNone;
  reformat_par(par, true, refresh);
  return refresh;
}

// Breaks the marked paragraphs again, then places lines and pages once. With `remeasure` those
// paragraphs are measured first. A call made while one is running returns at once, so event
// handlers can't nest it.
void TWPRTFTextPaint::Reformat(bool remeasure)
{
  if (ReformatRunning || PaintMode.Contains(prWait) || UpdateLock || FastMode)
    return;
  TRestoreOnExit<bool> running(ReformatRunning, true);
  InitHiddenTextAttrStyle();
  // The gauge counts the paragraphs only when someone shows it.
  int count = 0;
  // This first count stops at 101, enough to decide whether a gauge is worth showing. The full
  // count runs only for longer texts.
  if (ShowProgress && OnSetGaugeValue)
    for (TParagraph* p = FirstPar(); p && count <= 100; p = p->Next)
      ++count;
  const bool gauge = count > 100;
  if (gauge) {
    count = 0;
    for (TParagraph* p = FirstPar(); p; p = p->Next)
      ++count;
  }
  bool numbered = false;
  if (gauge)
    WPGaugeIn(count);
  const bool savedSuppress = SuppressVertical;
  // Vertical layout is held back during the walk, since it would otherwise run per paragraph. The
  // caller's own value is kept apart because it is put back for a moment at several places below.
  TRestoreOnExit<bool> suppress(SuppressVertical, true);
  const int visibleTop = TopOffset;
  // The partial walk stops a third of a screen below the visible area.
  const int walkEnd = VisibleHeightLayout > 0 ? TopOffset + VisibleHeightLayout + VisibleHeightLayout / 3 : INT_MAX;
  bool secondPass = false;
  bool anyGraphics = false;
  TParagraph* firstBroken = nullptr;
  TParagraph* lastBroken = nullptr;
  // Lines are broken without the room of floating pictures first; a paragraph that a picture
  // narrowed is broken again so, and the pass beside the pictures follows once the lines are placed.
  TRestoreOnExit<bool> pictureRoom(PictureRoomOff, true);
  while (true) {
    // Vertical positions follow the walk in the partial and fit-to-window modes.
    const bool trackY = PartialMode || FitToWindowHorz;
    int y = 0;
    int bookmarks = 0;
    for (TParagraph* par = FirstPar(); par; par = par->Next) {
      int height = 0;
      if (PartialMode)
        for (const TLine* l = par->FirstLine; l; l = l->Next)
          height += l->Height;
      const bool reached = PartialMode && y + height >= visibleTop;
      // Besides marked paragraphs, this takes those a picture narrowed, those at or below the
      // visible top in the partial mode, and the whole text in the second pass.
      if (par->Prop.Contains(paprMustReformat) || secondPass || reached || FNarrowed.count(par)) {
        WalkBookmarks(par, bookmarks, remeasure);
        if (trackY && par->FirstLine)
          par->FirstLine->Top = y;
        TDoRefresh refresh = refreshNone;
        reformat_par(par, true, refresh);
        if (!firstBroken)
          firstBroken = par;
        lastBroken = par;
      } else {
        // Skipped paragraphs still have to be counted, or a bookmark that opens in one of them
        // would be missed further down.
        WalkBookmarks(par, bookmarks, false);
        if (trackY)
          for (TLine* l = par->FirstLine; l; l = l->Next) {
            l->Top = l == par->FirstLine ? y : l->Prev->Top + l->Prev->Height;
            LineHeight(par, l);
          }
      }
      anyGraphics = anyGraphics || par->Prop.Contains(paprHasGraphics);
      // A left paragraph adds no height, so the next one starts at the same vertical position.
      if (trackY && !par->Prop.Contains(paprIsLeftPar))
        for (const TLine* l = par->FirstLine; l; l = l->Next)
          y += l->Height;
      numbered = numbered || par->NumberStyle != 0;
      if (!SpellAsYouTypeOff && OnSpellCheckWord)
        new_spellcheck_par(par, true);
      if (gauge)
        WPGaugeInc(1);
      if (PartialMode && y > walkEnd)
        break;
    }
    if (FitToWindowHorz && OnVertRange && !secondPass) {
      SuppressVertical = savedSuppress;
      // The handler may ask for one more pass, for instance after it changed the available width.
      // The test of `secondPass` above limits this to a single repeat.
      secondPass = OnVertRange(Owner(), TextHeightScreen);
      SuppressVertical = true;
      if (secondPass)
        continue;
    }
    break;
  }
  PictureRoomOff = false;
  if (anyGraphics) {
    SuppressVertical = savedSuppress;
    // Finding nearby pictures needs placed lines, so the base class places them here with the
    // caller's setting. Its version is called directly because the full one would also notify the
    // scroll ranges too early.
    TWPRTFTextIo::Set_TopOffset(nullptr);
    SuppressVertical = true;
    BreakBesidePictures(true);
  }
  SuppressVertical = savedSuppress;
  if (gauge)
    WPGaugeOut();
  // Cleared by hand before the final placing and the events, so that a handler may start a new
  // reformat.
  ReformatRunning = false;
  FNumberedSeen = numbered;
  // Pagination can be limited to the stretch that was broken. After a second pass or beside
  // pictures other paragraphs may have changed too, so the whole text is paginated.
  if (!secondPass && !anyGraphics && firstBroken) {
    PaginateFrom = firstBroken;
    PaginateTo = lastBroken;
  }
  Set_TopOffset(nullptr);
  PaginateFrom = PaginateTo = nullptr;
  if (!ScreenUpdatesOff) {
    ShowCursor();
    if (OnCursorMoved)
      OnCursorMoved(Owner());
    UpdateGUI(3);
    Repaint();
  }
}

// Breaks again, with the room of floating pictures, every paragraph that has one within reach
// above it, at the places the lines now have.
void TWPRTFTextPaint::BreakBesidePictures(bool computeRefresh)
{
  // Only breaks lines. The new heights move what follows, so both callers place the text once more
  // afterwards.
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    if (!PicturesNearby(par))
      continue;
    TDoRefresh refresh = refreshNone;
    reformat_par(par, computeRefresh, refresh);
  }
}

// Measures and breaks the whole text, for changes such as a new resolution that make the stored
// widths useless. Special texts are laid out before the body's own guards are tested.
void TWPRTFTextPaint::ReformatAll()
{
  if (UpdateLock)
    return;
  EndLineBlocks();
  // All paragraphs start again without room for pictures, so the record of narrowed ones no longer
  // applies.
  FNarrowed.clear();
  InitHiddenTextAttrStyle();
  if (!KeepObjectUsedFlags)
    ObjReferenceList.ClearUsedFlags();
  ReformatSpecial();
  if (PaintMode.Contains(prWait) || FastMode || SuppressVertical || InFullReformat || !FCanvas)
    return;
  // This flag keeps SetXYPixelsPerInch, ReformatText and SetStringAt from starting work of their
  // own while the walk runs.
  TRestoreOnExit<bool> full(InFullReformat, true);
  SetGlobalVar(&ActAttr);
  Header().ReCalculateTabs();
  const bool savedSuppress = SuppressVertical;
  TRestoreOnExit<bool> suppress(SuppressVertical, true);
  int bookmarks = 0;
  // Vertical positions follow the walk in the partial mode. The lines are broken without the room
  // of floating pictures first, then placed, then broken beside the pictures.
  int y = 0;
  const int walkEnd = VisibleHeightLayout > 0 ? TopOffset + 4 * VisibleHeightLayout : INT_MAX;
  bool anyGraphics = false;
  TRestoreOnExit<bool> pictureRoom(PictureRoomOff, true);
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    par->Prop.Include(paprMustReformat);
    WalkBookmarks(par, bookmarks, true);
    if (PartialMode && par->FirstLine)
      par->FirstLine->Top = y;
    TDoRefresh refresh = refreshNone;
    reformat_par(par, false, refresh);
    anyGraphics = anyGraphics || par->Prop.Contains(paprHasGraphics);
    if (!par->Prop.Contains(paprIsLeftPar))
      for (const TLine* l = par->FirstLine; l; l = l->Next)
        y += l->Height;
    // In the partial mode four screens of text are enough.
    if (PartialMode && y > walkEnd)
      break;
  }
  PictureRoomOff = false;
  if (anyGraphics) {
    SuppressVertical = savedSuppress;
    TWPRTFTextIo::Set_TopOffset(nullptr);
    SuppressVertical = true;
    BreakBesidePictures(false);
  }
  SuppressVertical = savedSuppress;
  InFullReformat = false;
  Set_TopOffset(nullptr);
  if (OnCursorMoved)
    OnCursorMoved(Owner());
  UpdateGUI(1);
}

// The usual entry after an edit: page width, tabs, special texts, line breaking and then
// numbering. It repaints at the end. Without a cursor paragraph the cursor goes to the start of
// the text.
void TWPRTFTextPaint::ReformatText(bool remeasure)
{
  ++TextChangeStamp;
  if (!CPPar) {
    CPPar = FirstPar();
    CPLine = CPPar ? CPPar->FirstLine : nullptr;
    CPPosition = 0;
    remeasure = false;
  }
  if (!FCanvas || PaintMode.Contains(prWait) || UpdateLock || FastMode)
    return;
  SetGlobalVar(&ActAttr);
  if (!InFullReformat) {
    UpdatePageInfo(false);
    Header().SortTabs();
    ReformatSpecial();
    // Reformat sets this to what it found, but may return early without doing so. Starting with
    // true makes sure the numbers are counted in that case.
    FNumberedSeen = true;
    Reformat(remeasure);
    // Without numbered paragraphs there is nothing to count again.
    if (FNumberedSeen || OnRenumber)
      RenumberText();
  }
  if (EditBoxActive) {
    SizeCheckPending = true;
    TestNowTextSize();
  }
  if (OnVertRange)
    OnVertRange(Owner(), TextHeightScreen);
  Repaint();
}

void TWPRTFTextPaint::ReformatVisible()
{
  // Vertical positions are layout units from the text start, as is the top offset.
  const int top = TopOffset, bottom = TopOffset + VisibleHeightLayout;
  for (TParagraph* par = FirstPar(); par; par = par->Next) {
    for (const TLine* l = par->FirstLine; l; l = l->Next) {
      // A line that is partly visible counts too: with a top of 1000, a line at 990 with height 20
      // ends at 1010 and is included. One such line is enough, since the mark is for the
      // paragraph.
      if (l->Top + l->Height >= top && l->Top <= bottom) {
        par->Prop.Include(paprMustReformat);
        break;
      }
    }
  }
  ReformatText(true);
}

// Measures and breaks a whole text from `first` on, whatever its marks, and answers its height, or
// 0 for null. It serves the body as well as header and footer texts.
int TWPRTFTextPaint::ReformatAllPar(TParagraph* first)
{
  if (!first)
    return 0;
  // A header or footer text laid out again (as printing does for every page) leaves the body's
  // paint hints valid; measuring still forgets them when one of its own paragraphs changes its mark.
  const bool special = first != FirstPar();
  const TPaintHintMark hints = PaintHintMark();
  int bookmarks = BookmarkNestingBefore(first);
  for (TParagraph* par = first; par; par = par->Next) {
    WalkBookmarks(par, bookmarks, true);
    TDoRefresh refresh = refreshNone;
    reformat_par(par, false, refresh);
  }
  const int height = TWPRTFTextIo::Set_TopOffset(special ? first : nullptr);
  if (special)
    KeepPaintHints(hints, nullptr, false);
  return height;
}

void TWPRTFTextPaint::ReformatSpecial()
{
  for (int i = 0; i < SpecialTextCount(); ++i) {
    TWPSpecialTextProperty* item = GetSpecialText(i);
    // An entry that shares the body's first paragraph is the body itself and is laid out
    // elsewhere.
    if (!item || !item->FirstPar() || item->FirstPar() == FirstPar())
      continue;
    TRestoreOnExit<bool> suppress(SuppressVertical, false);
    ReformatAllPar(item->FirstPar());
  }
}

// Places the lines and pages, stores the text height and reports the scroll ranges. The 0 returned
// while layout is held back is not a height; the stored heights keep their last values then.
int TWPRTFTextPaint::Set_TopOffset(TParagraph* first)
{
  if (UpdateLock || SuppressVertical || PaintMode.Contains(prWait) || FastMode) {
    // The text may have changed all the same: what counts its positions counts again.
    ++TextChangeStamp;
    return 0;
  }
  // After a change from `first` on (to PaginateTo when set) the pages are laid out from there,
  // up to where the rest only moves.
  // Laying out pages changes no paragraph's marks: what the painter knew of them stays known.
  const TPaintHintMark hints = PaintHintMark();
  int height;
  if (first && first != FirstPar()) {
    TParagraph* const from = PaginateFrom;
    TParagraph* const to = PaginateTo;
    PaginateFrom = first;
    // An end set by the caller is kept; otherwise the change is taken to cover `first` alone. Both
    // limits are restored afterwards so that they don't narrow a later layout.
    PaginateTo = to ? to : first;
    height = TWPRTFTextIo::Set_TopOffset(nullptr);
    PaginateFrom = from;
    PaginateTo = to;
  } else {
    height = TWPRTFTextIo::Set_TopOffset(first);
  }
  KeepPaintHints(hints, nullptr, false);
  TextHeightLayout = height;
  TextHeightScreen = Rm1440 ? TwipToScreen(height) : height;
  if (!PaintMode.Contains(prNoScrolling))
    NotifyRanges(true, true);
  return height;
}

void TWPRTFTextPaint::SetTopOffset()
{
  UpdateResolution();
  Header().UpdatePageInfo();
  TRestoreOnExit<bool> suppress(SuppressVertical, false);
  for (int i = 0; i < SpecialTextCount(); ++i)
    if (TWPSpecialTextProperty* item = GetSpecialText(i); item && item->FirstPar() && item->FirstPar() != FirstPar())
      TWPRTFTextIo::Set_TopOffset(item->FirstPar());
  Set_TopOffset(nullptr);
}

void TWPRTFTextPaint::SetStringAt(TParagraph* par, TLine* line, int pos, int count, const AnsiString& text)
{
  if (InFullReformat)
    return;
  if (line && par) {
    // Position and count are forced into the line: position 12 in a line of 10 characters becomes
    // 10, and the count is then 0, so the text is appended.
    pos = std::clamp(pos, 0, static_cast<int>(line->Length));
    count = std::clamp(count, 0, line->Length - pos);
  }
  // One storage line takes at most 16 bits of characters, and the line grows in place: a result
  // longer than that keeps the characters before and after the replaced ones in their lines and
  // puts the text in lines of its own between them, as a paragraph's long text is kept.
  if (line && par && static_cast<int64_t>(line->Length) - count + static_cast<int64_t>(text.size()) > WPMaxLineChars - 8) {
    const TAttr attr = line->Attrs ? line->Attrs[pos] : ActAttr;
    // The order matters: the attribute is copied first, then the rest behind the replaced part
    // moves to its own line. Removing the old characters leaves the front part, and the new text
    // goes in between.
    SplitLineAt(line, pos + count);
    TWPRTFTextIo::SetStringAt(par, line, pos, count, AnsiString());
    AppendTextLines(line, text, attr);
    par->Prop.Include(paprMustReformat);
  } else {
    TWPRTFTextIo::SetStringAt(par, line, pos, count, text);
  }
  InitializePar(par);
  // With vertical layout held back the paragraph is measured but not broken, and whoever holds it
  // back has to reformat later.
  if (!SuppressVertical && par) {
    TDoRefresh refresh = refreshNone;
    reformat_par(par, true, refresh);
    Set_TopOffset(nullptr);
  }
}

void TWPRTFTextPaint::LoadCallback(TObject* sender)
{
  const bool locked = UpdateLock;
  // ReformatText and Set_TopOffset do nothing while the lock is set, so it is lifted for the
  // layout of the loaded text and then put back as it was.
  UpdateLock = false;
  for (TParagraph* p = FirstPar(); p; p = p->Next)
    p->Prop.Include(paprMustReformat);
  ReformatText(true);
  Set_TopOffset(nullptr);
  Repaint();
  UpdateLock = locked;
}

}  // namespace ampwise
