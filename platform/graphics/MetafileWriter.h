// Metafiles recorded from a picture: Windows (placeable) and enhanced metafiles holding the picture
// stretched over their whole extent as one stretched-DIB record.
#pragma once

#include <string>

#include "platform/graphics/Graphic.h"

namespace ampwise {

enum class TMetafileKind { Windows, Enhanced };

struct TRecordedMetafile {
  // A Windows metafile starts with its 22-byte placeable header; an enhanced one is complete.
  std::string Bytes;
  // The extent in hundredths of a millimetre.
  int MMWidth = 0;
  int MMHeight = 0;
};

// Logical units of a recorded metafile per inch.
constexpr int MetafileUnitsPerInch = 96;

// Records `graphic` stretched over width x height logical units (96 per inch). A bitmap is stored
// with its own pixels and pixel format; any other picture is first drawn onto a white 24-bit bitmap
// of its own size (of the extent when it has none). An empty picture gives a metafile without a
// picture record. Raises EInvalidGraphic "Invalid metafile size" for an extent outside 0..32767.
TRecordedMetafile RecordStretchedMetafile(const TGraphic& graphic, int width, int height, TMetafileKind kind);

}  // namespace ampwise
