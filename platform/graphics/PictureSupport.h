// What the report renderers need of pictures from the painting part, which links the GUI library:
// making a bitmap, metafile or icon, and a picture's pixels as JPEG. A program that links the
// painting part (the target ampwise_graphics) has it installed before main; a program that links only
// the measuring part (ampwise_graphics_core: text reports, snapshots and PDF) has none, and a picture
// it meets raises EInvalidGraphic.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Graphic.h"

namespace ampwise {

struct TPictureSupport {
  std::unique_ptr<TGraphic> (*Create)(TGraphicKind kind);  // nullptr for Other
  // The JPEG bytes of `bitmap` at `width` x `height` pixels: its own pixels at its own size, else the
  // bitmap drawn stretched into a new bitmap of that size.
  std::string (*BitmapJpeg)(const TBitmap& bitmap, int width, int height, int quality);
  // The JPEG bytes of `graphic` drawn stretched onto a new (white) bitmap of `width` x `height`.
  std::string (*RasterJpeg)(const TGraphic& graphic, int width, int height, int quality);
};

// The installed support; raises EInvalidGraphic when the program has none.
const TPictureSupport& PictureSupport();
// Installs `support` (nullptr: none); returns the previous one.
const TPictureSupport* SetPictureSupport(const TPictureSupport* support);

}  // namespace ampwise
