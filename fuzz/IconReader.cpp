// Fuzz target: icon files through TIcon, drawn onto a small page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QImage>

#include "platform/graphics/Graphic.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TIcon icon;
  try {
    icon.LoadFromBytes(bytes);
  } catch (const EInvalidGraphic&) {
    return 0;
  } catch (const EOutOfMemory&) {
    return 0;
  }
  QImage page(16, 16, QImage::Format_RGB32);
  TCanvas canvas(&page);
  canvas.Draw(0, 0, icon);
  return 0;
}
