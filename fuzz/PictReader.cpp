// Fuzz target: pictures of the other desktop platform's format through DecodePict, and the frame
// header of JPEG bytes through JpegFrameOf.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QImage>

#include "platform/core/Exceptions.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PictCodec.h"

using namespace ampwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto frame = JpegFrameOf(bytes); frame && (frame->Width < 0 || frame->Height < 0))
    __builtin_trap();
  try {
    const QImage image = DecodePict(bytes);
    if (image.isNull())
      __builtin_trap();
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
