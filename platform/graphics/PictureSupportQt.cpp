// Installs the painting part before main: the pictures the report renderers make and draw, and the
// painting of canvases given a device. The build names the anchor below as an
// undefined symbol for every program that links the painting part (platform/graphics/CMakeLists.txt),
// so this unit is linked although nothing calls it.
#include <cstring>
#include <optional>

#include <QByteArray>
#include <QImage>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PictureSupport.h"

extern "C" {
extern const int ampwise_painting_part;
const int ampwise_painting_part = 1;
}

namespace ampwise {

namespace {

std::unique_ptr<TGraphic> Create(TGraphicKind kind)
{
  switch (kind) {
  case TGraphicKind::Bitmap: return std::make_unique<TBitmap>();
  case TGraphicKind::Metafile: return std::make_unique<TMetafile>();
  case TGraphicKind::Icon: return std::make_unique<TIcon>();
  case TGraphicKind::Other: break;
  }
  return nullptr;
}

// Rows of samples as a zlib stream.
std::string Packed(const QByteArray& rows)
{
  // qCompress puts the length before the zlib stream.
  const QByteArray packed = qCompress(rows);
  return std::string(packed.constData() + 4, static_cast<size_t>(packed.size() - 4));
}

// The pixels of `image` as RGB samples, or grey ones when every pixel is grey, in a zlib stream;
// with their alpha when some pixel is not opaque. A pixel keeps its own colour however transparent.
TImageSamples Lossless(const QImage& image)
{
  const bool transparent = HasTransparency(image);
  const QImage argb = transparent ? image.convertToFormat(QImage::Format_ARGB32) : QImage();
  const QImage rgb = transparent ? QImage() : image.convertToFormat(QImage::Format_RGB888);
  const int width = image.width(), height = image.height();
  auto pixel = [&](const uchar* line, int x, int channel) -> uchar {
    // Format_ARGB32 is a 32-bit 0xAARRGGBB per pixel.
    if (transparent) {
      const QRgb c = reinterpret_cast<const QRgb*>(line)[x];
      return static_cast<uchar>(channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c));
    }
    return line[3 * x + channel];
  };
  const QImage& source = transparent ? argb : rgb;
  bool grey = true;
  for (int y = 0; y < height && grey; ++y) {
    const uchar* line = source.constScanLine(y);
    for (int x = 0; x < width && grey; ++x)
      grey = pixel(line, x, 0) == pixel(line, x, 1) && pixel(line, x, 0) == pixel(line, x, 2);
  }
  TImageSamples samples;
  samples.Components = grey ? 1 : 3;
  const qsizetype rowBytes = static_cast<qsizetype>(width) * samples.Components;
  QByteArray rows(rowBytes * height, Qt::Uninitialized);
  QByteArray alpha(transparent ? static_cast<qsizetype>(width) * height : 0, Qt::Uninitialized);
  for (int y = 0; y < height; ++y) {
    const uchar* line = source.constScanLine(y);
    char* out = rows.data() + rowBytes * y;
    if (!transparent && !grey) {
      std::memcpy(out, line, static_cast<size_t>(rowBytes));
    } else {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < samples.Components; ++c)
          out[samples.Components * x + c] = static_cast<char>(pixel(line, x, c));
    }
    if (transparent) {
      char* a = alpha.data() + static_cast<qsizetype>(width) * y;
      for (int x = 0; x < width; ++x)
        a[x] = static_cast<char>(qAlpha(reinterpret_cast<const QRgb*>(line)[x]));
    }
  }
  samples.Data = Packed(rows);
  if (transparent)
    samples.Alpha = Packed(alpha);
  return samples;
}

TImageSamples BitmapImage(const TBitmap& bitmap, int width, int height, int quality)
{
  const bool own = width == bitmap.Width() && height == bitmap.Height();
  const std::string& jpeg = bitmap.JpegSource();
  if (own && !jpeg.empty()) {
    // The JPEG itself when every reader takes it as it is: Huffman-coded (baseline, extended or
    // progressive), 8-bit grey or colour, of the bitmap's size.
    const std::optional<TJpegFrame> frame = JpegFrameOf(jpeg);
    if (frame && frame->Marker <= 0xC2 && frame->Width == width && frame->Height == height && frame->Precision == 8 &&
        (frame->Components == 1 || frame->Components == 3))
      return {true, frame->Components, jpeg, {}};
  }
  TBitmap scaled;
  if (!own) {
    if (bitmap.Image().hasAlphaChannel()) {
      // Drawn onto clear pixels, so that the smaller picture keeps its transparency.
      QImage clear(width, height, QImage::Format_ARGB32);
      if (clear.isNull())
        throw EOutOfMemory("Out of memory");
      clear.fill(Qt::transparent);
      scaled.SetImage(clear);
    } else {
      scaled.SetSize(width, height);
    }
    bitmap.Draw(scaled.Canvas(), TRect{0, 0, width, height});
    scaled.Canvas().Release();
  }
  const TBitmap& pixels = own ? bitmap : scaled;
  if (!jpeg.empty())
    return {true, 3, EncodeJpeg(pixels, quality), {}};
  return Lossless(pixels.Image());
}

TImageSamples RasterImage(const TGraphic& graphic, int width, int height)
{
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  graphic.Draw(bitmap.Canvas(), TRect{0, 0, width, height});
  bitmap.Canvas().Release();
  return Lossless(bitmap.Image());
}

std::string Transparency(const TGraphic& graphic)
{
  std::string alpha;
  const TBitmap* bitmap = graphic.Kind() == TGraphicKind::Bitmap ? static_cast<const TBitmap*>(&graphic) : nullptr;
  if (!bitmap || !HasTransparency(bitmap->Image()))
    return alpha;
  const QImage argb = bitmap->Image().convertToFormat(QImage::Format_ARGB32);
  alpha.reserve(static_cast<size_t>(argb.width()) * static_cast<size_t>(argb.height()));
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      alpha += static_cast<char>(qAlpha(line[x]));
  }
  return alpha;
}

const TPictureSupport QtPictures{&Create, &BitmapImage, &RasterImage, &Transparency};

const bool Installed = (SetPictureSupport(&QtPictures), TCanvas::InstallPainting(), true);

}  // namespace

}  // namespace ampwise
