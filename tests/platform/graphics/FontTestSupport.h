// Test support for font metrics: the checksum pin of the face table's files and a small independent
// reader of the sfnt tables (hmtx, OS/2, cmap format 4) that expected values are computed from.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace ampwise::test
