// TRvRenderPDF: the PDF exporter, which turns page snapshots into one PDF 1.3 file of numbered
// objects: pages with their content streams, fonts, hatch patterns and JPEG images.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/graphics/FontService.h"
#include "platform/graphics/PictureSupport.h"
#include "report/render/RpRender.h"

namespace ampwise {

class TRvRenderPDF;
class TRPPDFFont;
class TRPPDFPattern;
class TRPPDFXObject;

// The /Encoding of simple fonts.
enum TPDFFontEncoding : uint8_t {
  feMacRomanEncoding, feMacExpertEncoding, feWinAnsiEncoding, fePDFDocEncoding, feStandardEncoding
};

// Compresses `inStream` (positioned at 0) into the empty `outStream`; `compressMethod` comes preset
// to "FlateDecode" and names the filter of what the handler wrote.
using TCompressEvent = std::function<void(TStream& inStream, TStream& outStream, AnsiString& compressMethod)>;

// JPEG quality 1..100.
using TImageQualityRange = int;

// The document information dictionary's texts; empty ones are not written.
class TRPPDFDocInfo : public TPersistent {
  AMPWISE_CLASS(TRPPDFDocInfo)

  TRPPDFDocInfo();
  void Assign(const TPersistent* source) override;

  AnsiString Title;
  AnsiString Author;
  AnsiString Subject;
  AnsiString KeyWords;
  AnsiString Creator;
  AnsiString Producer;
};

// The base of every object of the document: its number (0 until numbering) and its text.
class TRPPDFObject : public TObject {
public:
  explicit TRPPDFObject(TRvRenderPDF& owner) : FOwner(owner) {}
  AnsiString ClassName() const override { return "TRPPDFObject"; }
  // Writes the complete object text ("n 0 obj" ... "endobj" and an empty line) through the owner's
  // print operations.
  virtual void WriteObject() = 0;

  int32_t ObjectNumber = 0;

protected:
  TRvRenderPDF& FOwner;
};

// What a page's content stream has written so far, so that unchanged state is not written again.
struct TPDFWrittenState {
  bool FontColorWritten = false;
  TColor FontColor = clBlack;
  bool PenColorWritten = false;
  TColor PenColor = clBlack;
  bool BrushColorWritten = false;
  TColor BrushColor = clWhite;
  bool PenStyleWritten = false;
  TPenStyle PenStyle = psSolid;
  bool BrushStyleWritten = false;
  TBrushStyle BrushStyle = bsSolid;
  bool WidthWritten = false;
  double Width = 0.0;  // inches
};

class TRPPDFPageContent : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFPageContent"; }
  void WriteObject() override;
  std::string Content;  // the content stream
  bool Written = false;  // gone to the output (when the next page began)
};

// Adds `item` to a page's resource list unless it is there.
template <class T>
void UseResource(std::vector<T*>& list, T* item)
{
  if (item && std::find(list.begin(), list.end(), item) == list.end())
    list.push_back(item);
}

class TRPPDFPage : public TRPPDFObject {
public:
  explicit TRPPDFPage(TRvRenderPDF& owner);
  AnsiString ClassName() const override { return "TRPPDFPage"; }
  void WriteObject() override;

  std::unique_ptr<TRPPDFPageContent> ContentObject;
  double PageWidth = 8.5;   // inches
  double PageHeight = 11.0;
  // The colours the next operation uses.
  TColor FontColor = clBlack;
  TColor PenColor = clBlack;
  TColor BrushColor = clWhite;
  TPDFWrittenState Written;
  // What the content stream uses, in order of first use: the page's resources.
  std::vector<TRPPDFFont*> Fonts;
  std::vector<TRPPDFPattern*> Patterns;
  std::vector<TRPPDFXObject*> Images;
  // A move not yet written: it goes out at the next path operation, after that operation's state.
  bool MovePending = false;
  std::string PendingMove;
};

class TRPPDFCatalog : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFCatalog"; }
  void WriteObject() override;
};

class TRPPDFPages : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFPages"; }
  void WriteObject() override;
};

class TRPPDFOutlines : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFOutlines"; }
  void WriteObject() override;
};

class TRPPDFProcSet : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFProcSet"; }
  void WriteObject() override;
};

class TRPPDFPatternResource : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFPatternResource"; }
  void WriteObject() override;
};

// A tiling pattern of one hatch style in one colour.
class TRPPDFPattern : public TRPPDFObject {
public:
  explicit TRPPDFPattern(TRvRenderPDF& owner) : TRPPDFObject(owner), Resource(std::make_unique<TRPPDFPatternResource>(owner)) {}
  AnsiString ClassName() const override { return "TRPPDFPattern"; }
  void WriteObject() override;

  AnsiString Name;  // "P" and a number
  AnsiString Content;
  std::unique_ptr<TRPPDFPatternResource> Resource;
};

class TRPPDFFontDescriptor : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFFontDescriptor"; }
  void WriteObject() override;
  // Fills the metrics from the outline metrics of the 1000-pixel face and a missing width.
  virtual void SetMetrics(const TSizedFont& font, int missingWidth);

  AnsiString FontName;  // the base font name, escaped for a PDF name
  int Flags = 32;
  int BBoxLeft = 0, BBoxTop = 0, BBoxRight = 0, BBoxBottom = 0;
  int MissingWidth = 0;
  int StemV = 80, StemH = 80;
  int ItalicAngle = 0;
  int CapHeight = 0, XHeight = 0, Ascent = 0, Descent = 0, Leading = 0, MaxWidth = 0, AvgWidth = 0;
  uint8_t Panose[10] = {};
  bool Embeddable = false;
};

class TRPPDFFontDescriptorComposite : public TRPPDFFontDescriptor {
public:
  using TRPPDFFontDescriptor::TRPPDFFontDescriptor;
  AnsiString ClassName() const override { return "TRPPDFFontDescriptorComposite"; }
  void WriteObject() override;
  AnsiString StyleText;
  int32_t FontFileNumber = 0;  // the embedded program's object, 0 when none is embedded
};

// The characters of a composite font's glyphs, for readers that extract text: a ToUnicode CMap.
class TRPPDFToUnicode : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFToUnicode"; }
  void WriteObject() override;
  std::map<uint32_t, std::u16string> Characters;  // glyph -> UTF-16 text
};

// An embedded TrueType font program.
class TRPPDFFontFile : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFFontFile"; }
  void WriteObject() override;
  std::string FontProgram;
};

// A standard Type1 font, and the base of the other font objects.
class TRPPDFFont : public TRPPDFObject {
public:
  explicit TRPPDFFont(TRvRenderPDF& owner);
  AnsiString ClassName() const override { return "TRPPDFFont"; }
  void WriteObject() override;
  // The number of objects this font takes (itself and its descriptor, descendant or font file).
  virtual int ObjectCount() const { return 1; }
  // Numbers the font's own objects from `number` on.
  virtual void Number(int32_t number) { ObjectNumber = number; }
  // Writes the font's further objects after it.
  virtual void WriteParts() {}

  AnsiString SubType = "Type1";
  AnsiString ResName;    // "F" and a number
  AnsiString FontName;   // the platform name
  int16_t Widths[256] = {};
  AnsiString BaseFont;   // as looked up; written escaped
  TFontStyles Style = 0;
  int CharSet = DEFAULT_CHARSET;
  int FirstChar = 32;
  int LastChar = 255;
  // The face at an em of 1000 pixels that measures this font's texts.
  std::shared_ptr<const TSizedFont> Measure;
  // The bytes its texts use: an embedded font program keeps only their glyphs.
  bool Used[256] = {};
  // Its bytes are codes of the font's own glyphs, not of a text encoding: no /Encoding is written
  // and its descriptor has the symbolic flag.
  bool Symbolic = false;

  // Appends `text` as the string operand of "Tj" and notes what it uses.
  virtual void AppendShown(std::string& content, const AnsiString& text);
  // Composite fonts show two-byte codes, to which character spacing does not apply byte by byte.
  virtual bool Composite() const { return false; }

protected:
  // The object's start up to its "/Encoding" entry, which simple fonts share.
  void WriteSimpleFontHead();
};

class TRPPDFFontTrueType : public TRPPDFFont {
public:
  explicit TRPPDFFontTrueType(TRvRenderPDF& owner);
  AnsiString ClassName() const override { return "TRPPDFFontTrueType"; }
  void WriteObject() override;
  int ObjectCount() const override { return FontFile ? 3 : 2; }
  void Number(int32_t number) override;
  void WriteParts() override;

  std::unique_ptr<TRPPDFFontDescriptor> Descriptor;
  std::unique_ptr<TRPPDFFontFile> FontFile;  // only when embedded
  bool Embeddable = false;

private:
  // Cuts the font program down to the glyphs used and gives the names their subset tag.
  void Subset();
};

class TRPPDFFontDescendant : public TRPPDFFont {
public:
  using TRPPDFFont::TRPPDFFont;
  AnsiString ClassName() const override { return "TRPPDFFontDescendant"; }
  void WriteObject() override;

  TRPPDFFontDescriptorComposite* Descriptor = nullptr;  // owned by the composite font
  int DefaultWidth = 0;
  int AverageWidth = 0;
  AnsiString Registry = "Adobe";
  AnsiString Ordering;
  int Supplement = 0;
  // Over an embedded face: the widths of the CIDs used.
  bool Identity = false;
  std::map<uint32_t, int> GlyphWidths;
};

// A Type0 font over a descendant CIDFontType2 font, for Japanese and Korean charsets. With an
// installed face of the charset it embeds the glyphs used of that face: the text is written as
// glyph numbers (Identity-H) with a ToUnicode map; without one, the code page's bytes go through
// the charset's predefined CMap for the reader's own faces.
class TRPPDFFontComposite : public TRPPDFFont {
public:
  explicit TRPPDFFontComposite(TRvRenderPDF& owner);
  AnsiString ClassName() const override { return "TRPPDFFontComposite"; }
  void WriteObject() override;
  int ObjectCount() const override { return FontFile ? 5 : 3; }
  void Number(int32_t number) override;
  void WriteParts() override;
  void AppendShown(std::string& content, const AnsiString& text) override;
  bool Composite() const override { return true; }

  std::unique_ptr<TRPPDFFontDescriptorComposite> Descriptor;
  std::unique_ptr<TRPPDFFontDescendant> Descendant;
  AnsiString CMapName;
  std::unique_ptr<TRPPDFFontFile> FontFile;    // only over an embedded face
  std::unique_ptr<TRPPDFToUnicode> ToUnicode;  // with FontFile
  // Over an embedded face the CIDs number the glyphs used in order of first use (0 is .notdef);
  // the embedded program holds them under these numbers.
  std::vector<uint32_t> CidGlyphs{0};
  std::map<uint32_t, uint32_t> GlyphCids;

private:
  // Cuts the font program down to the glyphs used and gives the names their subset tag.
  void Subset();
};

// The transparency of a picture: a grey image of its alpha (Flate), which the picture names as its
// /SMask. It is numbered and written directly after its picture.
class TRPPDFSoftMask : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFSoftMask"; }
  void WriteObject() override;

  std::string Data;
  int Width = 0;
  int Height = 0;
};

// A picture as an image: JPEG data for a picture that came as a JPEG, else its samples losslessly
// (Flate), with a soft mask when it has transparency; compressed when placed, so only the
// compressed data are kept.
class TRPPDFXObject : public TRPPDFObject {
public:
  using TRPPDFObject::TRPPDFObject;
  AnsiString ClassName() const override { return "TRPPDFXObject"; }
  void WriteObject() override;

  AnsiString Name;  // "G" and a number
  TImageSamples Samples;
  int Width = 0;
  int Height = 0;
  std::unique_ptr<TRPPDFSoftMask> Mask;  // none for an opaque picture
};

// Exports snapshots as a PDF 1.3 document built in memory and written at document end: to the
// output stream when there is one, else through the save helper to OutputFileName. Texts and shapes
// take the font, pen and brush from the converter, so they are drawn only while one plays a stream.
// An operation with a coordinate or size that is not a finite number writes nothing; a page whose
// size is not a positive finite number gets 8.5 x 11 inches.
class TRvRenderPDF : public TRPRenderStream {
  AMPWISE_CLASS(TRvRenderPDF)

  explicit TRvRenderPDF(TComponent* owner);
  ~TRvRenderPDF() override;

  // Published (with OnDecodeImage).
  bool UseCompression = false;
  bool EmbedFonts = false;
  TCompressEvent OnCompress;
  TImageQualityRange ImageQuality = 90;
  int MetafileDPI = 300;
  TPDFFontEncoding FontEncoding = feWinAnsiEncoding;
  TRPPDFDocInfo* DocInfo() const { return FDocInfo.get(); }
  void SetDocInfo(TRPPDFDocInfo* value);

  // Output primitives: to the object being written while the document is written, to the output
  // stream otherwise. PrintF and PrintLnF format with FormatPDF.
  void Print(const AnsiString& text) override;
  void PrintF(std::string_view format, std::initializer_list<TVarRec> args) override;
  void PrintLnF(std::string_view format, std::initializer_list<TVarRec> args) override;
  // The platform Format with "." as the decimal separator, whatever the locale.
  static AnsiString FormatPDF(std::string_view format, std::initializer_list<TVarRec> args);
  // "r g b" of a colour 0x00BBGGRR, each "%.3g" of the byte / 255; negative values count as black.
  static AnsiString ColorToPDF(TColor color);
  // A backslash before every "(", ")" and "\".
  static AnsiString EscapeText(const AnsiString& text);
  // A document information text (in the ANSI code page) as a PDF string with its delimiters: in
  // PDFDocEncoding, escaped, where every character has a code there, else UTF-16BE with its
  // byte-order mark in hexadecimal.
  static std::string TextString(const AnsiString& text);
  // A name's bytes outside 0x21..0x7E and the delimiters "()<>[]{}/%#" as "#" and two hex digits.
  static AnsiString EscapeName(const AnsiString& name);
  // Appends "%.4f" of a finite value, byte for byte as FormatPDF gives it.
  static void AppendFixed(std::string& out, double value);

  void DocBegin() override;
  void DocEnd() override;
  void PageBegin() override;
  void PageEnd() override;
  void RenderToFile(TStream* stream, const TFileName& fileName) override;

  // Text and fonts.
  void FontChanged(const TFont& font) override;
  void LeftText(const AnsiString& text, double x, double y) override;
  void CenterText(const AnsiString& text, double x, double y) override;
  void RightText(const AnsiString& text, double x, double y) override;
  void BlockText(const AnsiString& text, double x, double y, double width) override;
  // `rect` is in 1/72 inch.
  void TextRect(const TRect& rect, double x, double y, const AnsiString& text) override;
  void AdvanceRightText(double& x, double& y, double width, const AnsiString& text) override;
  void RefreshFont();
  TRPPDFFont* FindFont(const AnsiString& name, TFontStyles style, int charset);
  // Width in inches of `text` at `size` points in the current font.
  double MeasureText(const AnsiString& text, double size);
  AnsiString MapFontName(const AnsiString& name, TFontStyles style, int charset);
  bool IsTrueTypeFont(const AnsiString& name, TFontStyles style, int charset);
  bool IsCJKCharset();

  // Graphics.
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  void FillRect(const TRect& rect) override;
  void Ellipse(double x1, double y1, double x2, double y2) override;
  void RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight) override;
  void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
  void Polyline(const std::vector<TFloatPoint>& points, int highIndex) override;
  void Polygon(const std::vector<TFloatPoint>& points, int highIndex) override;
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override;
  void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap) override;
  // `rect` is in 1/72 inch; the graphic is rasterised at MetafileDPI, lowered where the bitmap
  // would exceed MaxRasterSide pixels a side, MaxRasterPixels pixels or what the page holds at
  // PictureDPI (PagePicturePixels).
  void StretchDraw(const TRect& rect, TGraphic& graphic) override;
  void Draw(double x, double y, TGraphic& graphic) override;
  // Pictures are written at no more than MetafileDPI (at least 300).
  double PictureDPI() override { return std::max(static_cast<double>(MetafileDPI), TRPRenderStream::PictureDPI()); }

  // The bitmap class's own limit, well within what JPEG allows (65,500 a side).
  static constexpr int MaxRasterSide = 32767;
  static constexpr int64_t MaxRasterPixels = int64_t(64) * 1024 * 1024;

  // The document being built (for tests): pages, fonts, patterns and images in list order.
  TRPPDFPage* CurrentPage() const { return FCurrentPage; }
  const std::vector<std::unique_ptr<TRPPDFFont>>& Fonts() const { return FFonts; }
  const std::vector<std::unique_ptr<TRPPDFXObject>>& Images() const { return FImages; }
  const std::vector<std::unique_ptr<TRPPDFPattern>>& Patterns() const { return FPatterns; }
  int PageCount() const { return static_cast<int>(FPages.size()); }

private:
  friend class TRPPDFObject;
  friend class TRPPDFPage;
  friend class TRPPDFPages;
  friend class TRPPDFCatalog;
  friend class TRPPDFFontTrueType;
  friend class TRPPDFFontComposite;

  // Document structure.
  TRPPDFPage* NewPage();
  void NumberObjects();
  void WriteObject(TRPPDFObject& object);
  void SetOffset(int32_t number);
  void WriteInfo();
  void WriteXRef();
  void FlushDocument(bool force);
  void ReleaseDocument();
  std::string& Content() { return FCurrentPage->ContentObject->Content; }

  // Text.
  void WriteText(const AnsiString& text, double x, double y);
  std::unique_ptr<TRPPDFFont> CreateFont(const AnsiString& baseName, const AnsiString& name, TFontStyles style,
                                         int charset);
  void FillTrueType(TRPPDFFontTrueType& font, const TFontSpec& spec);
  void FillComposite(TRPPDFFontComposite& font, const TFontSpec& spec);
  double TextSize() const;

  // Graphics.
  void SyncState(TPenStyle penStyle, TBrushStyle brushStyle);
  void SyncState();
  void PaintPath(TPenStyle penStyle, TBrushStyle brushStyle);
  void FlushMove();
  void DropMove();
  void WriteMove(double x, double y);
  void WriteLine(double x, double y);
  void WriteRectPath(double x1, double y1, double x2, double y2);
  void WriteCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  void ArcPath(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
  // Arc, chord and pie: the arc's path, filled when `filled`, with a line to the centre for a pie.
  void ArcShape(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, bool filled,
                bool toCentre);
  TRPPDFPattern* FindPattern(TBrushStyle style, TColor color);
  void PlaceImage(TRPPDFXObject* image, double x1, double y1, double x2, double y2);
  // The image of `bitmap` at no more than `width` x `height` pixels (scaled down when larger): one
  // object for every drawing of the same graphic record at the same size. Null for an empty one.
  TRPPDFXObject* ImageFor(const TBitmap& bitmap, int width, int height);
  TRPPDFXObject* CachedImage(const TGraphic& graphic, int width, int height,
                             const std::function<TImageSamples()>& encode);
  TRPPDFXObject* RasterImage(TGraphic& graphic, int width, int height);
  // Soft masks need PDF 1.4: the header says so while it is not yet written out, else the catalog.
  void UseSoftMasks();
  // The largest pixel count of a picture across `inches` at MetafileDPI (at least 1).
  int PixelsAcross(double inches) const;
  // Pen and brush of the converter (a solid black pen and white brush without one).
  TPenStyle ReaderPenStyle() const;
  TBrushStyle ReaderBrushStyle() const;
  void TakeColors(bool brush);
  double PX(double x) const { return x * 72.0; }
  double PY(double y) const;

  std::unique_ptr<TRPPDFDocInfo> FDocInfo;

  // The document.
  bool FInDocument = false;
  std::unique_ptr<TRPPDFCatalog> FCatalog;
  std::unique_ptr<TRPPDFPages> FPageTree;
  std::unique_ptr<TRPPDFOutlines> FOutlines;
  std::unique_ptr<TRPPDFProcSet> FProcSet;
  std::vector<std::unique_ptr<TRPPDFPage>> FPages;
  std::vector<std::unique_ptr<TRPPDFFont>> FFonts;
  std::map<AnsiString, TRPPDFFont*> FFontIndex;  // upper-case base name
  std::vector<std::unique_ptr<TRPPDFPattern>> FPatterns;
  std::map<AnsiString, TRPPDFPattern*> FPatternIndex;
  std::vector<std::unique_ptr<TRPPDFXObject>> FImages;
  // Images by the graphic record they show (its stream offset) and their pixel size.
  std::map<std::tuple<int64_t, int, int>, TRPPDFXObject*> FImageIndex;
  // Images by the kind, byte count and digest of the graphic they show, and their pixel size.
  std::map<std::tuple<int, size_t, uint64_t, uint64_t, int, int>, TRPPDFXObject*> FImageContentIndex;
  int FOutlineCount = 0;
  TRPPDFPage* FCurrentPage = nullptr;
  bool FFirstPagePending = false;
  int32_t FInfoNumber = 0;
  bool FSoftMasks = false;         // a picture has a soft mask
  bool FVersionInCatalog = false;  // ... and the header was out before the first one came

  // Writing: the offsets of the objects by object number (a page's content is written when the
  // next page begins, the rest at the end), the bytes written so far, and the buffer that
  // collects the document's bytes before they go to the output stream.
  std::vector<int64_t> FXRef;
  int64_t FFlushed = 0;
  std::string FDocument;
  std::string* FPrintTarget = nullptr;

  // The current font.
  TRPPDFFont* FCurFont = nullptr;
  double FFontSize = 12;    // points, to the half point
  double FFontRise = 0;     // points the baseline is raised (sub- and superscript)
  double FCharSpacing = 0;  // points added after each character of the next text written (Tc)
  double FFontRotation = 0;
  bool FFontUnderline = false;
  bool FFontStrikeOut = false;
  bool FFontChanged = true;
};

}  // namespace ampwise
