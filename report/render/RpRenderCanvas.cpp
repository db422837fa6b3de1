/*
 * Draws the converter's records onto the canvas that GetCanvas returns, turning inches into device
 * units on the way; without a canvas nothing is drawn. FontChanged keeps the font record, its
 * colour and a ready logical font, and the text methods apply them when they draw, while pen and
 * brush go to the canvas at once. Widths are measured in the layout font, and LayoutSpacing
 * carries the places found there over to the drawing font. DocEnd drops the font state and the
 * brush's bitmap copy.
 */
#include "report/render/RpRenderCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/core/CodePage.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

namespace {

// Fonts with a larger em in pixels are not made: the canvas keeps its own font.
constexpr int MaxFontPixels = 32767;
// The largest device coordinate drawn.
constexpr double MaxDeviceUnits = 1 << 28;

// Selects a font into the canvas for the guard's lifetime and puts the canvas's own font back.
class TFontSelection {
public:
  TFontSelection(TCanvas& canvas, const std::optional<TLogFont>& font) : FCanvas(canvas)
  {
    // The saved font takes over the resolution first, so both fonts agree on it when Assign runs.
    FSaved.PixelsPerInch = canvas.Font().PixelsPerInch;
    FSaved.Assign(&canvas.Font());
    // Without a font the canvas's own one stays selected, which is how text is drawn when
    // LogFontOf refuses a height.
    if (font)
      canvas.Font().SetLogFont(*font);
  }
  // Runs on an exception too, so a failed measurement or drawing call does not leave the canvas
  // with the wrong font.
  ~TFontSelection() { FCanvas.Font().Assign(&FSaved); }
  TFontSelection(const TFontSelection&) = delete;
  TFontSelection& operator=(const TFontSelection&) = delete;

private:
  TCanvas& FCanvas;
  TFont FSaved;
};

}  // namespace

TClass TRvRenderCanvas::StaticClass() { return DefineClass<TRvRenderCanvas, TRPRenderStream>("TRvRenderCanvas"); }

TRvRenderCanvas::TRvRenderCanvas(TComponent* owner) : TRPRenderStream(owner) {}

TRvRenderCanvas::~TRvRenderCanvas() = default;

// Rounds to whole device units and refuses results beyond 2^28 either way. The margin lets callers
// add two results, such as a left edge and a width, and still fit 32 bits.
int TRvRenderCanvas::DeviceUnits(double value)
{
  // The range is tested as a double because casting an out-of-range value to int is undefined.
  const double rounded = static_cast<double>(Round(value));
  if (rounded < -MaxDeviceUnits || rounded > MaxDeviceUnits)
    throw EInvalidOp("Invalid floating point operation");
  return static_cast<int>(rounded);
}

// Narrower than the base class, which accepts any 32-bit result. At 300 dpi, 2.5 inches give 750,
// and about 894,784 inches is the limit.
int TRvRenderCanvas::XToDevice(double x) { return DeviceUnits(x * GetXDPI()); }

int TRvRenderCanvas::YToDevice(double y) { return DeviceUnits(y * GetYDPI()); }

// The width in inches at layout size. With no font record the canvas's own font is measured, and
// dividing by the scale brings that drawn width back to layout size. FontChanged and DocEnd set
// and clear font and record together.
double TRvRenderCanvas::TextWidth(const AnsiString& text)
{
  if (!FCurrentRecord)
    return MeasuredWidth(text, FCurrentFont) / LayoutScale();
  return MeasuredWidth(text, LayoutFont(*FCurrentRecord));
}

double TRvRenderCanvas::MeasuredWidth(const AnsiString& text, const std::optional<TLogFont>& font)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas || text.empty())
    return 0.0;
  int pixels = 0;
  {
    TFontSelection selection(*canvas, font);
    pixels = canvas->TextWidth(text);
  }
  // Converts at the horizontal resolution: 150 pixels at 300 dpi are 0.5 inch. No canvas or an
  // empty text has already given 0.
  return pixels / GetXDPI();
}

// ---- state -------------------------------------------------------------------------------------

void TRvRenderCanvas::SetBKColor(TColor color)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->SetBkColor(color);
}

void TRvRenderCanvas::BrushChanged(const TBrush& brush)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  TBrush& target = canvas->Brush();
  if (brush.Bitmap() && !brush.Bitmap()->Empty()) {
    // The canvas brush only points at its bitmap, so this renderer keeps a copy of its own that
    // lives as long as the brush uses it.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(brush.Bitmap());
    target.Assign(&brush);
    target.SetBitmap(copy.get());
    // Replacing the member frees the previous copy, so this must come after the brush has been
    // pointed at the new one.
    FBrushBitmap = std::move(copy);
  } else {
    target.Assign(&brush);
    target.SetBitmap(nullptr);
    FBrushBitmap.reset();
  }
}

void TRvRenderCanvas::PenChanged(const TPen& pen)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  canvas->Pen().Assign(&pen);
  // The width comes from PenWidth in inches, not from the pen. Subtracting the position of 0
  // leaves a pure length even if an override of XToDevice adds an offset. At 300 dpi, 0.01 inch
  // gives 3 pixels, while 0.001 inch rounds to 0.
  canvas->Pen().SetWidth(CheckedInt32(static_cast<double>(XToDevice(PenWidth)) - XToDevice(0)));
}

void TRvRenderCanvas::FontChanged(const TFont& font)
{
  TFontRecord record;
  if (Converter) {
    // The converter's record also carries rotation and sub- or superscript, which the fallback
    // below leaves at their defaults.
    record = Converter->FontRec;
  } else {
    record.Name = font.Name();
    record.Color = font.Color();
    record.Pitch = font.Pitch();
    record.CharSet = font.Charset();
    // Points to inches: a 12 point font becomes 1/6 inch.
    record.Height = font.Size() / 72.0;
    record.Bold = (font.Style() & fsBold) != 0;
    record.Italic = (font.Style() & fsItalic) != 0;
    record.Underline = (font.Style() & fsUnderline) != 0;
    record.StrikeOut = (font.Style() & fsStrikeOut) != 0;
  }
  FFontColor = record.Color;
  FCurrentFont = LogFontOf(record);
  // Kept even when LogFontOf gives no font, so the baseline shift still applies to text in the
  // canvas's own font.
  FCurrentRecord = record;
}

std::optional<TLogFont> TRvRenderCanvas::LogFontOf(const TFontRecord& record)
{
  const double height = record.Superscript || record.Subscript ? record.Height / ScriptShrink : record.Height;
  TLogFont log;
  try {
    // A positive height gives a negative lfHeight, which asks for the em height and not the cell
    // height. At 600 dpi, 1/6 inch gives -100, and as superscript, divided by 1.667, -60.
    log.lfHeight = CheckedInt32(static_cast<double>(YToDevice(0)) - YToDevice(height));
  } catch (const EInvalidOp&) {
    return std::nullopt;  // a height no device can hold: the canvas keeps its own font
  }
  if (std::abs(static_cast<int64_t>(log.lfHeight)) > MaxFontPixels)
    return std::nullopt;
  log.lfWidth = 0;
  // Escapement counts tenths of a degree, so a rotation of 90 becomes 900.
  log.lfEscapement = record.Rotation * 10;
  log.lfOrientation = 0;
  log.lfWeight = record.Bold ? 700 : 400;
  log.lfItalic = record.Italic;
  log.lfUnderline = record.Underline;
  log.lfStrikeOut = record.StrikeOut;
  log.lfCharSet = ResolveDefaultCharset(static_cast<uint8_t>(record.CharSet));
  log.lfFaceName = record.Name;
  log.lfQuality = 0;
  log.lfOutPrecision = 0;
  log.lfClipPrecision = 0;
  log.lfPitchAndFamily = record.Pitch == fpVariable ? 2 : record.Pitch == fpFixed ? 1 : 0;
  return log;
}

bool TRvRenderCanvas::SegmentWidth(const AnsiString& text, double& width)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas || !Converter)
    return false;
  // Measures with the converter's record as it stands now, not with the copy taken by the last
  // FontChanged.
  width = MeasuredWidth(text, LayoutFont(Converter->FontRec));
  return true;
}

void TRvRenderCanvas::ReleaseBrushBitmap()
{
  if (!FBrushBitmap)
    return;
  // The brush must let go of the copy before it is freed. A different bitmap set on the brush in
  // the meantime is left alone.
  if (TCanvas* canvas = GetCanvas())
    if (canvas->Brush().Bitmap() == FBrushBitmap.get())
      canvas->Brush().SetBitmap(nullptr);
  FBrushBitmap.reset();
}

void TRvRenderCanvas::DocEnd()
{
  FCurrentFont.reset();
  FCurrentRecord.reset();
  // Needs GetCanvas to still return the canvas the brush was set on; otherwise the copy is freed
  // without being detached from it.
  ReleaseBrushBitmap();
}

// ---- text --------------------------------------------------------------------------------------

void TRvRenderCanvas::PrintText(const AnsiString& text, double x, double y, unsigned align)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  // Text is drawn with a transparent background, so the mode set by others is saved here and put
  // back at the end.
  const int backgroundMode = canvas->BkMode();
  if (!text.empty()) {
    RaiseScript(x, y);
    const int px = XToDevice(x);
    const int py = YToDevice(y);
    TFontSelection selection(*canvas, FCurrentFont);
    canvas->SetTextColor(ColorToRGB(FFontColor));
    // y is the baseline; `align` decides whether x is the left end, the centre or the right end of
    // the text.
    canvas->SetTextAlign(align | TA_BASELINE);
    canvas->SetBkMode(TRANSPARENT);
    // Selects the layout font for a moment and restores the drawing font before the text goes out.
    // An empty result leaves the font's own advances in force.
    const std::vector<int> spacing = LayoutSpacing(*canvas, text);
    canvas->ExtTextOut(px, py, 0, nullptr, text, spacing.empty() ? nullptr : spacing.data());
  }
  canvas->SetBkMode(backgroundMode);
}

void TRvRenderCanvas::RaiseScript(double& x, double& y) const
{
  if (!FCurrentRecord)
    return;
  // Up from the baseline of text turned counter-clockwise by its rotation.
  const double rise = FCurrentRecord->Height * ScriptRise(*FCurrentRecord);
  if (rise == 0 || !std::isfinite(rise))
    return;
  const double theta = FCurrentRecord->Rotation * std::numbers::pi / 180.0;
  // y grows downwards. A rise of 0.1 inch takes 0.1 off y for level text; for text rotated by 90
  // degrees it takes 0.1 off x instead.
  x -= rise * std::sin(theta);
  y -= rise * std::cos(theta);
}

std::vector<int> TRvRenderCanvas::LayoutSpacing(TCanvas& canvas, const AnsiString& text)
{
  const double scale = LayoutScale();
  // No spacing is needed when layout and drawing sizes agree, and none can be computed from an
  // unusable scale.
  if (scale == 1.0 || !FCurrentRecord || !std::isfinite(scale) || scale <= 0)
    return {};
  TSizedFont::Run run;
  {
    TFontSelection selection(canvas, LayoutFont(*FCurrentRecord));
    run = canvas.SizedFont()->Layout(text);
  }
  // Each character moves the pen to where it ends in the layout font, scaled: the glyphs keep
  // their places of the layout however the drawing font rounds its advances. The second byte of a
  // double-byte character adds nothing.
  std::vector<int> spacing(text.size(), 0);
  size_t byte = 0;
  int64_t end = 0;
  int previous = 0;
  for (size_t i = 0; i < run.Advances.size() && byte < spacing.size(); ++i) {
    end += run.Advances[i];
    // Rounds the running end, not each advance, so errors do not add up. Advances 5, 5, 5 at scale
    // 0.5 end at 3, 5 and 8, giving spacings 3, 2, 3; rounding each alone would give 9 in total.
    const int at = static_cast<int>(std::clamp(std::round(static_cast<double>(end) * scale), -MaxDeviceUnits, MaxDeviceUnits));
    spacing[byte] = at - previous;
    previous = at;
    // Steps at least one byte, so a character with a count of 0 cannot have its entry overwritten
    // by the next.
    byte += static_cast<size_t>(std::max(run.ByteCounts[i], 1));
  }
  return spacing;
}

void TRvRenderCanvas::CenterText(const AnsiString& text, double x, double y) { PrintText(text, x, y, TA_CENTER); }

void TRvRenderCanvas::LeftText(const AnsiString& text, double x, double y) { PrintText(text, x, y, TA_LEFT); }

void TRvRenderCanvas::RightText(const AnsiString& text, double x, double y) { PrintText(text, x, y, TA_RIGHT); }

void TRvRenderCanvas::AdvanceRightText(double& x, double& y, double width, const AnsiString& text)
{
  // x and y are the caller's variables: they stay at the right end of this text, where the next
  // piece continues.
  AdvancePos(x, y, width);
  RightText(text, x, y);
}

void TRvRenderCanvas::BlockText(const AnsiString& text, double x, double y, double width)
{
  AnsiString rest = text;
  const int gaps = CountInnerSpaces(rest);
  // A single word or amount has no gap to widen: it is drawn whole where the block starts.
  if (gaps == 0) {
    LeftText(rest, x, y);
    return;
  }
  // Each blank gets its natural width plus an equal share of what the line lacks. With a 4 inch
  // block, 3 inches of text, 2 gaps and blanks of 0.1, the step is 0.6: 2.8 of words plus 1.2 fill
  // the block. Text wider than the block makes the share negative and narrows the gaps.
  const double step = TextWidth(" ") + (width - TextWidth(rest)) / gaps;
  AnsiString word;
  GetNextWord(rest, word);
  LeftText(word, x, y);
  AdvancePos(x, y, TextWidth(word));
  while (!rest.empty()) {
    AnsiString spaces;
    GetLeadingSpaces(rest, spaces);
    GetNextWord(rest, word);
    // The word ends exactly at the new position, and its blanks merely reach back to the left from
    // it. Several blanks in a row each count one step.
    AdvanceRightText(x, y, TextWidth(word) + static_cast<double>(spaces.size()) * step, spaces + word);
  }
}

void TRvRenderCanvas::TextRect(const TRect& rect, double x, double y, const AnsiString& text)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  RaiseScript(x, y);
  const int px = XToDevice(x);
  const int py = YToDevice(y);
  if (FCurrentFont)
    canvas->Font().SetLogFont(*FCurrentFont);
  // The text takes the snapshot font's colour, as every other text does.
  canvas->Font().SetColor(FFontColor);
  canvas->SetTextAlign(TA_BASELINE);
  // `rect` is already in device units, unlike x and y. A clear brush only clips to it; any other
  // brush also has it filled with the background colour.
  const unsigned options = canvas->Brush().Style() == bsClear ? ETO_CLIPPED : ETO_CLIPPED | ETO_OPAQUE;
  canvas->ExtTextOut(px, py, options, &rect, text, nullptr);
}

// ---- shapes ------------------------------------------------------------------------------------

TRect TRvRenderCanvas::PenAdjustedBox(TCanvas& canvas, double x1, double y1, double x2, double y2)
{
  // Corners may come in any order; the smaller value becomes left or top.
  const int left = XToDevice(std::min(x1, x2));
  const int right = XToDevice(std::max(x1, x2));
  const int top = YToDevice(std::min(y1, y2));
  const int bottom = YToDevice(std::max(y1, y2));
  const TPen& pen = canvas.Pen();
  // A visible pen of width 0 draws one pixel.
  const int64_t p = std::max(pen.Width(), 1);
  int64_t m = 0;  // moves the left and top edges
  int64_t w = 0;  // moves the right and bottom edges
  if (pen.Style() == psClear) {
    m = 0;
    w = 0;
  } else if (pen.Style() == psInsideFrame || FrameMode == 1) {
    m = 0;
    w = 1;
  } else if (FrameMode == 0) {
    // With a 3 pixel pen and edges at 10 and 20, m is 1 and w is 2, giving 11 and 20. The right
    // edge is exclusive, so the lines centre on 11 and 19 and cover 10 to 20, just filling the
    // box.
    m = p / 2;
    w = p - p / 2;
  } else if (FrameMode == 2) {
    // The outline lies just outside the box on every side.
    m = -(p / 2) - 1;
    // The same pen gives 8 and 23: lines centred on 8 and 22, covering 7 to 9 and 21 to 23.
    w = -(p / 2);
  } else {
    m = 0;  // an unknown mode is taken as centred on the edge
    w = 1;
  }
  auto edge = [](int at, int64_t by) { return CheckedInt32(static_cast<double>(at + by)); };
  // One of the 2 makes up for the exclusive right and bottom edges. The other, with w at 0, makes
  // up for the pixel a shape loses when drawn without a pen; w at 1 cancels it for a centred line.
  return {edge(left, m), edge(top, m), edge(right, 2 - w), edge(bottom, 2 - w)};
}

void TRvRenderCanvas::Rectangle(double x1, double y1, double x2, double y2)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Rectangle(PenAdjustedBox(*canvas, x1, y1, x2, y2));
}

void TRvRenderCanvas::Ellipse(double x1, double y1, double x2, double y2)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Ellipse(PenAdjustedBox(*canvas, x1, y1, x2, y2));
}

void TRvRenderCanvas::RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  // The corner sizes are lengths, so they go through DeviceUnits and bypass any offset in an
  // XToDevice override. FrameMode is not applied here.
  canvas->RoundRect(XToDevice(x1), YToDevice(y1), XToDevice(x2), YToDevice(y2), DeviceUnits(cornerWidth * GetXDPI()),
                    DeviceUnits(cornerHeight * GetYDPI()));
}

void TRvRenderCanvas::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  // The first two points span the ellipse's box; the last two set the directions in which the arc
  // starts and ends. Chord and Pie take theirs the same way.
  if (TCanvas* canvas = GetCanvas())
    canvas->Arc(XToDevice(x1), YToDevice(y1), XToDevice(x2), YToDevice(y2), XToDevice(x3), YToDevice(y3),
                XToDevice(x4), YToDevice(y4));
}

void TRvRenderCanvas::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Chord(XToDevice(x1), YToDevice(y1), XToDevice(x2), YToDevice(y2), XToDevice(x3), YToDevice(y3),
                  XToDevice(x4), YToDevice(y4));
}

void TRvRenderCanvas::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Pie(XToDevice(x1), YToDevice(y1), XToDevice(x2), YToDevice(y2), XToDevice(x3), YToDevice(y3),
                XToDevice(x4), YToDevice(y4));
}

void TRvRenderCanvas::LineTo(double x, double y)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->LineTo(XToDevice(x), YToDevice(y));
}

void TRvRenderCanvas::MoveTo(double x, double y)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->MoveTo(XToDevice(x), YToDevice(y));
}

namespace {

std::vector<TPoint> DevicePoints(TRvRenderCanvas& render, const std::vector<TFloatPoint>& points, int highIndex)
{
  // Trusts neither number alone: a highIndex of 4 with 3 points gives 3, and a highIndex of -1
  // gives none.
  const size_t count = std::min(points.size(), static_cast<size_t>(std::max(highIndex + 1, 0)));
  std::vector<TPoint> device(count);
  for (size_t i = 0; i < count; ++i)
    device[i] = {render.XToDevice(points[i].X), render.YToDevice(points[i].Y)};
  return device;
}

}  // namespace

void TRvRenderCanvas::Polyline(const std::vector<TFloatPoint>& points, int highIndex)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Polyline(DevicePoints(*this, points, highIndex));
}

void TRvRenderCanvas::Polygon(const std::vector<TFloatPoint>& points, int highIndex)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Polygon(DevicePoints(*this, points, highIndex));
}

void TRvRenderCanvas::FillRect(const TRect& rect)
{
  // Rectangles passed as TRect are in device units already and are not converted.
  if (TCanvas* canvas = GetCanvas())
    canvas->FillRect(rect);
}

void TRvRenderCanvas::FrameRect(const TRect& rect)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->FrameRect(rect);
}

void TRvRenderCanvas::DrawFocusRect(const TRect& rect)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  // The dotted outline is drawn pixel by pixel: edges far outside the canvas are moved to just
  // outside it, by even steps so that the dots that show keep their places.
  const TRect bounds = canvas->ClipRect();
  // With a low limit of -3, -10 moves by 8 to -2 and -9 by 6 to -3, so odd stays odd and even
  // stays even. The sums are 64-bit because the edges may lie near the ends of the int range.
  auto near = [](int v, int low, int high) {
    int64_t at = v;
    if (at < low)
      at += (static_cast<int64_t>(low) - at + 1) / 2 * 2;
    if (at > high)
      at -= (at - high + 1) / 2 * 2;
    return static_cast<int>(at);
  };
  const int left = std::min(rect.Left, rect.Right), right = std::max(rect.Left, rect.Right);
  const int top = std::min(rect.Top, rect.Bottom), bottom = std::max(rect.Top, rect.Bottom);
  canvas->DrawFocusRect({near(left, bounds.Left - 3, bounds.Right + 3), near(top, bounds.Top - 3, bounds.Bottom + 3),
                         near(right, bounds.Left - 3, bounds.Right + 3), near(bottom, bounds.Top - 3, bounds.Bottom + 3)});
}

void TRvRenderCanvas::FloodFill(double x, double y, TColor color, int32_t fillStyle)
{
  // Any style other than fsSurface is treated as fsBorder.
  if (TCanvas* canvas = GetCanvas())
    canvas->FloodFill(XToDevice(x), YToDevice(y), color, fillStyle == fsSurface ? fsSurface : fsBorder);
}

// ---- pictures ----------------------------------------------------------------------------------

void TRvRenderCanvas::PrintBitmapTo(TCanvas& canvas, const TRect& dest, const TBitmap& bitmap)
{
  if (bitmap.Empty())
    return;
  const TRect source{0, 0, bitmap.Width(), bitmap.Height()};
  // cmSrcAnd combines the picture with what is already drawn, so its white pixels leave the page
  // showing through.
  canvas.DrawImage(dest, bitmap.Image(), &source, TransparentBitmaps ? cmSrcAnd : cmSrcCopy);
}

void TRvRenderCanvas::PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap)
{
  TCanvas* canvas = GetCanvas();
  if (!canvas)
    return;
  const int left = XToDevice(x);
  const int top = YToDevice(y);
  // The scales are device units per bitmap pixel, with no resolution applied: 100 pixels at scale
  // 2 cover 200 units.
  const TRect dest{left, top, left + DeviceUnits(bitmap.Width() * scaleX), top + DeviceUnits(bitmap.Height() * scaleY)};
  PrintBitmapTo(*canvas, dest, bitmap);
}

void TRvRenderCanvas::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap)
{
  // Each edge is converted by itself, so pictures that share an edge in inches also share it in
  // pixels.
  if (TCanvas* canvas = GetCanvas())
    PrintBitmapTo(*canvas, Rect(XToDevice(x1), YToDevice(y1), XToDevice(x2), YToDevice(y2)), bitmap);
}

void TRvRenderCanvas::StretchDraw(const TRect& rect, TGraphic& graphic)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->StretchDraw(rect, graphic);
}

void TRvRenderCanvas::Draw(double x, double y, TGraphic& graphic)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->Draw(XToDevice(x), YToDevice(y), graphic);
}

void TRvRenderCanvas::BrushCopy(const TRect& dest, TBitmap& bitmap, const TRect& source, TColor color)
{
  if (TCanvas* canvas = GetCanvas())
    canvas->BrushCopy(dest, bitmap, source, color);
}

void TRvRenderCanvas::CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source)
{
  // `canvas` is the source here; the renderer's own canvas receives the copy.
  if (TCanvas* own = GetCanvas())
    own->CopyRect(dest, canvas, source);
}

}  // namespace ampwise
