// TRvRenderHTML: the HTML exporter, which writes every report page as a web page of absolutely
// positioned blocks, with filled areas as one-colour GIF files and pictures as JPEG files.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "report/render/RpRender.h"

namespace ampwise {

// Exports snapshots as one HTML file per page. Positions are written in pixels of 96 per inch
// (rounded halves to even; a value that does not fit 32 bits raises EInvalidOp). Without an output
// stream each page goes to its own file, the output file name with the page number before its
// extension, written through the save helper: a page whose rendering fails leaves its old file
// whole, pages finished before it stay written. Texts, shapes and pictures are drawn only while a
// converter plays a stream, since they take the font, pen and brush from it.
class TRvRenderHTML : public TRPRenderStream {
  AMPWISE_CLASS(TRvRenderHTML)

  explicit TRvRenderHTML(TComponent* owner);
  ~TRvRenderHTML() override;

  // Published (with OnDecodeImage).
  // The directory that receives picture and colour files. Empty: the folder of the page files, and
  // the pages address them by their bare names; without a file name, the current directory.
  AnsiString CacheDir;
  // Picture and colour addresses are server paths ("/Cache/", "/Color/"); no colour file is written.
  bool ServerMode = false;

  // The page file name without directory, "{%PAGENO%}" standing for the page number.
  AnsiString PageURL;

  void DocBegin() override;
  // Discards a page file of the exporter's own that a failed rendering left open.
  void DocEnd() override;
  void PageBegin() override;
  void PageEnd() override;
  void LeftText(const AnsiString& text, double x, double y) override;
  void CenterText(const AnsiString& text, double x, double y) override;
  void RightText(const AnsiString& text, double x, double y) override;
  void BlockText(const AnsiString& text, double x, double y, double width) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  // `rect` is in 1/72 inch.
  void FillRect(const TRect& rect) override;
  // Horizontal and vertical lines from the last move-to point; other lines give nothing.
  void LineTo(double x, double y) override;
  void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override;
  // `rect` is in 1/72 inch; the graphic is drawn at 300 dots per inch.
  void StretchDraw(const TRect& rect, TGraphic& graphic) override;
  // Writes page i of the stream (or of the input stream or file) to the output file name with i
  // before its extension, for every page of the stream, each by a renderer of its own.
  void RenderToFile(TStream* stream, const TFileName& fileName) override;

  // The head and footer texts with the template macros replaced (without regard to case).
  AnsiString ReplaceMacros(const AnsiString& text);
  // Six upper-case hexadecimal digits, red first; system colours resolved.
  static AnsiString ColorToHTML(TColor color);
  // The 78 bytes of a GIF file showing 2 x 2 pixels of one colour.
  static std::string ColorGIF(TColor color);
  // Writes the colour's GIF to `fileName`, replacing any file of that name.
  void WriteColorGIF(TColor color, const std::string& fileName);
  // A block of `content` at (x, y) inches, `width` and `height` given when positive.
  void WriteDIV(const AnsiString& content, double x, double y, double width, double height);
  // WriteDIV with `style` (";property:value" pairs) after the font text.
  void WriteBlock(const AnsiString& content, double x, double y, double width, double height, const AnsiString& style);
  // A block stretching the colour's GIF over the area (inches).
  void WriteColorImage(TColor color, double x, double y, double width, double height);
  // The next free picture file name in the cache directory.
  std::string NewImageFileName(const AnsiString& extension);

  // The lowest block edge of the current page (inches).
  double MaxY() const { return FMaxY; }
  int32_t ImageCount() const { return FImageCount; }

private:
  // The output file name cut at its first ";".
  std::string PageFileName() const;
  // True when picture and colour files go beside the page files (no CacheDir, a file name given).
  bool FilesBesidePages() const;
  // The cache directory: CacheDir; else the page files' folder (empty for the current one); else,
  // without a file name, the current directory.
  std::string CacheDirectory() const;
  // The path of a file of the cache directory.
  std::string CacheFile(const std::string& name) const;
  // The address of a file of the cache directory (outside server mode).
  AnsiString CacheAddress(const std::string& name) const;
  // The pen width in whole pixels, at least 1.
  int PenPixels() const;
  AnsiString FontText() const;
  // Saves the picture as a JPEG file and writes its block.
  void WritePicture(double x1, double y1, double x2, double y2, const TBitmap& bitmap);
  // The text as block content: "&", "<" and ">" as character references.
  AnsiString TextContent(const AnsiString& text) const;

  double FMaxY = 0.0;
  int32_t FImageCount = 0;
  // The page file the exporter opened itself, committed at the page's end.
  std::unique_ptr<TSaveStream> FPageFile;
  // Colour files already written by this export (the same colour is the same file).
  std::shared_ptr<std::set<std::string>> FColorFiles;
  bool FInheritColorFiles = false;
  // The page a renderer of RenderToFile writes; a page file that holds another page is discarded.
  int32_t FExpectedPage = 0;
  AnsiString FHeadText;
  AnsiString FFooterText;
};

}  // namespace ampwise
