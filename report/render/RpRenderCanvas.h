// TRvRenderCanvas: plays page snapshots onto a canvas, converting the snapshot's inches to the
// canvas's pixels. The preview and printer renderers supply the canvas and its resolution.
#pragma once

#include <memory>
#include <optional>

#include "report/render/RpRender.h"

namespace ampwise {

// Draws every drawing record on the canvas of GetCanvas. Texts are drawn with a font built from the
// converter's font record (the "current font", made at each FontChanged and dropped at DocEnd),
// placed by their baseline point. Shapes follow the frame mode: the pen inside, centred on or
// outside the shape's box. A renderer without a canvas draws nothing.
class TRvRenderCanvas : public TRPRenderStream {
  AMPWISE_CLASS(TRvRenderCanvas)

  explicit TRvRenderCanvas(TComponent* owner);
  ~TRvRenderCanvas() override;

  // The canvas to draw on; nullptr when there is none.
  virtual TCanvas* GetCanvas() = 0;
  // Width in inches of `text` in the current font (the canvas's own font when there is none).
  virtual double TextWidth(const AnsiString& text);

  void SetBKColor(TColor color) override;
  void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void BrushChanged(const TBrush& brush) override;
  void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void CenterText(const AnsiString& text, double x, double y) override;
  void Ellipse(double x1, double y1, double x2, double y2) override;
  void FontChanged(const TFont& font) override;
  void LeftText(const AnsiString& text, double x, double y) override;
  void LineTo(double x, double y) override;
  void MoveTo(double x, double y) override;
  void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void Polyline(const std::vector<TFloatPoint>& points, int highIndex) override;
  void Polygon(const std::vector<TFloatPoint>& points, int highIndex) override;
  void RightText(const AnsiString& text, double x, double y) override;
  void PenChanged(const TPen& pen) override;
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override;
  void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap) override;
  void StretchDraw(const TRect& rect, TGraphic& graphic) override;
  void Draw(double x, double y, TGraphic& graphic) override;
  void BlockText(const AnsiString& text, double x, double y, double width) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  void FillRect(const TRect& rect) override;
  void TextRect(const TRect& rect, double x, double y, const AnsiString& text) override;
  void RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight) override;
  void AdvanceRightText(double& x, double& y, double width, const AnsiString& text) override;
  // Segments of formatted texts advance by the width the canvas draws them with, so that they
  // neither overlap nor drift apart at any resolution.
  bool SegmentWidth(const AnsiString& text, double& width) override;
  void FrameRect(const TRect& rect) override;
  void FloodFill(double x, double y, TColor color, int32_t fillStyle) override;
  void BrushCopy(const TRect& dest, TBitmap& bitmap, const TRect& source, TColor color) override;
  void CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source) override;
  void DrawFocusRect(const TRect& rect) override;
  // Drops the current font and lets the canvas brush forget the snapshot's pattern bitmap.
  void DocEnd() override;

  // Device units: round(X x GetXDPI); EInvalidOp beyond what a device addresses.
  int XToDevice(double x) override;
  int YToDevice(double y) override;

  // The font made by the last FontChanged, nullptr when there is none.
  const TLogFont* CurrentFont() const { return FCurrentFont ? &*FCurrentFont : nullptr; }

protected:
  // `value` rounded to whole pixels; EInvalidOp beyond 2^28 pixels either way, far past any page,
  // so that sizes and sums of device coordinates stay within 32 bits.
  static int DeviceUnits(double value);
  // The device box of a rectangle or ellipse whose outline follows the pen and the frame mode.
  TRect PenAdjustedBox(TCanvas& canvas, double x1, double y1, double x2, double y2);
  // The font the canvas draws with for the record, sized through YToDevice; none for a height no
  // device holds.
  std::optional<TLogFont> LogFontOf(const TFontRecord& record);
  // The font record of the last FontChanged; none before the first.
  const std::optional<TFontRecord>& CurrentRecord() const { return FCurrentRecord; }
  // Width in inches of `text` drawn on the canvas with `font` (the canvas's own font when none):
  // its pixels divided by GetXDPI; 0 without a canvas or text.
  double MeasuredWidth(const AnsiString& text, const std::optional<TLogFont>& font);
  // Texts are laid out (measured, and their characters placed) with the layout font of a record,
  // scaled by the layout scale, and drawn with the record's own font. The canvas lays out with the
  // font it draws with, at scale 1; a renderer that draws at a zoom lays out at 100 percent.
  virtual std::optional<TLogFont> LayoutFont(const TFontRecord& record) { return LogFontOf(record); }
  virtual double LayoutScale() { return 1.0; }

private:
  // Draws `text` with its baseline point at (x, y); `align` is TA_LEFT, TA_CENTER or TA_RIGHT.
  void PrintText(const AnsiString& text, double x, double y, unsigned align);
  // Moves the baseline point of text in the current font up for superscript, down for subscript.
  void RaiseScript(double& x, double& y) const;
  // The advance of every byte of `text` in device pixels when the layout is scaled; empty at
  // scale 1 (the drawing font's own advances).
  std::vector<int> LayoutSpacing(TCanvas& canvas, const AnsiString& text);
  void PrintBitmapTo(TCanvas& canvas, const TRect& dest, const TBitmap& bitmap);
  void ReleaseBrushBitmap();

  std::optional<TLogFont> FCurrentFont;
  std::optional<TFontRecord> FCurrentRecord;
  TColor FFontColor = clBlack;
  // A copy of the snapshot brush's pattern, which the canvas brush points to until DocEnd: the
  // converter frees its own when the rendering ends.
  std::unique_ptr<TBitmap> FBrushBitmap;
};

}  // namespace ampwise
