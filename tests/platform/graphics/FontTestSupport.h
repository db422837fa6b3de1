// Test support for font metrics: the checksum pin of the face table's files and a small independent
// reader of the sfnt tables (hmtx, OS/2, cmap format 4) that expected values are computed from.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "platform/graphics/FontService.h"

namespace ampwise::test {

inline std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string TableFontPath(const TFaceTableEntry& entry, int style)
{
  std::string dir = std::string(entry.Family).starts_with("DejaVu") ? "/usr/share/fonts/truetype/dejavu/"
                                                                     : "/usr/share/fonts/truetype/liberation2/";
  return dir + entry.Styles[style].File;
}

// Empty when every file of the face table is installed with the recorded SHA-256; otherwise a
// message naming the first file that differs and both sums.
inline std::string FontPinProblem()
{
  for (const TFaceTableEntry& entry : FaceTable()) {
    for (int style = 0; style < 4; ++style) {
      if (!entry.Styles[style].File)
        continue;
      std::string path = TableFontPath(entry, style);
      std::string bytes = ReadFile(path);
      std::string sum = bytes.empty() ? std::string("(missing)")
                                      : QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                                 QCryptographicHash::Sha256)
                                          .toHex()
                                          .toStdString();
      if (sum != entry.Styles[style].Sha256)
        return path + ": installed SHA-256 " + sum + ", expected " + entry.Styles[style].Sha256;
    }
  }
  return {};
}

// Skips the test (fails it when CI is set) unless the pinned font files are installed.
#define AMPWISE_REQUIRE_PINNED_FONTS()                                               \
  do {                                                                               \
    std::string problem_ = ::ampwise::test::FontPinProblem();                        \
    if (!problem_.empty()) {                                                         \
      if (std::getenv("CI"))                                                         \
        FAIL() << "font files differ from the pinned versions: " << problem_;        \
      GTEST_SKIP() << "font files differ from the pinned versions: " << problem_;    \
    }                                                                                \
  } while (0)

// An independent reader of the few sfnt tables the metric rules use.
class SfntReader {
public:
  explicit SfntReader(std::string bytes) : FBytes(std::move(bytes)) {}

  bool Valid() const { return Table("head") != 0 && Table("hmtx") != 0; }
  int UnitsPerEm() const { return U16(Table("head") + 18); }
  int WinAscent() const { return U16(Table("OS/2") + 74); }
  int WinDescent() const { return U16(Table("OS/2") + 76); }
  uint32_t CodePageRange1() const { return U32(Table("OS/2") + 78); }
  int LineGap() const { return static_cast<int16_t>(U16(Table("hhea") + 8)); }

  int Advance(uint32_t glyph) const
  {
    int metrics = U16(Table("hhea") + 34);
    size_t hmtx = Table("hmtx");
    uint32_t index = glyph < static_cast<uint32_t>(metrics) ? glyph : static_cast<uint32_t>(metrics - 1);
    return U16(hmtx + 4 * index);
  }

  // The glyph of a code point through the cmap subtable (3, encoding), format 4; 0 when unmapped.
  uint32_t Glyph(uint32_t code, int encoding = 1) const
  {
    size_t cmap = Table("cmap");
    int count = U16(cmap + 2);
    for (int i = 0; i < count; ++i) {
      size_t record = cmap + 4 + 8 * static_cast<size_t>(i);
      if (U16(record) != 3 || U16(record + 2) != static_cast<uint32_t>(encoding))
        continue;
      size_t sub = cmap + U32(record + 4);
      if (U16(sub) != 4)
        continue;
      int segments = U16(sub + 6) / 2;
      size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
             ranges = deltas + 2 * segments;
      for (int s = 0; s < segments; ++s) {
        uint32_t end = U16(ends + 2 * s), start = U16(starts + 2 * s);
        if (code < start || code > end)
          continue;
        uint32_t delta = U16(deltas + 2 * s), rangeOffset = U16(ranges + 2 * s);
        if (rangeOffset == 0)
          return (code + delta) & 0xFFFF;
        size_t at = ranges + 2 * s + rangeOffset + 2 * (code - start);
        uint32_t glyph = U16(at);
        return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
      }
    }
    return 0;
  }

  // round half up of units x ppem / unitsPerEm, the service's rule, computed exactly.
  int Scaled(int units, int ppem) const
  {
    int64_t twice = 2LL * units * ppem + UnitsPerEm();
    return static_cast<int>(twice / (2LL * UnitsPerEm()));
  }

private:
  size_t Table(const char* tag) const
  {
    int count = U16(4);
    for (int i = 0; i < count; ++i) {
      size_t entry = 12 + 16 * static_cast<size_t>(i);
      if (FBytes.compare(entry, 4, tag) == 0)
        return U32(entry + 8);
    }
    return 0;
  }
  uint32_t U16(size_t at) const
  {
    return (static_cast<uint8_t>(FBytes.at(at)) << 8) | static_cast<uint8_t>(FBytes.at(at + 1));
  }
  uint32_t U32(size_t at) const { return (U16(at) << 16) | U16(at + 2); }

  std::string FBytes;
};

// A minimal OpenType font with CFF outlines (no `glyf` table): glyph 0 .notdef (advance 500),
// glyph 1 for "A" (600) and glyph 2 for " " (250), unitsPerEm 1000, OS/2 code page bit 0 only. Each
// glyph is an empty charstring carrying its width, so FreeType agrees with hmtx however it reads them.
inline std::string MakeCffFont(const std::string& family)
{
  auto u16 = [](std::string& out, uint32_t v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  auto u32 = [&](std::string& out, uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  const uint32_t advances[3] = {500, 600, 250};

  // CFF: header, Name INDEX, Top DICT INDEX, String and Global Subr INDEXes (empty), CharStrings
  // INDEX, Private DICT. The Top DICT uses 5-byte integers, so its size does not depend on the offsets.
  auto index1 = [&](const std::vector<std::string>& items) {
    std::string out;
    u16(out, static_cast<uint32_t>(items.size()));
    out += '\x01';  // offSize
    uint32_t offset = 1;
    out += static_cast<char>(offset);
    for (const std::string& item : items) {
      offset += static_cast<uint32_t>(item.size());
      out += static_cast<char>(offset);
    }
    for (const std::string& item : items)
      out += item;
    return out;
  };
  auto int5 = [&](uint32_t v) {
    std::string out(1, '\x1D');
    u32(out, v);
    return out;
  };
  auto widthOnly = [](uint32_t width) {  // "width endchar", width in 108..1131
    uint32_t v = width - 108;
    return std::string{static_cast<char>(247 + v / 256), static_cast<char>(v % 256), '\x0E'};
  };
  const std::string header("\x01\x00\x04\x01", 4);
  const std::string names = index1({"AmpwiseCffTest"});
  const std::string strings("\x00\x00", 2), globalSubrs("\x00\x00", 2);
  const std::string charStrings = index1({widthOnly(advances[0]), widthOnly(advances[1]), widthOnly(advances[2])});
  const std::string privateDict("\x8B\x14", 2);  // defaultWidthX 0
  const size_t topDictSize = 5 + 1 + 5 + 5 + 1;
  const size_t topIndexSize = 2 + 1 + 2 + topDictSize;
  const size_t charStringsAt = header.size() + names.size() + topIndexSize + strings.size() + globalSubrs.size();
  const size_t privateAt = charStringsAt + charStrings.size();
  std::string topDict = int5(static_cast<uint32_t>(charStringsAt)) + '\x11' +
                        int5(static_cast<uint32_t>(privateDict.size())) + int5(static_cast<uint32_t>(privateAt)) + '\x12';
  std::string cff = header + names + index1({topDict}) + strings + globalSubrs + charStrings + privateDict;

  std::string head;
  u32(head, 0x00010000);
  u32(head, 0x00010000);
  u32(head, 0);  // checksum adjustment (not checked)
  u32(head, 0x5F0F3CF5);
  u16(head, 0x000B);
  u16(head, 1000);
  head.append(16, '\0');  // created, modified
  for (uint32_t v : {0u, 0xFF38u, 600u, 700u})  // xMin, yMin (-200), xMax, yMax
    u16(head, v);
  for (uint32_t v : {0u, 8u, 2u, 0u, 0u})  // macStyle, lowestRecPPEM, direction hint, loca format, glyph data format
    u16(head, v);

  std::string hhea;
  u32(hhea, 0x00010000);
  for (uint32_t v : {800u, 0xFF38u, 90u, 600u, 0u, 0u, 600u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 3u})
    u16(hhea, v);  // ascender, descender, lineGap, advanceWidthMax, ..., numberOfHMetrics

  std::string maxp;
  u32(maxp, 0x00005000);
  u16(maxp, 3);

  std::string hmtx;
  for (uint32_t a : advances) {
    u16(hmtx, a);
    u16(hmtx, 0);
  }

  std::string cmap;  // (3,1) format 4: " " -> 2, "A" -> 1
  u16(cmap, 0);
  u16(cmap, 1);
  u16(cmap, 3);
  u16(cmap, 1);
  u32(cmap, 12);
  const uint32_t segments[3][3] = {{0x20, 0x20, 2}, {0x41, 0x41, 1}, {0xFFFF, 0xFFFF, 0}};
  std::string body;
  for (const auto& seg : segments)
    u16(body, seg[1]);
  u16(body, 0);
  for (const auto& seg : segments)
    u16(body, seg[0]);
  for (const auto& seg : segments)
    u16(body, seg[2] ? (seg[2] - seg[0]) & 0xFFFF : 1);
  for (int i = 0; i < 3; ++i)
    u16(body, 0);
  for (uint32_t v : {4u, 14u + static_cast<uint32_t>(body.size()), 0u, 6u, 4u, 1u, 2u})
    u16(cmap, v);
  cmap += body;

  std::string os2;
  for (uint32_t v : {1u, 500u, 400u, 5u, 0u})  // version, xAvgCharWidth, weight, width, fsType
    u16(os2, v);
  for (int i = 0; i < 10; ++i)
    u16(os2, 100);  // sub- and superscript, strike-out
  u16(os2, 0);  // family class
  os2.append(10, '\0');  // panose
  os2.append(16, '\0');  // unicode ranges
  os2 += "AMPW";
  for (uint32_t v : {0x40u, 0x20u, 0x41u, 800u, 0xFF38u, 90u, 800u, 200u})
    u16(os2, v);  // selection, first and last char, typo metrics, win ascent and descent
  u32(os2, 1);  // code page range 1: Latin 1 only
  u32(os2, 0);

  std::string post;
  u32(post, 0x00030000);
  u32(post, 0);
  u16(post, 0xFF9C);
  u16(post, 50);
  post.append(20, '\0');

  std::string name;
  std::string utf16;
  for (char c : family) {
    utf16 += '\0';
    utf16 += c;
  }
  u16(name, 0);
  u16(name, 2);
  u16(name, 6 + 2 * 12);
  for (uint32_t id : {1u, 2u}) {
    const size_t length = id == 1 ? utf16.size() : 14;
    for (uint32_t v : {3u, 1u, 0x409u, id, static_cast<uint32_t>(length), id == 1 ? 0u : static_cast<uint32_t>(utf16.size())})
      u16(name, v);
  }
  name += utf16;
  name += std::string("\0R\0e\0g\0u\0l\0a\0r", 14);

  const std::pair<const char*, const std::string*> tables[] = {
    {"CFF ", &cff}, {"OS/2", &os2}, {"cmap", &cmap}, {"head", &head}, {"hhea", &hhea},
    {"hmtx", &hmtx}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  const uint32_t count = 9;
  std::string font;
  font += "OTTO";
  for (uint32_t v : {count, 128u, 3u, count * 16 - 128})
    u16(font, v);
  uint32_t offset = 12 + 16 * count;
  std::string data;
  for (const auto& [tag, table] : tables) {
    font += tag;
    u32(font, 0);  // checksums are not checked by the readers
    u32(font, offset + static_cast<uint32_t>(data.size()));
    u32(font, static_cast<uint32_t>(table->size()));
    data += *table;
    data.append((4 - table->size() % 4) % 4, '\0');
  }
  return font + data;
}

}  // namespace ampwise::test
