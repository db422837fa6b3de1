// TRvRenderPreview: one page of a page snapshot at a time drawn into a bitmap at a zoom factor, with
// drop shadow, rulers and grid, for showing in a scroll box; page and zoom stepping.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Graphic.h"
#include "report/render/RpRenderCanvas.h"

namespace ampwise {

// Whether the margin around the page grows with the zoom.
enum TMarginMethod : uint8_t { mmScaled, mmFixed };

// Rulers along the top, the left or both edges, in centimetres or inches. Scoped: rtNone is also a
// data connection's visibility.
enum class TRulerType : uint8_t { rtNone, rtHorizCm, rtVertCm, rtBothCm, rtHorizIn, rtVertIn, rtBothIn };

// The scroll box a preview shows its page in, as the renderer needs it. The window side implements
// it over a real scroll box; tests implement it over fixed figures. Sizes are pixels.
class TRvPreviewView : public TComponent {
public:
  explicit TRvPreviewView(TComponent* owner) : TComponent(owner) {}
  AnsiString ClassName() const override { return "TRvPreviewView"; }

  // False while the view has nothing to show pages in (its scroll box is gone).
  virtual bool Ready() { return true; }
  // The box's outer size and background colour.
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual TColor Color() = 0;
  // The screen's pixels per inch.
  virtual int PixelsPerInch() = 0;
  // The vertical bar's width, the horizontal bar's height, and the box's size minus its client size
  // while no bar shows.
  virtual int VertScrollBarWidth() = 0;
  virtual int HorzScrollBarHeight() = 0;
  virtual int BorderWidth() = 0;
  virtual int BorderHeight() = 0;
  // Scroll positions of the horizontal (X) and vertical (Y) bar.
  virtual TPoint ScrollPosition() = 0;
  virtual void SetScrollPosition(TPoint position) = 0;
  // Shows `bitmap` (owned by the renderer, alive as long as it) at (left, top) of a scroll area of
  // `rangeX` by `rangeY` pixels; its pixels change until PageDrawn.
  virtual void PlacePage(const TBitmap& bitmap, int left, int top, int rangeX, int rangeY) = 0;
  // The page's drawing is complete: repaint it.
  virtual void PageDrawn(const TBitmap& bitmap) = 0;
  // The hourglass on the screen while a page is drawn, and the cursor before it back.
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
};

// A canvas renderer whose canvas is a page bitmap at the screen's resolution times the zoom, shown
// through a TRvPreviewView. Device pixels are offset by the rulers. Page numbers out of range are
// clamped; drawing a page without a view raises EReportPrinter.
class TRvRenderPreview : public TRvRenderCanvas {
  AMPWISE_CLASS(TRvRenderPreview)

  explicit TRvRenderPreview(TComponent* owner);
  ~TRvRenderPreview() override;

  // The view pages are shown in, not owned; nullptr when there is none. Free-notified: a view
  // that is destroyed is forgotten.
  TRvPreviewView* View() const { return FView; }
  void SetView(TRvPreviewView* value);

  // Percent. Below -1.9 (inclusive): the page-width zoom; between -1.9 and 0: the whole-page zoom;
  // else limited to 10..200. Fires ZoomChangeEvent; without OnZoomChange the page is redrawn.
  double ZoomFactor() const { return FZoomFactor; }
  void SetZoomFactor(double value);
  int32_t ZoomInc = 10;
  bool Monochrome() const { return FMonochrome; }
  // True sets ShadowDepth to 0.
  void SetMonochrome(bool value);
  int32_t ShadowDepth() const { return FShadowDepth; }
  // Above 0 sets Monochrome false.
  void SetShadowDepth(int32_t value);
  TMarginMethod MarginMethod = mmFixed;
  // Margin around the page, percent of the page width at 100 percent zoom.
  double MarginPercent = 0.0;
  TRulerType RulerType = TRulerType::rtNone;
  const TPen& GridPen() const { return *FGridPen; }
  // Copies the pen.
  void SetGridPen(const TPen& value) { FGridPen->Assign(&value); }
  // Spacing of the grid lines, inches; 0 = none.
  double GridHoriz = 0.0;
  double GridVert = 0.0;
  int32_t PageInc = 1;
  TNotifyEvent OnPageChange;
  TNotifyEvent OnZoomChange;

  // The page shown, from 1.
  int32_t CurrentPage() const { return FCurrentPage; }
  // The page bitmap (the canvas pages are drawn on).
  TBitmap& PageBitmap() { return *FBitmap; }
  // Left ruler width and top ruler height of the page shown, pixels (0 or 20).
  int RulerLeft() const { return FRulerLeft; }
  int RulerTop() const { return FRulerTop; }

  int GetOutputKind() override { return 1; }
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override;
  void PageBegin() override;
  void PageEnd() override;
  // Also ends the busy cursor of a page that failed.
  void DocEnd() override;
  // The view's pixels per inch; 96 without a view.
  double GetXDPI() override;
  double GetYDPI() override;
  // Clamps `page` to 1..page count (when the count is known) and plays it; nothing while a page is
  // being drawn.
  void RenderPage(int page) override;
  int XToDevice(double x) override;
  int YToDevice(double y) override;
  TCanvas* GetCanvas() override { return &FBitmap->Canvas(); }
  virtual void PageChangeEvent();
  virtual void ZoomChangeEvent();

  // The converter's page count while it runs and knows one, else the count seen at the last page.
  int32_t GetPages();
  void RedrawPage() { RenderPage(FCurrentPage); }
  // Steps by PageInc, wrapping past either end (a one-page snapshot stays put).
  void NextPage();
  void PrevPage();
  void ZoomIn() { SetZoomFactor(FZoomFactor + ZoomInc); }
  void ZoomOut();
  // The zoom (percent) at which the whole page, or the page width, fits the view.
  double ZoomPageFactor();
  double ZoomPageWidthFactor();

protected:
  void Notification(TComponent* component, TOperation operation) override;
  // Texts are laid out as on the page at 100 percent and drawn scaled: widths in inches are the
  // same at every zoom, and the glyphs of a text at another zoom stand where those of 100 percent
  // stand, scaled, however the zoomed font rounds its advances to whole pixels.
  std::optional<TLogFont> LayoutFont(const TFontRecord& record) override;
  double LayoutScale() override { return FZoomFactor / 100; }

private:
  int RulerWidthFor(TRulerType type, bool left) const;
  int MarginPixels(double zoom);
  void PaintFrame();
  void PaintRulers();
  void PaintGrid();

  TRvPreviewView* FView = nullptr;
  double FZoomFactor = 100.0;
  bool FMonochrome = false;
  int32_t FShadowDepth = 0;
  std::unique_ptr<TPen> FGridPen;
  int32_t FCurrentPage = 1;
  int32_t FPageCount = 0;
  std::unique_ptr<TBitmap> FBitmap;
  int FRulerLeft = 0;
  int FRulerTop = 0;
  int FVertBarWidth = 0;
  int FHorzBarHeight = 0;
  int FBorderWidth = 0;
  int FBorderHeight = 0;
  bool FBusy = false;
};

}  // namespace ampwise
