// TCanvas's state, mapping and text measuring. Nothing here touches a paint device's painter or a
// picture: that part (Canvas.cpp) links the GUI library, and a program that only measures text
// (the report writer, the PDF exporter) must link without it. A canvas reaches the painting part
// through FPaintOps, which the painting part sets when it takes a device or starts to paint.
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Graphic.h"

namespace ampwise {

namespace {

// Halves round towards positive infinity: 2.5 gives 3 and -2.5 gives -2. The result stays within
// ±1e9, which leaves LPtoDP and DPtoLP room in an int to add an origin afterwards.
int RoundToInt(double v)
{
  // Casting NaN or an infinity to int is undefined, and std::clamp would pass NaN through, so this
  // test has to come first.
  if (!std::isfinite(v))
    return 0;
  return static_cast<int>(std::clamp(std::floor(v + 0.5), -1e9, 1e9));
}

// GetTextMetrics uses this for faces that are not symbol faces. A code page outside the list, 1252
// among them, reports ANSI_CHARSET.
int CharsetOfCodePage(int codePage)
{
  switch (codePage) {
  case SymbolCodePage: return SYMBOL_CHARSET;
  case 932: return SHIFTJIS_CHARSET;
  case 949: return HANGEUL_CHARSET;
  case 936: return GB2312_CHARSET;
  case 950: return CHINESEBIG5_CHARSET;
  case 1253: return GREEK_CHARSET;
  case 1254: return TURKISH_CHARSET;
  case 1258: return VIETNAMESE_CHARSET;
  case 1255: return HEBREW_CHARSET;
  case 1256: return ARABIC_CHARSET;
  case 1257: return BALTIC_CHARSET;
  case 1251: return RUSSIAN_CHARSET;
  case 874: return THAI_CHARSET;
  case 1250: return EASTEUROPE_CHARSET;
  default: return ANSI_CHARSET;
  }
}

}  // namespace

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>())
{
  // These handlers keep the cached font and the text and background colours in step with the two
  // objects. Assigning another OnChange to the canvas's font or brush cuts that link.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FBrush->OnChange = [this](TObject*) { BrushChanged(); };
  // No handler has fired yet, so both run once by hand to derive the colours and background mode
  // from the default font and brush.
  FontChanged();
  BrushChanged();
}

TCanvas::~TCanvas()
{
  if (FPaint) {
    // The painter must end before the state holding it is destroyed.
    FPaintOps->End(*FPaint);
    FPaintOps->Destroy(FPaint);
  }
}

// A function-local static is constructed on first use, so a static initialiser in another source
// file can install the table whatever the initialisation order.
std::atomic<const TCanvas::TPaintOps*>& TCanvas::InstalledPaintOps()
{
  static std::atomic<const TPaintOps*> ops{nullptr};
  return ops;
}

void TCanvas::SetDevice(QPaintDevice* device)
{
  // This must run while FDevice still names the old device, because the painter may be active on
  // it.
  Release();
  if (device && !FPaintOps) {
    FPaintOps = InstalledPaintOps().load();
    // Throwing before the assignment leaves FDevice as it was. Image and GetDeviceCaps call
    // through FPaintOps whenever FDevice is set, without testing the table.
    if (!FPaintOps)
      throw EInvalidGraphic("This program cannot paint: it is built without the painting part.");
  }
  FDevice = device;
}

QImage* TCanvas::Image() const
{
  return FDevice ? FPaintOps->Image(FDevice) : nullptr;
}

void TCanvas::Release()
{
  if (FPaint)
    FPaintOps->End(*FPaint);
}

int TCanvas::GetDeviceCaps(int index) const
{
  switch (index) {
  case LOGPIXELSX:
  case LOGPIXELSY:
    // An explicit resolution wins over the device's own: after SetPixelsPerInch(600) both indexes
    // answer 600 with or without a device.
    return FPixelsPerInch > 0 ? FPixelsPerInch : FDevice ? FPaintOps->DeviceCaps(FDevice, index) : 96;
  case HORZRES:
  case VERTRES: return FDevice ? FPaintOps->DeviceCaps(FDevice, index) : 0;
  case BITSPIXEL: return FDevice ? FPaintOps->DeviceCaps(FDevice, index) : 32;
  case PLANES: return 1;
  case TECHNOLOGY:
    if (Technology != 0)
      return Technology;
    return FDevice ? FPaintOps->DeviceCaps(FDevice, index) : DT_RASDISPLAY;
  // GDI reports -1 here for devices with more than 8 bits per pixel.
  case NUMCOLORS: return -1;
  default: return 0;
  }
}

void TCanvas::Changing()
{
  if (OnChanging)
    OnChanging(this);
}

void TCanvas::Changed()
{
  if (OnChange)
    OnChange(this);
}

// Drops the cached font so that the next SizedFont call fetches a new one. A colour set with
// SetTextColor is lost here, so it has to be set after the font changes.
void TCanvas::FontChanged()
{
  FSized.reset();
  FTextColor = ColorToRGB(FFont->Color());
}

void TCanvas::BrushChanged()
{
  int32_t rgb = ColorToRGB(FBrush->Color());
  if (FBrush->Style() == bsSolid) {
    FBkColor = rgb;
    FBkMode = OPAQUE;
  } else {
    // A brush that is not solid gets the complement of its colour as background: 0x0000FF gives
    // 0xFFFF00. Earlier SetBkMode and SetBkColor values are overwritten in both branches.
    FBkColor = ~rgb & 0xFFFFFF;
    FBkMode = TRANSPARENT;
  }
}

int TCanvas::SetBkMode(int mode)
{
  int old = FBkMode;
  // An unknown mode is ignored, and the caller still gets the current one back.
  if (mode == TRANSPARENT || mode == OPAQUE)
    FBkMode = mode;
  return old;
}

int32_t TCanvas::SetBkColor(TColor color)
{
  int32_t old = FBkColor;
  FBkColor = ColorToRGB(color) & 0xFFFFFF;
  return old;
}

int32_t TCanvas::SetTextColor(TColor color)
{
  int32_t old = FTextColor;
  FTextColor = ColorToRGB(color) & 0xFFFFFF;
  return old;
}

unsigned TCanvas::SetTextAlign(unsigned align)
{
  unsigned old = FTextAlign;
  FTextAlign = align;
  return old;
}

int TCanvas::SetPolyFillMode(int mode)
{
  int old = FPolyFillMode;
  if (mode == ALTERNATE || mode == WINDING)
    FPolyFillMode = mode;
  return old;
}

int TCanvas::SetMapMode(int mode)
{
  int old = FMapMode;
  if (mode == MM_TEXT || mode == MM_ANISOTROPIC) {
    FMapMode = mode;
    FSized.reset();
  }
  return old;
}

void TCanvas::SetWindowOrg(int x, int y)
{
  FWinOrgX = x;
  FWinOrgY = y;
}

void TCanvas::SetWindowExt(int cx, int cy)
{
  // The window extent is a divisor in ScaleX and ScaleY, and a zero viewport extent would make
  // DPtoLP divide by a zero scale. If either value is zero, both are rejected and the old pair
  // stays.
  if (cx != 0 && cy != 0) {
    FWinExtX = cx;
    FWinExtY = cy;
  }
}

void TCanvas::SetViewportOrg(int x, int y)
{
  FVpOrgX = x;
  FVpOrgY = y;
}

void TCanvas::SetViewportExt(int cx, int cy)
{
  if (cx != 0 && cy != 0) {
    FVpExtX = cx;
    FVpExtY = cy;
  }
}

double TCanvas::ScaleX() const
{
  // MM_TEXT ignores the stored extents without clearing them, while the origins still apply in
  // LPtoDP and DPtoLP. Extents of opposite sign give a negative scale, which mirrors the axis.
  return FMapMode == MM_TEXT ? 1.0 : static_cast<double>(FVpExtX) / FWinExtX;
}

double TCanvas::ScaleY() const
{
  return FMapMode == MM_TEXT ? 1.0 : static_cast<double>(FVpExtY) / FWinExtY;
}

TPoint TCanvas::LPtoDP(TPoint p) const
{
  // With window origin 100 and extent 1000, viewport origin 10 and extent 500, x = 300 becomes 200
  // * 0.5 + 10 = 110.
  return {RoundToInt((p.X - FWinOrgX) * ScaleX()) + FVpOrgX, RoundToInt((p.Y - FWinOrgY) * ScaleY()) + FVpOrgY};
}

TPoint TCanvas::DPtoLP(TPoint p) const
{
  // Rounding makes the round trip inexact: under a scale of 0.5 with zero origins, logical 201
  // maps to device 101, which comes back as 202.
  return {RoundToInt((p.X - FVpOrgX) / ScaleX()) + FWinOrgX, RoundToInt((p.Y - FVpOrgY) / ScaleY()) + FWinOrgY};
}

bool TCanvas::PenVisible() const
{
  return FPen->Style() != psClear && FPen->Mode() != pmNop;
}

int TCanvas::DevicePenWidth() const
{
  // Widths of 0 and 1 stay one device pixel at any scale. Wider pens follow the horizontal scale
  // only, without its sign, and do not vanish: width 4 at scale 0.1 rounds to 0 and is raised to
  // 1.
  if (FPen->Width() <= 1)
    return 1;
  return std::max(1, RoundToInt(FPen->Width() * std::abs(ScaleX())));
}

void TCanvas::MoveTo(int x, int y)
{
  FPenPos = {x, y};
}

std::shared_ptr<const TSizedFont> TCanvas::SizedFont()
{
  // The request carries the font's own height and width and no map scale, so changing the window
  // or viewport extents does not make the cached font stale.
  if (!FSized)
    FSized = FontService().FontForHeight(FFont->Spec(), FFont->Height(), FFont->Width());
  return FSized;
}

TSize TCanvas::TextExtent(std::string_view text)
{
  auto font = SizedFont();
  return {font->TextWidth(text), font->Height()};
}

int TCanvas::TextWidth(std::string_view text)
{
  return SizedFont()->TextWidth(text);
}

int TCanvas::TextHeight(std::string_view text)
{
  // The height belongs to the font, not to the text, so an empty string has the same height as any
  // other.
  return SizedFont()->Height();
}

TTextMetric TCanvas::GetTextMetrics()
{
  auto font = SizedFont();
  TTextMetric tm;
  tm.tmAscent = font->Ascent();
  tm.tmDescent = font->Descent();
  tm.tmHeight = font->Height();
  tm.tmInternalLeading = font->InternalLeading();
  tm.tmExternalLeading = font->ExternalLeading();
  tm.tmAveCharWidth = font->AveCharWidth();
  tm.tmMaxCharWidth = font->MaxCharWidth();
  tm.tmWeight = (FFont->Style() & fsBold) ? 700 : 400;
  tm.tmItalic = (FFont->Style() & fsItalic) != 0;
  tm.tmUnderlined = (FFont->Style() & fsUnderline) != 0;
  tm.tmStruckOut = (FFont->Style() & fsStrikeOut) != 0;
  tm.tmPitchAndFamily = static_cast<uint8_t>((font->Face().IsFixedPitch() ? 0 : TMPF_FIXED_PITCH) |
                                             (font->Face().IsTrueType() ? TMPF_TRUETYPE : 0));
  // A symbol face reports SYMBOL_CHARSET whatever its code page.
  tm.tmCharSet = static_cast<uint8_t>(font->Face().IsSymbol() ? SYMBOL_CHARSET : CharsetOfCodePage(font->CodePage()));
  return tm;
}

bool TCanvas::GetCharABCWidths(int first, int last, TABC* widths)
{
  return SizedFont()->CharABCWidths(first, last, widths);
}

bool TCanvas::TryGetTextMetrics(TTextMetric& metric)
{
  if (RefuseTextMetrics)
    return false;
  metric = GetTextMetrics();
  return true;
}

bool TCanvas::GetCharWidth(int first, int last, int* widths)
{
  if (RefuseCharWidths)
    return false;
  // The caller's array needs last - first + 1 entries: 65 to 67 fills widths[0] to widths[2]. A
  // bad range returns false before anything is written.
  if (first < 0 || last > 255 || first > last)
    return false;
  auto font = SizedFont();
  for (int b = first; b <= last; ++b)
    widths[b - first] = font->CharWidth(static_cast<uint8_t>(b));
  return true;
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic)
{
  if (graphic.Empty())
    return;
  // The graphic draws itself onto this canvas, here at its natural size; StretchDraw hands it the
  // caller's rectangle instead.
  graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic)
{
  if (graphic.Empty())
    return;
  graphic.Draw(*this, rect);
}

TMeasureCanvas::TMeasureCanvas(int pixelsPerInch)
{
  SetPixelsPerInch(pixelsPerInch);
  // The font needs the resolution as well as the canvas. No sized font has been fetched at this
  // point, so no cached one can be stale.
  Font().PixelsPerInch = pixelsPerInch;
}


}  // namespace ampwise
