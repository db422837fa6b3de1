// TRecordingCanvas: a canvas on its own image that also keeps every text output and polyline it
// was asked for, with the font and pen they were drawn with.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Canvas.h"

class QImage;

namespace ampwise {

// One text output: the logical start point (the pen position with TA_UPDATECP), the bytes, and
// the font, colour and alignment in effect.
struct TRecordedText {
  TPoint Start;
  std::string Text;
  unsigned Options = 0;
  unsigned Align = 0;
  int FontHeight = 0;
  int Escapement = 0;  // tenths of a degree, counter-clockwise
  AnsiString Face;
  TFontStyles Style = 0;
  uint8_t Charset = 0;
  TColor TextColor = 0;
  int BkMode = 0;
};

// One polyline with the pen it was drawn with.
struct TRecordedPolyline {
  std::vector<TPoint> Points;
  int PenWidth = 0;
  TColor PenColor = 0;
  TPenStyle PenStyle = psSolid;
};

class TRecordingCanvas : public TCanvas, private TCanvasRecorder {
public:
  // A white image of that size (at least 1 x 1) to draw on, reporting `pixelsPerInch`.
  explicit TRecordingCanvas(int width = 400, int height = 400, int pixelsPerInch = 96);
  ~TRecordingCanvas() override;
  AnsiString ClassName() const override { return "TRecordingCanvas"; }

  std::vector<TRecordedText> Texts;
  std::vector<TRecordedPolyline> Polylines;
  void ClearRecords();
  // The recorded texts joined in order.
  std::string AllText() const;

private:
  void RecordText(const TCanvas& canvas, TPoint start, unsigned options, std::string_view text) override;
  void RecordPolyline(const TCanvas& canvas, const std::vector<TPoint>& points) override;
  std::unique_ptr<QImage> FImage;
};

}  // namespace ampwise
