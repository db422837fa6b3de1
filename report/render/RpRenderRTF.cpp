// The RTF exporter: font and colour tables, drawing objects, text boxes and metafile pictures.
#include "report/render/RpRenderRTF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/CodePage.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/MetafileWriter.h"

namespace ampwise {

namespace {

const char* const CRLF = "\r\n";
const char* const NoFrame =
    "\\dplinehollow\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew1"
    "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb255"
    "\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255\\dpfillpat0";
const char* const HexDigits = "0123456789ABCDEF";

// Metafile units of a picture per inch across and down.
constexpr double PictureUnitsX = 102.0;
constexpr double PictureUnitsY = 109.0;

const TTypeInfo* ImageOutputType()
{
  static const TTypeInfo t = EnumTypeInfo("TImageOutput", {"ioHigherQuality", "ioSmallerSize"});
  return &t;
}

const TTypeInfo* ImageEncodingType()
{
  static const TTypeInfo t = EnumTypeInfo("TImageEncoding", {"ieBinary", "ieHex"});
  return &t;
}

// The nearest whole number (halves to even) as a 32-bit value; EInvalidOp when it does not fit.
int RoundInt(double value) { return CheckedInt32(static_cast<double>(Round(value))); }

// Inches to twips.
AnsiString Twips(double inches) { return std::to_string(RoundInt(inches * 1440.0)); }

AnsiString Num(int64_t value) { return std::to_string(value); }

// A colour as 0x00BBGGRR; negative values (system colours) count as black.
int32_t RGBOf(TColor color) { return color < 0 ? 0 : static_cast<int32_t>(color & 0xFFFFFF); }

AnsiString Hex2(unsigned char byte)
{
  AnsiString s;
  s += HexDigits[byte >> 4];
  s += HexDigits[byte & 0xF];
  return s;
}

// Appends `text` with a backslash before "\", "{" and "}".
void AppendEscaped(AnsiString& out, std::string_view text)
{
  for (char c : text) {
    if (c == '\\' || c == '{' || c == '}')
      out += '\\';
    out += c;
  }
}

// The one character of a well-formed UTF-8 text, or -1 when it holds more or none.
int32_t SingleCodePoint(std::string_view utf8)
{
  if (utf8.empty())
    return -1;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (utf8.size() != length)
    return -1;
  int32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return c;
}

// The character set a font resolves to: a default the locale leaves unresolved is the ANSI set of
// a Western code page (0 under 1252), which readers map to a code page; they map no set 1.
int ResolvedCharset(int charset)
{
  const uint8_t resolved = ResolveDefaultCharset(static_cast<uint8_t>(charset));
  return resolved == DEFAULT_CHARSET ? ANSI_CHARSET : resolved;
}

bool IsDoubleByteCharset(uint8_t charset)
{
  switch (ResolveDefaultCharset(charset)) {
  case 128: case 129: case 130: case 134: case 136: return true;
  default: return false;
  }
}

// The code page whose characters a double-byte font's bytes are: the font's own when the platform
// knows it, else the ANSI code page.
int DoubleByteCodePage(uint8_t charset)
{
  const int codePage = CodePageOfCharset(ResolveDefaultCharset(charset));
  return IsSupportedCodePage(codePage) ? codePage : CP_ACP;
}

bool HasHighByte(std::string_view text)
{
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 128)
      return true;
  return false;
}

}  // namespace

TClass TRvRenderRTF::StaticClass()
{
  return DefineClass<TRvRenderRTF, TRPRenderStream>("TRvRenderRTF", [](TPropertyBuilder<TRvRenderRTF>& p) {
    p.Property("OnDecodeImage", TypeInfoMethod(), &TRvRenderRTF::OnDecodeImage, &TRvRenderRTF::OnDecodeImage);
    p.Property("ImageOutput", ImageOutputType(), &TRvRenderRTF::ImageOutput, &TRvRenderRTF::ImageOutput)
        .Default(ioHigherQuality);
    p.Property("ImageEncoding", ImageEncodingType(), &TRvRenderRTF::ImageEncoding, &TRvRenderRTF::ImageEncoding)
        .Default(ieHex);
  });
}

TRvRenderRTF::TRvRenderRTF(TComponent* owner) : TRPRenderStream(owner)
{
  SetDisplayName("Rich Text Format (RTF)");
  SetFileExtension("*.rtf");
}

TRvRenderRTF::~TRvRenderRTF() = default;

void TRvRenderRTF::Print(const AnsiString& text)
{
  if (FBody) {
    if (!text.empty())
      FBody->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return;
  }
  TRPRenderStream::Print(text);
}

// ---- Tables and formatting ----------------------------------------------------------------------

bool TRvRenderRTF::DoubleByteFont() const
{
  return Converter && IsDoubleByteCharset(static_cast<uint8_t>(Converter->FontRec.CharSet));
}

int TRvRenderRTF::RTFFontIndex()
{
  if (!Converter)
    return 0;
  const TFontRecord& font = Converter->FontRec;
  // The character set the font resolves to: readers map no default set to a code page.
  AnsiString entry = "\\fcharset" + Num(ResolvedCharset(font.CharSet)) + "\\fprq0 ";
  if (DoubleByteFont() && HasHighByte(font.Name)) {
    for (char c : font.Name)
      entry += "\\'" + Hex2(static_cast<unsigned char>(c));
  } else {
    // Braces in a name would end the table entry early.
    AppendEscaped(entry, font.Name);
  }
  // The entries differ from each other even ignoring case, so an entry equal byte for byte is the
  // only one that matches: the comparison ignoring case is needed only without one.
  for (size_t i = 0; i < FFonts.size(); ++i)
    if (FFonts[i] == entry)
      return static_cast<int>(i);
  for (size_t i = 0; i < FFonts.size(); ++i)
    if (AnsiSameText(FFonts[i], entry))
      return static_cast<int>(i);
  FFonts.push_back(entry);
  return static_cast<int>(FFonts.size() - 1);
}

int TRvRenderRTF::RTFColorIndex(TColor color)
{
  const int32_t rgb = RGBOf(color);
  AnsiString entry = ";\\red" + Num(GetRValue(rgb)) + "\\green" + Num(GetGValue(rgb)) + "\\blue" + Num(GetBValue(rgb));
  for (size_t i = 0; i < FColors.size(); ++i)
    if (FColors[i] == entry)
      return static_cast<int>(i + 1);
  FColors.push_back(entry);
  return static_cast<int>(FColors.size());
}

int TRvRenderRTF::HalfPoints() const
{
  // The record's own height: a size between whole points keeps its half point.
  return Converter ? RoundInt(Converter->FontPoints() * 2) : 0;
}

void TRvRenderRTF::WriteFontFormat()
{
  if (!Converter)
    return;
  const TFontRecord& rec = Converter->FontRec;
  const TFontStyles style = Converter->Font().Style();
  AnsiString s = "\\f" + Num(RTFFontIndex()) + "\\fs" + Num(HalfPoints());
  s += (style & fsBold) ? "\\b" : "\\b0";
  s += (style & fsItalic) ? "\\i" : "\\i0";
  s += (style & fsUnderline) ? "\\ul" : "\\ul0";
  s += (style & fsStrikeOut) ? "\\strike" : "\\strike0";
  s += rec.Superscript ? "\\super" : rec.Subscript ? "\\sub" : "\\nosupersub";
  Print(s);
}

void TRvRenderRTF::WriteRTFText(const AnsiString& text)
{
  AnsiString out;
  out.reserve(text.size() + text.size() / 8);
  if (!DoubleByteFont() || !HasHighByte(text)) {
    AppendEscaped(out, text);
    Print(out);
    return;
  }
  const int codePage = DoubleByteCodePage(static_cast<uint8_t>(Converter->FontRec.CharSet));
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 128 && i + 1 < text.size() && IsLeadByte(byte, codePage)) {
      const std::string_view pair(text.data() + i, 2);
      const std::string utf8 = AnsiToUtf8(pair, codePage);
      int32_t unit = SingleCodePoint(utf8);
      AnsiString bytes(pair);
      if (unit < 0 || unit > 0xFFFF) {
        unit = 0xFFFD;
      } else {
        AnsiString back = Utf8ToAnsi(utf8, codePage);
        if (back.size() == 2)
          bytes = back;
      }
      out += "\\uc2\\u" + Num(unit) + "\\'" + Hex2(static_cast<unsigned char>(bytes[0])) + "\\'" +
             Hex2(static_cast<unsigned char>(bytes[1]));
      ++i;
    } else {
      AppendEscaped(out, std::string_view(text.data() + i, 1));
    }
  }
  Print(out);
}

// ---- Drawing objects ----------------------------------------------------------------------------

void TRvRenderRTF::WriteDOPosition(double x1, double y1, double x2, double y2)
{
  Print("\\dpx" + Twips(std::min(x1, x2)) + "\\dpy" + Twips(std::min(y1, y2)) + "\\dpxsize" +
        Twips(std::abs(x2 - x1)) + "\\dpysize" + Twips(std::abs(y2 - y1)));
}

void TRvRenderRTF::WriteDOLine()
{
  if (!Converter)
    return;
  const TPen& pen = Converter->Pen();
  AnsiString s;
  switch (pen.Style()) {
  case psSolid: s = "\\dplinesolid"; break;
  case psDash: s = "\\dplinedash"; break;
  case psDot: s = "\\dplinedot"; break;
  case psDashDot: s = "\\dplinedado"; break;
  case psDashDotDot: s = "\\dplinedadodo"; break;
  case psClear: s = "\\dplinehollow"; break;
  default: break;
  }
  const int32_t rgb = RGBOf(pen.Color());
  s += "\\dplinecor" + Num(GetRValue(rgb)) + "\\dplinecog" + Num(GetGValue(rgb)) + "\\dplinecob" + Num(GetBValue(rgb));
  // The renderer's pen width (inches) is the current one; streams without it give the pen object
  // its width in points.
  s += "\\dplinew" + Twips(PenWidth > 0 ? PenWidth : pen.Width() / 72.0);
  Print(s);
}

void TRvRenderRTF::WriteDOFill()
{
  if (!Converter)
    return;
  const TBrush& brush = Converter->Brush();
  const int32_t rgb = RGBOf(brush.Color());
  AnsiString s = "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb255";
  s += "\\dpfillbgcr" + Num(GetRValue(rgb)) + "\\dpfillbgcg" + Num(GetGValue(rgb)) + "\\dpfillbgcb" + Num(GetBValue(rgb));
  s += "\\dpfillpat";
  switch (brush.Style()) {
  case bsSolid: s += "1"; break;
  case bsHorizontal: s += "20"; break;
  case bsVertical: s += "21"; break;
  case bsFDiagonal: s += "22"; break;
  case bsBDiagonal: s += "23"; break;
  case bsCross: s += "24"; break;
  case bsDiagCross: s += "25"; break;
  default: s += "0"; break;  // bsClear and styles a damaged stream names
  }
  Print(s);
}

void TRvRenderRTF::ShapeObject(const char* kind, double x1, double y1, double x2, double y2)
{
  if (!Converter)
    return;
  Print(CRLF);
  Print("{\\*\\do\\dolock\\dobxpage\\dobypage");
  Print(kind);
  WriteDOPosition(x1, y1, x2, y2);
  WriteDOLine();
  WriteDOFill();
  Print("}");
}

void TRvRenderRTF::Rectangle(double x1, double y1, double x2, double y2) { ShapeObject("\\dprect", x1, y1, x2, y2); }

void TRvRenderRTF::Ellipse(double x1, double y1, double x2, double y2) { ShapeObject("\\dpellipse", x1, y1, x2, y2); }

void TRvRenderRTF::RoundRect(double x1, double y1, double x2, double y2, double, double)
{
  ShapeObject("\\dprect\\dproundr", x1, y1, x2, y2);
}

void TRvRenderRTF::MoveTo(double x, double y)
{
  FCurrentX = x;
  FCurrentY = y;
}

void TRvRenderRTF::LineTo(double x, double y)
{
  if (Converter) {
    const double cx = FCurrentX, cy = FCurrentY;
    AnsiString s = CRLF;
    s += "{\\*\\do\\dolock\\dobxpage\\dobypage\\dpline\\dpptx0";
    // The second point of the line within its box: across the box's diagonal or its other one.
    if ((x > cx) != (y > cy))
      s += "\\dppty" + Twips(std::abs(y - cy)) + "\\dpptx" + Twips(std::abs(x - cx)) + "\\dppty0";
    else
      s += "\\dppty0\\dpptx" + Twips(std::abs(x - cx)) + "\\dppty" + Twips(std::abs(y - cy));
    Print(s);
    WriteDOPosition(cx, cy, x, y);
    WriteDOLine();
    Print("}");
  }
  MoveTo(x, y);
}

// ---- Texts --------------------------------------------------------------------------------------

void TRvRenderRTF::TextRect(const TRect& rect, double, double, const AnsiString& text)
{
  if (!Converter)
    return;
  const int font = RTFFontIndex();
  Print(CRLF);
  Print("{\\*\\do\\dolock\\dobxpage\\dobypage");
  Print("\\dptxbx\\dptxbxmar0");
  Print("{\\dptxbxtext {\\f" + Num(font) + "\\fs" + Num(HalfPoints()) + " ");
  WriteFontFormat();
  const int foreground = RTFColorIndex(Converter->FontRec.Color);
  const int background = RTFColorIndex(Converter->Brush().Color());
  Print("\\cf" + Num(foreground) + "\\cb" + Num(background) + " ");
  WriteRTFText(text);
  Print("\\par}}");
  WriteDOPosition(rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0);
  Print(NoFrame);
  Print("}");
}

void TRvRenderRTF::LeftText(const AnsiString& text, double x, double y)
{
  if (!Converter)
    return;
  const double h = Converter->FontPoints() / 72;
  const double w = Converter->TextWidth(text);
  // A word processor breaks a line that does not fit its box, and lays the text out with metrics
  // of its own: the box reaches one em past the measured text, so that the text keeps its line.
  // The box has neither frame nor fill, and the text stays where it starts.
  const TRect rect{RoundInt(x * 72), RoundInt((y - h) * 72), RoundInt((x + w + h) * 72) + 1, RoundInt((y + 0.25 * h) * 72)};
  TextRect(rect, x, y, text);
}

void TRvRenderRTF::CenterText(const AnsiString& text, double x, double y)
{
  if (text.empty() || !Converter)
    return;
  LeftText(text, x - Converter->TextWidth(text) / 2, y);
}

void TRvRenderRTF::RightText(const AnsiString& text, double x, double y)
{
  if (!Converter)
    return;
  LeftText(text, x - Converter->TextWidth(text), y);
}

void TRvRenderRTF::BlockText(const AnsiString& text, double x, double y, double width)
{
  if (!Converter)
    return;
  AnsiString rest = text;
  const int n = CountInnerSpaces(rest);
  // A single word or amount is one text box where the block starts, never a box per letter.
  if (n == 0) {
    LeftText(rest, x, y);
    return;
  }
  const double blankWidth = (width - Converter->TextWidth(rest)) / n + Converter->TextWidth(" ");
  AnsiString word;
  GetNextWord(rest, word);
  LeftText(word, x, y);
  AdvancePos(x, y, Converter->TextWidth(word));
  while (!rest.empty()) {
    AnsiString spaces;
    GetLeadingSpaces(rest, spaces);
    GetNextWord(rest, word);
    AdvanceRightText(x, y, Converter->TextWidth(word) + static_cast<double>(spaces.size()) * blankWidth, spaces + word);
  }
}

// ---- Pictures -----------------------------------------------------------------------------------

void TRvRenderRTF::WritePicture(double x1, double y1, double x2, double y2, const TGraphic& graphic)
{
  const int units = RoundInt(std::abs(x2 - x1) * PictureUnitsX);
  const int unitsDown = RoundInt(std::abs(y2 - y1) * PictureUnitsY);
  const bool enhanced = ImageOutput == ioSmallerSize;
  const TRecordedMetafile metafile =
      RecordStretchedMetafile(graphic, units, unitsDown, enhanced ? TMetafileKind::Enhanced : TMetafileKind::Windows);
  // A Windows metafile goes without its placeable header.
  const std::string_view data = enhanced ? std::string_view(metafile.Bytes) : std::string_view(metafile.Bytes).substr(22);

  AnsiString s = CRLF;
  s += CRLF;
  s += "{\\*\\do\\dobxpage\\dobypage\\dptxbx\\dptxlrtb";
  s += CRLF;
  s += "{\\dptxbxtext\\pard\\plain \\ql ";
  s += "\\li0\\ri0\\widctlpar\\aspalpha\\aspnum\\faauto\\adjustright";
  s += "\\rin0\\lin0\\itap0 ";
  s += "\\fs24\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033";
  s += "{";
  s += CRLF;
  s += "{\\pict ";
  s += enhanced ? "\\emfblip" : "\\wmetafile8";
  // The goal size is the picture's box, which the reader fills.
  s += "\\picw" + Num(metafile.MMWidth) + "\\pich" + Num(metafile.MMHeight) + "\\picwgoal" + Twips(std::abs(x2 - x1)) +
       "\\pichgoal" + Twips(std::abs(y2 - y1));
  if (ImageEncoding == ieHex) {
    s += ' ';
    s.reserve(s.size() + data.size() * 2 + data.size() / 16 + 2);
    for (size_t i = 0; i < data.size(); ++i) {
      s += Hex2(static_cast<unsigned char>(data[i]));
      if (i % 32 == 31)
        s += CRLF;
    }
  } else {
    s += "\\bin" + Num(static_cast<int64_t>(data.size())) + " ";
    s += data;
  }
  s += "}\\par}}";
  s += CRLF;
  Print(s);
  WriteDOPosition(x1, y1, x2, y2);
  Print(NoFrame);
  Print("}");
}

void TRvRenderRTF::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap)
{
  WritePicture(x1, y1, x2, y2, bitmap);
}

void TRvRenderRTF::StretchDraw(const TRect& rect, TGraphic& graphic)
{
  WritePicture(rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0, graphic);
}

// ---- Document -----------------------------------------------------------------------------------

void TRvRenderRTF::DocBegin()
{
  FFonts.clear();
  FColors.clear();
  FBody = std::make_unique<TMemoryStream>();
  FPagesBegun = 0;
  // A rendering starts with no pen width of its own: until the stream sets one, lines take the
  // width of the pen object.
  PenWidth = 0;
}

void TRvRenderRTF::PageBegin()
{
  if (FPagesBegun++ > 0)
    Print("\\page ");
}

void TRvRenderRTF::ReleaseDocument()
{
  FBody.reset();
  FFonts.clear();
  FColors.clear();
}

void TRvRenderRTF::DocEnd()
{
  std::unique_ptr<TMemoryStream> body = std::move(FBody);  // output goes to the output stream now
  try {
    if (body && !RenderFailed) {
      if (!OutputStream())
        OpenOutputFile(OutputFileName);
      AnsiString head = "{\\rtf1\\ansi{\\fonttbl";
      for (size_t i = 0; i < FFonts.size(); ++i)
        head += "{\\f" + Num(static_cast<int64_t>(i)) + FFonts[i] + ";}";
      head += "}{\\colortbl";
      for (const AnsiString& color : FColors)
        head += color;
      // A closing ";" ends the last colour too: readers take a colour only at its ";".
      if (!FColors.empty())
        head += ';';
      head += "}\\paperw" + Twips(PageWidth) + "\\paperh" + Twips(PageHeight);
      if (Converter && Converter->Orientation == 1)
        head += "\\landscape";
      head += "\\lytprtmet\\viewkind1";
      // A paragraph mark ends the body: without one, readers lay the last page over the one before.
      const std::string_view tail = "\\par}";
      auto* memory = dynamic_cast<TMemoryStream*>(OutputStream());
      if (memory && memory->Position() == memory->Size()) {
        // A memory stream written at its end takes the body's block as its own: the bytes it held
        // and the head go in front of the body there, so that the body is not copied once more
        // into fresh memory.
        const int64_t held = memory->Size();
        const int64_t bodySize = body->Size();
        const int64_t front = held + static_cast<int64_t>(head.size());
        body->SetSize(front + bodySize);
        uint8_t* bytes = body->Memory();
        std::memmove(bytes + front, bytes, static_cast<size_t>(bodySize));
        if (held > 0)
          std::memcpy(bytes, memory->Memory(), static_cast<size_t>(held));
        std::memcpy(bytes + held, head.data(), head.size());
        body->SetPosition(body->Size());
        body->WriteString(tail);
        memory->Swap(*body);
      } else {
        Print(head);
        OutputStream()->WriteBuffer(body->Memory(), body->Size());
        Print(AnsiString(tail));
      }
    }
  } catch (...) {
    RenderFailed = true;
    ReleaseDocument();
    CloseOutput();
    throw;
  }
  ReleaseDocument();
  CloseOutput();
}

void TRvRenderRTF::RenderToFile(TStream* stream, const TFileName& fileName)
{
  RenderToNamedFile(stream, fileName);
}

}  // namespace ampwise
