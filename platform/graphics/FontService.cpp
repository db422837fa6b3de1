// The font service on FreeType and fontconfig.
#include "platform/graphics/FontService.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>


#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "platform/core/CodePage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Locale.h"

namespace ampwise {

namespace {

// GDI's limit on a face name: LOGFONT holds 31 bytes and the terminator.
constexpr size_t FaceNameLength = 31;
// The em in pixels that FontForHeight uses when a request gives height 0.
constexpr double DefaultFontEm = 12;
// Upper bound that ClampEm puts on both ems, so that metrics multiplied by the scale stay far
// inside the range RoundHalfUp can cast to int.
constexpr double MaxFontEm = 100000;

const char* const LiberationDir = "/usr/share/fonts/truetype/liberation2/";
const char* const DejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// Rounds half up, as the metric rules ask; the caller keeps the value in range.
int RoundHalfUp(double value)
{
  // floor(x + 0.5) sends halves upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
  // std::lround would give -3 for the latter and shift negative left bearings by a pixel.
  return static_cast<int>(std::floor(value + 0.5));
}

// The key under which face names are compared and cached: the first 31 bytes, with only ASCII
// letters lowered, so that the result does not depend on the locale. Bytes above 0x7F pass
// unchanged, and two names that differ only after byte 31 share one key.
std::string FaceKey(std::string_view name)
{
  std::string key(name.substr(0, std::min(name.size(), FaceNameLength)));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Decodes the first code point of UTF-8 text; -1 when the text is not exactly one code point.
long SingleCodePoint(std::string_view utf8)
{
  if (utf8.empty())
    return -1;
  auto b = static_cast<unsigned char>(utf8[0]);
  // The high bits of the first byte give the sequence length, and 0 marks a byte that cannot start
  // one. The size test that follows rejects text holding a second character, which is how callers
  // notice bytes that do not decode to a single code point.
  size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || utf8.size() != length)
    return -1;
  // Keeps the payload bits of the first byte, then each continuation byte adds six more. E2 97 8F:
  // 0xE2 & 0x0F = 2, then 2 << 6 | 0x17 = 0x97, then 0x97 << 6 | 0x0F = 0x25CF. Continuation bytes
  // are masked but not checked, so the input has to be well-formed UTF-8.
  long code = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return code;
}

// One font file entry of a family as fontconfig or AddFontFile describes it. The defaults stand
// for properties that the source does not report; FromFamily ranks entries by them without opening
// the files.
struct FamilyFont {
  std::string File;
  int Index = 0;
  int Weight = FC_WEIGHT_REGULAR;
  int Slant = FC_SLANT_ROMAN;
  int Width = FC_WIDTH_NORMAL;
};

// Identity of a sized font in Impl::Sized. Comparing the raw face pointer is sound because
// Impl::Faces holds each loaded face for as long as the service lives, so an address is not reused
// for another face.
struct SizedKey {
  const TFontFace* Face;
  int CodePage;
  double Ppem;
  double PpemX;
  bool SimulatedBold;
  bool SimulatedItalic;
  bool operator<(const SizedKey& o) const
  {
    return std::tie(Face, CodePage, Ppem, PpemX, SimulatedBold, SimulatedItalic) <
           std::tie(o.Face, o.CodePage, o.Ppem, o.PpemX, o.SimulatedBold, o.SimulatedItalic);
  }
};

// A face together with the parts of the requested style that its file does not supply and that
// must be imitated. A null Face means that the step found nothing and the next fallback should be
// tried.
struct ResolvedFace {
  std::shared_ptr<const TFontFace> Face;
  bool SimulatedBold = false;
  bool SimulatedItalic = false;
};

// Fast-path key of Font(): the request as asked, before resolution.
struct RequestKey {
  std::string Name;
  uint8_t Flags;
  int CodePage;
  double Ppem;
  double PpemX;
  bool operator==(const RequestKey&) const = default;
};

struct RequestKeyHash {
  size_t operator()(const RequestKey& k) const
  {
    size_t h = std::hash<std::string>()(k.Name);
    h = h * 31 + k.Flags;
    h = h * 31 + static_cast<size_t>(k.CodePage);
    h = h * 31 + std::hash<double>()(k.Ppem);
    h = h * 31 + std::hash<double>()(k.PpemX);
    return h;
  }
};

}  // namespace

// Combines the Windows pitch value (1 fixed, 2 variable) in the low bits with the family in the
// high nibble. Fixed pitch wins over the family class and gives 0x31. Otherwise the high byte of
// the OS/2 family class decides: class 0x0805 has high byte 8, so the result is 0x20 | 2 = 0x22.
uint8_t TFontFace::PitchAndFamily() const
{
  const int pitch = FFixedPitch ? 1 : 2;
  if (FFixedPitch)
    return static_cast<uint8_t>(0x30 | pitch);
  int family = 0;
  switch (FFamilyClass >> 8) {
    case 1: case 2: case 3: case 4: case 5: case 7:
      family = 0x10;
      break;
    case 8:
      family = 0x20;
      break;
    case 10:
      family = 0x40;
      break;
    case 9: case 12:
      family = 0x50;
      break;
    default:
      family = FSymbol ? 0x50 : 0;
      break;
  }
  return static_cast<uint8_t>(family | pitch);
}

// Gives the code page in which text of a charset is read. DEFAULT_CHARSET follows the active code
// page, but only when the conversion routines support it; that case and any charset not listed end
// at 1252.
int CodePageOfCharset(int charset)
{
  switch (charset) {
  case ANSI_CHARSET: return 1252;
  case DEFAULT_CHARSET: {
    int acp = GetACP();
    return IsSupportedCodePage(acp) ? acp : 1252;
  }
  case SYMBOL_CHARSET: return SymbolCodePage;
  case SHIFTJIS_CHARSET: return 932;
  case HANGEUL_CHARSET: return 949;
  case GB2312_CHARSET: return 936;
  case CHINESEBIG5_CHARSET: return 950;
  case GREEK_CHARSET: return 1253;
  case TURKISH_CHARSET: return 1254;
  case VIETNAMESE_CHARSET: return 1258;
  case HEBREW_CHARSET: return 1255;
  case ARABIC_CHARSET: return 1256;
  case BALTIC_CHARSET: return 1257;
  case RUSSIAN_CHARSET: return 1251;
  case THAI_CHARSET: return 874;
  case EASTEUROPE_CHARSET: return 1250;
  default: return 1252;
  }
}

// "WingDings": the marks the rich-text painter draws (108 a bullet, 195 the line-break arrow) and
// the list bullets that other programs write as characters no code page holds (161 the white
// bullet of second list levels, 167 a small square); every other byte shows a box.
constexpr char32_t WingDingsBox = 0x25A1;
static char32_t WingDingsByteMap(unsigned char byte)
{
  switch (byte) {
  case 108: return 0x25CF;
  case 161: return 0x25E6;
  case 167: return 0x25AA;
  case 195: return 0x21B5;
  default: return WingDingsBox;
  }
}

// "Symbol" and "ZapfDingbats": the installed faces map the codes of their own encodings at the
// Latin-1 code points, so a byte is that code point.
static char32_t Latin1ByteMap(unsigned char byte) { return byte; }

// The order of the rows matters: Font() encodes a row's index in a pseudo code page and CharMap()
// turns it back into the row. Within a row the style index has bit 0 for bold and bit 1 for
// italic, and a null file means that the style has no file of its own. The table is static, so
// pointers to its rows stay valid.
const std::vector<TFaceTableEntry>& FaceTable()
{
  // Metric-compatible stand-ins from fonts-liberation2 2.1.5 and fonts-dejavu-core 2.37. Tests that
  // assert metrics compare these sums with the installed files first.
  static const std::vector<TFaceTableEntry> table = {
    {"Arial", "Liberation Sans",
     {{"LiberationSans-Regular.ttf", "8d91388f1d3604b3b8ae0e3ee2d140e50cd6122f9214514f4aca772540a4076d"},
      {"LiberationSans-Bold.ttf", "ba0e0dc3f7aca5b0afbc31e800531ee43be3aa79ae35b2ef1f6470a9547765c4"},
      {"LiberationSans-Italic.ttf", "01f559e5c501d3d5777647c6a92b3ff37a4523bcf4f3b6e97ae052af567618b1"},
      {"LiberationSans-BoldItalic.ttf", "15c1068175252e4adee6d3721bf74064ffe437f679d9dbaeacd03fa7711a041b"}}},
    {"Courier New", "Liberation Mono",
     {{"LiberationMono-Regular.ttf", "6b3809450cf6253b36d157198dc15004a5fbade9abad5543c377feb7bb29139c"},
      {"LiberationMono-Bold.ttf", "29534b0aad22fa386843365da6f04102df8d6a076e06a2a5ce270f83dd1bf351"},
      {"LiberationMono-Italic.ttf", "b35c3fc2f2d607782bcac01367f419a4a36d0fc48b2115ce6d17498343c3086e"},
      {"LiberationMono-BoldItalic.ttf", "f9f61b3d7f06f2f3f79faa961d77395cf35ade72cdec8521d7e60397194774da"}}},
    {"MS Sans Serif", "DejaVu Sans",
     {{"DejaVuSans.ttf", "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322"},
      {"DejaVuSans-Bold.ttf", "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96"},
      {nullptr, nullptr},
      {nullptr, nullptr}}},
    {"Times New Roman", "Liberation Serif",
     {{"LiberationSerif-Regular.ttf", "29d12439831b7f59194efec85872f24f54eff05738933f9a860220d2abff88ba"},
      {"LiberationSerif-Bold.ttf", "446a4421f297698427170fd7db20e59169a4188baaaf940e9bea58af6341a723"},
      {"LiberationSerif-Italic.ttf", "c1830c433ab41379f1139fac388989d37c9f08c81e1bd643efdcc7946db30753"},
      {"LiberationSerif-BoldItalic.ttf", "36dd6965be8915f6d7efb259757f1f7546a7c6f72c53a20bbe4ae7092f2cd558"}}},
    {"WingDings", "DejaVu Sans",
     {{"DejaVuSans.ttf", "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322"},
      {"DejaVuSans-Bold.ttf", "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96"},
      {nullptr, nullptr},
      {nullptr, nullptr}},
     WingDingsByteMap},
    // Symbol faces of fonts-urw-base35, found through fontconfig.
    {"Symbol", "Standard Symbols PS", {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}},
     Latin1ByteMap},
    {"ZapfDingbats", "D050000L", {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}},
     Latin1ByteMap},
  };
  return table;
}

// Gives the character that a byte shows in a face with marks of its own, or 0 when the face is
// another one or the byte would only show the box. For "WingDings", 108 gives 0x25CF and 65 gives
// 0.
char32_t FaceByteCharacter(std::string_view face, unsigned char byte)
{
  for (const TFaceTableEntry& entry : FaceTable()) {
    if (entry.ByteMap != WingDingsByteMap || !SameText(AnsiString(face), AnsiString(entry.Name)))
      continue;
    const char32_t c = entry.ByteMap(byte);
    return c == WingDingsBox ? 0 : c;
  }
  return 0;
}

// The reverse of FaceByteCharacter: 0x25CF gives "WingDings" and 108. The box is refused because
// many bytes map to it and none stands for it. The scan starts at 32 so that no control code is
// handed out, and on false both outputs keep their old values.
bool FindFaceByte(char32_t character, AnsiString& face, unsigned char& byte)
{
  // The symbol faces map bytes to themselves: only the faces with marks of their own take part.
  for (const TFaceTableEntry& entry : FaceTable()) {
    if (entry.ByteMap != WingDingsByteMap || character == WingDingsBox)
      continue;
    for (int b = 32; b < 256; ++b) {
      if (entry.ByteMap(static_cast<unsigned char>(b)) == character) {
        face = entry.Name;
        byte = static_cast<unsigned char>(b);
        return true;
      }
    }
  }
  return false;
}

// The fontconfig language of a Far East charset; null for the others.
static const char* CharsetLanguage(int charset)
{
  switch (charset) {
  case SHIFTJIS_CHARSET: return "ja";
  case HANGEUL_CHARSET:
  case 130: return "ko";  // Johab
  case GB2312_CHARSET: return "zh-cn";
  case CHINESEBIG5_CHARSET: return "zh-tw";
  default: return nullptr;
  }
}

// The directory of a face-table file.
static std::string TableFilePath(const TFaceTableEntry& entry, const char* file)
{
  std::string_view family(entry.Family);
  // The family prefix picks the directory, so a row that names files must have its files in one of
  // these two places. A row of any family not starting with "DejaVu" is looked up in the
  // Liberation directory.
  return std::string(family.starts_with("DejaVu") ? DejaVuDir : LiberationDir) + file;
}

// The service's state and its resolution steps. The methods here do not lock: the public
// TFontService methods take Mutex first. The mutex is not recursive, so a public method must not
// call another one while it holds the lock.
struct TFontService::Impl {
  std::mutex Mutex;
  FT_Library Library = nullptr;

  // Loaded faces by file path and index. Entries are not removed, which keeps the pointers in
  // SizedKey valid and makes one file yield one TFontFace however many names lead to it.
  std::map<std::pair<std::string, int>, std::shared_ptr<const TFontFace>> Faces;
  // The open FreeType handles that belong to the entries of Faces. They stay open because
  // character maps and glyph outlines are read from them later.
  std::map<uint64_t, FT_Face> Handles;  // by face serial
  std::map<std::pair<uint64_t, int>, std::shared_ptr<const TFontCharMap>> CharMaps;
  uint64_t LastSerial = 0;
  std::map<SizedKey, std::shared_ptr<const TSizedFont>> Sized;
  // Results of Font() by the request as asked, so that a repeated request skips resolution. Like
  // Resolved, this depends on which fonts are known and has to be emptied when a font is added;
  // Faces, CharMaps and Sized depend only on the face and may stay.
  std::unordered_map<RequestKey, std::shared_ptr<const TSizedFont>, RequestKeyHash> Requests;
  std::map<std::tuple<std::string, bool, bool, int>, ResolvedFace> Resolved;

  // Set before the fontconfig scan starts, so a scan that fails is not repeated and the service
  // goes on with the table files and added fonts.
  bool FamiliesLoaded = false;
  std::map<std::string, std::vector<FamilyFont>> Families;  // by FaceKey
  std::vector<std::string> FamilyNames;  // UTF-8, as the fonts spell them

  ~Impl()
  {
    // Faces are closed before the library. FT_Done_FreeType destroys the faces that are still
    // open, so the reverse order would free them twice.
    for (auto& [face, handle] : Handles)
      FT_Done_Face(handle);
    if (Library)
      FT_Done_FreeType(Library);
  }

  // Registers a font under one of its family names. The first font of a key also records the
  // spelling, so FamilyNames holds one entry per key of Families. The same file and index is not
  // listed twice, which happens when two names of a font lead to the same key.
  void AddFamily(const std::string& family, const FamilyFont& font)
  {
    auto& list = Families[FaceKey(family)];
    if (list.empty())
      FamilyNames.push_back(family);
    for (const FamilyFont& f : list) {
      if (f.File == font.File && f.Index == font.Index)
        return;
    }
    list.push_back(font);
  }

  void LoadFamilies()
  {
    if (FamiliesLoaded)
      return;
    FamiliesLoaded = true;
    if (!FcInit())
      return;
    FcPattern* pattern = FcPatternCreate();
    // The argument list ends with a null pointer. The cast is needed because a bare NULL may be
    // passed as an int through variadic arguments.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                            FC_FONTFORMAT, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* format = nullptr;
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
            FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
          continue;
        // Only TrueType and CFF outlines are taken. Bitmap and Type 1 files would lack the sfnt
        // tables from which LoadFace reads its metrics.
        std::string_view fmt(reinterpret_cast<const char*>(format));
        if (fmt != "TrueType" && fmt != "CFF")
          continue;
        FamilyFont font;
        font.File = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(p, FC_INDEX, 0, &font.Index);
        if (font.Index < 0 || (font.Index >> 16) != 0)
          continue;  // named instances of variable fonts
        // A property that fontconfig does not give as an integer leaves the default of FamilyFont
        // in place, so the return values need no check.
        FcPatternGetInteger(p, FC_WEIGHT, 0, &font.Weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &font.Slant);
        FcPatternGetInteger(p, FC_WIDTH, 0, &font.Width);
        FcChar8* family = nullptr;
        // A font can carry several family names, for example one per language, and is registered
        // under each of them. The names are copied into strings here, because the pointers belong
        // to the set that is destroyed below.
        for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n)
          AddFamily(reinterpret_cast<const char*>(family), font);
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }

  // Starts FreeType at the first need. On failure the pointer is put back to null, so a later call
  // tries again and the destructor does not release a half-made library.
  FT_Library EnsureLibrary()
  {
    if (!Library && FT_Init_FreeType(&Library) != 0) {
      Library = nullptr;
      throw EInvalidOperation("The font library could not be initialised");
    }
    return Library;
  }

  // Opens a face and reads its tables; nullptr when the file is missing or not an outline font.
  std::shared_ptr<const TFontFace> LoadFace(const std::string& file, int index)
  {
    // Only successes are cached: a file that failed to open is tried again on the next request.
    auto key = std::make_pair(file, index);
    if (auto it = Faces.find(key); it != Faces.end())
      return it->second;
    FT_Face handle = nullptr;
    if (FT_New_Face(EnsureLibrary(), file.c_str(), index, &handle) != 0)
      return nullptr;
    // Later code relies on these tests: units_per_EM is a divisor in every scaling step, and the
    // advance array needs at least one glyph.
    if (!FT_IS_SCALABLE(handle) || handle->units_per_EM == 0 || handle->num_glyphs <= 0) {
      FT_Done_Face(handle);
      return nullptr;
    }
    auto face = std::shared_ptr<TFontFace>(new TFontFace());
    face->FSerial = ++LastSerial;
    face->FFileName = file;
    face->FFaceIndex = index;
    face->FFamilyName = handle->family_name ? handle->family_name : "";
    face->FUnitsPerEm = handle->units_per_EM;
    face->FItalic = (handle->style_flags & FT_STYLE_FLAG_ITALIC) != 0;

    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(handle, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(handle, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(handle, FT_SFNT_POST));
    if (hhea) {
      face->FLineGap = std::max<int>(0, hhea->Line_Gap);
      face->FMaxAdvance = hhea->advance_Width_Max;
    }
    // FreeType marks an absent OS/2 table with version 0xFFFF. The general ascender and descender
    // then stand in; the descender is negative below the baseline while FWinDescent is a positive
    // distance, hence the sign change.
    if (os2 && os2->version != 0xFFFF) {
      face->FWinAscent = os2->usWinAscent;
      face->FWinDescent = os2->usWinDescent;
      face->FAvgCharWidth = std::max<int>(0, os2->xAvgCharWidth);
      face->FWeight = os2->usWeightClass;
      face->FStrikeoutPosition = os2->yStrikeoutPosition;
      face->FStrikeoutSize = os2->yStrikeoutSize;
      face->FFamilyClass = os2->sFamilyClass;
    } else {
      face->FWinAscent = std::max<int>(0, handle->ascender);
      face->FWinDescent = std::max<int>(0, -handle->descender);
      face->FWeight = (handle->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    // A missing or zero strikeout size gets a twentieth of the em, at a third of the ascent. With
    // 2048 units and an ascent of 1854 that is a thickness of 102 at height 618.
    if (face->FStrikeoutSize <= 0) {
      face->FStrikeoutSize = std::max(1, face->FUnitsPerEm / 20);
      face->FStrikeoutPosition = face->FWinAscent / 3;
    }
    if (post) {
      face->FFixedPitch = post->isFixedPitch != 0;
      face->FUnderlinePosition = post->underlinePosition;
      face->FUnderlineThickness = post->underlineThickness;
    }
    // The same substitute for the underline: 2048 units give a thickness of 102 at -204, below the
    // baseline. Size and position are replaced together so that they fit each other.
    if (face->FUnderlineThickness <= 0) {
      face->FUnderlineThickness = std::max(1, face->FUnitsPerEm / 20);
      face->FUnderlinePosition = -face->FUnitsPerEm / 10;
    }
    FT_ULong length = 0;
    // With a null buffer the call only reports the table's length, so success means that a glyf
    // table exists. This flag later decides whether glyph extents and ABC widths are computed, and
    // CFF fonts have no such table.
    face->FTrueType = FT_Load_Sfnt_Table(handle, TTAG_glyf, 0, nullptr, &length) == 0;
    // Platform 3 with encoding 0 is the Microsoft symbol character map. Such a face reports
    // SYMBOL_CHARSET alone, whatever its code page bits say.
    for (int i = 0; i < handle->num_charmaps; ++i) {
      if (handle->charmaps[i]->platform_id == 3 && handle->charmaps[i]->encoding_id == 0)
        face->FSymbol = true;
    }
    if (face->FSymbol) {
      face->FCharsets = {SYMBOL_CHARSET};
    } else {
      // Windows charsets in the order of the OS/2 code page bits, 0 to 8 and 16 to 20. A range of
      // 0x20005 has bits 0, 2 and 17 set and gives the charsets 0, 204 and 128.
      static const int lowBits[9] = {0, 238, 204, 161, 162, 177, 178, 186, 163};
      static const int highBits[5] = {222, 128, 134, 129, 136};
      // The code page ranges exist only from OS/2 version 1 on. Without them, or with none of
      // these bits set, the list gets ANSI_CHARSET, so a loaded face has at least one charset.
      if (os2 && os2->version != 0xFFFF && os2->version >= 1) {
        for (int bit = 0; bit < 9; ++bit) {
          if (os2->ulCodePageRange1 & (1UL << bit))
            face->FCharsets.push_back(lowBits[bit]);
        }
        for (int bit = 16; bit < 21; ++bit) {
          if (os2->ulCodePageRange1 & (1UL << bit))
            face->FCharsets.push_back(highBits[bit - 16]);
        }
      }
      if (face->FCharsets.empty())
        face->FCharsets = {ANSI_CHARSET};
    }
    // Reads all advances in font units at once; each sized font scales them itself. A failure has
    // to close the handle here because it is not yet registered in Handles.
    std::vector<FT_Fixed> advances(static_cast<size_t>(handle->num_glyphs));
    if (FT_Get_Advances(handle, 0, static_cast<FT_UInt>(handle->num_glyphs), FT_LOAD_NO_SCALE,
                        advances.data()) != 0) {
      FT_Done_Face(handle);
      return nullptr;
    }
    face->FAdvances.reserve(advances.size());
    for (FT_Fixed a : advances) {
      // Advances are stored in 16 bits, so values outside that range are clamped. The largest real
      // advance also raises FMaxAdvance where the hhea table states too little or is absent.
      face->FAdvances.push_back(static_cast<uint16_t>(std::clamp<FT_Fixed>(a, 0, 0xFFFF)));
      face->FMaxAdvance = std::max<int>(face->FMaxAdvance, face->FAdvances.back());
    }
    if (face->FAvgCharWidth == 0)
      face->FAvgCharWidth = face->GlyphAdvance(0);
    // From here on the handle belongs to Handles and is closed by the destructor. Registration
    // comes last so that a rejected font leaves no entry in either map.
    Handles[face->FSerial] = handle;
    Faces[key] = face;
    return face;
  }

  FT_Face Handle(const TFontFace& face)
  {
    auto it = Handles.find(face.FSerial);
    return it == Handles.end() ? nullptr : it->second;
  }

  // Looks the code up in the character map currently selected on the handle, so CharMap selects
  // one first. Without a handle, or for a character the font lacks, the result is glyph 0, the
  // font's missing-glyph shape.
  static uint32_t LookupGlyph(FT_Face handle, unsigned long code)
  {
    return handle ? FT_Get_Char_Index(handle, code) : 0;
  }

  // Builds the table from bytes of a code page to glyphs, once per face and code page. There are
  // three ways to a character: a table row's byte map, the symbol range, or decoding through the
  // code page. The unscaled glyph extents for the ABC widths are added at the end.
  std::shared_ptr<const TFontCharMap> CharMap(const std::shared_ptr<const TFontFace>& face, int codePage)
  {
    auto key = std::make_pair(face->FSerial, codePage);
    if (auto it = CharMaps.find(key); it != CharMaps.end())
      return it->second;
    FT_Face handle = Handle(*face);
    auto map = std::make_shared<TFontCharMap>();
    map->CodePage = codePage;
    bool symbol = face->IsSymbol() || codePage == SymbolCodePage;
    // The selection is state of the shared handle and stays until the next call, so it is made
    // anew for each map. Only the service's lock keeps the lookups below from seeing another map's
    // selection.
    if (handle)
      FT_Select_Charmap(handle, face->IsSymbol() ? FT_ENCODING_MS_SYMBOL : FT_ENCODING_UNICODE);
    // Values from ByteMapCodePage downward are not code pages but table rows: ByteMapCodePage - 4
    // is row 4, "WingDings". This undoes the subtraction in Font() and requires that real code
    // pages lie above that constant.
    if (codePage <= ByteMapCodePage) {
      const TFaceTableEntry& entry = FaceTable()[static_cast<size_t>(ByteMapCodePage - codePage)];
      for (int b = 0; b < 256; ++b)
        map->Glyphs[b] = LookupGlyph(handle, entry.ByteMap(static_cast<unsigned char>(b)));
    } else if (symbol) {
      // Symbol fonts place their byte codes in the private area at 0xF000, so byte 0x41 is looked
      // up as 0xF041.
      for (int b = 0; b < 256; ++b)
        map->Glyphs[b] = LookupGlyph(handle, 0xF000UL + static_cast<unsigned long>(b));
    } else {
      map->DoubleByte = IsDoubleByteCodePage(codePage);
      for (int b = 0; b < 256; ++b) {
        // A lead byte has no character of its own; its glyph depends on the byte after it and goes
        // into PairGlyphs.
        if (map->DoubleByte && IsLeadByte(static_cast<unsigned char>(b), codePage)) {
          map->LeadBytes[b] = true;
          continue;
        }
        long code = SingleCodePoint(AnsiToUtf8(std::string(1, static_cast<char>(b)), codePage));
        // A byte that the code page does not define decodes to nothing usable or to the
        // replacement character 0xFFFD. It gets no lookup, so the font's drawing of 0xFFFD does
        // not appear in its place.
        if (code >= 0 && code != 0xFFFD)
          map->Glyphs[b] = LookupGlyph(handle, static_cast<unsigned long>(code));
      }
      if (map->DoubleByte) {
        // One slot for each pair of bytes, at lead * 256 + trail: the pair 0x82 0xA0 has index 130
        // * 256 + 160 = 33440. TextWidth and Layout use the same formula. Pairs that decode to no
        // character keep glyph 0.
        map->PairGlyphs.assign(65536, 0);
        char pair[2];
        for (int lead = 0; lead < 256; ++lead) {
          if (!map->LeadBytes[lead])
            continue;
          pair[0] = static_cast<char>(lead);
          for (int trail = 0; trail < 256; ++trail) {
            pair[1] = static_cast<char>(trail);
            long code = SingleCodePoint(AnsiToUtf8(std::string_view(pair, 2), codePage));
            if (code >= 0 && code != 0xFFFD)
              map->PairGlyphs[static_cast<size_t>(lead * 256 + trail)] =
                LookupGlyph(handle, static_cast<unsigned long>(code));
          }
        }
      }
    }
    if (face->IsTrueType() && handle) {
      for (int b = 0; b < 256; ++b) {
        if (FT_Load_Glyph(handle, map->Glyphs[b], FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
          continue;
        FT_BBox box;
        // The control box encloses the curve's control points as well, so it can be wider than the
        // visible shape. Glyphs without points, such as a space, have no extent to record and are
        // passed over.
        FT_Outline_Get_CBox(&handle->glyph->outline, &box);
        if (handle->glyph->outline.n_points > 0) {
          map->XMin[b] = static_cast<int16_t>(std::clamp<FT_Pos>(box.xMin, -32768, 32767));
          map->XMax[b] = static_cast<int16_t>(std::clamp<FT_Pos>(box.xMax, -32768, 32767));
        }
      }
    }
    CharMaps[key] = map;
    return map;
  }

  // Scales a face to one size. Heights use ppem and widths use ppemX, so a stretched font changes
  // only horizontally. Each value is rounded to whole pixels on its own, and every later width is
  // a sum of such rounded advances.
  std::shared_ptr<const TSizedFont> MakeSized(const ResolvedFace& resolved, int codePage, double ppem,
                                              double ppemX)
  {
    SizedKey key{resolved.Face.get(), codePage, ppem, ppemX, resolved.SimulatedBold, resolved.SimulatedItalic};
    if (auto it = Sized.find(key); it != Sized.end())
      return it->second;
    const TFontFace& face = *resolved.Face;
    auto font = std::shared_ptr<TSizedFont>(new TSizedFont());
    font->FFace = resolved.Face;
    font->FMap = CharMap(resolved.Face, codePage);
    font->FPpem = ppem;
    font->FPpemX = ppemX;
    font->FSimulatedBold = resolved.SimulatedBold;
    font->FSimulatedItalic = resolved.SimulatedItalic;
    double scale = ppem / face.UnitsPerEm();
    double scaleX = ppemX / face.UnitsPerEm();
    font->FAscent = RoundHalfUp(face.WinAscent() * scale);
    font->FDescent = RoundHalfUp(face.WinDescent() * scale);
    // Computed from the rounded values so that the three agree. With 2048 units, ascent 1854,
    // descent 434 and an em of 16: 14.48 gives 14, 3.39 gives 3, and the leading is 14 + 3 - 16 =
    // 1.
    font->FInternalLeading = font->FAscent + font->FDescent - RoundHalfUp(ppem);
    font->FExternalLeading = RoundHalfUp(face.LineGap() * scale);
    font->FAveCharWidth = RoundHalfUp(face.AvgCharWidth() * scaleX);
    font->FMaxCharWidth = RoundHalfUp(face.FMaxAdvance * scaleX);
    const TFontCharMap& map = *font->FMap;
    for (int b = 0; b < 256; ++b)
      font->FByteAdvances[b] = RoundHalfUp(face.GlyphAdvance(map.Glyphs[b]) * scaleX);
    if (face.IsTrueType()) {
      font->FABC.resize(256);
      for (int b = 0; b < 256; ++b) {
        TABC& abc = font->FABC[static_cast<size_t>(b)];
        // A and B are rounded separately and C takes the rest, so that A + B + C equals the
        // advance exactly. At 16 pixels of 2048 units, extents 100 to 1100 with advance 1139 give
        // A = 1 (0.78), B = 8 (7.81), advance 9 (8.9) and C = 0.
        int a = RoundHalfUp(map.XMin[b] * scaleX);
        int black = RoundHalfUp((map.XMax[b] - map.XMin[b]) * scaleX);
        abc.abcA = a;
        abc.abcB = static_cast<unsigned>(black);
        abc.abcC = font->FByteAdvances[b] - a - black;
      }
    }
    Sized[key] = font;
    return font;
  }

  // The best font of a family for the style; nullptr when no font of the family opens.
  ResolvedFace FromFamily(const std::vector<FamilyFont>& fonts, bool bold, bool italic)
  {
    std::vector<const FamilyFont*> order;
    for (const FamilyFont& f : fonts)
      order.push_back(&f);
    int wantWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    // Lower is better. A wrong slant outweighs any usual weight difference, and weight counts ten
    // times as much as width. For a bold italic request, a regular italic scores (200 - 80) * 10 =
    // 1200 and an upright bold 100000, so the italic is taken and the boldness simulated.
    auto score = [&](const FamilyFont* f) {
      return (((f->Slant != FC_SLANT_ROMAN) != italic) ? 100000 : 0) + std::abs(f->Weight - wantWeight) * 10 +
             std::abs(f->Width - FC_WIDTH_NORMAL);
    };
    std::stable_sort(order.begin(), order.end(), [&](const FamilyFont* a, const FamilyFont* b) {
      int sa = score(a), sb = score(b);
      // Equal scores are ordered by file and index, so the choice does not depend on the order in
      // which fontconfig lists the fonts.
      return sa != sb ? sa < sb : std::tie(a->File, a->Index) < std::tie(b->File, b->Index);
    });
    for (const FamilyFont* f : order) {
      if (auto face = LoadFace(f->File, f->Index)) {
        // Bold is simulated only below the demibold weight, and italic only on an upright font; a
        // font that already has the style must not get it twice.
        ResolvedFace r{face, bold && f->Weight < FC_WEIGHT_DEMIBOLD, italic && f->Slant == FC_SLANT_ROMAN};
        return r;
      }
    }
    return {};
  }

  ResolvedFace FromTable(const TFaceTableEntry& entry, bool bold, bool italic)
  {
    // The style itself, then the nearest styles that exist, with the rest simulated.
    static const std::vector<int> tries[4] = {{0}, {1, 0}, {2, 0}, {3, 1, 2, 0}};
    for (int style : tries[(bold ? 1 : 0) + (italic ? 2 : 0)]) {
      if (!entry.Styles[style].File)
        continue;
      if (auto face = LoadFace(TableFilePath(entry, entry.Styles[style].File), 0))
        return {face, bold && (style & 1) == 0, italic && (style & 2) == 0};
    }
    // None of the listed files opened, or the row names none, as for the symbol faces. The row's
    // family is then searched among the installed fonts.
    LoadFamilies();
    if (auto it = Families.find(FaceKey(entry.Family)); it != Families.end())
      return FromFamily(it->second, bold, italic);
    return {};
  }

  // The table's row of a name, or of the name it is an alias of: the Mac and PostScript names
  // of the three metric-compatible faces and other spellings of the symbol faces.
  const TFaceTableEntry* TableEntry(std::string_view name)
  {
    static const std::pair<const char*, const char*> aliases[] = {
      {"times", "Times New Roman"}, {"times-roman", "Times New Roman"}, {"helvetica", "Arial"},
      {"courier", "Courier New"},   {"zapf dingbats", "ZapfDingbats"},   {"dingbats", "ZapfDingbats"}};
    // Each alias target must be the name of a table row, or the alias finds nothing. The result
    // points into the static table, which lets Font() compute the row index from it.
    std::string key = FaceKey(name);
    for (const auto& [alias, target] : aliases)
      if (key == alias)
        key = FaceKey(target);
    for (const TFaceTableEntry& entry : FaceTable()) {
      if (FaceKey(entry.Name) == key)
        return &entry;
    }
    return nullptr;
  }

  // The installed face fontconfig finds best for `name` among those that write `lang`: its alias
  // rules map the usual Windows names of the language's faces to installed ones.
  ResolvedFace FromLanguage(std::string_view name, const char* lang, bool bold, bool italic)
  {
    LoadFamilies();
    FcPattern* pattern = FcPatternCreate();
    const std::string utf8 = AnsiToUtf8(name);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
    // The pattern stores its own copy of the language set, so the set can be released right after.
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontSort: the first applies the configured alias
    // rules to the requested family, the second fills in the properties still missing.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    // FcFalse turns trimming off. Otherwise fonts that add no new characters to those before them
    // would be left out, among them possibly the first one that passes the tests below.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &status);
    ResolvedFace result;
    for (int i = 0; set && i < set->nfont && !result.Face; ++i) {
      FcPattern* p = set->fonts[i];
      FcLangSet* has = nullptr;
      FcChar8* file = nullptr;
      FcChar8* format = nullptr;
      int index = 0;
      int weight = FC_WEIGHT_REGULAR;
      int slant = FC_SLANT_ROMAN;
      if (FcPatternGetLangSet(p, FC_LANG, 0, &has) != FcResultMatch ||
          FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>(lang)) != FcLangEqual ||
          FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch)
        continue;
      const std::string_view fmt(reinterpret_cast<const char*>(format));
      if (fmt != "TrueType" && fmt != "CFF")
        continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      if (index < 0 || (index >> 16) != 0)
        continue;
      if (auto face = LoadFace(reinterpret_cast<const char*>(file), index))
        result = {face, bold && weight < FC_WEIGHT_DEMIBOLD, italic && slant == FC_SLANT_ROMAN};
    }
    if (set)
      FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    return result;
  }

  // A name the service does not know, asked for in a Far East charset (a Japanese or Korean face of
  // the system the report was made on), is drawn with an installed face of the charset's language
  // when there is one, not with the Latin fallback face. A known face keeps its name's face.
  ResolvedFace Resolve(std::string_view name, bool bold, bool italic, TFontPitch pitch, uint8_t family, int charset)
  {
    const char* lang = CharsetLanguage(charset);
    if (!lang)
      return Resolve(name, bold, italic, pitch, family);
    // The charset sits above the low eight bits, which hold pitch and family. Charset 128 adds
    // 0x8000, so these entries cannot meet those of the overload without a charset, whose last
    // part stays below 256.
    auto cacheKey = std::make_tuple(FaceKey(name), bold, italic, static_cast<int>(pitch) | (family & 0xF0) | charset << 8);
    if (auto it = Resolved.find(cacheKey); it != Resolved.end())
      return it->second;
    LoadFamilies();
    ResolvedFace result;
    if (!TableEntry(name) && !Families.contains(FaceKey(AnsiToUtf8(name))))
      result = FromLanguage(name, lang, bold, italic);
    if (!result.Face)
      result = Resolve(name, bold, italic, pitch, family);
    Resolved[cacheKey] = result;
    return result;
  }

  ResolvedFace Resolve(std::string_view name, bool bold, bool italic, TFontPitch pitch, uint8_t family)
  {
    std::string key = FaceKey(name);
    auto cacheKey = std::make_tuple(key, bold, italic, static_cast<int>(pitch) | (family & 0xF0));
    if (auto it = Resolved.find(cacheKey); it != Resolved.end())
      return it->second;
    ResolvedFace result;
    if (const TFaceTableEntry* entry = TableEntry(name))
      result = FromTable(*entry, bold, italic);
    if (!result.Face) {
      LoadFamilies();
      // Family names are UTF-8; the requested name is code-page text.
      std::string utf8Key = FaceKey(AnsiToUtf8(name));
      if (auto it = Families.find(utf8Key); it != Families.end())
        result = FromFamily(it->second, bold, italic);
    }
    if (!result.Face) {
      // An unknown name: the face of its family (serif, sans serif, monospaced), else a fixed-pitch
      // request gets the table's monospaced face and any other the sans.
      const char* fallback = family == FF_ROMAN                        ? "Times New Roman"
                             : family == FF_SWISS                      ? "Arial"
                             : family == FF_MODERN || pitch == fpFixed ? "Courier New"
                                                                       : "MS Sans Serif";
      // The result of TableEntry is dereferenced unchecked, so the four fallback names above have
      // to stay in the face table.
      result = FromTable(*TableEntry(fallback), bold, italic);
    }
    if (!result.Face) {
      // The last resort takes families in the order of their keys. They are loaded by now, because
      // a missing face has already led through LoadFamilies above.
      for (auto& [family, fonts] : Families) {
        result = FromFamily(fonts, bold, italic);
        if (result.Face)
          break;
      }
    }
    if (!result.Face)
      throw EInvalidOperation("No usable font file was found");
    Resolved[cacheKey] = result;
    return result;
  }
};

TFontService& TFontService::Instance()
{
  static TFontService service;
  return service;
}

TFontService::TFontService() : FImpl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl type to destroy it.
TFontService::~TFontService() = default;

// Brings an em into 0 to MaxFontEm; negative, infinite and NaN values become 0. A NaN must not
// reach the cache keys, since it equals nothing, not even itself, and would break the ordering of
// Sized and the lookup in Requests.
static double ClampEm(double ppem)
{
  if (!std::isfinite(ppem) || ppem < 0)
    return 0;
  return std::min(ppem, MaxFontEm);
}

std::shared_ptr<const TSizedFont> TFontService::Font(const TFontSpec& spec, double ppem, double ppemX)
{
  ppem = ClampEm(ppem);
  // A ppemX of 0 or less means no stretching. Resolving it before the key is built lets an
  // unstretched request and one that states the same em twice share an entry.
  ppemX = ppemX > 0 ? ClampEm(ppemX) : ppem;
  int codePage = CodePageOfCharset(spec.Charset);
  // The flags pack the style into one byte: bold in bit 0, italic in bit 1, the pitch from bit 2
  // and the family in the high nibble. Bold, italic, pitch 2 and family 0x30 give 1 | 2 | 8 | 0x30
  // = 0x3B.
  RequestKey request{FaceKey(spec.Name),
                     static_cast<uint8_t>((spec.Bold ? 1 : 0) | (spec.Italic ? 2 : 0) | (spec.Pitch << 2) |
                                          (spec.Family & 0xF0)),
                     codePage,
                     ppem, ppemX};
  std::lock_guard lock(FImpl->Mutex);
  if (auto it = FImpl->Requests.find(request); it != FImpl->Requests.end())
    return it->second;
  // A face with a byte map reads its bytes through that map whatever the charset. The pseudo code
  // page carries the row index to CharMap(). The request key may keep the charset's code page,
  // because the name in it already determines the row.
  if (const TFaceTableEntry* entry = FImpl->TableEntry(spec.Name); entry && entry->ByteMap)
    codePage = ByteMapCodePage - static_cast<int>(entry - FaceTable().data());
  ResolvedFace resolved = FImpl->Resolve(spec.Name, spec.Bold, spec.Italic, spec.Pitch, spec.Family, spec.Charset);
  auto font = FImpl->MakeSized(resolved, codePage, ppem, ppemX);
  FImpl->Requests.emplace(std::move(request), font);
  return font;
}

// Turns a Windows font height into an em. A negative height is the em itself, a positive one is
// the cell of ascent plus descent, and 0 is the default. A positive width is the wanted average
// character width. ResolveFace and Font each take the lock, so none is held here.
std::shared_ptr<const TSizedFont> TFontService::FontForHeight(const TFontSpec& spec, int height, int width)
{
  if (height < 0 && width <= 0)
    return Font(spec, -static_cast<double>(height));  // the em itself: no face metrics needed
  std::shared_ptr<const TFontFace> face = ResolveFace(spec);
  double ppem;
  if (height < 0) {
    ppem = -static_cast<double>(height);
  } else if (height > 0) {
    int cell = face->WinAscent() + face->WinDescent();
    // Scales the cell height down to the em without rounding: with 2048 units and a cell of 1854 +
    // 434 = 2288, a height of 18 gives 18 * 2048 / 2288 = 16.11.
    ppem = cell > 0 ? static_cast<double>(height) * face->UnitsPerEm() / cell : height;
  } else {
    ppem = DefaultFontEm;
  }
  double ppemX = 0;
  // Chooses the horizontal em at which the average character gets the wanted width: 7 pixels with
  // an average of 904 of 2048 units give 15.86. Left at 0, Font() uses the vertical em.
  if (width > 0 && face->AvgCharWidth() > 0)
    ppemX = static_cast<double>(width) * face->UnitsPerEm() / face->AvgCharWidth();
  return Font(spec, ppem, ppemX);
}

// Gives the face without building a sized font. Either output pointer may be null when the caller
// does not need that flag.
std::shared_ptr<const TFontFace> TFontService::ResolveFace(const TFontSpec& spec, bool* simulatedBold,
                                                           bool* simulatedItalic)
{
  std::lock_guard lock(FImpl->Mutex);
  ResolvedFace resolved = FImpl->Resolve(spec.Name, spec.Bold, spec.Italic, spec.Pitch, spec.Family, spec.Charset);
  if (simulatedBold)
    *simulatedBold = resolved.SimulatedBold;
  if (simulatedItalic)
    *simulatedItalic = resolved.SimulatedItalic;
  return resolved.Face;
}

std::vector<AnsiString> TFontService::GetFonts()
{
  std::vector<AnsiString> names;
  {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->LoadFamilies();
    for (const TFaceTableEntry& entry : FaceTable())
      names.emplace_back(entry.Name);
    for (const std::string& family : FImpl->FamilyNames) {
      // Installed names are UTF-8; one that cannot be written in the code page is left out, since
      // a caller could not ask for it by that text.
      AnsiString ansi;
      if (TryUtf8ToAnsi(family, ansi))
        names.push_back(std::move(ansi));
    }
  }
  // The table's names were added first and the sort is stable, so where an installed family has
  // the same name in another case, unique keeps the table's spelling.
  std::stable_sort(names.begin(), names.end(),
                   [](const AnsiString& a, const AnsiString& b) { return CompareText(a, b) < 0; });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const AnsiString& a, const AnsiString& b) { return SameText(a, b); }),
              names.end());
  return names;
}

std::vector<int> TFontService::FaceCharsets(std::string_view name)
{
  // Checked first because ResolveFace gives a fallback face for an unknown name, whose charsets
  // would then be reported as those of the name asked for.
  if (!FaceExists(name))
    return {};
  TFontSpec spec;
  spec.Name = AnsiString(name);
  return ResolveFace(spec)->Charsets();
}

bool TFontService::FaceExists(std::string_view name)
{
  std::lock_guard lock(FImpl->Mutex);
  if (FImpl->TableEntry(name))
    return true;
  FImpl->LoadFamilies();
  return FImpl->Families.count(FaceKey(AnsiToUtf8(name))) != 0;
}

// Makes the first face of a file available under its family name. The handle opened here only
// serves to read the name and style; LoadFace opens its own, which stays open, and checks that the
// font is usable before it is registered.
void TFontService::AddFontFile(const std::string& path)
{
  std::lock_guard lock(FImpl->Mutex);
  FImpl->LoadFamilies();
  FT_Face handle = nullptr;
  if (FT_New_Face(FImpl->EnsureLibrary(), path.c_str(), 0, &handle) != 0)
    throw EInvalidGraphic("Cannot open the font file " + path);
  FamilyFont font;
  font.File = path;
  font.Weight = (handle->style_flags & FT_STYLE_FLAG_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  font.Slant = (handle->style_flags & FT_STYLE_FLAG_ITALIC) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  std::string family = handle->family_name ? handle->family_name : "";
  FT_Done_Face(handle);
  if (family.empty() || !FImpl->LoadFace(path, 0))
    throw EInvalidGraphic("Cannot open the font file " + path);
  FImpl->AddFamily(family, font);
  // Earlier requests for this family may have been answered with a fallback and must be resolved
  // again. Fonts already handed out stay valid, because their holders share ownership.
  FImpl->Resolved.clear();
  FImpl->Requests.clear();
}

// Sends a glyph's outline to the sink in unscaled font units. The loaded glyph lives in a slot
// that the next load on this face overwrites, so the lock is held during the callbacks, and a sink
// must not call the service. On false neither the sink nor evenOdd has been touched.
bool TFontService::DecomposeGlyph(const TFontFace& face, uint32_t glyph, TOutlineSink& sink, bool& evenOdd)
{
  std::lock_guard lock(FImpl->Mutex);
  FT_Face handle = FImpl->Handle(face);
  if (!handle || FT_Load_Glyph(handle, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      handle->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  struct Sink {
    static int MoveTo(const FT_Vector* to, void* user)
    {
      static_cast<TOutlineSink*>(user)->MoveTo(static_cast<double>(to->x), static_cast<double>(to->y));
      return 0;
    }
    static int LineTo(const FT_Vector* to, void* user)
    {
      static_cast<TOutlineSink*>(user)->LineTo(static_cast<double>(to->x), static_cast<double>(to->y));
      return 0;
    }
    static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user)
    {
      static_cast<TOutlineSink*>(user)->QuadTo(static_cast<double>(c->x), static_cast<double>(c->y),
                                               static_cast<double>(to->x), static_cast<double>(to->y));
      return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
      static_cast<TOutlineSink*>(user)->CubicTo(static_cast<double>(c1->x), static_cast<double>(c1->y),
                                                static_cast<double>(c2->x), static_cast<double>(c2->y),
                                                static_cast<double>(to->x), static_cast<double>(to->y));
      return 0;
    }
  };
  // The last two values are shift and delta; 0 for both passes the coordinates on unchanged. Each
  // callback returns 0 because any other value would end the walk.
  FT_Outline_Funcs funcs{&Sink::MoveTo, &Sink::LineTo, &Sink::ConicTo, &Sink::CubicTo, 0, 0};
  FT_Outline_Decompose(&handle->glyph->outline, &funcs, &sink);
  evenOdd = (handle->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
  return true;
}

int TSizedFont::GlyphAdvance(uint32_t glyph) const
{
  return RoundHalfUp(FFace->GlyphAdvance(glyph) * FPpemX / FFace->UnitsPerEm());
}

// Adds up the rounded advances, taking the same steps through the text as Layout, so the width
// equals the sum of that run's advances. The first branch is a shortcut for code pages without
// lead bytes.
int TSizedFont::TextWidth(std::string_view text) const
{
  const TFontCharMap& map = *FMap;
  int width = 0;
  if (!map.DoubleByte) {
    for (char c : text)
      width += FByteAdvances[static_cast<unsigned char>(c)];
    return width;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no partner and is measured as a single byte, which keeps the
    // read of the trail byte inside the text.
    if (map.LeadBytes[b] && i + 1 < text.size()) {
      auto trail = static_cast<unsigned char>(text[++i]);
      width += GlyphAdvance(map.PairGlyphs[static_cast<size_t>(b * 256 + trail)]);
    } else {
      width += FByteAdvances[b];
    }
  }
  return width;
}

// The range is inclusive, so `out` needs last - first + 1 entries: 65 to 67 writes three. It
// returns false and writes nothing for a range outside 0 to 255 or a face without TrueType
// outlines, for which MakeSized leaves FABC empty.
bool TSizedFont::CharABCWidths(int first, int last, TABC* out) const
{
  if (FABC.empty() || first < 0 || last > 255 || first > last)
    return false;
  for (int b = first; b <= last; ++b)
    out[b - first] = FABC[static_cast<size_t>(b)];
  return true;
}

// Splits text into glyphs with three parallel arrays. ByteCounts leads from a glyph back to its
// bytes and sums to the text's length: in code page 932 the bytes 41 82 A0 give two glyphs with
// counts 1 and 2.
TSizedFont::Run TSizedFont::Layout(std::string_view text) const
{
  const TFontCharMap& map = *FMap;
  Run run;
  run.Glyphs.reserve(text.size());
  run.Advances.reserve(text.size());
  run.ByteCounts.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (map.DoubleByte && map.LeadBytes[b] && i + 1 < text.size()) {
      auto trail = static_cast<unsigned char>(text[++i]);
      uint32_t glyph = map.PairGlyphs[static_cast<size_t>(b * 256 + trail)];
      run.Glyphs.push_back(glyph);
      run.Advances.push_back(GlyphAdvance(glyph));
      run.ByteCounts.push_back(2);
    } else {
      run.Glyphs.push_back(map.Glyphs[b]);
      run.Advances.push_back(FByteAdvances[b]);
      run.ByteCounts.push_back(1);
    }
  }
  return run;
}

}  // namespace ampwise
