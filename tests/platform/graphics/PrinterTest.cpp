/*
 * Tests the process-wide printer object on top of a recording backend that the fixture installs
 * for each test. Calls go to Printer(), which turns them into backend calls, and the tests then
 * read the recorded jobs through the fixture's Backend pointer. Selection and settings are made
 * before BeginDoc, are locked against changes such as SetCopies while it prints, and apply to the
 * next document. Backend failures come back as EPrinter with the backend's text, which ErrorOf
 * turns into a string to compare.
 */
#include "platform/graphics/Printer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/graphics/PrinterBackendRecording.h"

namespace ampwise {
namespace {

// Two printers: "Office" at 600 dpi whose driver makes copies, and the default "Label" at 300 dpi
// whose driver makes none.
class PrinterTest : public ::testing::Test {
protected:
  PrinterTest() : FGuard(MakeBackend()) {}

  std::unique_ptr<TPrinterBackend> MakeBackend()
  {
    auto backend = std::make_unique<TRecordingPrinterBackend>();
    TRecordedPrinter office;
    office.Name = "Office";
    // The bin name and the paper name further down are longer than what a caller gets to see; the
    // capabilities test expects them cut to 24 and 64 characters.
    office.Bins = {{"Upper tray with a name longer than a driver gives", 1}, {"Lower", 2}};
    office.Papers.push_back({AnsiString(80, 'P'), 256, 1000, 1000});
    backend->AddPrinter(office);
    TRecordedPrinter label;
    label.Name = "Label";
    label.DpiX = label.DpiY = 300;
    label.DriverCopies = false;
    backend->AddPrinter(label);
    backend->SetDefaultPrinter("Label");
    // Taken before the return moves ownership away. The pointer stays valid only as long as the
    // installed backend lives.
    Backend = backend.get();
    return backend;
  }

  void SelectOffice() { Printer().SetPrinterIndex(0); }

  // Must stay declared before FGuard. Members are initialized in order, and FGuard's initializer
  // calls MakeBackend, which sets this pointer; declared later, it would be put back to null
  // afterwards.
  TRecordingPrinterBackend* Backend = nullptr;

private:
  TPrinterBackendGuard FGuard;
};

// Runs f and gives the message of the EPrinter it throws. If nothing is thrown, the placeholder
// differs from the messages expected here, so the comparison fails; other exceptions pass through
// to the test framework.
template <class F>
std::string ErrorOf(F&& f)
{
  try {
    f();
  } catch (const EPrinter& e) {
    return e.Message();
  }
  return "(no EPrinter)";
}

TEST_F(PrinterTest, PrintersAndIndex)
{
  TPrinter& printer = Printer();
  ASSERT_EQ(printer.Printers()->Count(), 2);
  EXPECT_EQ(printer.Printers()->Strings(0), "Office");
  EXPECT_EQ(printer.PrinterIndex(), 1);  // the default printer
  printer.SetPrinterIndex(0);
  EXPECT_EQ(printer.PrinterIndex(), 0);
  // -1 selects the default printer again, which is "Label" at index 1. Other indexes outside the
  // list raise and leave the selection as it was.
  printer.SetPrinterIndex(-1);
  EXPECT_EQ(printer.PrinterIndex(), 1);
  EXPECT_EQ(ErrorOf([&] { printer.SetPrinterIndex(2); }), "Printer index out of range");
  EXPECT_EQ(ErrorOf([&] { printer.SetPrinterIndex(-2); }), "Printer index out of range");
  EXPECT_EQ(printer.PrinterIndex(), 1);

  // Another backend: the process's printer reads its printers.
  TPrinterBackendGuard none(std::make_unique<TRecordingPrinterBackend>());
  // Printer() is called anew after the change of backend instead of using the reference taken at
  // the start.
  EXPECT_EQ(Printer().Printers()->Count(), 0);
  EXPECT_EQ(ErrorOf([] { Printer().PrinterIndex(); }), "There is no default printer currently selected");
  EXPECT_EQ(ErrorOf([] { Printer().PageWidth(); }), "There is no default printer currently selected");
}

TEST_F(PrinterTest, DevModeRoundTrip)
{
  TPrinter& printer = Printer();
  SelectOffice();
  AnsiString device, driver, port;
  TDevMode* devMode = nullptr;
  // Besides the names this hands out a pointer to settings, which the test edits in place and
  // passes back to SetPrinter.
  printer.GetPrinter(device, driver, port, devMode);
  ASSERT_NE(devMode, nullptr);
  EXPECT_EQ(device, "Office");
  EXPECT_TRUE(devMode->dmFields & DM_COPIES);
  EXPECT_EQ(printer.PageWidth(), 4798);  // Letter portrait, 64 tenths of a millimetre unprintable

  // Changed in place and handed back: A4 landscape.
  devMode->dmPaperSize = DMPAPER_A4;
  devMode->dmOrientation = DMORIENT_LANDSCAPE;
  printer.SetPrinter(device, driver, port, devMode);
  EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);
  // A4 is 297 mm long, which is 7016 pixels at 600 dpi and is the width in landscape. Taking off
  // 151 on both sides leaves 6714.
  EXPECT_EQ(printer.PageWidth(), 7016 - 2 * 151);

  // Another printer with its own settings: no DM_COPIES from a driver that makes no copies.
  printer.SetPrinter("Label", "", "", nullptr);
  EXPECT_EQ(printer.PrinterIndex(), 1);
  printer.GetPrinter(device, driver, port, devMode);
  EXPECT_EQ(device, "Label");
  EXPECT_FALSE(devMode->dmFields & DM_COPIES);
  // The landscape set for "Office" must not carry over to a printer selected without settings.
  EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poPortrait);

  // Settings given with a printer are taken instead of its own.
  TDevMode landscape = *devMode;
  // A copy, as the settings handed out belong to the selected printer. They come from "Label" but
  // must be accepted for "Office".
  landscape.dmOrientation = DMORIENT_LANDSCAPE;
  printer.SetPrinter("Office", "", "", &landscape);
  EXPECT_EQ(printer.PrinterIndex(), 0);
  EXPECT_EQ(printer.Orientation(), TPrinterOrientation::poLandscape);

  EXPECT_EQ(ErrorOf([&] { printer.SetPrinter("Nobody", "", "", nullptr); }), "Printer selected is not valid");
}

TEST_F(PrinterTest, JobWithPages)
{
  TPrinter& printer = Printer();
  SelectOffice();
  printer.SetTitle("Invoice 7");
  printer.SetCopies(3);
  printer.SetOrientation(TPrinterOrientation::poLandscape);
  printer.SetOutputFileName("/tmp/out.pdf");
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.Canvas()->Device(), nullptr);
  // Outside a document the canvas has no device, yet it answers questions about the selected
  // printer.
  EXPECT_EQ(printer.Canvas()->GetDeviceCaps(LOGPIXELSY), 600);

  printer.BeginDoc();
  EXPECT_TRUE(printer.Printing());
  // BeginDoc opens the first page itself, so NewPage is needed only from the second page on.
  EXPECT_EQ(printer.PageNumber(), 1);
  ASSERT_NE(printer.Canvas()->Device(), nullptr);
  printer.Canvas()->Rectangle(10, 10, 100, 100);
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 2);
  EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }), "Printing in progress");
  EXPECT_EQ(ErrorOf([&] { printer.SetCopies(1); }), "Printing in progress");
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.PageNumber(), 0);
  // The output file holds for one document only and is cleared at its end, whereas the number of
  // copies, checked last, stays.
  EXPECT_EQ(printer.OutputFileName(), "");
  EXPECT_EQ(printer.Canvas()->Device(), nullptr);
  EXPECT_EQ(ErrorOf([&] { printer.NewPage(); }), "Printing not in progress");

  ASSERT_EQ(Backend->Jobs().size(), 1u);
  const TRecordedJob& job = Backend->Jobs()[0];
  EXPECT_EQ(job.Printer, "Office");
  EXPECT_EQ(job.Title, "Invoice 7");
  EXPECT_EQ(job.OutputFile, "/tmp/out.pdf");
  EXPECT_EQ(job.DevMode.dmCopies, 3);
  EXPECT_EQ(job.DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  ASSERT_EQ(job.Pages.size(), 2u);
  // A picture's size is the length of its recorded drawing data, so the page with the rectangle
  // has the larger one.
  EXPECT_GT(job.Pages[0].Picture.size(), job.Pages[1].Picture.size());  // only page 1 was drawn on
  EXPECT_TRUE(job.Ended);
  EXPECT_FALSE(job.Aborted);
  EXPECT_EQ(printer.Copies(), 3);
}

TEST_F(PrinterTest, ResetInsideDocumentStartsNextPage)
{
  TPrinter& printer = Printer();
  SelectOffice();
  AnsiString device, driver, port;
  TDevMode* devMode = nullptr;
  printer.GetPrinter(device, driver, port, devMode);
  // A copy, so that the document still begins on Letter and only the reset brings A4.
  TDevMode a4 = *devMode;
  a4.dmPaperSize = DMPAPER_A4;
  a4.dmDefaultSource = 2;

  printer.BeginDoc();
  const int letterHeight = printer.PageHeight();
  // True means that a new page was started: the Letter page is ended and page 2 opens with the A4
  // settings, with no call of NewPage.
  EXPECT_TRUE(printer.ResetDevMode(a4));
  EXPECT_EQ(printer.PageNumber(), 2);
  EXPECT_NE(printer.Canvas()->Device(), nullptr);
  EXPECT_EQ(printer.PageHeight(), 7016 - 2 * 151);
  EXPECT_NE(printer.PageHeight(), letterHeight);
  printer.EndDoc();

  const TRecordedJob& job = Backend->Jobs().back();
  ASSERT_EQ(job.Pages.size(), 2u);
  EXPECT_EQ(job.Pages[0].DevMode.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(job.Pages[1].DevMode.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(job.Pages[1].DevMode.dmDefaultSource, 2);

  // Outside a document the settings wait for the next one.
  a4.dmOrientation = DMORIENT_LANDSCAPE;
  // False, as there is no page to start. No job is made, but the settings take effect at once: the
  // page width is now the long side of A4.
  EXPECT_FALSE(printer.ResetDevMode(a4));
  EXPECT_EQ(Backend->Jobs().size(), 1u);
  EXPECT_EQ(printer.PageWidth(), 7016 - 2 * 151);
}

TEST_F(PrinterTest, AbortDropsTheDocument)
{
  TPrinter& printer = Printer();
  printer.BeginDoc();
  printer.Abort();
  // The flag stays set after the abort until the next BeginDoc clears it.
  EXPECT_TRUE(printer.Aborted());
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.PageNumber(), 0);
  // Must neither raise nor mark the dropped job as ended.
  printer.EndDoc();  // ends nothing more
  EXPECT_TRUE(Backend->Jobs().back().Aborted);
  EXPECT_FALSE(Backend->Jobs().back().Ended);
  EXPECT_EQ(ErrorOf([&] { printer.NewPage(); }), "Printing not in progress");

  printer.BeginDoc();
  EXPECT_FALSE(printer.Aborted());
  printer.EndDoc();
  EXPECT_TRUE(Backend->Jobs().back().Ended);
}

TEST_F(PrinterTest, BackendFailuresRaiseWithItsText)
{
  TPrinter& printer = Printer();
  // Pairs the backend step to fail with the page changes needed to reach it. EndPage, for example,
  // is called when NewPage closes page 1.
  struct Case {
    TPrinterStep Step;
    int PagesBeforeEnd;  // NewPage calls before EndDoc
  } cases[] = {{TPrinterStep::StartDoc, 0}, {TPrinterStep::StartPage, 1}, {TPrinterStep::EndPage, 1},
               {TPrinterStep::EndDoc, 0}, {TPrinterStep::Metrics, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Step));
    // Compared with the count after the failure to tell whether the document got as far as a
    // recorded job; only then is there one to check for an abort.
    const size_t jobs = Backend->Jobs().size();
    printer.SetOutputFileName("/tmp/x.pdf");
    Backend->FailNext(c.Step, "The spooler refused the job.");
    // The whole document is in one closure because the failure may come from BeginDoc, NewPage or
    // EndDoc, depending on the step.
    EXPECT_EQ(ErrorOf([&] {
                printer.BeginDoc();
                for (int i = 0; i < c.PagesBeforeEnd; ++i)
                  printer.NewPage();
                printer.EndDoc();
              }),
              "The spooler refused the job.");
    // Whichever call failed, the printer must be back in its state between documents, with page
    // number, output file and canvas device cleared.
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.PageNumber(), 0);
    EXPECT_EQ(printer.OutputFileName(), "");
    EXPECT_EQ(printer.Canvas()->Device(), nullptr);
    // A job that was started and failed before its end is dropped.
    if (Backend->Jobs().size() > jobs && c.Step != TPrinterStep::EndDoc) {
      EXPECT_TRUE(Backend->Jobs().back().Aborted);
    }
  }
  // The printer works again afterwards.
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_TRUE(Backend->Jobs().back().Ended);

  Backend->FindPrinter("Label")->Broken = true;
  // The loop above has already used "Label", so the printer is told to read its state again after
  // the change.
  printer.Refresh();
  EXPECT_EQ(ErrorOf([&] { printer.PageWidth(); }), "The printer driver is unknown.");
  EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }), "The printer driver is unknown.");
  EXPECT_FALSE(printer.Printing());
}

TEST_F(PrinterTest, DeviceCapsAndCapabilities)
{
  TPrinter& printer = Printer();
  // The unprintable edge is 6.4 mm for both printers. That is 151.18 pixels at 600 dpi, rounded to
  // 151, and 75.59 at 300 dpi, rounded to 76, so each offset is worked out from the paper and not
  // from the other.
  struct Case {
    int Index;
    int Dpi, Offset, PhysicalWidth, PhysicalHeight;
  } cases[] = {{0, 600, 151, 5100, 6600}, {1, 300, 76, 2550, 3300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    printer.SetPrinterIndex(c.Index);
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSX), c.Dpi);
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSY), c.Dpi);
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALOFFSETX), c.Offset);
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALOFFSETY), c.Offset);
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALWIDTH), c.PhysicalWidth);
    EXPECT_EQ(printer.GetDeviceCaps(PHYSICALHEIGHT), c.PhysicalHeight);
    // The printable size is the sheet less the offset on both sides: 5100 - 302 = 4798 for
    // "Office" and 2550 - 152 = 2398 for "Label".
    EXPECT_EQ(printer.PageWidth(), c.PhysicalWidth - 2 * c.Offset);
    EXPECT_EQ(printer.PageHeight(), c.PhysicalHeight - 2 * c.Offset);
    // The page canvas answers the same while printing.
    printer.BeginDoc();
    EXPECT_EQ(printer.Canvas()->GetDeviceCaps(PHYSICALOFFSETX), c.Offset);
    EXPECT_EQ(printer.Canvas()->GetDeviceCaps(LOGPIXELSX), c.Dpi);
    EXPECT_EQ(printer.Canvas()->GetDeviceCaps(HORZRES), c.PhysicalWidth - 2 * c.Offset);
    printer.EndDoc();
  }

  SelectOffice();
  const TPrinterCapabilities capabilities = printer.Capabilities();
  ASSERT_EQ(capabilities.Bins.size(), 2u);
  EXPECT_EQ(capabilities.Bins[0].Name, "Upper tray with a name l");
  // Two papers that a recorded printer has from the start, and the long-named one that the fixture
  // added behind them.
  ASSERT_EQ(capabilities.Papers.size(), 3u);
  EXPECT_EQ(capabilities.Papers[2].Name, AnsiString(64, 'P'));
  // Sizes are in tenths of a millimetre: 2159 is the 8.5 inches of Letter.
  EXPECT_EQ(capabilities.Papers[0].Width, 2159);
}

}  // namespace
}  // namespace ampwise
