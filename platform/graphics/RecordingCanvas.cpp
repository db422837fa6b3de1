// TRecordingCanvas: drawing on an image while keeping the text outputs and polylines.
#include "platform/graphics/RecordingCanvas.h"

#include <algorithm>

#include <QImage>

namespace ampwise {

namespace {

std::unique_ptr<QImage> WhiteImage(int width, int height)
{
  // Qt makes a null image, which cannot be painted on, from a zero or negative size; 0 x 50
  // becomes 1 x 50.
  auto image = std::make_unique<QImage>(std::max(1, width), std::max(1, height), QImage::Format_ARGB32);
  image->fill(0xFFFFFFFF);
  return image;
}

}  // namespace

TRecordingCanvas::TRecordingCanvas(int width, int height, int pixelsPerInch) : FImage(WhiteImage(width, height))
{
  SetDevice(FImage.get());
  SetPixelsPerInch(pixelsPerInch);
  Recorder = this;
}

// Detaches the image before FImage is destroyed: members go before the TCanvas base, which would
// otherwise still hold the image's address.
TRecordingCanvas::~TRecordingCanvas()
{
  Recorder = nullptr;
  SetDevice(nullptr);
}

void TRecordingCanvas::ClearRecords()
{
  // The image keeps what was drawn.
  Texts.clear();
  Polylines.clear();
}

std::string TRecordingCanvas::AllText() const
{
  std::string all;
  for (const TRecordedText& t : Texts)
    all += t.Text;
  return all;
}

// Copies the bytes and reads the font, colours and alignment at the time of the call, so later
// changes to the canvas leave earlier records as they were.
void TRecordingCanvas::RecordText(const TCanvas& canvas, TPoint start, unsigned options, std::string_view text)
{
  TRecordedText r;
  r.Start = start;
  r.Text.assign(text);
  r.Options = options;
  r.Align = canvas.TextAlign();
  const TFont& font = canvas.Font();
  r.FontHeight = font.Height();
  r.Escapement = font.Escapement();
  r.Face = font.Name();
  r.Style = font.Style();
  r.Charset = font.Charset();
  r.TextColor = canvas.TextColor();
  r.BkMode = canvas.BkMode();
  Texts.push_back(std::move(r));
}

void TRecordingCanvas::RecordPolyline(const TCanvas& canvas, const std::vector<TPoint>& points)
{
  TRecordedPolyline r;
  r.Points = points;
  r.PenWidth = canvas.Pen().Width();
  r.PenColor = canvas.Pen().Color();
  r.PenStyle = canvas.Pen().Style();
  Polylines.push_back(std::move(r));
}

}  // namespace ampwise
