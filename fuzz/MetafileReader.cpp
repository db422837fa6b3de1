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
  // A resolution given to it is kept in the bytes: they load again and carry it.
  TMetafile resolved;
  resolved.Assign(&metafile);
  resolved.SetInch(1440);
  if (resolved.Inch() == 1440) {
    TMetafile back;
    back.LoadFromBytes(resolved.SaveToBytes());
    if (back.Inch() != 1440 || back.Width() != resolved.Width())
      __builtin_trap();
    canvas.StretchDraw(Rect(0, 0, 32, 32), back);
  }
  return 0;
}
