// Outline metrics read from a face's sfnt tables with FreeType, and the font file's bytes.
#include "platform/graphics/FontProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace ampwise {

namespace {

int Scaled(double units, double scale) { return static_cast<int>(std::floor(units * scale + 0.5)); }

// Whole degrees, halves away from zero, from a 16.16 fixed value.
int WholeDegrees(FT_Fixed angle)
{
  const double degrees = static_cast<double>(angle) / 65536.0;
  return static_cast<int>(degrees < 0 ? -std::floor(-degrees + 0.5) : std::floor(degrees + 0.5));
}

}  // namespace

TOutlineMetrics OutlineMetrics(const TSizedFont& font)
{
  const TFontFace& face = font.Face();
  TOutlineMetrics m;
  const double scale = font.Ppem() / face.UnitsPerEm();
  m.FontBoxTop = Scaled(face.UnitsPerEm(), scale);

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
    bool embeddable = handle->num_faces == 1;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(handle, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      std::memcpy(m.Panose, os2->panose, sizeof m.Panose);
      embeddable = embeddable && (os2->fsType & 0x0202) == 0;
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(handle, FT_SFNT_POST)))
      m.ItalicAngle = WholeDegrees(post->italicAngle);
    std::ifstream file(face.FileName(), std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    m.AllowsEmbedding = embeddable && size > 0 && size <= MaxFontFileSize;
    FT_Done_Face(handle);
  }
  FT_Done_FreeType(library);
  return m;
}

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

int SelectedCharset(const TFontFace& face, int charset)
{
  const std::vector<int>& charsets = face.Charsets();
  if (charsets.empty() || std::find(charsets.begin(), charsets.end(), charset) != charsets.end())
    return charset;
  return charsets.front();
}

}  // namespace ampwise
