// Device-independent bitmaps: reading BMP files and packed DIBs (core, info, v4 and v5 headers;
// 1 to 32 bits; RGB, RLE8, RLE4 and bit fields) and writing BMP files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace ampwise {

enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// What a decoded DIB was, so that it can be written back in the same form.
struct TDibFormat {
  TPixelFormat PixelFormat = pfDevice;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB, indexed formats only
};

// Limits every reader checks before it allocates: each side 1 to 32,767, at most 2^27 pixels.
constexpr int MaxDibSide = 32767;
constexpr int64_t MaxDibPixels = int64_t(1) << 27;

// The most pixels a picture decoded on this thread may have: MaxDibPixels, or less while a
// TPicturePixelLimit is in scope. A picture above it raises EInvalidGraphic naming its size.
int64_t PicturePixelLimit();

// Lowers the pixel limit of the pictures decoded on this thread for its lifetime (never raises it),
// so that what the caller will draw a picture at bounds what decoding it may cost.
class TPicturePixelLimit {
public:
  explicit TPicturePixelLimit(int64_t pixels);
  ~TPicturePixelLimit();
  TPicturePixelLimit(const TPicturePixelLimit&) = delete;
  TPicturePixelLimit& operator=(const TPicturePixelLimit&) = delete;

private:
  int64_t FSaved;
};

// Raises EInvalidGraphic when a picture of `width` x `height` pixels is above the limit in force.
void CheckPicturePixels(int64_t width, int64_t height);

// Decodes a BMP file ("BM" header). The image becomes Format_RGB32, top row first; indices past the
// palette are black, RLE runs and deltas are clipped to the image and pixels an RLE stream leaves
// out (or an early end) keep index 0. Raises EInvalidGraphic "Invalid bitmap data" for anything the
// checks refuse; nothing is read outside `bytes`.
void DecodeBmpFile(std::string_view bytes, QImage& image, TDibFormat& format);

// Decodes a packed DIB: the BITMAPINFO at the start of `info` and the pixel bits in `bits`. With
// `iconMask`, the height of the header counts the colour rows and the AND mask rows (an icon image):
// the result is Format_ARGB32 with the mask (or a 32-bit image's own alpha) as transparency.
// Raises EInvalidGraphic with `errorText`.
void DecodeDib(std::string_view info, std::string_view bits, QImage& image, TDibFormat& format,
               bool iconMask, const char* errorText);

// The size of a packed DIB's header with its masks and palette, checked against `info`.
// Raises EInvalidGraphic with `errorText`.
size_t DibHeaderSize(std::string_view info, const char* errorText);

// Whether some pixel of the image is not fully opaque.
bool HasTransparency(const QImage& image);

// The image as it stands on white paper (Format_RGB32): each pixel blended onto white by its alpha.
// An image without transparency is only converted.
QImage OverWhite(const QImage& image);

// A BMP file of the image in `format`: 1, 4 or 8 bits with the format's palette (colours not in it
// take the nearest entry), 15 or 16 bits, 24 bits (also for pfDevice) or 32 bits. Pixels with
// transparency are written as they stand on white (OverWhite).
std::string EncodeBmpFile(const QImage& image, const TDibFormat& format);

}  // namespace ampwise
