// The PDF exporter's texts and fonts: base font names, the standard Type1 fonts, TrueType fonts with
// descriptors and embedded font files, Type0 fonts for Japanese and Korean, and the text operators.
#include <cmath>
#include <numbers>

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

// Sub- and superscript are drawn this much smaller than the record's height, superscript raised
// and subscript lowered by these shares of the full size.
constexpr double ScriptShrink = 1.667;
constexpr double SuperscriptRise = 1.0 / 3.0;
constexpr double SubscriptDrop = 1.0 / 5.0;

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
  // The tag: six capitals from the set of bytes, so that different subsets of a face differ.
  uint32_t hash = 2166136261u;
  for (char c : bytes)
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  AnsiString tag;
  for (int i = 0; i < 6; ++i, hash /= 26)
    tag += static_cast<char>('A' + hash % 26);
  BaseFont = tag + "+" + BaseFont;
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

void TRPPDFFontComposite::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Font");
  r.PrintLn("/Subtype /" + SubType);
  r.PrintLn("/Name /" + ResName);
  r.PrintLn("/BaseFont /" + BaseFont);  // already written as "#" codes
  r.PrintLn("/Encoding /" + CMapName);
  r.PrintLnF("/DescendantFonts [ %d 0 R ]", {Int(Descendant->ObjectNumber)});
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
  const AnsiString key = UpperCase(baseName);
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
  d.DefaultWidth = sized.MaxCharWidth();
  d.AverageWidth = sized.AveCharWidth();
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
  FFontRise = 0;
  if (rec.Superscript || rec.Subscript) {
    FFontRise = rec.Superscript ? FFontSize * SuperscriptRise : -FFontSize * SubscriptDrop;
    FFontSize /= ScriptShrink;
  }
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
  UseResource(page.Fonts, FCurFont);
  for (char ch : text)
    FCurFont->Used[static_cast<uint8_t>(ch)] = true;
  c += '(';
  for (char ch : text) {
    if (ch == '(' || ch == ')' || ch == '\\')
      c += '\\';
    c += ch;
  }
  // The rise is text state that outlives ET: it goes back to 0 for the texts that follow.
  c += FFontRise != 0 ? ") Tj\r\n0 Ts\r\nET\r\n" : ") Tj\r\nET\r\n";

  if (FFontRotation == 0 && (FFontUnderline || FFontStrikeOut)) {
    // Underline and strike-out are drawn in the font colour with a solid pen, whatever the reader's
    // pen is; the cache then forgets the pen so that the next shape writes its own.
    const double savedWidth = PenWidth;
    const TColor savedPen = page.PenColor;
    const double end = x + MeasureText(text, size);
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

void TRvRenderPDF::CenterText(const AnsiString& text, double x, double y)
{
  RefreshFont();
  const double w = MeasureText(text, FFontSize) / 2.0;
  if (FFontRotation == 0 || FFontRotation < 0 || FFontRotation > 360) {
    x -= w;
  } else {
    const double theta = FFontRotation * std::numbers::pi / 180.0;
    x -= w * std::cos(theta);
    y += w * std::sin(theta);
  }
  WriteText(text, x, y);
}

void TRvRenderPDF::RightText(const AnsiString& text, double x, double y)
{
  RefreshFont();
  const double w = MeasureText(text, FFontSize);
  if (FFontRotation == 0 || FFontRotation < 0 || FFontRotation > 360) {
    x -= w;
  } else {
    const double theta = FFontRotation * std::numbers::pi / 180.0;
    x -= w * std::cos(theta);
    y += w * std::sin(theta);
  }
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
