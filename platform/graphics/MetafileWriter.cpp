// The Windows and enhanced metafile writer: a placeable or EMF header, one stretched DIB, the end record.
#include "platform/graphics/MetafileWriter.h"

#include <algorithm>
#include <cstdlib>

#include <QImage>

#include "platform/core/SysUtils.h"
#include "platform/graphics/LittleEndian.h"

namespace ampwise {

namespace {

// Turns a picture into the bytes of a metafile. RecordStretchedMetafile checks the extent,
// PictureDib encodes the picture as a BMP file and cuts it into header and pixel bits, and
// WindowsMetafile or EnhancedMetafile wraps those in records. Both writers build the records
// before the file header, because the header holds their total size. Numbers go out through the
// Put functions, which fix the byte order as low byte first on every host.
constexpr uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr uint16_t META_SETWINDOWORG = 0x020B;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
constexpr uint16_t META_STRETCHDIB = 0x0F43;
constexpr uint16_t META_EOF = 0x0000;
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr uint32_t EMR_STRETCHDIBITS = 81;
constexpr uint32_t EmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t DIB_RGB_COLORS = 0;
// The largest signed 16-bit value. Window extents and DIB sizes go through PutI16 in the Windows
// format, where 32768 would come out negative.
constexpr int MaxExtent = 32767;
const char* const SizeError = "Invalid metafile size";
const char* const DibError = "Invalid bitmap data";

void Put16(std::string& out, uint16_t v)
{
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v)
{
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// Keeps only the low 16 bits, so callers must stay within the signed 16-bit range.
void PutI16(std::string& out, int v) { Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v))); }
void PutI32(std::string& out, int v) { Put32(out, static_cast<uint32_t>(v)); }

// A packed DIB split into its header (with masks and palette) and its pixel bits.
struct TDib {
  std::string Info;
  std::string Bits;
  int Width = 0;
  int Height = 0;
};

// Returns false, leaving `dib` untouched, when there is nothing to draw; the writers then get a
// null DIB. `width` and `height` serve only as the canvas size of a picture that has no size of
// its own.
bool PictureDib(const TGraphic& graphic, int width, int height, TDib& dib)
{
  if (graphic.Empty())
    return false;
  std::string bmp;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
    bmp = EncodeBmpFile(bitmap->Image(), TDibFormat{bitmap->PixelFormat(), bitmap->Palette()});
  } else {
    const int w = graphic.Width() > 0 ? graphic.Width() : width;
    const int h = graphic.Height() > 0 ? graphic.Height() : height;
    if (w <= 0 || h <= 0)
      return false;
    TBitmap canvasBitmap;
    canvasBitmap.SetSize(w, h);
    graphic.Draw(canvasBitmap.Canvas(), TRect{0, 0, w, h});
    canvasBitmap.Canvas().Release();
    bmp = EncodeBmpFile(canvasBitmap.Image(), TDibFormat{pf24bit, {}});
  }
  std::string_view file(bmp);
  // 14 bytes of file header and at least 40 of bitmap header, which covers the fixed offsets 10,
  // 18 and 22 read below.
  if (file.size() < 14 + 40)
    throw EInvalidGraphic(DibError);
  const size_t bitsAt = le::U32(file, 10);
  const size_t infoSize = DibHeaderSize(file.substr(14), DibError);
  // The offset counts from the start of the file. With a 40-byte header and 256 four-byte palette
  // entries the bits can start no earlier than 14 + 1064 = 1078.
  if (bitsAt < 14 + infoSize || bitsAt > file.size())
    throw EInvalidGraphic(DibError);
  dib.Info.assign(file.substr(14, infoSize));
  dib.Bits.assign(file.substr(bitsAt));
  dib.Width = le::I32(file, 18);
  // A negative height marks rows stored top-down. The records need the plain size, while Info
  // keeps the sign.
  dib.Height = std::abs(le::I32(file, 22));
  return true;
}

// 96 units are one inch and give 2540; 100 units give 2645.83, rounded to 2646.
int HundredthsOfMillimetre(int units) { return static_cast<int>(Round(units * 2540.0 / MetafileUnitsPerInch)); }

std::string WindowsMetafile(const TDib* dib, int width, int height)
{
  std::string records;
  size_t maxRecord = 3;
  // Sizes count 16-bit words, including the three of size and function, so `params` must have an
  // even length. Four bytes of parameters make a record of 5 words.
  auto record = [&](uint16_t function, const std::string& params) {
    const size_t words = 3 + params.size() / 2;
    Put32(records, static_cast<uint32_t>(words));
    Put16(records, function);
    records += params;
    maxRecord = std::max(maxRecord, words);
  };
  std::string p;
  PutI16(p, 0);
  PutI16(p, 0);
  record(META_SETWINDOWORG, p);
  p.clear();
  // Parameters of these records run backwards: height before width, and y before x.
  PutI16(p, height);
  PutI16(p, width);
  record(META_SETWINDOWEXT, p);
  if (dib) {
    p.clear();
    Put32(p, SRCCOPY);
    Put16(p, DIB_RGB_COLORS);
    PutI16(p, dib->Height);
    PutI16(p, dib->Width);
    PutI16(p, 0);  // source y
    PutI16(p, 0);  // source x
    PutI16(p, height);
    PutI16(p, width);
    PutI16(p, 0);  // destination y
    PutI16(p, 0);  // destination x
    p += dib->Info;
    p += dib->Bits;
    // An odd byte would be lost in the division by two and shift the records after it.
    if (p.size() % 2 != 0)
      p += '\0';
    record(META_STRETCHDIB, p);
  }
  record(META_EOF, {});

  std::string out;
  // Placeable header: key, handle, bounding box, units per inch, reserved, checksum of the words
  // before it.
  Put32(out, PlaceableKey);
  Put16(out, 0);
  PutI16(out, 0);
  PutI16(out, 0);
  PutI16(out, width);
  PutI16(out, height);
  Put16(out, MetafileUnitsPerInch);
  Put32(out, 0);
  uint16_t checksum = 0;
  // XOR of the ten words written so far; with the checksum the placeable header reaches 22 bytes.
  for (size_t i = 0; i < 20; i += 2)
    checksum ^= le::U16(out, i);
  Put16(out, checksum);
  // Header: in memory, 9 words of header, version 3.0, total size in words.
  Put16(out, 1);
  Put16(out, 9);
  Put16(out, 0x0300);
  // The 18 header bytes count, the placeable header does not. Without a picture the records take 5
  // + 5 + 3 words, so the total is 22.
  Put32(out, static_cast<uint32_t>((18 + records.size()) / 2));
  Put16(out, 0);
  Put32(out, static_cast<uint32_t>(maxRecord));
  Put16(out, 0);
  return out + records;
}

std::string EnhancedMetafile(const TDib* dib, int width, int height, int mmWidth, int mmHeight)
{
  std::string picture;
  if (dib) {
    // The fixed part of the record is twenty 32-bit fields; the DIB header follows directly at
    // this offset.
    const size_t head = 80;
    // Rounds up to a multiple of four: 1062 becomes 1064, and 1064 stays because of the outer
    // remainder.
    size_t infoSize = dib->Info.size() + (4 - dib->Info.size() % 4) % 4;
    size_t bitsSize = dib->Bits.size() + (4 - dib->Bits.size() % 4) % 4;
    Put32(picture, EMR_STRETCHDIBITS);
    Put32(picture, static_cast<uint32_t>(head + infoSize + bitsSize));
    PutI32(picture, 0);  // bounds
    PutI32(picture, 0);
    PutI32(picture, width - 1);
    PutI32(picture, height - 1);
    PutI32(picture, 0);  // destination x, y
    PutI32(picture, 0);
    PutI32(picture, 0);  // source x, y, width, height
    PutI32(picture, 0);
    PutI32(picture, dib->Width);
    PutI32(picture, dib->Height);
    Put32(picture, static_cast<uint32_t>(head));
    // Lengths are stored without padding, but the offset of the bits includes it.
    Put32(picture, static_cast<uint32_t>(dib->Info.size()));
    Put32(picture, static_cast<uint32_t>(head + infoSize));
    Put32(picture, static_cast<uint32_t>(dib->Bits.size()));
    Put32(picture, DIB_RGB_COLORS);
    Put32(picture, SRCCOPY);
    PutI32(picture, width);
    PutI32(picture, height);
    picture += dib->Info;
    picture.append(infoSize - dib->Info.size(), '\0');
    picture += dib->Bits;
    picture.append(bitsSize - dib->Bits.size(), '\0');
  }
  std::string eof;
  Put32(eof, EMR_EOF);
  Put32(eof, 20);
  Put32(eof, 0);   // palette entries
  Put32(eof, 16);  // their offset
  Put32(eof, 20);  // size of the record, again

  // Must equal the bytes written below up to the device sizes, since the records are appended
  // straight after.
  const size_t headerSize = 88;
  std::string out;
  Put32(out, EMR_HEADER);
  Put32(out, static_cast<uint32_t>(headerSize));
  PutI32(out, 0);  // bounds, inclusive reference-device pixels
  PutI32(out, 0);
  PutI32(out, width - 1);
  PutI32(out, height - 1);
  PutI32(out, 0);  // frame, hundredths of a millimetre
  PutI32(out, 0);
  PutI32(out, mmWidth);
  PutI32(out, mmHeight);
  Put32(out, EmfSignature);
  Put32(out, 0x10000);
  Put32(out, static_cast<uint32_t>(headerSize + picture.size() + eof.size()));
  // The header and the end record are counted too.
  Put32(out, dib ? 3 : 2);  // records
  Put16(out, 1);            // handles: the reserved index 0 only
  Put16(out, 0);
  Put32(out, 0);  // description
  Put32(out, 0);
  Put32(out, 0);  // palette entries
  // The reference device: 96 pixels per inch.
  PutI32(out, 960);
  PutI32(out, 960);
  PutI32(out, 254);
  PutI32(out, 254);
  return out + picture + eof;
}

}  // namespace

TRecordedMetafile RecordStretchedMetafile(const TGraphic& graphic, int width, int height, TMetafileKind kind)
{
  if (width < 0 || height < 0 || width > MaxExtent || height > MaxExtent)
    throw EInvalidGraphic(SizeError);
  TDib dib;
  const bool hasPicture = PictureDib(graphic, width, height, dib);
  // The bitmap's own size is limited apart from the extent: one 40000 pixels wide is refused even
  // when stretched to 100 units.
  if (hasPicture && (dib.Width > MaxExtent || dib.Height > MaxExtent))
    throw EInvalidGraphic(SizeError);
  TRecordedMetafile result;
  result.MMWidth = HundredthsOfMillimetre(width);
  result.MMHeight = HundredthsOfMillimetre(height);
  result.Bytes = kind == TMetafileKind::Enhanced
                     ? EnhancedMetafile(hasPicture ? &dib : nullptr, width, height, result.MMWidth, result.MMHeight)
                     : WindowsMetafile(hasPicture ? &dib : nullptr, width, height);
  return result;
}

}  // namespace ampwise
