// Print jobs of the edit control on the recording printer: the page filter, sides, copies, titles,
// header and footer texts, nested documents, aborts, printer failures, the printer's settings for a
// job, and the view of the text engine after every job.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorHarness.h"
#include "PrinterGuard.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "richtext/editor/WPPrint.h"

namespace ampwise {
namespace {

// `count` pages "Page 1" .. "Page count", each after the first starting with a page break, and
// the header and footer groups given.
std::string Pages(int count, const std::string& headerFooter = "")
{
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + headerFooter + "\\f0\\fs24 ";
  for (int i = 1; i <= count; ++i)
    rtf += (i > 1 ? "\\page Page " : "Page ") + std::to_string(i);
  return rtf + "\\par}";
}

const char* const HeaderAndFooter = "{\\header Head text\\par}{\\footer Foot text\\par}";

// One text run painted while a page printed: the page being printed and the run's text.
struct TRun {
  int Page;
  std::string Text;
};

// An edit control printing on the recording backend's "Office" (the driver makes copies) or
// "Label" (it makes none). The job counter and the process's document state start at 0.
class PrintTest : public ::testing::Test {
protected:
  PrintTest() : FGuard(MakeBackend())
  {
    WPPrintJobCounter = 0;
    Print().PrintHeader = [this](TObject*, TCanvas*, int, int, int, int, int page, int) { Printed.push_back(page); };
    Engine().OnDrawText = [this](TWPRTFTextPaint* e, const TWPDrawTextEventPar&, const TRect&, int, int length,
                                 const char* text) {
      if (text && length > 0)
        Runs.push_back({e->PrintingPageNumber(), std::string(text, static_cast<size_t>(length))});
    };
  }
  ~PrintTest() override
  {
    WPPrintJobCounter = 0;
    EXPECT_EQ(WPIsPrinting, 0);
  }

  std::unique_ptr<TPrinterBackend> MakeBackend()
  {
    auto backend = std::make_unique<TRecordingPrinterBackend>();
    TRecordedPrinter office;
    office.Name = "Office";
    office.DpiX = office.DpiY = 150;
    office.Bins = {{"Upper", 1}, {"Lower", 2}};
    backend->AddPrinter(office);
    TRecordedPrinter label = office;
    label.Name = "Label";
    label.DriverCopies = false;
    backend->AddPrinter(label);
    backend->SetDefaultPrinter("Office");
    Backend = backend.get();
    return backend;
  }

  TWPRTFTextInput& Engine() { return H.Engine(); }
  TWPPrinterEngine& Print() { return *H.Edit().PrintEngine(); }
  void Load(const std::string& rtf)
  {
    H.Edit().SetAsString(rtf);
    H.pump();
  }
  // What the control's PrintPages does before it hands the job to the print engine.
  void PrintPages(int from, int to)
  {
    Print().Text = &Engine();
    Print().ControlName = H.Edit().Name();
    Print().PrintPagesNormal(from, to);
  }
  const TRecordedJob& Job(size_t i = 0) const { return Backend->Jobs().at(i); }
  // The runs of `page` joined by "|".
  std::string TextOf(int page) const
  {
    std::string text;
    for (const TRun& r : Runs)
      if (r.Page == page)
        text += (text.empty() ? "" : "|") + r.Text;
    return text;
  }

  TRecordingPrinterBackend* Backend = nullptr;
  std::vector<int> Printed;  // page numbers in the order they were printed
  std::vector<TRun> Runs;

private:
  test::TTestPrinterBackend FGuard;

protected:
  test::EditorHarness H;
};

// Page lists against pages 1-5 of a ten-page text: a range wholly outside the pages is dropped, a
// range without a first page starts at the first, a missing page ends its own range only.
TEST_F(PrintTest, PageListsSelectPagesWithinTheRange)
{
  Load(Pages(10));
  const struct {
    const char* list;
    std::vector<int> pages;
  } cases[] = {
      {"2", {2}}, {"7", {}}, {"4-9", {4, 5}}, {"7-9", {}}, {"-5", {1, 2, 3, 4, 5}}, {"7-", {}}, {"3-1,5", {1, 2, 3, 5}},
  };
  Print().PageRange = wprPageList;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Printed.clear();
    Print().PageList = c.list;
    PrintPages(1, 5);
    EXPECT_EQ(Printed, c.pages);
  }
  // A list that selects nothing drops its document instead of printing a blank sheet.
  ASSERT_EQ(Backend->Jobs().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].list);
    EXPECT_EQ(Job(i).Aborted, cases[i].pages.empty());
    EXPECT_EQ(Job(i).Ended, !cases[i].pages.empty());
  }
  EXPECT_EQ(WPIsPrinting, 0);

  Load(Pages(5));
  Printed.clear();
  Print().PageList = "1,9,2";
  PrintPages(1, 16777215);
  EXPECT_EQ(Printed, (std::vector<int>{1, 2}));
  EXPECT_EQ(Backend->Jobs().back().Pages.size(), 2u);
}

TEST_F(PrintTest, SidesSelectEvenOrOddPages)
{
  Load(Pages(5));
  Print().PageSides = wpsEven;
  PrintPages(1, 5);
  EXPECT_EQ(Printed, (std::vector<int>{2, 4}));
  Printed.clear();
  Print().PageSides = wpsOdd;
  PrintPages(1, 16777215);
  EXPECT_EQ(Printed, (std::vector<int>{1, 3, 5}));
  // Each printed page is its own sheet with its own text.
  ASSERT_EQ(Job(1).Pages.size(), 3u);
  EXPECT_EQ(TextOf(5), "Page 5");
}

TEST_F(PrintTest, CopiesByTheProgramOrByTheDriver)
{
  Load(Pages(3));
  Print().NumberOfCopies = 3;

  // The driver makes no copies: every page three times in a row.
  Printer().SetPrinterIndex(1);
  PrintPages(1, 2);
  EXPECT_EQ(Printed, (std::vector<int>{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(Job(0).Pages.size(), 6u);

  // The driver makes them: each page once, the job asks for three, the printer's count comes back.
  Printer().SetPrinterIndex(0);
  const int before = Printer().Copies();
  Printed.clear();
  PrintPages(1, 2);
  EXPECT_EQ(Printed, (std::vector<int>{1, 2}));
  EXPECT_EQ(Job(1).Pages.size(), 2u);
  EXPECT_EQ(Job(1).DevMode.dmCopies, 3);
  EXPECT_EQ(Printer().Copies(), before);
}

// Pages printed in order take their start from the page painted before them: in any order of
// pages and copies, each page starts at the line that looking it up from the text's start finds.
TEST_F(PrintTest, EveryPageStartsWhereTheTextSays)
{
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  // Paragraphs of three lines: pages start inside paragraphs too.
  for (int i = 1; i <= 2000; ++i)
    rtf += "Word " + std::to_string(i) + (i % 25 ? " " : "\\par ");
  Load(rtf + "\\par}");
  struct Start {
    int page, line, lookedUp;
  };
  std::vector<Start> starts;
  Print().PrintHeader = [this, &starts](TObject*, TCanvas*, int, int, int, int, int page, int line) {
    TParagraph* par = nullptr;
    TLine* first = nullptr;
    int flat = 0;
    starts.push_back({page, line, Engine().GetPageStart(page - 1, par, first, flat)});
  };
  Print().NumberOfCopies = 2;
  Printer().SetPrinterIndex(1);  // the program makes the copies
  Print().PageRange = wprPageList;
  Print().PageList = "1-3,2,4-";
  PrintPages(1, 16777215);
  ASSERT_FALSE(starts.empty());
  const int pages = starts.back().page;  // the last page ends the list
  ASSERT_GE(pages, 4);
  EXPECT_EQ(Job().Pages.size(), static_cast<size_t>(2 * (pages + 1)));
  std::vector<int> order;
  for (const int page : {1, 2, 3, 2})
    order.insert(order.end(), {page, page});
  for (int page = 4; page <= pages; ++page)
    order.insert(order.end(), {page, page});
  ASSERT_EQ(starts.size(), order.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(starts[i].page, order[i]);
    EXPECT_EQ(starts[i].line, starts[i].lookedUp);
  }
  EXPECT_GT(starts.back().line, starts.front().line);
}

TEST_F(PrintTest, TitlesOfJobs)
{
  Load(Pages(1));
  PrintPages(1, 1);
  PrintPages(1, 1);
  Print().PrintTitle = "Quarterly";
  PrintPages(1, 1);
  Print().PrintTitle.clear();
  Engine().FileName = "/tmp/letter.rtf";
  PrintPages(1, 1);
  ASSERT_EQ(Backend->Jobs().size(), 4u);
  EXPECT_EQ(Job(0).Title, "Printing 1");
  EXPECT_EQ(Job(1).Title, "Printing 3");
  EXPECT_EQ(Job(2).Title, "Quarterly");
  EXPECT_EQ(Job(3).Title, "/tmp/letter.rtf");
}

TEST_F(PrintTest, HeaderAndFooterTexts)
{
  // Only the footer on the last page: a one-page text prints its footer but not its header.
  Load(Pages(1, HeaderAndFooter));
  Print().Text = &Engine();
  Print().PrintHeaderFooterOnLastPage = TWPPrintHeaderFooterOnLastPage{wprFooter};
  PrintPages(1, 1);
  EXPECT_EQ(TextOf(1), "Page 1|Foot text");

  // Not on the first page: page 1 has neither, page 2 both, the header above the body.
  Runs.clear();
  Load(Pages(3, HeaderAndFooter));
  Print().PrintHeaderFooterOnLastPage = TWPPrintHeaderFooterOnLastPage{wprHeader, wprFooter};
  Print().SetPrintHeaderFooter(wprNotOnFirstPage);
  PrintPages(1, 3);
  EXPECT_EQ(TextOf(1), "Page 1");
  EXPECT_EQ(TextOf(2), "Head text|Page 2|Foot text");
  EXPECT_EQ(TextOf(3), "Head text|Page 3|Foot text");

  // Only on the first page, and never.
  Runs.clear();
  Print().SetPrintHeaderFooter(wprOnlyOnFirstPage);
  PrintPages(1, 2);
  EXPECT_EQ(TextOf(1), "Head text|Page 1|Foot text");
  EXPECT_EQ(TextOf(2), "Page 2");
  Runs.clear();
  Print().SetPrintHeaderFooter(wprNever);
  PrintPages(1, 1);
  EXPECT_EQ(TextOf(1), "Page 1");
}

TEST_F(PrintTest, NestedDocumentsMakeOneJob)
{
  Load(Pages(3));
  Print().Text = &Engine();
  Print().BeginPrint();
  EXPECT_TRUE(Print().GetPrinting());
  PrintPages(1, 2);
  PrintPages(3, 3);
  EXPECT_EQ(WPIsPrinting, 1);
  Print().EndPrint();
  Print().EndPrint();  // one too many: the count stays at 0
  EXPECT_EQ(WPIsPrinting, 0);
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_TRUE(Job().Ended);
  EXPECT_EQ(Job().Pages.size(), 3u);
  EXPECT_EQ(Printed, (std::vector<int>{1, 2, 3}));

  // Setting Printing false ends every level.
  Print().SetPrinting(true);
  Print().BeginPrint();
  EXPECT_EQ(WPIsPrinting, 2);
  Print().SetPrinting(false);
  EXPECT_EQ(WPIsPrinting, 0);
  EXPECT_TRUE(Backend->Jobs().back().Ended);
}

// The engine's view of the text as the control shows it.
struct TView {
  WPPaintMode PaintMode;
  TCanvas* Canvas;
  int Zoom, TopOffset, LeftOffset, XBorder, VisibleWidth, VisibleHeight, TextHeight;
  bool FitToWindow, JobRunning, PrintingState;
  explicit TView(const TWPRTFTextInput& e)
      : PaintMode(e.PaintMode), Canvas(e.Canvas()), Zoom(e.Zoom), TopOffset(e.TopOffset), LeftOffset(e.LeftOffset),
        XBorder(e.XBorder), VisibleWidth(e.VisibleWidth), VisibleHeight(e.VisibleHeight),
        TextHeight(e.TextHeightLayout), FitToWindow(e.FitToWindowHorz), JobRunning(e.PrintJobRunning),
        PrintingState(e.PrintingState.Active)
  {
  }
  bool operator==(const TView&) const = default;
};

TEST_F(PrintTest, AbortStopsBeforeTheNextPageAndEndsTheDocument)
{
  Load(Pages(5));
  H.Edit().SetZooming(150);
  H.pump();
  Engine().TopOffset = 40;
  const TView before(Engine());
  Print().PrintHeader = [this](TObject*, TCanvas*, int, int, int, int, int page, int) {
    Printed.push_back(page);
    if (page == 2)
      Print().AbortPrinting = true;
  };
  PrintPages(1, 5);
  EXPECT_EQ(Printed, (std::vector<int>{1, 2}));
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_TRUE(Job().Ended);
  EXPECT_EQ(Job().Pages.size(), 2u);
  EXPECT_TRUE(TView(Engine()) == before);
}

// A printer that fails in the middle of a job: the caller gets EPrinter with the printer's text
// after the view came back and the document count went back to 0; the next job prints.
TEST_F(PrintTest, PrinterFailureReachesTheCallerAfterTheViewIsBack)
{
  Load(Pages(3));
  const TView before(Engine());
  Print().PrintHeader = [this](TObject*, TCanvas*, int, int, int, int, int page, int) {
    if (page == 1)
      Backend->FailNext(TPrinterStep::StartPage, "The printer is out of paper.");
  };
  try {
    PrintPages(1, 3);
    ADD_FAILURE() << "no EPrinter";
  } catch (const EPrinter& e) {
    EXPECT_NE(e.Message().find("The printer is out of paper."), std::string::npos) << e.Message();
  }
  EXPECT_EQ(WPIsPrinting, 0);
  EXPECT_TRUE(TView(Engine()) == before);
  EXPECT_FALSE(Printer().Printing());
  Print().PrintHeader = nullptr;

  // Refused at the start and at the end.
  for (const TPrinterStep step : {TPrinterStep::StartDoc, TPrinterStep::EndDoc}) {
    Backend->FailNext(step, "Spooler refused the job.");
    EXPECT_THROW(PrintPages(1, 1), EPrinter);
    EXPECT_EQ(WPIsPrinting, 0);
    EXPECT_TRUE(TView(Engine()) == before);
  }
  const size_t jobs = Backend->Jobs().size();
  PrintPages(1, 3);
  ASSERT_EQ(Backend->Jobs().size(), jobs + 1);
  EXPECT_EQ(Backend->Jobs().back().Pages.size(), 3u);
}

// A control in the fixed-1440 mode prints every page through PrintPageOnCanvas: the same filter,
// copies and events, one sheet per page, and the view as before.
TEST_F(PrintTest, FixedResolutionModePrintsPageByPage)
{
  Load(Pages(4, HeaderAndFooter));
  H.Edit().SetScreenResMode(rm1440);
  H.pump();
  const TView before(Engine());
  Print().Text = &Engine();
  Print().PageRange = wprPageList;
  Print().PageList = "3-9,1";
  Print().PrintPagesSpecial(1, 16777215);
  EXPECT_EQ(Printed, (std::vector<int>{3, 4, 1}));
  ASSERT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_EQ(Job().Pages.size(), 3u);
  EXPECT_TRUE(Job().Ended);
  EXPECT_EQ(TextOf(3), "Head text|Page 3|Foot text");
  EXPECT_TRUE(TView(Engine()) == before);
}

TEST_F(PrintTest, PrinterSettingsForTheDocument)
{
  Load(Pages(2));
  Print().Text = &Engine();
  TTextHeader& h = Engine().Header();

  // The paper list finds the printer's code for the page size; without one the paper is the
  // document's own size in tenths of a millimetre; landscape turns the sheet.
  H.Edit().PaperDefs()->Init(false);
  h.SetPageWidth(11906);
  h.SetPageHeight(16838);
  PrintPages(1, 1);
  EXPECT_EQ(Job(0).DevMode.dmPaperSize, DMPAPER_A4);
  H.Edit().PaperDefs()->Clear();
  h.SetPageWidth(10000);
  h.SetPageHeight(12000);
  h.SetLandscape(true);
  PrintPages(1, 1);
  EXPECT_EQ(Job(1).DevMode.dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(Job(1).DevMode.dmPaperWidth, 1764);
  EXPECT_EQ(Job(1).DevMode.dmPaperLength, 2117);
  EXPECT_EQ(Job(1).DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  h.SetLandscape(false);

  // Paper sources: the first page from bin 1, the others from bin 2.
  Print().FirstPagePaperSource = 1;
  Print().OtherPagesPaperSource = 2;
  PrintPages(1, 2);
  ASSERT_EQ(Job(2).Pages.size(), 2u);
  EXPECT_EQ(Job(2).Pages[0].DevMode.dmDefaultSource, 1);
  EXPECT_EQ(Job(2).Pages[1].DevMode.dmDefaultSource, 2);

  // Told to leave the printer alone: nothing is changed and the driver makes no copies.
  Print().SetPrintOptions(TWPPrintOptions{wpDoNotChangePrinterDefaults});
  EXPECT_FALSE(Print().UpdatePrinterProperties(12240, 15840, 1, 1, false));
  EXPECT_FALSE(Print().DriverCopies);

  TStringList bins;
  Print().GetPaperBins(&bins);
  ASSERT_EQ(bins.Count(), 2);
  EXPECT_EQ(bins.Strings(1), "Lower");
  EXPECT_EQ(reinterpret_cast<intptr_t>(bins.Objects(1)), 2);
}

}  // namespace
}  // namespace ampwise
