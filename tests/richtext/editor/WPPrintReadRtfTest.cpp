// The print of what the RTF reader reads from other programs' files: a paragraph that starts a
// page, vertically merged cells, cell padding, bookmark marks that are a screen aid only, and
// faces unknown here printed in the face of their font family; checked on a printed page's pixels
// and in the PDF with the real readers.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "PrinterGuard.h"
#include "RichHarness.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/FontTestSupport.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Printer.h"
#include "platform/graphics/PrinterBackendFakeCups.h"
#include "richtext/editor/WPPrint.h"
#include "tests/report/pdf/RpRenderPDFCheck.h"
#include "tests/support/PdfFonts.h"

namespace ampwise {
namespace {

const char* const Head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1440\\margr1440"
                         "\\margt1440\\margb1440\\f0\\fs24 ";

// Single borders on all four sides of a cell.
const char* const Box = "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15";

class PrintReadRtfTest : public ::testing::Test {
protected:
  void SetUp() override { fakecups::Reset(); }
  void TearDown() override
  {
    std::error_code ignored;
    std::filesystem::remove(FPath, ignored);
  }
  void Load(const std::string& rtf)
  {
    H.Rich().SetAsString(rtf);
    H.pump();
  }
  // The first page printed onto a white image at 96 pixels per inch, one pixel per twip / 15.
  QImage PrintedPage()
  {
    TBitmap bitmap;
    bitmap.SetSize(816, 1056);
    bitmap.Canvas().Brush().SetColor(clWhite);
    bitmap.Canvas().FillRect(Rect(0, 0, 816, 1056));
    TWPPrinterEngine& p = *H.Edit().PrintEngine();
    EXPECT_TRUE(p.PrintPageOnCanvas(&bitmap.Canvas(), Rect(0, 0, 816, 1056), 0, TWPPrintPageModes{ppmUseBorders}, 100));
    bitmap.Canvas().Release();
    return bitmap.Image().convertToFormat(QImage::Format_RGB32);
  }
  // Prints into the PDF file and returns what `tool 'file' rest` prints.
  void PrintToFile()
  {
    std::filesystem::remove(FPath);
    Printer().SetOutputFileName(FPath.string());
    H.Rich().Print();
  }
  std::string Run(const std::string& tool, const std::string& rest = "")
  {
    const std::string command = tool + " '" + FPath.string() + "' " + rest;
    std::string output;
    EXPECT_EQ(test::RunCommand(command, output), 0) << command << ": " << output;
    return output;
  }

  test::TTestPrinterBackend FGuard{CreateCupsPrinterBackend(fakecups::Api())};
  test::RichHarness H{600, 400};
  std::filesystem::path FPath =
      std::filesystem::temp_directory_path() / ("wpprint-read-" + std::to_string(getpid()) + ".pdf");
};

// Runs of dark pixels met walking down the column x from y0 to y1.
int DarkRuns(const QImage& image, int x, int y0, int y1)
{
  int runs = 0;
  bool inRun = false;
  for (int y = y0; y < y1; ++y) {
    const bool dark = qGray(image.pixel(x, y)) < 128;
    if (dark && !inRun)
      ++runs;
    inRun = dark;
  }
  return runs;
}

TEST_F(PrintReadRtfTest, PageBreakBeforeAParagraphStartsAPage)
{
  for (const char* tool : {"pdfinfo", "pdftotext"})
    AMPWISE_REQUIRE_TOOL(tool);
  Load(std::string(Head) + "\\pard First page\\par\\pard\\pagebb Second page\\par\\pard Still second\\par}");
  PrintToFile();
  const std::string info = Run("pdfinfo");
  const size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
  const std::string second = Run("pdftotext -f 2 -l 2", "-");
  EXPECT_NE(second.find("Second page"), std::string::npos) << second;
  EXPECT_NE(second.find("Still second"), std::string::npos) << second;
  EXPECT_EQ(Run("pdftotext -f 1 -l 1", "-").find("Second"), std::string::npos);
}

TEST_F(PrintReadRtfTest, VerticallyMergedCellsPrintAsOneCell)
{
  // Two rows; the first column's cells are merged into one, the second column's are not.
  std::string rtf = Head;
  rtf += std::string("\\trowd\\clvmgf") + Box + "\\cellx2880" + Box + "\\cellx5760\\pard\\intbl Merged\\cell One\\cell\\row ";
  rtf += std::string("\\trowd\\clvmrg") + Box + "\\cellx2880" + Box + "\\cellx5760\\pard\\intbl \\cell Two\\cell\\row ";
  rtf += "\\pard After\\par}";
  Load(rtf);
  const QImage page = PrintedPage();
  // Columns near each cell's right edge, clear of the texts; from above the table to below it.
  const int top = 96 - 4, bottom = 96 + 120;
  EXPECT_EQ(DarkRuns(page, 96 + 170, top, bottom), 2);  // the merged column: its top and its bottom
  EXPECT_EQ(DarkRuns(page, 96 + 362, top, bottom), 3);  // the other: top, between the rows, bottom
}

TEST_F(PrintReadRtfTest, BookmarkMarksShowOnTheScreenOnly)
{
  Load(std::string(Head) + "Marked text\\par}");
  TParagraph* par = H.Engine().FirstPar();
  for (int i = 0; i < par->FirstLine->Length; ++i)
    par->FirstLine->Attrs[i].Style.Include(afsBookmark);
  auto green = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        count += qGreen(c) >= 100 && qRed(c) < 60 && qBlue(c) < 60;
      }
    return count;
  };
  H.Edit().Invalidate();
  H.pump();
  const QImage screen = H.Edit().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_GT(green(screen), 10);
  EXPECT_EQ(green(PrintedPage()), 0);
}

TEST_F(PrintReadRtfTest, CellPaddingKeepsPrintedTextOffTheBorder)
{
  for (const char* tool : {"pdftotext"})
    AMPWISE_REQUIRE_TOOL(tool);
  // As LibreOffice writes it: row padding 0, each cell's own left and right padding of 108 twips,
  // double borders.
  std::string rtf = Head;
  const std::string cell = "\\clbrdrl\\brdrdb\\brdrw15\\clbrdrr\\brdrdb\\brdrw15\\clpadfl3\\clpadl108\\clpadfr3\\clpadr108";
  rtf += "\\trowd\\trpaddfl3\\trpaddl0\\trpaddfr3\\trpaddr0" + cell + "\\cellx2880" + cell +
         "\\cellx5760\\pard\\intbl 3.50\\cell 8.50\\cell\\row \\pard\\par}";
  Load(rtf);
  PrintToFile();
  // Words with their boxes in points: the first cell's text starts 108 twips (5.4 pt) and the
  // double border's width right of the margin at 72 pt.
  const std::string bbox = Run("pdftotext -bbox", "-");
  const size_t word = bbox.find(">3.50<");
  ASSERT_NE(word, std::string::npos) << bbox;
  const size_t at = bbox.rfind("xMin=\"", word);
  ASSERT_NE(at, std::string::npos);
  const double xMin = std::stod(bbox.substr(at + 6));
  EXPECT_GE(xMin, 72 + 5.4) << bbox;
  EXPECT_LT(xMin, 72 + 5.4 + 4) << bbox;
  // On the printed page the first ink right of the cell's left border lies past the padding.
  const QImage page = PrintedPage();
  auto firstTextInk = [&](int from) {
    // The rows of the first line; ink right of the border lines (3 pixels of double border).
    for (int x = from + 3; x < from + 60; ++x)
      for (int y = 96 + 4; y < 96 + 18; ++y)
        if (qGray(page.pixel(x, y)) < 128)
          return x;
    return -1;
  };
  EXPECT_GE(firstTextInk(96), 96 + 7);
}

TEST_F(PrintReadRtfTest, UnknownFacesPrintInTheFaceOfTheirFamily)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  AMPWISE_REQUIRE_TOOL("pdffonts");
  // Names no font here carries, declared serif, sans serif, monospaced and fixed-pitch as other
  // programs' font tables do.
  std::ifstream in(std::string(AMPWISE_TEST_DATA) + "/richtext/foreign/font_families.rtf", std::ios::binary);
  std::ostringstream rtf;
  rtf << in.rdbuf();
  ASSERT_FALSE(rtf.str().empty());
  Load(rtf.str());
  PrintToFile();
  const std::string fonts = Run("pdffonts");
  for (const char* face : {"LiberationSerif", "LiberationSans", "LiberationMono"})
    EXPECT_TRUE(test::PdfFontEmbedded(fonts, face)) << face << "\n" << fonts;
  EXPECT_FALSE(test::PdfFontEmbedded(fonts, "DejaVuSans")) << fonts;
}

}  // namespace
}  // namespace ampwise
