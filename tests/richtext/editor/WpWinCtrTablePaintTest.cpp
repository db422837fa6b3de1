// What the edit control shows of tables and around the page, read back from its pixels: every
// cell's text at its place in every layout mode and zoom, and no pixel of an earlier zoom left
// beside a narrower page.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <string>

#include "RichHarness.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Graphics.h"
#include "richtext/editor/WPRich.h"

namespace ampwise {
namespace {

// A 3 x 3 table in the shape a word processor writes it: double borders, texts "A1" to "C3".
std::string TableRtf()
{
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  const char* cols = "ABC";
  for (int row = 1; row <= 3; ++row) {
    rtf += "\\trowd";
    for (int col = 1; col <= 3; ++col)
      rtf += "\\clbrdrt\\brdrdb\\brdrw15\\clbrdrl\\brdrdb\\brdrw15\\clbrdrb\\brdrdb\\brdrw15\\clbrdrr\\brdrdb\\brdrw15"
             "\\cellx" + std::to_string(1200 * col);
    rtf += "\\pard\\intbl ";
    for (int col = 0; col < 3; ++col)
      rtf += std::string(1, cols[col]) + std::to_string(row) + "\\cell ";
    rtf += "\\row ";
  }
  return rtf + "\\pard After\\par}";
}

QImage Grab(test::EditorHarness& h)
{
  h.Edit().Invalidate();
  h.pump();
  return h.Edit().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Dark pixels inside each cell's first line, a few pixels in from the cell's edges (the borders),
// in screen pixels of the control's client area.
std::vector<int> InkPerCell(test::EditorHarness& h, const QImage& image)
{
  TWPRTFTextInput& e = h.Engine();
  const TPoint origin = h.Edit().ClientOffset();
  std::vector<int> ink;
  for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
    if (!par->Prop.Contains(paprIsTable) || !par->FirstLine)
      continue;
    const int xOff = -e.LeftOffset;
    const int left = e.TwipToScreen(xOff + e.ParBorderLeft(par, true)) + 4;
    const int right = e.TwipToScreen(xOff + e.ParBorderRight(par, true)) - 4;
    const int top = e.TwipToScreen(par->FirstLine->Top - e.TopOffset) + 1;
    const int bottom = e.TwipToScreen(par->FirstLine->Top + par->FirstLine->Height - e.TopOffset) - 1;
    int dark = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, e.VisibleHeight); ++y)
      for (int x = std::max(left, 0); x < std::min(right, e.VisibleWidth); ++x)
        dark += qGray(image.pixel(origin.X + x, origin.Y + y)) < 100;
    ink.push_back(dark);
  }
  return ink;
}

TEST(WpWinCtrTablePaint, EveryCellShowsItsTextInEveryLayoutAndZoom)
{
  struct Source {
    const char* name;
    bool rtf;
  } sources[] = {{"read from RTF", true}, {"made by AddTable", false}};
  for (const Source& source : sources) {
    test::RichHarness h(1500, 420);
    TWPRichText& rich = h.Rich();
    if (source.rtf) {
      rich.SetAsString(TableRtf());
    } else {
      rich.AddTable(3, 3, true);
      h.pump();
      // The cursor to the first cell: one flat position per paragraph end before it.
      int flat = 0;
      for (TParagraph* par = h.Engine().FirstPar(); par && !par->Prop.Contains(paprIsTable); par = par->Next) {
        for (TLine* line = par->FirstLine; line; line = line->Next)
          flat += line->Length;
        ++flat;
      }
      rich.SetCPPosition(flat);
      h.type("A1\tB1\tC1\tA2\tB2\tC2\tA3\tB3\tC3");
    }
    h.pump();
    for (const TWPLayoutMode mode : {wplayNormal, wplayLayout}) {
      for (const int zoom : {100, 200}) {
        SCOPED_TRACE(std::string(source.name) + ", layout " + std::to_string(mode) + ", zoom " + std::to_string(zoom));
        rich.SetLayoutMode(mode);
        rich.SetZooming(zoom);
        rich.SetTopOffset(0);
        h.pump();
        const QImage image = Grab(h);
        const std::vector<int> ink = InkPerCell(h, image);
        ASSERT_EQ(ink.size(), 9u);
        for (size_t cell = 0; cell < ink.size(); ++cell)
          EXPECT_GT(ink[cell], 10) << "cell " << cell;
      }
    }
  }
}

TEST(WpWinCtrTablePaint, ZoomingOutLeavesNothingBesideThePage)
{
  test::RichHarness h(900, 300);
  TWPRichText& rich = h.Rich();
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += std::string(240, 'M') + "\r\n";
  rich.SetAsString(text);
  h.pump();
  TWPRTFTextInput& e = h.Engine();
  for (const TWPLayoutMode mode : {wplayNormal, wplayPageGap, wplayLayout, wplayFullLayout}) {
    SCOPED_TRACE("layout " + std::to_string(mode));
    rich.SetLayoutMode(mode);
    // At 200 % the text fills the whole control with ink.
    rich.SetZooming(200);
    h.pump();
    Grab(h);
    rich.SetZooming(50);
    h.pump();
    const QImage image = Grab(h);
    const bool desktop = e.LayoutMargins.Contains(wpmaRight);
    const TColor expected = ColorToRGB(desktop ? e.DesktopColor : e.Color());
    const QRgb want = qRgb(expected & 0xFF, (expected >> 8) & 0xFF, (expected >> 16) & 0xFF);
    // Right of the page band (with a few pixels for its frame) up to the control's edge.
    const int bandRight =
        e.TwipToScreen(e.ScreenToTwip(e.XBorder + e.LeftPageArea) + e.TextWidthLayout) + e.RightPageArea + 6;
    ASSERT_LT(bandRight + 50, e.VisibleWidth);
    const TPoint origin = h.Edit().ClientOffset();
    int wrong = 0;
    for (int y = 0; y < e.VisibleHeight; ++y)
      for (int x = bandRight; x < e.VisibleWidth; ++x)
        wrong += image.pixel(origin.X + x, origin.Y + y) != want;
    EXPECT_EQ(wrong, 0);
  }
}

// The text of a table made by AddTable keeps clear of the row lines above and below it: in every
// cell, between a pixel row with text ink and a border line lies at least one blank pixel row.
TEST(WpWinCtrTablePaint, AddedTableTextKeepsClearOfItsRowLines)
{
  test::RichHarness h(700, 300);
  TWPRichText& rich = h.Rich();
  rich.AddTable(3, 3, true);
  h.pump();
  rich.SetCPPosition(0);  // the first cell: the table took the empty text's paragraph
  h.type("\xC9gjpq\t\xC9gjpq\t\xC9gjpq\t\xC9gjpq\t\xC9gjpq\t\xC9gjpq\t\xC9gjpq\t\xC9gjpq\t\xC9gjpq");
  // The caret below the table, out of the cells.
  rich.Memo()->c_move(wpmEnd, false);
  h.pump();
  TWPRTFTextInput& e = h.Engine();
  for (const int zoom : {100, 200}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    rich.SetZooming(zoom);
    rich.SetTopOffset(0);
    h.pump();
    const QImage image = Grab(h);
    const TPoint origin = h.Edit().ClientOffset();
    int cells = 0, seen = 0;
    for (TParagraph* par = e.FirstPar(); par; par = par->Next) {
      if (!par->Prop.Contains(paprIsTable) || !par->FirstLine)
        continue;
      ++cells;
      SCOPED_TRACE("cell " + std::to_string(cells));
      EXPECT_EQ(std::string(par->FirstLine->Chars, static_cast<size_t>(par->FirstLine->Length)), "\xC9gjpq");
      // The left half of the text area: the text and none of the cell's side lines.
      const int left = e.TwipToScreen(-e.LeftOffset + e.ParBorderLeft(par, false));
      const int right = (left + std::min(e.TwipToScreen(-e.LeftOffset + e.ParBorderRight(par, false)), e.VisibleWidth)) / 2;
      const TLine* last = par->FirstLine;
      while (last->Next)
        last = last->Next;
      // From a little above the cell's band to a little below it: each pixel row is a line (dark
      // nearly across), text (some dark) or blank.
      const int top = e.TwipToScreen(par->FirstLine->Top - e.TopOffset) - 3;
      const int bottom = e.TwipToScreen(last->Top + last->Height - e.TopOffset) + 3;
      if (right - left < 40)
        continue;  // out of the view at this zoom
      ++seen;
      std::string rows;
      for (int y = std::max(top, 0); y < std::min(bottom, e.VisibleHeight); ++y) {
        int dark = 0;
        for (int x = left; x < right; ++x)
          dark += qGray(image.pixel(origin.X + x, origin.Y + y)) < 128;
        rows += dark * 10 >= (right - left) * 8 ? 'L' : dark > 0 ? 't' : '.';
      }
      EXPECT_NE(rows.find('t'), std::string::npos) << rows;
      EXPECT_EQ(rows.find("Lt"), std::string::npos) << "text on the line above it: " << rows;
      EXPECT_EQ(rows.find("tL"), std::string::npos) << "text on the line below it: " << rows;
    }
    EXPECT_EQ(cells, 9);
    EXPECT_GE(seen, 6);
  }
}

}  // namespace
}  // namespace ampwise
