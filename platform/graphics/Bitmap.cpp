// TBitmap.
#include <QImage>

#include "platform/core/ComponentStream.h"
#include "platform/core/SaveFile.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/Graphic.h"

namespace ampwise {

// Keeps a picture as a QImage together with the bytes it was loaded from, so that an unchanged
// bitmap is saved as exactly those bytes. Loading fills the image, FFormat and FOriginal in one
// go; a new size, pixel format or image, or drawing on the canvas, drops FOriginal and FJpeg, and
// saving then encodes the image in FFormat. The canvas paints on the same QImage object that
// FImage owns, so the methods that replace or hand out that image call the canvas's Release first.
TClass TBitmap::StaticClass() { return DefineClass<TBitmap, TGraphic>("TBitmap"); }

// The canvas of a bitmap: drawing on it drops the bitmap's loaded bytes and fires its OnChange.
class TBitmap::BitmapCanvas : public TCanvas {
public:
  BitmapCanvas(TBitmap& owner, QImage* image) : TCanvas(image), FOwner(owner) {}

protected:
  // The kept bytes go before the drawing starts; otherwise SaveToBytes would go on returning the
  // picture as it was loaded.
  void Changing() override
  {
    FOwner.FOriginal.clear();
    FOwner.FJpeg.clear();
    TCanvas::Changing();
  }
  void Changed() override
  {
    TCanvas::Changed();
    FOwner.Changed();
  }

private:
  TBitmap& FOwner;
};

TBitmap::TBitmap() : FImage(std::make_unique<QImage>()) {}

TBitmap::~TBitmap()
{
  // The canvas must end while the image it paints on still exists.
  FCanvas.reset();
}

int TBitmap::Width() const
{
  return FImage->width();
}

int TBitmap::Height() const
{
  return FImage->height();
}

bool TBitmap::Empty() const
{
  return FImage->isNull() || FImage->width() == 0 || FImage->height() == 0;
}

void TBitmap::SetWidth(int value)
{
  SetSize(value, Height());
}

void TBitmap::SetHeight(int value)
{
  SetSize(Width(), value);
}

void TBitmap::SetSize(int width, int height)
{
  // The sides alone are not enough: 32767 x 32767 passes both side checks but is far above 2^27
  // pixels, so the product is checked as well.
  if (width < 0 || height < 0 || width > MaxDibSide || height > MaxDibSide ||
      static_cast<int64_t>(width) * height > MaxDibPixels)
    throw EInvalidGraphic("Invalid bitmap size");
  // An unchanged size keeps the loaded bytes and fires no OnChange.
  if (width == Width() && height == Height())
    return;
  if (FCanvas)
    FCanvas->Release();
  QImage resized;
  if (width > 0 && height > 0) {
    // Pixels with transparency stay so; the new ones are opaque white either way.
    resized = QImage(width, height, FImage->format() == QImage::Format_ARGB32 ? QImage::Format_ARGB32
                                                                              : QImage::Format_RGB32);
    if (resized.isNull())
      throw EOutOfMemory("Out of memory");
    resized.fill(Qt::white);
    // Only the overlap of old and new size is copied. A null old image gives 0 rows, so nothing is
    // read from it.
    const int rows = std::min(height, FImage->height());
    const int columns = std::min(width, FImage->width());
    for (int y = 0; y < rows; ++y)
      std::copy_n(reinterpret_cast<const uint32_t*>(FImage->constScanLine(y)), columns,
                  reinterpret_cast<uint32_t*>(resized.scanLine(y)));
  }
  *FImage = std::move(resized);
  Modified();
}

void TBitmap::SetPixelFormat(TPixelFormat value)
{
  if (value == FFormat.PixelFormat)
    return;
  FFormat.PixelFormat = value;
  // A palette belongs to the indexed formats. After pf8bit, pf24bit and pf8bit again it is empty,
  // and EncodeBmpFile gathers one from the image's colours.
  if (value != pf1bit && value != pf4bit && value != pf8bit)
    FFormat.Palette.clear();
  Modified();
}

TCanvas& TBitmap::Canvas()
{
  // The canvas keeps this QImage pointer from here on, which is why the other methods assign to
  // *FImage and do not replace the object.
  if (!FCanvas)
    FCanvas = std::make_unique<BitmapCanvas>(*this, FImage.get());
  return *FCanvas;
}

const QImage& TBitmap::Image() const
{
  if (FCanvas)
    FCanvas->Release();
  return *FImage;
}

void TBitmap::SetImage(const QImage& image)
{
  if (!image.isNull() && (image.width() > MaxDibSide || image.height() > MaxDibSide ||
                          static_cast<int64_t>(image.width()) * image.height() > MaxDibPixels))
    throw EInvalidGraphic("Invalid bitmap size");
  if (FCanvas)
    FCanvas->Release();
  *FImage = image.isNull()       ? QImage()
           : HasTransparency(image) ? image.convertToFormat(QImage::Format_ARGB32)
                                    : image.convertToFormat(QImage::Format_RGB32);
  Modified();
}

void TBitmap::Modified()
{
  FOriginal.clear();
  FJpeg.clear();
  Changed();
}

void TBitmap::LoadFromBytes(std::string_view bytes)
{
  QImage image;
  TDibFormat format;
  // Decoding into locals leaves the bitmap as it was when the bytes are refused. Empty input skips
  // the decoder and gives an empty bitmap in pfDevice format.
  if (!bytes.empty())
    DecodeBmpFile(bytes, image, format);
  if (FCanvas)
    FCanvas->Release();
  *FImage = std::move(image);
  FFormat = std::move(format);
  FOriginal.assign(bytes);
  FJpeg.clear();
  Changed();
}

std::string TBitmap::SaveToBytes() const
{
  if (!FOriginal.empty())
    return FOriginal;
  if (Empty())
    return {};
  return EncodeBmpFile(Image(), FFormat);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const
{
  if (Empty())
    return;
  // Drawn on its own canvas, the picture is copied first, so that the painter does not read the
  // pixels it is writing.
  if (&canvas == FCanvas.get()) {
    QImage copy = Image().copy();
    canvas.DrawImage(rect, copy, nullptr, canvas.CopyMode, !FJpeg.empty());
    return;
  }
  canvas.DrawImage(rect, Image(), nullptr, canvas.CopyMode, !FJpeg.empty());
}

void TBitmap::Assign(const TPersistent* source)
{
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    if (bitmap == this)
      return;
    if (FCanvas)
      FCanvas->Release();
    *FImage = bitmap->Image().copy();
    FFormat = bitmap->FFormat;
    // The loaded bytes are taken over as well, so the copy saves the same file; calling Modified
    // here would drop them.
    FOriginal = bitmap->FOriginal;
    FJpeg = bitmap->FJpeg;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

}  // namespace ampwise
