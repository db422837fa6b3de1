// Outline metrics read from a face's sfnt tables with FreeType, and the font file's bytes.
#include "platform/graphics/FontProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace ampwise {

namespace {

// Converts font design units to pixels, halves upwards: 1550 units at 12 pixels per em of 2048
// units is 9.08, so 9.
int Scaled(double units, double scale) { return static_cast<int>(std::floor(units * scale + 0.5)); }

// Whole degrees, halves away from zero, from a 16.16 fixed value.
int WholeDegrees(FT_Fixed angle)
{
  // For example -819200 / 65536 is -12.5, which becomes -13.
  const double degrees = static_cast<double>(angle) / 65536.0;
  return static_cast<int>(degrees < 0 ? -std::floor(-degrees + 0.5) : std::floor(degrees + 0.5));
}

}  // namespace

// Opens the face's file afresh with FreeType on every call. If that fails, the result keeps its
// defaults except for FontBoxTop, which is one em in pixels.
TOutlineMetrics OutlineMetrics(const TSizedFont& font)
{
  const TFontFace& face = font.Face();
  TOutlineMetrics m;
  const double scale = font.Ppem() / face.UnitsPerEm();
  m.FontBoxTop = Scaled(face.UnitsPerEm(), scale);

  // Shared by all callers, so only one thread at a time opens and reads a face here.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0)
    return m;
  FT_Face handle = nullptr;
  if (FT_New_Face(library, face.FileName().c_str(), face.FaceIndex(), &handle) == 0) {
    m.FontBoxLeft = Scaled(handle->bbox.xMin, scale);
    m.FontBoxTop = Scaled(handle->bbox.yMax, scale);
    m.FontBoxRight = Scaled(handle->bbox.xMax, scale);
    m.FontBoxBottom = Scaled(handle->bbox.yMin, scale);
    // More than one face means a collection file, whose header SubsetTrueType does not accept.
    bool embeddable = handle->num_faces == 1;
    // FreeType marks a missing OS/2 table with version 0xFFFF. Panose then keeps its default and
    // the licence bits play no part.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(handle, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      std::memcpy(m.Panose, os2->panose, sizeof m.Panose);
      // In fsType, 0x0002 is restricted-licence embedding and 0x0200 allows bitmaps only; either
      // one rules out embedding the outlines.
      embeddable = embeddable && (os2->fsType & 0x0202) == 0;
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(handle, FT_SFNT_POST)))
      m.ItalicAngle = WholeDegrees(post->italicAngle);
    std::ifstream file(face.FileName(), std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so its position is the file size. A file that cannot be
    // opened counts as -1 and fails the size test below.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    m.AllowsEmbedding = embeddable && size > 0 && size <= MaxFontFileSize;
    FT_Done_Face(handle);
  }
  FT_Done_FreeType(library);
  return m;
}

// Returns the whole file, or an empty string when it cannot be read, is empty or exceeds
// MaxFontFileSize, the same limit that AllowsEmbedding applies.
std::string FontFileBytes(const TFontFace& face)
{
  std::ifstream file(face.FileName(), std::ios::binary | std::ios::ate);
  if (!file)
    return {};
  const std::streamoff size = file.tellg();
  if (size <= 0 || size > MaxFontFileSize)
    return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  file.seekg(0);
  if (!file.read(bytes.data(), size))
    return {};
  return bytes;
}

namespace {

// Reads exactly four characters, so short names carry a trailing space, as in "cvt ". The first
// character lands in the high byte, which makes numeric order the same as byte order of the names.
uint32_t Tag(const char* t)
{
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Big-endian reads within a view; a read past its end gives `ok` false and 0.
struct TSfntReader {
  // Only a view: the bytes must outlive the reader. Ok is never set back to true, so a caller can
  // make several reads and test it once.
  std::string_view Bytes;
  bool Ok = true;
  uint32_t U(size_t at, int size)
  {
    // Comparing by subtraction avoids the overflow that adding size to a large offset could cause.
    if (at > Bytes.size() || Bytes.size() - at < static_cast<size_t>(size)) {
      Ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
      v = v << 8 | static_cast<uint8_t>(Bytes[at + static_cast<size_t>(i)]);
    return v;
  }
};

// Writes big-endian over existing bytes: 0x1234 in size 2 becomes 12 34. The caller must make sure
// that at + size lies within the string.
void PutU(std::string& out, size_t at, uint32_t value, int size)
{
  for (int i = size - 1; i >= 0; --i, value >>= 8)
    out[at + static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
}

void AppendU(std::string& out, uint32_t value, int size)
{
  out.append(static_cast<size_t>(size), '\0');
  PutU(out, out.size() - static_cast<size_t>(size), value, size);
}

// Adds up big-endian 32-bit words modulo 2^32. Missing bytes of the last word count as zero, so a
// table sums the same with or without its padding.
uint32_t CheckSum(std::string_view data)
{
  uint32_t sum = 0;
  for (size_t at = 0; at < data.size(); at += 4) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i)
      word = word << 8 | (at + i < data.size() ? static_cast<uint8_t>(data[at + i]) : 0u);
    sum += word;
  }
  return sum;
}

}  // namespace

// Glyph numbers do not change: dropped glyphs just get an empty range in loca, so the copied cmap
// and hmtx tables still fit. An empty string means that the program could not be subset.
std::string SubsetTrueType(std::string_view program, const std::vector<uint32_t>& glyphs)
{
  TSfntReader r{program};
  const uint32_t version = r.U(0, 4);
  if (!r.Ok || (version != 0x00010000 && version != Tag("true")))
    return {};
  const uint32_t tableCount = r.U(4, 2);
  std::map<uint32_t, std::string_view> tables;
  for (uint32_t i = 0; i < tableCount; ++i) {
    const size_t record = 12 + 16 * size_t{i};
    const uint32_t tag = r.U(record, 4);
    const uint32_t offset = r.U(record + 8, 4);
    const uint32_t length = r.U(record + 12, 4);
    // The offset is tested first because the subtraction would wrap if it lay beyond the end.
    if (!r.Ok || offset > program.size() || program.size() - offset < length)
      return {};
    tables[tag] = program.substr(offset, length);
  }
  for (const char* needed : {"head", "hhea", "hmtx", "loca", "glyf", "maxp"})
    if (!tables.count(Tag(needed)))
      return {};
  TSfntReader head{tables[Tag("head")]}, maxp{tables[Tag("maxp")]}, loca{tables[Tag("loca")]};
  const std::string_view glyf = tables[Tag("glyf")];
  const bool longOffsets = head.U(50, 2) != 0;
  const uint32_t glyphCount = maxp.U(4, 2);
  if (!head.Ok || !maxp.Ok || glyphCount == 0)
    return {};
  // The outline bytes of glyph g, empty for one without an outline or beyond the table.
  auto outline = [&](uint32_t g) -> std::string_view {
    // Short loca entries hold half the byte offset, so a stored 150 means 300. The end of a glyph
    // is the start of the next one, which is why loca needs glyphCount + 1 entries.
    const uint32_t start = longOffsets ? loca.U(4 * size_t{g}, 4) : 2 * loca.U(2 * size_t{g}, 2);
    const uint32_t end = longOffsets ? loca.U(4 * size_t{g} + 4, 4) : 2 * loca.U(2 * size_t{g} + 2, 2);
    // A reversed or oversized range just yields no outline, but a read past the end of loca leaves
    // loca.Ok false and fails the whole subset later.
    if (!loca.Ok || end < start || end > glyf.size())
      return {};
    return glyf.substr(start, end - start);
  };

  std::vector<bool> keep(glyphCount, false);
  // Glyph 0, the missing-glyph shape, is kept even when it was not asked for.
  std::vector<uint32_t> pending = {0};
  for (uint32_t g : glyphs)
    if (g < glyphCount)
      pending.push_back(g);
  while (!pending.empty()) {
    const uint32_t g = pending.back();
    pending.pop_back();
    // Skipping glyphs already kept handles duplicates and ends the loop even if composites refer
    // to each other in a circle.
    if (keep[g])
      continue;
    keep[g] = true;
    TSfntReader data{outline(g)};
    // A negative contour count marks a composite. Simple glyphs, and outlines shorter than the
    // 10-byte glyph header, refer to no other glyphs.
    if (data.Bytes.size() < 10 || static_cast<int16_t>(data.U(0, 2)) >= 0)
      continue;
    // A composite glyph: flags, glyph index, arguments and transform of each part.
    for (size_t at = 10;;) {
      const uint32_t flags = data.U(at, 2);
      const uint32_t part = data.U(at + 2, 2);
      if (!data.Ok)
        break;
      if (part < glyphCount && !keep[part])
        pending.push_back(part);
      // Steps over flags and index (4 bytes), arguments (4 as words, else 2) and the optional
      // transform (2, 4 or 8). Flags 0x0021 advance 4 + 4 + 0 = 8, so the second part is read at
      // 18.
      at += 4 + ((flags & 0x0001) ? 4 : 2) + ((flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0);
      if (!(flags & 0x0020))
        break;
    }
  }

  std::string newGlyf, newLoca;
  for (uint32_t g = 0; g < glyphCount; ++g) {
    // Written for dropped glyphs too, so that their start equals the next start and the range is
    // empty.
    AppendU(newLoca, static_cast<uint32_t>(newGlyf.size()), 4);
    if (keep[g]) {
      newGlyf.append(outline(g));
      // Pads to a multiple of four: a length of 5 gets 3 zero bytes, a length of 8 none.
      newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
    }
  }
  AppendU(newLoca, static_cast<uint32_t>(newGlyf.size()), 4);
  if (!loca.Ok || newGlyf.size() > 0xFFFFFFF0u)
    return {};
  std::string newHead(tables[Tag("head")]);
  // The PutU calls below write up to byte 51 without checking.
  if (newHead.size() < 54)
    return {};
  PutU(newHead, 8, 0, 4);   // checkSumAdjustment, set below
  PutU(newHead, 50, 1, 2);  // long loca offsets

  // Ordered by tag, as the table directory must be. The entries are views, so newGlyf, newHead and
  // newLoca must not change from here on.
  std::map<uint32_t, std::string_view> out;
  for (const char* name : {"cmap", "cvt ", "fpgm", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "prep"})
    if (auto it = tables.find(Tag(name)); it != tables.end())
      out[Tag(name)] = it->second;
  out[Tag("glyf")] = newGlyf;
  out[Tag("head")] = newHead;
  out[Tag("loca")] = newLoca;

  std::string result;
  const uint32_t count = static_cast<uint32_t>(out.size());
  uint32_t power = 1, log = 0;
  // Finds the largest power of two within count for the directory's search fields. With 10 tables
  // power is 8 and log is 3, giving 128, 3 and 160 - 128 = 32.
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  AppendU(result, 0x00010000, 4);
  AppendU(result, count, 2);
  AppendU(result, power * 16, 2);
  AppendU(result, log, 2);
  AppendU(result, count * 16 - power * 16, 2);
  // Data starts right after the directory. These offsets hold only because the loop that appends
  // the tables uses the same order and the same padding to four bytes.
  size_t offset = 12 + 16 * size_t{count};
  for (const auto& [tag, data] : out) {
    AppendU(result, tag, 4);
    AppendU(result, CheckSum(data), 4);
    AppendU(result, static_cast<uint32_t>(offset), 4);
    AppendU(result, static_cast<uint32_t>(data.size()), 4);
    offset += (data.size() + 3) / 4 * 4;
  }
  size_t headAt = 0;
  for (const auto& [tag, data] : out) {
    if (tag == Tag("head"))
      headAt = result.size();
    result.append(data);
    result.append((4 - data.size() % 4) % 4, '\0');
  }
  // The sum is taken over the finished file while this field is still zero, so it must come last.
  // Once the field is filled in, the whole file sums to 0xB1B0AFBA.
  PutU(result, headAt + 8, 0xB1B0AFBAu - CheckSum(result), 4);
  return result;
}

// Keeps the requested charset if the face lists it or lists none at all, else takes the first
// listed: 161 against {0, 204} gives 0.
int SelectedCharset(const TFontFace& face, int charset)
{
  const std::vector<int>& charsets = face.Charsets();
  if (charsets.empty() || std::find(charsets.begin(), charsets.end(), charset) != charsets.end())
    return charset;
  return charsets.front();
}

}  // namespace ampwise
