// The painter as the print engine drives it, checked with pdftotext: a three-page text with two
// faces, a table and a justified paragraph is laid out in rm1440, each page painted line by line
// with the printing paint modes onto a canvas over a PDF writer, and every word pdftotext finds
// must lie where the layout puts it (within 1 pt), in reading order, on its page, and none past the
// right margin.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QPdfWriter>

#include "platform/core/Streams.h"
#include "platform/graphics/FontTestSupport.h"
#include "richtext/engine/EngineTestSupport.h"
#include "richtext/model/WpReader.h"
#include "support/CommandOutput.h"
#include "support/GuiApplication.h"
#include "support/RtfLoad.h"

namespace ampwise {
namespace {

struct Word {
  std::string Text;
  double X0, Y0, X1, Y1;  // points from the page's top left
};

constexpr int Margin = 1440;  // twips at every side
constexpr int Dpi = 600;

const char* const Document =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}{\\f1 Courier New;}}"
    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 "
    "\\pard\\f0\\fs28 The first page opens in a serif face\\par "
    "\\pard\\qj\\f0\\fs22 This paragraph is justified so that its lines reach from the left margin to the "
    "right margin, with the free width spread over the blanks between its words; only its last line "
    "keeps the natural gaps of the face and ends where its words end\\par "
    "\\pard\\f1\\fs20 Monospaced words close the first page\\par "
    "\\pard\\page\\f0\\fs24 The second page holds a table\\par "
    "\\trowd\\cellx4000\\cellx8000 "
    "\\pard\\intbl\\f0\\fs22 Serif cell words\\cell "
    "\\pard\\intbl\\f1\\fs20 Mono cell text\\cell \\row "
    "\\pard\\f1\\fs20 Text after the table runs across the width of the page, below both of its cells\\par "
    "\\pard\\page\\f0\\fs24 The third page ends the document\\par }";

// The words of every page as the layout places them, painting each page as the print engine does.
std::vector<std::vector<Word>> PaintPages(TWPRTFTextPaint& text, TCanvas& canvas, QPdfWriter& writer)
{
  std::vector<std::vector<Word>> pages;
  for (int n = 0; n < text.LayoutPageCount; ++n) {
    TParagraph* first = nullptr;
    TLine* firstLine = nullptr;
    int flat = 0;
    text.GetPageStart(n, first, firstLine, flat);
    if (!firstLine)
      break;
    if (n > 0)
      writer.newPage();
    text.TopOffset = firstLine->Top;
    text.SetThisViewPort(true);
    canvas.SetViewportOrg(Margin * Dpi / 1440, Margin * Dpi / 1440);
    std::vector<Word>& words = pages.emplace_back();
    bool past = false;
    for (TParagraph* par = first; par && !past; par = par->Next)
      for (TLine* line = par == first ? firstLine : par->FirstLine; line; line = line->Next) {
        if (line->Page != firstLine->Page) {
          past = line->Page > firstLine->Page;
          break;
        }
        text.Paint_line(par, line);
        TWPPaintLineOpt opt;
        text.CalcLeftRightArea(opt, 0, line, par, 0);
        TWPLineAdvance advance{line, par->Align == paralBlock, par->EndAttr.Width};
        int x = opt.Text.Left + text.GetNumberExtra(par, line);
        const double baseline = (Margin + line->Top - text.TopOffset + line->Base) / 20.0;
        for (int i = 0; i < line->Length;) {
          const int w = advance.Next(i);
          if (line->Chars[i] == ' ') {
            x += w;
            ++i;
            continue;
          }
          const TAttr& a = line->Attrs[i];
          Word word{"", (Margin + x) / 20.0, baseline - a.Base / 20.0, 0, baseline + (a.Height - a.Base) / 20.0};
          x += w;
          word.Text += line->Chars[i++];
          while (i < line->Length && line->Chars[i] != ' ') {
            word.Text += line->Chars[i];
            x += advance.Next(i++);
          }
          word.X1 = (Margin + x) / 20.0;
          words.push_back(word);
        }
      }
  }
  return pages;
}

double Attribute(const std::string& tag, const char* name)
{
  const size_t at = tag.find(std::string(name) + "=\"");
  return at == std::string::npos ? -1 : std::stod(tag.substr(at + std::strlen(name) + 2));
}

// The words of each page of pdftotext's box output.
std::vector<std::vector<Word>> PdfWords(const std::string& xhtml)
{
  std::vector<std::vector<Word>> pages;
  size_t at = 0;
  while (true) {
    const size_t page = xhtml.find("<page ", at), word = xhtml.find("<word ", at);
    if (page == std::string::npos && word == std::string::npos)
      break;
    if (page < word) {
      pages.emplace_back();
      at = page + 1;
      continue;
    }
    const size_t close = xhtml.find('>', word), end = xhtml.find("</word>", word);
    const std::string tag = xhtml.substr(word, close - word);
    if (pages.empty())
      pages.emplace_back();
    pages.back().push_back({xhtml.substr(close + 1, end - close - 1), Attribute(tag, "xMin"), Attribute(tag, "yMin"),
                            Attribute(tag, "xMax"), Attribute(tag, "yMax")});
    at = end;
  }
  return pages;
}

// Words in reading order: rows from the top (a word whose middle lies above a row's lowest bottom
// joins it), each row from the left. pdftotext's own order reads a table column by column.
std::vector<Word> ReadingOrder(std::vector<Word> words)
{
  std::stable_sort(words.begin(), words.end(),
                   [](const Word& a, const Word& b) { return a.Y0 + a.Y1 < b.Y0 + b.Y1; });
  std::vector<Word> out;
  for (size_t i = 0; i < words.size();) {
    size_t end = i + 1;
    double bottom = words[i].Y1;
    while (end < words.size() && (words[end].Y0 + words[end].Y1) / 2 < bottom)
      bottom = std::max(bottom, words[end++].Y1);
    std::stable_sort(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(end),
                     [](const Word& a, const Word& b) { return a.X0 < b.X0; });
    out.insert(out.end(), words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(end));
    i = end;
  }
  return out;
}

TEST(WPRtfPAPaintPdf, EveryWordLiesWhereTheLayoutPutsIt)
{
  AMPWISE_REQUIRE_PINNED_FONTS();
  if (test::CommandOutput("command -v pdftotext").empty())
    GTEST_SKIP() << "pdftotext not installed";
  // Glyph runs, which the PDF keeps as text, need an application object.
  const auto app = test::GuiApplicationIfNone();
  InitWpReaderUnit();
  WPRegisterReadersAndWriters();
  test::LayoutText layout(rm1440);
  TWPRTFTextPaint& text = layout.Text;
  testing_support::LoadRtf(text, Document);
  text.ReformatAll();
  ASSERT_EQ(text.LayoutPageCount, 3);

  const std::string path = testing::TempDir() + "/ampwise_paint_pages.pdf";
  std::vector<std::vector<Word>> expected;
  {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(Dpi);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    TCanvas canvas(&writer);
    text.PaintMode = WPPaintModePrinting;
    text.SetCanvas(&canvas);
    expected = PaintPages(text, canvas, writer);
    canvas.Release();
    text.SetCanvas(&layout.Canvas);
  }
  const std::vector<std::vector<Word>> found =
      PdfWords(test::CommandOutput("pdftotext -bbox-layout '" + path + "' - 2>/dev/null"));
  ASSERT_EQ(found.size(), 3u);
  ASSERT_EQ(expected.size(), 3u);
  // No glyph is printed past the right margin: the justified paragraph's lines end at it.
  const double rightEdge = (12240 - Margin) / 20.0;
  double widest = 0;
  for (const std::vector<Word>& page : found)
    for (const Word& w : page) {
      EXPECT_LE(w.X1, rightEdge + 0.5) << w.Text;
      widest = std::max(widest, w.X1);
    }
  EXPECT_GT(widest, rightEdge - 6);
  for (size_t page = 0; page < 3; ++page) {
    SCOPED_TRACE(page + 1);
    std::vector<std::string> want, got;
    for (const Word& w : expected[page])
      want.push_back(w.Text);
    const std::vector<Word> read = ReadingOrder(found[page]);
    for (const Word& w : read)
      got.push_back(w.Text);
    ASSERT_EQ(got, want);
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i]);
      const Word& e = expected[page][i];
      const Word& f = read[i];
      EXPECT_NEAR(f.X0, e.X0, 1.0);
      EXPECT_NEAR(f.X1, e.X1, 1.0);
      EXPECT_NEAR(f.Y0, e.Y0, 1.0);
      EXPECT_NEAR(f.Y1, e.Y1, 1.0);
    }
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ampwise
