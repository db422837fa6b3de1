/*
 * Covers the two report devices: the render device, which measures pages and text without
 * printing, and the printer device, which runs jobs through a printer backend. Printer tests
 * install a recording backend, or the CUPS backend over a fake library, and then read the finished
 * jobs from it. GetPrinterDevice creates the global device when there is none, so FreeGlobalDevice
 * runs once after a backend is installed and again before its guard goes. Settings are kept in a
 * DevMode; outside a job a query brings changes to the context, while inside a job they wait for
 * the next page.
 */
#include "report/output/RpDevice.h"

#include <gtest/gtest.h>

#include "platform/core/Hooks.h"
#include "platform/core/Streams.h"
#include "platform/graphics/PrinterBackendCups.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "platform/graphics/PrinterBackendRecording.h"
#include "platform/gui/Services.h"
#include "report/output/RpFiler.h"
#include "report/output/RpFontCache.h"

namespace ampwise {
namespace {

TEST(RpRenderDevice, PageSizesAndWidths)
{
  TRPRenderDevice device;
  EXPECT_TRUE(device.Printing);
  EXPECT_EQ(device.GetXDPI(), 600);
  // The page starts out lying on its side: 11 * 600 = 6600 by 8.5 * 600 = 5100 pixels.
  EXPECT_EQ(device.GetPageWidth(), 6600);
  EXPECT_EQ(device.GetPageHeight(), 5100);
  device.SetOrientation(poPortrait);
  EXPECT_EQ(device.GetPageWidth(), 5100);
  EXPECT_EQ(device.GetPageHeight(), 6600);
  // Width and Length are tenths of a millimetre: 2100 / 254 * 600 = 4960.6, rounded to 4961. A
  // known number wins over them, so paper 5 keeps its 14 * 600 = 8400 although 2970 is passed.
  // Number 0 without sizes gives the 8.5 by 11 inch page, and -1 gives an empty one.
  struct Case {
    int Number, Width, Length;
    int ExpectedWidth, ExpectedHeight;
  } cases[] = {
      {9, 0, 0, 4961, 7016}, {0, 2100, 2970, 4961, 7016}, {0, 0, 0, 5100, 6600},
      {-1, 0, 0, 0, 0},      {5, 0, 2970, 5100, 8400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Number);
    EXPECT_TRUE(device.SetPaperSize(c.Number, c.Width, c.Length));
    EXPECT_EQ(device.GetPageWidth(), c.ExpectedWidth);
    EXPECT_EQ(device.GetPageHeight(), c.ExpectedHeight);
  }
  TCanvas* canvas = device.GetCanvas();
  canvas->Font().SetName("Arial");
  // A negative height is the em size in pixels; 10 points at 600 per inch are 83.3, so 83.
  canvas->Font().SetHeight(-83);
  EXPECT_EQ(device.TextWidth("Width"), FontManager().TextWidth(canvas->Font(), "Width"));
  EXPECT_GT(device.TextWidth("Width"), 0);
  device.NewPage();  // the render device prints nothing and never complains
  device.EndDoc();
}

TEST(RpRenderDevice, MeasuresWithTheDeviceFont)
{
  // The device font of a subscript is made at 1/1.667 of the height: 50 pixels instead of 83.
  TRPRenderDevice device;
  TCanvas* canvas = device.GetCanvas();
  canvas->Font().SetName("Arial");
  canvas->Font().SetHeight(-83);
  TFontSpec spec;
  spec.Name = "Arial";
  const auto full = FontService().FontForHeight(spec, -83);
  const auto small = FontService().FontForHeight(spec, -50);
  // The extra argument asks for narrower glyphs at an unchanged height, so the width must come
  // from the font passed in and not from the canvas.
  const auto narrow = FontService().FontForHeight(spec, -83, 20);
  EXPECT_EQ(device.TextWidth("H2O water", *full), device.TextWidth("H2O water"));
  // Two pixels of tolerance cover the rounding of widths at the two sizes.
  EXPECT_NEAR(device.TextWidth("H2O water", *small), device.TextWidth("H2O water") * 50.0 / 83, 2);
  EXPECT_LT(device.TextWidth("H2O water", *narrow), device.TextWidth("H2O water"));
  EXPECT_EQ(device.TextWidth("", *small), 1);
}

TEST(RpRenderDevice, ReportMeasuresSubscriptAsItIsDrawn)
{
  TPrinterBackendGuard guard(std::make_unique<TRecordingPrinterBackend>());
  FreeGlobalDevice();
  TMemoryStream stream;
  TRvNDRWriter writer(nullptr);
  writer.SetStreamMode(smUser);
  writer.SetStream(&stream);
  double full = 0, sub = 0, super = 0;
  // The widths are taken inside OnPrint, while the run is active, and compared after it.
  writer.OnPrint = [&](TObject*) {
    writer.SetFont("Arial", 10);
    full = writer.TextWidth("2");
    writer.SetSubscript(true);
    sub = writer.TextWidth("2");
    // Superscript replaces the subscript still in force. If the two reductions were multiplied,
    // the width would be full / 2.78 and the last check would fail.
    writer.SetSuperscript(true);
    super = writer.TextWidth("2");
  };
  writer.Execute();
  FreeGlobalDevice();
  EXPECT_NEAR(sub, full / 1.667, 0.002);
  EXPECT_NEAR(super, full / 1.667, 0.002);
}

// Puts a recording backend without printers in place of the real one; a test adds the printers it
// needs.
class RpPrinterDevice : public testing::Test {
protected:
  RpPrinterDevice() : FGuard(std::make_unique<TRecordingPrinterBackend>())
  {
    // The cast holds because the guard has just installed a backend of exactly this type.
    FBackend = static_cast<TRecordingPrinterBackend*>(&PrinterBackend());
    FreeGlobalDevice();
  }
  ~RpPrinterDevice() override
  {
    // The destructor body runs before the member FGuard is destroyed, so the device goes while its
    // backend is still installed.
    FreeGlobalDevice();
    // The translation procedure and the dialog hook are global, so they are put back for the next
    // test.
    TranslateProc = DefaultTranslate;
    Hooks().PrinterSetupDialog = nullptr;
  }

  // Adds both printers before the test's first GetPrinterDevice, so the device starts with them.
  // Office gets index 0 and Label index 1. An empty `preferred` stands for no default printer.
  TRPPrinterDevice& AddOfficeAndLabel(const AnsiString& preferred = "")
  {
    TRecordedPrinter office;
    office.Name = "Office";
    office.Bins = {{"Upper tray", 1}, {"Lower tray", 2}};
    office.MaxCopies = 1;
    office.Duplex = true;
    office.Collate = true;
    FBackend->AddPrinter(office);
    TRecordedPrinter label;
    label.Name = "Label";
    label.DpiX = label.DpiY = 203;
    label.MaxCopies = 50;
    label.MaxExtent = TPoint{1000, 40000};  // a roll: longer labels than the settings can hold
    FBackend->AddPrinter(label);
    FBackend->SetDefaultPrinter(preferred);
    return *GetPrinterDevice();
  }

  TPrinterBackendGuard FGuard;
  TRecordingPrinterBackend* FBackend;
};

TEST_F(RpPrinterDevice, NoPrintersAndTheReportsNames)
{
  EXPECT_TRUE(NoPrinters());
  EXPECT_EQ(GetPrinterIndex(), -1);
  EXPECT_EQ(GetDeviceName(2), "");
  EXPECT_EQ(GetDriverName(0), "");
  EXPECT_EQ(GetPort(2), "");
  // Argument 1 selects the preview, whose names are fixed texts; they pass through translation, as
  // the last check shows. Arguments 0 and 2 give empty names while there is no printer.
  EXPECT_EQ(GetDeviceName(1), "Preview");
  EXPECT_EQ(GetDriverName(1), "Preview");
  EXPECT_EQ(GetPort(1), "Screen");
  TRPPrinterDevice* device = GetPrinterDevice();
  // A device exists even without printers. It answers with neutral values, such as 100 pixels per
  // inch and an empty page, and refuses paper and bins by returning false, so callers need no null
  // test.
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetXDPI(), 100);
  EXPECT_EQ(device->GetPageWidth(), 0);
  EXPECT_EQ(device->GetDevMode(), nullptr);
  EXPECT_FALSE(device->SetPaperSize(9, 0, 0));
  EXPECT_FALSE(device->SelectBin("Upper", false));
  EXPECT_EQ(device->GetMaxCopies(), 1);
  EXPECT_EQ(device->GetCopies(), 1);

  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = UpperCase(text); };
  EXPECT_EQ(GetPort(1), "SCREEN");
}

TEST_F(RpPrinterDevice, SelectingPrinters)
{
  TRPPrinterDevice& device = AddOfficeAndLabel();
  EXPECT_FALSE(NoPrinters());
  EXPECT_EQ(device.GetPrinterIndex(), 1);  // no default: the last printer
  AnsiString name, driver, port;
  device.GetDeviceNames(name, driver, port);
  EXPECT_EQ(name, "Label");
  EXPECT_EQ(GetDeviceName(0), "Label");
  EXPECT_EQ(device.GetXDPI(), 203);
  // The second argument asks for an exact match, in which case counts; a failed search leaves the
  // selection alone.
  EXPECT_FALSE(device.SelectPrinter("office", true));
  EXPECT_EQ(device.GetPrinterIndex(), 1);
  EXPECT_TRUE(device.SelectPrinter("office", false));
  EXPECT_EQ(device.GetPrinterIndex(), 0);
  EXPECT_EQ(device.GetXDPI(), 600);
  EXPECT_TRUE(device.SelectPrinter("Label", true));
  // Label is already selected at index 1, and -1, the count 2 and -2 must all leave it there.
  device.SetPrinterIndex(-1);
  EXPECT_EQ(device.GetPrinterIndex(), 1);
  device.SetPrinterIndex(2);  // not below the count
  device.SetPrinterIndex(-2);
  EXPECT_EQ(device.GetPrinterIndex(), 1);
  EXPECT_EQ(device.GetPrinters()->Count(), 2);
}

TEST_F(RpPrinterDevice, DefaultPrinterByName)
{
  TRPPrinterDevice& device = AddOfficeAndLabel("office");
  // The default printer's name is matched without regard to case.
  EXPECT_EQ(device.GetPrinterIndex(), 0);
  // The default is looked up when a device is created, so the old one must go before a new default
  // shows. A default that names no printer falls back to the last one.
  FreeGlobalDevice();
  FBackend->SetDefaultPrinter("Gone");
  EXPECT_EQ(GetPrinterDevice()->GetPrinterIndex(), 1);
}

TEST_F(RpPrinterDevice, SettingsLiveInTheDevMode)
{
  TRPPrinterDevice& device = AddOfficeAndLabel("Office");
  EXPECT_EQ(device.GetOrientation(), poPortrait);
  // The width covers only the printable part: 5100 less a margin of 151 on each side is 4798.
  EXPECT_EQ(device.GetPageWidth(), 5100 - 2 * 151);
  EXPECT_FALSE(device.DevModeChanged());

  device.SetCopies(2);  // the maximum is 1
  EXPECT_EQ(device.GetCopies(), 1);
  EXPECT_FALSE(device.DevModeChanged());

  EXPECT_EQ(device.GetDuplex(), dupSimplex);
  // The setter writes the DevMode at once, which the field check below confirms.
  device.SetDuplex(dupHorizontal);
  EXPECT_EQ(device.GetDuplex(), dupHorizontal);
  EXPECT_EQ(device.GetDevMode()->dmDuplex, DMDUP_HORIZONTAL);
  device.SetCollate(true);
  EXPECT_TRUE(device.GetCollate());

  // Without an exact match the start of a name is enough, in any case. What reaches the DevMode is
  // the bin's number, 2, not its place in the list.
  EXPECT_TRUE(device.SelectBin("lower", false));
  EXPECT_EQ(device.GetDevMode()->dmDefaultSource, 2);
  EXPECT_TRUE(device.DevModeChanged());
  device.GetPageHeight();  // a query brings the change to the context
  EXPECT_FALSE(device.DevModeChanged());
  // Choosing the bin already in force succeeds but does not mark the settings as changed.
  EXPECT_TRUE(device.SelectBin("Lower tray", true));
  EXPECT_FALSE(device.DevModeChanged());
  EXPECT_FALSE(device.SelectBin("lower tray", true));
  // SupportsBin takes a bin number, whereas BinNumber takes an index from 0 and returns the
  // number.
  EXPECT_TRUE(device.SupportsBin(1));
  EXPECT_FALSE(device.SupportsBin(3));
  EXPECT_EQ(device.GetBins()->Count(), 2);
  EXPECT_EQ(device.BinNumber(1), 2);

  device.SetOrientation(poLandScape);
  EXPECT_EQ(device.GetOrientation(), poLandScape);
  EXPECT_EQ(device.GetPageWidth(), 6600 - 2 * 151);
  // poDefault means no change, so the page stays landscape.
  device.SetOrientation(poDefault);
  EXPECT_EQ(device.GetOrientation(), poLandScape);
  device.SetOrientation(poPortrait);

  EXPECT_TRUE(device.SetPaperSize(9, 0, 0));
  EXPECT_EQ(device.GetPageWidth(), 4961 - 2 * 151);
  EXPECT_FALSE(device.SetPaperSize(5, 0, 0));  // Legal is not among the printer's papers
  // Number 0 means a free size in tenths of a millimetre: 1500 / 254 * 600 = 3543 pixels, less the
  // two margins.
  EXPECT_TRUE(device.SetPaperSize(0, 1000, 1500));
  EXPECT_EQ(device.GetDevMode()->dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(device.GetPageHeight(), 3543 - 2 * 151);
  EXPECT_FALSE(device.SetPaperSize(0, 100, 1500));  // below the smallest paper
  EXPECT_TRUE(device.SelectPaper("A4", true));
  EXPECT_EQ(device.GetDevMode()->dmPaperSize, 9);

  TRect waste;
  device.GetWaste(waste);
  // The rectangle holds four margin widths, not the corners of an area.
  EXPECT_EQ(waste, Rect(151, 151, 151, 151));

  // Selecting a printer loads its own settings, so the duplex and paper chosen for Office are
  // gone.
  device.SelectPrinter("Label", true);
  EXPECT_EQ(device.GetDuplex(), dupSimplex);  // a DevMode holding 0
  EXPECT_EQ(device.GetDevMode()->dmDuplex, 0);
  device.SetDuplex(dupVertical);  // not supported
  EXPECT_EQ(device.GetDevMode()->dmDuplex, 0);
  // The count has to lie below MaxCopies: with a maximum of 50, a call with 50 is ignored and 49
  // is taken.
  device.SetCopies(50);
  EXPECT_EQ(device.GetCopies(), 1);
  device.SetCopies(49);
  EXPECT_EQ(device.GetCopies(), 49);
  // dmPaperLength is a signed 16-bit field, so 32767 is the longest paper it can hold, although
  // the roll would allow 40000. The refused call leaves the earlier length in place.
  EXPECT_TRUE(device.SetPaperSize(0, 1000, 32767));
  EXPECT_FALSE(device.SetPaperSize(0, 1000, 32768));
  EXPECT_EQ(device.GetDevMode()->dmPaperLength, 32767);
}

TEST_F(RpPrinterDevice, PagesCarryTheSettingsOfTheirStart)
{
  TRPPrinterDevice& device = AddOfficeAndLabel("Office");
  device.Title = "Sheet";
  device.SetOutputFile("/tmp/out.pdf");
  device.BeginDoc();
  EXPECT_TRUE(device.Printing);
  EXPECT_EQ(device.DeviceState(), 2);
  device.GetCanvas()->Rectangle(10, 10, 200, 200);
  // A page keeps the settings it was started with. The change is held back until NewPage, so the
  // width stays 4798 and then becomes 6600 - 302 = 6298.
  device.SetOrientation(poLandScape);
  EXPECT_EQ(device.GetPageWidth(), 5100 - 2 * 151);  // not before the page break
  // Raw data is recorded with the page it was sent on, here page 1.
  device.SendPassThrough("\x1b@", 2);
  device.NewPage();
  EXPECT_EQ(device.GetPageWidth(), 6600 - 2 * 151);
  // The two calls open one more page between them, making three with those from BeginDoc and
  // NewPage.
  device.FinishPage(false);
  device.FinishPage(true);
  device.EndDoc();
  EXPECT_FALSE(device.Printing);
  EXPECT_EQ(device.DeviceState(), 0);

  ASSERT_EQ(FBackend->Jobs().size(), 1u);
  const TRecordedJob& job = FBackend->Jobs()[0];
  EXPECT_EQ(job.Title, "Sheet");
  EXPECT_EQ(job.OutputFile, "/tmp/out.pdf");
  EXPECT_TRUE(job.Ended);
  ASSERT_EQ(job.Pages.size(), 3u);
  EXPECT_EQ(job.Pages[0].DevMode.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(job.Pages[1].DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_FALSE(job.Pages[0].Picture.boundingRect().isEmpty());
  EXPECT_EQ(job.PassThrough, (std::vector<std::pair<int, std::string>>{{1, "\x1b@"}}));

  device.BeginDoc();  // the print-to-file name was for one job
  device.AbortDoc();
  EXPECT_EQ(FBackend->Jobs()[1].OutputFile, "");
  // An aborted job is recorded as aborted and not as ended.
  EXPECT_TRUE(FBackend->Jobs()[1].Aborted);
  EXPECT_FALSE(FBackend->Jobs()[1].Ended);
}

TEST_F(RpPrinterDevice, ErrorTextsPassThroughTranslation)
{
  TRPPrinterDevice& device = AddOfficeAndLabel();
  // Runs the call and compares the text of the error it raises. An exception of another type is
  // not caught here and fails the test.
  auto expectError = [](const std::function<void()>& call, const char* text) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EReportPrinter& e) {
      EXPECT_EQ(e.Message(), text);
    }
  };
  expectError([&] { device.NewPage(); }, "Invalid method call.  Device is not printing.");
  // The text is translated when the error is raised, so a procedure installed now affects the next
  // error at once.
  TranslateProc = [](const AnsiString& text, AnsiString& result) { result = UpperCase(text); };
  expectError([&] { device.EndDoc(); }, "INVALID METHOD CALL.  DEVICE IS NOT PRINTING.");
  device.BeginDoc();
  // While a job runs, a second start and changes of printer, copies or output file are refused;
  // the job itself carries on and ends normally.
  expectError([&] { device.StartJob(); }, "INVALID METHOD CALL.  DEVICE ALREADY PRINTING.");
  expectError([&] { device.SetPrinterIndex(0); }, "INVALID METHOD CALL.  DEVICE ALREADY PRINTING.");
  expectError([&] { device.SetCopies(1); }, "INVALID METHOD CALL.  DEVICE ALREADY PRINTING.");
  expectError([&] { device.SetOutputFile("x"); }, "INVALID METHOD CALL.  DEVICE ALREADY PRINTING.");
  device.EndDoc();

  // A backend failure ends the job and reaches the caller.
  TranslateProc = DefaultTranslate;
  // The failed start must leave the device idle, or the BeginDoc that follows would be refused as
  // already printing.
  FBackend->FailNext(TPrinterStep::StartDoc, "Spooler stopped");
  expectError([&] { device.BeginDoc(); }, "Spooler stopped");
  EXPECT_FALSE(device.Printing);
  device.BeginDoc();
  FBackend->FailNext(TPrinterStep::EndDoc, "Disk full");
  expectError([&] { device.EndDoc(); }, "Disk full");
  EXPECT_FALSE(device.Printing);
}

TEST_F(RpPrinterDevice, PrinterSetupDialog)
{
  TRPPrinterDevice& device = AddOfficeAndLabel("Office");
  EXPECT_FALSE(device.PrinterSetupDialog());  // no dialog service: cancelled
  // The settings count as changed even when the dialog was cancelled.
  EXPECT_TRUE(device.DevModeChanged());

  AnsiString shown;
  Hooks().PrinterSetupDialog = [&shown](TObject& dialog) {
    // The hook receives the request as a plain TObject; the cast to a reference throws if it is of
    // another type.
    auto& request = dynamic_cast<TPrinterSetupRequest&>(dialog);
    shown = request.PrinterName;
    // The handler answers by editing the request. The device then selects Label, but must not
    // replace the landscape setting with Label's own portrait.
    request.PrinterName = "Label";
    request.DevMode.dmOrientation = DMORIENT_LANDSCAPE;
    return true;
  };
  EXPECT_TRUE(device.PrinterSetupDialog());
  EXPECT_EQ(shown, "Office");
  EXPECT_EQ(device.GetPrinterIndex(), 1);
  EXPECT_EQ(device.GetOrientation(), poLandScape);  // the dialog's settings are kept
  // An ordinary selection, unlike the dialog, loads the printer's own settings, which brings
  // portrait back.
  device.SelectPrinter("Office", true);
  EXPECT_EQ(device.GetOrientation(), poPortrait);
}

TEST(RpPrinterDeviceCups, TwoPagesGoAsOnePdfJob)
{
  // The fake library keeps its state globally, so jobs of earlier tests are cleared first.
  fakecups::Reset();
  TCupsApi api = fakecups::Api();
  TPrinterBackendGuard guard(CreateCupsPrinterBackend(api));
  FreeGlobalDevice();
  TRPPrinterDevice& device = *GetPrinterDevice();
  EXPECT_EQ(device.GetXDPI(), 300);
  device.Title = "Two pages";
  device.SetCopies(1);
  device.BeginDoc();
  device.GetCanvas()->Font().SetName("Arial");
  device.GetCanvas()->Font().SetHeight(-50);
  device.GetCanvas()->TextOut(100, 100, "Page one");
  device.NewPage();
  device.GetCanvas()->Rectangle(0, 0, 300, 300);
  device.EndDoc();
  // The device is freed while the guard still holds the CUPS backend it was created with.
  FreeGlobalDevice();

  const fakecups::TState& state = fakecups::State();
  EXPECT_EQ(state.Jobs, 1);
  EXPECT_EQ(state.JobTitle, "Two pages");
  EXPECT_EQ(state.Format, CUPS_FORMAT_PDF);
  EXPECT_EQ(state.Options.at("copies"), "1");
  EXPECT_EQ(state.Options.at("media"), "na_letter_8.5x11in");
  ASSERT_TRUE(state.Data.starts_with("%PDF-"));
  size_t pages = 0;
  // The search text also begins the entry of the page tree, "/Type /Pages", so the 12 characters
  // at each hit are compared and that entry is not counted.
  for (size_t at = state.Data.find("/Type /Page"); at != std::string::npos; at = state.Data.find("/Type /Page", at + 1))
    pages += state.Data.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_EQ(pages, 2u);
}

}  // namespace
}  // namespace ampwise
