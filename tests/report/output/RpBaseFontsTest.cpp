// TBaseReport: the font record and the canvas font, font stack and slots, device fonts and their
// cache, the monochrome text colour, pens and brushes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/graphics/PrinterBackendRecording.h"
#include "report/output/RpBaseTestReport.h"

namespace ampwise {
namespace {

using test::TTestReport;

// Runs `body` inside a run of a test report on the render device.
void InRun(TTestReport& report, const std::function<void()>& body)
{
  // The handler holds `body` by reference and stays in OnPrint after this returns, so it serves
  // this one Execute; another run needs a new handler.
  report.OnPrint = [&](TObject*) { body(); };
  report.Execute();
}

TEST(RpBaseFonts, SizesRoundTheCanvasHeightHalfToEven)
{
  TTestReport report;
  InRun(report, [&] {
    // 7.5 points are 7.5 * 600 / 72 = 62.5 pixels, and the tie goes to the even 62. The getters
    // read the rounded height back, so FontSize answers 7.44, not 7.5.
    report.SetFontSize(7.5);
    EXPECT_EQ(report.GetCanvas().Font().Height(), -62);  // 62.5 pixels at 600 per inch
    EXPECT_NEAR(report.FontSize(), 62.0 / 600.0 * 72.0, 1e-12);
    EXPECT_NEAR(report.FontHeight(), 62.0 / 600.0, 1e-15);

    // 11 points are 91.67 pixels, rounded to 92, which read back as 92 * 72 / 600 = 11.04 points.
    report.SetFont("Arial", 11);
    EXPECT_EQ(report.GetCanvas().Font().Height(), -92);
    EXPECT_NEAR(report.FontSize(), 11.04, 1e-12);

    // A size of zero or less leaves the size in force, here still 92 pixels.
    report.SetFont("Arial", 0);
    report.SetFont("Arial", -3);
    EXPECT_NEAR(report.FontSize(), 11.04, 1e-12);

    report.SetFontHeight(0.0);  // at least one pixel
    EXPECT_EQ(report.GetCanvas().Font().Height(), -1);
  });
}

TEST(RpBaseFonts, FirstStyleChangeKeepsTheDefaultFont)
{
  TRPRenderDevice fresh;
  EXPECT_EQ(fresh.GetCanvas()->Font().Name(), "Arial");
  EXPECT_EQ(fresh.GetCanvas()->Font().Height(), -83);

  // A shared device whose canvas font another report left at Times 12, and a scale that the
  // record's height already holds: the first style change keeps the report's own font.
  TRPRenderDevice shared;
  TTestReport previous;
  previous.SetDevice(&shared);
  InRun(previous, [&] { previous.SetFont("Times New Roman", 12); });
  for (double scale : {100.0, 200.0}) {
    SCOPED_TRACE(scale);
    TTestReport report;
    report.SetDevice(&shared);
    report.SetScaleY(scale);
    InRun(report, [&] {
      report.SetBold(true);
      EXPECT_TRUE(report.Bold());
      EXPECT_EQ(report.FontName(), "Arial");
      // Exactly 10, since the size still comes from the default record. Had it gone through the
      // canvas as 83 whole pixels, it would read 9.96.
      EXPECT_EQ(report.FontSize(), 10.0);
      EXPECT_EQ(report.FontColor(), clBlack);
    });
  }
}

TEST(RpBaseFonts, SetFontResetsEverythingButTheNameAndSize)
{
  TTestReport report;
  InRun(report, [&] {
    // The values set here differ from the defaults, so the checks on them below pass only if
    // SetFont resets them.
    report.SetFontColor(clRed);
    report.SetItalic(true);
    report.SetUnderline(true);
    report.SetFontRotation(45);
    report.SetSubscript(true);
    report.SetFontWidth(0.2);
    report.SetFontAlign(2);
    report.SetFont("Courier New", 12);
    const TFontRecord& font = report.FontRecord();
    EXPECT_EQ(font.Name, "Courier New");
    EXPECT_EQ(font.Color, clBlack);
    EXPECT_FALSE(font.Italic || font.Underline || font.Subscript || font.Superscript);
    EXPECT_EQ(font.Rotation, 0);
    EXPECT_EQ(font.Width, 0.0);
    EXPECT_EQ(font.Align, 0);
    EXPECT_EQ(font.CharSet, DEFAULT_CHARSET);
    // 12 points are exactly 100 pixels, so rounding loses nothing here.
    EXPECT_EQ(font.Size, 100.0 * 72.0 / 600.0);
  });
}

TEST(RpBaseFonts, AttributeSetters)
{
  TTestReport report;
  InRun(report, [&] {
    // Whole turns are taken off and the sign is kept: 370 becomes 10, while -90 stays -90 and does
    // not become 270.
    report.SetFontRotation(370);
    EXPECT_EQ(report.FontRotation(), 10);
    report.SetFontRotation(-90);
    EXPECT_EQ(report.FontRotation(), -90);

    // Subscript and superscript exclude each other; the later call clears the earlier one.
    report.SetSubscript(true);
    report.SetSuperscript(true);
    EXPECT_TRUE(report.Superscript());
    EXPECT_FALSE(report.Subscript());

    report.SetUnits(unMM);
    // The record keeps the width in inches whatever the unit: 2.54 mm is stored as 2.54 / 25.4 =
    // 0.1, and FontWidth converts it back.
    report.SetFontWidth(2.54);
    EXPECT_DOUBLE_EQ(report.FontRecord().Width, 0.1);
    EXPECT_DOUBLE_EQ(report.FontWidth(), 2.54);
    report.SetUnits(unInch);

    report.SetFontName("Times New Roman");
    report.SetFontPitch(fpFixed);
    report.SetFontCharset(0);
    report.SetStrikeOut(true);
    EXPECT_EQ(report.FontName(), "Times New Roman");
    EXPECT_EQ(report.FontPitch(), fpFixed);
    EXPECT_EQ(report.FontCharset(), 0);
    EXPECT_TRUE(report.StrikeOut());
    report.SetStrikeOut(false);
    EXPECT_FALSE(report.StrikeOut());
  });
}

TEST(RpBaseFonts, AssignFontTakesTheObjectsFont)
{
  TTestReport report;
  InRun(report, [&] {
    report.SetSuperscript(true);
    TFont font;
    // The object counts 72 pixels per inch and the canvas 600, so the height has to be converted:
    // 14 * 600 / 72 = 116.67, rounded to 117 pixels.
    font.PixelsPerInch = 72;
    font.SetName("Times New Roman");
    font.SetColor(clBlue);
    font.SetSize(14);
    font.SetStyle(fsBold | fsItalic);
    report.AssignFont(font);
    EXPECT_EQ(report.FontName(), "Times New Roman");
    EXPECT_EQ(report.FontColor(), clBlue);
    EXPECT_TRUE(report.Bold());
    EXPECT_TRUE(report.Italic());
    EXPECT_FALSE(report.Superscript());
    EXPECT_NEAR(report.FontSize(), 117.0 * 72.0 / 600.0, 1e-12);  // 14 points at 600 per inch
  });
}

TEST(RpBaseFonts, StackAndSlots)
{
  TTestReport report;
  InRun(report, [&] {
    report.SetFont("Times New Roman", 12);
    // A copy, not a reference: the setters below change the report's record, and the comparison
    // needs the values from before the push.
    TFontRecord before = report.FontRecord();
    EXPECT_TRUE(report.PushFont());
    report.SetFontWidth(0.05);
    report.SetBold(true);
    report.SetFontSize(14);
    report.SetFontColor(clRed);
    report.SetFontRotation(90);
    EXPECT_TRUE(report.PopFont());
    const TFontRecord& after = report.FontRecord();
    EXPECT_EQ(after.Name, before.Name);
    EXPECT_EQ(after.Size, before.Size);
    EXPECT_EQ(after.Height, before.Height);
    EXPECT_EQ(after.Bold, false);
    EXPECT_EQ(after.Color, before.Color);
    EXPECT_EQ(after.Rotation, 0);
    EXPECT_EQ(after.Width, before.Width);  // the width comes back too
    EXPECT_FALSE(report.PopFont());

    // Slots run from 1 to 10; the numbers just outside are refused by both calls.
    EXPECT_FALSE(report.SaveFont(0));
    EXPECT_FALSE(report.SaveFont(11));
    EXPECT_FALSE(report.RestoreFont(0));
    EXPECT_FALSE(report.RestoreFont(11));
    report.SetFontWidth(0.05);
    // Slot 10 takes Times New Roman with width 0.05. Slot 1 was not saved here, so restoring it
    // changes name, size and width, and slot 10 must then bring its own values back.
    EXPECT_TRUE(report.SaveFont(10));
    EXPECT_TRUE(report.RestoreFont(1));  // the default record: Arial 10 points, 83 pixels
    EXPECT_EQ(report.FontName(), "Arial");
    EXPECT_NEAR(report.FontSize(), 83.0 * 72.0 / 600.0, 1e-12);
    EXPECT_EQ(report.FontRecord().Width, 0.0);
    EXPECT_TRUE(report.RestoreFont(10));
    EXPECT_EQ(report.FontName(), "Times New Roman");
    EXPECT_EQ(report.FontRecord().Width, 0.05);
  });
}

// A device font is found again by its description, and the colour is no part of that: red text
// keeps the handle, while a new width makes another font. Going back to width 0 finds the earlier
// entry and its index.
TEST(RpBaseFonts, DeviceFontsAreSharedByEverythingButTheColour)
{
  TTestReport report;
  InRun(report, [&] {
    report.SetFont("Arial", 10);
    report.SelectFontIfChanged();
    ASSERT_EQ(report.FontCacheCount(), 1);
    auto first = report.FontRecord().Handle;
    report.SetFontColor(clRed);
    report.SelectFontIfChanged();
    EXPECT_EQ(report.FontCacheCount(), 1);
    EXPECT_EQ(report.FontRecord().Handle, first);
    report.SetFontWidth(0.1);
    report.SelectFontIfChanged();
    EXPECT_EQ(report.FontCacheCount(), 2);
    // 0.1 inch at 600 per inch.
    EXPECT_EQ(report.FontRecord().Handle->LogFont.lfWidth, 60);
    EXPECT_EQ(report.FontRecord().Index, 1);
    report.SetFontWidth(0);
    report.SelectFontIfChanged();
    EXPECT_EQ(report.FontRecord().Handle, first);
    EXPECT_EQ(report.FontRecord().Index, 0);
  });
  // The device fonts are dropped with the end of the run, so their number has to come from the
  // value the test report kept.
  EXPECT_EQ(report.FontCacheAtEnd, 2);
  EXPECT_EQ(report.FontCacheCount(), 0);
}

TEST(RpBaseFonts, DeviceFontDescription)
{
  TTestReport report;
  InRun(report, [&] {
    report.SetFont("Courier New", 12);
    report.SetBold(true);
    report.SetFontRotation(45);
    report.SelectFontIfChanged();
    const TFontRecord& font = report.FontRecord();
    const TLogFont& lf = font.Handle->LogFont;
    // 12 points are 100 pixels, negative like the canvas font's height. The escapement counts
    // tenths of a degree, so 45 degrees are 450.
    EXPECT_EQ(lf.lfHeight, -100);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfEscapement, 450);
    EXPECT_EQ(lf.lfFaceName, "Courier New");
    // The device font answers in pixels and the record holds inches, hence the division by 600.
    EXPECT_DOUBLE_EQ(font.Ascent, font.Handle->Font->Ascent() / 600.0);
    EXPECT_DOUBLE_EQ(font.Descent, font.Handle->Font->Descent() / 600.0);
    EXPECT_GT(font.Ascent, font.Descent);

    report.SetFont("Arial", 10);
    report.SetSubscript(true);
    report.SelectFontIfChanged();
    EXPECT_EQ(report.FontRecord().Handle->LogFont.lfHeight, -50);  // 83 / 1.667
    // A subscript's ascent is halved on top of the smaller font height.
    EXPECT_DOUBLE_EQ(report.FontRecord().Ascent, report.FontRecord().Handle->Font->Ascent() / 600.0 / 2.0);
  });
}

TEST(RpBaseFonts, DefaultCharsetOfASingleCharsetFaceIsThatCharset)
{
  // The project's symbol test face covers the symbol charset only.
  FontService().AddFontFile(std::string(AMPWISE_TEST_DATA) + "/fonts/SymbolTest.ttf");
  const char* face = "Ampwise Symbol Test";
  std::vector<int> charsets = FontService().FaceCharsets(face);
  // The call to front() below needs an entry, and the test only means something if the face has
  // just this one charset.
  ASSERT_EQ(charsets, std::vector<int>{SYMBOL_CHARSET});
  TTestReport report;
  InRun(report, [&] {
    report.SetFont(face, 10);
    report.SelectFontIfChanged();
    EXPECT_EQ(report.FontRecord().Handle->LogFont.lfCharSet, charsets.front());
    report.SetFont("Arial", 10);  // a face of many charsets stays at the default
    report.SelectFontIfChanged();
    EXPECT_EQ(report.FontRecord().Handle->LogFont.lfCharSet, DEFAULT_CHARSET);
  });
}

TEST(RpBaseFonts, SwitchingAmongThreeFontsMakesThreeDeviceFonts)
{
  // The fonts of the font-switch benchmark.
  static const char* const names[] = {"Arial", "Times New Roman", "Courier New"};
  static const double sizes[] = {10, 12, 9};
  TTestReport report;
  int before = -1;
  InRun(report, [&] {
    // The start of the run measured the default record (10/72 inch, not Arial 10's 83 pixels).
    before = report.FontCacheCount();
    // Each pass asks for another font than the one before, so there is a change to handle every
    // time. From the fourth pass on the font is already in the cache, which therefore grows by
    // three and not by 300.
    for (int i = 0; i < 300; ++i) {
      report.SetFont(names[i % 3], sizes[i % 3]);
      report.SelectFontIfChanged();
    }
  });
  EXPECT_EQ(before, 1);
  EXPECT_EQ(report.FontCacheAtEnd, before + 3);
}

TEST(RpBaseFonts, TwoColourPrinterPrintsColouredTextBlack)
{
  auto backend = std::make_unique<TRecordingPrinterBackend>();
  TRecordedPrinter printer;
  printer.Name = "Mono";
  printer.Color = false;
  backend->AddPrinter(printer);
  // A global device left from before could know other printers; without it the report gets one
  // made from the recording backend.
  FreeGlobalDevice();
  {
    // Declared before the report, so the report is destroyed first, while this backend is still
    // installed.
    TPrinterBackendGuard guard(std::move(backend));
    TTestReport report;
    InRun(report, [&] {
      // A failing ASSERT leaves only the lambda, so the device is still freed at the end of the
      // test.
      ASSERT_FALSE(report.NoPrinters());
      TCanvas& canvas = report.GetCanvas();
      // SelectFont puts the record's colour on the canvas, so the colour is read before
      // DeselectFont ends the selection.
      auto textColour = [&](TColor colour) {
        report.SetFontColor(colour);
        report.SelectFont();
        int32_t result = canvas.TextColor();
        report.DeselectFont();
        return result;
      };
      EXPECT_EQ(textColour(clBlue), clBlack);
      EXPECT_EQ(textColour(clWhite), clWhite);
      // Kind 1 is the preview, which keeps the colour although the printer has none.
      report.Kind = 1;
      EXPECT_EQ(textColour(clBlue), clBlue);
      // Back to kind 0, so that only the flag can account for the blue text.
      report.Kind = 0;
      report.SetNoNTColorFix(true);
      EXPECT_EQ(textColour(clBlue), clBlue);
    });
  }
  // This device was made for the monochrome printer and must not reach later tests.
  FreeGlobalDevice();
}

TEST(RpBaseFonts, ColourPrinterAndRenderDeviceKeepTheColour)
{
  TTestReport report;
  InRun(report, [&] {
    report.SetFontColor(clBlue);
    report.SelectFont();
    EXPECT_EQ(report.GetCanvas().TextColor(), clBlue);
    report.DeselectFont();
  });
}

TEST(RpBaseFonts, TextExtentUsesTheSelectedDeviceFont)
{
  TTestReport report;
  InRun(report, [&] {
    // Starts at 5 by 5 to show that empty text writes a zero size instead of leaving the argument
    // alone.
    TSize size{5, 5};
    report.GetTextExtent("", size);
    EXPECT_EQ(size, TSize{});
    report.SetFont("Arial", 10);
    report.SetFontWidth(0.2);
    report.SelectFont();
    report.GetTextExtent("Hello", size);
    EXPECT_EQ(size.cx, report.FontRecord().Handle->Font->TextWidth("Hello"));
    // Without a selected device font the extent comes from the canvas font again.
    report.DeselectFont();
    report.GetTextExtent("Hello", size);
    EXPECT_EQ(size.cx, report.GetCanvas().TextWidth("Hello"));
  });
}

TEST(RpBaseFonts, PenWidths)
{
  struct Case {
    int width;
    int pixels;
  };
  // Negative widths are physical. Down to -10000 they count hundredths of an inch: -1 is 600 / 100
  // = 6 pixels, -10000 is 100 inches or 60000 pixels. Below that, the part beyond 10000 counts
  // ten-thousandths: -10100 is 100 of them, 6 pixels, and -10001 would be 0.06 pixels but gets 1.
  // Zero and positive widths are pixels already.
  const Case setPen[] = {{-1, 6}, {-10001, 1}, {-10100, 6}, {0, 0}, {3, 3}, {-10000, 60000}};
  TTestReport report;
  InRun(report, [&] {
    for (const Case& c : setPen) {
      SCOPED_TRACE(c.width);
      report.SetPen(clRed, psDash, c.width, pmXor);
      const TPen& pen = report.GetCanvas().Pen();
      EXPECT_EQ(pen.Width(), c.pixels);
      EXPECT_EQ(pen.Color(), clRed);
      EXPECT_EQ(pen.Style(), psDash);
      EXPECT_EQ(pen.Mode(), pmXor);
    }
    // CreatePen has no finer range below -10000: 10001 hundredths of an inch are 60006 pixels,
    // where SetPen gives 1.
    EXPECT_EQ(report.CreatePen(clBlack, psSolid, -10001, pmCopy)->Width(), 60006);
    EXPECT_EQ(report.CreatePen(clBlack, psSolid, 7, pmCopy)->Width(), 7);
    // The horizontal scale applies to physical widths in both calls: 6 pixels at 50 percent are 3.
    report.SetScaleX(50);
    report.SetPen(clBlack, psSolid, -1, pmCopy);
    EXPECT_EQ(report.GetCanvas().Pen().Width(), 3);
    EXPECT_EQ(report.CreatePen(clBlack, psSolid, -1, pmCopy)->Width(), 3);
    report.SetScaleX(100);

    report.SetBrush(clGreen, bsCross, nullptr);
    EXPECT_EQ(report.GetCanvas().Brush().Color(), clGreen);
    EXPECT_EQ(report.GetCanvas().Brush().Style(), bsCross);
  });
}

}  // namespace
}  // namespace ampwise
