// Printing onto canvases: text into a rectangle, pages onto an image, line printing, the print
// preprocessor, and the control's view coming back after every call.
#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorHarness.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/RecordingCanvas.h"
#include "richtext/editor/WPPrint.h"

namespace ampwise {
namespace {

using test::EditorHarness;

// `count` paragraphs "line N".
AnsiString Lines(int count)
{
  AnsiString text;
  for (int i = 0; i < count; ++i)
    text += (i ? "\r\nline " : "line ") + std::to_string(i);
  return text;
}

std::unique_ptr<TBitmap> Image(int width, int height)
{
  // Nothing is filled in here. Checks that expect no ink on an unpainted image rely on the new
  // bitmap being white.
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  return bitmap;
}

// Pixels that are not white inside [left, right) x [top, bottom).
int Inked(TBitmap& bitmap, int left, int top, int right, int bottom)
{
  bitmap.Canvas().Release();
  const QImage& image = bitmap.Image();
  int count = 0;
  // The rectangle is clamped to the image, so a caller may pass one that hangs over an edge. An
  // empty or inverted rectangle counts 0. The mask drops the alpha byte, so white counts as blank
  // whatever its alpha.
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
        ++count;
  return count;
}

// What a print call must leave as it found it.
struct TView {
  uint32_t PaintMode;
  TCanvas* Canvas;
  int Zoom, Top, Left, VisibleWidth, VisibleHeight, XBorder, YBorder, TextWidth;
  bool Fit;
  int DeviceResX, DeviceResY, LayoutResX, LayoutResY;
  std::vector<int> Lines;  // top and height of every line

  // Copies plain values out of the engine, so a snapshot stays comparable after the engine lays
  // its lines out again. Canvas is kept as a bare pointer and compared by identity.
  static TView Of(TWPRTFTextInput& e)
  {
    TView v{e.PaintMode.ToBits(), e.Canvas(), e.Zoom, e.TopOffset, e.LeftOffset, e.VisibleWidth, e.VisibleHeight,
            e.XBorder, e.YBorder, e.TextWidthLayout, e.FitToWindowHorz, e.Header().DeviceResX, e.Header().DeviceResY,
            e.Header().LayoutResX, e.Header().LayoutResY, {}};
    // Two numbers go in for each line, so a text that wraps into more or fewer lines shows up as a
    // different length, even where the leading lines agree.
    for (TParagraph* par = e.FirstPar(); par; par = par->Next)
      for (TLine* line = par->FirstLine; line; line = line->Next) {
        v.Lines.push_back(line->Top);
        v.Lines.push_back(line->Height);
      }
    return v;
  }
  bool operator==(const TView&) const = default;
};

// Compares field by field so that a failure names the value that was not restored. A field added
// to TView must be added here as well, or a change in it goes unnoticed.
void ExpectSameView(const TView& before, const TView& after)
{
  EXPECT_EQ(before.PaintMode, after.PaintMode);
  EXPECT_EQ(before.Canvas, after.Canvas);
  EXPECT_EQ(before.Zoom, after.Zoom);
  EXPECT_EQ(before.Top, after.Top);
  EXPECT_EQ(before.Left, after.Left);
  EXPECT_EQ(before.VisibleWidth, after.VisibleWidth);
  EXPECT_EQ(before.VisibleHeight, after.VisibleHeight);
  EXPECT_EQ(before.XBorder, after.XBorder);
  EXPECT_EQ(before.YBorder, after.YBorder);
  EXPECT_EQ(before.TextWidth, after.TextWidth);
  EXPECT_EQ(before.Fit, after.Fit);
  EXPECT_EQ(before.DeviceResX, after.DeviceResX);
  EXPECT_EQ(before.DeviceResY, after.DeviceResY);
  EXPECT_EQ(before.LayoutResX, after.LayoutResX);
  EXPECT_EQ(before.LayoutResY, after.LayoutResY);
  EXPECT_EQ(before.Lines, after.Lines);
}

int FirstLineHeight(TWPRTFTextInput& e)
{
  // Needs a text that is already laid out, since neither the paragraph nor its first line is
  // checked for null.
  return e.FirstPar()->FirstLine->Height;
}

TEST(WPPrintCanvasTest, RectanglePrintingRefusesTheFixed1440Mode)
{
  EditorHarness h;
  h.Edit().SetName("Editor1");
  h.Edit().SetAsString(Lines(3));
  h.Edit().SetScreenResMode(rm1440);
  // Taken after the switch to rm1440, so the comparison at the end covers the refused calls alone
  // and not the mode change.
  const TView before = TView::Of(h.Engine());
  auto bitmap = Image(200, 200);
  const std::string expected = "Wrong ScreenResMode in object Editor1";
  // Caught by hand because the message is checked too: it must carry the component name set above.
  // ADD_FAILURE covers a call that returns without raising; an exception of another type escapes
  // and fails the test.
  try {
    h.Edit().Print_xywh(&bitmap->Canvas(), 0, 0, 200, 200, 0, wpNormalPrint);
    ADD_FAILURE() << "Print_xywh printed in rm1440";
  } catch (const EWPEngineModeError& e) {
    EXPECT_EQ(expected, std::string(e.Message()));
  }
  try {
    h.Edit().PrintRect(&bitmap->Canvas(), 100, Rect(0, 0, 200, 200), 0, 0, false);
    ADD_FAILURE() << "PrintRect printed in rm1440";
  } catch (const EWPEngineModeError& e) {
    EXPECT_EQ(expected, std::string(e.Message()));
  }
  ExpectSameView(before, TView::Of(h.Engine()));
}

TEST(WPPrintCanvasTest, FastPrintReturnsTheLinesThatFitAndNothingPastTheEnd)
{
  EditorHarness h;
  h.Edit().SetAsString(Lines(10));
  h.pump();
  const TView before = TView::Of(h.Engine());
  auto bitmap = Image(400, 600);
  TCanvas* canvas = &bitmap->Canvas();
  EXPECT_EQ(0, h.Edit().Print_xywh(canvas, 10, 20, 300, 500, 0, wpFastPrintInit));
  EXPECT_TRUE(h.Edit().FastPrinting());
  // Read between the init and the exit, so this is the line height of the layout that the fast
  // calls print with, which may differ from the one on screen.
  const int lh = FirstLineHeight(h.Engine());
  ASSERT_GT(lh, 0);
  // With a line height of 20 this is 70: the fourth line would need 80, so it must be neither
  // counted nor painted.
  const int height = 3 * lh + lh / 2;  // three lines and half of a fourth

  struct Case {
    int start;
    int lines;
  };
  for (const Case c : {Case{0, 3}, Case{3, 3}, Case{8, 2}, Case{10, 0}, Case{25, 0}}) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(c.lines, h.Edit().Print_xywh(canvas, 10, 20, 300, height, c.start, wpPrintCalc));
    // The calculating call and the printing call must agree, or a caller that plans its pages with
    // the first would lose or repeat lines with the second.
    EXPECT_EQ(c.lines, h.Edit().Print_xywh(canvas, 10, 20, 300, height, c.start, wpFastPrint));
  }
  // The last call that printed put three lines below y = 20.
  EXPECT_EQ(3, h.Edit().Print_xywh(canvas, 10, 20, 300, height, 0, wpFastPrint));
  EXPECT_EQ(20 + 3 * lh, h.Edit().LastPrintedY());
  EXPECT_GT(Inked(*bitmap, 10, 20, 310, 20 + 3 * lh), 0);
  // The loop above painted on this same bitmap from y = 20, so the blank areas vouch for those
  // calls as well: no half line at the bottom and nothing above the top.
  EXPECT_EQ(0, Inked(*bitmap, 0, 20 + 3 * lh, 400, 600));
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, 400, 20));

  // The rectangle is all zeros because this call only ends the fast mode. The view is compared
  // after it, not between init and exit.
  EXPECT_EQ(0, h.Edit().Print_xywh(canvas, 0, 0, 0, 0, 0, wpFastPrintExit));
  EXPECT_FALSE(h.Edit().FastPrinting());
  ExpectSameView(before, TView::Of(h.Engine()));

  // A second init keeps the control's own view to come back to; an exit without init does nothing.
  h.Edit().Print_xywh(canvas, 0, 0, 300, 500, 0, wpFastPrintInit);
  h.Edit().Print_xywh(canvas, 0, 0, 200, 500, 0, wpFastPrintInit);
  h.Edit().Print_xywh(canvas, 0, 0, 0, 0, 0, wpFastPrintExit);
  h.Edit().Print_xywh(canvas, 0, 0, 0, 0, 0, wpFastPrintExit);
  ExpectSameView(before, TView::Of(h.Engine()));

  // A control freed while it prints fast does not touch its freed engine.
  auto* other = new test::THarnessEdit(&h.Form());
  other->SetParent(&h.Form());
  other->SetAsString(Lines(3));
  h.pump();
  // The control is left in fast mode on purpose, with no exit call before the delete. Nothing is
  // asserted afterwards; the test passes by getting through the destructor.
  other->Print_xywh(canvas, 0, 0, 300, 500, 0, wpFastPrintInit);
  delete other;
}

TEST(WPPrintCanvasTest, PrintCalcCountsWithoutPaintingAndStartsCountInUnits)
{
  EditorHarness h;
  h.Edit().SetAsString("{\\rtf1\\ansi alpha\\par\\par beta\\par gamma}");
  h.pump();
  auto bitmap = Image(300, 300);
  TCanvas* canvas = &bitmap->Canvas();
  struct Case {
    TWPPrint_XYWH_Mode options;
    int start;
    int result;
  };
  // Four paragraphs: "alpha", an empty one, "beta" and "gamma". Counted in characters, "alpha" is
  // 0 to 4 with its end at 5, the empty one is 6, "beta" is 7 to 10 with its end at 11, and
  // "gamma" is 12 to 16 with its end at 17, so 18 is the end of the text.
  const Case cases[] = {
      {{}, 0, 4},                                   // lines
      {{}, 2, 2},
      {{pmUseParagraphNumbers}, 3, 1},              // from "gamma"
      {{pmUseCharacterPosition}, 0, 18},            // 5 + 1, 1, 4 + 1, 5 + 1
      {{pmUseCharacterPosition}, 7, 11},            // from "beta"
      {{pmUseCharacterPosition}, 9, 9},             // inside "beta": its line whole, counted from 9
      {{pmUseCharacterPosition}, 18, 0},
      {{pmSkipBlankLines}, 1, 2},                   // the empty paragraph only moves the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // The mode stays set on the control from call to call, so each row assigns it, the empty set
    // included.
    h.Edit().Print_xywh_Mode = c.options;
    EXPECT_EQ(c.result, h.Edit().Print_xywh(canvas, 0, 0, 300, 300, c.start, wpPrintCalc));
  }
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, 300, 300));

  // A caller that prints line by line with start += result, starting inside "alpha", reaches
  // every following line, the empty paragraph too.
  h.Edit().Print_xywh_Mode = TWPPrint_XYWH_Mode{pmUseCharacterPosition};
  std::vector<int> starts;
  // A height of 1 is less than a line, yet each call still takes one line, so the loop moves on: 2
  // + 4 = 6, + 1 = 7, + 5 = 12, + 6 = 18, where the result 0 ends it. The start is stored before
  // the call, which is why 18 is in the list. The limit of 10 stops a run that never returns 0.
  for (int start = 2, printed = 1; printed > 0 && starts.size() < 10; start += printed) {
    starts.push_back(start);
    printed = h.Edit().Print_xywh(canvas, 0, 0, 300, 1, start, wpPrintCalc);
  }
  EXPECT_EQ(starts, (std::vector<int>{2, 6, 7, 12, 18}));
}

TEST(WPPrintCanvasTest, PageBreaksEndTheRectangleAtTheNextPage)
{
  EditorHarness h;
  h.Edit().SetAsString("{\\rtf1\\ansi one\\par two\\par\\page three\\par four}");
  h.pump();
  auto bitmap = Image(300, 600);
  h.Edit().Print_xywh_Mode = TWPPrint_XYWH_Mode{pmUsePageBreaks};
  // The rectangle has room for all four lines, so it is the page break that ends the count after
  // "two".
  EXPECT_EQ(2, h.Edit().Print_xywh(&bitmap->Canvas(), 0, 0, 300, 600, 0, wpPrintCalc));
  // Starting at "three", the break in front of that line must not end the rectangle at once. A
  // result of 0 here would leave a page-by-page caller stuck.
  EXPECT_EQ(2, h.Edit().Print_xywh(&bitmap->Canvas(), 0, 0, 300, 600, 2, wpPrintCalc));
}

TEST(WPPrintCanvasTest, EveryPrintCallGivesTheViewBackAlsoWhenItRaises)
{
  EditorHarness h;
  h.Edit().SetAsString(Lines(40));
  h.pump();
  // Scrolls away from the top first. At offset 0 a print call that reset the view to the start
  // would look the same as one that restored it, hence the assertion on Top below.
  h.Engine().VNowScroll(scPosition, 25);
  h.pump();
  auto bitmap = Image(400, 400);
  TCanvas* canvas = &bitmap->Canvas();
  const TView before = TView::Of(h.Engine());
  ASSERT_GT(before.Top, 0);
  struct Case {
    const char* name;
    std::function<void()> call;
    bool paintsThroughHook = true;  // the rotated renderer puts its own draw-text hook in
  };
  const Case cases[] = {
      {"Print_xywh", [&] { h.Edit().Print_xywh(canvas, 5, 5, 200, 100, 3, wpNormalPrint); }},
      {"PrintRect zoom 150", [&] { h.Edit().PrintRect(canvas, 150, Rect(0, 0, 300, 200), 1, 0, false); }},
      {"DrawRotated", [&] {
         int line = 0;
         h.Edit().DrawRotated(canvas, 90, 0, 0, 200, 100, 100, line);
       },
       false},
      {"PaintLine", [&] { h.Edit().PrintEngine()->PaintLine(canvas, 3, 20, 200, Rect(10, 10, 300, 60)); }},
      {"PrintPageOnCanvas", [&] {
         h.Edit().PrintEngine()->PrintPageOnCanvas(canvas, Rect(0, 0, 300, 400), 0,
                                                   TWPPrintPageModes{ppmUseBorders, ppmStretchWidth}, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    ExpectSameView(before, TView::Of(h.Engine()));
    // For such a row the throwing hook set below would be replaced before it could fire, so the
    // call would not raise and only its successful run is checked.
    if (!c.paintsThroughHook)
      continue;
    // The same call failing while it paints.
    h.Engine().OnDrawText = [](TWPRTFTextPaint*, const TWPDrawTextEventPar&, const TRect&, int, int, const char*) {
      // Raised from inside the painting, when the engine has already been switched to the print
      // canvas and layout, so the view can only come back if the call restores it while the
      // exception passes through.
      throw Exception("painting failed");
    };
    EXPECT_THROW(c.call(), Exception);
    // Cleared before the next row, whose first call is expected to succeed.
    h.Engine().OnDrawText = nullptr;
    ExpectSameView(before, TView::Of(h.Engine()));
  }
}

TEST(WPPrintCanvasTest, PrintRectFillsTheRectangleAndContinues)
{
  EditorHarness h;
  h.Edit().SetAsString(Lines(10));
  h.pump();
  auto bitmap = Image(400, 400);
  TCanvas* canvas = &bitmap->Canvas();
  // The line height on the image at 100 %: one line measured alone.
  const int lh = h.Edit().PrintRect(canvas, 100, Rect(0, 0, 300, 400), 0, 1, true);
  ASSERT_GT(lh, 0);
  // The last argument true means measure only: the height comes back but the image stays white.
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, 400, 400));
  // With a line height of 20 the rectangle is 70 high and holds three whole lines. The next call
  // asks for at most two and so returns 40; a line limit of 0, as used further down, means as many
  // as fit.
  const TRect rect = Rect(20, 30, 320, 30 + 3 * lh + lh / 2);
  EXPECT_EQ(2 * lh, h.Edit().PrintRect(canvas, 100, rect, 0, 2, false));
  EXPECT_GT(Inked(*bitmap, 20, 30, 320, 30 + 2 * lh), 0);
  EXPECT_EQ(0, Inked(*bitmap, 0, 30 + 2 * lh, 400, 400));

  // Starts a line counter at 0 that each PrintRect moves on, measuring calls included: 3 + 3 + 3 +
  // 1 lines make 10, the call after that finds nothing left, and EndPrintRect returns the total.
  h.Edit().BeginPrintRect(0);
  EXPECT_EQ(3 * lh, h.Edit().PrintRect(canvas, 100, rect, 7, 0, true));  // the counter wins over 7
  EXPECT_EQ(3 * lh, h.Edit().PrintRect(canvas, 100, rect, 0, 0, true));
  EXPECT_EQ(3 * lh, h.Edit().PrintRect(canvas, 100, rect, 0, 0, true));
  EXPECT_EQ(lh, h.Edit().PrintRect(canvas, 100, rect, 0, 0, true));
  EXPECT_EQ(0, h.Edit().PrintRect(canvas, 100, rect, 0, 0, true));
  EXPECT_EQ(10, h.Edit().EndPrintRect());
  // Twice the zoom, twice the height.
  const int zoomed = h.Edit().PrintRect(canvas, 200, Rect(0, 0, 300, 400), 0, 1, true);
  EXPECT_NEAR(2 * lh, zoomed, 2);
}

TEST(WPPrintCanvasTest, LinePrintingMeasuresAndPaintsACopiedRun)
{
  EditorHarness h;
  h.Edit().SetAsString("ab\r\ncd");
  h.pump();
  TWPPrinterEngine& p = *h.Edit().PrintEngine();
  auto bitmap = Image(300, 100);
  TCanvas* canvas = &bitmap->Canvas();
  // Flat positions: a0 b1 end2 c3 d4; the paragraph end is a blank while two characters remain.
  p.Initialize(canvas, 1, 3, 100);
  // From position 1: "b" leaves two characters to take, so the paragraph end becomes a blank, and
  // "c" is the third.
  EXPECT_EQ("b c", p.PrintLine.Chars);
  p.Initialize(canvas, 1, 2, 100);
  // After "b" only one character is left to take, so the paragraph end is dropped and no blank
  // trails the run.
  EXPECT_EQ("b", p.PrintLine.Chars);

  // Only the position goes in; MeasureLine fills in the right and bottom edges and must leave Left
  // and Top alone. Until then the width is -10, so the assertions on the size also show that the
  // call wrote to it.
  TRect single = Rect(10, 20, 0, 0);
  p.MeasureLine(canvas, 0, 5, 100, single);
  TRect doubled = Rect(10, 20, 0, 0);
  p.MeasureLine(canvas, 0, 5, 200, doubled);
  EXPECT_EQ("ab cd", p.PrintLine.Chars);
  ASSERT_GT(single.Width(), 0);
  ASSERT_GT(single.Height(), 0);
  EXPECT_NEAR(2 * single.Width(), doubled.Width(), 5);
  EXPECT_NEAR(2 * single.Height(), doubled.Height(), 2);
  EXPECT_EQ(10, single.Left);
  EXPECT_EQ(20, single.Top);

  const TView before = TView::Of(h.Engine());
  // The rectangle below is half as wide as the measured text, so without clipping the second half
  // would run past its right edge.
  p.ClipLines = true;
  p.PaintLine(canvas, 0, 5, 100, Rect(10, 20, 10 + single.Width() / 2, 20 + single.Height()));
  EXPECT_GT(Inked(*bitmap, 10, 20, 10 + single.Width() / 2, 20 + single.Height()), 0);
  EXPECT_EQ(0, Inked(*bitmap, 10 + single.Width() / 2, 0, 300, 100));
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, 10, 100));
  ExpectSameView(before, TView::Of(h.Engine()));
}

TEST(WPPrintCanvasTest, PageOnCanvasFitsThePageIntoTheRectangle)
{
  EditorHarness h;
  h.Edit().SetAsString(Lines(5));
  h.pump();
  TWPPrinterEngine& p = *h.Edit().PrintEngine();
  TWPRTFTextInput& e = h.Engine();
  const int ppi = e.ScreenPixelsPerInch;
  const TTextHeader& header = e.Header();
  // A twip is 1/1440 inch: at 96 pixels per inch a margin of 1440 twips gives 96 pixels. MulDiv
  // rounds where a plain division would cut off.
  auto px = [&](int twips) { return MulDiv(twips, ppi, 1440); };
  const int pageWidth = px(header.GetLogPageWidth());
  const int textWidth = px(header.GetLogPageWidth() - header.LeftMargin() - header.RightMargin());
  const int textHeight = px(header.GetLogPageHeight() - header.TopMargin() - header.BottomMargin());
  const TRect rect = Rect(20, 10, 326, 590);

  struct Case {
    const char* name;
    TWPPrintPageModes modes;
    int zoom;
    int expectedZoom;
  };
  // With ppmUseBorders the whole page width is fitted to the rectangle, without it only the text
  // between the margins, which gives a larger zoom. Without ppmStretchWidth the zoom passed in is
  // used, and 0 stands for 100.
  const Case cases[] = {
      {"page width", {ppmUseBorders, ppmStretchWidth}, 0, rect.Width() * 100 / pageWidth},
      {"text width", {ppmStretchWidth}, 0, rect.Width() * 100 / textWidth},
      {"zoom 0", {ppmUseBorders}, 0, 100},
      {"zoom kept", {ppmUseBorders}, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = Image(400, 600);
    EXPECT_TRUE(p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, c.modes, c.zoom));
    EXPECT_EQ(c.expectedZoom, p.PageOnCanvasZoom);
    // Multiplied first and then cut to whole pixels; dividing first would lose the percentage
    // altogether.
    EXPECT_EQ(textWidth * c.expectedZoom / 100, p.PageOnCanvasTextWidth);
    EXPECT_EQ(textHeight * c.expectedZoom / 100, p.PageOnCanvasTextHeight);
  }
  // The page's width fits the rectangle at the zoom found, not at one percent more.
  p.PrintPageOnCanvas(nullptr, rect, 0, TWPPrintPageModes{ppmUseBorders, ppmStretchWidth}, 0);
  EXPECT_LE(pageWidth * p.PageOnCanvasZoom / 100, rect.Width());
  // The rectangle is 306 wide. For a page of 816 pixels the zoom is 30600 / 816, cut to 37: 816 at
  // 37 % is 301 and fits, at 38 % it is 310 and does not.
  EXPECT_GT(pageWidth * (p.PageOnCanvasZoom + 1) / 100, rect.Width());

  // The text starts at the margins inside the rectangle.
  auto bitmap = Image(400, 600);
  const int zoom = rect.Width() * 100 / pageWidth;
  // The margin shrinks with the zoom but the rectangle's origin does not: a 96 pixel margin at 37
  // % is 35, so the text starts at 20 + 35 = 55.
  const int left = rect.Left + px(header.LeftMargin()) * zoom / 100;
  const int top = rect.Top + px(header.TopMargin()) * zoom / 100;
  ASSERT_TRUE(p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, TWPPrintPageModes{ppmUseBorders, ppmStretchWidth}, 0));
  EXPECT_GT(Inked(*bitmap, left, top, left + p.PageOnCanvasTextWidth, top + p.PageOnCanvasTextHeight), 0);
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, 400, top - 1));
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, left - 1, 600));
  // A page that does not exist paints nothing.
  EXPECT_FALSE(p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 7, TWPPrintPageModes{ppmUseBorders}, 0));
}

TEST(WPPrintCanvasTest, PageOnCanvasInTheFixed1440ModeStaysInsideTheRectangle)
{
  EditorHarness h;
  h.Edit().SetAsString(Lines(5));
  h.Edit().SetScreenResMode(rm1440);
  h.pump();
  const TView before = TView::Of(h.Engine());
  TWPPrinterEngine& p = *h.Edit().PrintEngine();
  auto bitmap = Image(500, 700);
  const TRect rect = Rect(100, 50, 406, 650);
  ASSERT_TRUE(p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, TWPPrintPageModes{ppmUseBorders, ppmStretchWidth}, 0));
  const int ppi = h.Engine().ScreenPixelsPerInch;
  // The expected edges are worked out in screen pixels although the engine is in rm1440, since the
  // image and PageOnCanvasZoom must mean the same in both modes.
  const int left = rect.Left + MulDiv(h.Engine().Header().LeftMargin(), ppi, 1440) * p.PageOnCanvasZoom / 100;
  const int top = rect.Top + MulDiv(h.Engine().Header().TopMargin(), ppi, 1440) * p.PageOnCanvasZoom / 100;
  EXPECT_GT(Inked(*bitmap, left, top, left + p.PageOnCanvasTextWidth, top + p.PageOnCanvasTextHeight), 0);
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, 500, top - 2));
  EXPECT_EQ(0, Inked(*bitmap, 0, 0, left - 2, 700));
  EXPECT_EQ(0, Inked(*bitmap, left + p.PageOnCanvasTextWidth + 2, 0, 500, 700));
  // The caller's canvas must come back in pixel units, or whatever is drawn on it next would be
  // scaled.
  EXPECT_EQ(MM_TEXT, bitmap->Canvas().MapMode());
  ExpectSameView(before, TView::Of(h.Engine()));
}

TEST(WPPrintCanvasTest, PageOnCanvasFrameEventsAndBusyEngine)
{
  EditorHarness h;
  h.Edit().SetAsString(Lines(3));
  h.pump();
  TWPPrinterEngine& p = *h.Edit().PrintEngine();
  const TRect rect = Rect(0, 0, 400, 520);
  const TWPPrintPageModes fit{ppmUseBorders, ppmStretchWidth};
  // The frame's bottom edge: below the three lines, inside the text area.
  auto frameRow = [&](TBitmap& bitmap) {
    // Paints nothing; it refreshes the PageOnCanvas values for this rectangle, which the lines
    // below read. The rectangle starts at 0, 0, so no origin is added to them.
    p.PrintPageOnCanvas(nullptr, rect, 0, fit, 0);
    const int left = MulDiv(h.Engine().Header().LeftMargin(), h.Engine().ScreenPixelsPerInch, 1440) *
                     p.PageOnCanvasZoom / 100;
    const int bottom = MulDiv(h.Engine().Header().TopMargin(), h.Engine().ScreenPixelsPerInch, 1440) *
                           p.PageOnCanvasZoom / 100 + p.PageOnCanvasTextHeight - 1;
    // A strip one pixel high along the last row of the text area, two pixels short at each end so
    // that the frame's upright sides are not counted.
    return Inked(bitmap, left + 2, bottom, left + p.PageOnCanvasTextWidth - 2, bottom + 1);
  };
  {
    auto bitmap = Image(400, 520);
    ASSERT_TRUE(p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, fit, 0));
    EXPECT_EQ(0, frameRow(*bitmap));
  }
  {
    auto bitmap = Image(400, 520);
    ASSERT_TRUE(p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, fit + ppmPrintFrame, 0));
    p.PrintPageOnCanvas(nullptr, rect, 0, fit, 0);
    const int inked = frameRow(*bitmap);
    // Dotted: about every other pixel.
    EXPECT_GT(inked, p.PageOnCanvasTextWidth / 4);
    // For a text width of 200 the strip is 196 long: a solid line would ink 196 and fail the limit
    // of 150, a missing one would fail the lower limit of 50.
    EXPECT_LT(inked, p.PageOnCanvasTextWidth * 3 / 4);
  }
  // The header event fires only with ppmUseEvents.
  int headers = 0;
  p.PrintHeader = [&](TObject*, TCanvas*, int, int, int, int, int page, int) {
    // The call takes the page counted from 0 while the event reports it counted from 1, so page 0
    // arrives here as 1.
    EXPECT_EQ(1, page);
    ++headers;
  };
  auto bitmap = Image(400, 520);
  p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, fit, 0);
  EXPECT_EQ(0, headers);
  p.PrintPageOnCanvas(&bitmap->Canvas(), rect, 0, fit + ppmUseEvents, 0);
  EXPECT_EQ(1, headers);
  // The handler holds a reference to the local counter, which is destroyed before the harness and
  // its engine, so it must not stay attached.
  p.PrintHeader = nullptr;

  // Nothing while the engine lays out or changes its zoom.
  for (bool* flag : {&h.Engine().ReformatRunning, &h.Engine().ZoomUpdating}) {
    // A fresh image for each flag, so ink from one refused call cannot be taken for the other's.
    auto empty = Image(400, 520);
    *flag = true;
    EXPECT_FALSE(p.PrintPageOnCanvas(&empty->Canvas(), rect, 0, fit, 0));
    *flag = false;
    EXPECT_EQ(0, Inked(*empty, 0, 0, 400, 520));
  }
}

TEST(WPPrintCanvasTest, PageOnCanvasDrawsTextUnderFourPixelsAsBlocks)
{
  EditorHarness h;
  // Red 10 pt text (under 4 pixels at 20 %) above black 100 pt text (over 20 pixels).
  h.Edit().SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                       "\\pard\\cf1\\fs20 tiny words\\par\\pard\\cf0\\fs200 Big}");
  h.pump();
  TWPPrinterEngine& p = *h.Edit().PrintEngine();
  const TRect rect = Rect(0, 0, 300, 400);
  // The bounding box of the pure red pixels, and whether every pixel in it is red.
  struct TRed {
    // Starts inside out, so the first red pixel sets all four sides through min and max. Right and
    // Bottom lie one past the last pixel, and a Right still at -1 means that no red was found.
    TRect Box{INT_MAX, INT_MAX, -1, -1};
    bool Filled = false;
  };
  auto red = [](const QImage& image) {
    TRed r;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000)
          r.Box = Rect(std::min(r.Box.Left, x), std::min(r.Box.Top, y), std::max(r.Box.Right, x + 1),
                       std::max(r.Box.Bottom, y + 1));
    if (r.Box.Right < 0)
      return r;
    // A second pass over the box, since its size alone cannot tell a solid bar from scattered
    // pixels: one pixel of another colour makes it false.
    r.Filled = true;
    for (int y = r.Box.Top; y < r.Box.Bottom; ++y)
      for (int x = r.Box.Left; x < r.Box.Right; ++x)
        r.Filled = r.Filled && (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    return r;
  };

  struct Case {
    const char* name;
    TWPPrintPageModes modes;
    int zoom;
    bool tinyAsText;
  };
  // At 96 pixels per inch 10 pt is about 13 pixels, under 3 at 20 %, while 100 pt is about 133 and
  // still 26 at 20 %. So only the small text changes to blocks, and only with the mode set and the
  // zoom low.
  const Case cases[] = {
      {"blocks at 20 %", {ppmUseBorders, ppmDrawSmallAsBlock}, 20, false},
      {"glyphs without the mode", {ppmUseBorders}, 20, true},
      {"glyphs at 100 %", {ppmUseBorders, ppmDrawSmallAsBlock}, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This canvas keeps the strings drawn as well as the pixels, so text painted as glyphs can be
    // told from text painted as a bar.
    TRecordingCanvas canvas(rect.Width(), rect.Height());
    ASSERT_TRUE(p.PrintPageOnCanvas(&canvas, rect, 0, c.modes, c.zoom));
    const std::string drawn = canvas.AllText();
    EXPECT_NE(drawn.find("Big"), std::string::npos) << "large text is always glyphs";
    EXPECT_EQ(drawn.find("tiny") != std::string::npos, c.tinyAsText) << drawn;
    canvas.Release();
    const TRed r = red(*canvas.Image());
    if (c.tinyAsText)
      continue;
    // One filled bar in the text's colour, about as wide as the words and a pixel or two high.
    ASSERT_GE(r.Box.Right, 0);
    EXPECT_TRUE(r.Filled);
    EXPECT_GE(r.Box.Width(), 5);
    EXPECT_LE(r.Box.Height(), 3);
  }
}

// Records the page-break hook.
class TRecordingPreprocessor : public TWPCustomPrintPreprocessor {
public:
  using TWPCustomPrintPreprocessor::TWPCustomPrintPreprocessor;
  void BeforePrintLine(int, int&, TParagraph*, TLine*) override {}
  void AfterPrintLine(int, int&, TParagraph*, TLine*) override {}
  void AfterPrintLastLine(int, int, TParagraph*, TLine*) override {}
  void BeforePrintPage(int) override {}
  void AfterPrintPage(int) override {}
  // Notes which engine made the call and on which side of the page-break step, so the tests can
  // check both the pairing and the sender.
  void BeforeAfterApplyPageBreaks(TWPRTFText* text, bool before) override { Calls.push_back({text, before}); }
  std::vector<std::pair<TWPRTFText*, bool>> Calls;
};

TEST(WPPrintCanvasTest, PreprocessorFollowsItsControl)
{
  EditorHarness h;
  auto* second = new test::THarnessEdit(&h.Form());
  second->SetParent(&h.Form());
  second->SetBounds(10, 320, 200, 100);
  h.pump();
  // Created without an owner, so the unique_ptr alone frees it and the test decides when.
  auto pre = std::make_unique<TRecordingPreprocessor>(nullptr);

  pre->SetEditBox(&h.Edit());
  EXPECT_EQ(&h.Edit(), pre->EditBox());
  EXPECT_EQ(pre.get(), h.Edit().PrintEngine()->Preprocessor);
  // Setting the top offset makes the engine apply its page breaks, which must call the hook once
  // before and once after, in that order. The tests use it as the trigger from here on.
  h.Engine().Set_TopOffset(nullptr);
  ASSERT_EQ(2u, pre->Calls.size());
  EXPECT_EQ((std::pair<TWPRTFText*, bool>{&h.Engine(), true}), pre->Calls[0]);
  EXPECT_EQ((std::pair<TWPRTFText*, bool>{&h.Engine(), false}), pre->Calls[1]);

  // Moving to another control detaches from the first.
  pre->SetEditBox(second);
  EXPECT_EQ(nullptr, h.Edit().PrintEngine()->Preprocessor);
  EXPECT_EQ(pre.get(), second->PrintEngine()->Preprocessor);
  // Emptied so that the next two checks count only calls made after the move: none from the first
  // control, one pair from the second.
  pre->Calls.clear();
  h.Engine().Set_TopOffset(nullptr);
  EXPECT_TRUE(pre->Calls.empty());
  second->Memo()->Set_TopOffset(nullptr);
  EXPECT_EQ(2u, pre->Calls.size());

  // The control going away clears EditBox; the preprocessor going away unhooks the control.
  delete second;
  EXPECT_EQ(nullptr, pre->EditBox());
  // Attached again to try the opposite order of destruction, the preprocessor before the control.
  pre->SetEditBox(&h.Edit());
  pre.reset();
  EXPECT_EQ(nullptr, h.Edit().PrintEngine()->Preprocessor);
  h.Engine().Set_TopOffset(nullptr);  // no call into the freed preprocessor
}

TEST(WPPrintCanvasTest, PreprocessorPublishesEditBox)
{
  EditorHarness h;
  auto pre = std::make_unique<TRecordingPreprocessor>(nullptr);
  const TPropInfo* prop = GetPropInfo(pre.get(), "EditBox");
  ASSERT_NE(nullptr, prop);
  // Asking through the object and through its class must lead to the same property record.
  EXPECT_EQ(prop, GetPropInfo(TWPCustomPrintPreprocessor::StaticClass(), "EditBox"));
  // Setting the property by its record must have the full effect of SetEditBox, the link from the
  // print engine back to the preprocessor included, and setting null below must undo both ends.
  SetObjectProp(pre.get(), prop, &h.Edit());
  EXPECT_EQ(&h.Edit(), pre->EditBox());
  EXPECT_EQ(pre.get(), h.Edit().PrintEngine()->Preprocessor);
  EXPECT_EQ(static_cast<TObject*>(&h.Edit()), GetObjectProp(pre.get(), prop));
  SetObjectProp(pre.get(), prop, nullptr);
  EXPECT_EQ(nullptr, pre->EditBox());
  EXPECT_EQ(nullptr, h.Edit().PrintEngine()->Preprocessor);
}

}  // namespace
}  // namespace ampwise
