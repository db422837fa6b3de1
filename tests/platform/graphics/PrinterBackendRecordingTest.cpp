/*
 * Checks the paper geometry helpers and the recording backend, which stands in for a printer
 * system and keeps jobs in memory. Paper sizes and margins go in as tenths of a millimetre and
 * come out as device pixels. A job is driven through its pages and then read back from the
 * backend's record, with failures and short writes injected between the calls. The same refusals
 * are expected from a recording backend without printers and from the default one.
 */
#include "platform/graphics/PrinterBackendRecording.h"

#include <functional>

#include <QPainter>
#include <gtest/gtest.h>

namespace ampwise {
namespace {

TEST(PrinterBackend, PaperTableAndGeometry)
{
  const auto& table = PaperSizeTable();
  EXPECT_STREQ(table[0].Name, "Default");
  EXPECT_STREQ(table[30].Name, "C3 Envelope,  324- by 458-millimeters");
  // An entry's position is not its paper number: A4, number 9, stands at index 4. Widths in the
  // table are in inches, hence 210 mm / 25.4.
  EXPECT_EQ(table[4].Number, 9);
  EXPECT_DOUBLE_EQ(table[4].Width, 210 / 25.4);
  EXPECT_EQ(table[42].Number, 41);

  std::vector<TPrinterPaper> papers = {{"Letter", 1, 2159, 2794, 10, 20, 30, 40}};
  // Landscape swaps width and length and turns the margins with the sheet: left 10, top 20, right
  // 30, bottom 40 become 20, 30, 40, 10. A number found neither in the printer's list nor in the
  // table, 999 here, gives the printer's Letter.
  struct Case {
    TDevMode DevMode;
    TPaperGeometry Expected;
  } cases[] = {
      {{.dmPaperSize = 1}, {2159, 2794, 10, 20, 30, 40}},
      {{.dmOrientation = DMORIENT_LANDSCAPE, .dmPaperSize = 1}, {2794, 2159, 20, 30, 40, 10}},
      {{.dmPaperSize = 9}, {2100, 2970, 10, 20, 30, 40}},  // from the table, the printer's edges
      {{.dmPaperSize = DMPAPER_USER, .dmPaperLength = 1500, .dmPaperWidth = 1000}, {1000, 1500, 10, 20, 30, 40}},
      {{.dmPaperSize = 999}, {2159, 2794, 10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.DevMode.dmPaperSize);
    TPaperGeometry g = PaperGeometry(c.DevMode, papers);
    EXPECT_EQ(std::vector<int>({g.Width, g.Length, g.MarginLeft, g.MarginTop, g.MarginRight, g.MarginBottom}),
              std::vector<int>({c.Expected.Width, c.Expected.Length, c.Expected.MarginLeft, c.Expected.MarginTop,
                                c.Expected.MarginRight, c.Expected.MarginBottom}));
  }
  // 215.9 mm at 600 dpi are 5100 pixels and 279.4 mm at 300 dpi are 3300. The margin of 6.4 mm
  // comes to 151.18 pixels across and is rounded to 151. Without colour there are 2 colours.
  TDeviceMetrics m = MetricsOf({2159, 2794, 64, 64, 64, 64}, 600, 300, false);
  EXPECT_EQ(m.PhysicalWidth, 5100);
  EXPECT_EQ(m.PhysicalHeight, 3300);
  EXPECT_EQ(m.PhysicalOffsetX, 151);
  EXPECT_EQ(m.HorzRes, 5100 - 2 * 151);
  EXPECT_EQ(m.NumColors, 2);
}

// The backend before one is installed answers every call as a recording backend without printers.
TEST(PrinterBackend, DefaultBackendHasNoPrinters)
{
  TRecordingPrinterBackend recording;
  TPrinterBackendGuard guard(nullptr);  // nothing installed: the default is made on first use
  for (TPrinterBackend* backend : {static_cast<TPrinterBackend*>(&recording), &PrinterBackend()}) {
    SCOPED_TRACE(backend == &recording ? "recording" : "default");
    EXPECT_TRUE(backend->Printers().empty());
    EXPECT_EQ(backend->DefaultPrinter(), "");
    TDevMode devMode;
    TPrinterCapabilities capabilities;
    TDeviceMetrics metrics;
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"DefaultDevMode", [&] { return backend->DefaultDevMode("Office", devMode); }},
        {"Capabilities", [&] { return backend->Capabilities("", capabilities); }},
        {"Metrics", [&] { return backend->Metrics("Office", devMode, metrics); }},
        {"StartDoc", [&] { return backend->StartDoc("Office", devMode, "Title", "") != nullptr; }},
        {"OpenRawPrinter", [&] { return backend->OpenRawPrinter("Office") != nullptr; }},
    };
    for (const auto& [name, call] : calls) {
      EXPECT_FALSE(call()) << name;
      EXPECT_EQ(backend->LastError(), InvalidPrinterNameText) << name;
    }
  }
}

TEST(PrinterBackend, RecordsJobsPagesAndInjectedFailures)
{
  TRecordingPrinterBackend backend;
  TRecordedPrinter office;
  office.Name = "Office";
  office.Bins = {{"Upper", 1}, {"Lower", 2}};
  office.Duplex = true;
  backend.AddPrinter(office);
  TDevMode devMode;
  ASSERT_TRUE(backend.DefaultDevMode("Office", devMode));
  // The default source is the number of the first bin. The duplex flag is there because the
  // printer was given Duplex, while collating was left as it is by default.
  EXPECT_EQ(devMode.dmDefaultSource, 1);
  EXPECT_EQ(devMode.dmDuplex, DMDUP_SIMPLEX);
  EXPECT_TRUE(devMode.dmFields & DM_DUPLEX);
  EXPECT_FALSE(devMode.dmFields & DM_COLLATE);

  auto job = backend.StartDoc("Office", devMode, "Title", "");
  ASSERT_TRUE(job->StartPage(devMode));
  {
    // Kept in its own block so that painting has ended before the page does; the picture is read
    // only from the finished record.
    QPainter painter(job->PageDevice());
    painter.drawLine(0, 0, 10, 10);
  }
  job->PassThrough("abc");
  job->EndPage();
  TDevMode turned = devMode;
  turned.dmOrientation = DMORIENT_LANDSCAPE;
  backend.FailNext(TPrinterStep::StartPage, "no paper");
  EXPECT_FALSE(job->StartPage(turned));
  EXPECT_EQ(backend.LastError(), "no paper");
  ASSERT_TRUE(job->StartPage(turned));  // a failure is used up once
  EXPECT_TRUE(job->EndDoc());
  const TRecordedJob& recorded = backend.Jobs().at(0);
  EXPECT_EQ(recorded.Title, "Title");
  // The refused StartPage left no page behind; the second page is the one from the repeated call,
  // and EndDoc closed it.
  ASSERT_EQ(recorded.Pages.size(), 2u);
  EXPECT_EQ(recorded.Pages[1].DevMode.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_FALSE(recorded.Pages[0].Picture.boundingRect().isEmpty());
  EXPECT_EQ(recorded.PassThrough, (std::vector<std::pair<int, std::string>>{{1, "abc"}}));
  EXPECT_TRUE(recorded.Ended);

  auto raw = backend.OpenRawPrinter("Office");
  size_t written = 0;
  EXPECT_FALSE(raw->Write("x", written));  // no document yet
  ASSERT_TRUE(raw->StartDoc("Raw"));
  // The next write takes only 2 of the 5 bytes and still returns true, so a caller has to look at
  // the written count. The write after it is whole again, which gives "he!"; the "x" refused
  // before StartDoc is not in it.
  backend.ShortWriteNext(2);
  EXPECT_TRUE(raw->Write("hello", written));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(raw->Write("!", written));
  EXPECT_TRUE(raw->EndDoc());
  EXPECT_EQ(backend.RawJobs().at(0).Bytes, "he!");
  EXPECT_EQ(backend.OpenRawPrinter("Nobody"), nullptr);
}

}  // namespace
}  // namespace ampwise
