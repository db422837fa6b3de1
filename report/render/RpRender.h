// The renderer framework: TRPRender and TRPRenderStream, the registry of renderers, and the
// snapshot reader TRPConverter that plays page snapshot streams into a renderer.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/AnsiString.h"
#include "platform/core/Lists.h"
#include "platform/core/SaveFile.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Types.h"
#include "report/output/RpBase.h"
#include "report/output/RpDefine.h"

namespace ampwise {

class TRPConverter;

using TFileName = std::string;

// A point of a polygon or polyline in inches.
struct TFloatPoint {
  double X = 0.0;
  double Y = 0.0;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// Sub- and superscript are drawn this much smaller than the font record's height, with the baseline
// raised (superscript) or lowered (subscript) by a share of the full height: what the converter
// measures with and every renderer draws with.
constexpr double ScriptShrink = 1.667;
// The baseline shift of text in `record`'s font as a share of its full height, positive upwards
// (0 for plain text).
inline double ScriptRise(const TFontRecord& record)
{
  return record.Superscript ? 1.0 / 3.0 : record.Subscript ? -1.0 / 5.0 : 0.0;
}

// Turns the encoded bytes of an image of the named type ("JPG", ...) into `bitmap`.
using TDecodeImageEvent =
    std::function<void(TObject* sender, TStream& imageStream, const AnsiString& imageType, TBitmap& bitmap)>;

// Output kinds of the allowed-output set: 0 printer and file output, 1 preview.
constexpr uint8_t AllOutputKinds = 0x1F;  // kinds 0..4

// Base of all renderers: registered by its display name while it exists, reads its input from a
// stream or a snapshot file, and receives one call per drawing record from the converter. Every
// drawing operation is empty here. Coordinates are inches as read from the snapshot.
class TRPRender : public TRpComponent {
  AMPWISE_CLASS(TRPRender)

  explicit TRPRender(TComponent* owner);
  ~TRPRender() override;

  // Published.
  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  const AnsiString& DisplayName() const { return FDisplayName; }
  // Moves the renderer to the end of the registration order.
  void SetDisplayName(const AnsiString& value);
  const AnsiString& FileExtension() const { return FFileExtension; }
  void SetFileExtension(const AnsiString& value) { FFileExtension = value; }

  // State written by the converter while it plays a page.
  uint8_t AllowedOutputs = AllOutputKinds;  // bit k: output kind k allowed
  double PageWidth = 0.0;
  double PageHeight = 0.0;
  double PenWidth = 0.0;        // inches
  uint8_t FrameMode = 0;        // 0 inside, 1 centred on the edge, 2 outside
  uint8_t TextBKMode = 0;       // 0 transparent, 1 opaque
  bool TransparentBitmaps = false;

  // Lines 0..19 answer the report macros 16..35; empty unless a caller fills them.
  TStringList& MacroData() { return *FMacroData; }

  TFileName OutputFileName;
  AnsiString InputFileName;
  // The stream the next rendering reads; owned only when the renderer opened it from the input
  // file name.
  TStream* InputStream() const { return FInputStream; }
  bool Rendering() const { return FRendering; }
  AnsiString Selection;
  int32_t FirstPage = 0;
  int32_t LastPage = 0;
  TDecodeImageEvent OnDecodeImage;
  // The converter of the running rendering, nullptr otherwise.
  TRPConverter* Converter = nullptr;
  // Set when a rendering fails before its DocEnd; cleared when a rendering starts. Output opened by
  // name is discarded instead of committed when it is set.
  bool RenderFailed = false;

  // Drawing operations, called by the converter.
  virtual void SetBKColor(TColor color) {}
  virtual void AllowPreviewOnly();
  virtual void AllowPrinterOnly();
  virtual void AllowAll();
  virtual int GetOutputKind() { return 0; }
  virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {}
  virtual void BrushChanged(const TBrush& brush) {}
  virtual void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {}
  virtual void CenterText(const AnsiString& text, double x, double y) {}
  virtual void Ellipse(double x1, double y1, double x2, double y2) {}
  virtual void FontChanged(const TFont& font) {}
  virtual void LeftText(const AnsiString& text, double x, double y) {}
  virtual void LineTo(double x, double y) {}
  virtual void MoveTo(double x, double y) {}
  virtual void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {}
  // `points` holds highIndex + 1 points.
  virtual void Polyline(const std::vector<TFloatPoint>& points, int highIndex) {}
  virtual void Polygon(const std::vector<TFloatPoint>& points, int highIndex) {}
  virtual void RightText(const AnsiString& text, double x, double y) {}
  virtual void PenChanged(const TPen& pen) {}
  // Decodes the image through OnDecodeImage into a new bitmap and draws it with PrintBitmapRect;
  // nothing without the event.
  virtual void PrintImageRect(double x1, double y1, double x2, double y2, TStream& imageStream,
                              const AnsiString& imageType);
  virtual void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) {}
  virtual void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap) {}
  virtual void StretchDraw(const TRect& rect, TGraphic& graphic) {}
  virtual void Draw(double x, double y, TGraphic& graphic) {}
  virtual void BlockText(const AnsiString& text, double x, double y, double width) {}
  virtual void Rectangle(double x1, double y1, double x2, double y2) {}
  virtual void FillRect(const TRect& rect) {}
  virtual void TextRect(const TRect& rect, double x, double y, const AnsiString& text) {}
  virtual void RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight) {}
  // The number of blanks that are neither leading nor trailing.
  virtual int CountInnerSpaces(const AnsiString& text);
  // Block text of a single word: puts a blank between every two characters that are not blanks (a
  // double-byte character is one) and returns the number of gaps made, at least 1.
  static int SpreadWord(AnsiString& text);
  // Splits off the first word with its leading blanks; the text keeps the rest from the blank that
  // ends the word. A double-byte character of the locale's code page steps as one.
  virtual void GetNextWord(AnsiString& text, AnsiString& word);
  // Splits off the leading blanks.
  virtual void GetLeadingSpaces(AnsiString& text, AnsiString& spaces);
  // Moves the point by `width` along the converter's font rotation.
  virtual void AdvancePos(double& x, double& y, double width);
  virtual void AdvanceRightText(double& x, double& y, double width, const AnsiString& text) {}
  // The width in inches this renderer draws `text` (plain, no runs) with in the converter's current
  // font; false lets the converter measure it. Segments of a formatted text are advanced by it, so
  // a renderer whose drawn widths differ from the converter's measure keeps them from overlapping.
  virtual bool SegmentWidth(const AnsiString& text, double& width) { return false; }
  // True when the renderer takes texts with formatting runs whole (LeftText, CenterText, RightText
  // and BlockText get the text with its runs; the converter still applies the runs to its font)
  // instead of one call per segment.
  virtual bool TakesFormattedText() const { return false; }
  // Pixels per inch at which this renderer draws pictures, 0 when it draws none: the converter then
  // reads past every picture without decoding it. Otherwise a picture may have at most the pixels
  // its page holds at this resolution (PagePicturePixels), whatever the decoders would accept. The
  // base gives the device resolution, but at least 300 (print quality for files that keep
  // pictures at their own size).
  virtual double PictureDPI();
  virtual void SelectBin(const AnsiString& binName) {}
  virtual void SelectBinNumber(int16_t binNumber) {}
  virtual void PrintData(const AnsiString& text) {}
  // Takes exactly `count` bytes from the stream; the base skips them.
  virtual void PrintDataStream(TStream& stream, int64_t count);
  virtual void FrameRect(const TRect& rect) {}
  virtual void FloodFill(double x, double y, TColor color, int32_t fillStyle) {}
  virtual void BrushCopy(const TRect& dest, TBitmap& bitmap, const TRect& source, TColor color) {}
  virtual void CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source) {}
  virtual void DrawFocusRect(const TRect& rect) {}
  virtual void DocBegin() {}
  virtual void DocEnd() {}
  virtual void PageBegin() {}
  virtual void PageEnd() {}
  virtual double GetXDPI() { return 72; }
  virtual double GetYDPI() { return 72; }
  // Plays the given stream (or, with nullptr, the input stream or input file) into this renderer;
  // nothing while a rendering runs. A missing or unreadable input file raises EFOpenError.
  virtual void RenderStream(TStream* stream);
  // Plays page `page`, or with 0 the selection, the range or all pages, of the input stream.
  virtual void RenderPage(int page);
  virtual void RenderToFile(TStream* stream, const TFileName& fileName);
  // Device units: round(X x GetXDPI); EInvalidOp when not a 32-bit value.
  virtual int XToDevice(double x);
  virtual int YToDevice(double y);

  // True when the output kind is not in the allowed outputs.
  bool GetOutputInvalid();
  void RenderFile(const AnsiString& fileName);
  // Forgets the input stream (freed when the renderer opened it); a later RenderPage does nothing.
  void ClearInputStream();
  // The text without its formatting runs (each from byte 1 to byte 4 inclusive; a run without
  // byte 4 ends at the end of the text).
  static void StripFormatting(const AnsiString& text, AnsiString& plain);

protected:
  // Frees the input stream when the renderer opened it itself.
  void FreeOwnInputStream();

private:
  bool FActive = true;
  AnsiString FDisplayName;
  AnsiString FFileExtension;
  std::unique_ptr<TStringList> FMacroData;
  TStream* FInputStream = nullptr;
  std::unique_ptr<TStream> FOwnInputStream;
  bool FRendering = false;
};

// A renderer that writes an output stream. A file opened by name goes through the save helper: it
// replaces the old file when the output is closed after a successful rendering, and is discarded
// (leaving an old file whole) after a failed one.
class TRPRenderStream : public TRPRender {
  AMPWISE_CLASS(TRPRenderStream)

  explicit TRPRenderStream(TComponent* owner);
  ~TRPRenderStream() override;

  // Writes the text's bytes to the output stream; nothing for an empty text or without one.
  virtual void Print(const AnsiString& text);
  virtual void PrintF(std::string_view format, std::initializer_list<TVarRec> args);
  virtual void PrintLn(const AnsiString& text);
  virtual void PrintLnF(std::string_view format, std::initializer_list<TVarRec> args);
  // Moves the position along the baseline by `width` and writes `text` right-aligned there, as the
  // exporters that place text by its measured width do.
  void AdvanceRightText(double& x, double& y, double width, const AnsiString& text) override;
  // Closes the output: a file opened by name is committed (or discarded after a failed rendering);
  // the output stream is cleared and an input stream the renderer opened is freed.
  virtual void CloseOutput();

  // Creates the file as the output stream (through the save helper); EFCreateError on failure.
  void OpenOutputFile(const TFileName& fileName);
  // The exporters' RenderToFile: `fileName`, with the extension of FileExtension added when the
  // file's own name has none (a "." of a folder does not count), becomes OutputFileName and is
  // written through the save helper: committed after the rendering, discarded when it fails.
  void RenderToNamedFile(TStream* stream, const TFileName& fileName);
  // The output stream, not owned.
  void SetOutputStream(TStream* stream);
  TStream* OutputStream() const { return FOutputStream; }

private:
  TStream* FOutputStream = nullptr;
  std::unique_ptr<TSaveStream> FFileStream;
};

// Plays a page snapshot stream into one renderer: reads the file header, walks to the pages asked
// for and turns every record into a call of the renderer, keeping the drawing state (font, brush,
// pen, position, report variables) that the records change. Reads the versions 1101 ("Q"), 2009
// ("Y") and the "Z" versions. Damaged input raises EReadError (lengths and offsets past the end) or
// EReportPrinter; every walk over the stream ends.
class TRPConverter : public TObject {
public:
  TRPConverter(TStream& stream, TRPRender& render);
  ~TRPConverter() override;
  AnsiString ClassName() const override { return "TRPConverter"; }

  // Reads a graphic kind byte and creates the graphic for it: a bitmap, metafile or icon; nullptr
  // for any other kind (its data are then read past).
  virtual std::unique_ptr<TGraphic> CreateGraphic();
  // Reads the data of the graphic whose kind CreateGraphic read into `graphic` (skips them for
  // nullptr), following a reference to an earlier record.
  virtual void ReadGraphic(TGraphic* graphic);
  virtual AnsiString GetDeviceName() { return "Render"; }
  virtual AnsiString GetDriverName() { return "Render"; }
  virtual AnsiString GetPort() { return "Render"; }
  // Plays page `page`, or with 0 the renderer's selection, range or all pages. DocEnd is called
  // on the renderer however the playing ends. `flag` has no effect.
  virtual void Generate(int page, bool flag = false);

  // Width in inches of a text that may hold formatting runs, in the converter's font.
  double TextWidth(const AnsiString& text);
  // The font record's height in points to the nearest half point (10.5 stays 10.5); 0 for a height
  // that is not finite.
  double FontPoints() const;

  // The file header.
  int Version = 0;
  AnsiString Title;
  int32_t PageCount = 0;
  int32_t HeaderFirstPage = 0;
  int32_t HeaderLastPage = 0;
  double PageWidth = 0.0, PageHeight = 0.0;
  double LeftWaste = 0.0, RightWaste = 0.0, TopWaste = 0.0, BottomWaste = 0.0;
  uint8_t Orientation = 0;
  int16_t PaperBin = 0;
  uint8_t Collate = 0;
  uint8_t Duplex = 0;
  int16_t Copies = 0, PaperSize = 0, PaperWidth = 0, PaperLength = 0;
  AnsiString OutputName;

  // The page being played.
  int32_t CurrentPage = 0;
  int64_t PageHeaderOffset = 0;
  int32_t PreviousPageOffset = 0;
  int32_t NextPageOffset = 0;
  uint8_t PageExtra = 0;  // the byte after the page number before version 2000

  // The stream offset of the data of the graphic the record being played draws (for a reference,
  // of the record it refers to): records that draw the same picture give the same offset.
  int64_t GraphicOffset = -1;

  // Drawing state.
  TFontRecord FontRec;
  double LineHeight = 0.0;
  TFloatPoint LastMoveTo;
  TFloatPoint PenPos;
  TDateTime ReportDate = 0.0;
  // The font's pixel height is at the measuring resolution, 1248 pixels per inch.
  TFont& Font() { return *FFont; }
  TBrush& Brush() { return *FBrush; }
  TPen& Pen() { return *FPen; }
  // The value of a report variable (name without case), empty when unknown.
  AnsiString VariableValue(const AnsiString& name) const;

private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  friend struct Impl;
};

// The most pixels one picture drawn on a page of `width` x `height` inches may have for a renderer
// that draws pictures at `dpi`: the page's area at that resolution, but at least 4 Mpx (a picture
// of ordinary size is drawn on any page) and at most 36 Mpx (a letter page at 600 dpi); a page
// size that is not positive and finite counts as US Letter. 0 for a `dpi` that is not positive.
int64_t PagePicturePixels(double width, double height, double dpi);

// The registry of renderers, in registration order (equal names allowed).
void RegisterRender(TRPRender* render);
void UnregisterRender(TRPRender* render);
// Clears `list` and adds (display name, renderer) for every active renderer.
void ListActiveRenderers(TStrings& list);
// "Name|*.ext" of every active renderer, joined with "|"; empty when none.
AnsiString BuildRenderFilter();
// The registry list, nullptr while no renderer is registered.
TStringList* RenderList();

}  // namespace ampwise
