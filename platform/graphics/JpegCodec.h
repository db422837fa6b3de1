// Baseline JPEG compression of pictures into memory, over libjpeg.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"

class QImage;

namespace ampwise {

class TBitmap;

// A failure inside the JPEG library; the message is "JPEG error #<the library's message code>".
AMPWISE_EXCEPTION(EJPEG, EInvalidGraphic);

// The quality pictures are compressed at unless a caller chooses another.
constexpr int JpegDefaultQuality = 90;

// The JPEG file bytes of `image` at its own pixel size: baseline compression of 24-bit RGB at
// `quality` (1 to 100; values outside are taken as the nearest end). Alpha is dropped, not blended.
// An empty image, or one wider or higher than the format allows (65500 pixels), raises EJPEG.
std::string EncodeJpeg(const QImage& image, int quality = JpegDefaultQuality);
std::string EncodeJpeg(const TBitmap& bitmap, int quality = JpegDefaultQuality);

// The frame of a JPEG file: its size, sample precision and number of components.
struct TJpegFrame {
  int Width = 0;
  int Height = 0;
  int Precision = 0;
  int Components = 0;
  uint8_t Marker = 0;  // the SOF marker's second byte: 0xC0 baseline, 0xC1 extended, 0xC2 progressive, ...
};
// The frame header (the first SOF marker) of JPEG file bytes; none when the bytes hold no
// complete one before the scan or the image data starts.
std::optional<TJpegFrame> JpegFrameOf(std::string_view bytes);

}  // namespace ampwise
