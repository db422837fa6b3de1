// Test support for snapshot streams: a record listing (one line per header and record, operands as
// tokens, floats as their bit patterns) that the independent decoder in tests/tools must reproduce,
// and the dumping of each stream a test writes for that decoder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/output/RpSnapshotFormat.h"

namespace ampwise::test {

struct TListedRecord {
  // Position of the record's code byte, counted from the start of the stream.
  size_t Offset = 0;
  uint8_t Code = 0;
  std::string Line;  // "<offset> <code> <tokens...>"
};

namespace ndr_listing_detail {

inline std::string HexBytes(std::string_view bytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    // The cast matters where char is signed: 0xE9 would be negative, and shifting it would index
    // before the table. With it, the byte gives E9.
    out += digits[static_cast<uint8_t>(c) >> 4];
    out += digits[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

inline std::string FloatToken(TNDRDecoder& d)
{
  // The raw bits are read as an integer and never pass through a float, so negative zero and NaN
  // payloads stay distinct. For example, 1.0 is listed as f:3F800000.
  uint32_t bits = static_cast<uint32_t>(d.Int32());
  char text[16];
  std::snprintf(text, sizeof text, "f:%08X", bits);
  return text;
}

// Reads one operand for each letter of the layout, in order, and returns the tokens with a space
// before each. The decoder moves forward as it reads, so a wrong letter would shift everything
// after it.
inline std::string Operands(TNDRDecoder& d, std::string_view layout)
{
  std::string out;
  auto add = [&out](const std::string& token) { out += ' ' + token; };
  auto graphic = [&]() {
    uint8_t kind = d.Byte();
    int32_t value = d.Int32();
    // Kinds below NDRGraphicReference are followed by that many bytes of data, which are skipped.
    // From there on the value is a reference and no data follows.
    if (kind < NDRGraphicReference) {
      // Checked before the cast, which would turn a negative size into a huge unsigned one.
      if (value < 0)
        throw EReadError("negative graphic size");
      d.Skip(static_cast<size_t>(value));
    }
    add("g:" + std::to_string(kind) + ":" + std::to_string(value));
  };
  for (char operand : layout) {
    switch (operand) {
    case 'b': add(std::to_string(d.Byte())); break;
    case 'h': add(std::to_string(d.Int16())); break;
    case 'i': add(std::to_string(d.Int32())); break;
    case 'f': add(FloatToken(d)); break;
    case 's': {
      AnsiString text = d.String();
      // The length comes first, so an empty text still gives a token; AB is listed as s:2:4142.
      add("s:" + std::to_string(text.size()) + ":" + HexBytes(text));
      break;
    }
    case 'p':
      for (int i = 0; i < 2; ++i)
        add(FloatToken(d));
      break;
    case 'r':
      for (int i = 0; i < 4; ++i)
        add(FloatToken(d));
      break;
    case 'g': graphic(); break;
    case 'v': {
      NDRValueRecord v = d.ValueRecord();
      std::string head = "v:" + std::to_string(v.Capacity) + ":" + std::to_string(v.Length) + ":";
      // Both forms share the head; a value record ends in its text as hex, the other kinds in
      // their link number.
      add(v.Kind == NDRValueKind::Value ? head + HexBytes(v.Text) : head + std::to_string(v.Link));
      break;
    }
    case 'n': {
      int32_t count = d.Int32();
      if (count < 0)
        throw EReadError("negative byte count");
      d.Skip(static_cast<size_t>(count));
      add("n:" + std::to_string(count));
      break;
    }
    case 'l': {
      // This is the highest index, not a count: 2 means three pairs of floats, and -1 means none.
      int16_t highest = d.Int16();
      add("l:" + std::to_string(highest));
      for (int i = 0; i <= highest; ++i) {
        add(FloatToken(d));
        add(FloatToken(d));
      }
      break;
    }
    case 'm': {
      uint8_t flag = d.Byte();
      add("m:" + std::to_string(flag));
      // The graphic is present only when the flag is not zero; otherwise the next operand follows
      // at once.
      if (flag)
        graphic();
      break;
    }
    }
  }
  return out;
}

}  // namespace ndr_listing_detail

// Every header and record of a stream of the current version, in stream order.
inline std::vector<TListedRecord> ListRecords(std::string_view bytes)
{
  using namespace ndr_listing_detail;
  std::vector<TListedRecord> records;
  TNDRDecoder d(bytes);
  if (d.Byte() != NDRHeaderCode)
    throw EReadError("not a current snapshot stream");
  // The code byte has already been read by the check above, so offset and code are written out and
  // only the operands are decoded here.
  records.push_back({0, ndrFileHeader, "0 90" + Operands(d, "hsiiiffffffbhbbhhhhs")});
  while (!d.AtEnd()) {
    // Taken before the code is read, so that the offset points at the record itself.
    size_t offset = d.Position();
    uint8_t code = d.Byte();
    std::string prefix = std::to_string(offset) + " " + std::to_string(code);
    if (code == ndrPageHeader) {
      records.push_back({offset, code, prefix + Operands(d, "iiiff")});
      continue;
    }
    std::string_view layout = NDRRecordLayout(code);
    // An empty layout stands for an unknown code, except for these four, which have no operands.
    // An unknown code has to raise, since its length is not known and the next record could not be
    // found.
    if (layout.empty() && code != ndrEndPage && code != ndrAllowPreviewOnly && code != ndrAllowPrinterOnly &&
        code != ndrAllowAll)
      throw EReadError("unexpected code " + std::to_string(code) + " at " + std::to_string(offset));
    records.push_back({offset, code, prefix + Operands(d, layout)});
  }
  return records;
}

inline std::string Listing(std::string_view bytes)
{
  std::string out;
  for (const TListedRecord& record : ListRecords(bytes))
    out += record.Line + "\n";
  return out;
}

// The codes of the records, in order.
inline std::vector<int> Codes(std::string_view bytes)
{
  std::vector<int> codes;
  for (const TListedRecord& record : ListRecords(bytes))
    codes.push_back(record.Code);
  return codes;
}

// When AMPWISE_NDR_DUMP_DIR is set, writes the stream and this listing of it as
// <test>-<n>.ndr and <test>-<n>.lst for the independent decoder to check.
inline void DumpStream(std::string_view bytes)
{
  const char* dir = std::getenv("AMPWISE_NDR_DUMP_DIR");
  if (!dir || !*dir)
    return;
  // An inline function has one such counter for the whole program, so the numbers run on across
  // tests and files and a test may dump several streams without overwriting any.
  static int counter = 0;
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the name falls back to stream.
  std::string base = std::string(dir) + "/" + (info ? std::string(info->test_suite_name()) + "." + info->name() : "stream") +
                     "-" + std::to_string(++counter);
  std::ofstream(base + ".ndr", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The listing is made after the stream has been written, so bytes that cannot be listed raise
  // here with the .ndr file already in place.
  std::ofstream(base + ".lst", std::ios::binary) << Listing(bytes);
}

}  // namespace ampwise::test
