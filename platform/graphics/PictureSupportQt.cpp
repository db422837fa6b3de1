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

// The pixels of `image` as RGB samples, or grey ones when every pixel is grey, in a zlib stream.
TImageSamples Lossless(const QImage& image)
{
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  bool grey = true;
  for (int y = 0; y < rgb.height() && grey; ++y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width() && grey; ++x)
      grey = line[3 * x] == line[3 * x + 1] && line[3 * x] == line[3 * x + 2];
  }
  TImageSamples samples;
  samples.Components = grey ? 1 : 3;
  const qsizetype rowBytes = static_cast<qsizetype>(rgb.width()) * samples.Components;
  QByteArray rows(rowBytes * rgb.height(), Qt::Uninitialized);
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    char* out = rows.data() + rowBytes * y;
    if (grey) {
      for (int x = 0; x < rgb.width(); ++x)
        out[x] = static_cast<char>(line[3 * x]);
    } else {
      std::memcpy(out, line, static_cast<size_t>(rowBytes));
    }
  }
  // qCompress puts the length before the zlib stream.
  const QByteArray packed = qCompress(rows);
  samples.Data.assign(packed.constData() + 4, static_cast<size_t>(packed.size() - 4));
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
      return {true, frame->Components, jpeg};
  }
  TBitmap scaled;
  if (!own) {
    scaled.SetSize(width, height);
    bitmap.Draw(scaled.Canvas(), TRect{0, 0, width, height});
    scaled.Canvas().Release();
  }
  const TBitmap& pixels = own ? bitmap : scaled;
  if (!jpeg.empty())
    return {true, 3, EncodeJpeg(pixels, quality)};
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

const TPictureSupport QtPictures{&Create, &BitmapImage, &RasterImage};

const bool Installed = (SetPictureSupport(&QtPictures), TCanvas::InstallPainting(), true);

}  // namespace

}  // namespace ampwise
