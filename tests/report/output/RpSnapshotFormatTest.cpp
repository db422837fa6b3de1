/*
 * Pins down the binary record format by writing values with TNDREncoder, comparing the bytes in
 * hex and reading them back with TNDRDecoder. The decoder walks forward through the bytes, so
 * operands must be read in the order and with the types they were written. The stream version
 * given to the decoder, or found in the file header, decides how older data is understood. Input
 * that is cut short or contradicts its own counts must raise EReadError, and values too long to
 * encode raise EWriteError.
 */
#include "report/output/RpSnapshotFormat.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

namespace ampwise {
namespace {

std::string Hex(std::string_view bytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    if (!out.empty())
      out += ' ';
    // The cast to unsigned is needed because char may be signed: a byte such as 0xC8 would
    // otherwise shift to a negative index.
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

TEST(RpSnapshotFormat, LengthCodes)
{
  struct Case {
    size_t Length;
    const char* Code;
  } cases[] = {{0, "00"}, {191, "BF"}, {192, "C0 C0"}, {255, "C0 FF"}, {256, "C1 00"}, {16383, "FF FF"}};
  // Lengths up to 191 take one byte. Longer ones take two, the first being 192 plus the length
  // divided by 256 and the second the remainder: 256 gives C1 00, and 16383 = 63 * 256 + 255 gives
  // FF FF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Length);
    EXPECT_EQ(Hex(NDRLengthCode(c.Length)), c.Code);
    TNDREncoder encoder;
    encoder.String(std::string(c.Length, 'x'));
    TNDRDecoder decoder(encoder.Bytes());
    // StringLength only looks ahead: the String call after it still reads the length code and the
    // whole text.
    EXPECT_EQ(decoder.StringLength(), c.Length);
    EXPECT_EQ(decoder.String(), std::string(c.Length, 'x'));
    EXPECT_TRUE(decoder.AtEnd());
  }
  // The first byte would have to be 192 + 64 = 256, which no longer fits, so 16383 is the longest
  // string that can be written.
  EXPECT_THROW(NDRLengthCode(16384), EWriteError);
  TNDREncoder encoder;
  EXPECT_THROW(encoder.String(std::string(16384, 'x')), EWriteError);
}

TEST(RpSnapshotFormat, OlderVersionsReadOneByteLengths)
{
  // 0xC8 is 200. Version 2015 takes it as the whole length, while 2016 sees a two-byte code whose
  // second byte is the first letter a, making 8 * 256 + 97 = 2145, far more than the bytes that
  // remain.
  std::string bytes = std::string(1, '\xC8') + std::string(200, 'a') + "\x05";
  TNDRDecoder old(bytes, 2015);
  EXPECT_EQ(old.String().size(), 200u);
  EXPECT_EQ(old.Byte(), 5);
  TNDRDecoder current(bytes, 2016);
  EXPECT_EQ(current.StringLength(), (200u - 192u) * 256u + 'a');
  EXPECT_THROW(current.String(), EReadError);
}

TEST(RpSnapshotFormat, SingleRoundingFollowsIeeeAlsoBeyondRange)
{
  // This is the exact tie between FLT_MAX and 2 to the power 128. Ties go to the even neighbour,
  // so the value becomes infinity, while the next double below it still rounds to FLT_MAX.
  const double halfway = 0x1.ffffffp127;  // FLT_MAX + half an ulp
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    double Value;
    float Expected;
  } cases[] = {
      {1.0, 1.0f},
      {0.1, 0.1f},
      {1.0 + 0x1p-24, 1.0f},                  // tie: to the even neighbour
      {1.0 + 3 * 0x1p-24, 1.0f + 0x1p-22f},   // tie: to the even neighbour upward
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {std::nextafter(halfway, 0.0), FLT_MAX},
      {halfway, inf},
      {1e300, inf},
      {-1e300, -inf},
      {std::numeric_limits<double>::infinity(), inf},
      {1e-50, 0.0f},
      {0x1p-149, 0x1p-149f},  // smallest subnormal survives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(NDRToSingle(c.Value), c.Expected);
  }
  // NaN is unequal to itself, so it cannot go in the table, which compares with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(NDRToSingle(std::numeric_limits<double>::quiet_NaN())));
  // Negative zero equals zero, so only the sign bit shows that underflow kept the sign.
  EXPECT_TRUE(std::signbit(NDRToSingle(-1e-50)));

  TNDREncoder encoder;
  encoder.Single(1.0);
  encoder.Single(-2.5);
  EXPECT_EQ(Hex(encoder.Bytes()), "00 00 80 3F 00 00 20 C0");
  TNDRDecoder decoder(encoder.Bytes());
  EXPECT_EQ(decoder.Single(), 1.0);
  EXPECT_EQ(decoder.Single(), -2.5);
}

TEST(RpSnapshotFormat, IntegersAreLittleEndian)
{
  TNDREncoder encoder;
  encoder.Int16(2018);
  encoder.Int16(-2);
  encoder.Int32(0x12345678);
  encoder.Int32(-1);
  // 2018 is 0x07E2 and is stored as E2 07; negative numbers are stored in two's complement, so -2
  // becomes FE FF.
  EXPECT_EQ(Hex(encoder.Bytes()), "E2 07 FE FF 78 56 34 12 FF FF FF FF");
  TNDRDecoder decoder(encoder.Bytes());
  EXPECT_EQ(decoder.Int16(), 2018);
  EXPECT_EQ(decoder.Int16(), -2);
  EXPECT_EQ(decoder.Int32(), 0x12345678);
  EXPECT_EQ(decoder.Int32(), -1);
  EXPECT_THROW(decoder.Byte(), EReadError);
}

TEST(RpSnapshotFormat, ValueRecords)
{
  TNDREncoder encoder;
  encoder.ValueRecord("ab");
  encoder.ReservedRecord(77);
  encoder.ReferenceRecord(-300);
  // The reserved record takes two leading bytes plus its full capacity of 128, although only four
  // of those carry the link. The reference record therefore starts at 4 + 130 = 134.
  EXPECT_EQ(encoder.Size(), 4u + 130u + 6u);
  EXPECT_EQ(Hex(encoder.Bytes().substr(0, 10)), "02 02 61 62 80 FF 4D 00 00 00");
  EXPECT_EQ(Hex(encoder.Bytes().substr(134)), "04 FE D4 FE FF FF");
  // A value record holds at most 128 bytes of text, so 129 is refused.
  EXPECT_THROW(encoder.ValueRecord(std::string(129, 'v')), EWriteError);

  TNDRDecoder decoder(encoder.Bytes());
  NDRValueRecord value = decoder.ValueRecord();
  EXPECT_EQ(value.Kind, NDRValueKind::Value);
  EXPECT_EQ(value.Text, "ab");
  NDRValueRecord reserved = decoder.ValueRecord();
  EXPECT_EQ(reserved.Kind, NDRValueKind::Reserved);
  EXPECT_EQ(reserved.Capacity, 128);
  EXPECT_EQ(reserved.Link, 77);
  // This succeeds only if the previous read moved past all 128 reserved bytes and not just past
  // the link.
  NDRValueRecord reference = decoder.ValueRecord();
  EXPECT_EQ(reference.Kind, NDRValueKind::Reference);
  EXPECT_EQ(reference.Link, -300);
  EXPECT_TRUE(decoder.AtEnd());

  // A length beyond the capacity, and a reference too small for its offset, are refused.
  TNDRDecoder wide(std::string_view("\x01\x05x", 3));
  EXPECT_THROW(wide.ValueRecord(), EReadError);
  TNDRDecoder shortReference(std::string_view("\x02\xFExx", 4));
  EXPECT_THROW(shortReference.ValueRecord(), EReadError);
}

TEST(RpSnapshotFormat, HeadersRoundTrip)
{
  NDRFileHeader header;
  header.Title = "T";
  header.PageWidth = 8.5;
  header.PageHeight = 11.0;
  TNDREncoder encoder;
  // The return value is the offset of the page count within the stream, the same 5 the decoder
  // later reports as PageCountOffset.
  EXPECT_EQ(encoder.FileHeader(header), 5u);
  EXPECT_EQ(encoder.Size(), 55u);
  encoder.PageHeader(0, 0, 1, 8.5, 11.0);
  EXPECT_EQ(encoder.Size(), 55u + NDRPageHeaderSize);
  encoder.Byte(ndrEndPage);

  TNDRDecoder decoder(encoder.Bytes());
  NDRFileHeader read = decoder.FileHeader();
  EXPECT_EQ(read.Version, 2018);
  EXPECT_EQ(read.Title, "T");
  EXPECT_EQ(read.PageCountOffset, 5);
  EXPECT_EQ(read.FirstPageOffset, 55);
  // The last page and the paper bin were not set above; these are the values a header has when the
  // caller leaves them alone.
  EXPECT_EQ(read.LastPage, 9999);
  EXPECT_EQ(read.PaperBin, 265);
  EXPECT_EQ(read.PageHeight, 11.0);
  NDRPageHeader page = decoder.PageHeader();
  EXPECT_EQ(page.Offset, 55);
  EXPECT_EQ(page.PageNumber, 1);
  EXPECT_EQ(page.PageWidth, 8.5);
  uint8_t code = decoder.Byte();
  EXPECT_EQ(code, ndrEndPage);
  // SkipRecord expects the code byte to have been read already and passes over the operands only.
  // An end-of-page record has none, so the stream is at its end.
  decoder.SkipRecord(code);
  EXPECT_TRUE(decoder.AtEnd());

  // "Y" streams carry no version, no title and 16-bit counts.
  std::string old = "Y";
  // The explicit length of 6 is needed because the literal contains zero bytes, at which the
  // string would otherwise stop. It holds three 16-bit numbers, 3, 1 and 2, low byte first.
  old += std::string("\x03\x00\x01\x00\x02\x00", 6) + std::string(24, '\0') + std::string(1, '\0');
  old += std::string(4, '\0') + std::string(8, '\0') + std::string(1, '\0');
  TNDRDecoder oldDecoder(old);
  NDRFileHeader oldHeader = oldDecoder.FileHeader();
  EXPECT_EQ(oldHeader.Version, 2009);
  EXPECT_EQ(oldHeader.PageCount, 3);
  EXPECT_EQ(oldHeader.LastPage, 2);
  EXPECT_TRUE(oldDecoder.AtEnd());

  TNDRDecoder wrong("A");
  // The exception is caught by hand so that its message can be checked too; the letter A is
  // reported by its decimal code, 65.
  try {
    wrong.FileHeader();
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Unexpected header code [65] found in report file.");
  }
}

TEST(RpSnapshotFormat, RecordLayoutsAndSkipping)
{
  EXPECT_EQ(NDRRecordLayout(ndrCenterText), "fsf");
  EXPECT_EQ(NDRRecordLayout(ndrFontHeight, 1101), "f");
  EXPECT_EQ(NDRRecordLayout(ndrFontOld, 2009), "sibfbbbbh");
  EXPECT_TRUE(NDRRecordLayout(81).empty());
  // An old code can still have a layout for reading, as above, and yet not count as one that is
  // written.
  EXPECT_FALSE(NDRIsWrittenCode(ndrFontOld));
  EXPECT_TRUE(NDRIsWrittenCode(ndrAllowAll));
  int known = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code)
    known += NDRRecordName(static_cast<uint8_t>(code)) != "?";
  EXPECT_EQ(known, 69);  // 62 current records, 5 older ones, the two headers

  // A polygon, a graphic reference and a brush bitmap are skipped by their own counts.
  TNDREncoder encoder;
  // The polygon count is the highest point index, so 1 means two points: 2 + 2 * 8 = 18 bytes.
  encoder.Int16(1);
  encoder.Point(1, 2);
  encoder.Point(3, 4);
  encoder.Byte(gkBitmap + NDRGraphicReference);
  // In a reference this number is not a byte count, so no data follows it. The record takes 1 + 4
  // + 8 = 13 bytes and ends at 31.
  encoder.Int32(99);
  encoder.Point(0, 0);
  encoder.Byte(1);
  encoder.Byte(gkIcon);
  // Without the reference flag the number is the size of the data that follows, here the three
  // bytes abc.
  encoder.Int32(3);
  encoder.Raw("abc");
  TNDRDecoder decoder(encoder.Bytes());
  decoder.SkipRecord(ndrPolygon);
  EXPECT_EQ(decoder.Position(), 18u);
  decoder.SkipRecord(ndrDraw);
  EXPECT_EQ(decoder.Position(), 31u);
  decoder.SkipRecord(ndrBrushBitmap);
  EXPECT_TRUE(decoder.AtEnd());

  struct Bad {
    uint8_t Code;
    std::string Operands;
  } bad[] = {
      {ndrPolygon, std::string("\xFF\xFF", 2)},                     // no points
      {ndrPrintDataStream, std::string("\x05\x00\x00\x00", 4) + "ab"},  // count beyond the end
      {ndrDraw, std::string("\x01\xFF\xFF\xFF\xFF", 5)},            // negative size
      {ndrPrintData, std::string("\xC0", 1)},                       // two-byte length cut off
      {81, ""},                                                     // not a record
  };
  // Each operand string gets a decoder of its own, so a failure in one case cannot shift the
  // position for the next.
  for (const Bad& b : bad) {
    SCOPED_TRACE(int(b.Code));
    TNDRDecoder d(b.Operands);
    EXPECT_THROW(d.SkipRecord(b.Code), EReadError);
  }
}

}  // namespace
}  // namespace ampwise
