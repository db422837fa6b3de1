// TCanvas: GDI-style drawing through QPainter on a QtGui paint device (an image, the pages of a PDF
// writer), and TMeasureCanvas, which measures text without a device. The state and the measuring
// (CanvasCore.cpp) link without the GUI library; painting, clipping and devices (Canvas.cpp) need it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/FontService.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"

class QPaintDevice;
class QPainter;
class QImage;
class QRegion;
class QRawFont;

namespace ampwise {

class TBitmap;
class TCanvas;
class TGraphic;
class TRegion;

// Receives a canvas's text outputs and polylines as they are drawn (TRecordingCanvas keeps them),
// for checks of what was drawn where rather than of pixels. `start` is the logical point the text
// starts at: the pen position with TA_UPDATECP, else the given point.
class TCanvasRecorder {
public:
  virtual ~TCanvasRecorder() = default;
  virtual void RecordText(const TCanvas& canvas, TPoint start, unsigned options, std::string_view text) = 0;
  virtual void RecordPolyline(const TCanvas& canvas, const std::vector<TPoint>& points) = 0;
};

// Text alignment (SetTextAlign): one horizontal and one vertical value, optionally TA_UPDATECP.
constexpr unsigned TA_NOUPDATECP = 0;
constexpr unsigned TA_UPDATECP = 1;
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;

// ExtTextOut options.
constexpr unsigned ETO_OPAQUE = 2;
constexpr unsigned ETO_CLIPPED = 4;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// Map modes: device pixels, or a window mapped onto a viewport with independent scales.
constexpr int MM_TEXT = 1;
constexpr int MM_ANISOTROPIC = 8;

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int TECHNOLOGY = 2;

// Device technologies of GetDeviceCaps (TECHNOLOGY).
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_CHARSTREAM = 4;

// Raster operations of CopyMode (Draw, StretchDraw, CopyRect).
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;

enum TFillStyle : uint8_t { fsSurface, fsBorder };

// TEXTMETRIC: the selected font's metrics in logical units.
struct TTextMetric {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 400;
  int tmOverhang = 0;
  bool tmItalic = false;
  bool tmUnderlined = false;
  bool tmStruckOut = false;
  uint8_t tmFirstChar = 0;
  uint8_t tmLastChar = 255;
  uint8_t tmDefaultChar = 0x1F;
  uint8_t tmBreakChar = 0x20;
  // Bit 0 set means variable pitch (the GDI flag's historical sense), bit 2 a TrueType face.
  uint8_t tmPitchAndFamily = 0;
  uint8_t tmCharSet = 0;
};
constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t TMPF_TRUETYPE = 0x04;

// A drawing surface with the state of a GDI device context: the font, pen and brush, the pen
// position, background mode and colour (opaque, white), text colour and alignment, clipping, map mode
// and copy mode. Right and bottom edges of rectangles and ellipses are exclusive, line ends are not
// drawn, arcs run counter-clockwise. All text is measured by the font service and glyphs are drawn
// at the measured positions. Without a device everything measures and nothing is drawn.
// Selecting a brush sets the background as the class library does: a solid brush makes it opaque in
// the brush's colour, any other transparent; a font change sets the text colour to the font's.
class TCanvas : public TPersistent {
public:
  TCanvas();
  explicit TCanvas(QPaintDevice* device);
  ~TCanvas() override;
  AnsiString ClassName() const override { return "TCanvas"; }

  // The device drawn on (nullptr: none). Ends painting on the previous device first. A device needs
  // the painting part: without it (see InstallPainting) a device raises EInvalidGraphic.
  void SetDevice(QPaintDevice* device);
  // Makes the painting part (Canvas.cpp) known to canvases that take a device with SetDevice; done
  // before main by every program that links it (PictureSupportQt.cpp).
  static void InstallPainting();
  QPaintDevice* Device() const { return FDevice; }
  // The device's pixels when it is an image, else nullptr (FloodFill, Pixels and CopyRect need it).
  virtual QImage* Image() const;
  // Ends the painter on the device: call before the device is resized, copied or saved.
  void Release();

  TFont& Font() { return *FFont; }
  TPen& Pen() { return *FPen; }
  TBrush& Brush() { return *FBrush; }
  const TFont& Font() const { return *FFont; }
  const TPen& Pen() const { return *FPen; }
  const TBrush& Brush() const { return *FBrush; }

  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint value) { FPenPos = value; }
  TCopyMode CopyMode = cmSrcCopy;

  // Device context state.
  virtual int GetDeviceCaps(int index) const;
  // The resolution reported as LOGPIXELSX/Y; 0 takes the device's own (96 without a device).
  void SetPixelsPerInch(int value) { FPixelsPerInch = value; }
  int BkMode() const { return FBkMode; }
  int SetBkMode(int mode);  // returns the previous mode
  int32_t BkColor() const { return FBkColor; }
  int32_t SetBkColor(TColor color);  // returns the previous colour
  int32_t TextColor() const { return FTextColor; }
  int32_t SetTextColor(TColor color);
  unsigned TextAlign() const { return FTextAlign; }
  unsigned SetTextAlign(unsigned align);
  int PolyFillMode() const { return FPolyFillMode; }
  int SetPolyFillMode(int mode);

  // Map mode and the window/viewport mapping of logical to device coordinates.
  int MapMode() const { return FMapMode; }
  int SetMapMode(int mode);
  void SetWindowOrg(int x, int y);
  void SetWindowExt(int cx, int cy);
  void SetViewportOrg(int x, int y);
  void SetViewportExt(int cx, int cy);
  TPoint WindowOrg() const { return {FWinOrgX, FWinOrgY}; }
  TSize WindowExt() const { return {FWinExtX, FWinExtY}; }
  TPoint ViewportOrg() const { return {FVpOrgX, FVpOrgY}; }
  TSize ViewportExt() const { return {FVpExtX, FVpExtY}; }
  TPoint LPtoDP(TPoint p) const;
  TPoint DPtoLP(TPoint p) const;

  // Clipping, in logical coordinates; the region is kept in device pixels.
  void IntersectClipRect(const TRect& rect);
  void ExcludeClipRect(const TRect& rect);
  // Replaces the clip region by a rectangle, or removes it (nullptr).
  void SelectClipRect(const TRect* rect);
  bool HasClipRegion() const;
  // The bounding box of what can be drawn, logical coordinates.
  TRect ClipRect() const;
  // A copy of the clip region in device pixels (false, region emptied: no clip), and putting such
  // a copy back (nullptr: no clip), for drawing that changes the clip and must restore it.
  bool GetClipRegion(TRegion& region) const;
  void SetClipRegion(const TRegion* region);

  // Lines and shapes.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  void Polygon(const std::vector<TPoint>& points);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Elliptic arcs in the box (x1, y1, x2, y2), counter-clockwise from the radial through (x3, y3)
  // to the radial through (x4, y4); equal radials give the whole ellipse.
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);
  void DrawFocusRect(const TRect& rect);
  // Fills with the brush from (x, y): fsSurface over the pixels of `color`, fsBorder up to `color`.
  // Needs an image device.
  void FloodFill(int x, int y, TColor color, TFillStyle style);

  TColor Pixel(int x, int y) const;  // -1 outside the image or without one
  void SetPixel(int x, int y, TColor color);

  // Text. Strings are code-page bytes of the font's charset.
  void TextOut(int x, int y, std::string_view text);
  void TextRect(const TRect& rect, int x, int y, std::string_view text);
  // ExtTextOut: `rect` (may be null) is filled with the background colour for ETO_OPAQUE and clips
  // for ETO_CLIPPED; `dx` (may be null) gives the advance of every byte.
  void ExtTextOut(int x, int y, unsigned options, const TRect* rect, std::string_view text, const int* dx);
  TSize TextExtent(std::string_view text);
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);
  TTextMetric GetTextMetrics();
  // GetCharABCWidths: false for a face that is not TrueType.
  bool GetCharABCWidths(int first, int last, TABC* widths);
  // False when the canvas refuses character widths (RefuseCharWidths).
  bool GetCharWidth(int first, int last, int* widths);
  // False, with `metric` untouched, when the canvas refuses text metrics (RefuseTextMetrics).
  bool TryGetTextMetrics(TTextMetric& metric);
  // GetDeviceCaps (TECHNOLOGY): 0 takes the device's own (DT_RASPRINTER for paged devices such as
  // printer pages, else DT_RASDISPLAY); a raw queue sets DT_CHARSTREAM.
  int Technology = 0;
  // A device that cannot report character widths or text metrics (measurers fall back).
  bool RefuseCharWidths = false;
  bool RefuseTextMetrics = false;
  // The font service's font for the current Font at the current mapping.
  std::shared_ptr<const TSizedFont> SizedFont();

  // Pictures.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& rect, const TGraphic& graphic);
  // Copies `source` of another canvas's image into `dest` with CopyMode.
  void CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source);
  // ScrollDC on an image device: moves the pixels of `scroll` by (dx, dy), writing only inside
  // `clip` (both device pixels). Answers the bounding box of the part of scroll and clip that no
  // moved pixel covers: empty when all is covered, all of it without an image.
  TRect ScrollDC(int dx, int dy, const TRect& scroll, const TRect& clip);
  // Copies `source` of a bitmap into `dest`, replacing `color` by the brush colour.
  void BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source, TColor color);
  // Stretches `image` (or its `source` part) into `dest` with the raster operation `rop`; images with
  // transparency are blended instead. A device that stores pictures (a PDF) keeps the pixels
  // losslessly unless the picture came `lossy` (from a JPEG).
  void DrawImage(const TRect& dest, const QImage& image, const TRect* source, TCopyMode rop, bool lossy = false);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;
  // Told of every ExtTextOut (so TextOut and TextRect too) and Polyline before it draws; not owned.
  TCanvasRecorder* Recorder = nullptr;

protected:
  // Called around every drawing operation; a widget canvas repaints on Changed.
  virtual void Changing();
  virtual void Changed();

private:
  QPainter* Begin();
  void SetupShape(QPainter& painter, bool fill);
  void ApplyClip(QPainter& painter);
  double ScaleX() const;
  double ScaleY() const;
  int DevicePenWidth() const;
  bool PenVisible() const;
  void FontChanged();
  void BrushChanged();
  void DrawShape(int x1, int y1, int x2, int y2, int kind, const int* radials);
  void DrawText(int x, int y, unsigned options, const TRect* rect, std::string_view text, const int* dx);
  const QRawFont* RawFont(const TSizedFont& font);

  // The painter, clip region and glyph fonts of a canvas that paints or clips (Canvas.cpp), and the
  // calls on them and on the device that the measuring part makes. Both are set by the painting part
  // when it takes a device or first needs the painter state; a canvas without either only measures.
  struct TPaint;
  struct TPaintOps {
    void (*End)(TPaint& paint);
    void (*Destroy)(TPaint* paint);
    QImage* (*Image)(QPaintDevice* device);
    int (*DeviceCaps)(QPaintDevice* device, int index);  // the device's own LOGPIXELSX/Y, HORZRES, ...
  };
  static const TPaintOps QtPaintOps;
  static std::atomic<const TPaintOps*>& InstalledPaintOps();
  TPaint& Paint();
  const QRegion* Clip() const;

  QPaintDevice* FDevice = nullptr;
  TPaint* FPaint = nullptr;
  const TPaintOps* FPaintOps = nullptr;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  std::shared_ptr<const TSizedFont> FSized;
  TPoint FPenPos;
  int FPixelsPerInch = 0;
  int FBkMode = OPAQUE;
  int32_t FBkColor = 0xFFFFFF;
  int32_t FTextColor = 0;
  unsigned FTextAlign = TA_LEFT | TA_TOP;
  int FPolyFillMode = ALTERNATE;
  int FMapMode = MM_TEXT;
  int FWinOrgX = 0, FWinOrgY = 0, FWinExtX = 1, FWinExtY = 1;
  int FVpOrgX = 0, FVpOrgY = 0, FVpExtX = 1, FVpExtY = 1;
};

// A canvas that only measures: text metrics and widths at a given resolution (the render devices of
// the report engine); drawing calls do nothing.
class TMeasureCanvas : public TCanvas {
public:
  explicit TMeasureCanvas(int pixelsPerInch = 96);
  AnsiString ClassName() const override { return "TMeasureCanvas"; }
};

}  // namespace ampwise
