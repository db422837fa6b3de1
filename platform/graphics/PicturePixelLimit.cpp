// The pixel limit of decoded pictures, in the measuring library: a renderer that only writes text
// and PDF sets it without linking the picture codecs.
#include "platform/graphics/BmpCodec.h"

#include <algorithm>
#include <string>

#include "platform/core/Exceptions.h"

namespace ampwise {

namespace {

thread_local int64_t PixelLimit = MaxDibPixels;

}  // namespace

int64_t PicturePixelLimit() { return PixelLimit; }

TPicturePixelLimit::TPicturePixelLimit(int64_t pixels) : FSaved(PixelLimit)
{
  PixelLimit = std::clamp<int64_t>(pixels, 0, PixelLimit);
}

TPicturePixelLimit::~TPicturePixelLimit() { PixelLimit = FSaved; }

void CheckPicturePixels(int64_t width, int64_t height)
{
  if (width * height <= PixelLimit)
    return;
  throw EInvalidGraphic("Picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large: at most " + std::to_string(PixelLimit) + " pixels here");
}

}  // namespace ampwise
