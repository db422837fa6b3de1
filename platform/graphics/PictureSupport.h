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

// A picture's samples as an image of a document stores them: JPEG file bytes, or 8-bit samples
// row by row, compressed as a zlib stream (PDF's Flate). A picture with transparency also has its
// alpha, one 8-bit sample per pixel row by row (0 transparent, 255 opaque), as a zlib stream.
struct TImageSamples {
  bool Jpeg = false;
  int Components = 3;  // 1: grey, 3: RGB
  std::string Data;
  std::string Alpha;  // empty: opaque
};

struct TPictureSupport {
  std::unique_ptr<TGraphic> (*Create)(TGraphicKind kind);  // nullptr for Other
  // The samples of `bitmap` at `width` x `height` pixels: its own pixels at its own size, else the
  // bitmap drawn stretched into a new bitmap of that size. A bitmap decoded from a JPEG stays JPEG
  // (its own bytes at its own size, else encoded at `quality`); any other is kept losslessly, with
  // its transparency.
  TImageSamples (*BitmapImage)(const TBitmap& bitmap, int width, int height, int quality);
  // The lossless samples of `graphic` drawn stretched onto a new (white) bitmap of `width` x `height`.
  TImageSamples (*RasterImage)(const TGraphic& graphic, int width, int height);
  // The alpha of a bitmap with transparency, one byte per pixel row by row: what its saved bytes
  // (BMP, opaque) leave out. Empty for an opaque bitmap and for any other graphic.
  std::string (*Transparency)(const TGraphic& graphic);
};

// The installed support; raises EInvalidGraphic when the program has none.
const TPictureSupport& PictureSupport();
// Installs `support` (nullptr: none); returns the previous one.
const TPictureSupport* SetPictureSupport(const TPictureSupport* support);

}  // namespace ampwise
