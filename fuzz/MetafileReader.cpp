// Fuzz target: Windows and enhanced metafiles through TMetafile, played onto a small page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QImage>

#include "platform/graphics/Graphic.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TMetafile metafile;
  try {
    metafile.LoadFromBytes(bytes);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  QImage page(32, 32, QImage::Format_RGB32);
  TCanvas canvas(&page);
  canvas.StretchDraw(Rect(0, 0, 32, 32), metafile);
  return 0;
}
