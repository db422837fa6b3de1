// TRvRenderRTF: the RTF exporter, which writes every text and shape of a page as a drawing object
// anchored to the page, and every picture as a metafile in a text box.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report/render/RpRender.h"

namespace ampwise {

// Pictures as Windows metafiles (ioHigherQuality) or enhanced metafiles (ioSmallerSize).
enum TImageOutput : uint8_t { ioHigherQuality, ioSmallerSize };
// Picture data as "\bin" bytes (ieBinary) or as hexadecimal text (ieHex).
enum TImageEncoding : uint8_t { ieBinary, ieHex };

// Exports snapshots as one RTF document. Everything drawn between DocBegin and DocEnd collects in a
// body; DocEnd writes the font and colour tables, the page size and the body to the output stream
// (opening the file named by OutputFileName when there is none). Lengths are written in twips
// (1440 per inch, rounded halves to even); a length that does not fit raises EInvalidOp. Texts and
// shapes are drawn only while a converter plays a stream, since they take the font, pen and brush
// from it.
class TRvRenderRTF : public TRPRenderStream {
  AMPWISE_CLASS(TRvRenderRTF)

  explicit TRvRenderRTF(TComponent* owner);
  ~TRvRenderRTF() override;

  // Published (with OnDecodeImage).
  TImageOutput ImageOutput = ioHigherQuality;
  TImageEncoding ImageEncoding = ieHex;

  // Writes to the body while a document is collected, else to the output stream.
  void Print(const AnsiString& text) override;

  void DocBegin() override;
  // Writes the document and closes the output; after a failed rendering nothing is written and a
  // file opened by name is discarded. The tables and the body are released however it ends.
  void DocEnd() override;
  // A page break before every page but the first of the document.
  void PageBegin() override;
  void LeftText(const AnsiString& text, double x, double y) override;
  void CenterText(const AnsiString& text, double x, double y) override;
  void RightText(const AnsiString& text, double x, double y) override;
  void BlockText(const AnsiString& text, double x, double y, double width) override;
  // A text box over `rect` (1/72 inch); the point is not used.
  void TextRect(const TRect& rect, double x, double y, const AnsiString& text) override;
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  void Ellipse(double x1, double y1, double x2, double y2) override;
  // A rectangle with rounded corners; the corner size is not written.
  void RoundRect(double x1, double y1, double x2, double y2, double cornerWidth, double cornerHeight) override;
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override;
  // `rect` is in 1/72 inch.
  void StretchDraw(const TRect& rect, TGraphic& graphic) override;
  // Appends the extension of FileExtension to a file name without "."; writes the file through the
  // save helper and plays the stream (or the input stream or file) into it.
  void RenderToFile(TStream* stream, const TFileName& fileName) override;

  // The font number of the converter's current font, added to the font table when new.
  int RTFFontIndex();
  // The colour number (from 1) of `color`, added to the colour table when new.
  int RTFColorIndex(TColor color);
  void WriteFontFormat();
  // Escapes "\", "{" and "}"; the characters of a double-byte font become "\u" units with their
  // bytes as the fallback.
  void WriteRTFText(const AnsiString& text);
  void WriteDOPosition(double x1, double y1, double x2, double y2);
  void WriteDOLine();
  void WriteDOFill();

  // The tables of the document being collected.
  const std::vector<AnsiString>& FontTable() const { return FFonts; }
  const std::vector<AnsiString>& ColorTable() const { return FColors; }

private:
  void ShapeObject(const char* kind, double x1, double y1, double x2, double y2);
  void WritePicture(double x1, double y1, double x2, double y2, const TGraphic& graphic);
  // The character set of the current font resolved, and whether it is double-byte.
  bool DoubleByteFont() const;
  void ReleaseDocument();
  // The current font's size in half points, from the record's height.
  int HalfPoints() const;

  std::vector<AnsiString> FFonts;
  std::vector<AnsiString> FColors;
  std::unique_ptr<TMemoryStream> FBody;
  double FCurrentX = 0.0;
  double FCurrentY = 0.0;
  int FPagesBegun = 0;
};

}  // namespace ampwise
