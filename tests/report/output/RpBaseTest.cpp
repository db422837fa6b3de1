// TBaseReport: defaults, the run and its pages, page selection, status line, errors, units and
// device conversions, orientation and AssignTo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/output/RpBaseTestReport.h"

namespace ampwise {
namespace {

using test::THooksGuard;
using test::TTestReport;

// Each test builds its own TTestReport and checks it either through plain setters and getters or
// by handing Execute a handler that acts as the body of a run. Checks that need a running report
// sit inside OnPrint or OnPrintPage, since the printing state, the device resolution and the
// current page are set up by Execute and ended again before it returns. What a run did is read
// afterwards from the recorded calls or from counters the handlers captured. Tests that replace
// process-wide state, the hooks or the translation procedure, hold a guard that puts the old value
// back.
TEST(RpBase, NewReportHasTheDocumentedDefaults)
{
  TTestReport report;
  EXPECT_EQ(report.FirstPage(), 1);
  EXPECT_EQ(report.LastPage(), 9999);
  EXPECT_EQ(report.Copies(), 1);
  EXPECT_EQ(report.ScaleX(), 100.0);
  EXPECT_EQ(report.ScaleY(), 100.0);
  EXPECT_EQ(report.Units(), unInch);
  EXPECT_EQ(report.LinesPerInch(), 6);
  EXPECT_EQ(report.LineHeightMethod(), lhmFont);
  EXPECT_EQ(report.Title(), "Deda Report");
  EXPECT_EQ(report.StatusFormat(), "Printing page %p");
  EXPECT_EQ(report.FontName(), "Arial");
  EXPECT_EQ(report.FontSize(), 10.0);
  EXPECT_EQ(report.XDPI(), 300);
  EXPECT_EQ(report.YDPI(), 300);
  EXPECT_EQ(report.GetPageWidth(), 8.5);
  EXPECT_EQ(report.GetPageHeight(), 11.0);
  EXPECT_EQ(report.GetPrinterIndex(), -1);
  EXPECT_FALSE(report.Printing());
}

TEST(RpBase, PageSelection)
{
  struct Case {
    const char* selection;
    int first, last;
    std::vector<int> in, out;
  };
  // An empty selection falls back to the first and last page, so 2 to 3 admits 2 and 3 but not 1
  // or 4. An open range runs on from its one bound: "8-" still admits 500, and "-2" starts at page
  // 1. In the last row page 2 is found before the bad item is reached, so nothing is raised.
  const Case cases[] = {
      {"", 2, 3, {2, 3}, {1, 4}},
      {"1,3-5,8-", 1, 9999, {1, 3, 4, 5, 8, 500}, {2, 6, 7}},
      {"-2", 1, 9999, {1, 2}, {3}},
      {"E", 1, 9999, {2}, {3}},
      {"even", 1, 9999, {2}, {3}},
      {"odd", 1, 9999, {3}, {2}},
      {"a", 1, 9999, {1, 2, 7777}, {}},
      {"R", 1, 9999, {}, {1, 2}},
      {"2,x", 1, 9999, {2}, {}},
  };
  TTestReport report;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    report.SetSelection(c.selection);
    report.SetFirstPage(c.first);
    report.SetLastPage(c.last);
    for (int n : c.in)
      EXPECT_TRUE(report.PageInSelection(n)) << n;
    for (int n : c.out)
      EXPECT_FALSE(report.PageInSelection(n)) << n;
  }
  // Setting a bad selection raises nothing; the error comes when a page is looked up. Page 3 does
  // not match "2", so the lookup goes on to "x" and fails there.
  report.SetSelection("2,x");
  EXPECT_THROW(report.PageInSelection(3), EConvertError);
}

TEST(RpBase, BadSelectionRaisesAtTheFirstPageAndStillEndsTheReport)
{
  TTestReport report;
  int afterPrint = 0;
  report.OnAfterPrint = [&](TObject*) { ++afterPrint; };
  // BeginReport looks up page 1 after it has set FPrinting, so the error leaves a half-started
  // run. The checks below need that run to be ended all the same: not printing, and exactly one
  // after-print event.
  report.SetSelection("x");
  EXPECT_THROW(report.Execute(), EConvertError);
  EXPECT_FALSE(report.Printing());
  EXPECT_EQ(afterPrint, 1);
}

TEST(RpBase, StatusLine)
{
  THooksGuard guard;
  std::vector<std::string> events;
  // Both hooks write to one list, so the test can check the order: the caption is set first, then
  // messages are pumped.
  Hooks().SetCaption = [&](TComponent*, const AnsiString& caption) { events.push_back("caption " + caption); };
  Hooks().ProcessMessages = [&] { events.push_back("pump"); };

  TTestReport report;
  TComponent label(nullptr);
  report.SetStatusLabel(&label);
  report.SetLastPage(10);
  report.SetTotalPasses(2);
  report.StatusText()->Add("a");
  // Output kind 1 is what makes the device codes in the second format read "Preview" and "Screen".
  report.Kind = 1;
  report.OnPrintPage = [&](TObject*, int& page) {
    if (page == 3) {
      // Page starts update the status too. Dropping those events leaves just the two explicit
      // updates below, each giving a caption and a pump, four events in all.
      events.clear();
      // A doubled percent sign gives one percent sign, and an unknown code gives an error mark
      // with the letter in upper case, so %q turns into <ERROR-%Q>.
      report.SetStatusFormat("Page %p of %l (%%) %q");
      report.UpdateStatus();
      // The edge cases of the format: %0 takes the first status text line, "a", while %9 has no
      // line and gives nothing; %n becomes a carriage return; a lone percent sign at the end stays
      // as it is.
      report.SetStatusFormat("%c/%s %f-%l %p %0%9 %d|%r|%t%n%x%");
      report.UpdateStatus();
    }
    return page < 3;
  };
  report.Execute();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], "caption Page 3 of 10 (%) <ERROR-%Q>");
  EXPECT_EQ(events[1], "pump");
  EXPECT_EQ(events[2], "caption 1/2 1-10 3 a Preview|Preview|Screen\r<ERROR-%X>%");
  EXPECT_EQ(events[3], "pump");
}

TEST(RpBase, StatusLabelIsForgottenWhenFreed)
{
  TTestReport report;
  auto label = std::make_unique<TComponent>(nullptr);
  report.SetStatusLabel(label.get());
  // The report keeps a plain pointer to the label, so destroying the label has to clear it. The
  // UpdateStatus call below would otherwise reach a freed component.
  label.reset();
  EXPECT_EQ(report.StatusLabel(), nullptr);
  report.UpdateStatus();
}

TEST(RpBase, ErrorTexts)
{
  TTestReport report;
  // Turns the outcome into text, so that a missing exception shows up as a mismatch with the
  // expected message. Exceptions of other classes pass through and fail the test.
  auto message = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const EReportPrinter& e) {
      return e.Message();
    }
    return "no EReportPrinter";
  };
  EXPECT_EQ(message([&] { report.CheckPrinting(); }), "Invalid method call.  Report engine is not printing.");
  EXPECT_EQ(message([&] { report.Ellipse(0, 0, 1, 1); }), "Invalid method call.  Report engine is not printing.");
  TBaseReport& base = report;
  // TTestReport overrides GetCanvas to answer before printing. The qualified call skips that
  // override and reaches the base version, which refuses.
  EXPECT_EQ(message([&] { base.TBaseReport::GetCanvas(); }), "Error!  Canvas not yet active.");
  // A refused call must leave the running report untouched: it is still printing afterwards, and
  // the counts after the run show one BeginDoc and one EndDoc despite the inner Execute.
  report.OnPrint = [&](TObject*) {
    EXPECT_EQ(message([&] { report.SetCopies(2); }), "Invalid method call.  Report engine already printing.");
    EXPECT_EQ(message([&] { report.Execute(); }), "Invalid method call.  Report engine already printing.");
    EXPECT_TRUE(report.Printing());
  };
  report.Execute();
  EXPECT_EQ(report.Count("BeginDoc"), 1);
  EXPECT_EQ(report.Count("EndDoc"), 1);
}

TEST(RpBase, MessagesPassTheTranslationProcedure)
{
  // TranslateProc is global, so the destructor restores it even when the test leaves early.
  struct TranslateGuard {
    TTranslateProc Saved = TranslateProc;
    ~TranslateGuard() { TranslateProc = Saved; }
  } guard;
  // Installed before the report is built, so that the default status format comes out translated
  // as well as the exception text.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = UpperCase(text); };
  TTestReport report;
  EXPECT_EQ(report.StatusFormat(), "PRINTING PAGE %P");
  try {
    report.CheckPrinting();
    ADD_FAILURE() << "no exception";
  } catch (const EReportPrinter& e) {
    EXPECT_EQ(e.Message(), "INVALID METHOD CALL.  REPORT ENGINE IS NOT PRINTING.");
  }
}

TEST(RpBase, UnitsFactor)
{
  struct Case {
    double factor;
    TPrintUnits units;
    double stored;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The factor picks the unit: the known values map to their own unit and another positive one,
  // such as 10, to unUser. Zero, negative and NaN factors are ignored, so those rows expect the
  // unit and factor set just before.
  const Case cases[] = {{25.4, unMM, 25.4}, {72, unPoint, 72}, {10, unUser, 10}, {2.54, unCM, 2.54},
                        {1, unInch, 1},     {0, unMM, 25.4},   {-1, unMM, 25.4}, {nan, unMM, 25.4}};
  TTestReport report;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // Starting each row from unMM makes an ignored factor visible as an unchanged 25.4.
    report.SetUnits(unMM);
    report.SetUnitsFactor(c.factor);
    EXPECT_EQ(report.Units(), c.units);
    EXPECT_EQ(report.UnitsFactor(), c.stored);
  }
  // Changing the unit does not move the cursor: 25.4 mm reads as 1 inch afterwards.
  report.SetUnits(unMM);
  report.SetXPos(25.4);
  report.SetUnits(unInch);
  EXPECT_DOUBLE_EQ(report.GetXPos(), 1.0);
  // A factor of 10 already switches to unUser, and asking for unUser again must keep the 10.
  report.SetUnitsFactor(10);
  report.SetUnits(unUser);
  EXPECT_EQ(report.UnitsFactor(), 10.0);
}

TEST(RpBase, DeviceConversionsOnTheRenderDevice)
{
  TTestReport report;
  report.OnPrint = [&](TObject*) {
    // The report starts with 300 dpi; the run takes over the resolution of its render device. The
    // numbers below rest on 600, so the test stops here if it differs.
    ASSERT_EQ(report.XDPI(), 600);
    // The scale is a percentage applied on top of the resolution: 1 inch * 600 * 200 / 100 gives
    // 1200 dots, and the way back divides by the same factor.
    report.SetScaleX(200);
    EXPECT_EQ(report.InchToDeviceX(1.0), 1200);
    EXPECT_DOUBLE_EQ(report.DeviceToInchX(1200), 1.0);
    report.SetScaleX(100);
    report.SetXPos(0.1875);
    EXPECT_EQ(report.GetCursorXPos(), 112);  // 112.5, half to even
    // The origin is added before converting: (0.5 + 1.0) * 600 = 900. The rectangle shifts
    // likewise, its top to 0.5 * 600 = 300 and its bottom to 2.5 * 600 = 1500.
    report.SetOriginY(0.5);
    report.SetYPos(1.0);
    EXPECT_EQ(report.GetCursorYPos(), 900);
    EXPECT_EQ(report.CreateRect(0, 0, 1, 2), Rect(0, 300, 600, 1500));

    // Division by a zero scale raises instead of giving infinity or NaN: 600 / 0 is a zero divide,
    // while 0 / 0 is an invalid operation. AdvanceCursor divides by the scale too.
    report.SetScaleX(0);
    EXPECT_THROW(report.DeviceToInchX(600), EZeroDivide);
    EXPECT_THROW(report.DeviceToInchX(0), EInvalidOp);
    EXPECT_THROW(report.AdvanceCursor(1.0), EZeroDivide);
    // NaN, and with 1e300 a result far beyond the integer range, cannot be rounded to a device
    // position, so both raise.
    report.SetScaleX(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(report.GetCursorXPos(), EInvalidOp);
    report.SetScaleX(1e300);
    EXPECT_THROW(report.GetCursorXPos(), EInvalidOp);
    // The run still has to finish after the handler, so it gets a usable scale back.
    report.SetScaleX(100);
  };
  report.Execute();
}

TEST(RpBase, AdvanceCursorFollowsTheRotation)
{
  TTestReport report;
  report.OnPrint = [&](TObject*) {
    report.GotoXY(1.0, 5.0);
    report.AdvanceCursor(2.0);
    EXPECT_DOUBLE_EQ(report.GetXPos(), 3.0);
    // At 90 degrees text runs upwards, so y falls from 5 to 3 and x stays. The tolerance on x
    // allows for a cosine of 90 degrees that is not exactly zero in floating point.
    report.SetFontRotation(90);
    report.AdvanceCursor(2.0);
    EXPECT_NEAR(report.GetXPos(), 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(report.GetYPos(), 3.0);
  };
  report.Execute();
}

TEST(RpBase, OrientationWithoutPrintersSwapsThePage)
{
  TTestReport report;
  report.SetOrientation(poLandScape);
  EXPECT_EQ(report.GetPageWidth(), 11.0);
  EXPECT_EQ(report.GetPageHeight(), 8.5);
  report.SetOrientation(poPortrait);
  // poDefault gives the portrait size here but is kept as its own value, so Orientation does not
  // answer poPortrait.
  report.SetOrientation(poDefault);
  EXPECT_EQ(report.GetPageWidth(), 8.5);
  EXPECT_EQ(report.GetPageHeight(), 11.0);
  EXPECT_EQ(report.Orientation(), poDefault);
}

TEST(RpBase, OrientationAskedForDuringARunAppliesAtTheNextPage)
{
  TTestReport report;
  std::vector<double> widths;
  report.OnPrintPage = [&](TObject*, int& page) {
    widths.push_back(report.GetPageWidth());
    // The width is read before and after the request. Page 1 keeps 8.5 both times and page 2
    // starts at 11; asking for landscape again on page 2 does not swap the sides back.
    report.SetOrientation(poLandScape);
    widths.push_back(report.GetPageWidth());
    return page < 2;
  };
  report.Execute();
  EXPECT_EQ(widths, (std::vector<double>{8.5, 8.5, 11.0, 11.0}));
}

TEST(RpBase, PagesOfARun)
{
  TTestReport report;
  std::vector<int> pages;
  int headers = 0, footers = 0;
  report.OnPrintHeader = [&](TObject*) { ++headers; };
  report.OnPrintFooter = [&](TObject*) { ++footers; };
  report.OnPrintPage = [&](TObject*, int& page) {
    pages.push_back(page);
    report.DrawTextLeft("page " + IntToStr(page), 1.0);
    return page < 3;
  };
  // Page 2 is outside the selection but still runs in full, with its handler, header and footer.
  // Its output is dropped and it is not counted in TotalPages, which is why three pages start and
  // only two texts are recorded.
  report.SetSelection("1,3");
  report.Execute();
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(report.Count("StartPage"), 3);
  EXPECT_EQ(report.Count("TextLeft"), 2);
  EXPECT_EQ(report.Count("TextLeft page 2"), 0);
  EXPECT_EQ(headers, 3);
  EXPECT_EQ(footers, 3);
  EXPECT_EQ(report.TotalPages(), 2);
  EXPECT_FALSE(report.Printing());
}

TEST(RpBase, OnPrintWinsOverOnPrintPage)
{
  TTestReport report;
  int print = 0, printPage = 0;
  report.OnPrint = [&](TObject*) { ++print; };
  report.OnPrintPage = [&](TObject*, int&) { ++printPage; return false; };
  report.Execute();
  EXPECT_EQ(print, 1);
  EXPECT_EQ(printPage, 0);
}

TEST(RpBase, AbortFromTheMessagePumpEndsTheRun)
{
  THooksGuard guard;
  TTestReport report;
  int footers = 0, afterPrint = 0;
  report.OnPrintFooter = [&](TObject*) { ++footers; };
  report.OnAfterPrint = [&](TObject*) { ++afterPrint; };
  // The hook runs inside the report's own calls, so the abort arrives in the middle of a page.
  // Page 1 records both texts and page 2 just its first, three in all.
  Hooks().ProcessMessages = [&] {
    if (report.CurrentPage() == 2)
      report.Abort();
  };
  report.OnPrintPage = [&](TObject*, int&) {
    report.DrawTextLeft("a", 1.0);
    report.DrawTextLeft("b", 1.0);
    return true;
  };
  EXPECT_THROW(report.Execute(), EAbort);
  EXPECT_FALSE(report.Printing());
  EXPECT_TRUE(report.Aborted());
  EXPECT_EQ(footers, 1);  // page 1's; none at the end
  EXPECT_EQ(afterPrint, 1);
  EXPECT_EQ(report.Count("TextLeft"), 3);
}

TEST(RpBase, AbortPageTakesThePageBackOnce)
{
  TTestReport report;
  report.OnPrintPage = [&](TObject*, int& page) {
    if (page == 4) {
      // Page 4 is taken back to 3 and marked invalid. A second call on the same page changes
      // nothing, and outside a run the call is refused.
      report.AbortPage();
      EXPECT_EQ(report.CurrentPage(), 3);
      EXPECT_TRUE(report.PageInvalid());
      report.AbortPage();
      EXPECT_EQ(report.CurrentPage(), 3);
      return false;
    }
    return true;
  };
  report.Execute();
  EXPECT_THROW(report.AbortPage(), EReportPrinter);
}

TEST(RpBase, AllowedOutputs)
{
  TTestReport report;
  report.Kind = 1;
  report.OnPrint = [&](TObject*) {
    EXPECT_FALSE(report.GetOutputInvalid());
    // Output kind 1 counts as preview, so allowing printers only makes it invalid, while kinds 2
    // and 0 are judged differently below. The answer follows Kind at the moment of the call.
    report.AllowPrinterOnly();
    EXPECT_TRUE(report.GetOutputInvalid());
    report.Kind = 2;
    EXPECT_FALSE(report.GetOutputInvalid());
    report.Kind = 0;
    report.AllowPreviewOnly();
    EXPECT_TRUE(report.GetOutputInvalid());
    report.AllowAll();
    EXPECT_FALSE(report.GetOutputInvalid());
  };
  report.Execute();
}

TEST(RpBase, PageHandlersRunAroundEveryPage)
{
  TTestReport report;
  std::vector<std::string> events;
  int tag = 7;
  // List 0 runs at the start of a page and list 1 at its end. The data pointer is handed back as
  // given, so tag has to outlive the run. "end 1" also shows that end handlers still see the old
  // page number.
  report.AddPageHandler(0, [&](TBaseReport&, void* data) { events.push_back("start " + IntToStr(*static_cast<int*>(data))); }, &tag);
  report.AddPageHandler(1, [&](TBaseReport& r, void*) { events.push_back("end " + IntToStr(r.CurrentPage())); }, nullptr);
  report.OnPrintPage = [&](TObject*, int& page) { return page < 2; };
  report.Execute();
  EXPECT_EQ(events, (std::vector<std::string>{"start 7", "end 1", "start 7", "end 2"}));
}

TEST(RpBase, AssignToCopiesSettingsAndRefusesOtherClasses)
{
  TTestReport source;
  TComponent label(nullptr);
  source.SetFirstPage(3);
  source.SetSelection("2-");
  source.SetStatusLabel(&label);
  source.SetStatusFormat("%p");
  source.StatusText()->Add("x");
  // The unit is set before the margin, so the 10 below means millimetres; the copy must keep both
  // for its section to begin at 10.
  source.SetUnits(unMM);
  source.SetMarginLeft(10);
  source.SetLinesPerInch(8);
  source.SetTitle("T");
  source.SetScaleX(50);
  source.SetOrientation(poLandScape);
  source.MacroData()->Add("m");
  int printed = 0;
  source.OnPrint = [&](TObject*) { ++printed; };

  TTestReport dest;
  dest.Assign(&source);
  EXPECT_EQ(dest.FirstPage(), 3);
  EXPECT_EQ(dest.Selection(), "2-");
  EXPECT_EQ(dest.StatusLabel(), &label);
  EXPECT_EQ(dest.StatusFormat(), "%p");
  EXPECT_EQ(dest.StatusText()->Text(), "x\r\n");
  EXPECT_EQ(dest.Units(), unMM);
  EXPECT_EQ(dest.MarginLeft(), 10.0);
  EXPECT_DOUBLE_EQ(dest.GetSectionLeft(), 10.0);
  EXPECT_EQ(dest.LinesPerInch(), 8);
  EXPECT_EQ(dest.Title(), "T");
  EXPECT_EQ(dest.ScaleX(), 50.0);
  EXPECT_EQ(dest.Orientation(), poLandScape);
  EXPECT_EQ(dest.MacroData()->Text(), "m\r\n");
  // Event handlers are copied as well: running the copy calls the handler that was set on the
  // source.
  dest.Execute();
  EXPECT_EQ(printed, 1);

  // A plain component cannot take a report's settings, so the assignment raises instead of copying
  // a part.
  TComponent other(nullptr);
  EXPECT_THROW(other.Assign(&source), EInvalidCast);
}

}  // namespace
}  // namespace ampwise
