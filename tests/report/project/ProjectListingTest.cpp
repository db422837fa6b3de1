// Project files listed entry by entry through the stream helper: header, module list, the
// manager's record and every item with the component records in its block. With
// AMPWISE_DDP_DUMP_DIR set, each file and its listing (<name>.lst) are written there, where the
// independent decoder in tests/tools reads the files and compares its listings with these.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "report/output/RpBase.h"
#include "report/project/RpStreamHelper.h"
#include "report/project/RvClass.h"
#include "report/project/RvProj.h"
#include "support/DedaTestClasses.h"

namespace ampwise {
namespace {

using test::TTestControl;
using test::TTestDataObject;
using test::TTestItem;

// Names whose entries carry their own data (name, length, bytes) instead of a tag.
const std::set<std::string> CustomNames = {"Module", "Params", "Strings", "Extra", "Blob"};

// Printable ASCII passes through except the quote and the backslash; every other byte becomes a
// lower-case \x escape, so a tab is \x09, a quote \x22 and 0xE9 \xe9. Line ends inside a value are
// escaped too, which keeps each listed entry on one line.
std::string Quoted(const std::string& text)
{
  std::string out = "\"";
  // Reading as unsigned char matters: a signed 0xE9 would be negative and print as more than two
  // hex digits.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Two lower-case digits per byte, without separators. Empty data gives "-", so the field is never
// blank in a listing.
std::string Hex(const std::string& bytes)
{
  if (bytes.empty())
    return "-";
  std::string out;
  char hex[4];
  for (unsigned char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    out += hex;
  }
  return out;
}

// Reads exactly `count` bytes from the helper's current stream, which inside a block is the
// block's decoded data. Zero returns an empty string without touching the stream.
std::string ReadBytes(TStreamHelper& helper, int64_t count)
{
  std::string bytes(static_cast<size_t>(count), '\0');
  if (count > 0)
    helper.ReadBuf(bytes.data(), count);
  return bytes;
}

// Walks a project file once, front to back, and appends one text line per element to FOut. It
// keeps only a reference to the helper, which must outlive it and stand at the file's first byte
// when File is called. Damage that would leave the reader lost throws; smaller deviations are
// reported through EXPECT and the walk goes on.
class TLister {
public:
  explicit TLister(TStreamHelper& helper) : FHelper(helper) {}

  std::string Listing() const { return FOut; }

  void File()
  {
    // The length is given explicitly on both sides so that the comparison covers all four bytes,
    // the final 0x1A included.
    if (ReadBytes(FHelper, 4) != std::string("DDP\x1A", 4))
      throw std::runtime_error("wrong magic");
    const int32_t version = FHelper.Stream()->ReadI32();
    Line(0, "version " + std::to_string(version));
    if (FHelper.ReadByte() != 0)
      throw std::runtime_error("non-zero header byte");
    // The module list exists from version 40005 on. In an older file the next bytes are already
    // the current report's name, so reading a count there would shift everything after it.
    if (version > 40004) {
      const int32_t count = FHelper.ReadVarInt();
      Line(0, "modules " + std::to_string(count));
      for (int32_t i = 0; i < count; ++i) {
        Line(0, "module " + Quoted(FHelper.ReadString()));
        OpenBlock(1);
        // Between OpenBlock and EndReadBlock the helper's stream is the decoded block, so its size
        // is the length of the whole module.
        Line(1, "bytes " + Hex(ReadBytes(FHelper, FHelper.Stream()->Size())));
        FHelper.EndReadBlock();
      }
    }
    Line(0, "current " + Quoted(FHelper.ReadString()));
    Record(0);
    // Outside any block AtEnd means the end of the file: items have no count ahead of them and
    // simply run to the last byte.
    while (!FHelper.AtEnd()) {
      const int kind = FHelper.ReadByte();
      const std::string name = FHelper.ReadString();
      std::string line = "item " + std::to_string(kind) + " " + Quoted(name);
      // Only kind 6 stores a class name, and it stands between the item's name and its block, so
      // it must be read before OpenBlock.
      if (kind == 6)
        line += " class " + Quoted(FHelper.ReadString());
      Line(0, line);
      OpenBlock(1);
      // These kinds hold a single component record. Any other kind is read as a report: page
      // table, loaded names, the report's own record, then one nested block per page.
      if (kind == 2 || kind == 3 || kind == 6) {
        Record(2);
      } else {
        // The extra string came after version 30003; older files go straight on to the page count.
        if (version > 30003)
          Line(2, "extra " + Quoted(FHelper.ReadString()));
        // This count is used twice: for the names here and for the page blocks that follow the
        // report's record.
        const int32_t count = FHelper.ReadVarInt();
        std::string pages;
        for (int32_t i = 0; i < count; ++i) {
          EXPECT_EQ(FHelper.ReadByte(), 0);
          pages += " " + Quoted(FHelper.ReadString());
        }
        Line(2, "pages " + std::to_string(count) + pages);
        const int32_t loaded = FHelper.ReadVarInt();
        std::string names;
        for (int32_t i = 0; i < loaded; ++i)
          names += " " + Quoted(FHelper.ReadString());
        Line(2, "loaded " + std::to_string(loaded) + names);
        Record(2);
        for (int32_t i = 0; i < count; ++i) {
          // Page blocks lie inside the report's decoded block, so each must be closed before the
          // next is opened, and the report's block is closed last.
          OpenBlock(2);
          Record(3);
          EXPECT_TRUE(FHelper.AtEnd());
          FHelper.EndReadBlock();
        }
      }
      // A block must be used up exactly. Leftover bytes mean that the lister and the writer
      // disagree about the layout, even if everything read so far looked plausible.
      EXPECT_TRUE(FHelper.AtEnd()) << "bytes left in the block of " << name;
      FHelper.EndReadBlock();
    }
  }

private:
  void Line(int depth, const std::string& text) { FOut += std::string(2 * depth, ' ') + text + "\n"; }

  // Enters a block and lists its header. Each call needs a matching EndReadBlock once the content
  // is read.
  void OpenBlock(int depth)
  {
    // The method byte and stored size are only peeked at. The position is put back because
    // BeginReadBlock has to find the same header itself.
    FHelper.SavePosition();
    const int method = FHelper.ReadByte();
    const uint32_t stored = static_cast<uint32_t>(FHelper.Stream()->ReadI32());
    FHelper.RestorePosition();
    FHelper.BeginReadBlock();
    // Printed after BeginReadBlock, since the decoded size is known only once the helper's stream
    // is the block's content.
    Line(depth, "block method " + std::to_string(method) + " stored " + std::to_string(stored) + " decoded " +
                    std::to_string(FHelper.Stream()->Size()));
  }

  // Consumes the 8 that opens the properties of a record or of a collection item. It equals the
  // tag of an object entry, where Entries has already read it as the tag and so does not call
  // this.
  void BlockByte()
  {
    if (FHelper.ReadByte() != 8)
      throw std::runtime_error("property block without its leading byte");
  }

  // A record is a zero byte, class, name, property block, child count and then the children in the
  // same form. Recursion mirrors the component tree, and children are indented like their parent's
  // properties.
  void Record(int depth)
  {
    EXPECT_EQ(FHelper.ReadByte(), 0);
    const std::string cls = FHelper.ReadString();
    const std::string name = FHelper.ReadString();
    Line(depth, "record " + Quoted(cls) + " " + Quoted(name));
    BlockByte();
    Entries(depth + 1);
    const int32_t count = FHelper.ReadVarInt();
    Line(depth + 1, "children " + std::to_string(count));
    for (int32_t i = 0; i < count; ++i)
      Record(depth + 1);
  }

  // Shows custom data as text when it is exactly one tagged string, otherwise as size and hex. Tag
  // 6 has a one-byte length: "custom text" is 06 0b and 11 characters, 13 = 2 + 11 bytes. Tag 12
  // has a four-byte little-endian length. The total size must match as well, so binary data that
  // merely starts with 6 or 12 stays hex; 00 01 ff gives "custom 3 0001ff".
  static std::string CustomData(const std::string& raw)
  {
    const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
    if (raw.size() >= 2 && b[0] == 6 && raw.size() == 2u + b[1])
      return "custom text " + Quoted(raw.substr(2));
    // The top byte is widened to unsigned before the shift, as shifting it by 24 as an int could
    // run into the sign bit.
    if (raw.size() >= 5 && b[0] == 12 &&
        raw.size() == 5u + (b[1] | b[2] << 8 | b[3] << 16 | static_cast<uint32_t>(b[4]) << 24))
      return "custom text " + Quoted(raw.substr(5));
    return "custom " + std::to_string(raw.size()) + " " + Hex(raw);
  }

  // Decodes a little-endian 80-bit extended: eight mantissa bytes with an explicit integer bit,
  // then 15 exponent bits and the sign. For 1.25 the mantissa is 0xA000000000000000 and the
  // exponent 16383, so the scale is 2^-63 and the result 1.25. The raw hex follows because a
  // double holds fewer mantissa bits than the file does.
  static std::string Extended(const std::string& raw)
  {
    const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
      mantissa = mantissa << 8 | b[i];
    const int top = b[8] | b[9] << 8;
    const int exponent = top & 0x7FFF;
    std::string text = "special";
    // An all-ones exponent marks infinities and NaNs, which have no decimal value to print.
    if (exponent != 0x7FFF) {
      // Exponent 0 (zero and denormals) uses the same scale as exponent 1, hence the max.
      double value = std::ldexp(static_cast<double>(mantissa), std::max(exponent, 1) - 16383 - 63);
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", (top & 0x8000) ? -value : value);
      text = buffer;
    }
    return text + " " + Hex(raw);
  }

  // Reads names up to the empty one that ends a set or list. Each gets a leading blank, so an
  // empty set prints just "set".
  std::string Names()
  {
    std::string names;
    for (std::string name = FHelper.ReadString(); !name.empty(); name = FHelper.ReadString())
      names += " " + Quoted(name);
    return names;
  }

  // Lists name and value pairs up to an empty name. Nested objects and collection items end the
  // same way, so the recursion returns with the stream just behind their terminator.
  void Entries(int depth)
  {
    for (std::string name = FHelper.ReadString(); !name.empty(); name = FHelper.ReadString()) {
      const std::string label = name + " ";
      // Must be tested before the tag is read: these entries go on with a length, and taking its
      // first byte as a tag would misplace all that follows.
      if (CustomNames.count(name)) {
        Line(depth, label + CustomData(ReadBytes(FHelper, FHelper.ReadVarInt())));
        continue;
      }
      switch (const int tag = FHelper.ReadByte()) {
      case 0: Line(depth, label + "ident " + Quoted(FHelper.ReadString())); break;
      case 1: Line(depth, label + "int " + std::to_string(FHelper.ReadVarInt())); break;
      // Tags 1 and 2 both store a magnitude, and the sign lies in the tag: -7 is tag 2 followed by
      // 7.
      case 2: Line(depth, label + "int -" + std::to_string(FHelper.ReadVarInt())); break;
      case 3: Line(depth, label + "int32 " + std::to_string(FHelper.Stream()->ReadI32())); break;
      case 4: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", FHelper.ReadByte());
        Line(depth, label + "char " + hex);
        break;
      }
      case 5: Line(depth, label + "float " + Extended(ReadBytes(FHelper, 10))); break;
      case 6: Line(depth, label + "text " + Quoted(FHelper.ReadString())); break;
      case 7: Line(depth, label + "set" + Names()); break;
      case 9: Line(depth, label + "list" + Names()); break;
      case 8:
        Line(depth, label + "object");
        Entries(depth + 1);
        break;
      case 10:
        Line(depth, label + "collection");
        // Items have no count; an empty class name ends the collection.
        for (std::string cls = FHelper.ReadString(); !cls.empty(); cls = FHelper.ReadString()) {
          Line(depth + 1, "item " + Quoted(cls));
          BlockByte();
          Entries(depth + 2);
        }
        break;
      // Without knowing the tag there is no way to tell how long its value is, so listing cannot
      // go on.
      default: throw std::runtime_error("unknown property tag " + std::to_string(tag));
      }
    }
  }

  TStreamHelper& FHelper;
  std::string FOut;
};

std::string List(const std::string& bytes)
{
  TMemoryStream stream;
  stream.WriteString(bytes);
  // Writing left the position at the end, and the lister reads from wherever the stream stands.
  stream.SetPosition(0);
  TStreamHelper helper(&stream);
  TLister lister(helper);
  lister.File();
  return lister.Listing();
}

// Lists the file and, for the decoder, writes it and its listing to the dump folder.
std::string ListAndDump(const std::string& name, const std::string& bytes)
{
  const std::string listing = List(bytes);
  // Reached only if the listing succeeded, but before the caller's expectations run, so the files
  // are there to compare even when one of those fails. The stream creates no folder; it must
  // exist.
  if (const char* folder = std::getenv("AMPWISE_DDP_DUMP_DIR")) {
    std::ofstream(std::string(folder) + "/" + name + ".ddp", std::ios::binary) << bytes;
    std::ofstream(std::string(folder) + "/" + name + ".lst", std::ios::binary) << listing;
  }
  return listing;
}

// Returns the complete file as bytes. The method is set before saving because blocks are encoded
// while the project is written: 2 compresses, 0 stores.
std::string Save(TDedaProjectManager& project, uint8_t method = 2)
{
  TMemoryStream stream;
  TStreamHelper helper(&stream);
  helper.SetCompressMethod(method);
  project.SaveToHelper(&helper);
  return std::string(stream.Bytes());
}

// A report of two pages with controls that use every kind of entry, a global page, a data object,
// parameters and categories.
void Populate(TDedaProjectManager& project)
{
  project.NewProject();
  TDedaReport* report = project.CurrentReport;
  report->Category = "Sales";
  report->Copies = 2;
  TDedaPage* page1 = report->FirstPage();
  TDedaPage* page2 = report->NewPage();
  page2->SetOrientation(poLandScape);
  auto* global = new TDedaPage(&project);
  global->SetName("Cover");
  global->SetParent(&project);
  auto* data = new TTestDataObject(&project);
  data->SetName("Data1");
  data->SetParent(&project);
  data->Source = "rows";
  auto* text = new TTestControl(page1);
  text->SetName("Text1");
  text->SetParent(page1);
  text->Caption = "tab\there, \"quoted\" \\ and \xE9";
  text->Count = -7;
  // One more than 0x0FFFFFFF, the Count given to the other control below. The two sit on either
  // side of the point where an integer changes from the variable-length form to the fixed int32
  // entry.
  text->Plain = 0x10000000;
  // Only the top bit is set, so the listing, which reads a signed int32, shows -2147483648.
  text->Mask = 0x80000000u;
  text->Letter = 'z';
  text->Kind = test::tkTwo;
  text->Options = 0x5;
  text->SetLeft(1.25);
  text->SetWidth(-0.1);
  text->Font.SetSize(14);
  text->Lines->Add("first");
  text->Lines->Add("second");
  text->Extra = "custom text";
  // The explicit length keeps the leading zero byte; built from the literal alone, the string
  // would be empty.
  text->Blob = std::string("\x00\x01\xFF", 3);
  auto* other = new TTestControl(page2);
  // Deliberately the same name as on the first page, so a reference from there has to be written
  // with its page, "Page2.Text1", while one within the page stays "Text1".
  other->SetName("Text1");
  other->SetParent(page2);
  other->Count = 0x0FFFFFFF;
  text->Buddy = other;
  text->Items.Add(other);
  text->Items.Add(text);
  auto* entry = new TTestItem;
  text->Entries.Add(entry);
  project.SetUnitsFactor(25.4);
  project.SetParam("Title", "He said \"yes\"");
  project.Categories()->Add("Monthly");
}

TEST(ProjectListing, FilesListTheSameAsTheDecoderReadsThem)
{
  {
    TDedaProjectManager project(nullptr);
    project.NewProject();
    const std::string listing = ListAndDump("new", Save(project));
    EXPECT_NE(listing.find("version 40005\nmodules 0\ncurrent \"Report1\"\nrecord \"TDedaProjectManager\""),
              std::string::npos) << listing;
    EXPECT_NE(listing.find("item 4 \"Report1\"\n  block method 2"), std::string::npos) << listing;
    EXPECT_NE(listing.find("    pages 1 \"Page1\"\n    loaded 1 \"Page1\""), std::string::npos) << listing;
  }
  {
    TDedaProjectManager project(nullptr);
    Populate(project);
    const std::string listing = ListAndDump("everything", Save(project));
    // The blank after "1.25" is part of the match: it separates the decimal from the hex, so a
    // value such as 1.2500001 would not pass.
    for (const char* expected : {"item 6 \"Data1\" class \"TTestDataObject\"", "item 3 \"Cover\"",
                                 "Params custom text", "Extra custom text \"custom text\"", "Blob custom 3 0001ff",
                                 "Plain int32 268435456", "Mask int32 -2147483648", "Count int -7",
                                 "Count int 268435455", "Letter char 0x7a", "Left float 1.25 ", "Font object",
                                 "Items list \"Page2.Text1\" \"Text1\"", "Entries collection", "Buddy ident \"Page2.Text1\"",
                                 "\\xe9", "Options set"})
      EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
    // The execution copy's form: stored blocks.
    const std::string stored = ListAndDump("stored", Save(project, 0));
    EXPECT_NE(stored.find("block method 0"), std::string::npos);
    EXPECT_EQ(stored.find("block method 2"), std::string::npos);
  }
  {
    // Enough distinct text to fill the compressor's dictionary several times over.
    TDedaProjectManager project(nullptr);
    project.NewProject();
    TDedaPage* page = project.CurrentReport->FirstPage();
    for (int i = 0; i < 400; ++i) {
      auto* text = new TTestControl(page);
      text->SetName("Text" + std::to_string(i + 1));
      text->SetParent(page);
      // 10007 is prime, so the first number differs for all 400 controls and jumps about: i = 1
      // gives 7919, i = 2 gives 15838 - 10007 = 5831.
      text->Caption = "caption " + std::to_string(i * 7919 % 10007) + " of " + std::to_string(i * i);
    }
    const std::string bytes = Save(project);
    const std::string listing = ListAndDump("large", bytes);
    EXPECT_NE(listing.find("record \"TTestControl\" \"Text400\""), std::string::npos);
    // Less than 100 bytes per control, names and properties included, which shows that the blocks
    // really are compressed.
    EXPECT_LT(bytes.size(), 40000u);
  }
  {
    // A module list ahead of the items, and a project without items.
    TMemoryStream stream;
    TStreamHelper helper(&stream);
    // The header is written by hand, as it must announce one module where the saved project
    // announces none.
    helper.WriteBuf("DDP\x1A", 4);
    helper.Stream()->WriteI32(40005);
    helper.WriteByte(0);
    helper.WriteVarInt(1);
    helper.WriteString("Shared");
    helper.BeginWriteBlock();
    helper.WriteString("module bytes");
    helper.EndWriteBlock();
    TDedaProjectManager project(nullptr);
    project.NewProject();
    project.Clear();
    // Drops the saved file's own header: 4 magic bytes, 4 of version, the zero byte and the
    // one-byte module count 0. What remains starts at the current report's name, just where the
    // module list above ends.
    const std::string rest = Save(project).substr(10);
    helper.WriteBuf(rest.data(), static_cast<int64_t>(rest.size()));
    const std::string listing = ListAndDump("modules", std::string(stream.Bytes()));
    EXPECT_NE(listing.find("modules 1\nmodule \"Shared\"\n  block method 2"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("item "), std::string::npos) << listing;
  }
}

}  // namespace
}  // namespace ampwise
