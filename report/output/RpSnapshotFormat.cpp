// Page snapshot stream: record layouts and the field codecs.
#include "report/output/RpSnapshotFormat.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/LittleEndian.h"

namespace ampwise {

namespace {

// One row per record code. Layout has one letter per operand, which SkipRecord walks to step over
// a record, so a wrong letter puts the decoder out of step for everything after it.
struct TRecordInfo {
  uint8_t Code;
  std::string_view Name;
  std::string_view Layout;
};

// The records of the current version; the older-only codes follow.
constexpr TRecordInfo Records[] = {
    {ndrArc, "Arc", "pppp"},
    {ndrBrushCopy, "BrushCopy", "grri"},
    {ndrChord, "Chord", "pppp"},
    {ndrDraw, "Draw", "gp"},
    {ndrDrawFocusRect, "DrawFocusRect", "r"},
    {ndrEllipse, "Ellipse", "pp"},
    {ndrFillRect, "FillRect", "r"},
    {ndrFloodFill, "FloodFill", "pii"},
    {ndrFrameRect, "FrameRect", "r"},
    {ndrLineTo, "LineTo", "p"},
    {ndrMoveTo, "MoveTo", "p"},
    {ndrPie, "Pie", "pppp"},
    {ndrPolygon, "Polygon", "l"},
    {ndrPolyline, "Polyline", "l"},
    {ndrPrintBitmap, "PrintBitmap", "gpff"},
    {ndrPrintBitmapRect, "PrintBitmapRect", "gpp"},
    {ndrRectangle, "Rectangle", "pp"},
    {ndrTabRectangle, "TabRectangle", "pp"},
    {ndrRoundRect, "RoundRect", "ppff"},
    {ndrStretchDraw, "StretchDraw", "gr"},
    {ndrTextRect, "TextRect", "rps"},
    {ndrCenterText, "CenterText", "fsf"},
    {ndrLeftText, "LeftText", "fsf"},
    {ndrRightText, "RightText", "fsf"},
    {ndrSetTextBKMode, "SetTextBKMode", "b"},
    {ndrSetBKColor, "SetBKColor", "i"},
    {ndrSetScaleX, "SetScaleX", "f"},
    {ndrSetScaleY, "SetScaleY", "f"},
    {ndrPrintData, "PrintData", "s"},
    {ndrPrintDataStream, "PrintDataStream", "n"},
    {ndrBlockText, "BlockText", "fsff"},
    {ndrTransparentBitmaps, "TransparentBitmaps", "b"},
    {ndrSetFrameMode, "SetFrameMode", "b"},
    {ndrPrintImageRect, "PrintImageRect", "nspp"},
    {ndrVariable, "Variable", "sv"},
    {ndrBrushColor, "BrushColor", "i"},
    {ndrBrushStyle, "BrushStyle", "b"},
    {ndrBrushBitmap, "BrushBitmap", "m"},
    {ndrFontName, "FontName", "s"},
    {ndrFontColor, "FontColor", "i"},
    {ndrFontPitch, "FontPitch", "b"},
    {ndrFontHeight, "FontHeight", "ff"},
    {ndrFontBold, "FontBold", "b"},
    {ndrFontUnderline, "FontUnderline", "b"},
    {ndrFontItalic, "FontItalic", "b"},
    {ndrFontStrikeOut, "FontStrikeOut", "b"},
    {ndrFontSuperscript, "FontSuperscript", "b"},
    {ndrFontSubscript, "FontSubscript", "b"},
    {ndrFontRotation, "FontRotation", "h"},
    {ndrFontAlign, "FontAlign", "b"},
    {ndrFontCharset, "FontCharset", "b"},
    {ndrPenColor, "PenColor", "i"},
    {ndrPenMode, "PenMode", "b"},
    {ndrPenStyle, "PenStyle", "b"},
    {ndrPenWidth, "PenWidth", "f"},
    {ndrEndPage, "EndPage", ""},
    {ndrResetLineHeight, "ResetLineHeight", "fff"},
    {ndrAllowPreviewOnly, "AllowPreviewOnly", ""},
    {ndrAllowPrinterOnly, "AllowPrinterOnly", ""},
    {ndrAllowAll, "AllowAll", ""},
    {ndrSetOrientation, "SetOrientation", "b"},
    {ndrSelectBin, "SelectBin", "s"},
    // Read in older streams, never written.
    {ndrCopyRectOld, "CopyRect", "rir"},
    {ndrBlockTextOld, "BlockTextOld", "fsff"},
    {ndrBrushOld, "Brush", "ibm"},
    {ndrFontOld, "Font", "sibbfbbbbh"},
    {ndrPenOld, "Pen", "ibbf"},
};

// Linear search; null for a code outside the table. The page and file header codes are not in the
// table, so callers that accept them test for them separately.
const TRecordInfo* FindRecord(uint8_t code)
{
  for (const TRecordInfo& info : Records) {
    if (info.Code == code)
      return &info;
  }
  return nullptr;
}

// Low byte first, whatever the host's byte order: 2018 (0x07E2) is stored as E2 07.
void PutU16(std::string& out, uint16_t value)
{
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// The low half goes first, so the four bytes together are little-endian as well.
void PutU32(std::string& out, uint32_t value)
{
  PutU16(out, static_cast<uint16_t>(value & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

std::string_view NDRRecordLayout(uint8_t code, int version)
{
  if (code == ndrPageHeader || code == ndrFileHeader)
    return {};
  const TRecordInfo* info = FindRecord(code);
  if (!info)
    return {};
  // Before version 2000 the record has one float; the second was added then. Taking the table's
  // "ff" for such a stream would swallow four bytes of the next record.
  if (code == ndrFontHeight && version < NDRVersionPageSize)
    return "f";
  // The operands after the name take 16 bytes from 2018, 15 from 2000 and 13 before that. The
  // tests run from the newest version down, so the first match is the right one.
  if (code == ndrFontOld) {
    // Charset byte from 2018, rotation from 2000.
    if (version >= NDRVersionInt32Counts)
      return "sibbfbbbbh";
    if (version >= NDRVersionPageSize)
      return "sibfbbbbh";
    return "sibfbbbb";
  }
  // An empty result is ambiguous: EndPage and the three Allow records are valid but have no
  // operands. SkipRecord tells them from unknown codes by comparing the code itself.
  return info->Layout;
}

std::string_view NDRRecordName(uint8_t code)
{
  if (code == ndrPageHeader)
    return "PageHeader";
  if (code == ndrFileHeader)
    return "FileHeader";
  const TRecordInfo* info = FindRecord(code);
  return info ? info->Name : std::string_view("?");
}

bool NDRIsWrittenCode(uint8_t code)
{
  // These codes are in the table because older streams are still read, so they must be ruled out
  // before the lookup below would accept them.
  if (code == ndrCopyRectOld || code == ndrBlockTextOld || code == ndrBrushOld || code == ndrFontOld ||
      code == ndrPenOld)
    return false;
  return code == ndrPageHeader || code == ndrFileHeader || FindRecord(code) != nullptr;
}

float NDRToSingle(double value)
{
  // Keeps the sign of the NaN but not its payload bits.
  if (std::isnan(value))
    return std::signbit(value) ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
  double magnitude = std::fabs(value);
  if (magnitude <= static_cast<double>(FLT_MAX))
    return static_cast<float>(value);  // in range: rounded to nearest, ties to even
  // FLT_MAX + half an ulp (2^128 - 2^103); the tie itself goes to the even neighbour, infinity.
  constexpr double halfway = 0x1.ffffffp127;
  // Casting an out-of-range double to float is undefined, so the result is picked by hand.
  // 3.4028235e38 lies just above FLT_MAX but below the halfway point and gives FLT_MAX; 1e39 gives
  // infinity. The sign is put back afterwards.
  float rounded = magnitude < halfway ? FLT_MAX : std::numeric_limits<float>::infinity();
  return value < 0 ? -rounded : rounded;
}

// ---- Encoder ------------------------------------------------------------------------------------

void TNDREncoder::Int16(int16_t value)
{
  PutU16(FBytes, static_cast<uint16_t>(value));
}

void TNDREncoder::Int32(int32_t value)
{
  PutU32(FBytes, static_cast<uint32_t>(value));
}

// Copies the bit pattern with memcpy instead of converting the number: 1.0 is 0x3F800000 and is
// stored as 00 00 80 3F.
void TNDREncoder::Single(double value)
{
  float single = NDRToSingle(value);
  uint32_t bits;
  std::memcpy(&bits, &single, sizeof bits);
  PutU32(FBytes, bits);
}

std::string NDRLengthCode(size_t length)
{
  if (length > NDRMaxStringLength)
    throw EWriteError("A snapshot string holds at most 16383 bytes, not " + std::to_string(length));
  std::string code;
  if (length < NDRShortLengthLimit) {
    code.push_back(static_cast<char>(length));
  } else {
    // 192 becomes C0 C0, 300 becomes C1 2C, and 16383 becomes FF FF. The limit checked above keeps
    // the first byte from overflowing: 16384 would need 0xC0 + 64 = 256.
    code.push_back(static_cast<char>(0xC0 + length / 256));
    code.push_back(static_cast<char>(length % 256));
  }
  return code;
}

void TNDREncoder::String(std::string_view text)
{
  // The length code is built before anything is appended, so a string that is too long raises and
  // leaves the bytes as they were.
  FBytes += NDRLengthCode(text.size());
  FBytes.append(text);
}

// Capacity and length are equal here, so the record has no slack. The 128-byte limit also keeps
// the length clear of 254 and 255, which ValueRecord in the decoder reads as markers.
void TNDREncoder::ValueRecord(std::string_view value)
{
  if (value.size() > NDRMaxValueLength)
    throw EWriteError("A snapshot variable value holds at most 128 bytes, not " + std::to_string(value.size()));
  Byte(static_cast<uint8_t>(value.size()));
  Byte(static_cast<uint8_t>(value.size()));
  FBytes.append(value);
}

// The link fills the first 4 of the 128 capacity bytes and zeros the other 124. The whole record
// takes 130 bytes, as much as a value record of the full 128 bytes.
void TNDREncoder::ReservedRecord(int32_t link)
{
  Byte(NDRReservedCapacity);
  Byte(NDRReservedLength);
  Int32(link);
  FBytes.append(NDRReservedCapacity - 4, '\0');
}

void TNDREncoder::ReferenceRecord(int32_t offset)
{
  Byte(NDRReferenceCapacity);
  Byte(NDRReferenceLength);
  Int32(offset);
}

// The field order must stay in step with TNDRDecoder::FileHeader. The version written is
// NDRVersion, whatever header.Version holds.
size_t TNDREncoder::FileHeader(const NDRFileHeader& header)
{
  size_t start = FBytes.size();
  Byte(NDRHeaderCode);
  Int16(static_cast<int16_t>(NDRVersion));
  String(header.Title);
  // Relative to where this header starts, so it also holds when the encoder already has bytes.
  // With a title of n bytes, n below 192, it is 1 + 2 + 1 + n.
  size_t pageCountField = FBytes.size() - start;
  Int32(header.PageCount);
  Int32(header.FirstPage);
  Int32(header.LastPage);
  Single(header.PageWidth);
  Single(header.PageHeight);
  Single(header.LeftWaste);
  Single(header.RightWaste);
  Single(header.TopWaste);
  Single(header.BottomWaste);
  Byte(header.Orientation);
  Int16(header.PaperBin);
  Byte(header.Collate);
  Byte(header.Duplex);
  Int16(header.Copies);
  Int16(header.PaperSize);
  Int16(header.PaperWidth);
  Int16(header.PaperLength);
  String(header.OutputName);
  return pageCountField;
}

// Writes 1 + 4 + 4 + 4 + 4 + 4 = 21 bytes, which NDRPageHeaderSize states; the previous and next
// links land at offsets 1 and 5, as their field constants say. A change here must be made there
// too.
void TNDREncoder::PageHeader(int32_t previous, int32_t next, int32_t pageNumber, double width, double height)
{
  Byte(ndrPageHeader);
  Int32(previous);
  Int32(next);
  Int32(pageNumber);
  Single(width);
  Single(height);
}

// ---- Decoder ------------------------------------------------------------------------------------

void TNDRDecoder::Truncated(size_t at) const
{
  throw EReadError("Snapshot stream ends unexpectedly at offset " + std::to_string(at));
}

void TNDRDecoder::Seek(size_t position)
{
  // A position equal to the size is allowed: the decoder is then at its end and the next read of a
  // byte raises.
  if (position > FBytes.size())
    throw EReadError("Snapshot offset " + std::to_string(position) + " lies beyond the end of the stream");
  FPosition = position;
}

// The decoder's reads all come through here. Comparing with Remaining avoids the overflow that
// FPosition + count could have, and a failed read leaves the position unmoved. The view points
// into the caller's buffer, which must outlive it.
std::string_view TNDRDecoder::Raw(size_t count)
{
  if (count > Remaining())
    Truncated(FPosition);
  std::string_view bytes = FBytes.substr(FPosition, count);
  FPosition += count;
  return bytes;
}

uint8_t TNDRDecoder::Byte()
{
  return static_cast<uint8_t>(Raw(1)[0]);
}

int16_t TNDRDecoder::Int16()
{
  return le::I16(Raw(2), 0);
}

int32_t TNDRDecoder::Int32()
{
  return le::I32(Raw(4), 0);
}

double TNDRDecoder::Single()
{
  uint32_t bits = static_cast<uint32_t>(Int32());
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

size_t TNDRDecoder::StringLength()
{
  size_t start = FPosition;
  size_t length = Byte();
  // From version 2016 a first byte of 192 or more starts a two-byte code: C1 2C is (193 - 192) *
  // 256 + 44 = 300. In older streams the same C1 is simply the length 193.
  if (FVersion >= NDRVersionTwoByteLengths && length >= NDRShortLengthLimit)
    length = (length - NDRShortLengthLimit) * 256 + Byte();
  // Puts the position back on the length code, so a later String() reads the same string.
  FPosition = start;
  return length;
}

AnsiString TNDRDecoder::String()
{
  size_t length = Byte();
  if (FVersion >= NDRVersionTwoByteLengths && length >= NDRShortLengthLimit)
    length = (length - NDRShortLengthLimit) * 256 + Byte();
  return AnsiString(Raw(length));
}

NDRValueRecord TNDRDecoder::ValueRecord()
{
  NDRValueRecord record;
  record.Capacity = Byte();
  record.Length = Byte();
  // Reads the full capacity even if the value is shorter, so the position ends on whatever follows
  // the record.
  std::string_view bytes = Raw(record.Capacity);
  // The marker lengths are handled before the capacity check below, which would otherwise reject
  // them: 255 is more than a reserved record's capacity of 128.
  if (record.Length == NDRReservedLength || record.Length == NDRReferenceLength) {
    record.Kind = record.Length == NDRReservedLength ? NDRValueKind::Reserved : NDRValueKind::Reference;
    if (bytes.size() < 4)
      throw EReadError("Snapshot variable record of capacity " + std::to_string(record.Capacity) +
                       " cannot hold its offset");
    // A second decoder over just this record's bytes reads the link, without moving the position
    // in the stream.
    TNDRDecoder link(bytes);
    record.Link = link.Int32();
    return record;
  }
  if (record.Length > record.Capacity)
    throw EReadError("Snapshot variable value of length " + std::to_string(record.Length) +
                     " exceeds its capacity " + std::to_string(record.Capacity));
  // Bytes between the length and the capacity are slack and are dropped.
  record.Text = AnsiString(bytes.substr(0, record.Length));
  return record;
}

uint8_t TNDRDecoder::Graphic(int32_t& referenceOrSize, size_t& dataOffset)
{
  uint8_t kind = Byte();
  referenceOrSize = Int32();
  dataOffset = 0;
  // A kind of 128 or more is a reference, such as 129 for an earlier bitmap: the int32 is returned
  // as it stands and no data follow.
  if (kind >= NDRGraphicReference)
    return kind;
  // Tested before the cast to size_t, which would turn -1 into an enormous count.
  if (referenceOrSize < 0)
    throw EReadError("Snapshot graphic of negative size " + std::to_string(referenceOrSize));
  dataOffset = FPosition;
  Skip(static_cast<size_t>(referenceOrSize));
  return kind;
}

NDRFileHeader TNDRDecoder::FileHeader()
{
  NDRFileHeader header;
  Seek(0);
  uint8_t code = Byte();
  // The version has to be known before any other field is read, because String() and the tests
  // below depend on it. Two of the header codes imply the version instead of storing it.
  if (code == NDRHeaderCode)
    FVersion = Int16();
  else if (code == NDRHeaderCode1101)
    FVersion = 1101;
  else if (code == NDRHeaderCode2009)
    FVersion = 2009;
  else
    throw EReadError("Unexpected header code [" + std::to_string(code) + "] found in report file.");
  header.Version = FVersion;
  if (FVersion >= NDRVersionTitle)
    header.Title = String();
  header.PageCountOffset = static_cast<int64_t>(FPosition);
  // Before 2018 the three page numbers are int16, so they take 6 bytes instead of 12.
  bool wide = FVersion >= NDRVersionInt32Counts;
  header.PageCount = wide ? Int32() : Int16();
  header.FirstPage = wide ? Int32() : Int16();
  header.LastPage = wide ? Int32() : Int16();
  header.PageWidth = Single();
  header.PageHeight = Single();
  header.LeftWaste = Single();
  header.RightWaste = Single();
  header.TopWaste = Single();
  header.BottomWaste = Single();
  header.Orientation = Byte();
  // An older header has none of these three fields, and the defaults of NDRFileHeader stay in
  // place.
  if (FVersion >= NDRVersionPageSize) {
    header.PaperBin = Int16();
    header.Collate = Byte();
    header.Duplex = Byte();
  }
  header.Copies = Int16();
  header.PaperSize = Int16();
  header.PaperWidth = Int16();
  header.PaperLength = Int16();
  header.OutputName = String();
  header.FirstPageOffset = static_cast<int64_t>(FPosition);
  return header;
}

NDRPageHeader TNDRDecoder::PageHeader()
{
  NDRPageHeader header;
  // Taken before the code byte is read, so it is the header's own offset.
  header.Offset = static_cast<int64_t>(FPosition);
  if (Byte() != ndrPageHeader)
    throw EReadError("Unexpected code found in report file.");
  header.Previous = Int32();
  header.Next = Int32();
  header.PageNumber = FVersion >= NDRVersionInt32Counts ? Int32() : Int16();
  // The header is 12 bytes long before version 2000, 19 up to 2017 and 21 from 2018.
  if (FVersion >= NDRVersionPageSize) {
    header.PageWidth = Single();
    header.PageHeight = Single();
  } else {
    header.OldExtra = Byte();
  }
  return header;
}

void TNDRDecoder::SkipRecord(uint8_t code)
{
  std::string_view layout = NDRRecordLayout(code, FVersion);
  // An empty layout is an error except for the four records that have no operands; for those the
  // loop below does nothing.
  if (layout.empty() && code != ndrEndPage && code != ndrAllowPreviewOnly && code != ndrAllowPrinterOnly &&
      code != ndrAllowAll)
    throw EReadError("Unexpected code [" + std::to_string(code) + "] found in report file.");
  for (char operand : layout) {
    switch (operand) {
    case 'b': Skip(1); break;
    case 'h': Skip(2); break;
    case 'i':
    case 'f': Skip(4); break;
    // Has to decode the length code by the stream's version, so it reads the string and discards
    // it.
    case 's': String(); break;
    case 'p': Skip(8); break;
    case 'r': Skip(16); break;
    case 'g': {
      int32_t value;
      size_t data;
      Graphic(value, data);
      break;
    }
    case 'v': ValueRecord(); break;
    case 'n': {
      int32_t count = Int32();
      if (count < 0)
        throw EReadError("Snapshot record of negative byte count " + std::to_string(count));
      Skip(static_cast<size_t>(count));
      break;
    }
    case 'l': {
      int16_t highest = Int16();
      if (highest < 0)
        throw EReadError("Snapshot polygon without points");
      // The count stored is the highest index, not the number of points: 2 means three points of
      // two floats, 24 bytes.
      Skip((static_cast<size_t>(highest) + 1) * 8);
      break;
    }
    case 'm':
      // A flag of 0 means that no graphic follows, so the flag byte is the whole operand.
      if (Byte() != 0) {
        int32_t value;
        size_t data;
        Graphic(value, data);
      }
      break;
    }
  }
}

}  // namespace ampwise
