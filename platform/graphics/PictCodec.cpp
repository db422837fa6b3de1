// Bitmaps out of pictures of the other desktop platform's drawing format. All fields are big-endian;
// every read is checked against the end of the data.
#include "platform/graphics/PictCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include "platform/core/Exceptions.h"

namespace ampwise {

namespace {

// Finds the bitmaps inside a picture and paints them onto one image. DecodePict locates the start
// with PictStart, then walks the opcodes with a Reader, skipping drawing commands and collecting a
// Placed from ReadIndexed, ReadDirect or ReadQuickTime for each bitmap. Only after the walk does
// it choose the output scale, since that depends on the bitmaps found. Bad data raises through
// Fail; during the walk this merely ends the reading, and the bitmaps already collected are still
// drawn.
const char* const PictError = "Invalid picture data";
// The most pixels one bitmap or the whole picture may have.
constexpr int64_t MaxPictPixels = int64_t(1) << 25;
// Limits each side as well as the area: at the full 16384 the other side may reach 2048 before the
// pixel limit applies.
constexpr int MaxPictSide = 16384;

[[noreturn]] void Fail() { throw EInvalidGraphic(PictError); }

// A reader over the data that raises on every read past its end.
class Reader {
public:
  // Holds a view, not a copy, so the data must outlive the reader.
  explicit Reader(std::string_view d, size_t at = 0) : FData(d), FAt(at) {}
  size_t Pos() const { return FAt; }
  // Align can move the position past the end; zero is returned then, where a plain subtraction
  // would wrap to a huge count.
  size_t Left() const { return FAt <= FData.size() ? FData.size() - FAt : 0; }
  void Need(size_t n) const
  {
    // Compares with what is left instead of adding to the position, so a huge length from the data
    // cannot overflow the sum.
    if (n > Left())
      Fail();
  }
  void Skip(size_t n)
  {
    Need(n);
    FAt += n;
  }
  uint8_t U8()
  {
    Need(1);
    return static_cast<uint8_t>(FData[FAt++]);
  }
  uint16_t U16()
  {
    Need(2);
    // Without the unsigned casts a byte such as 0x80 would be sign-extended and spoil the other
    // half.
    const uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(FData[FAt]) << 8 | static_cast<uint8_t>(FData[FAt + 1]));
    FAt += 2;
    return v;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32()
  {
    // The high half needs its own statement: the order of two U16 calls within one expression is
    // not fixed.
    const uint32_t hi = U16();
    return hi << 16 | U16();
  }
  std::string_view Bytes(size_t n)
  {
    Need(n);
    const std::string_view v = FData.substr(FAt, n);
    FAt += n;
    return v;
  }
  // Moves an odd position to the next even one, 7 to 8, without a check; the next read raises if
  // that is past the end. Parity counts from the start of the data, which works because a picture
  // starts at 0 or 512.
  void Align() { FAt += FAt & 1; }

private:
  std::string_view FData;
  size_t FAt;
};

// Fields are in stored order, top before left. Width and height are negative for an inverted
// rectangle; CheckSize refuses that for bounds and frame.
struct PictRect {
  int Top = 0, Left = 0, Bottom = 0, Right = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

PictRect ReadRect(Reader& r)
{
  PictRect rect;
  rect.Top = r.I16();
  rect.Left = r.I16();
  rect.Bottom = r.I16();
  rect.Right = r.I16();
  return rect;
}

// One bitmap of the picture: its pixels, the part shown and where it goes in the frame.
struct Placed {
  QImage Image;
  // In pixels of Image, with the origin of the bitmap's bounds already subtracted.
  QRectF Source;
  // In the picture's coordinates; the frame's origin is subtracted only when painting.
  QRectF Dest;
};

// PackBits of one row into `out` (`unit` bytes repeated as one item: 1, or 2 for 16-bit pixels).
void UnpackBits(std::string_view packed, std::string& out, size_t want, size_t unit)
{
  out.clear();
  size_t at = 0;
  while (at < packed.size() && out.size() < want) {
    // The control byte n copies n + 1 items when not negative and repeats the next item 1 - n
    // times when negative; -128 does nothing. With one-byte items, FE AA 02 80 00 2A gives AA AA
    // AA 80 00 2A.
    const int8_t n = static_cast<int8_t>(packed[at++]);
    if (n >= 0) {
      const size_t count = (static_cast<size_t>(n) + 1) * unit;
      if (count > packed.size() - at)
        Fail();
      out.append(packed.substr(at, count));
      at += count;
    } else if (n != -128) {
      if (unit > packed.size() - at)
        Fail();
      const std::string_view item = packed.substr(at, unit);
      for (int i = 0; i < 1 - n; ++i)
        out.append(item);
      at += unit;
    }
  }
  // Callers index up to `want` bytes, so a short row is filled with zeros. The last run may leave
  // the row longer, and the surplus is ignored.
  if (out.size() < want)
    out.append(want - out.size(), '\0');
}

// The rows of a bitmap record: `height` rows of `rowBytes` bytes, packed unless the rows are short.
std::vector<std::string> ReadRows(Reader& r, int height, size_t rowBytes, bool packed, size_t unit)
{
  std::vector<std::string> rows(static_cast<size_t>(height));
  for (auto& row : rows) {
    // Rows under 8 bytes are stored plain even in a packed record, with no count before them.
    if (!packed || rowBytes < 8) {
      row.assign(r.Bytes(rowBytes));
    } else {
      // The packed length takes two bytes once rows exceed 250 bytes, otherwise one.
      const size_t count = rowBytes > 250 ? r.U16() : r.U8();
      UnpackBits(r.Bytes(count), row, rowBytes, unit);
    }
  }
  return rows;
}

// Runs before images and rows are allocated. The product is taken in 64 bits.
void CheckSize(const PictRect& bounds)
{
  if (bounds.Width() <= 0 || bounds.Height() <= 0 || bounds.Width() > MaxPictSide || bounds.Height() > MaxPictSide ||
      int64_t(bounds.Width()) * bounds.Height() > MaxPictPixels)
    Fail();
}

// BitsRect, BitsRgn, PackBitsRect and PackBitsRgn: a bit map or an indexed pixel map.
Placed ReadIndexed(Reader& r, bool packed, bool region)
{
  const uint16_t rowField = r.U16();
  // The top bit marks a pixel map and the low 14 bits are the row length: 0x8050 is a pixel map
  // with rows of 80 bytes.
  const size_t rowBytes = rowField & 0x3FFF;
  const PictRect bounds = ReadRect(r);
  int depth = 1;
  // A plain bit map has no colour table: 0 is white and 1 is black.
  std::vector<QRgb> colours = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
  if (rowField & 0x8000) {
    r.Skip(2 + 2 + 4 + 4 + 4 + 2);  // version, pack type and size, resolutions, pixel type
    depth = r.U16();
    r.Skip(2 + 2 + 4 + 4 + 4);  // components, component size, plane bytes, table, reserved
    r.Skip(4);                  // colour table seed
    const uint16_t flags = r.U16();
    // The stored count is one less than the number of entries.
    const size_t entries = static_cast<size_t>(r.U16()) + 1;
    if (entries > 256)
      Fail();
    // All 256 slots exist, so an 8-bit pixel without a table entry comes out black instead of
    // reading past the table.
    colours.assign(256, qRgb(0, 0, 0));
    for (size_t i = 0; i < entries; ++i) {
      const uint16_t value = r.U16();
      // Components have 16 bits, of which the high byte is kept. Separate declarators are
      // evaluated in order, so the reads follow the data.
      const int red = r.U16() >> 8, green = r.U16() >> 8, blue = r.U16() >> 8;
      // A device table lists its colours in pixel order; others name each colour's pixel value.
      const size_t index = flags & 0x8000 ? i : value;
      if (index < colours.size())
        colours[index] = qRgb(red, green, blue);
    }
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
    Fail();
  CheckSize(bounds);
  // Guarantees that the byte lookup in the pixel loop stays inside the row: 10 pixels of 4 bits
  // need 5 bytes.
  if (rowBytes * 8 < static_cast<size_t>(bounds.Width()) * static_cast<size_t>(depth))
    Fail();
  const PictRect source = ReadRect(r), dest = ReadRect(r);
  r.Skip(2);  // transfer mode
  // The region's size includes its own two bytes, so 10 skips 8 more; the maximum keeps a size of
  // 0 or 1 from wrapping around.
  if (region)
    r.Skip(std::max<size_t>(r.U16(), 2) - 2);
  const std::vector<std::string> rows = ReadRows(r, bounds.Height(), rowBytes, packed, 1);
  QImage image(bounds.Width(), bounds.Height(), QImage::Format_RGB32);
  if (image.isNull())
    Fail();
  for (int y = 0; y < bounds.Height(); ++y) {
    const std::string& row = rows[static_cast<size_t>(y)];
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bounds.Width(); ++x) {
      const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(depth);
      const auto byte = static_cast<uint8_t>(row[bit / 8]);
      // Pixels fill each byte from its high bits down. At depth 2, pixel 5 starts at bit 10, so
      // byte 1 is shifted right by 4 and masked with 3.
      const unsigned value = (byte >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      line[x] = colours[std::min<size_t>(value, colours.size() - 1)];
    }
  }
  // The image starts at (0, 0) while the source rectangle uses the coordinates of the bounds,
  // hence the subtraction.
  return {image,
          QRectF(source.Left - bounds.Left, source.Top - bounds.Top, source.Width(), source.Height()),
          QRectF(dest.Left, dest.Top, dest.Width(), dest.Height())};
}

// DirectBitsRect and DirectBitsRgn: 16- or 32-bit pixels.
Placed ReadDirect(Reader& r, bool region)
{
  r.Skip(4);  // base address
  const size_t rowBytes = r.U16() & 0x3FFF;
  const PictRect bounds = ReadRect(r);
  r.Skip(2);  // version
  uint16_t packType = r.U16();
  r.Skip(4 + 4 + 4 + 2);  // pack size, resolutions, pixel type
  const int depth = r.U16();
  const int components = r.U16();
  r.Skip(2 + 4 + 4 + 4);  // component size, plane bytes, table, reserved
  // Direct pixels carry no colour table, so the rectangles follow the pixel map at once.
  const PictRect source = ReadRect(r), dest = ReadRect(r);
  r.Skip(2);
  if (region)
    r.Skip(std::max<size_t>(r.U16(), 2) - 2);
  CheckSize(bounds);
  const size_t width = static_cast<size_t>(bounds.Width());
  QImage image(bounds.Width(), bounds.Height(), QImage::Format_RGB32);
  if (image.isNull())
    Fail();
  if (depth == 32) {
    // Type 0 stands for the default, which at this depth is packing by component.
    if (packType == 0)
      packType = 4;
    // Comes after the default, as short rows are plain whatever type is stored.
    if (rowBytes < 8)
      packType = 1;
    // Packed by component: one plane per component (alpha first when there are four).
    const size_t planes = components == 4 ? 4 : 3;
    // Bytes of one row once unpacked. For 100 pixels that is 400 with four planes, 300 for type 2,
    // and the stored row length, padding included, for type 1.
    const size_t want = packType == 4 ? width * planes : packType == 2 ? width * 3 : rowBytes;
    if (packType != 1 && packType != 2 && packType != 4)
      Fail();
    // Type 1 reads four bytes for each pixel, so the row must hold them all.
    if (packType == 1 && rowBytes < width * 4)
      Fail();
    for (int y = 0; y < bounds.Height(); ++y) {
      std::string row;
      if (packType == 4) {
        const size_t count = rowBytes > 250 ? r.U16() : r.U8();
        UnpackBits(r.Bytes(count), row, want, 1);
      } else {
        row.assign(r.Bytes(want));
      }
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      auto at = [&](size_t i) { return static_cast<uint8_t>(row[i]); };
      for (size_t x = 0; x < width; ++x) {
        if (packType == 4) {
          // Steps over the alpha plane. With 100 pixels and four planes, red is at 100 + x, green
          // at 200 + x and blue at 300 + x.
          const size_t skip = planes == 4 ? width : 0;
          line[x] = qRgb(at(skip + x), at(skip + width + x), at(skip + 2 * width + x));
        } else if (packType == 2) {
          line[x] = qRgb(at(3 * x), at(3 * x + 1), at(3 * x + 2));
        } else {
          // The first of the four bytes is not used.
          line[x] = qRgb(at(4 * x + 1), at(4 * x + 2), at(4 * x + 3));
        }
      }
    }
  } else if (depth == 16) {
    // At this depth every type other than 1 is read as packed, with whole two-byte pixels as the
    // repeated item.
    const bool packed = packType != 1 && rowBytes >= 8;
    if (rowBytes < width * 2)
      Fail();
    const std::vector<std::string> rows = ReadRows(r, bounds.Height(), rowBytes, packed, 2);
    for (int y = 0; y < bounds.Height(); ++y) {
      const std::string& row = rows[static_cast<size_t>(y)];
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (size_t x = 0; x < width; ++x) {
        const unsigned v = static_cast<unsigned>(static_cast<uint8_t>(row[2 * x]) << 8 | static_cast<uint8_t>(row[2 * x + 1]));
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255
        // and 16 becomes 132. The pixel's highest bit is ignored.
        auto five = [](unsigned c) { return static_cast<int>((c << 3) | (c >> 2)); };
        line[x] = qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
      }
    }
  } else {
    Fail();
  }
  return {image,
          QRectF(source.Left - bounds.Left, source.Top - bounds.Top, source.Width(), source.Height()),
          QRectF(dest.Left, dest.Top, dest.Width(), dest.Height())};
}

// A compressed QuickTime record holding JPEG data: the image and where its matrix puts it.
std::optional<Placed> ReadQuickTime(std::string_view data)
{
  // Data that is not a usable JPEG gives nullopt and costs just this record, whereas a field past
  // the end raises and ends the caller's walk.
  Reader r(data);
  r.Skip(2);  // version
  double m[9];
  // Each entry becomes signed before it turns into a double, so negative offsets survive. Only
  // scale and offset are used later; rotation and skew are dropped.
  for (double& v : m)
    v = static_cast<int32_t>(r.U32());
  const uint32_t matteSize = r.U32();
  r.Skip(8);  // matte rectangle
  r.Skip(2);  // transfer mode
  const PictRect source = ReadRect(r);
  r.Skip(4);  // accuracy
  const uint32_t maskSize = r.U32();
  // The matte and mask data lie between the fixed fields and the image description, so both must
  // be passed first.
  r.Skip(matteSize);
  r.Skip(maskSize);
  // Taken before the size is read, because the description's size counts itself.
  const size_t description = r.Pos();
  const uint32_t descriptionSize = r.U32();
  // 48 bytes are the least that include the data size, four bytes at offset 44. The upper limit
  // keeps the pixel data's start within the record.
  if (r.Bytes(4) != "jpeg" || descriptionSize < 48 || descriptionSize > data.size() - description)
    return std::nullopt;
  Reader d(data, description + 44);
  const uint32_t dataSize = d.U32();
  Reader pixels(data, description + descriptionSize);
  // A length beyond the record is cut to what is there, and the decoder gets to try the incomplete
  // JPEG.
  const std::string_view jpeg = pixels.Bytes(std::min<size_t>(dataSize, pixels.Left()));
  QImage image;
  // The byte array only refers to the record's bytes without copying them; they need to last no
  // longer than this call.
  if (!image.loadFromData(QByteArray::fromRawData(jpeg.data(), static_cast<qsizetype>(jpeg.size())), "JPG") ||
      image.isNull() || int64_t(image.width()) * image.height() > MaxPictPixels)
    return std::nullopt;
  // The matrix's scale and offset are 16.16 fixed point.
  const double sx = m[0] / 65536, sy = m[4] / 65536, tx = m[6] / 65536, ty = m[7] / 65536;
  const QRectF dest(source.Left * sx + tx, source.Top * sy + ty, source.Width() * sx, source.Height() * sy);
  return Placed{image.convertToFormat(QImage::Format_RGB32), QRectF(0, 0, image.width(), image.height()), dest};
}

// The start of the picture: after the 512-byte file header when there is one.
std::optional<size_t> PictStart(std::string_view b)
{
  // Two bytes of size and eight of frame come first, so the version bytes 00 11 02 FF are expected
  // at offset 10. The length is tested before any byte is read.
  auto isStart = [&](size_t at) {
    return b.size() >= at + 14 && static_cast<uint8_t>(b[at + 10]) == 0x00 && static_cast<uint8_t>(b[at + 11]) == 0x11 &&
           static_cast<uint8_t>(b[at + 12]) == 0x02 && static_cast<uint8_t>(b[at + 13]) == 0xFF;
  };
  if (isStart(0))
    return 0;
  if (isStart(512))
    return 512;
  return std::nullopt;
}

}  // namespace

// Tests the version bytes alone; DecodePict can still raise for data accepted here.
bool LooksLikePict(std::string_view bytes) { return PictStart(bytes).has_value(); }

// Raises when no start is found, when the frame breaks the limits, or when not one bitmap could be
// read. Damage after the first bitmap still yields an image.
QImage DecodePict(std::string_view bytes)
{
  const std::optional<size_t> start = PictStart(bytes);
  if (!start)
    Fail();
  Reader r(bytes, *start);
  r.Skip(2);  // size: of no use beyond 64 KB
  const PictRect frame = ReadRect(r);
  CheckSize(frame);
  std::vector<Placed> placed;
  try {
    bool end = false;
    while (!end && r.Left() >= 2) {
      // Opcodes sit at even positions, while record data may have an odd length. Without this step
      // one odd record would put every later opcode out of step.
      r.Align();
      const uint16_t op = r.U16();
      switch (op) {
        case 0x0000: case 0x001C: case 0x001E: case 0x0017: case 0x0018: case 0x0019: break;
        case 0x00FF: end = true; break;
        case 0x0001: r.Skip(std::max<size_t>(r.U16(), 2) - 2); break;  // clip region
        case 0x0003: case 0x0005: case 0x0008: case 0x000D: case 0x0011: case 0x0015: case 0x0016:
        case 0x0023: case 0x00A0:
          r.Skip(2);
          break;
        case 0x0004: r.Skip(1); break;
        case 0x0006: case 0x0007: case 0x000B: case 0x000C: case 0x000E: case 0x000F: case 0x0021:
          r.Skip(4);
          break;
        case 0x0002: case 0x0009: case 0x000A: case 0x0010: case 0x0020: r.Skip(8); break;
        case 0x001A: case 0x001B: case 0x001D: case 0x001F: case 0x0022: r.Skip(6); break;
        case 0x0028: r.Skip(4); r.Skip(r.U8()); break;
        // The length byte is read before the skip begins, so the skip covers just the bytes it
        // announces.
        case 0x0029: case 0x002A: r.Skip(1); r.Skip(r.U8()); break;
        case 0x002B: r.Skip(2); r.Skip(r.U8()); break;
        case 0x00A1: r.Skip(2); r.Skip(r.U16()); break;
        case 0x0090: placed.push_back(ReadIndexed(r, false, false)); break;
        case 0x0091: placed.push_back(ReadIndexed(r, false, true)); break;
        case 0x0098: placed.push_back(ReadIndexed(r, true, false)); break;
        case 0x0099: placed.push_back(ReadIndexed(r, true, true)); break;
        case 0x009A: placed.push_back(ReadDirect(r, false)); break;
        case 0x009B: placed.push_back(ReadDirect(r, true)); break;
        case 0x8200: {
          const uint32_t size = r.U32();
          // The whole record is taken from the reader first, so the walk goes on at the right
          // place even when no image comes out.
          if (std::optional<Placed> image = ReadQuickTime(r.Bytes(size)))
            placed.push_back(std::move(*image));
          break;
        }
        default:
          if ((op >= 0x0030 && op <= 0x0037) || (op >= 0x0040 && op <= 0x0047) || (op >= 0x0050 && op <= 0x0057)) {
            r.Skip(8);
          } else if ((op >= 0x0038 && op <= 0x003F) || (op >= 0x0048 && op <= 0x004F) ||
                     (op >= 0x0058 && op <= 0x005F) || (op >= 0x0078 && op <= 0x007F) ||
                     (op >= 0x0088 && op <= 0x008F) || (op >= 0x00B0 && op <= 0x00CF) ||
                     (op >= 0x8000 && op <= 0x80FF)) {
          } else if (op >= 0x0060 && op <= 0x0067) {
            r.Skip(12);
          } else if (op >= 0x0068 && op <= 0x006F) {
            r.Skip(4);
          } else if ((op >= 0x0070 && op <= 0x0077) || (op >= 0x0080 && op <= 0x0087)) {
            r.Skip(std::max<size_t>(r.U16(), 2) - 2);  // polygon or region: the size counts itself
          } else if ((op >= 0x0024 && op <= 0x0027) || (op >= 0x002C && op <= 0x002F) ||
                     (op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F) ||
                     (op >= 0x00A2 && op <= 0x00AF)) {
            // Unlike a region's size, this length does not count its own two bytes.
            r.Skip(r.U16());
          } else if ((op >= 0x00D0 && op <= 0x00FE) || op >= 0x8100) {
            r.Skip(r.U32());
          } else if (op >= 0x0100 && op <= 0x7FFF) {
            // The high byte gives the length in words: 0x0C00 is followed by 24 bytes.
            r.Skip(static_cast<size_t>(op >> 8) * 2);
          } else {
            end = true;  // pixel patterns and the like: the picture ends here
          }
          break;
      }
    }
  } catch (const EInvalidGraphic&) {
    // A record past the end of the data: what was read before it is drawn.
  }
  if (placed.empty())
    Fail();
  // The frame at the resolution of the finest bitmap, within the limits.
  double scale = 1;
  // A bitmap 600 pixels wide shown across 150 units asks for a scale of 4, turning a 200 x 100
  // frame into 800 x 400. Empty destinations are left out, as they would divide by zero.
  for (const Placed& p : placed)
    if (p.Dest.width() > 0 && p.Dest.height() > 0)
      scale = std::max({scale, p.Source.width() / p.Dest.width(), p.Source.height() / p.Dest.height()});
  // Pixels grow with the square of the scale, hence the root: a 4096 x 4096 frame may grow by
  // about 1.41, although its sides alone would allow 4.
  scale = std::min({scale, static_cast<double>(MaxPictSide) / frame.Width(), static_cast<double>(MaxPictSide) / frame.Height(),
                    std::sqrt(static_cast<double>(MaxPictPixels) / (double(frame.Width()) * frame.Height()))});
  scale = std::max(scale, 1.0);
  QImage out(std::max(1, static_cast<int>(std::lround(frame.Width() * scale))),
             std::max(1, static_cast<int>(std::lround(frame.Height() * scale))), QImage::Format_RGB32);
  if (out.isNull())
    Fail();
  out.fill(Qt::white);
  {
    // The inner block ends the painter before the image is returned.
    QPainter painter(&out);
    // Uses the rounded output size instead of `scale`, so the frame fills the image exactly to its
    // edges.
    painter.scale(static_cast<double>(out.width()) / frame.Width(), static_cast<double>(out.height()) / frame.Height());
    // Set after the scale, so the shift is in picture units: with a frame starting at 50 and a
    // scale of 4, x = 60 lands on pixel 40.
    painter.translate(-frame.Left, -frame.Top);
    // Bitmaps are painted in the order they were read, later ones over earlier ones.
    for (const Placed& p : placed)
      if (std::isfinite(p.Dest.x()) && std::isfinite(p.Dest.y()) && std::isfinite(p.Dest.width()) &&
          std::isfinite(p.Dest.height()))
        painter.drawImage(p.Dest, p.Image, p.Source);
  }
  return out;
}

}  // namespace ampwise
