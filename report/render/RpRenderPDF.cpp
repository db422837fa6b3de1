// The PDF exporter's document: the component, the objects of the document structure, numbering,
// the cross-reference table and the output.
#include "report/render/RpRenderPDF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/ComponentStream.h"
#include "platform/core/TypInfo.h"

namespace ampwise {

namespace {

// The descriptor is built on the first call and shared by later ones, so the returned pointer
// stays valid while the program runs.
const TTypeInfo* FontEncodingType()
{
  static const TTypeInfo t = EnumTypeInfo("TPDFFontEncoding", {"feMacRomanEncoding", "feMacExpertEncoding",
                                                               "feWinAnsiEncoding", "fePDFDocEncoding",
                                                               "feStandardEncoding"});
  return &t;
}

const TTypeInfo* ImageQualityType()
{
  static const TTypeInfo t = OrdinalTypeInfo("TImageQualityRange", TOrdType::otSLong, 1, 100);
  return &t;
}

// Objects are collected in memory and handed to the output stream in pieces of this size.
constexpr size_t FlushSize = size_t(256) << 10;

// Widens a number to int64_t, so object numbers, counts and date parts all enter the braced
// argument lists as one integer type.
int64_t Int(int64_t value) { return value; }

}  // namespace

// ---- TRPPDFDocInfo ------------------------------------------------------------------------------

TClass TRPPDFDocInfo::StaticClass()
{
  return DefineClass<TRPPDFDocInfo, TPersistent>("TRPPDFDocInfo", [](TPropertyBuilder<TRPPDFDocInfo>& p) {
    using D = TRPPDFDocInfo;
    p.Property("Title", TypeInfoAnsiString(), &D::Title, &D::Title);
    p.Property("Author", TypeInfoAnsiString(), &D::Author, &D::Author);
    p.Property("Subject", TypeInfoAnsiString(), &D::Subject, &D::Subject);
    p.Property("KeyWords", TypeInfoAnsiString(), &D::KeyWords, &D::KeyWords);
    // Creator and Producer start with text from the constructor, so an emptied value differs from
    // the initial one and must be stored as such. The four properties above start empty and need
    // no such care.
    StoreEmptyText(p.Property("Creator", TypeInfoAnsiString(), &D::Creator, &D::Creator).Info());
    StoreEmptyText(p.Property("Producer", TypeInfoAnsiString(), &D::Producer, &D::Producer).Info());
  });
}

// These texts reach the information dictionary unless they are replaced: WriteInfo leaves an entry
// out only when its text is empty.
TRPPDFDocInfo::TRPPDFDocInfo() : Creator("Deda (www.dalquin.example)"), Producer("Dalquin Designs") {}

// Copies the six texts when the source is of this class. Any other source, including null, for
// which the cast also gives null, is left to the base class.
void TRPPDFDocInfo::Assign(const TPersistent* source)
{
  if (auto* info = dynamic_cast<const TRPPDFDocInfo*>(source)) {
    Title = info->Title;
    Author = info->Author;
    Subject = info->Subject;
    KeyWords = info->KeyWords;
    Creator = info->Creator;
    Producer = info->Producer;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TRvRenderPDF: component and output primitives ---------------------------------------------

TClass TRvRenderPDF::StaticClass()
{
  return DefineClass<TRvRenderPDF, TRPRenderStream>("TRvRenderPDF", [](TPropertyBuilder<TRvRenderPDF>& p) {
    using R = TRvRenderPDF;
    p.Property("OnDecodeImage", TypeInfoMethod(), &R::OnDecodeImage, &R::OnDecodeImage);
    p.Property("UseCompression", TypeInfoBoolean(), &R::UseCompression, &R::UseCompression).Default(0);
    p.Property("EmbedFonts", TypeInfoBoolean(), &R::EmbedFonts, &R::EmbedFonts).Default(0);
    p.Property("OnCompress", TypeInfoMethod(), &R::OnCompress, &R::OnCompress);
    p.Property("ImageQuality", ImageQualityType(), &R::ImageQuality, &R::ImageQuality).Default(90);
    p.Property("MetafileDPI", TypeInfoInteger(), &R::MetafileDPI, &R::MetafileDPI).Default(300);
    p.Property("FontEncoding", FontEncodingType(), &R::FontEncoding, &R::FontEncoding).Default(feWinAnsiEncoding);
    p.Property("DocInfo", ClassTypeInfo<TRPPDFDocInfo>(), &R::DocInfo, &R::SetDocInfo);
  });
}

TRvRenderPDF::TRvRenderPDF(TComponent* owner) : TRPRenderStream(owner), FDocInfo(std::make_unique<TRPPDFDocInfo>())
{
  SetDisplayName("Adobe Acrobat (PDF)");
  SetFileExtension("*.pdf");
}

TRvRenderPDF::~TRvRenderPDF() = default;

// Copies the texts into the object the renderer owns. The caller keeps ownership of `value`, and
// null changes nothing.
void TRvRenderPDF::SetDocInfo(TRPPDFDocInfo* value)
{
  if (value)
    FDocInfo->Assign(value);
}

// From DocBegin to the end of DocEnd the target is set and text gathers in memory. SetOffset
// relies on this: a byte that went straight to the stream would be missing from the offsets it
// computes.
void TRvRenderPDF::Print(const AnsiString& text)
{
  if (FPrintTarget)
    FPrintTarget->append(text);
  else
    TRPRenderStream::Print(text);
}

void TRvRenderPDF::PrintF(std::string_view format, std::initializer_list<TVarRec> args)
{
  Print(FormatPDF(format, args));
}

void TRvRenderPDF::PrintLnF(std::string_view format, std::initializer_list<TVarRec> args)
{
  PrintLn(FormatPDF(format, args));
}

// Works on a copy of the format settings with the decimal separator forced to a point, since PDF
// numbers need one whatever the user's locale.
AnsiString TRvRenderPDF::FormatPDF(std::string_view format, std::initializer_list<TVarRec> args)
{
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = '.';
  return Format(format, args, settings);
}

void TRvRenderPDF::AppendFixed(std::string& out, double value)
{
  // The value's 15 significant digits, rounded half away from zero to four decimals: the rule of
  // Format's "%.4f". Values of 10^14 and more take the general path.
  if (!(std::fabs(value) < 1e14)) {
    // The negated comparison also brings NaN and the infinities here, which the integer arithmetic
    // below could not take.
    out += FormatPDF("%.4f", {value});
    return;
  }
  int64_t units = 0;  // the value in 1/10000
  const double scaled = std::fabs(value) * 10000;
  const double below = std::floor(scaled);
  // Below 10^5 the 15 digits end at 10^-10 or further right, so they move the value by at most
  // 0.5e-6 units, and the product is within 1e-7 units of exact: unless the value lies within
  // 2e-6 units of a half unit, rounding the product gives the same units as rounding the digits.
  if (std::fabs(value) < 1e5 && std::fabs(scaled - below - 0.5) > 2e-6) {
    // The quick path. For 12.34567 the product is 123456.7, `below` is 123456 and the remainder
    // 0.7 rounds up to 123457 units, written as 12.3457.
    units = static_cast<int64_t>(below) + (scaled - below > 0.5 ? 1 : 0);
  } else if (value != 0) {
    char buffer[40];
    // Precision 14 gives one digit before the point and 14 after it, hence the 15 digits gathered
    // below. A value of zero skips this branch and keeps 0 units.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    int64_t mantissa = 0;  // 15 digits
    const char* p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p)
      if (*p != '.')
        mantissa = mantissa * 10 + (*p - '0');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over together with
    // the "e".
    std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);
    // The value is mantissa x 10^(exponent - 14), and a unit is 10^-4, which leaves exponent - 10.
    // For 123456.78905 the mantissa is 123456789050000, the exponent 5 and the shift -5.
    const int shift = exponent - 10;  // units = mantissa x 10^shift
    if (shift >= 0) {
      // Values below 10^14 give a shift of at most 4 even when the digits round up to 10^14, so
      // the result stays within 10^18 and fits 64 bits.
      for (int i = 0; i < shift; ++i)
        mantissa *= 10;
      units = mantissa;
    } else if (shift >= -16) {
      // With a shift below -16 the value is far less than half a unit and stays 0, which also
      // keeps the divisor within 64 bits.
      int64_t divisor = 1;
      for (int i = 0; i < -shift; ++i)
        divisor *= 10;
      units = mantissa / divisor;
      // An exact half rounds up in magnitude. In the example above the divisor is 100000 and the
      // remainder 50000, so 1234567890 becomes 1234567891 and the text 123456.7891.
      if ((mantissa % divisor) * 2 >= divisor)
        ++units;
    }
  }
  char text[32];
  char* end = text + sizeof text;
  char* p = end;
  int64_t fraction = units % 10000;
  int64_t whole = units / 10000;
  // The text is built from its end backwards. Exactly four decimals are written, trailing zeros
  // included.
  for (int i = 0; i < 4; ++i) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  *--p = '.';
  // Runs at least once, so a value below 1 keeps its leading zero, as in 0.5000.
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // The sign is left out when the value rounded to nothing: -0.00001 gives 0.0000, not -0.0000.
  if (value < 0 && units != 0)
    *--p = '-';
  out.append(p, static_cast<size_t>(end - p));
}

AnsiString TRvRenderPDF::ColorToPDF(TColor color)
{
  // Red is the lowest byte and blue the third, so 0x0080FF gives "1 0.502 0". Negative colours,
  // which carry no RGB value of their own, come out black.
  const int32_t c = color < 0 ? 0 : static_cast<int32_t>(color);
  return FormatPDF("%.3g %.3g %.3g",
                   {(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0});
}

// Puts a backslash before parentheses and backslashes, which would otherwise end or alter a PDF
// literal string: "a(b)" becomes "a\(b\)". Other bytes pass unchanged, and the caller adds the
// enclosing parentheses.
AnsiString TRvRenderPDF::EscapeText(const AnsiString& text)
{
  AnsiString out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

namespace {

// The PDFDocEncoding byte of a character, 0 for one it lacks. Below 0x80 and from 0xA1 it is
// Latin-1 (but for the soft hyphen, tab, line ends and the accents at 0x18..0x1F).
uint8_t PDFDocByte(char32_t c)
{
  // Entry i is the character of byte 0x80 + i. The last entry is a filler for 0x9F, which has no
  // character, so the search below stops at 31.
  static const char32_t high[32] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0};
  if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
    return static_cast<uint8_t>(c);
  if (c == 0x20AC)
    return 0xA0;
  for (int i = 0; i < 31; ++i)
    if (high[i] == c)
      return static_cast<uint8_t>(0x80 + i);
  return 0;
}

// The code points of UTF-8 text the code page conversion made (always well formed).
std::u32string CodePoints(std::string_view utf8)
{
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length and the first bits, and each following byte adds six. E2 82
    // AC is a three-byte sequence: 2, then 02, then 2C, which makes 0x20AC.
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += c;
    i += length;
  }
  return out;
}

}  // namespace

// Tries a literal string in PDFDocEncoding first. The first character that encoding lacks makes it
// drop the partial result and write the whole text as UTF-16. The delimiters are part of the
// result, unlike with EscapeText.
std::string TRvRenderPDF::TextString(const AnsiString& text)
{
  static const char* const hex = "0123456789ABCDEF";
  const std::u32string chars = CodePoints(AnsiToUtf8(text));
  std::string out = "(";
  bool docEncoding = true;
  for (char32_t c : chars) {
    const uint8_t b = PDFDocByte(c);
    if (b == 0) {
      docEncoding = false;
      break;
    }
    if (b == '(' || b == ')' || b == '\\')
      out += '\\';
    // A raw carriage return inside a literal string is read back as a line feed, so line ends are
    // written as escapes.
    if (b == '\r')
      out += "\\r";
    else if (b == '\n')
      out += "\\n";
    else
      out += static_cast<char>(b);
  }
  if (docEncoding)
    return out + ")";
  // UTF-16BE with its byte-order mark, as hexadecimal digits.
  out = "<FEFF";
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4)
      out += hex[(u >> shift) & 15];
  };
  for (char32_t c : chars) {
    if (c >= 0x10000) {
      // Characters past the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
      // which gives D83D and DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out + ">";
}

// Writes bytes a PDF name cannot hold directly as "#" and two hexadecimal digits, so "Arial
// Narrow" becomes "Arial#20Narrow". The "#" itself is escaped too, or a reader would take it for
// the start of such a code.
AnsiString TRvRenderPDF::EscapeName(const AnsiString& name)
{
  static const char* const hex = "0123456789ABCDEF";
  AnsiString out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || std::strchr("()<>[]{}/%#", c)) {
      out += '#';
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// ---- Objects of the document structure ----------------------------------------------------------

TRPPDFPage::TRPPDFPage(TRvRenderPDF& owner)
  : TRPPDFObject(owner), ContentObject(std::make_unique<TRPPDFPageContent>(owner))
{
  // Sets projecting square line caps as the first operator of every page, since graphics state
  // does not carry over between pages. NewPage preserves this text when it reuses a buffer.
  ContentObject->Content = "2 J\r\n";
}

// The references need final object numbers, so NumberObjects has to run before this is written.
void TRPPDFCatalog::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Catalog");
  r.PrintLnF("/Outlines %d 0 R", {Int(r.FOutlines->ObjectNumber)});
  r.PrintLnF("/Pages %d 0 R", {Int(r.FPageTree->ObjectNumber)});
  // Set by UseSoftMasks when the file header could no longer be changed; the catalog entry then
  // overrides the header's version.
  if (r.FVersionInCatalog)
    r.PrintLn("/Version /1.4");
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFOutlines::WriteObject()
{
  FOwner.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  FOwner.PrintLn("<<");
  FOwner.PrintLn("/Type /Outlines");
  FOwner.PrintLn("/Count 0");
  FOwner.PrintLn(">>");
  FOwner.PrintLn("endobj");
  FOwner.PrintLn("");
}

void TRPPDFPages::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  r.PrintLn("<<");
  r.PrintLn("/Type /Pages");
  r.PrintLnF("/Count %d", {Int(static_cast<int64_t>(r.FPages.size()))});
  AnsiString kids;
  // References follow page order, so two pages give "4 0 R 6 0 R": the odd numbers between belong
  // to the page contents.
  for (const auto& page : r.FPages)
    kids += std::to_string(page->ObjectNumber) + " 0 R ";
  if (!kids.empty())
    kids.pop_back();
  r.PrintLn("/Kids [ " + kids + " ] ");
  r.PrintLn(">>");
  r.PrintLn("endobj");
  r.PrintLn("");
}

void TRPPDFPage::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  std::string text;
  text.reserve(256);
  text += std::to_string(ObjectNumber) + " 0 obj\r\n<<\r\n/Type /Page\r\n/Parent " +
          std::to_string(r.FPageTree->ObjectNumber) + " 0 R\r\n/Resources <<\r\n";
  // Only what this page's content uses: a reader then loads no more than the page needs.
  if (!Fonts.empty()) {
    text += "/Font <<\r\n";
    for (const TRPPDFFont* font : Fonts)
      text += "/" + font->ResName + " " + std::to_string(font->ObjectNumber) + " 0 R \r\n";
    text += ">>\r\n";
  }
  if (!Patterns.empty()) {
    text += "/Pattern <<\r\n";
    for (const TRPPDFPattern* pattern : Patterns)
      text += "/" + pattern->Name + " " + std::to_string(pattern->ObjectNumber) + " 0 R \r\n";
    text += ">>\r\n";
  }
  if (!Images.empty()) {
    text += "/XObject <<\r\n";
    for (const TRPPDFXObject* image : Images)
      text += "/" + image->Name + " " + std::to_string(image->ObjectNumber) + " 0 R\r\n";
    text += ">>\r\n";
  }
  text += "/ProcSet " + std::to_string(r.FProcSet->ObjectNumber) + " 0 R\r\n>>\r\n/MediaBox [0 0 ";
  // Inches become PDF units of 1/72 inch, so a letter page is written as 612.0000 by 792.0000.
  TRvRenderPDF::AppendFixed(text, PageWidth * 72.0);
  text += ' ';
  TRvRenderPDF::AppendFixed(text, PageHeight * 72.0);
  // The content stream has the number right after its page's. NewPage and NumberObjects both keep
  // this pairing, and breaking it in either would point the page at a wrong object.
  text += "]\r\n/Contents " + std::to_string(ObjectNumber + 1) + " 0 R\r\n>>\r\nendobj\r\n\r\n";
  r.Print(text);
}

// Compresses the content only when compression is on and a handler is assigned; otherwise the
// operators go out as they are. In both cases /Length is the byte count of the data printed after
// "stream".
void TRPPDFPageContent::WriteObject()
{
  TRvRenderPDF& r = FOwner;
  if (r.UseCompression && r.OnCompress) {
    TMemoryStream in;
    in.WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
    // Rewinds the stream, as writing left it at its end and the handler is to read from the start.
    in.SetPosition(0);
    TMemoryStream out;
    AnsiString method = "FlateDecode";
    r.OnCompress(in, out, method);
    r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
    r.PrintLn("<<");
    r.PrintLnF("/Length %d", {Int(out.Size())});
    r.PrintLn("/Filter [/" + method + "]");
    r.PrintLn(">>");
    r.PrintLn("stream");
    r.Print(AnsiString(out.Bytes()));
  } else {
    r.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
    r.PrintLnF("<< /Length %d >>", {Int(static_cast<int64_t>(Content.size()))});
    r.PrintLn("stream");
    r.Print(Content);
  }
  r.PrintLn("endstream");
  r.PrintLn("endobj");
  r.PrintLn("");
}

// Names the image procedures only when the document has images. DocEnd writes this after all
// pages, when the image list is complete.
void TRPPDFProcSet::WriteObject()
{
  FOwner.PrintLnF("%d 0 obj", {Int(ObjectNumber)});
  FOwner.PrintLn(FOwner.Images().empty() ? "[/PDF /Text]" : "[/PDF /Text /ImageB /ImageC /ImageI]");
  FOwner.PrintLn("endobj");
  FOwner.PrintLn("");
}

// ---- Document and pages -------------------------------------------------------------------------

TRPPDFPage* TRvRenderPDF::NewPage()
{
  auto page = std::make_unique<TRPPDFPage>(*this);
  // Pages come first in the numbering (see NumberObjects), so their numbers are known now.
  const auto index = static_cast<int32_t>(FPages.size());
  // Numbers 1 to 3 belong to the catalog, the outlines and the page tree, so the third page (index
  // 2) gets 8 and its content 9.
  page->ObjectNumber = 4 + 2 * index;
  page->ContentObject->ObjectNumber = 5 + 2 * index;
  if (FCurrentPage) {
    // The finished page's content goes out now, and its buffer, grown to the size of a page,
    // serves the new one: the document never holds more than one page's content.
    TRPPDFPageContent& done = *FCurrentPage->ContentObject;
    WriteObject(done);
    // Tells DocEnd to skip this content, which would otherwise be written twice. The page object
    // itself waits for DocEnd, since the fonts, patterns and images it refers to are numbered only
    // there.
    done.Written = true;
    std::string buffer = std::move(done.Content);
    std::string().swap(done.Content);
    // Assigning into the old buffer keeps its capacity while replacing its text with the new
    // page's opening operators.
    buffer.assign(page->ContentObject->Content);
    page->ContentObject->Content = std::move(buffer);
    page->FontColor = FCurrentPage->FontColor;
    page->PenColor = FCurrentPage->PenColor;
    page->BrushColor = FCurrentPage->BrushColor;
  }
  FCurrentPage = page.get();
  FPages.push_back(std::move(page));
  return FCurrentPage;
}

void TRvRenderPDF::DocBegin()
{
  // Clears whatever a document that never reached DocEnd left behind; stale offsets or flushed
  // counts would spoil the new cross-reference table.
  ReleaseDocument();
  if (!OutputStream())
    OpenOutputFile(OutputFileName);
  FPrintTarget = &FDocument;
  // The four bytes above 127 in the comment line mark the file as binary for programs that guess
  // the type from its first bytes.
  Print("%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n\r\n");
  FFontChanged = true;
  FCatalog = std::make_unique<TRPPDFCatalog>(*this);
  FPageTree = std::make_unique<TRPPDFPages>(*this);
  NewPage();
  FOutlines = std::make_unique<TRPPDFOutlines>(*this);
  FProcSet = std::make_unique<TRPPDFProcSet>(*this);
  FFontSize = 12;
  // The first page already exists, made by NewPage above. This flag lets the first PageBegin use
  // it instead of adding a blank page before it.
  FFirstPagePending = true;
  FInDocument = true;
}

void TRvRenderPDF::PageBegin()
{
  if (!FInDocument)
    return;
  if (FFirstPagePending)
    FFirstPagePending = false;
  else
    NewPage();
  // A page side must lie within what PDF readers accept: 3 to 14,400 units (1/24 inch to 200
  // inches). A damaged snapshot's size past that (or no number at all) gets a letter page, as
  // readers fail on such a MediaBox or show nothing.
  auto side = [](double inches) {
    // The small tolerance admits sizes that miss a limit only through rounding in the conversion.
    // NaN and infinities fail the finite test.
    const double units = inches * 72.0;
    return std::isfinite(units) && units >= 3.0 - 1e-9 && units <= 14400.0 + 1e-9;
  };
  // One bad side replaces both, so a page never mixes a damaged size with a letter side.
  const bool usable = side(PageWidth) && side(PageHeight);
  FCurrentPage->PageWidth = usable ? PageWidth : 8.5;
  FCurrentPage->PageHeight = usable ? PageHeight : 11.0;
}

void TRvRenderPDF::PageEnd()
{
  if (FCurrentPage)
    DropMove();
}

// Gives final numbers in the order DocEnd writes. Pages must get the same numbers as in NewPage,
// because finished contents are already in the output under them. With two pages, the pages and
// contents take 4 to 7, the procedure set 8, and fonts start at 9.
void TRvRenderPDF::NumberObjects()
{
  FCatalog->ObjectNumber = 1;
  FOutlines->ObjectNumber = 2;
  FPageTree->ObjectNumber = 3;
  int32_t number = 4;
  for (auto& page : FPages) {
    page->ObjectNumber = number++;
    page->ContentObject->ObjectNumber = number++;
  }
  FProcSet->ObjectNumber = number++;
  for (auto& font : FFonts) {
    // A font can span several objects, so it receives its first number and the counter then moves
    // on by its object count.
    font->Number(number);
    number += font->ObjectCount();
  }
  for (auto& pattern : FPatterns) {
    pattern->ObjectNumber = number++;
    pattern->Resource->ObjectNumber = number++;
  }
  for (auto& image : FImages) {
    image->ObjectNumber = number++;
    if (image->Mask)
      image->Mask->ObjectNumber = number++;
  }
  // The information dictionary comes last, so its number is also the count of objects, which
  // WriteXRef relies on.
  FInfoNumber = number;
}

// Soft masks need PDF 1.4. While the header is still in memory its last digit is changed in place;
// once flushed, the version goes into the catalog instead. Repeated calls do nothing.
void TRvRenderPDF::UseSoftMasks()
{
  if (FSoftMasks)
    return;
  FSoftMasks = true;
  static constexpr std::string_view header = "%PDF-1.3";
  if (FFlushed == 0 && std::string_view(FDocument).starts_with(header))
    FDocument[header.size() - 1] = '4';
  else
    FVersionInCatalog = true;
}

// Without `force`, waits until 256 KB have gathered. FFlushed grows by the same amount the buffer
// loses, so their sum remains the file position of the next byte.
void TRvRenderPDF::FlushDocument(bool force)
{
  if (FDocument.empty() || (!force && FDocument.size() < FlushSize))
    return;
  OutputStream()->WriteBuffer(FDocument.data(), static_cast<int64_t>(FDocument.size()));
  FFlushed += static_cast<int64_t>(FDocument.size());
  FDocument.clear();
}

// Records where the next byte will land, so it must run just before the object's "obj" line is
// printed. Slots not yet reached hold -1, which WriteXRef uses to find gaps; number 0 is refused
// because the table reserves it.
void TRvRenderPDF::SetOffset(int32_t number)
{
  if (number <= 0)
    throw Exception("PDF object without a number");
  const auto at = static_cast<size_t>(number);
  if (FXRef.size() <= at)
    FXRef.resize(at + 1, -1);
  FXRef[at] = FFlushed + static_cast<int64_t>(FDocument.size());
}

void TRvRenderPDF::WriteObject(TRPPDFObject& object)
{
  SetOffset(object.ObjectNumber);
  object.WriteObject();
  FlushDocument(false);
}

void TRvRenderPDF::WriteInfo()
{
  // This dictionary is not a TRPPDFObject and so does not pass through WriteObject; it records its
  // own offset.
  SetOffset(FInfoNumber);
  PrintLnF("%d 0 obj", {Int(FInfoNumber)});
  PrintLn("<<");
  const TRPPDFDocInfo& info = *FDocInfo;
  const std::pair<const char*, const AnsiString*> entries[] = {
    {"/Title (", &info.Title},     {"/Author (", &info.Author},   {"/Subject (", &info.Subject},
    {"/Keywords (", &info.KeyWords}, {"/Creator (", &info.Creator}, {"/Producer (", &info.Producer}};
  // The key's last character, the parenthesis, is cut off because TextString supplies its own
  // delimiter, which may be "<" instead.
  for (const auto& [key, value] : entries)
    if (!value->empty())
      PrintLn(std::string(key, std::strlen(key) - 1) + TextString(*value));
  int year, month, day, hour, minute, second, msec;
  const TDateTime now = Now();
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  PrintLnF("/CreationDate (D:%.4d%.2d%.2d%.2d%.2d%.2d)",
           {Int(year), Int(month), Int(day), Int(hour), Int(minute), Int(second)});
  PrintLn(">>");
  PrintLn("endobj");
  PrintLn("");
}

void TRvRenderPDF::WriteXRef()
{
  // Taken before anything of the table is printed, since startxref must give the position of the
  // word "xref".
  const int64_t offset = FFlushed + static_cast<int64_t>(FDocument.size());
  // Objects 1 to the information dictionary, every one written.
  const int64_t entries = FInfoNumber;
  // Slot 0 is skipped because it stands for the free entry and keeps its -1. Any other gap, or a
  // number past the dictionary's, stops the export rather than producing a broken table.
  if (static_cast<int64_t>(FXRef.size()) != entries + 1 ||
      std::find(FXRef.begin() + 1, FXRef.end(), -1) != FXRef.end())
    throw Exception("PDF object left unwritten");
  PrintLn("xref");
  PrintLnF("0 %d", {entries + 1});
  PrintLn("0000000000 65535 f");
  char line[32];
  for (size_t number = 1; number < FXRef.size(); ++number) {
    // Readers find entries by position, so each must be exactly 20 bytes: ten digits, a space,
    // five digits, a space, "n" and the two-byte line end.
    std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(FXRef[number]));
    FDocument += line;
  }
  PrintLn("");
  PrintLn("trailer");
  PrintLn("<<");
  PrintLnF("/Size %d", {entries + 1});
  PrintLnF("/Root %d 0 R", {Int(FCatalog->ObjectNumber)});
  PrintLnF("/Info %d 0 R", {entries});
  PrintLn(">>");
  PrintLn("");
  PrintLn("startxref");
  PrintLn(std::to_string(offset));
  PrintLn("%%EOF");
}

// Writes everything held back until the end, in the order of NumberObjects. Without an open
// document it just closes the output. On an exception the document is released and the output
// closed before the exception goes on to the caller.
void TRvRenderPDF::DocEnd()
{
  if (!FInDocument) {
    CloseOutput();
    return;
  }
  try {
    NumberObjects();
    WriteObject(*FCatalog);
    WriteObject(*FOutlines);
    WriteObject(*FPageTree);
    for (auto& page : FPages) {
      WriteObject(*page);
      // Earlier contents went out in NewPage, so normally just the last page's is left to write
      // here.
      if (!page->ContentObject->Written) {
        WriteObject(*page->ContentObject);
        page->ContentObject->Written = true;
        std::string().swap(page->ContentObject->Content);  // written: its memory goes back
      }
    }
    WriteObject(*FProcSet);
    for (auto& font : FFonts) {
      WriteObject(*font);
      // Writes the font's remaining objects under the numbers reserved for it; one left out would
      // make WriteXRef throw.
      font->WriteParts();
    }
    for (auto& pattern : FPatterns) {
      WriteObject(*pattern);
      WriteObject(*pattern->Resource);
    }
    for (auto& image : FImages) {
      WriteObject(*image);
      // Pixel data is freed as soon as its image is written, so memory falls as the loop proceeds.
      std::string().swap(image->Samples.Data);
      if (image->Mask) {
        WriteObject(*image->Mask);
        std::string().swap(image->Mask->Data);
      }
    }
    // The dictionary must precede the table, which needs the offset of every object. The forced
    // flush then sends the rest, however small.
    WriteInfo();
    WriteXRef();
    FlushDocument(true);
  } catch (...) {
    FPrintTarget = nullptr;
    // Set before CloseOutput, so the failure is already recorded when the output is closed.
    RenderFailed = true;
    ReleaseDocument();
    CloseOutput();
    throw;
  }
  FPrintTarget = nullptr;
  ReleaseDocument();
  CloseOutput();
}

// Returns the renderer to its state between documents; it runs before a document as well as after
// one. FCurrentPage points into FPages and is cleared first, and the pages go before the fonts,
// patterns and images they point to.
void TRvRenderPDF::ReleaseDocument()
{
  FInDocument = false;
  FCatalog.reset();
  FPageTree.reset();
  FOutlines.reset();
  FProcSet.reset();
  FCurrentPage = nullptr;
  FPages.clear();
  FFontIndex.clear();
  FFonts.clear();
  FPatternIndex.clear();
  FPatterns.clear();
  FImages.clear();
  FImageIndex.clear();
  FImageContentIndex.clear();
  FCurFont = nullptr;
  FFontChanged = true;
  FXRef.clear();
  FXRef.shrink_to_fit();
  FPrintTarget = nullptr;
  // Swapping with an empty string gives the buffer's memory back, where clear() could keep it
  // allocated.
  std::string().swap(FDocument);
  FFlushed = 0;
  FSoftMasks = false;
  FVersionInCatalog = false;
}

void TRvRenderPDF::RenderToFile(TStream* stream, const TFileName& fileName) { RenderToNamedFile(stream, fileName); }

}  // namespace ampwise
