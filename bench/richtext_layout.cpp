// Rich-text layout beside QTextDocument's: one generated 1,000-page text (Letter, 1-inch margins;
// Arial, Times New Roman and Courier New in three sizes and four styles; paragraphs of 1-8 lines
// with left, right and decimal stops; a 4 x 6 table every 50 pages).
// Bounds: full layout in rmNormal at 96 ppi at most half of QTextDocument's; one character typed
// at 1,000 places of the middle third, each followed by ReformatText (true), median under 1 ms;
// bytes per page of the model and of the peak RSS growth (each size in a fresh process) within 15 %
// between 250, 500 and 1,000 pages; each font key measured once. Prints one line per figure.
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGuiApplication>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/BoundCheck.h"
#include "bench/RichTextFill.h"
#include "platform/graphics/Canvas.h"
#include "richtext/engine/WPRtfPA.h"
#include "tests/support/RichTextModelSize.h"

namespace {

using namespace ampwise;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// One paragraph or table of the generated text, shared by both documents.
struct TGenPar {
  std::string Text;
  int Face = 0, Size = 10, Style = 0;  // style bits: 1 bold, 2 italic
  int Stops = 0;                       // 0 none, 1 left, 2 right, 3 decimal
  bool Table = false;
};

const char* const Faces[3] = {"Arial", "Times New Roman", "Courier New"};
const char* const Families[3] = {"Liberation Sans", "Liberation Serif", "Liberation Mono"};
const int Sizes[3] = {9, 10, 12};

std::vector<TGenPar> Generate(int pages)
{
  std::mt19937 random(1000);
  static const char* const words[] = {"layout", "of", "text", "pages", "with", "tabs", "and", "tables", "in",
                                      "three", "fonts", "measured", "once", "a", "line", "breaks", "here"};
  std::vector<TGenPar> out;
  // About 51 lines a page of these sizes; a line holds about 80 characters.
  const long targetLines = pages * 51L;
  long lines = 0;
  long nextTable = 50 * 51L;
  while (lines < targetLines) {
    if (lines >= nextTable) {
      TGenPar t;
      t.Table = true;
      out.push_back(t);
      lines += 4;
      nextTable += 50 * 51L;
      continue;
    }
    TGenPar p;
    p.Face = static_cast<int>(random() % 3);
    p.Size = Sizes[random() % 3];
    p.Style = static_cast<int>(random() % 4);
    p.Stops = static_cast<int>(random() % 4);
    const int parLines = 1 + static_cast<int>(random() % 8);
    const size_t length = static_cast<size_t>(parLines) * 80;
    if (p.Stops)
      p.Text = "\t12.50\t";
    while (p.Text.size() < length) {
      p.Text += words[random() % (sizeof(words) / sizeof(words[0]))];
      p.Text += ' ';
    }
    out.push_back(std::move(p));
    lines += parLines;
  }
  return out;
}

struct TOurs {
  TMeasureCanvas Canvas{96};
  std::unique_ptr<TWPRTFTextPaint> Text = std::make_unique<TWPRTFTextPaint>(nullptr);
};

std::unique_ptr<TOurs> BuildOurs(const std::vector<TGenPar>& gen, TWPScreenResMode mode)
{
  auto ours = std::make_unique<TOurs>();
  TWPRTFTextPaint& text = *ours->Text;
  TTextHeader& h = text.Header();
  bench::SetLetterPage(h);
  h.RoundTabs = false;
  int fonts[3];
  for (int i = 0; i < 3; ++i)
    fonts[i] = h.AddFontName(Faces[i]);
  const uint64_t stopBits[4] = {0, uint64_t{1} << h.AddTab(1440, tkLeft), uint64_t{1} << h.AddTab(4320, tkRight),
                                uint64_t{1} << h.AddTab(2880, tkDecimal)};
  text.ActAttr.Font = static_cast<uint8_t>(fonts[0]);
  text.ActAttr.Size = 10;
  text.UpdateLock = true;
  TParagraph* par = text.FirstPar();
  bool first = true;
  auto fill = [&](TParagraph* p, const std::string& s, const TAttr& attr) {
    TLine* line = p->FirstLine;
    text.ReAllocLine(line, static_cast<int>(s.size()) + 4);
    std::copy(s.begin(), s.end(), line->Chars);
    line->Chars[s.size()] = 0;
    line->Length = static_cast<uint16_t>(s.size());
    std::fill(line->Attrs, line->Attrs + s.size() + 1, attr);
    p->EndAttr = attr;
  };
  for (const TGenPar& g : gen) {
    TAttr attr;
    attr.Font = static_cast<uint8_t>(fonts[g.Face]);
    attr.Size = static_cast<uint8_t>(g.Size);
    if (g.Style & 1)
      attr.Style.Include(afsBold);
    if (g.Style & 2)
      attr.Style.Include(afsItalic);
    if (g.Table) {
      for (int row = 0; row < 4; ++row)
        for (int cell = 0; cell < 6; ++cell) {
          if (!first)
            text.NewParagraph(par, 0);
          first = false;
          fill(par, "cell " + std::to_string(row * 6 + cell), attr);
          par->Prop.Include(paprIsTable);
          par->Cell = new TWPCell();
          par->Cell->Start = static_cast<uint8_t>(cell * 42);
          par->Cell->Width = 42;
          if (cell < 5)
            par->Prop.Include(paprIsLeftPar);
          if (cell > 0)
            par->Prop.Include(paprIsRightPar);
        }
      continue;
    }
    if (!first)
      text.NewParagraph(par, 0);
    first = false;
    fill(par, g.Text, attr);
    par->TabBits = stopBits[g.Stops];
  }
  text.UpdateLock = false;
  text.SetScreenResMode(mode);
  text.SetCanvas(&ours->Canvas);
  text.UpdateResolution();
  return ours;
}

std::unique_ptr<QTextDocument> BuildQt(const std::vector<TGenPar>& gen)
{
  auto doc = std::make_unique<QTextDocument>();
  doc->setPageSize(QSizeF(816, 1056));
  doc->setDocumentMargin(96);
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc.get());
  QList<QTextOption::Tab> stops[4];
  stops[1] = {QTextOption::Tab(96, QTextOption::LeftTab)};
  stops[2] = {QTextOption::Tab(288, QTextOption::RightTab)};
  stops[3] = {QTextOption::Tab(192, QTextOption::DelimiterTab, QChar('.'))};
  bool first = true;
  for (const TGenPar& g : gen) {
    QTextCharFormat format;
    QFont font(Families[g.Face]);
    font.setPixelSize(g.Size * 96 / 72);
    font.setBold(g.Style & 1);
    font.setItalic(g.Style & 2);
    format.setFont(font);
    if (g.Table) {
      QTextTable* table = cursor.insertTable(4, 6);
      for (int row = 0; row < 4; ++row)
        for (int cell = 0; cell < 6; ++cell)
          table->cellAt(row, cell).firstCursorPosition().insertText(QString::fromStdString("cell " + std::to_string(row * 6 + cell)), format);
      cursor.movePosition(QTextCursor::End);
      continue;
    }
    QTextBlockFormat block;
    block.setTabPositions(stops[g.Stops]);
    if (first)
      cursor.setBlockFormat(block);
    else
      cursor.insertBlock(block);
    first = false;
    cursor.insertText(QString::fromLatin1(g.Text.data(), static_cast<int>(g.Text.size())), format);
  }
  return doc;
}

template <class F>
double BestOf5(F f)
{
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, Seconds(Clock::now() - start));
  }
  return best;
}

// The time below which the given share of the samples lies (0.5: the median). The benchmarks that
// include this file use it too.
double Share(std::vector<double> times, double share)
{
  std::sort(times.begin(), times.end());
  return times[static_cast<size_t>(static_cast<double>(times.size()) * share)];
}

long PeakRssKb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

// The memory figures of one size, in a process of its own: the peak RSS is a high-water mark, so a
// text built after a larger one freed its memory would show almost no growth. Fonts are loaded by a
// small text first so that the growth is the text's own.
int MeasureMemory(int pages)
{
  {
    auto warm = BuildOurs(Generate(5), rmNormal);
    warm->Text->ReformatAll();
  }
  const long before = PeakRssKb();
  auto text = BuildOurs(Generate(pages), rmNormal);
  text->Text->ReformatAll();
  const auto size = testing_support::RichTextModelSize(*text->Text);
  const long after = PeakRssKb();
  const int laid = std::max(1, text->Text->LayoutPageCount);
  std::printf("%d pages (%d laid out): model %zu bytes, %.0f bytes a page; peak RSS growth %ld KiB, %.0f bytes a page\n",
              pages, laid, size.Bytes, static_cast<double>(size.Bytes) / laid, after - before,
              (after - before) * 1024.0 / laid);
  return 0;
}

int main(int argc, char** argv)
{
  QGuiApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--memory")
    return MeasureMemory(std::atoi(argv[2]));
  // Memory per page, each size in a fresh process, which prints its figures; the bytes a page of
  // the model and of the peak RSS growth each stay within 15 % over the three sizes.
  std::fflush(stdout);
  std::vector<double> modelPerPage, rssPerPage;
  for (int pages : {250, 500, 1000}) {
    std::string command = "'/proc/";
    command += std::to_string(getpid());
    command += "/exe' --memory ";
    command += std::to_string(pages);
    std::string output;
    if (FILE* child = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, child))
        output += buffer;
      if (::pclose(child) != 0)
        output.clear();
    }
    std::fputs(output.c_str(), stdout);
    double model = 0, rss = 0;
    const size_t figures = output.find("bytes, ");
    if (figures == std::string::npos ||
        std::sscanf(output.c_str() + figures, "bytes, %lf bytes a page; peak RSS growth %*d KiB, %lf", &model, &rss) != 2) {
      std::printf("%d pages: the memory run failed%s\n", pages, ampwise::bench::Over(true, "memory run", pages, 0));
      continue;
    }
    modelPerPage.push_back(model);
    rssPerPage.push_back(rss);
  }
  for (auto [what, values] : {std::pair{"model bytes a page", &modelPerPage}, std::pair{"peak RSS growth a page", &rssPerPage}}) {
    if (values->size() != 3)
      continue;
    const auto [least, most] = std::minmax_element(values->begin(), values->end());
    const double spread = *most / *least - 1;
    std::printf("%s: %.0f to %.0f, %.1f %% apart%s (bound 15 %%)\n", what, *least, *most, spread * 100,
                ampwise::bench::Over(spread > 0.15, std::string(what) + " spread", spread, 0.15));
  }
  const std::vector<TGenPar> gen = Generate(1000);

  // Full layout.
  auto ours = BuildOurs(gen, rmNormal);
  ours->Text->ReformatAll();
  const int keys = ours->Text->FontMeasureCount;
  const double oursFull = BestOf5([&] { ours->Text->ReformatAll(); });
  auto doc = BuildQt(gen);
  int qtPages = 0;
  const double qtFull = BestOf5([&] {
    doc->markContentsDirty(0, doc->characterCount());
    doc->documentLayout()->documentSize();
    qtPages = doc->pageCount();
  });
  std::printf("full layout rmNormal 96 ppi: ours %.1f ms (%d pages), QTextDocument %.1f ms (%d pages), ratio %.2f%s (bound 0.5)\n",
              oursFull * 1000, ours->Text->LayoutPageCount, qtFull * 1000, qtPages, oursFull / qtFull,
              ampwise::bench::Over(oursFull / qtFull > 0.5, "full layout ratio", oursFull / qtFull, 0.5));
  std::printf("font keys measured: %d, measurings after six full layouts: %d\n", keys, ours->Text->FontMeasureCount);
  {
    auto twips = BuildOurs(gen, rm1440);
    const double t1440 = BestOf5([&] { twips->Text->ReformatAll(); });
    std::printf("full layout rm1440: ours %.1f ms (%d pages)\n", t1440 * 1000, twips->Text->LayoutPageCount);
  }

  // One character typed at 1,000 places of the middle third.
  {
    TWPRTFTextPaint& text = *ours->Text;
    std::vector<TParagraph*> pars;
    for (TParagraph* p = text.FirstPar(); p; p = p->Next)
      if (!p->Prop.Contains(paprIsTable))
        pars.push_back(p);
    std::mt19937 random(7);
    std::vector<double> times;
    for (int i = 0; i < 1000; ++i) {
      TParagraph* p = pars[pars.size() / 3 + random() % (pars.size() / 3)];
      const auto start = Clock::now();
      text.InsertTextAt(p, static_cast<int>(random() % 40), "a", &p->FirstLine->Attrs[0]);
      p->Prop.Include(paprMustReformat);
      text.CPPar = p;
      text.CPLine = p->FirstLine;
      text.CPPosition = 0;
      text.ReformatText(true);
      times.push_back(Seconds(Clock::now() - start));
    }
    std::vector<double> qtTimes;
    QTextCursor cursor(doc.get());
    const int count = doc->characterCount();
    for (int i = 0; i < 1000; ++i) {
      const auto start = Clock::now();
      cursor.setPosition(count / 3 + static_cast<int>(random() % (count / 3)));
      cursor.insertText("a");
      doc->documentLayout()->documentSize();
      qtTimes.push_back(Seconds(Clock::now() - start));
    }
    std::printf("typing, one character then ReformatText(true): median %.3f ms, p99 %.3f ms%s (bound median 1 ms); "
                "QTextDocument insertText median %.3f ms, p99 %.3f ms\n",
                Share(times, 0.5) * 1000, Share(times, 0.99) * 1000,
                ampwise::bench::Over(Share(times, 0.5) > 0.001, "typing median (s)", Share(times, 0.5), 0.001),
                Share(qtTimes, 0.5) * 1000, Share(qtTimes, 0.99) * 1000);
  }
  doc.reset();
  ours.reset();

  return ampwise::bench::ExitStatus();
}
