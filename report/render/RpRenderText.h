// TRvRenderText: the plain-text exporter, which places the texts of each page on a grid of
// character cells and writes the lines with blanks between them.
#pragma once

#include <cstdint>
#include <vector>

#include "report/render/RpRender.h"

namespace ampwise {

// Exports snapshots as plain text in UTF-8: every text of a page on a grid of character cells,
// each page written as its lines (CR LF each), followed by a form feed when FormFeed is set. Fonts,
// colours and graphics are ignored.
//
// Where the plain grid of CPI columns and LPI lines per inch would lose text, a page departs from
// it:
// - Columns. A fixed-pitch font finer than the grid (Courier New 10 is 12 characters per inch, the
//   grid 10) takes more cells than its width on paper, so a long line ran into the text printed to
//   its right, also on other lines (the "=" column of a calculation sheet). A page's grid is
//   therefore made finer, in steps of a tenth of CPI up to twice CPI, until no text reaches the
//   column of a text that stands right of it on paper, and texts apart on one line keep a blank
//   between them; where no step does it, the step with the fewest texts in the way wins. A text
//   that would still start inside the one before it on its line is moved right behind it: nothing
//   is overprinted (no bare carriage return).
// - Lines. Every printed line gets its own text line: baselines less than half a grid line apart
//   are one line, and a printed line less than two grid lines below the one before
//   follows it directly (no empty line inside a block of lines); larger gaps keep the grid.
// - Characters. The file is UTF-8, the desktop's encoding, converted from the process code page; a
//   control character inside a text becomes a blank. Each byte of the code page takes one cell, so
//   a double-byte character takes two, as terminals show it.
// Texts at positions that are not finite are dropped; grid columns and lines are limited to 4096.
class TRvRenderText : public TRPRenderStream {
  AMPWISE_CLASS(TRvRenderText)

  explicit TRvRenderText(TComponent* owner);

  // Published.
  double TopBorder = 0.0;   // inches
  double LeftBorder = 0.0;  // inches
  double CPI = 10.0;        // characters per inch
  double LPI = 6.0;         // lines per inch
  bool FormFeed = true;

  // Texts with formatting runs are placed without them.
  void LeftText(const AnsiString& text, double x, double y) override;
  void CenterText(const AnsiString& text, double x, double y) override;
  void RightText(const AnsiString& text, double x, double y) override;
  // The words spread over `width` at CPI, a blank at least between two; one word stands whole.
  void BlockText(const AnsiString& text, double x, double y, double width) override;
  void AdvanceRightText(double& x, double& y, double width, const AnsiString& text) override;
  // A formatted text lands as the same text without its runs would: the converter hands it whole.
  bool TakesFormattedText() const override { return true; }
  // Pictures are not drawn, so the converter does not decode them.
  double PictureDPI() override { return 0; }
  // Opens the file named by OutputFileName when there is no output stream.
  void DocBegin() override;
  void DocEnd() override;
  void PageEnd() override;
  // Appends the extension of FileExtension to a name without "."; writes the file through the save
  // helper and plays the stream (or the input stream or file) into it.
  void RenderToFile(TStream* stream, const TFileName& fileName) override;

  // A text of the page being collected; positions in inches as the snapshot gives them.
  struct TPlaced {
    AnsiString Text;  // no formatting runs, control characters as blanks
    double X = 0, Y = 0;
    int Align = 0;  // 0 left (X is its start), 1 centre, 2 right (X is its end)
    double PaperLeft = 0, PaperRight = 0;  // where it is printed, measured in its font
  };

private:
  // `paperWidth` is the text's width in inches as printed (formatting runs measured).
  void Place(const AnsiString& text, double x, double y, int align, double paperWidth);
  // The width of `text` on paper: measured by the converter when it plays a snapshot, else its
  // characters at CPI.
  double PaperWidth(const AnsiString& text) const;

  std::vector<TPlaced> FTexts;
};

}  // namespace ampwise
