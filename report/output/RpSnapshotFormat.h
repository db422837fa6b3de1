// The page snapshot stream (".ndr"): record codes, header layouts, string length codes, variable
// value records, graphic kinds and the little-endian codecs that the snapshot writer, the snapshot
// reader, the fuzz target and the tests all share. Nothing else in the tree defines these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/AnsiString.h"

namespace ampwise {

// ---- Versions and header codes ------------------------------------------------------------------

constexpr uint8_t NDRHeaderCode = 90;       // "Z", followed by an int16 version
constexpr uint8_t NDRHeaderCode1101 = 81;   // "Q": version 1101, no version field
constexpr uint8_t NDRHeaderCode2009 = 89;   // "Y": version 2009, no version field
constexpr int NDRVersion = 2018;            // the version this program writes
constexpr int NDRVersionTwoByteLengths = 2016;  // first version with two-byte string lengths
constexpr int NDRVersionInt32Counts = 2018;     // page counts and numbers become int32
constexpr int NDRVersionTitle = 2010;           // first version with a title in the file header
constexpr int NDRVersionPageSize = 2000;        // page size in page headers, bin/collate/duplex

// ---- Strings ------------------------------------------------------------------------------------

// A length below 192 is one byte; 192..16383 are two bytes, 0xC0 + n div 256 then n mod 256.
constexpr size_t NDRShortLengthLimit = 192;
constexpr size_t NDRMaxStringLength = 16383;

// Codes the reader resolves inside any string it plays.
constexpr std::string_view NDRCodePrefix = "\375$RPC";
constexpr std::string_view NDRMacroPrefix = "\375$RPCM";  // + two decimal digits 00..35
constexpr size_t NDRMacroCodeLength = NDRMacroPrefix.size() + 2;
constexpr std::string_view NDRVariablePrefix = "\375$RPCV\374";  // + name + NDRVariableEnd
constexpr char NDRVariableEnd = '\373';
// Formatting runs: byte 1 opens, byte 2 separates commands, byte 4 closes.
constexpr char NDRRunOpen = '\1';
constexpr char NDRRunSeparator = '\2';
constexpr char NDRRunClose = '\4';

// The text whose width (user units x 100 / ScaleX) record 54 carries as the font's sample width.
constexpr std::string_view NDRSampleText =
    "abcdefg hijklmnop qrstuv wxyz ABCDEFG HIJKLMNOP QRSTUV WXYZ 0123456789";

// ---- Record codes -------------------------------------------------------------------------------

enum NDROpcode : uint8_t {
  ndrArc = 1,
  ndrBrushCopy = 2,
  ndrChord = 3,
  ndrCopyRectOld = 4,  // older streams only
  ndrDraw = 5,
  ndrDrawFocusRect = 6,
  ndrEllipse = 7,
  ndrFillRect = 8,
  ndrFloodFill = 9,
  ndrFrameRect = 10,
  ndrLineTo = 11,
  ndrMoveTo = 12,
  ndrPie = 13,
  ndrPolygon = 14,
  ndrPolyline = 15,
  ndrPrintBitmap = 16,
  ndrPrintBitmapRect = 17,
  ndrRectangle = 18,
  ndrTabRectangle = 19,
  ndrRoundRect = 20,
  ndrStretchDraw = 21,
  ndrTextRect = 22,
  ndrCenterText = 23,
  ndrLeftText = 24,
  ndrRightText = 25,
  ndrSetTextBKMode = 26,
  ndrSetBKColor = 27,
  ndrSetScaleX = 28,
  ndrSetScaleY = 29,
  ndrPrintData = 30,
  ndrPrintDataStream = 31,
  ndrBlockTextOld = 32,  // older streams only
  ndrBlockText = 33,
  ndrTransparentBitmaps = 34,
  ndrSetFrameMode = 35,
  ndrPrintImageRect = 36,
  ndrVariable = 37,
  ndrBrushOld = 40,  // older streams only
  ndrBrushColor = 41,
  ndrBrushStyle = 42,
  ndrBrushBitmap = 43,
  ndrFontOld = 50,  // older streams only
  ndrFontName = 51,
  ndrFontColor = 52,
  ndrFontPitch = 53,
  ndrFontHeight = 54,
  ndrFontBold = 55,
  ndrFontUnderline = 56,
  ndrFontItalic = 57,
  ndrFontStrikeOut = 58,
  ndrFontSuperscript = 59,
  ndrFontSubscript = 60,
  ndrFontRotation = 61,
  ndrFontAlign = 62,
  ndrFontCharset = 63,
  ndrPenOld = 70,  // older streams only
  ndrPenColor = 71,
  ndrPenMode = 72,
  ndrPenStyle = 73,
  ndrPenWidth = 74,
  ndrPageHeader = 80,
  ndrEndPage = 82,
  ndrResetLineHeight = 83,
  ndrAllowPreviewOnly = 84,
  ndrAllowPrinterOnly = 85,
  ndrAllowAll = 86,
  ndrSetOrientation = 87,
  ndrSelectBin = 88,
  ndrFileHeader = 90,
};

// Operand layout of a record after its code byte, one letter per operand:
//   b byte, h int16, i int32, f float, s string, p point (2 floats), r device rectangle (4 floats),
//   g graphic, v variable value record, n int32 count then that many raw bytes,
//   l polygon (int16 highest index k, then k + 1 points), m brush bitmap (byte flag, a graphic
//   when the flag is not 0).
// Empty for a code that is not a record in `version` (the page and file headers are not records
// either: they have their own readers below).
std::string_view NDRRecordLayout(uint8_t code, int version = NDRVersion);
// A short English name of a record code for listings ("LeftText"); "?" for an unknown code.
std::string_view NDRRecordName(uint8_t code);
// Whether this program writes the code in a stream of the current version.
bool NDRIsWrittenCode(uint8_t code);

// ---- Graphics -----------------------------------------------------------------------------------

enum NDRGraphicKind : uint8_t { gkBitmap = 1, gkMetafile = 2, gkIcon = 3, gkOther = 4 };
// Added to the kind when the record only refers to an earlier graphic record.
constexpr uint8_t NDRGraphicReference = 128;

// ---- Variable value records ----------------------------------------------------------------------

constexpr size_t NDRMaxValueLength = 128;  // the reader keeps at most this many bytes of a value
constexpr uint8_t NDRReservedCapacity = 128;
constexpr uint8_t NDRReservedLength = 255;
constexpr uint8_t NDRReferenceCapacity = 4;
constexpr uint8_t NDRReferenceLength = 254;

enum class NDRValueKind { Value, Reserved, Reference };

struct NDRValueRecord {
  NDRValueKind Kind = NDRValueKind::Value;
  uint8_t Capacity = 0;
  uint8_t Length = 0;
  AnsiString Text;   // Value: the value's bytes
  int32_t Link = 0;  // Reserved: the previous value record's offset or 0; Reference: signed offset
};

// ---- Headers ------------------------------------------------------------------------------------

// The file header at offset 0. Lengths in inches.
struct NDRFileHeader {
  int Version = NDRVersion;
  AnsiString Title;
  int32_t PageCount = 0;
  int32_t FirstPage = 1;
  int32_t LastPage = 9999;
  double PageWidth = 0.0;
  double PageHeight = 0.0;
  double LeftWaste = 0.0;
  double RightWaste = 0.0;
  double TopWaste = 0.0;
  double BottomWaste = 0.0;
  uint8_t Orientation = 0;
  int16_t PaperBin = 265;  // 265 without printers or device mode
  uint8_t Collate = 0;
  uint8_t Duplex = 0;
  int16_t Copies = 1;
  int16_t PaperSize = 1;
  int16_t PaperWidth = 0;   // tenths of a millimetre
  int16_t PaperLength = 0;  // tenths of a millimetre
  AnsiString OutputName;
  // Filled by the readers and writers: the offset of the page count field and of the first page.
  int64_t PageCountOffset = 0;
  int64_t FirstPageOffset = 0;
};

// The page header's fixed part (code, links, number, size) in the current version.
constexpr size_t NDRPageHeaderSize = 21;
constexpr size_t NDRPageHeaderPreviousField = 1;  // offsets from the header's code byte
constexpr size_t NDRPageHeaderNextField = 5;

struct NDRPageHeader {
  int64_t Offset = 0;  // of the code byte
  int32_t Previous = 0;
  int32_t Next = 0;
  int32_t PageNumber = 0;
  double PageWidth = 0.0;  // inches; absent before version 2000
  double PageHeight = 0.0;
  uint8_t OldExtra = 0;  // the one byte that follows the number before version 2000
};

// ---- Codecs -------------------------------------------------------------------------------------

// A double rounded to IEEE single precision, to nearest with ties to even, also beyond the single
// range: magnitudes from FLT_MAX plus half a unit in the last place up become infinities, smaller
// ones FLT_MAX; NaN stays NaN. Never a conversion with undefined behaviour.
float NDRToSingle(double value);

// Appends the fields of records to a byte string.
class TNDREncoder {
public:
  void Byte(uint8_t value) { FBytes.push_back(static_cast<char>(value)); }
  void Int16(int16_t value);
  void Int32(int32_t value);
  // A double written as a single (NDRToSingle).
  void Single(double value);
  void Point(double x, double y) { Single(x); Single(y); }
  // A length code and the bytes; raises EWriteError for more than NDRMaxStringLength bytes.
  void String(std::string_view text);
  void Raw(std::string_view bytes) { FBytes.append(bytes); }
  // Value records: raise EWriteError for a value longer than NDRMaxValueLength.
  void ValueRecord(std::string_view value);
  void ReservedRecord(int32_t link);
  void ReferenceRecord(int32_t offset);
  // The file header; returns the page count field's offset from the start of what was appended.
  size_t FileHeader(const NDRFileHeader& header);
  // The fixed part of a page header (code, links, number, size) in the current version.
  void PageHeader(int32_t previous, int32_t next, int32_t pageNumber, double width, double height);

  const std::string& Bytes() const { return FBytes; }
  size_t Size() const { return FBytes.size(); }
  void Clear() { FBytes.clear(); }

private:
  std::string FBytes;
};

// The length code of a string of `length` bytes (one or two bytes).
std::string NDRLengthCode(size_t length);

// Reads the fields of a stream held in memory. Every read checks what remains and raises EReadError
// "Snapshot stream ends unexpectedly at offset <n>" instead of reading past the end.
class TNDRDecoder {
public:
  explicit TNDRDecoder(std::string_view bytes, int version = NDRVersion) : FBytes(bytes), FVersion(version) {}

  int Version() const { return FVersion; }
  void SetVersion(int version) { FVersion = version; }
  size_t Position() const { return FPosition; }
  // Raises EReadError for a position beyond the end.
  void Seek(size_t position);
  size_t Size() const { return FBytes.size(); }
  size_t Remaining() const { return FBytes.size() - FPosition; }
  bool AtEnd() const { return FPosition >= FBytes.size(); }

  uint8_t Byte();
  int16_t Int16();
  int32_t Int32();
  // A single widened to a double.
  double Single();
  std::string_view Raw(size_t count);
  void Skip(size_t count) { Raw(count); }
  // A length code by the rules of the decoder's version, then the bytes.
  AnsiString String();
  // The length of the string that starts here, without reading it.
  size_t StringLength();
  NDRValueRecord ValueRecord();
  // The graphic record's kind, then either the reference or the size; the data are skipped. The
  // reference is not followed. Returns the kind; `referenceOrSize` gets the int32, `dataOffset`
  // the offset of the data (0 for a reference).
  uint8_t Graphic(int32_t& referenceOrSize, size_t& dataOffset);

  // The file header from offset 0 in any known version; sets the decoder's version. Raises
  // EReadError "Unexpected header code [<n>] found in report file." for an unknown first byte.
  NDRFileHeader FileHeader();
  // A page header at the current position. Raises EReadError "Unexpected code found in report
  // file." when the byte there is not a page header.
  NDRPageHeader PageHeader();
  // Skips the operands of a record whose code byte was just read, by its layout; raises EReadError
  // "Unexpected code [<n>] found in report file." for a code that is not a record.
  void SkipRecord(uint8_t code);

private:
  [[noreturn]] void Truncated(size_t at) const;

  std::string_view FBytes;
  size_t FPosition = 0;
  int FVersion;
};

}  // namespace ampwise
