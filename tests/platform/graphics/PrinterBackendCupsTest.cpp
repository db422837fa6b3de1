/*
 * Runs the CUPS printer backend through its calls and checks what it answers and what reaches the
 * spooler. The fixture's tests use a table of fake spooler functions that write into one
 * process-wide record, so that record must be cleared before each test. A job goes from StartDoc
 * through pages painted on the page device to EndDoc, and the tests then read the recorded bytes
 * or the written file as a PDF. The last test sends the same kind of job, and a raw one, through a
 * real cupsd and waits for its output.
 */
#include "platform/graphics/PrinterBackendCups.h"

#include <charconv>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <QPainter>
#include <unistd.h>
#include <gtest/gtest.h>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "tests/report/pdf/RpRenderPDFCheck.h"
#include "tests/support/GuiApplication.h"
#include "tests/support/PdfFonts.h"

namespace ampwise {
namespace {

// Page objects: "/Type /Page" not followed by "s" (that is the page tree).
int CountPages(const std::string& pdf)
{
  int pages = 0;
  // The key is 11 characters long, so at + 11 is the character after it. A match at the very end
  // of the data has no such character and counts as a page. The comparison yields 0 or 1, which is
  // added to the count.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    pages += at + 11 >= pdf.size() || pdf[at + 11] != 's';
  return pages;
}

// The MediaBox sizes of the pages ("/MediaBox [0 0 w h]"), in whole points, in file order.
std::vector<std::pair<int, int>> MediaBoxes(const std::string& pdf)
{
  std::vector<std::pair<int, int>> boxes;
  const std::string key = "/MediaBox [0 0 ";
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const char* p = pdf.data() + at + key.size();
    const char* end = pdf.data() + pdf.size();
    double w = 0, h = 0;
    auto first = std::from_chars(p, end, w);
    // from_chars stops at the space after the width, so one more character is skipped to reach the
    // height: "612 792]" gives 612 and then 792. A box whose numbers don't parse is left out of
    // the result, which the callers' size check then shows.
    auto second = std::from_chars(first.ptr + 1, end, h);
    if (first.ec == std::errc() && second.ec == std::errc())
      boxes.emplace_back(static_cast<int>(w + 0.5), static_cast<int>(h + 0.5));
  }
  return boxes;
}

// The painter lives only for this call. Its destructor ends painting, which must happen before
// another painter can begin on the same device or the page is ended.
void Draw(QPaintDevice* device, const std::function<void(QPainter&)>& paint)
{
  QPainter painter(device);
  paint(painter);
}

class CupsBackend : public testing::Test {
protected:
  void SetUp() override { fakecups::Reset(); }
  // Must stay declared before FBackend, whose initializer reads it. Both are made before SetUp
  // runs, so the reset also drops anything recorded while the backend was created.
  TCupsApi FApi = fakecups::Api();
  std::unique_ptr<TPrinterBackend> FBackend = CreateCupsPrinterBackend(FApi);
};

// Each question about a printer is a round trip to the spooler. A backend that keeps
// descriptions asks once for capabilities, defaults and metrics within its time, and again after
// it; a backend that keeps none asks every time.
TEST_F(CupsBackend, DescriptionsAreKeptForTheirTimeOnly)
{
  // Static, so that the lambda below can count without a capture and still convert to a plain
  // function pointer. It keeps its value when the test is repeated in one process, hence the
  // separate assignment of 0.
  static int asked;
  asked = 0;
  TCupsApi api = FApi;
  api.CopyDestInfo = [](http_t* http, cups_dest_t* dest) {
    ++asked;
    return fakecups::CopyDestInfo(http, dest);
  };
  auto questions = [](TPrinterBackend& backend) {
    TPrinterCapabilities caps;
    TDevMode devMode;
    TDeviceMetrics metrics;
    EXPECT_TRUE(backend.Capabilities("Office", caps));
    EXPECT_TRUE(backend.DefaultDevMode("Office", devMode));
    EXPECT_TRUE(backend.Metrics("Office", devMode, metrics));
    EXPECT_FALSE(backend.Metrics("Nobody", devMode, metrics));
  };
  questions(*CreateCupsPrinterBackend(api));
  // Three of the four questions reach CopyDestInfo, one each. The one about "Nobody" does not, as
  // the fake GetDest finds no such printer.
  EXPECT_EQ(asked, 3);

  asked = 0;
  auto keeping = CreateCupsPrinterBackend(api, std::chrono::milliseconds(300));
  questions(*keeping);
  questions(*keeping);
  // Two rounds, six questions about "Office", share one description. Both rounds have to fit into
  // the 300 ms given above.
  EXPECT_EQ(asked, 1);
  // 50 ms longer than the descriptions are kept, so the third round has to ask once more.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  questions(*keeping);
  EXPECT_EQ(asked, 2);
}

// The fake CopyDestInfo returns null, so the paper, the settings and the resolution checked here
// are what the backend falls back on when the spooler describes nothing.
TEST_F(CupsBackend, PrinterWithoutCapabilitiesIsLetterAt300)
{
  EXPECT_EQ(FBackend->Printers(), std::vector<AnsiString>{"Office"});
  EXPECT_EQ(FBackend->DefaultPrinter(), "Office");
  TPrinterCapabilities caps;
  ASSERT_TRUE(FBackend->Capabilities("Office", caps));
  ASSERT_EQ(caps.Papers.size(), 1u);
  EXPECT_EQ(caps.Papers[0].Number, DMPAPER_LETTER);
  TDevMode devMode;
  ASSERT_TRUE(FBackend->DefaultDevMode("Office", devMode));
  EXPECT_EQ(devMode.dmPaperSize, DMPAPER_LETTER);
  TDeviceMetrics metrics;
  ASSERT_TRUE(FBackend->Metrics("Office", devMode, metrics));
  EXPECT_EQ(metrics.LogPixelsX, 300);
  // The whole Letter sheet is printable: 8.5 in x 300 = 2550 and 11 in x 300 = 3300, with no
  // margin taken off.
  EXPECT_EQ(metrics.HorzRes, 2550);
  EXPECT_EQ(metrics.VertRes, 3300);
  EXPECT_FALSE(FBackend->Capabilities("Nobody", caps));
  EXPECT_EQ(FBackend->LastError(), "The printer name is invalid.");
  EXPECT_EQ(FBackend->OpenRawPrinter("Nobody"), nullptr);
}

TEST_F(CupsBackend, TwoPageDocumentIsOnePdfJobWithTheStartSettings)
{
  TDevMode devMode;
  ASSERT_TRUE(FBackend->DefaultDevMode("Office", devMode));
  // The flags are added to those the default settings already carry. The options expected below
  // contain an entry for each of the two.
  devMode.dmFields |= DM_DUPLEX | DM_COLLATE;
  devMode.dmCopies = 2;
  devMode.dmDuplex = DMDUP_VERTICAL;
  devMode.dmCollate = DMCOLLATE_TRUE;
  devMode.dmPrintQuality = DMRES_HIGH;
  auto job = FBackend->StartDoc("Office", devMode, "Report", "");
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->PageDevice(), nullptr);
  ASSERT_TRUE(job->StartPage(devMode));
  ASSERT_NE(job->PageDevice(), nullptr);
  // A painter's transform and clip end with it: the next painter starts at the page's origin.
  Draw(job->PageDevice(), [](QPainter& p) {
    p.translate(1200, 1200);
    p.setClipRect(0, 0, 10, 10);
  });
  // 600 units at 300 dpi are 2 inches. Had the translation of the painter before survived, the
  // square would start 4 inches in, and the pixel check below would find white at the corner.
  Draw(job->PageDevice(), [](QPainter& p) { p.fillRect(0, 0, 600, 600, Qt::black); });
  EXPECT_TRUE(job->EndPage());
  TDevMode turned = devMode;
  turned.dmOrientation = DMORIENT_LANDSCAPE;
  turned.dmCopies = 5;  // too late for the job
  ASSERT_TRUE(job->StartPage(turned));
  Draw(job->PageDevice(), [](QPainter& p) { p.drawRect(10, 10, 100, 100); });
  EXPECT_TRUE(job->EndPage());
  // Pass-through data has no place in a PDF job: both calls succeed, but together they write a
  // single line to stderr.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(job->PassThrough("\x1b@"));
  EXPECT_TRUE(job->PassThrough("\x1b@"));
  std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);
  EXPECT_TRUE(job->EndDoc());

  const fakecups::TState& state = fakecups::State();
  EXPECT_EQ(state.Jobs, 1);
  EXPECT_EQ(state.JobPrinter, "Office");
  EXPECT_EQ(state.JobTitle, "Report");
  EXPECT_EQ(state.Format, CUPS_FORMAT_PDF);
  EXPECT_EQ(state.Last, 1);
  // The whole map is compared, so an extra option fails the test as well. Copies stay at 2 and
  // nothing tells of the turned page, because the job takes its options from the settings given to
  // StartDoc.
  std::map<std::string, std::string> expected = {{"copies", "2"},
                                                 {"sides", "two-sided-long-edge"},
                                                 {"multiple-document-handling", "separate-documents-collated-copies"},
                                                 {"media", "na_letter_8.5x11in"},
                                                 {"print-quality", "5"}};
  EXPECT_EQ(state.Options, expected);
  ASSERT_TRUE(state.Data.starts_with("%PDF-"));
  EXPECT_EQ(CountPages(state.Data), 2);
  auto boxes = MediaBoxes(state.Data);
  ASSERT_EQ(boxes.size(), 2u);
  // In points of 1/72 inch: 8.5 x 72 = 612 and 11 x 72 = 792. The second page has them swapped,
  // since its orientation comes from its own StartPage.
  EXPECT_EQ(boxes[0], std::make_pair(612, 792));
  EXPECT_EQ(boxes[1], std::make_pair(792, 612));

  auto path = std::filesystem::temp_directory_path() / ("cups-job-" + std::to_string(getpid()) + ".pdf");
  std::ofstream(path, std::ios::binary) << state.Data;
  // The outside checks run only where the tools are installed; without them the test still passes
  // on the checks above.
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("qpdf --check '" + path.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
  if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
    // Page 1 at 10 pixels per inch: the black square covers its first 20 x 20 pixels.
    const std::string image = path.string() + ".pgm";
    // With -singlefile the tool appends ".pgm" to the output name it is given. That name is the
    // full PDF path here, so the image ends in ".pdf.pgm".
    ASSERT_EQ(std::system(("pdftoppm -gray -r 10 -f 1 -l 1 -singlefile '" + path.string() + "' '" + path.string() +
                           "' >/dev/null 2>&1").c_str()),
              0);
    std::ifstream in(image, std::ios::binary);
    std::string header, size, depth;
    // A binary PGM starts with text lines for the type, the size and the highest grey value; the
    // rest is one byte per pixel, row by row.
    std::getline(in, header);
    std::getline(in, size);
    std::getline(in, depth);
    std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(header, "P5");
    EXPECT_EQ(size, "85 110");
    ASSERT_EQ(pixels.size(), 85u * 110u);
    // Row 10, column 10 lies inside the 20 x 20 square, and row 50, column 50 outside it. The cast
    // matters because char may be signed, in which case white would read as -1 and not 255.
    EXPECT_EQ(static_cast<uint8_t>(pixels[10 * 85 + 10]), 0);
    EXPECT_EQ(static_cast<uint8_t>(pixels[50 * 85 + 50]), 255);
    std::filesystem::remove(image);
  }
  std::filesystem::remove(path);
}

TEST_F(CupsBackend, PrintToFileWritesThePdfAndSendsNothing)
{
  auto path = std::filesystem::temp_directory_path() / ("cups-file-" + std::to_string(getpid()) + ".pdf");
  TDevMode devMode;
  ASSERT_TRUE(FBackend->DefaultDevMode("Office", devMode));
  auto job = FBackend->StartDoc("Office", devMode, "Report", path.string());
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(job->StartPage(devMode));
  // No EndPage comes first: EndDoc closes the open page itself, and the file must still hold that
  // one page.
  EXPECT_TRUE(job->EndDoc());
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_TRUE(content.str().starts_with("%PDF-"));
  EXPECT_EQ(CountPages(content.str()), 1);
  EXPECT_TRUE(fakecups::State().Calls.empty());
  std::filesystem::remove(path);

  // An empty file name makes this a job for the spooler. Aborting it after a page was started must
  // leave no call at all, not even CancelJob2, so nothing may be sent before EndDoc.
  auto aborted = FBackend->StartDoc("Office", devMode, "Report", "");
  ASSERT_TRUE(aborted->StartPage(devMode));
  aborted->AbortDoc();
  EXPECT_TRUE(fakecups::State().Calls.empty());
}

// Text drawn by a canvas reaches the PDF as text in the canvas's font, embedded, page by page: no
// glyph outlines.
TEST_F(CupsBackend, CanvasTextStaysTextWithItsFontEmbedded)
{
  for (const char* tool : {"pdftotext", "pdffonts"})
    AMPWISE_REQUIRE_TOOL(tool);
  // Qt needs a GUI application object for drawing text with fonts; it is held until the end of the
  // test.
  const auto app = test::GuiApplicationIfNone();
  auto path = std::filesystem::temp_directory_path() / ("cups-text-" + std::to_string(getpid()) + ".pdf");
  TDevMode devMode;
  ASSERT_TRUE(FBackend->DefaultDevMode("Office", devMode));
  auto job = FBackend->StartDoc("Office", devMode, "Text", path.string());
  ASSERT_NE(job, nullptr);
  TDevMode turned = devMode;
  turned.dmOrientation = DMORIENT_LANDSCAPE;
  const char* texts[] = {"Quarterly figures", "Turned second page"};
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(job->StartPage(page == 0 ? devMode : turned));
    TCanvas canvas(job->PageDevice());
    // Matches the 300 dpi of the fake printer, where 12 points are 12 x 300 / 72 = 50 pixels. The
    // text position of 300, 300 is one inch in from each edge.
    canvas.Font().PixelsPerInch = 300;
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(12);
    canvas.TextOut(300, 300, texts[page]);
    // The canvas outlives EndPage by a few lines, so it has to let go of the page device first.
    canvas.SetDevice(nullptr);
    ASSERT_TRUE(job->EndPage());
  }
  ASSERT_TRUE(job->EndDoc()) << FBackend->LastError();

  std::stringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  const std::string pdf = content.str();
  EXPECT_EQ(CountPages(pdf), 2);
  // FontFile2 is the PDF key under which an embedded TrueType font program is stored.
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);
  std::string output;
  for (int page = 1; page <= 2; ++page) {
    const std::string range = " -f " + std::to_string(page) + " -l " + std::to_string(page) + " '";
    ASSERT_EQ(test::RunCommand("pdftotext" + range + path.string() + "' -", output), 0) << output;
    EXPECT_NE(output.find(texts[page - 1]), std::string::npos) << "page " << page << ": " << output;
    // texts[2 - page] is the other page's text: page 1 looks for texts[1], page 2 for texts[0].
    // Finding it would mean that the pages run into each other.
    EXPECT_EQ(output.find(texts[2 - page]), std::string::npos) << "page " << page << ": " << output;
  }
  ASSERT_EQ(test::RunCommand("pdffonts '" + path.string() + "'", output), 0) << output;
  EXPECT_TRUE(test::PdfFontEmbedded(output, "LiberationSans")) << output;
  std::filesystem::remove(path);
}

TEST_F(CupsBackend, FailingSpoolerCallsGiveItsText)
{
  // Each name is both the call that the fake lets fail and a part of the error text it then gives,
  // so the names must match those passed to Fails.
  for (const char* call : {"CreateJob", "StartDocument", "WriteRequestData", "FinishDocument"}) {
    SCOPED_TRACE(call);
    fakecups::Reset();
    // Set after Reset, which would clear it again.
    fakecups::State().FailAt = call;
    TDevMode devMode;
    ASSERT_TRUE(FBackend->DefaultDevMode("Office", devMode));
    auto job = FBackend->StartDoc("Office", devMode, "Report", "");
    // StartDoc and StartPage succeed whichever call is set to fail, because the spooler is first
    // called in EndDoc.
    ASSERT_TRUE(job->StartPage(devMode));
    EXPECT_FALSE(job->EndDoc());
    EXPECT_EQ(FBackend->LastError(), std::string("fake spooler: ") + call + " failed");
  }
}

// The PDF that the spooler's PDF printer wrote into `out` for a job whose text holds `marker`,
// waited for while the spooler works; empty when none came within a minute.
std::filesystem::path AwaitSpooledPdf(const std::filesystem::path& out, const std::string& marker)
{
  // 240 rounds with a pause of 250 ms make 60 seconds, plus the time pdftotext takes.
  for (int attempt = 0; attempt < 240; ++attempt) {
    std::error_code error;
    // With the error code, a folder that can't be opened gives an empty range rather than an
    // exception, and the next round tries again.
    for (const auto& entry : std::filesystem::directory_iterator(out, error)) {
      if (entry.path().extension() != ".pdf")
        continue;
      std::string text;
      // A PDF that is still being written either fails to convert or lacks the marker, and is
      // looked at again in the next round.
      if (test::RunCommand("pdftotext '" + entry.path().string() + "' -", text) == 0 &&
          text.find(marker) != std::string::npos)
        return entry.path();
    }
    usleep(250000);
  }
  return {};
}

// Joins the spooler's log files, each under its name, for the failure messages. A missing log
// folder gives an empty string.
std::string SpoolerLogs(const std::filesystem::path& folder)
{
  std::string logs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "log", error)) {
    std::stringstream content;
    content << std::ifstream(entry.path()).rdbuf();
    logs += "== " + entry.path().filename().string() + "\n" + content.str();
  }
  return logs;
}

// A page job and a raw job through a real spooler: the private cupsd of scripts/test, whose
// folder AMPWISE_TEST_CUPSD names (socket cups.sock; its PDF printer, the default, writes each job
// into out/). Each job must come out of the printer with its text.
TEST(CupsBackendLocal, PrintsThroughARealSpooler)
{
  const char* folder = std::getenv("AMPWISE_TEST_CUPSD");
  if (!folder || !*folder) {
    // A missing spooler is an error in CI, where a skip could go unnoticed, but only skips the
    // test elsewhere.
    if (test::InCI())
      FAIL() << "AMPWISE_TEST_CUPSD names no spooler; scripts/test starts one (scripts/private-cupsd)";
    GTEST_SKIP() << "needs the private spooler of scripts/test (AMPWISE_TEST_CUPSD)";
  }
  AMPWISE_REQUIRE_TOOL("pdftotext");
  const std::filesystem::path spooler(folder);
  // libcups reads the server on its first call.
  setenv("CUPS_SERVER", (spooler / "cups.sock").c_str(), 1);
  const auto app = test::GuiApplicationIfNone();
  // The process id tells this run's output from other PDFs lying in the shared out folder.
  const std::string marker = "Spooled page " + std::to_string(getpid());
  const std::string rawMarker = "Spooled raw " + std::to_string(getpid());

  auto backend = CreateCupsPrinterBackend();
  std::vector<AnsiString> printers = backend->Printers();
  ASSERT_EQ(printers, std::vector<AnsiString>{"ampwise-pdf"}) << backend->LastError();
  ASSERT_EQ(backend->DefaultPrinter(), "ampwise-pdf");
  const AnsiString printer = backend->DefaultPrinter();
  TPrinterCapabilities caps;
  ASSERT_TRUE(backend->Capabilities(printer, caps)) << backend->LastError();
  EXPECT_FALSE(caps.Papers.empty());
  TDevMode devMode;
  ASSERT_TRUE(backend->DefaultDevMode(printer, devMode));
  TDeviceMetrics metrics;
  ASSERT_TRUE(backend->Metrics(printer, devMode, metrics));
  ASSERT_GT(metrics.HorzRes, 0);

  auto job = backend->StartDoc(printer, devMode, "Ampwise spooler check", "");
  ASSERT_NE(job, nullptr) << backend->LastError();
  ASSERT_TRUE(job->StartPage(devMode));
  {
    TCanvas canvas(job->PageDevice());
    canvas.Font().PixelsPerInch = metrics.LogPixelsY;
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(14);
    // One inch right of and below the origin, whatever resolution the printer reports.
    canvas.TextOut(metrics.LogPixelsX, metrics.LogPixelsY, marker);
    canvas.SetDevice(nullptr);
  }
  ASSERT_TRUE(job->EndDoc()) << backend->LastError();

  auto raw = backend->OpenRawPrinter(printer);
  ASSERT_NE(raw, nullptr) << backend->LastError();
  size_t written = 0;
  ASSERT_TRUE(raw->StartDoc("RawPrint")) << backend->LastError();
  // PostScript written by hand, as a raw job gets no PDF from the backend. The marker stands in a
  // PostScript string, so it must not contain unbalanced parentheses or a backslash.
  const std::string postscript =
      "%!PS\n/Helvetica findfont 14 scalefont setfont 72 700 moveto (" + rawMarker + ") show showpage\n";
  EXPECT_TRUE(raw->Write(postscript, written)) << backend->LastError();
  EXPECT_EQ(written, postscript.size());
  EXPECT_TRUE(raw->EndDoc()) << backend->LastError();

  const auto page = AwaitSpooledPdf(spooler / "out", marker);
  // Expectations rather than assertions, so that a missing page job doesn't keep the raw job from
  // being looked for or the files from being removed.
  EXPECT_FALSE(page.empty()) << "the printer wrote no PDF with '" << marker << "'\n" << SpoolerLogs(spooler);
  const auto rawPage = AwaitSpooledPdf(spooler / "out", rawMarker);
  EXPECT_FALSE(rawPage.empty()) << "the printer wrote no PDF with '" << rawMarker << "'\n" << SpoolerLogs(spooler);
  for (const auto& path : {page, rawPage})
    if (!path.empty())
      std::filesystem::remove(path);
}

}  // namespace
}  // namespace ampwise
