// Small pictures for tests that read or write them: a colour pattern of any size, its PNG file
// bytes, and bytes as the lower-case hex digits of an RTF picture group.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <string>
#include <string_view>

namespace ampwise::testing_support {

// Neighbouring pixels differ in every channel but blue, so that a decoder that swaps rows, columns
// or channels shows.
inline QImage PatternImage(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x * 40 % 256, y * 60 % 256, 128));
  return image;
}

inline std::string PngBytes(int width, int height)
{
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  PatternImage(width, height).save(&buffer, "PNG");
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

inline std::string RtfPictureHex(std::string_view bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

}  // namespace ampwise::testing_support
