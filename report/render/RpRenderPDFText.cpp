// The PDF exporter's texts and fonts: base font names, the standard Type1 fonts, TrueType fonts with
// descriptors and embedded font files, Type0 fonts for Japanese and Korean, and the text operators.
#include <cmath>
#include <numbers>

#include "platform/core/CodePage.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/FontProgram.h"
#include "report/output/RpDefine.h"
#include "report/render/RpRenderPDF.h"

namespace ampwise {

namespace {

const char* const HexDigits = "0123456789ABCDEF";

bool IsCJK(int charset) { return charset == 128 || charset == 129 || charset == 130; }

AnsiString WithoutBlanks(const AnsiString& name)
{
  AnsiString out;
  for (char c : name)
    if (c != ' ')
      out += c;
  return out;
}

// ",BoldItalic", "-BoldOblique" and their kin.
AnsiString CommaSuffix(bool bold, bool italic)
{
  return bold && italic ? ",BoldItalic" : bold ? ",Bold" : italic ? ",Italic" : "";
}

AnsiString DashSuffix(bool bold, bool italic)
{
  return bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "";
}

bool IsStandardFont(const AnsiString& baseName)
{
  static const char* const names[] = {"Courier",        "Courier-Bold",          "Courier-Oblique",
                                      "Courier-BoldOblique", "Times-Roman",     "Times-Bold",
                                      "Times-Italic",   "Times-BoldItalic",      "Helvetica",
                                      "Helvetica-Bold", "Helvetica-Oblique",     "Helvetica-BoldOblique",
                                      "ZapfDingbats"};
  for (const char* name : names)
    if (baseName == name)
      return true;
  return false;
}

const char* EncodingName(TPDFFontEncoding encoding)
{
  switch (encoding) {
  case feMacRomanEncoding: return "MacRomanEncoding";
  case feMacExpertEncoding: return "MacExpertEncoding";
  case fePDFDocEncoding: return "PDFDocEncoding";
  case feStandardEncoding: return "StandardEncoding";
  default: return "WinAnsiEncoding";
  }
}

// Round halves to even.
int HalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

void AppendSize(std::string& out, double points)
{
  // Whole sizes as "%.4d", at least four digits; others to the hundredth of a point.
  const double hundredths = std::round(points * 100);
  if (std::fmod(hundredths, 100) != 0 || !(std::fabs(points) < 1e9)) {
    std::string text;
    TRvRenderPDF::AppendFixed(text, hundredths / 100);
    while (text.back() == '0')
      text.pop_back();
    out += text;
    return;
  }
  int size = static_cast<int>(hundredths / 100);
  if (size < 0) {
    out += '-';
    size = -size;
  }
  std::string digits = std::to_string(size);
  if (digits.size() < 4)
    out.append(4 - digits.size(), '0');
  out += digits;
}

int64_t Int(int64_t value) { return value; }


// The widths of codes first..last at an em of 1000: A + B + C of the ABC widths, or the advances.
void FillWidths(const TSizedFont& font, int first, int last, int16_t* widths)
{
  TABC abc[256];
  const bool haveABC = font.CharABCWidths(first, last, abc);
  for (int code = first; code <= last; ++code) {
    const int w = haveABC ? abc[code - first].abcA + static_cast<int>(abc[code - first].abcB) + abc[code - first].abcC
                          : font.CharWidth(static_cast<uint8_t>(code));
    widths[code] = static_cast<int16_t>(std::clamp(w, -32768, 32767));
  }
}

// The subset tag of a font program: six capitals from what it keeps, so that different subsets of
// a face differ.
AnsiString SubsetTag(std::string_view kept)
{
  uint32_t hash = 2166136261u;
  for (char c : kept)
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  AnsiString tag;
  for (int i = 0; i < 6; ++i, hash /= 26)
    tag += static_cast<char>('A' + hash % 26);
  return tag;
}

// A character of each Far East code page that every face of its language has: a face without it
// does not write the charset.
std::string_view SampleCharacter(int charset)
{
  switch (charset) {
  case SHIFTJIS_CHARSET: return "\x82\xA0";  // hiragana a
  case HANGEUL_CHARSET: return "\xB0\xA1";   // hangul ga
  default: return {};
  }
}

void AppendHex4(std::string& out, uint32_t value)
{
  for (int shift = 12; shift >= 0; shift -= 4)
    out += HexDigits[(value >> shift) & 15];
}

// UTF-16 code units of UTF-8 text (invalid bytes are skipped).
std::u16string Utf16(std::string_view utf8)
{
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) {
      ++i;
      continue;
    }
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace

// ---- Font objects -------------------------------------------------------------------------------

TRPPDFFont::TRPPDFFont(TRvRenderPDF& owner) : TRPPDFObject(owner)
{
  ResName = 'F' + std::to_string(owner.Fonts().size() + 1);  // a char: GCC 12 warns falsely (-Wrestrict)
}

TRPPDFFontTrueType::TRPPDFFontTrueType(TRvRenderPDF& owner)
  : TRPPDFFont(owner), Descriptor(std::make_unique<TRPPDFFontDescriptor>(owner))
{
  SubType = "TrueType";
}

TRPPDFFontComposite::TRPPDFFontComposite(TRvRenderPDF& owner)
  : TRPPDFFont(owner), Descriptor(std::make_unique<TRPPDFFontDescriptorComposite>(owner)),
    Descendant(std::make_unique<TRPPDFFontDescendant>(owner))
{
  SubType = "Type0";
  Descendant->ResName = ResName;
  Descendant->Descriptor = Descriptor.get();
}

void TRPPDFFontTrueType::Number(int32_t number)
{
  ObjectNumber = number;
  Descriptor->ObjectNumber = number + 1;
  if (FontFile)
    FontFile->ObjectNumber = number + 2;
}

void TRPPDFFontComposite::Number(int32_t number)
{
  ObjectNumber = number;
  Descendant->ObjectNumber = number + 1;
  Descriptor->ObjectNumber = number + 2;
  if (FontFile) {
    FontFile->ObjectNumber = number + 3;
    ToUnicode->ObjectNumber = number + 4;
    Descriptor->FontFileNumber = number + 3;
  }
}

void TRPPDFFontTrueType::WriteParts()
{
  FOwner.WriteObject(*Descriptor);
  if (FontFile)
    FOwner.WriteObject(*FontFile);
}

void TRPPDFFontComposite::WriteParts()
{
  FOwner.WriteObject(*Descendant);
  FOwner.WriteObject(*Descriptor);
  if (FontFile) {
    FOwner.WriteObject(*FontFile);
    FOwner.WriteObject(*ToUnicode);
  }
}

void TRPPDFFont::AppendShown(std::string& content, const AnsiString& text)
{
  // Copied in runs between the bytes that need a backslash: this is most of a text page's work.
  content.reserve(content.size() + text.size() + 2);
  content += '(';
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    Used[static_cast<uint8_t>(ch)] = true;
    if (ch == '(' || ch == ')' || ch == '\\') {
      content.append(text, run, i - run);
      content += '\\';
      run = i;
    }
  }
  content.append(text, run, std::string::npos);
  content += ')';
}

// CIDs beyond this are not given: a subset holds at most 65,535 glyphs, parts of composite glyphs
// among them.
constexpr size_t MaxCids = 0xF000;

void TRPPDFFontComposite::AppendShown(std::string& content, const AnsiString& text)
{
  if (!FontFile || !Measure) {
    TRPPDFFont::AppendShown(content, text);
    return;
  }
  // Two bytes of CID a character; a glyph's CID, width and character are fixed at its first use.
  const TSizedFont::Run run = Measure->Layout(text);
  content += '<';
  size_t at = 0;
  for (size_t i = 0; i < run.Glyphs.size(); ++i) {
    const size_t bytes = static_cast<size_t>(run.ByteCounts[i]);
    auto [it, added] = GlyphCids.try_emplace(run.Glyphs[i], static_cast<uint32_t>(CidGlyphs.size()));
    if (added) {
      if (CidGlyphs.size() >= MaxCids) {
        GlyphCids.erase(it);
        it = GlyphCids.try_emplace(0, 0).first;
      } else {
        CidGlyphs.push_back(run.Glyphs[i]);
        Descendant->GlyphWidths[it->second] = run.Advances[i];
        ToUnicode->Characters[it->second] =
          Utf16(AnsiToUtf8(std::string_view(text).substr(at, bytes), Measure->CodePage()));
      }
    }
    AppendHex4(content, it->second);
    at += bytes;
  }
  content += '>';
}

void TRPPDFFont::WriteSimpleFontHead()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Font");
  r.PrintLn("/Subtype /" + SubType);
  r.PrintLn("/Name /" + ResName);
  r.PrintLn("/BaseFont /" + TRvRenderPDF::EscapeName(BaseFont));
  if (!Symbolic)
    r.PrintLn(AnsiString("/Encoding /") + EncodingName(r.FontEncoding));
}

void TRPPDFFont::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  WriteSimpleFontHead();
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFFontTrueType::Subset()
{
  if (!FontFile || !Measure)
    return;
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (Used[b])
      bytes += static_cast<char>(b);
  std::string subset = SubsetTrueType(FontFile->FontProgram, Measure->Layout(bytes).Glyphs);
  if (subset.empty())
    return;  // not a program the subsetter reads: embedded whole
  FontFile->FontProgram = std::move(subset);
  BaseFont = SubsetTag(bytes) + "+" + BaseFont;
  Descriptor->FontName = TRvRenderPDF::EscapeName(BaseFont);
}

void TRPPDFFontTrueType::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  Subset();
  WriteSimpleFontHead();
  r.PrintLnF("/FirstChar %d", {Int(FirstChar)});
  r.PrintLnF("/LastChar %d", {Int(LastChar)});
  AnsiString widths = "/Widths [";
  for (int code = FirstChar; code <= LastChar; ++code) {
    widths += std::to_string(Widths[code]) + " ";
    if (code % 10 == 9)
      widths += "\r\n";
  }
  r.Print(widths);
  r.PrintLn("]");
  r.PrintLnF("/FontDescriptor %d 0 R", {Int(Descriptor->ObjectNumber)});
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFFontComposite::Subset()
{
  std::string kept;
  for (uint32_t glyph : CidGlyphs)
    AppendHex4(kept, glyph);
  // The face was tried when the font was made, so only a damaged program fails here; its glyphs
  // are then at their own numbers, not at the CIDs.
  std::string subset = SubsetTrueTypeRenumbered(FontFile->FontProgram, CidGlyphs);
  if (!subset.empty())
    FontFile->FontProgram = std::move(subset);
  // The name of an embedded program carries a tag (also when whole), as its glyphs are our choice.
  BaseFont = SubsetTag(kept) + "+" + BaseFont;
  Descendant->BaseFont = BaseFont;
  Descriptor->FontName = BaseFont;
}

void TRPPDFFontComposite::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  if (FontFile)
    Subset();
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Font");
  r.PrintLn("/Subtype /" + SubType);
  r.PrintLn("/Name /" + ResName);
  r.PrintLn("/BaseFont /" + BaseFont);  // already written as "#" codes
  r.PrintLn("/Encoding /" + CMapName);
  r.PrintLnF("/DescendantFonts [ %d 0 R ]", {Int(Descendant->ObjectNumber)});
  if (ToUnicode)
    r.PrintLnF("/ToUnicode %d 0 R", {Int(ToUnicode->ObjectNumber)});
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFFontDescendant::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Font");
  r.PrintLn("/Subtype /CIDFontType2");
  r.PrintLn("/BaseFont /" + BaseFont);
  r.PrintLnF("/FontDescriptor %d 0 R", {Int(Descriptor->ObjectNumber)});
  r.PrintLnF("/WinCharSet /%d", {Int(CharSet)});
  r.PrintLnF("/CIDSystemInfo << /Registry (%s)/Ordering (%s)/Supplement %d >>", {Registry, Ordering, Int(Supplement)});
  r.PrintLnF("/DW %d", {Int(DefaultWidth)});
  if (Identity) {
    // Runs of consecutive glyphs: "first [w1 w2 ...]".
    AnsiString widths = "/W [";
    uint32_t next = 0;
    bool open = false;
    int inLine = 0;
    for (const auto& [glyph, width] : GlyphWidths) {
      if (!open || glyph != next) {
        if (open)
          widths += "]";
        widths += (++inLine % 8 == 0 ? "\r\n" : " ") + std::to_string(glyph) + " [";
        open = true;
      } else {
        widths += ' ';
      }
      widths += std::to_string(width);
      next = glyph + 1;
    }
    if (open)
      widths += "]";
    r.PrintLn(widths + " ]");
    r.PrintLn("/CIDToGIDMap /Identity");
    r.PrintLn(">>");
    r.PrintLn("endobj");
    r.PrintLn("");
    return;
  }
  r.PrintLn("/W [");
  const int firstCID = Descriptor->Panose[3] != 9 ? 1 : Ordering == "Japan1" ? 231 : 8094;
  AnsiString widths = std::to_string(firstCID) + " [";
  for (int code = 32; code <= 126; ++code) {
    widths += std::to_string(code >= FirstChar && code <= LastChar ? Widths[code] : 0) + " ";
    if (code % 10 == 9)
      widths += "\r\n";
  }
  r.PrintLn(widths);
  r.PrintLn("]");
  r.PrintLn("]");
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFFontDescriptor::SetMetrics(const TSizedFont& font, int missingWidth)
{
  const TOutlineMetrics m = OutlineMetrics(font);
  MissingWidth = missingWidth;
  std::copy(std::begin(m.Panose), std::end(m.Panose), Panose);
  Flags = 32;
  if (Panose[3] == 9)
    Flags += 1;
  // Serif: the face's class says roman, or, without a class, its PANOSE serif style is one of the
  // serif kinds (2..10) of a Latin text face.
  const uint8_t family = font.Face().PitchAndFamily() & 0xF0;
  if (family == 0x10 || (font.Face().FamilyClass() == 0 && Panose[0] == 2 && Panose[1] >= 2 && Panose[1] <= 10))
    Flags += 2;
  if (Panose[0] == 3)
    Flags += 8;
  if (m.ItalicAngle != 0)
    Flags += 64;
  BBoxLeft = m.FontBoxLeft;
  BBoxTop = m.FontBoxTop;
  BBoxRight = m.FontBoxRight;
  BBoxBottom = m.FontBoxBottom;
  StemV = 80;
  StemH = 80;
  ItalicAngle = m.ItalicAngle;
  CapHeight = font.Ascent();
  XHeight = HalfEven(font.Ascent() / 2.0);
  Ascent = font.Ascent();
  Descent = -font.Descent();
  Leading = font.InternalLeading() + font.ExternalLeading();
  MaxWidth = font.MaxCharWidth();
  AvgWidth = font.AveCharWidth();
}

void TRPPDFFontDescriptor::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /FontDescriptor");
  r.PrintLn("/FontName /" + FontName);
  r.PrintLnF("/Flags %d", {Int(Flags)});
  r.PrintLnF("/FontBBox [%d %d %d %d]", {Int(BBoxLeft), Int(BBoxBottom), Int(BBoxRight), Int(BBoxTop)});
  r.PrintLnF("/MissingWidth %d", {Int(MissingWidth)});
  r.PrintLnF("/StemV %d", {Int(StemV)});
  r.PrintLnF("/StemH %d", {Int(StemH)});
  r.PrintLnF("/ItalicAngle %d", {Int(ItalicAngle)});
  r.PrintLnF("/CapHeight %d", {Int(CapHeight)});
  r.PrintLnF("/XHeight %d", {Int(XHeight)});
  r.PrintLnF("/Ascent %d", {Int(Ascent)});
  r.PrintLnF("/Descent %d", {Int(Descent)});
  r.PrintLnF("/Leading %d", {Int(Leading)});
  r.PrintLnF("/MaxWidth %d", {Int(MaxWidth)});
  r.PrintLnF("/AvgWidth %d", {Int(AvgWidth)});
  if (r.EmbedFonts && Embeddable)
    r.PrintLnF("/FontFile2 %d 0 R", {Int(ObjectNumber + 1)});
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFFontDescriptorComposite::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /FontDescriptor");
  r.PrintLn("/FontName /" + FontName);
  r.PrintLnF("/Ascent %d", {Int(Ascent)});
  r.PrintLnF("/CapHeight %d", {Int(CapHeight)});
  r.PrintLnF("/Descent %d", {Int(Descent)});
  r.PrintLnF("/Flags %d", {Int(Flags)});
  r.PrintLnF("/FontBBox [%d %d %d %d]", {Int(BBoxLeft), Int(BBoxBottom), Int(BBoxRight), Int(BBoxTop)});
  r.PrintLnF("/ItalicAngle %d", {Int(ItalicAngle)});
  r.PrintLnF("/StemV %d", {Int(StemV)});
  r.PrintLnF("/XHeight %d", {Int(XHeight)});
  r.PrintLnF("/StemH %d", {Int(StemH)});
  r.PrintLn("/Style " + StyleText);
  if (FontFileNumber != 0)
    r.PrintLnF("/FontFile2 %d 0 R", {Int(FontFileNumber)});
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFFontFile::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  const int64_t length1 = static_cast<int64_t>(FontProgram.size());
  if (r.UseCompression && r.OnCompress) {
    TMemoryStream in;
    in.WriteBuffer(FontProgram.data(), length1);
    in.SetPosition(0);
    TMemoryStream out;
    AnsiString method = "FlateDecode";
    r.OnCompress(in, out, method);
    r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
    r.PrintLn("<<");
    r.PrintLnF("/Length %d ", {Int(out.Size())});
    r.PrintLnF("/Length1 %d", {length1});
    r.PrintLn("/Filter [/" + method + "]");
    r.PrintLn(">>");
    r.PrintLn("stream");
    r.Print(AnsiString(out.Bytes()));
  } else {
    r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
    r.PrintF("<< /Length %d ", {length1});
    r.PrintLnF("/Length1 %d >>", {length1});
    r.PrintLn("stream");
    r.Print(FontProgram);
  }
  r.PrintLn("endstream");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFToUnicode::WriteObject()
{
  std::string map =
    "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\r\n"
    "/CMapName /Adobe-Identity-UCS def\r\n/CMapType 2 def\r\n"
    "1 begincodespacerange\r\n<0000> <FFFF>\r\nendcodespacerange\r\n";
  // At most 100 entries a block.
  std::vector<std::pair<uint32_t, std::u16string>> entries;
  for (const auto& [glyph, text] : Characters)
    if (!text.empty())
      entries.emplace_back(glyph, text);
  for (size_t first = 0; first < entries.size(); first += 100) {
    const size_t count = std::min<size_t>(100, entries.size() - first);
    map += std::to_string(count) + " beginbfchar\r\n";
    for (size_t i = first; i < first + count; ++i) {
      map += '<';
      AppendHex4(map, entries[i].first);
      map += "> <";
      for (char16_t unit : entries[i].second)
        AppendHex4(map, unit);
      map += ">\r\n";
    }
    map += "endbfchar\r\n";
  }
  map += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n";
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLnF("<< /Length %d >>", {Int(static_cast<int64_t>(map.size()))});
  r.PrintLn("stream");
  r.Print(map);
  r.PrintLn("endstream");
  r.PrintLn("endobj");
  r.PrintLn("");
}

// ---- Finding fonts ------------------------------------------------------------------------------

bool TRvRenderPDF::IsCJKCharset()
{
  return Converter && IsCJK(ResolveDefaultCharset(Converter->Font().Charset()));
}

bool TRvRenderPDF::IsTrueTypeFont(const AnsiString& name, TFontStyles style, int charset)
{
  TFontSpec spec{name, (style & fsBold) != 0, (style & fsItalic) != 0, charset};
  return FontService().ResolveFace(spec)->IsTrueType();
}

AnsiString TRvRenderPDF::MapFontName(const AnsiString& name, TFontStyles style, int charset)
{
  const bool bold = (style & fsBold) != 0;
  const bool italic = (style & fsItalic) != 0;
  if (IsCJK(charset)) {
    const AnsiString plain = WithoutBlanks(name) + CommaSuffix(bold, italic);
    AnsiString out;
    for (char c : plain) {
      const auto b = static_cast<unsigned char>(c);
      out += '#';
      out += HexDigits[b >> 4];
      out += HexDigits[b & 15];
    }
    return out;
  }
  const AnsiString upper = UpperCase(name);
  if (upper == "COURIER" || upper == "COURIER NEW")
    return "Courier" + DashSuffix(bold, italic);
  if (upper == "TIMES NEW ROMAN" || upper == "TIMESROMAN")
    return bold && italic ? "Times-BoldItalic" : bold ? "Times-Bold" : italic ? "Times-Italic" : "Times-Roman";
  if (upper == "SYMBOL")
    return "Symbol";
  if (upper == "ARIAL")
    return "Helvetica" + DashSuffix(bold, italic);
  if (upper == "ZAPFDINGBATS")
    return "ZapfDingbats";
  if (!IsTrueTypeFont(name, style, charset))
    return "Helvetica" + DashSuffix(bold, italic);
  return WithoutBlanks(name) + CommaSuffix(bold, italic);
}

TRPPDFFont* TRvRenderPDF::FindFont(const AnsiString& name, TFontStyles style, int charset)
{
  const AnsiString baseName = MapFontName(name, style, charset);
  // A Japanese and a Korean font of one face share the base name but not the CMap.
  const AnsiString key = IsCJK(charset) ? UpperCase(baseName) + '|' + std::to_string(charset) : UpperCase(baseName);
  if (auto it = FFontIndex.find(key); it != FFontIndex.end())
    return it->second;
  std::unique_ptr<TRPPDFFont> font = CreateFont(baseName, name, style, charset);
  TRPPDFFont* result = font.get();
  FFonts.push_back(std::move(font));
  FFontIndex[key] = result;
  return result;
}

std::unique_ptr<TRPPDFFont> TRvRenderPDF::CreateFont(const AnsiString& baseName, const AnsiString& name,
                                                     TFontStyles style, int charset)
{
  TFontSpec spec{name, (style & fsBold) != 0, (style & fsItalic) != 0, charset};
  std::unique_ptr<TRPPDFFont> font;
  if (IsCJK(charset)) {
    auto composite = std::make_unique<TRPPDFFontComposite>(*this);
    FillComposite(*composite, spec);
    font = std::move(composite);
  } else if (IsStandardFont(baseName) || baseName == "Symbol") {
    // The reader's own Symbol and ZapfDingbats: no face of ours is ever embedded under their names.
    font = std::make_unique<TRPPDFFont>(*this);
    font->Symbolic = baseName == "Symbol" || baseName == "ZapfDingbats";
  } else {
    auto trueType = std::make_unique<TRPPDFFontTrueType>(*this);
    trueType->BaseFont = baseName;
    FillTrueType(*trueType, spec);
    font = std::move(trueType);
  }
  font->FontName = name;
  font->BaseFont = baseName;
  font->Style = style;
  font->CharSet = charset;
  if (!font->Measure)
    font->Measure = FontService().Font(spec, 1000);
  if (auto* composite = dynamic_cast<TRPPDFFontComposite*>(font.get())) {
    composite->Descendant->FontName = name;
    composite->Descendant->BaseFont = baseName;
    composite->Descendant->Style = style;
  }
  return font;
}

void TRvRenderPDF::FillTrueType(TRPPDFFontTrueType& font, const TFontSpec& spec)
{
  font.Measure = FontService().Font(spec, 1000);
  const TSizedFont& sized = *font.Measure;
  font.Symbolic = spec.Charset == SYMBOL_CHARSET || sized.Face().IsSymbol();
  // A name the font service draws with another face's glyphs through a byte map of its own (a
  // symbol font's stand-in) is described, never embedded: its program would show other glyphs.
  bool standIn = false;
  for (const TFaceTableEntry& entry : FaceTable())
    standIn = standIn || (entry.ByteMap && SameText(spec.Name, entry.Name));
  const TOutlineMetrics m = OutlineMetrics(sized);
  font.FirstChar = std::clamp(m.FirstChar, 0, 255);
  font.LastChar = std::clamp(m.LastChar, font.FirstChar, 255);
  FillWidths(sized, font.FirstChar, font.LastChar, font.Widths);
  font.Descriptor->FontName = EscapeName(font.BaseFont);
  font.Descriptor->SetMetrics(sized, font.Widths[32]);
  if (font.Symbolic)
    font.Descriptor->Flags += 4 - 32;
  font.Embeddable = m.AllowsEmbedding && !standIn;
  font.Descriptor->Embeddable = font.Embeddable;
  if (EmbedFonts && font.Embeddable) {
    std::string program = FontFileBytes(sized.Face());
    if (program.empty()) {
      font.Embeddable = false;
      font.Descriptor->Embeddable = false;
    } else {
      font.FontFile = std::make_unique<TRPPDFFontFile>(*this);
      font.FontFile->FontProgram = std::move(program);
    }
  }
}

void TRvRenderPDF::FillComposite(TRPPDFFontComposite& font, const TFontSpec& spec)
{
  font.Measure = FontService().Font(spec, 1000);
  const TSizedFont& sized = *font.Measure;
  const TOutlineMetrics m = OutlineMetrics(sized);
  const bool monospaced = m.Panose[3] == 9;
  const bool japanese = spec.Charset == SHIFTJIS_CHARSET;
  font.CMapName = japanese ? (monospaced ? "90ms-RKSJ-H" : "90msp-RKSJ-H") : (monospaced ? "KSCms-UHC-HW-H" : "KSCms-UHC-H");
  const AnsiString baseName = MapFontName(spec.Name, (spec.Bold ? fsBold : 0) | (spec.Italic ? fsItalic : 0), spec.Charset);
  font.Descriptor->FontName = baseName;
  font.Descriptor->SetMetrics(sized, 0);
  AnsiString style = "<< /Panose <";
  for (int index : {7, 6, 0, 1, 2}) {
    style += HexDigits[m.Panose[index] >> 4];
    style += HexDigits[m.Panose[index] & 15];
  }
  font.Descriptor->StyleText = style + "00000000000000>>>";
  TRPPDFFontDescendant& d = *font.Descendant;
  d.Ordering = japanese ? "Japan1" : "Korea1";
  d.Supplement = japanese ? 2 : 1;
  // A glyph without a width of its own is a full-width one: 1 em.
  d.DefaultWidth = 1000;
  d.AverageWidth = sized.AveCharWidth();
  // A face that writes the charset (the font service finds an installed one for it) is embedded:
  // readers then show the glyphs the report was laid out with, whatever faces they have.
  const std::string_view sample = SampleCharacter(spec.Charset);
  const TSizedFont::Run probe = sized.Layout(sample);
  if (sized.Face().IsTrueType() && m.AllowsEmbedding && probe.Glyphs.size() == 1 && probe.Glyphs[0] != 0) {
    std::string program = FontFileBytes(sized.Face());
    if (!program.empty() && !SubsetTrueTypeRenumbered(program, {0}).empty()) {
      font.FontFile = std::make_unique<TRPPDFFontFile>(*this);
      font.FontFile->FontProgram = std::move(program);
      font.ToUnicode = std::make_unique<TRPPDFToUnicode>(*this);
      font.CMapName = "Identity-H";
      d.Identity = true;
      d.Ordering = "Identity";
      d.Supplement = 0;
      font.Descriptor->Embeddable = true;
    }
  }
  d.CharSet = SelectedCharset(sized.Face(), spec.Charset);
  font.FirstChar = std::clamp(m.FirstChar, 0, 255);
  font.LastChar = std::clamp(m.LastChar, font.FirstChar, 255);
  FillWidths(sized, font.FirstChar, font.LastChar, font.Widths);
  d.FirstChar = font.FirstChar;
  d.LastChar = font.LastChar;
  std::copy(std::begin(font.Widths), std::end(font.Widths), d.Widths);
}

// ---- Text ---------------------------------------------------------------------------------------

void TRvRenderPDF::FontChanged(const TFont&) { FFontChanged = true; }

void TRvRenderPDF::RefreshFont()
{
  if (!FFontChanged || !Converter || !FInDocument)
    return;
  FFontChanged = false;
  const TFont& font = Converter->Font();
  const int charset = ResolveDefaultCharset(font.Charset());
  FCurFont = FindFont(font.Name(), font.Style(), charset);
  FFontUnderline = (font.Style() & fsUnderline) != 0;
  FFontStrikeOut = (font.Style() & fsStrikeOut) != 0;
  // The size the reader measured with: the record's height to the half point (the whole points of
  // the font when the record does not describe it), smaller for sub- and superscript as the
  // printer draws them, which also sit raised or lowered by a share of the full size.
  const TFontRecord& rec = Converter->FontRec;
  const double points = Converter->FontPoints();
  FFontSize = std::abs(points - font.Size()) <= 0.5 ? points : font.Size();
  FFontRise = FFontSize * ScriptRise(rec);
  if (rec.Superscript || rec.Subscript)
    FFontSize /= ScriptShrink;
  if (FCurrentPage)
    FCurrentPage->FontColor = font.Color();
  FFontRotation = Converter->FontRec.Rotation;
}

double TRvRenderPDF::MeasureText(const AnsiString& text, double size)
{
  RefreshFont();
  if (!FCurFont || !FCurFont->Measure)
    return 0;
  int extent = FCurFont->Measure->TextWidth(text);
  if (extent == 0)
    extent = 1;
  return extent / 1000.0 * size / 72.0;
}

double TRvRenderPDF::TextSize() const { return FFontSize; }

void TRvRenderPDF::WriteText(const AnsiString& text, double x, double y)
{
  if (!FInDocument || !FCurrentPage || !Converter)
    return;
  RefreshFont();
  if (!FCurFont || !std::isfinite(x) || !std::isfinite(y))
    return;
  DropMove();
  TRPPDFPage& page = *FCurrentPage;
  std::string& c = Content();
  c += "BT\r\n";
  if (!page.Written.FontColorWritten || page.Written.FontColor != page.FontColor) {
    c += ColorToPDF(page.FontColor) + " rg\r\n";
    page.Written.FontColorWritten = true;
    page.Written.FontColor = page.FontColor;
    page.Written.PenColorWritten = false;
    page.Written.BrushColorWritten = false;
  }
  const double size = FFontSize;
  c += '/';
  c += FCurFont->ResName;
  c += ' ';
  AppendSize(c, size);
  c += " Tf\r\n";
  if (FFontRise != 0) {
    AppendFixed(c, FFontRise);
    c += " Ts\r\n";
  }
  // The text's origin is its baseline point, as the printer places it.
  AppendFixed(c, x * 72.0);
  c += ' ';
  AppendFixed(c, PY(y));
  c += " Td\r\n";
  if (FFontRotation != 0) {
    const double theta = FFontRotation * std::numbers::pi / 180.0;
    for (double v : {std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), x * 72.0}) {
      AppendFixed(c, v);
      c += ' ';
    }
    AppendFixed(c, PY(y));
    c += " Tm\r\n";
  }
  if (FCharSpacing != 0) {
    AppendFixed(c, FCharSpacing);
    c += " Tc\r\n";
  }
  UseResource(page.Fonts, FCurFont);
  FCurFont->AppendShown(c, text);
  // The rise and the character spacing are text state that outlives ET: they go back to 0 for the
  // texts that follow.
  c += " Tj\r\n";
  if (FFontRise != 0)
    c += "0 Ts\r\n";
  if (FCharSpacing != 0)
    c += "0 Tc\r\n";
  c += "ET\r\n";

  if (FFontRotation == 0 && (FFontUnderline || FFontStrikeOut)) {
    // Underline and strike-out are drawn in the font colour with a solid pen, whatever the reader's
    // pen is; the cache then forgets the pen so that the next shape writes its own.
    const double savedWidth = PenWidth;
    const TColor savedPen = page.PenColor;
    const double end = x + MeasureText(text, size) + FCharSpacing / 72.0 * std::max(Length(text) - 1, 0);
    // The page's projecting line caps reach half the rule's width beyond its ends, so the path is
    // that much shorter at each end and the ink spans the text exactly.
    auto rule = [&](double width, double ruleY) {
      PenWidth = width;
      page.PenColor = page.FontColor;
      SyncState(psSolid, bsClear);
      const double cap = std::min(width / 2, (end - x) / 2);
      WriteMove(x + cap, ruleY);
      WriteLine(end - cap, ruleY);
      PaintPath(psSolid, bsClear);
    };
    if (FFontUnderline) {
      const double width = (size + 1) * 0.0014;
      rule(width, y + 1.5 * width);
    }
    if (FFontStrikeOut)
      rule((size + 1) * 0.0006, y - size / 72.0 * 0.22);
    PenWidth = savedWidth;
    page.PenColor = savedPen;
    page.Written.PenColorWritten = false;
    page.Written.PenStyleWritten = false;
  }
}

void TRvRenderPDF::LeftText(const AnsiString& text, double x, double y) { WriteText(text, x, y); }

namespace {

// Moves (x, y) back by `width` inches along the baseline of text turned by `rotation` degrees. A
// negative turn or one beyond a full circle is taken as its remainder in 0..360, as the text matrix
// draws it.
void MoveBackAlongBaseline(double rotation, double width, double& x, double& y)
{
  double r = std::fmod(rotation, 360.0);
  if (r < 0)
    r += 360.0;
  if (r == 0) {
    x -= width;
    return;
  }
  const double theta = r * std::numbers::pi / 180.0;
  x -= width * std::cos(theta);
  y += width * std::sin(theta);
}

}  // namespace

void TRvRenderPDF::CenterText(const AnsiString& text, double x, double y)
{
  RefreshFont();
  MoveBackAlongBaseline(FFontRotation, MeasureText(text, FFontSize) / 2.0, x, y);
  WriteText(text, x, y);
}

void TRvRenderPDF::RightText(const AnsiString& text, double x, double y)
{
  RefreshFont();
  MoveBackAlongBaseline(FFontRotation, MeasureText(text, FFontSize), x, y);
  WriteText(text, x, y);
}

void TRvRenderPDF::AdvanceRightText(double& x, double& y, double width, const AnsiString& text)
{
  const double w = MeasureText(text, FFontSize);
  AdvancePos(x, y, width - w);
  AdvancePos(x, y, w);
  RightText(text, x, y);
}

void TRvRenderPDF::BlockText(const AnsiString& text, double x, double y, double width)
{
  if (!FInDocument || !Converter)
    return;
  RefreshFont();
  // A single word of a simple font is spread over the width by the character spacing of one text
  // piece instead of a piece a letter: every letter stands where the letter-spaced pieces put it,
  // and readers that extract text see the word whole (right-aligned amounts are block texts of
  // one word whose width differs from the measured one by a fraction of a point). Blanks in front
  // of the word (a padded amount) keep their own width, as the letter-spaced pieces leave them: they
  // are a piece of their own and only the gaps between the word's letters widen; a single letter
  // after them is not spread at all.
  const size_t wordStart = text.find_first_not_of(' ');
  if (FCurFont && !FCurFont->Composite() && wordStart != AnsiString::npos && Length(text) - wordStart > 1 &&
      text.find(' ', wordStart) == AnsiString::npos && std::isfinite(width)) {
    const AnsiString word = text.substr(wordStart);
    if (wordStart > 0) {
      const AnsiString blanks = text.substr(0, wordStart);
      const double blanksWidth = MeasureText(blanks, FFontSize);
      LeftText(blanks, x, y);
      AdvancePos(x, y, blanksWidth);
      width -= blanksWidth;
    }
    FCharSpacing = (width - MeasureText(word, FFontSize)) / (Length(word) - 1) * 72.0;
    LeftText(word, x, y);
    FCharSpacing = 0;
    return;
  }
  AnsiString rest = text;
  int n = CountInnerSpaces(rest);
  if (n == 0)
    n = SpreadWord(rest);
  if (n == 0)
    n = 1;  // a single character
  const double size = FFontSize;
  const double blank = MeasureText(" ", FFontSize);
  const double total = MeasureText(rest, size);
  const double b = (width - total) / n + blank;
  AnsiString word;
  GetNextWord(rest, word);
  LeftText(word, x, y);
  AdvancePos(x, y, MeasureText(word, size));
  while (!rest.empty()) {
    AnsiString spaces;
    GetLeadingSpaces(rest, spaces);
    GetNextWord(rest, word);
    if (spaces.empty() && word.empty())
      break;
    AdvanceRightText(x, y, MeasureText(word, size) + static_cast<double>(spaces.size()) * b, spaces + word);
  }
}

void TRvRenderPDF::TextRect(const TRect& rect, double x, double y, const AnsiString& text)
{
  if (!FInDocument || !FCurrentPage || !Converter)
    return;
  RefreshFont();
  if (!std::isfinite(x) || !std::isfinite(y))
    return;
  DropMove();
  TRPPDFPage& page = *FCurrentPage;
  // What " Q " restores: the PDF state of before " q ", so the written-state cache of then.
  const TPDFWrittenState saved = page.Written;
  const double savedWidth = PenWidth;
  Content() += " q \r\n";
  PenWidth = 0;
  const TPenStyle pen = ReaderPenStyle();
  const TBrushStyle brush = ReaderBrushStyle();
  if (pen != psClear || brush != bsClear) {
    TakeColors(true);
    SyncState(pen, brush);
  }
  // The box clips the text whether or not its frame is painted, as the printer clips it.
  WriteRectPath(rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0);
  Content() += "W n \r\n";
  WriteText(text, x, y);
  Content() += " Q \r\n";
  page.Written = saved;
  PenWidth = savedWidth;
}

}  // namespace ampwise
