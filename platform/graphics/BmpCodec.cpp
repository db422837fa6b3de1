// Device-independent bitmap reader and writer.
#include "platform/graphics/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

#include <QImage>

#include "platform/core/Exceptions.h"
#include "platform/graphics/LittleEndian.h"

namespace ampwise {

namespace {

using le::U16;
using le::U32;

// Turns BMP files and packed DIBs into QImages, and QImages back into BMP files. Both decoding
// entry points end in Decode, which has ParseHeader check the header, reads the palette, makes
// sure that uncompressed pixel bits are complete and then fills the image row by row. RLE data
// takes a detour through a buffer of palette indices, with bounds checked as it is read. The
// writer blends the image onto white, settles a palette for the indexed formats and appends
// header, palette and uncompressed rows to a string. Refused input ends in EInvalidGraphic with
// the caller's text.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Low byte first, as BMP stores its numbers: 0x07E0 is written as E0 07.
void PutU16(std::string& out, uint16_t v)
{
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v)
{
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

// A parsed BITMAPINFO header, every field checked.
struct DibHeader {
  uint32_t HeaderSize = 0;
  int Width = 0;
  int Height = 0;  // colour rows
  bool TopDown = false;
  int BitCount = 0;
  uint32_t Compression = BI_RGB;
  // Filled for BI_BITFIELDS alone; for BI_RGB, Decode supplies fixed masks.
  uint32_t Masks[4] = {};  // red, green, blue, alpha
  // Counted from the start of the info header, past any masks that follow it.
  size_t PaletteOffset = 0;
  size_t PaletteEntrySize = 4;
  size_t PaletteCount = 0;  // entries used (at most 2^bits)
  size_t HeaderEnd = 0;  // header, masks and every declared palette entry
};

[[noreturn]] void Fail(const char* text)
{
  throw EInvalidGraphic(text);
}

// Brings the core header and the longer info headers into one form. The code that later reads
// palette and pixels relies on the checks made here: sides and pixel count within the limits, and
// the whole declared palette inside `info`.
DibHeader ParseHeader(std::string_view info, bool iconMask, const char* error)
{
  DibHeader h;
  if (info.size() < 4)
    Fail(error);
  h.HeaderSize = U32(info, 0);
  uint64_t declaredColors = 0;
  size_t maskBytes = 0;
  // Held in 64 bits so that negating a height of -2^31 does not overflow; the range check then
  // refuses it.
  int64_t height = 0;
  // The 12-byte core header has unsigned 16-bit sides, no compression field and palette entries of
  // three bytes. Its palette is taken as full: 8 bits mean 256 entries, or 768 bytes.
  if (h.HeaderSize == 12) {
    if (info.size() < 12)
      Fail(error);
    h.Width = U16(info, 4);
    height = U16(info, 6);
    if (U16(info, 8) != 1)
      Fail(error);
    h.BitCount = U16(info, 10);
    if (h.BitCount != 1 && h.BitCount != 4 && h.BitCount != 8 && h.BitCount != 24)
      Fail(error);
    h.PaletteEntrySize = 3;
    if (h.BitCount <= 8)
      declaredColors = uint64_t(1) << h.BitCount;
  } else if (h.HeaderSize == 40 || h.HeaderSize == 52 || h.HeaderSize == 56 || h.HeaderSize == 108 ||
             h.HeaderSize == 124) {
    // The accepted sizes are all at least 40, so this check covers the fixed fields read below,
    // and also the masks in headers long enough to contain them.
    if (info.size() < h.HeaderSize)
      Fail(error);
    h.Width = static_cast<int32_t>(U32(info, 4));
    height = static_cast<int32_t>(U32(info, 8));
    if (U16(info, 12) != 1)
      Fail(error);
    h.BitCount = U16(info, 14);
    h.Compression = U32(info, 16);
    uint32_t clrUsed = U32(info, 32);
    bool valid = false;
    switch (h.Compression) {
    case BI_RGB:
      valid = h.BitCount == 1 || h.BitCount == 4 || h.BitCount == 8 || h.BitCount == 16 || h.BitCount == 24 ||
              h.BitCount == 32;
      break;
    case BI_RLE8: valid = h.BitCount == 8; break;
    case BI_RLE4: valid = h.BitCount == 4; break;
    case BI_BITFIELDS: valid = h.BitCount == 16 || h.BitCount == 32; break;
    default: break;
    }
    if (!valid)
      Fail(error);
    // For indexed formats a count of 0 stands for a full palette. Above 8 bits a declared palette
    // is not used for colours, but it still takes up space and so counts towards HeaderEnd.
    if (h.BitCount <= 8)
      declaredColors = clrUsed != 0 ? clrUsed : (uint64_t(1) << h.BitCount);
    else
      declaredColors = clrUsed;
    if (h.Compression == BI_BITFIELDS) {
      if (h.HeaderSize >= 52) {
        for (int i = 0; i < 3; ++i)
          h.Masks[i] = U32(info, 40 + 4 * static_cast<size_t>(i));
      } else {
        // A 40-byte header has no room for the masks: they follow it as 12 extra bytes, and the
        // palette starts at 52.
        maskBytes = 12;
        if (info.size() < 40 + maskBytes)
          Fail(error);
        for (int i = 0; i < 3; ++i)
          h.Masks[i] = U32(info, 40 + 4 * static_cast<size_t>(i));
      }
      // Decode heeds the alpha mask for icon images only.
      if (h.HeaderSize >= 56)
        h.Masks[3] = U32(info, 52);
    }
  } else {
    Fail(error);
  }
  // A negative height means rows stored from the top down: -20 gives 20 rows with TopDown set.
  if (height < 0) {
    if (h.Compression == BI_RLE8 || h.Compression == BI_RLE4)
      Fail(error);  // compressed bitmaps are always bottom-up
    h.TopDown = true;
    height = -height;
  }
  // The stored height of an icon covers colour and mask rows together, so 64 gives 32 colour rows.
  if (iconMask)
    height /= 2;
  if (h.Width < 1 || h.Width > MaxDibSide || height < 1 || height > MaxDibSide)
    Fail(error);
  h.Height = static_cast<int>(height);
  if (static_cast<int64_t>(h.Width) * h.Height > MaxDibPixels)
    Fail(error);
  CheckPicturePixels(h.Width, h.Height);
  h.PaletteOffset = h.HeaderSize + maskBytes;
  if (declaredColors > info.size())
    Fail(error);
  uint64_t end = h.PaletteOffset + declaredColors * h.PaletteEntrySize;
  if (end > info.size())
    Fail(error);
  h.HeaderEnd = static_cast<size_t>(end);
  // Entries beyond what the pixels can address are stepped over but not loaded: with 300 declared
  // in an 8-bit bitmap, HeaderEnd allows for 300 and the palette gets 256.
  h.PaletteCount = h.BitCount <= 8 ? static_cast<size_t>(std::min<uint64_t>(declaredColors, uint64_t(1) << h.BitCount)) : 0;
  return h;
}

// Entries are stored blue, green, red, so the bytes 00 80 FF become 0xFF8000. ParseHeader has
// checked the extent, hence no bounds test here.
std::vector<uint32_t> ReadPalette(std::string_view info, const DibHeader& h)
{
  std::vector<uint32_t> palette(h.PaletteCount);
  for (size_t i = 0; i < h.PaletteCount; ++i) {
    size_t at = h.PaletteOffset + i * h.PaletteEntrySize;
    auto b = static_cast<uint8_t>(info[at]);
    auto g = static_cast<uint8_t>(info[at + 1]);
    auto r = static_cast<uint8_t>(info[at + 2]);
    palette[i] = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
  }
  return palette;
}

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which round up to 8
// words, or 32 bytes.
uint64_t Stride(int width, int bits)
{
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
}

// Extracts one channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;

  explicit Channel(uint32_t mask) : Mask(mask)
  {
    // An empty mask leaves Bits at 0: the channel then reads as 0, and Decode takes it as having
    // no alpha.
    if (mask == 0)
      return;
    // Bits spans the lowest to the highest set bit: mask 0x07E0 gives shift 5 and 6 bits.
    Shift = std::countr_zero(mask);
    Bits = 32 - std::countl_zero(mask) - Shift;
  }
  uint32_t operator()(uint32_t pixel) const
  {
    if (Bits == 0)
      return 0;
    uint32_t v = (pixel & Mask) >> Shift;
    if (Bits >= 8)
      return (v >> (Bits - 8)) & 0xFF;
    uint32_t max = (1u << Bits) - 1;
    // Scales with rounding so that the largest value reaches exactly 255. With 5 bits, 31 gives
    // 255 and 16 gives (4080 + 15) / 31 = 132.
    return (v * 255 + max / 2) / max;
  }
};

// Decodes RLE8 or RLE4 codes into an index buffer of width x height (bottom row first), clipped.
void DecodeRle(std::string_view data, const DibHeader& h, std::vector<uint8_t>& indices)
{
  const int w = h.Width;
  const int hgt = h.Height;
  const bool four = h.Compression == BI_RLE4;
  int x = 0;
  int y = 0;
  size_t pos = 0;
  // x stops at the right edge, so the rest of an overlong run is dropped and does not spill into
  // the next row.
  auto put = [&](uint8_t value) {
    if (x < w && y < hgt)
      indices[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = value;
    if (x < w)
      ++x;
  };
  // Codes are byte pairs; a single byte left at the end stops the decoding.
  while (pos + 1 < data.size() && y < hgt) {
    auto n = static_cast<uint8_t>(data[pos]);
    auto v = static_cast<uint8_t>(data[pos + 1]);
    pos += 2;
    // An encoded run repeats one byte. In RLE4 its two halves alternate: 05 12 gives the indices 1
    // 2 1 2 1.
    if (n > 0) {
      for (int i = 0; i < n && x < w; ++i)
        put(four ? static_cast<uint8_t>((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      ++y;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      if (pos + 1 >= data.size())
        break;
      // Moving right stops at w, where nothing more is written until the row changes. Moving up
      // past the last row ends the loop.
      x = std::min(w, x + static_cast<uint8_t>(data[pos]));
      y += static_cast<uint8_t>(data[pos + 1]);
      pos += 2;
    } else {  // absolute run of v pixels, padded to a 16-bit boundary
      // Seven RLE4 pixels take 4 bytes; five RLE8 pixels take 5 bytes and are followed by one of
      // padding.
      size_t bytes = four ? (v + 1u) / 2 : v;
      for (int i = 0; i < v; ++i) {
        size_t at = pos + (four ? static_cast<size_t>(i) / 2 : static_cast<size_t>(i));
        if (at >= data.size())
          return;
        auto b = static_cast<uint8_t>(data[at]);
        put(four ? static_cast<uint8_t>((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      pos += bytes + (bytes & 1);
    }
  }
}

// Does the work for both entry points. The caller's image and format are assigned in the last
// lines, so refused input leaves them untouched.
void Decode(std::string_view info, std::string_view bits, QImage& image, TDibFormat& format, bool iconMask,
            const char* error)
{
  DibHeader h = ParseHeader(info, iconMask, error);
  std::vector<uint32_t> palette = ReadPalette(info, h);
  const uint64_t stride = Stride(h.Width, h.BitCount);
  const bool rle = h.Compression == BI_RLE8 || h.Compression == BI_RLE4;
  const uint64_t maskStride = Stride(h.Width, 1);
  if (iconMask && rle)
    Fail(error);
  // The uncompressed rows below are read without further checks and depend on this total. For a 10
  // x 10 icon of 24 bits it is 32 * 10 colour bytes and 4 * 10 mask bytes, 360 in all. The length
  // of RLE data cannot be told beforehand, so DecodeRle tests as it goes.
  uint64_t needed = rle ? 0 : stride * static_cast<uint64_t>(h.Height);
  if (iconMask && !rle)
    needed += maskStride * static_cast<uint64_t>(h.Height);
  if (needed > bits.size())
    Fail(error);

  QImage out(h.Width, h.Height, iconMask ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (out.isNull())
    throw EOutOfMemory("Out of memory");
  auto color = [&](uint32_t index) -> uint32_t { return index < palette.size() ? palette[index] : 0; };
  auto row = [&](int fileRow) { return h.TopDown ? fileRow : h.Height - 1 - fileRow; };

  bool hasAlpha = false;
  if (rle) {
    std::vector<uint8_t> indices(static_cast<size_t>(h.Width) * static_cast<size_t>(h.Height), 0);
    DecodeRle(bits, h, indices);
    for (int r = 0; r < h.Height; ++r) {
      auto* line = reinterpret_cast<uint32_t*>(out.scanLine(row(r)));
      const uint8_t* src = indices.data() + static_cast<size_t>(r) * static_cast<size_t>(h.Width);
      for (int x = 0; x < h.Width; ++x)
        line[x] = 0xFF000000u | color(src[x]);
    }
  } else {
    uint32_t masks[4] = {h.Masks[0], h.Masks[1], h.Masks[2], h.Masks[3]};
    // Without masks of their own, 16-bit pixels are 5-5-5 and 32-bit pixels 8-8-8. The top byte of
    // the latter counts as alpha in icons only.
    if (h.Compression == BI_RGB && h.BitCount == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
    } else if (h.Compression == BI_RGB && h.BitCount == 32) {
      masks[0] = 0x00FF0000;
      masks[1] = 0x0000FF00;
      masks[2] = 0x000000FF;
      masks[3] = iconMask ? 0xFF000000 : 0;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (int r = 0; r < h.Height; ++r) {
      auto* line = reinterpret_cast<uint32_t*>(out.scanLine(row(r)));
      const auto* src = reinterpret_cast<const uint8_t*>(bits.data()) + stride * static_cast<uint64_t>(r);
      for (int x = 0; x < h.Width; ++x) {
        uint32_t rgb = 0;
        uint32_t a = 0xFF;
        switch (h.BitCount) {
        // The leftmost pixel sits in the highest bit: x = 9 is bit 6 of the second byte.
        case 1: rgb = color((src[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: rgb = color((x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)); break;
        case 8: rgb = color(src[x]); break;
        case 24: rgb = (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x]; break;
        case 16:
        case 32: {
          uint32_t p = h.BitCount == 16 ? (src[2 * x] | (uint32_t(src[2 * x + 1]) << 8))
                                        : (src[4 * x] | (uint32_t(src[4 * x + 1]) << 8) |
                                           (uint32_t(src[4 * x + 2]) << 16) | (uint32_t(src[4 * x + 3]) << 24));
          rgb = (red(p) << 16) | (green(p) << 8) | blue(p);
          if (iconMask && alpha.Bits > 0) {
            a = alpha(p);
            // One alpha value other than 0 is enough for the image to keep its own alpha; if all
            // are 0, the AND mask decides.
            if (a != 0)
              hasAlpha = true;
          }
          break;
        }
        default: break;
        }
        line[x] = (a << 24) | rgb;
      }
    }
  }

  if (iconMask) {
    if (!hasAlpha) {
      // Opaque colour pixels where the AND mask is 0, transparent where it is 1.
      const size_t maskStart = static_cast<size_t>(stride * static_cast<uint64_t>(h.Height));
      for (int r = 0; r < h.Height; ++r) {
        auto* line = reinterpret_cast<uint32_t*>(out.scanLine(row(r)));
        size_t at = maskStart + static_cast<size_t>(maskStride) * static_cast<size_t>(r);
        for (int x = 0; x < h.Width; ++x) {
          size_t byte = at + static_cast<size_t>(x >> 3);
          bool transparent = (static_cast<uint8_t>(bits[byte]) >> (7 - (x & 7))) & 1;
          // Setting the alpha bits matters for 32-bit icons whose alpha was 0 throughout: up to
          // here their pixels are fully transparent.
          line[x] = transparent ? 0 : (line[x] | 0xFF000000u);
        }
      }
    }
  }

  switch (h.BitCount) {
  case 1: format.PixelFormat = pf1bit; break;
  case 4: format.PixelFormat = pf4bit; break;
  case 8: format.PixelFormat = pf8bit; break;
  // The green mask tells the two 16-bit forms apart: 0x07E0 has the six green bits of 5-6-5; other
  // masks are recorded as pf15bit.
  case 16: format.PixelFormat = (h.Compression == BI_BITFIELDS && h.Masks[1] == 0x07E0) ? pf16bit : pf15bit; break;
  case 24: format.PixelFormat = pf24bit; break;
  default: format.PixelFormat = pf32bit; break;
  }
  format.Palette = std::move(palette);
  image = std::move(out);
}

}  // namespace

void DecodeBmpFile(std::string_view bytes, QImage& image, TDibFormat& format)
{
  const char* error = "Invalid bitmap data";
  // The shortest input is the 14-byte file header followed by the 12-byte core header.
  if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M')
    Fail(error);
  uint32_t offBits = U32(bytes, 10);
  std::string_view info = bytes.substr(14);
  DibHeader h = ParseHeader(info, false, error);
  // The pixel offset counts from the start of the file and must not point into the headers. The
  // header is parsed here for this check and once more in Decode.
  if (offBits < 14 + h.HeaderSize || offBits > bytes.size())
    Fail(error);
  Decode(info, bytes.substr(offBits), image, format, false, error);
}

void DecodeDib(std::string_view info, std::string_view bits, QImage& image, TDibFormat& format, bool iconMask,
               const char* errorText)
{
  Decode(info, bits, image, format, iconMask, errorText);
}

size_t DibHeaderSize(std::string_view info, const char* errorText)
{
  return ParseHeader(info, false, errorText).HeaderEnd;
}

bool HasTransparency(const QImage& image)
{
  if (image.isNull() || !image.hasAlphaChannel())
    return false;
  // Premultiplying changes the colours but not the alpha byte, so such an image can be examined
  // without converting it.
  const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(line[x]) != 255)
        return true;
  }
  return false;
}

QImage OverWhite(const QImage& image)
{
  if (!HasTransparency(image))
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb c = row[x];
      const int a = qAlpha(c);
      // Blends one channel onto 255 with rounding: black at alpha 128 gives (0 + 255 * 127 + 127)
      // / 255 = 127.
      auto mix = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
      row[x] = qRgb(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)));
    }
  }
  return argb.convertToFormat(QImage::Format_RGB32);
}

std::string EncodeBmpFile(const QImage& source, const TDibFormat& format)
{
  const QImage image = OverWhite(source);
  const int w = image.width();
  const int h = image.height();
  int bits = 24;
  uint32_t compression = BI_RGB;
  switch (format.PixelFormat) {
  case pf1bit: bits = 1; break;
  case pf4bit: bits = 4; break;
  case pf8bit: bits = 8; break;
  case pf15bit: bits = 16; break;
  case pf16bit: bits = 16; compression = BI_BITFIELDS; break;
  case pf32bit: bits = 32; break;
  default: bits = 24; break;
  }

  std::vector<uint32_t> palette;
  std::unordered_map<uint32_t, uint8_t> indexOf;
  if (bits <= 8) {
    const size_t maxColors = size_t(1) << bits;
    // A palette too long for the depth is cut: of 256 entries, pf4bit keeps the first 16.
    palette.assign(format.Palette.begin(), format.Palette.begin() + std::min(maxColors, format.Palette.size()));
    if (palette.empty()) {
      // No palette of its own: the image's colours in order of appearance.
      for (int y = 0; y < h && palette.size() < maxColors; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w && palette.size() < maxColors; ++x) {
          uint32_t c = line[x] & 0xFFFFFF;
          // The emplace succeeds for a colour not met before, so each colour gets one entry,
          // numbered by its place in the palette.
          if (indexOf.emplace(c, static_cast<uint8_t>(palette.size())).second)
            palette.push_back(c);
        }
      }
      indexOf.clear();
      // An image without pixels still gets one black entry; a written count of 0 would be read
      // back as a full palette.
      if (palette.empty())
        palette.push_back(0);
    }
  }
  // Picks the entry with the smallest squared RGB distance, the first one on a tie, and remembers
  // the answer, so the palette is searched once per distinct colour. The palette must not be
  // empty.
  auto nearest = [&](uint32_t c) -> uint8_t {
    if (auto it = indexOf.find(c); it != indexOf.end())
      return it->second;
    size_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
      int64_t dr = int64_t((c >> 16) & 0xFF) - int64_t((palette[i] >> 16) & 0xFF);
      int64_t dg = int64_t((c >> 8) & 0xFF) - int64_t((palette[i] >> 8) & 0xFF);
      int64_t db = int64_t(c & 0xFF) - int64_t(palette[i] & 0xFF);
      int64_t d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    indexOf[c] = static_cast<uint8_t>(best);
    return static_cast<uint8_t>(best);
  };

  const size_t stride = static_cast<size_t>(Stride(w, bits));
  const size_t maskBytes = compression == BI_BITFIELDS ? 12 : 0;
  // With 256 colours at 8 bits, the pixels start at 14 + 40 + 1024 = 1078.
  const size_t offBits = 14 + 40 + maskBytes + palette.size() * 4;
  const size_t imageSize = stride * static_cast<size_t>(h);
  std::string out;
  out.reserve(offBits + imageSize);
  out += "BM";
  PutU32(out, static_cast<uint32_t>(offBits + imageSize));
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(offBits));
  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(w));
  PutU32(out, static_cast<uint32_t>(h));
  PutU16(out, 1);
  PutU16(out, static_cast<uint16_t>(bits));
  PutU32(out, compression);
  PutU32(out, static_cast<uint32_t>(imageSize));
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(palette.size()));
  PutU32(out, 0);
  // The masks follow the 40-byte header, where ParseHeader looks for them; the green one makes
  // Decode report pf16bit again.
  if (compression == BI_BITFIELDS) {
    PutU32(out, 0xF800);
    PutU32(out, 0x07E0);
    PutU32(out, 0x001F);
  }
  // Written low byte first, 0x00RRGGBB comes out as blue, green, red and 0, the order ReadPalette
  // expects.
  for (uint32_t c : palette)
    PutU32(out, c & 0xFFFFFF);

  std::string line(stride, '\0');
  for (int r = 0; r < h; ++r) {
    // The height was written as positive, which means bottom-up, so the last image line goes
    // first.
    const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(h - 1 - r));
    // The 1-bit and 4-bit cases OR into the bytes, and the padding has to be 0, so the buffer is
    // cleared for each row.
    std::fill(line.begin(), line.end(), '\0');
    auto* dst = reinterpret_cast<uint8_t*>(line.data());
    for (int x = 0; x < w; ++x) {
      uint32_t c = src[x] & 0xFFFFFF;
      uint32_t red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
      switch (bits) {
      case 1: dst[x >> 3] |= static_cast<uint8_t>((nearest(c) & 1) << (7 - (x & 7))); break;
      case 4: dst[x >> 1] |= static_cast<uint8_t>((nearest(c) & 0x0F) << ((x & 1) ? 0 : 4)); break;
      case 8: dst[x] = nearest(c); break;
      case 16: {
        // White becomes 0xFFFF in 5-6-5 and 0x7FFF in 5-5-5.
        uint32_t p = compression == BI_BITFIELDS ? ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3)
                                                 : ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
        dst[2 * x] = static_cast<uint8_t>(p & 0xFF);
        dst[2 * x + 1] = static_cast<uint8_t>(p >> 8);
        break;
      }
      case 24:
        dst[3 * x] = static_cast<uint8_t>(blue);
        dst[3 * x + 1] = static_cast<uint8_t>(green);
        dst[3 * x + 2] = static_cast<uint8_t>(red);
        break;
      default:
        dst[4 * x] = static_cast<uint8_t>(blue);
        dst[4 * x + 1] = static_cast<uint8_t>(green);
        dst[4 * x + 2] = static_cast<uint8_t>(red);
        dst[4 * x + 3] = 0;
        break;
      }
    }
    out += line;
  }
  return out;
}

}  // namespace ampwise
