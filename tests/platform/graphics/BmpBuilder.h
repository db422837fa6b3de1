// Test helper: little-endian byte writing and a BMP/DIB builder with every header field explicit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ampwise::test {

// Only the low 16 bits are written, so a negative size cast to unsigned keeps its two's complement
// form.
inline void Put16(std::string& s, uint32_t v)
{
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(std::string& s, uint32_t v)
{
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Overwrites four bytes in place and does not grow the string, so at + 4 must not exceed its size.
// Tests use it to falsify a field of a finished file.
inline void Set32(std::string& s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct DibSpec {
  uint32_t HeaderSize = 40;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB
  // A separate marker instead of 0 lets a test declare a colour count that disagrees with the
  // entries really written.
  uint32_t ClrUsed = 0xFFFFFFFF;  // default: the palette's size
  std::vector<uint32_t> Masks;  // red, green, blue[, alpha]
};

inline DibSpec Dib(uint32_t headerSize, int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0,
                   std::vector<uint32_t> palette = {}, std::vector<uint32_t> masks = {})
{
  DibSpec d;
  d.HeaderSize = headerSize;
  d.Width = width;
  d.Height = height;
  d.BitCount = bitCount;
  d.Compression = compression;
  d.Palette = std::move(palette);
  d.Masks = std::move(masks);
  return d;
}

// BITMAPINFO (header, masks after a 40-byte header, palette).
inline std::string DibInfo(const DibSpec& d)
{
  std::string s;
  Put32(s, d.HeaderSize);
  // The 12-byte header has 16-bit sizes and three-byte palette entries. It has no place for
  // Compression, ClrUsed or Masks, so those are ignored.
  if (d.HeaderSize == 12) {
    Put16(s, static_cast<uint32_t>(d.Width));
    Put16(s, static_cast<uint32_t>(d.Height));
    Put16(s, d.Planes);
    Put16(s, d.BitCount);
    for (uint32_t c : d.Palette) {
      s.push_back(static_cast<char>(c & 0xFF));
      s.push_back(static_cast<char>((c >> 8) & 0xFF));
      s.push_back(static_cast<char>((c >> 16) & 0xFF));
    }
    return s;
  }
  // A negative height, meaning top-down rows, goes out as two's complement: -2 becomes 0xFFFFFFFE.
  Put32(s, static_cast<uint32_t>(d.Width));
  Put32(s, static_cast<uint32_t>(d.Height));
  Put16(s, d.Planes);
  Put16(s, d.BitCount);
  Put32(s, d.Compression);
  Put32(s, 0);  // image size
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, d.ClrUsed == 0xFFFFFFFF ? static_cast<uint32_t>(d.Palette.size()) : d.ClrUsed);
  Put32(s, 0);
  std::vector<uint32_t> masks = d.Masks;
  // Longer headers contain the four masks themselves, with absent ones written as 0, and are then
  // zero-filled to their declared size. For 108 that is 40 + 16 = 56 bytes and 52 zeros. Shorter
  // sizes, such as a false 20, still get all 40 bytes.
  if (d.HeaderSize > 40) {
    masks.resize(4, 0);
    for (uint32_t m : masks)
      Put32(s, m);
    s.resize(d.HeaderSize, '\0');
  } else {
    for (uint32_t m : masks)
      Put32(s, m);
  }
  for (uint32_t c : d.Palette)
    Put32(s, c & 0xFFFFFF);
  return s;
}

// A BMP file: file header, DibInfo and the pixel bytes as given.
inline std::string BmpFile(const DibSpec& d, std::string_view pixels)
{
  std::string info = DibInfo(d);
  std::string s = "BM";
  // 14 is the length of the file header. With a 40-byte info block and 8 pixel bytes the file size
  // is 62 and the pixel offset, written below, is 54.
  Put32(s, static_cast<uint32_t>(14 + info.size() + pixels.size()));
  Put32(s, 0);
  Put32(s, static_cast<uint32_t>(14 + info.size()));
  s += info;
  s += pixels;
  return s;
}

// Taking int lets callers write values such as 255 without a narrowing error where char is signed.
// Zero bytes are kept, since the string is built by length.
inline std::string Bytes(std::initializer_list<int> values)
{
  std::string s;
  for (int v : values)
    s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace ampwise::test
