// Fuzz target: BMP files through TBitmap. Whatever loads must be written back by the encoder and
// read again, and drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QImage>

#include "platform/graphics/Graphic.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TBitmap bitmap;
  try {
    bitmap.LoadFromBytes(bytes);
  } catch (const EInvalidGraphic&) {
    return 0;
  } catch (const EOutOfMemory&) {
    return 0;
  }
  if (bitmap.Empty())
    return 0;
  TBitmap again;
  again.LoadFromBytes(EncodeBmpFile(bitmap.Image(), TDibFormat{bitmap.PixelFormat(), bitmap.Palette()}));
  if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height())
    std::abort();
  QImage page(16, 16, QImage::Format_RGB32);
  TCanvas canvas(&page);
  canvas.StretchDraw(Rect(0, 0, 16, 16), bitmap);
  return 0;
}
