// TRvRenderText: the plain-text exporter, which places the texts of each page on a grid of
// character cells and writes the lines with blanks between them.
#pragma once

#include <cstdint>
#include <vector>

#include "report/render/RpRender.h"

namespace ampwise {

// One text of a line, at a 1-based column.
struct TTextItem {
  int32_t Column = 1;
  AnsiString Text;
};

// Exports snapshots as plain text: column (X - LeftBorder) x CPI, line (Y - TopBorder) x LPI, both
// rounded and limited to 1..4096; a text whose position is not finite is dropped. Each page is
// written as its lines, followed by a form feed when FormFeed is set. Fonts and graphics are
// ignored.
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
  void BlockText(const AnsiString& text, double x, double y, double width) override;
  void AdvanceRightText(double& x, double& y, double width, const AnsiString& text) override;
  // A formatted text lands as the same text without its runs would: the converter hands it whole.
  bool TakesFormattedText() const override { return true; }
  // Opens the file named by OutputFileName when there is no output stream.
  void DocBegin() override;
  void DocEnd() override;
  void PageEnd() override;
  // Appends the extension of FileExtension to a name without "."; writes the file through the save
  // helper and plays the stream (or the input stream or file) into it.
  void RenderToFile(TStream* stream, const TFileName& fileName) override;

  // The lines of the page being collected (line 1 first).
  const std::vector<std::vector<TTextItem>>& Lines() const { return FLines; }

private:
  void PlaceText(const AnsiString& text, double x, double y);
  double TextWidth(const AnsiString& text) const;
  // Blanks filling `width` inches, limited to 0..4096 (0 for a width that is not finite).
  int BlankCount(double width) const;

  std::vector<std::vector<TTextItem>> FLines;
};

}  // namespace ampwise
