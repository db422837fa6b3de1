// The rich-text component printed through the CUPS printer backend over the fake spooler table
// ("Office", printing to a file), the PDF read back by the real readers: the pages the filter and
// sides select, their paper, each page's header, body and footer as text, the font embedded.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "PrinterGuard.h"
#include "RichHarness.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "richtext/editor/WPPrint.h"
#include "tests/report/pdf/RpRenderPDFCheck.h"
#include "tests/support/PdfFonts.h"

namespace ampwise {
namespace {

// `count` pages on paper of `width` x `height` twips, each with its body "Body of page N", a
// header and the footer "Running foot N of count".
std::string Document(int count, int width, int height)
{
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw" + std::to_string(width) + "\\paperh" +
                    std::to_string(height) +
                    "\\margl1440\\margr1440\\margt1440\\margb1440"
                    "{\\header \\f0\\fs20 Running head\\par}"
                    "{\\footer \\f0\\fs20 Running foot {\\field{\\*\\fldinst PAGE }{\\fldrslt 1}} of "
                    "{\\field{\\*\\fldinst NUMPAGES }{\\fldrslt 1}}\\par}\\f0\\fs24 ";
  for (int i = 1; i <= count; ++i)
    rtf += (i > 1 ? "\\page Body of page " : "Body of page ") + std::to_string(i);
  return rtf + "\\par}";
}

class PrintPdfTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "pdffonts"})
      AMPWISE_REQUIRE_TOOL(tool);
    fakecups::Reset();
    WPPrintJobCounter = 0;
  }
  void TearDown() override
  {
    std::error_code ignored;
    std::filesystem::remove(FPath, ignored);
  }

  // Prints the loaded text into the PDF file; the spooler receives nothing.
  void PrintToFile()
  {
    std::filesystem::remove(FPath);
    Printer().SetOutputFileName(FPath.string());
    H.Rich().Print();
    EXPECT_TRUE(fakecups::State().Calls.empty());
  }
  // What `tool options FILE rest` prints.
  std::string Run(const std::string& tool, const std::string& rest = "")
  {
    const std::string command = tool + " '" + FPath.string() + "' " + rest;
    std::string output;
    EXPECT_EQ(test::RunCommand(command, output), 0) << command << ": " << output;
    return output;
  }

  test::TTestPrinterBackend FGuard{CreateCupsPrinterBackend(fakecups::Api())};
  test::RichHarness H;
  std::filesystem::path FPath =
      std::filesystem::temp_directory_path() / ("wpprint-pdf-" + std::to_string(getpid()) + ".pdf");
};

TEST_F(PrintPdfTest, PagesPaperTextAndFontOfThePrintedPdf)
{
  const struct {
    const char* name;
    int width, height;     // paper of the text, twips
    TWPPageRange range;
    const char* list;
    TWPPageSides sides;
    std::vector<int> pages;  // the bodies printed, in order
    int points[2];           // the PDF's page size
  } cases[] = {
      {"Letter, all pages", 12240, 15840, wprAllPages, "", wpsAll, {1, 2, 3, 4}, {612, 792}},
      {"A4, a page list", 11906, 16838, wprPageList, "1,3-4,9", wpsAll, {1, 3, 4}, {595, 842}},
      {"Letter, even pages", 12240, 15840, wprAllPages, "", wpsEven, {2, 4}, {612, 792}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    H.Rich().SetAsString(Document(4, c.width, c.height));
    H.pump();
    TWPPrinterEngine& print = *H.Edit().PrintEngine();
    print.PageRange = c.range;
    print.PageList = c.list;
    print.PageSides = c.sides;
    PrintToFile();

    const std::string check = Run("qpdf --check");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

    // "Pages: n", then "Page  k size: w x h pts ..." for every page.
    std::istringstream info(Run("pdfinfo -f 1 -l 99"));
    int pages = -1, sized = 0;
    for (std::string line; std::getline(info, line);) {
      int page = 0;
      double w = 0, h = 0;
      if (line.starts_with("Pages:")) {
        pages = std::stoi(line.substr(6));
      } else if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &w, &h) == 3) {
        ++sized;
        EXPECT_EQ(static_cast<int>(w + 0.5), c.points[0]) << line;
        EXPECT_EQ(static_cast<int>(h + 0.5), c.points[1]) << line;
      }
    }
    EXPECT_EQ(pages, static_cast<int>(c.pages.size()));
    EXPECT_EQ(sized, static_cast<int>(c.pages.size()));

    // Each sheet: the header above its body, the footer with the page's number and count below it.
    for (size_t sheet = 0; sheet < c.pages.size(); ++sheet) {
      const std::string n = std::to_string(sheet + 1);
      const std::string text = Run("pdftotext -layout -f " + n + " -l " + n, "-");
      const size_t head = text.find("Running head");
      const size_t body = text.find("Body of page " + std::to_string(c.pages[sheet]));
      const size_t foot = text.find("Running foot " + std::to_string(c.pages[sheet]) + " of 4");
      ASSERT_NE(body, std::string::npos) << "sheet " << n << ":\n" << text;
      EXPECT_LT(head, body) << "sheet " << n << ":\n" << text;
      EXPECT_NE(foot, std::string::npos) << "sheet " << n << ":\n" << text;
      EXPECT_GT(foot, body) << "sheet " << n << ":\n" << text;
      EXPECT_EQ(text.find("Body of page", body + 1), std::string::npos) << "sheet " << n << ":\n" << text;
    }

    const std::string fonts = Run("pdffonts");
    EXPECT_TRUE(test::PdfFontEmbedded(fonts, "LiberationSans")) << fonts;
  }
}

}  // namespace
}  // namespace ampwise
