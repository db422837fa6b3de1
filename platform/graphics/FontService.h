// The font service: face table and fontconfig lookup, face list, charsets, metrics and byte-to-glyph
// mapping of 8-bit text, measured with FreeType from the font files. All text measurement goes here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/AnsiString.h"

class QPainterPath;

namespace ampwise {

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };

// Charset numbers of a font request (LOGFONT lfCharSet).
constexpr int ANSI_CHARSET = 0;
constexpr int DEFAULT_CHARSET = 1;
constexpr int SYMBOL_CHARSET = 2;
constexpr int SHIFTJIS_CHARSET = 128;
constexpr int HANGEUL_CHARSET = 129;
constexpr int GB2312_CHARSET = 134;
constexpr int CHINESEBIG5_CHARSET = 136;
constexpr int GREEK_CHARSET = 161;
constexpr int TURKISH_CHARSET = 162;
constexpr int VIETNAMESE_CHARSET = 163;
constexpr int HEBREW_CHARSET = 177;
constexpr int ARABIC_CHARSET = 178;
constexpr int BALTIC_CHARSET = 186;
constexpr int RUSSIAN_CHARSET = 204;
constexpr int THAI_CHARSET = 222;
constexpr int EASTEUROPE_CHARSET = 238;

// Code page standing for the symbol rule: byte b is the character U+F000 + b.
constexpr int SymbolCodePage = -2;

// The code page through which bytes of text in `charset` map to characters: 0 gives 1252,
// DEFAULT_CHARSET the locale object's ANSI code page, SYMBOL_CHARSET SymbolCodePage, the others their
// Windows code page; an unknown charset gives 1252.
int CodePageOfCharset(int charset);

// GDI's font families: the high nibble of a pitch-and-family byte (RTF's \froman, \fswiss, ...).
constexpr uint8_t FF_DONTCARE = 0x00;
constexpr uint8_t FF_ROMAN = 0x10;
constexpr uint8_t FF_SWISS = 0x20;
constexpr uint8_t FF_MODERN = 0x30;
constexpr uint8_t FF_SCRIPT = 0x40;
constexpr uint8_t FF_DECORATIVE = 0x50;

// What a caller asks for. Names match case-insensitively on their first 31 bytes. A name the
// service does not know falls back by `Family` (serif, sans serif or monospaced), then by `Pitch`.
struct TFontSpec {
  AnsiString Name;
  bool Bold = false;
  bool Italic = false;
  int Charset = DEFAULT_CHARSET;
  TFontPitch Pitch = fpDefault;
  uint8_t Family = FF_DONTCARE;
};

// One row of the project's face table: a Windows face name and the file of each style
// (regular, bold, italic, bold italic; empty when the style is simulated) with its SHA-256.
struct TFaceTableEntry {
  const char* Name;
  const char* Family;
  struct Style {
    const char* File;
    const char* Sha256;
  } Styles[4];
  // A face whose bytes are characters of their own (a symbol font drawn with another face's
  // glyphs): the character of every byte, whatever the charset asked for. Null: the code page.
  char32_t (*ByteMap)(unsigned char byte) = nullptr;
};
// Code pages at and below this one stand for the byte map of face-table entry
// (ByteMapCodePage - code page).
constexpr int ByteMapCodePage = -100;
const std::vector<TFaceTableEntry>& FaceTable();
// The character a byte of a face-table face with a byte map of its own stands for (WingDings);
// 0 for other faces and for bytes the map has no character for.
char32_t FaceByteCharacter(std::string_view face, unsigned char byte);
// The face-table face with a byte map of its own that draws `character`, and that byte; false
// when none does. Lets text that holds only bytes keep marks such as list bullets that its code
// page cannot hold.
bool FindFaceByte(char32_t character, AnsiString& face, unsigned char& byte);

// A font file opened by the service, with the metrics of its tables in font units.
// Immutable once made; shared by every size.
class TFontFace {
public:
  // Given to each face when it is made and never given again (a copy keeps it): what the service's
  // caches know a face by, since a freed face's address may come back for another face.
  uint64_t Serial() const { return FSerial; }
  const std::string& FileName() const { return FFileName; }
  int FaceIndex() const { return FFaceIndex; }
  // The family name FreeType reports (UTF-8).
  const std::string& FamilyName() const { return FFamilyName; }
  int UnitsPerEm() const { return FUnitsPerEm; }
  int WinAscent() const { return FWinAscent; }
  int WinDescent() const { return FWinDescent; }
  int LineGap() const { return FLineGap; }
  int AvgCharWidth() const { return FAvgCharWidth; }
  int Weight() const { return FWeight; }
  bool IsItalic() const { return FItalic; }  // the file's own style
  bool IsTrueType() const { return FTrueType; }  // has a `glyf` table
  bool IsFixedPitch() const { return FFixedPitch; }  // post.isFixedPitch
  bool IsSymbol() const { return FSymbol; }  // has a (3,0) cmap
  // OS/2 sFamilyClass (class in the high byte, subclass in the low), 0 without an OS/2 table.
  int FamilyClass() const { return FFamilyClass; }
  // GDI's pitch-and-family byte: the family in the high nibble (0x10 roman for the serif classes,
  // 0x20 swiss for sans serif, 0x30 modern for a fixed-pitch face, 0x40 script, 0x50 decorative for
  // ornamentals and symbols, 0 when the class says nothing), pitch in the low bits (1 fixed,
  // 2 variable).
  uint8_t PitchAndFamily() const;
  // Underline and strike-out position (above the baseline) and thickness, font units.
  int UnderlinePosition() const { return FUnderlinePosition; }
  int UnderlineThickness() const { return FUnderlineThickness; }
  int StrikeoutPosition() const { return FStrikeoutPosition; }
  int StrikeoutSize() const { return FStrikeoutSize; }
  // Charsets the face supports, in the bit order of OS/2 ulCodePageRange1; {2} for a symbol face.
  const std::vector<int>& Charsets() const { return FCharsets; }
  int GlyphCount() const { return static_cast<int>(FAdvances.size()); }
  // Advance of a glyph in font units (0 for a glyph id out of range).
  int GlyphAdvance(uint32_t glyph) const { return glyph < FAdvances.size() ? FAdvances[glyph] : 0; }

private:
  friend class TFontService;
  TFontFace() = default;

  uint64_t FSerial = 0;
  std::string FFileName;
  int FFaceIndex = 0;
  std::string FFamilyName;
  int FUnitsPerEm = 1000;
  int FWinAscent = 0;
  int FWinDescent = 0;
  int FLineGap = 0;
  int FAvgCharWidth = 0;
  int FWeight = 400;
  bool FItalic = false;
  bool FTrueType = false;
  bool FFixedPitch = false;
  bool FSymbol = false;
  int FFamilyClass = 0;
  int FUnderlinePosition = 0;
  int FUnderlineThickness = 0;
  int FStrikeoutPosition = 0;
  int FStrikeoutSize = 0;
  std::vector<int> FCharsets;
  int FMaxAdvance = 0;
  std::vector<uint16_t> FAdvances;
};

// GDI's ABC widths: A + B + C is the advance.
struct TABC {
  int abcA = 0;
  unsigned abcB = 0;
  int abcC = 0;
};

// The byte-to-glyph table of a face for one code page.
struct TFontCharMap {
  int CodePage = 1252;
  uint32_t Glyphs[256] = {};  // single bytes (a lead byte's own entry is .notdef)
  std::vector<uint32_t> PairGlyphs;  // double-byte code pages: 65536 entries, index lead * 256 + trail
  bool DoubleByte = false;
  bool LeadBytes[256] = {};
  // Horizontal extent of each single byte's outline in font units (TrueType faces), for ABC widths.
  int16_t XMin[256] = {};
  int16_t XMax[256] = {};
};

// A face at one em size and code page: what TEXTMETRIC and the width functions report, in pixels.
// Immutable and shared: safe to use from any thread.
class TSizedFont {
public:
  const TFontFace& Face() const { return *FFace; }
  const std::shared_ptr<const TFontFace>& FacePtr() const { return FFace; }
  double Ppem() const { return FPpem; }
  // The horizontal em: Ppem() unless a width was asked for.
  double PpemX() const { return FPpemX; }
  int CodePage() const { return FMap->CodePage; }
  bool SimulatedBold() const { return FSimulatedBold; }
  bool SimulatedItalic() const { return FSimulatedItalic; }

  int Ascent() const { return FAscent; }
  int Descent() const { return FDescent; }
  int Height() const { return FAscent + FDescent; }
  int InternalLeading() const { return FInternalLeading; }
  int ExternalLeading() const { return FExternalLeading; }
  int AveCharWidth() const { return FAveCharWidth; }
  int MaxCharWidth() const { return FMaxCharWidth; }

  // Advance of a single byte, rounded (a lead byte alone measures .notdef).
  int CharWidth(uint8_t byte) const { return FByteAdvances[byte]; }
  // Sum of the rounded advances of the characters of `text`; a lead byte and its trail byte are one
  // character; no kerning.
  int TextWidth(std::string_view text) const;
  // ABC widths of bytes first..last; false unless the face is TrueType or the range is outside 0-255.
  bool CharABCWidths(int first, int last, TABC* out) const;

  // The glyph and rounded advance of each character of `text` (pairs give one entry).
  struct Run {
    std::vector<uint32_t> Glyphs;
    std::vector<int> Advances;
    std::vector<int> ByteCounts;  // bytes of the text each glyph stands for (1 or 2)
  };
  Run Layout(std::string_view text) const;

  // Rounded advance of a glyph at this size.
  int GlyphAdvance(uint32_t glyph) const;

private:
  friend class TFontService;
  TSizedFont() = default;

  std::shared_ptr<const TFontFace> FFace;
  std::shared_ptr<const TFontCharMap> FMap;
  double FPpem = 0;
  double FPpemX = 0;
  bool FSimulatedBold = false;
  bool FSimulatedItalic = false;
  int FAscent = 0;
  int FDescent = 0;
  int FInternalLeading = 0;
  int FExternalLeading = 0;
  int FAveCharWidth = 0;
  int FMaxCharWidth = 0;
  int FByteAdvances[256] = {};
  std::vector<TABC> FABC;  // TrueType faces: 256 entries
};

// The process's one font service. Every operation is thread-safe; results are cached per face,
// size and code page for the life of the process.
class TFontService {
public:
  static TFontService& Instance();

  // The font for `spec` at an em of `ppem` pixels. `ppemX` > 0 stretches it horizontally to that em.
  std::shared_ptr<const TSizedFont> Font(const TFontSpec& spec, double ppem, double ppemX = 0);
  // The font for a TFont/LOGFONT height: < 0 is the em, > 0 the cell height (em = height x
  // unitsPerEm / (winAscent + winDescent)), 0 the default em of 12 pixels; ems beyond
  // 100,000 pixels are limited to that. `width` > 0 asks for that
  // average character width.
  std::shared_ptr<const TSizedFont> FontForHeight(const TFontSpec& spec, int height, int width = 0);

  // The face a spec resolves to, and whether bold or italic must be simulated.
  std::shared_ptr<const TFontFace> ResolveFace(const TFontSpec& spec, bool* simulatedBold = nullptr,
                                               bool* simulatedItalic = nullptr);

  // Face names: the face table and every family fontconfig knows, sorted, each once.
  std::vector<AnsiString> GetFonts();
  // Charsets of the face a name resolves to (regular style); none for a name the service does not
  // know (an unknown name still resolves to a fallback face for drawing).
  std::vector<int> FaceCharsets(std::string_view name);
  // True when the name is in the face table or a known family.
  bool FaceExists(std::string_view name);

  // Makes a font file's families known to the service (tests and documents that bring fonts).
  // Raises EInvalidGraphic when FreeType cannot open it.
  void AddFontFile(const std::string& path);

  // A glyph's outline in font units, y up (empty for a glyph without one). The outlines used last
  // are kept, at most GlyphOutlineLimit of them. Defined by the painting part (GlyphOutline.cpp),
  // which links the GUI library.
  QPainterPath GlyphOutline(const TFontFace& face, uint32_t glyph);
  static constexpr size_t GlyphOutlineLimit = 4096;
  // How many outlines are kept now.
  size_t GlyphOutlinesKept();

  // Receives a glyph outline's contours, font units, y up.
  class TOutlineSink {
  public:
    virtual ~TOutlineSink() = default;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void QuadTo(double cx, double cy, double x, double y) = 0;
    virtual void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
  };
  // Hands a glyph's outline to `sink`; false (nothing handed) for a glyph without one. `evenOdd`
  // tells the fill rule of the outline.
  bool DecomposeGlyph(const TFontFace& face, uint32_t glyph, TOutlineSink& sink, bool& evenOdd);


  ~TFontService();
  TFontService(const TFontService&) = delete;
  TFontService& operator=(const TFontService&) = delete;

  struct Impl;

private:
  TFontService();
  std::unique_ptr<Impl> FImpl;
};

// Shorthand for TFontService::Instance().
inline TFontService& FontService() { return TFontService::Instance(); }

}  // namespace ampwise
