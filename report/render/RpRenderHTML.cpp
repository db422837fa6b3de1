// The HTML exporter: page files with their navigation script, positioned blocks for texts, colour
// images for areas and lines, and JPEG files for pictures.
#include "report/render/RpRenderHTML.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/core/TypInfo.h"
#include "platform/graphics/JpegCodec.h"

namespace ampwise {

namespace {

const char* const CRLF = "\r\n";
const char* const PageNoMacro = "{%PAGENO%}";
const char* const HexDigits = "0123456789ABCDEF";

// Lengths in inches become pixels at 96 per inch.
constexpr double PixelsPerInch = 96.0;
// The resolution a stretched graphic is drawn at before it is compressed.
constexpr double StretchDrawDPI = 300.0;

// Whole pixels of a length in inches, halves to even; EInvalidOp when it does not fit.
int Px(double inches) { return CheckedInt32(static_cast<double>(Round(inches * PixelsPerInch))); }

AnsiString PxText(double inches) { return IntToStr(Px(inches)); }

// Every occurrence of `macro` in `text`, compared without case, replaced by `value`.
AnsiString ReplaceAllNoCase(const AnsiString& text, std::string_view macro, std::string_view value)
{
  const AnsiString upperText = UpperCase(text);
  const AnsiString upperMacro = UpperCase(macro);
  AnsiString out;
  size_t from = 0;
  for (size_t at = upperText.find(upperMacro); at != AnsiString::npos; at = upperText.find(upperMacro, from)) {
    out.append(text, from, at - from);
    out += value;
    from = at + upperMacro.size();
  }
  out.append(text, from, AnsiString::npos);
  return out;
}

AnsiString Slashes(std::string_view path)
{
  AnsiString out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// `directory` and `name` joined by "/" unless the directory ends with a separator already.
std::string JoinPath(const std::string& directory, std::string_view name)
{
  std::string out = directory;
  if (out.empty() || (out.back() != '/' && out.back() != '\\'))
    out += '/';
  out += name;
  return out;
}

// The name a page's META line gives the process's ANSI code page, in which its bytes are.
AnsiString CharsetName(int codePage)
{
  switch (codePage) {
  case 932: return "shift_jis";
  case 936: return "gbk";
  case 949: return "euc-kr";
  case 950: return "big5";
  default: return "windows-" + IntToStr(codePage);
  }
}

// A font size in half points as text ("10", "10.5").
AnsiString PointsText(double points)
{
  const double halves = points * 2;
  if (!(std::abs(halves) <= 2e9))
    return "0";
  const int64_t n = static_cast<int64_t>(halves);
  return IntToStr(n / 2) + (n % 2 != 0 ? ".5" : "");
}

std::string FileNamePart(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits an output file name (cut at its first ";") into the name without extension and the
// extension; a name without one (or with only ".") takes that of the file pattern, such as
// ".html" from "*.html;*.htm".
void SplitOutputName(const std::string& fileName, const AnsiString& pattern, std::string& base, std::string& extension)
{
  const std::string name = fileName.substr(0, fileName.find(';'));
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    base = name.substr(0, dot);
    extension = name.substr(dot);
  } else {
    base = name;
    extension.clear();
  }
  if (extension.empty() || extension == ".") {
    const size_t from = pattern.find('.');
    extension = from == AnsiString::npos ? AnsiString() : pattern.substr(from, pattern.find(';', from) - from);
  }
}

}  // namespace

TClass TRvRenderHTML::StaticClass()
{
  return DefineClass<TRvRenderHTML, TRPRenderStream>("TRvRenderHTML", [](TPropertyBuilder<TRvRenderHTML>& p) {
    p.Property("OnDecodeImage", TypeInfoMethod(), &TRvRenderHTML::OnDecodeImage, &TRvRenderHTML::OnDecodeImage);
    p.Property("CacheDir", TypeInfoAnsiString(), &TRvRenderHTML::CacheDir, &TRvRenderHTML::CacheDir);
    p.Property("ServerMode", TypeInfoBoolean(), &TRvRenderHTML::ServerMode, &TRvRenderHTML::ServerMode).Default(0);
  });
}

TRvRenderHTML::TRvRenderHTML(TComponent* owner) : TRPRenderStream(owner)
{
  SetDisplayName("Web Page (HTML)");
  SetFileExtension("*.html;*.htm");
  for (const AnsiString& line : {AnsiString("<HTML><HEAD>"),
                                 "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + CharsetName(GetACP()) + "\">",
                                 AnsiString("<STYLE TYPE=\"text/css\">"), AnsiString("<!--"),
                                 AnsiString("DIV {position:absolute}"), AnsiString("-->"), AnsiString("</STYLE>"),
                                 AnsiString("</HEAD>"), AnsiString("<BODY>")})
    FHeadText += line + CRLF;
  for (const char* line : {"<DIV style=\"COLOR: #000000; FONT: 10pt 'Arial'; LEFT: 0px; TOP: {%MaxY%}px\">",
                           "<HR><P ALIGN=CENTER>", "<A HREF=\"{%PrevPageURL%}\">Previous Page</A>", " --------- ",
                           "<A HREF=\"{%NextPageURL%}\">Next Page</A>", "</P></DIV></BODY></HTML>"})
    FFooterText += AnsiString(line) + CRLF;
}

TRvRenderHTML::~TRvRenderHTML() = default;

// ---- Texts of the page --------------------------------------------------------------------------

AnsiString TRvRenderHTML::ReplaceMacros(const AnsiString& text)
{
  const int32_t page = Converter ? Converter->CurrentPage : 0;
  const int32_t pages = Converter ? Converter->PageCount : 0;
  AnsiString out = text;
  out = ReplaceAllNoCase(out, "{%PageNo%}", IntToStr(page));
  out = ReplaceAllNoCase(out, "{%TotalPages%}", IntToStr(pages));
  out = ReplaceAllNoCase(out, "{%MaxY%}", PxText(FMaxY + 1.0));
  out = ReplaceAllNoCase(out, "{%PrevPageURL%}", "javascript:PrevPage();");
  out = ReplaceAllNoCase(out, "{%NextPageURL%}", "javascript:NextPage();");
  out = ReplaceAllNoCase(out, "{%FirstPageURL%}", "javascript:GotoPage(1);");
  out = ReplaceAllNoCase(out, "{%LastPageURL%}", "javascript:GotoPage(" + IntToStr(pages) + ");");
  return out;
}

AnsiString TRvRenderHTML::ColorToHTML(TColor color)
{
  const int32_t rgb = ColorToRGB(color);
  AnsiString out;
  for (uint8_t part : {GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)}) {
    out += HexDigits[part >> 4];
    out += HexDigits[part & 0xF];
  }
  return out;
}

AnsiString TRvRenderHTML::FontText() const
{
  const TFontRecord& rec = Converter->FontRec;
  const TFontStyles style = Converter->Font().Style();
  AnsiString out = "font:";
  out += (style & fsItalic) ? "italic " : "normal ";
  out += (style & fsBold) ? "bold " : "normal ";
  // The record's own height: a size between whole points is kept to the half point.
  out += PointsText(Converter->FontPoints()) + "pt '" + rec.Name + "'";
  if (style & fsUnderline)
    out += ";text-decoration:underline";
  if (rec.Color != clNone)
    out += ";color:#" + ColorToHTML(rec.Color);
  return out;
}

AnsiString TRvRenderHTML::TextContent(const AnsiString& text) const
{
  if (text.find_first_of("&<>") == AnsiString::npos)
    return text;
  AnsiString out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c; break;
    }
  }
  return out;
}

void TRvRenderHTML::WriteDIV(const AnsiString& content, double x, double y, double width, double height)
{
  WriteBlock(content, x, y, width, height, AnsiString());
}

void TRvRenderHTML::WriteBlock(const AnsiString& content, double x, double y, double width, double height,
                               const AnsiString& style)
{
  if (!Converter)
    return;
  FMaxY = std::max(FMaxY, y + height);
  AnsiString line = "<DIV STYLE=\"left:" + PxText(x) + ";top:" + PxText(y) + ";";
  if (width > 0)
    line += "width:" + PxText(width) + ";";
  if (height > 0)
    line += "height:" + PxText(height) + ";";
  line += FontText() + style + "\">" + content + "</DIV>";
  PrintLn(line);
}

// Text blocks keep every blank (leading, trailing and in runs) and do not wrap, so a block is as
// wide as its text. The paragraph of an aligned text has no margin of its own, so the text sits on
// the line of a left text of the same font.
const char* const TextStyle = ";white-space:pre";

void TRvRenderHTML::LeftText(const AnsiString& text, double x, double y)
{
  if (!Converter)
    return;
  const double h = Converter->FontPoints() / 72;
  WriteBlock(TextContent(text), x, y - h, 0, 0, TextStyle);
}

void TRvRenderHTML::CenterText(const AnsiString& text, double x, double y)
{
  if (!Converter)
    return;
  const double h = Converter->FontPoints() / 72;
  WriteBlock("<P ALIGN=CENTER STYLE=\"margin:0\">" + TextContent(text), 0, y - h, 2 * x, 0, TextStyle);
}

void TRvRenderHTML::RightText(const AnsiString& text, double x, double y)
{
  if (!Converter)
    return;
  const double h = Converter->FontPoints() / 72;
  WriteBlock("<P ALIGN=RIGHT STYLE=\"margin:0\">" + TextContent(text), 0, y - h, x, 0, TextStyle);
}

void TRvRenderHTML::BlockText(const AnsiString& text, double x, double y, double width)
{
  if (!Converter)
    return;
  // The whole text is one block, so that a reader selects and copies it as it stands. The browser
  // widens each blank between its words (word-spacing) so that the last word ends near X + width;
  // a gap never becomes narrower than a blank, and a single word has no gap to widen.
  AnsiString style = TextStyle;
  if (const int n = CountInnerSpaces(text); n > 0) {
    const double extra = (width - Converter->TextWidth(text)) / n;
    if (std::isfinite(extra) && extra * PixelsPerInch >= 0.5 && extra * PixelsPerInch < 1e6)
      style += ";word-spacing:" + PxText(extra) + "px";
  }
  const double h = Converter->FontPoints() / 72;
  WriteBlock(TextContent(text), x, y - h, 0, 0, style);
}

// ---- Areas and lines ----------------------------------------------------------------------------

std::string TRvRenderHTML::ColorGIF(TColor color)
{
  const int32_t rgb = ColorToRGB(color);
  std::string gif("GIF89a\x02\x00\x02\x00\xB3\x00\x00", 13);
  gif += static_cast<char>(GetRValue(rgb));
  gif += static_cast<char>(GetGValue(rgb));
  gif += static_cast<char>(GetBValue(rgb));
  gif.append(45, '\0');
  gif.append("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x04\x03\x10\x48\x10\x00\x3B", 17);
  return gif;
}

void TRvRenderHTML::WriteColorGIF(TColor color, const std::string& fileName) { SaveFile(fileName, ColorGIF(color)); }

bool TRvRenderHTML::FilesBesidePages() const { return CacheDir.empty() && !PageFileName().empty(); }

std::string TRvRenderHTML::PageFileName() const { return OutputFileName.substr(0, OutputFileName.find(';')); }

std::string TRvRenderHTML::CacheDirectory() const
{
  if (!CacheDir.empty())
    return CacheDir;
  if (FilesBesidePages()) {
    const std::string page = PageFileName();
    const size_t slash = page.rfind('/');
    return slash == std::string::npos ? std::string() : page.substr(0, slash + 1);
  }
  return std::filesystem::current_path().string();
}

std::string TRvRenderHTML::CacheFile(const std::string& name) const
{
  const std::string directory = CacheDirectory();
  return directory.empty() ? name : JoinPath(directory, name);
}

AnsiString TRvRenderHTML::CacheAddress(const std::string& name) const
{
  // Files beside the pages are addressed by their bare names, so that the pages can move with them.
  if (FilesBesidePages())
    return name;
  return Slashes(JoinPath(CacheDirectory(), name));
}

void TRvRenderHTML::WriteColorImage(TColor color, double x, double y, double width, double height)
{
  if (!Converter)
    return;
  const AnsiString hex = ColorToHTML(color);
  AnsiString address;
  if (ServerMode) {
    address = "/Color/" + hex + ".gif";
  } else {
    address = CacheAddress(hex + ".gif");
    const std::string file = std::filesystem::absolute(std::filesystem::path(CacheFile(hex + ".gif"))).string();
    if (!FColorFiles)
      FColorFiles = std::make_shared<std::set<std::string>>();
    // One colour is one file: it is written once per export.
    if (FColorFiles->insert(file).second) {
      try {
        WriteColorGIF(color, file);
      } catch (...) {
        FColorFiles->erase(file);
        throw;
      }
    }
  }
  const int w = std::max(1, Px(width));
  const int h = std::max(1, Px(height));
  WriteDIV("<IMG SRC=\"" + address + "\" WIDTH=" + IntToStr(w) + " HEIGHT=" + IntToStr(h) + ">", x, y, width, height);
}

void TRvRenderHTML::Rectangle(double x1, double y1, double x2, double y2)
{
  if (!Converter)
    return;
  const double left = std::min(x1, x2), right = std::max(x1, x2);
  const double top = std::min(y1, y2), bottom = std::max(y1, y2);
  // A clear brush leaves what lies below visible; a clear pen draws no frame.
  if (Converter->Brush().Style() != bsClear)
    WriteColorImage(Converter->Brush().Color(), left, top, right - left, bottom - top);
  if (Converter->Pen().Style() == psClear)
    return;
  const TColor pen = Converter->Pen().Color();
  // The frame lies inside the box: its right and bottom lines end at the box's edge.
  const double w = PenPixels() / PixelsPerInch;
  WriteColorImage(pen, left, top, w, bottom - top);
  WriteColorImage(pen, left, bottom - w, right - left, w);
  WriteColorImage(pen, right - w, top, w, bottom - top);
  WriteColorImage(pen, left, top, right - left, w);
}

int TRvRenderHTML::PenPixels() const
{
  // The renderer's pen width (inches) is the current one; streams without it give the pen object
  // its width in points.
  const double inches = PenWidth > 0 ? PenWidth : Converter->Pen().Width() / 72.0;
  const double pixels = std::round(inches * PixelsPerInch);
  return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 1.0, 1e6)) : 1;
}

void TRvRenderHTML::FillRect(const TRect& rect)
{
  Rectangle(rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0);
}

void TRvRenderHTML::LineTo(double x, double y)
{
  if (!Converter)
    return;
  const double mx = Converter->LastMoveTo.X, my = Converter->LastMoveTo.Y;
  if ((x != mx && y != my) || Converter->Pen().Style() == psClear)
    return;
  // A line drawn leftwards or upwards covers the same pixels as one drawn the other way. A line
  // wider than a pixel lies centred on its coordinate.
  const int pixels = PenPixels();
  const double across = pixels / PixelsPerInch;
  const double shift = (pixels / 2) / PixelsPerInch;
  if (y == my)
    WriteColorImage(Converter->Pen().Color(), std::min(x, mx), my - shift, std::abs(x - mx), pixels > 1 ? across : 0);
  else
    WriteColorImage(Converter->Pen().Color(), mx - shift, std::min(y, my), pixels > 1 ? across : 0, std::abs(y - my));
}

// ---- Pictures -----------------------------------------------------------------------------------

std::string TRvRenderHTML::NewImageFileName(const AnsiString& extension)
{
  const std::string prefix = PageURL.substr(0, PageURL.find('{'));
  for (;;) {
    AnsiString number = IntToStr(FImageCount);
    if (number.size() < 4)
      number.insert(0, 4 - number.size(), '0');
    const std::string name = CacheFile(prefix + number + "." + extension);
    if (FImageCount == INT32_MAX)
      throw EFCreateError("Cannot create file " + name);
    ++FImageCount;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, error)))
      return name;
  }
}

void TRvRenderHTML::WritePicture(double x1, double y1, double x2, double y2, const TBitmap& bitmap)
{
  // An empty picture has nothing to show and no JPEG form: it is skipped, as on paper.
  if (!Converter || bitmap.Width() <= 0 || bitmap.Height() <= 0)
    return;
  const std::string jpeg = EncodeJpeg(bitmap, JpegDefaultQuality);
  const std::string file = NewImageFileName("jpg");
  SaveFile(file, jpeg);
  const AnsiString address = ServerMode ? "/Cache/" + FileNamePart(file) : CacheAddress(FileNamePart(file));
  WriteDIV("<IMG Src=\"" + address + "\" width=" + PxText(x2 - x1) + " height=" + PxText(y2 - y1) + ">", x1, y1,
           x2 - x1, y2 - y1);
}

void TRvRenderHTML::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap)
{
  WritePicture(x1, y1, x2, y2, bitmap);
}

void TRvRenderHTML::StretchDraw(const TRect& rect, TGraphic& graphic)
{
  if (!Converter || graphic.Empty())
    return;
  const int width = CheckedInt32(static_cast<double>(Round((rect.Right - rect.Left) / 72.0 * StretchDrawDPI)));
  const int height = CheckedInt32(static_cast<double>(Round((rect.Bottom - rect.Top) / 72.0 * StretchDrawDPI)));
  if (width <= 0 || height <= 0)
    return;
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  graphic.Draw(bitmap.Canvas(), TRect{0, 0, width, height});
  WritePicture(rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0, bitmap);
}

// ---- Pages and files ----------------------------------------------------------------------------

void TRvRenderHTML::DocBegin()
{
  FImageCount = 0;
  // Until the stream sets a pen width, lines take the width of the pen object.
  PenWidth = 0;
  if (!FInheritColorFiles)
    FColorFiles = std::make_shared<std::set<std::string>>();
}

void TRvRenderHTML::DocEnd()
{
  if (FExpectedPage != 0 && Converter && Converter->CurrentPage != FExpectedPage)
    RenderFailed = true;  // the stream has no such page: its file keeps what it held
  if (FPageFile) {
    SetOutputStream(nullptr);
    FPageFile.reset();  // discarded: the page did not end
  }
  CloseOutput();
}

void TRvRenderHTML::PageBegin()
{
  FMaxY = 0.0;
  const int32_t page = Converter ? Converter->CurrentPage : 0;
  const int32_t pages = Converter ? Converter->PageCount : 0;
  std::string base, extension;
  SplitOutputName(OutputFileName, FileExtension(), base, extension);
  if (!ServerMode)
    PageURL = FileNamePart(base) + PageNoMacro + extension;
  if (!OutputStream()) {
    FPageFile = std::make_unique<TSaveStream>(base + IntToStr(page) + extension);
    SetOutputStream(FPageFile.get());
  }
  Print(ReplaceMacros(FHeadText));
  AnsiString script;
  for (const AnsiString& line :
       {AnsiString("<SCRIPT Language=Javascript>"),
        "var GPageURL = \"" + (ServerMode ? PageURL : Slashes(PageURL)) + "\";",
        "var GPageNo = " + IntToStr(page) + ";", "var GPageCount = " + IntToStr(pages) + ";", AnsiString(),
        AnsiString("function GotoPage(APageNo) {"), AnsiString("  location.href = GPageURL.replace(/{%PAGENO%}/,APageNo);"),
        AnsiString("}"), AnsiString(), AnsiString("function NextPage() {"), AnsiString("  if (GPageNo < GPageCount)"),
        AnsiString("    {GotoPage(GPageNo + 1);}"), AnsiString("  else"),
        AnsiString("    {window.alert(\"This is the last page.\")}"), AnsiString("}"), AnsiString(),
        AnsiString("function PrevPage() {"), AnsiString("  if (GPageNo > 1)"), AnsiString("    {GotoPage(GPageNo - 1);}"),
        AnsiString("  else"), AnsiString("    {window.alert(\"This is the first page.\")}"), AnsiString("}"), AnsiString(),
        AnsiString("</SCRIPT>"), AnsiString("</HEAD>"), AnsiString("<BODY>")})
    script += line + CRLF;
  Print(script);
}

void TRvRenderHTML::PageEnd()
{
  Print(ReplaceMacros(FFooterText));
  if (FPageFile) {
    std::unique_ptr<TSaveStream> file = std::move(FPageFile);
    SetOutputStream(nullptr);
    file->Commit();
  }
}

void TRvRenderHTML::RenderToFile(TStream* stream, const TFileName& fileName)
{
  if (Rendering())
    return;
  OutputFileName = fileName;
  std::string base, extension;
  SplitOutputName(fileName, FileExtension(), base, extension);
  TStream* input = stream ? stream : InputStream();
  std::unique_ptr<TFileStream> ownInput;
  if (!input) {
    ownInput = std::make_unique<TFileStream>(InputFileName, fmOpenRead | fmShareDenyWrite);
    input = ownInput.get();
  }
  const auto colorFiles = std::make_shared<std::set<std::string>>();
  int32_t pages = 1;
  for (int32_t i = 1; i <= pages; ++i) {
    input->SetPosition(0);
    auto page = std::make_unique<TRvRenderHTML>(this);
    page->OutputFileName = fileName;
    page->CacheDir = CacheDir;
    page->ServerMode = ServerMode;
    page->OnDecodeImage = OnDecodeImage;
    page->MacroData().Assign(&MacroData());
    page->FColorFiles = colorFiles;
    page->FInheritColorFiles = true;
    page->FExpectedPage = i;
    page->OpenOutputFile(base + IntToStr(i) + extension);
    page->PageURL = FileNamePart(base) + PageNoMacro + extension;
    TRPConverter converter(*input, *page);
    converter.Generate(i, false);
    page->Converter = nullptr;
    if (i == 1)
      pages = converter.PageCount;
    if (converter.CurrentPage != i)
      break;
  }
}

}  // namespace ampwise
