// TBaseReport: the font record and its synchronisation with the canvas font, font stack and slots,
// device fonts with their most-recently-used cache, pens and brushes.
#include "report/output/RpBase.h"

#include <algorithm>
#include <cstdlib>

#include "platform/graphics/FontService.h"
#include "report/output/RpBaseDetail.h"

namespace ampwise {

using namespace rpbase_detail;

namespace {

// Font names of the record hold at most this many bytes; the canvas font gives at most 60.
constexpr size_t RecordNameLength = 63;
constexpr size_t CanvasNameLength = 60;

// Whether two records make the same device font (the colour is the text colour, not the font's).
bool SameDeviceFont(const TFontRecord& a, const TFontRecord& b)
{
  return a.Height == b.Height && a.Width == b.Width && a.Pitch == b.Pitch && a.Bold == b.Bold &&
         a.Underline == b.Underline && a.Italic == b.Italic && a.StrikeOut == b.StrikeOut &&
         a.Rotation == b.Rotation && a.Superscript == b.Superscript && a.Subscript == b.Subscript &&
         a.CharSet == b.CharSet && a.Name == b.Name;
}

// The charset the font families of `name` report on the device: the one charset of all its faces,
// or DEFAULT_CHARSET when they report several (or there is no such face).
int EnumeratedCharset(const AnsiString& name)
{
  TFontService& service = FontService();
  if (!service.FaceExists(name))
    return DEFAULT_CHARSET;
  std::vector<int> charsets = service.FaceCharsets(name);
  if (charsets.empty())
    return DEFAULT_CHARSET;
  for (int charset : charsets) {
    if (charset != charsets.front())
      return DEFAULT_CHARSET;
  }
  return charsets.front();
}

}  // namespace

// ---- Synchronisation with the canvas font -------------------------------------------------------

int TBaseReport::DeviceNumColors()
{
  if (FDeviceNumColors == 0) {
    FDeviceNumColors = -1;
    auto* printer = dynamic_cast<TRPPrinterDevice*>(GetDevice());
    if (printer && !printer->NoPrinters() && printer->GetDevMode()) {
      AnsiString device, driver, port;
      printer->GetDeviceNames(device, driver, port);
      TDeviceMetrics metrics;
      if (PrinterBackend().Metrics(device, *printer->GetDevMode(), metrics) && metrics.NumColors == 2)
        FDeviceNumColors = 2;
    }
  }
  return FDeviceNumColors;
}

void TBaseReport::LinkFont()
{
  // The device's colour count is asked again when a link starts, not when a linked report links
  // again (a memo does so for every text it measures): asking the printer is a round trip to the
  // spooler.
  if (!FontLinked())
    FDeviceNumColors = 0;
  UnlinkFont();
  TFont& font = GetCanvas().Font();
  FPrevFontOnChange = font.OnChange;
  font.OnChange = [this](TObject* sender) { FontChanged(sender); };
  FLinkedFont = &font;
  FNoFontSync = false;
  font.PixelsPerInch = FYDPI;
  // The device's canvas font is whatever the last user of the device left; without this the first
  // style change would copy its face and size into the report's font. The record's height is the
  // device's already (its scale applied when it was set), so the canvas takes it as it is.
  CopyRecordToCanvasFont(FFont, std::max(RoundInt(FYDPI * FFont.Height), 1));
}

void TBaseReport::UnlinkFont()
{
  // The font linked, not the canvas of the moment: the device may have stopped printing.
  if (!FLinkedFont)
    return;
  FLinkedFont->OnChange = FPrevFontOnChange;
  FPrevFontOnChange = nullptr;
  FLinkedFont = nullptr;
}

void TBaseReport::FontChanged(TObject* sender)
{
  if (FPrevFontOnChange)
    FPrevFontOnChange(sender);
  if (FNoFontSync)
    return;
  const TFont& font = FLinkedFont ? *FLinkedFont : GetCanvas().Font();
  const std::string_view name = std::string_view(font.Name()).substr(0, CanvasNameLength);
  if (name != FFont.Name) {
    FFont.Name = AnsiString(name);
    FFontChanged = true;
  }
  if (font.Color() != FFont.Color) {
    FFont.Color = font.Color();
    FFontChanged = true;
  }
  if (font.Charset() != FFont.CharSet) {
    FFont.CharSet = font.Charset();
    FFontChanged = true;
  }
  if (font.Pitch() != FFont.Pitch) {
    FFont.Pitch = font.Pitch();
    FFontChanged = true;
  }
  TFontStyles style = font.Style();
  auto syncStyle = [this](bool value, bool& field) {
    if (value != field) {
      field = value;
      FFontChanged = true;
    }
  };
  syncStyle((style & fsBold) != 0, FFont.Bold);
  syncStyle((style & fsItalic) != 0, FFont.Italic);
  syncStyle((style & fsUnderline) != 0, FFont.Underline);
  syncStyle((style & fsStrikeOut) != 0, FFont.StrikeOut);
  int height = std::abs(font.Height());
  if (height != RoundInt(FYDPI * FFont.Height)) {
    FFont.Height = Divide(height, FYDPI);
    FFont.Size = FFont.Height * 72.0;
    FFontChanged = true;
  }
}

// ---- Font attributes ----------------------------------------------------------------------------

void TBaseReport::MarkFontChanged()
{
  FFontChanged = true;
  FontChanged(&GetCanvas().Font());
}

void TBaseReport::SetFontName(const AnsiString& value)
{
  GetCanvas().Font().SetName(value.substr(0, RecordNameLength));
}

void TBaseReport::SetFontColor(TColor value)
{
  GetCanvas().Font().SetColor(value);
}

void TBaseReport::SetFontPitch(TFontPitch value)
{
  GetCanvas().Font().SetPitch(value);
}

void TBaseReport::SetFontCharset(int value)
{
  GetCanvas().Font().SetCharset(static_cast<uint8_t>(value));
}

void TBaseReport::SetFontSize(double value)
{
  // A negative canvas height is the character height, as the device fonts are made.
  GetCanvas().Font().SetHeight(-RoundInt(FYDPI * value / 72.0 * FScaleY / 100.0));
}

void TBaseReport::SetFontHeight(double value)
{
  int height = RoundInt(UserToInch(value) * FYDPI * FScaleY / 100.0);
  GetCanvas().Font().SetHeight(-std::max(height, 1));
}

void TBaseReport::SetFontWidth(double value)
{
  FFont.Width = UserToInch(value);
  MarkFontChanged();
}

namespace {

void SetStyleBit(TFont& font, TFontStyle bit, bool value)
{
  TFontStyles style = font.Style();
  font.SetStyle(value ? static_cast<TFontStyles>(style | bit) : static_cast<TFontStyles>(style & ~bit));
}

}  // namespace

void TBaseReport::SetBold(bool value)
{
  SetStyleBit(GetCanvas().Font(), fsBold, value);
}

void TBaseReport::SetItalic(bool value)
{
  SetStyleBit(GetCanvas().Font(), fsItalic, value);
}

void TBaseReport::SetStrikeOut(bool value)
{
  SetStyleBit(GetCanvas().Font(), fsStrikeOut, value);
}

void TBaseReport::SetUnderline(bool value)
{
  SetStyleBit(GetCanvas().Font(), fsUnderline, value);
}

void TBaseReport::SetSuperscript(bool value)
{
  FFont.Superscript = value;
  if (value)
    FFont.Subscript = false;
  MarkFontChanged();
}

void TBaseReport::SetSubscript(bool value)
{
  FFont.Subscript = value;
  if (value)
    FFont.Superscript = false;
  MarkFontChanged();
}

void TBaseReport::SetFontRotation(int value)
{
  FFont.Rotation = static_cast<int16_t>(value % 360);
  MarkFontChanged();
}

void TBaseReport::SetFontAlign(uint8_t value)
{
  FFont.Align = value;
  FontChanged(&GetCanvas().Font());
}

void TBaseReport::SetFont(const AnsiString& name, double size)
{
  if (!(size > 0.0))
    return;
  TFont& font = GetCanvas().Font();
  FNoFontSync = true;
  try {
    SetFontName(name);
    font.SetColor(clBlack);
    font.SetPitch(fpDefault);
    font.SetCharset(DEFAULT_CHARSET);
    SetFontSize(size);
    font.SetStyle(0);
  } catch (...) {
    FNoFontSync = false;
    throw;
  }
  FNoFontSync = false;
  FFont.Superscript = false;
  FFont.Subscript = false;
  FFont.Rotation = 0;
  FFont.Width = 0.0;
  FFont.Align = 0;
  MarkFontChanged();
}

void TBaseReport::AssignFont(const TFont& source)
{
  TFont& font = GetCanvas().Font();
  FNoFontSync = true;
  try {
    SetFontName(source.Name());
    font.SetColor(source.Color());
    font.SetPitch(source.Pitch());
    font.SetCharset(source.Charset());
    SetFontSize(source.Size());
    font.SetStyle(source.Style());
  } catch (...) {
    FNoFontSync = false;
    throw;
  }
  FNoFontSync = false;
  // One sync for the whole font (a control assigns its font before every text it prints): the
  // device font is made again only when something differs from the record.
  if (FFont.Subscript || FFont.Superscript || FFont.Rotation != 0) {
    FFont.Subscript = false;
    FFont.Superscript = false;
    FFont.Rotation = 0;
    FFontChanged = true;
  }
  FontChanged(&font);
}

void TBaseReport::CopyRecordToCanvasFont(const TFontRecord& record, int canvasHeight)
{
  TFont& font = GetCanvas().Font();
  FNoFontSync = true;
  try {
    SetFontName(record.Name);
    font.SetColor(record.Color);
    font.SetPitch(record.Pitch);
    font.SetCharset(static_cast<uint8_t>(record.CharSet));
    font.SetHeight(-canvasHeight);
    TFontStyles style = 0;
    if (record.Bold)
      style |= fsBold;
    if (record.Underline)
      style |= fsUnderline;
    if (record.Italic)
      style |= fsItalic;
    if (record.StrikeOut)
      style |= fsStrikeOut;
    font.SetStyle(style);
  } catch (...) {
    FNoFontSync = false;
    throw;
  }
  FNoFontSync = false;
}

void TBaseReport::ApplyFontRecord(const TFontRecord& record)
{
  // The height as the FontHeight setter takes it from user units: scaled, at least one pixel.
  const double height = UserToInch(InchToUser(record.Height));
  CopyRecordToCanvasFont(record, std::max(RoundInt(height * FYDPI * FScaleY / 100.0), 1));
  SetSubscript(record.Subscript);
  SetSuperscript(record.Superscript);
  SetFontRotation(record.Rotation);
  SetFontAlign(record.Align);
  MarkFontChanged();
}

bool TBaseReport::PushFont()
{
  if (FNoPushPopFont)
    return true;
  FFontStack.push_back(FFont);
  return true;
}

bool TBaseReport::PopFont()
{
  if (FNoPushPopFont)
    return true;
  if (FFontStack.empty())
    return false;
  TFontRecord record = std::move(FFontStack.back());
  FFontStack.pop_back();
  // The width comes back with the rest: measuring formatted text pushes the font, resets it to the
  // natural width and pops it, and a condensed caller's font must stay condensed.
  SetFontRecord(record);
  return true;
}

bool TBaseReport::SaveFont(int slot)
{
  if (slot < 1 || slot > 10)
    return false;
  FFontSlots[static_cast<size_t>(slot - 1)] = FFont;
  return true;
}

bool TBaseReport::RestoreFont(int slot)
{
  if (slot < 1 || slot > 10 || FFontSlots[static_cast<size_t>(slot - 1)].Name.empty())
    return false;
  TFontRecord record = FFontSlots[static_cast<size_t>(slot - 1)];
  SetFontRecord(record);
  return true;
}

// ---- Device fonts -------------------------------------------------------------------------------

void TBaseReport::SelectFont()
{
  if (FFontChanged) {
    FFont.Handle.reset();
    FFontChanged = false;
  }
  TCanvas& canvas = GetCanvas();
  if (!FFont.Handle) {
    auto hit = std::find_if(FFontCache.begin(), FFontCache.end(),
                            [this](const TFontRecord& entry) { return SameDeviceFont(entry, FFont); });
    if (hit != FFontCache.end()) {
      FFont.Handle = hit->Handle;
      FFont.Ascent = hit->Ascent;
      FFont.Descent = hit->Descent;
      FFont.InternalLeading = hit->InternalLeading;
      FFont.Index = hit->Index;
      std::rotate(FFontCache.begin(), hit, hit + 1);
    } else {
      MakeDeviceFont();
    }
  }
  FPrevSelectedFont = FSelectedFont;
  FSelectedFont = FFont.Handle;
  // Light text stays readable on a printer that prints only black and white.
  bool monochrome = !FNoNTColorFix && DeviceNumColors() == 2 && GetOutputKind() == 0 && FFont.Color != clWhite;
  canvas.SetTextColor(monochrome ? clBlack : ColorToRGB(FFont.Color));
}

void TBaseReport::MakeDeviceFont()
{
  bool shifted = FFont.Superscript || FFont.Subscript;
  auto device = std::make_shared<TDeviceFont>();
  TLogFont& lf = device->LogFont;
  double height = shifted ? FFont.Height / 1.667 : FFont.Height;
  lf.lfHeight = -RoundInt(FYDPI * height);
  lf.lfWidth = RoundInt(FXDPI * FFont.Width);
  lf.lfEscapement = FFont.Rotation * 10;
  lf.lfOrientation = 0;
  lf.lfWeight = FFont.Bold ? 700 : 400;
  lf.lfItalic = FFont.Italic;
  lf.lfUnderline = FFont.Underline;
  lf.lfStrikeOut = FFont.StrikeOut;
  uint8_t charset = ResolveDefaultCharset(static_cast<uint8_t>(FFont.CharSet));
  if (charset == DEFAULT_CHARSET)
    charset = ResolveDefaultCharset(static_cast<uint8_t>(EnumeratedCharset(FFont.Name)));
  lf.lfCharSet = charset;
  lf.lfOutPrecision = 0;
  lf.lfClipPrecision = 0;
  lf.lfQuality = 0;
  lf.lfPitchAndFamily = FFont.Pitch == fpVariable ? 2 : FFont.Pitch == fpFixed ? 1 : 0;
  lf.lfFaceName = FFont.Name;

  TFontSpec spec;
  spec.Name = FFont.Name;
  spec.Bold = FFont.Bold;
  spec.Italic = FFont.Italic;
  spec.Charset = charset;
  spec.Pitch = FFont.Pitch;
  device->Font = FontService().FontForHeight(spec, lf.lfHeight, lf.lfWidth);

  // Metrics in inches at 100 percent scale.
  auto toInches = [this, shifted](int metric) {
    double inches = Divide(Divide(metric, FYDPI) * 100.0, FScaleY);
    return shifted ? inches / 2.0 : inches;
  };
  FFont.Ascent = toInches(device->Font->Ascent());
  FFont.Descent = toInches(device->Font->Descent());
  FFont.InternalLeading = toInches(device->Font->InternalLeading());
  FFont.Index = static_cast<uint16_t>(std::min<size_t>(FFontCache.size(), UINT16_MAX));
  FFont.Handle = std::move(device);
  FFontCache.insert(FFontCache.begin(), FFont);
}

void TBaseReport::DeselectFont()
{
  FSelectedFont = FPrevSelectedFont;
  FPrevSelectedFont.reset();
  TCanvas& canvas = GetCanvas();
  canvas.SetTextColor(ColorToRGB(canvas.Font().Color()));
}

void TBaseReport::SelectFontIfChanged()
{
  if (!FFontChanged)
    return;
  SelectFont();
  DeselectFont();
}

void TBaseReport::ClearFontCache()
{
  FFontCache.clear();
  FSelectedFont.reset();
  FPrevSelectedFont.reset();
  // The record's device font belonged to the cache: the next use makes or finds one again.
  FFont.Handle.reset();
  FFontChanged = true;
  FDeviceNumColors = 0;
}

void TBaseReport::GetTextExtent(std::string_view text, TSize& size)
{
  if (text.empty()) {
    size = TSize{};
    return;
  }
  TCanvas& canvas = GetCanvas();
  if (FSelectedFont) {
    size.cx = FSelectedFont->Font->TextWidth(text);
    size.cy = FSelectedFont->Font->Height();
  } else {
    size = canvas.TextExtent(text);
  }
}

// ---- Pens and brushes ---------------------------------------------------------------------------

void TBaseReport::SetPen(TColor color, TPenStyle style, int width, TPenMode mode)
{
  TPen& pen = GetCanvas().Pen();
  pen.SetColor(color);
  pen.SetMode(mode);
  if (width >= 0) {
    pen.SetWidth(width);
  } else {
    double inches = width >= -10000 ? -static_cast<double>(width) / 100.0
                                    : std::abs(static_cast<double>(width) + 10000.0) / 10000.0;
    int pixels = RoundInt(inches * FXDPI * FScaleX / 100.0);
    pen.SetWidth(pixels == 0 ? 1 : pixels);
  }
  pen.SetStyle(style);
}

std::unique_ptr<TPen> TBaseReport::CreatePen(TColor color, TPenStyle style, int width, TPenMode mode)
{
  auto pen = std::make_unique<TPen>();
  pen->SetColor(color);
  pen->SetStyle(style);
  pen->SetMode(mode);
  if (width < 0) {
    int pixels = RoundInt(-static_cast<double>(width) / 100.0 * FXDPI * FScaleX / 100.0);
    pen->SetWidth(pixels == 0 ? 1 : pixels);
  } else {
    pen->SetWidth(width);
  }
  return pen;
}

void TBaseReport::SetBrush(TColor color, TBrushStyle style, TBitmap* bitmap)
{
  TBrush& brush = GetCanvas().Brush();
  brush.SetColor(color);
  brush.SetStyle(style);
  if (bitmap)
    brush.SetBitmap(bitmap);
}

}  // namespace ampwise
