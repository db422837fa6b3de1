// Installs the painting part before main: the pictures the report renderers make and draw, and the
// painting of canvases given a device. The build names the anchor below as an
// undefined symbol for every program that links the painting part (platform/graphics/CMakeLists.txt),
// so this unit is linked although nothing calls it.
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

std::string BitmapJpeg(const TBitmap& bitmap, int width, int height, int quality)
{
  if (width == bitmap.Width() && height == bitmap.Height())
    return EncodeJpeg(bitmap, quality);
  TBitmap scaled;
  scaled.SetSize(width, height);
  bitmap.Draw(scaled.Canvas(), TRect{0, 0, width, height});
  scaled.Canvas().Release();
  return EncodeJpeg(scaled, quality);
}

std::string RasterJpeg(const TGraphic& graphic, int width, int height, int quality)
{
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  graphic.Draw(bitmap.Canvas(), TRect{0, 0, width, height});
  return BitmapJpeg(bitmap, width, height, quality);
}

const TPictureSupport QtPictures{&Create, &BitmapJpeg, &RasterJpeg};

const bool Installed = (SetPictureSupport(&QtPictures), TCanvas::InstallPainting(), true);

}  // namespace

}  // namespace ampwise
